#include "Figure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "FigureImage.h"
#include "Geometry.h"
#include "FigureAxes.h"
#include "FigureLegend.h"
#include "FigurePdf.h"
#include "KelvaneView.h"
#include "RenderGeometry.h"
#include "SvgWriter.h"
#include "AtomicFile.h"
#include "ViewMetrics.h"

namespace {

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Enough digits that a float or a pixel position survives the round trip through the text.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Where the parts of the figure go, in figure pixels with y downwards.
struct SFigureLayout {
    int width = 0, height = 0;      // the whole figure
    int fx = 0, fy = 0, fw = 0, fh = 0;  // the field
    bool legend = false;
    double lx = 0, ly = 0, lw = 0, lh = 0;  // the legend's box
};

// The field keeps the visible region's aspect in the room the axes' labels and the legend leave,
// centred there on whole pixels (so that the image's pixels are the device's). Without axes and
// legend at zoom 1 it is the viewport the view itself fits in a client of the figure's size without
// axis strips, and the figure is that viewport alone, as a render with --no-axes writes it.
bool Layout(const CKelvaneRenderView& view, int width, int height, const SFigureRequest& request, double legendW,
            double fontPx, SFigureLayout* layout, std::string* error) {
    const DomainRect& domain = view.GetDomainBox();
    const DomainRect& visible = view.GetVisibleRegion();
    const double vw = static_cast<double>(visible.xmax) - visible.xmin;
    const double vh = static_cast<double>(visible.ymax) - visible.ymin;
    if (!(vw > 0.0) || !(vh > 0.0) || !std::isfinite(vw) || !std::isfinite(vh))
        return Fail(error, "the view shows no part of the field");
    const bool legendShown = legendW > 0.0;
    SFigureLayout l;
    l.legend = legendShown;
    if (!request.axes && !legendShown) {
        const bool whole = visible.xmin == domain.xmin && visible.xmax == domain.xmax &&
                           visible.ymin == domain.ymin && visible.ymax == domain.ymax;
        if (whole) {
            const ViewportPx fit = FitViewportRect({width, height, domain, 1.0f, false});
            l.fw = fit.width;
            l.fh = fit.height;
        } else {
            l.fw = width;
            l.fh = static_cast<int>(std::lround(width * vh / vw));
            if (l.fh > height) {
                l.fh = height;
                l.fw = static_cast<int>(std::lround(height * vw / vh));
            }
        }
        if (l.fw <= 0 || l.fh <= 0) return Fail(error, "the figure leaves no room for the field");
        l.width = l.fw;
        l.height = l.fh;
        *layout = l;
        return true;
    }
    const double pad = 0.75 * fontPx;
    const double gap = fontPx;
    // The axes' room depends on the field's size through the labels that fit: measured for the whole
    // figure first, then again for the field that leaves.
    double fw = width, fh = height;
    double left = 0, right = 0, top = 0, bottom = 0;
    // The legend starts clear of the x axis's last label, which reaches past the field's edge.
    double legendOffset = gap;
    for (int pass = 0; pass < 2; ++pass) {
        SAxesRoom room;
        if (request.axes) room = AxesRoom(visible, fw, fh, fontPx);
        legendOffset = std::max(gap, room.right + 0.5 * gap);
        left = room.left + pad;
        right = std::max(room.right, legendShown ? legendOffset + legendW : 0.0) + pad;
        top = room.top + pad;
        bottom = room.bottom + pad;
        const double roomW = width - left - right;
        const double roomH = height - top - bottom;
        if (roomW < 1.0 || roomH < 1.0) return Fail(error, "the figure is too small for its axes and legend");
        fw = std::floor(roomW);
        fh = std::round(fw * vh / vw);
        if (fh > roomH) {
            fh = std::floor(roomH);
            fw = std::round(fh * vw / vh);
        }
        if (fw < 1.0 || fh < 1.0) return Fail(error, "the figure leaves no room for the field");
    }
    const double roomW = width - left - right;
    const double roomH = height - top - bottom;
    l.width = width;
    l.height = height;
    l.fw = static_cast<int>(fw);
    l.fh = static_cast<int>(fh);
    l.fx = static_cast<int>(std::floor(left + (roomW - fw) / 2.0));
    l.fy = static_cast<int>(std::floor(top + (roomH - fh) / 2.0));
    if (legendShown) {
        l.lx = l.fx + l.fw + legendOffset;
        l.ly = l.fy;
        l.lw = legendW;
        l.lh = l.fh;
    }
    *layout = l;
    return true;
}

// The bands of the field image over the visible region, in the group's domain coordinates. The
// group's scale(1,-1) would show an image upside down, so the bands sit in a group that flips them
// back about the middle of the region: there a band's top row is at the region's top edge. Each
// image pixel is a device pixel, so viewers are asked not to smooth them (poppler would blur a PDF's).
std::string FieldImageSvg(const std::vector<SFigureImageTile>& tiles, const DomainRect& visible, int imageHeight) {
    const double x0 = visible.xmin, y0 = visible.ymin;
    const double w = static_cast<double>(visible.xmax) - visible.xmin;
    const double h = static_cast<double>(visible.ymax) - visible.ymin;
    const double perRow = h / imageHeight;
    std::string text = "\t\t\t\t<g class=\"kelvane-figure field-image\" transform=\"matrix(1,0,0,-1,0," +
                       Number(static_cast<double>(visible.ymin) + visible.ymax) + ")\">\n";
    for (const SFigureImageTile& tile : tiles) {
        text += "\t\t\t\t\t<image class=\"kelvane-figure\" x=\"" + Number(x0) + "\" y=\"" +
                Number(y0 + tile.row0 * perRow) + "\" width=\"" + Number(w) + "\" height=\"" +
                Number(tile.rows * perRow) + "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" href=\"" + tile.dataUri + "\"/>\n";
    }
    text += "\t\t\t\t</g>\n";
    return text;
}

// The figure's size in device pixels from either form of the request.
bool FigurePixels(const SFigureRequest& request, int* width, int* height, std::string* error) {
    const bool mm = request.widthMm > 0 || request.heightMm > 0 || request.dpi > 0;
    double w = request.widthPx, h = request.heightPx;
    if (mm) {
        if (!(request.widthMm > 0) || !(request.heightMm > 0) || !(request.dpi > 0))
            return Fail(error, "a size in millimetres needs a width, a height and a resolution, all above 0");
        w = std::round(request.widthMm / 25.4 * request.dpi);
        h = std::round(request.heightMm / 25.4 * request.dpi);
    }
    if (!(w >= 1 && w <= kMaxFigureSide && h >= 1 && h <= kMaxFigureSide)) {
        return Fail(error, "the figure must be 1 ... " + std::to_string(kMaxFigureSide) +
                               " pixels a side, not " + Number(w) + " x " + Number(h));
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

bool FigureFormatOf(const std::string& path, EFigureFormat* format) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EFigureFormat f;
    if (ext == "svg")
        f = EFigureFormat::SVG;
    else if (ext == "pdf")
        f = EFigureFormat::PDF;
    else if (ext == "png")
        f = EFigureFormat::PNG;
    else
        return false;
    if (format != nullptr) *format = f;
    return true;
}

std::string BuildFigureSvg(CKelvaneView& view, const SFigureRequest& request, std::string* error) {
    SFigureSize size;
    return BuildFigureSvg(view, request, &size, error);
}

namespace {

// The field image kept out of the SVG text, to be painted under it by the caller.
struct SFieldImage {
    std::vector<unsigned char> bgra;
    int x = 0, y = 0, width = 0, height = 0;  // in figure pixels
};

// The figure SVG; with `separate` the field image is left out of it and handed back there instead.
std::string BuildFigure(CKelvaneView& view, const SFigureRequest& request, SFigureSize* size, SFieldImage* separate,
                        std::string* error) {
    *size = {};
    CKelvaneDoc* doc = view.GetDocument();
    if (doc == nullptr || doc->GetField() == nullptr) {
        Fail(error, kSvgNoField);
        return {};
    }
    int width = 0, height = 0;
    if (!FigurePixels(request, &width, &height, error)) return {};
    const double fontPx = FigureFontPx(width, height);
    const double legendW = request.legend ? LegendWidthPx(view, fontPx) : 0.0;
    SFigureLayout layout;
    if (!Layout(view, width, height, request, legendW, fontPx, &layout, error)) return {};

    const DomainRect visible = view.GetVisibleRegion();
    // Lines keep the thickness they have on screen relative to the field: s is the view's pixels
    // per domain unit across what it shows (a view without a viewport yet counts as the figure's field).
    const double visibleW = static_cast<double>(visible.xmax) - visible.xmin;
    const double visibleH = static_cast<double>(visible.ymax) - visible.ymin;
    const int screenWidth = view.GetViewport().width > 0 ? view.GetViewport().width : layout.fw;
    const float scale = static_cast<float>(screenWidth / visibleW);

    // The legend's values are the display routine's for the image's pixels, so it is made while
    // the view holds the image's viewport.
    std::string legend;
    std::vector<unsigned char> pixels;
    const auto makeLegend = [&] {
        if (layout.legend) legend = LegendSvg(view, layout.lx, layout.ly, layout.lw, layout.lh, fontPx);
    };
    if (!view.CaptureFieldImage(layout.fw, layout.fh, request.licAtFieldSize, pixels, error, makeLegend)) return {};
    std::vector<SFigureImageTile> tiles;
    if (separate != nullptr) {
        separate->bgra = std::move(pixels);
        separate->x = layout.fx;
        separate->y = layout.fy;
        separate->width = layout.fw;
        separate->height = layout.fh;
    } else if (!FigureImageTiles(pixels, layout.fw, layout.fh, kMaxFigureDataUri, &tiles, error)) {
        return {};
    }
    pixels = {};

    SSvgFigureParts parts;
    parts.presentation = true;
    const bool mm = request.widthMm > 0 && request.heightMm > 0 && request.dpi > 0;
    size->widthPx = layout.width;
    size->heightPx = layout.height;
    if (mm) {
        // Without axes and legend the figure is the field alone: its size in millimetres shrinks with it.
        size->widthMm = request.widthMm * layout.width / width;
        size->heightMm = request.heightMm * layout.height / height;
        parts.svgAttributes = "width=\"" + Number(size->widthMm) + "mm\" height=\"" + Number(size->heightMm) + "mm\"";
    } else {
        parts.svgAttributes = "width=\"" + std::to_string(layout.width) + "\" height=\"" +
                              std::to_string(layout.height) + "\"";
    }
    parts.viewBox = "0 0 " + std::to_string(layout.width) + " " + std::to_string(layout.height);
    // The group maps the visible region onto the field's rectangle, y upwards.
    const double a = layout.fw / visibleW;
    const double d = layout.fh / visibleH;
    parts.groupTransform = "matrix(" + Number(a) + ",0,0," + Number(-d) + "," + Number(layout.fx - visible.xmin * a) +
                           "," + Number(layout.fy + layout.fh + visible.ymin * d) + ")";
    if (separate == nullptr) parts.underObjects = FieldImageSvg(tiles, visible, layout.fh);
    tiles = {};
    if (request.axes) parts.afterGroup += AxesSvg(visible, layout.fx, layout.fy, layout.fw, layout.fh, fontPx);
    parts.afterGroup += legend;

    std::string svg = WriteSvgFigureDocument(*doc, scale, parts);
    if (svg.empty()) Fail(error, "could not write the figure");
    return svg;
}

}  // namespace

std::string BuildFigureSvg(CKelvaneView& view, const SFigureRequest& request, SFigureSize* size, std::string* error) {
    return BuildFigure(view, request, size, nullptr, error);
}

bool WriteFigure(CKelvaneView& view, const SFigureRequest& request, const std::string& path, std::string* error) {
    SFigureSize size;
    return WriteFigure(view, request, path, &size, error);
}

bool WriteFigure(CKelvaneView& view, const SFigureRequest& request, const std::string& path, SFigureSize* sizeOut,
                 std::string* error) {
    EFigureFormat format = EFigureFormat::SVG;
    if (!FigureFormatOf(path, &format)) return Fail(error, "a figure is saved as .svg, .pdf or .png, not " + path);
    SFigureSize& size = *sizeOut;
    // PDF and PNG get the field image apart, painted pixel for pixel under the rest of the figure.
    SFieldImage field;
    std::string svg = BuildFigure(view, request, &size, format == EFigureFormat::SVG ? nullptr : &field, error);
    if (svg.empty()) return false;
    switch (format) {
        case EFigureFormat::SVG:
            return WriteFileAtomically(
                path,
                [&svg](std::FILE* out, std::string* why) {
                    if (std::fwrite(svg.data(), 1, svg.size(), out) != svg.size()) {
                        if (why != nullptr) *why = "could not write the figure";
                        return false;
                    }
                    return true;
                },
                error);
        case EFigureFormat::PDF:
        case EFigureFormat::PNG: {
            SFigureSurface surface;
            surface.format = format == EFigureFormat::PDF ? EFigureRaster::PDF : EFigureRaster::PNG;
            surface.widthPx = size.widthPx;
            surface.heightPx = size.heightPx;
            // Points: 72 an inch; a size in pixels counts them at 96 an inch, as SVG's pixel is.
            surface.widthPt = size.widthMm > 0 ? size.widthMm / 25.4 * 72.0 : size.widthPx * 0.75;
            surface.heightPt = size.heightMm > 0 ? size.heightMm / 25.4 * 72.0 : size.heightPx * 0.75;
            surface.fieldBgra = &field.bgra;
            surface.fieldX = field.x;
            surface.fieldY = field.y;
            surface.fieldWidth = field.width;
            surface.fieldHeight = field.height;
            return WriteFigureThroughCairo(svg, surface, path, error);
        }
    }
    return Fail(error, "unknown figure format");
}
