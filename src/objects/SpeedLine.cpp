/*
 * Builds a poly line whose trail style, alpha and lower limits are stored in its parameter bag,
 * from explicit values, from an imported bag, or as a copy of another line.
 */
#include "SpeedLine.h"

namespace {

// The reader always names the type; a bag without one still makes a speed line.
int TypeFromBag(const CDrawingObjectParams& params) {
    const CParamValue* type = params.Find(ParamId::objectType);
    return type != nullptr ? type->AsInt() : OT_SPEED_LINE;
}

Color4 ColorFromBag(const CDrawingObjectParams& params) {
    const CParamValue* color = params.Find(ParamId::color);
    return color != nullptr ? color->AsColor() : Color4{0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

CSpeedLine::CSpeedLine(const Color4& color, float thickness, float alpha)
    : CPolyLine(OT_SPEED_LINE, color, thickness) {
    CDrawingObjectParams& params = Params();
    params.SetUInt(ParamId::speedLineStyle, SLS_DECREASING_ALPHA | SLS_CONSTANT_THICKNESS);
    params.SetFloat(ParamId::alpha, alpha);
    // An alpha of 0.5 gives a minimum of 0.005.
    params.SetFloat(ParamId::alphaMin, alpha * 0.01f);
    params.SetFloat(ParamId::thicknessMin, thickness * 0.01f);
}

// Sets neither the style nor the minima of the constructor above; they come from the base class or
// the bag.
CSpeedLine::CSpeedLine(const CDrawingObjectParams& params)
    : CPolyLine(TypeFromBag(params), ColorFromBag(params), 2.0f) {
    ApplyParams(params);
}

DrawingObjectPtr CSpeedLine::Clone() const {
    auto copy =
        std::make_shared<CSpeedLine>(GetDrawColor(), GetThickness(), Params().GetFloat(ParamId::alpha));
    // Follows construction so that the source's style and minima replace the ones the constructor
    // derived.
    copy->CopyParamsFrom(*this);
    copy->SetPoints(Points());
    return copy;
}
