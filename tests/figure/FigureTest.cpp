// The figure through the command line: its field is render's picture (the SVG rasterised by
// rsvg-convert and the PDF by pdftoppm), it opens as its illustration, it is valid XML, and its image
// data URIs stay short enough for libxml2.

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "Figure.h"
#include "FigureImage.h"
#include "KelvaneDoc.h"
#include "SvgImport.h"
#include "SvgScale.h"
#include "SvgWriter.h"

namespace {

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // red, green, blue, top row first
};

// A non-empty path selects the file, and data and size are then ignored; an empty path decodes the
// memory block. When the pixels cannot be read although the header could, false comes back with
// the size already set and the buffer resized.
bool DecodePng(const void* data, std::size_t size, const std::string& path, Rgb* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const int begun = path.empty() ? png_image_begin_read_from_memory(&image, data, size)
                                   : png_image_begin_read_from_file(&image, path.c_str());
    if (begun == 0) return false;
    // PNG_IMAGE_SIZE depends on the format, so this has to come before the resize: at three bytes
    // a pixel, 240 x 120 needs 86400 bytes.
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.resize(PNG_IMAGE_SIZE(image));
    // Transparent parts (an SVG rasterised without a background) are composed over white.
    png_color white{255, 255, 255};
    // A row stride of 0 stands for tightly packed rows, top row first, so column c of row r starts
    // at (r * width + c) * 3. The call also releases what the begin call allocated.
    return png_image_finish_read(&image, &white, out->pixels.data(), 0, nullptr) != 0;
}

Rgb ReadPngFile(const std::string& path) {
    Rgb im;
    // EXPECT rather than ASSERT, because ASSERT only works in functions returning void. A failed
    // read therefore still returns an image, and the caller compares sizes before pixels.
    EXPECT_TRUE(DecodePng(nullptr, 0, path, &im)) << path;
    return im;
}

// Mean absolute difference per channel, in levels of 255.
double MeanDifference(const Rgb& a, const Rgb& b) {
    // Both images must have the same size, as the loop runs over a and indexes b alongside. Two
    // empty images give 0 / 0, a NaN, which fails a less-than check.
    double sum = 0;
    for (std::size_t k = 0; k < a.pixels.size(); ++k) sum += std::abs(int(a.pixels[k]) - int(b.pixels[k]));
    return sum / static_cast<double>(a.pixels.size());
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Taylor-Green vortices over [0, 2 pi] x [0, pi]: every display mode has something to show (speeds,
// directions, vorticity of both signs and its zero contour).
std::string WriteVortexField(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    const float pi = 3.14159265f;
    // Vorticity is 2a sin(x) sin(y): positive for x below pi, negative above, and zero along x =
    // pi. The amplitude a is 1 for k = 0 and 1.5 for k = 1, so the two steps differ in strength
    // but not in shape.
    FillField(f, 41, 21, 2, {0.0f, 0.0f, 2 * pi, pi}, 1.0f, [](float x, float y, int k) {
        const float a = 1.0f + 0.5f * static_cast<float>(k);
        return Vec2{a * std::sin(x) * std::cos(y), -a * std::cos(x) * std::sin(y)};
    });
    return WriteField(dir, "vortices.am", f);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

JsonValue RunOk(const std::vector<std::string>& args) {
    const CliResult r = RunTool(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return ParseJsonOrThrow(r.out);
}

}  // namespace

TEST(FigureFormat, ByExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool known;
        EFigureFormat format;
    };
    // For unknown paths the format column is a filler that is not compared. A dot in a directory
    // name must not count as the start of an extension, nor a bare name that equals one.
    const Case cases[] = {{"a/fig.svg", true, EFigureFormat::SVG}, {"FIG.PDF", true, EFigureFormat::PDF},
                          {"x.Png", true, EFigureFormat::PNG},     {"fig.jpg", false, EFigureFormat::SVG},
                          {"dir.svg/fig", false, EFigureFormat::SVG}, {"svg", false, EFigureFormat::SVG}};
    for (const Case& c : cases) {
        EFigureFormat f = EFigureFormat::SVG;
        EXPECT_EQ(FigureFormatOf(c.path, &f), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.path;
        }
    }
}

TEST(FigureImage, Base64OfTheStandardVectors) {
    // Lengths 1, 2 and 3 cover the three kinds of ending: two padding signs, one, and none.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

// A noisy image too large for one URI is split into bands of whole rows, each URI within the
// limit, which put together give the image again.
TEST(FigureImage, LargeImageSplitsIntoBandsUnderTheLimit) {
    const int w = 2400, h = 1600;
    // The fourth byte of each pixel is noise too: if it reached the PNG as alpha, DecodePng would
    // blend the pixels with white and the colour comparison below would fail.
    std::vector<unsigned char> bgra(static_cast<std::size_t>(w) * h * 4);
    // The fixed seed gives the same image on every run, and noise hardly compresses: 2400 x 1600
    // pixels hold 11.52 million colour bytes, a third more in base64.
    std::minstd_rand random(7);
    for (unsigned char& b : bgra) b = static_cast<unsigned char>(random() & 0xFF);
    std::vector<SFigureImageTile> tiles;
    std::string error;
    ASSERT_TRUE(FigureImageTiles(bgra, w, h, kMaxFigureDataUri, &tiles, &error)) << error;
    ASSERT_GE(tiles.size(), 2u);
    // Counts the rows covered so far. Each tile has to start here and the sum has to end at h,
    // which rules out gaps, overlaps and a wrong order.
    int row = 0;
    const std::string prefix = "data:image/png;base64,";
    for (const SFigureImageTile& t : tiles) {
        EXPECT_LE(t.dataUri.size(), kMaxFigureDataUri);
        EXPECT_EQ(t.row0, row);
        ASSERT_EQ(t.dataUri.compare(0, prefix.size(), prefix), 0);
        // Decode the band and compare it with its rows of the source.
        const std::string b64 = t.dataUri.substr(prefix.size());
        std::string bytes;
        // Six-bit value of a base64 character. Whatever is not matched falls through to 63, the
        // value of '/', so padding has to be caught before the call.
        auto value = [](char c) -> int {
            if (c >= 'A' && c <= 'Z') return c - 'A';
            if (c >= 'a' && c <= 'z') return c - 'a' + 26;
            if (c >= '0' && c <= '9') return c - '0' + 52;
            return c == '+' ? 62 : 63;
        };
        for (std::size_t k = 0; k + 4 <= b64.size(); k += 4) {
            // Four characters make 24 bits, padding counting as zero bits. For "Zg==", Z is 25 and
            // g is 32, so v is 0x660000 and its top byte is 'f'; the two '=' suppress the other
            // bytes.
            const unsigned v = value(b64[k]) << 18 | value(b64[k + 1]) << 12 |
                               (b64[k + 2] == '=' ? 0 : value(b64[k + 2]) << 6) | (b64[k + 3] == '=' ? 0 : value(b64[k + 3]));
            bytes += static_cast<char>(v >> 16 & 0xFF);
            if (b64[k + 2] != '=') bytes += static_cast<char>(v >> 8 & 0xFF);
            if (b64[k + 3] != '=') bytes += static_cast<char>(v & 0xFF);
        }
        Rgb band;
        ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), "", &band));
        ASSERT_EQ(band.width, w);
        ASSERT_EQ(band.height, t.rows);
        for (int r = 0; r < t.rows; r += 97) {
            for (int c = 0; c < w; c += 31) {
                // The source index counts rows from the top of the whole image at four bytes a
                // pixel, the band's index from the band's own top at three. Source pixels are
                // stored blue, green, red, hence the crossed channels in the comparison.
                const unsigned char* src = &bgra[(static_cast<std::size_t>(row + r) * w + c) * 4];
                const unsigned char* got = &band.pixels[(static_cast<std::size_t>(r) * w + c) * 3];
                ASSERT_EQ(got[0], src[2]);
                ASSERT_EQ(got[1], src[1]);
                ASSERT_EQ(got[2], src[0]);
            }
        }
        row += t.rows;
    }
    EXPECT_EQ(row, h);
}

// Without axes and legend the figure is render's picture with --no-axes, in every display mode,
// whether the SVG is rasterised by librsvg or the PDF by poppler.
TEST(FigureCommand, FieldOnlyFigureMatchesRenderInEveryMode) {
    ScratchDir dir;
    const std::string field = WriteVortexField(dir);
    const char* modes[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
    for (const char* mode : modes) {
        SCOPED_TRACE(std::string("mode ") + mode);
        std::vector<std::string> view = {"--size", "240x120", "--mode", mode, "--no-axes"};
        if (std::string(mode) == "7") view.insert(view.end(), {"--lic-size", "120x60", "--lic-kernel", "20"});
        std::vector<std::string> render = {"render", field, "-o", dir.File("render.png")};
        render.insert(render.end(), view.begin(), view.end());
        const JsonValue rendered = RunOk(render);
        for (const char* ext : {"svg", "pdf"}) {
            std::vector<std::string> figure = {"figure", field, "-o", dir.File(std::string("fig.") + ext), "--no-legend"};
            figure.insert(figure.end(), view.begin(), view.end());
            const JsonValue made = RunOk(figure);
            ASSERT_EQ(made["width"].Integer(), rendered["width"].Integer());
            ASSERT_EQ(made["height"].Integer(), rendered["height"].Integer());
        }
        const Rgb expected = ReadPngFile(dir.File("render.png"));
        // Both rasterisers are told to produce render's size, so that pixels correspond one to
        // one, as MeanDifference needs.
        const std::string size = " -w " + std::to_string(expected.width) + " -h " + std::to_string(expected.height);
        ASSERT_EQ(Shell("rsvg-convert" + size + " -o " + dir.File("svg.png") + " " + dir.File("fig.svg")), 0);
        // With -singlefile pdftoppm adds only the extension to the output name, which gives the
        // pdf.png read below.
        ASSERT_EQ(Shell("pdftoppm -png -singlefile -scale-to-x " + std::to_string(expected.width) + " -scale-to-y " +
                        std::to_string(expected.height) + " " + dir.File("fig.pdf") + " " + dir.File("pdf")),
                  0);
        for (const char* raster : {"svg.png", "pdf.png"}) {
            const Rgb got = ReadPngFile(dir.File(raster));
            ASSERT_EQ(got.width, expected.width) << raster;
            ASSERT_EQ(got.height, expected.height) << raster;
            // 3 levels of 255 are about 1.2 % per channel on average, which leaves room for
            // resampling and colour rounding.
            EXPECT_LT(MeanDifference(got, expected), 3.0) << raster;
        }
    }
}

// A figure of each example illustration is valid XML and opens as the same illustration.
TEST(FigureCommand, FigureOfEachExampleOpensAsItsIllustration) {
    ScratchDir dir;
    const std::string examples = std::string(KELVANE_SOURCE_DIR) + "/examples/rectangle/";
    const std::string field = examples + "rectangle.am";
    for (const char* name : {"streamlines_vortices.svg", "pathlines.svg", "timelines.svg", "vortexmotion.svg"}) {
        SCOPED_TRACE(name);
        const std::string svg = dir.File("fig.svg");
        RunOk({"figure", field, examples + name, "-o", svg, "--size", "600x300", "--mode", "vorticity"});
        EXPECT_EQ(Shell("xmllint --noout " + svg), 0);

        const std::string original = Slurp(examples + name);
        CKelvaneDoc a, b;
        std::string error;
        ASSERT_TRUE(a.OnOpenDocument(field, &error)) << error;
        ASSERT_TRUE(b.OnOpenDocument(field, &error)) << error;
        // The scale is inferred once, from the original with the field already open, and used for
        // both imports and both exports, so a difference can only come from the figure's text.
        const float scale = InferSvgScale(original, a);
        ASSERT_TRUE(ImportSvgText(original, a, scale, &error)) << error;
        ASSERT_TRUE(ImportSvgText(Slurp(svg), b, scale, &error)) << error;
        // Without this, two documents that both imported nothing would compare equal.
        EXPECT_FALSE(b.Objects().empty());
        EXPECT_EQ(WriteSvgDocument(b, scale), WriteSvgDocument(a, scale));
    }
}

// Millimetres give the root's size in millimetres and as many pixels as the resolution asks for.
TEST(FigureCommand, MillimetreSizeSetsRootSizeAndPixels) {
    ScratchDir dir;
    const std::string field = WriteVortexField(dir);
    const JsonValue made = RunOk({"figure", field, "-o", dir.File("fig.svg"), "--width-mm", "80", "--height-mm", "50",
                                  "--dpi", "150", "--mode", "Vector magnitude"});
    EXPECT_EQ(made["width"].Integer(), 472);   // 80 / 25.4 * 150
    EXPECT_EQ(made["height"].Integer(), 295);  // 50 / 25.4 * 150
    const std::string text = Slurp(dir.File("fig.svg"));
    EXPECT_NE(text.find("width=\"80mm\" height=\"50mm\""), std::string::npos);
    EXPECT_NE(text.find("viewBox=\"0 0 472 295\""), std::string::npos);
    // RunTool is called directly from here on, as RunOk expects exit code 0 and these calls must
    // end with 2: a width without a height, a side of 8193 pixels, and an extension FigureFormatOf
    // does not know.
    const CliResult partial = RunTool({"figure", field, "-o", dir.File("f.svg"), "--width-mm", "80", "--dpi", "150"});
    EXPECT_EQ(partial.code, 2);
    const CliResult huge = RunTool({"figure", field, "-o", dir.File("f.svg"), "--size", "8193x100"});
    EXPECT_EQ(huge.code, 2);
    const CliResult format = RunTool({"figure", field, "-o", dir.File("f.jpg")});
    EXPECT_EQ(format.code, 2);
}
