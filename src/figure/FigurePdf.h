#pragma once
// The figure SVG drawn by librsvg onto a cairo surface: a PDF page (vector lines and text, the
// field image embedded) or a PNG image, so that both match the SVG by construction.
//
// The field image is painted here rather than by librsvg: librsvg marks every embedded image as
// one to interpolate, and poppler then blurs a field whose pixels are the figure's device pixels.
// Painted with a nearest-neighbour filter, cairo writes it with /Interpolate false.

#include <string>
#include <vector>

enum class EFigureRaster { PDF, PNG };

struct SFigureSurface {
    EFigureRaster format = EFigureRaster::PDF;
    int widthPx = 0, heightPx = 0;      // the figure in device pixels (the SVG's viewBox)
    double widthPt = 0, heightPt = 0;   // the PDF page in points
    // The field image under the document (none when null): blue, green, red, alpha bytes, top row
    // first, one pixel per figure pixel of the rectangle (x, y, width, height) of the viewBox.
    const std::vector<unsigned char>* fieldBgra = nullptr;
    int fieldX = 0, fieldY = 0, fieldWidth = 0, fieldHeight = 0;
};

// Draws the field image and `svg` (which should then hold no image of its own) over it across the
// whole surface and writes it to `path` through a temporary file; a PNG gets a white background. False with a reason when librsvg refuses the text or cairo or the file fails.
bool WriteFigureThroughCairo(const std::string& svg, const SFigureSurface& surface, const std::string& path,
                             std::string* error);
