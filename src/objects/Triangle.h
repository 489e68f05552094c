#pragma once
// A triangle placed with the triangle tool: apex at the middle of the bounding box's left edge, base
// on its right edge, turned by rotAngle about the box's centre, filled or outlined, each optionally
// hatched or dotted. The three vertices are cached and follow every change of box, rotation or
// parameters (the geometry update).

#include <array>

#include "DrawingObject.h"
#include "ShapeDrawing.h"

// (left, (top + bottom) / 2), (right, top), (right, bottom), turned by `degrees` about the box's centre.
std::array<Vec2, 3> TriangleVertices(const RectF& box, float degrees);

class CTriangle : public CDrawingObject {
public:
    // Solid, with the vertices computed from the box.
    CTriangle(const RectF& box, const Color4& color);

    // Recomputes the vertices. The base's set bounding box, set rotation and translate end in it.
    void UpdateGeometry() override;
    // Every value, with width, height and center taken from the (normalised) bounding box.
    void FillParams(CDrawingObjectParams& params) const override;
    // The geometry update, so that a box or rotation sent in a bag moves the vertices.
    void AfterParamsApplied() override;
    // The shape pass as it is drawn now: one triangle when solid, otherwise a closed loop.
    ShapePass GetShapePass() const;
    void Draw() override;
    // From the bounding box and draw colour, then every parameter copied.
    DrawingObjectPtr Clone() const override;
    // A polygon of the unturned vertices of the normalised box with the rotation as a transform,
    // hatching and solid flag; no parameters, no parent, no children.
    void WriteSvgElement(std::string& text, CSvgContext& context) override;
    // In a figure, the hatch under a hatched solid shape, or the dotted outline of a dotted one
    // (AppendShapePresentation), written before the element.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;

    const std::array<Vec2, 3>& GetVertices() const { return vertices_; }

private:
    std::array<Vec2, 3> vertices_{};
};
