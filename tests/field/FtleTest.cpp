#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "Ftle.h"

namespace {

// The double gyre (A = 0.1, epsilon = 0.25, omega = 2 pi / 10) over [0, 2] x [0, 1]: 201 x 101
// nodes, 31 frames half a time unit apart (t = 0, 0.5, ..., 15), so 30 frames span 15 time units.
constexpr int kGyreNx = 201, kGyreNy = 101, kGyreNt = 31;
constexpr float kGyreExtent = 15.5f;

void FillDoubleGyre(CAmiraVectorField2D& field) {
    constexpr double kA = 0.1, kEps = 0.25, kOmega = 2.0 * std::numbers::pi / 10.0, pi = std::numbers::pi;
    FillSeries(field, kGyreNx, kGyreNy, kGyreNt, {0.0f, 0.0f, 2.0f, 1.0f}, kGyreExtent,
               [](int i, int j, int k) {
                   const double x = 2.0 * i / (kGyreNx - 1), y = 1.0 * j / (kGyreNy - 1);
                   const double t = static_cast<double>(kGyreExtent) * k / kGyreNt;
                   const double a = kEps * std::sin(kOmega * t), b = 1.0 - 2.0 * a;
                   const double f = a * x * x + b * x, dfdx = 2.0 * a * x + b;
                   return Vec2{static_cast<float>(-pi * kA * std::sin(pi * f) * std::cos(pi * y)),
                               static_cast<float>(pi * kA * std::cos(pi * f) * std::sin(pi * y) * dfdx)};
               });
}

const CAmiraVectorField2D& DoubleGyre() {
    static const auto* field = [] {
        auto* f = new CAmiraVectorField2D;
        FillDoubleGyre(*f);
        return f;
    }();
    return *field;
}

// A saddle whose strength grows through the frames: u = s x, v = -s y with s = 0.05 + 0.01 k at
// frame k, over [-1, 1]^2, 21 frames half a time unit apart. The field is linear in space and in
// time, so the interpolation is exact and the flow map is x0 exp(S), y0 exp(-S) with S the integral
// of s over the path's time: the forward exponent is the mean of s over the frames crossed, and so
// is the backward one (then y is stretched).
constexpr int kSaddleNt = 21;
constexpr float kSaddleExtent = 10.5f;
double SaddleStrength(double frame) { return 0.05 + 0.01 * frame; }

const CAmiraVectorField2D& GrowingSaddle() {
    static const auto* field = [] {
        auto* f = new CAmiraVectorField2D;
        FillSeries(*f, 21, 21, kSaddleNt, {-1.0f, -1.0f, 1.0f, 1.0f}, kSaddleExtent, [](int i, int j, int k) {
            const double x = -1.0 + 0.1 * i, y = -1.0 + 0.1 * j, s = SaddleStrength(k);
            return Vec2{static_cast<float>(s * x), static_cast<float>(-s * y)};
        });
        return f;
    }();
    return *field;
}

FtleGrid WholeDomain(const CAmiraVectorField2D& field, int w, int h) {
    return {field.GetBoundingBox(), w, h};
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(FtleNumerics, TimeSpanIsFramesTimesTheTimePerFrame) {
    EXPECT_DOUBLE_EQ(FtleTimeSpan(DoubleGyre(), 30), 15.0);
    EXPECT_DOUBLE_EQ(FtleTimeSpan(GrowingSaddle(), 4), 2.0);
    EXPECT_EQ(FtleFramesAvailable(DoubleGyre(), 0, false), 30);
    EXPECT_EQ(FtleFramesAvailable(DoubleGyre(), 0, true), 0);
    EXPECT_EQ(FtleFramesAvailable(DoubleGyre(), 12, true), 12);
    EXPECT_EQ(FtleFramesAvailable(DoubleGyre(), 12, false), 18);
    EXPECT_EQ(FtleFramesAvailable(DoubleGyre(), 31, false), 0);
}

TEST(FtleNumerics, GrowingSaddleGivesTheMeanStrengthOverTheFramesCrossedInEitherDirection) {
    const CAmiraVectorField2D& field = GrowingSaddle();
    const FtleGrid grid{{-0.2f, -0.2f, 0.2f, 0.2f}, 9, 7};
    const struct {
        const char* name;
        unsigned frame;
        int duration;
        bool backward;
        double expected;  // the mean strength over the frames crossed
    } cases[] = {
        {"forward from 4 over 10", 4, 10, false, SaddleStrength(9.0)},
        {"backward from 12 over 10", 12, 10, true, SaddleStrength(7.0)},
        {"forward from 0 over 1", 0, 1, false, SaddleStrength(0.5)},
        {"backward to frame 0", 20, 20, true, SaddleStrength(10.0)},
        {"forward to the last frame", 16, 4, false, SaddleStrength(18.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtleRequest request;
        request.frame = c.frame;
        request.durationFrames = c.duration;
        request.backward = c.backward;
        std::vector<FlowMapPoint> map;
        std::string error;
        ASSERT_TRUE(ComputeFlowMap(field, grid, request, map, &error)) << error;
        // The flow map itself: stretched along x and squeezed along y forward, the other way backward.
        const double stretch = std::exp(c.expected * FtleTimeSpan(field, c.duration));
        const double sx = c.backward ? 1.0 / stretch : stretch;
        for (const int node : {0, 8, 31, 62}) {
            const Vec2 p = grid.Node(node % 9, node / 9);
            EXPECT_NEAR(map[static_cast<std::size_t>(node)].x, p.x * sx, 1e-6);
            EXPECT_NEAR(map[static_cast<std::size_t>(node)].y, p.y / sx, 1e-6);
        }
        std::vector<float> ftle;
        ASSERT_TRUE(ComputeFtle(field, grid, request, ftle, &error)) << error;
        ASSERT_EQ(ftle.size(), grid.Count());
        // A linear map: the one-sided differences at the edges are as exact as the central ones.
        for (float v : ftle) EXPECT_NEAR(v, c.expected, 1e-5);
    }
}

TEST(FtleNumerics, DoubleGyreForwardRidgeLiesNearXOneAtTimeZero) {
    // The gyres' boundary: the repelling structure at t = 0 runs up from the bottom wall a little
    // right of x = 1 (about 1.1). Over 15 time units the lobes it wraps around the gyres stretch
    // as much, so the ridge is looked for across the middle third of the domain, where it must
    // stand out as the strongest structure and as strong as the domain's strongest.
    const CAmiraVectorField2D& field = DoubleGyre();
    // Nodes 0.01 apart: column 100 is x = 1.
    const FtleGrid grid = WholeDomain(field, 201, 101);
    FtleRequest request;
    request.frame = 0;
    request.durationFrames = 30;
    std::vector<float> ftle;
    std::string error;
    ASSERT_TRUE(ComputeFtle(field, grid, request, ftle, &error)) << error;
    double peak = 0.0;
    for (float v : ftle) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, static_cast<double>(v));
    }
    const auto at = [&](int i, int j) {
        return static_cast<double>(ftle[static_cast<std::size_t>(j * grid.width + i)]);
    };
    int rows = 0, previous = -1;
    for (int j = 20; j <= 50; ++j) {
        int best = 70;
        for (int i = 70; i <= 130; ++i) {
            if (at(i, j) > at(best, j)) best = i;
        }
        SCOPED_TRACE("row " + std::to_string(j) + " peaks at x = " + std::to_string(grid.Node(best, j).x));
        EXPECT_NEAR(best, 100, 15);
        EXPECT_GT(at(best, j), 0.6 * peak);
        // One ridge, not maxima scattered over the strip: from row to row it moves a cell or two.
        if (previous >= 0) {
            EXPECT_LE(std::abs(best - previous), 3);
        }
        previous = best;
        ++rows;
    }
    EXPECT_EQ(rows, 31);
}

TEST(FtleNumerics, ExponentOfAFlowMapMatchesOneWorkedByHand) {
    const CAmiraVectorField2D& field = DoubleGyre();
    const FtleGrid grid{{0.3f, 0.2f, 1.5f, 0.8f}, 7, 5};
    FtleRequest request;
    request.frame = 4;
    request.durationFrames = 12;
    std::vector<FlowMapPoint> map;
    std::string error;
    ASSERT_TRUE(ComputeFlowMap(field, grid, request, map, &error)) << error;
    const std::vector<float> ftle = FtleFromFlowMap(map, grid, FtleTimeSpan(field, 12), 1);
    const double dx = 1.2 / 6, dy = 0.6 / 4, span = 6.0;
    const auto phi = [&](int i, int j) { return map[static_cast<std::size_t>(j * 7 + i)]; };
    // Interior, edge and corner nodes: central differences inside, one-sided at the edges.
    const struct {
        int i, j, i0, i1, j0, j1;
    } nodes[] = {
        {3, 2, 2, 4, 1, 3}, {1, 1, 0, 2, 0, 2}, {0, 2, 0, 1, 1, 3}, {6, 4, 5, 6, 3, 4}, {0, 0, 0, 1, 0, 1}};
    for (const auto& n : nodes) {
        SCOPED_TRACE("node " + std::to_string(n.i) + ", " + std::to_string(n.j));
        const double ex = (n.i1 - n.i0) * dx, ey = (n.j1 - n.j0) * dy;
        const double f11 = (phi(n.i1, n.j).x - phi(n.i0, n.j).x) / ex,
                     f12 = (phi(n.i, n.j1).x - phi(n.i, n.j0).x) / ey;
        const double f21 = (phi(n.i1, n.j).y - phi(n.i0, n.j).y) / ex,
                     f22 = (phi(n.i, n.j1).y - phi(n.i, n.j0).y) / ey;
        // The largest singular value of F from its Frobenius norm and determinant.
        const double frob = f11 * f11 + f12 * f12 + f21 * f21 + f22 * f22, det = f11 * f22 - f12 * f21;
        const double sigma2 = 0.5 * (frob + std::sqrt(frob * frob - 4.0 * det * det));
        const double expected = std::log(std::sqrt(sigma2)) / span;
        EXPECT_NEAR(ftle[static_cast<std::size_t>(n.j * 7 + n.i)], expected,
                    1e-6 * std::max(1.0, std::fabs(expected)));
    }
    // And the one-step function gives the same values.
    std::vector<float> direct;
    ASSERT_TRUE(ComputeFtle(field, grid, request, direct, &error)) << error;
    EXPECT_EQ(direct, ftle);
}

TEST(FtleNumerics, EveryThreadCountGivesTheSameBits) {
    const CAmiraVectorField2D& field = DoubleGyre();
    const FtleGrid grid{{0.1f, 0.05f, 1.9f, 0.95f}, 173, 61};
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        FtleRequest request;
        request.frame = 15;
        request.durationFrames = 10;
        request.backward = backward;
        request.threads = 1;
        std::vector<float> serial;
        std::string error;
        ASSERT_TRUE(ComputeFtle(field, grid, request, serial, &error)) << error;
        for (const unsigned threads : {2u, 3u, 7u, 0u}) {
            request.threads = threads;
            std::vector<float> parallel;
            ASSERT_TRUE(ComputeFtle(field, grid, request, parallel, &error)) << error;
            ASSERT_EQ(parallel.size(), serial.size());
            EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size() * sizeof(float)), 0)
                << threads << " threads";
        }
    }
}

TEST(FtleNumerics, BackwardAndForwardDiffer) {
    // At a frame in the middle the two directions see different parts of the flow: they must not
    // agree (a sign of T lost on the way would make them the same field, or both forward).
    const CAmiraVectorField2D& field = DoubleGyre();
    const FtleGrid grid = WholeDomain(field, 81, 41);
    FtleRequest forward, backward;
    forward.frame = backward.frame = 15;
    forward.durationFrames = backward.durationFrames = 15;
    backward.backward = true;
    std::vector<float> a, b;
    std::string error;
    ASSERT_TRUE(ComputeFtle(field, grid, forward, a, &error)) << error;
    ASSERT_TRUE(ComputeFtle(field, grid, backward, b, &error)) << error;
    double differing = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_TRUE(std::isfinite(a[k]) && std::isfinite(b[k]));
        if (std::fabs(a[k] - b[k]) > 0.02) differing += 1.0;
    }
    EXPECT_GT(differing, 0.3 * static_cast<double>(a.size()));
}

TEST(FtleNumerics, ParticlesThatLeaveTheDomainStopInside) {
    // Uniform flow to the right at 1 domain unit per time unit, a frame every half unit: a quarter
    // frame step moves 0.125, so a particle stops within 0.125 of the right edge.
    CAmiraVectorField2D field;
    FillSeries(field, 11, 11, 6, {0.0f, 0.0f, 1.0f, 1.0f}, 3.0f, [](int, int, int) {
        return Vec2{1.0f, 0.0f};
    });
    const FtleGrid grid = WholeDomain(field, 11, 11);
    FtleRequest request;
    request.durationFrames = 2;  // one time unit: every particle would leave
    std::vector<FlowMapPoint> map;
    std::string error;
    ASSERT_TRUE(ComputeFlowMap(field, grid, request, map, &error)) << error;
    for (std::size_t k = 0; k < map.size(); ++k) {
        const Vec2 start = grid.Node(static_cast<int>(k % 11), static_cast<int>(k / 11));
        EXPECT_LE(map[k].x, 1.0);
        EXPECT_GT(map[k].x, 1.0 - 0.125 - 1e-9) << "node " << k;
        EXPECT_NEAR(map[k].y, start.y, 1e-12);
        // It moved by whole steps of 0.125 from its start.
        const double steps = (map[k].x - start.x) / 0.125;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
    }
    // A node outside the domain has no flow map, and no exponent there.
    const FtleGrid wider{{-0.5f, 0.0f, 1.0f, 1.0f}, 4, 3};
    ASSERT_TRUE(ComputeFlowMap(field, wider, request, map, &error)) << error;
    EXPECT_TRUE(std::isnan(map[0].x));
    EXPECT_FALSE(std::isnan(map[2].x));
    std::vector<float> ftle;
    ASSERT_TRUE(ComputeFtle(field, wider, request, ftle, &error)) << error;
    EXPECT_TRUE(std::isnan(ftle[0]));
    EXPECT_TRUE(std::isfinite(ftle[3]));
}

TEST(FtleNumerics, RefusesDurationsAndGridsItCannotServe) {
    const CAmiraVectorField2D& field = DoubleGyre();
    const FtleGrid good = WholeDomain(field, 8, 4);
    const struct {
        const char* name;
        unsigned frame;
        int duration;
        bool backward;
        FtleGrid grid;
        const char* reason;  // a part of the refusal
    } cases[] = {
        {"forward past the last frame", 25, 6, false, good, "runs past the last frame, 30: 1 ... 5 frames"},
        {"backward past the first frame", 3, 4, true, good, "runs past the first frame, 0: 1 ... 3 frames"},
        {"backward from frame 0", 0, 1, true, good, "no frame precedes frame 0"},
        {"forward from the last frame", 30, 1, false, good, "no frame follows frame 30"},
        {"no duration", 5, 0, false, good, "too short: 1 ... 25 frames"},
        {"a frame outside", 31, 1, false, good, "frame 31 lies outside the field's frames 0 ... 30"},
        {"one node across", 0, 1, false, {good.rect, 1, 4}, "2 ... 8192 nodes a side"},
        {"a rectangle without extent", 0, 1, false, {{1.0f, 0.0f, 1.0f, 1.0f}, 4, 4}, "no extent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtleRequest request;
        request.frame = c.frame;
        request.durationFrames = c.duration;
        request.backward = c.backward;
        std::vector<float> ftle{1.0f};
        std::string error;
        EXPECT_FALSE(ComputeFtle(field, c.grid, request, ftle, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(ftle, std::vector<float>{1.0f});
    }
    CAmiraVectorField2D still;
    FillSeries(still, 4, 4, 3, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, [](int, int, int) { return Vec2{}; });
    std::vector<float> ftle;
    std::string error;
    EXPECT_FALSE(ComputeFtle(still, WholeDomain(still, 4, 4), FtleRequest{0, 1, false, 0}, ftle, &error));
    EXPECT_NE(error.find("no time between them"), std::string::npos) << error;
}

TEST(FtleFiles, NpyReadsBackWithItsHeaderShapeAndValues) {
    TempDir dir;
    const int w = 5, h = 3;
    std::vector<float> values;
    for (int k = 0; k < w * h; ++k) values.push_back(0.25f * static_cast<float>(k) - 1.0f);
    values[7] = std::nanf("");
    const std::string path = dir.File("ftle.npy");
    std::string error;
    ASSERT_TRUE(WriteFtleNpy(path, values, w, h, &error)) << error;
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x93NUMPY", 6));
    EXPECT_EQ(bytes[6], '\x01');
    EXPECT_EQ(bytes[7], '\x00');
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) |
                                     (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
    ASSERT_EQ((10 + headerLength) % 64, 0u);
    const std::string dict = bytes.substr(10, headerLength);
    EXPECT_EQ(dict.back(), '\n');
    EXPECT_NE(dict.find("'descr': '<f4'"), std::string::npos) << dict;
    EXPECT_NE(dict.find("'fortran_order': False"), std::string::npos) << dict;
    EXPECT_NE(dict.find("'shape': (3, 5)"), std::string::npos) << dict;
    EXPECT_EQ(dict.rfind("{", 0), 0u);
    ASSERT_EQ(bytes.size(), 10 + headerLength + values.size() * sizeof(float));
    std::vector<float> read(values.size());
    std::memcpy(read.data(), bytes.data() + 10 + headerLength, read.size() * sizeof(float));
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (std::isnan(values[k]))
            EXPECT_TRUE(std::isnan(read[k]));
        else
            EXPECT_EQ(read[k], values[k]);
    }
    // Headers of every length pad to whole 64-byte blocks.
    for (const int side : {1, 9, 10, 99, 100, 8192}) {
        const std::string header = FtleNpyHeader(side, side + 1);
        EXPECT_EQ(header.size() % 64, 0u) << side;
        EXPECT_EQ(header.back(), '\n');
    }
}

TEST(FtleFiles, CsvHoldsOneLinePerNodeFromTheLowestRow) {
    TempDir dir;
    const FtleGrid grid{{0.0f, 1.0f, 2.0f, 2.0f}, 3, 2};
    const std::vector<float> values{0.5f, 1.25f, 1e-7f, std::nanf(""), -3.0f, 0.1f};
    const std::string path = dir.File("ftle.csv");
    std::string error;
    ASSERT_TRUE(WriteFtleCsv(path, values, grid, &error)) << error;
    std::istringstream in(ReadBytes(path));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "x,y,ftle");
    for (int j = 0; j < grid.height; ++j) {
        for (int i = 0; i < grid.width; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            const float x = std::strtof(line.c_str(), nullptr);
            const float y = std::strtof(line.c_str() + line.find(',') + 1, nullptr);
            const std::string value = line.substr(line.rfind(',') + 1);
            EXPECT_EQ(x, grid.Node(i, j).x) << line;
            EXPECT_EQ(y, grid.Node(i, j).y) << line;
            const float v = values[static_cast<std::size_t>(j * 3 + i)];
            if (std::isnan(v))
                EXPECT_EQ(value, "nan");
            else
                EXPECT_EQ(std::strtof(value.c_str(), nullptr), v) << line;
        }
    }
    EXPECT_FALSE(std::getline(in, line));
}

TEST(FtleFiles, AFailedWriteLeavesNoFileAndSaysWhy) {
    TempDir dir;
    const std::string missing = dir.File("no-such-folder/ftle.npy");
    std::string error;
    EXPECT_FALSE(WriteFtleNpy(missing, {1.0f}, 1, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
    error.clear();
    EXPECT_FALSE(WriteFtleCsv(dir.File("no-such-folder/ftle.csv"), {1.0f}, {{0, 0, 1, 1}, 1, 1}, &error));
    EXPECT_FALSE(error.empty());
    // Values that do not fill the grid are refused before anything is written.
    error.clear();
    EXPECT_FALSE(WriteFtleNpy(dir.File("short.npy"), {1.0f, 2.0f}, 2, 2, &error));
    EXPECT_NE(error.find("2 x 2"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("short.npy")));
}
