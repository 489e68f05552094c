// Undo and redo in the interactive view, driven through its handlers in a headless context: every
// kind of change the user makes (each tool's placement, delete, cut, paste, bags for every kind of
// object, tracker moves, resizes and turns, arrow keys, snap, the four order steps) is one step that
// undo takes back to the saved text before it and redo forward to the text after it; sequences with
// redo cleared by a new change; the modified flag through save, change, undo and redo; a step whose
// vortex a frame change lost; the history cleared by New, Open and an SVG file; the selection after
// undo and redo.
//
// The window is 360 x 260 pixels; the field covers [0, 3] x [0, 2] with a steady Gaussian vortex at
// (1, 1), shown in a 300 x 200 viewport (100 pixels per unit).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "FakeMainFrame.h"
#include "FieldFixtures.h"
#include "HeadlessViewFixture.h"
#include "KelvaneView.h"
#include "SvgScale.h"
#include "SvgWriter.h"
#include "TrackerRect.h"
#include "VortexObj.h"

namespace {

// Drags and clicks in the tests are given in this domain's units. Because xmin and ymin are 0,
// VortexField can use index times spacing directly as a position.
const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};
const Vec2 kCore{1.0f, 1.0f};

// A Gaussian vortex about core(k) in frame k on a 60 x 40 grid, over nt frames.
std::unique_ptr<CAmiraVectorField2D> VortexField(int nt, const std::function<Vec2(int)>& coreOf) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    constexpr int nx = 60, ny = 40;
    // The spacing divides by nx - 1 so that the first and last nodes lie on the domain's edges: 3
    // / 59, about 0.051, in x and 2 / 39, about 0.051, in y.
    const float dx = (kDomain.xmax - kDomain.xmin) / static_cast<float>(nx - 1);
    const float dy = (kDomain.ymax - kDomain.ymin) / static_cast<float>(ny - 1);
    FillSeries(*field, nx, ny, nt, kDomain, static_cast<float>(nt), [&](int i, int j, int k) {
        const Vec2 core = coreOf(k);
        const float x = static_cast<float>(i) * dx - core.x, y = static_cast<float>(j) * dy - core.y;
        // Offsets are taken from the core of frame k, so a coreOf that depends on k makes the
        // vortex travel. The squared core radius 0.04 means a radius of 0.2.
        const float r2 = x * x + y * y, s2 = 0.04f;
        // f is the angular speed at squared distance r2. As r2 goes to 0 the formula tends to 120
        // / 2 = 60, so the first branch returns that limit where the division would be 0 / 0. At
        // r2 = 0.04 it gives 60 * (1 - 1/e), about 37.9, hence a speed of about 7.6 at distance
        // 0.2.
        const float f = r2 < 1e-10f ? 60.0f : 120.0f * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
        // The velocity is perpendicular to the offset and turns from +x towards +y: at offset
        // (0.2, 0) it is (0, 0.2 * f).
        return Vec2{-y * f, x * f};
    });
    return field;
}

// The fixed illustration's objects, by list position.
enum Fixed : int {
    kVortex = 0,
    kOffCoreVortex,
    kStreamLine,
    kStreakLine,
    kPathLine,
    kTimeLine,
    kRectangle,
    kTriangle,
    kEllipse,
    // Not an object but their number, 9, because the enumerators count from 0. A new object goes
    // before it, in the order BuildIllustration adds it, and also needs an entry in the types
    // table there.
    kFixedCount
};

// Starts each test from the same nine objects with an empty history and a clear modified flag. Its
// helpers turn domain points into mouse events on the view, and Svg() gives the text by which two
// states of the document are compared.
class UndoTest : public CHeadlessViewFixture {
public:
    // The table's rows drive the view from outside the fixture.
    using CHeadlessViewFixture::doc_;
    using CHeadlessViewFixture::view_;

    void SetUp() override {
        CHeadlessViewFixture::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failure in the base
        // SetUp, or in BuildIllustration below, has to be asked for before going on.
        if (HasFatalFailure()) return;
        // Steady about kCore.
        doc_.SetField(VortexField(3, [](int) { return kCore; }));
        // The drags below are sized for 100 pixels per unit, so 0.2 units are 20 pixels. Another
        // scale would change how far they reach on the screen, and the setup ends here instead.
        ASSERT_EQ(view_->GetScaleX(), 100.0f);
        BuildIllustration();
        if (HasFatalFailure()) return;
        // Where the user starts: nothing to undo, nothing changed.
        doc_.History().Clear();
        // Cleared while the history is empty, so this is the point that counts as unmodified. The
        // tests rely on it when they expect IsModified() to be false after undoing everything.
        doc_.SetModified(false);
        // A shape tool stays active after placing its object, so with the ellipse tool still
        // chosen a drag meant for a tracker would draw another ellipse.
        view_->SelectTool(TOOL_SELECT);
    }

    // Every kind of object, placed with its tool where the tool has one.
    void BuildIllustration() {
        view_->PlaceVortex(kCore);
        // Put straight into the list at (1.12, 0.93), about 0.14 from the core, so that the snap
        // case has a vortex it can really move. The order of the additions in this function is the
        // order of the Fixed enumerators.
        doc_.Objects().push_back(std::make_shared<CVortexObj>(Vec2{1.12f, 0.93f}, 0.2f, 0.2f, 0.1f, 0.3f,
                                                              Color4{0.0f, 0.0f, 0.0f, 1.0f}, 1.5f, VS_ELLIPTIC, 0));
        view_->SelectTool(TOOL_STREAM_LINE);
        Click({0.4f, 0.4f});
        view_->SelectTool(TOOL_STREAK_LINE);
        Click({0.4f, 1.6f});
        view_->SelectTool(TOOL_PATH_LINE);
        Click({2.6f, 0.4f});
        view_->SelectTool(TOOL_TIME_LINE);
        // A time line is placed by dragging its seed line from one end to the other, where the
        // three line tools above take a single click.
        Drag({2.2f, 1.7f}, {2.8f, 1.7f});
        view_->SelectTool(TOOL_RECTANGLE);
        Drag({2.0f, 0.2f}, {2.4f, 0.5f});
        view_->SelectTool(TOOL_TRIANGLE);
        Drag({0.2f, 0.8f}, {0.5f, 1.2f});
        view_->SelectTool(TOOL_ELLIPSE);
        Drag({1.8f, 1.1f}, {2.3f, 1.4f});
        ASSERT_EQ(doc_.Objects().size(), static_cast<std::size_t>(kFixedCount));
        // The expected types, by list position. A tool that placed nothing, or something else,
        // would shift every later index, and a test would then act on the wrong object without
        // saying so.
        const int types[kFixedCount] = {OT_VORTEX,    OT_VORTEX,    OT_STREAM_LINE, OT_STREAK_LINE, OT_PATH_LINE,
                                        OT_TIME_LINE, OT_RECTANGLE, OT_TRIANGLE,    OT_ELLIPSE};
        for (int i = 0; i < kFixedCount; ++i) ASSERT_EQ(doc_.Objects()[i]->GetType(), types[i]) << i;
    }

    // The whole document as saved text, at a scale taken from the fixed window width and the
    // document, so equal states give equal strings. Selecting an object does not show in it;
    // selection needs checks of its own.
    std::string Svg() const { return WriteSvgDocument(doc_, GetSvgScale(kClientWidth, doc_)); }

    // Points are given in domain units and converted to whole client pixels by Pixel, so the view
    // sees a position rounded to the pixel grid.
    void MoveTo(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnMouseMove(x, y, flags);
    }
    void Press(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        // The button flag is added here because the button counts as down during its own press.
        // Release passes the flags without it, since by then the button is up.
        view_->OnLButtonDown(x, y, flags | IF_LBUTTON);
    }
    void Release(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnLButtonUp(x, y, flags);
    }
    void Click(Vec2 p) {
        MoveTo(p);
        Press(p);
        Release(p);
    }
    // A drag in several moves, as a hand makes it.
    void Drag(Vec2 from, Vec2 to, int flags = IF_NONE) {
        MoveTo(from, flags);
        Press(from, flags);
        for (int k = 1; k <= 4; ++k) {
            // The moves stop at a quarter, half, three quarters and the whole of the way. From
            // (2.0, 0.2) to (2.4, 0.5) they are (2.1, 0.275), (2.2, 0.35), (2.3, 0.425) and (2.4,
            // 0.5), and the release repeats the last point. However many moves a drag has, it must
            // end as one step.
            const float t = static_cast<float>(k) / 4.0f;
            MoveTo({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)}, flags | IF_LBUTTON);
        }
        Release(to, flags);
    }
    // A drag of the only selected object's tracker from a point of its box by (dx, dy).
    void DragTracker(Vec2 from, Vec2 by, int flags = IF_NONE) {
        // With more than one object selected, TrackerBox() would describe just the first tracker.
        // A failure here ends this helper but not its caller, which then sees that nothing
        // changed.
        ASSERT_EQ(view_->GetSelection().size(), 1u);
        Drag(from, {from.x + by.x, from.y + by.y}, flags);
    }
    // Needs a selection: at(0) throws when there is none. The box is returned in domain units,
    // ready to be passed to Drag.
    RectF TrackerBox() const { return view_->GetSelection().at(0)->GetRect(); }

    void Select(std::initializer_list<int> indices) {
        view_->ClearSelection();
        // The true adds to the selection, so all the indices end up selected together. They are
        // positions in the list as it is now; once a delete or an order step has shifted the list,
        // SelectObjects is the one to use.
        for (const int i : indices) view_->Select(i, true);
    }
    // The same by the objects, wherever they are in the list now.
    void SelectObjects(std::initializer_list<DrawingObjectPtr> objects) {
        // The explicit vector picks the overload below; passing the initializer list on as it is
        // would call this function again.
        SelectObjects(std::vector<DrawingObjectPtr>(objects));
    }
    void SelectObjects(const std::vector<DrawingObjectPtr>& objects) {
        view_->ClearSelection();
        for (const DrawingObjectPtr& object : objects) {
            // Compares pointers, so it finds this very object and not one that looks the same. The
            // assertion after it keeps an object that has left the list from turning into an index
            // past the end.
            const auto at = std::find(doc_.Objects().begin(), doc_.Objects().end(), object);
            ASSERT_NE(at, doc_.Objects().end());
            view_->Select(static_cast<int>(at - doc_.Objects().begin()), true);
        }
    }
    // Hands out a shared pointer, so a test can hold on to the object while steps delete it, move
    // it in the list and bring it back.
    DrawingObjectPtr At(int index) const { return doc_.Objects().at(static_cast<std::size_t>(index)); }
    // Keeps the order of the selection, which need not be that of the list. The selection test
    // compares this order too.
    std::vector<DrawingObjectPtr> Selected() const {
        std::vector<DrawingObjectPtr> objects;
        for (const SelectionPtr& s : view_->GetSelection()) objects.push_back(s->GetObject());
        return objects;
    }
    // A bag with a type and no values. Applied as it is, it is an edit that changes nothing and
    // must leave no step.
    static CDrawingObjectParams Bag(int type) {
        CDrawingObjectParams bag;
        bag.SetInt(ParamId::objectType, type);
        return bag;
    }
};

// One row of the change table: a label for the test's name, the step name expected after "Undo "
// and "Redo ", and the change itself. The change takes the fixture as an argument because the
// table is built before any test object exists.
struct ChangeCase {
    const char* what;
    std::string step;
    std::function<void(UndoTest&)> change;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

// Leaves the tool active. That is harmless in the table, where the placement is the last input
// before undo and redo.
void Place(UndoTest& t, int tool, Vec2 at) {
    t.view_->SelectTool(tool);
    t.Click(at);
}

void PlaceByDrag(UndoTest& t, int tool, Vec2 from, Vec2 to) {
    t.view_->SelectTool(tool);
    t.Drag(from, to);
}

// The name is handed to the view, which must give it back in UndoText(). For tools, keys and
// trackers the view finds the name itself.
void ApplyBag(UndoTest& t, int index, const CDrawingObjectParams& bag, const std::string& name) {
    t.Select({index});
    t.view_->UpdateSelected(bag, name);
}

// Sets the type first and leaves the rest to fill, so a row names just the values it edits.
CDrawingObjectParams BagOf(int type, const std::function<void(CDrawingObjectParams&)>& fill) {
    CDrawingObjectParams bag;
    bag.SetInt(ParamId::objectType, type);
    fill(bag);
    return bag;
}

// Has to differ from the colour of every object it is applied to, or the edit would leave the text
// as it was and the case would fail.
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Each row starts from the untouched illustration, must change the saved text and must leave
// exactly one step. Labels must still be unique once CaseName has replaced their spaces.
std::vector<ChangeCase> ChangeCases() {
    std::vector<ChangeCase> cases = {
        {"vortex tool", "Add Vortex", [](UndoTest& t) { Place(t, TOOL_VORTEX, {2.0f, 1.0f}); }},
        {"stream line tool", "Add Stream line", [](UndoTest& t) { Place(t, TOOL_STREAM_LINE, {1.5f, 0.3f}); }},
        {"streak line tool", "Add Streak line", [](UndoTest& t) { Place(t, TOOL_STREAK_LINE, {1.5f, 1.8f}); }},
        {"path line tool", "Add Path line", [](UndoTest& t) { Place(t, TOOL_PATH_LINE, {0.6f, 1.0f}); }},
        {"time line tool", "Add Time line",
         [](UndoTest& t) { PlaceByDrag(t, TOOL_TIME_LINE, {0.7f, 0.3f}, {1.3f, 0.5f}); }},
        {"rectangle tool", "Add Rectangle",
         [](UndoTest& t) { PlaceByDrag(t, TOOL_RECTANGLE, {2.5f, 1.0f}, {2.8f, 1.3f}); }},
        {"triangle tool", "Add Triangle",
         [](UndoTest& t) { PlaceByDrag(t, TOOL_TRIANGLE, {1.4f, 1.5f}, {1.7f, 1.9f}); }},
        {"ellipse tool", "Add Ellipse", [](UndoTest& t) { PlaceByDrag(t, TOOL_ELLIPSE, {0.1f, 0.1f}, {0.3f, 0.3f}); }},
        {"delete key", "Delete",
         [](UndoTest& t) {
             // Positions 2, 6 and 0: neither adjacent nor in list order. Undo has to put each
             // object back in its own place, not append them or insert them as a block.
             t.Select({kStreamLine, kRectangle, kVortex});
             t.view_->OnKeyDown(VK_KEY_DELETE, IF_NONE);
         }},
        {"cut", "Cut",
         [](UndoTest& t) {
             t.Select({kTimeLine, kTriangle});
             t.view_->Cut();
         }},
        {"paste", "Paste",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kVortex, kStreakLine, kEllipse});
             // Copying is no step. If it were, the history would hold two after this row and the
             // size check would fail.
             u.view_->Copy();
             u.view_->Paste();
         }},
        {"vortex colour", "Vortex: Color",
         [](UndoTest& t) { ApplyBag(t, kVortex, BagOf(OT_VORTEX, [](auto& b) { b.SetColor(ParamId::color, kRed); }), "Vortex: Color"); }},
        {"vortex style and turns", "Vortex: Style",
         [](UndoTest& t) {
             ApplyBag(t, kVortex, BagOf(OT_VORTEX, [](auto& b) {
                          // Two values in one bag still make one step, so a single undo must take
                          // back both.
                          b.SetInt(ParamId::vortexStyle, VS_CLOCKWISE_SPIRAL);
                          b.SetFloat(ParamId::numRevolutions, 3.0f);
                      }), "Vortex: Style");
         }},
        {"vortex trajectory shown", "Vortex: Show trajectory",
         [](UndoTest& t) {
             ApplyBag(t, kVortex, BagOf(OT_VORTEX, [](auto& b) { b.SetBool(ParamId::showTrajectory, true); }),
                      "Vortex: Show trajectory");
         }},
        {"stream line steps", "Stream line: Integration steps",
         [](UndoTest& t) {
             ApplyBag(t, kStreamLine, BagOf(OT_STREAM_LINE, [](auto& b) { b.SetInt(ParamId::numSteps, 40); }),
                      "Stream line: Integration steps");
         }},
        {"stream line look", "Stream line: Thickness",
         [](UndoTest& t) {
             ApplyBag(t, kStreamLine, BagOf(OT_STREAM_LINE, [](auto& b) {
                          b.SetFloat(ParamId::thickness, 5.0f);
                          b.SetBool(ParamId::drawAsDroplet, true);
                          b.SetInt(ParamId::smoothness, 4);
                      }), "Stream line: Thickness");
         }},
        {"streak line particles", "Streak line: As particles",
         [](UndoTest& t) {
             ApplyBag(t, kStreakLine, BagOf(OT_STREAK_LINE, [](auto& b) { b.SetBool(ParamId::asParticles, true); }),
                      "Streak line: As particles");
         }},
        {"path line step length", "Path line: Step length",
         [](UndoTest& t) {
             ApplyBag(t, kPathLine, BagOf(OT_PATH_LINE, [](auto& b) { b.SetFloat(ParamId::stepLen, 0.05f); }),
                      "Path line: Step length");
         }},
        {"time line samples", "Time line: Samples",
         [](UndoTest& t) {
             ApplyBag(t, kTimeLine, BagOf(OT_TIME_LINE, [](auto& b) {
                          b.SetInt(ParamId::numSamples, 40);
                          b.SetBool(ParamId::showSeedline, true);
                      }), "Time line: Samples");
         }},
        {"time line trajectory", "Time line: Show trajectory",
         [](UndoTest& t) {
             ApplyBag(t, kTimeLine, BagOf(OT_TIME_LINE, [](auto& b) { b.SetBool(ParamId::showTrajectory, true); }),
                      "Time line: Show trajectory");
         }},
        {"rectangle fill", "Rectangle: Solid",
         [](UndoTest& t) {
             ApplyBag(t, kRectangle, BagOf(OT_RECTANGLE, [](auto& b) {
                          b.SetBool(ParamId::IsSolid, false);
                          b.SetFloat(ParamId::thickness, 3.0f);
                      }), "Rectangle: Solid");
         }},
        {"triangle colour", "Color",
         [](UndoTest& t) {
             ApplyBag(t, kTriangle, BagOf(OT_TRIANGLE, [](auto& b) { b.SetColor(ParamId::color, kRed); }), "Color");
         }},
        {"ellipse outline", "Ellipse: Solid",
         [](UndoTest& t) {
             ApplyBag(t, kEllipse, BagOf(OT_ELLIPSE, [](auto& b) {
                          b.SetBool(ParamId::IsSolid, false);
                          b.SetFloat(ParamId::thickness, 4.0f);
                      }), "Ellipse: Solid");
         }},
        {"edit of several objects", "Color",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kRectangle, kTriangle, kEllipse});
             // The bag carries the rectangle's type while a triangle and an ellipse are selected
             // as well. However many objects the edit reaches, it is one step.
             u.view_->UpdateSelected(BagOf(OT_RECTANGLE, [](auto& b) { b.SetColor(ParamId::color, kRed); }), "Color");
         }},
        {"tracker move", "Move",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kRectangle});
             const RectF r = u.TrackerBox();
             // A grab at the centre of the box without a modifier moves the object, here by 30 and
             // 40 pixels.
             u.DragTracker({(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}, {0.3f, 0.4f});
         }},
        {"tracker move of a line", "Move",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kStreamLine});
             const RectF r = u.TrackerBox();
             u.DragTracker({(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}, {0.2f, 0.1f});
         }},
        {"tracker resize", "Resize",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kEllipse});
             const RectF r = u.TrackerBox();
             // Grabbing the corner instead of the centre makes the same kind of drag a resize.
             u.DragTracker({r.right, r.bottom}, {0.2f, 0.2f});
         }},
        {"tracker rotate", "Rotate",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kTriangle});
             const RectF r = u.TrackerBox();
             // The same grab at the centre as for a move; Ctrl, held through every event of the
             // drag, makes it a turn.
             u.DragTracker({(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}, {0.0f, 0.2f}, IF_CTRL);
         }},
        {"arrow key move", "Move",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kVortex, kStreamLine});
             // Two objects moved by one key press are one step, not one for each object.
             u.view_->OnKeyDown(VK_KEY_RIGHT, IF_CTRL);
         }},
        {"arrow key turn", "Rotate",
         [](UndoTest& t) {
             auto& u = t;
             u.Select({kRectangle});
             u.view_->OnKeyDown(VK_KEY_UP, IF_SHIFT);
         }},
        {"snap to vortex core", "Snap to vortex core",
         [](UndoTest& t) {
             auto& u = t;
             // The off-core vortex is used because one already on the core would have nowhere to
             // snap to, and the row would change nothing.
             u.Select({kOffCoreVortex});
             u.view_->SnapToVortexCore();
         }},
        {"bring to front", "Bring to front",
         [](UndoTest& t) {
             t.Select({kStreakLine});
             t.view_->OrderStep(CKelvaneView::ORDER_TO_FRONT);
         }},
        {"forward", "Move one layer forward",
         [](UndoTest& t) {
             // Positions 3 and 6 have neighbours on both sides, so each object has a layer to move
             // into.
             t.Select({kStreakLine, kRectangle});
             t.view_->OrderStep(CKelvaneView::ORDER_FORWARD);
         }},
        {"backward", "Move one layer backward",
         [](UndoTest& t) {
             t.Select({kTriangle});
             t.view_->OrderStep(CKelvaneView::ORDER_BACKWARD);
         }},
        {"to background", "Move to background",
         [](UndoTest& t) {
             // The ellipse is last in the list and the path line is in the middle, so they cannot
             // both be in place already. They are also selected against list order.
             t.Select({kEllipse, kPathLine});
             t.view_->OrderStep(CKelvaneView::ORDER_TO_BACKGROUND);
         }},
    };
    return cases;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one UndoTest already has.
class UndoChangeTest : public UndoTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(UndoChangeTest, IsOneStepThatUndoAndRedoTakeExactly) {
    const ChangeCase& c = GetParam();
    const std::string before = Svg();
    // A copy of the list of pointers. Comparing with it later asks for the same objects in the
    // same order, which the text alone cannot tell: equal copies would write the same text.
    const ObjectList listBefore = doc_.Objects();
    EXPECT_FALSE(view_->CanUndo());
    EXPECT_EQ(view_->UndoText(), "Undo");
    // Counted before the change and compared with "greater", since how often the window is told
    // does not matter, just that it is told.
    const int notices = frame_.historyChanges;

    c.change(*this);
    const std::string after = Svg();
    // Without a difference the comparisons after undo and redo would pass for a view that does
    // nothing. Comparing inside ASSERT_TRUE keeps both whole documents out of the failure message.
    ASSERT_TRUE(after != before) << "the change changed nothing";
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(doc_.History().Size(), 1u) << "not one step";
    EXPECT_GT(frame_.historyChanges, notices);
    EXPECT_TRUE(view_->CanUndo());
    EXPECT_EQ(view_->UndoText(), "Undo " + c.step);
    EXPECT_FALSE(view_->CanRedo());
    const ObjectList listAfter = doc_.Objects();

    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before) << "not the text before the change";
    EXPECT_EQ(doc_.Objects(), listBefore) << "not the same objects in the same order";
    // Undo is back at the point where SetUp cleared the flag, so the document counts as unmodified
    // again.
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_FALSE(view_->CanUndo());
    EXPECT_EQ(view_->RedoText(), "Redo " + c.step);

    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after) << "not the text after the change";
    EXPECT_EQ(doc_.Objects(), listAfter);
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(view_->RedoText(), "Redo");

    // A second undo after the redo shows that the step survives a round trip and can be taken back
    // again just as exactly.
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before) << "not the text before the change";
    EXPECT_FALSE(doc_.IsModified());
}

std::string CaseName(const ::testing::TestParamInfo<ChangeCase>& info) {
    std::string name;
    // GoogleTest accepts letters, digits and underscores in these names, so "vortex tool" becomes
    // "vortex_tool". The cast is needed because isalnum is undefined for negative char values.
    for (const char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Changes, UndoChangeTest, ::testing::ValuesIn(ChangeCases()), CaseName);

// --- sequences, the modified flag, lost objects, clearing, selection ---

TEST_F(UndoTest, MixedStepsUndoAndRedoInTurnAndANewChangeClearsRedo) {
    // Held as objects, because indices go stale on the way: once the triangle and the vortex are
    // deleted, the stream line moves from position 2 to 1.
    const DrawingObjectPtr rectangle = At(kRectangle), triangle = At(kTriangle), vortex = At(kVortex);
    const DrawingObjectPtr line = At(kStreamLine), ellipse = At(kEllipse);
    // states[k] is the text after k steps, so states[0] is the start and states[4] the end.
    std::vector<std::string> states{Svg()};
    SelectObjects({rectangle});
    const RectF r = TrackerBox();
    DragTracker({(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}, {0.2f, 0.3f});
    states.push_back(Svg());
    SelectObjects({triangle, vortex});
    view_->OnKeyDown(VK_KEY_DELETE, IF_NONE);
    states.push_back(Svg());
    SelectObjects({line});
    view_->UpdateSelected(Bag(OT_STREAM_LINE), "Stream line: nothing");  // changes nothing: no step
    CDrawingObjectParams bag = Bag(OT_STREAM_LINE);
    bag.SetInt(ParamId::numSteps, 30);
    view_->UpdateSelected(bag, "Stream line: Integration steps");
    states.push_back(Svg());
    view_->OrderStep(CKelvaneView::ORDER_TO_BACKGROUND);
    states.push_back(Svg());
    // Move, Delete, the step count and the order step. The empty edit in between must not be
    // counted.
    ASSERT_EQ(doc_.History().Size(), 4u);

    const char* undoTexts[] = {"Undo Move to background", "Undo Stream line: Integration steps", "Undo Delete",
                               "Undo Move"};
    // k takes the values 3, 2, 1, 0. At k = 3 the text names the last step, undoTexts[0], and the
    // undo must lead to states[3].
    for (int k = 4; k-- > 0;) {
        EXPECT_EQ(view_->UndoText(), undoTexts[3 - k]);
        ASSERT_TRUE(view_->Undo());
        EXPECT_TRUE(Svg() == states[k]) << "undo to state " << k;
    }
    EXPECT_FALSE(view_->Undo());
    EXPECT_TRUE(Svg() == states[0]);
    // Stops one short of the end so that the order step is left to redo.
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(view_->Redo());
        EXPECT_TRUE(Svg() == states[k]) << "redo to state " << k;
    }
    EXPECT_EQ(view_->RedoText(), "Redo Move to background");

    // A new change after undoing: what was undone cannot come back.
    ASSERT_TRUE(view_->Undo());
    // The document is at states[2] with two steps to redo, the step count and the order step. The
    // arrow key below must drop both.
    SelectObjects({ellipse});
    view_->OnKeyDown(VK_KEY_LEFT, IF_NONE);
    const std::string moved = Svg();
    EXPECT_FALSE(view_->CanRedo());
    EXPECT_EQ(view_->RedoText(), "Redo");
    EXPECT_FALSE(view_->Redo());
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == states[2]);
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == moved);
}

// An edit in the Speed line tab reaches a vortex's trail, not the vortex; it is one step as well.
TEST_F(UndoTest, ASpeedLineTabEditOfAVortexTrailIsOneStep) {
    ApplyBag(*this, kVortex, BagOf(OT_VORTEX, [](auto& b) { b.SetBool(ParamId::showTrajectory, true); }),
             "Vortex: Show trajectory");
    ASSERT_FALSE(At(kVortex)->GetChildren().empty()) << "the vortex shows no trail";
    // Drops the step that showed the trail, so the size checked below counts the edit alone.
    doc_.History().Clear();
    const std::string before = Svg();
    // The vortex is selected but the bag is typed as a speed line; that type is what directs the
    // edit to the trail among the vortex's children.
    ApplyBag(*this, kVortex, BagOf(OT_SPEED_LINE, [](auto& b) { b.SetFloat(ParamId::thickness, 4.5f); }),
             "Speed line: Thickness");
    const std::string after = Svg();
    ASSERT_TRUE(after != before) << "the edit changed nothing";
    EXPECT_EQ(doc_.History().Size(), 1u);
    EXPECT_EQ(view_->UndoText(), "Undo Speed line: Thickness");
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before);
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after);
}

// However many objects a paste brings, it is one step, and undo takes exactly those away.
TEST_F(UndoTest, APasteOfTwentyObjectsIsOneStep) {
    view_->SelectTool(TOOL_RECTANGLE);
    for (int k = 0; k < 20; ++k) {
        // Twenty squares of 0.1 with gaps of 0.04. The last runs from 2.76 to 2.86, so they do not
        // overlap and all stay inside the field.
        const float x = 0.1f + 0.14f * static_cast<float>(k);
        Drag({x, 1.82f}, {x + 0.1f, 1.92f});
    }
    view_->SelectTool(TOOL_SELECT);
    ASSERT_EQ(doc_.Objects().size(), static_cast<std::size_t>(kFixedCount + 20));
    const std::vector<DrawingObjectPtr> rectangles(doc_.Objects().end() - 20, doc_.Objects().end());
    SelectObjects(rectangles);
    view_->Copy();
    // Removes the twenty placement steps, so that a history size of 1 can only come from the
    // paste.
    doc_.History().Clear();
    const std::string before = Svg();
    const ObjectList listBefore = doc_.Objects();

    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), static_cast<std::size_t>(kFixedCount + 40));
    EXPECT_EQ(doc_.History().Size(), 1u);
    EXPECT_EQ(view_->UndoText(), "Undo Paste");
    const std::string after = Svg();
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before);
    EXPECT_EQ(doc_.Objects(), listBefore);
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after);
}

TEST_F(UndoTest, TheModifiedFlagFollowsTheHistoryThroughASave) {
    // Call the start A, the state after Right B and after Up C. B is saved, so the flag must be
    // clear at B and set at A and C, whichever way the history reaches them.
    Select({kRectangle});
    view_->OnKeyDown(VK_KEY_RIGHT, IF_NONE);
    EXPECT_TRUE(doc_.IsModified());
    // A save: this is the state on disk now.
    doc_.SetModified(false);
    view_->OnKeyDown(VK_KEY_UP, IF_NONE);
    EXPECT_TRUE(doc_.IsModified());
    ASSERT_TRUE(view_->Undo());
    EXPECT_FALSE(doc_.IsModified()) << "back at the saved state";
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(doc_.IsModified()) << "before the saved state";
    ASSERT_TRUE(view_->Redo());
    EXPECT_FALSE(doc_.IsModified());
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(doc_.IsModified());
    // Undone past the save and changed anew: the saved state cannot be reached again.
    ASSERT_TRUE(view_->Undo());
    ASSERT_TRUE(view_->Undo());
    // No new selection is needed: undo leaves the rectangle selected, so the key moves it. This
    // drops the way to B, and undoing it leads to A, which was never saved.
    view_->OnKeyDown(VK_KEY_DOWN, IF_NONE);
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(UndoTest, AStepWhoseVortexAFrameChangeLostIsSkippedAndTheFrameStays) {
    // In frame 1 the core has jumped beyond the search square: a tracked vortex is lost.
    doc_.Objects().clear();
    doc_.SetField(VortexField(2, [](int k) { return Vec2{k == 0 ? 1.0f : 1.45f, 1.0f}; }));
    // The objects were taken out of the list directly, not through a step, so the history starts
    // afresh with the new field to keep the count of 3 below exact.
    doc_.History().Clear();
    view_->SelectTool(TOOL_RECTANGLE);
    Drag({2.3f, 0.2f}, {2.7f, 0.5f});
    view_->PlaceVortex(kCore);
    ASSERT_EQ(doc_.Objects().size(), 2u);
    const DrawingObjectPtr rectangle = doc_.Objects()[0];
    view_->SelectTool(TOOL_SELECT);
    Select({1});
    view_->OnKeyDown(VK_KEY_RIGHT, IF_NONE);
    // The rectangle, the vortex and the vortex's move, in that order, so the two steps about to
    // lose their object lie on top of the one that keeps it.
    ASSERT_EQ(doc_.History().Size(), 3u);
    doc_.SetFrame(1);
    ASSERT_EQ(doc_.Objects(), ObjectList{rectangle}) << "the vortex was not lost";
    const std::string lost = Svg();

    // The move and the placement of the lost vortex have nothing to act on; the rectangle's step is next.
    EXPECT_EQ(view_->UndoText(), "Undo Add Rectangle");
    // A single undo passes over both vortex steps and takes back the rectangle's.
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(doc_.Objects().empty());
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 1u);
    EXPECT_FALSE(view_->CanUndo());
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == lost) << "the vortex came back";
    // The two vortex steps come after the rectangle's, yet they must not be offered for redo
    // either.
    EXPECT_FALSE(view_->CanRedo());
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 1u);
}

TEST_F(UndoTest, NewOpeningAFieldAndOpeningAnSvgFileClearTheHistory) {
    const TempDir dir;
    const std::string svg = dir.File("saved.svg");
    const std::string am = dir.File("flow.am");
    // Both files are written before the loop, because its first entry already replaces the
    // document they are made beside.
    ASSERT_TRUE(ExportAmiraMesh(*VortexField(2, [](int) { return kCore; }), am, 0, 2, kDomain, nullptr));
    ASSERT_TRUE(SaveSvg(doc_, svg, GetSvgScale(kClientWidth, doc_)));

    const std::vector<std::pair<const char*, std::function<void()>>> clears = {
        {"new", [&] { doc_.OnNewDocument(); }},
        {"svg", [&] { ASSERT_TRUE(view_->OpenSvg(svg)); }},
        {"field", [&] { ASSERT_TRUE(doc_.OnOpenDocument(am)); }},
    };
    for (const auto& [what, clear] : clears) {
        SCOPED_TRACE(what);
        // Each pass first makes a step of its own, as the previous one left the history empty and
        // there would be nothing to clear.
        view_->SelectTool(TOOL_RECTANGLE);
        Drag({0.5f, 0.5f}, {0.9f, 0.8f});
        ASSERT_TRUE(view_->CanUndo());
        const int notices = frame_.historyChanges;
        clear();
        EXPECT_FALSE(view_->CanUndo());
        EXPECT_FALSE(view_->CanRedo());
        EXPECT_EQ(view_->UndoText(), "Undo");
        EXPECT_EQ(doc_.History().Size(), 0u);
        EXPECT_GT(frame_.historyChanges, notices) << "the window was not told";
        EXPECT_FALSE(doc_.IsModified());
    }
}

TEST_F(UndoTest, TheObjectsAStepTouchedAreSelectedAfterUndoAndRedo) {
    const DrawingObjectPtr triangle = doc_.Objects()[kTriangle];
    const DrawingObjectPtr vortex = doc_.Objects()[kVortex];
    // Selected as triangle, then vortex, against the list order, so the check after undo can tell
    // list order from the order of selection.
    Select({kTriangle, kVortex});
    view_->DeleteSelected();
    EXPECT_TRUE(view_->GetSelection().empty());
    ASSERT_TRUE(view_->Undo());
    // In list order, each marked selected, with its tab shown.
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{vortex, triangle}));
    EXPECT_TRUE(triangle->IsSelected());
    ASSERT_FALSE(frame_.tabs.empty());
    EXPECT_EQ(frame_.tabs.back().what, "show");
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(view_->GetSelection().empty());
    EXPECT_FALSE(triangle->IsSelected());

    // Redo has deleted the triangle and the vortex again, and the ellipse is still the last object
    // in the list.
    const DrawingObjectPtr ellipse = doc_.Objects().back();
    view_->ClearSelection();
    view_->Select(static_cast<int>(doc_.Objects().size()) - 1, false);
    view_->OnKeyDown(VK_KEY_DOWN, IF_CTRL);
    // Moves the selection to another object, so the ellipse is selected after undo because undo
    // selected it, not because it was left so.
    view_->Select(0, false);
    ASSERT_TRUE(view_->Undo());
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{ellipse}));
    // The tracker sits on the object as it is back.
    const RectF box = ellipse->GetBoundingBox();
    // Exact equality is meant: a tracker still on the box from before the undo would be off by the
    // distance of the key's move.
    EXPECT_EQ(view_->GetSelection().at(0)->GetRect().left, box.left);
    EXPECT_EQ(view_->GetSelection().at(0)->GetRect().top, box.top);
}

TEST_F(UndoTest, NothingToUndoOrRedoIsRefusedAndChangesNothing) {
    const std::string before = Svg();
    // Something is selected so that a refused undo or redo can be seen to leave the selection
    // alone.
    Select({kRectangle});
    EXPECT_FALSE(view_->Undo());
    EXPECT_FALSE(view_->Redo());
    EXPECT_EQ(view_->GetSelection().size(), 1u);
    EXPECT_TRUE(Svg() == before);
    // Selection, zoom and frame changes are no steps.
    view_->SelectAll();
    view_->OnMouseWheel(120, IF_CTRL);
    // The field is steady over its three frames, so the vortices find their core again and this is
    // a plain frame change.
    view_->NextFrame();
    EXPECT_FALSE(view_->CanUndo());
}

}  // namespace
