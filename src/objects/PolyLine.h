#pragma once
// An open line through an ordered list of points, drawn as a band whose width (in pixels) and
// opacity can ramp along the line, with a halo under it, or as chains of growing droplets. The base
// of every line-like object. Its colour's alpha is not used: `alpha` governs opacity.

#include <functional>
#include <span>
#include <vector>

#include "DrawingObject.h"

// The band: two points per line point (left edge, right edge), widths in pixels converted with
// pixelSize. Empty for fewer than 3 points. Reads thickness, thicknessMin, growSteps and the
// thickness mode of speedLineStyle from the bag. A point whose direction is zero (a repeated point,
// or a line turning straight back) takes the nearest earlier usable normal, or the first later one
// at the start; with no usable direction at all the band collapses onto the points. A width the
// ramp drives below zero is drawn as zero.
std::vector<Vec2> BuildBand(const std::vector<Vec2>& points, const CDrawingObjectParams& params, float pixelSize);
// The opacity of each quad-strip pair of the band (one value per line point), from alpha,
// alphaMin, transparentSteps and the transparency mode of speedLineStyle.
std::vector<float> BandOpacities(std::size_t bandPoints, const CDrawingObjectParams& params);

// The droplet chains: point index ranges [first, last) of the numDroplets groups (below 1 counts as
// 1). Groups that would hold no points draw nothing and are left out, so a huge count stays cheap.
struct IndexRange {
    int first;
    int last;
};
std::vector<IndexRange> DropletGroups(int numPoints, int numDroplets);
// The discs of one chain through `points`, for a line of `thickness` pixels.
struct Disc {
    Vec2 center;
    float radius;
};
std::vector<Disc> DropletDiscs(std::span<const Vec2> points, float thickness, float pixelSize);

// Moving average over the window (clipped to the list); with fixedEnds the first and last point stay.
// A negative window changes nothing.
std::vector<Vec2> SmoothPoints(const std::vector<Vec2>& points, int window, bool fixedEnds);

// The elements a figure adds so that other viewers show a line as the screen does, each marked
// class="kelvane-presentation"; widths and positions in domain units.
// A stroked line through the points (butt ends, as the band has).
void AppendPresentationStroke(std::string& text, std::span<const Vec2> points, const Color4& color, float width,
                              float opacity);
// A band (BuildBand's edge pairs) filled, one outline per run of quads of the same opacity (BandOpacities
// gives one value per pair; a quad takes the mean of its two); fully transparent runs are left out.
void AppendPresentationBand(std::string& text, std::span<const Vec2> band, std::span<const float> opacities,
                            const Color4& color);
// Filled discs, in one group.
void AppendPresentationDiscs(std::string& text, std::span<const Disc> discs, const Color4& color);

class CPolyLine : public CDrawingObject {
public:
    CPolyLine(const Color4& color, float thickness);

    // draw line(as droplets = false)
    void Draw() override;
    // Moves every point, the centre and the box.
    void Translate(float dx, float dy) override;
    DrawingObjectPtr Clone() const override;
    bool SetParam(ParamId id, const CParamValue& value) override;
    // Recomputes the bounding box from the points.
    void AfterParamsApplied() override;
    // The points attribute: the point list of the line.
    void WriteSvgContent(std::string& text, CSvgContext& context) const override;
    // The halo under the element; the whole band instead (the element hidden) when the element's own
    // stroke would not show the line as drawn: width or opacity ramps, an alpha below 1, a fill.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;
    // In a figure, the passes ForEachBandPass draws, with `pixelSize` domain units a pixel: a band of
    // constant width and opacity as a stroked line, any other as filled runs. With `line` false only
    // the halo pass (the object's own element shows the line).
    void WriteSvgBandPasses(std::string& text, float pixelSize, bool line);
    // The droplet passes ForEachDropletPass draws, as discs.
    void WriteSvgDropletPasses(std::string& text, float pixelSize);
    // The band with its halo, or the droplet chains.
    virtual void DrawLine(bool asDroplets);
    // Replaces the points by their moving average, then the box from the points.
    virtual void Smooth(int window);

    // The passes of the band: with the halo flag, first one with twice the thickness in haloColor,
    // then one in the line's own thickness and colour (alpha 1 after a halo). Thickness and colour
    // are set through the setters around each pass and restored.
    void ForEachBandPass(const std::function<void()>& pass);
    // The droplet passes: per group its points (a view into this line's) and the draw colour; with
    // the halo flag each group is first handed over in haloColor while this line's thickness is
    // doubled, then in the draw colour made opaque. The chain is drawn with this line's current
    // thickness and the colour handed over.
    void ForEachDropletPass(
        const std::function<void(std::span<const Vec2> points, const Color4& color)>& pass);

    // Set bounding box to the points' extent (nothing with no points).
    void BoundingBoxFromPoints();
    // The same, widened to at least 10 pixels each way about its centre, so thin lines stay easy to hit.
    void BoundingBoxWithMinimumSize();

    std::vector<Vec2>& Points() { return points_; }
    const std::vector<Vec2>& Points() const { return points_; }
    void SetPoints(std::vector<Vec2> points) { points_ = std::move(points); }
    // The band as last drawn.
    const std::vector<Vec2>& GetBand() const { return band_; }

protected:
    // For subclasses: the base with their type code and an empty box, then the poly-line defaults.
    CPolyLine(int type, const Color4& color, float thickness);
    // One pass of the band in the current thickness and draw colour.
    void DrawBand();
    // One droplet chain through `points` in `color`.
    void DrawChain(std::span<const Vec2> points, const Color4& color) const;

private:
    void InitPolyLine(float thickness);

    std::vector<Vec2> points_;
    std::vector<Vec2> band_;
};

using PolyLinePtr = std::shared_ptr<CPolyLine>;
