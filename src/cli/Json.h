#pragma once
// Pieces of JSON text. Numbers are written so that reading them back gives the same float, and a
// value that JSON cannot carry (NaN, infinity) is written as null.

#include <cstdint>
#include <string>
#include <string_view>

// The shortest decimal text that reads back as exactly this float.
std::string FormatFloat(float value);
// The same, appended; for long lists of points, without a string per number.
void AppendFloat(std::string& text, float value);

std::string JsonNumber(float value);
std::string JsonInteger(std::int64_t value);
// A quoted string: quote, backslash and control characters escaped; other bytes (UTF-8) pass.
std::string JsonString(std::string_view text);
