// The interactive view driven through its own events in a headless context, with a recording main
// frame: zoom and scroll bars, clicks and the selection, keys, tracker drags (move, symmetric
// resize, rotation, cancel, clicks that change nothing), the timer and the frame steps, drops, the
// context menu, the status texts, the document's and the trackers' notices, and the first update
// with its example files. The window is 660 x 460 pixels; the 60 x 40 grid over [0, 6] x [0, 4]
// gets the viewport 600 x 400 at (30, 30).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "DisplayModes.h"
#include "FakeMainFrame.h"
#include "FieldFixtures.h"
#include "GlContext.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "Rectangle.h"
#include "StreamLine.h"
#include "ViewMetrics.h"

namespace {

// The margins take 60 of 660 and 60 of 460 pixels, and the remaining 600 : 400 equals the domain's
// 6 : 4. A pixel therefore covers about 0.01 units both ways, which is the scale behind the
// offsets and tolerances used below.
constexpr int kClientWidth = 660;
constexpr int kClientHeight = 460;
// Frame indices run from 0 to 2, so the frame tests take 2 as the last one and 7 as past the end.
constexpr int kFrames = 3;
const DomainRect kDomain{0.0f, 0.0f, 6.0f, 4.0f};
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

struct Pixel {
    int x;
    int y;
};

// A uniform flow along +x: stream lines are horizontal.
std::unique_ptr<CAmiraVectorField2D> UniformFlow(int nx = 60, int ny = 40, int nt = kFrames,
                                                 const DomainRect& box = kDomain) {
    // Grid size, frame count and box can be varied so that a second field differs from the
    // fixture's in each number a test compares. The caller owns the field until it is handed to
    // the document.
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, nx, ny, nt, box, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
    return field;
}

// The bound is inclusive, so a tolerance of 0 demands equality. A NaN on either side makes the
// comparison false and the check fails.
bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

Vec2 CentreOf(const RectF& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

// The tolerance holds for each edge on its own, so a box that has the right size but has been
// shifted is still told apart.
bool SameRect(const RectF& a, const RectF& b, float tolerance) {
    return Near(a.left, b.left, tolerance) && Near(a.top, b.top, tolerance) &&
           Near(a.right, b.right, tolerance) && Near(a.bottom, b.bottom, tolerance);
}

// Used as the failure message of the rectangle checks, since a bare false from SameRect would not
// say which edge is off.
std::string Text(const RectF& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// An illustration file with `count` rectangles and the frame it was saved at.
std::string RectanglesSvg(int count, int timestep = 0) {
    // The rectangles stand one unit apart and are half a unit wide, so they do not overlap: i = 0
    // spans x 0.5 to 1.0 and i = 1 spans 1.5 to 2.0. The number of rectangles is what the tests
    // use to recognise the file that was loaded.
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1,-1)\">";
    text += "<timestep>" + std::to_string(timestep) + "</timestep>";
    for (int i = 0; i < count; ++i)
        text += "<rect objectType=\"64\" x=\"" + std::to_string(0.5 + i) +
                "\" y=\"1\" width=\"0.5\" height=\"0.25\" style=\"fill:#ff0000\"/>";
    text += "</g></svg>";
    return text;
}

// The view, its document and frame, in a context of its own; the zoom and pixel size, kept
// process-wide, are put back afterwards.
class KelvaneViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail: googletest calls TearDown even when an assertion ends
        // SetUp early, and TearDown writes these two values back regardless of how far SetUp came.
        savedPixelSize_ = GetPixelSize();
        savedZoom_ = GetZoomFactor();
        std::string error;
        ASSERT_TRUE(context_.Create(kClientWidth, kClientHeight, 0, &error))
            << "the headless OpenGL context cannot be made: " << error;
        // Built only once the context exists, because OnCreate and the later painting work in it.
        // If the context could not be made, view_ is still null here, which TearDown has to allow
        // for.
        view_ = std::make_unique<CKelvaneView>();
        view_->SetMainFrame(&frame_);
        view_->AttachDocument(&doc_);
        ASSERT_TRUE(view_->OnCreate());
        ASSERT_TRUE(view_->IsCreated());
        // The viewport follows from both the client size and the field's domain, so it is checked
        // after the window has its size and the field is set. All pixel positions in the tests
        // rest on that result.
        view_->Resize(kClientWidth, kClientHeight);
        doc_.SetField(UniformFlow());
        ASSERT_EQ(view_->GetViewport(), (ViewportPx{600, 400, 30, 30}));
        // A new view starts with the vortex tool. The tests want clicks to pick objects unless
        // they choose another tool themselves.
        view_->SelectTool(TOOL_SELECT);
    }

    void TearDown() override {
        // The view gives up its window state while the context is still there, then the view goes,
        // then the context. The process-wide values come last, since the view's wheel handling
        // changes the zoom factor.
        if (view_ != nullptr && context_.IsValid()) view_->OnDestroy();
        view_.reset();
        context_.Destroy();
        SetPixelSize(savedPixelSize_);
        SetZoomFactor(savedZoom_);
    }

    // The client pixel nearest a domain point in the current view.
    Pixel ToPixel(Vec2 p) const {
        // The first and last pixel of the viewport stand for the two domain edges, hence width - 1
        // and height - 1. For (2.5, 1.5) in the whole domain, x = 30 + 2.5 / 6 * 599 = 279.6 and
        // up = 30 + 1.5 / 4 * 399 = 179.6, which gives the pixel (280, 280).
        const ViewportPx& v = view_->GetViewport();
        const DomainRect& r = view_->GetVisibleRegion();
        const float x =
            static_cast<float>(v.left) + (p.x - r.xmin) / (r.xmax - r.xmin) * static_cast<float>(v.width - 1);
        const float up = static_cast<float>(v.bottom) +
                         (p.y - r.ymin) / (r.ymax - r.ymin) * static_cast<float>(v.height - 1);
        // Client rows count downwards from the top while the viewport and the domain count
        // upwards, so the height is turned over here. Rounding moves the result by up to half a
        // pixel.
        return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(kClientHeight - up))};
    }
    // After ToPixel this gives the position of the rounded pixel, not the original point. Tests
    // that need an exact displacement therefore convert both ends of a drag with this method
    // instead of using the offsets.
    Vec2 ToDomain(Pixel p) const {
        return view_->WindowToDomain(static_cast<float>(p.x), static_cast<float>(p.y));
    }

    // The object goes straight into the document's list, past the view, so the document does not
    // count as modified and the browser is not told. An object's index is its place in the order
    // of the calls, and later ones lie on top. The returned pointer keeps the object readable
    // after it has been deleted from the document.
    std::shared_ptr<CRectangle> AddRect(const RectF& box, bool solid = true) {
        auto shape = std::make_shared<CRectangle>(box, kRed, solid);
        doc_.Objects().push_back(shape);
        return shape;
    }

    // There is no move between press and release, and the release no longer carries the left
    // button's flag because the button is up by then.
    void Click(Pixel p, int flags = IF_NONE) {
        view_->OnLButtonDown(p.x, p.y, flags | IF_LBUTTON);
        view_->OnLButtonUp(p.x, p.y, flags);
    }
    // A press at p, moves by each offset (pixels, y downwards) in turn, the release at the last.
    void Drag(Pixel p, const std::vector<Pixel>& offsets, int flags = IF_NONE) {
        view_->OnLButtonDown(p.x, p.y, flags | IF_LBUTTON);
        Pixel at = p;
        for (const Pixel& o : offsets) {
            // Each offset counts from the press, not from the previous move: {10, -5}, {30, -12},
            // {50, -30} ends 50 pixels to the right of the press, not 90. With no offsets the
            // release falls on the press itself.
            at = {p.x + o.x, p.y + o.y};
            view_->OnMouseMove(at.x, at.y, flags | IF_LBUTTON);
        }
        view_->OnLButtonUp(at.x, at.y, flags);
    }
    // One event of 120, the standard delta of a wheel notch, is sent per notch. Negative counts
    // turn backwards, and zero sends nothing.
    void Wheel(int notches, int flags) {
        for (int i = 0; i < std::abs(notches); ++i) view_->OnMouseWheel(notches > 0 ? 120 : -120, flags);
    }
    // The bounds-checked access throws when fewer objects are selected than a test expects, which
    // fails the test instead of reading past the list. The reference is good only as long as the
    // selection stays as it is.
    const CSelection& Tracker(std::size_t i) const { return *view_->GetSelection().at(i); }
    unsigned CurrentFrame() const { return doc_.GetField()->GetCurrentFrame(); }

    // Members are destroyed in reverse order, so the view goes before the frame and the document
    // it points to, and the context goes last.
    CGlContext context_;
    CKelvaneDoc doc_;
    CFakeMainFrame frame_;
    std::unique_ptr<CKelvaneView> view_;

private:
    float savedPixelSize_ = 0.0f;
    float savedZoom_ = 1.0f;
};

// ---- Construction and binding -------------------------------------------------------------------

TEST(KelvaneViewNew, StartsWithOneDetectorTheVortexToolAndItsPreview) {
    // No context and no window are needed for this: the detector, the tool and its preview are set
    // up by the constructor alone.
    CKelvaneView view;
    ASSERT_EQ(view.GetVortexDetectors().size(), 1u);
    EXPECT_EQ(view.GetVortexDetectors()[0].first, "Vorticity magnitude");
    EXPECT_TRUE(static_cast<bool>(view.GetVortexDetectors()[0].second));
    EXPECT_EQ(view.GetVortexDetectorIndex(), 0);
    EXPECT_EQ(view.GetCurrentTool(), TOOL_VORTEX);
    ASSERT_NE(view.GetObjectUnderConstruction(), nullptr);
    EXPECT_EQ(view.GetObjectUnderConstruction()->GetType(), OT_VORTEX);
    // Before the first mouse event both positions hold -1.
    EXPECT_EQ(view.GetMousePosition().x, -1.0f);
    EXPECT_EQ(view.GetPressPosition().y, -1.0f);
    EXPECT_EQ(view.GetAnimation(), 0);
    EXPECT_EQ(view.GetStreamlineLength(), 200);
}

TEST(KelvaneViewNew, BindsTheDocumentBothWaysAndLetsGoOfItWhenDestroyed) {
    CKelvaneDoc doc;
    {
        // The inner scope ends the view first and lets the document outlive it, the order in which
        // a stale back pointer would do harm.
        CKelvaneView view;
        view.AttachDocument(&doc);
        EXPECT_EQ(view.GetDocument(), &doc);
        EXPECT_EQ(doc.GetView(), static_cast<IDocumentView*>(&view));
    }
    // The document must not keep calling a view that is gone.
    EXPECT_EQ(doc.GetView(), nullptr);
    doc.SetField(UniformFlow());  // would reach the destroyed view otherwise
    EXPECT_NE(doc.GetField(), nullptr);
}

// ---- Wheel: zoom and scroll bars ------------------------------------------------------------------

TEST_F(KelvaneViewTest, CtrlWheelBackAtZoomOneKeepsOneAndHidesBothBars) {
    // A notch changes the zoom by 0.5 and 1 is the floor. From 2.5, five back give 2, 1.5, 1, 1,
    // 1, so the last notches are ones that have nothing left to take away.
    struct Case {
        const char* name;
        int forwards;  // notches forwards first
        int backwards;
    };
    const Case cases[] = {{"at zoom 1", 0, 1}, {"from 1.5, two back", 1, 2}, {"from 2.5, five back", 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->ResetViewport();
        Wheel(c.forwards, IF_CTRL);
        // Both bars are set to shown by hand, so the check below proves that the wheel hides them.
        // At zoom 1 they would be hidden already and the check would pass without any action.
        frame_.hbar.shown = frame_.vbar.shown = true;
        const int defaults = frame_.viewDefaults;
        Wheel(-c.backwards, IF_CTRL);
        EXPECT_EQ(GetZoomFactor(), 1.0f);
        EXPECT_FALSE(frame_.hbar.shown);
        EXPECT_FALSE(frame_.vbar.shown);
        // One notice per backward notch, including those that find the zoom at 1 already.
        EXPECT_EQ(frame_.viewDefaults, defaults + c.backwards);
        EXPECT_NEAR(view_->GetVisibleRegion().xmin, 0.0f, 1e-6f);
        EXPECT_NEAR(view_->GetVisibleRegion().xmax, 6.0f, 1e-6f);
    }
}

// The region gets smaller with the zoom, is centred on the mouse position, and is pushed back
// where it would leave the domain. Its size must not depend on the cursor, only its place may.
TEST_F(KelvaneViewTest, ThreeCtrlWheelStepsZoomToTwoAndAHalfAboutTheCursorClampedToTheDomain) {
    struct Case {
        const char* name;
        Vec2 cursor;
        bool clampedLow;  // at xmin and ymax
    };
    // At (0.3, 3.8) a centred region would start below x = 0 as soon as it is wider than 0.6, and
    // would pass y = 4 once it is higher than 0.4. Both edges are therefore held at the domain's.
    const Case cases[] = {{"centre", {3.0f, 2.0f}, false}, {"near the top left corner", {0.3f, 3.8f}, true}};
    float width = 0.0f, height = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->ResetViewport();
        // The conversion uses the visible region, so it has to come after the reset. Otherwise the
        // second case would be aimed with the first case's zoomed region.
        const Pixel at = ToPixel(c.cursor);
        view_->OnMouseMove(at.x, at.y, IF_NONE);
        // The position the view recorded is the reference, not the case's cursor: rounding to a
        // pixel can shift it by about 0.005 units, more than the 1e-4 allowed below.
        const Vec2 mouse = view_->GetMousePosition();
        Wheel(3, IF_CTRL);
        EXPECT_EQ(GetZoomFactor(), 2.5f);
        const DomainRect r = view_->GetVisibleRegion();
        ASSERT_GT(r.xmax - r.xmin, 0.0f);
        EXPECT_LT(r.xmax - r.xmin, 6.0f / 2.0f);
        EXPECT_LT(r.ymax - r.ymin, 4.0f / 2.0f);
        EXPECT_GE(r.xmin, 0.0f);
        EXPECT_LE(r.xmax, 6.0f);
        EXPECT_GE(r.ymin, 0.0f);
        EXPECT_LE(r.ymax, 4.0f);
        // The first case sets the size that the second one is compared with. Zero means not
        // measured yet.
        if (width == 0.0f) {
            width = r.xmax - r.xmin;
            height = r.ymax - r.ymin;
        }
        EXPECT_NEAR(r.xmax - r.xmin, width, 1e-4f);
        EXPECT_NEAR(r.ymax - r.ymin, height, 1e-4f);
        ASSERT_TRUE(frame_.hbar.shown);
        ASSERT_TRUE(frame_.vbar.shown);
        if (c.clampedLow) {
            EXPECT_NEAR(r.xmin, 0.0f, 1e-5f);
            EXPECT_NEAR(r.ymax, 4.0f, 1e-5f);
            // Both bars at their start: the left edge and the top edge are shown.
            EXPECT_EQ(frame_.hbar.position, 0);
            EXPECT_EQ(frame_.vbar.position, 0);
        } else {
            EXPECT_NEAR((r.xmin + r.xmax) / 2.0f, mouse.x, 1e-4f);
            EXPECT_NEAR((r.ymin + r.ymax) / 2.0f, mouse.y, 1e-4f);
            // The bars count from the left and from the top edge.
            EXPECT_NEAR(frame_.hbar.position, r.xmin * view_->GetScaleX(), 1.0f);
            // The vertical bar starts at the top edge, so its position grows as the region's upper
            // edge sinks below y = 4. Bars hold whole pixels, hence the tolerance of one.
            EXPECT_NEAR(frame_.vbar.position, (4.0f - r.ymax) * view_->GetScaleY(), 1.0f);
        }
        // The range is the part of the zoomed domain that is not shown, in pixels.
        EXPECT_NEAR(frame_.hbar.maximum, (6.0f - width) * view_->GetScaleX(), 2.0f);
        EXPECT_NEAR(frame_.vbar.maximum, (4.0f - height) * view_->GetScaleY(), 2.0f);
        EXPECT_EQ(frame_.hbar.minimum, 0);
    }
}

// Only Ctrl alone zooms. With Shift added the wheel belongs to the tool, and a delta of 0 neither
// changes the zoom nor sends the view-defaults notice that a backward notch sends.
TEST_F(KelvaneViewTest, WheelWithOtherKeysOrNoDeltaDoesNotZoom) {
    view_->SelectTool(TOOL_VORTEX);
    const float threshold = view_->GetVortexThreshold();
    view_->OnMouseWheel(120, IF_CTRL | IF_SHIFT);
    EXPECT_EQ(GetZoomFactor(), 1.0f);
    // It went to the vortex tool, which changes the threshold.
    EXPECT_GT(view_->GetVortexThreshold(), threshold);
    const int defaults = frame_.viewDefaults;
    view_->OnMouseWheel(0, IF_CTRL);
    EXPECT_EQ(GetZoomFactor(), 1.0f);
    EXPECT_EQ(frame_.viewDefaults, defaults);
}

TEST_F(KelvaneViewTest, ScrollBarsMoveTheVisibleRegionByWholePixelsAndStayInTheDomain) {
    const Pixel centre = ToPixel({3.0f, 2.0f});
    view_->OnMouseMove(centre.x, centre.y, IF_NONE);
    Wheel(3, IF_CTRL);
    const float vw = static_cast<float>(view_->GetViewport().width);
    const float vh = static_cast<float>(view_->GetViewport().height);
    const DomainRect start = view_->GetVisibleRegion();
    // The size of one bar step in domain units: the visible width spread over the viewport's
    // pixels. It shrinks with the zoom, so it is worked out after the three notches.
    const float pixelX = (start.xmax - start.xmin) / vw;
    const float pixelY = (start.ymax - start.ymin) / vh;

    struct Step {
        const char* name;
        bool horizontal;
        int request;
        int thumb;
        // A line is one pixel and a page ten. Vertically the two columns have opposite signs: a
        // line down raises the bar's position by 1 and lowers the region by one pixel.
        float dx, dy;    // expected movement in pixels of the region (y upwards)
        int positionBy;  // expected change of the bar's position
    };
    const Step steps[] = {
        {"line right", true, SR_LINE_MORE, 0, 1.0f, 0.0f, 1},
        {"page left", true, SR_PAGE_LESS, 0, -10.0f, 0.0f, -10},
        {"line down shows lower y", false, SR_LINE_MORE, 0, 0.0f, -1.0f, 1},
        {"page up", false, SR_PAGE_LESS, 0, 0.0f, 10.0f, -10},
        {"another request", true, SR_OTHER, 0, 0.0f, 0.0f, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The steps build on each other, so each is measured against the state just before it, not
        // against the region after zooming.
        const DomainRect before = view_->GetVisibleRegion();
        const int position = frame_.GetScrollPosition(s.horizontal);
        view_->OnScroll(s.horizontal, s.request, s.thumb);
        const DomainRect after = view_->GetVisibleRegion();
        EXPECT_NEAR(after.xmin - before.xmin, s.dx * pixelX, 1e-4f);
        EXPECT_NEAR(after.ymin - before.ymin, s.dy * pixelY, 1e-4f);
        // Scrolling shifts both edges alike; a change of width here would mean that it had zoomed
        // as well.
        EXPECT_NEAR(after.xmax - after.xmin, before.xmax - before.xmin, 1e-4f);
        EXPECT_EQ(frame_.GetScrollPosition(s.horizontal), position + s.positionBy);
    }

    // The thumb goes to its place, held inside the bar; the ends show the domain's edges.
    view_->OnScroll(true, SR_THUMB_TRACK, -5);
    EXPECT_EQ(frame_.hbar.position, 0);
    // The bar works in whole pixels, so at either end the region's edge may miss the domain's edge
    // by up to one pixel.
    EXPECT_NEAR(view_->GetVisibleRegion().xmin, 0.0f, pixelX);
    view_->OnScroll(true, SR_THUMB_TRACK, frame_.hbar.maximum + 100);
    EXPECT_EQ(frame_.hbar.position, frame_.hbar.maximum);
    EXPECT_NEAR(view_->GetVisibleRegion().xmax, 6.0f, pixelX);
    view_->OnScroll(false, SR_THUMB_TRACK, 0);
    EXPECT_EQ(frame_.vbar.position, 0);
    EXPECT_NEAR(view_->GetVisibleRegion().ymax, 4.0f, pixelY);
    // At the start, a line further back moves nothing.
    view_->OnScroll(false, SR_LINE_LESS, 0);
    EXPECT_EQ(frame_.vbar.position, 0);
    EXPECT_NEAR(view_->GetVisibleRegion().ymax, 4.0f, pixelY);
}

// ---- Clicks and the selection -----------------------------------------------------------------------

TEST_F(KelvaneViewTest, SelectCtrlSelectAndTheBrowsersClickOnNoRow) {
    const auto a = AddRect({1.0f, 1.0f, 1.5f, 1.5f});
    const auto b = AddRect({3.0f, 1.0f, 3.5f, 1.5f});
    struct Step {
        const char* name;
        int index;
        bool additive;
        bool viaBrowser;
        bool aSelected, bSelected;
        const char* lastTab;
        bool keep;
    };
    // The order matters, as each row starts from the selection the previous one left. Ctrl toggles
    // a single row, a plain click replaces the whole selection, and index -1 clears with or
    // without Ctrl.
    const Step steps[] = {
        {"select a", 0, false, false, true, false, "show", false},
        {"Ctrl adds b", 1, true, false, true, true, "show", true},
        {"select b alone", 1, false, true, false, true, "show", false},
        {"Ctrl toggles a on", 0, true, true, true, true, "show", true},
        {"Ctrl toggles b off", 1, true, false, true, false, "show", true},
        {"no row with Ctrl clears", -1, true, true, false, false, "hide", false},
        {"select a again", 0, false, false, true, false, "show", false},
        {"no row clears", -1, false, true, false, false, "hide", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int focus = frame_.focus;
        const int notices = frame_.objectsChanged;
        if (s.viaBrowser)
            view_->SelectItem(s.index, s.additive);
        else
            view_->Select(s.index, s.additive);
        EXPECT_EQ(a->IsSelected(), s.aSelected);
        EXPECT_EQ(b->IsSelected(), s.bSelected);
        EXPECT_EQ(view_->GetSelection().size(), static_cast<std::size_t>(s.aSelected + s.bSelected));
        ASSERT_FALSE(frame_.tabs.empty());
        // When b is toggled off, a remains selected, so the last notice is still a "show". The
        // tabs are hidden only by the steps that leave nothing selected.
        EXPECT_EQ(frame_.tabs.back().what, s.lastTab);
        if (std::string(s.lastTab) == "show") {
            EXPECT_EQ(frame_.tabs.back().objectType, OT_RECTANGLE);
            // Other tabs are kept exactly when the selection was additive, so that objects of
            // different types can each have theirs.
            EXPECT_EQ(frame_.tabs.back().keepOtherTabs, s.keep);
        }
        // Only a click that came through the browser gives back the focus, one time per click.
        EXPECT_EQ(frame_.focus, focus + (s.viaBrowser ? 1 : 0));
        // Left open upwards because a step may send more than one notice, for instance one for
        // clearing and one for selecting.
        EXPECT_GT(frame_.objectsChanged, notices);
        EXPECT_EQ(frame_.lastObjectCount, 2);
    }
    // An index past the list only clears.
    view_->Select(0, false);
    view_->Select(7, false);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(a->IsSelected());
}

TEST_F(KelvaneViewTest, ClickOutsideTheDomainClearsTheSelection) {
    const auto a = AddRect({1.0f, 1.0f, 1.5f, 1.5f});
    const auto b = AddRect({3.0f, 1.0f, 3.5f, 1.5f});
    view_->Select(0, false);
    view_->Select(1, true);
    ASSERT_EQ(view_->GetSelection().size(), 2u);
    // One pixel in each of three margins: the viewport covers columns 30 to 629 and rows 30 to
    // 429, so 5 is before it, 645 is to its right and 455 is below it.
    for (const Pixel p : {Pixel{5, 5}, Pixel{645, 200}, Pixel{300, 455}}) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        // This toggles. In the first round both are selected, so a goes off and b stays; in later
        // rounds nothing is selected and a comes on. Either way there is something for the click
        // to clear.
        view_->Select(0, true);
        Click(p, IF_CTRL);
        EXPECT_TRUE(view_->GetSelection().empty());
        EXPECT_FALSE(a->IsSelected());
        EXPECT_FALSE(b->IsSelected());
        EXPECT_EQ(frame_.tabs.back().what, "hide");
    }
}

TEST_F(KelvaneViewTest, ClicksSelectTheTopmostHitObjectAndEmptySpaceClearsEvenWithCtrl) {
    // b lies over a where they overlap; a's box includes its top edge only at the larger y.
    const auto a = AddRect({1.0f, 1.0f, 2.0f, 2.0f});
    const auto b = AddRect({1.5f, 1.5f, 2.5f, 2.5f});
    // The point (1.75, 1.75) lies in both boxes, and b, added later, is the one hit. Next, (1.2,
    // 1.2) lies in a alone, and (4.5, 3.0) in neither.
    Click(ToPixel({1.75f, 1.75f}));
    ASSERT_EQ(view_->GetSelection().size(), 1u);
    EXPECT_TRUE(b->IsSelected());
    Click(ToPixel({1.2f, 1.2f}), IF_CTRL);
    EXPECT_EQ(view_->GetSelection().size(), 2u);
    Click(ToPixel({4.5f, 3.0f}), IF_CTRL);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(frame_.tabs.back().what, "hide");
    // Each release tells the browser.
    EXPECT_EQ(frame_.lastObjectCount, 2);
}

TEST_F(KelvaneViewTest, CtrlClickOnASelectedObjectDeselectsItAndHidesTheTabsWhenItWasTheOnlyOne) {
    const auto a = AddRect({1.0f, 1.0f, 2.0f, 2.0f});
    const auto b = AddRect({3.0f, 1.0f, 4.0f, 2.0f});
    view_->Select(0, false);
    view_->Select(1, true);
    // On b's tracker, which takes the press (a turning drag) and gives it to the tool at the release.
    Click(ToPixel({3.5f, 1.5f}), IF_CTRL);
    ASSERT_EQ(view_->GetSelection().size(), 1u);
    EXPECT_EQ(view_->GetSelection()[0]->GetObject(), a);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(frame_.tabs.back().what, "show");
    // The toggle is an additive click, so the tabs of the rest of the selection are kept even
    // though an object left it.
    EXPECT_TRUE(frame_.tabs.back().keepOtherTabs);

    Click(ToPixel({1.5f, 1.5f}), IF_CTRL);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(frame_.tabs.back().what, "hide");
    // The presses began turning drags, but without a move nothing was turned, and the document
    // does not count as changed. Changing the selection does not mark it either.
    EXPECT_EQ(a->GetRotation(), 0.0f);
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(KelvaneViewTest, DeleteRemovesTheSelectedObjectsAndMarksTheDocument) {
    const auto a = AddRect({1.0f, 1.0f, 1.5f, 1.5f});
    const auto b = AddRect({2.0f, 1.0f, 2.5f, 1.5f});
    const auto c = AddRect({3.0f, 1.0f, 3.5f, 1.5f});
    // Nothing selected: nothing removed, nothing marked.
    view_->DeleteSelected();
    EXPECT_EQ(doc_.Objects().size(), 3u);
    EXPECT_FALSE(doc_.IsModified());

    view_->Select(0, false);
    // Two objects that are not neighbours: once the first is gone, c moves from index 2 to 1.
    // Deleting by stale indices would remove the wrong object or reach past the end.
    view_->Select(2, true);
    view_->DeleteSelected();
    ASSERT_EQ(doc_.Objects().size(), 1u);
    EXPECT_EQ(doc_.Objects()[0], b);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    EXPECT_EQ(frame_.lastObjectCount, 1);
    EXPECT_EQ(frame_.tabs.back().what, "hide");
    EXPECT_TRUE(doc_.IsModified());

    // The Delete key does the same.
    doc_.SetModified(false);
    view_->Select(0, false);
    view_->OnKeyDown(VK_KEY_DELETE, IF_NONE);
    EXPECT_TRUE(doc_.Objects().empty());
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(frame_.lastObjectCount, 0);
}

// ---- Keys ----------------------------------------------------------------------------------------------

TEST_F(KelvaneViewTest, ArrowKeysMoveByPixelsOverTheViewportSizeWhateverTheDomain) {
    struct Case {
        const char* name;
        int key;
        int flags;
        float dx, dy;
    };
    // The viewport is 600 x 400 pixels; the domain 6 x 4 units.
    const Case cases[] = {
        {"Ctrl+Left", VK_KEY_LEFT, IF_CTRL, -15.0f / 600.0f, 0.0f},
        {"Right", VK_KEY_RIGHT, IF_NONE, 2.0f / 600.0f, 0.0f},
        {"Ctrl+Up", VK_KEY_UP, IF_CTRL, 0.0f, 15.0f / 400.0f},
        {"Down", VK_KEY_DOWN, IF_NONE, 0.0f, -2.0f / 400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the list directly leaves the trackers of the last round in the view. The plain
        // Select(0) below replaces them, so it has to come before the additive one.
        doc_.Objects().clear();
        const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
        const auto b = AddRect({4.0f, 1.0f, 5.0f, 2.0f});
        view_->Select(0, false);
        view_->Select(1, true);
        doc_.SetModified(false);
        const std::size_t tabs = frame_.tabs.size();
        view_->OnKeyDown(c.key, c.flags);
        EXPECT_NEAR(a->GetCenter().x, 2.5f + c.dx, 1e-6f);
        EXPECT_NEAR(a->GetCenter().y, 1.5f + c.dy, 1e-6f);
        EXPECT_NEAR(b->GetCenter().x, 4.5f + c.dx, 1e-6f);
        EXPECT_EQ(a->GetRotation(), 0.0f);
        // Each object's tab refilled; its tracker follows it.
        ASSERT_EQ(frame_.tabs.size(), tabs + 2);
        EXPECT_EQ(frame_.tabs.back().what, "refresh");
        EXPECT_TRUE(SameRect(Tracker(0).GetRect(), a->GetBoundingBox(), 1e-6f));
        EXPECT_TRUE(doc_.IsModified());
    }
}

TEST_F(KelvaneViewTest, ShiftArrowKeysTurnTheSelectedObjects) {
    struct Case {
        const char* name;
        int key;
        int flags;
        float degrees;
    };
    // One degree per key, ten with Ctrl. Left and Up count up, Right and Down count down.
    const Case cases[] = {
        {"Shift+Left", VK_KEY_LEFT, IF_SHIFT, 1.0f},
        {"Shift+Ctrl+Up", VK_KEY_UP, IF_SHIFT | IF_CTRL, 10.0f},
        {"Shift+Right", VK_KEY_RIGHT, IF_SHIFT, -1.0f},
        {"Shift+Ctrl+Down", VK_KEY_DOWN, IF_SHIFT | IF_CTRL, -10.0f},
    };
    // The same object is used for all cases, so the turns add up to 1, 11, 10 and finally 0
    // degrees.
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    float expected = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->OnKeyDown(c.key, c.flags);
        expected += c.degrees;
        // Both sides are brought into the same range first, as equal directions can be written as
        // different angles.
        EXPECT_NEAR(NormalizeRotation(a->GetRotation()), NormalizeRotation(expected), 1e-4f);
        EXPECT_NEAR(a->GetCenter().x, 2.5f, 1e-6f);
        EXPECT_NEAR(Tracker(0).GetAngle(), NormalizeRotation(expected), 1e-4f);
        EXPECT_EQ(frame_.tabs.back().what, "refresh");
    }
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(KelvaneViewTest, EscClearsTheSelectionAndSpaceTogglesDropletsOnTheLinePreview) {
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    // With no drag under way Esc clears the selection. During a drag it cancels the drag and keeps
    // the selection, as the test of the cancel shows.
    view_->OnKeyDown(VK_KEY_ESCAPE, IF_NONE);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(a->IsSelected());

    view_->SelectTool(TOOL_STREAM_LINE);
    ASSERT_NE(view_->GetObjectUnderConstruction(), nullptr);
    // The setting starts off, so the first press turns it on and the second off. The preview on
    // screen has to follow at once, not only the lines drawn later.
    for (const bool expected : {true, false}) {
        view_->OnKeyDown(VK_KEY_SPACE, IF_NONE);
        EXPECT_EQ(view_->GetDroplets(), expected);
        EXPECT_EQ(view_->GetObjectUnderConstruction()->Params().GetBool(ParamId::drawAsDroplet), expected);
    }
    // Another tool keeps its preview as it is, the setting still toggles.
    view_->SelectTool(TOOL_RECTANGLE);
    // The loop left the setting off, so this press turns it on, while the rectangle preview's
    // parameters must stay untouched.
    view_->OnKeyDown(VK_KEY_SPACE, IF_NONE);
    EXPECT_TRUE(view_->GetDroplets());
    EXPECT_FALSE(view_->GetObjectUnderConstruction()->Params().GetBool(ParamId::drawAsDroplet));
}

// ---- Tracker drags through the view's events -----------------------------------------------------------

TEST_F(KelvaneViewTest, DraggingABodyMovesTheObjectByThePointersDisplacement) {
    const RectF box{2.0f, 1.0f, 3.0f, 2.0f};
    const auto a = AddRect(box);
    view_->Select(0, false);
    const Pixel press = ToPixel({2.5f, 1.5f});
    const int repaints = frame_.repaints;
    // Several moves in one drag check that the steps add up to the last offset, about 0.5 units in
    // x and 0.3 in y, and are not each applied in full.
    Drag(press, {{10, -5}, {30, -12}, {50, -30}});
    const Vec2 from = ToDomain(press);
    const Vec2 to = ToDomain({press.x + 50, press.y - 30});
    const float dx = to.x - from.x, dy = to.y - from.y;
    // Going up on screen means a smaller row but a larger y. This guards against a flipped axis,
    // which would otherwise change the expected and the actual values alike.
    ASSERT_GT(dy, 0.0f);
    // In these boxes top holds the smaller y and bottom the larger, because y grows upwards in the
    // domain.
    const RectF moved{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
    EXPECT_TRUE(SameRect(a->GetBoundingBox(), moved, 1e-5f)) << Text(a->GetBoundingBox());
    EXPECT_TRUE(SameRect(Tracker(0).GetRect(), moved, 1e-5f)) << Text(Tracker(0).GetRect());
    // At least one repaint for each of the three moves, so the object is seen following the
    // pointer.
    EXPECT_GE(frame_.repaints, repaints + 3);
    EXPECT_EQ(frame_.tabs.back().what, "refresh");
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(Tracker(0).IsDragging());
}

TEST_F(KelvaneViewTest, MovingEveryObjectOfTheSelectionTogether) {
    const auto a = AddRect({1.0f, 1.0f, 2.0f, 2.0f});
    const auto b = AddRect({3.0f, 2.0f, 4.0f, 3.0f});
    view_->Select(0, false);
    view_->Select(1, true);
    const Pixel press = ToPixel({1.5f, 1.5f});
    // The press is on a alone; b has to follow by the same displacement because it is selected as
    // well.
    Drag(press, {{40, 20}});
    const Vec2 from = ToDomain(press);
    const Vec2 to = ToDomain({press.x + 40, press.y + 20});
    EXPECT_NEAR(a->GetCenter().x, 1.5f + (to.x - from.x), 1e-5f);
    EXPECT_NEAR(b->GetCenter().x, 3.5f + (to.x - from.x), 1e-5f);
    EXPECT_NEAR(b->GetCenter().y, 2.5f + (to.y - from.y), 1e-5f);
    EXPECT_TRUE(SameRect(Tracker(1).GetRect(), b->GetBoundingBox(), 1e-6f));
}

TEST_F(KelvaneViewTest, ShiftDragOnACornerResizesAboutTheCentre) {
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    // Handle 2 sits outside the box at its (right, larger y) corner.
    const Pixel press = ToPixel({3.04f, 2.04f});
    ASSERT_EQ(Tracker(0).HitTest(ToDomain(press)), 2);
    Drag(press, {{20, -20}}, IF_SHIFT);
    const Vec2 from = ToDomain(press);
    const Vec2 to = ToDomain({press.x + 20, press.y - 20});
    const RectF r = a->GetBoundingBox();
    EXPECT_NEAR(CentreOf(r).x, 2.5f, 1e-5f);
    EXPECT_NEAR(CentreOf(r).y, 1.5f, 1e-5f);
    // With Shift the opposite side moves by the same amount the other way, so the size grows by
    // twice the displacement: 20 pixels are about 0.2 units and the width becomes about 1.4.
    EXPECT_NEAR(r.right - r.left, 1.0f + 2.0f * (to.x - from.x), 1e-5f);
    EXPECT_NEAR(r.bottom - r.top, 1.0f + 2.0f * (to.y - from.y), 1e-5f);
    EXPECT_TRUE(SameRect(Tracker(0).GetRect(), r, 1e-5f));
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(KelvaneViewTest, CtrlDragTurnsOneDegreePerPixel) {
    struct Case {
        const char* name;
        std::vector<Pixel> moves;
        float degrees;
    };
    // Only the last row difference to the press counts. Moves to -10 and then -30 give 30 degrees,
    // not 40, and the columns have no effect. 25 pixels down are -25 degrees, which is written as
    // 335.
    const Case cases[] = {
        {"30 pixels up in two moves", {{3, -10}, {8, -30}}, 30.0f},
        {"25 pixels down", {{0, 25}}, 335.0f},
        {"sideways only", {{40, 0}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.Objects().clear();
        doc_.SetModified(false);
        const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
        view_->Select(0, false);
        Drag(ToPixel({2.5f, 1.5f}), c.moves, IF_CTRL);
        EXPECT_NEAR(NormalizeRotation(a->GetRotation()), c.degrees, 1e-4f);
        // A turn leaves the box where it was.
        EXPECT_NEAR(a->GetCenter().x, 2.5f, 1e-6f);
        EXPECT_NEAR(a->GetCenter().y, 1.5f, 1e-6f);
        EXPECT_EQ(doc_.IsModified(), c.degrees != 0.0f);
        if (c.degrees != 0.0f) {
            ASSERT_EQ(view_->GetSelection().size(), 1u);
            // The tracker holds the angle already brought into the range from 0 to 360, so it
            // answers 335 and not -25.
            EXPECT_NEAR(Tracker(0).GetAngle(), c.degrees, 1e-4f);
        } else {
            // Nothing turned: the press was a Ctrl+click, which toggled the object off.
            EXPECT_TRUE(view_->GetSelection().empty());
        }
    }
}

TEST_F(KelvaneViewTest, EscOrTheRightButtonCancelsADragRestoresTheTrackerAndSwallowsTheRelease) {
    struct Case {
        const char* name;
        bool rightButton;
    };
    for (const Case& c : {Case{"Esc", false}, Case{"right button", true}}) {
        SCOPED_TRACE(c.name);
        doc_.Objects().clear();
        // The rectangle tool would place a rectangle at a release that reached it.
        view_->SelectTool(TOOL_RECTANGLE);
        const RectF box{2.0f, 1.0f, 3.0f, 2.0f};
        const auto a = AddRect(box);
        view_->Select(0, false);
        const Pixel press = ToPixel({2.5f, 1.5f});
        view_->OnLButtonDown(press.x, press.y, IF_LBUTTON);
        view_->OnMouseMove(press.x + 40, press.y, IF_LBUTTON);
        // Remembered because the cancel does not take the object back: its later positions are
        // compared with this one and not with where it started.
        const float moved = a->GetCenter().x;
        ASSERT_GT(moved, 2.5f);
        if (c.rightButton)
            view_->OnRButtonDown(press.x + 40, press.y, IF_LBUTTON | IF_RBUTTON);
        else
            view_->OnKeyDown(VK_KEY_ESCAPE, IF_LBUTTON);
        // The tracker gets its box from before the press back unchanged, hence no tolerance.
        EXPECT_TRUE(SameRect(Tracker(0).GetRect(), box, 0.0f)) << Text(Tracker(0).GetRect());
        EXPECT_FALSE(Tracker(0).IsDragging());
        // The steps already applied stay; the selection stays too.
        EXPECT_EQ(a->GetCenter().x, moved);
        EXPECT_EQ(view_->GetSelection().size(), 1u);
        // Moves after the cancel go nowhere, and the release places nothing.
        view_->OnMouseMove(press.x + 80, press.y, IF_LBUTTON);
        EXPECT_EQ(a->GetCenter().x, moved);
        view_->OnLButtonUp(press.x + 80, press.y, IF_NONE);
        // Still one object. Had the release reached the rectangle tool, there would be a second.
        EXPECT_EQ(doc_.Objects().size(), 1u);
        EXPECT_EQ(view_->GetSelection().size(), 1u);
    }
}

TEST_F(KelvaneViewTest, AClickOnATrackerThatMovesNothingGoesToTheToolWhole) {
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    // The tracker takes the press first and, as nothing moved, passes press and release on to the
    // tool together. The select tool then selects a once more, so it stays selected.
    Click(ToPixel({2.5f, 1.5f}));
    ASSERT_EQ(view_->GetSelection().size(), 1u);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_NEAR(a->GetCenter().x, 2.5f, 0.0f);
    EXPECT_FALSE(doc_.IsModified());

    // A handle lies outside every box: the click there is a click on empty space, and the select
    // tool's rubber band it starts ends with the same release.
    const Pixel corner = ToPixel({3.04f, 2.04f});
    ASSERT_EQ(Tracker(0).HitTest(ToDomain(corner)), 2);
    Click(corner);
    EXPECT_TRUE(view_->GetSelection().empty());
    // The press on empty space starts a rubber band as the object under construction. If the tool
    // got the press without the release, the band would be left behind.
    EXPECT_EQ(view_->GetObjectUnderConstruction(), nullptr);
    EXPECT_FALSE(doc_.IsModified());

    // With the rectangle tool the click places a rectangle, as it would beside the tracker.
    view_->SelectTool(TOOL_RECTANGLE);
    view_->Select(0, false);
    Click(ToPixel({2.5f, 1.5f}));
    // The second object is the one placed by the click, although the press fell on the tracker of
    // the first, which must not have moved.
    EXPECT_EQ(doc_.Objects().size(), 2u);
    EXPECT_NEAR(a->GetCenter().x, 2.5f, 0.0f);
}

TEST_F(KelvaneViewTest, DraggingALineRecomputesItAtItsMovedSeedAndKeepsItsTrackerUnturned) {
    auto line = std::make_shared<CStreamLine>(Vec2{1.0f, 2.0f}, 30, 0.1f, kRed, 1.0f);
    // In this flow all points of the line share one y, so the plain box has no height. It has to
    // be computed and then widened before the line is selected and its centre is used for the
    // press.
    line->Recompute(doc_.GetField(), {1.0f, 2.0f}, view_->GetVisibleRegion());
    line->BoundingBoxWithMinimumSize();
    ASSERT_GT(line->Points().size(), 2u);
    doc_.Objects().push_back(line);
    view_->Select(0, false);
    const Pixel press = ToPixel(CentreOf(line->GetBoundingBox()));
    // 8 is the answer for a press inside the box, as opposed to handles such as 0 and 2. It makes
    // sure that the drag moves the line and does not resize it.
    ASSERT_EQ(Tracker(0).HitTest(ToDomain(press)), 8);
    Drag(press, {{0, -20}, {0, -40}});
    const float dy = ToDomain({press.x, press.y - 40}).y - ToDomain(press).y;
    // 40 pixels are about 0.4 units. Without a clear shift the checks below could pass for a line
    // that stayed on its old row.
    ASSERT_GT(dy, 0.3f);
    EXPECT_NEAR(line->GetOrigin().y, 2.0f + dy, 1e-5f);
    // The flow is uniform along x: the recomputed points lie on the new seed's row.
    for (const Vec2& p : line->Points()) EXPECT_NEAR(p.y, 2.0f + dy, 1e-4f);
    // Recomputing changes the box but must not leave an angle on the tracker, as a line has no
    // rotation of its own.
    EXPECT_EQ(Tracker(0).GetAngle(), 0.0f);
    EXPECT_TRUE(SameRect(Tracker(0).GetRect(), line->GetBoundingBox(), 1e-6f));
    // Finished as a poly line: at least ten pixels high, so a flat line can still be hit.
    EXPECT_GE(line->GetBoundingBox().bottom - line->GetBoundingBox().top, 10.0f * GetPixelSize() - 1e-6f);
    EXPECT_TRUE(doc_.IsModified());

}

// Lines do not turn: a Ctrl-drag on a selected line moves it exactly as a plain drag does, and the
// line stays selected (the release is no Ctrl+click that would toggle it off).
TEST_F(KelvaneViewTest, CtrlDragOnASelectedLineMovesItLikeAPlainDrag) {
    struct Case {
        const char* name;
        std::vector<Pixel> moves;
    };
    // The sideways case is the telling one: for a rectangle a Ctrl-drag without any change of row
    // counts as a click and toggles it off, while a line has to move and stay selected.
    const Case cases[] = {
        {"up in two moves", {{0, -20}, {0, -40}}},
        {"sideways only", {{25, 0}, {50, 0}}},
        {"diagonally", {{30, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 holds the plain drag's result and index 1 the Ctrl-drag's; the comparison with
        // IF_CTRL below gives the index.
        Vec2 origins[2];
        RectF boxes[2];
        for (const int flags : {IF_NONE, IF_CTRL}) {
            // Both runs start from a new line at the same seed and an unmodified document, so the
            // flag is the only difference between them.
            doc_.Objects().clear();
            doc_.SetModified(false);
            auto line = std::make_shared<CStreamLine>(Vec2{1.0f, 2.0f}, 30, 0.1f, kRed, 1.0f);
            line->Recompute(doc_.GetField(), {1.0f, 2.0f}, view_->GetVisibleRegion());
            line->BoundingBoxWithMinimumSize();
            doc_.Objects().push_back(line);
            view_->Select(0, false);
            const Pixel press = ToPixel(CentreOf(line->GetBoundingBox()));
            ASSERT_EQ(Tracker(0).HitTest(ToDomain(press)), 8);
            Drag(press, c.moves, flags);
            const Pixel last = c.moves.back();
            const Vec2 from = ToDomain(press);
            const Vec2 to = ToDomain({press.x + last.x, press.y + last.y});
            EXPECT_NEAR(line->GetOrigin().x, 1.0f + (to.x - from.x), 1e-5f);
            EXPECT_NEAR(line->GetOrigin().y, 2.0f + (to.y - from.y), 1e-5f);
            EXPECT_EQ(line->GetRotation(), 0.0f);
            ASSERT_EQ(view_->GetSelection().size(), 1u);
            EXPECT_TRUE(line->IsSelected());
            EXPECT_EQ(Tracker(0).GetAngle(), 0.0f);
            EXPECT_TRUE(SameRect(Tracker(0).GetRect(), line->GetBoundingBox(), 1e-6f));
            EXPECT_TRUE(doc_.IsModified());
            origins[flags == IF_CTRL] = line->GetOrigin();
            boxes[flags == IF_CTRL] = line->GetBoundingBox();
        }
        // Compared without tolerance: the same drag from the same start should go through the same
        // arithmetic, whatever the key.
        EXPECT_EQ(origins[1].x, origins[0].x);
        EXPECT_EQ(origins[1].y, origins[0].y);
        EXPECT_TRUE(SameRect(boxes[1], boxes[0], 0.0f)) << Text(boxes[1]) << " vs " << Text(boxes[0]);
    }
}

TEST_F(KelvaneViewTest, TheTrackerAdjustsPointerPositionsToWholePixels) {
    const Vec2 exact = view_->WindowToDomain(120.0f, 200.0f);
    // The fractions are cut off, not rounded: 120.9 becomes 120 and 200.7 becomes 200, where
    // rounding would give 121 and 201.
    const Vec2 adjusted = view_->AdjustMousePosition(120.9f, 200.7f);
    EXPECT_EQ(adjusted.x, exact.x);
    EXPECT_EQ(adjusted.y, exact.y);
}

TEST_F(KelvaneViewTest, HoverHighlightsTheHandleUnderTheMouseAndThePaintShowsIt) {
    // Hollow, so that the pixel sampled in its middle shows the background and not the red fill,
    // which would look the same as the active handle.
    AddRect({2.0f, 1.0f, 3.0f, 2.0f}, false);
    view_->Select(0, false);
    // Without the field's image the background is one plain colour, and the sampled pixels have
    // known values.
    view_->SetDisplayMode(DM_NONE);
    const Pixel handle = ToPixel({3.04f, 2.04f});
    view_->OnMouseMove(handle.x, handle.y, IF_NONE);
    EXPECT_EQ(Tracker(0).GetActiveHandle(), 2);

    view_->Paint();
    std::vector<unsigned char> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(view_->CapturePixels(bgra, w, h));
    // The capture is the viewport, top row first: handle 2 is red, handle 0 black.
    auto at = [&](Vec2 p) {
        // The capture has no margins, so the domain maps straight onto its size. At 600 x 400,
        // (3.04, 2.04) is near column 304 and, counted from the top, near row 195.
        const int column = static_cast<int>(p.x / 6.0f * static_cast<float>(w));
        const int row = h - 1 - static_cast<int>(p.y / 4.0f * static_cast<float>(h));
        const std::size_t i =
            (static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column)) *
            4;
        // The bytes lie as blue, green, red, alpha; they are returned as red, green, blue so that
        // the expected values read naturally.
        return std::vector<int>{bgra[i + 2], bgra[i + 1], bgra[i]};
    };
    EXPECT_EQ(at({3.04f, 2.04f}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at({1.96f, 0.96f}), (std::vector<int>{0, 0, 0}));
    // Inside the hollow box: the field is not drawn, so white.
    EXPECT_EQ(at({2.5f, 1.5f}), (std::vector<int>{255, 255, 255}));

    view_->OnMouseMove(ToPixel({4.5f, 3.0f}).x, ToPixel({4.5f, 3.0f}).y, IF_NONE);
    EXPECT_EQ(Tracker(0).GetActiveHandle(), -1);
}

// ---- Timer and frames ---------------------------------------------------------------------------------

TEST_F(KelvaneViewTest, TheTimerStepsOneFramePerTickStopsAtEitherEndAndRepaintsOnlyWhenItMoved) {
    struct Case {
        const char* name;
        unsigned start;
        bool reverse;
        std::vector<unsigned> frames;  // after each tick
        std::vector<bool> notices;     // whether the tick told of a frame change
    };
    // At either end a tick does nothing: no frame-change notice, so nothing moves on, and no
    // repaint, since nothing changed.
    const Case cases[] = {
        {"forwards from 0", 0, false, {1, 2, 2, 2}, {true, true, false, false}},
        {"forwards at the last frame", 2, false, {2, 2}, {false, false}},
        {"backwards from the last", 2, true, {1, 0, 0}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start frame is set before playing begins, and its notice falls before the counters
        // are read, so it is not taken for a tick's.
        view_->GotoFrame(c.start);
        ASSERT_EQ(CurrentFrame(), c.start);
        if (c.reverse)
            view_->ToggleReversePlay();
        else
            view_->TogglePlay();
        for (std::size_t tick = 0; tick < c.frames.size(); ++tick) {
            const int repaints = frame_.repaints;
            const std::size_t notices = frame_.frames.size();
            view_->OnTimer();
            EXPECT_EQ(CurrentFrame(), c.frames[tick]);
            EXPECT_EQ(frame_.frames.size(), notices + (c.notices[tick] ? 1 : 0));
            if (c.notices[tick]) {
                EXPECT_EQ(frame_.frames.back(), c.frames[tick]);
            }
            // A repaint is asked for exactly when the frame changed; a tick at either end must not
            // cause one.
            EXPECT_EQ(frame_.repaints > repaints, c.notices[tick]);
        }
        // Pressing the same button again stops the animation. Left running, the next case's press
        // would switch it off instead of on.
        if (c.reverse)
            view_->ToggleReversePlay();
        else
            view_->TogglePlay();
        // This also shows that reaching an end does not stop the playing by itself: had it done
        // so, the press above would have started it again and the value would not be 0.
        EXPECT_EQ(view_->GetAnimation(), 0);
    }
    // Stopped: idle ticks change nothing and ask for no repaint.
    const std::size_t shown = frame_.frames.size();
    const int repaints = frame_.repaints;
    for (int tick = 0; tick < 5; ++tick) view_->OnTimer();
    EXPECT_EQ(frame_.frames.size(), shown);
    EXPECT_EQ(frame_.repaints, repaints);
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(KelvaneViewTest, PlayButtonsToggleAndReplaceEachOther) {
    // 0 is stopped, 1 is forwards and 2 is backwards. A button stops its own direction and takes
    // over from the other without a stop in between.
    view_->TogglePlay();
    EXPECT_EQ(view_->GetAnimation(), 1);
    view_->ToggleReversePlay();
    EXPECT_EQ(view_->GetAnimation(), 2);
    view_->TogglePlay();
    EXPECT_EQ(view_->GetAnimation(), 1);
    view_->TogglePlay();
    EXPECT_EQ(view_->GetAnimation(), 0);
    view_->ToggleReversePlay();
    view_->ToggleReversePlay();
    EXPECT_EQ(view_->GetAnimation(), 0);
}

TEST_F(KelvaneViewTest, FrameStepsShowTheFrameIndexAndDoNotMarkTheDocument) {
    AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    struct Step {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing and get the
        // view passed in.
        void (*run)(CKelvaneView&);
        unsigned frame;
    };
    // The steps follow one another from frame 0: 1, 2, 2, 2, 1, 0, 0, 2. Requests past either end
    // are held at the nearest valid frame.
    const Step steps[] = {
        {"next", [](CKelvaneView& v) { v.NextFrame(); }, 1},
        {"go to 2", [](CKelvaneView& v) { v.GotoFrame(2); }, 2},
        {"next at the last", [](CKelvaneView& v) { v.NextFrame(); }, 2},
        {"go to 7, past the end", [](CKelvaneView& v) { v.GotoFrame(7); }, 2},
        {"previous", [](CKelvaneView& v) { v.PreviousFrame(); }, 1},
        {"first", [](CKelvaneView& v) { v.FirstFrame(); }, 0},
        {"previous at 0", [](CKelvaneView& v) { v.PreviousFrame(); }, 0},
        {"last", [](CKelvaneView& v) { v.LastFrame(); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const std::size_t shown = frame_.frames.size();
        // Cleared before each step so that the step has to set it again, even one that stays on
        // the same frame.
        doc_.SetFieldChanged(false);
        s.run(*view_);
        EXPECT_EQ(CurrentFrame(), s.frame);
        // Exactly one notice, also at the ends where the frame does not change. This differs from
        // a timer tick, which stays silent there.
        ASSERT_EQ(frame_.frames.size(), shown + 1);
        EXPECT_EQ(frame_.frames.back(), s.frame);
        EXPECT_TRUE(doc_.IsFieldChanged());
        // Vorticity data belongs to one frame, so each step has to drop what was computed before
        // it.
        EXPECT_FALSE(view_->AreVorticityFieldsValid());
    }
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(view_->GetSelection().size(), 1u);
}

// ---- Status bar, iso range, bags ----------------------------------------------------------------------

TEST_F(KelvaneViewTest, StatusTextsShowTheGridTheStreamlineLengthAndTheMouse) {
    const Pixel p = ToPixel({1.25f, 3.5f});
    view_->OnMouseMove(p.x, p.y, IF_NONE);
    EXPECT_EQ(frame_.status1, "DimX: 60  DimY:40  DimZ:3  Streamline length: 200");
    const Vec2 m = view_->GetMousePosition();
    EXPECT_NEAR(m.x, 1.25f, 0.01f);
    EXPECT_NEAR(m.y, 3.5f, 0.01f);
    char expected[64];
    // The expected text is made from the position the view recorded, as printing 1.25 itself would
    // differ in the later decimals after the rounding to a pixel.
    std::snprintf(expected, sizeof expected, "X:%f  Y:%f", static_cast<double>(m.x),
                  static_cast<double>(m.y));
    EXPECT_EQ(frame_.status2, expected);
    view_->SetStreamlineLength(75);
    view_->UpdateStatusBar();
    EXPECT_EQ(frame_.status1, "DimX: 60  DimY:40  DimZ:3  Streamline length: 75");

    // Without a field the texts stay as they were.
    CKelvaneDoc empty;
    CFakeMainFrame other;
    CKelvaneView view;
    view.SetMainFrame(&other);
    view.AttachDocument(&empty);
    view.UpdateStatusBar();
    EXPECT_TRUE(other.status1.empty());
}

TEST_F(KelvaneViewTest, TheIsoRangeReachesTheSliderTimesTen) {
    // The values are cut towards zero after the scaling: -15.5 becomes -15, where rounding down
    // would give -16, and 22.5 becomes 22.
    view_->SetIsoRange(-1.55f, 2.25f);
    EXPECT_EQ(frame_.isoMin, -15);
    EXPECT_EQ(frame_.isoMax, 22);
    EXPECT_EQ(view_->GetIsoSliderMin(), -15);
}

TEST_F(KelvaneViewTest, ABagForAnEmptySelectionChangesAndSendsNothing) {
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    CDrawingObjectParams bag;
    bag.SetInt(ParamId::objectType, OT_RECTANGLE);
    bag.SetFloat(ParamId::thickness, 7.0f);
    const int notices = frame_.objectsChanged;
    view_->UpdateSelected(bag);
    // Only an object that is selected takes the values. The same bag is sent again below with the
    // object selected, to show that the selection made the difference.
    EXPECT_NE(a->GetThickness(), 7.0f);
    EXPECT_EQ(frame_.objectsChanged, notices);
    EXPECT_FALSE(doc_.IsModified());

    view_->Select(0, false);
    view_->UpdateSelected(bag);
    EXPECT_EQ(a->GetThickness(), 7.0f);
    EXPECT_TRUE(doc_.IsModified());
}

// ---- Document notices ------------------------------------------------------------------------------------

TEST_F(KelvaneViewTest, ANewIllustrationDropsTheTrackersAndShowsTheWholeDomain) {
    const auto a = AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    const Pixel p = ToPixel({3.0f, 2.0f});
    view_->OnMouseMove(p.x, p.y, IF_NONE);
    // Two notches give a zoom of 2, so the bars are on screen and the new illustration has
    // something to reset.
    Wheel(2, IF_CTRL);
    ASSERT_TRUE(frame_.hbar.shown);
    doc_.OnNewDocument();
    EXPECT_TRUE(view_->GetSelection().empty());
    // The document has dropped the object, but the test still holds it and can see that its
    // selection mark was taken off.
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(GetZoomFactor(), 1.0f);
    EXPECT_NEAR(view_->GetVisibleRegion().xmax, 6.0f, 1e-6f);
    EXPECT_FALSE(frame_.hbar.shown);
    EXPECT_FALSE(frame_.vbar.shown);
    EXPECT_EQ(frame_.lastObjectCount, 0);
    EXPECT_EQ(frame_.tabs.back().what, "hide");
}

TEST_F(KelvaneViewTest, ANewFieldResetsTheViewAndTellsTheFrame) {
    AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    view_->GotoFrame(2);
    const int defaults = frame_.viewDefaults;
    // The new field differs from the old one in grid, frame count and domain, so none of the
    // checks below can pass on leftover values.
    doc_.SetField(UniformFlow(30, 20, 5, {0.0f, 0.0f, 3.0f, 2.0f}));
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_EQ(view_->GetDomainBox().xmax, 3.0f);
    EXPECT_EQ(view_->GetLicState().width, 30);
    EXPECT_EQ(frame_.viewDefaults, defaults + 1);
    // The view stood at frame 2 and the new field begins at 0. The frame is told so that its
    // display does not keep the old number.
    EXPECT_EQ(frame_.frames.back(), 0u);
    EXPECT_EQ(frame_.status1, "DimX: 30  DimY:20  DimZ:5  Streamline length: 200");
    EXPECT_EQ(view_->GetCurrentTool(), TOOL_SELECT);
    // A new field drops the selection but not the illustration: the rectangle is still in the
    // list.
    EXPECT_EQ(frame_.lastObjectCount, 1);
}

TEST_F(KelvaneViewTest, TheContextMenuOpensWhereAskedAndPasteGoesThere) {
    AddRect({1.0f, 1.0f, 2.0f, 2.0f});
    view_->Select(0, false);
    view_->Copy();
    view_->ClearSelection();
    const Pixel p = ToPixel({4.0f, 3.0f});
    // The release of the right button opens the menu and also fixes where the next paste goes,
    // without a further mouse move.
    view_->OnRButtonUp(p.x, p.y, IF_NONE);
    ASSERT_EQ(frame_.menus.size(), 1u);
    EXPECT_EQ(frame_.menus[0], std::make_pair(p.x, p.y));
    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 2u);
    // The pasted object's centre lands on that point. Its expected place comes from the rounded
    // pixel, as the view knows nothing finer.
    EXPECT_NEAR(doc_.Objects()[1]->GetCenter().x, ToDomain(p).x, 1e-5f);
    EXPECT_NEAR(doc_.Objects()[1]->GetCenter().y, ToDomain(p).y, 1e-5f);
    view_->OnContextMenu(10, 20);
    EXPECT_EQ(frame_.menus.back(), std::make_pair(10, 20));

    // Destroying the window empties the clipboard.
    ASSERT_FALSE(view_->GetClipboard().empty());
    // TearDown calls OnDestroy again on this view, so a second call has to be harmless.
    view_->OnDestroy();
    EXPECT_TRUE(view_->GetClipboard().empty());
}

// ---- Drops
// ---------------------------------------------------------------------------------------------------

TEST(KelvaneViewDrop, TakesTheFirstFileByTheExtensionOfItsName) {
    // The decision needs neither window nor document, since it looks at the text of the path
    // alone.
    const CKelvaneView view;
    struct Case {
        std::vector<std::string> paths;
        bool accepted;
    };
    // What counts is the part after the last dot of the file name, in upper or lower case. Dots in
    // folder names do not count, a name without a dot has no extension, and an empty list is
    // refused.
    const Case cases[] = {
        {{"/home/u/data.old/flow.svg"}, true},
        {{"/home/u/flow.svg.bak"}, false},
        {{"FLOW.SVG"}, true},
        {{"/x/rectangle.Am"}, true},
        {{"/x/notes.txt", "/x/flow.svg"}, false},
        {{"/x/flow.svg", "/x/notes.txt"}, true},
        {{"/x/folder.svg/README"}, false},
        {{"/x/svg"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.empty() ? std::string("none") : c.paths[0]);
        EXPECT_EQ(view.AcceptsDrop(c.paths), c.accepted);
    }
}

TEST_F(KelvaneViewTest, DroppedIllustrationsReplaceTheObjectsAndFieldsOpen) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("data.old"));
    // Two rectangles and frame 1: both differ from the one object and frame 0 that are there
    // before the drop, so the checks show that each was taken from the file.
    const std::string flow = dir.Write("data.old/flow.svg", RectanglesSvg(2, 1));
    const std::string broken = dir.Write("broken.svg", "<svg><g><rect objectType=\"64\"");
    AddRect({2.0f, 1.0f, 3.0f, 2.0f});
    view_->Select(0, false);
    // Set by hand so that the check after the drop proves that opening an illustration clears it.
    doc_.SetModified(true);

    // Only the first file counts: the field stays.
    const CAmiraVectorField2D* field = doc_.GetField();
    // The second path names a field file that was not written; it must not be tried at all.
    EXPECT_TRUE(view_->OnDrop({flow, dir.File("other.am")}));
    EXPECT_EQ(doc_.GetField(), field);
    ASSERT_EQ(doc_.Objects().size(), 2u);
    EXPECT_EQ(doc_.Objects()[0]->GetType(), OT_RECTANGLE);
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_EQ(CurrentFrame(), 1u);
    EXPECT_EQ(frame_.frames.back(), 1u);
    EXPECT_EQ(frame_.lastObjectCount, 2);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(doc_.GetPathName(), flow);

    // A refused first file, and a file that is no illustration, leave everything as it was.
    EXPECT_FALSE(view_->OnDrop({dir.File("flow.svg.bak"), flow}));
    EXPECT_FALSE(view_->OnDrop({broken}));
    EXPECT_EQ(doc_.Objects().size(), 2u);

    // A field file opens.
    std::string error;
    const auto small = UniformFlow(12, 8, 2, {0.0f, 0.0f, 3.0f, 2.0f});
    const std::string am = dir.File("small.am");
    ASSERT_TRUE(ExportAmiraMesh(*small, am, 0, 2, {0.0f, 0.0f, 3.0f, 2.0f}, &error)) << error;
    EXPECT_TRUE(view_->OnDrop({am}));
    ASSERT_NE(doc_.GetField(), nullptr);
    EXPECT_EQ(doc_.GetField()->Nx(), 12);
    EXPECT_EQ(view_->GetDomainBox().xmax, 3.0f);
    // The extension is accepted, so the refusal comes from the failed opening, and the drop
    // reports it.
    EXPECT_FALSE(view_->OnDrop({dir.File("missing.am")}));
}

// ---- The first update
// --------------------------------------------------------------------------------------

// An example folder: the field, and the illustration of index i holding i + 1 rectangles, for the
// indices given.
void WriteExamples(const TempDir& dir, bool withField, const std::vector<int>& illustrations) {
    std::filesystem::create_directories(dir.File("examples/rectangle"));
    if (withField) {
        const auto field = UniformFlow(12, 8, 2, {0.0f, 0.0f, 3.0f, 2.0f});
        std::string error;
        // An assertion in a helper leaves only the helper, not the test that called it, and it
        // needs a function returning void.
        ASSERT_TRUE(ExportAmiraMesh(*field, dir.File("examples/rectangle/rectangle.am"), 0, 2,
                                    {0.0f, 0.0f, 3.0f, 2.0f}, &error))
            << error;
    }
    // The position in this list is the choice the view is given. Each i has to be within 0 to 3,
    // and its file holds i + 1 rectangles, so the object count tells which one was opened.
    const char* names[] = {"pathlines.svg", "streamlines_vortices.svg", "timelines.svg", "vortexmotion.svg"};
    for (const int i : illustrations)
        dir.Write(std::string("examples/rectangle/") + names[i], RectanglesSvg(i + 1));
}

// Document and frame come before the view so that they outlive it. No window is created here: the
// first update is tested without a context.
struct StartedView {
    CKelvaneDoc doc;
    CFakeMainFrame frame;
    CKelvaneView view;
    explicit StartedView(const TempDir& dir, int choice) {
        view.SetMainFrame(&frame);
        view.AttachDocument(&doc);
        view.SetExampleFolder(dir.File(""));
        view.SetExampleChoice(choice);
    }
};

TEST(KelvaneViewFirstUpdate, FillsTheRibbonListsAndOpensTheChosenExample) {
    TempDir dir;
    WriteExamples(dir, true, {0, 1, 2, 3});
    for (int choice = 0; choice < 4; ++choice) {
        SCOPED_TRACE(choice);
        // A new view for each choice, as the examples are opened just once per view.
        StartedView s(dir, choice);
        s.view.OnFirstUpdate();
        EXPECT_EQ(s.frame.viewDefaults, 2);  // the first update's and the new field's
        EXPECT_EQ(s.frame.displayModes, DisplayModeNames());
        EXPECT_EQ(s.frame.displayMode, s.view.GetDisplayMode());
        EXPECT_EQ(s.frame.detectorNames, std::vector<std::string>{"Vorticity magnitude"});
        EXPECT_EQ(s.frame.detectorIndex, 0);
        ASSERT_NE(s.doc.GetField(), nullptr);
        EXPECT_EQ(s.doc.GetField()->Nx(), 12);
        ASSERT_EQ(s.doc.Objects().size(), static_cast<std::size_t>(choice + 1));
        EXPECT_EQ(s.doc.Objects()[0]->GetType(), OT_RECTANGLE);
        EXPECT_EQ(s.frame.lastObjectCount, choice + 1);
        EXPECT_FALSE(s.doc.IsModified());

        // Only once.
        s.doc.Objects().clear();
        s.view.OnFirstUpdate();
        EXPECT_TRUE(s.doc.Objects().empty());
        // The repeated call sends its own notice again, making 3. Had it opened the field once
        // more, that would have added another and made 4.
        EXPECT_EQ(s.frame.viewDefaults, 3);
    }
}

TEST(KelvaneViewFirstUpdate, ARandomChoiceTakesOneOfTheFour) {
    TempDir dir;
    WriteExamples(dir, true, {0, 1, 2, 3});
    // -1 asks for a random choice, so the test can only check that the number of objects fits one
    // of the four files.
    StartedView s(dir, -1);
    s.view.OnFirstUpdate();
    ASSERT_NE(s.doc.GetField(), nullptr);
    EXPECT_GE(s.doc.Objects().size(), 1u);
    EXPECT_LE(s.doc.Objects().size(), 4u);
}

TEST(KelvaneViewFirstUpdate, MissingExamplesOrAnOpenFieldLeaveTheViewAsItIs) {
    {
        SCOPED_TRACE("an empty folder");
        TempDir dir;
        // With nothing to open, the update must still fill the ribbon lists, because they do not
        // depend on the examples.
        StartedView s(dir, 1);
        s.view.OnFirstUpdate();
        EXPECT_EQ(s.doc.GetField(), nullptr);
        EXPECT_TRUE(s.doc.Objects().empty());
        EXPECT_EQ(s.frame.displayModes, DisplayModeNames());
    }
    {
        SCOPED_TRACE("the field without the chosen illustration");
        TempDir dir;
        // Index 2 is left out and is the one chosen. The field stays open, and none of the other
        // illustrations takes its place.
        WriteExamples(dir, true, {0, 1, 3});
        StartedView s(dir, 2);
        s.view.OnFirstUpdate();
        ASSERT_NE(s.doc.GetField(), nullptr);
        EXPECT_TRUE(s.doc.Objects().empty());
    }
    {
        SCOPED_TRACE("illustrations without the field");
        TempDir dir;
        // The illustrations belong to the field, so without it they are not opened, although the
        // chosen one is there.
        WriteExamples(dir, false, {0, 1, 2, 3});
        StartedView s(dir, 0);
        s.view.OnFirstUpdate();
        EXPECT_EQ(s.doc.GetField(), nullptr);
        EXPECT_TRUE(s.doc.Objects().empty());
    }
    {
        SCOPED_TRACE("a field opened before the first update wins");
        TempDir dir;
        WriteExamples(dir, true, {0, 1, 2, 3});
        StartedView s(dir, 3);
        s.doc.SetField(UniformFlow());
        // Compared by address: a field loaded anew from the examples would be another object, even
        // with equal contents.
        const CAmiraVectorField2D* field = s.doc.GetField();
        s.view.OnFirstUpdate();
        EXPECT_EQ(s.doc.GetField(), field);
        EXPECT_TRUE(s.doc.Objects().empty());
        EXPECT_EQ(s.frame.displayModes, DisplayModeNames());
    }
}

}  // namespace
