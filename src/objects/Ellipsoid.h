#pragma once
// An ellipse inscribed in the bounding box (semi-axes width / 2 and height / 2), turned by rotAngle
// about the centre; also the base of the vortex symbol and the disc of droplet chains. It caches a
// vertex array of up to 72 points: solid, the centre, 70 rim points and the first rim point again
// (a triangle fan); outline, the 70 rim points (a line loop).

#include <vector>

#include "DrawingObject.h"

// Rim point i (angle i * 2 pi / 70) of an ellipse of half-axes rx, ry turned by `degrees` about c.
Vec2 EllipseRimPoint(Vec2 c, float rx, float ry, float degrees, int i);
// The vertex array as described above.
std::vector<Vec2> EllipseVertices(Vec2 c, float rx, float ry, float degrees, bool solid);

class CEllipsoid : public CDrawingObject {
public:
    CEllipsoid(Vec2 center, float rx, float ry, const Color4& color, bool solid);

    // Rebuilds the vertex array.
    void UpdateGeometry() override;
    // Adds r1 = width / 2 and r2 = height / 2.
    void FillParams(CDrawingObjectParams& params) const override;
    void Draw() override;
    DrawingObjectPtr Clone() const override;
    // r1 and r2 set width or height to twice the value, then the geometry update.
    bool SetParam(ParamId id, const CParamValue& value) override;
    virtual void ReleaseVertexArray();
    // An ellipse element: centre, radii, rotation, hatching and solid flag; no parameters, no
    // parent, no children.
    void WriteSvgElement(std::string& text, CSvgContext& context) override;
    // In a figure, the hatch under a hatched solid shape, or the dotted outline of a dotted one
    // (AppendShapePresentation), written before the element.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;

    // width := 2 r (or height), then the geometry update.
    void SetRadiusX(float r);
    void SetRadiusY(float r);

    const std::vector<Vec2>& GetVertices() const { return vertices_; }
    // Whether the cached array was built for a solid ellipse (it starts with the centre).
    bool VerticesBuiltSolid() const { return builtSolid_; }

protected:
    // As the base of a vortex: the given type code (2).
    CEllipsoid(int type, Vec2 center, float rx, float ry, const Color4& color, bool solid);
    // The shape pass: triangle fan for a solid array, otherwise a line loop through the rim points.
    void DrawShape() const;

private:
    std::vector<Vec2> vertices_;
    bool builtSolid_ = false;
};
