/*
 * Integrates the track of a particle through a time-dependent field and keeps it as a stream
 * line's point list. Recompute empties the list and runs Integrate, either at the field's current
 * frame or, when pinned, through ComputeAtFrame with the stored start frame. The recompute mark is
 * set at construction; a pinned run clears it, while an unpinned one leaves it set.
 */
#include "PathLine.h"

#include "ParticleIntegration.h"

CPathLine::CPathLine(Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color,
                     float stepLen)
    : CPathLine(OT_PATH_LINE, seed, numSteps, startFrame, arrowLen, color, stepLen) {}

CPathLine::CPathLine(int type, Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color,
                     float stepLen)
    : CStreamLine(type, seed, numSteps, arrowLen, color, stepLen) {
    Params().SetInt(ParamId::startFrame, startFrame);
    SetRecompute(true);
}

CPathLine::CPathLine(const CDrawingObjectParams& params)
    : CPathLine(TypeFromBag(params, OT_PATH_LINE), ColorFromBag(params)) {
    ApplyParams(params);
}

int CPathLine::GetStartFrame() const { return Params().GetInt(ParamId::startFrame); }
bool CPathLine::UsesFixedStartFrame() const { return Params().GetBool(ParamId::useFixedStartFrame); }

DrawingObjectPtr CPathLine::Clone() const {
    const CDrawingObjectParams& params = Params();
    // Plain new is used because this constructor is protected, and make_shared cannot reach it.
    auto copy = std::shared_ptr<CPathLine>(
        new CPathLine(GetType(), GetOrigin(), params.GetInt(ParamId::numSteps), GetStartFrame(),
                      params.GetFloat(ParamId::arrowLen), GetDrawColor(), params.GetFloat(ParamId::stepLen)));
    copy->SetPoints(Points());
    copy->CopyParamsFrom(*this);
    // Comes last, so that the box fits the copied points.
    copy->BoundingBoxFromPoints();
    return copy;
}

bool CPathLine::SetParam(ParamId id, const CParamValue& value) {
    return CStreamLine::SetParam(id, value) || SetStartFrameParam(id, value);
}

void CPathLine::Recompute(CAmiraVectorField2D* field, Vec2 seed, const DomainRect& shownPart) {
    // Without a field the old points are kept, since the list is cleared only after this test.
    if (field == nullptr) return;
    Points().clear();
    auto compute = [&] {
        Integrate(*field, seed, shownPart);
        SetOrigin(seed);
    };
    if (!UsesFixedStartFrame()) {
        compute();
        return;
    }
    ComputeAtFrame(*field, GetStartFrame(), compute);
    // Computed once from its start frame: the view leaves it alone until a setting marks it again.
    SetRecompute(false);
}

void CPathLine::Integrate(const CAmiraVectorField2D& field, Vec2 seed, const DomainRect& shownPart) {
    const CDrawingObjectParams& params = Params();
    // The third component, 1, makes each step advance the time as well.
    IntegrateLine(field, {seed.x, seed.y, 1.0f}, params.GetInt(ParamId::numSteps),
                  params.GetFloat(ParamId::stepLen), true, Points(), shownPart);
}
