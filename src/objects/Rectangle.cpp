#include "Rectangle.h"

CRectangle::CRectangle(const RectF& box, const Color4& color, bool solid)
    : CDrawingObject(OT_RECTANGLE, box, color) {
    SetSolid(solid);
}

ShapePass CRectangle::GetShapePass() const {
    const std::array<Vec2, 4> corners = RectangleCorners(GetBoundingBox(), GetRotation());
    return {IsSolid() ? EShapePrimitive::Quads : EShapePrimitive::LineLoop, {corners.begin(), corners.end()}};
}

void CRectangle::Draw() {
    DrawShapeWithFillModes(*this, [this] { DrawShapePass(GetShapePass()); });
}

DrawingObjectPtr CRectangle::Clone() const {
    auto copy = std::make_shared<CRectangle>(GetBoundingBox(), GetDrawColor(), IsSolid());
    copy->CopyParamsFrom(*this);
    return copy;
}
