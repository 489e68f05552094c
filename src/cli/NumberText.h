#pragma once
// Strict number parsing shared by the option parsers and the seed files: a value is taken only when
// the whole token is one, so "1.5x" or "2," never pass. Header-only, so that code outside the tool
// (a fuzz target of the seed files) needs no more than this and SeedFile.cpp.

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

// from_chars refuses a leading '+', which people do type; one is allowed before a digit or point.
inline std::string_view WithoutLeadingPlus(std::string_view token) {
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
    return token;
}

// A finite decimal ("1", "-0.5", "2e-3"); infinities, nan and numbers beyond float are refused.
inline bool ParseFloatText(std::string_view token, float* value) {
    token = WithoutLeadingPlus(token);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, *value, std::chars_format::general);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// A whole number that fits an int.
inline bool ParseIntText(std::string_view token, int* value) {
    token = WithoutLeadingPlus(token);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, *value);
    return ec == std::errc() && ptr == end;
}
