#pragma once
// The colour legend of a figure: what the colours of the view's display mode stand for.
//
// Magnitude, vorticity (also under iso contours), the derivatives and FTLE get a colour bar filled with the
// mode's own colour function, labelled with its range and round ticks; the direction colouring gets a
// colour wheel of its hues (the colour angle applied), dark at the centre as slow flow is; iso
// contours add the iso value with a sample of the contour line. LIC and None have no legend.
//
// The values are those the display routine works with for the view's current frame, viewport and
// visible region, so the legend must be made while the view holds the figure's viewport.

#include <string>

class CKelvaneRenderView;

// The range the mode's colours stand for: 0 to the largest magnitude in view, the vorticity's colour
// scale (least to greatest), 0 to the largest derivative in view, 0 to the largest exponent in view
// (FTLE: the view's values, or made as the view makes them). False (and 0, 0) when the mode
// has none or the range is empty.
bool LegendRange(const CKelvaneRenderView& view, double* lo, double* hi);

// SVG text (one <g class="kelvane-figure legend">, carrying the range as data-lo and data-hi) of the
// legend in the box (x, y, w, h) of the figure (y downwards), with text of `fontPx` (0: a size from
// the box); "" for LIC, None, and a mode whose range is empty.
std::string LegendSvg(const CKelvaneRenderView& view, double x, double y, double w, double h, double fontPx = 0);

// The width a legend needs for text of `fontPx` (0 for modes without one), so the figure can keep
// room for it beside the field.
double LegendWidthPx(const CKelvaneRenderView& view, double fontPx);
