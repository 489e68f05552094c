#pragma once
// The scale an illustration file was saved with, read back from the file itself, so that a program
// without the saving window (the command line) can read and write the file as that window did.
//
// A line element stores its thickness in pixels (`thickness`) and its stroke width in domain units
// (thickness / s, six decimals), so every stroked line pins s down to the rounding of its stroke
// width. The window computed s as its integral client width over the domain width; the width that
// reproduces the most stroke widths exactly, digit for digit, gives s back as the very float the
// writer used. Plain shapes carry no thickness in pixels and tell nothing.

#include <string_view>

#include "KelvaneDoc.h"

// The client width of a freshly opened desktop window: its scale stands in for a file that names none.
constexpr int kDefaultSvgViewWidth = 1024;

// The scale (pixels per domain unit over the document's field) the SVG text was written with:
// GetSvgScale of the client width that reproduces the most of its lines' stroke widths; when no
// integral width fits (the file was saved over another domain), the middle of the range that all its
// lines allow, or, when they contradict one another (a hand-edited file), the first line's own
// thickness over stroke width. GetSvgScale(kDefaultSvgViewWidth, doc) when the text is not XML or
// holds no line with a positive thickness and stroke width. UTF-16 text with its byte-order mark is
// read as the import reads it.
float InferSvgScale(std::string_view svgText, const CKelvaneDoc& doc);
