#pragma once
// Numbers from ribbon edit text, read the way the standard conversions read them: conversion stops
// at the first character that does not fit, so empty or non-numeric text reads as 0.

#include <QString>

#include <cstdlib>
#include <cwchar>
#include <string>

inline int ReadEditInt(const QString& text) {
    const std::string s = text.toStdString();
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

inline float ReadEditReal(const QString& text) {
    const std::wstring s = text.toStdWString();
    return std::wcstof(s.c_str(), nullptr);
}
