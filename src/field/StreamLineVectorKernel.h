#pragma once
// The inner loop of the vector stream-line tracer (StreamLineVector.h), between the file that keeps
// the lines (built for every x86-64 processor) and the one built with AVX2. Only plain values cross:
// the AVX2 file includes nothing of ours with code in it, so none of its machine code can stand in,
// at link time, for a shared inline function that a processor without AVX2 also runs.

#include <cstdint>

namespace stream_line_vector {

// Lines in flight per worker: three registers of eight, stepped stage by stage together so that the
// loads of one overlap the arithmetic of the others (two gave about 15 % less here, four no more).
constexpr int kRegisters = 3;
constexpr int kLanes = 8 * kRegisters;

// One frame of the field and one line set's constants; every value is what the scalar tracer uses.
struct Params {
    const unsigned char* frame;        // node (i, j) at byte (j * stride + i) * 8: float x, then float y;
                                       // at least two nodes a row
    std::int32_t stride;               // nodes per row
    std::int32_t nxLast, nyLast;       // last node index per axis
    float xLast, yLast;                // the same as floats, for the cell lookup
    float h, h2, d;                    // step, half step, direction (+1 or -1)
    float xmin, ymin, sx, sy, ix, iy;  // grid to domain: g / i * s + min
    float clipXmin, clipYmin, clipXmax, clipYmax;
    double still;  // largest square of a speed whose double square root is still at most 1e-15
};

// The lanes' state, kept between calls; each lane holds one of the caller's lines, or none.
struct Lanes {
    alignas(32) float x[kLanes];  // grid position
    alignas(32) float y[kLanes];
    alignas(32) std::int32_t alive[kLanes];  // -1 while tracing, 0 for an idle or ended lane
    alignas(32) std::int32_t left[kLanes];   // points the line may still take
    alignas(32) std::int32_t taken[kLanes];  // points taken in the last call
};

// Steps every live lane until one ends or `maxSteps` steps are done; returns the steps done. Step s
// writes lane k's domain point to stage[2 * (k * maxSteps + s)] (x, then y), ended lanes' too, so
// that the points lane k took, rows 0 ... taken[k] - 1, lie together. Only for a processor with AVX2.
int StepLanesAvx2(const Params& params, Lanes& lanes, float* stage, int maxSteps);

}  // namespace stream_line_vector
