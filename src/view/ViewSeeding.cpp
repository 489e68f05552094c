// Many objects at once in the interactive view: the rake (a row of stream, path or streak lines
// seeded along a dragged segment), the fill of the visible region with evenly spaced stream lines,
// and a vortex on every vortex core in sight. Each is one undo step whose objects end up selected.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Ellipsoid.h"
#include "EvenSpacing.h"
#include "KelvaneView.h"
#include "ParallelFor.h"
#include "ScalarField2D.h"
#include "ValueLimits.h"
#include "ViewMetrics.h"
#include "VortexCores.h"

namespace {

// A core this many grid cells from an existing vortex's centre carries that vortex, however small
// its ellipse: one cell is where two ascents count as the same core, the second allows for a vortex
// placed by hand a little off the core.
constexpr float kCarriedCells = 2.0f;

// The rake's preview: the seeds' discs and the segment's width in pixels, each over a white halo
// so that they show on every display mode.
constexpr float kSeedPixels = 3.0f;
constexpr float kHaloPixels = 1.5f;

// The line tools a rake can stand for, which are also those that place a line with a click.
bool IsRakeKind(int tool) {
    return tool == TOOL_STREAM_LINE || tool == TOOL_PATH_LINE || tool == TOOL_STREAK_LINE;
}

// Whether a vortex's symbol already marks the core: it lies inside the symbol's ellipse (half its
// width and height about its centre, turned with it) or within kCarriedCells cells of its centre.
bool CarriesCore(const CVortexObj& vortex, Vec2 core, float cell) {
    const Vec2 c = vortex.GetCenter();
    if (std::hypot(core.x - c.x, core.y - c.y) <= kCarriedCells * cell) return true;
    const CDrawingObjectParams& params = vortex.Params();
    const float rx = std::fabs(params.GetFloat(ParamId::width)) / 2.0f;
    const float ry = std::fabs(params.GetFloat(ParamId::height)) / 2.0f;
    if (!(rx > 0.0f) || !(ry > 0.0f)) return false;
    const Vec2 local = RotateAbout(core, c, -vortex.GetRotation());
    const float u = (local.x - c.x) / rx, v = (local.y - c.y) / ry;
    return u * u + v * v <= 1.0f;
}

// "Stream lines" for more than one.
std::string KindName(int type, int count) {
    const std::string name = ObjectTypeName(type);
    return count == 1 ? name : name + "s";
}

void DrawDisc(Vec2 c, float radius) {
    const std::vector<Vec2> fan = EllipseVertices(c, radius, radius, 0.0f, true);
    glBegin(GL_TRIANGLE_FAN);
    for (const Vec2& p : fan) glVertex2f(p.x, p.y);
    glEnd();
}

}  // namespace

const std::vector<std::pair<int, std::string>>& RakeKindItems() {
    static const std::vector<std::pair<int, std::string>> items = {
        {TOOL_STREAM_LINE, "Stream line"},
        {TOOL_PATH_LINE, "Path line"},
        {TOOL_STREAK_LINE, "Streak line"},
    };
    return items;
}

std::vector<Vec2> RakeSeedPoints(Vec2 from, Vec2 to, int count) {
    if (count <= 1) return {{(from.x + to.x) / 2.0f, (from.y + to.y) / 2.0f}};
    std::vector<Vec2> seeds;
    seeds.reserve(static_cast<std::size_t>(count));
    const float last = static_cast<float>(count - 1);
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / last;
        seeds.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
    }
    // The far end exactly, whatever the rounding of t.
    seeds.back() = to;
    return seeds;
}

// --- settings ---

void CKelvaneView::SetRakeCount(int count) { rakeCount_ = std::clamp(count, 1, kMaxRakeLines); }

void CKelvaneView::SetRakeKind(int tool) {
    if (IsRakeKind(tool)) rakeKind_ = tool;
}

void CKelvaneView::SetFillSeparation(float pixels) {
    if (std::isnan(pixels)) return;
    fillSeparation_ = std::clamp(pixels, kMinFillSeparationPixels, kMaxFillSeparationPixels);
}

// --- the rake ---

void CKelvaneView::PlaceLine(Vec2 q) {
    ObjectList* objects = Objects();
    if (objects == nullptr || !IsRakeKind(currentTool_) || !underConstruction_) return;
    RecomputeLine(*underConstruction_, q);
    MarkLinePreview(*underConstruction_, q);
    const DrawingObjectPtr placed = PlacedLineFrom(*underConstruction_, currentTool_);
    if (!placed) return;
    const CStepScope step(*this, "Add " + ObjectTypeName(placed->GetType()), false);
    objects->push_back(placed);
    GetDocument()->SetModified();
}

void CKelvaneView::PlaceRake(Vec2 from, Vec2 to) {
    CKelvaneDoc* document = GetDocument();
    ObjectList* objects = Objects();
    if (document == nullptr || objects == nullptr || document->GetField() == nullptr) return;
    const std::vector<Vec2> seeds = RakeSeedPoints(from, to, rakeCount_);
    // Each seed gets a preview of the line tool of the rake's kind, as that tool would show it with
    // the pointer at the seed; the placed line is made from it as the tool's click makes one.
    std::vector<DrawingObjectPtr> previews(seeds.size());
    for (DrawingObjectPtr& preview : previews) {
        preview = MakeToolPreview(rakeKind_);
        if (!preview) return;
    }
    try {
        // Each line's work touches that line alone; none is pinned to a start frame.
        ParallelFor(seeds.size(), frameChangeThreads_, 1,
                    [&](std::size_t i) { ComputeLine(*previews[i], seeds[i]); });
    } catch (...) {
        ReportFailure("Raking failed");
        return;
    }
    std::vector<DrawingObjectPtr> placed;
    placed.reserve(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        MarkLinePreview(*previews[i], seeds[i]);
        if (DrawingObjectPtr line = PlacedLineFrom(*previews[i], rakeKind_))
            placed.push_back(std::move(line));
    }
    if (placed.empty()) return;
    {
        const int type = placed.front()->GetType();
        const int count = static_cast<int>(placed.size());
        const CStepScope step(*this, "Rake of " + std::to_string(count) + " " + KindName(type, count), false);
        objects->insert(objects->end(), placed.begin(), placed.end());
        document->SetModified();
    }
    SelectPlaced(placed);
    Repaint();
}

void CKelvaneView::DrawRakePreview() const {
    const auto* preview = dynamic_cast<const CPolyLine*>(underConstruction_.get());
    if (preview == nullptr || preview->Points().empty()) return;
    const std::vector<Vec2>& seeds = preview->Points();
    // Domain units per pixel as the view shows them now (zoomed).
    const float pixel = GetScaleX() > 0.0f ? 1.0f / GetScaleX() : 0.0f;
    const Color4 color = GetCurrentColor();
    for (const bool halo : {true, false}) {
        if (halo)
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        else
            glColor4f(color.r, color.g, color.b, 1.0f);
        if (seeds.size() > 1) {
            glLineWidth(halo ? 1.5f + 2.0f * kHaloPixels : 1.5f);
            glBegin(GL_LINES);
            glVertex2f(seeds.front().x, seeds.front().y);
            glVertex2f(seeds.back().x, seeds.back().y);
            glEnd();
        }
        const float radius = (halo ? kSeedPixels + kHaloPixels : kSeedPixels) * pixel;
        for (const Vec2& seed : seeds) DrawDisc(seed, radius);
    }
    glLineWidth(1.0f);
}

// --- the fill ---

int CKelvaneView::FillWithStreamLines() {
    CKelvaneDoc* document = GetDocument();
    ObjectList* objects = Objects();
    CAmiraVectorField2D* field = document != nullptr ? document->GetField() : nullptr;
    if (objects == nullptr || field == nullptr || !(GetScaleX() > 0.0f)) return 0;
    EvenSpacingOptions options;
    options.separation = fillSeparation_ / GetScaleX();
    options.region = GetVisibleRegion();
    EvenSpacingResult fill;
    try {
        fill = FillEvenlySpacedStreamLines(*field, options);
    } catch (...) {
        ReportFailure("Filling with stream lines failed");
        return 0;
    }
    auto say = [this](const std::string& text) {
        if (frame_ != nullptr) frame_->ShowStatusMessage(text);
    };
    if (fill.outcome == EEvenSpacingOutcome::SeparationTooSmall) {
        say("Fill with stream lines: a separation of " +
            std::to_string(static_cast<int>(std::lround(fillSeparation_))) +
            " pixels is too small for the region shown; choose a larger one or zoom in.");
        return 0;
    }
    if (fill.lines.empty()) {
        say("Fill with stream lines: there is no flow in the region shown.");
        return 0;
    }
    const int frame = static_cast<int>(field->GetCurrentFrame());
    const float arrowLen = GetPixelSize() * arrowSize_;
    const Color4 color = GetCurrentColor();
    std::vector<DrawingObjectPtr> placed;
    placed.reserve(fill.lines.size());
    for (EvenlySpacedLine& line : fill.lines) {
        // As the stream-line tool makes a line, from the line's upstream end with the fill's steps.
        auto object =
            std::make_shared<CStreamLine>(line.seed, line.numSteps, arrowLen, color, fill.stepLength);
        CDrawingObjectParams& params = object->Params();
        params.SetBool(ParamId::drawAsDroplet, droplets_);
        // Pinned to this frame, so that the fill keeps its spacing over frame changes.
        params.SetInt(ParamId::startFrame, frame);
        params.SetBool(ParamId::useFixedStartFrame, true);
        // The fill's points are what the line traces from its seed in this frame and region.
        object->SetPoints(std::move(line.points));
        object->SetRecompute(false);
        object->BoundingBoxWithMinimumSize();
        placed.push_back(object);
    }
    {
        const CStepScope step(*this, "Fill with stream lines", false);
        objects->insert(objects->end(), placed.begin(), placed.end());
        document->SetModified();
    }
    if (fill.outcome != EEvenSpacingOutcome::Filled)
        say("Fill with stream lines: the fill stopped at " + std::to_string(placed.size()) +
            " lines; a larger separation fills the region.");
    SelectPlaced(placed);
    Repaint();
    return static_cast<int>(placed.size());
}

// --- every vortex ---

int CKelvaneView::MarkAllVortices() {
    CKelvaneDoc* document = GetDocument();
    ObjectList* objects = Objects();
    CAmiraVectorField2D* field = document != nullptr ? document->GetField() : nullptr;
    if (objects == nullptr || field == nullptr || !detector_) return 0;
    auto say = [this](const std::string& text) {
        if (frame_ != nullptr) frame_->ShowStatusMessage(text);
    };
    if (!EnsureVorticityFields() || GetVorticityField() == nullptr ||
        GetVorticityMagnitudeField() == nullptr) {
        say("Mark all vortices: the vorticity of this frame could not be computed.");
        return 0;
    }
    std::vector<VortexCore> cores;
    try {
        const CVectorField2D velocity = field->GetFrameField(field->GetCurrentFrame());
        cores = FindVortexCores(*GetVorticityField(), *GetVorticityMagnitudeField(), GetVisibleRegion(),
                                vortexThreshold_, &velocity);
    } catch (...) {
        ReportFailure("Marking the vortices failed");
        return 0;
    }
    const DomainRect& box = field->GetBoundingBox();
    const float cell =
        std::min(field->Nx() > 1 ? (box.xmax - box.xmin) / static_cast<float>(field->Nx() - 1) : 0.0f,
                 field->Ny() > 1 ? (box.ymax - box.ymin) / static_cast<float>(field->Ny() - 1) : 0.0f);
    std::vector<const CVortexObj*> existing;
    for (const DrawingObjectPtr& object : *objects)
        if (object->GetType() == OT_VORTEX)
            if (const auto* vortex = dynamic_cast<const CVortexObj*>(object.get()))
                existing.push_back(vortex);
    std::vector<DrawingObjectPtr> placed;
    for (const VortexCore& core : cores) {
        if (!detector_(*this, *field, core.centre)) continue;
        if (std::any_of(existing.begin(), existing.end(),
                        [&](const CVortexObj* vortex) { return CarriesCore(*vortex, core.centre, cell); }))
            continue;
        placed.push_back(MakeVortex(core.centre, core.fit == EVortexFit::Fitted ? &core : nullptr));
    }
    if (placed.empty()) {
        say(cores.empty()
                ? "Mark all vortices: no vortex core in the region shown exceeds the threshold."
                : "Mark all vortices: every vortex core in the region shown already carries a vortex.");
        return 0;
    }
    {
        const CStepScope step(*this, "Mark all vortices", false);
        objects->insert(objects->end(), placed.begin(), placed.end());
        document->SetModified();
    }
    SelectPlaced(placed);
    Repaint();
    return static_cast<int>(placed.size());
}

// --- selection ---

void CKelvaneView::SelectPlaced(const std::vector<DrawingObjectPtr>& placed) {
    dragging_ = nullptr;
    selection_.clear();
    for (const DrawingObjectPtr& object : placed)
        selection_.push_back(std::make_shared<CSelection>(this, object));
    NotifyObjectsChanged();
    // One tab per type: refilling the same tab for each of hundreds of lines shows nothing more.
    std::vector<int> shown;
    for (const DrawingObjectPtr& object : placed) {
        if (std::find(shown.begin(), shown.end(), object->GetType()) != shown.end()) continue;
        ShowRibbonContext(object.get(), !shown.empty(), false);
        shown.push_back(object->GetType());
    }
}
