#include "IllustrationKeeper.h"

#include <utility>

#include "KelvaneView.h"
#include "MainFrameInterface.h"
#include "PolyLine.h"
#include "StreamLine.h"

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
