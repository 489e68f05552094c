/*
 * Tests line integral convolution, which smears a noise image along a flow's stream lines, stage
 * by stage: random draws, cached noise, raised or capped settings, step length, deposits along one
 * line, whole runs and grey colouring. Helpers fill small analytic flow fields and build the
 * settings and display input that a case feeds in. Most expected values are worked out by hand;
 * whole runs are held against a plain serial reimplementation and against single-threaded runs. A
 * settings object owns the noise it hands out by reference, so it has to outlive the convolution
 * built on that noise. Sums and hit counts depend on the order in which lines are deposited, which
 * is why many comparisons are exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FieldFixtures.h"
#include "Lic.h"
#include "ParticleIntegration.h"

namespace {

constexpr DomainRect kUnitBox{0.0f, 0.0f, 1.0f, 1.0f};

// Keeps only the address of the field, so the field must outlive the returned input. The pixel
// size defaults to 0 x 0, which does for tests that want the texel image alone; colouring tests
// pass a real size.
DisplayInput InputFor(const CAmiraVectorField2D& field, DomainRect visible, int vw = 0, int vh = 0) {
    DisplayInput in;
    in.field = &field;
    in.visible = visible;
    in.vw = vw;
    in.vh = vh;
    return in;
}

CLicState Settings(int width, int height, int kernelHalfSize, int seed = 42) {
    CLicState s;
    s.width = width;
    s.height = height;
    s.kernelHalfSize = kernelHalfSize;
    s.seed = seed;
    return s;
}

// Frame 0 flows along x, frame 1 along y.
void FillTwoFrames(CAmiraVectorField2D& field, int n) {
    // The callback gets node column, node row and frame, and only the frame matters here, so the
    // flow is uniform within each frame.
    FillSeries(field, n, n, 2, kUnitBox, 1.0f,
               [](int, int, int k) { return k == 0 ? Vec2{1.0f, 0.0f} : Vec2{0.0f, 1.0f}; });
}

// The double gyre at t = 0: closed and open stream lines, a saddle, walls.
void FillGyre(CAmiraVectorField2D& field, int nx, int ny) {
    FillSeries(field, nx, ny, 1, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f, [nx, ny](int i, int j, int) {
        // Dividing by nx - 1 and ny - 1 puts the last node exactly on the far wall, x = 2 or y =
        // 1. Both counts must therefore be at least 2.
        const double x = 2.0 * i / (nx - 1), y = static_cast<double>(j) / (ny - 1), pi = 3.14159265358979323846;
        // The component across each wall vanishes up to rounding: sin(pi x) is 0 at x = 0 and x =
        // 2, and sin(pi y) is 0 at y = 0 and y = 1. It also vanishes across x = 1, the line that
        // parts the two gyres.
        return Vec2{static_cast<float>(-0.1 * pi * std::sin(pi * x) * std::cos(pi * y)),
                    static_cast<float>(0.1 * pi * std::cos(pi * x) * std::sin(pi * y))};
    });
}

// Mean absolute difference of neighbouring texels along x and along y.
struct Roughness {
    double alongX = 0.0;
    double alongY = 0.0;
};
// Pairs are counted separately per direction because their numbers differ for images that are not
// square: a 3 x 2 image has 4 pairs along x and 3 along y. Each side needs at least 2 texels, or a
// count stays 0 and the mean is not a number.
Roughness MeasureRoughness(const CScalarField2D& image) {
    Roughness r;
    int nx = 0, ny = 0;
    for (int j = 0; j < image.Ny(); ++j) {
        for (int i = 0; i < image.Nx(); ++i) {
            if (i + 1 < image.Nx()) {
                r.alongX += std::fabs(image.Value(i + 1, j) - image.Value(i, j));
                ++nx;
            }
            if (j + 1 < image.Ny()) {
                r.alongY += std::fabs(image.Value(i, j + 1) - image.Value(i, j));
                ++ny;
            }
        }
    }
    r.alongX /= nx;
    r.alongY /= ny;
    return r;
}

// A noise-like image with distinct, known values: 0.1 (i + 1) + 0.01 j.
CScalarField2D RampNoise(int w, int h, DomainRect box) {
    // Values are stored row by row at j * w + i. In a 6 x 2 image texel (0, 0) holds 0.1, (1, 0)
    // holds 0.2 and (2, 1) holds 0.31, so a mixed-up texel shows in the result. Values stay
    // distinct up to 10 rows; at j = 10 the row term reaches 0.1, a whole column step.
    CScalarField2D noise(box, w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) noise.Values()[j * w + i] = 0.1f * static_cast<float>(i + 1) + 0.01f * static_cast<float>(j);
    return noise;
}

// ---------------------------------------------------------------------------------------------
// Noise.

TEST(LicRandom, IsTheMinimalStandardGenerator) {
    // The seeds cover the edges of the modulus 2147483647. Both 0 and 2147483647 reduce to 0,
    // where a purely multiplicative generator would stick, so the standard engine starts from 1
    // instead. Cast to unsigned, -1 and INT_MIN also reduce to 1.
    for (int seed : {42, 0, 1, -1, 2147483647, INT_MIN, 123456789}) {
        std::minstd_rand reference(static_cast<std::uint32_t>(seed));
        std::uint32_t state = static_cast<std::uint32_t>(seed);
        // The state variable is advanced by each call, so a single wrong draw would carry on into
        // the later ones. The assertion stops at the first mismatch.
        for (int k = 0; k < 1000; ++k) ASSERT_EQ(LicRandom(state), reference()) << "seed " << seed << " draw " << k;
    }
}

TEST(LicNoise, IsFilledRowByRowFromTheSeed) {
    // Width and height differ, so a fill that ran column by column or swapped the sides would not
    // match.
    CLicState state = Settings(5, 3, 10, 7);
    const DomainRect visible{1.0f, 2.0f, 3.0f, 5.0f};
    const CScalarField2D& noise = state.Noise(visible);
    ASSERT_EQ(noise.Nx(), 5);
    ASSERT_EQ(noise.Ny(), 3);
    EXPECT_FLOAT_EQ(noise.GetBoundingBox().xmin, 1.0f);
    EXPECT_FLOAT_EQ(noise.GetBoundingBox().ymax, 5.0f);
    std::minstd_rand generator(7);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i) {
            // The remainder runs from 0 to 254, so the brightest noise is 254 / 255 and never
            // quite 1. The comparison is exact, so the tested code has to use the same factor in
            // single precision.
            const float expected = static_cast<float>(generator() % 255) * 0.003921569f;
            EXPECT_EQ(noise.Value(i, j), expected) << i << ", " << j;
            EXPECT_GE(noise.Value(i, j), 0.0f);
            EXPECT_LE(noise.Value(i, j), 254.0f / 255.0f + 1e-6f);
        }
    }
}

TEST(LicNoise, IsKeptUntilSizeSeedOrRegionChange) {
    CLicState state = Settings(8, 6, 10, 1);
    EXPECT_FALSE(state.IsNoiseValid());
    const CScalarField2D* first = &state.Noise(kUnitBox);
    // The values are copied because the noise lives in the state and is rebuilt further down,
    // after which the pointer no longer vouches for the old content.
    const std::vector<float> firstValues(first->Values(), first->Values() + first->Count());
    EXPECT_TRUE(state.IsNoiseValid());
    EXPECT_EQ(&state.Noise(kUnitBox), first);

    struct Change {
        const char* what;
        std::function<void(CLicState&, DomainRect&)> apply;
    };
    const Change changes[] = {
        {"width", [](CLicState& s, DomainRect&) { s.width = 9; }},
        {"height", [](CLicState& s, DomainRect&) { s.height = 5; }},
        {"seed", [](CLicState& s, DomainRect&) { s.seed = 2; }},
        {"region", [](CLicState&, DomainRect& r) { r.xmax = 0.5f; }},
        {"invalidated", [](CLicState& s, DomainRect&) { s.InvalidateNoise(); }},
    };
    // Every change starts from a fresh state, so that one change cannot hide a missed check for
    // another.
    for (const Change& c : changes) {
        CLicState changed = Settings(8, 6, 10, 1);
        DomainRect region = kUnitBox;
        // Builds the noise before the change is made. Without this call the next one would build
        // it for the first time and prove nothing about noticing the change.
        changed.Noise(region);
        c.apply(changed, region);
        const CScalarField2D& noise = changed.Noise(region);
        EXPECT_EQ(noise.Nx(), changed.EffectiveWidth()) << c.what;
        EXPECT_EQ(noise.Ny(), changed.EffectiveHeight()) << c.what;
        EXPECT_EQ(noise.GetBoundingBox().xmax, region.xmax) << c.what;
    }
    // A new seed gives new values; an invalidated noise with the same seed the same ones.
    CLicState reseeded = Settings(8, 6, 10, 1);
    // Fills the cache with seed 1 first, so that the new seed has to displace existing noise.
    reseeded.Noise(kUnitBox);
    reseeded.seed = 2;
    // The begin and end pointers come from two separate calls, which only works because the second
    // call returns the same kept image. 48 is 8 x 6 texels.
    EXPECT_NE(std::vector<float>(reseeded.Noise(kUnitBox).Values(), reseeded.Noise(kUnitBox).Values() + 48), firstValues);
    state.InvalidateNoise();
    EXPECT_FALSE(state.IsNoiseValid());
    EXPECT_EQ(std::vector<float>(state.Noise(kUnitBox).Values(), state.Noise(kUnitBox).Values() + 48), firstValues);
}

TEST(LicSettings, SizesBelowTwoAndKernelsBelowOneAreRaised) {
    struct Case {
        int width, height, kernel;
        int w, h, l;
    };
    // The first three columns are the request, the last three what must take effect. The last row
    // spells the bounds out as numbers, so changing the constants alone would make it fail.
    const Case cases[] = {
        {0, 1, 0, 2, 2, 1},
        {-5, 2, -3, 2, 2, 1},
        {401, 101, 1000, 401, 101, 1000},
        {100000, 3, INT_MAX, CLicState::kMaxTexels, 3, CLicState::kMaxKernelHalfSize},
        // One request stays within seconds: the side and the kernel have bounds of their own.
        {8193, 8192, 100001, 8192, 8192, 100000},
    };
    for (const Case& c : cases) {
        const CLicState s = Settings(c.width, c.height, c.kernel);
        EXPECT_EQ(s.EffectiveWidth(), c.w) << c.width;
        EXPECT_EQ(s.EffectiveHeight(), c.h) << c.height;
        EXPECT_EQ(s.EffectiveKernelHalfSize(), c.l) << c.kernel;
    }
    // The routine runs with them: a 2 x 2 image of finite values.
    CAmiraVectorField2D field;
    FillTwoFrames(field, 8);
    // The request of 0 x 1 texels with kernel 0 is raised to 2 x 2 with kernel 1, the smallest
    // image that still has a spacing between texels on each axis.
    CLicState tiny = Settings(0, 1, 0);
    const auto image = ComputeLic(InputFor(field, kUnitBox), tiny);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Nx(), 2);
    ASSERT_EQ(image->Ny(), 2);
    for (std::size_t k = 0; k < image->Count(); ++k) EXPECT_TRUE(std::isfinite(image->Values()[k]));
}

TEST(LicStepLength, TakesTheTexelSizeWithinItsBounds) {
    struct Case {
        int nx, ny;
        float domainWidth;
        int w, h;
        float expected;
    };
    // The base value is the smaller of nx / w and ny / h, it is raised to nx / domainWidth * 0.01,
    // and the cap of 0.1 comes last. The order matters in the first row, where the raised bound is
    // 100 / 1 * 0.01 = 1 and the cap still wins.
    const Case cases[] = {
        {100, 100, 1.0f, 100, 100, 0.1f},      // min(1, 1), capped to 0.1
        {100, 100, 20.0f, 5000, 5000, 0.05f},   // 0.02 raised to 100 / 20 * 0.01
        {100, 100, 1000.0f, 5000, 8000, 0.0125f}, // min(0.0125, 0.02); the bound 0.001 is below
        {100, 50, 1000.0f, 1000, 2000, 0.025f},  // min(50 / 2000, 100 / 1000)
        {100, 100, 1.0f, 0, 0, 0.1f},            // sizes below 2 count as 2
    };
    for (const Case& c : cases) {
        CAmiraVectorField2D field;
        // No node values are set, since the expected step follows from the sizes alone. The domain
        // height stays 1 throughout; only the width enters the lower bound.
        field.CreateInMemory(c.nx, c.ny, 1, {0.0f, 0.0f, c.domainWidth, 1.0f}, 1.0f);
        EXPECT_FLOAT_EQ(LicStepLength(field, c.w, c.h), c.expected) << c.nx << " x " << c.ny << " for " << c.w << " x " << c.h;
    }
}

// ---------------------------------------------------------------------------------------------
// The box window along one line.

TEST(LicDepositLine, TwoPointLineDepositsIntoBothTexels) {
    // Six texels over a width of 5 and two over a height of 1 put texel (i, j) at domain point (i,
    // j), so line points can be read directly as texel positions. The same layout serves the other
    // deposit tests.
    const CScalarField2D noise = RampNoise(6, 2, {0.0f, 0.0f, 5.0f, 1.0f});
    const float n0 = noise.Value(0, 0), n1 = noise.Value(1, 0);
    struct Case {
        int kernel;
        float first, second;
    };
    // With L = 1 the window of point 0 is points 0 ... 1 and that of point 1 is point 1 alone.
    const Case cases[] = {{1, (n0 + n1) / 2, n1}, {2, (n0 + n1) / 2, (n0 + n1) / 2}, {5, (n0 + n1) / 2, (n0 + n1) / 2}};
    // The lines are handed over ready-made, so the flow in this field has no bearing on the
    // expected sums.
    CAmiraVectorField2D field;
    FillTwoFrames(field, 4);
    for (const Case& c : cases) {
        CLicConvolution convolution(field, noise, c.kernel, 0.1f);
        const std::vector<Vec2> line{{0.0f, 0.0f}, {1.0f, 0.0f}};
        convolution.DepositLine(line);
        EXPECT_FLOAT_EQ(convolution.Sums()[0], c.first) << "L = " << c.kernel;
        EXPECT_FLOAT_EQ(convolution.Sums()[1], c.second) << "L = " << c.kernel;
        EXPECT_EQ(convolution.Hits()[0], 1);
        EXPECT_EQ(convolution.Hits()[1], 1);
        // Twice over the same texels: the normalised image is the mean of the deposits.
        convolution.DepositLine(line);
        // After two deposits with L = 1 texel 0 holds 0.15 + 0.15 = 0.3 with 2 hits, which
        // normalises back to 0.15. Texels without a hit must come out as 0 rather than as 0 / 0.
        CScalarField2D out(noise.GetBoundingBox(), 6, 2);
        convolution.Normalise(out);
        EXPECT_FLOAT_EQ(out.Value(0, 0), c.first);
        EXPECT_FLOAT_EQ(out.Value(1, 0), c.second);
        EXPECT_EQ(out.Value(2, 0), 0.0f);
        EXPECT_EQ(out.Value(0, 1), 0.0f);
    }
}

TEST(LicDepositLine, WindowRunsFromLMinusOneBehindToLAhead) {
    const CScalarField2D noise = RampNoise(6, 2, {0.0f, 0.0f, 5.0f, 1.0f});
    CAmiraVectorField2D field;
    FillTwoFrames(field, 4);
    const int l = 2;
    CLicConvolution convolution(field, noise, l, 0.1f);
    std::vector<Vec2> line;
    for (int k = 0; k < 6; ++k) line.push_back({static_cast<float>(k), 0.0f});
    convolution.DepositLine(line);
    for (int k = 0; k < 6; ++k) {
        double sum = 0.0;
        int count = 0;
        // The window is cut at the line's ends and the mean is taken over the points left. With l
        // = 2, point 0 averages points 0 to 2, (0.1 + 0.2 + 0.3) / 3 = 0.2, point 3 averages
        // points 2 to 5 and gives 0.45, and point 5 averages points 4 and 5 and gives 0.55.
        for (int m = std::max(0, k - l + 1); m <= std::min(5, k + l); ++m, ++count) sum += noise.Value(m, 0);
        // Each point falls on a texel of its own, so the raw sum already equals the window mean,
        // without normalising.
        EXPECT_NEAR(convolution.Sums()[k], sum / count, 1e-6) << "point " << k;
    }
}

TEST(LicDepositLine, RoundsToTheNearestTexelWithHalvesUp) {
    const CScalarField2D noise = RampNoise(6, 2, {0.0f, 0.0f, 5.0f, 1.0f});
    CAmiraVectorField2D field;
    FillTwoFrames(field, 4);
    // The points need not form a connected line, as deposits take them one by one. The values 0.5
    // and 4.5 tell rounding up from rounding to even, which would give 0 and 4.
    CLicConvolution convolution(field, noise, 1, 0.1f);
    // Grid x = domain x here; grid y = domain y.
    const std::vector<Vec2> line{{0.5f, 0.49f}, {2.4999f, 0.5f}, {4.5f, 1.0f}, {0.49f, 0.0f}};
    convolution.DepositLine(line);
    std::vector<std::int32_t> expected(12, 0);
    expected[1] = 1;          // (0.5, 0.49) -> (1, 0)
    expected[6 + 2] = 1;      // (2.4999, 0.5) -> (2, 1)
    expected[6 + 5] = 1;      // (4.5, 1) -> (5, 1)
    expected[0] = 1;          // (0.49, 0) -> (0, 0)
    EXPECT_EQ(convolution.Hits(), expected);
}

TEST(LicDepositLine, PointsOffTheImageDepositNothing) {
    const CScalarField2D noise = RampNoise(6, 2, {0.0f, 0.0f, 5.0f, 1.0f});
    CAmiraVectorField2D field;
    FillTwoFrames(field, 4);
    CLicConvolution convolution(field, noise, 3, 0.1f);
    const float nan = std::nanf("");
    // Only (2, 0) lands on a texel. The last point uses -0.6 because it rounds to row -1, while
    // -0.4 would still round to row 0. The point that is not a number must be rejected before it
    // is turned into an index.
    convolution.DepositLine(std::vector<Vec2>{{-1.0f, 0.0f}, {2.0f, 0.0f}, {7.0f, 0.5f}, {nan, nan}, {3.0f, -0.6f}});
    int hits = 0;
    for (std::int32_t h : convolution.Hits()) hits += h;
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(convolution.Hits()[2], 1);
}

// ---------------------------------------------------------------------------------------------
// The whole convolution.

// The convolution as first described: for every texel not yet hit, trace both ways, join, and slide
// the window, sampling the images through their own conversions.
void ReferenceRun(const CAmiraVectorField2D& field, const CScalarField2D& noise, int l, float h,
                  std::vector<float>& sums, std::vector<std::int32_t>& hits) {
    const int w = noise.Nx(), ht = noise.Ny();
    const DomainRect b = noise.GetBoundingBox();
    sums.assign(noise.Count(), 0.0f);
    hits.assign(noise.Count(), 0);
    for (int j = 0; j < ht; ++j) {
        for (int i = 0; i < w; ++i) {
            // Texels are visited row by row, and a texel that an earlier line crossed starts no
            // line. Which lines exist therefore depends on this order, and another order would
            // give other sums.
            if (hits[j * w + i] > 0) continue;
            // Texels sit on grid nodes, so the first and last ones lie on the box edges. Width and
            // height must be at least 2 for the divisions to hold.
            const Vec2 p{static_cast<float>(i) / static_cast<float>(w - 1) * (b.xmax - b.xmin) + b.xmin,
                         static_cast<float>(j) / static_cast<float>(ht - 1) * (b.ymax - b.ymin) + b.ymin};
            std::vector<Vec2> back, fwd;
            // Each side asks for l + 1 points, the seed and up to l steps, and hands over the
            // noise box as its bounds.
            IntegrateLine(field, {p.x, p.y, 0.0f}, l + 1, h, false, back, b);
            IntegrateLine(field, {p.x, p.y, 0.0f}, l + 1, h, true, fwd, b);
            std::vector<Vec2> line = back;
            // Joined so that the points run from the far upstream end through the seed to the
            // downstream end. Both halves contain the seed, so the forward one is added without
            // its first point; otherwise the seed would count twice in the windows. This relies on
            // the forward half holding at least the seed.
            line.insert(line.end(), fwd.begin() + 1, fwd.end());
            const int n = static_cast<int>(line.size());
            // A seed that traced nowhere is marked as hit without adding to the sum. It stays at
            // 0, yet counts as done.
            if (n < 2) {
                ++hits[j * w + i];
                continue;
            }
            // Starts with the window as it stood one step before point 0, points 0 to l - 1 or
            // fewer on a short line. The first pass of the loop then only has to add point l.
            int count = std::min(l, n);
            double s = 0.0;
            for (int k = 0; k < count; ++k) s += noise.GetValueAt(line[k]);
            // Each step drops point k - l and takes in point k + l, leaving points k - l + 1 to k
            // + l. With l = 2 and n = 6 the count runs 3, 4, 4, 4, 3, 2. It never reaches 0,
            // because point k itself is always inside.
            for (int k = 0; k < n; ++k) {
                if (k - l >= 0) {
                    s -= noise.GetValueAt(line[k - l]);
                    --count;
                }
                if (k + l < n) {
                    s += noise.GetValueAt(line[k + l]);
                    ++count;
                }
                const Vec2 g = noise.DomainToGrid(line[k]);
                const long ti = std::lround(g.x), tj = std::lround(g.y);
                // The running sum is kept and divided in double precision and narrowed only when
                // it is added. The caller compares sums for exact equality, so changing the
                // precision or the order of additions here would break the match.
                sums[tj * w + ti] += static_cast<float>(s / count);
                ++hits[tj * w + ti];
            }
        }
    }
}

TEST(LicConvolution, MatchesTheAlgorithmTexelForTexel) {
    CAmiraVectorField2D field;
    FillGyre(field, 24, 12);
    CLicState state = Settings(30, 14, 12, 5);
    const DomainRect visible{0.2f, 0.1f, 1.8f, 0.95f};
    // The noise is a reference into the state, so size, seed and region must stay as they are
    // while the convolution and the reference run use it.
    const CScalarField2D& noise = state.Noise(visible);
    const float h = LicStepLength(field, 30, 14);
    CLicConvolution convolution(field, noise, 12, h);
    convolution.Run();
    std::vector<float> sums;
    std::vector<std::int32_t> hits;
    ReferenceRun(field, noise, 12, h, sums, hits);
    EXPECT_EQ(convolution.Hits(), hits);
    EXPECT_EQ(convolution.Sums(), sums);
    // Every texel was either a seed or crossed by a line before its turn came.
    EXPECT_GE(*std::min_element(hits.begin(), hits.end()), 1);
}

// The double gyre with a block of still water over part of it: seeds there trace nothing, lines
// around it stop at its edge.
void FillGyreWithStillBlock(CAmiraVectorField2D& field, int nx, int ny) {
    FillGyre(field, nx, ny);
    // Overwrites the middle third of the columns and the second quarter of the rows with zero
    // flow. On 48 x 24 nodes these are columns 16 to 31 and rows 6 to 11.
    for (int j = ny / 4; j < ny / 2; ++j)
        for (int i = nx / 3; i < 2 * nx / 3; ++i) field.SetFrameNode(i, j, 0, {0.0f, 0.0f});
}

// Flow along x, slightly wavy, with a still block in its way: long lines that cross many texels of
// their row, so that most texels traced ahead are crossed before their turn.
void FillChannelWithStillBlock(CAmiraVectorField2D& field, int nx, int ny) {
    FillSeries(field, nx, ny, 1, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f, [nx, ny](int i, int j, int) {
        // The block is 4 nodes wide and takes the middle third of the rows. On 48 x 24 nodes it
        // covers columns 12 to 15 and rows 8 to 15, so the rows above and below stay open.
        if (i >= nx / 4 && i < nx / 4 + 4 && j >= ny / 3 && j < 2 * ny / 3) return Vec2{};
        return Vec2{1.0f, 0.2f * static_cast<float>(std::sin(0.5 * i + 0.3 * j))};
    });
}

// However many threads run the convolution, the sums, hits and image are those of one thread, bit
// for bit: lines are traced ahead of their turn but deposited in the serial order.
TEST(LicConvolution, AnyThreadCountGivesTheSerialResultBitForBit) {
    struct Case {
        const char* name;
        void (*fill)(CAmiraVectorField2D&, int, int);
        int w, h, l;
        DomainRect visible;
    };
    const DomainRect whole{0.0f, 0.0f, 2.0f, 1.0f};
    // The cases mix long kernels, whose lines cross many texels, with kernels of 2 and 3, and
    // whole views with cropped ones. Image sizes such as 123 x 57 do not divide evenly among the
    // threads.
    const Case cases[] = {
        {"gyre", FillGyre, 96, 48, 60, whole},
        // Short lines: most texels seed a line of their own.
        {"gyre, short kernel", FillGyre, 123, 57, 3, {0.1f, 0.05f, 1.9f, 0.95f}},
        {"still block", FillGyreWithStillBlock, 100, 50, 200, whole},
        {"still block, short kernel", FillGyreWithStillBlock, 77, 41, 2, {0.2f, 0.1f, 1.7f, 1.0f}},
        {"channel", FillChannelWithStillBlock, 90, 30, 300, whole},
    };
    for (const Case& c : cases) {
        CAmiraVectorField2D field;
        c.fill(field, 48, 24);
        CLicState state = Settings(c.w, c.h, c.l, 9);
        const CScalarField2D& noise = state.Noise(c.visible);
        const float step = LicStepLength(field, c.w, c.h);
        CLicConvolution serial(field, noise, c.l, step);
        serial.Run(1);
        // Lines crossed texels other than their seeds: not every texel seeded a line.
        ASSERT_GT(*std::max_element(serial.Hits().begin(), serial.Hits().end()), 1) << c.name;
        DisplayInput one = InputFor(field, c.visible);
        one.threads = 1;
        // A single-threaded image from the same state serves as the yardstick, so a difference
        // below can come only from the thread count and not from the noise.
        const auto serialImage = ComputeLic(one, state);
        for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
            CLicConvolution parallel(field, noise, c.l, step);
            parallel.Run(threads);
            EXPECT_EQ(parallel.Hits(), serial.Hits()) << c.name << ", " << threads << " threads";
            // The sizes must agree before the bytes are compared, since the comparison reads as
            // many floats from both buffers as the serial one holds.
            ASSERT_EQ(parallel.Sums().size(), serial.Sums().size());
            // Compares bits rather than values: 0 and -0 would pass as equal under ==, and a value
            // that is not a number would differ even from itself.
            EXPECT_EQ(std::memcmp(parallel.Sums().data(), serial.Sums().data(),
                                  serial.Sums().size() * sizeof(float)),
                      0)
                << c.name << ", " << threads << " threads";
            DisplayInput in = InputFor(field, c.visible);
            in.threads = threads;
            const auto image = ComputeLic(in, state);
            ASSERT_EQ(image->Count(), serialImage->Count());
            EXPECT_EQ(std::memcmp(image->Values(), serialImage->Values(), image->Count() * sizeof(float)), 0)
                << c.name << ", " << threads << " threads";
        }
    }
}

// Images of a few texels, fewer than the threads or than their batches.
TEST(LicConvolution, MoreThreadsThanWorkGivesTheSerialResult) {
    CAmiraVectorField2D field;
    FillGyreWithStillBlock(field, 16, 8);
    // With 16 threads these images have 4, 6 and 85 texels, so in the first two some threads can
    // find nothing to trace.
    for (const auto& [w, h] : {std::pair{2, 2}, std::pair{3, 2}, std::pair{5, 17}}) {
        CLicState state = Settings(w, h, 50);
        const CScalarField2D& noise = state.Noise({0.0f, 0.0f, 2.0f, 1.0f});
        const float step = LicStepLength(field, w, h);
        CLicConvolution serial(field, noise, 50, step), parallel(field, noise, 50, step);
        serial.Run(1);
        parallel.Run(16);
        EXPECT_EQ(parallel.Hits(), serial.Hits()) << w << " x " << h;
        EXPECT_EQ(
            std::memcmp(parallel.Sums().data(), serial.Sums().data(), serial.Sums().size() * sizeof(float)),
            0)
            << w << " x " << h;
    }
}

TEST(LicHalfEqualise, AveragesEachValueWithItsCumulativeShare) {
    CScalarField2D image(kUnitBox, 2, 2);
    const float values[] = {0.0f, 0.5f, 0.5f, 1.0f};
    std::copy(std::begin(values), std::end(values), image.Values());
    LicHalfEqualise(image);
    // Bins 0, 127, 127, 255: cumulative counts 1, 3, 3, 4 of 4.
    EXPECT_FLOAT_EQ(image.Values()[0], 0.125f);
    // The result is the mean of the old value and the share of texels in its bin or below: (0 +
    // 1/4) / 2 = 0.125, (0.5 + 3/4) / 2 = 0.625 and (1 + 4/4) / 2 = 1.
    EXPECT_FLOAT_EQ(image.Values()[1], 0.625f);
    EXPECT_FLOAT_EQ(image.Values()[2], 0.625f);
    EXPECT_FLOAT_EQ(image.Values()[3], 1.0f);
}

TEST(ComputeLic, StillFlowTracesNothingAndEqualisesToHalf) {
    CAmiraVectorField2D field;
    FillSeries(field, 8, 8, 1, kUnitBox, 1.0f, [](int, int, int) { return Vec2{}; });
    CLicState state = Settings(10, 9, 20);
    const auto image = ComputeLic(InputFor(field, kUnitBox), state);
    ASSERT_NE(image, nullptr);
    // Every texel is 0 before equalising, so all share one bin whose cumulative share is 1, and (0
    // + 1) / 2 gives 0.5.
    for (std::size_t k = 0; k < image->Count(); ++k) EXPECT_FLOAT_EQ(image->Values()[k], 0.5f);
}

TEST(ComputeLic, SameSeedSameBytesOtherSeedOtherImage) {
    CAmiraVectorField2D field;
    FillGyre(field, 40, 20);
    const DomainRect visible{0.0f, 0.0f, 2.0f, 1.0f};
    auto run = [&](int seed) {
        // Each run builds its own state, so equal images stem from the seed and not from noise
        // kept by an earlier run.
        CLicState state = Settings(60, 30, 40, seed);
        return ComputeLic(InputFor(field, visible), state);
    };
    const auto a = run(11), b = run(11), c = run(12);
    ASSERT_EQ(a->Count(), 1800u);
    EXPECT_EQ(std::memcmp(a->Values(), b->Values(), a->Count() * sizeof(float)), 0);
    std::size_t differing = 0;
    // Some texels may agree by chance under another seed, so the test asks only that more than
    // half of the 1800 differ.
    for (std::size_t k = 0; k < a->Count(); ++k) differing += a->Values()[k] != c->Values()[k] ? 1 : 0;
    EXPECT_GT(differing, a->Count() / 2);
}

// Uniform flow smears the noise along itself: neighbours along the flow are far more alike than
// across it. The frame in view decides the direction.
TEST(ComputeLic, StreaksFollowTheCurrentFramesFlow) {
    CAmiraVectorField2D field;
    FillTwoFrames(field, 32);
    for (unsigned frame : {0u, 1u}) {
        // The frame has to be chosen before the image is computed, as the input carries no frame
        // of its own, only the field.
        field.SetCurrentFrame(frame);
        CLicState state = Settings(64, 64, 30);
        const auto image = ComputeLic(InputFor(field, kUnitBox), state);
        const Roughness r = MeasureRoughness(*image);
        const double along = frame == 0 ? r.alongX : r.alongY, across = frame == 0 ? r.alongY : r.alongX;
        EXPECT_LT(along, 0.3 * across) << "frame " << frame << ": along " << along << ", across " << across;
    }
}

TEST(ComputeLic, DegenerateInputIsSound) {
    CAmiraVectorField2D field;
    FillTwoFrames(field, 8);
    CLicState state = Settings(8, 8, 5);
    DisplayInput none = InputFor(field, kUnitBox, 4, 4);
    none.field = nullptr;
    EXPECT_EQ(ComputeLic(none, state), nullptr);
    // 48 floats are 4 x 4 pixels of 3 channels, already the right size for the view. Without a
    // field the buffer must keep both its size and its old content.
    PixelColors rgb(48, 0.25f);
    LicColoring(none, state, rgb);
    EXPECT_EQ(rgb, PixelColors(48, 0.25f));
    // A region of no width has nothing to trace: black, and finite colours.
    const DisplayInput flat = InputFor(field, {0.5f, 0.0f, 0.5f, 1.0f}, 4, 4);
    const auto image = ComputeLic(flat, state);
    ASSERT_NE(image, nullptr);
    // Unlike still flow in a proper region, which ends at 0.5, a region without width must stay at
    // 0.
    for (std::size_t k = 0; k < image->Count(); ++k) EXPECT_EQ(image->Values()[k], 0.0f);
    // The buffer still holds 0.25 from the step before, so finding zeros proves that the pixels
    // were really written.
    LicColoring(flat, state, rgb);
    for (float v : rgb) EXPECT_EQ(v, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Colouring.

TEST(LicColoring, PaintsTheOutputImageInGrey) {
    CAmiraVectorField2D field;
    FillGyre(field, 40, 20);
    const DomainRect visible{0.0f, 0.0f, 2.0f, 1.0f};
    // Two states with equal size, kernel and default seed produce the same noise, so the image and
    // the colours can be compared although each is computed on its own.
    CLicState forImage = Settings(20, 10, 30), forColours = Settings(20, 10, 30);
    const auto image = ComputeLic(InputFor(field, visible), forImage);
    // One pixel per texel: each pixel shows its texel.
    PixelColors rgb;
    LicColoring(InputFor(field, visible, 20, 10), forColours, rgb);
    ASSERT_EQ(rgb.size(), 3u * 200);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 20; ++c) {
            // Pixels are stored row by row with three floats each, and pixel row r is matched with
            // texel row r, so the picture is not flipped.
            const float* p = &rgb[3 * (r * 20 + c)];
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            EXPECT_NEAR(p[0], image->Value(c, r), 1e-5f) << c << ", " << r;
        }
    }
}

TEST(LicColoring, ThreadsGiveTheSameBytesAsOneThread) {
    CAmiraVectorField2D field;
    FillGyre(field, 40, 20);
    const DomainRect visible{0.1f, 0.1f, 1.9f, 0.9f};
    // Here 300 x 200 pixels show 50 x 25 texels, 6 x 8 pixels for each, so colouring has far more
    // pixels to share among threads than there are texels.
    DisplayInput one = InputFor(field, visible, 300, 200), all = one;
    one.threads = 1;
    all.threads = 0;
    // Separate states keep the threaded run from reusing noise that the single-threaded run has
    // already built.
    CLicState a = Settings(50, 25, 40), b = Settings(50, 25, 40);
    PixelColors sequential, threaded;
    LicColoring(one, a, sequential);
    LicColoring(all, b, threaded);
    ASSERT_EQ(sequential.size(), 3u * 300 * 200);
    ASSERT_EQ(threaded.size(), sequential.size());
    EXPECT_EQ(std::memcmp(sequential.data(), threaded.data(), sequential.size() * sizeof(float)), 0);
}

}  // namespace
