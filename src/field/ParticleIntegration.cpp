#include "ParticleIntegration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ParallelFor.h"
#include "StreamLineVector.h"

namespace {

// The clip rectangle never reaches beyond the domain box.
DomainRect ClipToDomain(DomainRect clip, const DomainRect& box) {
    clip.xmin = std::max(clip.xmin, box.xmin);
    clip.ymin = std::max(clip.ymin, box.ymin);
    clip.xmax = std::min(clip.xmax, box.xmax);
    clip.ymax = std::min(clip.ymax, box.ymax);
    return clip;
}

// The conversions, copied out of the field once per line so that the step loop keeps them in registers.
struct GridMap {
    float xmin, ymin, sx, sy, ix, iy;
    explicit GridMap(const CVectorField2D& f) {
        const DomainRect& b = f.GetBoundingBox();
        xmin = b.xmin;
        ymin = b.ymin;
        sx = b.xmax - b.xmin;
        sy = b.ymax - b.ymin;
        ix = static_cast<float>(f.Nx() - 1);
        iy = static_cast<float>(f.Ny() - 1);
    }
    Vec3 ToGrid(Vec3 p) const { return {(p.x - xmin) / sx * ix, (p.y - ymin) / sy * iy, p.w}; }
    Vec2 ToDomain(Vec3 g) const { return {g.x / ix * sx + xmin, g.y / iy * sy + ymin}; }
};

// A single frame, for lines that stay at one whole frame (w = 0): with the time weight 0 the series
// sampler reads that frame alone, so this gives the same bits without the time axis.
struct FrameSampler {
    const unsigned char* frame;
    int nx, ny;
    float xLast, yLast;
    std::size_t rowBytes;
    FrameSampler(const CSeriesSampler& s, int k)
        : frame(s.data + static_cast<std::size_t>(k) * s.frameBytes),
          nx(s.nx),
          ny(s.ny),
          xLast(static_cast<float>(s.nx - 1)),
          yLast(static_cast<float>(s.ny - 1)),
          rowBytes(s.rowBytes) {}
    static CellLookup Lookup(float g, int n, float last) {
        int lo;
        if (!(g >= 0.0f)) {
            lo = 0;
        } else if (g >= last) {
            lo = n - 1;
        } else {
            lo = static_cast<int>(g);
        }
        const int hi = lo + 1 < n ? lo + 1 : lo;
        const float f = hi == lo ? 0.0f : g - static_cast<float>(lo);
        return {lo, hi, f};
    }
    Vec2 Sample(float gx, float gy, float) const {
        const CellLookup cx = Lookup(gx, nx, xLast);
        const CellLookup cy = Lookup(gy, ny, yLast);
        const unsigned char* r0 = frame + static_cast<std::size_t>(cy.lo) * rowBytes;
        const unsigned char* r1 = frame + static_cast<std::size_t>(cy.hi) * rowBytes;
        const std::size_t i0 = static_cast<std::size_t>(cx.lo) * sizeof(Vec2),
                          i1 = static_cast<std::size_t>(cx.hi) * sizeof(Vec2);
        const Vec2 v00 = LoadVector(r0 + i0), v01 = LoadVector(r1 + i0);
        const Vec2 v10 = LoadVector(r0 + i1), v11 = LoadVector(r1 + i1);
        const float gy0 = 1.0f - cy.f;
        const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
        const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
        const float gx0 = 1.0f - cx.f;
        return {gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
    }
};

template <class Sampler>
[[gnu::always_inline]] inline Vec3 Velocity(const Sampler& s, Vec3 p, float t, float d) {
    const Vec2 v = s.Sample(p.x, p.y, t);
    return {d * v.x, d * v.y, d * p.w};
}

template <class Sampler>
[[gnu::always_inline]] inline RungeKuttaResult Step(const Sampler& s, Vec3 p, float t, float h, float d) {
    const Vec3 k1 = Velocity(s, p, t, d);
    const double len = std::sqrt(static_cast<double>(k1.x) * k1.x + static_cast<double>(k1.y) * k1.y +
                                 static_cast<double>(k1.w) * k1.w);
    if (len <= 1e-15 || !std::isfinite(k1.x) || !std::isfinite(k1.y)) return {p, true};
    const float h2 = h / 2.0f;
    const Vec3 k2 = Velocity(s, {p.x + k1.x * h2, p.y + k1.y * h2, p.w + k1.w * h2}, t, d);
    const Vec3 k3 = Velocity(s, {p.x + k2.x * h2, p.y + k2.y * h2, p.w + k2.w * h2}, t, d);
    const Vec3 k4 = Velocity(s, {p.x + k3.x * h, p.y + k3.y * h, p.w + k3.w * h}, t, d);
    // Weighted sum, then the sixth, then the step, in single precision and in this order.
    const Vec3 q{p.x + ((k1.x + 2.0f * (k2.x + k3.x)) + k4.x) * 0.16666667f * h,
                 p.y + ((k1.y + 2.0f * (k2.y + k3.y)) + k4.y) * 0.16666667f * h,
                 p.w + ((k1.w + 2.0f * (k2.w + k3.w)) + k4.w) * 0.16666667f * h};
    const Vec3 zero{0.0f, 0.0f, 0.0f};
    const bool stop =
        k1 == zero || k2 == zero || k3 == zero || k4 == zero || !std::isfinite(q.x) || !std::isfinite(q.y);
    return {q, stop};
}

// A step that met a value that is not finite stops the particle where it was, as the edge of the
// data does; clamping its NaN position would throw it to the grid's corner.
inline void Move(Vec3& p, const Vec3& next) {
    if (std::isfinite(next.x) && std::isfinite(next.y) && std::isfinite(next.w)) p = next;
}

inline float Clamp(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;  // NaN lands on the lower edge
    return v > hi ? hi : v;
}

// Room reserved for a line before its first step. A request for many steps usually ends far earlier
// (at the domain's edge, in still water, when time runs out), so longer lines grow as points come.
constexpr std::size_t kReservedPoints = 4096;

std::size_t InitialCapacity(std::int64_t points) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(points, 1, kReservedPoints));
}

// Lines differ widely in length, so workers take small chunks as they go.
constexpr std::size_t kLineChunk = 8;

// K lines in lock-step, stage by stage, so that the K independent samples of a stage overlap in
// the core instead of waiting on each other; per line the arithmetic is Step's.
template <int K, class Sampler>
[[gnu::always_inline]] inline void StepGroup(const Sampler& s, const Vec3* p, float t, float h, float d,
                                             RungeKuttaResult* out) {
    const float h2 = h / 2.0f;
    Vec3 k1[K], k2[K], k3[K], k4[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) k1[k] = Velocity(s, p[k], t, d);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
        k2[k] = Velocity(s, {p[k].x + k1[k].x * h2, p[k].y + k1[k].y * h2, p[k].w + k1[k].w * h2}, t, d);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
        k3[k] = Velocity(s, {p[k].x + k2[k].x * h2, p[k].y + k2[k].y * h2, p[k].w + k2[k].w * h2}, t, d);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
        k4[k] = Velocity(s, {p[k].x + k3[k].x * h, p[k].y + k3[k].y * h, p[k].w + k3[k].w * h}, t, d);
    const Vec3 zero{0.0f, 0.0f, 0.0f};
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        const double len =
            std::sqrt(static_cast<double>(k1[k].x) * k1[k].x + static_cast<double>(k1[k].y) * k1[k].y +
                      static_cast<double>(k1[k].w) * k1[k].w);
        const Vec3 q{p[k].x + ((k1[k].x + 2.0f * (k2[k].x + k3[k].x)) + k4[k].x) * 0.16666667f * h,
                     p[k].y + ((k1[k].y + 2.0f * (k2[k].y + k3[k].y)) + k4[k].y) * 0.16666667f * h,
                     p[k].w + ((k1[k].w + 2.0f * (k2[k].w + k3[k].w)) + k4[k].w) * 0.16666667f * h};
        const bool stop = k1[k] == zero || k2[k] == zero || k3[k] == zero || k4[k] == zero ||
                          !std::isfinite(q.x) || !std::isfinite(q.y);
        if (len <= 1e-15 || !std::isfinite(k1[k].x) || !std::isfinite(k1[k].y)) {
            out[k] = {p[k], true};
        } else {
            out[k] = {q, stop};
        }
    }
}

constexpr int kGroup = 4;

// IntegrateLine for up to kGroup seeds at once (same w, so the same time per step).
void IntegrateLineGroup(const CAmiraVectorField2D& field, const Vec3* seeds, int count, int numPoints,
                        float h, bool forward, std::vector<Vec2>* lines, DomainRect clip) {
    clip = ClipToDomain(clip, field.GetBoundingBox());
    const CSeriesSampler sampler = field.Sampler();
    const GridMap map(field);
    Vec3 p[kGroup];
    bool active[kGroup];
    for (int k = 0; k < kGroup; ++k) {
        const Vec3 seed = seeds[k < count ? k : 0];
        p[k] = map.ToGrid(seed);
        active[k] = k < count;
        if (k < count) {
            lines[k].clear();
            lines[k].reserve(InitialCapacity(numPoints));
            lines[k].push_back({seed.x, seed.y});
        }
    }
    float t = static_cast<float>(field.GetCurrentFrame());
    const float w = seeds[0].w;
    const float dt = TimeStepFrames(field, w, h);
    const float d = forward ? 1.0f : -1.0f;
    const float frames = static_cast<float>(field.GetFrameCount());
    int live = count;
    auto walk = [&](const auto& s) {
        RungeKuttaResult r[kGroup];
        for (int i = 1; i < numPoints && live > 0; ++i) {
#pragma GCC unroll 16
            for (int k = 0; k < kGroup; ++k) p[k].w = w;
            StepGroup<kGroup>(s, p, t, h, d, r);
#pragma GCC unroll 16
            for (int k = 0; k < kGroup; ++k) {
                if (!active[k]) continue;
                const Vec2 q = map.ToDomain(r[k].position);
                if (r[k].stop || q.x < clip.xmin || q.x > clip.xmax || q.y <= clip.ymin || q.y > clip.ymax ||
                    t >= frames) {
                    active[k] = false;
                    --live;
                    continue;
                }
                lines[k].push_back(q);
                p[k] = r[k].position;
            }
            t += dt;
        }
    };
    if (dt == 0.0f && t < frames) {
        walk(FrameSampler(sampler, static_cast<int>(t)));
    } else {
        walk(sampler);
    }
    for (int k = 0; k < count; ++k) {
        if (!forward) std::reverse(lines[k].begin(), lines[k].end());
        lines[k].shrink_to_fit();
    }
}

}  // namespace

RungeKuttaResult RungeKuttaStep(const CAmiraVectorField2D& field, Vec3 position, float t, float h, float d) {
    return Step(field.Sampler(), position, t, h, d);
}

float TimeStepFrames(const CAmiraVectorField2D& field, float w, float h) {
    if (w == 0.0f) return 0.0f;
    const DomainRect& b = field.GetBoundingBox();
    return w * h * (1.0f + h / 2.0f) * (static_cast<float>(field.GetFrameCount()) / field.GetTimeExtent()) *
           ((b.xmax - b.xmin) / static_cast<float>(field.Nx()));
}

void IntegrateLine(const CAmiraVectorField2D& field, Vec3 seed, int numPoints, float h, bool forward,
                   std::vector<Vec2>& points, DomainRect clip) {
    clip = ClipToDomain(clip, field.GetBoundingBox());
    points.clear();
    points.reserve(InitialCapacity(numPoints));
    const CSeriesSampler sampler = field.Sampler();
    const GridMap map(field);
    Vec3 p = map.ToGrid(seed);
    points.push_back({seed.x, seed.y});
    float t = static_cast<float>(field.GetCurrentFrame());
    const float dt = TimeStepFrames(field, seed.w, h);
    const float d = forward ? 1.0f : -1.0f;
    const float frames = static_cast<float>(field.GetFrameCount());
    auto walk = [&](const auto& s) {
        for (int i = 1; i < numPoints; ++i) {
            p.w = seed.w;
            const RungeKuttaResult r = Step(s, p, t, h, d);
            const Vec2 q = map.ToDomain(r.position);
            if (r.stop || q.x < clip.xmin || q.x > clip.xmax || q.y <= clip.ymin || q.y > clip.ymax ||
                t >= frames)
                break;
            points.push_back(q);
            p = r.position;
            t += dt;
        }
    };
    if (dt == 0.0f && t < frames) {
        walk(FrameSampler(sampler, static_cast<int>(t)));
    } else {
        walk(sampler);
    }
    // Built along the walk; a backward line must run with the flow, ending at the seed.
    if (!forward) std::reverse(points.begin(), points.end());
    points.shrink_to_fit();
}

bool AdvectParticles(const CAmiraVectorField2D& field, std::vector<Vec3>& particles, float& t, float dt,
                     float h) {
    const CSeriesSampler sampler = field.Sampler();
    const float gxMax = static_cast<float>(field.Nx() - 1), gyMax = static_cast<float>(field.Ny() - 1);
    // Particles are stepped kGroup at a time, then committed in order up to the first that stopped.
    const std::size_t n = particles.size();
    std::size_t k = 0;
    RungeKuttaResult r[kGroup];
    for (; k + kGroup <= n; k += kGroup) {
        StepGroup<kGroup>(sampler, particles.data() + k, t, h, 1.0f, r);
        for (int q = 0; q < kGroup; ++q) {
            Vec3& p = particles[k + static_cast<std::size_t>(q)];
            Move(p, r[q].position);
            p.x = Clamp(p.x, 0.0f, gxMax);
            p.y = Clamp(p.y, 0.0f, gyMax);
            if (r[q].stop) {
                t += dt;
                return true;
            }
        }
    }
    for (; k < n; ++k) {
        Vec3& p = particles[k];
        const RungeKuttaResult one = Step(sampler, p, t, h, 1.0f);
        Move(p, one.position);
        p.x = Clamp(p.x, 0.0f, gxMax);
        p.y = Clamp(p.y, 0.0f, gyMax);
        if (one.stop) {
            t += dt;
            return true;
        }
    }
    t += dt;
    return false;
}

void IntegrateStreakLine(const CAmiraVectorField2D& field, Vec3 seed, int numSteps, float h,
                         std::vector<Vec2>& points) {
    const std::size_t capacity = InitialCapacity(static_cast<std::int64_t>(numSteps) + 1);
    points.clear();
    std::vector<Vec3> particles;
    particles.reserve(capacity);
    const GridMap map(field);
    const Vec3 g = map.ToGrid(seed);
    float t = static_cast<float>(field.GetCurrentFrame());
    const float dt = TimeStepFrames(field, seed.w, h);
    const float lastFrame = static_cast<float>(field.GetFrameCount()) - 1.0f;
    for (int i = 0; i < numSteps; ++i) {
        particles.push_back(g);
        const bool stopped = AdvectParticles(field, particles, t, dt, h);
        if (t >= lastFrame || stopped) break;
    }
    particles.push_back(g);
    points.reserve(particles.size());
    for (auto it = particles.rbegin(); it != particles.rend(); ++it) points.push_back(map.ToDomain(*it));
}

void AdvectTimeLine(const CAmiraVectorField2D& field, int numSamples, int numSteps, float h,
                    std::vector<Vec2>& points, DomainRect clip) {
    clip = ClipToDomain(clip, field.GetBoundingBox());
    const CSeriesSampler sampler = field.Sampler();
    const GridMap map(field);
    const float dt = TimeStepFrames(field, 1.0f, h);
    const std::size_t count = std::min(points.size(), static_cast<std::size_t>(std::max(numSamples, 0)));
    // Every point takes the same steps. A point that stops (still water, the edge of the data) or
    // whose time runs past the last frame holds back only itself: ending the whole pass there
    // would leave the rest of the line behind and tear it into long straight spans.
    for (std::size_t k = 0; k < count; ++k) {
        Vec3 p = map.ToGrid({points[k].x, points[k].y, 1.0f});
        float t = static_cast<float>(field.GetCurrentFrame());
        for (int n = 0; n < numSteps; ++n) {
            p.w = 1.0f;
            const RungeKuttaResult r = Step(sampler, p, t, h, 1.0f);
            // A step that leaves the finite numbers keeps the point where it was.
            if (!std::isfinite(r.position.x) || !std::isfinite(r.position.y)) break;
            p = r.position;
            t += dt;
        }
        Vec2 q = map.ToDomain(p);
        if (q.x > clip.xmax) {
            q.x = clip.xmax;
        } else if (q.x < clip.xmin) {
            q.x = clip.xmin;
        }
        if (q.y > clip.ymax) {
            q.y = clip.ymax;
        } else if (q.y < clip.ymin) {
            q.y = clip.ymin;
        }
        points[k] = q;
    }
}

void IntegrateLines(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numPoints, float h,
                    bool forward, std::vector<std::vector<Vec2>>& lines, DomainRect clip, unsigned threads) {
    if (IntegrateStreamLinesVector(field, seeds, numPoints, h, forward, lines, clip, threads)) return;
    lines.resize(seeds.size());
    const std::size_t groups = (seeds.size() + kGroup - 1) / kGroup;
    ParallelFor(groups, threads, kLineChunk, [&](std::size_t g) {
        const std::size_t first = g * kGroup;
        const int count = static_cast<int>(std::min<std::size_t>(kGroup, seeds.size() - first));
        bool same = true;
        for (int k = 1; k < count; ++k) same = same && seeds[first + k].w == seeds[first].w;
        if (same) {
            IntegrateLineGroup(field, seeds.data() + first, count, numPoints, h, forward,
                               lines.data() + first, clip);
        } else {
            for (int k = 0; k < count; ++k)
                IntegrateLine(field, seeds[first + k], numPoints, h, forward, lines[first + k], clip);
        }
    });
}

void IntegrateStreakLines(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numSteps,
                          float h, std::vector<std::vector<Vec2>>& lines, unsigned threads) {
    lines.resize(seeds.size());
    ParallelFor(seeds.size(), threads, kLineChunk,
                [&](std::size_t i) { IntegrateStreakLine(field, seeds[i], numSteps, h, lines[i]); });
}
