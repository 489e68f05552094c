#pragma once
// A rectangle placed with the rectangle tool: its bounding box turned by rotAngle about the box's
// centre, filled or outlined, each optionally hatched or dotted. It keeps no state beyond the bag.

#include "DrawingObject.h"
#include "ShapeDrawing.h"

class CRectangle : public CDrawingObject {
public:
    CRectangle(const RectF& box, const Color4& color, bool solid);

    // The shape pass as it is drawn now: one quad when solid, otherwise a closed loop.
    ShapePass GetShapePass() const;
    void Draw() override;
    // From the bounding box, draw colour and solid flag, then every parameter copied.
    DrawingObjectPtr Clone() const override;
    // A rect element: the normalised box, rotation about its centre, hatching and solid flag; no
    // parameters, no parent, no children.
    void WriteSvgElement(std::string& text, CSvgContext& context) override;
    // In a figure, the hatch under a hatched solid shape, or the dotted outline of a dotted one
    // (AppendShapePresentation), written before the element.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;
};
