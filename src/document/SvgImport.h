#pragma once
// Reads an illustration saved as SVG back into a document: one drawing object per element that
// carries a known objectType, built from the element's extra attributes with the defaults below,
// children linked to their parents through `id` and `parent`, top-level objects appended to the
// document's list in file order, and the saved frame restored. Only the children of the first
// element inside <svg> (the group the writer opens) are read; nested groups add their objects but
// not their <timestep>. The document's SVG loading flag is set for the whole import and cleared
// at the end in every case. The import is all or nothing: a refused file leaves the document as
// it was. Clearing the list first and telling the view are the caller's work.
//
// What an object derives from its values is taken as the file states it where the file has it, so
// that a file read and saved unchanged keeps its bytes: a line's box (centre, width, height: the
// window widens the box of a thin line to ten of its pixels) when it holds the line's points, a
// vortex's extents, and, kept by the objects to be written again while they still match, a
// vortex's radii and outline and the arrow heads that follow a line or a vortex.
//
// Numbers are read the way hand-edited files need: the leading decimal number of a text (0 when it
// has none), never through a stream or the locale. Every value read is finite; a number beyond the
// float range reads as the largest float of its sign.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DrawingObjectParams.h"
#include "Geometry.h"
#include "KelvaneDoc.h"

// The error of a file that cannot be opened or read.
constexpr const char* kSvgUnableToOpen = "unable to open file";

// Reads the file whole. A file that starts with FF FE is UTF-16 little-endian text; any other is
// handed to the XML reader as it is (ASCII, UTF-8, or whatever its declaration names). `scale` is
// the view's pixels per domain unit (1 when unknown; any value that is not positive and finite counts
// as 1): the stroke widths of rectangles, triangles and ellipses are multiplied by it. False, with
// the reason in `error`, when the file cannot be read ("unable to open file") or is not XML; true
// otherwise, also when it held no objects. Anything but a regular file (a folder, a FIFO, a device)
// is refused before a byte is read, with "<path> is not a regular file".
//
// Counts beyond what a request may ask (ValueLimits.h: a line's steps and arrows, a time line's
// samples, a trajectory's steps) are clamped, and negative ones raised to 0; each clamp appends one
// sentence to `warnings` when given, e.g. "stream line 3: numSteps 2147483647 clamped to 1000000"
// (objects counted from 1 in file order, per kind).
bool ImportSvg(const std::string& path, CKelvaneDoc& doc, float scale, std::string* error = nullptr,
               std::vector<std::string>* warnings = nullptr);
// The same for the bytes of a file held in memory.
bool ImportSvgText(std::string_view bytes, CKelvaneDoc& doc, float scale, std::string* error = nullptr,
                   std::vector<std::string>* warnings = nullptr);

// The readers of attribute texts, each the leading part of the text after leading white space.
// A decimal integer with an optional sign, clamped to the 32-bit range; 0 when there is none.
std::int32_t ParseSvgInt(std::string_view text);
// A decimal number (sign, digits, point, exponent; no "inf", "nan" or hexadecimal form); 0 when there
// is none; beyond the float range, the largest float of its sign, or 0 for one too small.
float ParseSvgFloat(std::string_view text);
// A hexadecimal number with an optional 0x; 0 when there is none; beyond 64 bits, all ones.
std::uint64_t ParseSvgHex(std::string_view text);
// The hexadecimal number after the first '#' (the whole text without one): bits 16 to 23, 8 to 15
// and 0 to 7 are red, green and blue; alpha 1. A text with no hexadecimal digits is black.
Color4 ParseSvgColor(std::string_view text);
// Two numbers separated by the first comma; a missing second number reads as 0.
Vec2 ParseSvgPoint(std::string_view text);
// The blank-separated "x,y" tokens of a points list, in order; a token without a number on either
// side of its comma is skipped. Room is reserved for `expected` points, but never for more than the
// text can hold.
std::vector<Vec2> ParseSvgPointList(std::string_view text, std::size_t expected);

// What a plain shape takes from its style text: "fill" or "stroke" with a value other than "none"
// gives the colour (the later one wins), "stroke-width" the thickness; nothing is trimmed.
struct SvgShapeStyle {
    Color4 color{0.0f, 0.0f, 0.0f, 1.0f};
    float thickness = 1.0f;
};
SvgShapeStyle ParseSvgStyle(std::string_view style);
// The angle of "rotate(a,cx,cy)": the number after the first '(' up to the next ','; 0 without '('.
float ParseSvgRotation(std::string_view transform);
