#include "EvenSpacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "ParticleIntegration.h"

namespace {

// Still water: slower than this fraction of the fastest flow in the region.
constexpr float kStillFraction = 0.01f;
// A seed is kept when no line passes within this fraction of the separation: exactly d would refuse
// seeds that the rounding of the perpendicular put a hair closer to their own line.
constexpr float kSeedClearance = 0.99f;
// Own segments less than this many test distances behind along the line do not count as the line
// coming back to itself: on a straight line they lie about that far away by construction.
constexpr float kSelfWindow = 2.0f;
// Seeds beside a line are tried at points at least this fraction of the separation apart along it.
constexpr float kSeedSpacing = 1.0f / 8.0f;
// A line's trace is first asked for this many points beyond twice its upstream stretch.
constexpr int kFirstTrace = 64;

float Length(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool InRegion(const DomainRect& r, Vec2 p) {
    // The tracer's own clip rule: an x on either edge stays in, a y on the lower edge leaves.
    return p.x >= r.xmin && p.x <= r.xmax && p.y > r.ymin && p.y <= r.ymax;
}

DomainRect ClipToBox(DomainRect r, const DomainRect& box) {
    r.xmin = std::max(r.xmin, box.xmin);
    r.ymin = std::max(r.ymin, box.ymin);
    r.xmax = std::min(r.xmax, box.xmax);
    r.ymax = std::min(r.ymax, box.ymax);
    return r;
}

// Squared distance from p to the segment a-b, in double so that the tests at d/2 do not flicker.
double PointSegment2(Vec2 p, Vec2 a, Vec2 b) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double apx = static_cast<double>(p.x) - a.x, apy = static_cast<double>(p.y) - a.y;
    const double ab2 = abx * abx + aby * aby;
    double t = ab2 > 0.0 ? (apx * abx + apy * aby) / ab2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = apx - t * abx, dy = apy - t * aby;
    return dx * dx + dy * dy;
}

double Cross(Vec2 o, Vec2 a, Vec2 b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// Squared distance between the segments a-b and c-e: 0 where they cross, otherwise the least
// distance from an end of one to the other.
double SegmentSegment2(Vec2 a, Vec2 b, Vec2 c, Vec2 e) {
    const double d1 = Cross(c, e, a), d2 = Cross(c, e, b), d3 = Cross(a, b, c), d4 = Cross(a, b, e);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) &&
        ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return 0.0;
    return std::min(
        {PointSegment2(a, c, e), PointSegment2(b, c, e), PointSegment2(c, a, b), PointSegment2(e, a, b)});
}

// More than the rounding of a midpoint and a half length in float, for the quick distance bounds.
inline double Margin(Vec2 p, float limit) {
    return 1e-3 * limit + 1e-6 * (std::fabs(static_cast<double>(p.x)) + std::fabs(static_cast<double>(p.y)));
}

// The segments of the lines made so far, each filed under the cell of its midpoint. Entries are only
// appended, and the last ones can be taken back (a line's trial segments while its upstream end is
// sought), since each cell's list starts at its newest entry.
class CSegmentGrid {
public:
    CSegmentGrid(const DomainRect& region, float cell) : region_(region), cell_(cell) {
        nx_ = std::max(1, static_cast<int>(std::ceil((region.xmax - region.xmin) / cell)));
        ny_ = std::max(1, static_cast<int>(std::ceil((region.ymax - region.ymin) / cell)));
        head_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), -1);
    }

    void Insert(Vec2 a, Vec2 b, int line, float arcAtEnd) {
        const Vec2 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        const float half = 0.5f * Length(a, b);
        const int cell = CellOf(mid);
        entries_.push_back({a, b, mid, half, line, arcAtEnd, head_[static_cast<std::size_t>(cell)], cell});
        head_[static_cast<std::size_t>(cell)] = static_cast<int>(entries_.size()) - 1;
        maxHalf_ = std::max(maxHalf_, half);
    }
    std::size_t Size() const { return entries_.size(); }
    // Takes back every entry from `size` on.
    void TruncateTo(std::size_t size) {
        while (entries_.size() > size) {
            const Entry& e = entries_.back();
            head_[static_cast<std::size_t>(e.cell)] = e.next;
            entries_.pop_back();
        }
    }

    // Whether a segment a-b whose end lies at arc length `arcAtEnd` along line `line` keeps at least
    // `limit` from every other line, and from its own line's segments more than `window` behind it.
    bool Clear(Vec2 a, Vec2 b, int line, float arcAtEnd, float limit, float window) const {
        const double limit2 = static_cast<double>(limit) * limit;
        const float half = 0.5f * Length(a, b);
        const float arcAtStart = arcAtEnd - 2.0f * half;
        const Vec2 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        bool clear = true;
        Visit(mid, limit + half, [&](const Entry& e) {
            if (e.line == line && arcAtStart - e.arcAtEnd < window) return true;
            // Segments whose midpoints lie farther apart than the limit and both half lengths
            // cannot come within the limit (with a margin for the rounding of the midpoints).
            const double reach = static_cast<double>(limit) + half + e.half + Margin(mid, limit);
            const double mx = static_cast<double>(mid.x) - e.mid.x, my = static_cast<double>(mid.y) - e.mid.y;
            if (mx * mx + my * my >= reach * reach) return true;
            if (SegmentSegment2(a, b, e.a, e.b) < limit2) {
                clear = false;
                return false;
            }
            return true;
        });
        return clear;
    }

    // Whether no segment passes within `limit` of p.
    bool PointClear(Vec2 p, float limit) const {
        const double limit2 = static_cast<double>(limit) * limit;
        bool clear = true;
        Visit(p, limit, [&](const Entry& e) {
            const double reach = static_cast<double>(limit) + e.half + Margin(p, limit);
            const double mx = static_cast<double>(p.x) - e.mid.x, my = static_cast<double>(p.y) - e.mid.y;
            if (mx * mx + my * my >= reach * reach) return true;
            if (PointSegment2(p, e.a, e.b) < limit2) {
                clear = false;
                return false;
            }
            return true;
        });
        return clear;
    }

private:
    struct Entry {
        Vec2 a, b;
        Vec2 mid;
        float half;
        int line;
        float arcAtEnd;
        int next;
        int cell;
    };

    int CellOf(Vec2 p) const {
        const int i = std::clamp(static_cast<int>(std::floor((p.x - region_.xmin) / cell_)), 0, nx_ - 1);
        const int j = std::clamp(static_cast<int>(std::floor((p.y - region_.ymin) / cell_)), 0, ny_ - 1);
        return j * nx_ + i;
    }

    // Calls `f` for every segment whose midpoint could lie within `reach` of a segment of the given
    // midpoint (reach already holds the query's own half length); `f` returns false to stop.
    template <class F>
    void Visit(Vec2 m, float reach, F&& f) const {
        const float r = reach + maxHalf_;
        const int i0 = std::clamp(static_cast<int>(std::floor((m.x - r - region_.xmin) / cell_)), 0, nx_ - 1);
        const int i1 = std::clamp(static_cast<int>(std::floor((m.x + r - region_.xmin) / cell_)), 0, nx_ - 1);
        const int j0 = std::clamp(static_cast<int>(std::floor((m.y - r - region_.ymin) / cell_)), 0, ny_ - 1);
        const int j1 = std::clamp(static_cast<int>(std::floor((m.y + r - region_.ymin) / cell_)), 0, ny_ - 1);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                for (int k = head_[static_cast<std::size_t>(j * nx_ + i)]; k >= 0;
                     k = entries_[static_cast<std::size_t>(k)].next) {
                    if (!f(entries_[static_cast<std::size_t>(k)])) return;
                }
            }
        }
    }

    DomainRect region_;
    float cell_;
    int nx_ = 1, ny_ = 1;
    float maxHalf_ = 0.0f;
    std::vector<int> head_;
    std::vector<Entry> entries_;
};

// The domain distance a step of length 1 covers at node velocity v.
inline float DomainRate(Vec2 v, float sx, float sy) { return std::hypot(v.x * sx, v.y * sy); }

class CEvenFill {
public:
    CEvenFill(const CAmiraVectorField2D& field, const EvenSpacingOptions& options, const DomainRect& region)
        : field_(field),
          region_(region),
          d_(options.separation),
          test_(options.separation * 0.5f),
          maxLines_(std::max(options.maxLines, 0)),
          maxPoints_(std::max(options.maxPointsPerLine, 2)),
          maxTotalPoints_(options.maxTotalPoints),
          grid_(region, options.separation * 0.5f) {
        const DomainRect& box = field.GetBoundingBox();
        sx_ = (box.xmax - box.xmin) / static_cast<float>(std::max(field.Nx() - 1, 1));
        sy_ = (box.ymax - box.ymin) / static_cast<float>(std::max(field.Ny() - 1, 1));
    }

    EvenSpacingResult Run() {
        EvenSpacingResult result;
        const float fastest = FastestRate();
        if (!(fastest > 0.0f) || !std::isfinite(fastest)) return result;
        const float longest = std::min(d_ * 0.25f, std::min(sx_, sy_));
        // Six decimals, and never below the least step they can hold.
        h_ = std::max(RoundToSixDecimals(longest / fastest), 1e-6f);
        result.stepLength = h_;
        stillRate_ = kStillFraction * fastest;
        stillStep_ = stillRate_ * h_;

        if (const auto first = FirstSeed()) TraceFrom(*first);
        Propagate();
        // What the propagation could not reach: a lattice of spacing d/2 over the region.
        const float spacing = d_ * 0.5f;
        const int columns = static_cast<int>(std::floor((region_.xmax - region_.xmin) / spacing));
        const int rows = static_cast<int>(std::floor((region_.ymax - region_.ymin) / spacing));
        for (int j = 0; j <= rows && !Full(); ++j) {
            for (int i = 0; i <= columns && !Full(); ++i) {
                const Vec2 p{region_.xmin + (static_cast<float>(i) + 0.5f) * spacing,
                             region_.ymin + (static_cast<float>(j) + 0.5f) * spacing};
                if (SeedAllowed(p) && TraceFrom(p)) Propagate();
            }
        }
        if (static_cast<int>(lines_.size()) >= maxLines_) {
            result.outcome = EEvenSpacingOutcome::LineLimitReached;
        } else if (points_ >= maxTotalPoints_) {
            result.outcome = EEvenSpacingOutcome::PointLimitReached;
        }
        result.lines = std::move(lines_);
        return result;
    }

private:
    bool Full() const { return static_cast<int>(lines_.size()) >= maxLines_ || points_ >= maxTotalPoints_; }

    // The greatest domain distance per unit step over the nodes that the region's lines sample.
    float FastestRate() const {
        const Vec2 g0 = field_.DomainToGrid({region_.xmin, region_.ymin});
        const Vec2 g1 = field_.DomainToGrid({region_.xmax, region_.ymax});
        const int i0 = std::max(0, static_cast<int>(std::floor(g0.x)) - 1);
        const int j0 = std::max(0, static_cast<int>(std::floor(g0.y)) - 1);
        const int i1 = std::min(field_.Nx() - 1, static_cast<int>(std::ceil(g1.x)) + 1);
        const int j1 = std::min(field_.Ny() - 1, static_cast<int>(std::ceil(g1.y)) + 1);
        const CSeriesSampler s = field_.Sampler();
        const int k = static_cast<int>(field_.GetCurrentFrame());
        float fastest = 0.0f;
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const float r = DomainRate(s.Node(i, j, k), sx_, sy_);
                if (std::isfinite(r)) fastest = std::max(fastest, r);
            }
        }
        return fastest;
    }

    bool Moving(Vec2 p) const {
        const float r = DomainRate(field_.GetVector(p.x, p.y), sx_, sy_);
        return std::isfinite(r) && r >= stillRate_;
    }

    bool SeedAllowed(Vec2 p) const {
        return InRegion(region_, p) && grid_.PointClear(p, kSeedClearance * d_) && Moving(p);
    }

    // The region's centre, or the nearest moving point around it on rings a quarter separation apart.
    std::optional<Vec2> FirstSeed() const {
        const Vec2 c{(region_.xmin + region_.xmax) * 0.5f, (region_.ymin + region_.ymax) * 0.5f};
        const float step = d_ * 0.25f;
        const float reach = std::max(region_.xmax - region_.xmin, region_.ymax - region_.ymin) * 0.5f;
        const int rings = static_cast<int>(std::ceil(reach / step));
        for (int k = 0; k <= rings; ++k) {
            // The points of ring k, nearest to the centre first (ties in a fixed order).
            std::vector<std::pair<int, int>> ring;
            for (int j = -k; j <= k; ++j) {
                for (int i = -k; i <= k; ++i) {
                    if (std::max(std::abs(i), std::abs(j)) == k) ring.emplace_back(i, j);
                }
            }
            // A total order (distance, then row, then column), so that plain sort is deterministic.
            std::sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) {
                const int ra = a.first * a.first + a.second * a.second,
                          rb = b.first * b.first + b.second * b.second;
                return ra != rb ? ra < rb : a.second != b.second ? a.second < b.second : a.first < b.first;
            });
            for (const auto& [i, j] : ring) {
                const Vec2 p{c.x + static_cast<float>(i) * step, c.y + static_cast<float>(j) * step};
                if (InRegion(region_, p) && Moving(p)) return p;
            }
        }
        return std::nullopt;
    }

    // Seeds beside the lines, oldest line first, until no line is left to seed from.
    void Propagate() {
        for (; next_ < lines_.size() && !Full(); ++next_) {
            // By index: tracing a new line appends to lines_ and may move the points.
            const std::size_t n = lines_[next_].points.size();
            float sinceLast = std::numeric_limits<float>::infinity();
            for (std::size_t k = 0; k < n && !Full(); ++k) {
                const std::vector<Vec2>& pts = lines_[next_].points;
                if (k > 0) sinceLast += Length(pts[k - 1], pts[k]);
                if (sinceLast < kSeedSpacing * d_) continue;
                sinceLast = 0.0f;
                const Vec2 before = pts[k > 0 ? k - 1 : k], after = pts[k + 1 < n ? k + 1 : k];
                const float len = Length(before, after);
                if (!(len > 0.0f)) continue;
                const Vec2 normal{-(after.y - before.y) / len * d_, (after.x - before.x) / len * d_};
                const Vec2 p = pts[k];
                for (const Vec2 s :
                     {Vec2{p.x + normal.x, p.y + normal.y}, Vec2{p.x - normal.x, p.y - normal.y}}) {
                    if (!Full() && SeedAllowed(s)) TraceFrom(s);
                }
            }
        }
    }

    // The segments of the line being walked wait here until they lie a window behind its end: until
    // then they cannot count against it, and in slow flow there are many of them near its end, which
    // every distance query would otherwise have to pass over.
    struct Pending {
        Vec2 a, b;
        float arcAtEnd;
    };

    // Files the waiting segments of line `id` that end at least `window` before arc length `arc`.
    void FileBehind(int id, float arc, float window) {
        for (; filed_ < pending_.size() && arc - pending_[filed_].arcAtEnd >= window; ++filed_) {
            const Pending& p = pending_[filed_];
            grid_.Insert(p.a, p.b, id, p.arcAtEnd);
        }
    }
    void FileAll(int id) { FileBehind(id, std::numeric_limits<float>::infinity(), 0.0f); }
    void DropPending() {
        pending_.clear();
        filed_ = 0;
    }

    // Takes the step a-b as the next segment of line `id`, whose arc length so far is `arc`, unless
    // it is a step in still water or comes too near a line (another, or this one a window back).
    bool TakeStep(Vec2 a, Vec2 b, int id, float& arc) {
        const float window = kSelfWindow * test_;
        const float len = Length(a, b);
        if (!(len >= stillStep_)) return false;
        FileBehind(id, arc, window);
        if (!grid_.Clear(a, b, id, arc + len, test_, window)) return false;
        arc += len;
        pending_.push_back({a, b, arc});
        return true;
    }

    // The upstream end of the line through the seed: its steps against the flow, taken one at a
    // time while they may be, under the tracer's stop and clip rules. Only the end point is kept, so
    // this walk need not match a trace to the bit.
    Vec2 UpstreamEnd(Vec2 seed, int id, int* steps) {
        const int limit = maxPoints_ / 2;
        const Vec2 g0 = field_.DomainToGrid(seed);
        Vec3 g{g0.x, g0.y, 0.0f};
        Vec2 end = seed;
        float arc = 0.0f;
        const float t = static_cast<float>(field_.GetCurrentFrame());
        int taken = 1;
        for (; taken < limit; ++taken) {
            const RungeKuttaResult r = RungeKuttaStep(field_, g, t, h_, -1.0f);
            const Vec2 q = field_.GridToDomain({r.position.x, r.position.y});
            if (r.stop || !InRegion(region_, q) || !TakeStep(end, q, id, arc)) break;
            end = q;
            g = r.position;
        }
        *steps = taken;
        return end;
    }

    // Grows a line through the seed: backwards to find its upstream end, then forwards from there.
    // Appends it when it has two points or more.
    bool TraceFrom(Vec2 seed) {
        const int id = static_cast<int>(lines_.size());
        const std::size_t mark = grid_.Size();

        int upstreamSteps = 1;
        Vec2 upstream = UpstreamEnd(seed, id, &upstreamSteps);
        DropPending();
        grid_.TruncateTo(mark);
        upstream = {RoundToSixDecimals(upstream.x), RoundToSixDecimals(upstream.y)};

        // Downstream from the upstream end: these points are the line. The trace is first asked
        // for about twice the upstream stretch, then for twice as many points while the walk goes on
        // (a longer trace repeats a shorter one's points to the bit).
        float arc = 0.0f;
        int taken = 1;
        const auto bounded = [this](std::int64_t n) {
            return static_cast<int>(std::min<std::int64_t>(n, maxPoints_));
        };
        for (int n = bounded(2 * std::int64_t{upstreamSteps} + kFirstTrace);;
             n = bounded(2 * std::int64_t{n})) {
            IntegrateLine(field_, {upstream.x, upstream.y, 0.0f}, n, h_, true, trace_, region_);
            const int size = static_cast<int>(trace_.size());
            bool stopped = false;
            for (; taken < size; ++taken) {
                stopped = !TakeStep(trace_[static_cast<std::size_t>(taken - 1)],
                                    trace_[static_cast<std::size_t>(taken)], id, arc);
                if (stopped) break;
            }
            if (stopped || size < n || n == maxPoints_) break;
        }
        if (taken < 2) {
            DropPending();
            grid_.TruncateTo(mark);
            return false;
        }
        FileAll(id);
        DropPending();
        trace_.resize(static_cast<std::size_t>(taken));
        lines_.push_back({trace_.front(), taken, trace_});
        points_ += taken;
        return true;
    }

    const CAmiraVectorField2D& field_;
    DomainRect region_;
    float d_, test_;
    int maxLines_, maxPoints_;
    std::int64_t maxTotalPoints_;
    std::int64_t points_ = 0;
    float sx_ = 1.0f, sy_ = 1.0f;
    float h_ = 0.0f;
    float stillRate_ = 0.0f, stillStep_ = 0.0f;
    CSegmentGrid grid_;
    std::vector<EvenlySpacedLine> lines_;
    std::size_t next_ = 0;
    std::vector<Vec2> trace_;
    std::vector<Pending> pending_;
    std::size_t filed_ = 0;
};

}  // namespace

float RoundToSixDecimals(float value) {
    if (!std::isfinite(value)) return value;
    return static_cast<float>(std::round(static_cast<double>(value) * 1e6) / 1e6);
}

std::int64_t EvenSpacingCells(const CAmiraVectorField2D& field, const DomainRect& region, float separation) {
    const DomainRect r = ClipToBox(region, field.GetBoundingBox());
    if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin)) return 0;
    if (!(separation > 0.0f)) return std::numeric_limits<std::int64_t>::max();
    const double cell = 0.5 * static_cast<double>(separation);
    const double columns = std::ceil((static_cast<double>(r.xmax) - r.xmin) / cell);
    const double rows = std::ceil((static_cast<double>(r.ymax) - r.ymin) / cell);
    const double cells = std::max(columns, 1.0) * std::max(rows, 1.0);
    if (!(cells < 9e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(cells);
}

EvenSpacingResult FillEvenlySpacedStreamLines(const CAmiraVectorField2D& field,
                                              const EvenSpacingOptions& options) {
    EvenSpacingResult result;
    if (field.Nx() < 1 || field.Ny() < 1 || field.GetCurrentFrame() >= field.GetFrameCount()) return result;
    if (EvenSpacingCells(field, options.region, options.separation) > kMaxEvenSpacingCells ||
        !std::isfinite(options.separation)) {
        result.outcome = EEvenSpacingOutcome::SeparationTooSmall;
        return result;
    }
    const DomainRect region = ClipToBox(options.region, field.GetBoundingBox());
    if (!(region.xmax > region.xmin) || !(region.ymax > region.ymin)) return result;
    return CEvenFill(field, options, region).Run();
}
