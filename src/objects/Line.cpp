/*
 * Keeps a segment's two end points in the parameter bag and draws them as one OpenGL line, with
 * the bounding box taken from them at construction.
 */
#include "Line.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Sorts the coordinates, so the box is upright whichever way the line runs: (5, 1) to (2, 7) gives
// (2, 1, 5, 7).
RectF ExtentOf(Vec2 a, Vec2 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

CLine::CLine(Vec2 start, Vec2 end, const Color4& color)
    : CDrawingObject(OT_LINE, ExtentOf(start, end), color) {
    Params().SetPoint(ParamId::lineStart, start);
    Params().SetPoint(ParamId::ptEnd, end);
}

Vec2 CLine::GetStart() const { return Params().GetPoint(ParamId::lineStart); }
Vec2 CLine::GetEnd() const { return Params().GetPoint(ParamId::ptEnd); }

void CLine::Draw() {
    glLineWidth(GetThickness());
    const Color4 color = GetDrawColor();
    glColor4f(color.r, color.g, color.b, color.a);
    const Vec2 start = GetStart(), end = GetEnd();
    glBegin(GL_LINES);
    glVertex2f(start.x, start.y);
    glVertex2f(end.x, end.y);
    glEnd();
}

DrawingObjectPtr CLine::Clone() const {
    auto copy = std::make_shared<CLine>(GetStart(), GetEnd(), GetDrawColor());
    copy->CopyParamsFrom(*this);
    return copy;
}
