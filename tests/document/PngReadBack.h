#pragma once
// What the PNG tests share: a file decoded with libpng's own reader, the pixels a written image must
// decode to, and captures to write that exercise the encoder.

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PngWriter.h"

struct DecodedPng {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_uint_32 fileFormat = 0;
    std::vector<png_byte> rgba;  // always decoded as RGBA
};

inline DecodedPng ReadBackPng(const std::string& path) {
    DecodedPng d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "libpng cannot read " << path << ": " << image.message;
        return d;
    }
    d.width = image.width;
    d.height = image.height;
    d.fileFormat = image.format;
    image.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) == 0)
        ADD_FAILURE() << "libpng cannot decode " << path << ": " << image.message;
    return d;
}

// The RGBA a capture must decode to: red and blue swapped back, and alpha 255 in an opaque file
// whatever the buffer held.
inline std::vector<png_byte> ExpectedRgba(const std::vector<unsigned char>& bgra, EPngChannels channels) {
    std::vector<png_byte> rgba(bgra.size());
    for (std::size_t p = 0; p + 3 < bgra.size(); p += 4) {
        rgba[p + 0] = bgra[p + 2];
        rgba[p + 1] = bgra[p + 1];
        rgba[p + 2] = bgra[p + 0];
        rgba[p + 3] = channels == EPngChannels::Rgba ? bgra[p + 3] : 255;
    }
    return rgba;
}

// True when the file at the path decodes to exactly the capture's pixels, at its size.
inline ::testing::AssertionResult DecodesTo(const std::string& path, const std::vector<unsigned char>& bgra,
                                            int width, int height, EPngChannels channels) {
    const DecodedPng d = ReadBackPng(path);
    if (d.width != static_cast<png_uint_32>(width) || d.height != static_cast<png_uint_32>(height))
        return ::testing::AssertionFailure() << path << " is " << d.width << " x " << d.height;
    const std::vector<png_byte> want = ExpectedRgba(bgra, channels);
    if (d.rgba.size() != want.size()) return ::testing::AssertionFailure() << path << ": wrong pixel count";
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (d.rgba[i] != want[i]) {
            const std::size_t pixel = i / 4;
            return ::testing::AssertionFailure()
                   << path << ": pixel (" << pixel % static_cast<std::size_t>(width) << ", "
                   << pixel / static_cast<std::size_t>(width) << ") channel " << i % 4 << " is "
                   << int{d.rgba[i]} << ", not " << int{want[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

// Frame `frame` of a made-up series in the capture's layout: smooth ramps in every channel that move
// with the frame (what the filters predict), a band of noise (what they cannot) and alpha that varies,
// so that no two frames and no two rows are alike.
inline std::vector<unsigned char> TestCapture(int width, int height, int frame) {
    std::vector<unsigned char> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(frame) * 2654435761u;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, at += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const bool noisy = y % 16 >= 11;
            bgra[at + 0] = static_cast<unsigned char>(noisy ? state & 255u : (3 * x + 7 * frame) & 255);
            bgra[at + 1] = static_cast<unsigned char>((2 * y + x / 4 + 11 * frame) & 255);
            bgra[at + 2] =
                static_cast<unsigned char>(noisy ? (state >> 8) & 255u : (x * y / 8 + frame) & 255);
            bgra[at + 3] = static_cast<unsigned char>((x + 2 * y + 5 * frame) & 255);
        }
    }
    return bgra;
}
