#include "Triangle.h"

std::array<Vec2, 3> TriangleVertices(const RectF& box, float degrees) {
    const Vec2 c{(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f};
    return {RotateAbout({box.left, (box.top + box.bottom) / 2.0f}, c, degrees),
            RotateAbout({box.right, box.top}, c, degrees), RotateAbout({box.right, box.bottom}, c, degrees)};
}

CTriangle::CTriangle(const RectF& box, const Color4& color) : CDrawingObject(OT_TRIANGLE, box, color) {
    SetSolid(true);
    // The base constructor's geometry update reached only the base.
    CTriangle::UpdateGeometry();
}

void CTriangle::UpdateGeometry() { vertices_ = TriangleVertices(GetBoundingBox(), GetRotation()); }

void CTriangle::FillParams(CDrawingObjectParams& params) const {
    CDrawingObject::FillParams(params);
    const RectF box = GetBoundingBox();
    params.SetFloat(ParamId::width, box.right - box.left);
    params.SetFloat(ParamId::height, box.bottom - box.top);
    params.SetPoint(ParamId::center, {(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f});
}

void CTriangle::AfterParamsApplied() { UpdateGeometry(); }

ShapePass CTriangle::GetShapePass() const {
    return {IsSolid() ? EShapePrimitive::Triangles : EShapePrimitive::LineLoop,
            {vertices_.begin(), vertices_.end()}};
}

void CTriangle::Draw() {
    DrawShapeWithFillModes(*this, [this] { DrawShapePass(GetShapePass()); });
}

DrawingObjectPtr CTriangle::Clone() const {
    auto copy = std::make_shared<CTriangle>(GetBoundingBox(), GetDrawColor());
    copy->CopyParamsFrom(*this);
    return copy;
}
