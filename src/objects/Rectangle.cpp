/*
 * Draws a rectangle and writes it as SVG, deriving everything from the box, angle and flags held
 * by the base class. Screen passes and figure extras both take their turned corners from
 * RectangleCorners, so they share one outline, while the rect element keeps the unturned box and
 * carries the angle in its transform.
 */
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
    // The pass is built inside the lambda because DrawShapeWithFillModes switches the solid flag
    // between calls: a hatched solid rectangle gives Quads first, then LineLoop for its outline.
    DrawShapeWithFillModes(*this, [this] { DrawShapePass(GetShapePass()); });
}

void CRectangle::WriteSvgElement(std::string& text, CSvgContext& context) {
    const char* const indent = "\t\t\t\t  ";
    const RectF box = GetBoundingBox();
    const double cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    // Must run before the rect is opened, since it appends whole elements to the same text. Only a
    // dotted outline returns true and hides the rect.
    const bool hidden = context.Presentation() && WriteSvgPresentation(text, context);
    text += "<rect\n";
    AppendFormat(text, "%sobjectType=\"%d\"\n", indent, GetType());
    text += indent;
    text += "style=" + GetSvgStyleText(context.Scale()) + "\n";
    if (hidden) {
        text += indent;
        text += "opacity=\"0\"\n";
    }
    AppendFormat(text, "%sx=\"%f\"\n%sy=\"%f\"\n", indent, static_cast<double>(box.left), indent,
                 static_cast<double>(box.top));
    AppendFormat(text, "%swidth=\"%f\"\n%sheight=\"%f\"\n", indent, static_cast<double>(box.right - box.left),
                 indent, static_cast<double>(box.bottom - box.top));
    // A box from (0,0) to (4,2) turned by 30 gives rotate(30,2,1).
    AppendFormat(text, "%stransform=\"rotate(%f,%f,%f)\"\n", indent, static_cast<double>(GetRotation()), cx, cy);
    AppendFormat(text, "%shatched=\"%d\"\n", indent, Params().GetBool(ParamId::drawStippled) ? 1 : 0);
    AppendFormat(text, "%sIsSolid=\"%d\"\n", indent, IsSolid() ? 1 : 0);
    // A shape the import made someone's child is written under that parent, and names it.
    if (GetParent() != nullptr) AppendSvgAttribute(text, indent, "parent", context.IdOf(GetParent()));
    AppendSvgAttribute(text, indent, "id", context.IdOf(this));
    text += indent;
    text += "/>\n";
    WriteSvgChildren(text, context);
}

bool CRectangle::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    const std::array<Vec2, 4> corners = RectangleCorners(GetBoundingBox(), GetRotation());
    return AppendShapePresentation(text, context, *this, corners);
}

DrawingObjectPtr CRectangle::Clone() const {
    auto copy = std::make_shared<CRectangle>(GetBoundingBox(), GetDrawColor(), IsSolid());
    copy->CopyParamsFrom(*this);
    return copy;
}
