#pragma once
// The whole figure in one file: the field image of the view's display mode, the document's drawing
// objects over it in the illustration format, axes around the field and a colour legend, written as
// SVG, as PDF (the same SVG drawn by librsvg onto a cairo PDF surface, so both match by
// construction; the field image painted under it by cairo so that no viewer smooths its pixels) or
// as PNG (the same onto a cairo image surface).
//
// The figure SVG keeps the illustration format's structure, so it opens again as its illustration:
// everything the figure adds is marked with a class starting with "kelvane-" and skipped on import.

#include <string>

class CKelvaneView;

struct SFigureRequest {
    int widthPx = 1200, heightPx = 800;         // the whole figure in device pixels
    double widthMm = 0, heightMm = 0, dpi = 0;  // all three > 0: size in millimetres; px = mm / 25.4 * dpi
    bool axes = true, legend = true;
    bool licAtFieldSize = true;                 // LIC texture computed at the field image's size; false: at the view's LIC size
};

enum class EFigureFormat { SVG, PDF, PNG };

// Largest side of a figure in device pixels.
constexpr int kMaxFigureSide = 8192;

// By the file's extension (any case); false for another.
bool FigureFormatOf(const std::string& path, EFigureFormat* format);

// The figure of the view's document at its current frame, in the view's display mode and settings,
// written to `path` in the format its extension names (through a temporary file, as saves are).
// The view's GL context must be current; the view's size and visible region are put back after.
bool WriteFigure(CKelvaneView& view, const SFigureRequest& request, const std::string& path, std::string* error);

// The figure as SVG text; "" and a reason in `error` on failure. Same preconditions as WriteFigure.
std::string BuildFigureSvg(CKelvaneView& view, const SFigureRequest& request, std::string* error);

// The figure's size: device pixels (the SVG's viewBox) and, when given in millimetres, millimetres.
// Without axes and legend the figure is the field alone, smaller than the request where the domain's
// aspect differs from the request's.
struct SFigureSize {
    int widthPx = 0, heightPx = 0;
    double widthMm = 0, heightMm = 0;  // 0 for a size in pixels
};
// BuildFigureSvg and WriteFigure that also tell the size.
std::string BuildFigureSvg(CKelvaneView& view, const SFigureRequest& request, SFigureSize* size, std::string* error);
bool WriteFigure(CKelvaneView& view, const SFigureRequest& request, const std::string& path, SFigureSize* size,
                 std::string* error);
