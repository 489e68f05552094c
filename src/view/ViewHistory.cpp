// Undo and redo in the interactive view: the steps its own changes open and close, the drag that is
// one step from press to release, and taking steps back and forth on the document's history.

#include <memory>
#include <string>
#include <vector>

#include "KelvaneView.h"

// Each change is bracketed by BeginStep and EndStep, which show the history the object list before
// and after it. CStepScope ties the pair to a block, so an early return or an exception still
// closes the step, while a drag keeps its step open across events through dragStepOpen_. Undo and
// Redo share StepHistory, which closes a leftover drag step, moves the history and rebuilds the
// selection from the objects it reports.
CKelvaneView::CStepScope::CStepScope(CKelvaneView& view, const std::string& name, bool touchesSelection)
    : view_(view) {
    view_.BeginStep(name, touchesSelection);
}

CKelvaneView::CStepScope::~CStepScope() { view_.EndStep(); }

void CKelvaneView::BeginStep(const std::string& name, bool touchesSelection) {
    // Counted even without a document, so that the matching EndStep has a level to take back.
    ++stepDepth_;
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    std::vector<DrawingObjectPtr> touched;
    // A drag alters the selected objects in place and passes true; pasting, cutting and reordering
    // pass false and hand over an empty list.
    if (touchesSelection) {
        touched.reserve(selection_.size());
        for (const SelectionPtr& tracker : selection_) touched.push_back(tracker->GetObject());
    }
    document->History().BeginStep(name, document->Objects(), touched);
}

void CKelvaneView::EndStep() {
    if (stepDepth_ == 0) return;
    --stepDepth_;
    CKelvaneDoc* document = GetDocument();
    // When the history answers false, the document is not marked modified and the frame is not
    // told.
    if (document == nullptr || !document->History().EndStep(document->Objects())) return;
    document->SetModified();
    if (frame_ != nullptr) frame_->OnHistoryChanged();
}

void CKelvaneView::BeginDragStep(int handle, int flags) {
    // Closing the old step first keeps two drags from sharing one and keeps stepDepth_ balanced.
    if (dragStepOpen_) EndDragStep();
    // Lines do not turn: a turning drag moves them.
    bool onlyLines = true;
    for (const SelectionPtr& tracker : selection_)
        if (!IsCharacteristicCurve(tracker->GetObject()->GetType())) onlyLines = false;
    const char* name = "Move";
    // Ctrl outranks the handle, as in the tracker's drag: handle 2 with Ctrl is "Rotate", without
    // it "Resize", and the body (8) is "Move". An empty selection leaves onlyLines true and also
    // gives "Move".
    if ((flags & IF_CTRL) != 0 && !onlyLines)
        name = "Rotate";
    else if (handle >= 0 && handle < 8 && !onlyLines)
        name = "Resize";
    BeginStep(name, true);
    dragStepOpen_ = true;
}

void CKelvaneView::EndDragStep() {
    if (!dragStepOpen_) return;
    dragStepOpen_ = false;
    EndStep();
}

bool CKelvaneView::Undo() { return StepHistory(true); }

bool CKelvaneView::Redo() { return StepHistory(false); }

bool CKelvaneView::StepHistory(bool undo) {
    CKelvaneDoc* document = GetDocument();
    ObjectList* objects = Objects();
    if (document == nullptr || objects == nullptr) return false;
    if (dragging_ != nullptr && dragging_->IsDragging()) return false;
    // A drag whose release never came is over now.
    EndDragStep();
    CUndoHistory& history = document->History();
    if (!(undo ? history.CanUndo(*objects) : history.CanRedo(*objects))) {
        // Drops the steps that have nothing left to act on.
        if (undo)
            history.Undo(*objects);
        else
            history.Redo(*objects);
        if (frame_ != nullptr) frame_->OnHistoryChanged();
        return false;
    }
    // The trackers go before the objects change under them; the step's objects are selected after.
    dragging_ = nullptr;
    // Destroying a tracker deselects its object, so the old ones must go before new ones select
    // the same objects again.
    selection_.clear();
    std::vector<DrawingObjectPtr> touched;
    const bool done = undo ? history.Undo(*objects, &touched) : history.Redo(*objects, &touched);
    document->FollowHistory();
    // Built after the step, each tracker takes the box and rotation the object has now.
    for (const DrawingObjectPtr& object : touched) selection_.push_back(std::make_shared<CSelection>(this, object));
    NotifyObjectsChanged();
    if (selection_.empty()) {
        if (frame_ != nullptr) frame_->HideObjectTabs();
    } else {
        for (std::size_t i = 0; i < selection_.size(); ++i)
            ShowRibbonContext(selection_[i]->GetObject().get(), i > 0, false);
    }
    if (frame_ != nullptr) frame_->OnHistoryChanged();
    Repaint();
    return done;
}

bool CKelvaneView::CanUndo() const {
    const CKelvaneDoc* document = GetDocument();
    const ObjectList* objects = Objects();
    return document != nullptr && objects != nullptr && document->History().CanUndo(*objects);
}

bool CKelvaneView::CanRedo() const {
    const CKelvaneDoc* document = GetDocument();
    const ObjectList* objects = Objects();
    return document != nullptr && objects != nullptr && document->History().CanRedo(*objects);
}

std::string CKelvaneView::UndoText() const {
    const CKelvaneDoc* document = GetDocument();
    const ObjectList* objects = Objects();
    const std::string name =
        document != nullptr && objects != nullptr ? document->History().UndoName(*objects) : std::string();
    // A step named "Paste" reads "Undo Paste"; with nothing to undo the text is plain "Undo".
    return name.empty() ? "Undo" : "Undo " + name;
}

std::string CKelvaneView::RedoText() const {
    const CKelvaneDoc* document = GetDocument();
    const ObjectList* objects = Objects();
    const std::string name =
        document != nullptr && objects != nullptr ? document->History().RedoName(*objects) : std::string();
    return name.empty() ? "Redo" : "Redo " + name;
}
