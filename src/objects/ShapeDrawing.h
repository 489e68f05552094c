#pragma once
// What rectangles, triangles and ellipses share when they draw: the fill modes (solid or outline,
// each optionally hatched or dotted) as a list of passes, a shape pass as plain data (a primitive and
// its vertices), and the draw sequence that hands those passes to OpenGL. Everything but the two
// Draw functions is free of OpenGL, so the geometry and the pass plan are tested without a context.

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "DrawingObject.h"

// The primitives a shape pass is drawn with.
enum class EShapePrimitive { Quads, Triangles, TriangleFan, LineLoop };

// One shape pass: the vertices, in order, of one primitive.
struct ShapePass {
    EShapePrimitive primitive = EShapePrimitive::LineLoop;
    std::vector<Vec2> vertices;
};

// How one pass is drawn: with the shape's solid flag as given, and through the hatch polygon stipple
// or the dotted line stipple.
struct ShapePassState {
    bool solid = false;
    bool polygonStipple = false;
    bool lineStipple = false;
};

// The passes of a shape with the given solid and stipple flags: one plain pass without stippling; a
// hatched fill and then a plain outline in the same colour for a stippled solid shape; a dotted
// outline for a stippled outline.
std::vector<ShapePassState> ShapePassStates(bool solid, bool stippled);

// The corners (left, top), (left, bottom), (right, bottom), (right, top) of the box, turned by
// `degrees` about its centre.
std::array<Vec2, 4> RectangleCorners(const RectF& box, float degrees);

// The shape pass of an ellipse's cached vertex array (EllipseVertices). A solid ellipse is a fan over
// all entries; an outline is a loop through the rim points only, which for an array built solid are
// the entries after the centre without the repeated first rim point. That case arises in the outline
// pass of a hatched solid ellipse, which switches the solid flag off without rebuilding the array. A
// fan over an array built as an outline still covers the rim polygon exactly (it is convex), so an
// ellipse made solid through a bag fills correctly before its next geometry update.
ShapePass EllipseShapePass(const std::vector<Vec2>& vertices, bool builtSolid, bool solid);

// In a figure, what other viewers need to show a stippled shape as the screen does, for the closed
// polygon `outline` the screen draws it through, each element marked class="kelvane-presentation":
// under a hatched solid shape, the polygon filled with the hatch (the polygon stipple as a pattern of
// diagonal bands in the draw colour, a screen pixel a pattern unit, with an id made from the shape's
// own); the shape's element, an outline, is the outline pass drawn over it. For a dotted outline, the
// outline stroked with the dashes of the line stipple; the element, whose stroke is unbroken, is then
// to be hidden, and the result is true. Nothing for a shape drawn without stippling.
bool AppendShapePresentation(std::string& text, CSvgContext& context, const CDrawingObject& shape,
                             std::span<const Vec2> outline);

// Hands one pass to OpenGL (immediate mode); nothing for an empty pass.
void DrawShapePass(const ShapePass& pass);
// The same for vertices held elsewhere, so a caller drawing every frame needs no pass of its own.
void DrawShapePrimitive(EShapePrimitive primitive, std::span<const Vec2> vertices);

// The draw sequence of a filled or outlined shape: line width `thickness` and the draw colour, then
// each pass of ShapePassStates with its stipple enabled, calling `shapePass` with the shape's solid
// flag set as the pass needs (and restored afterwards). Needs a current OpenGL context.
void DrawShapeWithFillModes(CDrawingObject& shape, const std::function<void()>& shapePass);
