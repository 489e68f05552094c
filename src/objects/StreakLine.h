#pragma once
// The line formed by all particles released at the origin one after another, the youngest next to
// the seed. A path line in data and recomputation (integrated with the streak integrator instead),
// drawn as a plain line strip or, with asParticles, one dot per particle, always over a halo; the
// band, its ramps and alpha do not apply.

#include <functional>

#include "PathLine.h"

// How the streak pass hands the points to OpenGL.
enum class EStreakDrawing { Droplets, Points, LineStrip };
// Droplet chains with drawAsDroplet, else points with asParticles, else a line strip.
EStreakDrawing StreakDrawing(const CDrawingObjectParams& params);

class CStreakLine : public CPathLine {
public:
    // The view's streak-line tool: as a path line, not pinned to its start frame, drawn as a line.
    CStreakLine(Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color, float stepLen);
    // From a bag (SVG import): a bare line of the bag's type to which the bag is applied.
    explicit CStreakLine(const CDrawingObjectParams& params);

    // The halo pass and the line pass, then the arrow heads unless drawn as droplets.
    void Draw() override;
    DrawingObjectPtr Clone() const override;
    // Both streak passes as drawn: the halo under the element's own line, or, for droplets and
    // particles, the discs with the element hidden.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;
    // The path-line ids, then asParticles.
    bool SetParam(ParamId id, const CParamValue& value) override;

    // The two passes: first twice the thickness in haloColor (whatever the halo flag), then the
    // line's thickness and colour with alpha 1. Thickness and colour are set through the setters
    // around each pass and stay at the second pass's values.
    void ForEachStreakPass(const std::function<void()>& pass);

protected:
    void Integrate(const CAmiraVectorField2D& field, Vec2 seed, const DomainRect& shownPart) override;

private:
    CStreakLine(int type, Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color,
                float stepLen);
    // One pass in the current thickness and draw colour.
    void DrawStreakPass();
};

using StreakLinePtr = std::shared_ptr<CStreakLine>;
