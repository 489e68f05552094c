#pragma once
// Writes captured pixels as a standard PNG file. The input is the capture's layout: 4 bytes per
// pixel in the order blue, green, red, alpha, rows top row first, each row width * 4 bytes with no
// padding. The file is written through a temporary file, so a failure leaves no partial image (and
// an older file at the path whole).
//
// Every image is compressed with zlib level kPngCompressionLevel and the one row filter Sub, not
// the library's default (level 6, the best of five filters tried on every row): on the example
// series that encodes a frame in a fifth of the time (7 ms instead of 31 for 1140 x 285 pixels on
// one core) for files about a third larger. The pixels are the same either way.

#include <string>
#include <vector>

enum class EPngChannels {
    Rgb,   // opaque: the alpha bytes are dropped (screenshots)
    Rgba,  // alpha kept
};

constexpr int kPngCompressionLevel = 2;

// False with a reason when the size is not positive, the buffer is missing, or encoding or writing fails.
bool WritePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                  EPngChannels channels, std::string* error);

// WritePngBgra in two steps, for a writer that encodes on one thread and writes on another: the
// image checked and encoded in memory (the bytes of the file replace `png`), then those bytes
// written to the path through a temporary file. Each step fails with the reason WritePngBgra gives
// for the same fault; `path` names the file in that reason.
bool EncodePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                   EPngChannels channels, std::vector<unsigned char>* png, std::string* error);
bool WriteEncodedPng(const std::string& path, const std::vector<unsigned char>& png, std::string* error);
