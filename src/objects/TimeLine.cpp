/*
 * Keeps a row of particles in the inherited point list, while the seed line they started from is
 * described by origin, ptEnd and numSamples. A rebuild overwrites the list from those three values
 * and so discards the deformed shape; a recomputation moves the list itself onward. Code that
 * changes the seed line therefore stores the new value first and rebuilds afterwards. Speed lines
 * added as children share one set of trajectory settings, which a bag applied to them can update
 * and a clone receives as its own copy.
 */
#include "TimeLine.h"

#include <GL/gl.h>

#include <algorithm>

#include "ParticleIntegration.h"
#include "ValueLimits.h"

std::vector<Vec2> TimeLineSeedPoints(Vec2 origin, Vec2 end, int numSamples) {
    std::vector<Vec2> points;
    if (numSamples <= 0) return points;
    points.reserve(static_cast<std::size_t>(numSamples));
    const float k = static_cast<float>(numSamples);
    const Vec2 d{end.x - origin.x, end.y - origin.y};
    for (int i = 0; i < numSamples; ++i) {
        const float f = static_cast<float>(i);
        // Divided by the count, not the count less one: from (0,0) to (10,0) with 5 samples x runs
        // 0, 2, 4, 6, 8, and a single sample sits on the origin without a division by zero.
        points.push_back({origin.x + f * d.x / k, origin.y + f * d.y / k});
    }
    return points;
}

CTimeLine::CTimeLine(Vec2 seedStart, Vec2 seedEnd, int numSamples, int numSteps, float stepLen,
                     float thickness, const Color4& color)
    : CStreamLine(OT_TIME_LINE, seedStart, numSteps, 0.0f, color, stepLen) {
    InitTimeLine(seedEnd, numSamples, thickness);
}

CTimeLine::CTimeLine(const CDrawingObjectParams& params)
    : CStreamLine(OT_TIME_LINE, params.GetPoint(ParamId::origin), params.GetInt(ParamId::numSteps), 0.0f,
                  ColorFromBag(params), params.GetFloat(ParamId::stepLen)) {
    ApplyParams(params);
}

void CTimeLine::InitTimeLine(Vec2 seedEnd, int numSamples, float thickness) {
    SetThickness(thickness);
    CDrawingObjectParams& params = Params();
    params.SetInt(ParamId::startFrame, 0);
    params.SetBool(ParamId::useFixedStartFrame, false);
    SetRecompute(true);
    params.SetInt(ParamId::numSamples, std::clamp(numSamples, 0, kMaxTimeLineSamples));
    params.SetBool(ParamId::showTrajectory, false);
    params.SetBool(ParamId::showSeedline, false);
    params.SetPoint(ParamId::ptEnd, seedEnd);
    // Reads ptEnd and numSamples back from the parameters, so it has to follow both.
    RebuildSeedPoints();
}

Vec2 CTimeLine::GetEnd() const { return Params().GetPoint(ParamId::ptEnd); }
int CTimeLine::GetNumSamples() const { return Params().GetInt(ParamId::numSamples); }

void CTimeLine::RebuildSeedPoints() { SetPoints(TimeLineSeedPoints(GetOrigin(), GetEnd(), GetNumSamples())); }

void CTimeLine::SetOrigin(Vec2 origin) {
    CStreamLine::SetOrigin(origin);
    RebuildSeedPoints();
}

void CTimeLine::Translate(float dx, float dy) {
    CDrawingObject::Translate(dx, dy);
    // The end first, so that moving the origin rebuilds the seed points once, from both.
    const Vec2 end = GetEnd();
    Params().SetPoint(ParamId::ptEnd, {end.x + dx, end.y + dy});
    const Vec2 origin = GetOrigin();
    SetOrigin({origin.x + dx, origin.y + dy});
}

DrawingObjectPtr CTimeLine::Clone() const {
    const CDrawingObjectParams& params = Params();
    auto copy =
        std::make_shared<CTimeLine>(GetOrigin(), GetEnd(), GetNumSamples(), params.GetInt(ParamId::numSteps),
                                    params.GetFloat(ParamId::stepLen), GetThickness(), GetDrawColor());
    copy->SetPoints(Points());
    copy->CopyParamsFrom(*this);
    // Taken after the points and parameters are in place, so the box fits what the copy ends up
    // with.
    copy->BoundingBoxFromPoints();
    // A copy of the settings, not a share: restyling one trajectory must not restyle the other.
    copy->trajectory_.CopyFrom(trajectory_);
    return copy;
}

bool CTimeLine::SetParam(ParamId id, const CParamValue& value) {
    if (CStreamLine::SetParam(id, value) || SetStartFrameParam(id, value)) return true;
    CDrawingObjectParams& params = Params();
    switch (id) {
        case ParamId::showTrajectory:
        case ParamId::showSeedline:
            params.SetBool(id, value.AsBool());
            return true;
        case ParamId::ptEnd:
            params.SetPoint(id, value.AsPoint());
            RebuildSeedPoints();
            return true;
        case ParamId::numSamples:
            // The seed line is built from it at once: a runaway count would allocate gigabytes.
            params.SetInt(id, std::clamp(value.AsInt(), 0, kMaxTimeLineSamples));
            return true;
        default:
            return false;
    }
}

// One rebuild after the whole bag fits the points to the final origin, end and count, whatever
// order they were set in; setting numSamples by itself only stores it.
void CTimeLine::AfterParamsApplied() { RebuildSeedPoints(); }

void CTimeLine::FillParams(CDrawingObjectParams& params) const {
    CStreamLine::FillParams(params);
    // AddTrajectoryLine adopts a line before adding it, so the settings exist once a child has
    // come in that way.
    if (!GetChildren().empty()) params.SetTrajectoryParams(trajectory_.Params());
}

bool CTimeLine::ApplyParamsToChildren(const CDrawingObjectParams& params) {
    const bool all = CStreamLine::ApplyParamsToChildren(params);
    if (all) trajectory_.Remember(params);
    return all;
}

bool CTimeLine::AddTrajectoryLine(const std::shared_ptr<CSpeedLine>& line) {
    // Checked before adopting, which would already restyle the line or take the first settings
    // from it.
    if (!line || line->GetParent() != nullptr) return false;
    trajectory_.Adopt(*line);
    return AddChild(line);
}

void CTimeLine::Recompute(CAmiraVectorField2D* field, Vec2, const DomainRect&) {
    if (field == nullptr) return;
    const CDrawingObjectParams& params = Params();
    auto advect = [&] {
        AdvectTimeLine(*field, GetNumSamples(), params.GetInt(ParamId::numSteps),
                       params.GetFloat(ParamId::stepLen), Points(), field->GetBoundingBox());
    };
    if (!params.GetBool(ParamId::useFixedStartFrame)) {
        // Leaves the mark as it was, and each call continues from the last positions: with
        // numSteps 10, three calls ask for 30 steps in all.
        advect();
        return;
    }
    ComputeAtFrame(*field, params.GetInt(ParamId::startFrame), advect);
    // The points have now left the seed line, and advecting them again would start from the moved
    // positions.
    SetRecompute(false);
}

void CTimeLine::Draw() {
    if (Params().GetBool(ParamId::showTrajectory))
        for (const DrawingObjectPtr& child : GetChildren()) child->Draw();
    DrawStreamLine();
    if (Params().GetBool(ParamId::showSeedline)) DrawSeedLine();
}

void CTimeLine::DrawSeedLine() const {
    // Computed afresh, since Points() holds the advected positions.
    const std::vector<Vec2> seeds = TimeLineSeedPoints(GetOrigin(), GetEnd(), GetNumSamples());
    const Color4 color = GetDrawColor();
    glEnable(GL_LINE_STIPPLE);
    // Each pattern bit covers three pixels, so the 16-bit pattern repeats every 48.
    glLineStipple(kSeedLineStippleFactor, kDotStipplePattern);
    glColor4f(color.r, color.g, color.b, color.a * 0.5f);
    // Drawn in the line width the band left behind.
    glBegin(GL_LINE_STRIP);
    // The strip stops at the last sample, short of ptEnd; fewer than two seeds draw nothing.
    for (const Vec2& p : seeds) glVertex2f(p.x, p.y);
    glEnd();
    // Stipple and colour are global GL state, so later drawing would inherit the dots and the
    // halved opacity.
    glDisable(GL_LINE_STIPPLE);
    glColor4f(color.r, color.g, color.b, color.a);
}
