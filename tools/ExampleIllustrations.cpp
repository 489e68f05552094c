#include "ExampleIllustrations.h"

#include <algorithm>
#include <cmath>

#include "ParticleIntegration.h"
#include "PathLine.h"
#include "ScalarField2D.h"
#include "ViewMetrics.h"

namespace {

const Color4 kDarkBlue{0.08f, 0.16f, 0.50f, 1.0f};
const Color4 kDeepTeal{0.0f, 0.30f, 0.36f, 1.0f};

// Vortices take the view's colour, given in bytes as the ribbon gives it.
constexpr std::uint8_t kOrange[] = {240, 130, 20};

// A point given as fractions of the domain.
Vec2 At(const DomainRect& box, float fx, float fy) {
    return {box.xmin + fx * (box.xmax - box.xmin), box.ymin + fy * (box.ymax - box.ymin)};
}

// Steps of `stepLen` cells that carry a particle of unit speed across the domain's width once.
int CrossingSteps(const CAmiraVectorField2D& field, float stepLen) {
    return static_cast<int>(std::ceil(static_cast<float>(field.Nx()) / stepLen));
}

void ClearObjects(CKelvaneView& view) {
    view.ClearSelection();
    view.GetDocument()->Objects().clear();
}

// Each frame change in turn, as playing would make them: tracking follows a vortex one frame's
// motion at a time, which a jump of many frames could not.
void StepToFrame(CKelvaneDoc& doc, unsigned target) {
    unsigned frame = doc.GetField()->GetCurrentFrame();
    while (frame != target) {
        frame = frame < target ? frame + 1 : frame - 1;
        doc.SetFrame(frame);
    }
}

// A line as the line tools place it, seeded at p.
void AddLine(CKelvaneView& view, const DrawingObjectPtr& object, Vec2 p, float thickness) {
    auto* line = dynamic_cast<CStreamLine*>(object.get());
    line->SetThickness(thickness);
    line->Params().SetInt(ParamId::numArrows, 5);
    line->Params().SetBool(ParamId::showArrows, true);
    view.RecomputeLine(*line, p);
    line->BoundingBoxWithMinimumSize();
    view.GetDocument()->Objects().push_back(object);
}

void BuildPathLines(CKelvaneView& view, const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    constexpr int kSeeds = 10;
    constexpr float kStepLen = 0.5f;
    const float arrowLen = view.GetArrowSize() * GetPixelSize();
    for (int k = 0; k < kSeeds; ++k) {
        const float fy = 0.15f + 0.7f * static_cast<float>(k) / static_cast<float>(kSeeds - 1);
        const Vec2 seed = At(box, 0.0625f, fy);
        // Twice a crossing: a particle slowed in the wake takes more steps for the same way.
        auto line = std::make_shared<CPathLine>(seed, CrossingSteps(field, kStepLen) * 2, 0, arrowLen,
                                                kDarkBlue, kStepLen);
        line->Params().SetBool(ParamId::useFixedStartFrame, true);
        AddLine(view, line, seed, 2.0f);
    }
}

void PlaceVortices(CKelvaneView& view, const std::vector<Vec2>& cores) {
    view.SetColor(kOrange[0], kOrange[1], kOrange[2]);
    for (const Vec2& core : cores) view.PlaceVortex(core);
}

void BuildStreamLinesVortices(CKelvaneView& view, const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    constexpr float kStepLen = 0.5f;
    const float arrowLen = view.GetArrowSize() * GetPixelSize();
    // Through the wake and either side of it.
    for (const float fy : {0.25f, 0.42f, 0.5f, 0.58f, 0.75f}) {
        const Vec2 seed = At(box, 0.04f, fy);
        auto line = std::make_shared<CStreamLine>(seed, CrossingSteps(field, kStepLen) * 3 / 2, arrowLen,
                                                  kDarkBlue, kStepLen);
        AddLine(view, line, seed, 1.5f);
    }
    PlaceVortices(view, FindWakeCores(view, 0.1f * (box.ymax - box.ymin)));
}

void BuildTimeLines(CKelvaneView& view, const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    // Each frame change moves a time line on by its steps: as many as make up one frame's time, so
    // that the lines travel with the flow while the frames play.
    constexpr float kStepLen = 0.1f;
    const int kSteps = std::max(1, static_cast<int>(std::lround(1.0f / TimeStepFrames(field, 1.0f, kStepLen))));
    for (const float fx : {0.04f, 0.09f, 0.14f}) {
        auto line = std::make_shared<CTimeLine>(At(box, fx, 0.62f), At(box, fx, 0.92f), 100, kSteps, kStepLen,
                                                3.0f, kDeepTeal);
        view.RecomputeLine(*line, line->GetOrigin());
        line->Params().SetBool(ParamId::showTrajectory, true);
        view.BuildTimeLineTrajectory(*line);
        view.GetDocument()->Objects().push_back(line);
    }
}

// A trajectory is the path a vortex took up to the present frame, drawn as a tail behind it, and
// a vortex followed to another frame carries its tail along. Frame 0 has no past, so the vortices
// are placed on frame 0's cores, followed frame by frame to a later frame, given their tails there
// and followed back to frame 0: each then sits on its frame-0 core with a tail as long as the
// stretch it is about to travel, and playing carries vortex and tail down the wake together.
void BuildVortexMotion(CKelvaneView& view, CKelvaneDoc& doc, const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    const unsigned later = std::min(6u, field.GetFrameCount() - 1);
    std::vector<Vec2> cores = FindWakeCores(view, 0.1f * (box.ymax - box.ymin));
    // Far enough downstream for a tail to clear the obstacle, far enough upstream to stay inside
    // the domain for a while.
    std::erase_if(cores, [&](Vec2 c) { return c.x < At(box, 0.4f, 0.0f).x || c.x > At(box, 0.75f, 0.0f).x; });
    if (cores.size() > 4) cores.resize(4);
    PlaceVortices(view, cores);
    StepToFrame(doc, later);
    for (const DrawingObjectPtr& object : doc.Objects()) {
        auto* vortex = dynamic_cast<CVortexObj*>(object.get());
        if (vortex == nullptr) continue;
        vortex->Params().SetInt(ParamId::trajectorySteps, static_cast<int>(later));
        vortex->SetShowTrajectory(true);
        view.BuildVortexTrajectory(*vortex);
    }
    StepToFrame(doc, 0);
}

}  // namespace

const std::vector<ExampleIllustrationFile>& ExampleIllustrationFiles() {
    static const std::vector<ExampleIllustrationFile> files = {
        {EExampleIllustration::PATH_LINES, "pathlines.svg"},
        {EExampleIllustration::STREAM_LINES_VORTICES, "streamlines_vortices.svg"},
        {EExampleIllustration::TIME_LINES, "timelines.svg"},
        {EExampleIllustration::VORTEX_MOTION, "vortexmotion.svg"},
    };
    return files;
}

bool CIllustrationSession::Start(int clientWidth, int clientHeight, std::string* error) {
    return session_.Start(clientWidth, clientHeight, 0, error) == EHeadlessStart::STARTED;
}

bool CIllustrationSession::OpenField(const std::string& path, std::string* error) {
    return session_.Doc().OnOpenDocument(path, error);
}

void CIllustrationSession::SetField(std::unique_ptr<CAmiraVectorField2D> field) {
    session_.Doc().SetField(std::move(field));
}

std::vector<Vec2> FindWakeCores(CKelvaneView& view, float separation) {
    std::vector<Vec2> cores;
    const CAmiraVectorField2D* field =
        view.GetDocument() != nullptr ? view.GetDocument()->GetField() : nullptr;
    if (field == nullptr || !view.EnsureVorticityFields() || view.GetVorticityMagnitudeField() == nullptr)
        return cores;
    const CScalarField2D& magnitude = *view.GetVorticityMagnitudeField();
    const DomainRect& box = field->GetBoundingBox();
    const DomainRect wake{At(box, 0.3f, 0.3f).x, At(box, 0.3f, 0.3f).y, At(box, 0.9f, 0.7f).x,
                          At(box, 0.9f, 0.7f).y};
    // Half a cell along each row, rows a twentieth of the height apart.
    const float dx = 0.5f * (box.xmax - box.xmin) / static_cast<float>(std::max(field->Nx() - 1, 1));
    std::vector<std::vector<float>> rows;
    std::vector<float> ys;
    float strongest = 0.0f;
    for (float fy = 0.3f; fy <= 0.7001f; fy += 0.05f) {
        const float y = At(box, 0.0f, fy).y;
        std::vector<float> values;
        for (float x = wake.xmin; x <= wake.xmax; x += dx) values.push_back(magnitude.GetValueAt({x, y}));
        for (float v : values) strongest = std::max(strongest, v);
        rows.push_back(std::move(values));
        ys.push_back(y);
    }
    if (!(strongest > 0.0f)) return cores;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<float>& v = rows[r];
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            // A weak bump is noise or the shear layer between the cores.
            if (v[i] < 0.3f * strongest || v[i] < v[i - 1] || v[i] < v[i + 1]) continue;
            Vec2 core{};
            if (!magnitude.FindMaximum({wake.xmin + static_cast<float>(i) * dx, ys[r]}, &core)) continue;
            if (core.x < wake.xmin || core.x > wake.xmax || core.y < wake.ymin || core.y > wake.ymax)
                continue;
            const bool known = std::any_of(cores.begin(), cores.end(), [&](Vec2 c) {
                return std::hypot(c.x - core.x, c.y - core.y) < separation;
            });
            if (!known) cores.push_back(core);
        }
    }
    std::sort(cores.begin(), cores.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
    return cores;
}

void BuildExampleIllustration(CKelvaneView& view, EExampleIllustration kind) {
    CKelvaneDoc* doc = view.GetDocument();
    if (doc == nullptr || doc->GetField() == nullptr) return;
    const CAmiraVectorField2D& field = *doc->GetField();
    ClearObjects(view);
    StepToFrame(*doc, 0);
    switch (kind) {
        case EExampleIllustration::PATH_LINES:
            BuildPathLines(view, field);
            break;
        case EExampleIllustration::STREAM_LINES_VORTICES:
            BuildStreamLinesVortices(view, field);
            break;
        case EExampleIllustration::TIME_LINES:
            BuildTimeLines(view, field);
            break;
        case EExampleIllustration::VORTEX_MOTION:
            BuildVortexMotion(view, *doc, field);
            break;
    }
    view.ClearSelection();
}
