#pragma once
// Line integral convolution: white noise averaged along the stream lines of the current frame,
// with a box window slid along whole traced lines so that one line serves every texel it crosses,
// then normalised, half-strength histogram equalised and drawn in grey. The noise image is kept
// between runs while its size, seed and the visible region stay the same, so an animation keeps
// its texture.

#include <atomic>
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

    // Whether a texel seeds a line depends on every line before it, so 1 thread (the default)
    // visits the texels one by one. More (0: one per core) trace the lines of the next texels not
    // yet crossed ahead of time, in groups, while one thread at a time deposits the traced lines in
    // row order and passes over those whose texel an earlier line has crossed meanwhile: the seeds,
    // the deposits and their order are those of one thread, so the sums and hits are the same bit
    // for bit.
    void Run(unsigned threads = 1);
    // One line, in the flow's direction: the texel nearest point k (halves rounded up) receives the
    // mean noise of points k - L + 1 ... k + L, those of them that exist, and one hit. Points off the
    // image deposit nothing.
    void DepositLine(std::span<const Vec2> line);
    // Accumulated values divided by their hit counts (by 1 for none), at most 1.
    void Normalise(CScalarField2D& out) const;

    const std::vector<float>& Sums() const { return sum_; }
    const std::vector<std::int32_t>& Hits() const { return hits_; }

private:
    // What one line adds, in the order it adds it: runs of points that fall on one texel, and the
    // value of every point on the image. Made without touching the sums, so on any thread.
    struct Deposit {
        struct Run {
            std::uint32_t texel;
            std::uint32_t count;
        };
        std::vector<Run> runs;
        std::vector<float> values;
        std::size_t runCount = 0;  // runs in use
    };
    // Room for one line's working arrays, kept from line to line so that their capacity is reused.
    struct LineScratch {
        std::vector<Vec2> line;
        std::vector<float> gx, gy, noiseAt;
        std::vector<std::int32_t> texel;  // -1 off the image
    };
    struct TracedLines;
    struct Batch;

    void RunSerial();
    void RunParallel(unsigned threads);
    void PrepareLine(std::span<const Vec2> line, LineScratch& scratch, Deposit& out) const;
    // Traces the lines of the texels from their seeds, both ways, and prepares their deposits but
    // for those whose texel is crossed already and, when `putOff` is set, those whose texel the
    // line prepared before it crosses (their number is returned).
    std::size_t TraceBatch(std::span<const std::uint32_t> texels, const std::vector<Vec3>& seeds,
                           TracedLines& lines, LineScratch& scratch, const std::atomic<std::uint8_t>* crossed,
                           bool putOff) const;
    // Joins the two halves of line k and prepares its deposit.
    void PrepareTraced(TracedLines& lines, std::size_t k, LineScratch& scratch) const;
    // Whether the prepared line deposits into the texel.
    static bool Crosses(const Deposit& deposit, std::uint32_t texel);
    // Adds a prepared line to the sums and hits; `crossed`, when given, learns every texel it hits.
    void Apply(const Deposit& deposit, std::atomic<std::uint8_t>* crossed);
    // Where the line of a texel starts, in the domain.
    Vec3 SeedOf(std::size_t texel) const;

    const CAmiraVectorField2D& field_;
    const CScalarField2D& noise_;
    const DomainRect box_;
    const int w_, h_, l_;
    const float step_;
    std::vector<float> sum_;
    std::vector<std::int32_t> hits_;
    // Kept from line to line so that their capacity is reused.
    std::vector<Vec2> backward_, forward_;
    LineScratch scratch_;
    Deposit deposit_;
};

// Half-strength histogram equalisation in place: v := (C(int(v * 255)) / T + v) / 2, with C the
// number of values in that bin and below and T the number of values.
void LicHalfEqualise(CScalarField2D& image);

// The output image (normalised and equalised) over in.visible.
std::unique_ptr<CScalarField2D> ComputeLic(const DisplayInput& in, CLicState& state);
// The display routine: the output sampled at each pixel, as grey.
void LicColoring(const DisplayInput& in, CLicState& state, PixelColors& rgb);
