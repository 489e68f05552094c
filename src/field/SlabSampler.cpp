#include "SlabSampler.h"

#if defined(KELVANE_STEP_FOUR)

#include <emmintrin.h>

namespace {

// LookupCell on four coordinates: lo = trunc(g) clamped to 0 ... n - 1 (0 for NaN), hi the next
// node or lo at the last one, f = g - lo, or 0 where hi is lo.
struct Cells4 {
    __m128i lo, hi;
    __m128 f;
};

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline Cells4 LookupCell4(__m128 g, int n) {
    const __m128i atLeastZero = _mm_castps_si128(_mm_cmpge_ps(g, _mm_setzero_ps()));  // false for NaN
    const __m128i pastLast = _mm_castps_si128(_mm_cmpge_ps(g, _mm_set1_ps(static_cast<float>(n - 1))));
    // The truncation of a coordinate outside 0 ... n - 1 is never used.
    const __m128i lo =
        _mm_and_si128(atLeastZero, Select(pastLast, _mm_set1_epi32(n - 1), _mm_cvttps_epi32(g)));
    const __m128i next = _mm_add_epi32(lo, _mm_set1_epi32(1));
    const __m128i hasNext = _mm_cmplt_epi32(next, _mm_set1_epi32(n));
    const __m128i hi = Select(hasNext, next, lo);
    const __m128 f = _mm_and_ps(_mm_sub_ps(g, _mm_cvtepi32_ps(lo)), _mm_castsi128_ps(hasNext));
    return {lo, hi, f};
}

// Two lanes' vectors (u, v) side by side: (u_a, v_a, u_b, v_b), the layout of two stored nodes.
inline __m128 LoadPair(const unsigned char* a, const unsigned char* b) {
    // Both loads may alias the stored floats and need no alignment.
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(b));
}

// Each lane's weight for both of its components: (w0, w0, w1, w1) and (w2, w2, w3, w3).
inline __m128 PairLow(__m128 w) { return _mm_unpacklo_ps(w, w); }
inline __m128 PairHigh(__m128 w) { return _mm_unpackhi_ps(w, w); }

// a * b lane by lane in 32 bits (SSE2 has only the 64-bit products of every other lane).
inline __m128i MultiplyLow(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The slab's bilinear sample at four grid positions, in the order of operations of
// SlabSampler::Sample (and so of CSeriesSampler::Sample). Byte offsets within a frame are
// reckoned in 32 bits, which StepFour's callers make sure of.
template <bool Blend>
[[gnu::always_inline]] inline void Sample4(const SlabSampler& s, __m128 gx, __m128 gy, __m128& u, __m128& v) {
    const Cells4 cx = LookupCell4(gx, s.nx);
    const Cells4 cy = LookupCell4(gy, s.ny);
    const __m128i rowBytes = _mm_set1_epi32(static_cast<int>(s.rowBytes));
    const __m128i o00 = _mm_add_epi32(MultiplyLow(cy.lo, rowBytes), _mm_slli_epi32(cx.lo, 3));
    const __m128i dx = _mm_slli_epi32(_mm_sub_epi32(cx.hi, cx.lo), 3);      // 0 or one node
    const __m128i dy = MultiplyLow(_mm_sub_epi32(cy.hi, cy.lo), rowBytes);  // 0 or one row
    alignas(16) unsigned offset[4][4];                                      // corner (00, 01, 10, 11), lane
    _mm_store_si128(reinterpret_cast<__m128i*>(offset[0]), o00);
    _mm_store_si128(reinterpret_cast<__m128i*>(offset[1]), _mm_add_epi32(o00, dy));
    _mm_store_si128(reinterpret_cast<__m128i*>(offset[2]), _mm_add_epi32(o00, dx));
    _mm_store_si128(reinterpret_cast<__m128i*>(offset[3]), _mm_add_epi32(_mm_add_epi32(o00, dx), dy));
    const __m128 a = _mm_set1_ps(s.a), b = _mm_set1_ps(s.b);
    auto node = [&](int corner, int k) {
        const __m128 p = LoadPair(s.lo + offset[corner][k], s.lo + offset[corner][k + 1]);
        if constexpr (Blend) {
            const __m128 q = LoadPair(s.hi + offset[corner][k], s.hi + offset[corner][k + 1]);
            return _mm_add_ps(_mm_mul_ps(a, p), _mm_mul_ps(b, q));
        } else {
            return p;
        }
    };
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gy0 = _mm_sub_ps(one, cy.f), gx0 = _mm_sub_ps(one, cx.f);
    __m128 result[2];
    for (int pair = 0; pair < 2; ++pair) {
        const int k = 2 * pair;
        const __m128 wy0 = pair == 0 ? PairLow(gy0) : PairHigh(gy0);
        const __m128 wy1 = pair == 0 ? PairLow(cy.f) : PairHigh(cy.f);
        const __m128 wx0 = pair == 0 ? PairLow(gx0) : PairHigh(gx0);
        const __m128 wx1 = pair == 0 ? PairLow(cx.f) : PairHigh(cx.f);
        const __m128 v00 = node(0, k), v01 = node(1, k);
        const __m128 v10 = node(2, k), v11 = node(3, k);
        const __m128 A = _mm_add_ps(_mm_mul_ps(wy0, v00), _mm_mul_ps(wy1, v01));
        const __m128 B = _mm_add_ps(_mm_mul_ps(wy0, v10), _mm_mul_ps(wy1, v11));
        result[pair] = _mm_add_ps(_mm_mul_ps(wx0, A), _mm_mul_ps(wx1, B));
    }
    u = _mm_shuffle_ps(result[0], result[1], _MM_SHUFFLE(2, 0, 2, 0));
    v = _mm_shuffle_ps(result[0], result[1], _MM_SHUFFLE(3, 1, 3, 1));
}

struct State4 {
    __m128 x, y, w;
};

// f(p) = d * (u, v, w) at the slab's time.
template <bool Blend>
[[gnu::always_inline]] inline State4 Velocity4(const SlabSampler& s, const State4& p, __m128 d) {
    __m128 u, v;
    Sample4<Blend>(s, p.x, p.y, u, v);
    return {_mm_mul_ps(d, u), _mm_mul_ps(d, v), _mm_mul_ps(d, p.w)};
}

// p + k * c, component by component.
inline State4 Advance(const State4& p, const State4& k, __m128 c) {
    return {_mm_add_ps(p.x, _mm_mul_ps(k.x, c)), _mm_add_ps(p.y, _mm_mul_ps(k.y, c)),
            _mm_add_ps(p.w, _mm_mul_ps(k.w, c))};
}

inline __m128 IsFinite(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_cmple_ps(magnitude, _mm_set1_ps(3.40282347e+38f));  // false for infinities and NaN
}

inline __m128 IsZero(const State4& k) {
    const __m128 zero = _mm_setzero_ps();
    return _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(k.x, zero), _mm_cmpeq_ps(k.y, zero)), _mm_cmpeq_ps(k.w, zero));
}

// The Euclidean length of k in double precision at most 1e-15, lane by lane.
inline __m128 IsVanishing(const State4& k) {
    auto lengthSquared = [](__m128d x, __m128d y, __m128d w) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(w, w));
    };
    auto high = [](__m128 x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); };
    const __m128d limit = _mm_set1_pd(1e-15);
    const __m128d low = _mm_cmple_pd(
        _mm_sqrt_pd(lengthSquared(_mm_cvtps_pd(k.x), _mm_cvtps_pd(k.y), _mm_cvtps_pd(k.w))), limit);
    const __m128d upper = _mm_cmple_pd(_mm_sqrt_pd(lengthSquared(high(k.x), high(k.y), high(k.w))), limit);
    return _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(upper), _MM_SHUFFLE(2, 0, 2, 0));
}

// The steps of K groups of four particles, the groups' work side by side so that the core can
// overlap their chains of dependent samples.
template <int K, bool Blend>
[[gnu::always_inline]] inline void StepLanes(const SlabSampler& s, const Vec3* p, float h, float d,
                                             RungeKuttaResult* out) {
    const __m128 dd = _mm_set1_ps(d), hh = _mm_set1_ps(h), h2 = _mm_set1_ps(h / 2.0f);
    State4 p0[K], k1[K], k2[K], k3[K], k4[K];
    for (int j = 0; j < K; ++j) {
        const Vec3* q = p + 4 * j;
        p0[j] = {_mm_setr_ps(q[0].x, q[1].x, q[2].x, q[3].x), _mm_setr_ps(q[0].y, q[1].y, q[2].y, q[3].y),
                 _mm_setr_ps(q[0].w, q[1].w, q[2].w, q[3].w)};
    }
    for (int j = 0; j < K; ++j) k1[j] = Velocity4<Blend>(s, p0[j], dd);
    for (int j = 0; j < K; ++j) k2[j] = Velocity4<Blend>(s, Advance(p0[j], k1[j], h2), dd);
    for (int j = 0; j < K; ++j) k3[j] = Velocity4<Blend>(s, Advance(p0[j], k2[j], h2), dd);
    for (int j = 0; j < K; ++j) k4[j] = Velocity4<Blend>(s, Advance(p0[j], k3[j], hh), dd);
    // Weighted sum, then the sixth, then the step, in single precision and in this order.
    const __m128 two = _mm_set1_ps(2.0f), sixth = _mm_set1_ps(0.16666667f);
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    auto combine = [&](__m128 p1, __m128 a, __m128 b, __m128 c, __m128 e) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(two, _mm_add_ps(b, c))), e);
        return _mm_add_ps(p1, _mm_mul_ps(_mm_mul_ps(sum, sixth), hh));
    };
    for (int j = 0; j < K; ++j) {
        const __m128 qx = combine(p0[j].x, k1[j].x, k2[j].x, k3[j].x, k4[j].x);
        const __m128 qy = combine(p0[j].y, k1[j].y, k2[j].y, k3[j].y, k4[j].y);
        const __m128 qw = combine(p0[j].w, k1[j].w, k2[j].w, k3[j].w, k4[j].w);
        const __m128 zero =
            _mm_or_ps(_mm_or_ps(IsZero(k1[j]), IsZero(k2[j])), _mm_or_ps(IsZero(k3[j]), IsZero(k4[j])));
        const __m128 stop = _mm_or_ps(zero, _mm_andnot_ps(_mm_and_ps(IsFinite(qx), IsFinite(qy)), all));
        // A first velocity that vanishes or is not finite keeps the particle where it was.
        const __m128 early = _mm_or_ps(IsVanishing(k1[j]),
                                       _mm_andnot_ps(_mm_and_ps(IsFinite(k1[j].x), IsFinite(k1[j].y)), all));
        alignas(16) float x[4], y[4], w[4];
        _mm_store_ps(x, qx);
        _mm_store_ps(y, qy);
        _mm_store_ps(w, qw);
        const int stopBits = _mm_movemask_ps(stop), earlyBits = _mm_movemask_ps(early);
        for (int k = 0; k < 4; ++k) {
            const int n = 4 * j + k;
            if (earlyBits & (1 << k)) {
                out[n] = {p[n], true};
            } else {
                out[n] = {{x[k], y[k], w[k]}, (stopBits & (1 << k)) != 0};
            }
        }
    }
}

}  // namespace

void StepFour(const SlabSampler& s, const Vec3* p, float h, float d, RungeKuttaResult* out) {
    if (s.blend) {
        StepLanes<1, true>(s, p, h, d, out);
    } else {
        StepLanes<1, false>(s, p, h, d, out);
    }
}

void StepEight(const SlabSampler& s, const Vec3* p, float h, float d, RungeKuttaResult* out) {
    if (s.blend) {
        StepLanes<2, true>(s, p, h, d, out);
    } else {
        StepLanes<2, false>(s, p, h, d, out);
    }
}

void ToDomainEight(const RungeKuttaResult* r, float ix, float sx, float xmin, float iy, float sy, float ymin,
                   Vec2* out) {
    for (int j = 0; j < 2; ++j) {
        const RungeKuttaResult* q = r + 4 * j;
        const __m128 gx = _mm_setr_ps(q[0].position.x, q[1].position.x, q[2].position.x, q[3].position.x);
        const __m128 gy = _mm_setr_ps(q[0].position.y, q[1].position.y, q[2].position.y, q[3].position.y);
        const __m128 x =
            _mm_add_ps(_mm_mul_ps(_mm_div_ps(gx, _mm_set1_ps(ix)), _mm_set1_ps(sx)), _mm_set1_ps(xmin));
        const __m128 y =
            _mm_add_ps(_mm_mul_ps(_mm_div_ps(gy, _mm_set1_ps(iy)), _mm_set1_ps(sy)), _mm_set1_ps(ymin));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * j), _mm_unpacklo_ps(x, y));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * j + 2), _mm_unpackhi_ps(x, y));
    }
}

#endif
