#pragma once
// Line integral convolution: white noise averaged along the stream lines of the current frame,
// with a box window slid along whole traced lines so that one line serves every texel it crosses,
// then normalised, half-strength histogram equalised and drawn in grey. The noise image is kept
// between runs while its size, seed and the visible region stay the same, so an animation keeps
// its texture.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "DisplayModes.h"
#include "ScalarField2D.h"
#include "ValueLimits.h"

// The settings and the cached noise of the LIC mode.
class CLicState {
public:
    int width = 0;    // noise and output texels in x (the field's nx when a field is opened)
    int height = 0;   // in y
    int kernelHalfSize = 1000;
    int seed = 42;

    // Drops the cached noise (size, seed, or view geometry changed).
    void InvalidateNoise() { noise_.reset(); }
    bool IsNoiseValid() const { return noise_ != nullptr; }
    // The noise over `visible`, made with the seed when it is not valid or was made for another
    // size, seed or region.
    const CScalarField2D& Noise(const DomainRect& visible);

    // The settings as the routine uses them: width and height raised to at least 2 and held to at
    // most kMaxTexels, the kernel half size held to 1 ... kMaxKernelHalfSize.
    static constexpr int kMaxTexels = kMaxLicSide;
    static constexpr int kMaxKernelHalfSize = kMaxLicKernelHalfSize;
    int EffectiveWidth() const;
    int EffectiveHeight() const;
    int EffectiveKernelHalfSize() const;

private:
    std::unique_ptr<CScalarField2D> noise_;
    int noiseSeed_ = 0;  // the seed the cached noise was made with
};

// The fixed, portable generator of the noise: the same seed gives the same image everywhere. It is
// the minimal standard generator (std::minstd_rand: x := 48271 x mod (2^31 - 1)); `state` starts as
// the seed converted to 32 bits, and the call returns the next state.
std::uint32_t LicRandom(std::uint32_t& state);

// Step length in grid cells of the field for a W x H texel image.
float LicStepLength(const CAmiraVectorField2D& field, int width, int height);

// One run of the convolution on the noise image's grid (the output image has the same box and
// size). Texels are visited row by row; from each that no line has crossed yet a stream line is
// traced kernelHalfSize steps of `step` cells both ways, clipped to the noise image's box, and every
// point of it deposits into its nearest texel.
class CLicConvolution {
public:
    CLicConvolution(const CAmiraVectorField2D& field, const CScalarField2D& noise, int kernelHalfSize, float step);

    // Sequential by nature: whether a texel seeds a line depends on every line before it.
    void Run();
    // One line, in the flow's direction: the texel nearest point k (halves rounded up) receives the
    // mean noise of points k - L + 1 ... k + L, those of them that exist, and one hit. Points off the
    // image deposit nothing.
    void DepositLine(std::span<const Vec2> line);
    // Accumulated values divided by their hit counts (by 1 for none), at most 1.
    void Normalise(CScalarField2D& out) const;

    const std::vector<float>& Sums() const { return sum_; }
    const std::vector<std::int32_t>& Hits() const { return hits_; }

private:
    const CAmiraVectorField2D& field_;
    const CScalarField2D& noise_;
    const DomainRect box_;
    const int w_, h_, l_;
    const float step_;
    std::vector<float> sum_;
    std::vector<std::int32_t> hits_;
    // Kept from line to line so that their capacity is reused.
    std::vector<Vec2> backward_, forward_, line_;
    std::vector<float> gx_, gy_, noiseAt_;
};

// Half-strength histogram equalisation in place: v := (C(int(v * 255)) / T + v) / 2, with C the
// number of values in that bin and below and T the number of values.
void LicHalfEqualise(CScalarField2D& image);

// The output image (normalised and equalised) over in.visible.
std::unique_ptr<CScalarField2D> ComputeLic(const DisplayInput& in, CLicState& state);
// The display routine: the output sampled at each pixel, as grey.
void LicColoring(const DisplayInput& in, CLicState& state, PixelColors& rgb);
