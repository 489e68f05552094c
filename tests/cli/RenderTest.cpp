// render: the images the tool writes, decoded again and checked pixel by pixel, and what it refuses.
// Every render needs the headless OpenGL context; without one the tool exits with 1 and these tests
// fail with its reason.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "CliTestSupport.h"
#include "KelvaneDoc.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "SvgImport.h"
#include "SvgWriter.h"

namespace {

// The client area 360 x 260 keeps the axis strips' margins (60 across, 45 down); the field below is
// twice as wide as high, so its viewport is 300 x 150 and shows 15 pixels per domain unit. Without
// the axes the viewport fills the width: 360 x 180.
const std::string kSize = "360x260";
constexpr int kWidth = 300;
constexpr int kHeight = 150;
constexpr float kPixelsPerUnit = 15.0f;

// 20 x 10 nodes over [0, 20] x [0, 10]; the flow is the same everywhere and turns from frame to frame,
// so that each frame has a colour of its own in "Vector color coding": (1, 0) is red, (-1, 0) cyan and
// (0, 1) yellow-green (hue 90).
Vec2 TurningFlow(int frame) {
    switch (frame) {
        case 0:
            return {1.0f, 0.0f};
        case 1:
            return {-1.0f, 0.0f};
        default:
            return {0.0f, 1.0f};
    }
}

struct Rgb8 {
    int r, g, b;
};

std::string Text(Rgb8 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Each channel within 40 of the expected one (given as 0 ... 255).
bool Near(Rgb8 c, Rgb8 want) {
    return std::abs(c.r - want.r) <= 40 && std::abs(c.g - want.g) <= 40 && std::abs(c.b - want.b) <= 40;
}

const Rgb8 kRed{255, 0, 0};
const Rgb8 kCyan{0, 255, 255};
const Rgb8 kHue90{128, 255, 0};
const Rgb8 kBlue{0, 0, 255};
const Rgb8 kWhite{255, 255, 255};

// A PNG file decoded to RGB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;

    Rgb8 At(int column, int row) const {
        const std::size_t i = (static_cast<std::size_t>(row) * width + column) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The pixel that shows domain point p (the visible region starts at the origin).
    Rgb8 AtDomain(Vec2 p) const {
        return At(static_cast<int>(p.x * kPixelsPerUnit),
                  height - 1 - static_cast<int>(p.y * kPixelsPerUnit));
    }
    // Pixels that are not near the colour.
    int CountNotNear(Rgb8 want) const {
        int n = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                if (!Near(At(column, row), want)) ++n;
        return n;
    }
};

// Fails the calling test (and returns an empty image) when the file is no PNG.
Image ReadPng(const std::string& path) {
    Image im;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return im;
    }
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "a screenshot is opaque";
    image.format = PNG_FORMAT_RGB;
    im.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, im.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    im.width = static_cast<int>(image.width);
    im.height = static_cast<int>(image.height);
    return im;
}

class Render : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string field = WriteTurningField();

    std::string WriteTurningField() const {
        CAmiraVectorField2D f;
        FillField(f, 20, 10, 3, {0.0f, 0.0f, 20.0f, 10.0f}, 3.0f,
                  [](float, float, int k) { return TurningFlow(k); });
        return WriteField(dir, "turning.am", f);
    }

    // Renders the field with the options and the client size above into `name`; the run must succeed.
    Image RenderOk(const std::string& name, std::vector<std::string> options) const {
        return RenderFileOk(field, name, std::move(options));
    }
    Image RenderFileOk(const std::string& fieldPath, const std::string& name,
                       std::vector<std::string> options) const {
        std::vector<std::string> args = {"render", fieldPath, "-o", dir.File(name), "--size", kSize};
        args.insert(args.end(), options.begin(), options.end());
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
        if (r.code != CLI_EXIT_OK) return {};
        const JsonValue json = ParseJsonOrThrow(r.out);
        EXPECT_EQ(json["written"].items.size(), 1u);
        EXPECT_EQ(json["written"][0].text, dir.File(name));
        const Image im = ReadPng(dir.File(name));
        EXPECT_EQ(json["width"].Integer(), im.width);
        EXPECT_EQ(json["height"].Integer(), im.height);
        return im;
    }
};

TEST_F(Render, UniformFlowAlongXIsARedImageOfTheViewportSize) {
    const Image im = RenderOk("red.png", {"--mode", "Vector color coding"});
    ASSERT_EQ(im.width, kWidth);
    ASSERT_EQ(im.height, kHeight);
    EXPECT_EQ(im.CountNotNear(kRed), 0);
}

TEST_F(Render, DefaultsAreTheDirectionModeInA1024By768Window) {
    // 1024 x 768 with the axes' margins: 964 across, 482 down.
    const CliResult r = RunTool({"render", field, "-o", dir.File("default.png")});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");
    const Image im = ReadPng(dir.File("default.png"));
    EXPECT_EQ(im.width, 964);
    EXPECT_EQ(im.height, 482);
    EXPECT_EQ(im.CountNotNear(kRed), 0);
}

TEST_F(Render, NoAxesGivesTheStripsRoomToTheField) {
    const Image im = RenderOk("wide.png", {"--no-axes"});
    EXPECT_EQ(im.width, 360);
    EXPECT_EQ(im.height, 180);
    EXPECT_EQ(im.CountNotNear(kRed), 0);
}

TEST_F(Render, ColorAngleTurnsTheHues) {
    // Hue 0 + 180 is cyan.
    const Image im = RenderOk("turned.png", {"--color-angle", "180"});
    EXPECT_EQ(im.CountNotNear(kCyan), 0);
}

TEST_F(Render, FrameAndFramesSetEachFrameInTurn) {
    const Rgb8 colours[] = {kRed, kCyan, kHue90};
    {
        const Image im = RenderOk("one.png", {"--frame", "1"});
        EXPECT_EQ(im.CountNotNear(kCyan), 0) << Text(im.At(10, 10));
    }
    const CliResult r =
        RunTool({"render", field, "-o", dir.File("shot_%d.png"), "--size", kSize, "--frames", "0:2"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const JsonValue json = ParseJsonOrThrow(r.out);
    ASSERT_EQ(json["written"].items.size(), 3u);
    EXPECT_EQ(json["width"].Integer(), kWidth);
    EXPECT_EQ(json["height"].Integer(), kHeight);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string path = dir.File("shot_" + std::to_string(k) + ".png");
        EXPECT_EQ(json["written"][static_cast<std::size_t>(k)].text, path);
        const Image im = ReadPng(path);
        EXPECT_EQ(im.width, kWidth);
        EXPECT_EQ(im.CountNotNear(colours[k]), 0) << Text(im.At(10, 10));
    }
    // One progress line, rewritten in place for each frame and ended once.
    EXPECT_EQ(r.err, "frame 0 (1 of 3)\rframe 1 (2 of 3)\rframe 2 (3 of 3)\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_%d.png")));
}

TEST_F(Render, FramesCanStartAnywhereAndBeOneFrameLong) {
    const CliResult r = RunTool(
        {"render", field, "-o", dir.File("%d-frame.png"), "--size", kSize, "--frames", "2:2", "--no-axes"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const JsonValue json = ParseJsonOrThrow(r.out);
    ASSERT_EQ(json["written"].items.size(), 1u);
    EXPECT_EQ(json["written"][0].text, dir.File("2-frame.png"));
    EXPECT_EQ(ReadPng(dir.File("2-frame.png")).CountNotNear(kHue90), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("0-frame.png")));
}

TEST_F(Render, LicIsAGreyTextureStreakedAlongTheFlow) {
    const Image im = RenderOk("lic.png", {"--mode", "LIC", "--lic-size", "150x75"});
    ASSERT_EQ(im.width, kWidth);
    std::set<int> levels;
    double alongFlow = 0.0, acrossFlow = 0.0;
    for (int row = 0; row + 1 < im.height; ++row) {
        for (int column = 0; column + 1 < im.width; ++column) {
            const Rgb8 p = im.At(column, row);
            ASSERT_LE(std::abs(p.r - p.g), 1) << column << ", " << row << ": " << Text(p);
            ASSERT_LE(std::abs(p.r - p.b), 1) << column << ", " << row << ": " << Text(p);
            levels.insert(p.r);
            alongFlow += std::abs(p.r - im.At(column + 1, row).r);
            acrossFlow += std::abs(p.r - im.At(column, row + 1).r);
        }
    }
    // Noise averaged along x: many grey levels, and far smoother along the rows than across them.
    EXPECT_GT(levels.size(), 20u);
    EXPECT_LT(alongFlow * 3.0, acrossFlow) << alongFlow << " along, " << acrossFlow << " across";
}

TEST_F(Render, LicSeedSizeAndKernelChangeTheTexture) {
    const Image base = RenderOk("lic42.png", {"--mode", "7"});
    const Image same =
        RenderOk("lic42again.png", {"--mode", "7", "--lic-seed", "42", "--lic-kernel", "1000"});
    const Image seeded = RenderOk("lic7.png", {"--mode", "7", "--lic-seed", "7"});
    const Image finer = RenderOk("licfine.png", {"--mode", "7", "--lic-size", "300x150"});
    const Image shortKernel =
        RenderOk("licshort.png", {"--mode", "7", "--lic-size", "300x150", "--lic-kernel", "2"});
    EXPECT_EQ(base.rgb, same.rgb) << "the defaults are seed 42 and kernel 1000";
    EXPECT_NE(base.rgb, seeded.rgb);
    EXPECT_NE(base.rgb, finer.rgb);
    EXPECT_NE(finer.rgb, shortKernel.rgb);
}

// Still in frame 0, sheared in frame 1: v = x^2 / 20, so the vorticity (half the curl) is x / 20,
// rising from 0 to 1 across the domain.
class RenderVorticity : public Render {
protected:
    const std::string shear = WriteShearField();

    std::string WriteShearField() const {
        CAmiraVectorField2D f;
        FillField(f, 40, 20, 2, {0.0f, 0.0f, 20.0f, 10.0f}, 2.0f, [](float x, float, int k) {
            return k == 0 ? Vec2{1.0f, 0.0f} : Vec2{0.0f, x * x / 20.0f};
        });
        return WriteField(dir, "shear.am", f);
    }

    // Where the contour lies: the mean x of the pixels that the iso render darkens against the plain
    // vorticity render (the same colours without the segments), away from the top and bottom, where
    // smoothing bends the contour. NaN when none is darkened.
    static float ContourX(const Image& iso, const Image& plain) {
        double sum = 0.0;
        int count = 0;
        for (int row = 20; row < iso.height - 20; ++row) {
            for (int column = 0; column < iso.width; ++column) {
                const Rgb8 a = iso.At(column, row), b = plain.At(column, row);
                if (a.r + a.g + a.b + 30 < b.r + b.g + b.b) {
                    sum += (column + 0.5) / kPixelsPerUnit;
                    ++count;
                }
            }
        }
        return count > 0 ? static_cast<float>(sum / count) : std::nanf("");
    }
};

TEST_F(RenderVorticity, EachFrameOfASeriesGetsItsOwnVorticity) {
    const CliResult r = RunTool({"render", shear, "-o", dir.File("w%d.png"), "--size", kSize, "--mode",
                                 "Vorticity", "--frames", "0:1"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const Image still = ReadPng(dir.File("w0.png"));
    const Image sheared = ReadPng(dir.File("w1.png"));
    // No vorticity is white; in the shear it rises with x and so does the colour's saturation.
    EXPECT_EQ(still.CountNotNear(kWhite), 0);
    ASSERT_EQ(sheared.width, kWidth);
    EXPECT_GT(sheared.CountNotNear(kWhite), kWidth * kHeight / 2);
    const Rgb8 weak = sheared.AtDomain({1.0f, 5.0f});
    const Rgb8 strong = sheared.AtDomain({4.0f, 5.0f});
    EXPECT_GT(weak.r + weak.g + weak.b, strong.r + strong.g + strong.b) << Text(weak) << " " << Text(strong);
}

TEST_F(RenderVorticity, IsoValueMovesTheContour) {
    const Image plain = RenderFileOk(shear, "plain.png", {"--mode", "Vorticity", "--frame", "1"});
    ASSERT_EQ(plain.width, kWidth);
    ASSERT_EQ(plain.height, kHeight);
    // The segments join cell-edge midpoints of the 0.5-unit grid, so they lie within a cell of it.
    // Beyond half the largest vorticity the colours turn black and a black contour would not show.
    for (const auto& [iso, x] : {std::pair{"0.1", 2.0f}, std::pair{"0.2", 4.0f}, std::pair{"0.3", 6.0f}}) {
        SCOPED_TRACE(iso);
        const Image im =
            RenderFileOk(shear, "iso.png", {"--mode", "Iso contours", "--frame", "1", "--iso", iso});
        EXPECT_NEAR(ContourX(im, plain), x, 0.5f);
    }
}

TEST_F(Render, ModesAreNamedInAnyCaseOrByIndex) {
    const struct {
        const char* name;
        const char* index;
    } cases[] = {
        {"none", "0"},
        {"VECTOR COLOR CODING", "1"},
        {"vector Magnitude", "2"},
        {"vorticity", "3"},
        {"derivatives in x", "4"},
        {"Derivatives In Y", "5"},
        {"iso contours", "6"},
        {"lic", "7"},
    };
    std::vector<std::vector<png_byte>> images;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image byName = RenderOk("name.png", {"--mode", c.name});
        const Image byIndex = RenderOk("index.png", {"--mode", c.index});
        EXPECT_EQ(byName.rgb, byIndex.rgb);
        images.push_back(byName.rgb);
    }
    // What sets the modes apart in this flow: "None" is white, direction red, magnitude the
    // strongest colour everywhere (hue 90), and the rest differ from the direction image.
    Image none{kWidth, kHeight, images[0]};
    Image magnitude{kWidth, kHeight, images[2]};
    EXPECT_EQ(none.CountNotNear(kWhite), 0);
    EXPECT_EQ(magnitude.CountNotNear(kHue90), 0);
    for (std::size_t i : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_NE(images[i], images[1]) << "mode " << i;
}

TEST_F(Render, IllustrationObjectsAreDrawnWhereTheyLie) {
    // A solid blue rectangle over [4, 8] x [2, 6] and a blue outline 6 pixels thick around
    // [12, 16] x [2, 6], saved as the application saves them (the outline's width in domain units)
    // in a window twice as wide as the client area below; a short stream line along the top tells
    // the width the file was saved at.
    CKelvaneDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(field));
    const Color4 blue{0.0f, 0.0f, 1.0f, 1.0f};
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{4.0f, 2.0f, 8.0f, 6.0f}, blue, true));
    auto outline = std::make_shared<CRectangle>(RectF{12.0f, 2.0f, 16.0f, 6.0f}, blue, false);
    outline->SetThickness(6.0f);
    doc.Objects().push_back(outline);
    auto line = std::make_shared<CStreamLine>(Vec2{1.0f, 9.5f}, 3, 0.1f, blue, 0.5f);
    line->Points() = {{1.0f, 9.5f}, {2.0f, 9.5f}, {3.0f, 9.5f}};
    line->Params().SetBool(ParamId::showArrows, false);
    doc.Objects().push_back(line);
    doc.SetFrame(1);
    const std::string svg = dir.File("box.svg");
    std::string error;
    ASSERT_TRUE(SaveSvg(doc, svg, GetSvgScale(720, doc), &error)) << error;

    const CliResult r = RunTool({"render", field, svg, "-o", dir.File("box.png"), "--size", kSize});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const Image im = ReadPng(dir.File("box.png"));
    ASSERT_EQ(im.width, kWidth);
    for (Vec2 inside : {Vec2{6.0f, 4.0f}, Vec2{4.3f, 2.3f}, Vec2{7.7f, 5.7f}})
        EXPECT_TRUE(Near(im.AtDomain(inside), kBlue))
            << inside.x << ", " << inside.y << ": " << Text(im.AtDomain(inside));
    // Outside, the field of the frame the illustration was saved at.
    for (Vec2 outside : {Vec2{3.5f, 4.0f}, Vec2{8.5f, 4.0f}, Vec2{6.0f, 1.5f}, Vec2{6.0f, 6.5f}, Vec2{15, 8},
                         Vec2{14.0f, 4.0f}, Vec2{12.5f, 4.0f}, Vec2{11.5f, 4.0f}})
        EXPECT_TRUE(Near(im.AtDomain(outside), kCyan))
            << outside.x << ", " << outside.y << ": " << Text(im.AtDomain(outside));
    // The outline is back to its 6 pixels only when the import scaled it by the width it was saved
    // at: pixels 2 either side of its left edge are covered, pixels 5 away are not (the client
    // area's 360 pixels would make it 3 wide).
    const float twoPixels = 2.0f / kPixelsPerUnit, fivePixels = 5.0f / kPixelsPerUnit;
    for (Vec2 onEdge : {Vec2{12.0f - twoPixels, 4.0f}, Vec2{12.0f + twoPixels, 4.0f}})
        EXPECT_TRUE(Near(im.AtDomain(onEdge), kBlue)) << onEdge.x << ": " << Text(im.AtDomain(onEdge));
    for (Vec2 offEdge : {Vec2{12.0f - fivePixels, 4.0f}, Vec2{12.0f + fivePixels, 4.0f}})
        EXPECT_TRUE(Near(im.AtDomain(offEdge), kCyan)) << offEdge.x << ": " << Text(im.AtDomain(offEdge));

    // --frame wins over the saved frame; the rectangle stays.
    const CliResult r0 =
        RunTool({"render", field, svg, "-o", dir.File("box0.png"), "--size", kSize, "--frame", "0"});
    ASSERT_EQ(r0.code, CLI_EXIT_OK) << r0.err;
    const Image im0 = ReadPng(dir.File("box0.png"));
    EXPECT_TRUE(Near(im0.AtDomain({6.0f, 4.0f}), kBlue));
    EXPECT_TRUE(Near(im0.AtDomain({15.0f, 8.0f}), kRed));
}

// The points of the first object of class T in an SVG written for the field (empty when there is none).
template <class T>
std::vector<Vec2> LinePoints(const std::string& field, const std::string& svg, int type) {
    CKelvaneDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(field));
    std::string error;
    EXPECT_TRUE(ImportSvg(svg, doc, GetSvgScale(360, doc), &error)) << svg << ": " << error;
    for (const DrawingObjectPtr& object : doc.Objects()) {
        if (object->GetType() != type) continue;
        if (const auto* line = dynamic_cast<const T*>(object.get())) return line->Points();
    }
    ADD_FAILURE() << svg << " holds no object of type " << type;
    return {};
}

TEST_F(Render, EachFrameRecomputesTheIllustrationAndSavesItAsItStands) {
    // A stream line from (10, 5) and a path line pinned to frame 0 from (10, 2), both computed in
    // frame 0 and saved there: the flow runs along +x in frame 0 and along +y in frame 2.
    CKelvaneDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(field));
    const Color4 blue{0.0f, 0.0f, 1.0f, 1.0f};
    auto stream = std::make_shared<CStreamLine>(Vec2{10.0f, 5.0f}, 30, 0.5f, blue, 0.1f);
    stream->Recompute(doc.GetField(), stream->GetOrigin(), doc.GetField()->GetBoundingBox());
    auto path = std::make_shared<CPathLine>(Vec2{10.0f, 2.0f}, 30, 0, 0.5f, blue, 0.1f);
    path->Params().SetBool(ParamId::useFixedStartFrame, true);
    path->Recompute(doc.GetField(), path->GetOrigin(), doc.GetField()->GetBoundingBox());
    doc.Objects().push_back(stream);
    doc.Objects().push_back(path);
    doc.SetFrame(0);
    const std::string svg = dir.File("lines.svg");
    std::string error;
    ASSERT_TRUE(SaveSvg(doc, svg, GetSvgScale(360, doc), &error)) << error;

    const CliResult r = RunTool({"render", field, svg, "-o", dir.File("l_%d.png"), "--size", kSize,
                                 "--frames", "0:2", "--save-svg", dir.File("l_%d.svg")});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const JsonValue json = ParseJsonOrThrow(r.out);
    ASSERT_EQ(json["written"].items.size(), 6u);
    EXPECT_EQ(json["written"][0].text, dir.File("l_0.png"));
    EXPECT_EQ(json["written"][1].text, dir.File("l_0.svg"));
    EXPECT_EQ(json["written"][5].text, dir.File("l_2.svg"));

    const std::vector<Vec2> stream0 = LinePoints<CStreamLine>(field, dir.File("l_0.svg"), OT_STREAM_LINE);
    const std::vector<Vec2> stream2 = LinePoints<CStreamLine>(field, dir.File("l_2.svg"), OT_STREAM_LINE);
    ASSERT_GE(stream0.size(), 2u);
    ASSERT_GE(stream2.size(), 2u);
    EXPECT_NE(stream0, stream2);
    // Frame 0 carries it along x, frame 2 along y, from the same seed.
    EXPECT_NEAR(stream0.back().y, 5.0f, 1e-3f);
    EXPECT_GT(stream0.back().x, 10.5f);
    EXPECT_NEAR(stream2.back().x, 10.0f, 1e-3f);
    EXPECT_GT(stream2.back().y, 5.5f);
    EXPECT_NEAR(stream2.front().x, 10.0f, 1e-3f);
    EXPECT_NEAR(stream2.front().y, 5.0f, 1e-3f);

    // The pinned path line is the same in every frame.
    const std::vector<Vec2> path0 = LinePoints<CPathLine>(field, dir.File("l_0.svg"), OT_PATH_LINE);
    const std::vector<Vec2> path2 = LinePoints<CPathLine>(field, dir.File("l_2.svg"), OT_PATH_LINE);
    ASSERT_GE(path0.size(), 2u);
    EXPECT_EQ(path0, path2);
    EXPECT_NEAR(path0.front().x, 10.0f, 1e-3f);

    // One frame: the name is taken as it is.
    const CliResult one = RunTool({"render", field, svg, "-o", dir.File("one.png"), "--size", kSize,
                                   "--frame", "2", "--save-svg", dir.File("one.svg")});
    ASSERT_EQ(one.code, CLI_EXIT_OK) << one.err;
    EXPECT_EQ(LinePoints<CStreamLine>(field, dir.File("one.svg"), OT_STREAM_LINE), stream2);
}

// A refusal prints nothing on stdout, exactly one line "kelvane-cli: ..." on stderr, and writes no file.
TEST_F(Render, RefusalsExitWithTwoAndSayWhy) {
    const std::string out = dir.File("out.png");
    const std::string series = dir.File("s_%d.png");
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"render", field};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"render"}, "render needs FIELD.am"},
        {with({}), "render needs -o OUT.png"},
        {with({"--size", "360x260"}), "render needs -o OUT.png"},
        {with({"-o"}), "--output needs a value"},
        {with({"a.svg", "b.svg", "-o", out}), "unexpected argument \"b.svg\""},
        {with({"-o", dir.File("out.jpg")}), "-o must name a .png file"},
        {with({"-o", out, "--size", "360"}), "--size expects WxH"},
        {with({"-o", out, "--size", "0x100"}), "--size expects WxH"},
        {with({"-o", out, "--size", "360x260x1"}), "--size expects WxH"},
        {with({"-o", out, "--size", "100000x100"}), "--size expects WxH"},
        {with({"-o", out, "--size", "40x30"}), "--size 40x30 leaves no room for the field"},
        {with({"-o", out, "--mode", "Rainbow"}), "unknown display mode \"Rainbow\""},
        {with({"-o", out, "--mode", "9"}), "unknown display mode \"9\""},
        {with({"-o", out, "--ftle-duration", "0"}), "--ftle-duration must be 1 ... "},
        {with({"-o", out, "--ftle-duration", "x"}), "--ftle-duration"},
        {with({"-o", out, "--mode", "-1"}), "unknown display mode \"-1\""},
        {with({"-o", out, "--color-angle", "361"}), "--color-angle must be 0 ... 360"},
        {with({"-o", out, "--iso", "x"}), "--iso expects a number"},
        {with({"-o", out, "--lic-size", "1x10"}), "--lic-size expects WxH"},
        {with({"-o", out, "--lic-kernel", "0"}), "--lic-kernel must be 1 ... "},
        {with({"-o", out, "--lic-seed", "1.5"}), "--lic-seed expects a whole number"},
        {with({"-o", out, "--frame", "3"}), "--frame 3 lies outside the field's frames 0 ... 2"},
        {with({"-o", out, "--frame", "-1"}), "--frame -1 lies outside"},
        {with({"-o", series, "--frames", "1:3"}), "--frames 1:3 lies outside the field's frames 0 ... 2"},
        {with({"-o", series, "--frames", "2:1"}), "ends before it starts"},
        {with({"-o", series, "--frames", "0:1", "--frame", "0"}), "either --frame or --frames"},
        {with({"-o", out, "--frames", "0:2"}), "--frames needs -o with a %d"},
        {with({"-o", dir.File("s_%s.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%d_%d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%5d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%0d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%00d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%010d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%-3d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%03d_%d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%03.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s_%%d.png"), "--frames", "0:2"}), "no other % directive"},
        {with({"-o", dir.File("s.%d"), "--frames", "0:2"}), "-o must name a .png file"},
        {with({"-o", out, "--save-svg", dir.File("out.png")}), "--save-svg must name a .svg file"},
        {with({"-o", series, "--frames", "0:2", "--save-svg", dir.File("s.svg")}),
         "--frames needs --save-svg with a %d"},
        {with({"-o", series, "--frames", "0:2", "--save-svg", dir.File("s_%x.svg")}),
         "--save-svg \"" + dir.File("s_%x.svg") + "\" may hold one %d"},
        {with({dir.File("missing.svg"), "-o", out}),
         "cannot open \"" + dir.File("missing.svg") + "\": No such file or directory"},
        {with({dir.Write("bad.svg", "<svg><g>"), "-o", out}), dir.File("bad.svg") + ": "},
        {{"render", dir.File("missing.am"), "-o", out}, "cannot open \"" + dir.File("missing.am") + "\""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(r.err.rfind("kelvane-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << "reason: " << r.err << "expected: " << c.reason;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
}

TEST_F(Render, ShortOutputOptionIsOnlyAnOptionWhereOneCanStand) {
    // "-o" as the value of --mode is that value, and after "--" it is a file argument.
    const CliResult asValue = RunTool({"render", field, "--mode", "-o", "-o", dir.File("x.png")});
    EXPECT_EQ(asValue.code, CLI_EXIT_REFUSED);
    EXPECT_NE(asValue.err.find("unknown display mode \"-o\""), std::string::npos) << asValue.err;
    const CliResult afterEnd = RunTool({"render", "--output", dir.File("y.png"), "--", field, "-o"});
    EXPECT_EQ(afterEnd.code, CLI_EXIT_REFUSED);
    EXPECT_NE(afterEnd.err.find("cannot open \"-o\""), std::string::npos) << afterEnd.err;
    // The long spelling works as the short one does.
    const CliResult longForm = RunTool({"render", field, "--output=" + dir.File("z.png"), "--size", kSize});
    ASSERT_EQ(longForm.code, CLI_EXIT_OK) << longForm.err;
    EXPECT_EQ(ReadPng(dir.File("z.png")).width, kWidth);
}

TEST_F(Render, AnUnwritableOutputExitsWithOne) {
    const std::string path = dir.File("missing/out.png");
    const CliResult r = RunTool({"render", field, "-o", path, "--size", kSize});
    EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
    EXPECT_EQ(r.out, "");
    // The reason is the file's, not a missing context's.
    EXPECT_EQ(r.err.rfind("kelvane-cli: cannot write", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;

    // In a series the progress line is ended before the reason.
    const CliResult s =
        RunTool({"render", field, "-o", dir.File("missing/s_%d.png"), "--size", kSize, "--frames", "0:1"});
    EXPECT_EQ(s.code, CLI_EXIT_FAILURE);
    EXPECT_EQ(s.err.rfind("frame 0 (1 of 2)\r\nkelvane-cli: cannot write", 0), 0u) << s.err;
}

TEST_F(Render, AnUnreachableXDisplayDoesNotMatter) {
    // Run as its own process: freeglut, once asked to open a display it cannot reach, ends the
    // process it runs in.
    const std::string out = dir.File("x.png"), log = dir.File("log");
    const std::string command = "DISPLAY=:4711 '" + std::string(KELVANE_CLI_EXE) + "' render '" + field +
                                "' -o '" + out + "' --size " + kSize + " >'" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << std::ifstream(log).rdbuf();
    EXPECT_EQ(ReadPng(out).width, kWidth);
}

TEST_F(Render, HelpNamesEveryOptionAndTheRecomputation) {
    const CliResult r = RunTool({"help", "render"});
    ASSERT_EQ(r.code, CLI_EXIT_OK);
    for (const char* o : {"-o, --output OUT.png", "--frame N", "--frames A:B", "--size WxH", "--mode NAME",
                          "--color-angle DEG", "--iso V", "--lic-size WxH", "--lic-kernel L", "--lic-seed S",
                          "--no-axes", "--save-svg OUT.svg", "recomputed"})
        EXPECT_NE(r.out.find(o), std::string::npos) << o;
    const CliResult list = RunTool({"--help"});
    EXPECT_NE(list.out.find("render FIELD.am [ILLUSTRATION.svg] -o OUT.png"), std::string::npos);
}

}  // namespace
