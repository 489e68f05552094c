#pragma once
// What render and figure share: the parsers of their view options, and the way an illustration is
// read and carried from its saved frame to the frames asked for, so that both commands draw a frame
// the same way.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"
#include "HeadlessSession.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"

struct PixelSize {
    int width;
    int height;
};

// "WxH", both whole numbers in lo ... hi; `what` names the option in the refusal.
PixelSize ParseSize(std::string_view token, std::string_view what, int lo, int hi);
// A name of the display-mode table in any case, or its index.
int ParseMode(std::string_view token);

// --mode, --color-angle, --iso, --lic-size, --lic-kernel, --lic-seed, --ftle-duration and
// --ftle-backward, when given.
struct ViewOptions {
    std::optional<int> mode;
    std::optional<int> colorAngle;
    std::optional<float> iso;
    std::optional<PixelSize> licSize;
    std::optional<int> licKernel;
    std::optional<int> licSeed;
    std::optional<int> ftleDuration;
    bool ftleBackward = false;
};
ViewOptions ParseViewOptions(const CArguments& args);
// Starts the session's view with a client of width x height pixels and `samples` (as CGlContext
// takes them); without a context or a view the command fails (exit 1). Drawing without shaders is
// noted on `progress`: the default shaders only pass colours through, so the picture is the same.
CKelvaneView& StartHeadlessView(CHeadlessSession& h, int width, int height, int samples, std::ostream& progress);

// Sets what was given on the view.
void ApplyViewOptions(CKelvaneView& view, const ViewOptions& options);

// In the FTLE mode, one warning line on `progress` when the duration runs past the frames that
// remain at any of `frames`: the view then takes the frames there are, as the window does.
void WarnFtleDuration(const CKelvaneView& view, const CAmiraVectorField2D& field, const std::vector<int>& frames,
                      std::ostream& progress);

// The illustration as the file holds it, to be read again whenever the render must start over from
// it: its text, the scale it was saved with, and the frame it stands at (the field's first frame when
// there is no illustration).
struct SavedIllustration {
    std::optional<std::string> path;
    std::string text;
    float scale = 1.0f;
    unsigned frame = 0;
};

// The illustration named by the command's second positional, if any, read whole with the scale it
// was saved with (the default window's when there is none); the frame is taken once it is imported.
SavedIllustration ReadSavedIllustration(const CArguments& args, const CKelvaneDoc& doc);

// Reads the illustration as the desktop view opens a file: no frame-change pass while loading, so
// the objects keep the points they were saved with. The scale is the one the file was saved with,
// so that stroke widths turn back into the thicknesses of the saving window and a save writes them
// as they were.
// Values the import clamped are told on `progress` when given (the first import; a render that
// starts over from the file reads the same values again).
void ImportIllustration(const SavedIllustration& saved, CKelvaneDoc& doc, CKelvaneView& view,
                        std::ostream* progress = nullptr);

// Puts the document back to the saved illustration at its frame: the objects the walk changed are
// dropped first, so that the frame change back to the saved frame has nothing to recompute.
void ReturnToSaved(const SavedIllustration& saved, CKelvaneDoc& doc, CKelvaneView& view);

// Each frame of a range is the saved illustration carried to it one frame change at a time, so
// that any part of a series, drawn alone, gives the images of the whole series: the frames from
// the saved one up are reached walking forwards from it, the frames below walking backwards from it
// again. The saved frame itself is drawn as the file holds it, without a pass. Calls draw(f) for each
// frame of `frames` (ascending, consecutive), forwards part first.
template <class Draw>
void WalkFromSaved(const SavedIllustration& saved, const std::vector<int>& frames, CKelvaneDoc& doc,
                   CKelvaneView& view, Draw draw) {
    const int from = static_cast<int>(saved.frame);
    const int first = frames.front();
    const int last = frames.back();
    if (last >= from) {
        for (int f = from; f <= last; ++f) {
            // The saved frame needs its field image but no pass.
            if (f == from)
                doc.SetFieldChanged(true);
            else
                doc.SetFrame(static_cast<unsigned>(f));
            if (f >= first) draw(f);
        }
    }
    if (first < from) {
        if (last >= from) ReturnToSaved(saved, doc, view);
        for (int f = from - 1; f >= first; --f) {
            doc.SetFrame(static_cast<unsigned>(f));
            if (f <= last) draw(f);
        }
    }
}
