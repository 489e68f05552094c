// The render view drawing into a headless context: the context itself, the shaders, the capture,
// the field image under the objects, the axis strips and the screenshot file. Pixels are checked
// well inside shapes and bands, where multisampling cannot blend them with their surroundings.

// clang-format off
#include <GL/glew.h>
// clang-format on
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Arrow.h"
#include "FieldFixtures.h"
#include "GlContext.h"
#include "KelvaneDoc.h"
#include "PolyLine.h"
#include "Rectangle.h"
#include "RenderView.h"
#include "Screenshot.h"
#include "XDisplayProbe.h"

// Xlib's macros (Bool, None, Status) come after every header of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window: 360 x 260 client pixels; the 30 x 20 grid over [0, 3] x [0, 2] gets the viewport
// 300 x 200 at (30, 30), 100 pixels per domain unit.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 260;
constexpr int kViewportWidth = 300;
constexpr int kViewportHeight = 200;
constexpr int kViewportLeft = 30;
constexpr int kViewportBottom = 30;
constexpr float kPixelsPerUnit = 100.0f;

const Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

struct Rgb8 {
    int r, g, b;
};

std::string Text(Rgb8 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Channels within 40 of the expected colour's (0 or 255 each).
bool Near(Rgb8 c, const Color4& expected) {
    auto close = [](int value, float want) {
        return std::abs(value - static_cast<int>(want * 255.0f)) <= 40;
    };
    return close(c.r, expected.r) && close(c.g, expected.g) && close(c.b, expected.b);
}
bool IsWhite(Rgb8 c) { return c.r > 215 && c.g > 215 && c.b > 215; }

// A captured image: blue, green, red, alpha, top row first.
struct Capture {
    std::vector<unsigned char> bgra;
    int width = 0;
    int height = 0;

    Rgb8 At(int column, int rowFromTop) const {
        const std::size_t at = (static_cast<std::size_t>(rowFromTop) * width + column) * 4;
        return {bgra[at + 2], bgra[at + 1], bgra[at]};
    }
    // The pixel that shows domain point p.
    Rgb8 AtDomain(Vec2 p) const {
        const int column = static_cast<int>(p.x * kPixelsPerUnit);
        const int row = height - 1 - static_cast<int>(p.y * kPixelsPerUnit);
        return At(column, row);
    }
};

// A uniform flow along +x, which "Vector color coding" shows as pure red.
std::unique_ptr<CAmiraVectorField2D> UniformFlow() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, 30, 20, 1, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int, int, int) {
        return Vec2{1.0f, 0.0f};
    });
    return field;
}

RectF Box(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1}; }

// A context per test, so GL state (the current program above all) never leaks between tests.
class RenderViewGl : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { MakeView(GetParam()); }

    void MakeView(int samples, std::vector<std::string> shaderDirs = {}) {
        std::string error;
        ASSERT_TRUE(context_.Create(kClientWidth, kClientHeight, samples, &error))
            << "the headless OpenGL context cannot be made: " << error;
        doc_.SetField(UniformFlow());
        view_ = std::make_unique<CKelvaneRenderView>();
        if (!shaderDirs.empty()) view_->SetShaderSearchDirs(std::move(shaderDirs));
        view_->SetDocument(&doc_);
        ASSERT_TRUE(view_->Create());
        ASSERT_TRUE(view_->IsCreated());
        view_->Resize(kClientWidth, kClientHeight);
        view_->OnNewField();
        ASSERT_EQ(view_->GetViewport(),
                  (ViewportPx{kViewportWidth, kViewportHeight, kViewportLeft, kViewportBottom}));
    }

    void TearDown() override {
        if (view_ != nullptr && context_.IsValid()) view_->Destroy();
        view_.reset();
        context_.Destroy();
    }

    Capture PaintAndCapture() {
        view_->Paint();
        Capture c;
        EXPECT_TRUE(view_->CapturePixels(c.bgra, c.width, c.height));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return c;
    }

    void Add(const DrawingObjectPtr& object) { doc_.Objects().push_back(object); }

    CGlContext context_;
    CKelvaneDoc doc_;
    std::unique_ptr<CKelvaneRenderView> view_;
};

TEST_P(RenderViewGl, ContextIsACompatibilityProfileWithTheAskedSamples) {
    EXPECT_TRUE(context_.IsCompatibilityProfile()) << context_.VersionText();
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_EQ(mask & GL_CONTEXT_CORE_PROFILE_BIT, 0) << context_.VersionText();
    if (GetParam() == 0) {
        EXPECT_EQ(context_.Samples(), 0);
    } else {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        EXPECT_EQ(context_.Samples(), std::min(static_cast<int>(most), 16));
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        EXPECT_EQ(sampleBuffers > 0, context_.Samples() > 0);
    }
    RecordProperty("gl_version", context_.VersionText());
    RecordProperty("samples", context_.Samples());
}

TEST_P(RenderViewGl, BothShadersCompileLinkAndTheFragmentProgramStaysCurrent) {
    ASSERT_TRUE(view_->ShadersActive()) << view_->ShaderError();
    const auto& entries = view_->Shaders().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "VertexShdr");
    EXPECT_EQ(entries[1].first, "FragmentShdr");
    const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].first);
        const ShaderRecord& record = entries[i].second;
        EXPECT_FALSE(record.source.empty());
        GLint status = GL_FALSE, type = 0, attached = 0;
        glGetShaderiv(record.shader, GL_COMPILE_STATUS, &status);
        EXPECT_EQ(status, GL_TRUE);
        glGetShaderiv(record.shader, GL_SHADER_TYPE, &type);
        EXPECT_EQ(static_cast<GLenum>(type), kinds[i]);
        glGetProgramiv(record.program, GL_LINK_STATUS, &status);
        EXPECT_EQ(status, GL_TRUE);
        glGetProgramiv(record.program, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 1);
    }
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<unsigned>(current), view_->Shaders().Program("FragmentShdr"));
    EXPECT_EQ(view_->Shaders().Program("Fragment"), 0u);  // names compare whole
}

TEST_P(RenderViewGl, CaptureIsTheViewportTopRowFirstInBlueGreenRedAlpha) {
    // No field image (white), and a red band over the top 20 rows only.
    view_->SetDisplayMode(DM_NONE);
    Add(std::make_shared<CRectangle>(Box(-1.0f, 1.8f, 4.0f, 3.0f), kRed, true));
    const Capture c = PaintAndCapture();
    ASSERT_EQ(c.width, kViewportWidth);
    ASSERT_EQ(c.height, kViewportHeight);
    ASSERT_EQ(c.bgra.size(), 240000u);
    // Row 0 is the top: red, byte order blue, green, red, alpha.
    for (int column : {0, 150, 299}) {
        SCOPED_TRACE(column);
        const unsigned char* p = &c.bgra[static_cast<std::size_t>(column) * 4];
        EXPECT_LE(p[0], 10);
        EXPECT_LE(p[1], 10);
        EXPECT_GE(p[2], 245);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_TRUE(Near(c.At(150, 10), kRed)) << Text(c.At(150, 10));
    EXPECT_TRUE(IsWhite(c.At(150, 30))) << Text(c.At(150, 30));
    EXPECT_TRUE(IsWhite(c.At(150, kViewportHeight - 1))) << Text(c.At(150, kViewportHeight - 1));
}

TEST_P(RenderViewGl, UniformFlowAlongXIsARedImage) {
    const Capture c = PaintAndCapture();
    EXPECT_FALSE(doc_.IsFieldChanged());
    int notRed = 0;
    for (int row = 0; row < c.height; ++row)
        for (int column = 0; column < c.width; ++column)
            if (!Near(c.At(column, row), kRed)) ++notRed;
    EXPECT_EQ(notRed, 0);
}

TEST_P(RenderViewGl, SolidRectangleIsGreenInsideAndTheFieldShowsOutside) {
    Add(std::make_shared<CRectangle>(Box(1.0f, 0.5f, 2.0f, 1.5f), kGreen, true));
    const Capture c = PaintAndCapture();
    for (Vec2 inside : {Vec2{1.5f, 1.0f}, Vec2{1.05f, 0.55f}, Vec2{1.95f, 1.45f}})
        EXPECT_TRUE(Near(c.AtDomain(inside), kGreen))
            << inside.x << ", " << inside.y << ": " << Text(c.AtDomain(inside));
    for (Vec2 outside : {Vec2{0.5f, 1.0f}, Vec2{2.5f, 1.0f}, Vec2{1.5f, 0.3f}, Vec2{1.5f, 1.7f}})
        EXPECT_TRUE(Near(c.AtDomain(outside), kRed))
            << outside.x << ", " << outside.y << ": " << Text(c.AtDomain(outside));
}

TEST_P(RenderViewGl, HatchedRectangleIsStripedInside) {
    auto hatched = std::make_shared<CRectangle>(Box(1.0f, 0.5f, 2.0f, 1.5f), kGreen, true);
    hatched->Params().SetBool(ParamId::drawStippled, true);
    Add(hatched);
    const Capture c = PaintAndCapture();
    // Inside, away from the outline: both the hatch and the field between its stripes.
    int green = 0, red = 0, total = 0;
    for (int row = 60; row < 140; ++row)
        for (int column = 110; column < 190; ++column, ++total) {
            const Rgb8 p = c.At(column, row);
            if (Near(p, kGreen)) ++green;
            if (Near(p, kRed)) ++red;
        }
    EXPECT_GT(green, total / 10);
    EXPECT_GT(red, total / 10);
    // Outside, the field alone.
    EXPECT_TRUE(Near(c.AtDomain({0.5f, 1.0f}), kRed));
}

TEST_P(RenderViewGl, ThickBlackLineHasAWhiteHaloBesideIt) {
    auto line = std::make_shared<CPolyLine>(kBlack, 4.0f);
    line->SetPoints({{0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {2.0f, 1.0f}, {2.5f, 1.0f}});
    line->SetHaloFlag(true);
    Add(line);
    const Capture c = PaintAndCapture();
    // Rows from the top: the line's centre y = 1.0 lies between rows 99 and 100; the band is 4
    // pixels wide (rows 98 ... 101), the halo 8 (rows 96 ... 103).
    struct Probe {
        int row;
        const char* what;
        Color4 expected;
    };
    const Probe probes[] = {{99, "line", kBlack},       {100, "line", kBlack},
                            {96, "halo above", kWhite}, {103, "halo below", kWhite},
                            {92, "field above", kRed},  {107, "field below", kRed}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(Near(c.At(150, p.row), p.expected)) << Text(c.At(150, p.row));
    }
}

TEST_P(RenderViewGl, ArrowHeadSitsWhereItsPointsSay) {
    const Vec2 base{2.0f, 1.0f}, direction{1.0f, 0.0f};
    const float length = 0.5f;
    Add(std::make_shared<CArrow>(base, direction, length, kBlue));
    std::array<Vec2, 4> points;
    ASSERT_TRUE(ArrowHeadPoints(base, direction, length, &points));
    const Vec2 notch = points[0], tip = points[2];
    const Capture c = PaintAndCapture();
    auto along = [&](float f) {
        return Vec2{tip.x + f * (notch.x - tip.x), tip.y + f * (notch.y - tip.y) + 0.005f};
    };
    // Near the tip, and between tip and notch: the arrow's colour.
    for (float f : {0.15f, 0.5f, 0.9f})
        EXPECT_TRUE(Near(c.AtDomain(along(f)), kBlue)) << f << ": " << Text(c.AtDomain(along(f)));
    // Beyond the tip and behind the base: the field.
    EXPECT_TRUE(Near(c.AtDomain(along(-0.3f)), kRed)) << Text(c.AtDomain(along(-0.3f)));
    EXPECT_TRUE(Near(c.AtDomain({base.x + 0.1f, base.y + 0.005f}), kRed));
}

TEST_P(RenderViewGl, AxisStripsCarryTicksAndLabelsBesideTheViewport) {
    view_->Paint();
    const std::vector<unsigned char> rgba = context_.ReadRgba();
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kClientWidth) * kClientHeight * 4);
    auto at = [&](int x, int y) {  // GL window coordinates, y upwards
        const std::size_t i = (static_cast<std::size_t>(y) * kClientWidth + x) * 4;
        return Rgb8{rgba[i], rgba[i + 1], rgba[i + 2]};
    };
    auto dark = [](Rgb8 p) { return p.r < 160 && p.g < 160 && p.b < 160; };
    // Left strip: ticks every 0.2 units (20 pixels) from x = 22.5 to 30 of the strip, i.e. window
    // columns 22 ... 29. The tick at y = 1.0 lies on the boundary of window rows 129 and 130.
    EXPECT_TRUE(dark(at(26, 129)) || dark(at(26, 130))) << Text(at(26, 129)) << Text(at(26, 130));
    EXPECT_TRUE(IsWhite(at(26, 139))) << Text(at(26, 139));
    // Bottom strip: ticks every 0.3 units (30 pixels); x = 1.5 lies between columns 179 and 180.
    EXPECT_TRUE(dark(at(179, 26)) || dark(at(180, 26)));
    EXPECT_TRUE(IsWhite(at(194, 26)));
    // The labels sit left of the ticks; they are drawn exactly when the bitmap font is there.
    int darkInLabels = 0;
    for (int y = 125; y < 145; ++y)
        for (int x = 0; x < 21; ++x)
            if (dark(at(x, y))) ++darkInLabels;
    if (CKelvaneRenderView::HasBitmapFont())
        EXPECT_GT(darkInLabels, 5);
    else
        EXPECT_EQ(darkInLabels, 0);
    // The field lies inside the viewport only.
    EXPECT_TRUE(Near(at(kViewportLeft + 5, kViewportBottom + 5), kRed));
    EXPECT_TRUE(IsWhite(at(kViewportLeft + kViewportWidth + 10, 130)));
}

TEST_P(RenderViewGl, IsoContoursAreDrawnInTheCurrentColourAndDroppedWithTheMode) {
    // v = x^2 turns faster to the right: the vorticity grows with x, so an iso line runs up and down.
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, 30, 20, 1, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int, int) {
        const float x = static_cast<float>(i) / 29.0f * 3.0f;
        return Vec2{0.0f, x * x};
    });
    doc_.SetField(std::move(field));
    view_->OnNewField();
    view_->SetCurrentColor(kBlue);
    ASSERT_TRUE(view_->EnsureVorticityFields());
    view_->SetIsoValue(view_->GetVorticityField()->Value(15, 10));
    // The same colours with and without the segments: they differ where the segments are drawn.
    view_->SetDisplayMode(DM_VORTICITY);
    const Capture plain = PaintAndCapture();
    view_->SetDisplayMode(DM_ISO_CONTOURS);
    const Capture contoured = PaintAndCapture();
    ASSERT_FALSE(view_->GetIsoSegments().empty());
    int changed = 0, bluer = 0;
    for (int column = 0; column < contoured.width; ++column) {
        const Rgb8 a = plain.At(column, 100), b = contoured.At(column, 100);
        if (a.r != b.r || a.g != b.g || a.b != b.b) ++changed;
        if (b.b - b.r > a.b - a.r + 30 && b.b - b.g > a.b - a.g + 30) ++bluer;
    }
    EXPECT_GT(bluer, 0);
    EXPECT_LT(changed, 10);  // a line across the row, not an area
    view_->SetDisplayMode(DM_DIRECTION);
    EXPECT_TRUE(view_->GetIsoSegments().empty());
}

TEST_P(RenderViewGl, SaveScreenshotWritesAPngOfTheViewport) {
    view_->SetDisplayMode(DM_NONE);
    Add(std::make_shared<CRectangle>(Box(-1.0f, 1.8f, 4.0f, 3.0f), kRed, true));
    TempDir dir;
    for (const char* name : {"shot.png", "SHOT2.PNG", "shot.final.Png"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        std::string error;
        ASSERT_TRUE(SaveScreenshot(*view_, path, &error)) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
        EXPECT_EQ(image.width, static_cast<png_uint_32>(kViewportWidth));
        EXPECT_EQ(image.height, static_cast<png_uint_32>(kViewportHeight));
        EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);  // opaque RGB
        EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLOR, 0u);
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
        auto pixel = [&](int column, int row) {
            const std::size_t i = (static_cast<std::size_t>(row) * kViewportWidth + column) * 3;
            return Rgb8{rgb[i], rgb[i + 1], rgb[i + 2]};
        };
        EXPECT_TRUE(Near(pixel(150, 5), kRed)) << Text(pixel(150, 5));
        EXPECT_TRUE(IsWhite(pixel(150, 190))) << Text(pixel(150, 190));
    }
}

TEST_P(RenderViewGl, SaveScreenshotRefusesWithAReasonAndWritesNothing) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"another image type", dir.File("shot.jpg"), "unsupported image type"},
        {"no extension", dir.File("png"), "unsupported image type"},
        {"a folder named like an image", dir.File("x.png/shot"), "unsupported image type"},
        {"a folder that does not exist", dir.File("missing/shot.png"), "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(SaveScreenshot(*view_, c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("")));

    // No field: nothing is written.
    doc_.SetField(nullptr);
    std::string error;
    EXPECT_FALSE(SaveScreenshot(*view_, dir.File("shot.png"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot.png")));
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderViewGl, ::testing::Values(CGlContext::kMostSamples, 0),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("SingleSample")
                                                     : std::string("Multisampled");
                         });

// Without the shader files the view still draws everything with the fixed-function pipeline.
TEST(RenderViewWithoutShaders, ReportsTheMissingFileAndStillDraws) {
    TempDir empty;
    CGlContext context;
    std::string error;
    ASSERT_TRUE(context.Create(kClientWidth, kClientHeight, CGlContext::kMostSamples, &error))
        << "the headless OpenGL context cannot be made: " << error;
    CKelvaneDoc doc;
    doc.SetField(UniformFlow());
    CKelvaneRenderView view;
    view.SetShaderSearchDirs({empty.File("")});
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create());
    EXPECT_FALSE(view.ShadersActive());
    EXPECT_TRUE(view.Shaders().Empty());
    EXPECT_NE(view.ShaderError().find("vertexshader_default.glsl"), std::string::npos) << view.ShaderError();
    EXPECT_NE(view.ShaderError().find("fragmentshader_default.glsl"), std::string::npos)
        << view.ShaderError();
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);

    view.Resize(kClientWidth, kClientHeight);
    view.OnNewField();
    doc.Objects().push_back(std::make_shared<CRectangle>(Box(1.0f, 0.5f, 2.0f, 1.5f), kGreen, true));
    view.Paint();
    Capture c;
    ASSERT_TRUE(view.CapturePixels(c.bgra, c.width, c.height));
    EXPECT_TRUE(Near(c.AtDomain({1.5f, 1.0f}), kGreen)) << Text(c.AtDomain({1.5f, 1.0f}));
    EXPECT_TRUE(Near(c.AtDomain({0.5f, 1.0f}), kRed)) << Text(c.AtDomain({0.5f, 1.0f}));
    view.Destroy();
}

// A broken shader file is reported with the driver's reason; nothing is kept for it.
TEST(RenderViewWithoutShaders, BrokenFileIsReportedWithTheCompilerLog) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("shaders"));
    dir.Write("shaders/vertexshader_default.glsl",
              "#version 120\nvoid main() { gl_Position = ftransform(); }\n");
    dir.Write("shaders/fragmentshader_default.glsl", "#version 120\nvoid main() { this is not glsl; }\n");
    CGlContext context;
    std::string error;
    ASSERT_TRUE(context.Create(64, 64, 0, &error)) << "the headless OpenGL context cannot be made: " << error;
    CShaderList list;
    EXPECT_FALSE(LoadDefaultShaders(list, {dir.File("")}, &error));
    EXPECT_NE(error.find("FragmentShdr"), std::string::npos) << error;
    EXPECT_NE(error.find("does not compile"), std::string::npos) << error;
    ASSERT_EQ(list.Entries().size(), 1u);  // the vertex file was fine
    EXPECT_NE(list.Program("VertexShdr"), 0u);
    EXPECT_EQ(list.Program("FragmentShdr"), 0u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // An empty file fails too.
    dir.Write("empty.glsl", "");
    EXPECT_FALSE(list.Load("Empty", dir.File("empty.glsl"), EShaderKind::Fragment, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    list.Release();
    EXPECT_TRUE(list.Empty());
}

// With no context current, creation still succeeds and nothing is drawn or read.
TEST(RenderViewWithoutContext, CreateSucceedsAndDrawingDoesNothing) {
    CKelvaneDoc doc;
    doc.SetField(UniformFlow());
    CKelvaneRenderView view;
    view.SetDocument(&doc);
    EXPECT_TRUE(view.Create());
    EXPECT_FALSE(view.IsCreated());
    EXPECT_FALSE(view.ShadersActive());
    EXPECT_FALSE(view.ShaderError().empty());
    view.Resize(kClientWidth, kClientHeight);
    view.OnNewField();
    view.Paint();
    // The image was not computed: the flag waits for a paint that can draw.
    EXPECT_TRUE(doc.IsFieldChanged());
    Capture c;
    EXPECT_FALSE(view.CapturePixels(c.bgra, c.width, c.height));
    std::string error;
    EXPECT_FALSE(SaveScreenshot(view, ::testing::TempDir() + "never.png", &error));
    EXPECT_FALSE(std::filesystem::exists(::testing::TempDir() + "never.png"));
}

TEST(RuntimeFiles, LookupOrderIsWorkingDirectoryDataDirExecutableThenSourceTree) {
    TempDir first, second;
    std::filesystem::create_directories(second.File("shaders"));
    const std::string inSecond = second.Write("shaders/x.glsl", "x");
    EXPECT_EQ(FindRuntimeFile("shaders/x.glsl", {first.File(""), second.File("")}), inSecond);
    std::filesystem::create_directories(first.File("shaders"));
    const std::string inFirst = first.Write("shaders/x.glsl", "y");
    EXPECT_EQ(FindRuntimeFile("shaders/x.glsl", {first.File(""), second.File("")}), inFirst);
    EXPECT_EQ(FindRuntimeFile("shaders/none.glsl", {first.File(""), second.File("")}), "");
    // A folder of that name is not a file.
    EXPECT_EQ(FindRuntimeFile("shaders", {first.File("")}), "");

    setenv("KELVANE_DATA_DIR", second.File("").c_str(), 1);
    const std::vector<std::string> dirs = RuntimeSearchDirs();
    unsetenv("KELVANE_DATA_DIR");
    ASSERT_GE(dirs.size(), 4u);
    EXPECT_EQ(dirs[0], ".");
    EXPECT_EQ(dirs[1], second.File(""));
    EXPECT_NE(dirs[2].find("/../share/kelvane"), std::string::npos);
    // The last resort holds the default shaders.
    EXPECT_NE(FindRuntimeFile("shaders/vertexshader_default.glsl", {dirs.back()}), "");
}

// ---- The X display probe before freeglut ----

// Sets DISPLAY (or unsets it, for null) while it lives.
class CDisplayVariable {
public:
    explicit CDisplayVariable(const char* value) {
        if (const char* old = std::getenv("DISPLAY"); old != nullptr) saved_ = old;
        if (value != nullptr)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~CDisplayVariable() {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    CDisplayVariable(const CDisplayVariable&) = delete;
    CDisplayVariable& operator=(const CDisplayVariable&) = delete;

private:
    std::optional<std::string> saved_;
};

// A private X server of our own, which resets (forgetting every property) whenever its last
// client leaves; empty when Xvfb cannot be started here.
class CPrivateXServer {
public:
    CPrivateXServer() {
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections, then a line feed in a
        // write of its own: the pipe stays open until that has come, or the server dies of the
        // failed write.
        std::string number;
        for (;;) {
            pollfd ready{fds[0], POLLIN, 0};
            char c = 0;
            if (poll(&ready, 1, 20000) != 1 || read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        if (!number.empty()) name_ = ":" + std::to_string(std::atoi(number.c_str()));
        close(fds[0]);
    }
    ~CPrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;

    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(XDisplayProbe, OpensNothingWithoutADisplayToOpen) {
    for (const char* value : {static_cast<const char*>(nullptr), "", ":59731"}) {
        SCOPED_TRACE(value != nullptr ? value : "unset");
        const CDisplayVariable display(value);
        const CXDisplayProbe probe;
        EXPECT_FALSE(probe.IsOpen());
        EXPECT_EQ(probe.GetDisplay(), nullptr);
    }
}

// One client leaves a property on the root window and goes; the next one reads it back. A server
// that was left without clients in between has reset and forgotten it.
std::string PropertyLeftByAClientThatWent(const std::string& server) {
    const unsigned char value[] = "kept";
    {
        Display* other = XOpenDisplay(server.c_str());
        if (other == nullptr) return "(no connection)";
        const Atom name = XInternAtom(other, "KELVANE_PROBE_TEST", False);
        XChangeProperty(other, DefaultRootWindow(other), name, XA_STRING, 8, PropModeReplace, value, 4);
        XCloseDisplay(other);
    }
    Display* later = XOpenDisplay(server.c_str());
    if (later == nullptr) return "(no connection)";
    const Atom name = XInternAtom(later, "KELVANE_PROBE_TEST", True);
    std::string read;
    if (name != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(later, DefaultRootWindow(later), name, 0, 16, False, XA_STRING, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            read.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
    }
    XCloseDisplay(later);
    return read;
}

// freeglut connects after the probe: the probe's connection must still be there then, or a server
// left without clients resets under freeglut's connection. While a probe lives, another client
// leaving does not reset the server.
TEST(XDisplayProbe, HoldsItsConnectionForAsLongAsItLives) {
    const CPrivateXServer server;
    if (server.Name().empty()) GTEST_SKIP() << "no X server can be started here";
    const CDisplayVariable display(server.Name().c_str());
    // The server is fresh: no reset is under way while the probe connects.
    const CXDisplayProbe probe;
    ASSERT_TRUE(probe.IsOpen());
    EXPECT_EQ(XSync(probe.GetDisplay(), False), 1);
    EXPECT_EQ(PropertyLeftByAClientThatWent(server.Name()), "kept");
}

}  // namespace
