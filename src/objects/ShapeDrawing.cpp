#include "ShapeDrawing.h"

#include <GL/gl.h>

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
