#pragma once
// A headless OpenGL context for tests, the command line and the example generator: Mesa's
// surfaceless EGL platform (no X server needed), a compatibility-profile context made current with
// no surface, and an offscreen framebuffer of a given size to draw into, multisampled when the
// implementation can, with a single-sample copy that pixels are read from. The header carries no
// GL or EGL types, so it can sit beside any toolkit's headers.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class CGlContext {
public:
    // Samples of the drawing framebuffer: min(GL_MAX_SAMPLES, 16), as the window's context asks for.
    static constexpr int kMostSamples = -1;

    CGlContext() = default;
    ~CGlContext();
    CGlContext(const CGlContext&) = delete;
    CGlContext& operator=(const CGlContext&) = delete;

    // Makes the context current and binds a width x height framebuffer for drawing. `samples` is
    // kMostSamples, 0 for single-sample drawing, or a count (capped at GL_MAX_SAMPLES). False with a
    // reason when any step fails; the object is then empty.
    bool Create(int width, int height, int samples = kMostSamples, std::string* error = nullptr);
    void Destroy();
    bool IsValid() const { return context_ != nullptr; }

    bool MakeCurrent();
    // New framebuffers of the given size (the drawing is lost); binds them for drawing.
    bool Resize(int width, int height, std::string* error = nullptr);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Samples of the drawing framebuffer (0 when single-sample).
    int Samples() const { return samples_; }

    // The context's profile and version as the driver reports them.
    bool IsCompatibilityProfile() const;
    std::string VersionText() const;

    // The framebuffer drawing goes to; bound by Create and Resize.
    unsigned DrawFramebuffer() const { return drawFbo_; }
    void BindDrawFramebuffer() const;
    // Copies the drawing into the single-sample framebuffer (resolving the samples) and binds that
    // one for reading; the drawing framebuffer stays bound for drawing.
    void Resolve() const;
    // The whole framebuffer after a resolve as red, green, blue, alpha bytes, bottom row first.
    std::vector<unsigned char> ReadRgba() const;

private:
    bool CreateFramebuffers(std::string* error);
    void DeleteFramebuffers();

    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    int width_ = 0;
    int height_ = 0;
    int requestedSamples_ = kMostSamples;
    int samples_ = 0;
    unsigned drawFbo_ = 0;
    unsigned drawColor_ = 0;
    unsigned drawDepth_ = 0;
    unsigned readFbo_ = 0;
    unsigned readColor_ = 0;
};

// Hides DISPLAY while it lives. The render view initialises freeglut whenever DISPLAY is set, and
// freeglut ends the process when that display cannot be opened (a stale forwarding, say); its fonts
// only label the axis strips, which headless pictures leave out, so headless users never need them.
class CHiddenDisplay {
public:
    CHiddenDisplay() {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr) {
            saved_ = display;
            unsetenv("DISPLAY");
        }
    }
    ~CHiddenDisplay() {
        if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
    }
    CHiddenDisplay(const CHiddenDisplay&) = delete;
    CHiddenDisplay& operator=(const CHiddenDisplay&) = delete;

private:
    std::optional<std::string> saved_;
};
