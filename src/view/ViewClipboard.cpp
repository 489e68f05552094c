// The view's own clipboard (clones that belong to no list), select all, and the stacking order:
// the object list is the drawing order, its first object at the back.

#include <algorithm>

#include "KelvaneView.h"

namespace {

// The list operations behind the order steps; i is a position in the list.
void MoveToEnd(ObjectList& list, std::size_t i) {
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(i),
                list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end());
}

void MoveUp(ObjectList& list, std::size_t i) {
    if (i + 1 < list.size()) std::swap(list[i], list[i + 1]);
}

void MoveDown(ObjectList& list, std::size_t i) {
    if (i > 0) std::swap(list[i], list[i - 1]);
}

// Removed, appended, then the list turned by one so that the last item comes first.
void MoveToStart(ObjectList& list, std::size_t i) {
    MoveToEnd(list, i);
    std::rotate(list.rbegin(), list.rbegin() + 1, list.rend());
}

// The step an order command makes, named as its button's description.
const char* OrderStepName(CKelvaneView::EOrderStep step) {
    switch (step) {
        case CKelvaneView::ORDER_TO_FRONT:
            return "Bring to front";
        case CKelvaneView::ORDER_FORWARD:
            return "Move one layer forward";
        case CKelvaneView::ORDER_BACKWARD:
            return "Move one layer backward";
        default:
            return "Move to background";
    }
}

}  // namespace

void CKelvaneView::Copy() {
    clipboard_.clear();
    if (selection_.empty()) {
        // What lies under the context menu is copied; without a menu open there is no such place,
        // and a stale one must not pick an object the user no longer points at.
        if (!contextValid_ || Objects() == nullptr) return;
        const Vec2 q = WindowToDomain(static_cast<float>(contextX_), static_cast<float>(contextY_));
        Select(HitObject(q), false);
    }
    for (const SelectionPtr& tracker : selection_) clipboard_.push_back(tracker->GetObject()->Clone());
}

void CKelvaneView::Cut() {
    const CStepScope step(*this, "Cut", false);
    Copy();
    DeleteSelected();
}

void CKelvaneView::Paste() {
    ObjectList* objects = Objects();
    if (objects == nullptr) return;
    const CStepScope step(*this, "Paste", false);
    dragging_ = nullptr;
    selection_.clear();
    const bool atContextPoint = clipboard_.size() == 1 && contextValid_;
    const Vec2 q = WindowToDomain(static_cast<float>(contextX_), static_cast<float>(contextY_));
    for (const DrawingObjectPtr& source : clipboard_) {
        // A fresh clone each time, so the clipboard can be pasted again.
        const DrawingObjectPtr copy = source->Clone();
        auto* line = dynamic_cast<CStreamLine*>(copy.get());
        if (atContextPoint) {
            if (!IsCharacteristicCurve(copy->GetType())) {
                // Moved rather than re-centred: each kind's move carries its cached outline along.
                const Vec2 c = copy->GetCenter();
                copy->Translate(q.x - c.x, q.y - c.y);
            } else if (line != nullptr) {
                // A time line is advected from its own seed line; the others are integrated from q.
                RecomputeLine(*line, q);
            }
        }
        // The clone's box is the bare extent of the points; the original's was widened for picking.
        if (line != nullptr) line->BoundingBoxWithMinimumSize();
        selection_.push_back(std::make_shared<CSelection>(this, copy));
        objects->push_back(copy);
    }
    contextValid_ = false;
    if (!clipboard_.empty() && GetDocument() != nullptr) GetDocument()->SetModified();
    NotifyObjectsChanged();
}

void CKelvaneView::SelectAll() {
    ObjectList* objects = Objects();
    if (objects == nullptr) return;
    dragging_ = nullptr;
    selection_.clear();
    for (std::size_t i = 0; i < objects->size(); ++i) Select(static_cast<int>(i), true);
}

void CKelvaneView::OrderStep(EOrderStep step) {
    ObjectList* objects = Objects();
    if (objects == nullptr) return;
    const CStepScope scope(*this, OrderStepName(step), false);
    const ObjectList before = *objects;
    for (const SelectionPtr& tracker : selection_) {
        const auto found = std::find(objects->begin(), objects->end(), tracker->GetObject());
        if (found == objects->end()) continue;
        const auto i = static_cast<std::size_t>(found - objects->begin());
        switch (step) {
            case ORDER_TO_FRONT:
                MoveToEnd(*objects, i);
                break;
            case ORDER_FORWARD:
                MoveUp(*objects, i);
                break;
            case ORDER_BACKWARD:
                MoveDown(*objects, i);
                break;
            case ORDER_TO_BACKGROUND:
                MoveToStart(*objects, i);
                break;
        }
    }
    if (*objects != before && GetDocument() != nullptr) GetDocument()->SetModified();
    NotifyObjectsChanged();
}
