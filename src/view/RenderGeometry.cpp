#include "RenderGeometry.h"

#include <algorithm>

float GridAspect(int nx, int ny) { return ny > 0 ? static_cast<float>(nx) / static_cast<float>(ny) : 1.0f; }

ViewportPx FitViewportRect(const FitInput& in) {
    const float aspect = GridAspect(in.nx, in.ny);
    const int W = in.clientWidth;
    const int H = in.clientHeight;
    ViewportPx v;
    if (in.nx > in.ny) {
        v.width = in.showAxes ? W - kAxisMarginX : W;
        v.height = static_cast<int>(static_cast<float>(v.width) * in.zoom / aspect);
        if (v.height > H - kAxisMarginY) v.height = H - kAxisMarginY;
    } else {
        v.height = in.showAxes ? H - kAxisMarginY : H;
        v.width = static_cast<int>(in.zoom * aspect * static_cast<float>(v.height));
        if (v.width > W - kAxisStripSize) v.width = W - kAxisStripSize;
    }
    // A window smaller than the margins shows no field instead of a negative viewport.
    v.width = std::max(v.width, 0);
    v.height = std::max(v.height, 0);
    // The strip margin is kept only for shown strips: without them a viewport 30 pixels in would
    // reach past the far edge of the window it fills.
    const int margin = in.showAxes ? kAxisStripSize : 0;
    if (in.nx > in.ny) {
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

    const float aspect = GridAspect(in.nx, in.ny);
    float wpx, hpx;
    if (in.nx > in.ny) {
        wpx = static_cast<float>(in.clientWidth) * in.zoom;
        hpx = wpx / aspect;
    } else {
        hpx = static_cast<float>(in.clientHeight) * in.zoom;
        wpx = hpx * aspect;
    }
    if (in.showAxes) {
        wpx -= static_cast<float>(kAxisMarginX);
        hpx -= static_cast<float>(kAxisMarginY);
    }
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
