#pragma once
// A straight segment from the line start (id 40) to ptEnd, both kept in the bag; the render view
// draws iso-contour segments with it. Its bounding box is the extent of the two points. Translate is
// the base one: it moves the centre of the box, not the segment. Its SVG element is the base's
// poly-line element with no content (the line start has no attribute name; ptEnd is written).

#include "DrawingObject.h"

class CLine : public CDrawingObject {
public:
    CLine(Vec2 start, Vec2 end, const Color4& color);

    Vec2 GetStart() const;
    Vec2 GetEnd() const;
    // One segment, line width thickness, in the draw colour.
    void Draw() override;
    // From the line start, ptEnd and draw colour, then every parameter copied.
    DrawingObjectPtr Clone() const override;
};
