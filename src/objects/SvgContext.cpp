#include "SvgContext.h"

#include <charconv>

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

std::string CSvgContext::IdOf(const CDrawingObject* object) {
    const auto [entry, added] = ids_.try_emplace(object, next_);
    if (added) ++next_;
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIX64, entry->second);
    return text;
}

void AppendFormat(std::string& text, const char* format, ...) {
    // Large enough for every line the elements write with it (a few "%f" of floats, whose widest
    // text is 47 characters); a longer result is measured and written in a second pass.
    char buffer[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        text.append(buffer, static_cast<std::size_t>(length));
    } else {
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        text.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

void AppendSvgAttribute(std::string& text, const char* indent, const char* name, const std::string& value) {
    text += indent;
    text += name;
    text += "=\"";
    text += value;
    text += "\"\n";
}

std::string CSvgContext::NewId() {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIX64, next_++);
    return text;
}

void AppendFixed(std::string& text, double value) {
    char buffer[64];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr);
}

void AppendSvgPointList(std::string& text, std::span<const Vec2> points) {
    // to_chars with fixed precision writes exactly what "%f" writes, without printf's per-call
    // parsing and locale work: point lists are most of a large file.
    char buffer[2 * 64 + 2];
    for (const Vec2& p : points) {
        char* end = std::to_chars(buffer, buffer + 64, static_cast<double>(p.x), std::chars_format::fixed, 6).ptr;
        *end++ = ',';
        end = std::to_chars(end, end + 64, static_cast<double>(p.y), std::chars_format::fixed, 6).ptr;
        *end++ = ' ';
        text.append(buffer, end);
    }
}

bool IsSavedValueOf(float saved, float computed) {
    // Half a unit of the sixth decimal from the print, as much again from the inputs, and a float's
    // own spacing for large coordinates.
    constexpr float kAbsolute = 1e-5f;
    constexpr float kRelative = 1e-6f;
    if (!std::isfinite(saved) || !std::isfinite(computed)) return false;
    return std::fabs(saved - computed) <= kAbsolute + kRelative * std::fabs(computed);
}

bool IsSavedPointOf(Vec2 saved, Vec2 computed) {
    return IsSavedValueOf(saved.x, computed.x) && IsSavedValueOf(saved.y, computed.y);
}

bool IsSavedPointListOf(std::span<const Vec2> saved, std::span<const Vec2> computed) {
    if (saved.size() != computed.size()) return false;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (!IsSavedPointOf(saved[i], computed[i])) return false;
    return true;
}
