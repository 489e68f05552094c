#pragma once
// Keeps the illustration through a run that steps the frames: a screenshot series, a video or a
// batch render. Tracking moves vortices and drops the ones it loses, and lines are recomputed for
// every frame; none of that may reach what the user made. While a keeper lives, the document's list
// holds exact, independent copies of its top-level objects (same order, parameters, points,
// children and parent links), so the run works on those; when it ends, the original objects, the
// frame and the modified flag come back as they were, and the illustration saves to the same bytes
// as before the run.
//
//     { CIllustrationKeeper keep(view); ... step frames, draw, capture ...; }  // all put back here
//
// Putting back runs no frame-change pass (that would move the originals): the frame is set on the
// field directly, the field image and the vorticity fields are marked for recomputation, and the
// view is told the frame index and that the list changed. The selection is cleared on both ends,
// since trackers hold objects. Without a document the keeper does nothing.

#include <memory>

#include "DrawingObject.h"
#include "KelvaneDoc.h"
// CloneExactly: the exact, independent copies the run works on.
#include "ObjectState.h"

class CKelvaneView;
class CAmiraVectorField2D;

class CIllustrationKeeper {
public:
    // Records the current frame, the modified flag and the top-level objects, and puts exact copies
    // in their place.
    explicit CIllustrationKeeper(CKelvaneView& view);
    // Restore(), unless that was done already.
    ~CIllustrationKeeper();
    CIllustrationKeeper(const CIllustrationKeeper&) = delete;
    CIllustrationKeeper& operator=(const CIllustrationKeeper&) = delete;

    // Puts the originals, the frame (when the same field is still open and has it) and the modified
    // flag back now; later calls and the destructor then do nothing.
    void Restore();
    // Between construction and Restore.
    bool IsKeeping() const { return keeping_; }
    // The frame recorded at construction (0 without a field).
    unsigned GetKeptFrame() const { return frame_; }

private:
    CKelvaneView& view_;
    CKelvaneDoc* document_ = nullptr;
    // Only compared, never dereferenced: a field replaced during the run keeps its own frame.
    const CAmiraVectorField2D* field_ = nullptr;
    ObjectList originals_;
    unsigned frame_ = 0;
    bool modified_ = false;
    bool keeping_ = false;
};
