#pragma once
// The finite-time Lyapunov exponent (FTLE) of a time-dependent field: how strongly the flow pulls
// neighbouring particles apart over T frames from a start frame, forward or backward in time.
//
// Particles are released at the nodes of a W x H grid that spans a rectangle, corners included
// (node (i, j) at x = i / (W - 1) of the way across, as the view places its pixels), and carried
// along their path lines; the flow map is where they end. Its gradient by central differences
// (one-sided at the grid's edges) gives the Cauchy-Green tensor C = F^T F, and the exponent is
// ln(sqrt(lambda_max(C))) / |T|, with T in data time: the frames times the time per frame
// (GetTimeExtent() / frame count), so the exponent is per unit of data time.
//
// The path lines are RK4 in space and time on the series' trilinear interpolation: a fixed
// kFtleStepsPerFrame steps per frame interval, each a quarter of a frame, with the four stages
// sampled at their own times (t, t + h/2, t + h/2, t + h). The path-line tool steps differently: a
// step of h cells along the flow, time advancing TimeStepFrames (w h (1 + h/2) (nt / T)
// (width / nx) frames) per step and all four stages sampled at the step's start time. Here the
// time step is fixed, so every particle takes exactly 4 T steps and covers exactly T frames.
// Velocities are converted to grid cells per frame on each axis, so cells need not be square.
//
// A particle that would leave the domain, or meets a value that is not finite, stops where it
// was (its last position inside). A node outside the domain has no flow map (NaN), and so no
// exponent there or where its neighbours' differences need it.
//
// All particles of a batch advance together one frame interval at a time, so only the two frames
// of that interval are read; batches run on all cores, and every thread count gives the same bits.

#include <cstddef>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// RK4 steps per frame interval: the time step is 1 / kFtleStepsPerFrame frames.
constexpr int kFtleStepsPerFrame = 4;

// The most nodes a side (a grid of 8192 x 8192 holds 64 M particles).
constexpr int kFtleMaxSide = 8192;

// The W x H nodes spanning a rectangle, corners included; row 0 lies at rect.ymin, column 0 at
// rect.xmin, and index j * width + i is node (i, j).
struct FtleGrid {
    DomainRect rect{};
    int width = 0;
    int height = 0;
    Vec2 Node(int i, int j) const;
    std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Where the particles start and how long they travel.
struct FtleRequest {
    unsigned frame = 0;       // the start frame
    int durationFrames = 10;  // T, in frames (1 or more)
    bool backward = false;    // integrate backward in time (towards frame 0)
    unsigned threads = 0;     // 0: all cores
};

// A point of the flow map, in domain coordinates.
struct FlowMapPoint {
    double x = 0.0;
    double y = 0.0;
};

// The frames a duration from `frame` may span: forward up to the last frame, backward down to frame 0
// (0 for a frame outside the field).
int FtleFramesAvailable(const CAmiraVectorField2D& field, unsigned frame, bool backward);

// The data time of `frames` frames: frames x GetTimeExtent() / frame count.
double FtleTimeSpan(const CAmiraVectorField2D& field, int frames);

// Checks the request against the field and the grid: false with a reason when the field has no
// frames or no time between them, the start frame lies outside it, the duration is below 1 frame or
// runs past the first or last frame (the reason names the frames available), or the grid has fewer
// than 2 nodes a side, more than kFtleMaxSide, or a rectangle without extent.
bool CheckFtleRequest(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                      std::string* error);

// The flow map: where the particle released at each node is after the request's duration (index
// j * width + i). False (and the reason) when CheckFtleRequest refuses the request.
bool ComputeFlowMap(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                    std::vector<FlowMapPoint>& map, std::string* error);

// The exponent at each node from a flow map over the grid and the integration time |timeSpan| in
// data time. Non-finite where the map is or the tensor's largest eigenvalue is 0.
std::vector<float> FtleFromFlowMap(const std::vector<FlowMapPoint>& map, const FtleGrid& grid,
                                   double timeSpan, unsigned threads = 0);

// Both steps: the exponent at every node (index j * width + i), or false and the reason.
bool ComputeFtle(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                 std::vector<float>& ftle, std::string* error);

// The values as a NumPy file (format 1.0, little-endian float32 of shape (height, width) in C
// order: row 0 at the lowest y, column 0 at the lowest x), written whole or not at all.
bool WriteFtleNpy(const std::string& path, const std::vector<float>& ftle, int width, int height,
                  std::string* error);
// The same as CSV: a header "x,y,ftle", then one line per node, row by row from the lowest y, each
// value with 9 significant digits (nan or inf where the exponent is not finite).
bool WriteFtleCsv(const std::string& path, const std::vector<float>& ftle, const FtleGrid& grid,
                  std::string* error);
// The header of such a NumPy file (magic, version, length and the dictionary padded with spaces to
// a multiple of 64 bytes and ending in a newline).
std::string FtleNpyHeader(int width, int height);
