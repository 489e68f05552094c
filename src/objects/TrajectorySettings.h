#pragma once
// The settings a vortex or a time line keeps for its trajectory lines: taken from the first line
// built, given to every later one, and updated by the speed-line bags the owner passes on, so that
// a rebuilt trajectory keeps what the user chose for the last one.

#include <memory>

#include "DrawingObjectParams.h"

class CDrawingObject;

class CTrajectorySettings {
public:
    // A new trajectory line takes the kept settings, or gives the first ones.
    void Adopt(CDrawingObject& line);
    // A bag passed on to the trajectory: kept when it is a speed-line bag and settings exist.
    void Remember(const CDrawingObjectParams& params);
    // A clone's own copy of another's settings (not shared with it).
    void CopyFrom(const CTrajectorySettings& other) {
        params_ = other.params_ ? std::make_shared<CDrawingObjectParams>(*other.params_) : nullptr;
    }
    // Empty until the first line was adopted.
    const std::shared_ptr<CDrawingObjectParams>& Params() const { return params_; }

private:
    std::shared_ptr<CDrawingObjectParams> params_;
};
