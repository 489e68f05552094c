#pragma once
// Numbers from ribbon edit text, read the way the standard conversions read them: conversion stops
// at the first character that does not fit, so empty or non-numeric text reads as 0.

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>

// Text beyond the int range reads as the nearest int (INT_MAX, INT_MIN), not as its low bits.
inline int ReadEditInt(const QString& text) {
    const std::string s = text.toStdString();
    const long long read = std::strtoll(s.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(read, INT_MIN, INT_MAX));
}

inline float ReadEditReal(const QString& text) {
    const std::wstring s = text.toStdWString();
    return std::wcstof(s.c_str(), nullptr);
}
