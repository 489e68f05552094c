/*
 * Keeps a streak line's settings in the parameter bag, integrates its points from them, and shows
 * the points on screen or in an SVG figure. Drawing and export both take their mode from
 * StreakDrawing and their halo and line passes from ForEachStreakPass, which keeps the two outputs
 * alike. The step count is clamped when it is constructed from explicit values, when it is set and
 * again when it is integrated.
 */
#include "StreakLine.h"

#include <GL/gl.h>

#include <algorithm>

#include "ParticleIntegration.h"
#include "ValueLimits.h"

// Droplets win: with both flags set, asParticles has no effect.
EStreakDrawing StreakDrawing(const CDrawingObjectParams& params) {
    if (params.GetBool(ParamId::drawAsDroplet)) return EStreakDrawing::Droplets;
    return params.GetBool(ParamId::asParticles) ? EStreakDrawing::Points : EStreakDrawing::LineStrip;
}

CStreakLine::CStreakLine(Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color,
                         float stepLen)
    : CStreakLine(OT_STREAK_LINE, seed, numSteps, startFrame, arrowLen, color, stepLen) {}

CStreakLine::CStreakLine(int type, Vec2 seed, int numSteps, int startFrame, float arrowLen,
                         const Color4& color, float stepLen)
    : CPathLine(type, seed, numSteps, startFrame, arrowLen, color, stepLen) {
    Params().SetInt(ParamId::numSteps, std::clamp(Params().GetInt(ParamId::numSteps), 1, kMaxStreakLineSteps));
    Params().SetBool(ParamId::useFixedStartFrame, false);
    // Writing to the bag directly sets no recompute mark, so it is set here.
    SetRecompute(true);
    Params().SetBool(ParamId::asParticles, false);
}

CStreakLine::CStreakLine(const CDrawingObjectParams& params)
    : CPathLine(TypeFromBag(params, OT_STREAK_LINE), ColorFromBag(params)) {
    ApplyParams(params);
}

void CStreakLine::Draw() {
    ForEachStreakPass([this] { DrawStreakPass(); });
    // Heads come after both passes, so the halo cannot cover them.
    if (StreakDrawing(Params()) != EStreakDrawing::Droplets) DrawArrowHeads();
}

void CStreakLine::ForEachStreakPass(const std::function<void()>& pass) {
    // Both values are read before the setters overwrite them. A thickness of 2 gives a halo pass
    // at 4, then a line pass at 2; the callback must read them through the getters to see the
    // change.
    const float thickness = GetThickness();
    const Color4 color = GetDrawColor();
    SetThickness(2.0f * thickness);
    SetColor(Params().GetColor(ParamId::haloColor));
    pass();
    SetThickness(thickness);
    SetColor({color.r, color.g, color.b, 1.0f});
    pass();
}

void CStreakLine::DrawStreakPass() {
    const EStreakDrawing drawing = StreakDrawing(Params());
    if (drawing == EStreakDrawing::Droplets) {
        DrawLine(true);
        return;
    }
    const float thickness = GetThickness();
    // A non-positive width or size is a GL error and would linger in the error state.
    if (thickness > 0.0f) {
        glLineWidth(thickness);
        glPointSize(thickness);
    }
    const Color4 color = GetDrawColor();
    glColor4f(color.r, color.g, color.b, color.a);
    const std::vector<Vec2>& points = Points();
    // Leaves before the vertex array is enabled, so that state is not left switched on.
    if (points.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // OpenGL reads straight from the vector's storage, so the points must not change before
    // glDrawArrays returns.
    glVertexPointer(2, GL_FLOAT, sizeof(Vec2), points.data());
    glDrawArrays(drawing == EStreakDrawing::Points ? GL_POINTS : GL_LINE_STRIP, 0,
                 static_cast<GLsizei>(points.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Returns true when the element itself is to be hidden because the passes written here already
// show the whole line.
bool CStreakLine::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    // Turns pixel widths into drawing units: at scale 50, a thickness of 2 becomes 0.04 and its
    // halo 0.08.
    const float pixelSize = 1.0f / context.Scale();
    const EStreakDrawing drawing = StreakDrawing(Params());
    const bool filled = IsSolid() && !Params().GetBool(ParamId::drawStippled);
    const bool elementShowsLine = drawing == EStreakDrawing::LineStrip && !filled;
    // The callback is not told which pass it is in; this flag relies on the halo coming first.
    bool haloPass = true;
    ForEachStreakPass([&] {
        const bool line = !haloPass;
        haloPass = false;
        if (drawing == EStreakDrawing::Droplets) {
            WriteSvgDropletPasses(text, pixelSize);
        } else if (drawing == EStreakDrawing::Points) {
            // A dot a particle, as wide as the line.
            std::vector<Disc> dots;
            dots.reserve(Points().size());
            for (const Vec2& p : Points()) dots.push_back({p, GetThickness() * pixelSize / 2.0f});
            AppendPresentationDiscs(text, dots, GetDrawColor());
        } else if (!line || !elementShowsLine) {
            // An unfilled line strip gets only its halo here, as the element draws the line; a
            // filled one gets both strokes.
            AppendPresentationStroke(text, Points(), GetDrawColor(), GetThickness() * pixelSize, GetDrawColor().a);
        }
    });
    return !elementShowsLine;
}

DrawingObjectPtr CStreakLine::Clone() const {
    const CDrawingObjectParams& params = Params();
    // Uses new because the constructor taking a type is private, out of reach of make_shared. That
    // constructor resets asParticles, so the parameters are copied afterwards.
    auto copy = std::shared_ptr<CStreakLine>(new CStreakLine(
        GetType(), GetOrigin(), params.GetInt(ParamId::numSteps), GetStartFrame(),
        params.GetFloat(ParamId::arrowLen), GetDrawColor(), params.GetFloat(ParamId::stepLen)));
    copy->SetPoints(Points());
    copy->CopyParamsFrom(*this);
    copy->BoundingBoxFromPoints();
    return copy;
}

bool CStreakLine::SetParam(ParamId id, const CParamValue& value) {
    // Every step moves all particles released so far: a streak line has a bound of its own.
    if (id == ParamId::numSteps)
        return CPathLine::SetParam(id, CParamValue::Int(std::clamp(value.AsInt(), 1, kMaxStreakLineSteps)));
    if (CPathLine::SetParam(id, value)) return true;
    if (id != ParamId::asParticles) return false;
    // Sets no recompute mark: the flag changes how the points are drawn, not where they lie.
    Params().SetBool(id, value.AsBool());
    return true;
}

// The shown part of the domain is ignored, so the points are not clipped to the view.
void CStreakLine::Integrate(const CAmiraVectorField2D& field, Vec2 seed, const DomainRect&) {
    const CDrawingObjectParams& params = Params();
    // Steps set straight into the bag (a growing series) are held to the bound here.
    IntegrateStreakLine(field, {seed.x, seed.y, 1.0f},
                        std::clamp(params.GetInt(ParamId::numSteps), 1, kMaxStreakLineSteps),
                        params.GetFloat(ParamId::stepLen), Points());
}
