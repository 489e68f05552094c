#include "IllustrationKeeper.h"

#include <utility>

#include "KelvaneView.h"
#include "MainFrameInterface.h"
#include "PolyLine.h"
#include "StreamLine.h"

DrawingObjectPtr CloneExactly(const CDrawingObject& source) {
    DrawingObjectPtr copy = source.Clone();
    if (!copy) return nullptr;
    // The bag is the object's state. A clone made for pasting leaves some values at their creation
    // values (a vortex its thickness and rotation) and may add defaults of its own; this one takes
    // them all as they stand, and nothing else.
    CDrawingObjectParams& bag = copy->Params();
    bag.Clear();
    bag.CopyFrom(source.Params());
    const std::shared_ptr<CDrawingObjectParams>& nested = source.Params().GetTrajectoryParams();
    bag.SetTrajectoryParams(nested ? std::make_shared<CDrawingObjectParams>(*nested) : nullptr);
    // Cached vertices (arms, rims, corners) follow the values just taken.
    copy->UpdateGeometry();
    if (const auto* line = dynamic_cast<const CPolyLine*>(&source)) {
        if (auto* lineCopy = dynamic_cast<CPolyLine*>(copy.get())) {
            // A time line's clone starts again from its seed line; this one stays where the flow took it.
            lineCopy->SetPoints(line->Points());
        }
    }
    if (const auto* line = dynamic_cast<const CStreamLine*>(&source)) {
        // A line that was computed once (pinned to its start frame, or read from a file) must not
        // be computed again in the copy when it would not be in the original.
        if (auto* lineCopy = dynamic_cast<CStreamLine*>(copy.get()))
            lineCopy->SetRecompute(line->NeedsRecompute());
    }
    // The children as they are, not as a clone for pasting rebuilds them (a vortex derives its
    // trail again from the main line).
    copy->RemoveChildren();
    for (const DrawingObjectPtr& child : source.GetChildren()) {
        if (DrawingObjectPtr childCopy = CloneExactly(*child)) copy->AddChild(childCopy);
    }
    return copy;
}

CIllustrationKeeper::CIllustrationKeeper(CKelvaneView& view) : view_(view), document_(view.GetDocument()) {
    if (document_ == nullptr) return;
    field_ = document_->GetField();
    frame_ = field_ != nullptr ? field_->GetCurrentFrame() : 0;
    modified_ = document_->IsModified();
    // Trackers hold the objects they show; none may go on holding an original during the run.
    view_.ClearSelection();
    ObjectList& objects = document_->Objects();
    originals_ = objects;
    ObjectList copies;
    copies.reserve(originals_.size());
    for (const DrawingObjectPtr& object : originals_) {
        if (DrawingObjectPtr copy = CloneExactly(*object)) copies.push_back(std::move(copy));
    }
    objects = std::move(copies);
    keeping_ = true;
    document_->NotifyObjectsChanged();
}

CIllustrationKeeper::~CIllustrationKeeper() { Restore(); }

void CIllustrationKeeper::Restore() {
    if (!keeping_) return;
    keeping_ = false;
    // The trackers made during the run hold copies that are about to go.
    view_.ClearSelection();
    document_->Objects() = std::move(originals_);
    originals_.clear();
    // Set directly: a frame-change pass would track and recompute the originals into this frame,
    // which is what the copies were for.
    CAmiraVectorField2D* field = document_->GetField();
    if (field != nullptr && field == field_ && frame_ < field->GetFrameCount())
        field->SetCurrentFrame(frame_);
    document_->SetFieldChanged(true);
    view_.InvalidateVorticityFields();
    if (IMainFrame* frame = view_.GetMainFrame(); frame != nullptr && field != nullptr)
        frame->ShowFrameIndex(field->GetCurrentFrame());
    document_->NotifyObjectsChanged();
    document_->SetModified(modified_);
}
