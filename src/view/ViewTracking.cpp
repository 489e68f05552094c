// Following vortices from frame to frame, and the trajectories the view builds for vortices (the
// core searched back through earlier frames) and time lines (path lines from three seed points).

#include <algorithm>
#include <memory>

#include "KelvaneView.h"
#include "PathLine.h"
#include "ScalarField2D.h"
#include "SpeedLine.h"
#include "ValueLimits.h"

namespace {

// Below this vorticity at its centre a vortex is not followed: nothing there to follow.
constexpr float kTrackingFloor = 0.001f;

// The side of the square searched for a vortex core: a third of the domain's shorter side.
float SearchSquareSide(const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    return std::min(box.xmax - box.xmin, box.ymax - box.ymin) / 3.0f;
}

// The absolute vorticity of frame `frame` (negative: the current one) in the square of side d about c.
std::unique_ptr<CScalarField2D> SearchSquare(const CAmiraVectorField2D& field, Vec2 c, float d, float frame) {
    const DomainRect square{c.x - d / 2.0f, c.y - d / 2.0f, c.x + d / 2.0f, c.y + d / 2.0f};
    auto values = field.GetFrameVorticityFieldInRect(square, true, frame);
    if (values != nullptr && values->Count() == 0) return nullptr;
    return values;
}

bool InBox(const DomainRect& box, Vec2 p) {
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
}

// The core searched from `from` inside the square, which may reach past the domain. The ascent
// stalls on flat ground instead of reporting that it left: past the square's last node, and past
// the domain's edge, where the square repeats the edge's values. So a core found outside the
// square's box lies beyond it, and one outside the domain was carried out of it: neither is found.
bool FindCoreInSquare(const CScalarField2D& square, const DomainRect& domain, Vec2 from, Vec2* core) {
    if (!square.FindMaximum(from, core)) return false;
    return InBox(square.GetBoundingBox(), *core) && InBox(domain, *core);
}

}  // namespace

bool CKelvaneView::TrackVortex(CVortexObj& vortex) {
    CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    if (field == nullptr) return true;
    const Vec2 centre = vortex.GetCenter();
    const auto square = SearchSquare(*field, centre, SearchSquareSide(*field), -1.0f);
    if (square == nullptr || !(square->GetValueAt(centre) > kTrackingFloor)) return true;
    Vec2 core{};
    // The ascent left the square or the domain: the vortex is gone from where it was.
    if (!FindCoreInSquare(*square, field->GetBoundingBox(), centre, &core)) return false;
    float r1 = 0.0f, r2 = 0.0f, degrees = 0.0f;
    if (square->MeasureExtent(core, vortex.Params().GetFloat(ParamId::vortexThreshold), &r1, &r2, &degrees)) {
        vortex.SetCenter(core);
        if (vortex.Params().GetBool(ParamId::autoAdjustSize)) {
            vortex.SetRadiusX(r1);
            vortex.SetRadiusY(r2);
            vortex.SetRotation(degrees);
        }
    }
    // Only a shown trajectory is rebuilt: a vortex draws every child it has, so building one for a
    // vortex whose trajectory is switched off would show it anyway.
    if (autoUpdateTrajectory_ && vortex.Params().GetBool(ParamId::showTrajectory))
        BuildVortexTrajectory(vortex);
    return true;
}

void CKelvaneView::BuildVortexTrajectory(CVortexObj& vortex) {
    const CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    if (field == nullptr) return;
    auto line = std::make_shared<CSpeedLine>(vortex.GetDrawColor(), vortex.GetThickness(), 1.0f);
    Vec2 c = vortex.GetCenter();
    std::vector<Vec2> points{c};
    const float side = SearchSquareSide(*field);
    const int steps = std::min(vortex.Params().GetInt(ParamId::trajectorySteps), kMaxTrajectorySteps);
    // Newest first: from the present frame back towards the first, bounded by the frames there are.
    int frame = static_cast<int>(field->GetCurrentFrame());
    for (int step = 0; step < steps && frame > 0; ++step, --frame) {
        const auto square = SearchSquare(*field, c, side, static_cast<float>(frame));
        Vec2 core{};
        if (square != nullptr && FindCoreInSquare(*square, field->GetBoundingBox(), c, &core)) {
            c = core;
            points.push_back(c);
        }
    }
    line->SetPoints(std::move(points));
    line->BoundingBoxFromPoints();
    vortex.SetTrajectory(line);
}

void CKelvaneView::BuildTimeLineTrajectory(CTimeLine& line) {
    CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    if (field == nullptr) return;
    const CDrawingObjectParams& params = line.Params();
    const Vec2 origin = line.GetOrigin();
    const Vec2 end = line.GetEnd();
    const Vec2 step{(end.x - origin.x) / 6.0f, (end.y - origin.y) / 6.0f};
    Color4 color = line.GetDrawColor();
    color.a = 1.0f;
    line.RemoveChildren();
    const int startFrame = params.GetBool(ParamId::useFixedStartFrame)
                               ? params.GetInt(ParamId::startFrame)
                               : static_cast<int>(field->GetCurrentFrame());
    // A trajectory is a path line per seed: it takes at most the trajectory's bound of steps, however
    // many the time line itself takes.
    const int numSteps = std::min(params.GetInt(ParamId::numSteps), kMaxTrajectorySteps);
    const float stepLen = params.GetFloat(ParamId::stepLen);
    // At one sixth, one half and five sixths of the seed line.
    for (const float k : {1.0f, 3.0f, 5.0f}) {
        const Vec2 seed{origin.x + k * step.x, origin.y + k * step.y};
        // Not pinned to startFrame (it carries S only as a value): integrated from the current frame.
        CPathLine path(seed, numSteps, startFrame, 0.0f, color, stepLen);
        path.Recompute(field, seed, GetVisibleRegion());
        auto trail = std::make_shared<CSpeedLine>(color, line.GetThickness(), 1.0f);
        trail->Params().SetUInt(ParamId::speedLineStyle, SLS_INCREASING_ALPHA | SLS_CONSTANT_THICKNESS);
        trail->SetPoints(path.Points());
        trail->BoundingBoxFromPoints();
        if (line.AddTrajectoryLine(trail)) trail->SetSelected(line.IsSelected());
    }
}
