#pragma once
// The tracker of a selected object: a dotted box around its bounding box, turned with the object,
// with eight square handles (corners 0 to 3, edge middles 4 to 7, shown only on boxes wide enough)
// and the body (8). A drag moves, resizes (symmetrically with Shift) or rotates it (with Ctrl, one
// degree per pixel) and reports every step to its owner. The drag is a state machine fed by the
// view's own mouse and key events: a press on a handle starts it, moves step it, and the release,
// Esc or the right button end it. Works in domain coordinates; sizes in pixels use the view's pixel
// size and zoom factor.

#include <memory>

#include "DrawingObject.h"

// One reported step of a drag.
struct TrackerChange {
    RectF current;
    RectF previous;
    Vec2 displacement;  // pointer movement of this step, domain units: in the domain for a body move,
                        // in the tracker's frame for a handle
    float angle;        // degrees after the step
    float previousAngle;
    bool rotating;
};

// What a tracker needs of the view that owns it.
class ITrackerOwner {
public:
    virtual ~ITrackerOwner() = default;
    // A drag step that changed the box or the angle (and the final step of a drag).
    virtual void OnTrackerChanged(const TrackerChange& change) = 0;
    // Client pixels (y downwards) to domain coordinates.
    virtual Vec2 AdjustMousePosition(float mx, float my) = 0;
    // The drag ended with a changed box or angle; the owner may rewrite the box.
    virtual void OnTrackerEnd(RectF& box) = 0;
};

// Key flags of the press that starts a drag.
enum ETrackerKeys : int {
    TK_NONE = 0,
    TK_SHIFT = 1,
    TK_CTRL = 2,
};

class CTrackerRect {
public:
    CTrackerRect(ITrackerOwner* owner, const RectF& box);
    virtual ~CTrackerRect() = default;

    // The dotted box and the handles (the active one red); needs a GL context.
    void Draw() const;
    // Handle 0..7, 8 for the body, -1 for none, at a domain point.
    int HitTest(Vec2 p) const;

    // A press at domain point p (client y `clientY`) with the key flags: starts a drag and returns
    // true when p is on a handle or the body.
    bool BeginDrag(Vec2 p, int keys, int clientY);
    // The pointer moved to client pixel (mx, my) during the drag.
    void DragMove(int mx, int my);
    // The left button was released at (mx, my): the last step, then the end of the drag. True when
    // the drag changed the box or the angle.
    bool DragRelease(int mx, int my);
    // Esc or the right button: the box (not the angle) returns to where the drag started.
    void DragCancel();
    bool IsDragging() const { return dragging_; }

    // The handle boxes in the tracker's unrotated frame, and whether handles 4 to 7 exist.
    RectF HandleBox(int handle) const;
    bool HasEdgeHandles() const;

    const RectF& GetRect() const { return rect_; }
    void SetRect(const RectF& rect) { rect_ = rect; }
    float GetAngle() const { return angle_; }
    void SetAngle(float degrees);
    int GetActiveHandle() const { return activeHandle_; }
    void SetActiveHandle(int handle) { activeHandle_ = handle; }

protected:
    // Reports a step to the owner.
    virtual void RectChanged(const RectF& previous, Vec2 current, Vec2 previousPoint, float previousAngle,
                             bool rotating);

private:
    ITrackerOwner* owner_;
    RectF rect_;
    float angle_ = 0.0f;
    int activeHandle_ = -1;
    // The drag in progress.
    bool dragging_ = false;
    int handle_ = -1;
    int keys_ = TK_NONE;
    RectF startRect_{};
    float startAngle_ = 0.0f;
    Vec2 offset_{};
    Vec2 centre_{};
    Vec2 previousPoint_{};
    int startClientY_ = 0;
    bool movedWithChange_ = false;
};

// A tracker bound to one drawing object: selecting it marks the object selected, and destroying it
// deselects the object.
class CSelection : public CTrackerRect {
public:
    CSelection(ITrackerOwner* owner, DrawingObjectPtr object);
    ~CSelection() override;
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    const DrawingObjectPtr& GetObject() const { return object_; }
    // Takes the object's bounding box (normalised) and its rotation.
    void FollowObject();

private:
    DrawingObjectPtr object_;
};

using SelectionPtr = std::shared_ptr<CSelection>;
