#pragma once
// Parameter ids of the drawing objects. The numbers are fixed: they are what bags carry between the
// ribbon, the view and the objects, and their names (ParamTable.cpp) are the SVG attributes.

#include <cstdint>

enum class ParamId : std::int32_t {
    objectType = 0,
    color = 1,
    selectionColor = 2,  // no name; every colour change writes ids 1 and 2 alike
    thickness = 3,
    rotAngle = 4,
    IsSolid = 5,
    hatched = 6,  // input alias of drawStippled
    alpha = 7,
    width = 8,
    height = 9,
    center = 10,
    drawStippled = 11,
    numSteps = 12,
    stepLen = 13,
    origin = 14,
    asParticles = 15,
    startFrame = 16,
    useFixedStartFrame = 17,
    drawAsDroplet = 18,
    haloColor = 19,
    haloFlag = 20,  // no name
    arrowColor = 21,
    smoothness = 22,
    vortexStyle = 23,
    rotationDir = 24,
    arrowLen = 25,
    vortexThreshold = 26,
    autoAdjustSize = 27,
    showTrajectory = 28,
    trajectoryTransparent = 29,
    numRevolutions = 30,
    numArrows = 31,
    trajectorySteps = 32,
    showArrows = 33,
    appearance = 34,
    arrowPosition = 35,  // no name
    arrowDir = 36,
    arrowLength = 37,  // no name
    r1 = 38,
    r2 = 39,
    lineStart = 40,  // no name
    ptEnd = 41,
    numSamples = 42,
    showSeedline = 43,
    speedLineStyle = 44,
    alphaMin = 45,
    thicknessMin = 46,
    numDroplets = 47,
    growSteps = 48,
    transparentSteps = 49,
};

constexpr int kParamIdCount = 50;

// Object-type codes: bit flags. Bit 0 marks the characteristic curves, the lines integrated from
// the field, which the view recomputes.
enum ObjectType : std::int32_t {
    OT_UNKNOWN = 0,
    OT_CHARACTERISTIC_CURVE = 1,
    OT_VORTEX = 2,
    OT_STREAM_LINE = 5,
    OT_STREAK_LINE = 9,
    OT_PATH_LINE = 17,
    OT_TIME_LINE = 33,
    OT_RECTANGLE = 64,
    OT_TRIANGLE = 128,
    OT_ELLIPSE = 256,
    OT_LINE = 512,
    OT_POINT = 1024,
    OT_BSPLINE = 2048,
    OT_ARROW = 4096,
    OT_POLY_LINE = 8192,
    OT_SPEED_LINE = 16384,
};

inline bool IsCharacteristicCurve(int type) { return (type & OT_CHARACTERISTIC_CURVE) != 0; }

// speedLineStyle: transparency mode in bits 0 to 3, thickness mode in bits 4 to 7.
enum SpeedLineStyle : std::uint32_t {
    SLS_CONSTANT_ALPHA = 0,
    SLS_INCREASING_ALPHA = 1,
    SLS_DECREASING_ALPHA = 3,
    SLS_ALPHA_MASK = 0x0F,
    SLS_CONSTANT_THICKNESS = 0,
    SLS_INCREASING_THICKNESS = 16,
    SLS_DECREASING_THICKNESS = 48,
    SLS_THICKNESS_MASK = 0xF0,
};
