#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "PngReadBack.h"
#include "PngWriter.h"

namespace {

// A 3 x 2 image, top row first, blue, green, red, alpha per pixel; every pixel differs so that a
// swapped channel, row or column shows.
const std::vector<unsigned char> kBgra = {
    // top row: red, green, blue (half transparent)
    0, 0, 255, 255, /**/ 0, 255, 0, 255, /**/ 255, 0, 0, 128,
    // bottom row: white, black, grey (transparent)
    255, 255, 255, 255, /**/ 0, 0, 0, 255, /**/ 10, 20, 30, 0};

TEST(PngWriter, RoundTripOfASmallImageInBothChannelLayouts) {
    TempDir dir;
    struct Case {
        const char* name;
        EPngChannels channels;
        bool hasAlpha;
    };
    const Case cases[] = {{"rgb", EPngChannels::Rgb, false}, {"rgba", EPngChannels::Rgba, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".png");
        std::string error;
        ASSERT_TRUE(WritePngBgra(path, kBgra.data(), 3, 2, c.channels, &error)) << error;
        const DecodedPng d = ReadBackPng(path);
        ASSERT_EQ(d.width, 3u);
        ASSERT_EQ(d.height, 2u);
        EXPECT_NE(d.fileFormat & PNG_FORMAT_FLAG_COLOR, 0u);
        EXPECT_EQ((d.fileFormat & PNG_FORMAT_FLAG_ALPHA) != 0, c.hasAlpha);
        ASSERT_EQ(d.rgba.size(), 24u);
        for (std::size_t p = 0; p < 6; ++p) {
            SCOPED_TRACE("pixel " + std::to_string(p));
            EXPECT_EQ(d.rgba[4 * p + 0], kBgra[4 * p + 2]);
            EXPECT_EQ(d.rgba[4 * p + 1], kBgra[4 * p + 1]);
            EXPECT_EQ(d.rgba[4 * p + 2], kBgra[4 * p + 0]);
            // An opaque file decodes with alpha 255 whatever the buffer held.
            EXPECT_EQ(d.rgba[4 * p + 3], c.hasAlpha ? kBgra[4 * p + 3] : 255);
        }
    }
    // Nothing but the two images was left in the folder (no temporary files).
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.File(""))) ++files;
    EXPECT_EQ(files, 2);
}

TEST(PngWriter, ALargeImageReadsBackToExactlyItsPixels) {
    TempDir dir;
    // Odd sizes, so that no row length is a multiple of anything the encoder works in.
    const int width = 301, height = 77;
    const std::vector<unsigned char> bgra = TestCapture(width, height, 5);
    for (const EPngChannels channels : {EPngChannels::Rgb, EPngChannels::Rgba}) {
        const bool opaque = channels == EPngChannels::Rgb;
        SCOPED_TRACE(opaque ? "rgb" : "rgba");
        const std::string path = dir.File(opaque ? "rgb.png" : "rgba.png");
        std::string error;
        ASSERT_TRUE(WritePngBgra(path, bgra.data(), width, height, channels, &error)) << error;
        EXPECT_TRUE(DecodesTo(path, bgra, width, height, channels));
        // Compressed, so the level in use does compress (the noise rows cannot be).
        EXPECT_LT(std::filesystem::file_size(path), bgra.size() * (opaque ? 3 : 4) / 4);
    }
}

TEST(PngWriter, EncodingAndWritingApartGiveTheBytesOfOneWrite) {
    TempDir dir;
    const int width = 64, height = 48;
    const std::vector<unsigned char> bgra = TestCapture(width, height, 2);
    const std::string whole = dir.File("whole.png"), parts = dir.File("parts.png");
    std::string error;
    ASSERT_TRUE(WritePngBgra(whole, bgra.data(), width, height, EPngChannels::Rgb, &error)) << error;
    std::vector<unsigned char> png = {1, 2, 3};
    ASSERT_TRUE(EncodePngBgra(parts, bgra.data(), width, height, EPngChannels::Rgb, &png, &error)) << error;
    ASSERT_TRUE(WriteEncodedPng(parts, png, &error)) << error;
    std::ifstream in(whole, std::ios::binary);
    const std::vector<unsigned char> written((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
    EXPECT_EQ(png, written) << "the buffer holds the file's bytes and nothing before them";
    EXPECT_TRUE(DecodesTo(parts, bgra, width, height, EPngChannels::Rgb));
    // Each step fails as the one write does: the image's fault from the first, the file's from the second.
    std::string oneWrite, encode, write;
    EXPECT_FALSE(WritePngBgra(whole, bgra.data(), 0, height, EPngChannels::Rgb, &oneWrite));
    EXPECT_FALSE(EncodePngBgra(whole, bgra.data(), 0, height, EPngChannels::Rgb, &png, &encode));
    EXPECT_EQ(encode, oneWrite);
    const std::string missing = dir.File("missing/shot.png");
    EXPECT_FALSE(WritePngBgra(missing, bgra.data(), width, height, EPngChannels::Rgb, &oneWrite));
    ASSERT_TRUE(EncodePngBgra(missing, bgra.data(), width, height, EPngChannels::Rgb, &png, &encode));
    EXPECT_FALSE(WriteEncodedPng(missing, png, &write));
    EXPECT_EQ(write, oneWrite);
    EXPECT_EQ(write, "cannot write \"" + missing + "\": No such file or directory");
}

TEST(PngWriter, RefusesWithAReasonAndLeavesAnOlderFileWhole) {
    TempDir dir;
    const std::string existing = dir.Write("old.png", "previous contents");
    struct Case {
        const char* name;
        std::string path;
        const unsigned char* pixels;
        int width, height;
    };
    const Case cases[] = {
        {"zero width", existing, kBgra.data(), 0, 2},
        {"negative height", existing, kBgra.data(), 3, -1},
        {"no buffer", existing, nullptr, 3, 2},
        {"a folder that does not exist", dir.File("missing/shot.png"), kBgra.data(), 3, 2},
        {"a path that is a folder", dir.File(""), kBgra.data(), 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(WritePngBgra(c.path, c.pixels, c.width, c.height, EPngChannels::Rgb, &error));
        EXPECT_FALSE(error.empty());
    }
    std::ifstream in(existing, std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "previous contents");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
