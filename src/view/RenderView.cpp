// GLEW's header must come before every other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include "RenderView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ValueLimits.h"
#include "ViewMetrics.h"
#include "XDisplayProbe.h"

namespace {

// Iso segments are drawn as thick as a drawing object is by default.
constexpr float kIsoLineWidth = 1.5f;

// freeglut is initialised at most once per process, and only for its bitmap fonts.
bool g_glutReady = false;

void InitGlutOnce() {
    if (g_glutReady) return;
    // glutInit opens the X display and ends the process when it cannot; without one the labels
    // are left out (they sit outside the captured viewport). The probe's connection stays open
    // until glutInit holds its own: were it the server's only client, closing it first would make
    // the server reset under glutInit's connection.
    const CXDisplayProbe probe;
    if (!probe.IsOpen()) return;
    static char name[] = "Kelvane";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    g_glutReady = true;
}

void SetOrtho(float left, float right, float bottom, float top) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
}

void DrawLabel(float x, float y, float value) {
    if (!g_glutReady) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    glRasterPos2f(x, y);
    for (const char* c = text; *c != '\0'; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, *c);
}

}  // namespace

CKelvaneRenderView::CKelvaneRenderView() : shaderDirs_(RuntimeSearchDirs()) {}

CKelvaneRenderView::~CKelvaneRenderView() = default;

bool CKelvaneRenderView::HasBitmapFont() { return g_glutReady; }

bool CKelvaneRenderView::Create() {
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // Under EGL, GLEW's Linux build finds no GLX display and says so, yet has loaded the entry
    // points through the current context; the shader functions tell.
    glReady_ = glew == GLEW_OK || (glew == GLEW_ERROR_NO_GLX_DISPLAY && glCreateShader != nullptr);
    if (!glReady_) {
        shaderError_ = std::string("OpenGL is not available: ") +
                       reinterpret_cast<const char*>(glewGetErrorString(glew));
        return true;
    }
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers > 0) glEnable(GL_MULTISAMPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    InitGlutOnce();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    if (clientWidth_ > 0 && clientHeight_ > 0)
        SetOrtho(0.0f, static_cast<float>(clientWidth_), 0.0f, static_cast<float>(clientHeight_));
    else
        glMatrixMode(GL_MODELVIEW);

    // A texture of an earlier context is not this one's.
    imageTexture_ = 0;
    imageTextureWidth_ = imageTextureHeight_ = 0;
    imageUploaded_ = false;
    shaders_.Release();
    shaderError_.clear();
    shadersActive_ = LoadDefaultShaders(shaders_, shaderDirs_, &shaderError_);
    // A view created after its field was opened takes its geometry into the new context.
    if (viewport_.width > 0 && viewport_.height > 0) ApplyProjection();
    return true;
}

void CKelvaneRenderView::Destroy() {
    if (glReady_) {
        shaders_.Release();
        if (resolveFbo_ != 0) glDeleteFramebuffers(1, &resolveFbo_);
        if (resolveColor_ != 0) glDeleteRenderbuffers(1, &resolveColor_);
        if (imageTexture_ != 0) glDeleteTextures(1, &imageTexture_);
    }
    imageTexture_ = 0;
    imageTextureWidth_ = imageTextureHeight_ = 0;
    imageTexels_ = {};
    imageStale_ = true;
    imageUploaded_ = false;
    resolveFbo_ = resolveColor_ = 0;
    resolveWidth_ = resolveHeight_ = 0;
    glReady_ = false;
    shadersActive_ = false;
    positions_ = {};
    colors_ = {};
    vorticity_.reset();
    vorticityMagnitude_.reset();
    vorticityValid_ = false;
    lic_.InvalidateNoise();
    ftle_.Invalidate();
}

void CKelvaneRenderView::MarkFieldChanged() {
    if (document_ != nullptr) document_->SetFieldChanged(true);
}

void CKelvaneRenderView::Resize(int width, int height) {
    if (height <= 0) return;
    clientWidth_ = width;
    clientHeight_ = height;
    FitViewport();
    UpdateProjection(false);
    lic_.InvalidateNoise();
}

void CKelvaneRenderView::OnNewField() {
    const CAmiraVectorField2D* field = Field();
    if (field == nullptr) return;
    domain_ = field->GetBoundingBox();
    ResetViewport();
    vorticityValid_ = false;
    lic_.width = std::min(field->Nx(), kMaxLicSide);
    lic_.height = std::min(field->Ny(), kMaxLicSide);
    lic_.InvalidateNoise();
    // Another field may reuse the last one's memory: the exponent is made again.
    ftle_.Invalidate();
    MarkFieldChanged();
}

void CKelvaneRenderView::ResetViewport() {
    if (document_ == nullptr) return;
    SetZoomFactor(1.0f);
    if (Field() != nullptr)
        visible_ = domain_;
    else
        visible_ = {0.0f, 0.0f, static_cast<float>(clientWidth_), static_cast<float>(clientHeight_)};
    FitViewport();
    UpdateProjection(false);
    lic_.InvalidateNoise();
}

void CKelvaneRenderView::FitViewport() {
    const CAmiraVectorField2D* field = Field();
    if (field == nullptr) return;
    viewport_ =
        FitViewportRect({clientWidth_, clientHeight_, field->GetBoundingBox(), GetZoomFactor(), showAxes_});
    MarkFieldChanged();
    const DomainRect& box = field->GetBoundingBox();
    // An empty viewport has no pixels to measure; the objects keep the last size.
    if (viewport_.width > 0) SetPixelSize((box.xmax - box.xmin) / static_cast<float>(viewport_.width));
}

void CKelvaneRenderView::UpdateProjection(bool useZoomCentre) {
    if (const CAmiraVectorField2D* field = Field(); field != nullptr) {
        ProjectionInput in;
        in.domain = domain_;
        in.visible = visible_;
        in.zoomCentre = zoomCentre_;
        in.useZoomCentre = useZoomCentre;
        in.zoom = GetZoomFactor();
        in.clientWidth = clientWidth_;
        in.clientHeight = clientHeight_;
        in.showAxes = showAxes_;
        in.viewport = viewport_;
        visible_ = UpdatedVisibleRegion(in);
    }
    const float ex = visible_.xmax - visible_.xmin;
    const float ey = visible_.ymax - visible_.ymin;
    if (ex != 0.0f) scaleX_ = static_cast<float>(viewport_.width) / ex;
    if (ey != 0.0f) scaleY_ = static_cast<float>(viewport_.height) / ey;
    ApplyProjection();
    RebuildPixelGrid();
}

void CKelvaneRenderView::ApplyProjection() const {
    if (!glReady_) return;
    // GL rejects an empty viewport and a projection without extent; the old ones then stay.
    if (viewport_.width > 0 && viewport_.height > 0)
        glViewport(viewport_.left, viewport_.bottom, viewport_.width, viewport_.height);
    if (visible_.xmax != visible_.xmin && visible_.ymax != visible_.ymin)
        SetOrtho(visible_.xmin, visible_.xmax, visible_.ymin, visible_.ymax);
}

void CKelvaneRenderView::RebuildPixelGrid() {
    if (document_ == nullptr) return;
    if (viewport_.width <= 0 || viewport_.height <= 0) {
        // Nothing of the field fits: the old grid would no longer match the viewport.
        positions_ = {};
        colors_ = {};
        return;
    }
    FillPixelPositions(viewport_, visible_, positions_);
    colors_.assign(positions_.size() / 2 * 3, 0.0f);
    imageStale_ = true;
    MarkFieldChanged();
}

Vec2 CKelvaneRenderView::WindowToDomain(float mx, float my) const {
    if (Field() == nullptr) return {0.0f, 0.0f};
    return WindowToDomainPoint(mx, my, clientHeight_, viewport_, visible_);
}

bool CKelvaneRenderView::EnsureVorticityFields() {
    if (vorticityValid_) return true;
    const CAmiraVectorField2D* field = Field();
    if (field == nullptr) {
        vorticityValid_ = false;
        return false;
    }
    vorticity_.reset();
    vorticityMagnitude_.reset();
    vorticity_ = field->GetFrameVorticityField(false, static_cast<float>(field->GetCurrentFrame()));
    if (vorticity_ == nullptr) return false;
    // The range of the unsmoothed values, as the field records it, but over finite values alone.
    RecordFiniteRange(*vorticity_);
    vorticity_->Smooth();
    vorticityMagnitude_ = vorticity_->CreateAbsoluteCopy();
    RecordFiniteRange(*vorticityMagnitude_);
    SetIsoRange(vorticity_->GetMinValue(), vorticity_->GetMaxValue());
    vorticityValid_ = true;
    return true;
}

void CKelvaneRenderView::SetIsoRange(float minimum, float maximum) {
    // Converting a float beyond the int range is undefined: one node of 3e8 would do it.
    auto slider = [](float value) {
        const double tenfold = 10.0 * static_cast<double>(value);
        if (std::isnan(tenfold)) return 0;
        const double limit = static_cast<double>(kIsoSliderLimit);
        return static_cast<int>(std::clamp(tenfold, -limit, limit));
    };
    isoSliderMin_ = slider(minimum);
    isoSliderMax_ = slider(maximum);
}

void CKelvaneRenderView::SetDisplayMode(int index) {
    if (index < 0 || index >= DM_COUNT) return;
    isoSegments_.clear();
    displayMode_ = index;
    MarkFieldChanged();
}

void CKelvaneRenderView::SetColorAngle(int degrees) {
    colorAngle_ = degrees;
    MarkFieldChanged();
}

void CKelvaneRenderView::SetIsoValue(float value) {
    isoValue_ = value;
    MarkFieldChanged();
}

void CKelvaneRenderView::SetLicNoiseWidth(int width) {
    width = std::min(width, kMaxLicSide);
    if (width == lic_.width) return;
    lic_.width = width;
    lic_.InvalidateNoise();
}

void CKelvaneRenderView::SetLicNoiseHeight(int height) {
    height = std::min(height, kMaxLicSide);
    if (height == lic_.height) return;
    lic_.height = height;
    lic_.InvalidateNoise();
}

void CKelvaneRenderView::SetLicKernelHalfSize(int halfSize) {
    lic_.kernelHalfSize = std::min(halfSize, kMaxLicKernelHalfSize);
}

void CKelvaneRenderView::SetLicSeed(int seed) {
    if (seed == lic_.seed) return;
    lic_.seed = seed;
    lic_.InvalidateNoise();
}

void CKelvaneRenderView::RecalculateLic() { MarkFieldChanged(); }

void CKelvaneRenderView::SetFtleDuration(int frames) {
    ftle_.duration = std::clamp(frames, 1, kFtleMaxDuration);
    MarkFieldChanged();
}

void CKelvaneRenderView::SetFtleBackward(bool backward) {
    ftle_.backward = backward;
    MarkFieldChanged();
}

void CKelvaneRenderView::SetShowAxes(bool show) {
    if (show == showAxes_) return;
    showAxes_ = show;
    FitViewport();
    UpdateProjection(false);
}

void CKelvaneRenderView::RunDisplayRoutine() {
    DisplayInput in;
    in.field = Field();
    in.vw = viewport_.width;
    in.vh = viewport_.height;
    in.vx = viewport_.left;
    in.vy = viewport_.bottom;
    in.visible = visible_;
    in.colorAngle = colorAngle_;
    in.isoValue = isoValue_;
    in.color = currentColor_;
    switch (displayMode_) {
        case DM_DIRECTION:
            DirectionColoring(in, colors_);
            break;
        case DM_MAGNITUDE:
            MagnitudeColoring(in, colors_);
            break;
        case DM_VORTICITY:
            EnsureVorticityFields();
            in.vorticity = vorticity_.get();
            VorticityColoring(in, colors_);
            break;
        case DM_DERIVATIVE_X:
            XDerivativeColoring(in, colors_);
            break;
        case DM_DERIVATIVE_Y:
            YDerivativeColoring(in, colors_);
            break;
        case DM_ISO_CONTOURS:
            EnsureVorticityFields();
            in.vorticity = vorticity_.get();
            isoSegments_.clear();
            isoColor_ = in.color;
            IsoContours(in, colors_, isoSegments_);
            break;
        case DM_LIC:
            LicColoring(in, lic_, colors_);
            break;
        case DM_FTLE:
            FtleColoring(in, ftle_, colors_);
            break;
        default:
            break;
    }
}

void CKelvaneRenderView::Paint() {
    if (!glReady_) return;
    // The window's toolkit may have set its own viewport since the last paint.
    ApplyProjection();
    if (document_ == nullptr || positions_.empty() || colors_.empty()) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
        return;
    }
    if (document_->IsFieldChanged()) {
        if (displayMode_ != DM_NONE && Field() != nullptr) {
            RunDisplayRoutine();
            imageStale_ = true;
        }
        document_->SetFieldChanged(false);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glLineWidth(1.0f);
    if (displayMode_ != DM_NONE) DrawFieldImage();
    DrawIsoSegments();
    if (!paintingFieldOnly_) {
        for (const DrawingObjectPtr& object : document_->Objects()) object->Draw();
        DrawOverlay();
        if (showAxes_) DrawAxisStrips();
    }
    glFlush();
}

void CKelvaneRenderView::BuildImageTexels() {
    const int w = viewport_.width, h = viewport_.height;
    // The first column and row also colour the pixels beside the viewport, where there are any:
    // a framebuffer's edge clips them.
    const int bleedX = viewport_.left > 0 ? 1 : 0;
    const int bleedY = viewport_.bottom > 0 ? 1 : 0;
    imageRect_ = {w + bleedX, h + bleedY, viewport_.left - bleedX, viewport_.bottom - bleedY};
    const int tw = imageRect_.width, th = imageRect_.height;
    imageTexels_.resize(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th));
    // A routine that left fewer colours than pixels leaves the rest white, as the clear colour.
    const std::size_t count = std::min(positions_.size() / 2, colors_.size() / 3);
    const float* rgb = colors_.data();
    auto texel = [rgb](std::size_t at) {
        // As the framebuffer takes a colour: clamped to 0 ... 1 (NaN as 0), rounded to 1/255.
        auto unorm = [](float v) {
            v = std::min(v > 0.0f ? v : 0.0f, 1.0f);
            return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
        };
        const float* c = rgb + 3 * at;
        return 0xff000000u | unorm(c[0]) << 16 | unorm(c[1]) << 8 | unorm(c[2]);
    };
    ForEachRowRange(th, tw, 0, [&](int first, int end) {
        for (int t = first; t < end; ++t) {
            // Texel row t is window row imageRect_.bottom + t, drawn by the point of row t + 1 - bleedY
            // (the last row's own point in the last row); texel u likewise by column u + 1 - bleedX.
            const int row = std::min(t + 1 - bleedY, h - 1);
            std::uint32_t* out =
                imageTexels_.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(tw);
            const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
            const std::size_t from = rowStart + static_cast<std::size_t>(1 - bleedX);
            if (rowStart + static_cast<std::size_t>(w) <= count) {
                for (int u = 0; u + 1 < tw; ++u) out[u] = texel(from + static_cast<std::size_t>(u));
                out[tw - 1] = texel(rowStart + static_cast<std::size_t>(w - 1));
                continue;
            }
            for (int u = 0; u < tw; ++u) {
                const std::size_t at = rowStart + static_cast<std::size_t>(std::min(u + 1 - bleedX, w - 1));
                out[u] = at < count ? texel(at) : 0xffffffffu;
            }
        }
    });
    imageStale_ = false;
    imageUploaded_ = false;
}

void CKelvaneRenderView::DrawFieldImage() {
    if (imageStale_) BuildImageTexels();
    const int tw = imageRect_.width, th = imageRect_.height;
    if (tw <= 0 || th <= 0 ||
        imageTexels_.size() != static_cast<std::size_t>(tw) * static_cast<std::size_t>(th))
        return;
    // No viewport is larger than the largest texture (both are the driver's largest image), so
    // at most the pixels beside it are left out, at a framebuffer's far edge.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const int w = std::min(tw, static_cast<int>(maxSide)), h = std::min(th, static_cast<int>(maxSide));
    if (w <= 0 || h <= 0) return;
    if (imageTexture_ == 0) glGenTextures(1, &imageTexture_);
    // The first unit, which the fixed-function texture coordinates below are for.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, imageTexture_);
    if (imageTextureWidth_ != w || imageTextureHeight_ != h) {
        // One texel per window pixel, read without filtering: texel centres sit on pixel centres.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        imageTextureWidth_ = w;
        imageTextureHeight_ = h;
        imageUploaded_ = false;
    }
    if (!imageUploaded_) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        imageTexels_.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        imageUploaded_ = true;
    }
    // The texture replaces the colour, whatever program and blending the objects draw with.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program != 0) glUseProgram(0);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The quad spans the GL viewport, set to the image's pixels exactly.
    glViewport(imageRect_.left, imageRect_.bottom, w, h);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (blend == GL_TRUE) glEnable(GL_BLEND);
    if (program != 0) glUseProgram(static_cast<GLuint>(program));
    glViewport(viewport_.left, viewport_.bottom, viewport_.width, viewport_.height);
}

void CKelvaneRenderView::PaintForCapture() {
    paintingCapture_ = true;
    Paint();
    paintingCapture_ = false;
}

bool CKelvaneRenderView::CaptureFieldImage(int width, int height, bool licAtImageSize,
                                           std::vector<unsigned char>& bgra, std::string* error,
                                           const std::function<void()>& whileHeld) {
    bgra.clear();
    auto fail = [error](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    if (!glReady_) return fail("the view has no OpenGL context");
    if (document_ == nullptr || Field() == nullptr) return fail("no field is open");
    if (width <= 0 || height <= 0) return fail("the field image has no pixels");
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
    if (width > maxSide || height > maxSide) return fail("the field image is larger than OpenGL can draw");

    // As many samples as the window's context asks for, fewer where their storage would pass 1 GB.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    int samples = std::min(static_cast<int>(maxSamples), 16);
    const double bytes = 4.0 * static_cast<double>(width) * static_cast<double>(height);
    while (samples > 1 && bytes * samples > 1024.0 * 1024.0 * 1024.0) samples /= 2;
    if (samples < 2) samples = 0;

    GLint oldDraw = 0, oldRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    GLuint fbo = 0, color = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    const ViewportPx oldViewport = viewport_;
    const float oldScaleX = scaleX_, oldScaleY = scaleY_;
    const int oldLicWidth = lic_.width, oldLicHeight = lic_.height;
    bool captured = false;
    if (complete) {
        viewport_ = {width, height, 0, 0};
        if (visible_.xmax != visible_.xmin) scaleX_ = static_cast<float>(width) / (visible_.xmax - visible_.xmin);
        if (visible_.ymax != visible_.ymin) scaleY_ = static_cast<float>(height) / (visible_.ymax - visible_.ymin);
        if (licAtImageSize) {
            lic_.width = std::min(width, kMaxLicSide);
            lic_.height = std::min(height, kMaxLicSide);
        }
        lic_.InvalidateNoise();
        ApplyProjection();
        RebuildPixelGrid();
        // The window's context may have no samples of its own, and then multisampling is off.
        const GLboolean multisample = glIsEnabled(GL_MULTISAMPLE);
        if (samples > 0) glEnable(GL_MULTISAMPLE);
        paintingCapture_ = true;
        paintingFieldOnly_ = true;
        Paint();
        paintingFieldOnly_ = false;
        paintingCapture_ = false;
        if (samples > 0 && multisample == GL_FALSE) glDisable(GL_MULTISAMPLE);
        int w = 0, h = 0;
        captured = CapturePixels(bgra, w, h);
        if (captured && whileHeld) whileHeld();
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldRead));
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    if (complete) {
        viewport_ = oldViewport;
        scaleX_ = oldScaleX;
        scaleY_ = oldScaleY;
        lic_.width = oldLicWidth;
        lic_.height = oldLicHeight;
        lic_.InvalidateNoise();
        // The iso contour was traced for the image's pixels; the next paint traces it again.
        ApplyProjection();
        RebuildPixelGrid();
    }
    if (!complete) return fail("could not make a framebuffer for the field image");
    if (!captured) return fail("could not read the field image");
    return true;
}

void CKelvaneRenderView::DrawIsoSegments() const {
    if (isoSegments_.empty()) return;
    static_assert(sizeof(Segment) == 4 * sizeof(float), "segments are read as packed vertex pairs");
    glLineWidth(kIsoLineWidth);
    glColor4f(isoColor_.r, isoColor_.g, isoColor_.b, isoColor_.a);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, isoSegments_.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(2 * isoSegments_.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CKelvaneRenderView::DrawAxisStrips() const {
    const DomainRect& v = visible_;
    if (v.xmax - v.xmin == 0.0f || v.ymax - v.ymin == 0.0f) return;
    const float strip = static_cast<float>(kAxisStripSize);
    const float tickStart = 22.5f;
    float ticks[11];
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glLineWidth(1.0f);

    glViewport(viewport_.left - kAxisStripSize, viewport_.bottom, kAxisStripSize, viewport_.height);
    SetOrtho(0.0f, strip, v.ymin, v.ymax);
    const int ny = AxisTicks(v.ymin, v.ymax, ticks);
    for (int k = 0; k < ny; ++k) {
        glBegin(GL_LINES);
        glVertex2f(tickStart, ticks[k]);
        glVertex2f(strip, ticks[k]);
        glEnd();
        DrawLabel(0.0f, ticks[k], ticks[k]);
    }

    glViewport(viewport_.left, viewport_.bottom - kAxisStripSize, viewport_.width, kAxisStripSize);
    SetOrtho(v.xmin, v.xmax, 0.0f, strip);
    const int nx = AxisTicks(v.xmin, v.xmax, ticks);
    for (int k = 0; k < nx; ++k) {
        glBegin(GL_LINES);
        glVertex2f(ticks[k], tickStart);
        glVertex2f(ticks[k], strip);
        glEnd();
        DrawLabel(ticks[k], 10.0f, ticks[k]);
    }
    ApplyProjection();
}

bool CKelvaneRenderView::CapturePixels(std::vector<unsigned char>& bgra, int& width, int& height) {
    bgra.clear();
    width = viewport_.width;
    height = viewport_.height;
    if (!glReady_ || width <= 0 || height <= 0) return false;
    const int x = viewport_.left;
    const int y = viewport_.bottom;
    bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);

    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers > 0) {
        // Samples cannot be read directly: resolve the viewport into a single-sample copy at the
        // same place (a resolving blit needs equal rectangles).
        const int needW = x + width, needH = y + height;
        if (resolveFbo_ == 0 || resolveWidth_ < needW || resolveHeight_ < needH) {
            if (resolveFbo_ == 0) glGenFramebuffers(1, &resolveFbo_);
            if (resolveColor_ == 0) glGenRenderbuffers(1, &resolveColor_);
            resolveWidth_ = std::max(resolveWidth_, needW);
            resolveHeight_ = std::max(resolveHeight_, needH);
            glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, resolveWidth_, resolveHeight_);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      resolveColor_);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));

    // GL reads bottom row first; the image is stored top row first.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int r = 0, s = height - 1; r < s; ++r, --s)
        std::swap_ranges(bgra.begin() + static_cast<std::ptrdiff_t>(r * row),
                         bgra.begin() + static_cast<std::ptrdiff_t>((r + 1) * row),
                         bgra.begin() + static_cast<std::ptrdiff_t>(s * row));
    return true;
}
