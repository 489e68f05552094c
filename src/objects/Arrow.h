#pragma once
// An arrow head, owned by lines and vortices. Its base point T (the middle of the back edge),
// direction V and length L live in the object, not in the bag; the tip lies at distance L from T
// against V.

#include <array>
#include <string>
#include <vector>

#include "DrawingObject.h"

// The outline of a head, in the order ArrowHeadPoints gives it.
using ArrowOutline = std::array<Vec2, 4>;

// The four points of the head: the notch T - L/4 u, the back corners T +- L/3 n and the tip T - L u,
// with u = V / |V| and n = (-u.y, u.x). False (and no points) for a zero or non-finite direction:
// such a head has no shape and is not drawn.
bool ArrowHeadPoints(Vec2 base, Vec2 direction, float length, ArrowOutline* points);

class CSvgContext;

// The SVG element of an arrow head (a polygon through its four points) with the given style text;
// nothing for a head without a shape. Lines write their heads with it straight from the geometry.
void AppendArrowHeadElement(std::string& text, CSvgContext& context, const std::string& style, Vec2 base,
                            Vec2 direction, float length, const std::string& id);
// The same element through the given outline (a head's points as a file stated them); `hidden` adds
// opacity="0" (a figure keeps a head the screen does not draw, so that the file still opens whole).
void AppendArrowHeadElement(std::string& text, const std::string& style, float length, const std::string& id,
                            const ArrowOutline& outline, bool hidden = false);
// In a figure, a copy of a head's look (the outline in the given style) marked
// class="kelvane-presentation", for a head that must lie over what was written after its element.
void AppendPresentationArrowHead(std::string& text, const std::string& style, const ArrowOutline& outline);
// The outlines of heads as a file states them: `saved` when it holds as many heads as `computed`,
// each the saved form of its computed outline (IsSavedPointOf); otherwise `computed`.
const std::vector<ArrowOutline>& SavedOrComputedOutlines(const std::vector<ArrowOutline>& saved,
                                                         const std::vector<ArrowOutline>& computed);

class CArrow : public CDrawingObject {
public:
    CArrow(Vec2 base, Vec2 direction, float length, const Color4& color);

    // Triangle fan notch, corner, tip, corner in the draw colour.
    void Draw() override;
    void Translate(float dx, float dy) override;
    DrawingObjectPtr Clone() const override;
    // Arrow position (point kind), arrowDir (vector kind only), arrow length (as float).
    bool SetParam(ParamId id, const CParamValue& value) override;
    // A polygon of the four head points, written as part of its line or vortex (no parent); a head
    // without a shape is not drawn and not written.
    void WriteSvgElement(std::string& text, CSvgContext& context) override;

    Vec2 GetBase() const { return base_; }
    Vec2 GetDirection() const { return direction_; }
    float GetLength() const { return length_; }

private:
    Vec2 base_;
    Vec2 direction_;
    float length_;
};
