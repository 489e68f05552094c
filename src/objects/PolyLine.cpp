/*
 * Turns a list of points into a band of varying width and opacity, or into chains of growing
 * discs, and sends either to OpenGL or to SVG text. The free functions compute the geometry from
 * points, settings and pixel size, so screen and figure share one shape. ForEachBandPass and
 * ForEachDropletPass set up the halo and body passes by changing the object's thickness, and for
 * bands its colour, around the callback; callbacks must therefore read these when called. Methods
 * that move the points refresh the bounding box afterwards.
 */
#include "PolyLine.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Ellipsoid.h"
#include "SvgContext.h"
#include "ViewMetrics.h"

namespace {

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Unit normals (y, -x) of the directions. A direction of zero length has no normal of its own: it
// borrows the previous usable one (the first usable one at the start), so repeated points neither
// produce NaN nor pinch the band. With no usable direction at all the normals are zero.
std::vector<Vec2> UnitNormals(const std::vector<Vec2>& directions) {
    std::vector<Vec2> normals(directions.size());
    std::vector<bool> usable(directions.size(), false);
    std::size_t first = directions.size();
    for (std::size_t i = 0; i < directions.size(); ++i) {
        const Vec2 d = directions[i];
        const float len = std::hypot(d.x, d.y);
        // Written as a negated test so that a NaN length fails it too.
        if (!(len > 0.0f) || !std::isfinite(len)) continue;
        normals[i] = {d.y / len, -d.x / len};
        usable[i] = true;
        if (first == directions.size()) first = i;
    }
    if (first == directions.size()) return normals;
    for (std::size_t i = 0; i < first; ++i) normals[i] = normals[first];
    // Runs forward, so a whole stretch of repeated points inherits the last usable normal before
    // it.
    for (std::size_t i = first + 1; i < directions.size(); ++i)
        if (!usable[i]) normals[i] = normals[i - 1];
    return normals;
}

}  // namespace

// Returns two points per input point, the two edges at 2k and 2k + 1, or nothing for fewer than
// three points. Widths are worked out in pixels first and become drawing units through pixelSize
// at the end.
std::vector<Vec2> BuildBand(const std::vector<Vec2>& points, const CDrawingObjectParams& params,
                            float pixelSize) {
    const long long n = static_cast<long long>(points.size());
    if (n < 3) return {};
    const float thickness = params.GetFloat(ParamId::thickness);
    const float thicknessMin = params.GetFloat(ParamId::thicknessMin);
    long long steps = params.GetInt(ParamId::growSteps);
    // Zero or negative growSteps spreads the ramp over the whole line.
    if (steps < 1) steps = n;
    const std::uint32_t mode = params.GetUInt(ParamId::speedLineStyle) & SLS_THICKNESS_MASK;

    // A start of n lies past every index, so a constant width never enters the ramp.
    long long start = n;
    float w = thickness;
    float d = 0.0f;
    if (mode == SLS_INCREASING_THICKNESS) {
        // With 5 points, growSteps 4, thicknessMin 1 and thickness 5, d is 1 and the widths run 1,
        // 2, 3, 4, 5. widths[0] takes the minimum before any step, so the loop adds three steps
        // and the last point the fourth.
        start = 0;
        w = thicknessMin;
        d = (thickness - thicknessMin) / static_cast<float>(steps);
    } else if (mode == SLS_DECREASING_THICKNESS) {
        // Places the ramp at the tail: 6 points, growSteps 3, thickness 4 and thicknessMin 1 give
        // start 2 and widths 4, 4, 3, 2, 1, 0, the last one step below the minimum.
        start = n - steps - 1;
        w = thickness;
        d = -(thickness - thicknessMin) / static_cast<float>(steps);
    }

    std::vector<float> widths(points.size());
    std::vector<Vec2> directions(points.size());
    widths[0] = w;
    directions[0] = {points[1].x - points[0].x, points[1].y - points[0].y};
    for (long long i = 1; i < n - 1; ++i) {
        if (start <= i && i < start + steps) w += d;
        widths[i] = w;
        // The central difference averages the two neighbouring segments, so the band turns
        // gradually at a bend. The halving does not affect the result, as the normals are scaled
        // to length one.
        directions[i] = {(points[i + 1].x - points[i - 1].x) / 2.0f,
                         (points[i + 1].y - points[i - 1].y) / 2.0f};
    }
    if (start >= 0 && start < n - 1) w += d;
    widths[n - 1] = w;
    directions[n - 1] = {points[n - 1].x - points[n - 2].x, points[n - 1].y - points[n - 2].y};

    const std::vector<Vec2> normals = UnitNormals(directions);
    std::vector<Vec2> band;
    band.reserve(points.size() * 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A short decreasing ramp can step past its minimum at the last point; a negative width
        // would twist the end of the band, so it stops at zero.
        const float width = widths[i] > 0.0f ? widths[i] : 0.0f;
        const float half = pixelSize * 0.5f * width;
        const Vec2 offset{normals[i].x * half, normals[i].y * half};
        band.push_back({points[i].x + offset.x, points[i].y + offset.y});
        band.push_back({points[i].x - offset.x, points[i].y - offset.y});
    }
    return band;
}

// Gives one opacity per pair of band points, so 10 band points yield 5 values. Positions count
// band points, two to a step, which is why steps is doubled below.
std::vector<float> BandOpacities(std::size_t bandPoints, const CDrawingObjectParams& params) {
    if (bandPoints == 0) return {};
    const long long count = static_cast<long long>(bandPoints);
    long long steps = params.GetInt(ParamId::transparentSteps);
    if (steps < 1) steps = count / 2;
    const float alpha = params.GetFloat(ParamId::alpha);
    const float alphaMin = params.GetFloat(ParamId::alphaMin);
    const std::uint32_t mode = params.GetUInt(ParamId::speedLineStyle) & SLS_ALPHA_MASK;

    float o = alpha;
    long long start = 0;
    float d = 0.0f;
    if (mode == SLS_INCREASING_ALPHA) {
        o = alphaMin;
        d = (alpha - alphaMin) / static_cast<float>(steps);
    } else if (mode == SLS_DECREASING_ALPHA) {
        // With 10 band points, transparentSteps 2, alpha 1 and alphaMin 0, start is 4 and d is
        // -0.5, giving 1, 1, 0.5, 0, 0.
        start = count - 2 * steps - 2;
        d = -(alpha - alphaMin) / static_cast<float>(steps);
    } else {
        steps = 0;
    }

    std::vector<float> opacities;
    opacities.reserve(bandPoints / 2 + 1);
    for (long long i = 0; i < count;) {
        opacities.push_back(o);
        i += 2;
        if (start <= i && i < start + 2 * steps) o += d;
    }
    return opacities;
}

std::vector<IndexRange> DropletGroups(int numPoints, int numDroplets) {
    const long long n = std::max(numPoints, 0);
    const long long k = std::max(numDroplets, 1);
    // The line is cut into k + 1 lengths: k for droplets and one shared out among the k - 1 gaps.
    // With 20 points and 3 droplets, seg is 5, gap is 2 and the groups are 0 to 5, 7 to 12 and 14
    // to 19, the end index not included. More droplets than points give seg 0 and no group at all.
    const long long seg = k < 2 ? n : n / (k + 1);
    const long long gap = k < 2 ? 0 : seg / (k - 1);
    std::vector<IndexRange> groups;
    long long start = 0;
    long long end = seg;
    for (long long g = 0; g < k; ++g) {
        const long long last = std::min(end, n - 1);
        // Starts only move on, so once a group is empty every later one is too.
        if (start >= last) break;
        groups.push_back({static_cast<int>(start), static_cast<int>(last)});
        start += seg + gap;
        end = start + seg;
    }
    return groups;
}

std::vector<Disc> DropletDiscs(std::span<const Vec2> points, float thickness, float pixelSize) {
    std::vector<Disc> discs;
    const std::size_t n = points.size();
    if (n == 0) return discs;
    // Each disc adds 4.5 * thickness * pixelSize / n to the radius, so a long chain grows slowly:
    // 9 points, thickness 4 and pixel size 1 give a step of 2. The empty chain has left already,
    // which keeps n from being zero here.
    const float step = thickness * pixelSize / (static_cast<float>(n) * 0.22222222f);
    float r = 0.0f;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        // Skip candidates too close to the last disc for the current radius; the radius still grows.
        while (0 < i && i < n - 1 && Distance(points[i], points[start]) < r * 0.125f) {
            i += 4;
            r += step / 2.0f;
        }
        // Skipping moves four points at a time and can pass the end, so the index is tested again
        // before it is used.
        if (i < n) {
            discs.push_back({points[i], r});
            r += step;
        }
        i += 4;
    }
    return discs;
}

// Each point becomes the mean of itself and up to window neighbours on either side; the range is
// cut short at the ends. With window 1, x values 0, 3, 9 become 1.5, 4, 6, or 0, 4, 9 with
// fixedEnds. Sums read the untouched input, so earlier results do not feed into later ones.
std::vector<Vec2> SmoothPoints(const std::vector<Vec2>& points, int window, bool fixedEnds) {
    if (window <= 0 || points.empty()) return points;
    const long long n = static_cast<long long>(points.size());
    // A window wider than the list averages the whole list either way.
    const long long w = std::min<long long>(window, n);
    std::vector<Vec2> smoothed(points);
    for (long long i = 0; i < n; ++i) {
        if (fixedEnds && (i == 0 || i == n - 1)) continue;
        const long long lo = std::max<long long>(0, i - w);
        const long long hi = std::min<long long>(n - 1, i + w);
        double sx = 0.0, sy = 0.0;
        for (long long j = lo; j <= hi; ++j) {
            sx += points[j].x;
            sy += points[j].y;
        }
        const double count = static_cast<double>(hi - lo + 1);
        smoothed[i] = {static_cast<float>(sx / count), static_cast<float>(sy / count)};
    }
    return smoothed;
}

namespace {

constexpr const char* kPresentationClass = "class=\"kelvane-presentation\"";

// The colour text holds red, green and blue only, so callers write alpha as a separate opacity
// attribute.
void AppendColorAttribute(std::string& text, const char* name, const Color4& color) {
    text += ' ';
    text += name;
    text += "=\"";
    text += CParamValue::Colour(color).Text();
    text += '"';
}

// Opacities closer than this draw the same in eight-bit colour.
bool SameOpacity(float a, float b) { return std::fabs(a - b) < 1.0f / 512.0f; }

}  // namespace

void AppendPresentationStroke(std::string& text, std::span<const Vec2> points, const Color4& color, float width,
                              float opacity) {
    if (points.size() < 2 || !(width > 0.0f) || !(opacity > 0.0f)) return;
    text += "<polyline ";
    text += kPresentationClass;
    text += " fill=\"none\"";
    AppendColorAttribute(text, "stroke", color);
    AppendFormat(text, " stroke-width=\"%f\"", static_cast<double>(width));
    if (opacity < 1.0f) AppendFormat(text, " stroke-opacity=\"%f\"", static_cast<double>(opacity));
    text += " points=\"";
    AppendSvgPointList(text, points);
    text += "\"/>\n";
}

void AppendPresentationBand(std::string& text, std::span<const Vec2> band, std::span<const float> opacities,
                            const Color4& color) {
    const std::size_t pairs = std::min(band.size() / 2, opacities.size());
    if (pairs < 2) return;
    // A polygon has one fill opacity where the screen blends between pairs, so each quad takes the
    // mean of its two pairs. Opacities 1, 1, 0.5, 0, 0 give quads of 1, 0.75, 0.25 and 0: three
    // polygons, the clear one being left out.
    auto quadOpacity = [&](std::size_t k) { return std::clamp((opacities[k] + opacities[k + 1]) / 2.0f, 0.0f, 1.0f); };
    for (std::size_t first = 0; first + 1 < pairs;) {
        // Later quads are compared with this first one of the run, not with their neighbour, so a
        // slow ramp cannot drift far within one polygon.
        const float opacity = quadOpacity(first);
        std::size_t last = first + 1;  // the run covers pairs first ... last
        while (last + 1 < pairs && SameOpacity(quadOpacity(last), opacity)) ++last;
        if (opacity > 0.0f) {
            text += "<polygon ";
            text += kPresentationClass;
            AppendColorAttribute(text, "fill", color);
            if (opacity < 1.0f) AppendFormat(text, " fill-opacity=\"%f\"", static_cast<double>(opacity));
            text += " stroke=\"none\" points=\"";
            // One edge forward and the other back: the outline of the run.
            for (std::size_t k = first; k <= last; ++k) AppendSvgPointList(text, band.subspan(2 * k, 1));
            // The index is unsigned: testing before the decrement ends the loop at first without
            // wrapping below zero.
            for (std::size_t k = last + 1; k-- > first;) AppendSvgPointList(text, band.subspan(2 * k + 1, 1));
            text += "\"/>\n";
        }
        // The next run begins at the pair that ended this one, so the polygons share an edge and
        // leave no gap.
        first = last;
    }
}

void AppendPresentationDiscs(std::string& text, std::span<const Disc> discs, const Color4& color) {
    if (discs.empty() || !(color.a > 0.0f)) return;
    text += "<g ";
    text += kPresentationClass;
    AppendColorAttribute(text, "fill", color);
    if (color.a < 1.0f) AppendFormat(text, " fill-opacity=\"%f\"", static_cast<double>(color.a));
    text += " stroke=\"none\">\n";
    for (const Disc& disc : discs) {
        // DropletDiscs starts a chain with radius 0, which would show nothing.
        if (!(disc.radius > 0.0f)) continue;
        AppendFormat(text, "<circle cx=\"%f\" cy=\"%f\" r=\"%f\"/>\n", static_cast<double>(disc.center.x),
                     static_cast<double>(disc.center.y), static_cast<double>(disc.radius));
    }
    text += "</g>\n";
}

CPolyLine::CPolyLine(const Color4& color, float thickness) : CPolyLine(OT_POLY_LINE, color, thickness) {}

CPolyLine::CPolyLine(int type, const Color4& color, float thickness) : CDrawingObject(type, RectF{}, color) {
    InitPolyLine(thickness);
}

void CPolyLine::InitPolyLine(float thickness) {
    SetSolid(false);
    SetSelected(false);
    SetThickness(thickness);
    CDrawingObjectParams& params = Params();
    params.SetInt(ParamId::numDroplets, 1);
    params.SetInt(ParamId::growSteps, 0);
    params.SetInt(ParamId::transparentSteps, 0);
    params.SetUInt(ParamId::speedLineStyle, 0);
    params.SetFloat(ParamId::alpha, 1.0f);
    params.SetFloat(ParamId::alphaMin, 0.0f);
}

void CPolyLine::Draw() { DrawLine(false); }

void CPolyLine::DrawLine(bool asDroplets) {
    if (asDroplets) {
        ForEachDropletPass(
            [this](std::span<const Vec2> points, const Color4& color) { DrawChain(points, color); });
    } else {
        ForEachBandPass([this] { DrawBand(); });
    }
}

// With a halo, the wider pass runs first so that the body covers its middle: thickness 3 is drawn
// at 6, then at 3. The body pass then has an opaque colour, and the object keeps it.
void CPolyLine::ForEachBandPass(const std::function<void()>& pass) {
    const float thickness = GetThickness();
    const Color4 color = GetDrawColor();
    if (GetHaloFlag()) {
        SetThickness(2.0f * thickness);
        SetColor(Params().GetColor(ParamId::haloColor));
        pass();
        SetThickness(thickness);
        SetColor({color.r, color.g, color.b, 1.0f});
    }
    pass();
}

// Halo and body alternate group by group. The colour goes in as an argument, but thickness is set
// on the object, because the callbacks take it from GetThickness.
void CPolyLine::ForEachDropletPass(
    const std::function<void(std::span<const Vec2> points, const Color4& color)>& pass) {
    const float thickness = GetThickness();
    const Color4 color = GetDrawColor();
    const bool halo = GetHaloFlag();
    const Color4 haloColor = Params().GetColor(ParamId::haloColor);
    const Color4 body = halo ? Color4{color.r, color.g, color.b, 1.0f} : color;
    const int count = static_cast<int>(std::min<std::size_t>(points_.size(), INT_MAX));
    for (const IndexRange& group : DropletGroups(count, Params().GetInt(ParamId::numDroplets))) {
        const std::span<const Vec2> chain(points_.data() + group.first,
                                          static_cast<std::size_t>(group.last - group.first));
        if (halo) {
            SetThickness(2.0f * thickness);
            pass(chain, haloColor);
            SetThickness(thickness);
        }
        pass(chain, body);
    }
}

void CPolyLine::DrawBand() {
    const Color4 color = GetDrawColor();
    const float thickness = GetThickness();
    // A non-positive width is a GL error and would linger in the error state.
    if (thickness > 0.0f) glLineWidth(thickness);
    glColor4f(color.r, color.g, color.b, color.a);
    band_ = BuildBand(points_, Params(), GetPixelSize());
    if (band_.empty()) return;
    const std::vector<float> opacities = BandOpacities(band_.size(), Params());
    glBegin(GL_QUAD_STRIP);
    for (std::size_t k = 0; 2 * k + 1 < band_.size(); ++k) {
        // The per-pair opacity replaces color.a, so the fade follows the alpha settings in the
        // bag.
        glColor4f(color.r, color.g, color.b, opacities[k]);
        glVertex2f(band_[2 * k].x, band_[2 * k].y);
        glVertex2f(band_[2 * k + 1].x, band_[2 * k + 1].y);
    }
    glEnd();
}

void CPolyLine::DrawChain(std::span<const Vec2> points, const Color4& color) const {
    const std::vector<Disc> discs = DropletDiscs(points, GetThickness(), GetPixelSize());
    glColor4f(color.r, color.g, color.b, color.a);
    for (const Disc& disc : discs) {
        const std::vector<Vec2> fan = EllipseVertices(disc.center, disc.radius, disc.radius, 0.0f, true);
        glBegin(GL_TRIANGLE_FAN);
        for (const Vec2& v : fan) glVertex2f(v.x, v.y);
        glEnd();
    }
}

void CPolyLine::Translate(float dx, float dy) {
    for (Vec2& p : points_) {
        p.x += dx;
        p.y += dy;
    }
    CDrawingObject::Translate(dx, dy);
    // After the base has moved its own state, the box is taken afresh from the points; with no
    // points the base's box stays.
    BoundingBoxFromPoints();
}

DrawingObjectPtr CPolyLine::Clone() const {
    auto copy = std::make_shared<CPolyLine>(GetDrawColor(), GetThickness());
    copy->SetBoundingBox(GetBoundingBox());
    copy->SetPoints(points_);
    copy->CopyParamsFrom(*this);
    return copy;
}

bool CPolyLine::SetParam(ParamId id, const CParamValue& value) {
    if (CDrawingObject::SetParam(id, value)) return true;
    CDrawingObjectParams& params = Params();
    switch (id) {
        case ParamId::alpha:
            params.SetFloat(id, value.AsFloat());
            return true;
        case ParamId::speedLineStyle:
            params.SetUInt(id, static_cast<std::uint32_t>(value.AsInt()));
            return true;
        case ParamId::alphaMin:
            params.SetFloat(id, value.AsFloat());
            return true;
        case ParamId::thicknessMin:
            params.SetFloat(id, value.AsFloat());
            return true;
        case ParamId::numDroplets:
            // A count of 0 or -3 is stored as 1, the same floor DropletGroups applies.
            params.SetInt(id, std::max(value.AsInt(), 1));
            return true;
        default:
            return false;
    }
}

void CPolyLine::AfterParamsApplied() {
    CDrawingObject::AfterParamsApplied();
    BoundingBoxFromPoints();
}

void CPolyLine::WriteSvgContent(std::string& text, CSvgContext&) const {
    // Straight into the text: the list is most of the element.
    text += "points=\"";
    AppendSvgPointList(text, points_);
    text += "\"\n";
}

bool CPolyLine::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    const CDrawingObjectParams& params = Params();
    const bool ramps = (params.GetUInt(ParamId::speedLineStyle) & (SLS_ALPHA_MASK | SLS_THICKNESS_MASK)) != 0;
    const bool filled = IsSolid() && !params.GetBool(ParamId::drawStippled);
    // The screen draws no band for fewer than three points; the element's stroke would show two.
    const bool elementShowsLine = !ramps && !filled && params.GetFloat(ParamId::alpha) >= 1.0f && points_.size() >= 3;
    // When the element's plain stroke cannot match the screen, the passes draw the line and the
    // true result asks for the element to be hidden. With two points nothing is drawn at all, as
    // on the screen.
    WriteSvgBandPasses(text, 1.0f / context.Scale(), !elementShowsLine);
    return !elementShowsLine;
}

void CPolyLine::WriteSvgBandPasses(std::string& text, float pixelSize, bool line) {
    if (points_.size() < 3) return;
    const CDrawingObjectParams& params = Params();
    const bool ramps = (params.GetUInt(ParamId::speedLineStyle) & (SLS_ALPHA_MASK | SLS_THICKNESS_MASK)) != 0;
    const bool halo = GetHaloFlag();
    int pass = 0;
    ForEachBandPass([&] {
        // With a halo, the first call is the halo pass. It is written even when line is false; the
        // body is not.
        const bool haloPass = halo && pass++ == 0;
        if (!haloPass && !line) return;
        const Color4 color = GetDrawColor();
        // Without ramps the band has one width and one opacity, so a stroke replaces the polygons.
        // Thickness is read inside the callback, where a halo pass sees it doubled.
        if (!ramps) {
            AppendPresentationStroke(text, points_, color, GetThickness() * pixelSize, params.GetFloat(ParamId::alpha));
            return;
        }
        const std::vector<Vec2> band = BuildBand(points_, params, pixelSize);
        AppendPresentationBand(text, band, BandOpacities(band.size(), params), color);
    });
}

void CPolyLine::WriteSvgDropletPasses(std::string& text, float pixelSize) {
    ForEachDropletPass([&](std::span<const Vec2> chain, const Color4& color) {
        const std::vector<Disc> discs = DropletDiscs(chain, GetThickness(), pixelSize);
        AppendPresentationDiscs(text, discs, color);
    });
}

void CPolyLine::Smooth(int window) {
    points_ = SmoothPoints(points_, window, false);
    BoundingBoxFromPoints();
}

void CPolyLine::BoundingBoxFromPoints() {
    if (points_.empty()) return;
    // Starts from the first point, not from zeros, which would pull the origin into the box.
    RectF box{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
    for (const Vec2& p : points_) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    SetBoundingBox(box);
}

// A level line has a box of no height, so a side under 10 pixels is widened about its centre to
// 10. At pixel size 0.5, points all at y = 3 give a box from 0.5 to 5.5.
void CPolyLine::BoundingBoxWithMinimumSize() {
    BoundingBoxFromPoints();
    RectF box = GetBoundingBox();
    const float ps = GetPixelSize();
    if (box.bottom - box.top < 10.0f * ps) {
        const float cy = (box.top + box.bottom) / 2.0f;
        box.top = cy - 5.0f * ps;
        box.bottom = cy + 5.0f * ps;
    }
    if (box.right - box.left < 10.0f * ps) {
        const float cx = (box.left + box.right) / 2.0f;
        box.left = cx - 5.0f * ps;
        box.right = cx + 5.0f * ps;
    }
    SetBoundingBox(box);
}
