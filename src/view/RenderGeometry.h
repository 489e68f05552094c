#pragma once
// The arithmetic of the render view, free of OpenGL and of the view itself: where the field's
// viewport sits in the window (fit), which part of the domain it shows (projection), how a window
// pixel maps to the domain and back, and the domain position of every viewport pixel. The view
// keeps the state; these functions only compute, so they are tested without a context.

#include <vector>

#include "Geometry.h"

// Room kept for the axis strips: the left strip and the bottom strip are 30 pixels wide; the fit
// rule subtracts 60 across and 45 down when the strips are shown.
constexpr int kAxisStripSize = 30;
constexpr int kAxisMarginX = 60;
constexpr int kAxisMarginY = 45;

// The pixel rectangle of the window in which the field is drawn (y upwards from the bottom edge).
struct ViewportPx {
    int width = 0;
    int height = 0;
    int left = 0;
    int bottom = 0;
};
inline bool operator==(const ViewportPx& a, const ViewportPx& b) {
    return a.width == b.width && a.height == b.height && a.left == b.left && a.bottom == b.bottom;
}

// What the fit rule reads.
struct FitInput {
    int clientWidth = 0;
    int clientHeight = 0;
    DomainRect domain{};
    float zoom = 1.0f;
    bool showAxes = true;
};

// The viewport for the client area. At zoom 1 a wide domain (wider than high) fills the width, less
// 60 with the strips, unless its height would pass H - 45; a tall or square one fills the height,
// less 45 with the strips, unless its width would pass W - 30. The other side follows from the
// domain's aspect, so a unit is as many pixels across as up; a side that would pass its limit takes
// the limit and the first side shrinks instead. A zoom magnifies that picture, and the viewport is
// the part of it that fits the same limits. A wide domain sits at the left margin, centred up and
// down; a tall or square one at the bottom margin, centred across. The 30-pixel offset of the
// strips applies only while they are shown. A window smaller than the margins gives an empty (zero)
// extent rather than a negative one.
ViewportPx FitViewportRect(const FitInput& in);

// What the projection update reads.
struct ProjectionInput {
    DomainRect domain{};
    DomainRect visible{};  // the region shown so far
    Vec2 zoomCentre{-1.0f, -1.0f};
    bool useZoomCentre = false;
    float zoom = 1.0f;
    int clientWidth = 0;
    int clientHeight = 0;
    bool showAxes = true;
    ViewportPx viewport{};
};

// The visible region after a zoom or a refit: along an axis whose zoomed pixel extent (the whole
// domain magnified as the fit does) reaches the viewport, a window of the domain around the centre (the
// zoom centre when it is used and lies in the domain, else the centre of the old region), shifted
// back inside the domain; at zoom 1 the whole domain along that axis. Along the other axis the old
// extent stays. The zoomed extent is the fit's, so a unit stays as many pixels across as up.
DomainRect UpdatedVisibleRegion(const ProjectionInput& in);

// True when the box has a non-zero width and height and xmin <= x <= xmax, ymin < y <= ymax.
bool PointInDomainBox(const DomainRect& box, Vec2 p);

// A client-area point (y downwards from the top edge) in domain coordinates; the viewport's first
// and last pixel map to the visible region's edges.
Vec2 WindowToDomainPoint(float mx, float my, int clientHeight, const ViewportPx& viewport,
                         const DomainRect& visible);

// Fills `xy` with the domain position of every viewport pixel, two floats each, row by row from the
// bottom row, left to right: entry r * width + c is (x0 + c (x1 - x0) / width, y0 + r (y1 - y0) / height).
// The vector is resized to 2 * width * height (kept when it already has that size).
void FillPixelPositions(const ViewportPx& viewport, const DomainRect& visible, std::vector<float>& xy);

// The tick positions of one axis strip, from lo upwards in steps of a tenth of the extent while
// they stay at or below hi (the float accumulation decides whether hi itself is reached). At most
// 11 ticks, so an extent too small to advance a float cannot loop. None for an empty extent.
int AxisTicks(float lo, float hi, float ticks[11]);
