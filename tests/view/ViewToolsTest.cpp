// The interactive view's drawing tools and passes, driven through its mouse handlers in a headless
// context: the preview each tool builds, placing every kind of object (the shapes at least 15 pixels,
// vortices fitted to a Gaussian vortex), the rubber band, the wheel, the settings, a bag applied to the
// selection, the frame-change pass (lines recomputed or left alone, time lines advected, vortices
// followed or lost), the trajectories and growing streak lines.
//
// The window is 360 x 260 pixels; fields cover [0, 3] x [0, 2], shown in a 300 x 200 viewport, so
// sx = sy = 100 pixels per unit. Points are snapped to what a pixel shows before they are compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Ellipsoid.h"
#include "FakeMainFrame.h"
#include "HeadlessViewFixture.h"
#include "FieldFixtures.h"
#include "GlContext.h"
#include "KelvaneView.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "ScalarField2D.h"
#include "Screenshot.h"
#include "StreakLine.h"
#include "Triangle.h"
#include "ViewMetrics.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::string Text(Vec2 p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// nt frames of a flow given per frame as a function of the domain point.
std::unique_ptr<CAmiraVectorField2D> Flow(int nx, int ny, int nt, const std::function<Vec2(Vec2, int)>& fn) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    // The nodes include both edges, so nx nodes span nx - 1 cells. A 30 x 20 grid has cells of
    // 3/29 = 0.103 by 2/19 = 0.105, a 60 x 40 grid cells of 0.0508 by 0.0513. A single node along
    // an axis would divide by zero.
    const float dx = (kDomain.xmax - kDomain.xmin) / static_cast<float>(nx - 1);
    const float dy = (kDomain.ymax - kDomain.ymin) / static_cast<float>(ny - 1);
    // The lambda turns node indices into a domain point before it asks fn. It holds fn, dx and dy
    // by reference, so it is valid only while Flow runs and has to be evaluated before FillSeries
    // returns.
    FillSeries(*field, nx, ny, nt, kDomain, static_cast<float>(nt), [&](int i, int j, int k) {
        return fn({kDomain.xmin + static_cast<float>(i) * dx, kDomain.ymin + static_cast<float>(j) * dy}, k);
    });
    return field;
}

// The velocity is the same at each node and in each frame. Lines in it are therefore straight and
// particles move in parallel, which lets the tests state where points end up without knowing how
// the integration works.
std::unique_ptr<CAmiraVectorField2D> UniformFlow(int nt, Vec2 v) {
    return Flow(30, 20, nt, [v](Vec2, int) { return v; });
}

// A Gaussian (Lamb-Oseen) vortex: vorticity `sign` x peak x exp(-r^2 / sigma^2) about c, with an
// inflow (inflow > 0) or outflow (< 0) that makes the core a focus but adds no vorticity. The field
// layer measures vorticity per grid cell: on the 60 x 40 grid below a peak of 120 reads about 6.
struct GaussianVortex {
    // Only the centre has no default, so GaussianVortex{{1.0f, 1.0f}} is a complete anticlockwise
    // vortex of pure swirl. Tests that need another rotation, a sink or a vanished vortex set the
    // other members afterwards.
    Vec2 centre;
    float peak = 120.0f;
    float sigma = 0.2f;
    float sign = 1.0f;
    float inflow = 0.0f;

    // Velocity at a domain point. The swirl is perpendicular to the offset from the centre and the
    // inflow runs along it. At a distance of sigma = 0.2, g is 0.368 and f is 60 x 0.632 = 37.9, a
    // swirl speed of about 7.6.
    Vec2 Velocity(Vec2 p) const {
        const float x = p.x - centre.x, y = p.y - centre.y;
        const float r2 = x * x + y * y;
        const float s2 = sigma * sigma;
        // For small r, 1 - g tends to r^2 / sigma^2, so the swirl factor tends to peak / 2.
        // Exactly at the centre its formula would be 0 / 0 and put a NaN into the field, which is
        // why a small r2 takes the limit instead.
        const float g = std::exp(-r2 / s2);
        // Swirl speed over r; peak / 2 at the centre.
        const float f = r2 < 1e-10f ? peak / 2.0f : peak * s2 / (2.0f * r2) * (1.0f - g);
        // The sign turns the swirl round but leaves the inflow alone, so the two can be combined
        // freely. Close to the centre an inflow of 2 gives a radial speed of 2r against a swirl of
        // 60r: weak, yet enough to make the streamlines spiral.
        return {-sign * y * f - inflow * x * g, sign * x * f - inflow * y * g};
    }
};

// nt frames of a vortex whose parameters may change from frame to frame.
std::unique_ptr<CAmiraVectorField2D> VortexFlow(int nt, const std::function<GaussianVortex(int)>& frame) {
    // The vortex is asked for again at each node, so frame has to return the same parameters
    // whenever it gets the same k. The finer 60 x 40 grid puts about four cells into one sigma of
    // 0.2.
    return Flow(60, 40, nt, [&](Vec2 p, int k) { return frame(k).Velocity(p); });
}

// A vortex at (1 + 0.1 k, 1) in frame k.
GaussianVortex MovingVortex(int k) { return {{1.0f + 0.1f * static_cast<float>(k), 1.0f}}; }

// The mouse helpers take domain points and convert them to client pixels before they call the
// view's handlers. A test opens its field first, then picks a tool, and then moves, presses and
// releases, since the tools build their previews from the field and the mouse position.
class ViewToolsTest : public CHeadlessViewFixture {
protected:

    void Open(std::unique_ptr<CAmiraVectorField2D> field) {
        doc_.SetField(std::move(field));
        // The expected extents rest on this scale: 15 pixels are 0.15 only at 100 pixels per unit.
        // A failed ASSERT here returns from Open alone, so the calling test still runs on and may
        // report further failures that follow from this one.
        ASSERT_EQ(view_->GetScaleX(), 100.0f);
        ASSERT_EQ(view_->GetScaleY(), 100.0f);
    }

    void MoveTo(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnMouseMove(x, y, flags);
    }
    // A press reports the left button as down in its flags, together with whatever modifier the
    // test passes. Release leaves that flag out, because the button is already up when the handler
    // runs.
    void Press(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnLButtonDown(x, y, flags | IF_LBUTTON);
    }
    void Release(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnLButtonUp(x, y, flags);
    }
    // The move comes first, so that the tool's preview stands at p when the button goes down, as
    // it would with a real pointer.
    void Click(Vec2 p, int flags = IF_NONE) {
        MoveTo(p, flags);
        Press(p, flags);
        Release(p, flags);
    }
    // The second move carries IF_LBUTTON, which is how the view can tell a drag from plain
    // hovering. The object is expected after the release and not before it, because only then is
    // the far end known.
    void Drag(Vec2 from, Vec2 to) {
        MoveTo(from);
        Press(from);
        MoveTo(to, IF_LBUTTON);
        Release(to);
    }

    ObjectList& Objects() { return doc_.Objects(); }
    // Returns the i-th object as a T. Another class throws and so ends the test with a message,
    // instead of handing back a null pointer. The list owns the object, so the reference must not
    // be used once the object has been removed and no other pointer holds it.
    template <class T>
    T& ObjectAt(std::size_t i) {
        auto* object = dynamic_cast<T*>(Objects().at(i).get());
        if (object == nullptr) throw std::runtime_error("object " + std::to_string(i) + " has another class");
        return *object;
    }
    // Applies a bag to the selection as the ribbon does.
    void SendBag(const CDrawingObjectParams& bag) { view_->UpdateSelected(bag); }

};

// --- the gallery and the previews ---

TEST_F(ViewToolsTest, EveryGalleryItemSelectsItsToolWithAPreviewOfThatType) {
    Open(UniformFlow(2, {1.0f, 0.0f}));
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Select"},         {2, "Add vortex"},     {5, "Add stream line"}, {9, "Add streak line"},
        {17, "Add path line"}, {33, "Add time line"}, {64, "Add rectangle"},  {128, "Add triangle"},
        {256, "Add ellipse"},  {65536, "Rake"},
    };
    // The comparison covers the order as well as the codes and texts, so moving an entry within
    // the gallery fails here just as renaming one does.
    ASSERT_EQ(FlowToolItems(), expected);
    MoveTo({1.0f, 1.0f});
    for (const auto& [code, text] : FlowToolItems()) {
        SCOPED_TRACE(text);
        view_->SelectTool(code);
        EXPECT_EQ(view_->GetCurrentTool(), code);
        const DrawingObjectPtr& preview = view_->GetObjectUnderConstruction();
        if (code == TOOL_SELECT) {
            EXPECT_EQ(preview, nullptr);
        } else if (code == TOOL_RAKE) {
            // No object of its own: a poly line through the seeds it would place.
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->GetType(), OT_POLY_LINE);
        } else {
            ASSERT_NE(preview, nullptr);
            // For the tools that build an object, the tool's code is also the type number of that
            // object. The two sets of constants must stay equal; the selection tool and the rake
            // are the exceptions handled above.
            EXPECT_EQ(preview->GetType(), code);
        }
    }
    // This code is not in the gallery. The loop ended on the rake, which does have a preview, so a
    // null pointer here shows that an unknown code drops the old preview instead of keeping it.
    view_->SelectTool(4096);
    EXPECT_EQ(view_->GetObjectUnderConstruction(), nullptr);
}

TEST_F(ViewToolsTest, PreviewsTakeTheViewsSettingsAndTheMousePosition) {
    Open(UniformFlow(3, {1.0f, 0.0f}));
    // Frame 2 rather than 0, so that the start frame which the streak line takes over below cannot
    // be mistaken for a value that was merely left at zero.
    doc_.SetFrame(2);
    view_->SetColor(255, 0, 51);
    view_->SetStreamlineLength(40);
    view_->SetStepLength(0.25f);
    view_->SetArrowSize(20.0f);
    view_->ToggleStreakAsParticles();
    const Vec2 m = Snap({1.0f, 1.0f});
    MoveTo(m);
    // The colour is set in bytes and kept in floats from 0 to 1: 51 / 255 = 0.2. The division need
    // not be exact in float, hence the tolerance in the colour checks.
    const Color4 red{1.0f, 0.0f, 0.2f, 1.0f};
    EXPECT_NEAR(view_->GetCurrentColor().b, 0.2f, 1e-6f);
    const float ps = GetPixelSize();
    ASSERT_GT(ps, 0.0f);

    view_->SelectTool(TOOL_STREAM_LINE);
    auto* stream = dynamic_cast<CStreamLine*>(view_->GetObjectUnderConstruction().get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetOrigin(), m);
    EXPECT_EQ(stream->Params().GetInt(ParamId::numSteps), 40);
    EXPECT_EQ(stream->Params().GetFloat(ParamId::stepLen), 0.25f);
    // The view keeps the arrow size in pixels while the object keeps its arrow length in domain
    // units, so the setting arrives multiplied by the size of a pixel.
    EXPECT_FLOAT_EQ(stream->Params().GetFloat(ParamId::arrowLen), 20.0f * ps);
    EXPECT_NEAR(stream->GetDrawColor().r, red.r, 1e-6f);
    EXPECT_NEAR(stream->GetDrawColor().b, red.b, 1e-6f);
    EXPECT_FALSE(stream->Params().GetBool(ParamId::drawAsDroplet));

    view_->SelectTool(TOOL_STREAK_LINE);
    auto* streak = dynamic_cast<CStreakLine*>(view_->GetObjectUnderConstruction().get());
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->GetStartFrame(), 2);
    EXPECT_TRUE(streak->Params().GetBool(ParamId::asParticles));

    view_->SelectTool(TOOL_VORTEX);
    auto* vortex = dynamic_cast<CVortexObj*>(view_->GetObjectUnderConstruction().get());
    ASSERT_NE(vortex, nullptr);
    EXPECT_EQ(vortex->GetCenter(), m);
    // A uniform flow has no vortex to fit, so these are the values a vortex preview starts with.
    // The width is the full extent, not a radius.
    EXPECT_FLOAT_EQ(vortex->Params().GetFloat(ParamId::width), 0.2f);
    EXPECT_FLOAT_EQ(vortex->Params().GetFloat(ParamId::vortexThreshold), 0.3f);
    EXPECT_FLOAT_EQ(vortex->Params().GetFloat(ParamId::numRevolutions), 1.5f);

    view_->SelectTool(TOOL_TIME_LINE);
    auto* time = dynamic_cast<CTimeLine*>(view_->GetObjectUnderConstruction().get());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetOrigin(), m);
    EXPECT_EQ(time->GetEnd(), m);
    // Before the drag a time line has no length: both ends sit on the mouse and there are no
    // samples and no points. It also has a single step, not the 40 set on the view above; the
    // view's length is only taken when the line is placed.
    EXPECT_EQ(time->GetNumSamples(), 0);
    EXPECT_TRUE(time->Points().empty());
    EXPECT_EQ(time->Params().GetInt(ParamId::numSteps), 1);
    EXPECT_EQ(time->GetThickness(), 2.0f);

    for (const int code : {TOOL_RECTANGLE, TOOL_TRIANGLE, TOOL_ELLIPSE}) {
        SCOPED_TRACE(code);
        view_->SelectTool(code);
        const RectF box = view_->GetObjectUnderConstruction()->GetBoundingBox();
        EXPECT_EQ(box.right - box.left, 0.0f);
        EXPECT_EQ(box.bottom - box.top, 0.0f);
    }
    view_->SelectTool(TOOL_RECTANGLE);
    // The preview is an outline, whereas the shape placed from it is solid, as the test on the
    // shapes' sizes expects.
    EXPECT_FALSE(view_->GetObjectUnderConstruction()->IsSolid());
    view_->SelectTool(TOOL_ELLIPSE);
    EXPECT_FALSE(view_->GetObjectUnderConstruction()->IsSolid());
}

// What the view shows now, read from its viewport.
std::vector<unsigned char> Shown(CKelvaneView& view) {
    // The repaint comes first, so that the pixels read back belong to the state the test has just
    // set. The size is dropped because the results are only compared with others from the same
    // window. The check is an EXPECT, as an ASSERT cannot be used in a function that returns a
    // value.
    view.Paint();
    std::vector<unsigned char> bgra;
    int w = 0, h = 0;
    EXPECT_TRUE(view.CapturePixels(bgra, w, h));
    return bgra;
}

std::string FileBytes(const std::string& path) {
    // Binary mode keeps the bytes of an image unchanged on platforms that translate line ends. A
    // file that cannot be opened gives an empty string and no error, so callers have to check for
    // that.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tool's preview belongs to the pointer, not to the illustration: a screenshot taken while the
// vortex tool hovers over the field is the one taken without it, though the view shows it.
TEST_F(ViewToolsTest, AScreenshotLeavesOutTheToolsPreview) {
    Open(UniformFlow(2, {1.0f, 0.0f}));
    Objects().push_back(std::make_shared<CRectangle>(RectF{0.4f, 0.4f, 0.9f, 0.8f}, Color4{0, 0, 1, 1}, true));
    const TempDir dir;
    view_->SelectTool(TOOL_SELECT);
    // The selection tool has no preview until a drag begins, so this picture holds just the scene.
    // The screen checks further down measure against it.
    const std::vector<unsigned char> without = Shown(*view_);
    std::string error;
    ASSERT_TRUE(SaveScreenshot(*view_, dir.File("without.png"), &error)) << error;

    view_->SelectTool(TOOL_VORTEX);
    MoveTo({1.5f, 1.0f});
    ASSERT_NE(view_->GetObjectUnderConstruction(), nullptr);
    // On screen the preview is drawn.
    EXPECT_NE(Shown(*view_), without);
    ASSERT_TRUE(SaveScreenshot(*view_, dir.File("hovering.png"), &error)) << error;
    const std::string hovering = FileBytes(dir.File("hovering.png"));
    // Two files that both failed to load would compare equal, so the content is checked first. The
    // comparison below is wrapped in EXPECT_TRUE, which keeps the raw image bytes out of the
    // failure message.
    ASSERT_FALSE(hovering.empty());
    EXPECT_TRUE(hovering == FileBytes(dir.File("without.png"))) << "the screenshot shows the preview";
    // And the screen still shows it after the capture.
    EXPECT_NE(Shown(*view_), without);
}

TEST_F(ViewToolsTest, ThePreviewGoesWhenThePointerLeavesTheViewAndComesBackWithIt) {
    Open(UniformFlow(2, {1.0f, 0.0f}));
    view_->SelectTool(TOOL_SELECT);
    const std::vector<unsigned char> without = Shown(*view_);
    for (const int tool : {TOOL_VORTEX, TOOL_STREAM_LINE}) {
        SCOPED_TRACE(tool);
        view_->SelectTool(tool);
        MoveTo({1.5f, 1.0f});
        ASSERT_NE(Shown(*view_), without);
        // Leaving the view takes the preview out of the painting and nothing else: the picture has
        // to match the one without a tool byte for byte, while the object under construction lives
        // on.
        view_->OnMouseLeave();
        EXPECT_EQ(Shown(*view_), without);
        // The tool keeps its preview for the pointer's return.
        ASSERT_NE(view_->GetObjectUnderConstruction(), nullptr);
        MoveTo({1.5f, 1.2f});
        EXPECT_NE(Shown(*view_), without);
    }
}

// The view here has no document behind it. A streak line's preview takes its start frame from the
// document, and a path line runs through the frames too, so neither tool has anything to build
// from. A stream line preview can exist without one.
TEST(ViewToolsWithoutDocument, StreakAndPathLineToolsBuildNoPreview) {
    CKelvaneView view;
    for (const int code : {TOOL_STREAK_LINE, TOOL_PATH_LINE}) {
        view.SelectTool(code);
        EXPECT_EQ(view.GetObjectUnderConstruction(), nullptr) << code;
    }
    view.SelectTool(TOOL_STREAM_LINE);
    EXPECT_NE(view.GetObjectUnderConstruction(), nullptr);
}

TEST_F(ViewToolsTest, TheSettingsReachTheObjectUnderConstruction) {
    Open(UniformFlow(2, {1.0f, 0.0f}));
    MoveTo({1.0f, 1.0f});
    view_->SelectTool(TOOL_STREAM_LINE);
    // This pointer shares the very object the view is building, so the checks below hold only if
    // the setters change the preview in place. A setter that replaced the preview would leave the
    // old values here.
    auto line = std::dynamic_pointer_cast<CStreamLine>(view_->GetObjectUnderConstruction());
    ASSERT_NE(line, nullptr);

    view_->SetColor(0, 255, 0);
    EXPECT_EQ(line->GetDrawColor(), (Color4{0.0f, 1.0f, 0.0f, 1.0f}));
    // The heads too, as a line built in that colour would have them.
    EXPECT_EQ(line->Params().GetColor(ParamId::arrowColor), (Color4{0.0f, 1.0f, 0.0f, 1.0f}));

    // The flag is cleared first, so that finding it set afterwards is the work of SetArrowSize.
    // The recompute flag of the line is treated in the same way before the length and the step are
    // changed.
    doc_.SetFieldChanged(false);
    view_->SetArrowSize(30.0f);
    EXPECT_EQ(view_->GetArrowSize(), 30.0f);
    EXPECT_TRUE(doc_.IsFieldChanged());
    EXPECT_FLOAT_EQ(line->Params().GetFloat(ParamId::arrowLen), 30.0f * GetPixelSize());

    line->SetRecompute(false);
    view_->SetStreamlineLength(0);
    // The view keeps the 0 it was given, but the line gets at least one step. The two values may
    // therefore differ, and code that needs the real number of steps has to ask the line.
    EXPECT_EQ(view_->GetStreamlineLength(), 0);
    EXPECT_EQ(line->Params().GetInt(ParamId::numSteps), 1);
    EXPECT_TRUE(line->NeedsRecompute());

    line->SetRecompute(false);
    view_->SetStepLength(0.5f);
    EXPECT_EQ(line->Params().GetFloat(ParamId::stepLen), 0.5f);
    EXPECT_TRUE(line->NeedsRecompute());

    // Outside a line tool the preview keeps its settings.
    view_->SelectTool(TOOL_RECTANGLE);
    view_->SetStreamlineLength(77);
    view_->SetStepLength(0.3f);
    EXPECT_EQ(view_->GetStreamlineLength(), 77);
    EXPECT_EQ(view_->GetStepLength(), 0.3f);

    // With the streak line tool in hand a toggle has to reach the preview at once, without waiting
    // for a mouse move. The test compares with the state before and so does not depend on the
    // default.
    view_->SelectTool(TOOL_STREAK_LINE);
    const bool before = view_->GetStreakAsParticles();
    view_->ToggleStreakAsParticles();
    EXPECT_NE(view_->GetStreakAsParticles(), before);
    EXPECT_EQ(view_->GetObjectUnderConstruction()->Params().GetBool(ParamId::asParticles), !before);

    const bool autoUpdate = view_->GetAutoUpdateTrajectory();
    view_->ToggleAutoUpdateTrajectory();
    EXPECT_NE(view_->GetAutoUpdateTrajectory(), autoUpdate);

    ASSERT_EQ(view_->GetVortexDetectors().size(), 1u);
    EXPECT_EQ(view_->GetVortexDetectors()[0].first, "Vorticity magnitude");
    view_->SelectVortexDetector(0);
    EXPECT_EQ(view_->GetVortexDetectorIndex(), 0);
    // With one detector the only valid index is 0. One past the end and a negative one both leave
    // the selection as it was and do not raise an error.
    view_->SelectVortexDetector(1);
    view_->SelectVortexDetector(-1);
    EXPECT_EQ(view_->GetVortexDetectorIndex(), 0);
}

TEST_F(ViewToolsTest, VortexThresholdTextIsReadUpToThePercentSign) {
    // Thresholds lie between 0 and 1, so -1 cannot be mistaken for an expected result.
    constexpr float kUnchanged = -1.0f;
    struct Case {
        const char* text;
        float expected;  // kUnchanged: text that is no number keeps what was there
    };
    const Case cases[] = {
        {"25%", 0.25f}, {" 40 %", 0.40f},    {"7.5%", 0.075f}, {"50", 0.5f},        {"+10%", 0.10f},
        {"0%", 0.0f},   {"abc", kUnchanged}, {"", kUnchanged}, {"%25", kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts again from 33 percent, so a text that is ignored shows up as 0.33
        // whatever the case before it left. "50" without a sign still means 50 percent, while
        // "%25" has nothing in front of its sign and is ignored.
        view_->SetVortexThreshold("33%");
        view_->SetVortexThreshold(c.text);
        EXPECT_FLOAT_EQ(view_->GetVortexThreshold(), c.expected == kUnchanged ? 0.33f : c.expected);
    }
}

// --- placing objects ---

TEST_F(ViewToolsTest, StreamPathAndStreakLinesArePlacedAsTheirPreview) {
    Open(UniformFlow(4, {1.0f, 0.0f}));
    view_->SetStreamlineLength(50);
    for (const int code : {TOOL_STREAM_LINE, TOOL_PATH_LINE, TOOL_STREAK_LINE}) {
        SCOPED_TRACE(code);
        Objects().clear();
        doc_.SetModified(false);
        view_->SelectTool(code);
        const Vec2 p = Snap({0.8f, 1.2f});
        // The preview is first built somewhere else, so the second move has to integrate it again
        // from p. Without this detour a preview that stuck to its first position would go
        // unnoticed.
        MoveTo({1.5f, 0.5f});
        MoveTo(p);
        auto preview = std::dynamic_pointer_cast<CStreamLine>(view_->GetObjectUnderConstruction());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->Params().GetInt(ParamId::numArrows), 1);
        ASSERT_FALSE(preview->Points().empty());
        // A copy, because the view goes on using its preview after the press and may change it.
        // The placed line has to match these points exactly, which works because both are
        // integrated from the same seed with the same settings.
        const std::vector<Vec2> previewPoints = preview->Points();
        const int notices = frame_.objectsChanged;
        Press(p);
        Release(p);
        ASSERT_EQ(Objects().size(), 1u);
        const auto& line = ObjectAt<CStreamLine>(0);
        EXPECT_EQ(line.GetType(), code);
        // The placed line is an object of its own. If it were the preview itself, the next mouse
        // move would drag the placed line along.
        EXPECT_NE(Objects()[0], view_->GetObjectUnderConstruction());
        EXPECT_EQ(line.Points(), previewPoints);
        EXPECT_EQ(line.GetOrigin(), p);
        // The preview makes do with one arrow head, and the placed line gets five. The number of
        // heads is the one setting checked here in which the two differ.
        EXPECT_EQ(line.Params().GetInt(ParamId::numArrows), 5);
        EXPECT_TRUE(line.Params().GetBool(ParamId::showArrows));
        // Along the flow from the seed.
        EXPECT_NEAR(line.Points().front().y, p.y, 1e-4f);
        EXPECT_GT(line.Points().back().x, p.x + 0.1f);
        // A horizontal line still gets a box 10 pixels high.
        const RectF box = line.GetBoundingBox();
        EXPECT_NEAR(box.bottom - box.top, 10.0f * GetPixelSize(), 1e-5f);
        EXPECT_TRUE(doc_.IsModified());
        EXPECT_GT(frame_.objectsChanged, notices);
        EXPECT_EQ(frame_.lastObjectCount, 1);
    }
}

TEST_F(ViewToolsTest, AStreakLineIsPlacedWithTheCurrentParticleSetting) {
    Open(UniformFlow(4, {1.0f, 0.0f}));
    view_->SelectTool(TOOL_STREAK_LINE);
    const Vec2 p = Snap({0.8f, 1.2f});
    MoveTo(p);
    // The toggle falls between the last move and the press, so no mouse move can rebuild the
    // preview with it. The placed line has to carry the setting as it stands when the button goes
    // down.
    view_->ToggleStreakAsParticles();
    Press(p);
    Release(p);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_TRUE(Objects()[0]->Params().GetBool(ParamId::asParticles));
}

TEST_F(ViewToolsTest, ATimeLineIsDraggedFromItsOriginToItsEndAndAdvectedOnce) {
    Open(UniformFlow(4, {1.0f, 0.0f}));
    view_->SetStreamlineLength(20);
    view_->SetColor(0, 0, 255);
    view_->SelectTool(TOOL_TIME_LINE);
    const Vec2 a = Snap({0.5f, 0.5f});
    const Vec2 b = Snap({0.5f, 1.5f});
    Drag(a, b);
    ASSERT_EQ(Objects().size(), 1u);
    const auto& line = ObjectAt<CTimeLine>(0);
    EXPECT_EQ(line.GetOrigin(), a);
    EXPECT_EQ(line.GetEnd(), b);
    EXPECT_EQ(line.GetNumSamples(), 100);
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 20);
    EXPECT_EQ(line.Params().GetFloat(ParamId::stepLen), 0.1f);
    EXPECT_EQ(line.GetThickness(), 2.0f);
    EXPECT_EQ(line.GetDrawColor(), (Color4{0.0f, 0.0f, 1.0f, 1.0f}));
    // These are the particles before any advection. The placed line has already been moved once
    // from here, so its points are compared with the seeds plus a shift and not with the seeds
    // themselves.
    const std::vector<Vec2> seeds = TimeLineSeedPoints(a, b, 100);
    ASSERT_EQ(line.Points().size(), seeds.size());
    // Every particle moved the same way along x.
    const float shift = line.Points()[0].x - seeds[0].x;
    EXPECT_GT(shift, 0.01f);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_NEAR(line.Points()[i].x, seeds[i].x + shift, 1e-4f) << i;
        EXPECT_NEAR(line.Points()[i].y, seeds[i].y, 1e-4f) << i;
    }
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(ViewToolsTest, ShapesAreAtLeastFifteenPixelsWideAndHigh) {
    Open(UniformFlow(1, {1.0f, 0.0f}));
    view_->SetColor(255, 0, 0);
    const Vec2 p = Snap({1.0f, 1.0f});
    struct Case {
        const char* what;
        int tool;
        Vec2 release;  // domain point
        float dx, dy;  // the extents the object is placed with
    };
    const Vec2 left = Snap({0.5f, 1.0f});
    const Vec2 far = Snap({1.5f, 1.4f});
    const Vec2 nudge = Snap({1.05f, 0.95f});  // 5 pixels right, 5 down
    // An extent below 15 pixels grows to 0.15 and keeps its sign, and an extent of zero counts as
    // positive. The nudge drags by (0.05, -0.05) and gives (0.15, -0.15); the drag to the left is
    // (-0.5, 0) and gives (-0.5, 0.15).
    const Case cases[] = {
        {"rectangle, click", TOOL_RECTANGLE, p, 0.15f, 0.15f},
        {"rectangle, small drag keeps its direction", TOOL_RECTANGLE, nudge, 0.15f, -0.15f},
        {"rectangle, drag to the left", TOOL_RECTANGLE, left, left.x - p.x, 0.15f},
        {"triangle, drag", TOOL_TRIANGLE, far, far.x - p.x, far.y - p.y},
        {"triangle, click", TOOL_TRIANGLE, p, 0.15f, 0.15f},
        {"ellipse, drag", TOOL_ELLIPSE, far, far.x - p.x, far.y - p.y},
        {"ellipse, drag to the left", TOOL_ELLIPSE, left, left.x - p.x, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects().clear();
        view_->SelectTool(c.tool);
        Drag(p, c.release);
        ASSERT_EQ(Objects().size(), 1u);
        CDrawingObject& shape = *Objects()[0];
        EXPECT_EQ(shape.GetType(), c.tool);
        EXPECT_TRUE(shape.IsSolid());
        EXPECT_EQ(shape.GetDrawColor(), (Color4{1.0f, 0.0f, 0.0f, 1.0f}));
        const RectF box = shape.GetBoundingBox();
        // Whatever the direction of the drag, the box has its smaller coordinates in left and top.
        // The drag to the left from x = 1 gives a box from 0.5 to 1. Since y grows upwards in the
        // domain, top is the lower edge on screen.
        EXPECT_NEAR(box.left, std::min(p.x, p.x + c.dx), 1e-5f);
        EXPECT_NEAR(box.right, std::max(p.x, p.x + c.dx), 1e-5f);
        EXPECT_NEAR(box.top, std::min(p.y, p.y + c.dy), 1e-5f);
        EXPECT_NEAR(box.bottom, std::max(p.y, p.y + c.dy), 1e-5f);
        if (c.tool == TOOL_RECTANGLE) {
            // The object is handed the drag as it was: a drag to the left is a negative width.
            EXPECT_NEAR(shape.Params().GetFloat(ParamId::width), c.dx, 1e-5f);
            EXPECT_NEAR(shape.Params().GetFloat(ParamId::height), c.dy, 1e-5f);
        }
        if (c.tool == TOOL_TRIANGLE && c.dx > 0.0f && c.dy > 0.0f) {
            // The triangle points to the left: its tip is halfway up the left side and the other
            // two corners are on the right side. For the drag to (1.5, 1.4) that makes (1, 1.2),
            // (1.5, 1) and (1.5, 1.4).
            const auto& v = dynamic_cast<CTriangle&>(shape).GetVertices();
            EXPECT_NEAR(v[0].x, p.x, 1e-5f);
            EXPECT_NEAR(v[0].y, p.y + c.dy / 2.0f, 1e-5f);
            EXPECT_NEAR(v[1].x, p.x + c.dx, 1e-5f);
            EXPECT_NEAR(v[1].y, p.y, 1e-5f);
            EXPECT_NEAR(v[2].x, p.x + c.dx, 1e-5f);
            EXPECT_NEAR(v[2].y, p.y + c.dy, 1e-5f);
        }
        if (c.tool == TOOL_ELLIPSE) {
            // An ellipse lies centred within the drag and stores its width without a sign, unlike
            // the rectangle above. Dragged left from 1 to 0.5 it has its centre at x = 0.75 and a
            // width of 0.5.
            EXPECT_NEAR(shape.GetCenter().x, p.x + c.dx / 2.0f, 1e-5f);
            EXPECT_NEAR(shape.GetCenter().y, p.y + c.dy / 2.0f, 1e-5f);
            EXPECT_NEAR(shape.Params().GetFloat(ParamId::width), std::fabs(c.dx), 1e-5f);
        }
        // The preview starts again from an empty box.
        const RectF preview = view_->GetObjectUnderConstruction()->GetBoundingBox();
        EXPECT_EQ(preview.right - preview.left, 0.0f);
        EXPECT_EQ(preview.bottom - preview.top, 0.0f);
    }
}

TEST_F(ViewToolsTest, APressOutsideTheDomainPlacesNoShapeOnRelease) {
    Open(UniformFlow(1, {1.0f, 0.0f}));
    view_->SelectTool(TOOL_RECTANGLE);
    // A client pixel left of the viewport, then a release inside.
    view_->OnMouseMove(5, 100, IF_NONE);
    // The release alone is inside the domain. A shape or a time line needs a starting point from
    // the press, and a press outside gives none, so the release must do nothing rather than start
    // from an older point.
    view_->OnLButtonDown(5, 100, IF_LBUTTON);
    Release({1.0f, 1.0f});
    EXPECT_TRUE(Objects().empty());
    view_->SelectTool(TOOL_TIME_LINE);
    view_->OnLButtonDown(5, 100, IF_LBUTTON);
    Release({1.0f, 1.0f});
    EXPECT_TRUE(Objects().empty());
}

TEST_F(ViewToolsTest, VorticesAreFittedToAGaussianVortex) {
    struct Case {
        const char* what;
        float sign;
        float inflow;
        int style;
        int rotationDir;
    };
    // The rotation direction follows the swirl alone. The spiral style depends on swirl and inflow
    // together: turning either one round changes it, and turning both brings it back. Inflow with
    // clockwise swirl therefore has the same style as outflow with anticlockwise swirl, although
    // they rotate in opposite directions.
    const Case cases[] = {
        {"pure swirl: a ring", 1.0f, 0.0f, VS_ELLIPTIC, VR_INCREASING_ANGLE},
        {"inflow, anticlockwise swirl", 1.0f, 2.0f, VS_CLOCKWISE_SPIRAL, VR_INCREASING_ANGLE},
        {"inflow, clockwise swirl", -1.0f, 2.0f, VS_COUNTER_CLOCKWISE_SPIRAL, VR_DECREASING_ANGLE},
        {"outflow, anticlockwise swirl", 1.0f, -2.0f, VS_COUNTER_CLOCKWISE_SPIRAL, VR_INCREASING_ANGLE},
    };
    const Vec2 core{1.2f, 0.9f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects().clear();
        GaussianVortex vortex{core};
        vortex.sign = c.sign;
        vortex.inflow = c.inflow;
        Open(VortexFlow(1, [&](int) { return vortex; }));
        view_->SelectTool(TOOL_VORTEX);
        doc_.SetModified(false);
        // The click misses the core by exactly 0.1, so a vortex simply placed at the mouse fails
        // the distance check below. The tolerance of 0.06 is a little more than one grid cell of
        // 0.051.
        Click({core.x + 0.08f, core.y - 0.06f});
        ASSERT_EQ(Objects().size(), 1u);
        const auto& placed = ObjectAt<CVortexObj>(0);
        EXPECT_LT(Distance(placed.GetCenter(), core), 0.06f) << Text(placed.GetCenter());
        const CDrawingObjectParams& params = placed.Params();
        EXPECT_EQ(params.GetInt(ParamId::vortexStyle), c.style);
        EXPECT_EQ(params.GetInt(ParamId::rotationDir), c.rotationDir);
        // The radii come from the extent fit: about the vortex's own size, not the 15-pixel fallback.
        EXPECT_GT(params.GetFloat(ParamId::width) / 2.0f, 0.1f);
        EXPECT_LT(params.GetFloat(ParamId::width) / 2.0f, 0.5f);
        EXPECT_GT(params.GetFloat(ParamId::height) / 2.0f, 0.1f);
        EXPECT_LT(params.GetFloat(ParamId::height) / 2.0f, 0.5f);
        ASSERT_NE(view_->GetVorticityMagnitudeField(), nullptr);
        const float w = view_->GetVorticityMagnitudeField()->GetValueAt(placed.GetCenter());
        ASSERT_GT(w, 3.0f);
        // Half the vorticity magnitude at the centre, capped at 5, serves both as the number of
        // turns and as the thickness. A reading of 6 gives 3. The check for more than 3 above
        // keeps the result clear of the 1.5 a vortex gets without a fit.
        const float turns = std::min(w / 2.0f, 5.0f);
        EXPECT_FLOAT_EQ(params.GetFloat(ParamId::numRevolutions), turns);
        EXPECT_FLOAT_EQ(placed.GetThickness(), turns);
        EXPECT_FLOAT_EQ(params.GetFloat(ParamId::vortexThreshold), 0.3f);
        EXPECT_FLOAT_EQ(params.GetFloat(ParamId::arrowLen), 12.0f * GetPixelSize());
        // Arrow heads go by whole turns, with the fraction cut off. For 3.2 turns a ring has 6
        // heads and a spiral 3, and the spiral is drawn as a double one.
        const int whole = static_cast<int>(turns);
        if (c.style == VS_ELLIPTIC) {
            EXPECT_EQ(params.GetInt(ParamId::numArrows), 2 * whole);
            EXPECT_EQ(params.GetInt(ParamId::appearance), VA_NORMAL);
        } else {
            EXPECT_EQ(params.GetInt(ParamId::numArrows), whole);
            EXPECT_EQ(params.GetInt(ParamId::appearance), VA_DOUBLE_SPIRAL);
        }
        // The arms carry the thickness the vortex was given.
        EXPECT_FLOAT_EQ(placed.Arm1()->GetThickness(), turns);
        EXPECT_TRUE(doc_.IsModified());
        EXPECT_EQ(frame_.lastObjectCount, 1);
    }
}

TEST_F(ViewToolsTest, AVortexPlacedWhereTheDetectorFindsNothingIsAFifteenPixelCircle) {
    Open(VortexFlow(1, [](int) { return GaussianVortex{{1.0f, 1.0f}}; }));
    view_->SelectTool(TOOL_VORTEX);
    const Vec2 q = Snap({2.6f, 1.6f});
    // The detector is asked directly at both places before the click. This shows that q is refused
    // because there is no vortex there, and not because the detector refuses everything.
    ASSERT_FALSE(VorticityMagnitudeDetector(*view_, *doc_.GetField(), q));
    ASSERT_TRUE(VorticityMagnitudeDetector(*view_, *doc_.GetField(), {1.05f, 1.0f}));
    Click(q);
    ASSERT_EQ(Objects().size(), 1u);
    const auto& placed = ObjectAt<CVortexObj>(0);
    EXPECT_EQ(placed.GetCenter(), q);
    // The width is a diameter: twice the radius of 15 pixels.
    EXPECT_NEAR(placed.Params().GetFloat(ParamId::width), 30.0f * GetPixelSize(), 1e-6f);
    EXPECT_NEAR(placed.Params().GetFloat(ParamId::height), 30.0f * GetPixelSize(), 1e-6f);
    EXPECT_EQ(placed.GetRotation(), 0.0f);
    EXPECT_EQ(placed.Params().GetInt(ParamId::vortexStyle), VS_ELLIPTIC);
    EXPECT_EQ(placed.Params().GetInt(ParamId::rotationDir), VR_DECREASING_ANGLE);
    EXPECT_FLOAT_EQ(placed.Params().GetFloat(ParamId::numRevolutions), 1.5f);
    // The rule for a ring holds without a fit too: 1.5 turns have one whole turn, which gives two
    // arrow heads.
    EXPECT_EQ(placed.Params().GetInt(ParamId::numArrows), 2);
    EXPECT_FLOAT_EQ(placed.GetThickness(), 1.5f);
}

TEST_F(ViewToolsTest, TheDetectorComparesWithTheThresholdShareOfTheMaximum) {
    Open(VortexFlow(1, [](int) { return GaussianVortex{{1.0f, 1.0f}}; }));
    ASSERT_TRUE(view_->EnsureVorticityFields());
    const CScalarField2D& magnitude = *view_->GetVorticityMagnitudeField();
    // A point 0.2 from the centre is one sigma out, where the vorticity has fallen to about 0.37
    // of its peak. The share is still read from the field, since the grid changes it a little, and
    // it must leave room for 0.02 on both sides.
    const Vec2 p{1.2f, 1.0f};
    const float share = magnitude.GetValueAt(p) / magnitude.GetMaxValue();
    ASSERT_GT(share, 0.05f);
    ASSERT_LT(share, 0.95f);
    for (const float threshold : {share - 0.02f, share + 0.02f}) {
        // The threshold goes in through the same text the user types, as a percentage. The point
        // counts as part of a vortex when its share of the maximum is above the threshold, so the
        // lower of the two values accepts it and the higher one refuses it.
        view_->SetVortexThreshold(std::to_string(threshold * 100.0f) + "%");
        EXPECT_EQ(VorticityMagnitudeDetector(*view_, *doc_.GetField(), p), threshold < share) << threshold;
    }
}

// --- the selection tool ---

TEST_F(ViewToolsTest, TheRubberBandSelectsOnlyBoxesItOverlapsWithArea) {
    Open(UniformFlow(1, {1.0f, 0.0f}));
    const Vec2 a = Snap({0.5f, 0.5f});
    const Vec2 b = Snap({1.5f, 1.2f});
    const Color4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    auto add = [&](RectF box) {
        Objects().push_back(std::make_shared<CRectangle>(box, grey, true));
        return Objects().back();
    };
    // The band runs from (0.5, 0.5) to (1.5, 1.2). The first box lies wholly inside, the second
    // reaches in only from 1.3 to 1.5 and from 1.1 to 1.2, and the third is clear of it. A partial
    // overlap is enough to be selected.
    const DrawingObjectPtr inside = add({0.7f, 0.6f, 0.9f, 0.8f});
    const DrawingObjectPtr across = add({1.3f, 1.1f, 1.8f, 1.4f});
    const DrawingObjectPtr outside = add({2.0f, 1.5f, 2.5f, 1.8f});
    doc_.NotifyObjectsChanged();
    view_->SelectTool(TOOL_SELECT);
    MoveTo(a);
    Press(a);
    auto band = view_->GetObjectUnderConstruction();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetType(), OT_RECTANGLE);
    EXPECT_FALSE(band->IsSolid());
    EXPECT_TRUE(band->Params().GetBool(ParamId::drawStippled));
    MoveTo(b, IF_LBUTTON);
    // The band is the same object during the drag and its box follows the mouse, so the pointer
    // taken at the press shows the new extent here.
    const RectF r = band->GetBoundingBox();
    EXPECT_NEAR(r.left, a.x, 1e-6f);
    EXPECT_NEAR(r.top, a.y, 1e-6f);
    EXPECT_NEAR(r.right, b.x, 1e-6f);
    EXPECT_NEAR(r.bottom, b.y, 1e-6f);
    // Boxes that share only an edge with the band as it is now (offsets that survive the
    // centre-and-size form the objects keep their boxes in).
    const DrawingObjectPtr rightEdge = add({r.right, 1.0f, r.right + 0.25f, 1.1f});
    const DrawingObjectPtr topEdge = add({0.7f, r.bottom, 0.9f, r.bottom + 0.25f});
    // The edge cases mean something only if the stored box gives back exactly the band's edge. A
    // rounding error would turn a shared edge into a gap or a thin overlap, so equality is
    // required before the release.
    ASSERT_EQ(rightEdge->GetBoundingBox().left, r.right);
    ASSERT_EQ(topEdge->GetBoundingBox().top, r.bottom);
    Release(b);
    EXPECT_EQ(view_->GetObjectUnderConstruction(), nullptr);
    std::vector<DrawingObjectPtr> selected;
    for (const SelectionPtr& s : view_->GetSelection()) selected.push_back(s->GetObject());
    // The selection keeps the order of the object list, and objects added while the band was open
    // are judged by the same rule as the rest.
    EXPECT_EQ(selected, (std::vector<DrawingObjectPtr>{inside, across}));
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_FALSE(rightEdge->IsSelected());
    EXPECT_FALSE(topEdge->IsSelected());
    EXPECT_FALSE(outside->IsSelected());

    // A click on empty space without a drag selects nothing.
    Click(Snap({2.8f, 0.2f}));
    EXPECT_TRUE(view_->GetSelection().empty());
}

// --- the wheel ---

TEST_F(ViewToolsTest, TheWheelChangesTheLengthByOneCellOfStepsAndNeverBelowIt) {
    Open(UniformFlow(1, {1.0f, 0.0f}));
    struct Case {
        float stepLength;
        int notches;  // positive: forwards
        int expected;
    };
    // A notch is worth 1 / step length steps but at least one: 10 for 0.1, 4 for 0.25, and 1 for
    // 2.0 as well as for 0. The same number is the lower bound. So 200 plus three notches of 4 is
    // 212, and 25 notches of 10 downwards stop at 10.
    const Case cases[] = {
        {0.1f, 1, 210},  {0.1f, -1, 190}, {0.1f, -19, 10}, {0.1f, -25, 10},
        {0.25f, 3, 212}, {0.25f, -60, 4}, {2.0f, -500, 1}, {0.0f, 2, 202},
    };
    MoveTo({0.5f, 1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stepLength) + " x " + std::to_string(c.notches));
        view_->SelectTool(TOOL_STREAM_LINE);
        view_->SetStreamlineLength(200);
        view_->SetStepLength(c.stepLength);
        for (int n = 0; n < std::abs(c.notches); ++n)
            view_->OnMouseWheel(c.notches > 0 ? 120 : -120, IF_NONE);
        EXPECT_EQ(view_->GetStreamlineLength(), c.expected);
        EXPECT_EQ(view_->GetObjectUnderConstruction()->Params().GetInt(ParamId::numSteps), c.expected);
    }
    // The preview is integrated again at once with the new length.
    view_->SetStepLength(0.1f);
    view_->SetStreamlineLength(20);
    view_->OnMouseWheel(120, IF_NONE);
    auto line = std::dynamic_pointer_cast<CStreamLine>(view_->GetObjectUnderConstruction());
    // One notch at a step of 0.1 adds 10 to the 20 steps, and the line has one point for each. The
    // count holds only because the mouse at x = 0.5 leaves enough room to the right, so the line
    // is not cut off at the edge of the domain.
    EXPECT_EQ(line->Points().size(), 30u);
}

TEST_F(ViewToolsTest, TheWheelMovesTheVortexThresholdWithinZeroToOne) {
    Open(UniformFlow(1, {1.0f, 0.0f}));
    view_->SelectTool(TOOL_VORTEX);
    struct Case {
        const char* start;
        int notches;
        float expected;
    };
    // A notch moves the threshold by 0.05, and the result is held between 0 and 1: 2 percent less
    // one notch ends at 0 and not at -0.03.
    const Case cases[] = {{"30%", 1, 0.35f}, {"30%", -2, 0.2f}, {"100%", 1, 1.0f}, {"2%", -1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        view_->SetVortexThreshold(c.start);
        for (int n = 0; n < std::abs(c.notches); ++n)
            view_->OnMouseWheel(c.notches > 0 ? 120 : -120, IF_NONE);
        EXPECT_NEAR(view_->GetVortexThreshold(), c.expected, 1e-6f);
    }
    // Other tools leave both alone.
    view_->SelectTool(TOOL_RECTANGLE);
    view_->SetStreamlineLength(200);
    view_->OnMouseWheel(120, IF_NONE);
    EXPECT_EQ(view_->GetStreamlineLength(), 200);
    // The expected 0 is what the last case of the table left behind. Adding a case at the end or
    // changing the order there changes this value too.
    EXPECT_NEAR(view_->GetVortexThreshold(), 0.0f, 1e-6f);
}

// --- a bag applied to the selection ---

TEST_F(ViewToolsTest, ABagRecomputesTheSelectedLinesAndSmoothsWhenItCarriesSmoothness) {
    // Solid-body rotation about (1.5, 1): stream lines are circles.
    Open(Flow(30, 20, 1, [](Vec2 p, int) { return Vec2{-(p.y - 1.0f), p.x - 1.5f}; }));
    view_->SelectTool(TOOL_STREAM_LINE);
    view_->SetStreamlineLength(100);
    const Vec2 p = Snap({2.0f, 1.0f});
    Click(p);
    ASSERT_EQ(Objects().size(), 1u);
    auto& line = ObjectAt<CStreamLine>(0);
    view_->Select(0, false);
    doc_.SetModified(false);

    // The line as a fresh integration from its origin with the given settings would be.
    auto fresh = [&](int steps) {
        // The reference has the line's origin, colour and step length and is clipped to the view's
        // visible region. The points can be compared for exact equality only as long as these
        // inputs are the ones the view itself uses.
        CStreamLine reference(line.GetOrigin(), steps, 0.0f, line.GetDrawColor(), 0.1f);
        reference.Recompute(doc_.GetField(), line.GetOrigin(), view_->GetVisibleRegion());
        return reference.Points();
    };
    CDrawingObjectParams steps;
    // The object type says which objects a bag is meant for, and the bag then carries only the
    // parameters to be changed. Parameters it does not hold stay as they are, which the second bag
    // below relies on.
    steps.SetInt(ParamId::objectType, OT_STREAM_LINE);
    steps.SetInt(ParamId::numSteps, 60);
    SendBag(steps);
    EXPECT_EQ(line.Points(), fresh(60));
    EXPECT_TRUE(doc_.IsModified());

    CDrawingObjectParams smooth;
    smooth.SetInt(ParamId::objectType, OT_STREAM_LINE);
    smooth.SetInt(ParamId::smoothness, 4);
    SendBag(smooth);
    // The second bag says nothing about steps, so the 60 from the first still apply. The line is
    // integrated afresh and then smoothed once; smoothing the points it already had would add up
    // with each further bag.
    const std::vector<Vec2> expected = SmoothPoints(fresh(60), 4, true);
    ASSERT_EQ(line.Points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(line.Points()[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(line.Points()[i].y, expected[i].y, 1e-6f) << i;
    }
    // Smoothing pulled the arc inwards: an interior point moved.
    EXPECT_NE(line.Points()[30], fresh(60)[30]);
    // The tracker follows the new box.
    const RectF box = line.GetBoundingBox();
    const RectF tracked = view_->GetSelection().at(0)->GetRect();
    EXPECT_EQ(tracked.left, box.left);
    EXPECT_EQ(tracked.bottom, box.bottom);
}

TEST_F(ViewToolsTest, ABagForAnotherTypeLeavesASelectedTimeLineWhereItIs) {
    Open(UniformFlow(2, {1.0f, 0.0f}));
    view_->SetStreamlineLength(20);
    view_->SelectTool(TOOL_TIME_LINE);
    Drag(Snap({0.5f, 0.5f}), Snap({0.5f, 1.5f}));
    ASSERT_EQ(Objects().size(), 1u);
    auto& line = ObjectAt<CTimeLine>(0);
    // A copy, since the line's own points are changed in place by the frame change and the bag
    // below.
    const std::vector<Vec2> before = line.Points();
    view_->Select(0, false);
    doc_.SetModified(false);
    CDrawingObjectParams rectangleColour;
    rectangleColour.SetInt(ParamId::objectType, OT_RECTANGLE);
    rectangleColour.SetColor(ParamId::color, {1.0f, 0.0f, 0.0f, 1.0f});
    SendBag(rectangleColour);
    EXPECT_EQ(line.Points(), before);
    EXPECT_FALSE(doc_.IsModified());

    // Its own bag brings it back to its seed line, advected once.
    CDrawingObjectParams colour;
    colour.SetInt(ParamId::objectType, OT_TIME_LINE);
    colour.SetColor(ParamId::color, {1.0f, 0.0f, 0.0f, 1.0f});
    // The frame change carries the line one advection further, so that the bag has something to
    // undo. Both frames hold the same flow, so one advection from the seeds in frame 1 ends where
    // it did in frame 0.
    doc_.SetFrame(1);
    ASSERT_NE(line.Points(), before);
    SendBag(colour);
    ASSERT_EQ(line.Points().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(line.Points()[i].x, before[i].x, 1e-5f) << i;
    EXPECT_TRUE(doc_.IsModified());
}

// --- the frame-change pass ---

TEST_F(ViewToolsTest, AFrameChangeRecomputesStreamLinesButNotAPathLinePinnedToItsStartFrame) {
    // Frame 0 flows along +x, frame 1 along +y.
    Open(Flow(30, 20, 2, [](Vec2, int k) { return k == 0 ? Vec2{1.0f, 0.0f} : Vec2{0.0f, 1.0f}; }));
    view_->SetStreamlineLength(40);
    view_->SelectTool(TOOL_STREAM_LINE);
    const Vec2 p = Snap({1.0f, 0.5f});
    Click(p);
    view_->SelectTool(TOOL_PATH_LINE);
    const Vec2 q = Snap({1.5f, 0.5f});
    Click(q);
    ASSERT_EQ(Objects().size(), 2u);
    auto& stream = ObjectAt<CStreamLine>(0);
    auto& path = ObjectAt<CPathLine>(1);
    view_->Select(1, false);
    CDrawingObjectParams pin;
    pin.SetInt(ParamId::objectType, OT_PATH_LINE);
    pin.SetBool(ParamId::useFixedStartFrame, true);
    // Pinned to frame 0, the path line does not depend on the frame shown. The bag recomputes it
    // at once, so it is up to date before the frame changes and the pass can leave it alone.
    pin.SetInt(ParamId::startFrame, 0);
    SendBag(pin);
    EXPECT_FALSE(path.NeedsRecompute());
    const std::vector<Vec2> pinned = path.Points();
    ASSERT_FALSE(pinned.empty());
    EXPECT_GT(stream.Points().back().x, p.x + 0.1f);

    doc_.SetModified(false);
    // The number of tab calls is noted because placing and selecting have already made some. A
    // larger number after the frame change shows that the last entry comes from that change.
    const std::size_t tabs = frame_.tabs.size();
    doc_.SetFrame(1);
    EXPECT_EQ(path.Points(), pinned);
    ASSERT_FALSE(stream.Points().empty());
    EXPECT_NEAR(stream.Points().back().x, p.x, 1e-4f);
    EXPECT_GT(stream.Points().back().y, p.y + 0.1f);
    // A frame change is no edit; the selected object's tab is refilled.
    EXPECT_FALSE(doc_.IsModified());
    ASSERT_GT(frame_.tabs.size(), tabs);
    EXPECT_EQ(frame_.tabs.back().what, "refresh");
    EXPECT_EQ(frame_.tabs.back().objectType, OT_PATH_LINE);
    // The preview at the mouse follows the frame too.
    view_->SelectTool(TOOL_STREAM_LINE);
    MoveTo(p);
    // There is no mouse move after the frame change, so the pass itself has to integrate the
    // preview again. In frame 0 the flow runs along x, which is why the preview has to end at the
    // height of its seed.
    doc_.SetFrame(0);
    auto preview = std::dynamic_pointer_cast<CStreamLine>(view_->GetObjectUnderConstruction());
    EXPECT_NEAR(preview->Points().back().y, p.y, 1e-4f);
}

TEST_F(ViewToolsTest, ATimeLineThatFollowsTheFrameIsAdvectedAtEveryFrameChange) {
    Open(UniformFlow(4, {1.0f, 0.0f}));
    view_->SetStreamlineLength(20);
    view_->SelectTool(TOOL_TIME_LINE);
    const Vec2 a = Snap({0.3f, 0.5f});
    const Vec2 b = Snap({0.3f, 1.5f});
    Drag(a, b);
    ASSERT_EQ(Objects().size(), 1u);
    const auto& line = ObjectAt<CTimeLine>(0);
    const std::vector<Vec2> seeds = TimeLineSeedPoints(a, b, 100);
    const float shift = line.Points()[0].x - seeds[0].x;
    ASSERT_GT(shift, 0.01f);
    // The line moves on from where it is and does not start again from its seeds. It was advected
    // once when it was placed, so it is two shifts from the seeds in frame 1 and three in frame 2.
    for (unsigned frame : {1u, 2u}) {
        SCOPED_TRACE(frame);
        doc_.SetFrame(frame);
        // Steps of 11 from 0 to 99 check ten of the 100 particles, with both ends of the line
        // among them.
        for (std::size_t i = 0; i < seeds.size(); i += 11)
            EXPECT_NEAR(line.Points()[i].x, seeds[i].x + static_cast<float>(frame + 1) * shift, 1e-4f) << i;
    }
}

TEST_F(ViewToolsTest, AVortexFollowsTheMovingVortexFromFrameToFrame) {
    Open(VortexFlow(4, MovingVortex));
    view_->SelectTool(TOOL_VORTEX);
    Click({1.05f, 1.03f});
    ASSERT_EQ(Objects().size(), 1u);
    const DrawingObjectPtr object = Objects()[0];
    const auto& vortex = ObjectAt<CVortexObj>(0);
    view_->Select(0, false);
    // The frames are visited in order because the search starts from the centre found in the frame
    // before. The core moves by 0.1 a frame, well within reach of that search; a jump across
    // several frames would be a different test.
    for (unsigned frame = 1; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        doc_.SetFrame(frame);
        ASSERT_EQ(Objects().size(), 1u);
        // The object is moved in place and not replaced. The selection, and references such as the
        // one taken above, hold on to this very object.
        EXPECT_EQ(Objects()[0], object);
        const Vec2 core = MovingVortex(static_cast<int>(frame)).centre;
        EXPECT_LT(Distance(vortex.GetCenter(), core), 0.06f) << Text(vortex.GetCenter());
        // The size is refitted to the vortex, about its own radius.
        EXPECT_GT(vortex.Params().GetFloat(ParamId::width) / 2.0f, 0.1f);
        EXPECT_LT(vortex.Params().GetFloat(ParamId::width) / 2.0f, 0.5f);
        // The tracker follows the object.
        const RectF box = vortex.GetBoundingBox();
        const RectF tracked = view_->GetSelection().at(0)->GetRect();
        EXPECT_EQ(tracked.left, box.left);
        EXPECT_EQ(tracked.top, box.top);
    }
}

TEST_F(ViewToolsTest, AVortexWithoutSizeRefitKeepsItsSize) {
    Open(VortexFlow(2, MovingVortex));
    // The constructor takes radii, so 0.4 and 0.1 become a width of 0.8 and a height of 0.2. This
    // flat ellipse is far from the round vortex in the field, so a refit would show at once, while
    // the centre still has to move.
    auto vortex = std::make_shared<CVortexObj>(Vec2{1.0f, 1.0f}, 0.4f, 0.1f, 0.1f, 0.3f,
                                               Color4{0.0f, 0.0f, 0.0f, 1.0f}, 1.5f, VS_ELLIPTIC, 0);
    vortex->SetAutoAdjustSize(false);
    Objects().push_back(vortex);
    doc_.SetFrame(1);
    EXPECT_LT(Distance(vortex->GetCenter(), MovingVortex(1).centre), 0.06f) << Text(vortex->GetCenter());
    EXPECT_FLOAT_EQ(vortex->Params().GetFloat(ParamId::width), 0.8f);
    EXPECT_FLOAT_EQ(vortex->Params().GetFloat(ParamId::height), 0.2f);
}

TEST_F(ViewToolsTest, AVortexWhoseCoreLeavesTheSearchSquareIsRemoved) {
    // The core jumps 0.45 in one frame, beyond the square of side 2/3 about the old centre, while the
    // vorticity at the old centre is still well above the floor.
    Open(VortexFlow(2, [](int k) { return GaussianVortex{{k == 0 ? 1.0f : 1.45f, 1.0f}}; }));
    auto kept = std::make_shared<CRectangle>(RectF{2.5f, 0.2f, 2.8f, 0.4f}, Color4{}, true);
    Objects().push_back(kept);
    view_->SelectTool(TOOL_VORTEX);
    Click({1.0f, 1.0f});
    ASSERT_EQ(Objects().size(), 2u);
    // The vortex is selected so that its removal also has to clear the selection and hide its tab.
    // The rectangle is there to show that the rest of the list is left as it was.
    view_->Select(1, false);
    ASSERT_EQ(view_->GetSelection().size(), 1u);
    doc_.SetModified(false);
    // At the old centre the vorticity falls to about exp(-5.1) = 0.006 of the peak. With a peak
    // reading of 6 that is 0.04, forty times the floor of 0.001. The vortex is therefore searched
    // for and lost, and not skipped as calm water.
    doc_.SetFrame(1);
    EXPECT_EQ(Objects(), ObjectList{kept});
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_EQ(frame_.lastObjectCount, 1);
    ASSERT_FALSE(frame_.tabs.empty());
    EXPECT_EQ(frame_.tabs.back().what, "hide");
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(ViewToolsTest, AVortexCarriedOutThroughAnEdgeIsLost) {
    // The core moves 0.25 a frame and leaves [0, 3] x [0, 2] after frame 2. Past the edge the search
    // square repeats the edge's values, flat ground on which the ascent would stall just outside.
    struct Case {
        const char* name;
        Vec2 start;
        Vec2 step;
    };
    // Each case starts three steps of 0.25 from its edge. The core is still 0.25 inside in frame 2
    // and exactly on the edge in frame 3, so the three cases share the same frame limits.
    const Case cases[] = {
        {"out at the right", {2.25f, 1.0f}, {0.25f, 0.0f}},
        {"out at the top", {1.5f, 1.25f}, {0.0f, 0.25f}},
        {"out at the left", {0.75f, 1.0f}, {-0.25f, 0.0f}},
    };
    // Frame 6 is the last one, with the core 0.75 beyond the edge. That leaves several frames
    // after the crossing in which the vortex may be dropped.
    constexpr int kSteps = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto core = [&](int k) {
            return Vec2{c.start.x + static_cast<float>(k) * c.step.x, c.start.y + static_cast<float>(k) * c.step.y};
        };
        Open(VortexFlow(kSteps, [&](int k) { return GaussianVortex{core(k)}; }));
        Objects().clear();
        view_->SelectTool(TOOL_VORTEX);
        Click(core(0));
        ASSERT_EQ(Objects().size(), 1u);
        // Shared ownership keeps the vortex alive after the view has removed it from the list, so
        // its last position can still be printed when the test fails.
        const DrawingObjectPtr vortex = Objects()[0];
        for (int k = 1; k < kSteps; ++k) {
            SCOPED_TRACE(k);
            doc_.SetFrame(static_cast<unsigned>(k));
            if (k <= 2) {
                // Still well inside: followed.
                ASSERT_EQ(Objects().size(), 1u);
                EXPECT_LT(Distance(vortex->GetCenter(), core(k)), 0.06f) << Text(vortex->GetCenter());
            } else if (!Objects().empty()) {
                // Never parked outside the domain.
                const Vec2 p = vortex->GetCenter();
                // From frame 3 on the vortex may be gone or may still be there, but while it is
                // there its centre has to be within the domain. The exact frame of the removal is
                // left open.
                EXPECT_TRUE(p.x >= kDomain.xmin && p.x <= kDomain.xmax && p.y >= kDomain.ymin &&
                            p.y <= kDomain.ymax)
                    << Text(p);
            }
        }
        // Gone once its core is out, as a vortex that left its search square is.
        EXPECT_TRUE(Objects().empty()) << Text(vortex->GetCenter());
    }
}

TEST_F(ViewToolsTest, AVortexWhereTheVorticityDiedAwayIsLeftAlone) {
    // Below 0.001 at its centre a vortex is not followed (a symbol placed in calm water must stay).
    Open(VortexFlow(2, [](int k) {
        GaussianVortex v{{1.0f, 1.0f}};
        // With a peak of zero and no inflow the velocity in frame 1 is zero everywhere, so the
        // vorticity is below the floor at any centre. The vortex then keeps its exact position and
        // size, which allows comparison without a tolerance.
        v.peak = k == 0 ? 120.0f : 0.0f;
        return v;
    }));
    view_->SelectTool(TOOL_VORTEX);
    Click({1.02f, 1.0f});
    ASSERT_EQ(Objects().size(), 1u);
    const Vec2 centre = Objects()[0]->GetCenter();
    const RectF box = Objects()[0]->GetBoundingBox();
    doc_.SetFrame(1);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0]->GetCenter(), centre);
    EXPECT_EQ(Objects()[0]->GetBoundingBox().right, box.right);
}

// --- trajectories ---

TEST_F(ViewToolsTest, AVortexTrajectoryTrailsBackThroughEarlierFrames) {
    Open(VortexFlow(7, MovingVortex));
    view_->SetColor(0, 0, 255);
    view_->SelectTool(TOOL_VORTEX);
    Click({1.0f, 1.0f});
    ASSERT_EQ(Objects().size(), 1u);
    auto& vortex = ObjectAt<CVortexObj>(0);
    // The trajectory is built only when a bag asks for it, so walking through the frames just
    // moves the vortex. By frame 5 it has five earlier positions to trail back through.
    for (unsigned frame = 1; frame <= 5; ++frame) doc_.SetFrame(frame);
    ASSERT_LT(Distance(vortex.GetCenter(), MovingVortex(5).centre), 0.06f);
    EXPECT_TRUE(vortex.GetChildren().empty());
    view_->Select(0, false);
    // Placing and selecting the vortex may have left tab calls behind. They are cleared so that
    // the search for a "show" below finds the call made for this bag.
    frame_.tabs.clear();
    CDrawingObjectParams show;
    show.SetInt(ParamId::objectType, OT_VORTEX);
    show.SetBool(ParamId::showTrajectory, true);
    SendBag(show);
    ASSERT_EQ(vortex.GetChildren().size(), 3u);
    const auto* main = dynamic_cast<const CSpeedLine*>(vortex.GetChildren()[0].get());
    ASSERT_NE(main, nullptr);
    // The present position and the cores of frames 5 ... 1 (trajectorySteps 10 is more than there are).
    EXPECT_EQ(main->Points().size(), 6u);
    EXPECT_EQ(main->GetDrawColor(), (Color4{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(main->Params().GetFloat(ParamId::alpha), 1.0f);
    // It trails on the side the vortex came from (-x), newest first, from outside the symbol.
    const Vec2 c = vortex.GetCenter();
    // Half the diagonal of the symbol's box, which is 1.41 times the radius of a round vortex. The
    // trail starts at least this far from the centre, so it does not run into the symbol; the
    // factor of 0.99 allows for rounding.
    const float rim =
        std::hypot(vortex.Params().GetFloat(ParamId::width), vortex.Params().GetFloat(ParamId::height)) /
        2.0f;
    EXPECT_GE(Distance(main->Points().front(), c), rim * 0.99f);
    for (std::size_t i = 0; i < main->Points().size(); ++i) {
        const Vec2 q = main->Points()[i];
        EXPECT_LT(q.x, c.x) << Text(q);
        EXPECT_NEAR(q.y, c.y, 0.08f) << Text(q);
        if (i > 0) {
            EXPECT_LE(q.x, main->Points()[i - 1].x) << i;
        }
    }
    EXPECT_GT(main->Points().front().x - main->Points().back().x, 0.1f);
    // The tab shows the new settings, keeping the other tabs.
    const auto shown = std::find_if(frame_.tabs.begin(), frame_.tabs.end(),
                                    [](const CFakeMainFrame::TabCall& t) { return t.what == "show"; });
    ASSERT_NE(shown, frame_.tabs.end());
    EXPECT_EQ(shown->objectType, OT_VORTEX);
    EXPECT_TRUE(shown->keepOtherTabs);

    // Without auto-update a frame change only carries the trajectory along.
    const DrawingObjectPtr first = vortex.GetChildren()[0];
    doc_.SetFrame(6);
    ASSERT_EQ(vortex.GetChildren().size(), 3u);
    EXPECT_EQ(vortex.GetChildren()[0], first);
    // With it the trajectory is rebuilt from the new frame.
    view_->ToggleAutoUpdateTrajectory();
    // Going back to frame 5 gives the trajectory as many earlier frames as when it was first
    // built, hence six points again. Only the new child object shows that it was rebuilt and not
    // just carried along.
    doc_.SetFrame(5);
    ASSERT_EQ(vortex.GetChildren().size(), 3u);
    EXPECT_NE(vortex.GetChildren()[0], first);
    EXPECT_EQ(dynamic_cast<const CPolyLine&>(*vortex.GetChildren()[0]).Points().size(), 6u);
}

TEST_F(ViewToolsTest, AutoUpdateBuildsNoTrajectoryForAVortexThatHidesIt) {
    Open(VortexFlow(3, MovingVortex));
    view_->SelectTool(TOOL_VORTEX);
    Click({1.0f, 1.0f});
    ASSERT_EQ(Objects().size(), 1u);
    // Auto-update refreshes a trajectory that is shown and does not switch one on. No bag has set
    // showTrajectory on this vortex, so it has to stay without children through both frame
    // changes.
    view_->ToggleAutoUpdateTrajectory();
    doc_.SetFrame(1);
    doc_.SetFrame(2);
    EXPECT_TRUE(Objects()[0]->GetChildren().empty());
}

TEST_F(ViewToolsTest, ASpeedLineBagReachesAVortexTrajectoryAndIsKeptForTheNextOne) {
    Open(VortexFlow(4, MovingVortex));
    view_->SelectTool(TOOL_VORTEX);
    Click({1.0f, 1.0f});
    auto& vortex = ObjectAt<CVortexObj>(0);
    for (unsigned frame = 1; frame <= 3; ++frame) doc_.SetFrame(frame);
    view_->Select(0, false);
    CDrawingObjectParams show;
    show.SetInt(ParamId::objectType, OT_VORTEX);
    show.SetBool(ParamId::showTrajectory, true);
    SendBag(show);
    ASSERT_EQ(vortex.GetChildren().size(), 3u);
    const Vec2 centre = vortex.GetCenter();
    doc_.SetModified(false);

    CDrawingObjectParams faded;
    // The selected object is the vortex, but a bag of this type is meant for the lines of its
    // trajectory. It goes to the children and leaves the position and the thickness of the vortex
    // itself alone.
    faded.SetInt(ParamId::objectType, OT_SPEED_LINE);
    faded.SetFloat(ParamId::alpha, 0.4f);
    faded.SetFloat(ParamId::thickness, 5.0f);
    SendBag(faded);
    for (const DrawingObjectPtr& child : vortex.GetChildren()) {
        EXPECT_FLOAT_EQ(child->Params().GetFloat(ParamId::alpha), 0.4f);
        EXPECT_FLOAT_EQ(child->GetThickness(), 5.0f);
    }
    EXPECT_EQ(vortex.GetCenter(), centre);
    // The vortex's own thickness is its number of turns, about 3 for this peak, so 5 could only
    // have come from the bag for the speed lines.
    EXPECT_NE(vortex.GetThickness(), 5.0f);
    EXPECT_TRUE(doc_.IsModified());
    // A rebuilt trajectory takes the same settings.
    CDrawingObjectParams steps;
    steps.SetInt(ParamId::objectType, OT_VORTEX);
    // Two steps are fewer than the three earlier positions available in frame 3, so here the
    // setting is the limit: the present position and two cores make three points.
    steps.SetInt(ParamId::trajectorySteps, 2);
    SendBag(steps);
    ASSERT_EQ(vortex.GetChildren().size(), 3u);
    EXPECT_EQ(dynamic_cast<const CPolyLine&>(*vortex.GetChildren()[0]).Points().size(), 3u);
    EXPECT_FLOAT_EQ(vortex.GetChildren()[0]->Params().GetFloat(ParamId::alpha), 0.4f);
}

TEST_F(ViewToolsTest, ATimeLineTrajectoryFollowsParticlesFromThreePointsOfItsSeedLine) {
    Open(UniformFlow(4, {1.0f, 0.0f}));
    view_->SetStreamlineLength(30);
    view_->SetColor(255, 0, 0);
    view_->SelectTool(TOOL_TIME_LINE);
    const Vec2 a = Snap({0.3f, 0.4f});
    const Vec2 b = Snap({0.3f, 1.6f});
    Drag(a, b);
    ASSERT_EQ(Objects().size(), 1u);
    auto& line = ObjectAt<CTimeLine>(0);
    view_->Select(0, false);
    CDrawingObjectParams show;
    show.SetInt(ParamId::objectType, OT_TIME_LINE);
    show.SetBool(ParamId::showTrajectory, true);
    SendBag(show);
    ASSERT_EQ(line.GetChildren().size(), 3u);
    // The middles of the three thirds of the seed line. With the line running from y = 0.4 to 1.6
    // the trails start at about 0.6, 1.0 and 1.4.
    const float fractions[] = {1.0f / 6.0f, 0.5f, 5.0f / 6.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* trail = dynamic_cast<const CSpeedLine*>(line.GetChildren()[i].get());
        ASSERT_NE(trail, nullptr);
        ASSERT_GT(trail->Points().size(), 2u);
        const Vec2 seed{a.x + fractions[i] * (b.x - a.x), a.y + fractions[i] * (b.y - a.y)};
        // The trail begins on the seed line itself, although the time line's own points have
        // already been advected away from it.
        EXPECT_NEAR(trail->Points().front().x, seed.x, 1e-5f);
        EXPECT_NEAR(trail->Points().front().y, seed.y, 1e-5f);
        EXPECT_GT(trail->Points().back().x, seed.x + 0.1f);
        EXPECT_EQ(trail->Params().GetUInt(ParamId::speedLineStyle), SLS_INCREASING_ALPHA);
        EXPECT_EQ(trail->GetDrawColor(), (Color4{1.0f, 0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(trail->GetThickness(), 2.0f);
    }
    // Rebuilt at every frame change while shown.
    const DrawingObjectPtr first = line.GetChildren()[0];
    // A time line's trajectory is rebuilt without auto-update being switched on, unlike that of a
    // vortex, which is only carried along in that case.
    doc_.SetFrame(1);
    ASSERT_EQ(line.GetChildren().size(), 3u);
    EXPECT_NE(line.GetChildren()[0], first);
}

// --- streak lines for screenshot series ---

TEST_F(ViewToolsTest, GrowingStreakLinesLengthensOnlyStreakLines) {
    Open(UniformFlow(8, {1.0f, 0.0f}));
    view_->SetStreamlineLength(10);
    view_->SelectTool(TOOL_STREAK_LINE);
    Click(Snap({0.5f, 1.0f}));
    view_->SelectTool(TOOL_STREAM_LINE);
    Click(Snap({0.5f, 0.5f}));
    ASSERT_EQ(Objects().size(), 2u);
    auto& streak = ObjectAt<CStreakLine>(0);
    const auto& stream = ObjectAt<CStreamLine>(1);
    const std::size_t before = streak.Points().size();
    // The extra steps are added to the 10 the streak line has, and it is integrated again at once,
    // so it has more points without a frame change. The stream line keeps its 10.
    view_->GrowStreakLines(5);
    EXPECT_EQ(streak.Params().GetInt(ParamId::numSteps), 15);
    EXPECT_GT(streak.Points().size(), before);
    EXPECT_EQ(stream.Params().GetInt(ParamId::numSteps), 10);
    // A reduction beyond the present length stops at one step, so a streak line is not left with a
    // zero or negative number of steps.
    view_->GrowStreakLines(-1000);
    EXPECT_EQ(streak.Params().GetInt(ParamId::numSteps), 1);
}

TEST_F(ViewToolsTest, SnapMovesSelectedVorticesToTheirCore) {
    const Vec2 core{1.4f, 1.1f};
    Open(VortexFlow(1, [&](int) { return GaussianVortex{core}; }));
    // Both vortices are about 0.14 from the core, so either one could be pulled to it. Only the
    // first is selected, and the second shows that nothing outside the selection moves.
    auto vortex = std::make_shared<CVortexObj>(Vec2{1.5f, 1.0f}, 0.2f, 0.2f, 0.1f, 0.3f,
                                               Color4{0.0f, 0.0f, 0.0f, 1.0f}, 1.5f, VS_ELLIPTIC, 0);
    auto other = std::make_shared<CVortexObj>(Vec2{1.3f, 1.2f}, 0.2f, 0.2f, 0.1f, 0.3f,
                                              Color4{0.0f, 0.0f, 0.0f, 1.0f}, 1.5f, VS_ELLIPTIC, 0);
    Objects().push_back(vortex);
    Objects().push_back(other);
    view_->Select(0, false);
    frame_.tabs.clear();
    doc_.SetModified(false);
    view_->SnapToVortexCore();
    EXPECT_LT(Distance(vortex->GetCenter(), core), 0.06f) << Text(vortex->GetCenter());
    EXPECT_EQ(other->GetCenter(), (Vec2{1.3f, 1.2f}));
    EXPECT_EQ(view_->GetSelection().at(0)->GetRect().left, vortex->GetBoundingBox().left);
    ASSERT_FALSE(frame_.tabs.empty());
    EXPECT_EQ(frame_.tabs.back().what, "refresh");
    // Snapping is an edit made by the user and marks the document as modified. The frame-change
    // pass also moves vortices but leaves that flag alone.
    EXPECT_TRUE(doc_.IsModified());
}

}  // namespace
