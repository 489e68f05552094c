/*
 * Turns a base point, a direction and a length into a four-point arrow head, then draws it with
 * OpenGL or writes it as an SVG polygon. ArrowHeadPoints computes the shape afresh for each draw
 * or write, so a moved base or a changed parameter needs no update step. When it returns false,
 * Draw and WriteSvgElement put out nothing. The other free functions write a head from an outline
 * the caller already holds.
 */
#include "Arrow.h"

#include <GL/gl.h>

#include <cmath>

namespace {

bool IsFinite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

bool ArrowHeadPoints(Vec2 base, Vec2 direction, float length, ArrowOutline* points) {
    // A non-finite base or length would give NaN points just as a bad direction would.
    if (!IsFinite(direction) || !IsFinite(base) || !std::isfinite(length)) return false;
    // hypot does not overflow for large finite components, so u stays finite.
    const float norm = std::hypot(direction.x, direction.y);
    if (!(norm > 0.0f)) return false;
    // Base (0, 0), direction (2, 0) and length 12 give u = (1, 0), n = (0, 1) and side 4, hence
    // the points (-3, 0), (0, 4), (-12, 0), (0, -4). Only the direction's angle counts, not its
    // size.
    const Vec2 u{direction.x / norm, direction.y / norm};
    const Vec2 n{-u.y, u.x};
    const float side = length / 3.0f;
    *points = {Vec2{base.x - 0.25f * length * u.x, base.y - 0.25f * length * u.y},
               Vec2{base.x + side * n.x, base.y + side * n.y},
               Vec2{base.x - length * u.x, base.y - length * u.y},
               Vec2{base.x - side * n.x, base.y - side * n.y}};
    return true;
}

CArrow::CArrow(Vec2 base, Vec2 direction, float length, const Color4& color)
    : CDrawingObject(OT_ARROW, RectF{}, color), base_(base), direction_(direction), length_(length) {
    SetSolid(true);
}

void CArrow::Draw() {
    std::array<Vec2, 4> points;
    if (!ArrowHeadPoints(base_, direction_, length_, &points)) return;
    const Color4 color = GetDrawColor();
    glColor4f(color.r, color.g, color.b, color.a);
    glBegin(GL_TRIANGLE_FAN);
    // The outline is concave at the notch. Being first, the notch is the hub of the fan, so the
    // two triangles stay inside the shape.
    for (const Vec2& p : points) glVertex2f(p.x, p.y);
    glEnd();
}

void CArrow::Translate(float dx, float dy) {
    CDrawingObject::Translate(dx, dy);
    base_.x += dx;
    base_.y += dy;
}

DrawingObjectPtr CArrow::Clone() const {
    // Base, direction and length are not in the bag, so they pass through the constructor.
    // CopyParamsFrom then replaces the colour given here, which is the selection colour if the
    // source is selected.
    auto copy = std::make_shared<CArrow>(base_, direction_, length_, GetDrawColor());
    copy->CopyParamsFrom(*this);
    return copy;
}

void AppendArrowHeadElement(std::string& text, CSvgContext&, const std::string& style, Vec2 base, Vec2 direction,
                            float length, const std::string& id) {
    ArrowOutline points;
    if (!ArrowHeadPoints(base, direction, length, &points)) return;
    AppendArrowHeadElement(text, style, length, id, points);
}

void AppendArrowHeadElement(std::string& text, const std::string& style, float length, const std::string& id,
                            const ArrowOutline& outline, bool hidden) {
    text += "<polygon\n\t\t\t\t\tobjectType=\"4096\"\n\t\t\t\t\tstyle=";
    // The style must bring its own double quotes, as GetSvgStyleText returns it.
    text += style;
    if (hidden) text += "\n\t\t\t\t\topacity=\"0\"";
    text += "\n\t\t\t\t\tarrowLen=\"";
    AppendFixed(text, static_cast<double>(length));
    text += "\"\n\t\t\t\t\tid=\"";
    text += id;
    text += "\"\n\t\t\t\t\tpoints=\"";
    AppendSvgPointList(text, outline);
    text += "\"\n/>\n";
}

void AppendPresentationArrowHead(std::string& text, const std::string& style, const ArrowOutline& outline) {
    text += "<polygon class=\"kelvane-presentation\" style=";
    text += style;
    text += " points=\"";
    AppendSvgPointList(text, outline);
    text += "\"/>\n";
}

const std::vector<ArrowOutline>& SavedOrComputedOutlines(const std::vector<ArrowOutline>& saved,
                                                         const std::vector<ArrowOutline>& computed) {
    // The choice is all or nothing: one head that does not match discards every saved outline. The
    // result refers to one of the arguments, so both must outlive its use.
    if (saved.size() != computed.size()) return computed;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (!IsSavedPointListOf(saved[i], computed[i])) return computed;
    return saved;
}

void CArrow::WriteSvgElement(std::string& text, CSvgContext& context) {
    ArrowOutline points;
    if (!ArrowHeadPoints(base_, direction_, length_, &points)) return;
    AppendArrowHeadElement(text, context, GetSvgStyleText(context.Scale()), base_, direction_, length_,
                           context.IdOf(this));
}

bool CArrow::SetParam(ParamId id, const CParamValue& value) {
    if (CDrawingObject::SetParam(id, value)) return true;
    switch (id) {
        case ParamId::arrowPosition: base_ = value.AsPoint(); return true;
        case ParamId::arrowDir: direction_ = value.AsVector(); return true;
        case ParamId::arrowLength: length_ = value.AsFloat(); return true;
        default: return false;
    }
}
