/*
 * Checks the routines that turn a vector field, or a scalar vorticity field, into one RGB triple
 * per viewport pixel, together with the hue and angle helpers, the contour segments and the
 * splitting of rows over threads. Most tests fill a small field from a formula, wrap it with a
 * viewport and a visible region in a DisplayInput, call a routine and compare pixels with colours
 * worked out by hand or by a slower reference. A DisplayInput refers to its fields by pointer, so
 * they must outlive it. Vorticity modes need in.vorticity set before the call, and SetCurrentFrame
 * selects the frame that is drawn.
 */
#include "DisplayModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "Lic.h"

namespace {

// Over this box, node (i, j) of an n x n field lies at (i / (n - 1), j / (n - 1)), which makes it
// easy to place pixels exactly on nodes.
constexpr DomainRect kUnitBox{0.0f, 0.0f, 1.0f, 1.0f};
// Absolute, for each channel: about 84 float steps near 1, yet far below 1 / 255, one step of an
// 8-bit colour.
constexpr float kTolerance = 1e-5f;

// Every node gets v, so interpolation returns v wherever a pixel falls and the expected colour is
// the same over the whole viewport.
void FillUniform(CAmiraVectorField2D& field, Vec2 v, int n = 8) {
    FillSeries(field, n, n, 1, kUnitBox, 1.0f, [v](int, int, int) { return v; });
}

// Stores the address of field, so the field must live as long as the input. Whatever is not set
// here keeps DisplayInput's defaults; tests set the offset, colour angle, vorticity or thread
// count afterwards.
DisplayInput InputFor(const CAmiraVectorField2D& field, int vw, int vh, DomainRect visible = kUnitBox) {
    DisplayInput in;
    in.field = &field;
    in.vw = vw;
    in.vh = vh;
    in.visible = visible;
    return in;
}

// pixel counts triples, not floats, and is row * width + column with row 0 at the bottom. In a 5 x
// 5 picture the centre is pixel 2 * 5 + 2 = 12 and occupies floats 36 to 38.
Rgb ColorAt(const PixelColors& rgb, std::size_t pixel) {
    return {rgb[3 * pixel], rgb[3 * pixel + 1], rgb[3 * pixel + 2]};
}

// A NaN channel fails as well, because its difference from the expected value is not within any
// tolerance.
void ExpectColor(Rgb actual, Rgb expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, kTolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, kTolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, kTolerance) << what;
}

// An empty buffer counts as finite, so this says nothing about whether the routine wrote the right
// number of pixels.
bool AllFinite(const PixelColors& rgb) {
    for (float v : rgb)
        if (!std::isfinite(v)) return false;
    return true;
}

// A 2 x 2 (or larger) scalar field over the unit box with the given values, x fastest.
CScalarField2D ScalarGrid(int nx, int ny, const std::vector<float>& values, DomainRect box = kUnitBox) {
    CScalarField2D f(box, nx, ny);
    std::copy(values.begin(), values.end(), f.Values());
    // Both iterators are dereferenced below, so values must not be empty, and it must hold nx * ny
    // numbers to fill the grid. Neither may it contain NaN, which has no place in the ordering
    // that minmax_element relies on.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    f.SetRange(*lo, *hi);
    return f;
}

// The double gyre at t = 0 on a small grid: curved flow with every direction and speed.
void FillGyre(CAmiraVectorField2D& field, int nx = 48, int ny = 24) {
    const DomainRect box{0.0f, 0.0f, 2.0f, 1.0f};
    FillSeries(field, nx, ny, 2, box, 1.0f, [nx, ny](int i, int j, int k) {
        const double x = 2.0 * i / (nx - 1), y = static_cast<double>(j) / (ny - 1);
        // The amplitude is 0.1 in frame 0 and 0.15 in frame 1, so speeds differ by half and a test
        // on frame 1 notices a routine that reads frame 0. The highest speed, pi * 0.15 or about
        // 0.47, stays below 1, where DirectionColoring stops getting brighter.
        const double pi = 3.14159265358979323846, a = 0.1 + 0.05 * k;
        return Vec2{static_cast<float>(-pi * a * std::sin(pi * x) * std::cos(pi * y)),
                    static_cast<float>(pi * a * std::cos(pi * x) * std::sin(pi * y))};
    });
}

// ---------------------------------------------------------------------------------------------

TEST(HsvToRgb, ConvertsTheSixSectors) {
    struct Case {
        float h, s, v;
        Rgb expected;
    };
    // Two cases worked through: hue 270 is halfway from blue (240) to magenta (300), so at value
    // 0.5 red has risen to 0.25 while blue stays at 0.5. Hue 30 at saturation 0.5 has its lowest
    // channel at 1 - 0.5 = 0.5, and green lies halfway between that and 1, at 0.75.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},    {60.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.0f}},
        {90.0f, 1.0f, 1.0f, {0.5f, 1.0f, 0.0f}},   {120.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f}},
        {180.0f, 1.0f, 1.0f, {0.0f, 1.0f, 1.0f}},  {240.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},
        {270.0f, 1.0f, 0.5f, {0.25f, 0.0f, 0.5f}}, {300.0f, 1.0f, 1.0f, {1.0f, 0.0f, 1.0f}},
        {330.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.5f}},  {30.0f, 0.5f, 1.0f, {1.0f, 0.75f, 0.5f}},
        // No saturation (or NaN) is grey at the value, whatever the hue.
        {200.0f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f}},  {200.0f, std::nanf(""), 0.7f, {0.7f, 0.7f, 0.7f}},
        // Hue 360 is hue 0: red, not the magenta a sixth sector would give.
        {360.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ExpectColor(HsvToRgb(c.h, c.s, c.v), c.expected, "hue " + std::to_string(c.h));
    }
}

TEST(HsvToRgb, NonFiniteHueGivesAFiniteColour) {
    // 1e30 is finite but far outside the range of int, where converting a float to int is
    // undefined. No particular colour is asked for, only finite channels.
    for (float hue : {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f}) {
        const Rgb c = HsvToRgb(hue, 1.0f, 1.0f);
        EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << hue;
    }
}

TEST(WrapHue, TakesOnlyHuesAbove360Modulo360) {
    // 480 becomes 120 and 720.5 becomes 0.5, but exactly 360 stays 360: the limit itself is not
    // wrapped. HsvToRgb draws 360 as red, the same as 0, so the colour does not suffer.
    const float cases[][2] = {{480.0f, 120.0f}, {360.0f, 360.0f}, {720.5f, 0.5f}, {100.0f, 100.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(WrapHue(c[0]), c[1]) << c[0];
}

TEST(ArcCosDegrees, AgreesWithTheLibraryWithinATenThousandthOfADegree) {
    double worst = 0.0;
    // 400001 cosines from -1 to 1 in steps of 5e-6, both ends included.
    for (int k = -200000; k <= 200000; ++k) {
        const float c = static_cast<float>(k) / 200000.0f;
        // The reference starts from the rounded float c, not from k / 200000. Near the ends the
        // arccosine is so steep that the rounding of c alone would show up as an error in the
        // angle.
        const double exact = std::acos(static_cast<double>(c)) * 180.0 / 3.14159265358979323846;
        worst = std::max(worst, std::fabs(ArcCosDegrees(c) - exact));
    }
    // Floats just below 180 are about 1.5e-5 apart, so the bound leaves room for rounding the
    // result but not for a coarse approximation.
    EXPECT_LT(worst, 1e-4);
    EXPECT_EQ(ArcCosDegrees(1.0f), 0.0f);
    EXPECT_NEAR(ArcCosDegrees(0.0f), 90.0f, 1e-5f);
    EXPECT_NEAR(ArcCosDegrees(-1.0f), 180.0f, 1e-5f);
    // Just past the ends (rounding of u / |v|), and 0 / 0.
    EXPECT_EQ(ArcCosDegrees(1.0000001f), 0.0f);
    EXPECT_NEAR(ArcCosDegrees(-1.0000001f), 180.0f, 1e-5f);
    EXPECT_EQ(ArcCosDegrees(std::nanf("")), 0.0f);
}

TEST(PixelPosition, DividesByTheViewportSizeLessOne) {
    CAmiraVectorField2D field;
    FillUniform(field, {1.0f, 0.0f});
    DisplayInput in = InputFor(field, 5, 3, {1.0f, 2.0f, 3.0f, 4.0f});
    in.vx = 30;
    in.vy = 20;
    // Pixel coordinates are those of the window, so the viewport's offset (30, 20) is taken off
    // first. The steps are 2 / (5 - 1) = 0.5 across and 2 / (3 - 1) = 1 up: pixel (31, 21) lands
    // on (1.5, 3), and the first and last pixels lie exactly on the region's edges.
    const Vec2 first = PixelPosition(in, 30, 20), last = PixelPosition(in, 34, 22), mid = PixelPosition(in, 31, 21);
    EXPECT_FLOAT_EQ(first.x, 1.0f);
    EXPECT_FLOAT_EQ(first.y, 2.0f);
    EXPECT_FLOAT_EQ(last.x, 3.0f);
    EXPECT_FLOAT_EQ(last.y, 4.0f);
    EXPECT_FLOAT_EQ(mid.x, 1.5f);
    EXPECT_FLOAT_EQ(mid.y, 3.0f);
    // One pixel across sits on the region's lower edge instead of dividing by zero.
    in.vw = 1;
    EXPECT_FLOAT_EQ(PixelPosition(in, 30, 20).x, 1.0f);
    // Without a field every position is the origin.
    in.field = nullptr;
    EXPECT_EQ(PixelPosition(in, 34, 22), (Vec2{0.0f, 0.0f}));
}

TEST(DisplayModeNames, ListsTheModesInTableOrder) {
    const std::vector<std::string> expected{"None",          "Vector color coding", "Vector magnitude",
                                            "Vorticity",     "Derivatives in X",    "Derivatives in Y",
                                            "Iso contours", "LIC",                 "FTLE"};
    EXPECT_EQ(DisplayModeNames(), expected);
    // DM_COUNT has to follow the last mode. A mode added without a name, or a name without a mode,
    // shows up here.
    EXPECT_EQ(DisplayModeNames().size(), static_cast<std::size_t>(DM_COUNT));
    EXPECT_EQ(DisplayModeNames()[DM_LIC], "LIC");
    // Appended after LIC: the stored indices of the older modes keep their meaning.
    EXPECT_EQ(DM_LIC, 7);
    EXPECT_EQ(DM_FTLE, 8);
    EXPECT_EQ(DisplayModeNames()[DM_FTLE], "FTLE");
    EXPECT_EQ(DisplayModeNames()[DM_DIRECTION], "Vector color coding");
}

// ---------------------------------------------------------------------------------------------
// Direction colouring.

TEST(DirectionColoring, UniformFlowsGiveTheirHues) {
    struct Case {
        Vec2 v;
        int angle;
        Rgb expected;
    };
    // The hue is the angle between v and the x axis plus the colour angle, and the value is the
    // length, at most 1. The arccosine does not see the sign of y, so (0, 1) and (0, -1) share hue
    // 90. (-1, 0) at angle 300 gives 180 + 300 = 480, wrapped to 120, which is green. Length 3 is
    // as bright as length 1, and length 0.5 gives half-bright red.
    const Case cases[] = {
        {{1.0f, 0.0f}, 0, {1.0f, 0.0f, 0.0f}},     {{3.0f, 0.0f}, 0, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f}, 0, {0.5f, 1.0f, 0.0f}},     {{0.0f, -1.0f}, 0, {0.5f, 1.0f, 0.0f}},
        {{-1.0f, 0.0f}, 0, {0.0f, 1.0f, 1.0f}},    {{-1.0f, 0.0f}, 300, {0.0f, 1.0f, 0.0f}},
        {{0.5f, 0.0f}, 0, {0.5f, 0.0f, 0.0f}},     {{1.0f, 0.0f}, 360, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f}, 0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CAmiraVectorField2D field;
        FillUniform(field, c.v);
        DisplayInput in = InputFor(field, 7, 5);
        in.colorAngle = c.angle;
        PixelColors rgb;
        DirectionColoring(in, rgb);
        ASSERT_EQ(rgb.size(), 3u * 7 * 5);
        for (std::size_t p = 0; p < 35; ++p) {
            ExpectColor(ColorAt(rgb, p), c.expected,
                        "(" + std::to_string(c.v.x) + ", " + std::to_string(c.v.y) + ") angle " + std::to_string(c.angle));
        }
    }
}

// The colours run row by row from the bottom row, left to right: the red of u = x grows along a
// row, that of u = y from row to row.
TEST(DirectionColoring, FillsRowsFromTheBottom) {
    const int vw = 4, vh = 3;
    for (bool alongX : {true, false}) {
        CAmiraVectorField2D field;
        FillSeries(field, 5, 5, 1, kUnitBox, 1.0f, [alongX](int i, int j, int) {
            // The flow never points left or up, so the hue is 0 and the red channel is the speed
            // itself. Speeds rise linearly from 0 to 1 over the box, so interpolation gives c /
            // (vw - 1) although 4 pixels do not fall on the 5 nodes.
            return Vec2{static_cast<float>(alongX ? i : j) / 4.0f, 0.0f};
        });
        PixelColors rgb;
        DirectionColoring(InputFor(field, vw, vh), rgb);
        for (int r = 0; r < vh; ++r) {
            for (int c = 0; c < vw; ++c) {
                const float expected = alongX ? static_cast<float>(c) / static_cast<float>(vw - 1)
                                             : static_cast<float>(r) / static_cast<float>(vh - 1);
                EXPECT_NEAR(rgb[3 * (r * vw + c)], expected, kTolerance) << "column " << c << " row " << r;
            }
        }
    }
}

TEST(DirectionColoring, SamplesTheCurrentFrameAsGetVectorAtDoes) {
    CAmiraVectorField2D field;
    FillGyre(field);
    field.SetCurrentFrame(1);
    // The region is inset from the box and the pixel counts do not match the 48 x 24 nodes, so
    // pixels generally fall between nodes and the interpolation itself is compared.
    DisplayInput in = InputFor(field, 37, 23, {0.1f, 0.05f, 1.9f, 0.93f});
    in.colorAngle = 40;
    PixelColors rgb;
    DirectionColoring(in, rgb);
    for (int r = 0; r < in.vh; r += 5) {
        for (int c = 0; c < in.vw; c += 6) {
            const Vec2 v = field.GetVectorAt(PixelPosition(in, c, r));
            const float m = std::hypot(v.x, v.y);
            // 0.31830987 is 1 / pi, so this is the angle in degrees plus the colour angle 40. It
            // uses std::acos, so the routine is checked against the library.
            const float hue = WrapHue(std::acos(v.x / m) * 180.0f * 0.31830987f + 40.0f);
            ExpectColor(ColorAt(rgb, static_cast<std::size_t>(r * in.vw + c)), HsvToRgb(hue, 1.0f, std::min(m, 1.0f)),
                        "pixel " + std::to_string(c) + ", " + std::to_string(r));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Magnitude colouring.

TEST(MagnitudeColoring, ScalesByTheStrongestVisiblePixel) {
    // u grows with x up to 2 at the right edge; only x <= 0.5 is in view, where u reaches 1.
    CAmiraVectorField2D field;
    FillSeries(field, 9, 3, 1, kUnitBox, 1.0f, [](int i, int, int) { return Vec2{static_cast<float>(i) / 4.0f, 0.0f}; });
    const int vw = 5, vh = 3;
    PixelColors rgb;
    MagnitudeColoring(InputFor(field, vw, vh, {0.0f, 0.0f, 0.5f, 1.0f}), rgb);
    // The last column lies at x = 0.5, where u = 1 is the largest speed in view: strength 1 gives
    // full saturation and value at hue acos(1) + 90 = 90. Scaled by the whole field's maximum 2,
    // it would come out at half strength.
    for (int r = 0; r < vh; ++r) {
        ExpectColor(ColorAt(rgb, r * vw + vw - 1), {0.5f, 1.0f, 0.0f}, "strongest, row " + std::to_string(r));
        ExpectColor(ColorAt(rgb, r * vw), {0.0f, 0.0f, 0.0f}, "zero vector, row " + std::to_string(r));
    }
    // Half the strongest: x = 0.5 is saturation and value, hue acos(0.5) + 90 = 150.
    ExpectColor(ColorAt(rgb, 2), HsvToRgb(150.0f, 0.5f, 0.5f), "half strength");
}

TEST(MagnitudeColoring, NoFlowInViewIsBlackNotNaN) {
    CAmiraVectorField2D field;
    FillUniform(field, {0.0f, 0.0f});
    PixelColors rgb;
    MagnitudeColoring(InputFor(field, 6, 4), rgb);
    ASSERT_EQ(rgb.size(), 3u * 24);
    // The largest speed in view is 0 here, and a plain division by it would give 0 / 0. The
    // comparison is exact because black has to be true zeros.
    for (float v : rgb) EXPECT_EQ(v, 0.0f);
}

TEST(MagnitudeAndDirection, NaNVectorsAreBlack) {
    // The middle node is NaN; every cell touches it, so only the far corner (node (2, 2) alone) has
    // a finite vector. The rest must come out black and finite.
    CAmiraVectorField2D field;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FillSeries(field, 3, 3, 1, kUnitBox, 1.0f,
               [nan](int i, int j, int) { return i == 1 && j == 1 ? Vec2{nan, nan} : Vec2{1.0f, 0.0f}; });
    using Routine = void (*)(const DisplayInput&, PixelColors&);
    // 5 x 5 pixels over 3 x 3 nodes lie half a cell apart, so pixel 12 falls on the middle node
    // and pixel 24 on node (2, 2).
    for (Routine routine : {Routine{DirectionColoring}, Routine{MagnitudeColoring}}) {
        PixelColors rgb;
        routine(InputFor(field, 5, 5), rgb);
        EXPECT_TRUE(AllFinite(rgb));
        ExpectColor(ColorAt(rgb, 2 * 5 + 2), {0.0f, 0.0f, 0.0f}, "the NaN node");
        // The same vector (1, 0) has hue 0 by direction but hue 90 by magnitude, as the strongest
        // in view. The second also shows that the NaN did not become the scale.
        ExpectColor(ColorAt(rgb, 24), routine == DirectionColoring ? Rgb{1.0f, 0.0f, 0.0f} : Rgb{0.5f, 1.0f, 0.0f},
                    "a corner far from it");
    }
}

TEST(DisplayRoutines, NodesThatAreNotFiniteAreBlackInEveryVectorMode) {
    // The middle node of a 3 x 3 uniform flow holds no data; its pixel is black, every colour finite,
    // and the far corner keeps the colour of the flow: the scales are taken over finite values.
    using Routine = void (*)(const DisplayInput&, PixelColors&);
    // cornerColoured is false for the derivative modes: the one cell at that corner also has the
    // bad node as a corner, so a difference across the cell may involve it and no colour is fixed.
    struct Mode {
        const char* name;
        Routine routine;
        bool cornerColoured;
        Rgb corner;
    };
    const Mode modes[] = {
        {"direction", DirectionColoring, true, {1.0f, 0.0f, 0.0f}},
        {"magnitude", MagnitudeColoring, true, {0.5f, 1.0f, 0.0f}},
        {"derivative x", XDerivativeColoring, false, {}},
        {"derivative y", YDerivativeColoring, false, {}},
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A single bad component must be enough: NaN or infinity in x beside a finite y, and negative
    // infinity in y beside a finite x.
    for (const Vec2 bad : {Vec2{std::nanf(""), 0.0f}, Vec2{inf, 0.0f}, Vec2{1.0f, -inf}}) {
        CAmiraVectorField2D field;
        FillSeries(field, 3, 3, 1, kUnitBox, 1.0f,
                   [bad](int i, int j, int) { return i == 1 && j == 1 ? bad : Vec2{1.0f, 0.0f}; });
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(mode.name) + " with " + std::to_string(bad.x) + ", " + std::to_string(bad.y));
            PixelColors rgb;
            mode.routine(InputFor(field, 5, 5), rgb);
            ASSERT_EQ(rgb.size(), 3u * 25);
            EXPECT_TRUE(AllFinite(rgb));
            ExpectColor(ColorAt(rgb, 2 * 5 + 2), {0.0f, 0.0f, 0.0f}, "the node without data");
            if (mode.cornerColoured) ExpectColor(ColorAt(rgb, 24), mode.corner, "a corner far from it");
        }
    }
}

TEST(MagnitudeColoring, AFiniteNodeBeyondTheFloatSquareRangeIsTheStrongest) {
    // 1e20 squared overflows a float; the length is taken in double.
    CAmiraVectorField2D field;
    FillSeries(field, 3, 3, 1, kUnitBox, 1.0f,
               [](int i, int j, int) { return i == 2 && j == 2 ? Vec2{1e20f, 1e20f} : Vec2{1.0f, 0.0f}; });
    PixelColors rgb;
    MagnitudeColoring(InputFor(field, 3, 3), rgb);
    ExpectColor(ColorAt(rgb, 8), {0.5f, 1.0f, 0.0f}, "the huge node");
    // Next to a length of about 1.4e20, speed 1 has a strength near 7e-21: not exactly zero, but
    // black within the tolerance.
    ExpectColor(ColorAt(rgb, 0), {0.0f, 0.0f, 0.0f}, "weak flow beside it");
}

TEST(FiniteRange, SkipsValuesThatAreNotFinite) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{nan, 3e8f, -2.0f, inf, -inf};
    // The start values match none of the expected results, so they prove that both outputs are
    // written, also when no finite value is found and both become 0.
    double least = 1.0, greatest = 1.0;
    EXPECT_TRUE(FiniteRange(values.data(), values.size(), &least, &greatest));
    EXPECT_EQ(least, -2.0);
    // Exact in spite of the float input: 3e8 is a multiple of 32, the spacing of floats of that
    // size, so float and double hold the same number.
    EXPECT_EQ(greatest, 3e8);
    const std::vector<float> none{nan, inf};
    EXPECT_FALSE(FiniteRange(none.data(), none.size(), &least, &greatest));
    EXPECT_EQ(least, 0.0);
    EXPECT_EQ(greatest, 0.0);
    CScalarField2D w(kUnitBox, 5, 1);
    std::copy(values.begin(), values.end(), w.Values());
    // The field's own range follows the same rule, although NaN and both infinities were copied
    // into its nodes.
    RecordFiniteRange(w);
    EXPECT_EQ(w.GetMinValue(), -2.0f);
    EXPECT_EQ(w.GetMaxValue(), 3e8f);
}

TEST(LicColoring, PixelsWhereTheFieldHasNoDataAreBlack) {
    CAmiraVectorField2D field;
    FillSeries(field, 9, 9, 1, kUnitBox, 1.0f, [](int i, int j, int) {
        return i == 4 && j == 4 ? Vec2{std::nanf(""), std::nanf("")} : Vec2{1.0f, 0.3f};
    });
    CLicState state;
    state.width = 16;
    state.height = 16;
    state.kernelHalfSize = 4;
    PixelColors rgb;
    // The texture settings come from state, not from the DisplayInput. With 9 x 9 pixels over 9 x
    // 9 nodes, pixel (4, 4) lies exactly on the node without data.
    LicColoring(InputFor(field, 9, 9), state, rgb);
    ASSERT_EQ(rgb.size(), 3u * 81);
    EXPECT_TRUE(AllFinite(rgb));
    ExpectColor(ColorAt(rgb, 4 * 9 + 4), {0.0f, 0.0f, 0.0f}, "the node without data");
    // Far from it the texture shows.
    EXPECT_GT(ColorAt(rgb, 0).r + ColorAt(rgb, 80).r, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Vorticity colouring.

TEST(VorticityColoring, ValuesThatAreNotFiniteAreBlackAndLeaveTheScaleAlone) {
    // The extremes are those of the finite values: 1 is half the maximum 2, hence black, whether the
    // recorded range was spoiled by an infinite node or never recorded.
    const float inf = std::numeric_limits<float>::infinity();
    CAmiraVectorField2D field;
    // The flow is zero everywhere, so any colour in the result must come from in.vorticity.
    FillUniform(field, {0.0f, 0.0f});
    for (const float bad : {inf, std::nanf(""), -inf}) {
        SCOPED_TRACE(bad);
        CScalarField2D w(kUnitBox, 4, 1);
        const float values[] = {0.0f, 2.0f, 1.0f, bad};
        std::copy(std::begin(values), std::end(values), w.Values());
        // Spoils the recorded range in three ways: +infinity gives (0, infinity), -infinity gives
        // (-infinity, NaN), and NaN fails both comparisons and gives (0, NaN). A routine that
        // trusted the recorded range would get the scale wrong.
        w.SetRange(bad < 0.0f ? bad : 0.0f, bad > 0.0f ? bad : std::nanf(""));
        DisplayInput in = InputFor(field, 4, 1);
        in.vorticity = &w;
        PixelColors rgb;
        VorticityColoring(in, rgb);
        EXPECT_TRUE(AllFinite(rgb));
        // 4 pixels over 4 nodes: pixel k shows value k of the array above.
        ExpectColor(ColorAt(rgb, 0), {1.0f, 1.0f, 1.0f}, "zero");
        ExpectColor(ColorAt(rgb, 2), {0.0f, 0.0f, 0.0f}, "half the finite maximum");
        ExpectColor(ColorAt(rgb, 3), {0.0f, 0.0f, 0.0f}, "no data");
    }
}

TEST(VorticityColoring, ZeroIsWhiteAndHalfTheExtremeBlack) {
    // Both rows are the same and 7 pixels fall on 7 nodes, so pixel k of the bottom row shows
    // value k.
    const CScalarField2D w = ScalarGrid(7, 2, {-4, -2, -1, 0, 1, 2, 4, -4, -2, -1, 0, 1, 2, 4});
    CAmiraVectorField2D field;
    FillUniform(field, {0.0f, 0.0f});
    DisplayInput in = InputFor(field, 7, 2);
    in.vorticity = &w;
    PixelColors rgb;
    // The expected colours follow from q, the value divided by the extreme of its own sign:
    // saturation is 2q and value 1 - 2q. So q = 0 is white, q = 1 / 2 is black, and at q = 1 / 4
    // both are 0.5, which leaves a hue to see.
    VorticityColoring(in, rgb);
    ExpectColor(ColorAt(rgb, 3), {1.0f, 1.0f, 1.0f}, "zero");
    ExpectColor(ColorAt(rgb, 5), {0.0f, 0.0f, 0.0f}, "max / 2");
    ExpectColor(ColorAt(rgb, 1), {0.0f, 0.0f, 0.0f}, "min / 2");
    // A quarter of the maximum has a hue between 90 and 180: green strongest, red weakest. A quarter
    // of the minimum lies between 0 and 90: red strongest, blue weakest.
    const Rgb plus = ColorAt(rgb, 4), minus = ColorAt(rgb, 2);
    EXPECT_GT(plus.g, plus.b);
    EXPECT_GT(plus.b, plus.r);
    EXPECT_GT(minus.r, minus.g);
    EXPECT_GT(minus.g, minus.b);
    // Beyond half the extreme the formula is stored as computed: value 1 - 2 = -1.
    EXPECT_NEAR(std::min({ColorAt(rgb, 6).r, ColorAt(rgb, 6).g, ColorAt(rgb, 6).b}), -1.0f, kTolerance);
}

TEST(VorticityColoring, ExtremesOfZeroGiveWhiteNotNaN) {
    // All values of one sign: the other extreme is 0, and all zero makes both 0.
    const std::vector<std::vector<float>> grids{{0, 0, 0, 0}, {0, 1, 2, 3}, {-3, -2, -1, 0}};
    CAmiraVectorField2D field;
    FillUniform(field, {0.0f, 0.0f});
    for (const auto& values : grids) {
        const CScalarField2D w = ScalarGrid(4, 1, values);
        DisplayInput in = InputFor(field, 4, 1);
        in.vorticity = &w;
        PixelColors rgb;
        VorticityColoring(in, rgb);
        EXPECT_TRUE(AllFinite(rgb));
        // The zero is the first node, except in the grid of negative values, where it is the last.
        const int zero = values[0] == 0.0f ? 0 : 3;
        ExpectColor(ColorAt(rgb, zero), {1.0f, 1.0f, 1.0f}, "zero node");
    }
}

TEST(VorticityColoring, SamplesTheVorticityFieldInItsOwnGrid) {
    // The vorticity covers [0, 2] x [0, 1] with nodes at x = 0, 1, 2; the view shows x in [1, 2].
    const CScalarField2D w = ScalarGrid(3, 2, {-4, 2, 4, -4, 2, 4}, {0.0f, 0.0f, 2.0f, 1.0f});
    CAmiraVectorField2D field;
    // The vector field has 4 x 4 nodes over the same box, against 3 x 2 for the vorticity. x = 1
    // is node 1 of the vorticity but 1.5 in the vector field's grid, so using the wrong grid would
    // give another value.
    FillSeries(field, 4, 4, 1, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f, [](int, int, int) { return Vec2{}; });
    DisplayInput in = InputFor(field, 3, 2, {1.0f, 0.0f, 2.0f, 1.0f});
    in.vorticity = &w;
    PixelColors rgb;
    VorticityColoring(in, rgb);
    ExpectColor(ColorAt(rgb, 0), {0.0f, 0.0f, 0.0f}, "x = 1: max / 2");
    // x = 1.5 is 3 = 0.75 max: saturation 1.5, value -0.5.
    const float hue = std::acos(0.75f) * 180.0f * 0.31830987f + 90.0f;
    // x = 1.5 lies halfway between the nodes with 2 and 4. The colour is compared as the formula
    // gives it, negative value included, without clamping to [0, 1].
    ExpectColor(ColorAt(rgb, 1), HsvToRgb(hue, 1.5f, -0.5f), "x = 1.5");
}

TEST(VorticityColoring, LeavesTheColoursWithoutAField) {
    CAmiraVectorField2D field;
    FillUniform(field, {1.0f, 0.0f});
    const DisplayInput in = InputFor(field, 2, 2);
    // 12 floats are exactly right for 2 x 2 pixels, so the size would not betray a write; the odd
    // value 0.25 does.
    PixelColors rgb(12, 0.25f);
    VorticityColoring(in, rgb);
    EXPECT_EQ(rgb, PixelColors(12, 0.25f));
    // A segment from before must survive when there is no vorticity. With vorticity, IsoContours
    // replaces the list, as a later test checks.
    std::vector<Segment> segments{{Vec2{}, Vec2{1.0f, 1.0f}}};
    IsoContours(in, rgb, segments);
    EXPECT_EQ(rgb, PixelColors(12, 0.25f));
    EXPECT_EQ(segments.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Derivative colouring.

TEST(DerivativeColoring, BrightnessIsTheLengthOfTheDerivative) {
    // u = 0.1 i, v = 0.05 i + 0.2 j: per cell du/dx = 0.1, dv/dx = 0.05, du/dy = 0, dv/dy = 0.2.
    CAmiraVectorField2D field;
    FillSeries(field, 11, 11, 1, kUnitBox, 1.0f,
               [](int i, int j, int) {
                   // Derivatives count per grid cell, not per unit of the domain. The nodes lie
                   // 0.1 apart, so in domain units du/dx would be 1 and the expected brightness
                   // ten times as large.
                   const float x = static_cast<float>(i), y = static_cast<float>(j);
                   return Vec2{0.1f * x, 0.05f * x + 0.2f * y};
               });
    const DisplayInput in = InputFor(field, 5, 4, {0.2f, 0.3f, 0.8f, 0.7f});
    PixelColors x, y;
    XDerivativeColoring(in, x);
    YDerivativeColoring(in, y);
    // The length of (0.1, 0.05), about 0.112. The x derivative is drawn at hue 90 and full
    // saturation, which gives (v / 2, v, 0). The y derivative (0, 0.2) is drawn at hue 0 and
    // saturation 0.5, which gives (0.2, 0.1, 0.1).
    const float vx = std::sqrt(0.1f * 0.1f + 0.05f * 0.05f);
    for (std::size_t p = 0; p < 20; ++p) {
        ExpectColor(ColorAt(x, p), {0.5f * vx, vx, 0.0f}, "x, pixel " + std::to_string(p));
        ExpectColor(ColorAt(y, p), {0.2f, 0.1f, 0.1f}, "y, pixel " + std::to_string(p));
    }
}

TEST(DerivativeColoring, FollowsGetJacobianOfTheCurrentFrame) {
    CAmiraVectorField2D field;
    FillGyre(field);
    field.SetCurrentFrame(1);
    DisplayInput in = InputFor(field, 41, 19, {0.0f, 0.0f, 2.0f, 1.0f});
    // This angle makes the hue for x wrap, 90 + 300 = 390 to 30, while y takes 300 as it stands.
    in.colorAngle = 300;
    PixelColors x, y;
    XDerivativeColoring(in, x);
    YDerivativeColoring(in, y);
    for (int r = 0; r < in.vh; r += 3) {
        for (int c = 0; c < in.vw; c += 4) {
            const Vec2 p = PixelPosition(in, c, r);
            // The reference for each sampled pixel, taken at the pixel's place in the domain and
            // in frame 1, which was selected above.
            const Jacobian2 j = field.GetJacobian(p.x, p.y);
            const std::size_t k = static_cast<std::size_t>(r * in.vw + c);
            ExpectColor(ColorAt(x, k), HsvToRgb(30.0f, 1.0f, std::hypot(j.dudx(), j.dvdx())), "x");
            ExpectColor(ColorAt(y, k), HsvToRgb(300.0f, 0.5f, std::hypot(j.dudy(), j.dvdy())), "y");
        }
    }
    // At colour angle 0 the derivative in y is always of the form (v, v / 2, v / 2).
    in.colorAngle = 0;
    YDerivativeColoring(in, y);
    for (std::size_t k = 0; k < y.size() / 3; ++k) {
        const Rgb c = ColorAt(y, k);
        EXPECT_NEAR(c.g, 0.5f * c.r, kTolerance);
        EXPECT_NEAR(c.b, 0.5f * c.r, kTolerance);
    }
}

// ---------------------------------------------------------------------------------------------
// Iso contours.

struct GridSegment {
    // Expected end points in domain coordinates, running from a to b.
    float ax, ay, bx, by;
};

// Order matters, both among the segments and between the two ends of each. The size is asserted
// before the loop indexes actual; on a mismatch only this helper returns and the calling test goes
// on.
void ExpectSegments(const std::vector<Segment>& actual, const std::vector<GridSegment>& expected,
                    const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_FLOAT_EQ(actual[k].a.x, expected[k].ax) << what << " segment " << k;
        EXPECT_FLOAT_EQ(actual[k].a.y, expected[k].ay) << what << " segment " << k;
        EXPECT_FLOAT_EQ(actual[k].b.x, expected[k].bx) << what << " segment " << k;
        EXPECT_FLOAT_EQ(actual[k].b.y, expected[k].by) << what << " segment " << k;
    }
}

TEST(IsoContourSegments, JoinsEdgeMidpointsByTheCaseTable) {
    // One cell over the unit box, so grid and domain coordinates agree. Corner bits: 1 (0, 0),
    // 2 (1, 0), 4 (1, 1), 8 (0, 1).
    const GridSegment B2L{0.5f, 0.0f, 0.0f, 0.5f}, B2R{0.5f, 0.0f, 1.0f, 0.5f}, L2R{0.0f, 0.5f, 1.0f, 0.5f},
        R2T{1.0f, 0.5f, 0.5f, 1.0f}, L2T{0.0f, 0.5f, 0.5f, 1.0f}, B2T{0.5f, 0.0f, 0.5f, 1.0f},
        L2B{0.0f, 0.5f, 0.5f, 0.0f}, T2R{0.5f, 1.0f, 1.0f, 0.5f};
    // Indexed by the case code. Codes 0 and 15 have no crossing. Codes 5 and 10 have two opposite
    // corners above and give two segments, each cutting off a corner that is below, so the high
    // corners stay joined. Elsewhere a code and its complement, such as 1 and 14, give the same
    // segment.
    const std::vector<GridSegment> expected[16] = {
        {},    {B2L}, {B2R}, {L2R},       {R2T}, {B2R, L2T}, {B2T}, {L2T},
        {L2T}, {B2T}, {L2B, T2R}, {R2T}, {L2R}, {B2R},      {B2L}, {},
    };
    for (int code = 0; code < 16; ++code) {
        auto bit = [code](int b) { return (code & b) != 0 ? 1.0f : 0.0f; };
        // ScalarGrid takes the values row by row from the bottom, so bit 8 for corner (0, 1) comes
        // before bit 4 for corner (1, 1). Code 6, for example, gives 0, 1, 0, 1.
        const CScalarField2D f = ScalarGrid(2, 2, {bit(1), bit(2), bit(8), bit(4)});
        ExpectSegments(IsoContourSegments(f, 0.5f), expected[code], "case " + std::to_string(code));
    }
}

TEST(IsoContourSegments, ValueAtTheThresholdCountsAsBelow) {
    // F(0,0) = 0.5, F(1,0) = 1, F(1,1) = 1, F(0,1) = 0.5: case 6 at threshold 0.5.
    const CScalarField2D f = ScalarGrid(2, 2, {0.5f, 1.0f, 0.5f, 1.0f});
    // If 0.5 counted as above, all four corners would be above and case 15 would give no segment
    // at all.
    ExpectSegments(IsoContourSegments(f, 0.5f), {{0.5f, 0.0f, 0.5f, 1.0f}}, "case 6");
    const CScalarField2D flat = ScalarGrid(2, 2, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(IsoContourSegments(flat, 0.5f).empty());
}

TEST(IsoContourSegments, SingleRowOrColumnGivesNone) {
    // A cell needs two nodes in each direction, so there is none here, although neighbouring
    // values lie on either side of the threshold.
    EXPECT_TRUE(IsoContourSegments(ScalarGrid(4, 1, {0, 1, 0, 1}), 0.5f).empty());
    EXPECT_TRUE(IsoContourSegments(ScalarGrid(1, 4, {0, 1, 0, 1}), 0.5f).empty());
}

TEST(IsoContourSegments, ConvertsGridToDomainWithTheFieldsBox) {
    // 3 x 3 nodes over [2, 6] x [1, 3]: cells are 2 wide and 1 high. Only node (2, 2) is above, so the
    // upper right cell is case 4 (R - T) and nothing else crosses.
    const CScalarField2D f = ScalarGrid(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {2.0f, 1.0f, 6.0f, 3.0f});
    // The cell covers [4, 6] x [2, 3]: the middle of its right edge is (6, 2.5) and that of its
    // top edge (5, 3).
    ExpectSegments(IsoContourSegments(f, 0.5f), {{6.0f, 2.5f, 5.0f, 3.0f}}, "upper right");
    // Cells are visited row by row from the bottom, left to right.
    const CScalarField2D g = ScalarGrid(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {2.0f, 1.0f, 6.0f, 3.0f});
    const std::vector<Segment> s = IsoContourSegments(g, 0.5f);
    // The one high node is a different corner of each of the four cells, so every cell gives one
    // segment, and together they form a closed diamond around it.
    ASSERT_EQ(s.size(), 4u);
    ExpectSegments(s, {{4.0f, 1.5f, 3.0f, 2.0f},   // cell (0, 0), case 4: R - T
                       {4.0f, 1.5f, 5.0f, 2.0f},   // cell (1, 0), case 8: L - T
                       {3.0f, 2.0f, 4.0f, 2.5f},   // cell (0, 1), case 2: B - R
                       {5.0f, 2.0f, 4.0f, 2.5f}},  // cell (1, 1), case 1: B - L
                   "centre node");
}

TEST(IsoContours, ColoursLikeVorticityAndAddsLinesInTheInputColour) {
    const CScalarField2D w = ScalarGrid(2, 2, {0.0f, 1.0f, 0.0f, 1.0f});
    CAmiraVectorField2D field;
    FillUniform(field, {0.0f, 0.0f});
    DisplayInput in = InputFor(field, 4, 3);
    in.vorticity = &w;
    in.isoValue = 0.5f;
    in.color = {0.2f, 0.4f, 0.6f, 1.0f};
    std::vector<Segment> segments{{Vec2{}, Vec2{}}};
    PixelColors iso, vorticity;
    // The contour follows the nodes of the vorticity, not the pixels: 2 x 2 nodes make one cell
    // and one segment, though the viewport has 4 x 3 pixels.
    IsoContours(in, iso, segments);
    VorticityColoring(in, vorticity);
    EXPECT_EQ(iso, vorticity);
    ASSERT_EQ(segments.size(), 1u);  // the old one is gone
    EXPECT_EQ(segments[0].a, (Vec2{0.5f, 0.0f}));
    EXPECT_EQ(segments[0].b, (Vec2{0.5f, 1.0f}));
    // The view draws them in its current colour (the render-view test sees them in blue).
}

// ---------------------------------------------------------------------------------------------
// Threads and degenerate input.

TEST(ForEachRowRange, VisitsEveryRowOnce) {
    // A count of 0 must still get all rows done, and 64 checks that many small ranges neither
    // overlap nor leave gaps.
    for (unsigned threads : {0u, 1u, 3u, 64u}) {
        std::vector<int> visits(1000, 0);
        ForEachRowRange(1000, 1000, threads, [&](int first, int end) {
            // The range is half-open, so end belongs to the next one. The plain int counters need
            // no lock as long as each row is handed out once, which is the rule under test.
            for (int r = first; r < end; ++r) ++visits[r];
        });
        EXPECT_EQ(visits, std::vector<int>(1000, 1)) << threads << " threads";
    }
}

TEST(DisplayRoutines, ThreadsGiveTheSameBytesAsOneThread) {
    CAmiraVectorField2D field;
    FillGyre(field);
    auto w = field.GetFrameVorticityField(false, 0.0f);
    w->Smooth();
    // 301 rows do not divide evenly by 3, so three ranges cannot all have the same length.
    DisplayInput in = InputFor(field, 401, 301, {0.1f, 0.0f, 1.7f, 0.9f});
    in.vx = 30;
    in.vy = 30;
    in.colorAngle = 77;
    // Only the raw pointer is stored, so w must stay alive until the last routine has run.
    in.vorticity = w.get();
    in.isoValue = 0.1f;
    using Routine = std::function<void(const DisplayInput&, PixelColors&)>;
    // IsoContours takes a third argument for its segments, so a lambda adapts it to the common
    // signature; that is why this table holds std::function and not plain function pointers.
    const std::vector<std::pair<const char*, Routine>> routines{
        {"direction", DirectionColoring}, {"magnitude", MagnitudeColoring}, {"vorticity", VorticityColoring},
        {"x", XDerivativeColoring},       {"y", YDerivativeColoring},
        {"iso", [](const DisplayInput& i, PixelColors& c) {
             std::vector<Segment> s;
             IsoContours(i, c, s);
         }}};
    for (const auto& [name, routine] : routines) {
        DisplayInput one = in;
        one.threads = 1;
        PixelColors sequential, threaded, three;
        routine(one, sequential);
        // Here the thread count is DisplayInput's default, so the run covers the setting that a
        // caller gets without choosing one.
        routine(in, threaded);
        DisplayInput some = in;
        some.threads = 3;
        routine(some, three);
        ASSERT_EQ(sequential.size(), 3u * 401 * 301) << name;
        ASSERT_EQ(threaded.size(), sequential.size()) << name;
        // Comparing bytes is stricter than comparing floats, as it tells -0 from +0. A scale taken
        // over the whole picture, like the strongest speed, must therefore not depend on how the
        // rows were split.
        EXPECT_EQ(std::memcmp(sequential.data(), threaded.data(), sequential.size() * sizeof(float)), 0) << name;
        EXPECT_EQ(std::memcmp(sequential.data(), three.data(), sequential.size() * sizeof(float)), 0) << name;
    }
}

TEST(DisplayRoutines, WithoutAFieldOrViewportTheColoursStay) {
    CAmiraVectorField2D field;
    FillUniform(field, {1.0f, 0.0f});
    using Routine = void (*)(const DisplayInput&, PixelColors&);
    for (Routine routine : {Routine{DirectionColoring}, Routine{MagnitudeColoring}, Routine{XDerivativeColoring},
                            Routine{YDerivativeColoring}}) {
        // One input has a proper viewport but no field, the other a field but a width of 0. Either
        // lack alone must stop the routine.
        DisplayInput none = InputFor(field, 3, 3);
        none.field = nullptr;
        DisplayInput empty = InputFor(field, 0, 3);
        for (const DisplayInput& in : {none, empty}) {
            // 6 floats fit neither input, as 3 x 3 pixels need 27 and 0 x 3 need none. A routine
            // that resized the buffer before giving up would be caught.
            PixelColors rgb(6, 0.5f);
            routine(in, rgb);
            EXPECT_EQ(rgb, PixelColors(6, 0.5f));
        }
    }
}

TEST(DisplayRoutines, OnePixelWideViewportHasNoNaN) {
    CAmiraVectorField2D field;
    FillGyre(field, 16, 8);
    // With one pixel each way, the divisors vw - 1 and vh - 1 are both 0. The region lies inside
    // the gyre, away from the edges of the box, so a NaN could come only from the pixel's position
    // or the colouring.
    DisplayInput in = InputFor(field, 1, 1, {0.5f, 0.25f, 1.5f, 0.75f});
    using Routine = void (*)(const DisplayInput&, PixelColors&);
    for (Routine routine : {Routine{DirectionColoring}, Routine{MagnitudeColoring}, Routine{XDerivativeColoring},
                            Routine{YDerivativeColoring}}) {
        PixelColors rgb;
        routine(in, rgb);
        ASSERT_EQ(rgb.size(), 3u);
        EXPECT_TRUE(AllFinite(rgb));
    }
}

}  // namespace
