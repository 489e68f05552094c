#include "FigureAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const char* const kFigureFontFamily = "DejaVu Sans, Helvetica, Arial, sans-serif";

namespace {

// Label width per character, in font heights, and the gap kept between labels, in font heights.
constexpr double kCharWidth = 0.6;
constexpr double kLabelGap = 0.5;
// Tick marks and the space between a tick and its label, in font heights.
constexpr double kTickLength = 0.4;
constexpr double kTickToLabel = 0.3;
// The most ticks whose labels are built while looking for a step; more could never be chosen.
constexpr long long kMostLabelled = 16;

double Pow10(int e) { return std::pow(10.0, e); }

// The power of ten of a positive value: 10^d <= a < 10^(d + 1), corrected for log10's rounding.
int Decade(double a) {
    int d = static_cast<int>(std::floor(std::log10(a)));
    while (Pow10(d + 1) <= a) ++d;
    while (Pow10(d) > a) --d;
    return d;
}

// Tick k of step mantissa x 10^exponent, worked out so that 0.1 x 3 reads 0.3.
double TickValue(long long k, int mantissa, int exponent) {
    const double units = static_cast<double>(k) * mantissa;
    return exponent < 0 ? units / Pow10(-exponent) : units * Pow10(exponent);
}

std::string Fixed(double value, int decimals) {
    // A value that rounds to zero prints as zero, without a sign.
    if (std::fabs(value) < 0.5 * Pow10(-decimals)) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string Superscript(int exponent) {
    static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                         "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string s = exponent < 0 ? "\u207b" : "";
    const std::string number = std::to_string(std::abs(exponent));
    for (char c : number) s += digits[c - '0'];
    return s;
}

// value / 10^exponent with `decimals`, times the power; a mantissa that rounds to zero is "0".
std::string Scientific(double value, int exponent, int decimals) {
    const std::string mantissa = Fixed(value / Pow10(exponent), decimals);
    if (mantissa.find_first_not_of("0.") == std::string::npos) return "0";
    return mantissa + "\u00d7" + "10" + Superscript(exponent);
}

// Whether values of this size are written with a power of ten.
bool NeedsExponent(double largest) { return largest >= 1e6 || (largest > 0.0 && largest < 1e-3); }

std::string TrimZeros(std::string s) {
    if (s.find('.') == std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

struct StepCandidate {
    int mantissa = 1;
    int exponent = 0;
    long long first = 0;
    long long count = 0;
};

std::vector<SAxisTick> LabelledTicks(const StepCandidate& step) {
    std::vector<SAxisTick> ticks;
    const double a = TickValue(step.first, step.mantissa, step.exponent);
    const double b = TickValue(step.first + step.count - 1, step.mantissa, step.exponent);
    const double largest = std::max(std::fabs(a), std::fabs(b));
    const bool scientific = NeedsExponent(largest);
    const int axisExponent = scientific ? Decade(largest) : 0;
    for (long long k = step.first; k < step.first + step.count; ++k) {
        const double v = TickValue(k, step.mantissa, step.exponent);
        std::string label = scientific ? Scientific(v, axisExponent, std::max(0, axisExponent - step.exponent))
                                       : Fixed(v, std::max(0, -step.exponent));
        ticks.push_back({v, std::move(label)});
    }
    return ticks;
}

bool LabelsFit(const std::vector<SAxisTick>& ticks, double spacingPx, double fontPx, bool horizontal) {
    if (ticks.size() <= 1) return true;
    if (!horizontal) return fontPx * (1.0 + kLabelGap) <= spacingPx;
    int widest = 0;
    for (const SAxisTick& t : ticks) widest = std::max(widest, TextLength(t.label));
    return widest * kCharWidth * fontPx + kLabelGap * fontPx <= spacingPx;
}

double ToX(const DomainRect& v, double x, double w, double value) {
    return x + (value - v.xmin) / (static_cast<double>(v.xmax) - v.xmin) * w;
}

double ToY(const DomainRect& v, double y, double h, double value) {
    return y + h - (value - v.ymin) / (static_cast<double>(v.ymax) - v.ymin) * h;
}

bool HasExtent(const DomainRect& v, double w, double h) {
    return std::isfinite(v.xmin) && std::isfinite(v.xmax) && std::isfinite(v.ymin) && std::isfinite(v.ymax) &&
           v.xmax > v.xmin && v.ymax > v.ymin && w > 0.0 && h > 0.0;
}

}  // namespace

std::vector<SAxisTick> RoundTicks(double lo, double hi, double lengthPx, double fontPx, bool horizontal) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) return {{lo, ValueLabel(lo, 6)}};
    const double range = hi - lo;
    const int decade = Decade(range);
    // From steps of a tenth of a decade below the range (10 or more ticks) to a decade above it (at
    // most one), in increasing size; the first whose labels fit with 4 to 8 ticks wins.
    std::vector<SAxisTick> denser;  // the last fitting candidate with more than 8 ticks
    long long denserCount = 0;
    for (int e = decade - 1; e <= decade + 1; ++e) {
        for (int m : {1, 2, 5}) {
            StepCandidate step{m, e, 0, 0};
            const double size = TickValue(1, m, e);
            // A tick within a float's rounding of an end (the visible region is held in floats)
            // counts as on it.
            const double slack = 1e-9 + 2e-7 * std::max(std::fabs(lo), std::fabs(hi)) / size;
            const double first = std::ceil(lo / size - slack), last = std::floor(hi / size + slack);
            if (!(last >= first)) continue;
            step.first = static_cast<long long>(first);
            step.count = static_cast<long long>(last - first) + 1;
            if (step.count > kMostLabelled) continue;
            std::vector<SAxisTick> ticks = LabelledTicks(step);
            const bool fits = LabelsFit(ticks, size / range * lengthPx, fontPx, horizontal);
            if (step.count > 8) {
                if (fits) {
                    denser = std::move(ticks);
                    denserCount = step.count;
                } else {
                    denser.clear();
                }
                continue;
            }
            if (!fits) continue;
            if (step.count >= 4) return ticks;
            // No round step gives 4 to 8 here: the range falls between a step of 2 and one of 5 (9
            // ticks or 3), or the axis is too short for 4 labels. The nearer count to that band
            // wins, the denser on a tie, when its labels fit.
            if (!denser.empty() && denserCount - 8 <= 4 - step.count) return denser;
            return ticks;
        }
    }
    return denser;
}

double FigureFontPx(double figureWidthPx, double figureHeightPx) {
    const double size = std::sqrt(std::max(0.0, figureWidthPx) * std::max(0.0, figureHeightPx));
    return std::max(8.0, 0.016 * size);
}

SAxesRoom AxesRoom(const DomainRect& visible, double w, double h, double fontPx) {
    SAxesRoom room;
    if (!HasExtent(visible, w, h)) return room;
    const double outside = (kTickLength + kTickToLabel) * fontPx;
    const std::vector<SAxisTick> xs = RoundTicks(visible.xmin, visible.xmax, w, fontPx, true);
    const std::vector<SAxisTick> ys = RoundTicks(visible.ymin, visible.ymax, h, fontPx, false);
    double widest = 0.0;
    for (const SAxisTick& t : ys) {
        widest = std::max(widest, TextLength(t.label) * kCharWidth * fontPx);
        const double above = 0.5 * fontPx - ToY(visible, 0.0, h, t.value);
        room.top = std::max(room.top, above);
    }
    room.left = outside + widest;
    room.bottom = outside + fontPx;
    for (const SAxisTick& t : xs) {
        const double half = 0.5 * TextLength(t.label) * kCharWidth * fontPx;
        const double px = ToX(visible, 0.0, w, t.value);
        room.right = std::max(room.right, px + half - w);
        room.left = std::max(room.left, half - px);
    }
    return room;
}

std::string AxesSvg(const DomainRect& visible, double x, double y, double w, double h, double fontPx) {
    if (!HasExtent(visible, w, h)) return {};
    if (!(fontPx > 0.0)) fontPx = FigureFontPx(w, h);
    const double stroke = std::max(1.0, fontPx / 14.0);
    const double tick = kTickLength * fontPx, gap = kTickToLabel * fontPx;
    const std::vector<SAxisTick> xs = RoundTicks(visible.xmin, visible.xmax, w, fontPx, true);
    const std::vector<SAxisTick> ys = RoundTicks(visible.ymin, visible.ymax, h, fontPx, false);

    std::string svg = "<g class=\"kelvane-figure axes\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" +
                      SvgNumber(stroke) + "\">";
    svg += "<rect x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\" width=\"" + SvgNumber(w) + "\" height=\"" +
           SvgNumber(h) + "\"/>";
    std::string marks;
    for (const SAxisTick& t : xs)
        marks += "M" + SvgNumber(ToX(visible, x, w, t.value)) + " " + SvgNumber(y + h) + "v" + SvgNumber(tick);
    for (const SAxisTick& t : ys)
        marks += "M" + SvgNumber(x) + " " + SvgNumber(ToY(visible, y, h, t.value)) + "h" + SvgNumber(-tick);
    if (!marks.empty()) svg += "<path d=\"" + marks + "\"/>";

    const std::string font = std::string("font-family=\"") + kFigureFontFamily + "\" font-size=\"" +
                             SvgNumber(fontPx) + "\" fill=\"#000000\" stroke=\"none\"";
    svg += "<g class=\"kelvane-figure x-labels\" " + font + " text-anchor=\"middle\">";
    // The baseline a cap height below the top of the label's line.
    const double baseline = y + h + tick + gap + 0.8 * fontPx;
    for (const SAxisTick& t : xs)
        svg += "<text x=\"" + SvgNumber(ToX(visible, x, w, t.value)) + "\" y=\"" + SvgNumber(baseline) + "\">" +
               SvgEscape(t.label) + "</text>";
    svg += "</g>";
    svg += "<g class=\"kelvane-figure y-labels\" " + font + " text-anchor=\"end\">";
    for (const SAxisTick& t : ys)
        svg += "<text x=\"" + SvgNumber(x - tick - gap) + "\" y=\"" +
               SvgNumber(ToY(visible, y, h, t.value) + 0.35 * fontPx) + "\">" + SvgEscape(t.label) + "</text>";
    svg += "</g></g>";
    return svg;
}

std::string SvgNumber(double value) {
    if (!std::isfinite(value)) return "0";
    std::string s = TrimZeros(Fixed(value, 3));
    return s == "-0" ? "0" : s;
}

std::string SvgEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

int TextLength(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string ValueLabel(double value, int significant) {
    if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
    if (value == 0.0) return "0";
    significant = std::max(1, significant);
    const double a = std::fabs(value);
    if (NeedsExponent(a)) {
        const int e = Decade(a);
        std::string mantissa = TrimZeros(Fixed(value / Pow10(e), significant - 1));
        // Rounding may carry the mantissa to 10.
        if (mantissa == "10" || mantissa == "-10") return Scientific(value, e + 1, 0);
        return mantissa + "\u00d7" + "10" + Superscript(e);
    }
    const std::string fixed = TrimZeros(Fixed(value, std::max(0, significant - 1 - Decade(a))));
    return fixed;
}
