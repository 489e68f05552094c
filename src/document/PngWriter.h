#pragma once
// Writes captured pixels as a standard PNG file. The input is the capture's layout: 4 bytes per
// pixel in the order blue, green, red, alpha, rows top row first, each row width * 4 bytes with no
// padding. The file is written through a temporary file, so a failure leaves no partial image (and
// an older file at the path whole).

#include <string>

enum class EPngChannels {
    Rgb,   // opaque: the alpha bytes are dropped (screenshots)
    Rgba,  // alpha kept
};

// False with a reason when the size is not positive, the buffer is missing, or encoding or writing fails.
bool WritePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                  EPngChannels channels, std::string* error);
