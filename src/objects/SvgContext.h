#pragma once
// What the SVG operations of the drawing objects share while one file is written: the scale s (view
// width in pixels over domain width) that turns pixel lengths into domain units, and the ids of the
// objects written so far. Ids are numbered from 1 for every file, in the order objects are first
// named, so the same illustration always saves to the same bytes; a parent is written before its
// children, so a child's `parent` names an id the file already holds.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "Geometry.h"

class CDrawingObject;

class CSvgContext {
public:
    explicit CSvgContext(float scale) : scale_(scale) {}

    float Scale() const { return scale_; }
    // In a figure, objects also write what other viewers need to show them as the screen does
    // (halos, a double spiral's arms, solid shapes without outlines), marked class="kelvane-presentation".
    bool Presentation() const { return presentation_; }
    void SetPresentation(bool presentation) { presentation_ = presentation; }
    // The object's id as 16 upper-case hexadecimal digits; the next number of the counter when the
    // object is named for the first time.
    std::string IdOf(const CDrawingObject* object);
    // The next number of the counter, for an element no other element refers to (an arrow head).
    std::string NewId();

private:
    float scale_;
    bool presentation_ = false;
    std::uint64_t next_ = 1;
    std::unordered_map<const CDrawingObject*, std::uint64_t> ids_;
};

// Appends `format` filled in with the arguments (printf conversions) to `text`.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One attribute line: the indentation, name="value" and a line feed.
void AppendSvgAttribute(std::string& text, const char* indent, const char* name, const std::string& value);
// Appends "%f" of the value.
void AppendFixed(std::string& text, double value);
// "%f,%f " for every point in order: the list ends with a blank, and no points give no text.
void AppendSvgPointList(std::string& text, std::span<const Vec2> points);

// Whether `saved` (a value read back from a file, six decimals) is `computed` as the writer would
// have printed it: equal to within the rounding of six decimals plus the float error of computing
// it again from inputs that were themselves read back from six decimals. Geometry a file states and
// an object derives (arrow heads, a vortex's outline) is written again as the file had it while it
// passes this test, so a file that was read and saved unchanged keeps its bytes.
bool IsSavedValueOf(float saved, float computed);
bool IsSavedPointOf(Vec2 saved, Vec2 computed);
// The same for whole lists: as many points, each the saved form of its counterpart.
bool IsSavedPointListOf(std::span<const Vec2> saved, std::span<const Vec2> computed);
