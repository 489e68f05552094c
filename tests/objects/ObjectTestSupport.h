#pragma once
// What the object tests share: a bag addressed to an object type, and an 11 x 11 field
// over [0, 10]^2 (one cell a domain unit) whose flow turns upwards from frame to frame.

#include "DrawingObjectParams.h"
#include "FieldFixtures.h"

inline const DomainRect kLineBox{0.0f, 0.0f, 10.0f, 10.0f};

// Uniform in space, turning upwards over six frames, so that lines started at different frames differ.
inline void TurningField(CAmiraVectorField2D& field) {
    FillSeries(field, 11, 11, 6, kLineBox, 6.0f, [](int, int, int k) {
        return Vec2{0.5f, 0.15f * static_cast<float>(k) - 0.3f};
    });
}

inline CDrawingObjectParams Bag(int type) {
    CDrawingObjectParams bag;
    bag.SetInt(ParamId::objectType, type);
    return bag;
}
