/*
 * Builds the pieces of JSON text that the commands stream out one by one, as strings ready to be
 * placed after a key. Floats go through one routine, which appends to a caller's string. The
 * functions keep no state between calls.
 */
#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void AppendFloat(std::string& text, float value) {
    // 32 characters hold every float's shortest form, so to_chars cannot run out of room.
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    if (ec != std::errc()) {
        // Nine significant digits are enough for any float to read back unchanged, though the text
        // may be longer than the shortest form.
        const int n = std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(value));
        text.append(digits, static_cast<std::size_t>(n));
        return;
    }
    // to_chars writes no terminating zero, so the text is bounded by `end`.
    text.append(digits, end);
}

std::string FormatFloat(float value) {
    std::string text;
    AppendFloat(text, value);
    return text;
}

// The check comes first because FormatFloat would write "nan" or "inf", which are not JSON.
std::string JsonNumber(float value) { return std::isfinite(value) ? FormatFloat(value) : "null"; }

std::string JsonInteger(std::int64_t value) { return std::to_string(value); }

std::string JsonString(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                s += "\\\"";
                break;
            case '\\':
                s += "\\\\";
                break;
            case '\b':
                s += "\\b";
                break;
            case '\f':
                s += "\\f";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    s += escape;
                } else {
                    s += c;
                }
        }
    }
    s += '"';
    return s;
}
