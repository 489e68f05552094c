#pragma once
// The example illustrations over a wake behind an obstacle, built with the interactive view as a
// user would build them: path lines seeded upstream, stream lines with vortices on the wake's
// cores, time lines with their trajectories, and vortices with the paths they take. The layout
// is given as fractions of the field's domain, so any wake that runs along +x in the middle of
// the domain gets sensible pictures.

#include <memory>
#include <string>
#include <vector>

#include "HeadlessSession.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"

enum class EExampleIllustration { PATH_LINES, STREAM_LINES_VORTICES, TIME_LINES, VORTEX_MOTION };

struct ExampleIllustrationFile {
    EExampleIllustration kind;
    const char* name;  // the file name, e.g. "pathlines.svg"
};

// Every illustration with its file name, in the order they are made.
const std::vector<ExampleIllustrationFile>& ExampleIllustrationFiles();

// A headless interactive view of a given client size, attached to its own document.
class CIllustrationSession {
public:
    bool Start(int clientWidth, int clientHeight, std::string* error);
    // The view takes either as a field just opened.
    bool OpenField(const std::string& path, std::string* error);
    void SetField(std::unique_ptr<CAmiraVectorField2D> field);

    CKelvaneDoc& Doc() { return session_.Doc(); }
    CKelvaneView& View() { return session_.View(); }

private:
    CHeadlessSession session_;
};

// The vortex cores of the wake in the current frame, upstream first: maxima of the vorticity
// magnitude found along rows through the wake and climbed to, at least `separation` apart.
std::vector<Vec2> FindWakeCores(CKelvaneView& view, float separation);

// Replaces the document's objects with the illustration and leaves the field at frame 0, where
// the illustration is meant to be saved.
void BuildExampleIllustration(CKelvaneView& view, EExampleIllustration kind);
