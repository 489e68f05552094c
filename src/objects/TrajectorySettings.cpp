#include "TrajectorySettings.h"

#include "DrawingObject.h"

void CTrajectorySettings::Adopt(CDrawingObject& line) {
    if (params_) {
        line.ApplyParams(*params_);
        return;
    }
    params_ = std::make_shared<CDrawingObjectParams>();
    line.FillParams(*params_);
    // Applied to later trajectory lines, which are speed lines whatever this one was built as.
    params_->SetInt(ParamId::objectType, OT_SPEED_LINE);
}

void CTrajectorySettings::Remember(const CDrawingObjectParams& params) {
    if (params_ && params.GetInt(ParamId::objectType) == OT_SPEED_LINE) params_->CopyFrom(params);
}
