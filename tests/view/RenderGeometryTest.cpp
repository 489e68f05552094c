#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "RenderGeometry.h"
#include "RenderView.h"
#include "ViewMetrics.h"

namespace {

constexpr float kTol = 1e-5f;

void ExpectRect(const DomainRect& r, const DomainRect& expected, float tol = kTol) {
    EXPECT_NEAR(r.xmin, expected.xmin, tol);
    EXPECT_NEAR(r.ymin, expected.ymin, tol);
    EXPECT_NEAR(r.xmax, expected.xmax, tol);
    EXPECT_NEAR(r.ymax, expected.ymax, tol);
}

std::string Describe(const ViewportPx& v) {
    return std::to_string(v.width) + "x" + std::to_string(v.height) + " at (" + std::to_string(v.left) +
           ", " + std::to_string(v.bottom) + ")";
}

// ---- Fit viewport ----

struct FitCase {
    const char* name;
    FitInput in;
    ViewportPx expected;
};

// Pixels per domain unit across and up.
float ScaleX(const ViewportPx& v, const DomainRect& d) { return static_cast<float>(v.width) / (d.xmax - d.xmin); }
float ScaleY(const ViewportPx& v, const DomainRect& d) { return static_cast<float>(v.height) / (d.ymax - d.ymin); }

// Without the strips the viewport starts at the window's edge, not 30 pixels in, so a viewport
// that fills the window stays inside it. The aspect is the domain's, whatever the grid: the side
// that limits shrinks the other.
TEST(FitViewport, TableOfDomainShapesAndWindows) {
    const DomainRect wide{0.0f, 0.0f, 3.0f, 2.0f};
    const DomainRect tall{0.0f, 0.0f, 1.0f, 2.0f};
    const DomainRect square{0.0f, 0.0f, 1.0f, 1.0f};
    const FitCase cases[] = {
        // Wide 3:2 domain: the width less the strips, the height from the aspect, centred vertically.
        {"wide with axes", {360, 260, wide, 1.0f, true}, {300, 200, 30, 30}},
        // The height limits to H - 45 = 255, so the width shrinks to 255 x 1.5, at the left margin.
        {"wide, height limited to H - 45", {660, 300, wide, 1.0f, true}, {382, 255, 30, 23}},
        {"wide without axes fills the width", {300, 400, wide, 1.0f, false}, {300, 200, 0, 100}},
        {"wide without axes still limited to H - 45", {360, 260, wide, 1.0f, false}, {322, 215, 0, 23}},
        {"wide height truncated", {360, 400, {0.0f, 0.0f, 31.0f, 21.0f}, 1.0f, true}, {300, 203, 30, 99}},
        {"wide at zoom 2 grows the height", {360, 460, wide, 2.0f, true}, {300, 400, 30, 30}},
        // Height limited at zoom 1 (255 of 382.5 x 255): zoom 2 grows the width to 765, cut to 600.
        {"wide, height limited, at zoom 2", {660, 300, wide, 2.0f, true}, {600, 255, 30, 23}},
        // Tall 1:2 domain: the height less the strips, the width from the aspect, centred across.
        {"tall with axes", {400, 245, tall, 1.0f, true}, {100, 200, 150, 30}},
        {"tall without axes fills the height", {400, 200, tall, 1.0f, false}, {100, 200, 150, 0}},
        // The width limits to W - 30 = 70: the height shrinks to 140.
        {"tall, width limited to W - 30", {100, 245, tall, 1.0f, true}, {70, 140, 15, 30}},
        // A square domain takes the tall branch: vh = H - 45, vw = vh, bottom margin 30.
        {"square with axes", {400, 345, square, 1.0f, true}, {300, 300, 50, 30}},
        {"square without axes, width limited to W - 30", {130, 200, square, 1.0f, false}, {100, 100, 15, 0}},
        // A window smaller than the margins has nothing to show.
        {"window smaller than the margins", {40, 30, wide, 1.0f, true}, {0, 0, 30, 15}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewportPx v = FitViewportRect(c.in);
        EXPECT_EQ(v, c.expected) << Describe(v) << " instead of " << Describe(c.expected);
    }
}

// At zoom 1 the whole domain is shown, and a unit takes as many pixels across as up (to within the
// truncation of the shrunk side), in wide and tall windows alike.
TEST(FitViewport, OneUnitIsAsLongAcrossAsUp) {
    struct Case {
        const char* name;
        DomainRect domain;
        int width, height;
    };
    const Case cases[] = {
        {"the example's 8 x 2 channel in a wide window", {0.0f, 0.0f, 8.0f, 2.0f}, 1600, 300},
        {"the same channel in a narrow window", {0.0f, 0.0f, 8.0f, 2.0f}, 500, 800},
        {"a unit square in a wide window", {0.0f, 0.0f, 1.0f, 1.0f}, 900, 400},
        {"a unit square in a tall window", {0.0f, 0.0f, 1.0f, 1.0f}, 300, 900},
        {"a tall box off the origin", {-1.0f, 2.0f, 0.5f, 6.0f}, 700, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool axes : {true, false}) {
            const ViewportPx v = FitViewportRect({c.width, c.height, c.domain, 1.0f, axes});
            ASSERT_GT(v.width, 0);
            ASSERT_GT(v.height, 0);
            const float sx = ScaleX(v, c.domain), sy = ScaleY(v, c.domain);
            // One pixel of truncation on the shorter side.
            EXPECT_NEAR(sx, sy, std::max(sx, sy) / static_cast<float>(std::min(v.width, v.height)));
            EXPECT_LE(v.left + v.width, c.width);
            EXPECT_LE(v.bottom + v.height, c.height);
        }
    }
}

// ---- Update projection ----

// The wide 3:2 domain [0, 3] x [0, 2] in a 360 x H window (viewport 300 x 200 at (30, 30) at zoom 1
// and H = 260).
ProjectionInput WideInput(float zoom, int clientHeight) {
    ProjectionInput in;
    in.domain = {0.0f, 0.0f, 3.0f, 2.0f};
    in.visible = in.domain;
    in.zoom = zoom;
    in.clientWidth = 360;
    in.clientHeight = clientHeight;
    in.viewport = FitViewportRect({in.clientWidth, in.clientHeight, in.domain, zoom, true});
    return in;
}

TEST(UpdateProjection, ZoomOneFillsTheAxisThatReachesTheViewportAndKeepsTheOther) {
    ProjectionInput in = WideInput(1.0f, 260);
    in.visible = {0.5f, 0.2f, 2.5f, 1.8f};
    // Across: 300 pixels reach the 300-pixel viewport, so x spans the domain. Up: the domain's
    // 200 pixels do not exceed the 200-pixel viewport, so y keeps its extent.
    ExpectRect(UpdatedVisibleRegion(in), {0.0f, 0.2f, 3.0f, 1.8f});

    // A tall 1:2 domain in a 360 x 260 window: 215 pixels up, 107.5 across in a 107-pixel viewport.
    ProjectionInput tall = in;
    tall.domain = {0.0f, 0.0f, 1.0f, 2.0f};
    tall.visible = {0.2f, 0.5f, 0.8f, 1.5f};
    tall.viewport = FitViewportRect({360, 260, tall.domain, 1.0f, true});
    ASSERT_EQ(tall.viewport, (ViewportPx{107, 215, 127, 30}));
    ExpectRect(UpdatedVisibleRegion(tall), {0.0f, 0.5f, 1.0f, 1.5f});
}

TEST(UpdateProjection, ZoomWindowsAroundTheRightCentreAndStayInTheDomain) {
    // Zoom 3 in a 360 x 460 window: 100 pixels per unit at zoom 1, so the domain is 900 x 600
    // pixels in a viewport of 300 x 415.
    const float halfX = 3.0f / (900.0f / 300.0f) * 0.5f;
    const float halfY = 2.0f / (600.0f / 415.0f) * 0.5f;
    struct Case {
        const char* name;
        Vec2 zoomCentre;
        bool useZoomCentre;
        DomainRect expected;
    };
    const Case cases[] = {
        {"around the zoom centre",
         {1.0f, 1.0f},
         true,
         {1.0f - halfX, 1.0f - halfY, 1.0f + halfX, 1.0f + halfY}},
        {"the initial centre (-1, -1) lies outside: around the visible centre",
         {-1.0f, -1.0f},
         true,
         {1.5f - halfX, 1.0f - halfY, 1.5f + halfX, 1.0f + halfY}},
        {"a centre on y = ymin is outside",
         {1.0f, 0.0f},
         true,
         {1.5f - halfX, 1.0f - halfY, 1.5f + halfX, 1.0f + halfY}},
        {"zoom centre not used",
         {1.0f, 1.0f},
         false,
         {1.5f - halfX, 1.0f - halfY, 1.5f + halfX, 1.0f + halfY}},
        {"shifted back inside at the left and the top",
         {0.1f, 1.9f},
         true,
         {0.0f, 2.0f - 2.0f * halfY, 2.0f * halfX, 2.0f}},
        {"shifted back inside at the right and the bottom",
         {2.95f, 0.05f},
         true,
         {3.0f - 2.0f * halfX, 0.0f, 3.0f, 2.0f * halfY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionInput in = WideInput(3.0f, 460);
        ASSERT_EQ(in.viewport, (ViewportPx{300, 415, 30, 23}));
        in.zoomCentre = c.zoomCentre;
        in.useZoomCentre = c.useZoomCentre;
        ExpectRect(UpdatedVisibleRegion(in), c.expected);
    }
}

// ---- Window to domain, point in domain ----

TEST(WindowToDomain, ViewportCornersMapToTheVisibleCorners) {
    const ViewportPx viewport{300, 200, 30, 30};
    const DomainRect visible{1.0f, -1.0f, 4.0f, 1.0f};
    const int clientHeight = 260;
    struct Case {
        const char* name;
        float mx, my;
        Vec2 expected;
    };
    // Client y runs downwards: the viewport's bottom row is client row 260 - 30 = 230.
    const Case cases[] = {
        {"bottom left pixel", 30.0f, 230.0f, {1.0f, -1.0f}},
        {"top right pixel", 329.0f, 31.0f, {4.0f, 1.0f}},
        {"top left pixel", 30.0f, 31.0f, {1.0f, 1.0f}},
        {"bottom right pixel", 329.0f, 230.0f, {4.0f, -1.0f}},
        {"left of the viewport", 0.0f, 230.0f, {1.0f - 30.0f / 299.0f * 3.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = WindowToDomainPoint(c.mx, c.my, clientHeight, viewport, visible);
        EXPECT_NEAR(p.x, c.expected.x, kTol);
        EXPECT_NEAR(p.y, c.expected.y, kTol);
    }
}

TEST(PointInDomain, EdgesAndEmptyBoxes) {
    const DomainRect box{0.0f, 0.0f, 3.0f, 2.0f};
    struct Case {
        const char* name;
        DomainRect box;
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {
        {"centre", box, {1.5f, 1.0f}, true},
        {"x = xmin is inside", box, {0.0f, 1.0f}, true},
        {"x = xmax is inside", box, {3.0f, 1.0f}, true},
        {"y = ymin is outside", box, {1.5f, 0.0f}, false},
        {"y = ymax is inside", box, {1.5f, 2.0f}, true},
        {"left of the box", box, {-0.01f, 1.0f}, false},
        {"above the box", box, {1.5f, 2.01f}, false},
        {"a box without width", {1.0f, 0.0f, 1.0f, 2.0f}, {1.0f, 1.0f}, false},
        {"a box without height", {0.0f, 1.0f, 3.0f, 1.0f}, {1.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointInDomainBox(c.box, c.p), c.inside);
    }
}

// ---- Pixel grid, axis ticks ----

TEST(PixelGrid, RowsFromTheBottomDividedByTheViewportSize) {
    const ViewportPx viewport{300, 200, 30, 30};
    const DomainRect visible{0.0f, 0.0f, 3.0f, 2.0f};
    std::vector<float> xy;
    FillPixelPositions(viewport, visible, xy);
    ASSERT_EQ(xy.size(), 2u * 300u * 200u);
    struct Case {
        int column, row;
        Vec2 expected;
    };
    const Case cases[] = {{0, 0, {0.0f, 0.0f}},
                          {1, 0, {0.01f, 0.0f}},
                          {0, 1, {0.0f, 0.01f}},
                          {299, 199, {2.99f, 1.99f}},
                          {150, 100, {1.5f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pixel " + std::to_string(c.column) + ", " + std::to_string(c.row));
        const std::size_t at = 2 * (static_cast<std::size_t>(c.row) * 300 + c.column);
        EXPECT_NEAR(xy[at], c.expected.x, kTol);
        EXPECT_NEAR(xy[at + 1], c.expected.y, kTol);
    }
    // A later, empty viewport leaves no stale positions.
    FillPixelPositions({0, 200, 30, 30}, visible, xy);
    EXPECT_TRUE(xy.empty());
}

TEST(AxisTicks, TenthsOfTheExtentAndABoundOnTheCount) {
    float ticks[11];
    // Exact binary steps reach the upper end: 11 ticks.
    ASSERT_EQ(AxisTicks(0.0f, 10.0f, ticks), 11);
    for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(ticks[k], static_cast<float>(k));
    ASSERT_EQ(AxisTicks(-1.25f, 1.25f, ticks), 11);
    EXPECT_FLOAT_EQ(ticks[0], -1.25f);
    EXPECT_FLOAT_EQ(ticks[10], 1.25f);
    EXPECT_EQ(AxisTicks(1.0f, 1.0f, ticks), 0);
    EXPECT_EQ(AxisTicks(2.0f, 1.0f, ticks), 0);
    // A step too small to advance the float: the count is bounded instead of looping forever.
    EXPECT_EQ(AxisTicks(1.0e7f, 1.0e7f + 2.0f, ticks), 11);
}

// ---- The view's geometry without a context ----

class RenderViewGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        auto field = std::make_unique<CAmiraVectorField2D>();
        FillSeries(*field, 30, 20, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int j, int k) {
            return Vec2{-static_cast<float>(j), static_cast<float>(i + k)};
        });
        doc_.SetField(std::move(field));
        view_.SetDocument(&doc_);
        view_.Resize(360, 260);
        view_.OnNewField();
    }

    CKelvaneDoc doc_;
    CKelvaneRenderView view_;
};

TEST_F(RenderViewGeometry, OpeningAFieldFitsTheViewportAndBuildsThePixelGrid) {
    EXPECT_EQ(view_.GetViewport(), (ViewportPx{300, 200, 30, 30}));
    ExpectRect(view_.GetVisibleRegion(), {0.0f, 0.0f, 3.0f, 2.0f});
    ExpectRect(view_.GetDomainBox(), {0.0f, 0.0f, 3.0f, 2.0f});
    EXPECT_FLOAT_EQ(view_.GetScaleX(), 100.0f);
    EXPECT_FLOAT_EQ(view_.GetScaleY(), 100.0f);
    EXPECT_FLOAT_EQ(GetPixelSize(), 0.01f);
    EXPECT_EQ(view_.GetPixelPositions().size(), 2u * 300u * 200u);
    EXPECT_EQ(view_.GetPixelColors().size(), 3u * 300u * 200u);
    EXPECT_TRUE(doc_.IsFieldChanged());
    EXPECT_EQ(view_.GetLicState().width, 30);
    EXPECT_EQ(view_.GetLicState().height, 20);
    // Without a context nothing is drawn or read.
    EXPECT_FALSE(view_.IsCreated());
    std::vector<unsigned char> pixels{1, 2, 3};
    int w = -1, h = -1;
    EXPECT_FALSE(view_.CapturePixels(pixels, w, h));
    EXPECT_TRUE(pixels.empty());
}

TEST_F(RenderViewGeometry, ResizeToHeightZeroChangesNothing) {
    const ViewportPx before = view_.GetViewport();
    const DomainRect visible = view_.GetVisibleRegion();
    doc_.SetFieldChanged(false);
    for (int height : {0, -5}) {
        SCOPED_TRACE(height);
        view_.Resize(500, height);
        EXPECT_EQ(view_.GetViewport(), before);
        ExpectRect(view_.GetVisibleRegion(), visible);
        EXPECT_EQ(view_.GetClientWidth(), 360);
        EXPECT_EQ(view_.GetClientHeight(), 260);
        EXPECT_FALSE(doc_.IsFieldChanged());
    }
    // A real resize refits and marks the image.
    view_.Resize(660, 300);
    EXPECT_EQ(view_.GetViewport(), (ViewportPx{382, 255, 30, 23}));
    EXPECT_EQ(view_.GetPixelPositions().size(), 2u * 382u * 255u);
    EXPECT_TRUE(doc_.IsFieldChanged());
}

TEST_F(RenderViewGeometry, ResetViewportReturnsToZoomOneAndTheWholeDomain) {
    SetZoomFactor(3.0f);
    view_.SetVisibleRegion({1.0f, 0.5f, 2.0f, 1.5f});
    view_.ResetViewport();
    EXPECT_FLOAT_EQ(GetZoomFactor(), 1.0f);
    ExpectRect(view_.GetVisibleRegion(), {0.0f, 0.0f, 3.0f, 2.0f});
    EXPECT_EQ(view_.GetViewport(), (ViewportPx{300, 200, 30, 30}));
}

TEST_F(RenderViewGeometry, HidingTheAxesRefitsTheViewportInsideTheWindow) {
    view_.SetShowAxes(false);
    // The height limits: 215 pixels up, so 322 across.
    EXPECT_EQ(view_.GetViewport(), (ViewportPx{322, 215, 0, 23}));
    ExpectRect(view_.GetVisibleRegion(), {0.0f, 0.0f, 3.0f, 2.0f});
    EXPECT_EQ(view_.GetPixelPositions().size(), 2u * 322u * 215u);
    EXPECT_FLOAT_EQ(GetPixelSize(), 3.0f / 322.0f);
    view_.SetShowAxes(true);
    EXPECT_EQ(view_.GetViewport(), (ViewportPx{300, 200, 30, 30}));
}

// The grid's node counts say nothing of the domain's shape: the view takes the box's.
TEST(RenderViewProportions, AUnitIsAsManyPixelsAcrossAsUpWhateverTheGrid) {
    struct Case {
        const char* name;
        int nx, ny;
        DomainRect box;
        int width, height;
        ViewportPx expected;
    };
    const Case cases[] = {
        // 4 x 6 nodes over a unit square: a square, not 2:3.
        {"unit square, 4 x 6 nodes", 4, 6, {0.0f, 0.0f, 1.0f, 1.0f}, 360, 260, {215, 215, 73, 30}},
        // 81 x 41 nodes over [0, 8] x [0, 2] in a wide window: the height limits and the width
        // shrinks to four times it, where the node counts would give 2:1 over the whole width.
        {"8 x 2 channel, 81 x 41 nodes", 81, 41, {0.0f, 0.0f, 8.0f, 2.0f}, 1600, 300, {1020, 255, 30, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKelvaneDoc doc;
        auto field = std::make_unique<CAmiraVectorField2D>();
        FillSeries(*field, c.nx, c.ny, 1, c.box, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
        doc.SetField(std::move(field));
        CKelvaneRenderView view;
        view.SetDocument(&doc);
        view.Resize(c.width, c.height);
        view.OnNewField();
        EXPECT_EQ(view.GetViewport(), c.expected) << Describe(view.GetViewport());
        EXPECT_NEAR(view.GetScaleX(), view.GetScaleY(), 0.5f);
    }
}

TEST_F(RenderViewGeometry, WindowToDomainNeedsAField) {
    const Vec2 corner = view_.WindowToDomain(329.0f, 31.0f);
    EXPECT_NEAR(corner.x, 3.0f, kTol);
    EXPECT_NEAR(corner.y, 2.0f, kTol);
    CKelvaneDoc empty;
    CKelvaneRenderView bare;
    bare.SetDocument(&empty);
    bare.Resize(360, 260);
    const Vec2 p = bare.WindowToDomain(100.0f, 100.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    // Without a field the reset shows the client rectangle and no pixel grid exists.
    bare.ResetViewport();
    ExpectRect(bare.GetVisibleRegion(), {0.0f, 0.0f, 360.0f, 260.0f});
    EXPECT_TRUE(bare.GetPixelPositions().empty());
}

TEST_F(RenderViewGeometry, SettingsMarkTheImageAndTheModeIndexIsChecked) {
    struct Case {
        const char* name;
        std::function<void(CKelvaneRenderView&)> change;
        bool marks;
    };
    const Case cases[] = {
        {"display mode", [](CKelvaneRenderView& v) { v.SetDisplayMode(DM_MAGNITUDE); }, true},
        {"mode below the table", [](CKelvaneRenderView& v) { v.SetDisplayMode(-1); }, false},
        {"mode past the table", [](CKelvaneRenderView& v) { v.SetDisplayMode(DM_COUNT); }, false},
        {"colour angle", [](CKelvaneRenderView& v) { v.SetColorAngle(90); }, true},
        {"iso value", [](CKelvaneRenderView& v) { v.SetIsoValue(0.5f); }, true},
        {"LIC recalculation", [](CKelvaneRenderView& v) { v.RecalculateLic(); }, true},
        {"LIC seed alone does not recompute", [](CKelvaneRenderView& v) { v.SetLicSeed(7); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.SetFieldChanged(false);
        c.change(view_);
        EXPECT_EQ(doc_.IsFieldChanged(), c.marks);
    }
    EXPECT_EQ(view_.GetDisplayMode(), DM_MAGNITUDE);
    EXPECT_EQ(view_.GetColorAngle(), 90);
    EXPECT_FLOAT_EQ(view_.GetIsoValue(), 0.5f);
}

TEST_F(RenderViewGeometry, LicSettingsDropTheNoiseOnlyWhenTheyChangeIt) {
    const DomainRect visible = view_.GetVisibleRegion();
    CLicState& lic = view_.GetLicState();
    struct Case {
        const char* name;
        std::function<void(CKelvaneRenderView&)> change;
        bool keepsNoise;
    };
    const Case cases[] = {
        {"same width", [](CKelvaneRenderView& v) { v.SetLicNoiseWidth(30); }, true},
        {"same height", [](CKelvaneRenderView& v) { v.SetLicNoiseHeight(20); }, true},
        {"same seed", [](CKelvaneRenderView& v) { v.SetLicSeed(42); }, true},
        {"kernel half size", [](CKelvaneRenderView& v) { v.SetLicKernelHalfSize(10); }, true},
        {"new width", [](CKelvaneRenderView& v) { v.SetLicNoiseWidth(64); }, false},
        {"new height", [](CKelvaneRenderView& v) { v.SetLicNoiseHeight(48); }, false},
        {"new seed", [](CKelvaneRenderView& v) { v.SetLicSeed(43); }, false},
        {"resize", [](CKelvaneRenderView& v) { v.Resize(400, 300); }, false},
        {"reset viewport", [](CKelvaneRenderView& v) { v.ResetViewport(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lic.Noise(visible);
        ASSERT_TRUE(lic.IsNoiseValid());
        c.change(view_);
        EXPECT_EQ(lic.IsNoiseValid(), c.keepsNoise);
    }
    EXPECT_EQ(view_.GetLicState().width, 64);
    EXPECT_EQ(view_.GetLicState().height, 48);
    EXPECT_EQ(view_.GetLicState().seed, 43);
    EXPECT_EQ(view_.GetLicState().kernelHalfSize, 10);
}

// The iso slider follows the vorticity of the current frame: the field (-j, i + k) turns with
// vorticity 2 per cell everywhere, so after smoothing the recorded range stays [0 ... 2].
TEST_F(RenderViewGeometry, VorticityFieldsAreBuiltOnceAndSetTheIsoRange) {
    ASSERT_TRUE(view_.EnsureVorticityFields());
    const CScalarField2D* vorticity = view_.GetVorticityField();
    ASSERT_NE(vorticity, nullptr);
    ASSERT_NE(view_.GetVorticityMagnitudeField(), nullptr);
    EXPECT_EQ(vorticity->Nx(), 30);
    EXPECT_EQ(view_.GetIsoSliderMin(), static_cast<int>(10.0f * vorticity->GetMinValue()));
    EXPECT_EQ(view_.GetIsoSliderMax(), static_cast<int>(10.0f * vorticity->GetMaxValue()));
    EXPECT_EQ(view_.GetIsoSliderMax(), 20);
    // Smoothing drops weights beyond the border: the corner shrinks, the interior keeps 2.
    EXPECT_NEAR(vorticity->Value(15, 10), 2.0f, 1e-4f);
    EXPECT_LT(vorticity->Value(0, 0), 2.0f);
    EXPECT_GE(view_.GetVorticityMagnitudeField()->Value(0, 0), 0.0f);
    // Valid fields are kept until invalidated.
    EXPECT_TRUE(view_.EnsureVorticityFields());
    EXPECT_EQ(view_.GetVorticityField(), vorticity);
    view_.InvalidateVorticityFields();
    EXPECT_TRUE(view_.EnsureVorticityFields());
    EXPECT_TRUE(view_.AreVorticityFieldsValid());

    // Without a field the flag is cleared and the call fails.
    CKelvaneDoc empty;
    CKelvaneRenderView bare;
    bare.SetDocument(&empty);
    EXPECT_FALSE(bare.EnsureVorticityFields());
    EXPECT_FALSE(bare.AreVorticityFieldsValid());
}

}  // namespace
