#pragma once
// The axes of a figure: round tick values for an axis of a given length in pixels, and the SVG of the
// frame around the field with ticks and labels on its left and bottom sides.
//
// Figure coordinates are pixels of the whole figure with y downwards (the SVG's). Ticks are 1, 2 or 5
// times a power of ten, 4 to 8 of them where the axis has room for that many labels, fewer (larger
// steps) where it has not; labels carry the decimals the step needs and never read "-0". Values
// below 1e-3 or from 1e6 up in size are written as a mantissa times a power of ten ("2×10⁻⁶"), with
// one exponent for the whole axis.

#include <string>
#include <vector>

#include "Geometry.h"

struct SAxisTick {
    double value;
    std::string label;  // UTF-8
};

// Round ticks inside [lo, hi] (the ends swapped when lo > hi) for an axis `lengthPx` long whose labels
// are `fontPx` high. On a horizontal axis a label's estimated width (characters x 0.6 x fontPx) plus
// a gap of half the font size fits between neighbouring ticks, on a vertical one the font height
// plus that gap. Empty for ends that are not finite; one tick for lo == hi.
std::vector<SAxisTick> RoundTicks(double lo, double hi, double lengthPx, double fontPx, bool horizontal);

// The label font size, in figure pixels, of a figure of the given size; grows with the figure, so
// that text keeps its proportion at print resolution.
double FigureFontPx(double figureWidthPx, double figureHeightPx);

// The room the axes take outside the field rectangle, in figure pixels: the tick marks and labels on
// the left and below, and the halves of the end labels that reach past the right and top edges.
struct SAxesRoom {
    double left = 0, right = 0, top = 0, bottom = 0;
};
SAxesRoom AxesRoom(const DomainRect& visible, double w, double h, double fontPx);

// SVG text (one <g class="kelvane-figure axes">) of the frame around the field and both axes, for a
// field drawn in the pixel rectangle (x, y, w, h) of the figure (y downwards) showing domain region
// `visible`: ticks outwards, labels in a sans-serif font of `fontPx` (0: FigureFontPx of the
// rectangle's size). Empty for a region or rectangle without extent.
std::string AxesSvg(const DomainRect& visible, double x, double y, double w, double h, double fontPx = 0);

// Helpers shared with the legend: a number for an SVG attribute (at most 3 decimals, no "-0"), and
// `text` with XML's special characters escaped.
std::string SvgNumber(double value);
std::string SvgEscape(const std::string& text);
// The number of characters (code points) of UTF-8 text, for width estimates.
int TextLength(const std::string& utf8);
// A value for a label with up to `significant` digits, in the ticks' notation (fixed, or a mantissa
// times a power of ten for very small or large values), never "-0".
std::string ValueLabel(double value, int significant);
// The font family every figure text uses.
extern const char* const kFigureFontFamily;
