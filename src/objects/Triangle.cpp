/*
 * Draws and saves a triangle derived from its bounding box and rotation. The screen and the
 * presentation shapes use the cached, already turned vertices, so whatever changes the box or the
 * angle must end in UpdateGeometry. The SVG polygon goes the other way: it is written from the
 * unturned box and leaves the turning to its transform attribute.
 */
#include "Triangle.h"

std::array<Vec2, 3> TriangleVertices(const RectF& box, float degrees) {
    // All three corners turn about the box's centre, not the triangle's centroid. A box with left
    // 0, right 4, top 0 and bottom 2 has its centre at (2,1) and, at 0 degrees, the vertices
    // (0,1), (4,0) and (4,2).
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
    // The pass is built inside the callback, so each call sees the solid flag as it stands at that
    // moment.
    DrawShapeWithFillModes(*this, [this] { DrawShapePass(GetShapePass()); });
}

void CTriangle::WriteSvgElement(std::string& text, CSvgContext& context) {
    const char* const indent = "\t\t\t\t\t";
    const RectF box = GetBoundingBox();
    const double x0 = box.left, x1 = box.right, y0 = box.top, y1 = box.bottom;
    const double apexY = (box.bottom - box.top) / 2.0f + box.top;
    const double cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    // Must come before the polygon is opened, because it appends elements of its own. When it
    // returns true, the polygon stays in the file with opacity 0, keeping its data without showing
    // a second shape.
    const bool hidden = context.Presentation() && WriteSvgPresentation(text, context);
    text += "<polygon\n";
    AppendFormat(text, "%sobjectType=\"%d\"\n", indent, GetType());
    text += indent;
    text += "style=" + GetSvgStyleText(context.Scale()) + "\n";
    if (hidden) {
        text += indent;
        text += "opacity=\"0\"\n";
    }
    // Using vertices_ here would apply the rotation twice, once in the points and once in the
    // transform.
    AppendFormat(text, "%spoints=\"%f,%f %f,%f %f,%f\"\n", indent, x0, apexY, x1, y0, x1, y1);
    AppendFormat(text, "%stransform=\"rotate(%f,%f,%f)\"\n", indent, static_cast<double>(GetRotation()), cx, cy);
    AppendFormat(text, "%shatched=\"%d\"\n", indent, Params().GetBool(ParamId::drawStippled) ? 1 : 0);
    AppendFormat(text, "%sIsSolid=\"%d\"\n", indent, IsSolid() ? 1 : 0);
    // A shape the import made someone's child is written under that parent, and names it.
    if (GetParent() != nullptr) AppendSvgAttribute(text, indent, "parent", context.IdOf(GetParent()));
    AppendSvgAttribute(text, indent, "id", context.IdOf(this));
    text += indent;
    text += "/>\n";
    // The polygon is already closed, so children follow it instead of nesting inside it.
    WriteSvgChildren(text, context);
}

bool CTriangle::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    return AppendShapePresentation(text, context, *this, vertices_);
}

DrawingObjectPtr CTriangle::Clone() const {
    auto copy = std::make_shared<CTriangle>(GetBoundingBox(), GetDrawColor());
    copy->CopyParamsFrom(*this);
    return copy;
}
