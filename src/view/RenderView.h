#pragma once
// The render view: draws the field in the selected display mode as one texture on one quad over
// the viewport, the iso-contour segments, the document's drawing objects, the derived view's
// overlay and the axis strips, and keeps the mapping between window pixels and the domain
// (viewport, visible region, zoom centre), the cached vorticity fields and the LIC and FTLE settings.
//
// It is toolkit-free and owns no context: its creator (the window's GL widget, or CGlContext
// headless) makes a compatibility-profile context current and then calls Create, Resize and Paint;
// every other GL-touching call also expects that context to be current. Until Create, the
// geometry is kept but nothing is drawn. The field image is recomputed (and its texture filled
// again) only when the document's field-changed flag is set; ordinary repaints draw the kept
// texture without allocating.
//
// The image's pixels are those of the display routine's colours drawn as 2-pixel points at the
// pixels' lower-left corners, as the view always drew them: a pixel shows the colour of its
// upper-right neighbour (its own in the last row and column), and the first column and row also
// colour the pixel column and row just left of and below the viewport.
// Window coordinates are client pixels with y downwards (the toolkit's); the viewport is in GL
// window pixels with y upwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DisplayModes.h"
#include "FtleMode.h"
#include "KelvaneDoc.h"
#include "Lic.h"
#include "RenderGeometry.h"
#include "ScalarField2D.h"
#include "Shaders.h"

class CKelvaneRenderView {
public:
    CKelvaneRenderView();
    virtual ~CKelvaneRenderView();
    CKelvaneRenderView(const CKelvaneRenderView&) = delete;
    CKelvaneRenderView& operator=(const CKelvaneRenderView&) = delete;

    void SetDocument(CKelvaneDoc* document) { document_ = document; }
    CKelvaneDoc* GetDocument() const { return document_; }

    // Where the shader files are looked for; RuntimeSearchDirs() unless set before Create.
    void SetShaderSearchDirs(std::vector<std::string> dirs) { shaderDirs_ = std::move(dirs); }

    // Set-up in the current context: multisampling when it has samples, alpha blending, GLEW,
    // freeglut's fonts (only with an X display: freeglut ends the process without one), white clear
    // colour, no depth test, a pixel projection of the client area, then the two shaders. Returns
    // true in any case: without shaders the fixed-function pipeline draws everything, and
    // ShaderError() says why they are missing.
    bool Create();
    // Releases the GL objects (the context must still be current), the pixel arrays, the vorticity
    // fields and the LIC noise. The context itself belongs to the creator.
    void Destroy();
    bool IsCreated() const { return glReady_; }
    bool ShadersActive() const { return shadersActive_; }
    const std::string& ShaderError() const { return shaderError_; }
    const CShaderList& Shaders() const { return shaders_; }
    // Whether the axis labels can be drawn (freeglut was initialised in this process).
    static bool HasBitmapFont();

    // Ignored for a height of 0 or less; otherwise stores the client size, fits the viewport,
    // updates the projection (without the zoom centre) and invalidates the LIC noise.
    void Resize(int width, int height);
    // The paint sequence; only clears the window while there is no pixel grid (no field yet).
    void Paint();
    // The paint sequence for a picture that is saved (screenshots, series, renders): the overlay
    // leaves out what belongs to the pointer rather than to the illustration (a tool's preview).
    void PaintForCapture();

    // A new field is open: take its domain box, show all of it, noise size := nx x ny, drop the
    // vorticity fields and the noise, recompute the image at the next paint.
    void OnNewField();
    // Zoom 1, the whole domain (the client rectangle without a field), fit, update, new noise.
    void ResetViewport();
    // The viewport for the client size and the field's aspect; sets the pixel size and the
    // field-changed flag. Nothing without a document and a field.
    void FitViewport();
    // The visible region for the zoom (around the zoom centre when asked and it lies in the
    // domain), then scale, GL viewport and projection, and the pixel grid.
    void UpdateProjection(bool useZoomCentre);
    // A client point (y downwards) in domain coordinates; (0, 0) without a document or field.
    Vec2 WindowToDomain(float mx, float my) const;
    bool PointInDomain(Vec2 p) const { return PointInDomainBox(domain_, p); }

    // Builds the smoothed vorticity of the current frame and its magnitude when they are not
    // valid, and sets the iso range from the vorticity's recorded minimum and maximum. The ranges
    // recorded in both are those of their finite values (0 ... 0 when there are none), so that one
    // NaN or infinite node of the data does not spoil the colour scale, the slider or the detector.
    bool EnsureVorticityFields();
    void InvalidateVorticityFields() { vorticityValid_ = false; }
    bool AreVorticityFieldsValid() const { return vorticityValid_; }
    const CScalarField2D* GetVorticityField() const { return vorticity_.get(); }
    const CScalarField2D* GetVorticityMagnitudeField() const { return vorticityMagnitude_.get(); }
    // The iso slider's range: ten times the values, truncated, worked out in double and held to
    // +-kIsoSliderLimit (NaN counts as 0). The interactive view overrides it
    // to pass the range on to its frame (calling this one first).
    static constexpr int kIsoSliderLimit = 1000000000;
    virtual void SetIsoRange(float minimum, float maximum);
    int GetIsoSliderMin() const { return isoSliderMin_; }
    int GetIsoSliderMax() const { return isoSliderMax_; }

    // The viewport read as blue, green, red, alpha bytes, top row first (row r is framebuffer row
    // height - 1 - r), from the framebuffer bound for drawing, resolving its samples first when it
    // is multisampled. False (and an empty buffer) before Create or with an empty viewport.
    bool CapturePixels(std::vector<unsigned char>& bgra, int& width, int& height);

    // The field image alone (the display mode's colours and the iso contour, without objects,
    // overlay or axes) of the visible region at width x height pixels, drawn into a framebuffer of
    // its own (so any size up to the driver's limit works, whatever the window's) and read as
    // CapturePixels reads. With `licAtImageSize` the LIC texture is computed at the image's size
    // (held to kMaxLicSide), else at the view's LIC size. The viewport, projection, pixel grid and
    // LIC settings are put back after and the image is marked for recomputation, so the next paint
    // shows what it showed before. `whileHeld`, when given, is called after the drawing while the
    // view still holds the image's viewport and pixel colours (for what must agree with the image).
    // False with a reason before Create, without a field, or when the framebuffer cannot be made.
    bool CaptureFieldImage(int width, int height, bool licAtImageSize, std::vector<unsigned char>& bgra,
                           std::string* error, const std::function<void()>& whileHeld = {});

    // Display mode (index into DisplayModeNames()): clears the iso segments and marks the image;
    // an index outside the table is ignored.
    void SetDisplayMode(int index);
    int GetDisplayMode() const { return displayMode_; }
    // Colour angle (degrees) and iso value; each marks the image.
    void SetColorAngle(int degrees);
    int GetColorAngle() const { return colorAngle_; }
    void SetIsoValue(float value);
    float GetIsoValue() const { return isoValue_; }
    const std::vector<Segment>& GetIsoSegments() const { return isoSegments_; }

    // LIC settings: a new width, height or seed drops the noise; the kernel size keeps it. None
    // recomputes the image: RecalculateLic does, at the next paint.
    // Width and height are held to at most kMaxLicSide, the kernel half size to kMaxLicKernelHalfSize.
    void SetLicNoiseWidth(int width);
    void SetLicNoiseHeight(int height);
    void SetLicSeed(int seed);
    void SetLicKernelHalfSize(int halfSize);
    void RecalculateLic();
    const CLicState& GetLicState() const { return lic_; }
    CLicState& GetLicState() { return lic_; }
    void InvalidateNoise() { lic_.InvalidateNoise(); }

    // FTLE settings: the duration T in frames (held to 1 ... kFtleMaxDuration) and the direction;
    // each marks the image. The mode holds T to the frames that remain at each frame.
    static constexpr int kFtleMaxDuration = 1000000;
    void SetFtleDuration(int frames);
    void SetFtleBackward(bool backward);
    const CFtleState& GetFtleState() const { return ftle_; }
    CFtleState& GetFtleState() { return ftle_; }

    // Show axes: draw the strips and keep room for them; a change refits the viewport.
    void SetShowAxes(bool show);
    bool GetShowAxes() const { return showAxes_; }
    void SetCurrentColor(const Color4& color) { currentColor_ = color; }
    const Color4& GetCurrentColor() const { return currentColor_; }

    const DomainRect& GetDomainBox() const { return domain_; }
    void SetDomainBox(const DomainRect& box) { domain_ = box; }
    const DomainRect& GetVisibleRegion() const { return visible_; }
    void SetVisibleRegion(const DomainRect& region) { visible_ = region; }
    Vec2 GetZoomCentre() const { return zoomCentre_; }
    void SetZoomCentre(Vec2 centre) { zoomCentre_ = centre; }
    const ViewportPx& GetViewport() const { return viewport_; }
    float GetScaleX() const { return scaleX_; }
    float GetScaleY() const { return scaleY_; }
    int GetClientWidth() const { return clientWidth_; }
    int GetClientHeight() const { return clientHeight_; }
    // The pixel grid: two floats per viewport pixel, and the display routine's three per pixel.
    const std::vector<float>& GetPixelPositions() const { return positions_; }
    const PixelColors& GetPixelColors() const { return colors_; }

protected:
    // The derived view's overlay (the object being placed, the selection), drawn over the objects
    // and under the axis strips. The base draws nothing.
    virtual void DrawOverlay() {}
    // Whether the paint under way is PaintForCapture's.
    bool IsPaintingCapture() const { return paintingCapture_; }

private:
    CAmiraVectorField2D* Field() const { return document_ != nullptr ? document_->GetField() : nullptr; }
    void MarkFieldChanged();
    void ApplyProjection() const;
    void RebuildPixelGrid();
    void RunDisplayRoutine();
    // The colours as the texels of the field image, and the image drawn from them.
    void BuildImageTexels();
    void DrawFieldImage();
    // The iso contour in one batch of lines.
    void DrawIsoSegments() const;
    void DrawAxisStrips() const;

    CKelvaneDoc* document_ = nullptr;
    int displayMode_ = DM_DIRECTION;
    DomainRect domain_{};
    DomainRect visible_{};
    Vec2 zoomCentre_{-1.0f, -1.0f};
    ViewportPx viewport_{};
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float isoValue_ = 0.0f;
    bool showAxes_ = true;
    std::unique_ptr<CScalarField2D> vorticity_;
    std::unique_ptr<CScalarField2D> vorticityMagnitude_;
    bool vorticityValid_ = false;
    int colorAngle_ = 0;
    std::vector<float> positions_;
    PixelColors colors_;
    Color4 currentColor_{0.0f, 0.0f, 0.0f, 1.0f};
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::vector<std::string> shaderDirs_;
    CShaderList shaders_;
    bool shadersActive_ = false;
    std::string shaderError_;
    // The iso contour of the last routine run, drawn in the colour current at that run.
    std::vector<Segment> isoSegments_;
    Color4 isoColor_{0.0f, 0.0f, 0.0f, 1.0f};
    CLicState lic_;
    CFtleState ftle_;
    int isoSliderMin_ = 0;
    int isoSliderMax_ = 500;
    bool glReady_ = false;
    bool paintingCapture_ = false;
    // Paint draws the field image alone (CaptureFieldImage).
    bool paintingFieldOnly_ = false;
    // The field image's texture: its texels (the window rectangle imageRect_, bottom row first, one
    // packed BGRA word each), whether they are out of date with the colours, and whether the
    // texture holds them.
    unsigned imageTexture_ = 0;
    int imageTextureWidth_ = 0;
    int imageTextureHeight_ = 0;
    ViewportPx imageRect_{};
    std::vector<std::uint32_t> imageTexels_;
    bool imageStale_ = true;
    bool imageUploaded_ = false;
    // The single-sample copy a multisampled viewport is resolved into before it is read.
    unsigned resolveFbo_ = 0;
    unsigned resolveColor_ = 0;
    int resolveWidth_ = 0;
    int resolveHeight_ = 0;
};
