/*
 * Keeps an ellipse as centre, width, height and rotation, with a polygon of its rim cached beside
 * them. A new r1 or r2 is stored as a width or height, and UpdateGeometry then rebuilds the cache,
 * from which DrawShape draws. The SVG methods work from the parameters and the box instead, so
 * they still give the full shape after ReleaseVertexArray.
 */
#include "Ellipsoid.h"

#include <cmath>

#include "ShapeDrawing.h"

namespace {

// 2 pi / 70: the rim is a polygon of 70 points.
constexpr float kRimStep = 0.08975979f;
constexpr int kRimPoints = 70;

RectF BoxAround(Vec2 c, float rx, float ry) { return {c.x - rx, c.y - ry, c.x + rx, c.y + ry}; }

}  // namespace

// Unrotated, i = 0 is the point (c.x + rx, c.y). The turn about c comes after the stretch, so rx
// and ry stay the half-axes along the ellipse's own directions.
Vec2 EllipseRimPoint(Vec2 c, float rx, float ry, float degrees, int i) {
    const float t = kRimStep * static_cast<float>(i);
    return RotateAbout({c.x + rx * std::cos(t), c.y + ry * std::sin(t)}, c, degrees);
}

std::vector<Vec2> EllipseVertices(Vec2 c, float rx, float ry, float degrees, bool solid) {
    std::vector<Vec2> vertices;
    if (solid) {
        // The centre, 70 rim points and the closing point make 72. The rim starts at i = 1, so
        // vertices[1] is a rim point, and its copy at the end closes the fan exactly, with no
        // rounding gap.
        vertices.reserve(kRimPoints + 2);
        vertices.push_back(c);
        for (int i = 1; i <= kRimPoints; ++i) vertices.push_back(EllipseRimPoint(c, rx, ry, degrees, i));
        vertices.push_back(vertices[1]);  // closes the fan
    } else {
        vertices.reserve(kRimPoints);
        for (int i = 0; i < kRimPoints; ++i) vertices.push_back(EllipseRimPoint(c, rx, ry, degrees, i));
    }
    return vertices;
}

CEllipsoid::CEllipsoid(Vec2 center, float rx, float ry, const Color4& color, bool solid)
    : CEllipsoid(OT_ELLIPSE, center, rx, ry, color, solid) {}

CEllipsoid::CEllipsoid(int type, Vec2 center, float rx, float ry, const Color4& color, bool solid)
    : CDrawingObject(type, BoxAround(center, rx, ry), color) {
    // The solid flag has to be stored before the build, because UpdateGeometry reads it to choose
    // the array's layout.
    SetSolid(solid);
    // The base constructor's geometry update reached only the base.
    CEllipsoid::UpdateGeometry();
}

void CEllipsoid::UpdateGeometry() {
    const bool solid = IsSolid();
    vertices_ = EllipseVertices(GetCenter(), Params().GetFloat(ParamId::width) / 2.0f,
                                Params().GetFloat(ParamId::height) / 2.0f, GetRotation(), solid);
    // Records the layout the array was built with, apart from the current solid flag, since
    // DrawShape hands both to the shape pass.
    builtSolid_ = solid;
}

void CEllipsoid::FillParams(CDrawingObjectParams& params) const {
    CDrawingObject::FillParams(params);
    params.SetFloat(ParamId::r1, Params().GetFloat(ParamId::width) / 2.0f);
    params.SetFloat(ParamId::r2, Params().GetFloat(ParamId::height) / 2.0f);
}

void CEllipsoid::Draw() {
    DrawShapeWithFillModes(*this, [this] { DrawShape(); });
}

void CEllipsoid::DrawShape() const { DrawShapePass(EllipseShapePass(vertices_, builtSolid_, IsSolid())); }

DrawingObjectPtr CEllipsoid::Clone() const {
    const RectF box = GetBoundingBox();
    // A box of (2, 4, 10, 8) gives the centre (6, 6) and half-axes 4 and 2.
    const Vec2 centre{(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f};
    const float rx = (box.right - box.left) / 2.0f, ry = (box.bottom - box.top) / 2.0f;
    auto copy = std::make_shared<CEllipsoid>(centre, rx, ry, GetDrawColor(), IsSolid());
    // r1 and r2 in the copied bag rebuild the copy's array from the copied values.
    copy->CopyParamsFrom(*this);
    return copy;
}

bool CEllipsoid::SetParam(ParamId id, const CParamValue& value) {
    // The base gets the first look, so r1 and r2 reach the switch only when it declines them.
    if (CDrawingObject::SetParam(id, value)) return true;
    switch (id) {
        case ParamId::r1: SetRadiusX(value.AsFloat()); return true;
        case ParamId::r2: SetRadiusY(value.AsFloat()); return true;
        default: return false;
    }
}

void CEllipsoid::WriteSvgElement(std::string& text, CSvgContext& context) {
    const char* const indent = "\t\t\t\t\t";
    const RectF box = GetBoundingBox();
    const double cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    // A box dragged out backwards stores a negative width; a negative radius is an error in SVG
    // (viewers draw nothing), and the ellipse with the positive one is the same shape.
    const double rx = std::fabs(Params().GetFloat(ParamId::width)) / 2.0f;
    const double ry = std::fabs(Params().GetFloat(ParamId::height)) / 2.0f;
    // The presentation must precede the element, since SVG paints in document order. A true result
    // hides the element with opacity 0, yet its attributes are still written in full.
    const bool hidden = context.Presentation() && WriteSvgPresentation(text, context);
    text += "<ellipse\n";
    AppendFormat(text, "%sobjectType=\"%d\"\n", indent, GetType());
    text += indent;
    text += "style=" + GetSvgStyleText(context.Scale()) + "\n";
    if (hidden) {
        text += indent;
        text += "opacity=\"0\"\n";
    }
    AppendFormat(text, "%scx=\"%f\"\n%scy=\"%f\"\n", indent, cx, indent, cy);
    AppendFormat(text, "%srx=\"%f\"\n%sry=\"%f\"\n", indent, rx, indent, ry);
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

bool CEllipsoid::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    // The rim the screen draws, built afresh: the cached array may have been released.
    const std::vector<Vec2> rim = EllipseVertices(GetCenter(), Params().GetFloat(ParamId::width) / 2.0f,
                                                  Params().GetFloat(ParamId::height) / 2.0f, GetRotation(), false);
    return AppendShapePresentation(text, context, *this, rim);
}

void CEllipsoid::ReleaseVertexArray() {
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back. The array stays
    // empty until the next UpdateGeometry.
    vertices_.clear();
    vertices_.shrink_to_fit();
}

void CEllipsoid::SetRadiusX(float r) {
    // Radius 4 stores width 8, and FillParams halves it again to report r1 = 4.
    Params().SetFloat(ParamId::width, 2.0f * r);
    UpdateGeometry();
}

void CEllipsoid::SetRadiusY(float r) {
    Params().SetFloat(ParamId::height, 2.0f * r);
    UpdateGeometry();
}
