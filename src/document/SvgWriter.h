#pragma once
// The illustration as an SVG 1.1 file: a header that sizes the picture to the field's grid and
// maps its domain with a viewBox, a group flipped by scale(1,-1) (the domain's y points up), the
// current frame as a <timestep> element, then every object of the list in order, each followed by
// its arrow heads and children. An object of the list that has a parent (the import keeps those
// whose parent is not a speed line in both places) is written once, under its parent. Besides the
// SVG geometry, every element carries the attributes the import rebuilds the object from. Lines end
// in LF here; the file stores CR LF.

#include <string>

#include "KelvaneDoc.h"

// The scale s of the SVG operations: the view's client width in pixels over the domain width, so
// that a thickness in pixels becomes a stroke width in domain units. 1 without a view (a width of
// 0 or less) or without a field.
float GetSvgScale(int viewWidthPixels, const CKelvaneDoc& doc);

// The whole file, written with scale s (a scale that is not a positive number counts as 1); empty
// without a field. Ids count from 1 for every call, so the same illustration gives the same text.
std::string WriteSvgDocument(const CKelvaneDoc& doc, float scale);

// What a figure adds around the illustration. The figure keeps the file's structure, so that it
// opens as its illustration: everything added is marked with a class word starting with "kelvane-"
// (which the import skips).
struct SSvgFigureParts {
    std::string svgAttributes;   // replaces the root's width/height (e.g. width="180mm" height="120mm"), viewBox kept
    std::string viewBox;         // replaces the root's viewBox (four numbers) when not empty
    std::string groupTransform;  // the first group's transform when not empty ("scale(1,-1)" otherwise)
    std::string underObjects;    // first inside the first group (the field image), in domain coordinates
    std::string afterGroup;      // after the first group, in the figure's own coordinates (axes, legend)
    bool presentation = false;   // objects add what other viewers need (halos, double-spiral arms as
                                 // separate paths, solid shapes without outlines), marked class="kelvane-presentation"
};

// The illustration's file with the figure's parts put in; with default parts, WriteSvgDocument's text.
std::string WriteSvgFigureDocument(const CKelvaneDoc& doc, float scale, const SSvgFigureParts& parts);

// The reason SaveSvg gives without a field, a sentence part that can be shown.
constexpr const char* kSvgNoField = "no field is open";

// Writes WriteSvgDocument's text with every LF stored as CR LF, through a temporary file, so a
// failed save leaves the previous file whole and returns false with the reason in `error`. On
// success the document takes the path and is no longer modified. Without a field nothing is
// written or changed: false, with kSvgNoField.
bool SaveSvg(CKelvaneDoc& doc, const std::string& path, float scale, std::string* error = nullptr);
