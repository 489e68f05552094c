#include "FigureLegend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "DisplayModes.h"
#include "FigureAxes.h"
#include "RenderView.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Colour stops along the bar: the vorticity scale turns black at half its extremes and changes hue
// beyond, which needs many samples to show as the field image does.
constexpr int kBarStops = 256;
// Slices of the colour wheel (3 degrees each): finer than the eye tells apart in hue.
constexpr int kWheelSlices = 120;
constexpr double kCharWidth = 0.6;

// The display's input for the view's present viewport and settings.
DisplayInput InputOf(const CKelvaneRenderView& view) {
    DisplayInput in;
    const CKelvaneDoc* doc = view.GetDocument();
    in.field = doc != nullptr ? doc->GetField() : nullptr;
    const ViewportPx& vp = view.GetViewport();
    in.vw = vp.width;
    in.vh = vp.height;
    in.vx = vp.left;
    in.vy = vp.bottom;
    in.visible = view.GetVisibleRegion();
    in.colorAngle = view.GetColorAngle();
    in.isoValue = view.GetIsoValue();
    in.color = view.GetCurrentColor();
    return in;
}

// The vorticity colouring's scale: the view's own field when it belongs to the current frame, else
// the same field made as the view makes it (the range is that of the unsmoothed values).
bool VorticityRange(const CKelvaneRenderView& view, float* least, float* greatest) {
    if (view.AreVorticityFieldsValid() && view.GetVorticityField() != nullptr) {
        VorticityScale(*view.GetVorticityField(), least, greatest);
        return true;
    }
    const CKelvaneDoc* doc = view.GetDocument();
    const CAmiraVectorField2D* field = doc != nullptr ? doc->GetField() : nullptr;
    if (field == nullptr || field->GetFrameCount() == 0) return false;
    const std::unique_ptr<CScalarField2D> w =
        field->GetFrameVorticityField(false, static_cast<float>(field->GetCurrentFrame()));
    if (w == nullptr) return false;
    RecordFiniteRange(*w);
    VorticityScale(*w, least, greatest);
    return true;
}

bool IsBarMode(int mode) {
    return mode == DM_MAGNITUDE || mode == DM_VORTICITY || mode == DM_DERIVATIVE_X || mode == DM_DERIVATIVE_Y ||
           mode == DM_ISO_CONTOURS || mode == DM_FTLE;
}

// The FTLE colour scale, 0 to the largest exponent in view: the view's own values when they are those
// of its present viewport, else (with `compute`) the same values made on a copy of its settings.
// False when they are not at hand or hold nothing above 0.
bool FtleRange(const CKelvaneRenderView& view, const DisplayInput& in, bool compute, double* greatest) {
    const CFtleState& state = view.GetFtleState();
    float value = 0.0f;
    if (state.HoldsValuesFor(in)) {
        if (!state.HasValues()) return false;
        value = state.Greatest();
    } else if (compute) {
        CFtleState copy = state;
        copy.Invalidate();
        if (copy.Values(in).empty()) return false;
        value = copy.Greatest();
    } else {
        return false;
    }
    *greatest = value;
    return value > 0.0f;
}

// The colour the mode draws for `value` of its range, as the drawing clamps it.
Rgb BarColor(int mode, double value, double lo, double hi, int angle) {
    const float v = static_cast<float>(value);
    Rgb c{0.0f, 0.0f, 0.0f};
    switch (mode) {
        case DM_MAGNITUDE: c = MagnitudeColor(v, static_cast<float>(hi), angle); break;
        case DM_VORTICITY:
        case DM_ISO_CONTOURS: c = VorticityColor(v, static_cast<float>(lo), static_cast<float>(hi), angle); break;
        case DM_DERIVATIVE_X: c = DerivativeColor(v, false, angle); break;
        case DM_DERIVATIVE_Y: c = DerivativeColor(v, true, angle); break;
        case DM_FTLE: c = FtleColor(v, static_cast<float>(hi)); break;
        default: break;
    }
    return c;
}

std::string Hex(Rgb c) {
    auto byte = [](float v) {
        const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return static_cast<int>(std::lround(clamped * 255.0f));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

std::string Precise(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

const char* Caption(int mode) {
    switch (mode) {
        case DM_MAGNITUDE: return "speed |v|";
        case DM_VORTICITY:
        case DM_ISO_CONTOURS: return "vorticity \u03c9";
        case DM_DERIVATIVE_X: return "|\u2202v/\u2202x|";
        case DM_DERIVATIVE_Y: return "|\u2202v/\u2202y|";
        case DM_DIRECTION: return "direction";
        case DM_FTLE: return "FTLE";
        default: return "";
    }
}

// The caption over the legend; the FTLE's says which way and how far it integrated.
std::string CaptionOf(const CKelvaneRenderView& view) {
    const int mode = view.GetDisplayMode();
    if (mode != DM_FTLE) return Caption(mode);
    const CFtleState& state = view.GetFtleState();
    const CKelvaneDoc* doc = view.GetDocument();
    const CAmiraVectorField2D* field = doc != nullptr ? doc->GetField() : nullptr;
    const int frames = field != nullptr ? state.EffectiveDuration(*field, field->GetCurrentFrame()) : state.duration;
    return std::string(state.backward ? "backward" : "forward") + " FTLE, " + std::to_string(frames) +
           (frames == 1 ? " frame" : " frames");
}

std::string Text(double x, double y, const std::string& text, const char* anchor = nullptr) {
    std::string s = "<text x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\"";
    if (anchor != nullptr) s += std::string(" text-anchor=\"") + anchor + "\"";
    return s + ">" + SvgEscape(text) + "</text>";
}

std::string IsoLabel(float iso) { return std::string("\u03c9 = ") + ValueLabel(iso, 4); }

// The bar's layout: where the bar lies and the baselines of its texts.
struct BarLayout {
    double barX, barTop, barBottom, barWidth;
    double captionBaseline, topBaseline, bottomBaseline, isoBaseline;
};

BarLayout LayoutBar(double x, double y, double h, double fontPx, bool iso) {
    BarLayout b{};
    b.barX = x;
    b.barWidth = 1.2 * fontPx;
    b.captionBaseline = y + fontPx;
    b.topBaseline = y + 2.3 * fontPx;
    b.barTop = b.topBaseline + 0.6 * fontPx;
    const double below = iso ? 1.8 * fontPx : 0.0;
    b.isoBaseline = y + h - 0.3 * fontPx;
    b.bottomBaseline = y + h - below - 0.3 * fontPx;
    b.barBottom = std::max(b.bottomBaseline - 1.3 * fontPx, b.barTop + 2.0 * fontPx);
    return b;
}

std::string BarSvg(const CKelvaneRenderView& view, int mode, double lo, double hi, double x, double y, double h,
                   double fontPx) {
    const bool iso = mode == DM_ISO_CONTOURS;
    const BarLayout b = LayoutBar(x, y, h, fontPx, iso);
    const double length = b.barBottom - b.barTop;
    const int angle = view.GetColorAngle();
    const double stroke = std::max(1.0, fontPx / 14.0);
    std::string svg;
    // Bottom of the bar to its top, lo to hi.
    svg += "<defs><linearGradient id=\"kelvane-legend-bar\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    for (int k = 0; k < kBarStops; ++k) {
        const double t = static_cast<double>(k) / (kBarStops - 1);
        const double value = k == kBarStops - 1 ? hi : lo + t * (hi - lo);
        svg += "<stop offset=\"" + Precise(t) + "\" stop-color=\"" + Hex(BarColor(mode, value, lo, hi, angle)) +
               "\"/>";
    }
    svg += "</linearGradient></defs>";
    svg += "<rect x=\"" + SvgNumber(b.barX) + "\" y=\"" + SvgNumber(b.barTop) + "\" width=\"" +
           SvgNumber(b.barWidth) + "\" height=\"" + SvgNumber(length) +
           "\" fill=\"url(#kelvane-legend-bar)\" stroke=\"#000000\" stroke-width=\"" + SvgNumber(stroke) + "\"/>";

    const auto at = [&](double value) { return b.barBottom - (value - lo) / (hi - lo) * length; };
    const double tickEnd = b.barX + b.barWidth + 0.4 * fontPx;
    const std::vector<SAxisTick> ticks = RoundTicks(lo, hi, length, fontPx, false);
    std::string marks;
    for (const SAxisTick& t : ticks)
        marks += "M" + SvgNumber(b.barX + b.barWidth) + " " + SvgNumber(at(t.value)) + "H" + SvgNumber(tickEnd);
    if (!marks.empty())
        svg += "<path d=\"" + marks + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + SvgNumber(stroke) +
               "\"/>";
    svg += "<g class=\"kelvane-figure legend-ticks\">";
    for (const SAxisTick& t : ticks) svg += Text(tickEnd + 0.3 * fontPx, at(t.value) + 0.35 * fontPx, t.label);
    svg += "</g>";
    svg += "<g class=\"kelvane-figure legend-range\">";
    svg += Text(b.barX, b.topBaseline, ValueLabel(hi, 4));
    svg += Text(b.barX, b.bottomBaseline + 1.3 * fontPx, ValueLabel(lo, 4));
    svg += "</g>";
    if (iso) {
        const float value = view.GetIsoValue();
        const std::string colour = Hex({view.GetCurrentColor().r, view.GetCurrentColor().g, view.GetCurrentColor().b});
        const std::string line = "\" stroke=\"" + colour + "\" stroke-width=\"" + SvgNumber(2.0 * stroke) + "\"/>";
        // The contour's place on the scale, across the bar.
        if (value >= lo && value <= hi)
            svg += "<path class=\"kelvane-figure legend-iso-mark\" d=\"M" + SvgNumber(b.barX) + " " +
                   SvgNumber(at(value)) + "h" + SvgNumber(b.barWidth) + line;
        svg += "<path class=\"kelvane-figure legend-iso-sample\" d=\"M" + SvgNumber(b.barX) + " " +
               SvgNumber(b.isoBaseline - 0.35 * fontPx) + "h" + SvgNumber(1.5 * fontPx) + line;
        svg += "<g class=\"kelvane-figure legend-iso\">" + Text(b.barX + 2.0 * fontPx, b.isoBaseline, IsoLabel(value)) +
               "</g>";
    }
    return svg;
}

// The wheel: the colour of each direction at speed 1 on the rim, fading linearly to black at the
// centre as the colouring's value does (its colour is the speed times that of speed 1).
std::string WheelSvg(const CKelvaneRenderView& view, double x, double y, double w, double h, double fontPx) {
    const double side = 1.8 * fontPx;  // room for "+x" and "-x" beside the wheel
    const double top = y + 1.6 * fontPx + 1.3 * fontPx;
    const double below = 1.3 * fontPx + 1.6 * fontPx;
    const double radius = std::max(fontPx, std::min((w - 2.0 * side) * 0.5, (y + h - top - below) * 0.5));
    const double cx = x + side + radius, cy = top + radius;
    const int angle = view.GetColorAngle();
    std::string svg = "<defs>";
    std::vector<std::string> fills;
    for (int k = 0; k < kWheelSlices; ++k) {
        const double mid = (k + 0.5) * 2.0 * kPi / kWheelSlices;
        const Rgb rim = DirectionColor({static_cast<float>(std::cos(mid)), static_cast<float>(std::sin(mid))}, angle);
        const std::string id = "kelvane-legend-wheel-" + std::to_string(k);
        svg += "<radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + SvgNumber(cx) +
               "\" cy=\"" + SvgNumber(cy) + "\" r=\"" + SvgNumber(radius) + "\" data-direction=\"" +
               Precise(mid * 180.0 / kPi) + "\"><stop offset=\"0\" stop-color=\"#000000\"/><stop offset=\"1\" "
               "stop-color=\"" + Hex(rim) + "\"/></radialGradient>";
        fills.push_back(id);
    }
    svg += "</defs><g class=\"kelvane-figure legend-wheel\" stroke=\"none\">";
    for (int k = 0; k < kWheelSlices; ++k) {
        // Each slice reaches a little into the next, so no seam shows between them.
        const double a0 = k * 2.0 * kPi / kWheelSlices, a1 = (k + 1.25) * 2.0 * kPi / kWheelSlices;
        // Counter-clockwise on the page as in the domain: the page's y runs downwards.
        svg += "<path d=\"M" + SvgNumber(cx) + " " + SvgNumber(cy) + "L" + SvgNumber(cx + radius * std::cos(a0)) +
               " " + SvgNumber(cy - radius * std::sin(a0)) + "A" + SvgNumber(radius) + " " + SvgNumber(radius) +
               " 0 0 0 " + SvgNumber(cx + radius * std::cos(a1)) + " " + SvgNumber(cy - radius * std::sin(a1)) +
               "Z\" fill=\"url(#" + fills[static_cast<std::size_t>(k)] + ")\"/>";
    }
    svg += "</g>";
    const double stroke = std::max(1.0, fontPx / 14.0);
    svg += "<circle cx=\"" + SvgNumber(cx) + "\" cy=\"" + SvgNumber(cy) + "\" r=\"" + SvgNumber(radius) +
           "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + SvgNumber(stroke) + "\"/>";
    const double gap = 0.3 * fontPx;
    svg += "<g class=\"kelvane-figure legend-directions\">";
    svg += Text(cx + radius + gap, cy + 0.35 * fontPx, "+x");
    svg += Text(cx - radius - gap, cy + 0.35 * fontPx, "\u2212x", "end");
    svg += Text(cx, cy - radius - gap, "+y", "middle");
    svg += Text(cx, cy + radius + gap + 0.8 * fontPx, "\u2212y", "middle");
    svg += "</g>";
    svg += Text(x, cy + radius + 1.3 * fontPx + 1.3 * fontPx, "rim: |v| \u2265 1");
    return svg;
}

}  // namespace

bool LegendRange(const CKelvaneRenderView& view, double* lo, double* hi) {
    *lo = *hi = 0.0;
    const int mode = view.GetDisplayMode();
    if (!IsBarMode(mode)) return false;
    const DisplayInput in = InputOf(view);
    if (in.field == nullptr) return false;
    double least = 0.0, greatest = 0.0;
    switch (mode) {
        case DM_MAGNITUDE: greatest = LargestMagnitude(in); break;
        case DM_DERIVATIVE_X: greatest = LargestDerivative(in, false); break;
        case DM_DERIVATIVE_Y: greatest = LargestDerivative(in, true); break;
        case DM_FTLE:
            if (!FtleRange(view, in, true, &greatest)) return false;
            break;
        default: {
            float a = 0.0f, b = 0.0f;
            if (!VorticityRange(view, &a, &b)) return false;
            least = a;
            greatest = b;
            break;
        }
    }
    if (!(greatest > least) || !std::isfinite(least) || !std::isfinite(greatest)) return false;
    *lo = least;
    *hi = greatest;
    return true;
}

std::string LegendSvg(const CKelvaneRenderView& view, double x, double y, double w, double h, double fontPx) {
    const int mode = view.GetDisplayMode();
    if (!(w > 0.0) || !(h > 0.0)) return {};
    if (!(fontPx > 0.0)) fontPx = FigureFontPx(1.5 * h, h);
    const CKelvaneDoc* doc = view.GetDocument();
    if (doc == nullptr || doc->GetField() == nullptr) return {};
    std::string body;
    double lo = 0.0, hi = 0.0;
    if (mode == DM_DIRECTION) {
        body = WheelSvg(view, x, y, w, h, fontPx);
    } else if (IsBarMode(mode) && LegendRange(view, &lo, &hi)) {
        body = BarSvg(view, mode, lo, hi, x, y, h, fontPx);
    } else {
        return {};
    }
    std::string svg = "<g class=\"kelvane-figure legend\" data-mode=\"" + std::to_string(mode) + "\"";
    if (mode != DM_DIRECTION) svg += " data-lo=\"" + Precise(lo) + "\" data-hi=\"" + Precise(hi) + "\"";
    svg += std::string(" font-family=\"") + kFigureFontFamily + "\" font-size=\"" + SvgNumber(fontPx) +
           "\" fill=\"#000000\">";
    svg += Text(x, y + fontPx, CaptionOf(view));
    return svg + body + "</g>";
}

double LegendWidthPx(const CKelvaneRenderView& view, double fontPx) {
    const int mode = view.GetDisplayMode();
    const double caption = TextLength(CaptionOf(view)) * kCharWidth * fontPx;
    if (mode == DM_DIRECTION) return std::max(caption, 10.0 * fontPx);
    double lo = 0.0, hi = 0.0;
    if (mode == DM_FTLE) {
        // The exponent is made for the figure's image only once the room is settled: unless the view
        // holds it already, room for labels of eight characters (four significant digits).
        if (!FtleRange(view, InputOf(view), false, &hi))
            return std::max(caption, (1.2 + 0.7 + kCharWidth * 8.0) * fontPx);
    } else if (!IsBarMode(mode) || !LegendRange(view, &lo, &hi)) {
        return 0.0;
    }
    // Ticks for a long bar have the most decimals a bar of any length shows.
    int widest = std::max(TextLength(ValueLabel(lo, 4)), TextLength(ValueLabel(hi, 4)));
    double width = widest * kCharWidth * fontPx;
    for (const SAxisTick& t : RoundTicks(lo, hi, 60.0 * fontPx, fontPx, false))
        width = std::max(width, (1.2 + 0.7 + kCharWidth * TextLength(t.label)) * fontPx);
    if (mode == DM_ISO_CONTOURS)
        width = std::max(width, (2.0 + kCharWidth * TextLength(IsoLabel(view.GetIsoValue()))) * fontPx);
    return std::max(width, caption);
}
