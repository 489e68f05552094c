// The vector stream-line path against the scalar tracer: the same lines to the bit (signed zeros
// included) on smooth flow, on data with NaN, infinite and still nodes, from seeds on the edges and
// outside, in clip rectangles, forward and backward, for any seed count and thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "AmiraExport.h"
#include "AmiraReader.h"
#include "FieldFixtures.h"
#include "ParticleIntegration.h"
#include "StreamLineVector.h"

namespace {

using Lines = std::vector<std::vector<Vec2>>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first line whose points differ in any bit, or -1.
long FirstDifference(const Lines& a, const Lines& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size() ||
            (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(Vec2)) != 0))
            return static_cast<long>(k);
    }
    return -1;
}

// The scalar tracer one line at a time: the reference.
Lines OneByOne(const CAmiraVectorField2D& field, const std::vector<Vec3>& seeds, int numPoints, float h,
               bool forward, DomainRect clip) {
    Lines lines(seeds.size());
    for (std::size_t k = 0; k < seeds.size(); ++k)
        IntegrateLine(field, seeds[k], numPoints, h, forward, lines[k], clip);
    return lines;
}

// The batch with the vector path switched off, then back on.
Lines ScalarBatch(const CAmiraVectorField2D& field, const std::vector<Vec3>& seeds, int numPoints, float h,
                  bool forward, DomainRect clip, unsigned threads) {
    SetStreamLineVectorEnabled(false);
    Lines lines;
    IntegrateLines(field, seeds, numPoints, h, forward, lines, clip, threads);
    SetStreamLineVectorEnabled(true);
    return lines;
}

struct Case {
    std::string name;
    int numPoints;
    float h;
    DomainRect clip;
};

// Every case forward and backward, the vector path on 1, 3 and all threads and through
// IntegrateLines, each against the lines traced one by one and the scalar batch.
void ExpectSameLines(const CAmiraVectorField2D& field, const std::vector<Vec3>& seeds, const Case& c) {
    for (bool forward : {true, false}) {
        SCOPED_TRACE(c.name + (forward ? ", forward" : ", backward"));
        const Lines reference = OneByOne(field, seeds, c.numPoints, c.h, forward, c.clip);
        ASSERT_EQ(FirstDifference(ScalarBatch(field, seeds, c.numPoints, c.h, forward, c.clip, 2), reference),
                  -1);
        for (unsigned threads : {1u, 3u, 0u}) {
            Lines vector{{Vec2{9.0f, 9.0f}}};  // stale contents are replaced
            ASSERT_TRUE(
                IntegrateStreamLinesVector(field, seeds, c.numPoints, c.h, forward, vector, c.clip, threads));
            EXPECT_EQ(FirstDifference(vector, reference), -1) << threads << " threads";
        }
        Lines dispatched;
        IntegrateLines(field, seeds, c.numPoints, c.h, forward, dispatched, c.clip, 2);
        EXPECT_EQ(FirstDifference(dispatched, reference), -1) << "IntegrateLines";
    }
}

// Lengths in points of the lines, to check that a case has the variety it is meant to have.
std::pair<std::size_t, std::size_t> LengthRange(const Lines& lines) {
    std::size_t lo = SIZE_MAX, hi = 0;
    for (const auto& line : lines) {
        lo = std::min(lo, line.size());
        hi = std::max(hi, line.size());
    }
    return {lo, hi};
}

// Seeds on a regular grid over (and a little beyond) the box, then on its edges and corners,
// outside it, and at non-finite positions: 17 x 11 + 16 = 203, not a multiple of eight.
std::vector<Vec3> Seeds(const DomainRect& box) {
    std::vector<Vec3> seeds;
    const float w = box.xmax - box.xmin, hgt = box.ymax - box.ymin;
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 17; ++i)
            seeds.push_back({box.xmin - 0.02f * w + 1.04f * w * static_cast<float>(i) / 16.0f,
                             box.ymin - 0.02f * hgt + 1.04f * hgt * static_cast<float>(j) / 10.0f, 0.0f});
    const float xm = 0.5f * (box.xmin + box.xmax), ym = 0.5f * (box.ymin + box.ymax);
    for (Vec2 p : {Vec2{box.xmin, ym}, Vec2{box.xmax, ym}, Vec2{xm, box.ymin}, Vec2{xm, box.ymax},
                   Vec2{box.xmin, box.ymin}, Vec2{box.xmax, box.ymax}, Vec2{box.xmin, box.ymax},
                   Vec2{box.xmax, box.ymin}, Vec2{box.xmin - w, ym}, Vec2{xm, box.ymax + hgt}, Vec2{kNaN, ym},
                   Vec2{xm, kInf}, Vec2{-kInf, ym}, Vec2{xm, ym}, Vec2{xm, ym},
                   Vec2{std::nextafter(box.xmax, 0.0f), ym}})
        seeds.push_back({p.x, p.y, 0.0f});
    // A negative zero counts as w = 0 too.
    seeds[5].w = -0.0f;
    return seeds;
}

class StreamLineVector : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StreamLineVectorSupported()) GTEST_SKIP() << "this processor has no AVX2";
    }
};

}  // namespace

TEST_F(StreamLineVector, DoubleGyreEqualsTheScalarTracer) {
    CAmiraVectorField2D field;
    DoubleGyre(field, 96, 48);
    field.SetCurrentFrame(1);
    const DomainRect box = field.GetBoundingBox();
    const std::vector<Vec3> seeds = Seeds(box);
    const Case cases[] = {
        {"whole domain", 300, 0.3f, box},
        {"long steps", 150, 4.0f, box},
        {"clip inside", 300, 0.5f, DomainRect{0.4f, 0.2f, 1.3f, 0.7f}},
        {"clip beyond the domain", 200, 0.5f, DomainRect{-3.0f, -3.0f, 1.1f, 5.0f}},
        {"empty clip", 50, 0.5f, DomainRect{1.2f, 0.5f, 0.8f, 0.4f}},
        {"one point", 1, 0.5f, box},
        {"two points", 2, 0.5f, box},
        {"no points", 0, 0.5f, box},
        {"negative count", -5, 0.5f, box},
        {"zero step", 20, 0.0f, box},
        {"negative step", 100, -0.7f, box},
    };
    for (const Case& c : cases) ExpectSameLines(field, seeds, c);

    // The clip rectangle ends lines at many lengths, so lanes take new seeds at many steps.
    const auto [shortest, longest] = LengthRange(OneByOne(field, seeds, 300, 0.5f, true, cases[2].clip));
    EXPECT_EQ(shortest, 1u);
    EXPECT_EQ(longest, 300u);
}

TEST_F(StreamLineVector, NonFiniteAndStillNodesEqualTheScalarTracer) {
    // A rotation with a NaN block, infinite nodes, a still block, a column of zero u and a row of
    // tiny speeds around 1e-15.
    CAmiraVectorField2D field;
    FillSeries(field, 40, 30, 2, DomainRect{-1.3f, -2.1f, 2.9f, 0.85f}, 1.0f, [](int i, int j, int) {
        if (i >= 30 && i < 33 && j >= 5 && j < 9) return Vec2{kNaN, 0.1f};
        if (i == 8 && j > 20) return Vec2{kInf, 0.0f};
        if (i == 12 && j < 4) return Vec2{0.2f, -kInf};
        if (i >= 15 && i < 20 && j >= 12 && j < 17) return Vec2{0.0f, 0.0f};
        if (j == 25) return Vec2{1e-15f * static_cast<float>(i % 3), -1e-16f * static_cast<float>(i % 5)};
        const float dx = static_cast<float>(i) - 21.0f, dy = static_cast<float>(j) - 14.0f;
        return Vec2{i == 26 ? -0.0f : -dy * 0.04f, dx * 0.04f};
    });
    const std::vector<Vec3> seeds = Seeds(field.GetBoundingBox());
    // Long steps reach into the still block and the NaN nodes from outside them.
    for (const Case& c : {Case{"whole domain", 400, 0.4f, field.GetBoundingBox()},
                          Case{"clip", 250, 0.9f, DomainRect{-0.5f, -1.5f, 2.0f, 0.5f}},
                          Case{"long steps", 100, 2.5f, field.GetBoundingBox()},
                          Case{"longer steps", 100, 6.0f, field.GetBoundingBox()}})
        ExpectSameLines(field, seeds, c);
    const auto [shortest, longest] =
        LengthRange(OneByOne(field, seeds, 400, 0.4f, true, field.GetBoundingBox()));
    EXPECT_EQ(shortest, 1u);
    EXPECT_EQ(longest, 400u);
}

// Lines that start outside the domain and step into it: their stages sample beyond the edges, where
// the lookup extrapolates below node 0 and holds the last node beyond the last.
TEST_F(StreamLineVector, LinesEnteringFromOutsideEqualTheScalarTracer) {
    CAmiraVectorField2D field;
    const DomainRect box{0.3f, -0.7f, 5.3f, 2.45f};
    FillSeries(field, 30, 21, 1, box, 1.0f, [](int i, int j, int) {
        return Vec2{1.1f + 0.2f * std::sin(0.3f * static_cast<float>(j)),
                    0.8f + 0.25f * std::cos(0.4f * static_cast<float>(i))};
    });
    const float cx = (box.xmax - box.xmin) / 29.0f, cy = (box.ymax - box.ymin) / 20.0f;
    std::vector<Vec3> seeds;
    for (int k = 0; k <= 20; ++k) {
        const float a = static_cast<float>(k) / 20.0f;
        const float x = box.xmin + a * (box.xmax - box.xmin), y = box.ymin + a * (box.ymax - box.ymin);
        for (float out : {0.1f, 0.45f, 0.9f, 2.6f, 4.1f}) {
            seeds.push_back({box.xmin - out * cx, y, 0.0f});
            seeds.push_back({box.xmax + out * cx, y, 0.0f});
            seeds.push_back({x, box.ymin - out * cy, 0.0f});
            seeds.push_back({x, box.ymax + out * cy, 0.0f});
        }
    }
    // Forward lines enter over the lower edges, backward ones over the upper.
    ExpectSameLines(field, seeds, {"entering", 80, 0.7f, box});
    ExpectSameLines(field, seeds, {"entering in long steps", 20, 4.5f, box});
    const Lines entered = OneByOne(field, seeds, 80, 0.7f, true, box);
    EXPECT_GT(std::count_if(entered.begin(), entered.end(), [](const auto& line) { return line.size() > 3; }),
              20);
}

// The still-flow test sqrt(u^2 + v^2) <= 1e-15, in double, at the speeds next to the limit: seeds on
// nodes read the node exactly, so each line's first step meets the pair (u_i, v_j).
TEST_F(StreamLineVector, StillFlowLimitEqualsTheScalarTracer) {
    // 33 x 9 nodes over [0, 32] x [0, 8]: the grid is the domain, exactly.
    std::vector<float> u{0.0f}, v{0.0f};
    for (float base : {1e-15f, 7.0710678e-16f, 6e-16f, 8e-16f}) {
        float a = base;
        for (int k = 0; k < 4; ++k) a = std::nextafter(a, 0.0f);
        for (int k = 0; k < 8; ++k, a = std::nextafter(a, 1.0f)) u.push_back(a);
        v.push_back(base);
        v.push_back(-std::nextafter(base, 1.0f));
    }
    const int nx = static_cast<int>(u.size()), ny = static_cast<int>(v.size());
    CAmiraVectorField2D field;
    FillSeries(field, nx, ny, 1,
               DomainRect{0.0f, 0.0f, static_cast<float>(nx - 1), static_cast<float>(ny - 1)}, 1.0f,
               [&](int i, int j, int) {
                   return Vec2{u[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]};
               });
    std::vector<Vec3> seeds;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) seeds.push_back({static_cast<float>(i), static_cast<float>(j), 0.0f});
    ExpectSameLines(field, seeds, {"tiny speeds", 3, 1.0f, field.GetBoundingBox()});
    // Both outcomes occur: lines that stop at once and lines that go on.
    const auto [shortest, longest] =
        LengthRange(OneByOne(field, seeds, 3, 1.0f, true, field.GetBoundingBox()));
    EXPECT_EQ(shortest, 1u);
    EXPECT_EQ(longest, 3u);
}

// As the application reads it: through the reader from a mapped file, whose data need not be
// aligned, and seed counts around multiples of the register width.
TEST_F(StreamLineVector, MappedFileAndSeedCountsEqualTheScalarTracer) {
    CAmiraVectorField2D generated;
    DoubleGyre(generated, 64, 40);
    TempDir dir;
    const std::string path = dir.File("gyre.am");
    std::string error;
    ASSERT_TRUE(ExportAmiraMesh(generated, path, 0, 3, generated.GetBoundingBox(), &error)) << error;
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field)) << field.GetReader().GetError();
    field.SetCurrentFrame(2);
    const std::vector<Vec3> all = Seeds(field.GetBoundingBox());
    for (std::size_t count : {1u, 7u, 8u, 9u, 23u, 24u, 25u, 49u}) {
        const std::vector<Vec3> seeds(all.begin() + 3, all.begin() + 3 + static_cast<long>(count));
        ExpectSameLines(field, seeds, {std::to_string(count) + " seeds", 120, 0.6f, field.GetBoundingBox()});
    }
    Lines none{{Vec2{1.0f, 1.0f}}};
    ASSERT_TRUE(IntegrateStreamLinesVector(field, {}, 10, 0.5f, true, none, field.GetBoundingBox(), 0));
    EXPECT_TRUE(none.empty());
}

// Where the vector path does not apply it declines and leaves the lines alone, and IntegrateLines
// takes the scalar tracer.
TEST_F(StreamLineVector, DeclinesWhatItDoesNotTrace) {
    CAmiraVectorField2D field;
    DoubleGyre(field, 32, 16);
    const DomainRect box = field.GetBoundingBox();
    const Lines untouched{{Vec2{5.0f, 5.0f}}};
    Lines lines = untouched;
    EXPECT_FALSE(IntegrateStreamLinesVector(field, std::vector<Vec3>{{0.5f, 0.5f, 0.0f}, {0.6f, 0.5f, 1.0f}},
                                            50, 0.5f, true, lines, box));
    EXPECT_FALSE(
        IntegrateStreamLinesVector(field, std::vector<Vec3>{{0.5f, 0.5f, kNaN}}, 50, 0.5f, true, lines, box));
    EXPECT_FALSE(
        IntegrateStreamLinesVector(field, std::vector<Vec3>{{0.5f, 0.5f, 0.0f}}, 50, kInf, true, lines, box));
    SetStreamLineVectorEnabled(false);
    EXPECT_FALSE(
        IntegrateStreamLinesVector(field, std::vector<Vec3>{{0.5f, 0.5f, 0.0f}}, 50, 0.5f, true, lines, box));
    SetStreamLineVectorEnabled(true);
    CAmiraVectorField2D column;
    FillSeries(column, 1, 8, 1, DomainRect{0.0f, 0.0f, 1.0f, 7.0f}, 1.0f, [](int, int, int) {
        return Vec2{0.0f, 1.0f};
    });
    EXPECT_FALSE(IntegrateStreamLinesVector(column, std::vector<Vec3>{{0.0f, 1.0f, 0.0f}}, 5, 0.5f, true,
                                            lines, column.GetBoundingBox()));
    EXPECT_EQ(lines, untouched);

    // The scalar tracer still draws the one-column field and an infinite step.
    IntegrateLines(column, std::vector<Vec3>{{0.0f, 1.0f, 0.0f}}, 5, 0.5f, true, lines,
                   column.GetBoundingBox());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 5u);
    const std::vector<Vec3> seeds = Seeds(box);
    for (float h : {kInf, kNaN}) {
        const Lines reference = OneByOne(field, seeds, 20, h, true, box);
        IntegrateLines(field, seeds, 20, h, true, lines, box, 2);
        EXPECT_EQ(FirstDifference(lines, reference), -1) << h;
    }
}
