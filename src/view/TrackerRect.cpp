#include "TrackerRect.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "ShapeDrawing.h"
#include "ViewMetrics.h"

namespace {

constexpr int kBody = 8;

// Which x and y edge a handle moves; the body (last) moves all four and measures from x0 and y0.
enum class EEdge { None, Low, High };
struct HandleEdges {
    EEdge x;
    EEdge y;
};
constexpr HandleEdges kHandleEdges[9] = {
    {EEdge::Low, EEdge::Low},   {EEdge::High, EEdge::Low}, {EEdge::High, EEdge::High},
    {EEdge::Low, EEdge::High},  {EEdge::None, EEdge::Low}, {EEdge::High, EEdge::None},
    {EEdge::None, EEdge::High}, {EEdge::Low, EEdge::None}, {EEdge::Low, EEdge::Low},
};

float* EdgeX(RectF& r, EEdge edge) {
    return edge == EEdge::Low ? &r.left : edge == EEdge::High ? &r.right : nullptr;
}
float* EdgeY(RectF& r, EEdge edge) {
    return edge == EEdge::Low ? &r.top : edge == EEdge::High ? &r.bottom : nullptr;
}

// The tracker's own normalisation: the remainder by 360, lifted when negative. A tiny negative
// angle would round up to 360 and -360 leaves -0; both become 0 so the angle stays in [0, 360).
float NormalizeTrackerAngle(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f || r == 0.0f) r = 0.0f;
    return r;
}

Vec2 Centre(const RectF& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

bool SameRect(const RectF& a, const RectF& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The box as a shape object keeps it: centre and size, read back normalised. The tracker goes
// through the same rounding, so it lines up with the selected object to the last bit.
RectF StoredBox(const RectF& box) {
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    const float w = box.right - box.left, h = box.bottom - box.top;
    RectF r{cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The line width the handles have always been drawn with: a shape's default thickness. A filled
// quad does not use it, but it is the state the next drawing finds.
constexpr float kHandleLineWidth = 1.5f;

// The handle width in domain units: 8 pixels.
float HandleSize() { return GetPixelSize() / GetZoomFactor() * 8.0f; }

bool Contains(const RectF& box, Vec2 p) {
    return box.left <= p.x && p.x <= box.right && box.top < p.y && p.y <= box.bottom;
}

// p turned back into the frame of a box with centre c turned by `degrees`; unturned boxes keep p
// exactly, so a pointer that returns to where it was gives back the same edges.
Vec2 ToFrame(Vec2 p, Vec2 c, float degrees) { return degrees == 0.0f ? p : RotateAbout(p, c, -degrees); }

// The second part of the hit test, on a point already in the tracker's frame.
int HandleAt(const CTrackerRect& tracker, Vec2 q) {
    const int handles = tracker.HasEdgeHandles() ? 8 : 4;
    for (int h = 0; h < handles; ++h)
        if (Contains(tracker.HandleBox(h), q)) return h;
    return Contains(tracker.GetRect(), q) ? kBody : -1;
}

// One drag step as a pure function of the drag's state and the pointer m (domain coordinates).
struct DragStepInput {
    RectF rect;  // before the step
    float angle;
    Vec2 m;
    int my;  // client y of the pointer
    int handle;
    int keys;
    RectF startRect;
    float startAngle;
    int startClientY;
    Vec2 offset;
    Vec2 centre;         // of the box at the press, kept by a symmetric resize
    Vec2 previousPoint;  // domain coordinates
};
struct DragStepResult {
    RectF rect;
    float angle;
    bool rotating;
    // The pointer now and at the last reported step, in one frame.
    Vec2 current;
    Vec2 previous;
};

DragStepResult DragStep(const DragStepInput& in) {
    DragStepResult out{in.rect, in.angle, false, in.m, in.previousPoint};
    const Vec2 c = Centre(in.rect);
    if ((in.keys & TK_CTRL) != 0) {
        // One degree per pixel, upwards positive; only the keys of the press count.
        out.angle = NormalizeTrackerAngle(in.startAngle + static_cast<float>(in.startClientY - in.my));
        out.rotating = true;
    } else if (in.handle == kBody) {
        const float w0 = in.startRect.right - in.startRect.left, h0 = in.startRect.bottom - in.startRect.top;
        out.rect.left = in.m.x - in.offset.x;
        out.rect.top = in.m.y - in.offset.y;
        out.rect.right = out.rect.left + w0;
        out.rect.bottom = out.rect.top + h0;
    } else {
        const Vec2 q = ToFrame(in.m, c, in.angle);
        const HandleEdges edges = kHandleEdges[in.handle];
        RectF& r = out.rect;
        if (float* ex = EdgeX(r, edges.x)) *ex = q.x - in.offset.x;
        if (float* ey = EdgeY(r, edges.y)) *ey = q.y - in.offset.y;
        if ((in.keys & TK_SHIFT) != 0) {
            // The opposite edge mirrors the dragged one about the centre of the press, so the box
            // grows symmetrically while the handle stays under the pointer.
            if (edges.x == EEdge::Low) r.right = 2.0f * in.centre.x - r.left;
            if (edges.x == EEdge::High) r.left = 2.0f * in.centre.x - r.right;
            if (edges.y == EEdge::Low) r.bottom = 2.0f * in.centre.y - r.top;
            if (edges.y == EEdge::High) r.top = 2.0f * in.centre.y - r.bottom;
        } else if (in.angle != 0.0f) {
            // The box turns about its own centre, which has moved in the frame: shift the box so the
            // edges the handle leaves alone stay where they are on screen.
            const Vec2 inFrame = Centre(r);
            const Vec2 onScreen = RotateAbout(inFrame, c, in.angle);
            const float dx = onScreen.x - inFrame.x, dy = onScreen.y - inFrame.y;
            r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        }
        // Handles measure the pointer in the frame of the box before the step; turning both points
        // about one centre keeps the displacements adding up to the pointer's whole movement.
        out.current = q;
        out.previous = ToFrame(in.previousPoint, c, in.angle);
    }
    return out;
}

}  // namespace

CTrackerRect::CTrackerRect(ITrackerOwner* owner, const RectF& box) : owner_(owner), rect_(box) {}

void CTrackerRect::SetAngle(float degrees) { angle_ = NormalizeTrackerAngle(degrees); }

bool CTrackerRect::HasEdgeHandles() const {
    // The spacing is truncated to whole domain units, so on fields finer than 1/24 unit per pixel
    // every box that has any width shows all eight handles.
    const int e = static_cast<int>(GetPixelSize() / GetZoomFactor() * 24.0f);
    return std::fabs(rect_.right - rect_.left) - static_cast<float>(e) > static_cast<float>(4 * e);
}

RectF CTrackerRect::HandleBox(int handle) const {
    const float a = HandleSize(), b = a / 2.0f;
    const RectF& r = rect_;
    const Vec2 m = Centre(r);
    switch (handle) {
        case 0:
            return {r.left - a, r.top - a, r.left, r.top};
        case 1:
            return {r.right, r.top - a, r.right + a, r.top};
        case 2:
            return {r.right, r.bottom, r.right + a, r.bottom + a};
        case 3:
            return {r.left - a, r.bottom, r.left, r.bottom + a};
        case 4:
            return {m.x - b, r.top - a, m.x + b, r.top};
        case 5:
            return {r.right, m.y - b, r.right + a, m.y + b};
        case 6:
            return {m.x - b, r.bottom, m.x + b, r.bottom + a};
        case 7:
            return {r.left - a, m.y - b, r.left, m.y + b};
        case kBody:
            return r;
        default:
            return {};
    }
}

int CTrackerRect::HitTest(Vec2 p) const {
    const Vec2 q = ToFrame(p, Centre(rect_), angle_);
    const float a = HandleSize();
    if (q.x < rect_.left - a || q.x > rect_.right + a || q.y <= rect_.top - a || q.y > rect_.bottom + a)
        return -1;
    return HandleAt(*this, q);
}

bool CTrackerRect::BeginDrag(Vec2 p, int keys, int clientY) {
    if (dragging_) return false;
    const Vec2 c = Centre(rect_);
    const Vec2 q = ToFrame(p, c, angle_);
    const int handle = HandleAt(*this, q);
    if (handle < 0) return false;

    dragging_ = true;
    handle_ = handle;
    keys_ = keys;
    startRect_ = rect_;
    startAngle_ = angle_;
    // The body moves in domain coordinates, the handles in the tracker's frame.
    const Vec2 at = handle == kBody ? p : q;
    const HandleEdges edges = kHandleEdges[handle];
    RectF r = rect_;
    const float* ex = EdgeX(r, edges.x);
    const float* ey = EdgeY(r, edges.y);
    offset_ = {ex != nullptr ? at.x - *ex : 0.0f, ey != nullptr ? at.y - *ey : 0.0f};
    centre_ = c;
    previousPoint_ = p;
    startClientY_ = clientY;
    movedWithChange_ = false;
    return true;
}

void CTrackerRect::DragMove(int mx, int my) {
    if (!dragging_) return;
    const RectF before = rect_;
    const float beforeAngle = angle_;
    const Vec2 m = owner_->AdjustMousePosition(static_cast<float>(mx), static_cast<float>(my));
    const DragStepResult step = DragStep({before, angle_, m, my, handle_, keys_, startRect_, startAngle_,
                                          startClientY_, offset_, centre_, previousPoint_});
    rect_ = step.rect;
    angle_ = step.angle;
    // A step that changes nothing is not reported; its movement goes into the next reported one.
    if (SameRect(rect_, before) && !step.rotating) return;
    RectChanged(before, step.current, step.previous, beforeAngle, step.rotating);
    previousPoint_ = m;
    movedWithChange_ = true;
}

bool CTrackerRect::DragRelease(int mx, int my) {
    if (!dragging_) return false;
    const RectF before = rect_;
    const float beforeAngle = angle_;
    if (movedWithChange_) {
        const Vec2 m = owner_->AdjustMousePosition(static_cast<float>(mx), static_cast<float>(my));
        const DragStepResult step = DragStep({before, angle_, m, my, handle_, keys_, startRect_, startAngle_,
                                              startClientY_, offset_, centre_, previousPoint_});
        rect_ = step.rect;
        angle_ = step.angle;
        RectChanged(before, step.current, step.previous, beforeAngle, step.rotating);
    } else {
        // A release with no reported step before it is a click: the pointer's jitter moves nothing.
        // The last step is still reported, as one that changed nothing, so the owner sees the end.
        rect_ = startRect_;
        RectChanged(before, previousPoint_, previousPoint_, beforeAngle, (keys_ & TK_CTRL) != 0);
    }
    dragging_ = false;
    handle_ = -1;
    if (SameRect(rect_, startRect_) && angle_ == startAngle_) return false;
    const RectF sent = rect_;
    RectF box = sent;
    owner_->OnTrackerEnd(box);
    // The owner may also have set this tracker's box directly; only a rewritten payload overrides that.
    if (!SameRect(box, sent)) rect_ = box;
    return true;
}

void CTrackerRect::DragCancel() {
    if (!dragging_) return;
    rect_ = startRect_;
    dragging_ = false;
    handle_ = -1;
}

void CTrackerRect::RectChanged(const RectF& previous, Vec2 current, Vec2 previousPoint, float previousAngle,
                               bool rotating) {
    const TrackerChange change{
        rect_,  previous,      {current.x - previousPoint.x, current.y - previousPoint.y},
        angle_, previousAngle, rotating};
    owner_->OnTrackerChanged(change);
}

void CTrackerRect::Draw() const {
    const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
    const Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    const float degrees = NormalizeRotation(angle_);

    glLineWidth(1.0f);
    glColor4f(black.r, black.g, black.b, black.a);
    glLineStipple(1, kDotStipplePattern);
    glEnable(GL_LINE_STIPPLE);
    DrawShapePrimitive(EShapePrimitive::LineLoop, RectangleCorners(StoredBox(rect_), degrees));
    glDisable(GL_LINE_STIPPLE);

    // A handle turns with the tracker about the tracker's centre: its own centre moves there and it
    // turns about that.
    const Vec2 c = Centre(rect_);
    const int handles = HasEdgeHandles() ? 8 : 4;
    for (int h = 0; h < handles; ++h) {
        const RectF hb = HandleBox(h);
        const Vec2 hc = Centre(hb);
        const Vec2 turned = RotateAbout(hc, c, angle_);
        const float dx = turned.x - hc.x, dy = turned.y - hc.y;
        const Color4& color = h == activeHandle_ ? red : black;
        glLineWidth(kHandleLineWidth);
        glColor4f(color.r, color.g, color.b, color.a);
        DrawShapePrimitive(
            EShapePrimitive::Quads,
            RectangleCorners(StoredBox({hb.left + dx, hb.top + dy, hb.right + dx, hb.bottom + dy}), degrees));
    }
}

CSelection::CSelection(ITrackerOwner* owner, DrawingObjectPtr object)
    : CTrackerRect(owner, object->GetBoundingBox()), object_(std::move(object)) {
    object_->SetSelected(true);
    SetAngle(object_->GetRotation());
}

CSelection::~CSelection() { object_->SetSelected(false); }

void CSelection::FollowObject() {
    SetRect(object_->GetBoundingBox());
    SetAngle(object_->GetRotation());
}
