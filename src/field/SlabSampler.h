#pragma once
// The series sampler at one fixed time, for the steps of lines that move through time. All four
// stages of a step sample at the step's time, so its lookup on the time axis is done once per step
// instead of once per sample; a blended slab weights two frames exactly as CSeriesSampler does, and
// an unblended one (a whole-frame time) reads its one frame as CSeriesSampler does. So every
// sample has CSeriesSampler's bits.
//
// StepFour takes the RK4 step of four particles at once with SSE2, each lane doing the one-particle
// step's operations in the same order in single precision (no fused multiply-add), so that its
// results equal those of the step taken one particle at a time bit for bit.

#include <cstddef>

#include "AmiraVectorField2D.h"
#include "Geometry.h"
#include "ParticleIntegration.h"

struct SlabSampler {
    const unsigned char* lo;  // frame trunc(t), or the only frame read
    const unsigned char* hi;  // the next frame when blended
    float a, b;               // weights of the two frames
    bool blend;
    bool narrow;  // byte offsets within a frame fit in 32 bits (what StepFour needs)
    int nx, ny;
    std::size_t rowBytes;

    // The slab at time t, with ct the series sampler's lookup of t on its time axis.
    SlabSampler(const CSeriesSampler& s, const CellLookup& ct)
        : lo(s.data + static_cast<std::size_t>(ct.lo) * s.frameBytes),
          hi(s.data + static_cast<std::size_t>(ct.hi) * s.frameBytes),
          a(1.0f - ct.f),
          b(ct.f),
          blend(ct.f != 0.0f),
          narrow(s.frameBytes <= 0xffffffffu),
          nx(s.nx),
          ny(s.ny),
          rowBytes(s.rowBytes) {}

    Vec2 Node(std::size_t offset) const {
        const Vec2 p = LoadVector(lo + offset);
        if (!blend) return p;
        const Vec2 q = LoadVector(hi + offset);
        return Vec2{a * p.x + b * q.x, a * p.y + b * q.y};
    }

    // The time argument is the slab's own; it is there so that the integrators take this sampler
    // where they take the series sampler.
    Vec2 Sample(float gx, float gy, float) const {
        const CellLookup cx = LookupCell(gx, nx);
        const CellLookup cy = LookupCell(gy, ny);
        const std::size_t r0 = static_cast<std::size_t>(cy.lo) * rowBytes;
        const std::size_t r1 = static_cast<std::size_t>(cy.hi) * rowBytes;
        const std::size_t i0 = static_cast<std::size_t>(cx.lo) * sizeof(Vec2);
        const std::size_t i1 = static_cast<std::size_t>(cx.hi) * sizeof(Vec2);
        const Vec2 v00 = Node(r0 + i0), v01 = Node(r1 + i0);
        const Vec2 v10 = Node(r0 + i1), v11 = Node(r1 + i1);
        const float gy0 = 1.0f - cy.f;
        const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
        const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
        const float gx0 = 1.0f - cx.f;
        return {gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
    }
};

// KELVANE_NO_STEP_FOUR leaves the four-at-once steps out, so that the lock-step path that stands
// in for them elsewhere can be built and tested here too.
#if defined(__SSE2__) && !defined(KELVANE_NO_STEP_FOUR)
#define KELVANE_STEP_FOUR 1
// RK4 steps of p[0 ... 3] with step h in direction d at the slab's time (RungeKuttaStep's rule),
// for a narrow slab.
void StepFour(const SlabSampler& s, const Vec3* p, float h, float d, RungeKuttaResult* out);
// The same for p[0 ... 7], two groups of four side by side.
void StepEight(const SlabSampler& s, const Vec3* p, float h, float d, RungeKuttaResult* out);

// The domain points of the positions of r[0 ... 7]: x = gx / ix * sx + xmin and the same in y,
// in that order of operations.
void ToDomainEight(const RungeKuttaResult* r, float ix, float sx, float xmin, float iy, float sy, float ymin,
                   Vec2* out);
#endif
