// The field image drawn as one texture on one quad shows the pixels the view drew before as one
// 2-pixel point per pixel: in every display mode, multisampled or not, with the default shaders or
// the fixed-function pipeline, at viewports of even and odd sizes. The former drawing is kept here,
// as it was, and draws the very colours the view's own paint computed, so only the drawing differs.

// clang-format off
#include <GL/glew.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DisplayModes.h"
#include "FieldFixtures.h"
#include "GlContext.h"
#include "KelvaneDoc.h"
#include "RenderView.h"

namespace {

const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// Two vortices of opposite sense in a shear flow over [0, 3] x [0, 2], the second frame turned a
// little further, and one node without data: every mode has hues, extremes and black to show.
std::unique_ptr<CAmiraVectorField2D> TwoVortices() {
    constexpr int nx = 61, ny = 41;
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, nx, ny, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int j, int k) {
        const float x = 3.0f * static_cast<float>(i) / (nx - 1);
        const float y = 2.0f * static_cast<float>(j) / (ny - 1);
        if (i == 40 && j == 12) return Vec2{std::numeric_limits<float>::quiet_NaN(), 0.0f};
        Vec2 v{0.3f * y + 0.1f * static_cast<float>(k), 0.2f * std::sin(2.0f * x)};
        const Vec2 centres[2] = {{0.9f, 1.1f}, {2.1f, 0.8f}};
        const float senses[2] = {1.0f, -0.7f};
        for (int n = 0; n < 2; ++n) {
            const float dx = x - centres[n].x, dy = y - centres[n].y;
            const float g = senses[n] * 3.0f * std::exp(-(dx * dx + dy * dy) / 0.18f);
            v.x += -dy * g;
            v.y += dx * g;
        }
        return v;
    });
    field->SetCurrentFrame(1);
    return field;
}

// An RGBA framebuffer, bottom row first.
struct Picture {
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;
    const unsigned char* At(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     4];
    }
};

// The view's former field image: the colours the paint computed as one 2-pixel point per pixel
// at the pixel's domain position, then the iso segments as the view draws them, in the current
// program and with the view's blending and multisampling.
void PaintAsPoints(const CKelvaneRenderView& view, const Color4& isoColor) {
    const ViewportPx& vp = view.GetViewport();
    const DomainRect& r = view.GetVisibleRegion();
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(vp.left, vp.bottom, vp.width, vp.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(r.xmin, r.xmax, r.ymin, r.ymax, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glPointSize(2.0f);
    glLineWidth(1.0f);
    if (view.GetDisplayMode() != DM_NONE) {
        const std::vector<float>& positions = view.GetPixelPositions();
        const PixelColors& colors = view.GetPixelColors();
        const std::size_t count = std::min(positions.size() / 2, colors.size() / 3);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, positions.data());
        glColorPointer(3, GL_FLOAT, 0, colors.data());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    const std::vector<Segment>& segments = view.GetIsoSegments();
    if (!segments.empty()) {
        glLineWidth(1.5f);
        glColor4f(isoColor.r, isoColor.g, isoColor.b, isoColor.a);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, segments.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(2 * segments.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glFlush();
}

struct Client {
    int width;
    int height;
};

// Samples (CGlContext's), default shaders or none, client size.
using Param = std::tuple<int, bool, Client>;

class FieldImageGl : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        const auto [samples, shaders, client] = GetParam();
        std::string error;
        ASSERT_TRUE(context_.Create(client.width, client.height, samples, &error))
            << "the headless OpenGL context cannot be made: " << error;
        doc_.SetField(TwoVortices());
        if (!shaders) view_.SetShaderSearchDirs({noShaders_.File("")});
        view_.SetDocument(&doc_);
        ASSERT_TRUE(view_.Create());
        ASSERT_TRUE(view_.IsCreated());
        ASSERT_EQ(view_.ShadersActive(), shaders) << view_.ShaderError();
        view_.Resize(client.width, client.height);
        view_.OnNewField();
        // The pixels beside the viewport on the left and below are part of the picture.
        ASSERT_GT(view_.GetViewport().left, 0);
        ASSERT_GT(view_.GetViewport().bottom, 0);
        view_.SetCurrentColor(kBlue);
        // A small LIC keeps the test quick; its image is as much a field image as any other.
        view_.SetLicNoiseWidth(90);
        view_.SetLicNoiseHeight(60);
        view_.SetLicKernelHalfSize(12);
        ASSERT_TRUE(view_.EnsureVorticityFields());
        view_.SetIsoValue(0.3f * view_.GetVorticityField()->GetMaxValue());
    }

    void TearDown() override {
        if (context_.IsValid()) view_.Destroy();
        context_.Destroy();
    }

    Picture Read() const {
        Picture p;
        p.rgba = context_.ReadRgba();
        p.width = context_.Width();
        p.height = context_.Height();
        return p;
    }

    TempDir noShaders_;
    CGlContext context_;
    CKelvaneDoc doc_;
    CKelvaneRenderView view_;
};

TEST_P(FieldImageGl, EveryModeShowsThePixelsOfThePointDrawing) {
    // What the axis strips draw (the image left out) is not the image's: those pixels are skipped.
    view_.SetDisplayMode(DM_NONE);
    view_.Paint();
    const Picture axes = Read();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto axisInk = [&](int x, int y) {
        const unsigned char* p = axes.At(x, y);
        return p[0] != 255 || p[1] != 255 || p[2] != 255;
    };
    const ViewportPx vp = view_.GetViewport();

    for (int mode = 0; mode < DM_COUNT; ++mode) {
        SCOPED_TRACE(DisplayModeNames()[static_cast<std::size_t>(mode)]);
        view_.SetDisplayMode(mode);
        view_.Paint();
        const Picture quad = Read();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        PaintAsPoints(view_, kBlue);
        const Picture points = Read();
        ASSERT_EQ(quad.rgba.size(), points.rgba.size());

        int compared = 0, unequal = 0, worst = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < quad.height; ++y) {
            for (int x = 0; x < quad.width; ++x) {
                if (axisInk(x, y)) continue;
                ++compared;
                const unsigned char* a = quad.At(x, y);
                const unsigned char* b = points.At(x, y);
                int most = 0;
                for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(a[k] - b[k]));
                if (most > 0) ++unequal;
                if (most > 1 && firstX < 0) {
                    firstX = x;
                    firstY = y;
                }
                worst = std::max(worst, most);
            }
        }
        EXPECT_LE(worst, 1) << unequal << " of " << compared
                            << " pixels differ; the first by more than one level "
                            << "at window pixel (" << firstX << ", " << firstY << "), viewport " << vp.width
                            << " x " << vp.height << " at (" << vp.left << ", " << vp.bottom << ")";
        // The comparison covered the viewport and the pixels beside it, not just a few.
        EXPECT_GT(compared, vp.width * vp.height);
        if (mode != DM_NONE) {
            // Not white: the image is really there (the field is drawn, in both drawings).
            const unsigned char* middle = quad.At(vp.left + vp.width / 3, vp.bottom + vp.height / 2);
            EXPECT_FALSE(middle[0] == 255 && middle[1] == 255 && middle[2] == 255);
        }
    }
}

TEST_P(FieldImageGl, FieldImageCaptureAtTheViewportsSizeIsTheViewportsPicture) {
    // The capture draws the image into a framebuffer of its own, at (0, 0), with as many samples as
    // the driver has: the same colours give the same pixels (no lines here, which the samples would
    // smooth differently).
    for (const int mode : {DM_DIRECTION, DM_DERIVATIVE_Y, DM_LIC}) {
        SCOPED_TRACE(DisplayModeNames()[static_cast<std::size_t>(mode)]);
        view_.SetDisplayMode(mode);
        view_.Paint();
        std::vector<unsigned char> window;
        int w = 0, h = 0;
        ASSERT_TRUE(view_.CapturePixels(window, w, h));
        std::vector<unsigned char> image;
        std::string error;
        ASSERT_TRUE(view_.CaptureFieldImage(w, h, false, image, &error)) << error;
        ASSERT_EQ(image.size(), window.size());
        int worst = 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            worst = std::max(worst, std::abs(image[i] - window[i]));
        EXPECT_EQ(worst, 0);
    }
}

TEST_P(FieldImageGl, RepaintsWithoutAChangeDrawTheKeptTexture) {
    view_.SetDisplayMode(DM_MAGNITUDE);
    view_.Paint();
    const Picture first = Read();
    // Nothing marked the image: the second paint draws the kept texture, the same picture.
    ASSERT_FALSE(doc_.IsFieldChanged());
    view_.Paint();
    EXPECT_EQ(Read().rgba, first.rgba);
    // A change of the colour angle is drawn at the next paint.
    view_.SetColorAngle(120);
    view_.Paint();
    EXPECT_NE(Read().rgba, first.rgba);
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
    const auto [samples, shaders, client] = info.param;
    return std::string(samples == 0 ? "SingleSample" : "Multisampled") +
           (shaders ? "Shaders" : "FixedFunction") + std::to_string(client.width) + "x" +
           std::to_string(client.height);
}

INSTANTIATE_TEST_SUITE_P(Drawings, FieldImageGl,
                         ::testing::Combine(::testing::Values(CGlContext::kMostSamples, 0), ::testing::Bool(),
                                            ::testing::Values(Client{360, 260}, Client{413, 297})),
                         Name);

}  // namespace
