#include "RenderGeometry.h"

#include <algorithm>

namespace {

// The domain's extent; a box without width or height is taken as a square, so the fit still has an
// aspect to work with.
void DomainExtent(const DomainRect& domain, double* dx, double* dy) {
    *dx = static_cast<double>(domain.xmax) - static_cast<double>(domain.xmin);
    *dy = static_cast<double>(domain.ymax) - static_cast<double>(domain.ymin);
    if (!(*dx > 0.0) || !(*dy > 0.0)) *dx = *dy = 1.0;
}

// The whole domain's size in pixels at a zoom, and the most of the window the viewport may take.
// At zoom 1 the side that fills its room decides the pixels per unit, and the other side follows
// from the domain's aspect, so a unit is as many pixels across as up; when that other side would
// not fit its limit, it takes the limit and the first side shrinks instead.
struct ZoomedDomain {
    double width;
    double height;
    int maxWidth;
    int maxHeight;
    bool wide;
};

ZoomedDomain Zoomed(int W, int H, const DomainRect& domain, float zoom, bool showAxes) {
    double dx = 0.0, dy = 0.0;
    DomainExtent(domain, &dx, &dy);
    const double z = static_cast<double>(zoom);
    ZoomedDomain out{};
    out.wide = dx > dy;
    // The strips' margin is given back only along the side that fills its room.
    out.maxWidth = out.wide ? (showAxes ? W - kAxisMarginX : W) : W - kAxisStripSize;
    out.maxHeight = out.wide ? H - kAxisMarginY : (showAxes ? H - kAxisMarginY : H);
    const double maxW = static_cast<double>(out.maxWidth);
    const double maxH = static_cast<double>(out.maxHeight);
    if (maxW * dy / dx <= maxH) {
        out.width = maxW * z;
        out.height = maxW * z * dy / dx;
    } else {
        out.height = maxH * z;
        out.width = maxH * z * dx / dy;
    }
    return out;
}

int Truncated(double pixels) { return static_cast<int>(std::clamp(pixels, -1.0e9, 1.0e9)); }

}  // namespace

ViewportPx FitViewportRect(const FitInput& in) {
    const int W = in.clientWidth;
    const int H = in.clientHeight;
    const ZoomedDomain d = Zoomed(W, H, in.domain, in.zoom, in.showAxes);
    ViewportPx v;
    v.width = std::min(d.maxWidth, Truncated(d.width));
    v.height = std::min(d.maxHeight, Truncated(d.height));
    // A window smaller than the margins shows no field instead of a negative viewport.
    v.width = std::max(v.width, 0);
    v.height = std::max(v.height, 0);
    // The strip margin is kept only for shown strips: without them a viewport 30 pixels in would
    // reach past the far edge of the window it fills.
    const int margin = in.showAxes ? kAxisStripSize : 0;
    if (d.wide) {
        v.left = margin;
        v.bottom = H / 2 - v.height / 2;
    } else {
        v.bottom = margin;
        v.left = W / 2 - v.width / 2;
    }
    return v;
}

bool PointInDomainBox(const DomainRect& box, Vec2 p) {
    if (box.xmax - box.xmin == 0.0f || box.ymax - box.ymin == 0.0f) return false;
    return box.xmin <= p.x && p.x <= box.xmax && box.ymin < p.y && p.y <= box.ymax;
}

namespace {

// One axis of the projection update: a window of `pixels / viewportPixels` of the domain's extent
// around `centre`, moved back inside [lo, hi] when it sticks out.
void ZoomAxis(float lo, float hi, float centre, float pixels, int viewportPixels, float zoom, float& a,
              float& b) {
    if (zoom == 1.0f) {
        a = lo;
        b = hi;
        return;
    }
    const float half = (hi - lo) / (pixels / static_cast<float>(viewportPixels)) * 0.5f;
    a = centre - half;
    b = centre + half;
    if (a < lo) {
        b += lo - a;
        a = lo;
    } else if (b > hi) {
        a -= b - hi;
        b = hi;
    }
}

}  // namespace

DomainRect UpdatedVisibleRegion(const ProjectionInput& in) {
    DomainRect r = in.visible;
    Vec2 c{(in.visible.xmin + in.visible.xmax) * 0.5f, (in.visible.ymin + in.visible.ymax) * 0.5f};
    // Only the in-domain test, not the non-zero extent of PointInDomainBox.
    const DomainRect& d = in.domain;
    const Vec2 z = in.zoomCentre;
    if (in.useZoomCentre && d.xmin <= z.x && z.x <= d.xmax && d.ymin < z.y && z.y <= d.ymax) c = z;

    // The zoomed domain's pixel extent, as the fit measures it, so that both axes get one scale.
    const ZoomedDomain zoomed = Zoomed(in.clientWidth, in.clientHeight, d, in.zoom, in.showAxes);
    const float wpx = static_cast<float>(zoomed.width);
    const float hpx = static_cast<float>(zoomed.height);
    const ViewportPx& v = in.viewport;
    if (v.width > 0 && wpx >= static_cast<float>(v.width))
        ZoomAxis(d.xmin, d.xmax, c.x, wpx, v.width, in.zoom, r.xmin, r.xmax);
    if (v.height > 0 && hpx > static_cast<float>(v.height))
        ZoomAxis(d.ymin, d.ymax, c.y, hpx, v.height, in.zoom, r.ymin, r.ymax);
    return r;
}

Vec2 WindowToDomainPoint(float mx, float my, int clientHeight, const ViewportPx& viewport,
                         const DomainRect& visible) {
    // A viewport one pixel wide has no second pixel to measure against; its pixel maps to x0 (y0).
    const float spanX = static_cast<float>(std::max(viewport.width - 1, 1));
    const float spanY = static_cast<float>(std::max(viewport.height - 1, 1));
    const float x =
        (mx - static_cast<float>(viewport.left)) / spanX * (visible.xmax - visible.xmin) + visible.xmin;
    const float y = ((static_cast<float>(clientHeight) - my) - static_cast<float>(viewport.bottom)) / spanY *
                        (visible.ymax - visible.ymin) +
                    visible.ymin;
    return {x, y};
}

void FillPixelPositions(const ViewportPx& viewport, const DomainRect& visible, std::vector<float>& xy) {
    const int w = std::max(viewport.width, 0);
    const int h = std::max(viewport.height, 0);
    xy.resize(2 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (w == 0 || h == 0) return;
    const float ex = visible.xmax - visible.xmin;
    const float ey = visible.ymax - visible.ymin;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    float* out = xy.data();
    for (int r = 0; r < h; ++r) {
        const float y = visible.ymin + static_cast<float>(r) * ey / fh;
        for (int c = 0; c < w; ++c) {
            *out++ = visible.xmin + static_cast<float>(c) * ex / fw;
            *out++ = y;
        }
    }
}

int AxisTicks(float lo, float hi, float ticks[11]) {
    if (!(hi - lo != 0.0f)) return 0;
    const float step = (hi - lo) * 0.1f;
    int n = 0;
    for (float t = lo; t <= hi && n < 11; t += step) ticks[n++] = t;
    return n;
}
