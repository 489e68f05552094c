#pragma once
// The field display modes: each turns the vector field of the current frame into one colour per
// viewport pixel, row by row from the bottom row, left to right within a row. The render view runs
// the selected routine when its field image is out of date and draws the colours as one texture.
// The routines are plain functions of their inputs, so they are tested without a window.
//
// Data may hold NaN or infinite values: a pixel whose sample is not finite is black (no data) in
// every mode, and every scale (largest magnitude, vorticity extremes) is taken over finite values
// alone, in double.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "DrawingObjectParams.h"
#include "ScalarField2D.h"

// What a display routine reads.
struct DisplayInput {
    const CAmiraVectorField2D* field = nullptr;
    // The viewport in window pixels: width, height, left, bottom.
    int vw = 0;
    int vh = 0;
    int vx = 0;
    int vy = 0;
    // The part of the domain shown in the viewport.
    DomainRect visible{};
    // Hue offset of the colour maps, whole degrees 0 ... 360.
    int colorAngle = 0;
    // Threshold of the iso contours.
    float isoValue = 0.0f;
    // Colour of the iso-contour segments.
    Color4 color{0.0f, 0.0f, 0.0f, 1.0f};
    // The smoothed signed vorticity of the current frame (vorticity and iso modes); may be null.
    const CScalarField2D* vorticity = nullptr;
    // Threads for the pixel loops, 0 for all cores; every count gives the same colours.
    unsigned threads = 0;
};

// Red, green, blue per pixel, vw * vh entries.
using PixelColors = std::vector<float>;

struct Rgb {
    float r, g, b;
};
// Hue in degrees, saturation, value; saturation 0 (or NaN) gives grey v.
Rgb HsvToRgb(float hue, float saturation, float value);
// A hue above 360 is taken modulo 360; 360 or less stays.
float WrapHue(float hue);
// The arc cosine in degrees, 0 ... 180, to within 1e-4 degrees; a cosine beyond +-1 (rounding) is
// taken as +-1 and NaN (0 / 0 of a zero vector) as 1.
float ArcCosDegrees(float cosine);
// The domain position of pixel (column c, row r) in window pixels.
Vec2 PixelPosition(const DisplayInput& in, int column, int row);
// The least and greatest finite value of `count` values; false (and 0, 0) when none is finite.
bool FiniteRange(const float* values, std::size_t count, double* least, double* greatest);
// Records the field's finite range (0 ... 0 when none is finite) as its minimum and maximum.
void RecordFiniteRange(CScalarField2D& field);
// Sets every pixel whose field sample is not finite to black (for the LIC, whose image is made of
// noise rather than of the samples).
void BlackenMissingData(const DisplayInput& in, PixelColors& rgb);
// The colour each mode gives one value, as its routine colours a pixel (before the drawing clamps
// the components to 0 ... 1), for legends that must show the same colours.
// The direction colouring of vector `vector`.
Rgb DirectionColor(Vec2 vector, int colorAngle);
// The magnitude colouring of `magnitude` when the largest magnitude in view is `largest`.
Rgb MagnitudeColor(float magnitude, float largest, int colorAngle);
// The vorticity colouring of `omega` on the scale least ... greatest (VorticityScale).
Rgb VorticityColor(float omega, float least, float greatest, int colorAngle);
// The derivative colouring of a derivative of length `value`, in x or (inY) in y.
Rgb DerivativeColor(float value, bool inY, int colorAngle);
// The scales the routines compute for the viewport: the largest finite magnitude over its pixels
// (the magnitude colouring's), the largest derivative length over them (0 without a field), and
// the vorticity colouring's least and greatest value (the field's recorded range when it is known
// and finite, else the range of its finite values).
float LargestMagnitude(const DisplayInput& in);
float LargestDerivative(const DisplayInput& in, bool inY);
void VorticityScale(const CScalarField2D& vorticity, float* least, float* greatest);
// Calls body(first, end) on disjoint row ranges that together cover rows 0 ... rows - 1, on up to
// `threads` threads (0: all cores); images too small to gain from threads stay on the caller's.
void ForEachRowRange(int rows, int columns, unsigned threads, const std::function<void(int, int)>& body);

void DirectionColoring(const DisplayInput& in, PixelColors& rgb);
void MagnitudeColoring(const DisplayInput& in, PixelColors& rgb);
// Leaves the colours unchanged without a vorticity field.
void VorticityColoring(const DisplayInput& in, PixelColors& rgb);
void XDerivativeColoring(const DisplayInput& in, PixelColors& rgb);
void YDerivativeColoring(const DisplayInput& in, PixelColors& rgb);
// The segments of an iso contour, in domain coordinates.
struct Segment {
    Vec2 a;
    Vec2 b;
};
// The vorticity colouring plus the segments of the iso contour (cell-edge midpoints); without a
// vorticity field the segments are left as they are. The view draws these in one batch.
void IsoContours(const DisplayInput& in, PixelColors& rgb, std::vector<Segment>& segments);
// The segments alone for a scalar field and a threshold.
std::vector<Segment> IsoContourSegments(const CScalarField2D& field, float threshold);

// The display-mode table, in order; index 0 "None" draws no image, 7 "LIC" is the line integral
// convolution and 8 "FTLE" the finite-time Lyapunov exponent. New modes are appended, so that a
// stored index keeps its meaning.
enum EDisplayMode : int {
    DM_NONE = 0,
    DM_DIRECTION = 1,
    DM_MAGNITUDE = 2,
    DM_VORTICITY = 3,
    DM_DERIVATIVE_X = 4,
    DM_DERIVATIVE_Y = 5,
    DM_ISO_CONTOURS = 6,
    DM_LIC = 7,
    DM_FTLE = 8,
    DM_COUNT = 9,
};
const std::vector<std::string>& DisplayModeNames();
