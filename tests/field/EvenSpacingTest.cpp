// Evenly spaced stream lines: lines no closer than half the separation, no point of the region far
// from a line, each line the stream-line tracer's own from its upstream end, the same every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "EvenSpacing.h"
#include "FieldFixtures.h"
#include "ParticleIntegration.h"

namespace {

// (1, 0.5) everywhere over [0, 4] x [0, 2], on cells twice as wide as high: the separation must be
// taken in domain units on both axes.
void UniformFlow(CAmiraVectorField2D& field) {
    FillSeries(field, 21, 41, 1, DomainRect{0.0f, 0.0f, 4.0f, 2.0f}, 1.0f, [](int, int, int) {
        return Vec2{1.0f, 0.5f};
    });
}

// Solid-body rotation about the centre of [-1, 1]^2, still at the centre itself: the lines are circles.
void Rotation(CAmiraVectorField2D& field) {
    FillSeries(field, 81, 81, 1, DomainRect{-1.0f, -1.0f, 1.0f, 1.0f}, 1.0f, [](int i, int j, int) {
        const float x = static_cast<float>(i - 40) / 40.0f, y = static_cast<float>(j - 40) / 40.0f;
        return Vec2{-y, x};
    });
}

double PointSegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double apx = static_cast<double>(p.x) - a.x, apy = static_cast<double>(p.y) - a.y;
    const double ab2 = abx * abx + aby * aby;
    const double t = ab2 > 0.0 ? std::clamp((apx * abx + apy * aby) / ab2, 0.0, 1.0) : 0.0;
    return std::hypot(apx - t * abx, apy - t * aby);
}

// The segments of all lines in buckets of a given size, for distance queries near a point.
class SegmentIndex {
public:
    SegmentIndex(const std::vector<EvenlySpacedLine>& lines, const DomainRect& box, double cell)
        : lines_(lines), box_(box), cell_(cell) {
        nx_ = static_cast<int>(std::ceil((box.xmax - box.xmin) / cell)) + 1;
        ny_ = static_cast<int>(std::ceil((box.ymax - box.ymin) / cell)) + 1;
        buckets_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
        for (std::size_t n = 0; n < lines.size(); ++n) {
            for (std::size_t k = 0; k + 1 < lines[n].points.size(); ++k) {
                const Vec2 a = lines[n].points[k], b = lines[n].points[k + 1];
                buckets_[Bucket({(a.x + b.x) / 2, (a.y + b.y) / 2})].push_back({n, k});
            }
        }
    }
    // The least distance from p to a segment of a line other than `skip`, looking `rings` buckets
    // around p (infinity when none is that near).
    double Distance(Vec2 p, std::size_t skip, int rings) const {
        double best = std::numeric_limits<double>::infinity();
        const int bi = Column(p.x), bj = Row(p.y);
        for (int j = std::max(0, bj - rings); j <= std::min(ny_ - 1, bj + rings); ++j) {
            for (int i = std::max(0, bi - rings); i <= std::min(nx_ - 1, bi + rings); ++i) {
                for (const auto& [n, k] : buckets_[static_cast<std::size_t>(j * nx_ + i)]) {
                    if (n == skip) continue;
                    best =
                        std::min(best, PointSegmentDistance(p, lines_[n].points[k], lines_[n].points[k + 1]));
                }
            }
        }
        return best;
    }

private:
    int Column(float x) const { return std::clamp(static_cast<int>((x - box_.xmin) / cell_), 0, nx_ - 1); }
    int Row(float y) const { return std::clamp(static_cast<int>((y - box_.ymin) / cell_), 0, ny_ - 1); }
    std::size_t Bucket(Vec2 p) const { return static_cast<std::size_t>(Row(p.y) * nx_ + Column(p.x)); }

    const std::vector<EvenlySpacedLine>& lines_;
    DomainRect box_;
    double cell_;
    int nx_ = 0, ny_ = 0;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> buckets_;
};

// "%f" of a value read back, as an illustration saved as text keeps it.
float ThroughSixDecimals(float v) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(v), std::chars_format::fixed, 6);
    *end.ptr = '\0';
    return std::strtof(text, nullptr);
}

bool SameLines(const std::vector<EvenlySpacedLine>& a, const std::vector<EvenlySpacedLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (a[n].numSteps != b[n].numSteps || a[n].points.size() != b[n].points.size() ||
            std::memcmp(a[n].points.data(), b[n].points.data(), a[n].points.size() * sizeof(Vec2)) != 0)
            return false;
    }
    return true;
}

struct FillCase {
    const char* name;
    std::function<void(CAmiraVectorField2D&)> make;
    unsigned frame;
    float separation;
    DomainRect region;  // empty: the whole domain
};

TEST(EvenSpacing, LinesKeepApartCoverTheRegionAndAreTheTracersOwn) {
    const FillCase cases[] = {
        {"double gyre, frame 0", [](CAmiraVectorField2D& f) { DoubleGyre(f, 201, 101); }, 0, 0.05f, {}},
        {"double gyre, frame 2", [](CAmiraVectorField2D& f) { DoubleGyre(f, 201, 101); }, 2, 0.04f, {}},
        {"double gyre, part of it",
         [](CAmiraVectorField2D& f) { DoubleGyre(f, 201, 101); },
         1,
         0.05f,
         {0.3f, 0.1f, 1.4f, 0.8f}},
        {"uniform flow on wide cells", UniformFlow, 0, 0.2f, {}},
        {"rotation, still at the centre", Rotation, 0, 0.1f, {}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAmiraVectorField2D field;
        c.make(field);
        ASSERT_TRUE(field.SetCurrentFrame(c.frame));
        const DomainRect region = c.region.xmax > c.region.xmin ? c.region : field.GetBoundingBox();
        const float d = c.separation;
        EvenSpacingOptions options;
        options.separation = d;
        options.region = region;
        const EvenSpacingResult fill = FillEvenlySpacedStreamLines(field, options);
        ASSERT_EQ(fill.outcome, EEvenSpacingOutcome::Filled);
        ASSERT_GT(fill.lines.size(), 3u);
        ASSERT_GT(fill.stepLength, 0.0f);
        EXPECT_EQ(ThroughSixDecimals(fill.stepLength), fill.stepLength);

        std::vector<Vec2> traced;
        for (std::size_t n = 0; n < fill.lines.size(); ++n) {
            const EvenlySpacedLine& line = fill.lines[n];
            SCOPED_TRACE("line " + std::to_string(n));
            ASSERT_GE(line.points.size(), 2u);
            ASSERT_EQ(static_cast<std::size_t>(line.numSteps), line.points.size());
            EXPECT_TRUE(line.seed == line.points.front());
            // A stream line seeded at the upstream end with the fill's step count and length, clipped
            // to the same region, draws exactly this line; the seed survives a saved illustration.
            IntegrateLine(field, {line.seed.x, line.seed.y, 0.0f}, line.numSteps, fill.stepLength, true,
                          traced, region);
            ASSERT_EQ(traced.size(), line.points.size());
            EXPECT_EQ(std::memcmp(traced.data(), line.points.data(), traced.size() * sizeof(Vec2)), 0);
            EXPECT_EQ(ThroughSixDecimals(line.seed.x), line.seed.x);
            EXPECT_EQ(ThroughSixDecimals(line.seed.y), line.seed.y);
            for (const Vec2& p : line.points) {
                ASSERT_TRUE(p.x >= region.xmin - 1e-6f && p.x <= region.xmax + 1e-6f &&
                            p.y >= region.ymin - 1e-6f && p.y <= region.ymax + 1e-6f)
                    << p.x << ' ' << p.y;
            }
        }

        // No point of a line comes within d/2 of another line, ends included. Points lie at most
        // d/4 apart, so a bucket of d and one ring around it hold every segment that near.
        const SegmentIndex index(fill.lines, region, d);
        double closest = std::numeric_limits<double>::infinity();
        for (std::size_t n = 0; n < fill.lines.size(); ++n) {
            for (const Vec2& p : fill.lines[n].points) closest = std::min(closest, index.Distance(p, n, 1));
        }
        EXPECT_GE(closest, 0.5 * d * (1.0 - 1e-5));

        // Every point of the region a separation in from its edges lies within 1.5 d of a line.
        double farthest = 0.0;
        Vec2 where{};
        const float sample = d / 4.0f;
        for (float y = region.ymin + d; y <= region.ymax - d; y += sample) {
            for (float x = region.xmin + d; x <= region.xmax - d; x += sample) {
                const double r = index.Distance({x, y}, fill.lines.size(), 2);
                if (r > farthest) {
                    farthest = r;
                    where = {x, y};
                }
            }
        }
        EXPECT_LE(farthest, 1.5 * d) << "at " << where.x << ' ' << where.y;

        // The same lines every time.
        EXPECT_TRUE(SameLines(FillEvenlySpacedStreamLines(field, options).lines, fill.lines));
    }
}

TEST(EvenSpacing, FirstLineRunsThroughTheCentreOrTheNearestMovingPoint) {
    CAmiraVectorField2D gyre;
    DoubleGyre(gyre, 201, 101);
    EvenSpacingOptions options;
    options.separation = 0.05f;
    options.region = gyre.GetBoundingBox();
    const auto distance = [](const std::vector<Vec2>& line, Vec2 p) {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k + 1 < line.size(); ++k)
            best = std::min(best, PointSegmentDistance(p, line[k], line[k + 1]));
        return best;
    };
    const EvenSpacingResult g = FillEvenlySpacedStreamLines(gyre, options);
    ASSERT_FALSE(g.lines.empty());
    // Traced back to its upstream end and forward again, it passes the centre to within rounding.
    EXPECT_LT(distance(g.lines[0].points, {1.0f, 0.5f}), 1e-4);

    // The rotation is still at its centre: the first line circles a quarter separation out.
    CAmiraVectorField2D rotation;
    Rotation(rotation);
    options.separation = 0.1f;
    options.region = rotation.GetBoundingBox();
    const EvenSpacingResult r = FillEvenlySpacedStreamLines(rotation, options);
    ASSERT_FALSE(r.lines.empty());
    const Vec2 seed = r.lines[0].seed;
    EXPECT_NEAR(std::hypot(seed.x, seed.y), 0.025, 1e-3);
}

TEST(EvenSpacing, ClosedLinesStopShortOfThemselves) {
    // Circles about the still centre: each line goes round once and ends between d/2 and d before
    // its start, never overlapping itself. (Circles of less than a separation's radius close within
    // the stretch of a line that cannot meet itself: they end where that stretch does.)
    CAmiraVectorField2D field;
    Rotation(field);
    EvenSpacingOptions options;
    options.separation = 0.1f;
    options.region = field.GetBoundingBox();
    const EvenSpacingResult fill = FillEvenlySpacedStreamLines(field, options);
    int closed = 0;
    for (const EvenlySpacedLine& line : fill.lines) {
        float radius = 0.0f;
        for (const Vec2& p : line.points) radius = std::max(radius, std::hypot(p.x, p.y));
        if (radius > 1.0f - options.separation || radius < options.separation) continue;  // cut, or tight
        ++closed;
        const Vec2 a = line.points.front(), b = line.points.back();
        const double gap = std::hypot(b.x - a.x, b.y - a.y);
        EXPECT_GE(gap, 0.5 * options.separation * (1.0 - 1e-5)) << "radius " << radius;
        EXPECT_LE(gap, options.separation) << "radius " << radius;
        double arc = 0.0;
        for (std::size_t k = 1; k < line.points.size(); ++k)
            arc +=
                std::hypot(line.points[k].x - line.points[k - 1].x, line.points[k].y - line.points[k - 1].y);
        EXPECT_LT(arc, 2.0 * std::numbers::pi * radius) << "radius " << radius;
    }
    EXPECT_GE(closed, 5);
}

TEST(EvenSpacing, BoundsAndRefusals) {
    CAmiraVectorField2D gyre;
    DoubleGyre(gyre, 101, 51);
    EvenSpacingOptions options;
    options.region = gyre.GetBoundingBox();

    // The fill stops at the line bound and says so.
    options.separation = 0.05f;
    options.maxLines = 5;
    EvenSpacingResult fill = FillEvenlySpacedStreamLines(gyre, options);
    EXPECT_EQ(fill.outcome, EEvenSpacingOutcome::LineLimitReached);
    EXPECT_EQ(fill.lines.size(), 5u);

    // And at the bound of points, after the line that reaches it.
    options.maxLines = 100000;
    options.maxTotalPoints = 500;
    fill = FillEvenlySpacedStreamLines(gyre, options);
    EXPECT_EQ(fill.outcome, EEvenSpacingOutcome::PointLimitReached);
    std::size_t points = 0;
    for (const EvenlySpacedLine& line : fill.lines) points += line.points.size();
    EXPECT_GE(points, 500u);
    EXPECT_LT(points - fill.lines.back().points.size(), 500u);
    options.maxTotalPoints = 10000000;

    // No line takes more points than its bound.
    options.maxLines = 100000;
    options.maxPointsPerLine = 40;
    fill = FillEvenlySpacedStreamLines(gyre, options);
    EXPECT_EQ(fill.outcome, EEvenSpacingOutcome::Filled);
    ASSERT_FALSE(fill.lines.empty());
    for (const EvenlySpacedLine& line : fill.lines) EXPECT_LE(line.points.size(), 40u);

    // Separations that are no separation, or too small for the distance grid.
    options.maxPointsPerLine = 100000;
    for (const float d : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(), 1e-5f}) {
        SCOPED_TRACE(d);
        options.separation = d;
        EXPECT_GT(EvenSpacingCells(gyre, options.region, d), kMaxEvenSpacingCells);
        fill = FillEvenlySpacedStreamLines(gyre, options);
        EXPECT_EQ(fill.outcome, EEvenSpacingOutcome::SeparationTooSmall);
        EXPECT_TRUE(fill.lines.empty());
    }
    EXPECT_EQ(EvenSpacingCells(gyre, options.region, 0.1f), 20 * 40);

    // Nothing to fill: still water, and a region outside the domain.
    CAmiraVectorField2D still;
    FillSeries(still, 11, 11, 1, DomainRect{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f,
               [](int, int, int) { return Vec2{}; });
    options.separation = 0.1f;
    options.region = still.GetBoundingBox();
    fill = FillEvenlySpacedStreamLines(still, options);
    EXPECT_EQ(fill.outcome, EEvenSpacingOutcome::Filled);
    EXPECT_TRUE(fill.lines.empty());
    EXPECT_EQ(fill.stepLength, 0.0f);
    options.region = {3.0f, 3.0f, 4.0f, 4.0f};
    EXPECT_TRUE(FillEvenlySpacedStreamLines(gyre, options).lines.empty());
}

TEST(EvenSpacing, SixDecimalsRoundTrip) {
    for (const float v :
         {0.0f, 1.0f, -0.5f, 0.1234567f, 3.1830988f, 7.9999995f, 15.123457f, 123.45678f, 1e-7f}) {
        SCOPED_TRACE(v);
        const float r = RoundToSixDecimals(v);
        EXPECT_NEAR(r, v, 5e-7 + 1e-7 * std::fabs(v));
        EXPECT_EQ(ThroughSixDecimals(r), r);
    }
}

}  // namespace
