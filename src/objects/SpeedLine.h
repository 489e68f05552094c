#pragma once
// A poly line used as a motion trail (the trajectories of vortices and time lines): by default its
// opacity falls along the line from `alpha` to one hundredth of it, at constant width.

#include "PolyLine.h"

class CSpeedLine : public CPolyLine {
public:
    CSpeedLine(const Color4& color, float thickness, float alpha);
    // From a bag (SVG import): its colour (black when absent), thickness 2, then the bag applied.
    explicit CSpeedLine(const CDrawingObjectParams& params);

    DrawingObjectPtr Clone() const override;
};

using SpeedLinePtr = std::shared_ptr<CSpeedLine>;
