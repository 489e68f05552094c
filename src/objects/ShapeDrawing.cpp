#include "ShapeDrawing.h"

#include <GL/gl.h>

#include <algorithm>

std::vector<ShapePassState> ShapePassStates(bool solid, bool stippled) {
    if (!stippled) return {ShapePassState{solid, false, false}};
    if (solid) return {ShapePassState{true, true, false}, ShapePassState{false, false, false}};
    return {ShapePassState{false, false, true}};
}

std::array<Vec2, 4> RectangleCorners(const RectF& box, float degrees) {
    const Vec2 c{(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f};
    return {RotateAbout({box.left, box.top}, c, degrees), RotateAbout({box.left, box.bottom}, c, degrees),
            RotateAbout({box.right, box.bottom}, c, degrees), RotateAbout({box.right, box.top}, c, degrees)};
}

ShapePass EllipseShapePass(const std::vector<Vec2>& vertices, bool builtSolid, bool solid) {
    if (solid) return {EShapePrimitive::TriangleFan, vertices};
    ShapePass pass{EShapePrimitive::LineLoop, {}};
    if (!builtSolid) {
        pass.vertices = vertices;
    } else if (vertices.size() > 2) {
        // Skip the centre in front and the closing repeat of the first rim point at the end.
        pass.vertices.assign(vertices.begin() + 1, vertices.end() - 1);
    }
    return pass;
}

namespace {

// Lengths that scale with the domain, in the shortest exact form: a micrometre-sized domain has
// pixels far below the sixth decimal.
void AppendLength(std::string& text, double value) { AppendFormat(text, "%.9g", value); }

void AppendOpacity(std::string& text, const char* name, float alpha) {
    if (alpha < 1.0f) AppendFormat(text, " %s=\"%f\"", name, static_cast<double>(std::max(alpha, 0.0f)));
}

}  // namespace

bool AppendShapePresentation(std::string& text, CSvgContext& context, const CDrawingObject& shape,
                             std::span<const Vec2> outline) {
    if (!shape.Params().GetBool(ParamId::drawStippled) || outline.size() < 3) return false;
    const double pixel = 1.0 / static_cast<double>(context.Scale());
    const Color4 color = shape.GetDrawColor();
    const std::string colour = CParamValue::Colour(color).Text();
    if (!shape.IsSolid()) {
        // kDotStipplePattern 0xAAAA with a factor of 1: from the loop's start, one pixel off, one on.
        text += "<polygon class=\"kelvane-presentation\" fill=\"none\" stroke=\"" + colour + "\"";
        AppendOpacity(text, "stroke-opacity", color.a);
        text += " stroke-width=\"";
        AppendLength(text, static_cast<double>(shape.GetThickness()) * pixel);
        text += "\" stroke-dasharray=\"";
        AppendLength(text, pixel);
        text += ' ';
        AppendLength(text, pixel);
        text += "\" stroke-dashoffset=\"";
        AppendLength(text, pixel);
        text += "\" points=\"";
        AppendSvgPointList(text, outline);
        text += "\"/>\n";
        return true;
    }
    // HatchStipplePattern lights, in rows 2k and 2k + 1 from the bottom, column 7 - k of every eight:
    // a band one pixel wide whose centre runs x = 8 - y / 2 through a tile of 8 x 16 pixels, here
    // with its copies one tile to either side so that it continues across the tile's edges. The
    // domain's y points up, as the window's rows count.
    const std::string id = "kelvane-hatch-" + context.IdOf(&shape);
    text += "<g class=\"kelvane-presentation\">\n<defs><pattern id=\"" + id +
            "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"8\" height=\"16\" patternTransform=\"scale(";
    AppendLength(text, pixel);
    text += ")\"><path fill=\"" + colour + "\"";
    AppendOpacity(text, "fill-opacity", color.a);
    text += " stroke=\"none\" d=\"M-0.5,0H0.5L-7.5,16H-8.5Z M7.5,0H8.5L0.5,16H-0.5Z M15.5,0H16.5L8.5,16H7.5Z\"/>"
            "</pattern></defs>\n";
    text += "<polygon fill=\"url(#" + id + ")\" stroke=\"none\" points=\"";
    AppendSvgPointList(text, outline);
    text += "\"/>\n</g>\n";
    return false;
}

namespace {

GLenum GlPrimitive(EShapePrimitive primitive) {
    switch (primitive) {
        case EShapePrimitive::Quads: return GL_QUADS;
        case EShapePrimitive::Triangles: return GL_TRIANGLES;
        case EShapePrimitive::TriangleFan: return GL_TRIANGLE_FAN;
        case EShapePrimitive::LineLoop: break;
    }
    return GL_LINE_LOOP;
}

}  // namespace

void DrawShapePass(const ShapePass& pass) { DrawShapePrimitive(pass.primitive, pass.vertices); }

void DrawShapePrimitive(EShapePrimitive primitive, std::span<const Vec2> vertices) {
    if (vertices.empty()) return;
    glBegin(GlPrimitive(primitive));
    for (const Vec2& v : vertices) glVertex2f(v.x, v.y);
    glEnd();
}

void DrawShapeWithFillModes(CDrawingObject& shape, const std::function<void()>& shapePass) {
    glLineWidth(shape.GetThickness());
    const Color4 color = shape.GetDrawColor();
    glColor4f(color.r, color.g, color.b, color.a);
    const bool solid = shape.IsSolid();
    for (const ShapePassState& pass : ShapePassStates(solid, shape.Params().GetBool(ParamId::drawStippled))) {
        if (pass.polygonStipple) {
            glPolygonStipple(HatchStipplePattern());
            glEnable(GL_POLYGON_STIPPLE);
        }
        if (pass.lineStipple) {
            glLineStipple(1, kDotStipplePattern);
            glEnable(GL_LINE_STIPPLE);
        }
        // The shape pass reads the solid flag to choose its primitive; the object keeps its own.
        if (pass.solid != solid) shape.SetSolid(pass.solid);
        shapePass();
        if (pass.solid != solid) shape.SetSolid(solid);
        if (pass.polygonStipple) glDisable(GL_POLYGON_STIPPLE);
        if (pass.lineStipple) glDisable(GL_LINE_STIPPLE);
    }
}
