#include "Lic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "ParallelFor.h"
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

namespace {

// What a traced line does when its texel's turn comes: deposits what was prepared, gives its seed
// one hit alone (fewer than 3 points), or has its deposit prepared then (it seemed to be crossed
// before its turn).
constexpr std::uint8_t kDeposits = 0;
constexpr std::uint8_t kHitOnly = 1;
constexpr std::uint8_t kUnprepared = 2;

}  // namespace

// The lines of a batch's texels, traced (one alone on the plain tracer, more four at a time in
// lock-step on the grouped one) and prepared.
struct CLicConvolution::TracedLines {
    std::vector<std::vector<Vec2>> backward, forward;
    std::vector<std::uint8_t> deposits;  // kDeposits, kHitOnly or kUnprepared
    std::vector<Deposit> deposit;
    std::size_t points = 0;  // traced in all
};

// Texels not yet crossed when they were taken, in row order, with their seeds and, once ready,
// their lines; all kept in the ring, so that their capacity is reused.
struct CLicConvolution::Batch {
    std::vector<std::uint32_t> texels;
    std::vector<Vec3> seeds;
    bool ready = false;  // lines traced and prepared
    TracedLines lines;
};

Vec3 CLicConvolution::SeedOf(std::size_t texel) const {
    const int i = static_cast<int>(texel % static_cast<std::size_t>(w_));
    const int j = static_cast<int>(texel / static_cast<std::size_t>(w_));
    return {static_cast<float>(i) / static_cast<float>(w_ - 1) * (box_.xmax - box_.xmin) + box_.xmin,
            static_cast<float>(j) / static_cast<float>(h_ - 1) * (box_.ymax - box_.ymin) + box_.ymin, 0.0f};
}

void CLicConvolution::Run(unsigned threads) {
    if (w_ < 2 || h_ < 2) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (threads == 1) {
        RunSerial();
    } else {
        RunParallel(threads);
    }
}

void CLicConvolution::RunSerial() {
    for (int j = 0; j < h_; ++j) {
        for (int i = 0; i < w_; ++i) {
            const std::size_t t = static_cast<std::size_t>(j) * w_ + i;
            // A line through this texel has been traced already.
            if (hits_[t] > 0) continue;
            const Vec3 seed = SeedOf(t);
            IntegrateLine(field_, seed, l_ + 1, step_, false, backward_, box_);
            IntegrateLine(field_, seed, l_ + 1, step_, true, forward_, box_);
            // Both lists hold the seed: the backward one ends at it, the forward one starts there.
            if (backward_.size() + forward_.size() < 3) {
                ++hits_[t];
                continue;
            }
            std::vector<Vec2>& line = scratch_.line;
            line.assign(backward_.begin(), backward_.end());
            line.insert(line.end(), forward_.begin() + 1, forward_.end());
            DepositLine(line);
        }
    }
}

std::size_t CLicConvolution::TraceBatch(std::span<const std::uint32_t> texels, const std::vector<Vec3>& seeds,
                                        TracedLines& lines, LineScratch& scratch,
                                        const std::atomic<std::uint8_t>* crossed, bool putOff) const {
    for (const bool forward : {false, true}) {
        std::vector<std::vector<Vec2>>& traced = forward ? lines.forward : lines.backward;
        if (seeds.size() == 1) {
            // The grouped tracer would step four copies of it.
            traced.resize(1);
            IntegrateLine(field_, seeds[0], l_ + 1, step_, forward, traced[0], box_);
        } else {
            // On this thread: the batches themselves are spread over the threads.
            IntegrateLines(field_, seeds, l_ + 1, step_, forward, traced, box_, 1);
        }
    }
    const std::size_t count = texels.size();
    lines.deposits.resize(count);
    if (lines.deposit.size() < count) lines.deposit.resize(count);
    lines.points = 0;
    std::size_t prepared = 0;  // the last line prepared, plus one
    std::size_t putOffCount = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t points = lines.backward[k].size() + lines.forward[k].size();
        lines.points += points;
        // Both lists hold the seed: the backward one ends at it, the forward one starts there.
        lines.deposits[k] = points < 3 ? kHitOnly : kUnprepared;
        // Crossed meanwhile: passed over when its turn comes.
        if (points < 3 || crossed[texels[k]].load(std::memory_order_relaxed) != 0) continue;
        // Crossed by the line before it in the batch, most likely a seed: prepared only if not.
        if (putOff && prepared > 0 && Crosses(lines.deposit[prepared - 1], texels[k])) {
            ++putOffCount;
            continue;
        }
        PrepareTraced(lines, k, scratch);
        prepared = k + 1;
    }
    return putOffCount;
}

void CLicConvolution::PrepareTraced(TracedLines& lines, std::size_t k, LineScratch& scratch) const {
    const std::vector<Vec2>& backward = lines.backward[k];
    const std::vector<Vec2>& forward = lines.forward[k];
    scratch.line.assign(backward.begin(), backward.end());
    scratch.line.insert(scratch.line.end(), forward.begin() + 1, forward.end());
    PrepareLine(scratch.line, scratch, lines.deposit[k]);
    lines.deposits[k] = kDeposits;
}

bool CLicConvolution::Crosses(const Deposit& deposit, std::uint32_t texel) {
    for (std::size_t r = 0; r < deposit.runCount; ++r)
        if (deposit.runs[r].texel == texel) return true;
    return false;
}

namespace {

// Points a batch is meant to trace: enough that taking it costs little beside tracing it, few
// enough that the texels traced together lie close (a line often crosses the next texels of its
// row, and then they were traced in vain). At most kMaxBatchPoints are traced at once.
constexpr std::size_t kBatchPoints = 4096;
constexpr std::size_t kMaxBatchPoints = 65536;
// Preparing a line that the line before it in its batch crosses is put off for the first
// kPutOffSample such lines, then while at most one in kLatePreparedShare is needed after all.
constexpr std::size_t kLatePreparedShare = 10;
constexpr std::size_t kPutOffSample = 64;

}  // namespace

// Every thread runs the same loop: deposit the batches at the front of the ring that are ready,
// when no other thread is depositing; else take the next texels not crossed yet and trace them;
// else wait. Whether a texel has been crossed is read from flags that only the depositing thread
// sets, and a set flag stays set: a texel passed over when taken is never a seed, and a texel taken
// that a line crosses before its turn is passed over when its batch is deposited. The seeds are
// those of the serial visit; which texels go into a batch only decides how much is traced in vain.
void CLicConvolution::RunParallel(unsigned threads) {
    const std::size_t texelCount = hits_.size();
    std::vector<std::atomic<std::uint8_t>> crossed(texelCount);
    for (std::size_t t = 0; t < texelCount; ++t)
        crossed[t].store(hits_[t] > 0 ? 1 : 0, std::memory_order_relaxed);
    // How far tracing may run ahead of the deposits: room for a slow batch at the front while the
    // other threads go on, but each batch in the ring was taken without knowing the lines of those
    // before it.
    const std::size_t capacity = 2 * static_cast<std::size_t>(threads);
    std::vector<Batch> ring(capacity);
    // Texels per batch from the points per traced texel so far (at first a whole line's 2 L + 1),
    // a multiple of the grouped tracer's four.
    const std::size_t fullLine = 2 * static_cast<std::size_t>(l_) + 1;
    const std::size_t maxBatch = std::max<std::size_t>(4, kMaxBatchPoints / fullLine / 4 * 4);
    std::size_t tracedPoints = fullLine, tracedTexels = 1;
    auto batchSize = [&] {
        const std::size_t perTexel = std::max<std::size_t>(1, tracedPoints / tracedTexels);
        return std::clamp<std::size_t>(kBatchPoints / perTexel / 4 * 4, 4, maxBatch);
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;            // the first texel no batch has looked at
    std::size_t head = 0, tail = 0;  // batches deposited, batches taken
    bool depositing = false, failed = false;

    // Preparing the deposits of lines that an earlier line of their batch crosses is put off while
    // that saves more than the depositing thread then has to prepare on its own: while at most
    // one in kLatePreparedShare of those put off is needed after all.
    std::size_t putOff = 0, preparedLate = 0;
    auto putOffNow = [&] { return putOff < kPutOffSample || preparedLate * kLatePreparedShare <= putOff; };
    // Returns how many lines whose preparing was put off it had to prepare.
    auto deposit = [&](Batch& batch, LineScratch& scratch) {
        std::size_t prepared = 0;
        for (std::size_t k = 0; k < batch.texels.size(); ++k) {
            const std::uint32_t t = batch.texels[k];
            // An earlier line crossed it after it was taken: not a seed.
            if (hits_[t] > 0) continue;
            if (batch.lines.deposits[k] == kHitOnly) {
                ++hits_[t];
                crossed[t].store(1, std::memory_order_relaxed);
                continue;
            }
            if (batch.lines.deposits[k] == kUnprepared) {
                PrepareTraced(batch.lines, k, scratch);
                ++prepared;
            }
            Apply(batch.lines.deposit[k], crossed.data());
        }
        return prepared;
    };

    ParallelFor(threads, threads, 1, [&](std::size_t) {
        LineScratch scratch;
        std::unique_lock<std::mutex> lock(mutex);
        try {
            for (;;) {
                if (failed) return;
                if (!depositing && head < tail && ring[head % capacity].ready) {
                    depositing = true;
                    while (head < tail && ring[head % capacity].ready) {
                        Batch& batch = ring[head % capacity];
                        lock.unlock();
                        const std::size_t late = deposit(batch, scratch);
                        lock.lock();
                        preparedLate += late;
                        batch.ready = false;
                        ++head;
                    }
                    depositing = false;
                    changed.notify_all();
                    continue;
                }
                if (next < texelCount && tail - head < capacity) {
                    Batch& batch = ring[tail % capacity];
                    const std::size_t size = batchSize();
                    batch.texels.clear();
                    for (; next < texelCount && batch.texels.size() < size; ++next) {
                        if (crossed[next].load(std::memory_order_relaxed) == 0)
                            batch.texels.push_back(static_cast<std::uint32_t>(next));
                    }
                    if (!batch.texels.empty()) {
                        batch.seeds.resize(batch.texels.size());
                        for (std::size_t k = 0; k < batch.texels.size(); ++k)
                            batch.seeds[k] = SeedOf(batch.texels[k]);
                        ++tail;
                        const bool putOffBehind = putOffNow();
                        lock.unlock();
                        const std::size_t behind = TraceBatch(batch.texels, batch.seeds, batch.lines, scratch,
                                                              crossed.data(), putOffBehind);
                        lock.lock();
                        putOff += behind;
                        // This thread deposits it next, or the one depositing now does: no one to wake.
                        batch.ready = true;
                        tracedPoints += batch.lines.points;
                        tracedTexels += batch.texels.size();
                        continue;
                    }
                }
                if (next >= texelCount && head == tail) return;
                changed.wait(lock);
            }
        } catch (...) {
            // The others would wait for this thread's batch for ever.
            if (!lock.owns_lock()) lock.lock();
            failed = true;
            changed.notify_all();
            throw;
        }
    });
}

void CLicConvolution::DepositLine(std::span<const Vec2> line) {
    PrepareLine(line, scratch_, deposit_);
    Apply(deposit_, nullptr);
}

void CLicConvolution::PrepareLine(std::span<const Vec2> line, LineScratch& scratch, Deposit& out) const {
    // Each point is converted to the image grid once, and its texel found and the noise there read
    // once; the window then slides along the line with one addition and one subtraction per point.
    // In passes, so that the conversion runs on vector units.
    const std::size_t n = line.size();
    scratch.gx.resize(n);
    scratch.gy.resize(n);
    scratch.noiseAt.resize(n);
    scratch.texel.resize(n);
    float* gx = scratch.gx.data();
    float* gy = scratch.gy.data();
    float* noiseAt = scratch.noiseAt.data();
    std::int32_t* texel = scratch.texel.data();
    const AxisToGrid toGx(box_.xmin, box_.xmax, w_), toGy(box_.ymin, box_.ymax, h_);
    for (std::size_t k = 0; k < n; ++k) {
        gx[k] = toGx(line[k].x);
        gy[k] = toGy(line[k].y);
    }
    const ImageSampler noise(noise_);
    for (std::size_t k = 0; k < n; ++k) {
        noiseAt[k] = noise.At(gx[k], gy[k]);
        const int ti = NearestNode(gx[k], w_);
        const int tj = NearestNode(gy[k], h_);
        texel[k] = ti < 0 || tj < 0 ? -1 : tj * w_ + ti;
    }
    // At most one value and one run per point, written in place; the vectors keep their size.
    if (out.values.size() < n) out.values.resize(n);
    if (out.runs.size() < n) out.runs.resize(n);
    float* value = out.values.data();
    Deposit::Run* run = out.runs.data();
    std::size_t values = 0, runs = 0;
    const long long count = static_cast<long long>(n);
    const long long l = l_;
    long long inWindow = std::min(l, count);
    // In double: the sum is updated twice per point along lines of thousands of points.
    double s = 0.0;
    for (long long k = 0; k < inWindow; ++k) s += noiseAt[k];
    for (long long k = 0; k < count; ++k) {
        if (k - l >= 0) {
            s -= noiseAt[k - l];
            --inWindow;
        }
        if (k + l < count) {
            s += noiseAt[k + l];
            ++inWindow;
        }
        if (texel[k] < 0) continue;
        const std::uint32_t t = static_cast<std::uint32_t>(texel[k]);
        // Many consecutive points fall on one texel: they make one run.
        if (runs > 0 && run[runs - 1].texel == t) {
            ++run[runs - 1].count;
        } else {
            run[runs++] = {t, 1};
        }
        value[values++] = static_cast<float>(s / static_cast<double>(inWindow));
    }
    out.runCount = runs;
}

void CLicConvolution::Apply(const Deposit& deposit, std::atomic<std::uint8_t>* crossed) {
    const float* value = deposit.values.data();
    for (std::size_t r = 0; r < deposit.runCount; ++r) {
        const Deposit::Run& run = deposit.runs[r];
        // The run's values are added one by one, in order, as separate deposits would add them.
        float sum = sum_[run.texel];
        for (std::uint32_t k = 0; k < run.count; ++k) sum += value[k];
        value += run.count;
        sum_[run.texel] = sum;
        if (crossed != nullptr && hits_[run.texel] == 0)
            crossed[run.texel].store(1, std::memory_order_relaxed);
        hits_[run.texel] += static_cast<std::int32_t>(run.count);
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
    convolution.Run(in.threads);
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
