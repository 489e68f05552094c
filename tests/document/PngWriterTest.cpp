#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "PngWriter.h"

namespace {

// A 3 x 2 image, top row first, blue, green, red, alpha per pixel; every pixel differs so that a
// swapped channel, row or column shows.
const std::vector<unsigned char> kBgra = {
    // top row: red, green, blue (half transparent)
    0, 0, 255, 255, /**/ 0, 255, 0, 255, /**/ 255, 0, 0, 128,
    // bottom row: white, black, grey (transparent)
    255, 255, 255, 255, /**/ 0, 0, 0, 255, /**/ 10, 20, 30, 0};

struct Decoded {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_uint_32 fileFormat = 0;
    std::vector<png_byte> rgba;  // always decoded as RGBA
};

Decoded ReadBack(const std::string& path) {
    Decoded d;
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
        const Decoded d = ReadBack(path);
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
