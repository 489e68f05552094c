/*
 * Checks how poly lines and speed lines turn points and parameters into drawable geometry, without
 * calling Draw. Points go through BuildBand, which gives two edge points per line point, and the
 * band's size goes to BandOpacities for one opacity per pair; with droplets, DropletGroups cuts
 * the line into chains and DropletDiscs places the discs. The pass tests use callbacks to look at
 * the line while its halo and body passes run. Widths are in pixels but geometry is in domain
 * units, so the pixel size must be set before a band is built.
 */
#include <gtest/gtest.h>

#include "ObjectTestSupport.h"

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "PolyLine.h"
#include "SpeedLine.h"
#include "ViewMetrics.h"

namespace {

// Domain units per pixel. At 0.5 a width of 4 pixels is 2 units, so a forgotten conversion shows
// up as a wrong number, which it would not at 1.
constexpr float kPixel = 0.5f;
// The alpha of 0.5 lets a test tell an untouched colour from one that the halo pass has put back,
// whose alpha is 1.
const Color4 kBlue{0.1f, 0.2f, 0.9f, 0.5f};
const Color4 kHalo{0.9f, 0.8f, 0.7f, 1.0f};

// Pixel size is process-wide; every test here sets its own and puts the old one back.
class PolyLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old size must be read before it is overwritten. TearDown runs even when an ASSERT
        // ends the test early, so the next test still finds the old value.
        saved_ = GetPixelSize();
        SetPixelSize(kPixel);
    }
    void TearDown() override { SetPixelSize(saved_); }

private:
    float saved_ = 0.0f;
};

std::vector<Vec2> Straight(int n, float spacing = 1.0f) {
    std::vector<Vec2> points;
    for (int i = 0; i < n; ++i) points.push_back({static_cast<float>(i) * spacing, 0.0f});
    return points;
}

// The band width at line point i, in pixels.
float WidthAt(const std::vector<Vec2>& band, std::size_t i) {
    // Line point i owns the band points 2i and 2i + 1, one on each edge, so the band needs at
    // least 2i + 2 entries. Their distance is in domain units; dividing by kPixel gives pixels,
    // for example 2 / 0.5 = 4.
    const Vec2 a = band[2 * i], b = band[2 * i + 1];
    return std::hypot(a.x - b.x, a.y - b.y) / kPixel;
}


void ExpectNear(Vec2 actual, Vec2 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Equal sizes, plus each id of the first object being found in the second, make the two id sets
// equal, so one loop is enough. The ASSERT leaves just this helper, before a null pointer is read,
// and the calling test goes on.
void ExpectSameParams(const CDrawingObject& a, const CDrawingObject& b) {
    EXPECT_EQ(a.Params().Size(), b.Params().Size());
    for (const auto& [id, value] : a.Params()) {
        SCOPED_TRACE(testing::Message() << "param id " << id);
        const CParamValue* other = b.Params().Find(static_cast<ParamId>(id));
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(*other == value) << value.Text() << " vs " << other->Text();
    }
}

void ExpectBox(const RectF& box, float left, float top, float right, float bottom) {
    EXPECT_FLOAT_EQ(box.left, left);
    EXPECT_FLOAT_EQ(box.top, top);
    EXPECT_FLOAT_EQ(box.right, right);
    EXPECT_FLOAT_EQ(box.bottom, bottom);
}

}  // namespace

// --- creation ---------------------------------------------------------------------------------

TEST_F(PolyLineTest, StartsWithThePolyLineDefaults) {
    const CPolyLine line(kBlue, 3.0f);
    const CDrawingObjectParams& p = line.Params();
    EXPECT_EQ(line.GetType(), OT_POLY_LINE);
    EXPECT_FALSE(line.IsSolid());
    EXPECT_FALSE(line.IsSelected());
    EXPECT_EQ(line.GetThickness(), 3.0f);
    EXPECT_EQ(p.GetInt(ParamId::numDroplets), 1);
    EXPECT_EQ(p.GetInt(ParamId::growSteps), 0);
    EXPECT_EQ(p.GetInt(ParamId::transparentSteps), 0);
    ASSERT_NE(p.Find(ParamId::speedLineStyle), nullptr);
    EXPECT_EQ(p.Find(ParamId::speedLineStyle)->Kind(), VK_UINT);
    EXPECT_EQ(p.GetUInt(ParamId::speedLineStyle), 0u);
    EXPECT_EQ(p.GetFloat(ParamId::alpha), 1.0f);
    EXPECT_EQ(p.GetFloat(ParamId::alphaMin), 0.0f);
    EXPECT_EQ(p.Find(ParamId::thicknessMin), nullptr);
    EXPECT_EQ(p.GetColor(ParamId::color), kBlue);
    EXPECT_EQ(p.GetColor(ParamId::selectionColor), kBlue);
    EXPECT_TRUE(line.GetHaloFlag());
    EXPECT_EQ(p.GetColor(ParamId::haloColor), (Color4{1, 1, 1, 1}));
    EXPECT_TRUE(line.Points().empty());
    ExpectBox(line.GetBoundingBox(), 0, 0, 0, 0);
}

TEST_F(PolyLineTest, SpeedLineDefaultsFadeAtConstantWidth) {
    const CSpeedLine line(kBlue, 4.0f, 1.0f);
    const CDrawingObjectParams& p = line.Params();
    EXPECT_EQ(line.GetType(), OT_SPEED_LINE);
    ASSERT_NE(p.Find(ParamId::speedLineStyle), nullptr);
    EXPECT_EQ(p.Find(ParamId::speedLineStyle)->Kind(), VK_UINT);
    // Style 3 sets only the transparency part of the value, to decreasing; the thickness part is
    // 0, which means constant width.
    EXPECT_EQ(p.GetUInt(ParamId::speedLineStyle), 3u);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alphaMin), 0.01f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::thicknessMin), 0.04f);
    EXPECT_EQ(p.GetFloat(ParamId::alpha), 1.0f);
    EXPECT_EQ(p.GetInt(ParamId::transparentSteps), 0);
    EXPECT_EQ(p.GetInt(ParamId::growSteps), 0);
    EXPECT_FALSE(line.IsSolid());
    EXPECT_EQ(line.GetThickness(), 4.0f);
    EXPECT_EQ(p.GetInt(ParamId::numDroplets), 1);

    // Over n points: full width throughout, opacity 1 at the first point, then 0.99 / n less per quad.
    const int n = 8;
    CSpeedLine trail(kBlue, 4.0f, 1.0f);
    trail.SetPoints(Straight(n));
    const std::vector<Vec2> band = BuildBand(trail.Points(), trail.Params(), GetPixelSize());
    ASSERT_EQ(band.size(), 2u * n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(WidthAt(band, i), 4.0f, 1e-4f) << "point " << i;
    const std::vector<float> opacity = BandOpacities(band.size(), trail.Params());
    ASSERT_EQ(opacity.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(opacity[0], 1.0f);
    // The step is (1 - 0.01) / 8 = 0.12375, so the first quads have 1, 0.87625 and 0.7525. Eight
    // points give eight opacities but only seven quads; the loop stops there because the last
    // entry repeats the one before it.
    for (int q = 1; q < n - 1; ++q)
        EXPECT_NEAR(opacity[q - 1] - opacity[q], 0.99f / n, 1e-6f) << "quad " << q;
}

TEST_F(PolyLineTest, SpeedLineFromABag) {
    CDrawingObjectParams bag = Bag(OT_SPEED_LINE);
    bag.SetColor(ParamId::color, {0.1f, 0.2f, 0.3f, 1.0f});
    bag.SetFloat(ParamId::thickness, 5.0f);
    bag.SetFloat(ParamId::alpha, 0.6f);
    bag.SetFloat(ParamId::alphaMin, 0.1f);
    // 19 is 16 + 3, a thickness mode and a transparency mode in one number. It goes in as a signed
    // integer and must come out unsigned. The droplet count of 0 set next is raised to 1.
    bag.SetInt(ParamId::speedLineStyle, 19);
    bag.SetInt(ParamId::numDroplets, 0);
    const CSpeedLine line(bag);
    EXPECT_EQ(line.GetType(), OT_SPEED_LINE);
    EXPECT_EQ(line.Params().GetColor(ParamId::color), (Color4{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(line.GetThickness(), 5.0f);
    EXPECT_EQ(line.Params().GetFloat(ParamId::alpha), 0.6f);
    EXPECT_EQ(line.Params().GetFloat(ParamId::alphaMin), 0.1f);
    EXPECT_EQ(line.Params().Find(ParamId::speedLineStyle)->Kind(), VK_UINT);
    EXPECT_EQ(line.Params().GetUInt(ParamId::speedLineStyle), 19u);
    EXPECT_EQ(line.Params().GetInt(ParamId::numDroplets), 1);
    EXPECT_FALSE(line.IsSolid());

    // Only the type: black, two pixels, the poly-line defaults.
    const CSpeedLine bare(Bag(OT_SPEED_LINE));
    EXPECT_EQ(bare.Params().GetColor(ParamId::color), (Color4{0, 0, 0, 1}));
    EXPECT_EQ(bare.GetThickness(), 2.0f);
    // A line built from a bag starts at style 0, unlike the 3 that the colour constructor sets, so
    // it does not fade unless the bag asks for it.
    EXPECT_EQ(bare.Params().GetUInt(ParamId::speedLineStyle), 0u);

    // Without a type nothing is applied, but the object is still a speed line.
    CDrawingObjectParams untyped;
    untyped.SetFloat(ParamId::thickness, 7.0f);
    const CSpeedLine anonymous(untyped);
    EXPECT_EQ(anonymous.GetType(), OT_SPEED_LINE);
    EXPECT_EQ(anonymous.GetThickness(), 2.0f);
}

// --- band geometry ----------------------------------------------------------------------------

TEST_F(PolyLineTest, BandNeedsThreePoints) {
    const struct {
        int points;
        std::size_t bandPoints;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 6}, {4, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points");
        CPolyLine line(kBlue, 2.0f);
        line.SetPoints(Straight(c.points));
        const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
        EXPECT_EQ(band.size(), c.bandPoints);
        // A two-quad strip for three points: one opacity per pair.
        EXPECT_EQ(BandOpacities(band.size(), line.Params()).size(), c.bandPoints / 2);
    }
}

TEST_F(PolyLineTest, BandEdgesFollowTheNormalOfEachPoint) {
    // Ends use the neighbouring segment, inner points the central difference; the normal of (x, y)
    // is (y, -x) and the offset half the width (4 px = 2 units, so 1 unit each side).
    CPolyLine line(kBlue, 4.0f);
    line.SetPoints({{0, 0}, {2, 0}, {2, 2}});
    const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
    ASSERT_EQ(band.size(), 6u);
    const float s = std::sqrt(0.5f);
    // For the middle point the neighbours differ by (2, 2), direction (s, s), normal (s, -s), so
    // its edge points are (2 + s, -s) and (2 - s, s). The last segment runs along (0, 1) with
    // normal (1, 0), which gives (3, 2) and (1, 2). The edge on the normal's side comes first in
    // each pair.
    const Vec2 expected[] = {{0, -1}, {0, 1}, {2 + s, -s}, {2 - s, s}, {3, 2}, {1, 2}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(band[i], expected[i]);
    }
}

TEST_F(PolyLineTest, WidthRampsFollowTheThicknessMode) {
    const float T = 5.0f;
    const struct {
        // With growSteps 0 the ramp spans the whole line: 5 / 10 gives 0.5 per point, so an
        // increasing line ends at 4.5 instead of 5, and a decreasing one uses its second-last
        // width twice. With growSteps 4 and a minimum of 1 the step is (5 - 1) / 4 = 1: the width
        // climbs to 4, stays there, and takes the last step to 5 at the final point. A decreasing
        // ramp over three points sits at the end of the line, with 5 / 3 per point.
        const char* name;
        std::uint32_t style;
        float thicknessMin;
        int growSteps;
        std::vector<float> widths;  // pixels, per point of a 10-point line
    } cases[] = {
        {"constant", 0, 0, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"increasing over the line", 16, 0, 0, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f}},
        {"decreasing over the line", 48, 0, 0, {5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1.5f, 1, 1}},
        {"transparency bits do not matter", 16 | 3, 0, 0, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f}},
        {"unknown mode is constant", 32, 0, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"increasing over four points", 16, 1, 4, {1, 2, 3, 4, 4, 4, 4, 4, 4, 5}},
        // The short ramp steps past zero at the last point; the band stops at zero width.
        {"decreasing over three points", 48, 0, 3, {5, 5, 5, 5, 5, 5, 5 - 5.0f / 3, 5 - 10.0f / 3, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPolyLine line(kBlue, T);
        line.SetPoints(Straight(10));
        line.Params().SetUInt(ParamId::speedLineStyle, c.style);
        line.Params().SetFloat(ParamId::thicknessMin, c.thicknessMin);
        // Written straight into the parameter bag because SetParam refuses growSteps.
        line.Params().SetInt(ParamId::growSteps, c.growSteps);
        const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
        ASSERT_EQ(band.size(), 20u);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(WidthAt(band, i), c.widths[i], 1e-4f) << "point " << i;
    }
}

TEST_F(PolyLineTest, RepeatedPointsKeepTheBandFinite) {
    // Half width: 2 px * 0.5 * 0.5 = 0.5 units.
    const struct {
        // A point's direction is taken from its neighbours, and equal neighbours leave none. In
        // the turning-back row the middle point has (0, 0) on both sides and so uses the normal of
        // the first. The last point there runs in direction (-1, 0), which swaps its two edges
        // compared with the others.
        const char* name;
        std::vector<Vec2> points;
        std::vector<Vec2> band;
    } cases[] = {
        {"repeated first point borrows the next normal",
         {{0, 0}, {0, 0}, {1, 0}, {2, 0}},
         {{0, -0.5f}, {0, 0.5f}, {0, -0.5f}, {0, 0.5f}, {1, -0.5f}, {1, 0.5f}, {2, -0.5f}, {2, 0.5f}}},
        {"turning straight back borrows the previous normal",
         {{0, 0}, {1, 0}, {0, 0}},
         {{0, -0.5f}, {0, 0.5f}, {1, -0.5f}, {1, 0.5f}, {0, 0.5f}, {0, -0.5f}}},
        {"repeated last point borrows the previous normal",
         {{0, 0}, {1, 0}, {2, 0}, {2, 0}},
         {{0, -0.5f}, {0, 0.5f}, {1, -0.5f}, {1, 0.5f}, {2, -0.5f}, {2, 0.5f}, {2, -0.5f}, {2, 0.5f}}},
        {"no direction at all collapses onto the points",
         {{1, 1}, {1, 1}, {1, 1}},
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPolyLine line(kBlue, 2.0f);
        line.SetPoints(c.points);
        const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
        ASSERT_EQ(band.size(), c.band.size());
        for (std::size_t i = 0; i < band.size(); ++i) {
            SCOPED_TRACE(i);
            // Dividing by a length of zero would give NaN, so finiteness is checked on its own
            // before the values are compared.
            ASSERT_TRUE(std::isfinite(band[i].x) && std::isfinite(band[i].y));
            ExpectNear(band[i], c.band[i]);
        }
    }
}

// --- opacity ramp -----------------------------------------------------------------------------

TEST_F(PolyLineTest, OpacityRampsFollowTheTransparencyMode) {
    // alpha 0.8, alphaMin 0.2, six points: one opacity per pair, quad k drawn from pair k.
    const struct {
        // The step is 0.8 - 0.2 divided by the number of steps: 0.6 / 6 = 0.1 over the whole line,
        // or 0.6 / 2 = 0.3 with two transparent steps. The short increasing ramp starts at 0.2,
        // reaches 0.5 and holds there, short of 0.8. The short decreasing ramp holds 0.8 first,
        // then falls to 0.5 and 0.2. In the decreasing rows the last pair repeats its predecessor;
        // six pairs bound only five quads.
        const char* name;
        std::uint32_t style;
        int transparentSteps;
        std::vector<float> opacity;
    } cases[] = {
        {"constant", 0, 0, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}},
        {"unknown mode is constant", 2, 0, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}},
        {"thickness bits do not matter", 48, 0, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}},
        {"increasing over the line", 1, 0, {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}},
        {"decreasing over the line", 3, 0, {0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.4f}},
        {"decreasing over the last points", 3, 2, {0.8f, 0.8f, 0.8f, 0.5f, 0.2f, 0.2f}},
        {"increasing over the first points", 1, 2, {0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPolyLine line(kBlue, 2.0f);
        line.Params().SetUInt(ParamId::speedLineStyle, c.style);
        line.Params().SetFloat(ParamId::alpha, 0.8f);
        line.Params().SetFloat(ParamId::alphaMin, 0.2f);
        line.Params().SetInt(ParamId::transparentSteps, c.transparentSteps);
        const std::vector<float> opacity = BandOpacities(12, line.Params());
        ASSERT_EQ(opacity.size(), c.opacity.size());
        for (std::size_t k = 0; k < opacity.size(); ++k)
            EXPECT_NEAR(opacity[k], c.opacity[k], 1e-6f) << "pair " << k;
    }
    EXPECT_TRUE(BandOpacities(0, CPolyLine(kBlue, 2.0f).Params()).empty());
}

TEST_F(PolyLineTest, DecreasingAlphaMakesEveryQuadLessOpaque) {
    for (int n : {3, 7, 50}) {
        SCOPED_TRACE(testing::Message() << n << " points");
        CPolyLine line(kBlue, 2.0f);
        line.SetPoints(Straight(n));
        line.Params().SetUInt(ParamId::speedLineStyle, 3);
        line.Params().SetFloat(ParamId::alpha, 0.9f);
        line.Params().SetFloat(ParamId::alphaMin, 0.1f);
        const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
        const std::vector<float> opacity = BandOpacities(band.size(), line.Params());
        ASSERT_EQ(opacity.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(opacity[0], 0.9f);
        for (int q = 1; q < n - 1; ++q) EXPECT_LT(opacity[q], opacity[q - 1]) << "quad " << q;
        // The step divides by n, not by the number of quads, so the ramp stops above its minimum.
        // For three points it is 0.8 / 3 = 0.267, the opacities are 0.9, 0.633 and 0.633, and 0.1
        // is not reached.
        EXPECT_GT(opacity[n - 1], 0.1f);
    }
}

// --- droplets ---------------------------------------------------------------------------------

TEST_F(PolyLineTest, DropletGroupsCutTheLineIntoChains) {
    const struct {
        // Each group is a half-open range: its last index is the first one not drawn. With 40
        // points and 3 droplets the starts are 10 + 5 = 15 apart, at 0, 15 and 30, and the third
        // group is cut from 40 to 39. With 12 points and 4 droplets the gap is 0, so one group's
        // end is the next one's start, yet no point belongs to two groups. A single point leaves
        // only an empty range, and empty ranges are left out of the list.
        int points, droplets;
        std::vector<std::pair<int, int>> groups;
    } cases[] = {
        {40, 3, {{0, 10}, {15, 25}, {30, 39}}},  // seg 10, gap 5
        {40, 1, {{0, 39}}},                      // one chain covers all but the last point
        {40, 0, {{0, 39}}},                      // counts below one act as one
        {40, -2, {{0, 39}}},
        {10, 2, {{0, 3}, {6, 9}}},                  // seg 3, gap 3
        {12, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},  // seg 2, gap 0
        {5, 2, {{0, 1}, {2, 3}}},                   // seg 1, gap 1
        {0, 1, {}},
        {1, 1, {}},
        {2, 3, {}},         // seg 0: every group is empty
        {40, INT_MAX, {}},  // no overflow, no endless list of empty groups
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.droplets << " droplets");
        const std::vector<IndexRange> groups = DropletGroups(c.points, c.droplets);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].first, c.groups[g].first) << "group " << g;
            EXPECT_EQ(groups[g].last, c.groups[g].second) << "group " << g;
        }
    }
}

TEST_F(PolyLineTest, DropletDiscsGrowAlongTheChain) {
    const struct {
        const char* name;
        std::vector<Vec2> points;
        std::vector<int> indices;       // of the discs' centres
        std::vector<float> radiiSteps;  // radii in units of step = T ps / (n * 0.22222222)
    } cases[] = {
        // Candidates far apart: a disc on every eighth point, one and a half steps bigger each time.
        {"spread", Straight(20), {0, 8, 16}, {0, 1.5f, 3}},
        // Candidates too close for the radius are passed over while the radius keeps growing.
        {"dense", Straight(40, 0.01f), {0, 12, 32}, {0, 2, 5}},
        {"all in one place", std::vector<Vec2>(20, Vec2{3, 3}), {0}, {0}},
        {"single point", {{1, 2}}, {0}, {0}},
        {"no points", {}, {}, {}},
    };
    const float T = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Disc> discs = DropletDiscs(c.points, T, 1.0f);
        ASSERT_EQ(discs.size(), c.indices.size());
        // For the spread row this is 2 / (20 * 0.2222) = 0.45, so the radii are 0, 0.675 and 1.35.
        // The pixel size is the 1 passed in above, not the fixture's 0.5.
        const float step = T / (static_cast<float>(c.points.size()) * 0.22222222f);
        for (std::size_t d = 0; d < discs.size(); ++d) {
            SCOPED_TRACE(d);
            EXPECT_EQ(discs[d].center, c.points[c.indices[d]]);
            EXPECT_NEAR(discs[d].radius, c.radiiSteps[d] * step, 1e-5f);
        }
    }
    // Radii scale with the thickness in pixels.
    const std::vector<Disc> thin = DropletDiscs(Straight(20), 1.0f, 0.5f);
    const std::vector<Disc> thick = DropletDiscs(Straight(20), 4.0f, 0.5f);
    ASSERT_EQ(thin.size(), 3u);
    ASSERT_EQ(thick.size(), 3u);
    // The third disc is compared because the first has radius 0 in both lists and would match at
    // any ratio.
    EXPECT_NEAR(thick[2].radius, 4.0f * thin[2].radius, 1e-5f);
}

// --- halo and pass order ----------------------------------------------------------------------

namespace {
struct Pass {
    // A record of the line's state taken inside the callback, since the passes change thickness
    // and colour on the line itself and the halo's values are gone once ForEachBandPass returns.
    float thickness;
    Color4 color;
    float bandWidth;  // pixels, at the middle point
};
}  // namespace

TEST_F(PolyLineTest, BandHaloPassIsTwiceAsWideAndRestoresTheLine) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        CPolyLine line(kBlue, 3.0f);
        line.SetPoints(Straight(3));
        line.Params().SetColor(ParamId::haloColor, kHalo);
        line.SetSelected(selected);
        std::vector<Pass> passes;
        line.ForEachBandPass([&] {
            // Rebuilding the band inside the callback makes it pick up the thickness of the
            // current pass. Three points are the fewest that give a band, so the middle point,
            // index 1, can be measured.
            const std::vector<Vec2> band = BuildBand(line.Points(), line.Params(), GetPixelSize());
            passes.push_back({line.GetThickness(), line.GetDrawColor(), WidthAt(band, 1)});
        });
        // The halo comes first so that the narrower body is drawn on top and leaves a rim: 6
        // pixels under 3 shows 1.5 on each side.
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_EQ(passes[0].thickness, 6.0f);
        EXPECT_EQ(passes[0].color, kHalo);
        EXPECT_NEAR(passes[0].bandWidth, 6.0f, 1e-4f);
        EXPECT_EQ(passes[1].thickness, 3.0f);
        EXPECT_EQ(passes[1].color, (Color4{kBlue.r, kBlue.g, kBlue.b, 1.0f}));
        EXPECT_NEAR(passes[1].bandWidth, 3.0f, 1e-4f);
        // Restored through the setters: both colour ids, alpha 1.
        EXPECT_EQ(line.GetThickness(), 3.0f);
        EXPECT_EQ(line.Params().GetColor(ParamId::color), (Color4{kBlue.r, kBlue.g, kBlue.b, 1.0f}));
        EXPECT_EQ(line.Params().GetColor(ParamId::selectionColor), (Color4{kBlue.r, kBlue.g, kBlue.b, 1.0f}));
    }

    // Without a halo there is one pass and the colour is not put back through a setter, so the
    // alpha of 0.5 survives. The line has no points here, hence no band to measure, and the width
    // is entered as 0.
    CPolyLine plain(kBlue, 3.0f);
    plain.SetHaloFlag(false);
    std::vector<Pass> passes;
    plain.ForEachBandPass([&] { passes.push_back({plain.GetThickness(), plain.GetDrawColor(), 0.0f}); });
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].thickness, 3.0f);
    EXPECT_EQ(passes[0].color, kBlue);
    EXPECT_EQ(plain.Params().GetColor(ParamId::color), kBlue);
}

TEST_F(PolyLineTest, DropletPassesHandOverEachGroupsPointsAndColour) {
    CPolyLine line(kBlue, 3.0f);
    line.SetPoints(Straight(40));
    line.BoundingBoxFromPoints();
    line.Params().SetColor(ParamId::haloColor, kHalo);
    line.SetParam(ParamId::numDroplets, CParamValue::Int(3));

    struct Chain {
        const Vec2* data;  // where the handed-over points lie
        std::vector<Vec2> points;
        Color4 color;
        float thickness;  // of the line itself while the chain is drawn
        float firstDisc;  // radius of the first visible disc
    };
    std::vector<Chain> chains;
    line.ForEachDropletPass([&](std::span<const Vec2> points, const Color4& color) {
        // The discs are computed while the callback runs, because the line's thickness is doubled
        // only for the halo pass. The first disc has radius 0, so the second is the first that
        // shows.
        const std::vector<Disc> discs = DropletDiscs(points, line.GetThickness(), GetPixelSize());
        chains.push_back({points.data(),
                          {points.begin(), points.end()},
                          color,
                          line.GetThickness(),
                          discs.size() > 1 ? discs[1].radius : 0.0f});
    });

    const int firsts[] = {0, 15, 30}, lasts[] = {10, 25, 39};
    const Color4 opaque{kBlue.r, kBlue.g, kBlue.b, 1.0f};
    // Three groups times two passes, halo and body in turn for each group, so group g fills
    // entries 2g and 2g + 1.
    ASSERT_EQ(chains.size(), 6u);
    for (std::size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(testing::Message() << "group " << g);
        const Chain& halo = chains[2 * g];
        const Chain& body = chains[2 * g + 1];
        const std::vector<Vec2> expected(line.Points().begin() + firsts[g], line.Points().begin() + lasts[g]);
        for (const Chain* c : {&halo, &body}) {
            // A view into the line's own points, not a copy.
            EXPECT_EQ(c->data, line.Points().data() + firsts[g]);
            EXPECT_EQ(c->points, expected);
        }
        EXPECT_EQ(halo.color, kHalo);
        EXPECT_EQ(halo.thickness, 6.0f);
        // With the halo on, the body is handed an opaque copy of the colour, while the stored
        // colour keeps its alpha of 0.5. With the halo off, further down, the stored colour goes
        // out unchanged.
        EXPECT_EQ(body.color, opaque);
        EXPECT_EQ(body.thickness, 3.0f);
        // Radii are proportional to thickness, and 6 against 3 doubles them. The check above zero
        // that follows keeps two missing discs, both recorded as 0, from passing as a match.
        EXPECT_NEAR(halo.firstDisc, 2.0f * body.firstDisc, 1e-5f);
        EXPECT_GT(body.firstDisc, 0.0f);
    }
    // The halo changes only the colour handed over; this line keeps its own.
    EXPECT_EQ(line.GetThickness(), 3.0f);
    EXPECT_EQ(line.Params().GetColor(ParamId::color), kBlue);

    line.SetHaloFlag(false);
    chains.clear();
    line.ForEachDropletPass([&](std::span<const Vec2> points, const Color4& color) {
        chains.push_back({points.data(), {points.begin(), points.end()}, color, line.GetThickness(), 0.0f});
    });
    ASSERT_EQ(chains.size(), 3u);
    for (const Chain& c : chains) {
        EXPECT_EQ(c.color, kBlue);
        EXPECT_EQ(c.thickness, 3.0f);
    }
}

// --- smoothing --------------------------------------------------------------------------------

TEST_F(PolyLineTest, SmoothingAveragesOverTheClippedWindow) {
    const std::vector<Vec2> tent{{0, 0}, {3, 3}, {6, 0}};
    const struct {
        // Each point becomes the mean of those at most window places away, with the window cut at
        // the line's ends. For the tent and window 1 the first point averages two points to (1.5,
        // 1.5), the middle one all three to (3, 1). The means are taken from the original points:
        // reusing the smoothed first point would put the middle at y 1.5. In the five-point row
        // the last value is (2 + 3 + 9) / 3. With INT_MAX, a plain index plus window would
        // overflow an int.
        const char* name;
        std::vector<Vec2> points;
        int window;
        bool fixedEnds;
        std::vector<Vec2> expected;
    } cases[] = {
        {"window 0 changes nothing", tent, 0, false, tent},
        {"window 1", tent, 1, false, {{1.5f, 1.5f}, {3, 1}, {4.5f, 1.5f}}},
        {"window 1 with fixed ends", tent, 1, true, {{0, 0}, {3, 1}, {6, 0}}},
        {"negative window changes nothing", tent, -2, false, tent},
        {"window wider than the line", tent, 1000, false, {{3, 1}, {3, 1}, {3, 1}}},
        {"huge window", tent, INT_MAX, true, {{0, 0}, {3, 1}, {6, 0}}},
        {"two points with fixed ends", {{0, 0}, {4, 4}}, 3, true, {{0, 0}, {4, 4}}},
        {"single point", {{2, 5}}, 3, false, {{2, 5}}},
        {"empty", {}, 2, false, {}},
        {"window 2 on five points",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {9, 0}},
         2,
         false,
         {{1, 0}, {1.5f, 0}, {3, 0}, {3.75f, 0}, {14.0f / 3.0f, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2> smoothed = SmoothPoints(c.points, c.window, c.fixedEnds);
        ASSERT_EQ(smoothed.size(), c.expected.size());
        for (std::size_t i = 0; i < smoothed.size(); ++i) ExpectNear(smoothed[i], c.expected[i]);
    }
}

TEST_F(PolyLineTest, SmoothIncludesTheEndsAndRefitsTheBox) {
    for (bool speedLine : {false, true}) {
        SCOPED_TRACE(speedLine ? "speed line" : "poly line");
        std::unique_ptr<CPolyLine> line = speedLine ? std::make_unique<CSpeedLine>(kBlue, 2.0f, 1.0f)
                                                    : std::make_unique<CPolyLine>(kBlue, 2.0f);
        line->SetPoints({{0, 0}, {3, 3}, {6, 0}});
        line->BoundingBoxFromPoints();
        // Smooth moves the end points too, unlike SmoothPoints with fixed ends. The new points are
        // (1.5, 1.5), (3, 1) and (4.5, 1.5), and the box must be fitted to these, so its top is 1
        // and not 0.
        line->Smooth(1);
        ExpectNear(line->Points().front(), {1.5f, 1.5f});
        ExpectNear(line->Points().back(), {4.5f, 1.5f});
        ExpectBox(line->GetBoundingBox(), 1.5f, 1.0f, 4.5f, 1.5f);
    }
}

// --- bounding box and moving ------------------------------------------------------------------

TEST_F(PolyLineTest, BoundingBoxFromPoints) {
    CPolyLine line(kBlue, 2.0f);
    line.SetBoundingBox({1, 2, 3, 4});
    line.BoundingBoxFromPoints();  // no points: unchanged
    ExpectBox(line.GetBoundingBox(), 1, 2, 3, 4);
    line.SetPoints({{5, -1}, {-2, 7}, {3, 3}});
    line.BoundingBoxFromPoints();
    ExpectBox(line.GetBoundingBox(), -2, -1, 5, 7);
    EXPECT_EQ(line.Params().GetFloat(ParamId::width), 7.0f);
    EXPECT_EQ(line.Params().GetFloat(ParamId::height), 8.0f);
}

TEST_F(PolyLineTest, BoundingBoxWithMinimumSizeIsTenPixelsEachWay) {
    const float ten = 10.0f * kPixel;
    const struct {
        // Ten pixels are 5 units here, and each axis is treated on its own. An axis shorter than
        // that grows around its middle: the thin line's y range of 0 to 1 has its centre at 0.5
        // and becomes -2 to 3, while its x range of 20 stays.
        const char* name;
        std::vector<Vec2> points;
        RectF box;
    } cases[] = {
        {"horizontal segment", {{2, 3}, {12, 3}}, {2, 3 - ten / 2, 12, 3 + ten / 2}},
        {"vertical segment", {{1, -4}, {1, 6}}, {1 - ten / 2, -4, 1 + ten / 2, 6}},
        {"single point", {{1, 1}}, {1 - ten / 2, 1 - ten / 2, 1 + ten / 2, 1 + ten / 2}},
        {"thin but not flat", {{0, 0}, {20, 1}}, {0, 0.5f - ten / 2, 20, 0.5f + ten / 2}},
        {"large enough", {{0, 0}, {20, 30}}, {0, 0, 20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPolyLine line(kBlue, 2.0f);
        line.SetPoints(c.points);
        line.BoundingBoxWithMinimumSize();
        ExpectBox(line.GetBoundingBox(), c.box.left, c.box.top, c.box.right, c.box.bottom);
    }
}

TEST_F(PolyLineTest, TranslateMovesPointsCentreAndBox) {
    CPolyLine line(kBlue, 2.0f);
    line.SetPoints({{0, 0}, {4, 2}});
    line.BoundingBoxFromPoints();
    line.Translate(1, -3);
    EXPECT_EQ(line.Points()[0], (Vec2{1, -3}));
    EXPECT_EQ(line.Points()[1], (Vec2{5, -1}));
    EXPECT_EQ(line.GetCenter(), (Vec2{3, -2}));
    ExpectBox(line.GetBoundingBox(), 1, -3, 5, -1);

    // A box wider than the points is refitted to them after the move.
    line.SetBoundingBox({-10, -10, 10, 10});
    // After the earlier move the points are (1, -3) and (5, -1), so this one puts them at (3, -1)
    // and (7, 1), and the box follows the points instead of shifting its old edges to (-8, -8, 12,
    // 12).
    line.Translate(2, 2);
    ExpectBox(line.GetBoundingBox(), 3, -1, 7, 1);

    // Without points only the centre moves.
    CPolyLine empty(kBlue, 2.0f);
    empty.SetBoundingBox({0, 0, 2, 2});
    empty.Translate(5, 1);
    EXPECT_EQ(empty.GetCenter(), (Vec2{6, 2}));
    ExpectBox(empty.GetBoundingBox(), 5, 1, 7, 3);
}

// --- parameters -------------------------------------------------------------------------------

TEST_F(PolyLineTest, SetOneParameterTakesThePolyLineIds) {
    const struct {
        // The value column is what the bag carries and the stored column what the line must hold
        // afterwards. A droplet count is cut to an integer and raised to at least 1, so 3.7 gives
        // 3 and -4 gives 1; a double alpha becomes a float.
        const char* name;
        ParamId id;
        CParamValue value;
        CParamValue stored;
    } cases[] = {
        {"numDroplets 0 stores 1", ParamId::numDroplets, CParamValue::Int(0), CParamValue::Int(1)},
        {"numDroplets -4 stores 1", ParamId::numDroplets, CParamValue::Int(-4), CParamValue::Int(1)},
        {"numDroplets from a float", ParamId::numDroplets, CParamValue::Float(3.7f), CParamValue::Int(3)},
        {"alpha", ParamId::alpha, CParamValue::Float(0.25f), CParamValue::Float(0.25f)},
        {"alpha from a double", ParamId::alpha, CParamValue::Double(0.5), CParamValue::Float(0.5f)},
        {"alphaMin", ParamId::alphaMin, CParamValue::Float(0.1f), CParamValue::Float(0.1f)},
        {"thicknessMin", ParamId::thicknessMin, CParamValue::Float(0.75f), CParamValue::Float(0.75f)},
        {"speedLineStyle stored unsigned", ParamId::speedLineStyle, CParamValue::Int(49),
         CParamValue::UInt(49)},
        {"speedLineStyle unsigned", ParamId::speedLineStyle, CParamValue::UInt(16), CParamValue::UInt(16)},
        {"base id", ParamId::thickness, CParamValue::Float(7.0f), CParamValue::Float(7.0f)},
    };
    for (bool speedLine : {false, true}) {
        const int type = speedLine ? OT_SPEED_LINE : OT_POLY_LINE;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (speedLine ? "speed line: " : "poly line: ") << c.name);
            std::unique_ptr<CPolyLine> line = speedLine ? std::make_unique<CSpeedLine>(kBlue, 2.0f, 1.0f)
                                                        : std::make_unique<CPolyLine>(kBlue, 2.0f);
            CDrawingObjectParams bag = Bag(type);
            bag.Set(c.id, c.value);
            EXPECT_TRUE(line->ApplyParams(bag));
            const CParamValue* stored = line->Params().Find(c.id);
            ASSERT_NE(stored, nullptr);
            EXPECT_TRUE(*stored == c.stored) << stored->Text();
        }
    }

    CPolyLine line(kBlue, 2.0f);
    // SetParam reports false for ids it does not take and stores nothing: growSteps keeps its
    // default of 0 and numSteps stays absent.
    for (ParamId id :
         {ParamId::growSteps, ParamId::transparentSteps, ParamId::numSteps, ParamId::smoothness}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_FALSE(line.SetParam(id, CParamValue::Int(5)));
    }
    EXPECT_EQ(line.Params().GetInt(ParamId::growSteps), 0);
    EXPECT_EQ(line.Params().Find(ParamId::numSteps), nullptr);

    // A bag for another type leaves the line alone.
    CDrawingObjectParams other = Bag(OT_SPEED_LINE);
    other.SetFloat(ParamId::alpha, 0.1f);
    EXPECT_FALSE(line.ApplyParams(other));
    EXPECT_EQ(line.Params().GetFloat(ParamId::alpha), 1.0f);
}

TEST_F(PolyLineTest, AppliedParametersRefitTheBoxToThePoints) {
    CPolyLine line(kBlue, 2.0f);
    line.SetPoints({{1, 1}, {3, 5}});
    CDrawingObjectParams bag = Bag(OT_POLY_LINE);
    bag.SetPoint(ParamId::center, {50, 50});
    bag.SetFloat(ParamId::width, 100.0f);
    EXPECT_TRUE(line.ApplyParams(bag));
    // Centre and width in the bag would put the box around (50, 50), but the fit to the points has
    // the last word.
    ExpectBox(line.GetBoundingBox(), 1, 1, 3, 5);
}

// --- clones -----------------------------------------------------------------------------------

TEST_F(PolyLineTest, CloneCopiesPointsAndParameters) {
    CPolyLine source(kBlue, 2.5f);
    source.SetPoints({{0, 0}, {1, 2}, {3, 1}});
    source.BoundingBoxFromPoints();
    // These values differ from the defaults, so a clone that was merely constructed with the same
    // colour and thickness would fail the comparison below.
    source.SetParam(ParamId::alpha, CParamValue::Float(0.4f));
    source.SetParam(ParamId::speedLineStyle, CParamValue::Int(17));
    source.SetParam(ParamId::numDroplets, CParamValue::Int(2));
    source.SetParam(ParamId::thicknessMin, CParamValue::Float(0.5f));
    source.SetParam(ParamId::haloColor, CParamValue::Colour(kHalo));
    source.SetHaloFlag(false);
    source.SetSelected(true);

    const DrawingObjectPtr clone = source.Clone();
    const auto copy = std::dynamic_pointer_cast<CPolyLine>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), OT_POLY_LINE);
    EXPECT_EQ(copy->Points(), source.Points());
    ExpectSameParams(*copy, source);
    const RectF box = source.GetBoundingBox();
    ExpectBox(copy->GetBoundingBox(), box.left, box.top, box.right, box.bottom);
    EXPECT_FALSE(copy->IsSelected());
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_TRUE(copy->GetChildren().empty());

    // The copy owns its points.
    copy->Points()[0] = {9, 9};
    EXPECT_EQ(source.Points()[0], (Vec2{0, 0}));
}

TEST_F(PolyLineTest, CloneOfATrajectoryLineHasNoParent) {
    CPolyLine owner(kBlue, 1.0f);
    auto trail = std::make_shared<CSpeedLine>(kBlue, 3.0f, 0.8f);
    trail->SetPoints({{0, 0}, {1, 1}, {2, 1}, {4, 0}});
    trail->BoundingBoxFromPoints();
    trail->SetParam(ParamId::speedLineStyle, CParamValue::Int(1 | 48));
    trail->SetParam(ParamId::alphaMin, CParamValue::Float(0.2f));
    trail->SetParam(ParamId::color, CParamValue::Colour({0.3f, 0.3f, 0.3f, 0.7f}));
    // The parent has to be set for the null check on the copy to mean anything, hence the two
    // ASSERTs.
    ASSERT_TRUE(owner.AddChild(trail));
    ASSERT_EQ(trail->GetParent(), &owner);

    // The cast fails if Clone builds a plain poly line, so it proves that a speed line copies
    // itself as its own class.
    const auto copy = std::dynamic_pointer_cast<CSpeedLine>(trail->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), OT_SPEED_LINE);
    EXPECT_EQ(copy->Points(), trail->Points());
    ExpectSameParams(*copy, *trail);
    EXPECT_EQ(copy->Params().GetFloat(ParamId::alpha), 0.8f);
    const RectF box = trail->GetBoundingBox();
    ExpectBox(copy->GetBoundingBox(), box.left, box.top, box.right, box.bottom);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_FALSE(copy->IsSelected());
}
