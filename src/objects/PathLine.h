#pragma once
// The path of one particle released at the origin and carried through time by the unsteady field
// (a stream line integrated with w = 1, so each step also advances the time). It follows the
// current frame, or, with useFixedStartFrame, is integrated once from startFrame and then left
// alone until one of its settings changes; the field's current frame is the same before and after.

#include "StreamLine.h"

class CPathLine : public CStreamLine {
public:
    // The view's path-line tool: as a stream line, plus the frame it starts from when pinned.
    CPathLine(Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color, float stepLen);
    // From a bag (SVG import): a bare line of the bag's type to which the bag is applied.
    explicit CPathLine(const CDrawingObjectParams& params);

    DrawingObjectPtr Clone() const override;
    // The stream-line ids, then startFrame and useFixedStartFrame (each marking the line).
    bool SetParam(ParamId id, const CParamValue& value) override;
    // Clears the points and integrates from `seed` at the current frame, or at startFrame (when it
    // is a frame of the field) with useFixedStartFrame, in which case the mark is cleared after.
    void Recompute(CAmiraVectorField2D* field, Vec2 seed, const DomainRect& shownPart) override;

    int GetStartFrame() const;
    bool UsesFixedStartFrame() const;

protected:
    CPathLine(int type, Vec2 seed, int numSteps, int startFrame, float arrowLen, const Color4& color,
              float stepLen);
    CPathLine(int type, const Color4& color) : CStreamLine(type, color) {}
    // Fills the (empty) point list from the seed at the field's current frame.
    virtual void Integrate(const CAmiraVectorField2D& field, Vec2 seed, const DomainRect& shownPart);
};

using PathLinePtr = std::shared_ptr<CPathLine>;
