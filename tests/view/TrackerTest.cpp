// The selection tracker: handle sizes and the width rule, the hit test (half-open boxes, rotated
// trackers), every kind of drag step with the record it reports, the end and the cancel of a drag,
// the selection's hold on its object, and the drawing in a headless context. Domain points are
// multiples of 1/64, the fake owner's pixel, so pointer arithmetic is exact unless a box is turned.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GlContext.h"
#include "Rectangle.h"
#include "ShapeDrawing.h"
#include "TrackerRect.h"
#include "ViewMetrics.h"

namespace {

// Client pixels to domain: 64 pixels per unit, y upwards, client row 0 at domain y = 10.
class CFakeTrackerOwner : public ITrackerOwner {
public:
    static constexpr float kPixelsPerUnit = 64.0f;
    static constexpr float kTopY = 10.0f;

    static Vec2 Map(int mx, int my) {
        return {static_cast<float>(mx) / kPixelsPerUnit, kTopY - static_cast<float>(my) / kPixelsPerUnit};
    }
    static int PixelX(float x) { return static_cast<int>(std::lround(x * kPixelsPerUnit)); }
    static int PixelY(float y) { return static_cast<int>(std::lround((kTopY - y) * kPixelsPerUnit)); }

    void OnTrackerChanged(const TrackerChange& change) override {
        changes.push_back(change);
        if (onChanged) onChanged(change);
    }
    Vec2 AdjustMousePosition(float mx, float my) override {
        return {mx / kPixelsPerUnit, kTopY - my / kPixelsPerUnit};
    }
    void OnTrackerEnd(RectF& box) override {
        ends.push_back(box);
        if (onEnd) onEnd(box);
    }

    std::vector<TrackerChange> changes;
    std::vector<RectF> ends;
    std::function<void(const TrackerChange&)> onChanged;
    std::function<void(RectF&)> onEnd;
};

std::string Text(const RectF& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

bool Same(const RectF& a, const RectF& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Near(const RectF& a, const RectF& b, float tolerance) {
    return std::fabs(a.left - b.left) <= tolerance && std::fabs(a.top - b.top) <= tolerance &&
           std::fabs(a.right - b.right) <= tolerance && std::fabs(a.bottom - b.bottom) <= tolerance;
}

bool Near(Vec2 a, Vec2 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

Vec2 CentreOf(const RectF& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

// Sets the view metrics for one test and restores them afterwards.
class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPixelSize_ = GetPixelSize();
        savedZoom_ = GetZoomFactor();
        SetMetrics(1.0f / 64.0f, 1.0f);
    }
    void TearDown() override {
        SetPixelSize(savedPixelSize_);
        SetZoomFactor(savedZoom_);
    }
    static void SetMetrics(float pixelSize, float zoom) {
        SetPixelSize(pixelSize);
        SetZoomFactor(zoom);
    }

    // A press at domain point p (a multiple of 1/64) and the pointer's pixel there.
    bool Press(CTrackerRect& tracker, Vec2 p, int keys = TK_NONE) {
        pressX_ = CFakeTrackerOwner::PixelX(p.x);
        pressY_ = CFakeTrackerOwner::PixelY(p.y);
        return tracker.BeginDrag(p, keys, pressY_);
    }
    // The pointer at (dx, dy) pixels from the press; dy downwards, as clients count.
    void MoveBy(CTrackerRect& tracker, int dx, int dy) { tracker.DragMove(pressX_ + dx, pressY_ + dy); }
    bool ReleaseBy(CTrackerRect& tracker, int dx, int dy) {
        return tracker.DragRelease(pressX_ + dx, pressY_ + dy);
    }

    CFakeTrackerOwner owner_;
    int pressX_ = 0;
    int pressY_ = 0;

private:
    float savedPixelSize_ = 0.0f;
    float savedZoom_ = 1.0f;
};

// ---- Handle size and the width rule -----------------------------------------------------------

TEST_F(TrackerTest, HandleSizeAndEdgeHandlesFollowPixelSizeAndZoom) {
    struct Case {
        float pixelSize;
        float zoom;
        float width;
        float handle;  // expected handle width, domain units
        bool edgeHandles;
        int hitAboveTopMiddle;  // the hit test just above the middle of the top edge
    };
    const Case cases[] = {
        // e = int(0.24) = 0: any width shows all eight handles.
        {0.01f, 1.0f, 1.0f, 0.08f, true, 4},
        {0.01f, 1.0f, 0.0f, 0.08f, false, 0},  // no width: the corner handle covers the middle
        {0.01f, 2.0f, 1.0f, 0.04f, true, 4},
        // e = 24: more than 5e wide.
        {1.0f, 1.0f, 121.0f, 8.0f, true, 4},
        {1.0f, 1.0f, 120.0f, 8.0f, false, -1},
        {1.0f, 1.0f, -121.0f, 8.0f, true, -1},  // the width counts unsigned; the box is turned inside out
        // e = 12 at zoom 2.
        {1.0f, 2.0f, 61.0f, 4.0f, true, 4},
        {1.0f, 2.0f, 60.0f, 4.0f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pixel size " + std::to_string(c.pixelSize) + ", zoom " + std::to_string(c.zoom) +
                     ", width " + std::to_string(c.width));
        SetMetrics(c.pixelSize, c.zoom);
        CTrackerRect tracker(&owner_, {0.0f, 0.0f, c.width, 10.0f});
        const RectF corner = tracker.HandleBox(0);
        EXPECT_NEAR(corner.right - corner.left, c.handle, 1e-6f);
        EXPECT_NEAR(corner.bottom - corner.top, c.handle, 1e-6f);
        const RectF middle = tracker.HandleBox(4);
        EXPECT_NEAR(middle.right - middle.left, c.handle, 1e-6f);
        EXPECT_EQ(tracker.HasEdgeHandles(), c.edgeHandles);
        EXPECT_EQ(tracker.HitTest({c.width / 2.0f, -c.handle / 2.0f}), c.hitAboveTopMiddle);
    }
}

TEST_F(TrackerTest, HandleBoxesFollowTheTable) {
    SetMetrics(0.125f, 1.0f);  // handles 1 unit wide
    const CTrackerRect tracker(&owner_, {0.0f, 0.0f, 20.0f, 10.0f});
    const RectF expected[9] = {
        {-1.0f, -1.0f, 0.0f, 0.0f},  {20.0f, -1.0f, 21.0f, 0.0f}, {20.0f, 10.0f, 21.0f, 11.0f},
        {-1.0f, 10.0f, 0.0f, 11.0f}, {9.5f, -1.0f, 10.5f, 0.0f},  {20.0f, 4.5f, 21.0f, 5.5f},
        {9.5f, 10.0f, 10.5f, 11.0f}, {-1.0f, 4.5f, 0.0f, 5.5f},   {0.0f, 0.0f, 20.0f, 10.0f},
    };
    for (int h = 0; h < 9; ++h)
        EXPECT_TRUE(Same(tracker.HandleBox(h), expected[h]))
            << "handle " << h << ": " << Text(tracker.HandleBox(h));
}

// ---- Hit test ---------------------------------------------------------------------------------

TEST_F(TrackerTest, HitTestUsesHalfOpenBoxesInHandleOrder) {
    SetMetrics(0.125f, 1.0f);  // a = 1, e = 3
    struct Case {
        RectF box;
        Vec2 p;
        int expected;
    };
    const RectF wide{0.0f, 0.0f, 20.0f, 10.0f};  // 20 - 3 > 12: eight handles
    const RectF narrow{0.0f, 0.0f, 2.0f, 1.0f};  // 2 - 3 < 12: corners only
    const Case cases[] = {
        {wide, {-0.5f, -0.5f}, 0},   {wide, {20.5f, -0.5f}, 1},   {wide, {20.5f, 10.5f}, 2},
        {wide, {-0.5f, 10.5f}, 3},   {wide, {10.0f, -0.5f}, 4},   {wide, {20.5f, 5.0f}, 5},
        {wide, {10.0f, 10.5f}, 6},   {wide, {-0.5f, 5.0f}, 7},    {wide, {5.0f, 5.0f}, 8},
        {wide, {5.0f, 0.0f}, -1},                                  // on y0: outside the body
        {wide, {5.0f, 10.0f}, 8},                                  // on y1: inside
        {wide, {0.0f, 3.0f}, 8},                                   // on x0: inside
        {wide, {20.0f, 3.0f}, 8},                                  // on x1: inside
        {wide, {0.0f, 5.0f}, 7},                                   // a handle comes before the body
        {wide, {0.0f, 0.0f}, 0},                                   // the corner itself belongs to its handle
        {wide, {-1.0f, -0.5f}, 0},                                 // handle boxes are closed in x
        {wide, {-0.5f, -1.0f}, -1},                                // and open at the top
        {wide, {10.0f, 11.0f}, 6},                                 // closed at the bottom
        {wide, {10.0f, 11.01f}, -1}, {wide, {10.6f, -0.5f}, -1},   // beside handle 4, above the body
        {wide, {21.5f, 5.0f}, -1},   {narrow, {1.0f, -0.5f}, -1},  // no edge handles on a narrow box
        {narrow, {2.5f, 0.5f}, -1},  {narrow, {-0.5f, -0.5f}, 0}, {narrow, {1.0f, 0.5f}, 8},
    };
    for (const Case& c : cases) {
        const CTrackerRect tracker(&owner_, c.box);
        EXPECT_EQ(tracker.HitTest(c.p), c.expected)
            << "box " << Text(c.box) << " at (" << c.p.x << ", " << c.p.y << ")";
    }
}

TEST_F(TrackerTest, HitTestTurnsThePointIntoTheTrackersFrame) {
    SetMetrics(0.125f, 1.0f);
    // Turned by 90 degrees about (10, 5): the frame's +x points along the domain's +y.
    CTrackerRect tracker(&owner_, {0.0f, 0.0f, 20.0f, 10.0f});
    tracker.SetAngle(90.0f);
    struct Case {
        Vec2 domain;
        int expected;
    };
    const Case cases[] = {
        {{10.0f, 15.5f}, 5},  // frame (20.5, 5)
        {{15.5f, -5.5f}, 0},  // frame (-0.5, -0.5)
        {{4.5f, 5.0f}, 6},    // frame (10, 10.5)
        {{8.0f, 10.0f}, 8},   // frame (15, 7)
        {{20.5f, 5.0f}, -1},  // where handle 5 of the unturned box would be
        {{19.0f, 9.0f}, -1},  // inside the unturned box, outside the turned one
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.HitTest(c.domain), c.expected) << "at (" << c.domain.x << ", " << c.domain.y << ")";
}

// ---- Angles -----------------------------------------------------------------------------------

TEST_F(TrackerTest, AnglesAreKeptInZeroTo360) {
    const std::pair<float, float> cases[] = {
        {-90.0f, 270.0f}, {725.0f, 5.0f}, {360.0f, 0.0f}, {-360.0f, 0.0f}, {-1e-7f, 0.0f}, {359.5f, 359.5f},
    };
    CTrackerRect tracker(&owner_, {0.0f, 0.0f, 1.0f, 1.0f});
    for (const auto& [given, expected] : cases) {
        tracker.SetAngle(given);
        EXPECT_EQ(tracker.GetAngle(), expected) << "given " << given;
        EXPECT_FALSE(std::signbit(tracker.GetAngle())) << "given " << given;
    }
}

// ---- Drags that do not start, and drags that change nothing ------------------------------------

TEST_F(TrackerTest, NoDragStartsAwayFromTheTracker) {
    CTrackerRect tracker(&owner_, {1.0f, 1.0f, 3.0f, 2.0f});
    EXPECT_FALSE(Press(tracker, {5.0f, 5.0f}));
    EXPECT_FALSE(Press(tracker, {1.5f, 1.0f}));  // on y0, beside handle 4
    EXPECT_FALSE(tracker.IsDragging());
    // Without a drag, moves and releases are ignored.
    tracker.DragMove(0, 0);
    EXPECT_FALSE(tracker.DragRelease(10, 10));
    tracker.DragCancel();
    EXPECT_TRUE(owner_.changes.empty());
    EXPECT_TRUE(owner_.ends.empty());
    EXPECT_TRUE(Same(tracker.GetRect(), {1.0f, 1.0f, 3.0f, 2.0f}));

    // A second press during a drag does not restart it.
    ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}));
    EXPECT_FALSE(tracker.BeginDrag({1.0f - 1.0f / 16.0f, 1.0f - 1.0f / 16.0f}, TK_NONE, 0));
    MoveBy(tracker, 16, 0);
    EXPECT_TRUE(Same(tracker.GetRect(), {1.25f, 1.0f, 3.25f, 2.0f})) << Text(tracker.GetRect());
}

TEST_F(TrackerTest, PressAndReleaseInPlaceChangesNothing) {
    const RectF box{0.0f, 0.0f, 8.0f, 4.0f};
    for (const int keys : {int{TK_NONE}, int{TK_SHIFT}, int{TK_CTRL}}) {
        for (int h = 0; h < 9; ++h) {
            SCOPED_TRACE("handle " + std::to_string(h) + ", keys " + std::to_string(keys));
            CFakeTrackerOwner owner;
            CTrackerRect tracker(&owner, box);
            tracker.SetAngle(30.0f);
            const Vec2 at = CentreOf(tracker.HandleBox(h));
            const Vec2 p = RotateAbout(at, CentreOf(box), 30.0f);
            const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
            ASSERT_TRUE(tracker.BeginDrag(CFakeTrackerOwner::Map(px, py), keys, py));
            EXPECT_TRUE(tracker.IsDragging());
            EXPECT_FALSE(tracker.DragRelease(px, py));
            EXPECT_FALSE(tracker.IsDragging());
            EXPECT_TRUE(Same(tracker.GetRect(), box)) << Text(tracker.GetRect());
            EXPECT_EQ(tracker.GetAngle(), 30.0f);
            EXPECT_TRUE(owner.ends.empty());
            // The release is reported, as a step that changed nothing.
            ASSERT_EQ(owner.changes.size(), 1u);
            EXPECT_TRUE(Same(owner.changes[0].current, box));
            EXPECT_TRUE(Same(owner.changes[0].previous, box));
            EXPECT_EQ(owner.changes[0].displacement, (Vec2{0.0f, 0.0f}));
            EXPECT_EQ(owner.changes[0].rotating, keys == TK_CTRL);
        }
    }
}

TEST_F(TrackerTest, AReleaseWithNoStepBeforeItIsAClick) {
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    CTrackerRect tracker(&owner_, box);
    ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}));
    // The pointer jumped 3 pixels between press and release with no move in between.
    EXPECT_FALSE(ReleaseBy(tracker, 3, -2));
    EXPECT_TRUE(Same(tracker.GetRect(), box)) << Text(tracker.GetRect());
    EXPECT_TRUE(owner_.ends.empty());
    // The owner is told the same: nothing moved.
    ASSERT_EQ(owner_.changes.size(), 1u);
    EXPECT_TRUE(Same(owner_.changes[0].current, box)) << Text(owner_.changes[0].current);
    EXPECT_EQ(owner_.changes[0].displacement, (Vec2{0.0f, 0.0f}));
}

TEST_F(TrackerTest, ADragBackToTheStartEndsUnchanged) {
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    for (const int start : {2, 8}) {  // a corner handle and the body
        SCOPED_TRACE("handle " + std::to_string(start));
        CFakeTrackerOwner owner;
        CTrackerRect tracker(&owner, box);
        const Vec2 p = start == 8 ? Vec2{2.0f, 1.5f} : CentreOf(tracker.HandleBox(start));
        const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
        ASSERT_TRUE(tracker.BeginDrag(p, TK_NONE, py));
        tracker.DragMove(px + 20, py - 10);
        EXPECT_FALSE(Same(tracker.GetRect(), box));
        tracker.DragMove(px, py);
        EXPECT_FALSE(tracker.DragRelease(px, py));
        EXPECT_TRUE(Same(tracker.GetRect(), box)) << Text(tracker.GetRect());
        EXPECT_TRUE(owner.ends.empty());
        EXPECT_EQ(owner.changes.size(), 3u);  // out, back, release
    }
}

// ---- Moving the body ----------------------------------------------------------------------------

TEST_F(TrackerTest, TheBodyMovesByThePointersDisplacement) {
    for (const float angle : {0.0f, 30.0f}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        CFakeTrackerOwner owner;
        const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
        CTrackerRect tracker(&owner, box);
        tracker.SetAngle(angle);
        const Vec2 p{2.0f, 1.5f};
        const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
        ASSERT_TRUE(tracker.BeginDrag(p, TK_NONE, py));

        tracker.DragMove(px + 32, py - 16);  // (+0.5, +0.25)
        const RectF first{1.5f, 1.25f, 3.5f, 2.25f};
        EXPECT_TRUE(Same(tracker.GetRect(), first)) << Text(tracker.GetRect());
        tracker.DragMove(px - 32, py - 64);  // then (-1, +0.75)
        const RectF second{0.5f, 2.0f, 2.5f, 3.0f};
        EXPECT_TRUE(Same(tracker.GetRect(), second)) << Text(tracker.GetRect());
        EXPECT_TRUE(tracker.DragRelease(px - 32, py - 64));
        EXPECT_EQ(tracker.GetAngle(), angle);

        // Each step reports the box before and after and the pointer's movement in the domain,
        // also for a turned box, so that objects moved along with it follow the pointer.
        ASSERT_EQ(owner.changes.size(), 3u);
        const TrackerChange& a = owner.changes[0];
        EXPECT_TRUE(Same(a.previous, box));
        EXPECT_TRUE(Same(a.current, first));
        EXPECT_EQ(a.displacement, (Vec2{0.5f, 0.25f}));
        EXPECT_FALSE(a.rotating);
        EXPECT_EQ(a.angle, angle);
        EXPECT_EQ(a.previousAngle, angle);
        const TrackerChange& b = owner.changes[1];
        EXPECT_TRUE(Same(b.previous, first));
        EXPECT_TRUE(Same(b.current, second));
        EXPECT_EQ(b.displacement, (Vec2{-1.0f, 0.75f}));
        EXPECT_EQ(owner.changes[2].displacement, (Vec2{0.0f, 0.0f}));
        ASSERT_EQ(owner.ends.size(), 1u);
        EXPECT_TRUE(Same(owner.ends[0], second));
    }
}

// ---- Resizing ---------------------------------------------------------------------------------

TEST_F(TrackerTest, EachHandleMovesOnlyItsEdges) {
    struct Case {
        int handle;
        bool left, top, right, bottom;
    };
    const Case cases[] = {
        {0, true, true, false, false},  {1, false, true, true, false},  {2, false, false, true, true},
        {3, true, false, false, true},  {4, false, true, false, false}, {5, false, false, true, false},
        {6, false, false, false, true}, {7, true, false, false, false},
    };
    const RectF box{0.0f, 0.0f, 8.0f, 4.0f};
    const float dx = 0.25f, dy = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE("handle " + std::to_string(c.handle));
        CFakeTrackerOwner owner;
        CTrackerRect tracker(&owner, box);
        ASSERT_TRUE(tracker.HasEdgeHandles());
        const Vec2 p = CentreOf(tracker.HandleBox(c.handle));
        ASSERT_EQ(tracker.HitTest(p), c.handle);
        const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
        ASSERT_TRUE(tracker.BeginDrag(p, TK_NONE, py));
        tracker.DragMove(px + 16, py - 32);
        const RectF expected{box.left + (c.left ? dx : 0.0f), box.top + (c.top ? dy : 0.0f),
                             box.right + (c.right ? dx : 0.0f), box.bottom + (c.bottom ? dy : 0.0f)};
        EXPECT_TRUE(Same(tracker.GetRect(), expected)) << Text(tracker.GetRect());
        ASSERT_EQ(owner.changes.size(), 1u);
        EXPECT_TRUE(Same(owner.changes[0].previous, box));
        EXPECT_TRUE(Same(owner.changes[0].current, expected));
        EXPECT_EQ(owner.changes[0].displacement, (Vec2{dx, dy}));
        EXPECT_TRUE(tracker.DragRelease(px + 16, py - 32));
        EXPECT_TRUE(Same(tracker.GetRect(), expected)) << Text(tracker.GetRect());
    }
}

TEST_F(TrackerTest, ATurnedBoxKeepsTheOppositeCornerAndTheHandleFollowsThePointer) {
    // Corners as RectangleCorners numbers them: (left, top), (left, bottom), (right, bottom), (right, top).
    struct Case {
        int handle;
        int own;
        int opposite;
    };
    const Case cases[] = {{0, 0, 2}, {1, 3, 1}, {2, 2, 0}, {3, 1, 3}};
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    for (const float angle : {30.0f, 90.0f, 200.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("angle " + std::to_string(angle) + ", handle " + std::to_string(c.handle));
            CFakeTrackerOwner owner;
            CTrackerRect tracker(&owner, box);
            tracker.SetAngle(angle);
            const std::array<Vec2, 4> before = RectangleCorners(box, angle);
            const Vec2 p = RotateAbout(CentreOf(tracker.HandleBox(c.handle)), CentreOf(box), angle);
            ASSERT_EQ(tracker.HitTest(p), c.handle);
            const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
            ASSERT_TRUE(tracker.BeginDrag(p, TK_NONE, py));
            // Two steps, so the second starts from a box whose centre has moved.
            tracker.DragMove(px + 10, py - 24);
            tracker.DragMove(px + 16, py - 40);
            const Vec2 m = CFakeTrackerOwner::Map(px + 16, py - 40);
            const std::array<Vec2, 4> after = RectangleCorners(tracker.GetRect(), tracker.GetAngle());
            EXPECT_TRUE(Near(after[c.opposite], before[c.opposite], 1e-4f))
                << "(" << after[c.opposite].x << ", " << after[c.opposite].y << ")";
            const Vec2 moved{before[c.own].x + m.x - p.x, before[c.own].y + m.y - p.y};
            EXPECT_TRUE(Near(after[c.own], moved, 1e-4f))
                << "(" << after[c.own].x << ", " << after[c.own].y << ")";
            EXPECT_EQ(tracker.GetAngle(), angle);
        }
    }
}

TEST_F(TrackerTest, ATurnedEdgeHandleMovesAlongTheFrame) {
    // Turned by 90 degrees, handle 5 (x1) lies above the box in the domain; the pointer moving up
    // by 1 is +1 along the frame's x.
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    CTrackerRect tracker(&owner_, box);
    tracker.SetAngle(90.0f);
    const Vec2 p{2.0f, 3.0625f};  // frame (4.0625, 1)
    ASSERT_EQ(tracker.HitTest(p), 5);
    ASSERT_TRUE(Press(tracker, p));
    MoveBy(tracker, 40, 0);  // sideways: along the frame's y, which handle 5 does not move
    EXPECT_TRUE(owner_.changes.empty());
    MoveBy(tracker, 40, -64);
    // Width 5 about the new centre (2, 1.5): the edge x0 stays at domain y = -1.
    EXPECT_TRUE(Near(tracker.GetRect(), {-0.5f, 0.5f, 4.5f, 2.5f}, 1e-5f)) << Text(tracker.GetRect());
    ASSERT_EQ(owner_.changes.size(), 1u);
    // The displacement is measured in the frame: (1, 0) there, with the sideways part (0, -0.625).
    EXPECT_TRUE(Near(owner_.changes[0].displacement, {1.0f, -0.625f}, 1e-5f))
        << owner_.changes[0].displacement.x << ", " << owner_.changes[0].displacement.y;
}

TEST_F(TrackerTest, StepsThatChangeNothingAreNotReportedButTheirMovementIs) {
    CTrackerRect tracker(&owner_, {0.0f, 0.0f, 8.0f, 4.0f});
    ASSERT_TRUE(Press(tracker, CentreOf(tracker.HandleBox(4))));  // moves y0 only
    MoveBy(tracker, 16, 0);
    MoveBy(tracker, 32, 0);
    EXPECT_TRUE(owner_.changes.empty());
    MoveBy(tracker, 32, -16);
    ASSERT_EQ(owner_.changes.size(), 1u);
    EXPECT_EQ(owner_.changes[0].displacement, (Vec2{0.5f, 0.25f}));
    EXPECT_TRUE(Same(owner_.changes[0].current, {0.0f, 0.25f, 8.0f, 4.0f}))
        << Text(owner_.changes[0].current);
}

TEST_F(TrackerTest, ShiftResizesAboutTheCentre) {
    struct Case {
        int handle;
        int dx, dy;  // pixels, dy downwards
        RectF expected;
    };
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    const Case cases[] = {
        {2, 16, -32, {-0.25f, -0.5f, 4.25f, 2.5f}},  // outwards
        {0, 16, -32, {0.25f, 0.5f, 3.75f, 1.5f}},    // inwards
        {1, 32, 16, {-0.5f, -0.25f, 4.5f, 2.25f}},  {3, 32, 16, {0.5f, 0.25f, 3.5f, 1.75f}},
        {5, 32, 16, {-0.5f, 0.0f, 4.5f, 2.0f}},  // an edge handle keeps the other axis
        {6, 32, -16, {0.0f, -0.25f, 4.0f, 2.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("handle " + std::to_string(c.handle));
        CFakeTrackerOwner owner;
        CTrackerRect tracker(&owner, box);
        const Vec2 p = CentreOf(tracker.HandleBox(c.handle));
        const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
        ASSERT_TRUE(tracker.BeginDrag(p, TK_SHIFT, py));
        // Half-way first: the box must not lag behind the pointer after the second step.
        tracker.DragMove(px + c.dx / 2, py + c.dy / 2);
        tracker.DragMove(px + c.dx, py + c.dy);
        EXPECT_TRUE(Same(tracker.GetRect(), c.expected)) << Text(tracker.GetRect());
        const Vec2 centre = CentreOf(tracker.GetRect());
        EXPECT_EQ(centre, (Vec2{2.0f, 1.0f}));
        EXPECT_TRUE(tracker.DragRelease(px + c.dx, py + c.dy));
        EXPECT_TRUE(Same(tracker.GetRect(), c.expected)) << Text(tracker.GetRect());
    }
}

TEST_F(TrackerTest, ShiftKeepsTheCentreOfATurnedBox) {
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    CTrackerRect tracker(&owner_, box);
    tracker.SetAngle(90.0f);
    const Vec2 p = RotateAbout(CentreOf(tracker.HandleBox(2)), CentreOf(box), 90.0f);
    ASSERT_TRUE(Press(tracker, p, TK_SHIFT));
    MoveBy(tracker, -20, -12);
    MoveBy(tracker, -40, -30);
    EXPECT_TRUE(Near(CentreOf(tracker.GetRect()), {2.0f, 1.0f}, 1e-5f));
    EXPECT_FALSE(Near(tracker.GetRect(), box, 0.1f)) << Text(tracker.GetRect());
    // The dragged corner follows the pointer.
    const Vec2 m = CFakeTrackerOwner::Map(pressX_ - 40, pressY_ - 30);
    const Vec2 corner = RectangleCorners(box, 90.0f)[2];
    EXPECT_TRUE(Near(RectangleCorners(tracker.GetRect(), 90.0f)[2],
                     {corner.x + m.x - p.x, corner.y + m.y - p.y}, 1e-4f));
}

// ---- Rotating ---------------------------------------------------------------------------------

TEST_F(TrackerTest, CtrlRotatesOneDegreePerPixelUpwards) {
    struct Case {
        float startAngle;
        int dy;  // pixels, downwards positive
        int keys;
        bool onHandle;  // press on handle 2 instead of the body
        float expected;
    };
    const Case cases[] = {
        {0.0f, -30, TK_CTRL, false, 30.0f},           {0.0f, 400, TK_CTRL, false, 320.0f},
        {350.0f, -20, TK_CTRL, false, 10.0f},         {90.0f, 90, TK_CTRL, false, 0.0f},
        {0.0f, -45, TK_CTRL | TK_SHIFT, true, 45.0f},  // Ctrl wins over Shift and over the handle
    };
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.startAngle) + " by " + std::to_string(c.dy));
        CFakeTrackerOwner owner;
        CTrackerRect tracker(&owner, box);
        tracker.SetAngle(c.startAngle);
        Vec2 p{2.0f, 1.5f};
        if (c.onHandle) p = RotateAbout(CentreOf(tracker.HandleBox(2)), CentreOf(box), c.startAngle);
        const int px = CFakeTrackerOwner::PixelX(p.x), py = CFakeTrackerOwner::PixelY(p.y);
        ASSERT_TRUE(tracker.BeginDrag(p, c.keys, py));
        tracker.DragMove(px + 7, py + c.dy);  // the sideways part does not count
        EXPECT_EQ(tracker.GetAngle(), c.expected);
        EXPECT_TRUE(Same(tracker.GetRect(), box)) << Text(tracker.GetRect());
        ASSERT_EQ(owner.changes.size(), 1u);
        EXPECT_TRUE(owner.changes[0].rotating);
        EXPECT_EQ(owner.changes[0].angle, c.expected);
        EXPECT_EQ(owner.changes[0].previousAngle, c.startAngle);
        EXPECT_TRUE(tracker.DragRelease(px + 7, py + c.dy));
        EXPECT_EQ(tracker.GetAngle(), c.expected);
        EXPECT_EQ(owner.ends.size(), 1u);
    }
}

TEST_F(TrackerTest, EveryRotatingStepIsReported) {
    CTrackerRect tracker(&owner_, {1.0f, 1.0f, 3.0f, 2.0f});
    ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}, TK_CTRL));
    MoveBy(tracker, 10, 0);  // the angle stays 0, yet the step is a rotating one
    MoveBy(tracker, 20, 0);
    ASSERT_EQ(owner_.changes.size(), 2u);
    EXPECT_TRUE(owner_.changes[1].rotating);
    EXPECT_EQ(owner_.changes[1].angle, 0.0f);
    // A whole turn ends where it began: nothing changed.
    MoveBy(tracker, 0, -360);
    EXPECT_EQ(tracker.GetAngle(), 0.0f);
    EXPECT_FALSE(ReleaseBy(tracker, 0, -360));
    EXPECT_TRUE(owner_.ends.empty());
}

// ---- Cancel and end ---------------------------------------------------------------------------

TEST_F(TrackerTest, CancelRestoresTheBoxButNotTheAngle) {
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    {
        CTrackerRect tracker(&owner_, box);
        ASSERT_TRUE(Press(tracker, CentreOf(tracker.HandleBox(2))));
        MoveBy(tracker, 32, -32);
        ASSERT_FALSE(Same(tracker.GetRect(), box));
        tracker.DragCancel();
        EXPECT_FALSE(tracker.IsDragging());
        EXPECT_TRUE(Same(tracker.GetRect(), box)) << Text(tracker.GetRect());
        // The drag is over: later moves and the release do nothing.
        MoveBy(tracker, 64, -64);
        EXPECT_FALSE(ReleaseBy(tracker, 64, -64));
        EXPECT_EQ(owner_.changes.size(), 1u);
        EXPECT_TRUE(owner_.ends.empty());
    }
    {
        CTrackerRect tracker(&owner_, box);
        tracker.SetAngle(10.0f);
        ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}, TK_CTRL));
        MoveBy(tracker, 0, -30);
        tracker.DragCancel();
        EXPECT_EQ(tracker.GetAngle(), 40.0f);
        EXPECT_TRUE(Same(tracker.GetRect(), box));
        EXPECT_TRUE(owner_.ends.empty());
    }
}

TEST_F(TrackerTest, TheEndTakesABoxTheOwnerRewrites) {
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    CTrackerRect tracker(&owner_, box);
    const RectF rewritten{0.0f, 0.0f, 5.0f, 5.0f};
    owner_.onEnd = [&](RectF& end) { end = rewritten; };
    ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}));
    MoveBy(tracker, 64, 0);
    EXPECT_TRUE(ReleaseBy(tracker, 64, 0));
    ASSERT_EQ(owner_.ends.size(), 1u);
    EXPECT_TRUE(Same(owner_.ends[0], {2.0f, 1.0f, 4.0f, 2.0f})) << Text(owner_.ends[0]);
    EXPECT_TRUE(Same(tracker.GetRect(), rewritten)) << Text(tracker.GetRect());
}

TEST_F(TrackerTest, TheEndKeepsABoxTheOwnerSetsDirectly) {
    // The view refreshes a line's tracker from the line while it handles the end.
    const RectF box{1.0f, 1.0f, 3.0f, 2.0f};
    CTrackerRect tracker(&owner_, box);
    const RectF refreshed{2.0f, 0.5f, 4.5f, 2.5f};
    owner_.onEnd = [&](RectF&) { tracker.SetRect(refreshed); };
    ASSERT_TRUE(Press(tracker, {2.0f, 1.5f}));
    MoveBy(tracker, 64, 0);
    EXPECT_TRUE(ReleaseBy(tracker, 64, 0));
    EXPECT_TRUE(Same(tracker.GetRect(), refreshed)) << Text(tracker.GetRect());
}

TEST_F(TrackerTest, ADragGoesOnFromTheBoxTheOwnerSetsDuringAStep) {
    // The view normalises the tracker's box from the object after every step, and resets the angle
    // of a line's tracker to 0.
    CTrackerRect tracker(&owner_, {0.0f, 0.0f, 4.0f, 2.0f});
    owner_.onChanged = [&](const TrackerChange& change) {
        RectF r = change.current;
        if (r.left > r.right) std::swap(r.left, r.right);
        tracker.SetRect(r);
    };
    ASSERT_TRUE(Press(tracker, CentreOf(tracker.HandleBox(5))));  // x1
    MoveBy(tracker, -320, 0);                                     // 5 units left: past x0
    EXPECT_TRUE(Same(tracker.GetRect(), {-1.0f, 0.0f, 0.0f, 2.0f})) << Text(tracker.GetRect());
    ASSERT_EQ(owner_.changes.size(), 1u);
    EXPECT_TRUE(Same(owner_.changes[0].current, {0.0f, 0.0f, -1.0f, 2.0f}))
        << Text(owner_.changes[0].current);
    // The handle goes on moving the right edge of the box as the owner left it.
    MoveBy(tracker, -128, 0);
    EXPECT_TRUE(Same(tracker.GetRect(), {-1.0f, 0.0f, 2.0f, 2.0f})) << Text(tracker.GetRect());
    ASSERT_EQ(owner_.changes.size(), 2u);
    EXPECT_TRUE(Same(owner_.changes[1].previous, {-1.0f, 0.0f, 0.0f, 2.0f}))
        << Text(owner_.changes[1].previous);
}

// ---- The selection ----------------------------------------------------------------------------

TEST_F(TrackerTest, ASelectionSelectsItsObjectAndFollowsIt) {
    auto object =
        std::make_shared<CRectangle>(RectF{5.0f, 4.0f, 1.0f, 2.0f}, Color4{0.0f, 0.0f, 1.0f, 1.0f}, true);
    object->SetRotation(-90.0f);
    EXPECT_FALSE(object->IsSelected());
    auto selection = std::make_shared<CSelection>(&owner_, object);
    EXPECT_TRUE(object->IsSelected());
    EXPECT_EQ(selection->GetObject(), object);
    EXPECT_TRUE(Same(selection->GetRect(), {1.0f, 2.0f, 5.0f, 4.0f})) << Text(selection->GetRect());
    EXPECT_EQ(selection->GetAngle(), 270.0f);
    EXPECT_EQ(selection->GetActiveHandle(), -1);
    EXPECT_FALSE(selection->IsDragging());

    object->SetBoundingBox({0.0f, 0.0f, -2.0f, 3.0f});
    object->SetRotation(-360.0f);  // the object keeps 360; the tracker keeps [0, 360)
    selection->FollowObject();
    EXPECT_TRUE(Same(selection->GetRect(), {-2.0f, 0.0f, 0.0f, 3.0f})) << Text(selection->GetRect());
    EXPECT_EQ(selection->GetAngle(), 0.0f);

    selection.reset();
    EXPECT_FALSE(object->IsSelected());
}

// ---- Drawing ----------------------------------------------------------------------------------

class TrackerDrawTest : public TrackerTest {
protected:
    static constexpr int kSize = 200;

    void SetUp() override {
        TrackerTest::SetUp();
        std::string error;
        ASSERT_TRUE(context_.Create(kSize, kSize, 0, &error))
            << "the headless OpenGL context cannot be made: " << error;
        // One domain unit per pixel.
        SetMetrics(1.0f, 1.0f);
    }

    // Draws the tracker on white and reads the picture back, bottom row first.
    void Draw(const CTrackerRect& tracker) {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, kSize, 0.0, kSize, 0.0, -1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        tracker.Draw();
        glFinish();
        context_.Resolve();
        pixels_ = context_.ReadRgba();
    }
    std::array<int, 3> At(float x, float y) const {
        const std::size_t at = (static_cast<std::size_t>(static_cast<int>(y)) * kSize +
                                static_cast<std::size_t>(static_cast<int>(x))) *
                               4;
        return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
    }
    bool IsBlack(float x, float y) const { return At(x, y) == std::array<int, 3>{0, 0, 0}; }
    bool IsRed(float x, float y) const { return At(x, y) == std::array<int, 3>{255, 0, 0}; }
    bool IsWhite(float x, float y) const { return At(x, y) == std::array<int, 3>{255, 255, 255}; }

    CGlContext context_;
    std::vector<unsigned char> pixels_;
};

TEST_F(TrackerDrawTest, HandlesAreSquaresTheActiveOneRedAndTheOutlineDotted) {
    // Edges through pixel centres; 140 wide, so all eight 8-pixel handles show.
    CTrackerRect tracker(&owner_, {30.5f, 40.5f, 170.5f, 140.5f});
    tracker.SetActiveHandle(2);
    Draw(tracker);
    EXPECT_TRUE(IsRed(174.5f, 144.5f));
    for (int h : {0, 1, 3, 4, 5, 6, 7}) {
        const Vec2 c = CentreOf(tracker.HandleBox(h));
        EXPECT_TRUE(IsBlack(c.x, c.y)) << "handle " << h;
    }
    EXPECT_TRUE(IsWhite(100.5f, 90.5f));  // the body is not filled
    EXPECT_TRUE(IsWhite(185.5f, 90.5f));  // nor anything beyond the handles
    // Every other pixel of the top edge is set (away from handle 4; the row next to the edge too,
    // in case the rasteriser puts the line there).
    int black = 0;
    for (int x = 50; x < 150; ++x) {
        if (x >= 90 && x < 110) continue;
        const float at = static_cast<float>(x);
        if (IsBlack(at, 39.5f) || IsBlack(at, 40.5f) || IsBlack(at, 41.5f)) ++black;
    }
    EXPECT_NEAR(black, 40, 2);
}

TEST_F(TrackerDrawTest, ANarrowTrackerDrawsCornerHandlesOnly) {
    CTrackerRect tracker(&owner_, {30.5f, 40.5f, 100.5f, 140.5f});  // 70 - 24 is not above 96
    Draw(tracker);
    EXPECT_TRUE(IsBlack(26.5f, 36.5f));   // handle 0
    EXPECT_TRUE(IsWhite(65.5f, 36.5f));   // where handle 4 would be
    EXPECT_TRUE(IsWhite(104.5f, 90.5f));  // where handle 5 would be
}

TEST_F(TrackerDrawTest, HandlesTurnAboutTheTrackersCentre) {
    CTrackerRect tracker(&owner_, {30.5f, 40.5f, 170.5f, 140.5f});
    tracker.SetAngle(90.0f);
    tracker.SetActiveHandle(2);
    Draw(tracker);
    // Handle 2's centre (174.5, 144.5) turned about (100.5, 90.5).
    EXPECT_TRUE(IsRed(46.5f, 164.5f));
    EXPECT_TRUE(IsWhite(174.5f, 144.5f));
    // Handle 5 (x1 middle) turned to the top middle.
    EXPECT_TRUE(IsBlack(100.5f, 164.5f));
}

}  // namespace
