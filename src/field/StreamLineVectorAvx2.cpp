// The RK4 step of StreamLineVector.cpp, eight lines to a register. Built with -mavx2 and
// -ffp-contract=off, never with FMA: each line gets the scalar tracer's operations in its order and
// rounding, so the points are the same to the bit.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "StreamLineVectorKernel.h"

namespace stream_line_vector {
namespace {

constexpr int R = kRegisters;

// The constants of a call, broadcast once.
struct Consts {
    const float* frame;
    __m256i stride, nxLast, nyLast, one;
    __m256 xLast, yLast, h, h2, d;
    __m256 xmin, ymin, sx, sy, ix, iy;
    __m256 clipXmin, clipYmin, clipXmax, clipYmax;
    __m256d still;
    explicit Consts(const Params& p)
        : frame(reinterpret_cast<const float*>(p.frame)),
          stride(_mm256_set1_epi32(p.stride)),
          nxLast(_mm256_set1_epi32(p.nxLast)),
          nyLast(_mm256_set1_epi32(p.nyLast)),
          one(_mm256_set1_epi32(1)),
          xLast(_mm256_set1_ps(p.xLast)),
          yLast(_mm256_set1_ps(p.yLast)),
          h(_mm256_set1_ps(p.h)),
          h2(_mm256_set1_ps(p.h2)),
          d(_mm256_set1_ps(p.d)),
          xmin(_mm256_set1_ps(p.xmin)),
          ymin(_mm256_set1_ps(p.ymin)),
          sx(_mm256_set1_ps(p.sx)),
          sy(_mm256_set1_ps(p.sy)),
          ix(_mm256_set1_ps(p.ix)),
          iy(_mm256_set1_ps(p.iy)),
          clipXmin(_mm256_set1_ps(p.clipXmin)),
          clipYmin(_mm256_set1_ps(p.clipYmin)),
          clipXmax(_mm256_set1_ps(p.clipXmax)),
          clipYmax(_mm256_set1_ps(p.clipYmax)),
          still(_mm256_set1_pd(p.still)) {}
};

struct Axis {
    __m256i lo, hi;
    __m256 f;
};

// The cell lookup of one axis: lo = trunc(g) for 0 <= g < last, the last node from last on, node 0
// below 0 and for NaN (!(g >= 0)); hi the next node, or lo itself at the last node, where f is +0.
[[gnu::always_inline]] inline Axis Lookup(__m256 g, __m256 last, __m256i nLast, __m256i one) {
    const __m256 inside = _mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 beyond = _mm256_cmp_ps(g, last, _CMP_GE_OQ);
    __m256i lo = _mm256_blendv_epi8(_mm256_cvttps_epi32(g), nLast, _mm256_castps_si256(beyond));
    lo = _mm256_and_si256(lo, _mm256_castps_si256(inside));
    const __m256i hi = _mm256_min_epi32(_mm256_add_epi32(lo, one), nLast);
    const __m256 same = _mm256_castsi256_ps(_mm256_cmpeq_epi32(hi, lo));
    const __m256 f = _mm256_andnot_ps(same, _mm256_sub_ps(g, _mm256_cvtepi32_ps(lo)));
    return {lo, hi, f};
}

struct Vec {
    __m256 x, y;
};

// The nodes (lo, row) and (hi, row) of every lane: one 16-byte load per lane takes both, since they
// lie side by side, then a 4 x 4 transpose per half register splits them into x and y. Where hi is
// lo (the last column) the load starts one node earlier, so that it stays inside the row, and the
// lower node becomes a copy of the upper one. Measured here, this beats AVX2 gathers of the four
// nodes by a quarter (8-byte pairs) to a half (single floats).
[[gnu::always_inline]] inline void Row(const float* frame, __m256i start, __m256i edge, Vec& lo, Vec& hi) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), start);
    auto pair = [&](int k) {  // lanes k and k + 4: (x_lo, y_lo, x_hi, y_hi) each
        const __m128 a = _mm_loadu_ps(frame + 2 * static_cast<std::ptrdiff_t>(at[k]));
        const __m128 b = _mm_loadu_ps(frame + 2 * static_cast<std::ptrdiff_t>(at[k + 4]));
        return _mm256_insertf128_ps(_mm256_castps128_ps256(a), b, 1);
    };
    const __m256 r0 = pair(0), r1 = pair(1), r2 = pair(2), r3 = pair(3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    hi = {_mm256_shuffle_ps(t2, t3, 0x44), _mm256_shuffle_ps(t2, t3, 0xEE)};
    const __m256 e = _mm256_castsi256_ps(edge);
    lo = {_mm256_blendv_ps(_mm256_shuffle_ps(t0, t1, 0x44), hi.x, e),
          _mm256_blendv_ps(_mm256_shuffle_ps(t0, t1, 0xEE), hi.y, e)};
}

// d times the bilinear sample at grid (gx, gy), as the scalar frame sampler: rows blended first.
[[gnu::always_inline]] inline Vec Velocity(const Consts& c, __m256 gx, __m256 gy) {
    const Axis ax = Lookup(gx, c.xLast, c.nxLast, c.one);
    const Axis ay = Lookup(gy, c.yLast, c.nyLast, c.one);
    const __m256i edge = _mm256_cmpeq_epi32(ax.hi, ax.lo);
    const __m256i column = _mm256_add_epi32(ax.lo, edge);  // edge is -1
    Vec v00, v10, v01, v11;
    Row(c.frame, _mm256_add_epi32(_mm256_mullo_epi32(ay.lo, c.stride), column), edge, v00, v10);
    Row(c.frame, _mm256_add_epi32(_mm256_mullo_epi32(ay.hi, c.stride), column), edge, v01, v11);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gy0 = _mm256_sub_ps(one, ay.f);
    const __m256 ax0 = _mm256_add_ps(_mm256_mul_ps(gy0, v00.x), _mm256_mul_ps(ay.f, v01.x));
    const __m256 ay0 = _mm256_add_ps(_mm256_mul_ps(gy0, v00.y), _mm256_mul_ps(ay.f, v01.y));
    const __m256 bx0 = _mm256_add_ps(_mm256_mul_ps(gy0, v10.x), _mm256_mul_ps(ay.f, v11.x));
    const __m256 by0 = _mm256_add_ps(_mm256_mul_ps(gy0, v10.y), _mm256_mul_ps(ay.f, v11.y));
    const __m256 gx0 = _mm256_sub_ps(one, ax.f);
    const __m256 vx = _mm256_add_ps(_mm256_mul_ps(gx0, ax0), _mm256_mul_ps(ax.f, bx0));
    const __m256 vy = _mm256_add_ps(_mm256_mul_ps(gx0, ay0), _mm256_mul_ps(ax.f, by0));
    return {_mm256_mul_ps(c.d, vx), _mm256_mul_ps(c.d, vy)};
}

// All ones where v is neither infinite nor NaN.
[[gnu::always_inline]] inline __m256 Finite(__m256 v) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    return _mm256_cmp_ps(magnitude, _mm256_set1_ps(__builtin_inff()), _CMP_LT_OQ);
}

// All ones where k is the zero vector (its pass-through component is always zero here).
[[gnu::always_inline]] inline __m256 Zero(const Vec& k) {
    return _mm256_and_ps(_mm256_cmp_ps(k.x, _mm256_setzero_ps(), _CMP_EQ_OQ),
                         _mm256_cmp_ps(k.y, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

// All ones where the flow is too slow to go on: sqrt(x^2 + y^2) <= 1e-15 in double, which is
// x^2 + y^2 <= still, the square root being monotonic and correctly rounded. The squares of floats
// are exact in double and the sum rounds once, as in the scalar code.
[[gnu::always_inline]] inline __m256 Still(const Consts& c, const Vec& k) {
    auto half = [&](__m128 x, __m128 y) {
        const __m256d dx = _mm256_cvtps_pd(x), dy = _mm256_cvtps_pd(y);
        const __m256d sum = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        return _mm256_castpd_ps(_mm256_cmp_pd(sum, c.still, _CMP_LE_OQ));
    };
    const __m256 lo = half(_mm256_castps256_ps128(k.x), _mm256_castps256_ps128(k.y));
    const __m256 hi = half(_mm256_extractf128_ps(k.x, 1), _mm256_extractf128_ps(k.y, 1));
    // One half of each 64-bit mask (lanes 0, 1, 4, 5 | 2, 3, 6, 7), then back in lane order.
    const __m256 halves = _mm256_shuffle_ps(lo, hi, 0x88);
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(halves), 0xD8));
}

// p + ((a + 2 (b + e)) + f) / 6 h: the weighted sum, then the sixth, then the step.
[[gnu::always_inline]] inline __m256 Advance(__m256 p, __m256 a, __m256 b, __m256 e, __m256 f, __m256 h) {
    const __m256 sum =
        _mm256_add_ps(_mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(b, e))), f);
    return _mm256_add_ps(p, _mm256_mul_ps(_mm256_mul_ps(sum, _mm256_set1_ps(0.16666667f)), h));
}

// Lane k's (x, y) of row s of the stage, for the eight lanes of one register.
[[gnu::always_inline]] inline void Store(float* row, std::ptrdiff_t lane, __m256 x, __m256 y) {
    const __m256 lo = _mm256_unpacklo_ps(x, y), hi = _mm256_unpackhi_ps(x, y);  // lanes 0 1 4 5, 2 3 6 7
    const __m128 l0 = _mm256_castps256_ps128(lo), l1 = _mm256_extractf128_ps(lo, 1);
    const __m128 h0 = _mm256_castps256_ps128(hi), h1 = _mm256_extractf128_ps(hi, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(row), l0);
    _mm_storeh_pi(reinterpret_cast<__m64*>(row + lane), l0);
    _mm_storel_pi(reinterpret_cast<__m64*>(row + 2 * lane), h0);
    _mm_storeh_pi(reinterpret_cast<__m64*>(row + 3 * lane), h0);
    _mm_storel_pi(reinterpret_cast<__m64*>(row + 4 * lane), l1);
    _mm_storeh_pi(reinterpret_cast<__m64*>(row + 5 * lane), l1);
    _mm_storel_pi(reinterpret_cast<__m64*>(row + 6 * lane), h1);
    _mm_storeh_pi(reinterpret_cast<__m64*>(row + 7 * lane), h1);
}

}  // namespace

int StepLanesAvx2(const Params& params, Lanes& lanes, float* stage, int maxSteps) {
    const Consts c(params);
    __m256 px[R], py[R];
    __m256i alive[R], left[R], taken[R];
    for (int r = 0; r < R; ++r) {
        px[r] = _mm256_load_ps(lanes.x + 8 * r);
        py[r] = _mm256_load_ps(lanes.y + 8 * r);
        alive[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.alive + 8 * r));
        left[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.left + 8 * r));
        taken[r] = _mm256_setzero_si256();
    }
    const std::ptrdiff_t lane = 2 * static_cast<std::ptrdiff_t>(maxSteps);
    int s = 0;
    while (s < maxSteps) {
        // Stage by stage over the registers, so that their loads overlap.
        Vec k1[R], k2[R], k3[R], k4[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) k1[r] = Velocity(c, px[r], py[r]);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r)
            k2[r] = Velocity(c, _mm256_add_ps(px[r], _mm256_mul_ps(k1[r].x, c.h2)),
                             _mm256_add_ps(py[r], _mm256_mul_ps(k1[r].y, c.h2)));
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r)
            k3[r] = Velocity(c, _mm256_add_ps(px[r], _mm256_mul_ps(k2[r].x, c.h2)),
                             _mm256_add_ps(py[r], _mm256_mul_ps(k2[r].y, c.h2)));
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r)
            k4[r] = Velocity(c, _mm256_add_ps(px[r], _mm256_mul_ps(k3[r].x, c.h)),
                             _mm256_add_ps(py[r], _mm256_mul_ps(k3[r].y, c.h)));
        int ended = 0;
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m256 qx = Advance(px[r], k1[r].x, k2[r].x, k3[r].x, k4[r].x, c.h);
            const __m256 qy = Advance(py[r], k1[r].y, k2[r].y, k3[r].y, k4[r].y, c.h);
            const __m256 dx = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(qx, c.ix), c.sx), c.xmin);
            const __m256 dy = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(qy, c.iy), c.sy), c.ymin);

            // The line ends without the point where the scalar step stops (slow or non-finite k1, a
            // zero stage, a non-finite result) or the point leaves the clip rectangle.
            const __m256 finite = _mm256_and_ps(_mm256_and_ps(Finite(k1[r].x), Finite(k1[r].y)),
                                                _mm256_and_ps(Finite(qx), Finite(qy)));
            const __m256 zero =
                _mm256_or_ps(_mm256_or_ps(Zero(k1[r]), Zero(k2[r])), _mm256_or_ps(Zero(k3[r]), Zero(k4[r])));
            const __m256 outside = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(dx, c.clipXmin, _CMP_LT_OQ),
                                                             _mm256_cmp_ps(dx, c.clipXmax, _CMP_GT_OQ)),
                                                _mm256_or_ps(_mm256_cmp_ps(dy, c.clipYmin, _CMP_LE_OQ),
                                                             _mm256_cmp_ps(dy, c.clipYmax, _CMP_GT_OQ)));
            const __m256 stop = _mm256_or_ps(_mm256_or_ps(Still(c, k1[r]), zero), outside);

            // go is -1 where the line takes the point; a line that has all its points ends too.
            const __m256i go =
                _mm256_and_si256(_mm256_castps_si256(_mm256_andnot_ps(stop, finite)), alive[r]);
            left[r] = _mm256_add_epi32(left[r], go);
            taken[r] = _mm256_sub_epi32(taken[r], go);
            const __m256i next = _mm256_andnot_si256(_mm256_cmpeq_epi32(left[r], _mm256_setzero_si256()), go);
            ended |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_xor_si256(next, alive[r])));
            alive[r] = next;
            px[r] = _mm256_blendv_ps(px[r], qx, _mm256_castsi256_ps(go));
            py[r] = _mm256_blendv_ps(py[r], qy, _mm256_castsi256_ps(go));
            Store(stage + 8 * r * lane + 2 * s, lane, dx, dy);
        }
        ++s;
        // The caller gives an ended lane its next line before the others go on.
        if (ended != 0) break;
    }
    for (int r = 0; r < R; ++r) {
        _mm256_store_ps(lanes.x + 8 * r, px[r]);
        _mm256_store_ps(lanes.y + 8 * r, py[r]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.alive + 8 * r), alive[r]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.left + 8 * r), left[r]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.taken + 8 * r), taken[r]);
    }
    return s;
}

}  // namespace stream_line_vector
