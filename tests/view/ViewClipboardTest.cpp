// The view's clipboard and the stacking order, driven in a headless context: copy and paste of
// independent sets, a single object pasted at the context menu's point (a line integrated there),
// copy under the context point, cut, select all, and every order step on a list of four objects.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeMainFrame.h"
#include "HeadlessViewFixture.h"
#include "FieldFixtures.h"
#include "GlContext.h"
#include "KelvaneView.h"
#include "Rectangle.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "Triangle.h"
#include "VortexObj.h"

namespace {


// 30 x 20 nodes over [0, 3] x [0, 2] flowing along +x.
std::unique_ptr<CAmiraVectorField2D> UniformFlow() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, 30, 20, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 2.0f, [](int, int, int) {
        return Vec2{1.0f, 0.0f};
    });
    return field;
}

// The comparison is exact, with no tolerance, so it suits a copy that kept its coordinates
// unchanged. Boxes that were moved are compared with EXPECT_NEAR instead, because the shift
// rounds.
bool SameBox(const RectF& a, const RectF& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ViewClipboardTest : public CHeadlessViewFixture {
protected:
    void SetUp() override {
        CHeadlessViewFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a fixture that is half built.
        if (HasFatalFailure()) return;
        doc_.SetField(UniformFlow());
        view_->SelectTool(TOOL_SELECT);
    }

    // A right click at p: the context menu opens there.
    void ContextMenuAt(Vec2 p) {
        int x = 0, y = 0;
        // The menu position passes through whole pixels. A test that later compares a position
        // exactly therefore has to start from a Snap point, not an arbitrary one.
        Pixel(p, &x, &y);
        view_->OnContextMenu(x, y);
    }

    // The object goes straight into the document's list, past the view, so it is neither selected
    // nor announced by a tool. It lands at the end, so call order gives the list index used by
    // Select. The returned pointer shares ownership with the list, which lets tests check identity
    // and still read an object after it has left the list.
    DrawingObjectPtr AddRectangle(RectF box) {
        doc_.Objects().push_back(std::make_shared<CRectangle>(box, Color4{0.2f, 0.4f, 0.6f, 1.0f}, true));
        return doc_.Objects().back();
    }
    // The result keeps the order of selection, not of the list. Comparing it with expected
    // pointers checks identity and order together, so an equal-looking copy would not pass.
    std::vector<DrawingObjectPtr> Selected() const {
        std::vector<DrawingObjectPtr> objects;
        for (const SelectionPtr& s : view_->GetSelection()) objects.push_back(s->GetObject());
        return objects;
    }

};

TEST_F(ViewClipboardTest, PastingTwiceGivesTwoIndependentSetsOverTheOriginalsSelected) {
    const DrawingObjectPtr a = AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    const DrawingObjectPtr b = AddRectangle({1.5f, 1.0f, 2.0f, 1.6f});
    view_->SelectAll();
    view_->Copy();
    ASSERT_EQ(view_->GetClipboard().size(), 2u);
    // The clipboard must hold a clone. If it held the original, later edits to that object would
    // change what gets pasted.
    EXPECT_NE(view_->GetClipboard()[0], a);
    doc_.SetModified(false);
    // The frame's counter keeps growing over the test, so only its rise from this baseline shows
    // that the paste sent a notice.
    const int notices = frame_.objectsChanged;
    // With the context point valid too: two objects are never moved to it.
    ContextMenuAt({2.5f, 1.8f});
    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 4u);
    // Pasted objects are appended in clipboard order: the originals keep indices 0 and 1, and the
    // copies take 2 and 3.
    const DrawingObjectPtr a1 = doc_.Objects()[2];
    const DrawingObjectPtr b1 = doc_.Objects()[3];
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{a1, b1}));
    EXPECT_TRUE(a1->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(SameBox(a1->GetBoundingBox(), a->GetBoundingBox()));
    EXPECT_TRUE(SameBox(b1->GetBoundingBox(), b->GetBoundingBox()));
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_GT(frame_.objectsChanged, notices);
    EXPECT_EQ(frame_.lastObjectCount, 4);

    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 6u);
    const DrawingObjectPtr a2 = doc_.Objects()[4];
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{a2, doc_.Objects()[5]}));
    EXPECT_FALSE(a1->IsSelected());
    // Paste has to clone again each time. If it handed the held objects to the document, a second
    // paste would insert the same pointers twice and moving one would move the other.
    for (const DrawingObjectPtr& pasted : {a1, b1, a2, doc_.Objects()[5]}) {
        for (const DrawingObjectPtr& held : view_->GetClipboard()) EXPECT_NE(pasted, held);
    }
    // Independent: moving one copy moves neither the other copy nor the original.
    a2->Translate(0.1f, 0.0f);
    EXPECT_TRUE(SameBox(a1->GetBoundingBox(), a->GetBoundingBox()));
    // This shows that the move really happened; without it the unchanged boxes around it would
    // prove nothing.
    EXPECT_FALSE(SameBox(a2->GetBoundingBox(), a->GetBoundingBox()));
    EXPECT_TRUE(SameBox(view_->GetClipboard()[0]->GetBoundingBox(), a->GetBoundingBox()));
}

TEST_F(ViewClipboardTest, CopyWithNothingSelectedTakesTheObjectUnderTheContextPoint) {
    const DrawingObjectPtr a = AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    // Nothing there: nothing copied, nothing selected.
    ContextMenuAt({2.0f, 1.5f});
    view_->Copy();
    EXPECT_TRUE(view_->GetClipboard().empty());
    EXPECT_TRUE(view_->GetSelection().empty());
    // Over the object: it is selected and copied.
    ContextMenuAt({0.7f, 0.7f});
    view_->Copy();
    ASSERT_EQ(view_->GetClipboard().size(), 1u);
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{a}));
    EXPECT_TRUE(SameBox(view_->GetClipboard()[0]->GetBoundingBox(), a->GetBoundingBox()));
    // A copy empties the clipboard first.
    view_->Copy();
    // The selection from the previous copy is still there, so the object is copied again. The size
    // stays 1, where appending would have made it 2.
    EXPECT_EQ(view_->GetClipboard().size(), 1u);
}

TEST_F(ViewClipboardTest, AStaleContextPointPicksNothingForCopy) {
    AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    ContextMenuAt({0.7f, 0.7f});
    view_->Paste();  // uses up the context point (the clipboard is empty)
    // With a selection, Copy would take that and never look at the context point. Once it is
    // cleared, a point still valid at (0.7, 0.7) would pick the rectangle, so an empty clipboard
    // shows that the point is gone.
    view_->ClearSelection();
    view_->Copy();
    EXPECT_TRUE(view_->GetClipboard().empty());
    EXPECT_TRUE(view_->GetSelection().empty());
}

TEST_F(ViewClipboardTest, ASingleLinePastedThroughTheContextMenuIsIntegratedFromItsPoint) {
    view_->SelectTool(TOOL_STREAM_LINE);
    // The point counts compared below match only if both lines fit in the field. The length must
    // leave room from x = 1.6 to the right edge at x = 3.
    view_->SetStreamlineLength(30);
    int x = 0, y = 0;
    const Vec2 p = Snap({0.5f, 0.5f});
    Pixel(p, &x, &y);
    // Move, press and release at one pixel make a plain click, which places exactly one line
    // starting at p.
    view_->OnMouseMove(x, y, IF_NONE);
    view_->OnLButtonDown(x, y, IF_LBUTTON);
    view_->OnLButtonUp(x, y, IF_NONE);
    ASSERT_EQ(doc_.Objects().size(), 1u);
    const auto original = std::dynamic_pointer_cast<CStreamLine>(doc_.Objects()[0]);
    view_->SelectTool(TOOL_SELECT);
    // The first argument is an index into the object list. The second tells whether to add to the
    // selection (true) or replace it (false).
    view_->Select(0, false);
    view_->Copy();

    const Vec2 q = Snap({1.6f, 1.3f});
    ContextMenuAt(q);
    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 2u);
    const auto pasted = std::dynamic_pointer_cast<CStreamLine>(doc_.Objects()[1]);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetOrigin(), q);
    // This is fatal on mismatch because the loop indexes the original's points by the pasted
    // line's count.
    ASSERT_EQ(pasted->Points().size(), original->Points().size());
    // The same line moved to q: integrated there, in the uniform flow a translate of the original.
    for (std::size_t i = 0; i < pasted->Points().size(); ++i) {
        EXPECT_NEAR(pasted->Points()[i].x - q.x, original->Points()[i].x - p.x, 1e-4f) << i;
        // The flow has no y component, so every point must stay at the height of the start point.
        EXPECT_NEAR(pasted->Points()[i].y, q.y, 1e-4f) << i;
    }
    // Its box is the original's moved along, widened for picking as the original's was.
    const RectF box = pasted->GetBoundingBox();
    const RectF from = original->GetBoundingBox();
    EXPECT_NEAR(box.left, from.left + q.x - p.x, 1e-4f);
    EXPECT_NEAR(box.right, from.right + q.x - p.x, 1e-4f);
    EXPECT_NEAR(box.top, from.top + q.y - p.y, 1e-4f);
    EXPECT_NEAR(box.bottom, from.bottom + q.y - p.y, 1e-4f);
    EXPECT_EQ(Selected(), (std::vector<DrawingObjectPtr>{pasted}));

    // The context point was used up: the next paste lies over the original.
    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 3u);
    const auto again = std::dynamic_pointer_cast<CStreamLine>(doc_.Objects()[2]);
    EXPECT_EQ(again->GetOrigin(), original->GetOrigin());
    // Equality is exact here, unlike above: nothing was moved, so the copy must repeat the
    // original's points without rounding.
    EXPECT_EQ(again->Points(), original->Points());
    EXPECT_TRUE(SameBox(again->GetBoundingBox(), original->GetBoundingBox()));
}

TEST_F(ViewClipboardTest, ASingleShapeOrVortexPastedThroughTheContextMenuIsCentredThere) {
    const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
    const DrawingObjectPtr shapes[] = {
        std::make_shared<CRectangle>(RectF{0.5f, 0.5f, 0.9f, 0.8f}, black, true),
        std::make_shared<CTriangle>(RectF{0.5f, 0.5f, 0.9f, 0.8f}, black),
        std::make_shared<CVortexObj>(Vec2{0.7f, 0.7f}, 0.2f, 0.1f, 0.05f, 0.3f, black, 1.5f, VS_ELLIPTIC, 0),
    };
    for (const DrawingObjectPtr& shape : shapes) {
        SCOPED_TRACE(shape->GetType());
        // Replacing the whole list removes the previous shape and its paste, so each shape starts
        // alone at index 0 and its copy arrives at index 1. The Select call that follows also
        // replaces the selection left by the last round.
        doc_.Objects() = {shape};
        const Vec2 centre = shape->GetCenter();
        view_->Select(0, false);
        view_->Copy();
        const Vec2 q = Snap({2.0f, 1.5f});
        ContextMenuAt(q);
        view_->Paste();
        ASSERT_EQ(doc_.Objects().size(), 2u);
        // This is a reference into the list's own storage, so nothing may be added to or removed
        // from the list while it is in use.
        const DrawingObjectPtr& pasted = doc_.Objects()[1];
        EXPECT_EQ(pasted->GetCenter(), q);
        EXPECT_EQ(shape->GetCenter(), centre);
        const RectF box = pasted->GetBoundingBox();
        const RectF source = shape->GetBoundingBox();
        EXPECT_NEAR(box.right - box.left, source.right - source.left, 1e-5f);
        EXPECT_NEAR(box.bottom - box.top, source.bottom - source.top, 1e-5f);
        // A triangle's cached corners moved with its centre.
        if (const auto* triangle = dynamic_cast<const CTriangle*>(pasted.get())) {
            // The corners are computed afresh from the moved box and compared with the stored
            // ones. If a move left the cache alone, the stored corners would lag by the whole
            // shift, about 1.3 in x.
            const auto expected = TriangleVertices(box, triangle->GetRotation());
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(triangle->GetVertices()[i].x, expected[i].x, 1e-6f) << i;
                EXPECT_NEAR(triangle->GetVertices()[i].y, expected[i].y, 1e-6f) << i;
            }
        }
    }
}

TEST_F(ViewClipboardTest, CutCopiesThenDeletesTheSelection) {
    const DrawingObjectPtr a = AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    const DrawingObjectPtr b = AddRectangle({1.5f, 1.0f, 2.0f, 1.6f});
    view_->Select(1, false);
    view_->Cut();
    EXPECT_EQ(doc_.Objects(), ObjectList{a});
    ASSERT_EQ(view_->GetClipboard().size(), 1u);
    // The local pointer keeps b alive after the cut, so its box can still be read.
    EXPECT_TRUE(SameBox(view_->GetClipboard()[0]->GetBoundingBox(), b->GetBoundingBox()));
    EXPECT_TRUE(view_->GetSelection().empty());
    // The clipboard outlives the illustration: it pastes into a new one.
    doc_.OnNewDocument();
    view_->Paste();
    ASSERT_EQ(doc_.Objects().size(), 1u);
    // No context menu was opened in this test, so the object returns to exactly its old place.
    EXPECT_TRUE(SameBox(doc_.Objects()[0]->GetBoundingBox(), b->GetBoundingBox()));
}

TEST_F(ViewClipboardTest, SelectAllSelectsEveryObjectInListOrder) {
    AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    AddRectangle({1.5f, 1.0f, 2.0f, 1.6f});
    AddRectangle({2.1f, 0.2f, 2.5f, 0.6f});
    // Whatever was selected before, and in whatever order.
    view_->Select(2, false);
    // The selection is now index 2, then index 0. SelectAll must rebuild it as 0, 1, 2; merely
    // adding the missing object would give 2, 0, 1.
    view_->Select(0, true);
    view_->SelectAll();
    EXPECT_EQ(Selected(), doc_.Objects());
    for (const DrawingObjectPtr& object : doc_.Objects()) EXPECT_TRUE(object->IsSelected());
}

TEST_F(ViewClipboardTest, OrderStepsFollowTheListOperationsInSelectionOrder) {
    // The list runs from back to front, so in "ABCD" A lies at the bottom and D on top.
    struct Case {
        const char* what;
        std::string selectionOrder;  // letters of the list "ABCD"
        CKelvaneView::EOrderStep step;
        std::string expected;
    };
    // Each step handles the selected objects one at a time, on the list as the previous one left
    // it. "AC" to front: A gives BCDA, then C gives BDAC. "BA" forward: B gives ACBD, then A gives
    // CABD. "BD" to background: B gives BACD, then D gives DBAC.
    const Case cases[] = {
        {"bring the last to front", "D", CKelvaneView::ORDER_TO_FRONT, "ABCD"},
        {"bring one to front", "B", CKelvaneView::ORDER_TO_FRONT, "ACDB"},
        {"bring two to front", "AC", CKelvaneView::ORDER_TO_FRONT, "BDAC"},
        {"one layer backward on the first", "A", CKelvaneView::ORDER_BACKWARD, "ABCD"},
        {"one layer backward", "C", CKelvaneView::ORDER_BACKWARD, "ACBD"},
        {"one layer forward on the last", "D", CKelvaneView::ORDER_FORWARD, "ABCD"},
        {"A below B, selected A then B: A swaps with B, then B swaps back", "AB", CKelvaneView::ORDER_FORWARD,
         "ABCD"},
        {"A below B, selected B then A: both move up", "BA", CKelvaneView::ORDER_FORWARD, "CABD"},
        {"to background with several: the last processed at the very back", "BD",
         CKelvaneView::ORDER_TO_BACKGROUND, "DBAC"},
        {"the first to background", "A", CKelvaneView::ORDER_TO_BACKGROUND, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->ClearSelection();
        doc_.Objects().clear();
        // The names are rebuilt for every case because the objects are new each time. Looking them
        // up with at() makes an object that was not added here fail the test.
        std::map<const CDrawingObject*, char> names;
        for (const char letter : std::string("ABCD")) {
            const float x = 0.2f + 0.5f * static_cast<float>(letter - 'A');
            names[AddRectangle({x, 0.5f, x + 0.3f, 0.9f}).get()] = letter;
        }
        // The list was just filled alphabetically, so a letter's distance from 'A' is its index.
        // Adding one by one makes the selection order follow the string.
        for (const char letter : c.selectionOrder) view_->Select(letter - 'A', true);
        const std::vector<SelectionPtr> trackers = view_->GetSelection();
        doc_.SetModified(false);
        const int notices = frame_.objectsChanged;
        view_->OrderStep(c.step);
        std::string order;
        for (const DrawingObjectPtr& object : doc_.Objects()) order += names.at(object.get());
        EXPECT_EQ(order, c.expected);
        // What counts is the net result. Selecting A then B and stepping forward gives BACD and
        // then ABCD again, and the document must stay unmodified although two swaps took place.
        EXPECT_EQ(doc_.IsModified(), c.expected != "ABCD");
        // The notice is expected even when the order ends up unchanged.
        EXPECT_GT(frame_.objectsChanged, notices);
        // The trackers stay as they were.
        EXPECT_EQ(view_->GetSelection(), trackers);
    }
}

TEST_F(ViewClipboardTest, OrderStepsSkipSelectedObjectsNoLongerInTheList) {
    const DrawingObjectPtr a = AddRectangle({0.5f, 0.5f, 0.9f, 0.8f});
    const DrawingObjectPtr b = AddRectangle({1.5f, 1.0f, 2.0f, 1.6f});
    view_->Select(0, false);
    view_->Select(1, true);
    // The object is removed behind the view's back, so the selection still refers to it while the
    // list holds only b.
    doc_.Objects().erase(doc_.Objects().begin());
    view_->OrderStep(CKelvaneView::ORDER_TO_BACKGROUND);
    // A step that inserted the selected object without first finding it in the list would bring a
    // back.
    EXPECT_EQ(doc_.Objects(), ObjectList{b});
}

}  // namespace
