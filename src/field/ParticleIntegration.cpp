#include "ParticleIntegration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ParallelFor.h"
#include "TracerLimits.h"
#include "SlabSampler.h"
#include "StreamLineVector.h"

namespace {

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

// ---------------------------------------------------------------------------------------------
// Lines that move through time, a batch at a time.
//
// A step at time t reads frames trunc(t) and trunc(t) + 1 only. Traced one after another, every
// line walks all the frames it lives through, so a batch of lines brings the whole series through
// the cache once per line. Here the lines of a batch go through the series together: all of them
// take the steps of one frame interval, then all of them those of the next, so that two frames are
// in use at a time, and within an interval they go in order of where they are, so that neighbours
// find what the lines before them read. Each line takes exactly the steps it takes alone (the same
// state, the same time per step, the same arithmetic); only the order in which different lines
// take their steps changes, and no line can see that.

static_assert(kGroup == 4, "the batched steps take four lines at a time");

// Four particles' steps at the slab's time (streak particles): with SSE2 where there is SSE2 and
// the frames are not too large for it, otherwise lock-step.
inline void StepFourAt(const SlabSampler& s, const Vec3* p, float t, float h, float d,
                       RungeKuttaResult* out) {
#if defined(KELVANE_STEP_FOUR)
    if (s.narrow) {
        StepFour(s, p, h, d, out);
        return;
    }
#endif
    StepGroup<kGroup>(s, p, t, h, d, out);
}

// A path batch steps kLanes lines side by side: two groups of four, whose chains of dependent
// samples the core overlaps.
constexpr int kLanes = 2 * kGroup;

inline void StepLanesAt(const SlabSampler& s, const Vec3* p, float t, float h, float d,
                        RungeKuttaResult* out) {
#if defined(KELVANE_STEP_FOUR)
    if (s.narrow) {
        StepEight(s, p, h, d, out);
        return;
    }
#endif
    StepGroup<kGroup>(s, p, t, h, d, out);
    StepGroup<kGroup>(s, p + kGroup, t, h, d, out + kGroup);
}

// GridMap::ToDomain of kLanes step results.
inline void ToDomainLanes(const GridMap& map, const RungeKuttaResult* r, Vec2* q) {
#if defined(KELVANE_STEP_FOUR)
    ToDomainEight(r, map.ix, map.sx, map.xmin, map.iy, map.sy, map.ymin, q);
#else
    for (int k = 0; k < kLanes; ++k) q[k] = map.ToDomain(r[k].position);
#endif
}

// The frame interval of a step's time: the first of the (at most) two frames it reads.
inline int FrameOf(float t, int frames) { return LookupCell(t, frames).lo; }

// Lines are taken by tiles of kTile x kTile nodes, the tiles in strips of kStripTiles tile
// columns, each strip bottom to top and each row of its tiles left to right. What the lines of a
// few rows of tiles of one strip read in one frame interval, in its two frames, fits in a core's
// own cache, and the next rows of the strip overlap it.
constexpr int kTile = 32;
constexpr int kStripTiles = 4;
// The reach of the prefetch around the tiles being traced, in nodes: lines of a tile sample up
// to about this far from it within an interval.
constexpr int kReach = 32;
// A row of tiles of a strip is brought into the cache ahead of the sweep only where the lines
// around it are at least this many: fewer read too little of what would be brought in.
constexpr std::size_t kDenseLines = 32;
// The prefetches of an interval are spread evenly over its steps, a share of the cache lines (of
// each frame) to bring in before each step of a group of lines, kPaceMargin times what would just
// keep pace with the sweep. A cursor that falls behind is of no use, one that rushes ahead in
// bursts of more than kPrefetchLines crowds out the samples' own reads.
constexpr double kPaceMargin = 1.5;
constexpr std::size_t kPrefetchLines = 48;
// The steps of an interval that the pace is reckoned over, at most.
constexpr int kPacedSteps = 4096;
constexpr std::size_t kCacheLine = 64;

// The order of the sweep through a batch's lines, and where they are many.
class SweepOrder {
public:
    explicit SweepOrder(const CSeriesSampler& s)
        : nx_(s.nx),
          ny_(s.ny),
          tilesX_((s.nx + kTile - 1) / kTile),
          tilesY_((s.ny + kTile - 1) / kTile),
          strips_((tilesX_ + kStripTiles - 1) / kStripTiles) {}

    std::size_t Keys() const {
        return static_cast<std::size_t>(strips_) * static_cast<std::size_t>(tilesY_) * kStripTiles;
    }
    int Key(const Vec3& p) const {
        const int tx =
            static_cast<int>(Clamp(p.x / static_cast<float>(kTile), 0.0f, static_cast<float>(tilesX_ - 1)));
        const int ty =
            static_cast<int>(Clamp(p.y / static_cast<float>(kTile), 0.0f, static_cast<float>(tilesY_ - 1)));
        return ((tx / kStripTiles) * tilesY_ + ty) * kStripTiles + tx % kStripTiles;
    }
    int Strip(int key) const { return key / (kStripTiles * tilesY_); }
    int Band(int key) const { return (key / kStripTiles) % tilesY_; }
    int TilesY() const { return tilesY_; }
    int Strips() const { return strips_; }
    int Nx() const { return nx_; }
    int Ny() const { return ny_; }

    // Orders items by the key of where(item), a counting sort, and counts the items of every row
    // of tiles of every strip (bands, strip by strip).
    template <class Item, class Where>
    void Sort(std::vector<Item>& items, std::vector<Item>& scratch, Where where) {
        start_.assign(Keys() + 1, 0);
        keys_.resize(items.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            keys_[k] = Key(where(items[k]));
            ++start_[static_cast<std::size_t>(keys_[k]) + 1];
        }
        bands_.assign(static_cast<std::size_t>(strips_) * static_cast<std::size_t>(tilesY_), 0);
        for (std::size_t key = 0; key < Keys(); ++key) bands_[key / kStripTiles] += start_[key + 1];
        MarkDense();
        for (std::size_t key = 1; key <= Keys(); ++key) start_[key] += start_[key - 1];
        scratch.resize(items.size());
        for (std::size_t k = 0; k < items.size(); ++k)
            scratch[start_[static_cast<std::size_t>(keys_[k])]++] = std::move(items[k]);
        items.swap(scratch);
    }

    // Counts the positions that each(count) hands to count(position), as Sort counts its items.
    template <class Each>
    void Tally(Each each) {
        bands_.assign(static_cast<std::size_t>(strips_) * static_cast<std::size_t>(tilesY_), 0);
        each([this](const Vec3& p) { ++bands_[static_cast<std::size_t>(Key(p)) / kStripTiles]; });
        MarkDense();
    }

    // Whether the lines in and next to a row of tiles of a strip are many, after the last Sort or Tally.
    bool Dense(int strip, int band) const {
        return dense_[static_cast<std::size_t>(strip) * static_cast<std::size_t>(tilesY_) +
                      static_cast<std::size_t>(band)] != 0;
    }

private:
    void MarkDense() {
        dense_.assign(bands_.size(), 0);
        for (std::size_t band = 0; band < bands_.size(); ++band) {
            const std::size_t y = band % static_cast<std::size_t>(tilesY_);
            std::size_t around = bands_[band];
            if (y > 0) around += bands_[band - 1];
            if (y + 1 < static_cast<std::size_t>(tilesY_)) around += bands_[band + 1];
            dense_[band] = around >= kDenseLines;
        }
    }

    int nx_, ny_, tilesX_, tilesY_, strips_;
    std::vector<int> keys_;
    std::vector<std::size_t> start_, bands_;
    std::vector<unsigned char> dense_;
};

// Brings what the lines of an interval read into the cache ahead of them: the interval's new frame
// from memory in one ordered read at its start (Touch), then, step by step, the rows ahead of the
// sweep through a strip from both frames into the core's own cache (Before, Issue), so that the
// samples find them there instead of each waiting on memory. Rows of tiles with few lines around
// them are left alone.
class SweepPrefetch {
public:
    SweepPrefetch(const SweepOrder& order, const CSeriesSampler& s, int frame)
        : order_(order),
          lo_(s.data + static_cast<std::size_t>(frame) * s.frameBytes),
          hi_(s.data + static_cast<std::size_t>(std::min(frame + 1, s.nt - 1)) * s.frameBytes),
          rowBytes_(s.rowBytes),
          ny_(s.ny),
          end_(static_cast<std::int64_t>(order.Strips()) * s.ny) {
        for (int strip = 0; strip < order.Strips(); ++strip) {
            const auto [x0, x1] = Columns(strip);
            const std::size_t lines = (x1 - x0 + kCacheLine - 1) / kCacheLine;
            for (int band = 0; band < order.TilesY(); ++band) {
                if (order.Dense(strip, band))
                    lines_ += lines * static_cast<std::size_t>(std::min(kTile, s.ny - band * kTile));
            }
        }
    }

    // Cache lines of each frame to bring in before each of `steps` steps of groups of lines,
    // that is kPaceMargin times the share of each of all the lines to bring in (none for none).
    std::size_t Pace(double steps) const {
        if (lines_ == 0) return 0;
        const double share = kPaceMargin * static_cast<double>(lines_) / std::max(steps, 1.0);
        return std::min(kPrefetchLines, static_cast<std::size_t>(share) + 1);
    }

    // Reads the rows of tiles with many lines of the interval's second frame (and of its first,
    // when that is new too) once, in address order. Memory streams an ordered read into the cache
    // several times faster than the scattered reads of the sweep could fetch it; the sweep then
    // finds those rows in the shared cache.
    void Touch(bool both) {
        unsigned sum = 0;
        for (int band = 0; band < order_.TilesY(); ++band) {
            for (int row = band * kTile; row < std::min(static_cast<int>(ny_), (band + 1) * kTile); ++row) {
                const std::size_t offset = static_cast<std::size_t>(row) * rowBytes_;
                for (int strip = 0; strip < order_.Strips(); ++strip) {
                    if (!order_.Dense(strip, band)) continue;
                    const std::size_t x0 =
                        static_cast<std::size_t>(strip) * kStripTiles * kTile * sizeof(Vec2);
                    const std::size_t x1 = std::min(rowBytes_, x0 + kStripTiles * kTile * sizeof(Vec2));
                    for (std::size_t x = x0; x < x1; x += kCacheLine) sum += hi_[offset + x];
                    if (both) {
                        for (std::size_t x = x0; x < x1; x += kCacheLine) sum += lo_[offset + x];
                    }
                }
            }
        }
        // The loads must happen; their sum is of no interest.
        asm volatile("" : : "r"(sum));
    }

    // Called before the group whose first line has this key. The cursor runs through the rows
    // of every strip in sweep order (past a strip's top into the next strip's bottom rows), from
    // the rows the lines of the group's row of tiles reach to those of the row of tiles after next.
    void Before(int key) {
        const std::int64_t strip = order_.Strip(key), band = order_.Band(key);
        // A cursor that fell behind leaves the rows it missed to the samples themselves.
        cursor_ = std::max(cursor_, strip * ny_ + band * kTile - kReach);
        until_ = std::min(end_, strip * ny_ + (band + 2) * kTile + kReach);
    }

    // Brings in up to `lines` cache lines of each frame towards the target of the last Before.
    void Issue(std::size_t lines) {
        std::size_t budget = lines;
        while (budget > 0 && cursor_ < until_) {
            const int strip = static_cast<int>(cursor_ / ny_), row = static_cast<int>(cursor_ % ny_);
            if (strip != strip_) {
                strip_ = strip;
                std::tie(x0_, x1_) = Columns(strip);
                x_ = x0_;
            }
            if (x_ == x0_ && !order_.Dense(strip, row / kTile)) {
                cursor_ += kTile - row % kTile;
                continue;
            }
            const std::size_t offset = static_cast<std::size_t>(row) * rowBytes_;
            const unsigned char* a = lo_ + offset;
            const unsigned char* b = hi_ + offset;
            const std::size_t end = std::min(x1_, x_ + budget * kCacheLine);
            for (; x_ < end; x_ += kCacheLine, --budget) {
                __builtin_prefetch(a + x_);
                __builtin_prefetch(b + x_);
            }
            if (x_ >= x1_) {
                x_ = x0_;
                ++cursor_;
            }
        }
    }

private:
    // The bytes of a row that the lines of a strip reach, from a cache line's start.
    std::pair<std::size_t, std::size_t> Columns(int strip) const {
        const int x0 = std::max(0, strip * kStripTiles * kTile - kReach);
        const int x1 = std::min(order_.Nx(), (strip + 1) * kStripTiles * kTile + kReach);
        return {static_cast<std::size_t>(x0) * sizeof(Vec2) / kCacheLine * kCacheLine,
                static_cast<std::size_t>(x1) * sizeof(Vec2)};
    }

    const SweepOrder& order_;
    const unsigned char* lo_;
    const unsigned char* hi_;
    std::size_t rowBytes_;
    std::size_t lines_ = 0;
    std::int64_t ny_, end_;
    std::int64_t cursor_ = 0, until_ = 0;  // strip * ny + row
    int strip_ = -1;
    std::size_t x0_ = 0, x1_ = 0, x_ = 0;  // the strip's bytes of a row, and the next cache line
};

// What every line of a batch shares: the field, the integration settings, the time of every step.
struct MovingSettings {
    const CAmiraVectorField2D& field;
    CSeriesSampler sampler;
    GridMap map;
    int numPoints;  // points per path line, steps per streak line
    float h, d, w, dt, frames;

    MovingSettings(const CAmiraVectorField2D& f, int n, float step, bool forward, float passThrough)
        : field(f),
          sampler(f.Sampler()),
          map(f),
          numPoints(n),
          h(step),
          d(forward ? 1.0f : -1.0f),
          w(passThrough),
          dt(TimeStepFrames(f, passThrough, step)),
          frames(static_cast<float>(f.GetFrameCount())) {}
};

// Path lines of one w: IntegrateLine for each, taken interval by interval.
class PathBatch {
public:
    PathBatch(const MovingSettings& settings, DomainRect clip, std::vector<Vec2>* lines)
        : s_(settings),
          order_(settings.sampler),
          clip_(ClipToDomain(clip, settings.field.GetBoundingBox())),
          lines_(lines) {}

    void Trace(std::span<const Vec3> seeds, std::span<const std::uint32_t> index) {
        live_.clear();
        live_.reserve(index.size());
        for (const std::uint32_t n : index) {
            std::vector<Vec2>& points = lines_[n];
            points.clear();
            points.reserve(InitialCapacity(s_.numPoints));
            points.push_back({seeds[n].x, seeds[n].y});
            live_.push_back({s_.map.ToGrid(seeds[n]), n});
        }
        float t = static_cast<float>(s_.field.GetCurrentFrame());
        int i = 1;
        while (i < s_.numPoints && !live_.empty() && !(t >= s_.frames)) {
            order_.Sort(live_, scratch_, [](const Line& line) { return line.p; });
            Interval(t, i);
        }
        for (const std::uint32_t n : index) {
            if (s_.d < 0.0f) std::reverse(lines_[n].begin(), lines_[n].end());
            lines_[n].shrink_to_fit();
        }
    }

private:
    struct Line {
        Vec3 p;  // grid position
        std::uint32_t line;
    };

    // Every live line takes the steps whose time lies in t's frame interval; lines that end are
    // dropped. t and i (the number of the next point) move to the first step of the next interval.
    void Interval(float& t, int& i) {
        const int nt = s_.sampler.nt;
        const int frame = FrameOf(t, nt);
        SweepPrefetch prefetch(order_, s_.sampler, frame);
        prefetch.Touch(first_);
        first_ = false;
        // The prefetches are spread evenly over the steps of the interval (the same number for
        // every line that lives through it), at a pace that keeps ahead of the sweep.
        int steps = 0;
        for (float ts = t; steps < kPacedSteps && i + steps < s_.numPoints && !(ts >= s_.frames) &&
                           FrameOf(ts, nt) == frame;
             ts += s_.dt)
            ++steps;
        const std::size_t pace =
            prefetch.Pace(static_cast<double>((live_.size() + kLanes - 1) / kLanes) * std::max(steps, 1));
        float tNext = t;
        int iNext = i;
        std::size_t kept = 0;
        for (std::size_t first = 0; first < live_.size(); first += kLanes) {
            const int count = static_cast<int>(std::min<std::size_t>(kLanes, live_.size() - first));
            const Line* group = live_.data() + first;
            prefetch.Before(order_.Key(group[0].p));
            // The next group's lines lie anywhere in memory: the ends of their point lists, where its
            // steps append, are brought in while this group steps.
            for (std::size_t k = first + kLanes; k < std::min(live_.size(), first + 2 * kLanes); ++k) {
                const std::vector<Vec2>& points = lines_[live_[k].line];
                __builtin_prefetch(points.data() + points.size(), 1);
            }
            Vec3 p[kLanes];
            bool active[kLanes];
            for (int k = 0; k < kLanes; ++k) {
                p[k] = group[k < count ? k : 0].p;
                active[k] = k < count;
            }
            int live = count;
            float tg = t;
            int ig = i;
            RungeKuttaResult r[kLanes];
            for (; ig < s_.numPoints && live > 0; ++ig) {
                if (tg >= s_.frames) {
                    live = 0;  // the time has run out, for every line alike
                    break;
                }
                const CellLookup ct = LookupCell(tg, nt);
                if (ct.lo != frame) break;
#pragma GCC unroll 16
                for (int k = 0; k < kLanes; ++k) p[k].w = s_.w;
                if (pace > 0) prefetch.Issue(pace);
                StepLanesAt(SlabSampler(s_.sampler, ct), p, tg, s_.h, s_.d, r);
                Vec2 q[kLanes];
                ToDomainLanes(s_.map, r, q);
#pragma GCC unroll 16
                for (int k = 0; k < kLanes; ++k) {
                    if (!active[k]) continue;
                    if (r[k].stop || q[k].x < clip_.xmin || q[k].x > clip_.xmax || q[k].y <= clip_.ymin ||
                        q[k].y > clip_.ymax) {
                        active[k] = false;
                        --live;
                        continue;
                    }
                    lines_[group[k].line].push_back(q[k]);
                    p[k] = r[k].position;
                }
                tg += s_.dt;
            }
            if (live > 0) {
                // Every group that lives to the end of the interval ends it at the same step.
                tNext = tg;
                iNext = ig;
            }
            for (int k = 0; k < count; ++k) {
                if (active[k] && live > 0) live_[kept++] = {p[k], group[k].line};
            }
        }
        live_.resize(kept);
        t = tNext;
        i = iNext;
    }

    const MovingSettings& s_;
    SweepOrder order_;
    DomainRect clip_;
    std::vector<Vec2>* lines_;
    std::vector<Line> live_, scratch_;
    bool first_ = true;
};

// One time step of every particle at one time, oldest first: AdvectParticles without the time.
// Returns true when a step stopped (the later particles then stay where they were). Particles are
// stepped eight at a time by stepEight (when given), then four at a time by stepFour, the rest one
// at a time, and committed in order up to the first that stopped.
template <class Sampler, class StepFourKind, class StepEightKind>
bool AdvectAll(const Sampler& s, std::vector<Vec3>& particles, float t, float h, float gxMax, float gyMax,
               StepFourKind stepFour, StepEightKind stepEight) {
    const std::size_t n = particles.size();
    std::size_t k = 0;
    RungeKuttaResult r[2 * kGroup];
    auto commit = [&](std::size_t first, int count) {
        for (int q = 0; q < count; ++q) {
            Vec3& p = particles[first + static_cast<std::size_t>(q)];
            Move(p, r[q].position);
            p.x = Clamp(p.x, 0.0f, gxMax);
            p.y = Clamp(p.y, 0.0f, gyMax);
            if (r[q].stop) return true;
        }
        return false;
    };
    if constexpr (!std::is_same_v<StepEightKind, std::nullptr_t>) {
        for (; k + 2 * kGroup <= n; k += 2 * kGroup) {
            stepEight(s, particles.data() + k, t, h, r);
            if (commit(k, 2 * kGroup)) return true;
        }
    }
    for (; k + kGroup <= n; k += kGroup) {
        stepFour(s, particles.data() + k, t, h, r);
        if (commit(k, kGroup)) return true;
    }
    for (; k < n; ++k) {
        r[0] = Step(s, particles[k], t, h, 1.0f);
        if (commit(k, 1)) return true;
    }
    return false;
}

inline void StepSlabFour(const SlabSampler& s, const Vec3* p, float t, float h, RungeKuttaResult* out) {
    StepFourAt(s, p, t, h, 1.0f, out);
}

inline void StepSlabEight(const SlabSampler& s, const Vec3* p, float t, float h, RungeKuttaResult* out) {
    StepLanesAt(s, p, t, h, 1.0f, out);
}

// Streak lines of one w: IntegrateStreakLine for each, taken interval by interval. The particles
// of a line are released at its seed and spread along it, so lines go in order of their seeds.
class StreakBatch {
public:
    StreakBatch(const MovingSettings& settings, std::vector<Vec2>* lines)
        : s_(settings), order_(settings.sampler), lines_(lines) {}

    void Trace(std::span<const Vec3> seeds, std::span<const std::uint32_t> index) {
        const std::size_t capacity = InitialCapacity(static_cast<std::int64_t>(s_.numPoints) + 1);
        streaks_.clear();
        streaks_.reserve(index.size());
        for (const std::uint32_t n : index) streaks_.push_back({s_.map.ToGrid(seeds[n]), n, {}});
        std::vector<Streak> scratch;
        order_.Sort(streaks_, scratch, [](const Streak& streak) { return streak.seed; });
        for (Streak& streak : streaks_) streak.particles.reserve(capacity);
        live_.resize(streaks_.size());
        for (std::size_t k = 0; k < live_.size(); ++k) live_[k] = k;
        float t = static_cast<float>(s_.field.GetCurrentFrame());
        int i = 0;
        const float lastFrame = s_.frames - 1.0f;
        const float gxMax = static_cast<float>(s_.sampler.nx - 1),
                    gyMax = static_cast<float>(s_.sampler.ny - 1);
        while (i < s_.numPoints && !live_.empty()) {
            // Every live line takes the steps whose time lies in t's frame interval.
            const int frame = FrameOf(t, s_.sampler.nt);
            // Where the particles are many, the interval's frames are read ahead in order.
            order_.Tally([&](auto count) {
                for (const std::size_t k : live_) {
                    for (const Vec3& p : streaks_[k].particles) count(p);
                }
            });
            SweepPrefetch(order_, s_.sampler, frame).Touch(i == 0);
            float tNext = t;
            int iNext = i;
            bool timeUp = false;
            std::size_t kept = 0;
            for (const std::size_t k : live_) {
                Streak& streak = streaks_[k];
                float ts = t;
                int is = i;
                bool ended = false;
                for (; is < s_.numPoints && !ended; ++is) {
                    const CellLookup ct = LookupCell(ts, s_.sampler.nt);
                    if (ct.lo != frame) break;
                    streak.particles.push_back(streak.seed);
                    const bool stopped = AdvectAll(SlabSampler(s_.sampler, ct), streak.particles, ts, s_.h,
                                                   gxMax, gyMax, StepSlabFour, StepSlabEight);
                    ts += s_.dt;
                    // The time runs out for every line at the same step.
                    if (ts >= lastFrame) timeUp = true;
                    ended = stopped || ts >= lastFrame;
                }
                if (ended) continue;
                tNext = ts;
                iNext = is;
                live_[kept++] = k;
            }
            if (timeUp) break;
            live_.resize(kept);
            t = tNext;
            i = iNext;
        }
        for (Streak& streak : streaks_) {
            streak.particles.push_back(streak.seed);
            std::vector<Vec2>& points = lines_[streak.line];
            points.clear();
            points.reserve(streak.particles.size());
            for (auto it = streak.particles.rbegin(); it != streak.particles.rend(); ++it)
                points.push_back(s_.map.ToDomain(*it));
            streak.particles = {};
        }
    }

private:
    struct Streak {
        Vec3 seed;  // grid position, the seed's w
        std::uint32_t line;
        std::vector<Vec3> particles;
    };

    const MovingSettings& s_;
    SweepOrder order_;
    std::vector<Vec2>* lines_;
    std::vector<Streak> streaks_;
    std::vector<std::size_t> live_;
};

// Work below which a batch is not split over threads, in steps.
constexpr double kMinBatchSteps = 25000.0;

// The seeds whose time advances (a time step that is not 0), grouped by w, and those groups cut
// into batches of nearby seeds, one a thread, each of at least kMinBatchSteps steps when a line
// takes lineSteps. trace(w, batch) traces the lines of the seeds a batch indexes.
template <class TraceBatch>
void TraceMovingBatches(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, float h,
                        double lineSteps, unsigned threads, TraceBatch trace) {
    std::vector<std::uint32_t> index;
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        if (TimeStepFrames(field, seeds[n].w, h) != 0.0f) index.push_back(static_cast<std::uint32_t>(n));
    }
    if (index.empty()) return;
    // The same bits of w, the same time at every step.
    auto bits = [&](std::uint32_t n) { return std::bit_cast<std::uint32_t>(seeds[n].w); };
    // In seed order within each w (sorting on the pair needs no scratch buffer, as stable_sort would).
    std::sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
        return bits(a) != bits(b) ? bits(a) < bits(b) : a < b;
    });
    const unsigned workers = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
    const SweepOrder order(field.Sampler());
    const GridMap map(field);
    struct Batch {
        std::size_t begin, end;
    };
    std::vector<Batch> batches;
    std::vector<std::pair<int, std::uint32_t>> keyed;
    for (std::size_t first = 0; first < index.size();) {
        std::size_t last = first + 1;
        while (last < index.size() && bits(index[last]) == bits(index[first])) ++last;
        const double work = static_cast<double>(last - first) * std::max(lineSteps, 1.0);
        const std::size_t n =
            static_cast<std::size_t>(std::clamp(work / kMinBatchSteps, 1.0, static_cast<double>(workers)));
        if (n > 1) {
            // Nearby seeds together, so that each batch's lines share the rows they read.
            keyed.clear();
            for (std::size_t k = first; k < last; ++k)
                keyed.push_back({order.Key(map.ToGrid(seeds[index[k]])), index[k]});
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t k = first; k < last; ++k) index[k] = keyed[k - first].second;
        }
        for (std::size_t k = 0; k < n; ++k)
            batches.push_back({first + (last - first) * k / n, first + (last - first) * (k + 1) / n});
        first = last;
    }
    ParallelFor(batches.size(), threads, 1, [&](std::size_t b) {
        const std::span<const std::uint32_t> batch(index.data() + batches[b].begin,
                                                   batches[b].end - batches[b].begin);
        trace(seeds[batch[0]].w, batch);
    });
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
    const float gxMax = static_cast<float>(field.Nx() - 1), gyMax = static_cast<float>(field.Ny() - 1);
    const bool stopped = AdvectAll(
        field.Sampler(), particles, t, h, gxMax, gyMax,
        [](const CSeriesSampler& s, const Vec3* p, float tp, float hp, RungeKuttaResult* out) {
            StepGroup<kGroup>(s, p, tp, hp, 1.0f, out);
        },
        nullptr);
    t += dt;
    return stopped;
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
    // Lines whose time advances go through the frames in batches (PathBatch); the rest stay at
    // their frame and are traced here in groups.
    auto moves = [&](const Vec3& seed) { return TimeStepFrames(field, seed.w, h) != 0.0f; };
    const bool anyMoving = std::any_of(seeds.begin(), seeds.end(), moves);
    if (anyMoving) {
        TraceMovingBatches(field, seeds, h, numPoints, threads,
                           [&](float w, std::span<const std::uint32_t> batch) {
                               const MovingSettings settings(field, numPoints, h, forward, w);
                               PathBatch(settings, clip, lines.data()).Trace(seeds, batch);
                           });
    }
    if (anyMoving && std::all_of(seeds.begin(), seeds.end(), moves)) return;
    const std::size_t groups = (seeds.size() + kGroup - 1) / kGroup;
    ParallelFor(groups, threads, kLineChunk, [&](std::size_t g) {
        const std::size_t first = g * kGroup;
        const int count = static_cast<int>(std::min<std::size_t>(kGroup, seeds.size() - first));
        bool same = true;
        for (int k = 1; k < count; ++k) same = same && seeds[first + k].w == seeds[first].w;
        if (same && !moves(seeds[first])) {
            IntegrateLineGroup(field, seeds.data() + first, count, numPoints, h, forward,
                               lines.data() + first, clip);
        } else {
            for (int k = 0; k < count; ++k) {
                if (moves(seeds[first + k])) continue;
                IntegrateLine(field, seeds[first + k], numPoints, h, forward, lines[first + k], clip);
            }
        }
    });
}

void IntegrateStreakLines(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numSteps,
                          float h, std::vector<std::vector<Vec2>>& lines, unsigned threads) {
    lines.resize(seeds.size());
    // Streak lines whose time advances go through the frames in batches (StreakBatch); the rest
    // stay at their frame and are traced one by one.
    auto moves = [&](const Vec3& seed) { return TimeStepFrames(field, seed.w, h) != 0.0f; };
    // A streak line of n steps takes n (n + 1) / 2 particle steps.
    const double streakSteps = 0.5 * static_cast<double>(numSteps) * (static_cast<double>(numSteps) + 1.0);
    TraceMovingBatches(field, seeds, h, streakSteps, threads,
                       [&](float w, std::span<const std::uint32_t> batch) {
                           const MovingSettings settings(field, numSteps, h, true, w);
                           StreakBatch(settings, lines.data()).Trace(seeds, batch);
                       });
    if (std::all_of(seeds.begin(), seeds.end(), moves)) return;
    ParallelFor(seeds.size(), threads, kLineChunk, [&](std::size_t i) {
        if (!moves(seeds[i])) IntegrateStreakLine(field, seeds[i], numSteps, h, lines[i]);
    });
}
