#pragma once
// Evenly spaced stream lines over a rectangle at the field's current frame (Jobard and Lefer, 1997):
// lines about a separation d apart that fill the rectangle without clutter.
//
// A line grows from a seed both ways and stops where it comes closer than d/2 (the test distance)
// to another line, leaves the rectangle, reaches still water (slower than 1 % of the fastest flow in
// the rectangle), comes back within d/2 of its own stretch more than d behind (a closed or spiralling
// line), or has taken the per-line bound of points. New seeds are taken at distance d on either side
// of the lines made so far (at points d/8 apart along them), oldest line first, and kept when no line
// passes within d of them (0.99 d, for rounding); the first seed is the rectangle's centre (or the
// nearest non-still point around it, on rings d/4 apart). A last sweep over a lattice of spacing d/2
// seeds whatever the propagation could not reach (flow cut off behind an obstacle or still water).
//
// Each line is listed from its upstream end, and is exactly what the stream-line tracer draws from
// that end: IntegrateLine(seed, numSteps, stepLength, forward, region) at the same frame gives these
// points to the bit (a line is grown backwards only to find its upstream end, then traced forwards
// from there). So a stream-line object with that seed, step count and step length, clipped to the
// same region at the same frame, is the fill's line. Seeds and the step length are held to six
// decimals, so that they survive an illustration saved as text and read back.
//
// The step is one for all lines: at the fastest flow in the rectangle it advances min(d/4, one grid
// cell), so that the distance tests see each line densely and the lines resolve the data; slower flow
// takes shorter steps. Distances are measured between the lines' segments, on a grid of cells of d/2.
// The fill is deterministic (one thread, a fixed order).

#include <cstdint>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

struct EvenSpacingOptions {
    // The separation d between neighbouring lines, in domain units.
    float separation = 0.0f;
    // The rectangle filled (intersected with the domain); the lines are clipped to it.
    DomainRect region;
    // The fill stops when it has this many lines.
    int maxLines = 100000;
    // Points of one line at most (its upstream end included).
    int maxPointsPerLine = 100000;
    // The fill stops after the line that brings its points to this many (slow flow takes short steps,
    // and each point costs the fill and the picture).
    std::int64_t maxTotalPoints = 10000000;
};

struct EvenlySpacedLine {
    Vec2 seed;     // the upstream end, the first point
    int numSteps;  // the number of points, as a stream line's numSteps
    std::vector<Vec2> points;
};

enum class EEvenSpacingOutcome {
    Filled,
    LineLimitReached,    // the lines so far, up to maxLines
    PointLimitReached,   // the lines so far, whose points reached maxTotalPoints
    SeparationTooSmall,  // no lines: the distance grid would exceed kMaxEvenSpacingCells
};

struct EvenSpacingResult {
    EEvenSpacingOutcome outcome = EEvenSpacingOutcome::Filled;
    // The step length of every line, in grid cells (0 when the rectangle holds no flow).
    float stepLength = 0.0f;
    std::vector<EvenlySpacedLine> lines;
};

// The distance grid's cells of d/2 over the region (intersected with the domain) are bounded: beyond
// that, the separation is too small for the region to be filled in reasonable time and memory. The
// points of a fill grow with the cells (a line every d, a step of at most d/4): a million cells, a
// window of 1024 x 1024 pixels filled at a separation of 2 pixels, take a few million points and a
// second or two.
constexpr std::int64_t kMaxEvenSpacingCells = std::int64_t{1} << 20;
// The number of cells of d/2 a fill of the region with separation d needs (0 for an empty region,
// and beyond kMaxEvenSpacingCells for a separation that is not above 0).
std::int64_t EvenSpacingCells(const CAmiraVectorField2D& field, const DomainRect& region, float separation);

// Fills the region at the field's current frame. A separation that is not above 0 or too small
// gives SeparationTooSmall and no lines.
EvenSpacingResult FillEvenlySpacedStreamLines(const CAmiraVectorField2D& field,
                                              const EvenSpacingOptions& options);

// The float nearest the value rounded to six decimals, which "%f" writes and reading back recovers.
float RoundToSixDecimals(float value);
