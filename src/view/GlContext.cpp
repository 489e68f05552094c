// GLEW's header must come before every other GL header.
// clang-format off
#include <GL/glew.h>
// Keep X11's macros out: the surfaceless platform needs no native types.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
// clang-format on

#include "GlContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Returns false in each case, so a failing step can store its reason and leave with a single
// return statement. A null error means the caller does not want the reason.
bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// eglGetError reports on the latest EGL call in this thread and resets the code, so this must run
// right after the failing step, before any other EGL call.
std::string EglErrorText(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

// Looks for the name as a whole word in a space-separated list, because one extension's name can
// be the beginning of another's. A search for EGL_KHR_image passes over EGL_KHR_image_base and
// goes on behind it. A null list counts as having no extensions.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

CGlContext::~CGlContext() { Destroy(); }

// Starts from an empty object, so it can be called again on one in use. Until display_ and
// context_ are stored, a failure can simply return; after that, each failure has to go through
// Destroy so that the object ends up empty.
bool CGlContext::Create(int width, int height, int samples, std::string* error) {
    Destroy();
    if (width <= 0 || height <= 0) return Fail(error, "the framebuffer size must be positive");
    // Asking without a display gives the client extensions, which are known before any display is
    // opened. EGL returns null where it does not support this query, and HasExtension takes that
    // as a missing platform.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        return Fail(error, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return Fail(error, EglErrorText("eglGetPlatformDisplay"));
    EGLint major = 0, minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) return Fail(error, EglErrorText("eglInitialize"));
    // EGL creates contexts for the API bound at the time, which is OpenGL ES by default, so this
    // has to come before eglCreateContext.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return Fail(error, EglErrorText("eglBindAPI(EGL_OPENGL_API)"));

    // Drawing goes to our own framebuffers, so the config only has to allow desktop OpenGL.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        // eglChooseConfig can succeed and still match nothing, hence the separate check of the
        // count.
        if (eglChooseConfig(display, want, &config, 1, &found) != EGL_TRUE || found < 1)
            return Fail(error, "no EGL config renders desktop OpenGL");
    }
    // No version or profile is asked for: a legacy request gives the compatibility profile, which the
    // fixed-function drawing needs (a 3.2+ request would default to the core profile).
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return Fail(error, EglErrorText("eglCreateContext"));
    display_ = display;
    context_ = context;
    if (!MakeCurrent()) {
        // The text is made before Destroy, whose own EGL calls would replace the error code.
        const std::string why = EglErrorText("eglMakeCurrent without a surface");
        Destroy();
        return Fail(error, why);
    }
    // Makes GLEW expose entry points that it can load even when the driver does not list their
    // extension. It must be set before glewInit, which in turn needs the context to be current.
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // GLEW's Linux build looks for a GLX display first; without X it says so but has loaded the
    // entry points through the current context all the same.
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || glGenFramebuffers == nullptr ||
        glBlitFramebuffer == nullptr || glRenderbufferStorageMultisample == nullptr) {
        Destroy();
        return Fail(error, std::string("GLEW could not load the framebuffer entry points: ") +
                               reinterpret_cast<const char*>(glewGetErrorString(glew)));
    }
    if (!IsCompatibilityProfile()) {
        // The version can only be read while the context exists, so the message is put together
        // before Destroy.
        const std::string why = "the context is not a compatibility profile (" + VersionText() + ")";
        Destroy();
        return Fail(error, why);
    }
    width_ = width;
    height_ = height;
    requestedSamples_ = samples;
    if (!CreateFramebuffers(error)) {
        Destroy();
        return false;
    }
    return true;
}

// Does nothing on an empty object, which lets the destructor and the start of Create call it
// without a check.
void CGlContext::Destroy() {
    if (context_ == nullptr) return;
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    // GL calls act on the current context, so the framebuffers are deleted by name only when that
    // is this one; otherwise the names could belong to another context. This context was created
    // without sharing, so its objects go with it in either case.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        DeleteFramebuffers();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display stays initialised: it is shared by every context of the process, and
    // terminating it would destroy the others.
    context_ = nullptr;
    display_ = nullptr;
    width_ = height_ = samples_ = 0;
    drawFbo_ = drawColor_ = drawDepth_ = readFbo_ = readColor_ = 0;
}

// Binds the context without any surface, so there is no window framebuffer and drawing needs the
// object's own framebuffers.
bool CGlContext::MakeCurrent() {
    if (context_ == nullptr) return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// The context is made current first, because both deleting and creating framebuffers act on the
// current one. The sample count asked for in Create applies again. A size that is refused leaves
// the existing framebuffers untouched.
bool CGlContext::Resize(int width, int height, std::string* error) {
    if (context_ == nullptr) return Fail(error, "no context");
    if (width <= 0 || height <= 0) return Fail(error, "the framebuffer size must be positive");
    if (!MakeCurrent()) return Fail(error, EglErrorText("eglMakeCurrent"));
    DeleteFramebuffers();
    width_ = width;
    height_ = height;
    return CreateFramebuffers(error);
}

bool CGlContext::IsCompatibilityProfile() const {
    if (context_ == nullptr) return false;
    // Contexts before 3.0 do not know these two queries and leave the variables alone, so the
    // zeros lead to the answer for an old context below.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Profiles exist from 3.2 on; an older context is always the full (legacy) API.
    if (major < 3 || (major == 3 && minor < 2)) return true;
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
}

std::string CGlContext::VersionText() const {
    if (context_ == nullptr) return {};
    const GLubyte* text = glGetString(GL_VERSION);
    // glGetString can return null, from which a std::string must not be built.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Expects the context to be current and width_, height_ and requestedSamples_ to be set. On
// failure it returns with the names made so far still stored, so that DeleteFramebuffers can
// release them.
bool CGlContext::CreateFramebuffers(std::string* error) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int most = std::min(static_cast<int>(maxSamples), 16);
    // A negative request takes the most allowed: 8 when the limit is 8, 16 when it is 32. A
    // request for 4 stays 4 under either limit, and 1 becomes 0 on the next line, which means
    // single-sample storage.
    samples_ = requestedSamples_ < 0 ? most : std::min(requestedSamples_, most);
    if (samples_ < 2) samples_ = 0;

    glGenFramebuffers(1, &drawFbo_);
    glGenRenderbuffers(1, &drawColor_);
    glGenRenderbuffers(1, &drawDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, drawColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, drawDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, drawDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail(error, "the drawing framebuffer is incomplete");

    // glReadPixels cannot read a multisampled framebuffer, so a second one with single-sample
    // colour receives the resolved picture. Without multisampling, readFbo_ is just another name
    // for the drawing framebuffer.
    if (samples_ > 0) {
        glGenFramebuffers(1, &readFbo_);
        glGenRenderbuffers(1, &readColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, readColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, readFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, readColor_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Fail(error, "the resolve framebuffer is incomplete");
    } else {
        readFbo_ = drawFbo_;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The resolve framebuffer may have been bound last, so the drawing one is bound again before
    // the caller draws.
    BindDrawFramebuffer();
    glViewport(0, 0, width_, height_);
    return true;
}

void CGlContext::DeleteFramebuffers() {
    // In single-sample mode both members hold the same name, which must be deleted only once.
    // Setting all names to 0 at the end makes a second call do nothing.
    if (readFbo_ != 0 && readFbo_ != drawFbo_) glDeleteFramebuffers(1, &readFbo_);
    if (readColor_ != 0) glDeleteRenderbuffers(1, &readColor_);
    if (drawFbo_ != 0) glDeleteFramebuffers(1, &drawFbo_);
    if (drawColor_ != 0) glDeleteRenderbuffers(1, &drawColor_);
    if (drawDepth_ != 0) glDeleteRenderbuffers(1, &drawDepth_);
    drawFbo_ = drawColor_ = drawDepth_ = readFbo_ = readColor_ = 0;
}

void CGlContext::BindDrawFramebuffer() const {
    if (context_ == nullptr) return;
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void CGlContext::Resolve() const {
    if (context_ == nullptr) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    if (readFbo_ != drawFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
        // Resolving samples requires source and target rectangles of equal size. Only colour is
        // copied, as the target has no depth or stencil buffer.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Returns an empty vector without a context. Otherwise the size is four bytes per pixel, for
// example 640 * 480 * 4 = 1228800.
std::vector<unsigned char> CGlContext::ReadRgba() const {
    std::vector<unsigned char> rgba;
    if (context_ == nullptr) return rgba;
    Resolve();
    rgba.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Resolve left the single-sample framebuffer bound for reading; this puts back the binding
    // that BindDrawFramebuffer sets up.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
    return rgba;
}
