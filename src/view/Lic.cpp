#include "Lic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ParticleIntegration.h"

namespace {

bool SameRect(const DomainRect& a, const DomainRect& b) {
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

// One axis of an image's grid conversion, with the same expression as CScalarField2D::DomainToGrid.
// A box of no extent would give 0 / 0; every position then lies on node 0.
struct AxisToGrid {
    float lo, extent, last;
    AxisToGrid(float min, float max, int nodes)
        : lo(min), extent(max - min), last(static_cast<float>(nodes - 1)) {}
    float operator()(float v) const { return extent != 0.0f ? (v - lo) / extent * last : 0.0f; }
};

// Bilinear sample of an image at a grid position: the value CScalarField2D::GetValue gives, without
// its per-call checks (the images here are never empty).
struct ImageSampler {
    const float* values;
    int nx, ny;
    explicit ImageSampler(const CScalarField2D& image) : values(image.Values()), nx(image.Nx()), ny(image.Ny()) {}
    float At(float gx, float gy) const {
        const CellLookup cx = LookupCell(gx, nx);
        const CellLookup cy = LookupCell(gy, ny);
        const float* lo = values + static_cast<std::size_t>(cy.lo) * nx;
        const float* hi = values + static_cast<std::size_t>(cy.hi) * nx;
        const float gy0 = 1.0f - cy.f;
        return (1.0f - cx.f) * (gy0 * lo[cx.lo] + cy.f * hi[cx.lo]) + cx.f * (gy0 * lo[cx.hi] + cy.f * hi[cx.hi]);
    }
};

// Nearest node to a grid coordinate, halves rounded up; -1 when it lies off the `nodes` nodes (NaN
// included). Rounding by comparing the fraction avoids g + 0.5 rounding up just below a half.
inline int NearestNode(float g, int nodes) {
    if (!(g >= -0.5f && g < static_cast<float>(nodes) - 0.5f)) return -1;
    const float down = std::floor(g);
    const int node = static_cast<int>(down) + (g - down >= 0.5f ? 1 : 0);
    return node < nodes ? node : -1;
}

bool HasFieldData(const DisplayInput& in) {
    return in.field != nullptr && in.field->GetFrameCount() > 0 && in.field->Data() != nullptr &&
           in.field->Nx() > 0 && in.field->Ny() > 0;
}

}  // namespace

CLicConvolution::CLicConvolution(const CAmiraVectorField2D& field, const CScalarField2D& noise, int kernelHalfSize,
                                 float step)
    : field_(field),
      noise_(noise),
      box_(noise.GetBoundingBox()),
      w_(noise.Nx()),
      h_(noise.Ny()),
      l_(std::max(kernelHalfSize, 1)),
      step_(step),
      sum_(noise.Count(), 0.0f),
      hits_(noise.Count(), 0) {}

void CLicConvolution::Run() {
    if (w_ < 2 || h_ < 2) return;
    for (int j = 0; j < h_; ++j) {
        for (int i = 0; i < w_; ++i) {
            const std::size_t t = static_cast<std::size_t>(j) * w_ + i;
            // A line through this texel has been traced already.
            if (hits_[t] > 0) continue;
            const Vec3 seed{static_cast<float>(i) / static_cast<float>(w_ - 1) * (box_.xmax - box_.xmin) + box_.xmin,
                            static_cast<float>(j) / static_cast<float>(h_ - 1) * (box_.ymax - box_.ymin) + box_.ymin,
                            0.0f};
            IntegrateLine(field_, seed, l_ + 1, step_, false, backward_, box_);
            IntegrateLine(field_, seed, l_ + 1, step_, true, forward_, box_);
            // Both lists hold the seed: the backward one ends at it, the forward one starts there.
            if (backward_.size() + forward_.size() < 3) {
                ++hits_[t];
                continue;
            }
            line_.assign(backward_.begin(), backward_.end());
            line_.insert(line_.end(), forward_.begin() + 1, forward_.end());
            DepositLine(line_);
        }
    }
}

void CLicConvolution::DepositLine(std::span<const Vec2> line) {
    // Each point is converted to the image grid once and the noise there read once; the window
    // then slides along the line with one addition and one subtraction per point.
    const std::size_t n = line.size();
    gx_.resize(n);
    gy_.resize(n);
    noiseAt_.resize(n);
    const AxisToGrid toGx(box_.xmin, box_.xmax, w_), toGy(box_.ymin, box_.ymax, h_);
    const ImageSampler noise(noise_);
    for (std::size_t k = 0; k < n; ++k) {
        gx_[k] = toGx(line[k].x);
        gy_[k] = toGy(line[k].y);
        noiseAt_[k] = noise.At(gx_[k], gy_[k]);
    }
    const long long count = static_cast<long long>(n);
    const long long l = l_;
    long long inWindow = std::min(l, count);
    // In double: the sum is updated twice per point along lines of thousands of points.
    double s = 0.0;
    for (long long k = 0; k < inWindow; ++k) s += noiseAt_[k];
    for (long long k = 0; k < count; ++k) {
        if (k - l >= 0) {
            s -= noiseAt_[k - l];
            --inWindow;
        }
        if (k + l < count) {
            s += noiseAt_[k + l];
            ++inWindow;
        }
        const int ti = NearestNode(gx_[k], w_);
        const int tj = NearestNode(gy_[k], h_);
        if (ti < 0 || tj < 0) continue;
        const std::size_t t = static_cast<std::size_t>(tj) * w_ + ti;
        sum_[t] += static_cast<float>(s / static_cast<double>(inWindow));
        ++hits_[t];
    }
}

void CLicConvolution::Normalise(CScalarField2D& out) const {
    float* v = out.Values();
    const std::size_t n = std::min(out.Count(), sum_.size());
    for (std::size_t t = 0; t < n; ++t) {
        const float value = sum_[t] / static_cast<float>(hits_[t] > 0 ? hits_[t] : 1);
        v[t] = std::min(value, 1.0f);
    }
}

void LicHalfEqualise(CScalarField2D& image) {
    constexpr int kBins = 256;
    std::array<std::size_t, kBins> cumulative{};
    float* v = image.Values();
    const std::size_t total = image.Count();
    if (total == 0) return;
    auto bin = [](float value) {
        // Values lie in [0, 1]; anything else lands in the end bins (NaN, which never comes here, in
        // the first).
        if (!(value >= 0.0f)) return 0;
        return std::clamp(static_cast<int>(std::min(value, 1.0f) * 255.0f), 0, kBins - 1);
    };
    for (std::size_t t = 0; t < total; ++t) ++cumulative[bin(v[t])];
    for (int b = 1; b < kBins; ++b) cumulative[b] += cumulative[b - 1];
    const float count = static_cast<float>(total);
    for (std::size_t t = 0; t < total; ++t) {
        v[t] = (static_cast<float>(cumulative[bin(v[t])]) / count + v[t]) * 0.5f;
    }
}

int CLicState::EffectiveWidth() const { return std::clamp(width, 2, kMaxTexels); }
int CLicState::EffectiveHeight() const { return std::clamp(height, 2, kMaxTexels); }
int CLicState::EffectiveKernelHalfSize() const { return std::clamp(kernelHalfSize, 1, kMaxKernelHalfSize); }

const CScalarField2D& CLicState::Noise(const DomainRect& visible) {
    const int w = EffectiveWidth(), h = EffectiveHeight();
    if (noise_ != nullptr && noise_->Nx() == w && noise_->Ny() == h && noiseSeed_ == seed &&
        SameRect(noise_->GetBoundingBox(), visible)) {
        return *noise_;
    }
    noise_.reset();
    auto image = std::make_unique<CScalarField2D>(visible, w, h);
    std::uint32_t state = static_cast<std::uint32_t>(seed);
    float* v = image->Values();
    for (std::size_t k = 0; k < image->Count(); ++k) {
        v[k] = static_cast<float>(LicRandom(state) % 255u) * 0.003921569f;
    }
    noiseSeed_ = seed;
    noise_ = std::move(image);
    return *noise_;
}

std::uint32_t LicRandom(std::uint32_t& state) {
    constexpr std::uint64_t kModulus = 2147483647u;
    constexpr std::uint64_t kMultiplier = 48271u;
    // A state of 0 (mod the modulus) would stay 0 for ever; std::minstd_rand seeds it as 1.
    std::uint64_t x = state % kModulus;
    if (x == 0) x = 1;
    state = static_cast<std::uint32_t>(x * kMultiplier % kModulus);
    return state;
}

float LicStepLength(const CAmiraVectorField2D& field, int width, int height) {
    const float w = static_cast<float>(std::clamp(width, 2, CLicState::kMaxTexels));
    const float h = static_cast<float>(std::clamp(height, 2, CLicState::kMaxTexels));
    const float nx = static_cast<float>(field.Nx()), ny = static_cast<float>(field.Ny());
    const DomainRect& box = field.GetBoundingBox();
    float step = std::min(ny / h, nx / w);
    const float least = nx / (box.xmax - box.xmin) * 0.01f;
    if (step < least) step = least;
    if (step > 0.1f) step = 0.1f;
    // Only an empty grid gets here with no step (or NaN); it traces nothing either way.
    if (!(step > 0.0f)) step = 0.1f;
    return step;
}

std::unique_ptr<CScalarField2D> ComputeLic(const DisplayInput& in, CLicState& state) {
    if (!HasFieldData(in)) return nullptr;
    const CScalarField2D& noise = state.Noise(in.visible);
    auto out = std::make_unique<CScalarField2D>(in.visible, noise.Nx(), noise.Ny());
    std::fill(out->Values(), out->Values() + out->Count(), 0.0f);
    // A region of no extent has no texel positions to trace from: the image stays black.
    if (!(in.visible.xmax > in.visible.xmin && in.visible.ymax > in.visible.ymin)) return out;
    CLicConvolution convolution(*in.field, noise, state.EffectiveKernelHalfSize(),
                                LicStepLength(*in.field, noise.Nx(), noise.Ny()));
    convolution.Run();
    convolution.Normalise(*out);
    LicHalfEqualise(*out);
    return out;
}

void LicColoring(const DisplayInput& in, CLicState& state, PixelColors& rgb) {
    if (in.vw <= 0 || in.vh <= 0) return;
    const std::unique_ptr<CScalarField2D> image = ComputeLic(in, state);
    if (image == nullptr) return;
    rgb.resize(3 * static_cast<std::size_t>(in.vw) * static_cast<std::size_t>(in.vh));
    // Grid coordinates per column and per row, from the pixel positions.
    const DomainRect& box = image->GetBoundingBox();
    const AxisToGrid toGx(box.xmin, box.xmax, image->Nx()), toGy(box.ymin, box.ymax, image->Ny());
    std::vector<float> gx(static_cast<std::size_t>(in.vw)), gy(static_cast<std::size_t>(in.vh));
    for (int c = 0; c < in.vw; ++c) gx[c] = toGx(PixelPosition(in, in.vx + c, in.vy).x);
    for (int r = 0; r < in.vh; ++r) gy[r] = toGy(PixelPosition(in, in.vx, in.vy + r).y);
    const ImageSampler sampler(*image);
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        for (int r = first; r < end; ++r) {
            float* out = rgb.data() + 3 * static_cast<std::size_t>(r) * static_cast<std::size_t>(in.vw);
            for (int c = 0; c < in.vw; ++c) {
                const float v = sampler.At(gx[c], gy[r]);
                out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = v;
            }
        }
    });
    BlackenMissingData(in, rgb);
}
