#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "AllocationProbe.h"
#include "FieldFixtures.h"
#include "ParticleIntegration.h"

namespace {

// 9 x 5 nodes over [0, 8] x [0, 4]: one cell is one domain unit, and the conversions are exact.
const DomainRect kBox{0.0f, 0.0f, 8.0f, 4.0f};

void Uniform(CAmiraVectorField2D& field, Vec2 velocity, int nt = 4, float timeExtent = 4.0f) {
    FillSeries(field, 9, 5, nt, kBox, timeExtent, [velocity](int, int, int) { return velocity; });
}

std::vector<float> Xs(const std::vector<Vec2>& points) {
    std::vector<float> xs;
    for (const Vec2& p : points) xs.push_back(p.x);
    return xs;
}

}  // namespace

TEST(RungeKuttaStep, StopsWhereTheFlowStops) {
    CAmiraVectorField2D field;
    Uniform(field, {0.0f, 0.0f});
    const RungeKuttaResult still = RungeKuttaStep(field, {2.0f, 2.0f, 0.0f}, 0.0f, 0.5f, 1.0f);
    EXPECT_TRUE(still.stop);
    EXPECT_EQ(still.position, (Vec3{2.0f, 2.0f, 0.0f}));
    // With w = 1 the velocity is never too short: a particle at rest goes on waiting.
    const RungeKuttaResult waiting = RungeKuttaStep(field, {2.0f, 2.0f, 1.0f}, 0.0f, 0.5f, 1.0f);
    EXPECT_FALSE(waiting.stop);
    EXPECT_EQ(waiting.position.x, 2.0f);
    EXPECT_EQ(waiting.position.y, 2.0f);

    Uniform(field, {1.0f, 0.0f});
    const RungeKuttaResult moved = RungeKuttaStep(field, {2.0f, 2.0f, 0.0f}, 0.0f, 0.5f, -1.0f);
    EXPECT_FALSE(moved.stop);
    EXPECT_EQ(moved.position, (Vec3{1.5f, 2.0f, 0.0f}));
}

TEST(IntegrateLine, TracesUniformFlowToTheClipEdges) {
    CAmiraVectorField2D field;
    std::vector<Vec2> line;
    Uniform(field, {1.0f, 0.0f});
    // Half a cell a step; x exactly on the right edge is kept.
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    ASSERT_EQ(line.size(), 13u);
    EXPECT_EQ(line.front(), (Vec2{2.0f, 2.0f}));
    EXPECT_EQ(line.back(), (Vec2{8.0f, 2.0f}));
    // A clip rectangle is intersected with the domain.
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, DomainRect{-5.0f, -5.0f, 6.0f, 9.0f});
    EXPECT_EQ(line.back(), (Vec2{6.0f, 2.0f}));
    // At most N points; N of 1 or less is the seed alone.
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 3, 0.5f, true, line, kBox);
    EXPECT_EQ(Xs(line), (std::vector<float>{2.0f, 2.5f, 3.0f}));
    for (int n : {1, 0, -4}) {
        IntegrateLine(field, {2.0f, 2.0f, 0.0f}, n, 0.5f, true, line, kBox);
        EXPECT_EQ(line.size(), 1u);
    }
    // Backward lines run with the flow and end at the seed.
    IntegrateLine(field, {6.0f, 2.0f, 0.0f}, 5, 0.5f, false, line, kBox);
    EXPECT_EQ(Xs(line), (std::vector<float>{4.0f, 4.5f, 5.0f, 5.5f, 6.0f}));

    // The lower y edge is excluded: the point that reaches y = 0 is dropped.
    Uniform(field, {0.0f, -1.0f});
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line.back(), (Vec2{2.0f, 0.5f}));

    // A seed at rest gives a line of one point.
    Uniform(field, {0.0f, 0.0f});
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 1u);
}

TEST(IntegrateLine, PathLinesRunOutOfTime) {
    CAmiraVectorField2D field;
    std::vector<Vec2> line;
    // 4 frames over 4 time units, 8/9 domain units per cell: dt = 0.5 * 1.25 * 1 * 8/9 = 0.556 frames a
    // step, so steps at t = 0 ... 3.89 are taken and the ninth (t = 4.44) is not.
    Uniform(field, {0.25f, 0.0f});
    EXPECT_FLOAT_EQ(TimeStepFrames(field, 1.0f, 0.5f), 0.5f * 1.25f * 8.0f / 9.0f);
    IntegrateLine(field, {0.5f, 2.0f, 1.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 9u);
    // A stream line keeps its start time and goes on.
    IntegrateLine(field, {0.5f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 61u);
    // A path line starting in a later frame has less time left.
    field.SetCurrentFrame(2);
    IntegrateLine(field, {0.5f, 2.0f, 1.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 5u);

    // A time extent of 0 makes the time step infinite: the seed and one point.
    Uniform(field, {1.0f, 0.0f}, 4, 0.0f);
    EXPECT_TRUE(std::isinf(TimeStepFrames(field, 1.0f, 0.5f)));
    EXPECT_EQ(TimeStepFrames(field, 0.0f, 0.5f), 0.0f);
    IntegrateLine(field, {2.0f, 2.0f, 1.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 2u);
    IntegrateLine(field, {2.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    EXPECT_EQ(line.size(), 13u);
}

TEST(IntegrateLine, FollowsTimeDependentFlow) {
    // The flow turns from +x in frame 0 to +y in frame 1; a path line bends, a stream line does not.
    CAmiraVectorField2D field;
    FillSeries(field, 9, 5, 2, kBox, 2.0f, [](int, int, int k) { return k == 0 ? Vec2{1, 0} : Vec2{0, 1}; });
    std::vector<Vec2> stream, path;
    IntegrateLine(field, {1.0f, 1.0f, 0.0f}, 4, 0.5f, true, stream, kBox);
    IntegrateLine(field, {1.0f, 1.0f, 1.0f}, 4, 0.5f, true, path, kBox);
    EXPECT_EQ(stream.back(), (Vec2{2.5f, 1.0f}));
    ASSERT_EQ(path.size(), 4u);
    EXPECT_GT(path.back().y, 1.0f);
    EXPECT_LT(path.back().x, 2.5f);
}

TEST(IntegrateLine, EndsBeforeNonFiniteValues) {
    CAmiraVectorField2D field;
    FillSeries(field, 9, 5, 1, kBox, 1.0f, [](int i, int, int) { return i >= 5 ? Vec2{NAN, 0.0f} : Vec2{1.0f, 0.0f}; });
    std::vector<Vec2> line;
    IntegrateLine(field, {1.0f, 2.0f, 0.0f}, 100, 0.5f, true, line, kBox);
    ASSERT_GT(line.size(), 1u);
    for (const Vec2& p : line) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_LT(line.back().x, 5.0f);
}

// A streak particle whose step meets a missing (NaN) node stops where it was, as at the data's edge.
TEST(IntegrateStreakLine, ParticlesStopBeforeNonFiniteValues) {
    CAmiraVectorField2D field;
    FillSeries(field, 9, 5, 40, kBox, 40.0f, [](int i, int, int) { return i >= 5 ? Vec2{NAN, 0.0f} : Vec2{1.0f, 0.0f}; });
    std::vector<Vec2> line;
    IntegrateStreakLine(field, {1.0f, 2.0f, 1.0f}, 100, 0.5f, line);
    ASSERT_GT(line.size(), 2u);
    for (const Vec2& p : line) {
        EXPECT_EQ(p.y, 2.0f);
        EXPECT_GE(p.x, 1.0f);
        EXPECT_LT(p.x, 5.0f);
    }
}

TEST(IntegrateStreakLine, ReleasesParticlesUntilTheLastFrame) {
    CAmiraVectorField2D field;
    // 5 nodes over 8 units and 5 frames over 5 units: dt = 0.5 * 1.25 * 1 * 1.6 = 1 frame a step.
    FillSeries(field, 5, 5, 5, kBox, 5.0f, [](int, int, int) { return Vec2{0.5f, 0.0f}; });
    ASSERT_FLOAT_EQ(TimeStepFrames(field, 1.0f, 0.5f), 1.0f);
    std::vector<Vec2> line;
    IntegrateStreakLine(field, {2.0f, 2.0f, 1.0f}, 100, 0.5f, line);
    // nt - 1 particles released, plus the seed; the seed first, then youngest to oldest.
    EXPECT_EQ(Xs(line), (std::vector<float>{2.0f, 2.5f, 3.0f, 3.5f, 4.0f}));
    IntegrateStreakLine(field, {2.0f, 2.0f, 1.0f}, 2, 0.5f, line);
    EXPECT_EQ(Xs(line), (std::vector<float>{2.0f, 2.5f, 3.0f}));
    IntegrateStreakLine(field, {2.0f, 2.0f, 1.0f}, 0, 0.5f, line);
    EXPECT_EQ(Xs(line), (std::vector<float>{2.0f}));

    // Particles that would leave the grid stay on its edge.
    FillSeries(field, 5, 5, 5, kBox, 5.0f, [](int, int, int) { return Vec2{3.0f, -3.0f}; });
    IntegrateStreakLine(field, {4.0f, 2.0f, 1.0f}, 100, 0.5f, line);
    ASSERT_EQ(line.size(), 5u);
    for (const Vec2& p : line) {
        EXPECT_LE(p.x, 8.0f);
        EXPECT_GE(p.y, 0.0f);
    }
    EXPECT_EQ(line.back(), (Vec2{8.0f, 0.0f}));
}

TEST(AdvectTimeLine, MovesPointsAndKeepsThemInTheClip) {
    CAmiraVectorField2D field;
    Uniform(field, {1.0f, 0.0f}, 4, 40.0f);  // a small time step: time does not run out
    std::vector<Vec2> points{{2.0f, 1.0f}, {6.0f, 2.0f}, {3.0f, 3.0f}};
    // Two steps of half a cell; the second point ends past x = 6.5 and is clamped; the third is not moved.
    AdvectTimeLine(field, 2, 2, 0.5f, points, DomainRect{0.0f, 0.0f, 6.5f, 4.0f});
    EXPECT_EQ(points[0], (Vec2{3.0f, 1.0f}));
    EXPECT_EQ(points[1], (Vec2{6.5f, 2.0f}));
    EXPECT_EQ(points[2], (Vec2{3.0f, 3.0f}));
    // More samples than points is harmless.
    AdvectTimeLine(field, 10, 1, 0.5f, points, kBox);
    EXPECT_EQ(points[2], (Vec2{3.5f, 3.0f}));

    // Time running past the last frame holds back no point: both move alike.
    Uniform(field, {1.0f, 0.0f});
    points = {{1.0f, 1.0f}, {1.0f, 2.0f}};
    AdvectTimeLine(field, 2, 10, 0.5f, points, kBox);
    EXPECT_EQ(points[0], (Vec2{6.0f, 1.0f}));
    EXPECT_EQ(points[1], (Vec2{6.0f, 2.0f}));
}

TEST(AdvectTimeLine, APointInStillWaterHoldsBackOnlyItself) {
    // Still water left of x = 2 (an obstacle's solid nodes), a uniform stream right of it.
    CAmiraVectorField2D field;
    FillSeries(field, 9, 5, 4, kBox, 40.0f, [](int i, int, int) { return i < 2 ? Vec2{0.0f, 0.0f} : Vec2{1.0f, 0.0f}; });
    std::vector<Vec2> points{{3.0f, 1.0f}, {0.0f, 2.0f}, {3.0f, 3.0f}};
    AdvectTimeLine(field, 3, 2, 0.5f, points, kBox);
    EXPECT_EQ(points[0], (Vec2{4.0f, 1.0f}));
    EXPECT_EQ(points[1], (Vec2{0.0f, 2.0f}));
    // The point after the stopped one moved as far as the first.
    EXPECT_EQ(points[2], (Vec2{4.0f, 3.0f}));
}

TEST(IntegrateLines, ThreadsGiveTheSequentialResult) {
    // A time-dependent rotation, so lines differ in length and shape.
    CAmiraVectorField2D field;
    FillSeries(field, 40, 30, 6, DomainRect{0.0f, 0.0f, 4.0f, 3.0f}, 3.0f, [](int i, int j, int k) {
        const float dx = static_cast<float>(i) - 20.0f + static_cast<float>(k), dy = static_cast<float>(j) - 15.0f;
        return Vec2{-dy * 0.05f + 0.1f, dx * 0.05f};
    });
    std::vector<Vec3> seeds;
    for (int n = 0; n < 500; ++n)
        seeds.push_back({0.05f + 0.0079f * static_cast<float>(n), 0.1f + 0.0055f * static_cast<float>(n % 500),
                         n % 2 == 0 ? 0.0f : 1.0f});
    for (bool forward : {true, false}) {
        std::vector<std::vector<Vec2>> sequential, threaded;
        IntegrateLines(field, seeds, 300, 0.3f, forward, sequential, field.GetBoundingBox(), 1);
        IntegrateLines(field, seeds, 300, 0.3f, forward, threaded, field.GetBoundingBox(), 4);
        ASSERT_EQ(sequential.size(), seeds.size());
        EXPECT_EQ(sequential, threaded);
        std::vector<Vec2> single;
        IntegrateLine(field, seeds[7], 300, 0.3f, forward, single, field.GetBoundingBox());
        EXPECT_EQ(single, sequential[7]);
    }
    std::vector<std::vector<Vec2>> streaks1, streaks4;
    IntegrateStreakLines(field, std::span(seeds).first(100), 40, 0.3f, streaks1, 1);
    IntegrateStreakLines(field, std::span(seeds).first(100), 40, 0.3f, streaks4, 3);
    EXPECT_EQ(streaks1, streaks4);
    EXPECT_GT(streaks1[3].size(), 2u);
}

// 2147483647 steps for 100 seeds: each line reserves a modest start and grows with its points, on
// every thread, and the lines end as they would for any count (at the clip edge, or out of time).
TEST(IntegrateLines, HugeStepCountsReserveOnlyWhatTheLinesUse) {
    CAmiraVectorField2D field;
    Uniform(field, {1.0f, 0.0f}, 4, 4.0f);
    std::vector<Vec3> streamSeeds(100, Vec3{1.0f, 2.0f, 0.0f}), pathSeeds(100, Vec3{1.0f, 2.0f, 1.0f});
    std::vector<std::vector<Vec2>> streams, streaks, paths;
    std::vector<Vec2> one;
    ResetLargestAllocation();
    IntegrateLines(field, streamSeeds, INT_MAX, 0.5f, true, streams, kBox, 4);
    IntegrateLines(field, pathSeeds, INT_MAX, 0.5f, true, paths, kBox, 4);
    IntegrateStreakLines(field, pathSeeds, INT_MAX, 0.5f, streaks, 4);
    IntegrateLine(field, streamSeeds[0], INT_MAX, 0.5f, false, one, kBox);
    EXPECT_LT(LargestAllocation(), std::size_t{1} << 20);
    ASSERT_EQ(streams.size(), 100u);
    ASSERT_EQ(streaks.size(), 100u);
    EXPECT_EQ(streams[99].back().x, 8.0f);
    EXPECT_EQ(one.front().x, 0.0f);
    EXPECT_GT(paths[99].size(), 1u);
    EXPECT_GT(streaks[99].size(), 1u);
    std::vector<Vec2> alone;
    IntegrateStreakLine(field, pathSeeds[0], 100, 0.5f, alone);
    EXPECT_EQ(streaks[99], alone);
}
