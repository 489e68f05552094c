// Lines that move through time are traced in batches, frame interval by frame interval, with the
// steps of several lines taken at once; every line must still come out exactly as it does when it
// is traced alone: the same points, bit for bit, and the same end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "FieldFixtures.h"
#include "ParticleIntegration.h"
#include "SlabSampler.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A time-dependent double gyre drifting to the right over [0, 4] x [0, 2], with a block of still
// water (zero vectors) and a block of missing data (NaN), on a grid coarse enough for quick tests
// and large enough that batches are split and their rows are read ahead.
const DomainRect kBox{0.0f, 0.0f, 4.0f, 2.0f};
constexpr int kNx = 300, kNy = 150, kNt = 12;

void Gyre(CAmiraVectorField2D& field) {
    FillSeries(field, kNx, kNy, kNt, kBox, 6.0f, [](int i, int j, int k) {
        if (i >= 40 && i < 70 && j >= 20 && j < 50) return Vec2{0.0f, 0.0f};
        if (i >= 200 && i < 215 && j >= 90 && j < 120) return Vec2{kNaN, 0.0f};
        const double x = 4.0 * i / (kNx - 1), y = 2.0 * j / (kNy - 1), t = 0.5 * k;
        const double a = 0.25 * std::sin(0.6 * t), b = 1.0 - 2.0 * a;
        const double f = a * x * x / 2.0 + b * x / 2.0, df = (a * x + b) / 2.0;
        const double pi = 3.14159265358979;
        const double u = -pi * 0.3 * std::sin(pi * f) * std::cos(pi * y / 2.0) + 0.08;
        const double v = pi * 0.3 * std::cos(pi * f) * std::sin(pi * y / 2.0) * df;
        return Vec2{static_cast<float>(u), static_cast<float>(v)};
    });
}

bool SameBits(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)) == 0);
}

// Seeds on a grid over the domain (some in the still water, some in the missing data), with the
// pass-through values cycling through ws.
std::vector<Vec3> SeedGrid(int nx, int ny, const std::vector<float>& ws) {
    std::vector<Vec3> seeds;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const float x = kBox.xmax * (static_cast<float>(i) + 0.37f) / static_cast<float>(nx);
            const float y = kBox.ymax * (static_cast<float>(j) + 0.61f) / static_cast<float>(ny);
            seeds.push_back({x, y, ws[seeds.size() % ws.size()]});
        }
    }
    return seeds;
}

const unsigned kThreadCounts[] = {1, 2, 0};

// Each line of the batch against the same line traced alone; counts how the lines ended.
struct Ends {
    int full = 0, early = 0;
};

Ends ExpectPathsAsAlone(const CAmiraVectorField2D& field, const std::vector<Vec3>& seeds, int numPoints,
                        float h, bool forward, DomainRect clip, const char* what) {
    std::vector<std::vector<Vec2>> alone(seeds.size());
    Ends ends;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        IntegrateLine(field, seeds[k], numPoints, h, forward, alone[k], clip);
        (alone[k].size() == static_cast<std::size_t>(numPoints) ? ends.full : ends.early)++;
    }
    for (const unsigned threads : kThreadCounts) {
        std::vector<std::vector<Vec2>> batch;
        IntegrateLines(field, seeds, numPoints, h, forward, batch, clip, threads);
        EXPECT_EQ(batch.size(), seeds.size());
        if (batch.size() != seeds.size()) continue;
        int differ = 0;
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            if (!SameBits(batch[k], alone[k])) {
                if (differ++ == 0) {
                    ADD_FAILURE() << what << ", threads " << threads << ": line " << k << " (seed "
                                  << seeds[k].x << ", " << seeds[k].y << ", w " << seeds[k].w << ") has "
                                  << batch[k].size() << " points, alone " << alone[k].size();
                }
            }
        }
        EXPECT_EQ(differ, 0) << what << ", threads " << threads;
    }
    return ends;
}

}  // namespace

// The four- and eight-at-once steps against the one-particle step at many positions: inside the
// grid, on its nodes and edges, beyond it, not finite; at whole-frame times (one frame read),
// between frames, before the first and past the last; in the still water and the missing data.
TEST(SlabSampler, StepsOfSeveralParticlesEqualTheStepOfOne) {
#if !defined(KELVANE_STEP_FOUR)
    GTEST_SKIP() << "no four-at-once steps in this build";
#else
    CAmiraVectorField2D field;
    Gyre(field);
    const CSeriesSampler sampler = field.Sampler();
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> gx(-20.0f, kNx + 20.0f), gy(-20.0f, kNy + 20.0f);
    const float special[] = {0.0f,       -0.0f,  1.0f, 0.5f, kNx - 1.0f, kNy - 1.0f,
                             kNx - 1.5f, -1e-7f, kNaN, kInf, -kInf,      1e30f};
    auto position = [&](int n) {
        Vec3 p{gx(random), gy(random), 1.0f};
        if (n % 5 == 1) p.x = special[static_cast<std::size_t>(n / 5) % std::size(special)];
        if (n % 7 == 2) p.y = special[static_cast<std::size_t>(n / 7) % std::size(special)];
        if (n % 11 == 3) p = {50.0f + static_cast<float>(n % 13), 30.0f, 1.0f};  // still water
        return p;
    };
    const float times[] = {0.0f, 3.0f, 11.0f, 0.25f, 5.5f, 10.999f, -0.75f, 11.5f, 40.0f, kNaN};
    const float ws[] = {1.0f, 0.0f, 1e-16f, -2.0f, kInf};
    int compared = 0, stops = 0;
    for (const float t : times) {
        const SlabSampler slab(sampler, LookupCell(t, sampler.nt));
        ASSERT_TRUE(slab.narrow);
        for (const float w : ws) {
            for (const float h : {0.7f, 8.0f}) {
                for (const float d : {1.0f, -1.0f}) {
                    for (int round = 0; round < 12; ++round) {
                        Vec3 p[8];
                        for (int k = 0; k < 8; ++k) {
                            p[k] = position(round * 8 + k);
                            p[k].w = w;
                        }
                        RungeKuttaResult four[8], eight[8];
                        StepFour(slab, p, h, d, four);
                        StepFour(slab, p + 4, h, d, four + 4);
                        StepEight(slab, p, h, d, eight);
                        for (int k = 0; k < 8; ++k) {
                            const RungeKuttaResult one = RungeKuttaStep(field, p[k], t, h, d);
                            EXPECT_EQ(std::memcmp(&four[k].position, &one.position, sizeof(Vec3)), 0)
                                << "four at t " << t << " w " << w << " from " << p[k].x << ", " << p[k].y;
                            EXPECT_EQ(four[k].stop, one.stop);
                            EXPECT_EQ(std::memcmp(&eight[k].position, &one.position, sizeof(Vec3)), 0)
                                << "eight at t " << t << " w " << w << " from " << p[k].x << ", " << p[k].y;
                            EXPECT_EQ(eight[k].stop, one.stop);
                            ++compared;
                            stops += one.stop;
                        }
                    }
                }
            }
        }
    }
    // Both outcomes were met many times.
    EXPECT_GT(stops, compared / 20);
    EXPECT_LT(stops, compared - compared / 20);
#endif
}

// Lines that leave the domain, stop in still water (a tiny w leaves the velocity's length to the
// flow) or in the missing data, run past the last frame, and lines of several w in one call
// (stream lines among them, and time running backwards), on one thread, two and all.
TEST(IntegrateLines, BatchesTraceEveryLineAsAlone) {
    CAmiraVectorField2D field;
    Gyre(field);
    const std::vector<Vec3> seeds = SeedGrid(60, 30, {1.0f, 1.0f, 1.0f, 0.5f, 2.0f, 1e-16f, -1.0f, 0.0f});
    const float h = 2.0f;
    ASSERT_GT(TimeStepFrames(field, 1.0f, h), 0.1f);  // the frames run out within the points asked for
    ASSERT_LT(TimeStepFrames(field, 1.0f, h), 0.5f);
    const Ends forward = ExpectPathsAsAlone(field, seeds, 120, h, true, kBox, "forward");
    // Some lines run their full length (the tiny and backward-running w), many end early.
    EXPECT_GT(forward.full, 100);
    EXPECT_GT(forward.early, 1000);
    // The cases are all there: lines of tiny w stop at once in the still water, lines stop in the
    // missing data, and lines drift out of the domain on the right.
    std::vector<Vec2> line;
    IntegrateLine(field, {0.7f, 0.5f, 1e-16f}, 120, h, true, line, kBox);
    EXPECT_EQ(line.size(), 1u);
    IntegrateLine(field, {2.75f, 1.4f, 1.0f}, 120, h, true, line, kBox);
    EXPECT_EQ(line.size(), 1u);
    int leftOnTheRight = 0;
    for (const Vec3& seed : seeds) {
        IntegrateLine(field, seed, 120, h, true, line, kBox);
        leftOnTheRight += line.size() < 120u && line.back().x > 3.9f;
    }
    EXPECT_GT(leftOnTheRight, 10);
    ExpectPathsAsAlone(field, seeds, 120, h, false, kBox, "backward");
    // From a later frame, inside a smaller clip rectangle.
    field.SetCurrentFrame(5);
    ExpectPathsAsAlone(field, seeds, 80, h, true, DomainRect{0.5f, 0.3f, 3.2f, 1.9f},
                       "from frame 5, clipped");
    field.SetCurrentFrame(kNt - 1);
    ExpectPathsAsAlone(field, seeds, 20, h, true, kBox, "from the last frame");
}

// Steps of a whole frame or more, and at most one point or none: every interval holds one step,
// or there are no steps.
TEST(IntegrateLines, BatchesOfFewStepsAnInterval) {
    CAmiraVectorField2D field;
    Gyre(field);
    const std::vector<Vec3> seeds = SeedGrid(40, 20, {1.0f, 3.0f});
    const float h = 9.0f;
    ASSERT_GT(TimeStepFrames(field, 1.0f, h), 1.0f);
    ExpectPathsAsAlone(field, seeds, 30, h, true, kBox, "long steps");
    for (const int n : {1, 0, -3}) {
        std::vector<std::vector<Vec2>> batch;
        IntegrateLines(field, seeds, n, h, true, batch, kBox, 2);
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            ASSERT_EQ(batch[k].size(), 1u);
            EXPECT_EQ(batch[k][0], (Vec2{seeds[k].x, seeds[k].y}));
        }
    }
}

// The same for streak lines: particles that stop in the missing data, lines cut short at the last
// frame, several w, one thread, two and all.
TEST(IntegrateStreakLines, BatchesTraceEveryLineAsAlone) {
    CAmiraVectorField2D field;
    Gyre(field);
    const std::vector<Vec3> seeds = SeedGrid(30, 15, {1.0f, 1.0f, 0.5f, 2.0f, -1.0f, 0.0f});
    for (const int frame : {0, 4}) {
        field.SetCurrentFrame(static_cast<unsigned>(frame));
        for (const auto& [steps, h] : {std::pair{60, 2.0f}, std::pair{12, 6.0f}}) {
            std::vector<std::vector<Vec2>> alone(seeds.size());
            int shortened = 0;
            for (std::size_t k = 0; k < seeds.size(); ++k) {
                IntegrateStreakLine(field, seeds[k], steps, h, alone[k]);
                shortened += alone[k].size() < static_cast<std::size_t>(steps) + 1;
            }
            EXPECT_GT(shortened, 20);
            EXPECT_LT(shortened, static_cast<int>(seeds.size()));
            for (const unsigned threads : kThreadCounts) {
                std::vector<std::vector<Vec2>> batch;
                IntegrateStreakLines(field, seeds, steps, h, batch, threads);
                ASSERT_EQ(batch.size(), seeds.size());
                int differ = 0;
                for (std::size_t k = 0; k < seeds.size(); ++k) {
                    if (!SameBits(batch[k], alone[k]) && differ++ == 0) {
                        ADD_FAILURE() << "frame " << frame << ", " << steps << " steps, threads " << threads
                                      << ": streak " << k << " has " << batch[k].size() << " points, alone "
                                      << alone[k].size();
                    }
                }
                EXPECT_EQ(differ, 0) << "frame " << frame << ", " << steps << " steps, threads " << threads;
            }
        }
    }
}

// Times that land exactly on whole frames, on the last frame and on the frame count (a time
// step of a quarter or half a frame), and lines that reach the lower clip edge exactly.
TEST(IntegrateLines, BatchesEndAtExactTimesAndEdgesAsAlone) {
    // 8 nodes over 8 units, 5 frames over 80 units: dt = w * 2 * 2 / 16 = w / 4 frames for h = 2.
    CAmiraVectorField2D field;
    FillSeries(field, 8, 5, 5, DomainRect{0.0f, 0.0f, 8.0f, 4.0f}, 80.0f, [](int i, int j, int k) {
        const float dx = static_cast<float>(i) - 3.5f, dy = static_cast<float>(j) - 2.0f;
        return Vec2{-dy * 0.02f * static_cast<float>(k + 1), dx * 0.02f};
    });
    ASSERT_EQ(TimeStepFrames(field, 1.0f, 2.0f), 0.25f);
    std::vector<Vec3> seeds;
    for (int n = 0; n < 400; ++n) {
        const float w = n % 3 == 0 ? 1.0f : (n % 3 == 1 ? 2.0f : 0.5f);
        seeds.push_back(
            {2.0f + 0.01f * static_cast<float>(n % 200), 1.5f + 0.004f * static_cast<float>(n), w});
    }
    ExpectPathsAsAlone(field, seeds, 40, 2.0f, true, field.GetBoundingBox(), "exact times");
    // A line of w = 1 takes its steps at t = 0, 0.25, ..., 4.75 and none at t = 5.
    std::vector<Vec2> line;
    IntegrateLine(field, seeds[0], 40, 2.0f, true, line, field.GetBoundingBox());
    EXPECT_EQ(line.size(), 21u);

    // Streak particles are released until the time reaches the last frame: 16 steps for w = 1.
    std::vector<std::vector<Vec2>> alone(seeds.size());
    for (std::size_t k = 0; k < seeds.size(); ++k) IntegrateStreakLine(field, seeds[k], 30, 2.0f, alone[k]);
    EXPECT_EQ(alone[0].size(), 17u);
    for (const unsigned threads : kThreadCounts) {
        std::vector<std::vector<Vec2>> batch;
        IntegrateStreakLines(field, seeds, 30, 2.0f, batch, threads);
        ASSERT_EQ(batch.size(), seeds.size());
        for (std::size_t k = 0; k < seeds.size(); ++k)
            EXPECT_TRUE(SameBits(batch[k], alone[k])) << "streak " << k;
    }

    // Straight down, half a cell a step: the fourth step lands on y = 0, which is not kept.
    FillSeries(field, 9, 5, 4, DomainRect{0.0f, 0.0f, 8.0f, 4.0f}, 400.0f, [](int, int, int) {
        return Vec2{0.0f, -1.0f};
    });
    seeds.clear();
    for (int n = 0; n < 300; ++n) seeds.push_back({0.02f * static_cast<float>(n + 1), 2.0f, 1.0f});
    ExpectPathsAsAlone(field, seeds, 100, 0.5f, true, field.GetBoundingBox(), "lower edge");
    IntegrateLine(field, seeds[7], 100, 0.5f, true, line, field.GetBoundingBox());
    EXPECT_EQ(line.size(), 4u);
}
