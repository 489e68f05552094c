#include "RectangleFlow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kChannelHeight = 2.0;
// Block size and place as fractions of the channel height.
constexpr double kBlockHeight = 0.2;
constexpr double kBlockWidth = 0.1;
constexpr double kBlockCentreX = 0.8;
// Transverse start velocity behind the block, as a fraction of the inlet speed.
constexpr double kKick = 0.1;
// Time over which the inlet speed rises from rest, longer than the channel's slowest acoustic
// period (about 4 x 8 / (c_s / lattice speed) = 5.5 at the defaults).
constexpr double kRampTime = 8.0;
// The most vectors a run may hold in memory (2 GiB).
constexpr double kMaxVectors = 268435456.0;

struct SBlockNodes {
    int x0, x1, y0, y1;
};

SBlockNodes BlockNodes(const SRectangleFlowOptions& o) {
    const int cells = o.ny - 1;
    const int height = std::max(2, static_cast<int>(std::lround(kBlockHeight * cells)));
    const int width = std::max(1, static_cast<int>(std::lround(kBlockWidth * cells)));
    const int x0 = static_cast<int>(std::lround(kBlockCentreX * cells)) - width / 2;
    // Integer halving puts the block's centre just below the middle: a slight asymmetry that,
    // with the kick at the start, makes the wake choose a side early.
    const int y0 = cells / 2 - height / 2;
    return {x0, x0 + width - 1, y0, y0 + height - 1};
}

double Spacing(const SRectangleFlowOptions& o) { return kChannelHeight / (o.ny - 1); }

}  // namespace

std::string CheckRectangleFlowOptions(const SRectangleFlowOptions& o) {
    if (o.ny < 11 || o.ny > 4096) return "the node count across (ny) must lie in 11 ... 4096";
    const SBlockNodes b = BlockNodes(o);
    if (o.nx < b.x1 + 3 || o.nx > 16384) {
        char why[96];
        std::snprintf(why, sizeof why, "the node count along (nx) must lie in %d ... 16384 for ny = %d", b.x1 + 3,
                      o.ny);
        return why;
    }
    if (o.frames < 1) return "there must be at least one frame";
    if (static_cast<double>(o.nx) * o.ny * o.frames > kMaxVectors) return "the run would not fit in memory";
    if (o.warmupSteps < 0) return "the warm-up step count must not be negative";
    if (o.stepsPerFrame < 1) return "there must be at least one step per frame";
    if (o.threads < 1 || o.threads > 256) return "the thread count must lie in 1 ... 256";
    if (!(o.reynolds > 0.0 && o.reynolds <= 10000.0)) return "the Reynolds number must lie in (0, 10000]";
    if (!(o.latticeSpeed > 0.0 && o.latticeSpeed <= 0.3)) return "the lattice speed must lie in (0, 0.3]";
    return CheckLatticeChannel(RectangleFlowChannel(o));
}

SLatticeChannel RectangleFlowChannel(const SRectangleFlowOptions& o) {
    const SBlockNodes b = BlockNodes(o);
    SLatticeChannel c;
    c.nx = o.nx;
    c.ny = o.ny;
    c.blockX0 = b.x0;
    c.blockX1 = b.x1;
    c.blockY0 = b.y0;
    c.blockY1 = b.y1;
    // With halfway walls the block is as high as its count of solid rows.
    c.viscosity = o.latticeSpeed * (b.y1 - b.y0 + 1) / o.reynolds;
    c.inletSpeed = o.latticeSpeed;
    c.initialKick = kKick;
    c.rampSteps = static_cast<int>(std::lround(kRampTime / RectangleFlowTimeStep(o)));
    return c;
}

DomainRect RectangleFlowBox(const SRectangleFlowOptions& o) {
    return {0.0f, 0.0f, static_cast<float>(kChannelHeight * (o.nx - 1) / (o.ny - 1)),
            static_cast<float>(kChannelHeight)};
}

DomainRect RectangleFlowBlock(const SRectangleFlowOptions& o) {
    const SBlockNodes b = BlockNodes(o);
    const double h = Spacing(o);
    return {static_cast<float>((b.x0 - 0.5) * h), static_cast<float>((b.y0 - 0.5) * h),
            static_cast<float>((b.x1 + 0.5) * h), static_cast<float>((b.y1 + 0.5) * h)};
}

double RectangleFlowTimeStep(const SRectangleFlowOptions& o) { return Spacing(o) * o.latticeSpeed; }

double RectangleFlowFrameTime(const SRectangleFlowOptions& o) { return o.stepsPerFrame * RectangleFlowTimeStep(o); }

double RectangleFlowTimeExtent(const SRectangleFlowOptions& o) { return o.frames * RectangleFlowFrameTime(o); }

bool SimulateRectangleFlow(const SRectangleFlowOptions& o, CAmiraVectorField2D* field, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (field == nullptr) return fail("no field to fill");
    const std::string problem = CheckRectangleFlowOptions(o);
    if (!problem.empty()) return fail(problem);

    CLatticeBoltzmann lattice(RectangleFlowChannel(o));
    lattice.Step(o.warmupSteps, o.threads);
    field->CreateInMemory(o.nx, o.ny, o.frames, RectangleFlowBox(o), static_cast<float>(RectangleFlowTimeExtent(o)));
    for (int k = 0; k < o.frames; ++k) {
        if (k > 0) lattice.Step(o.stepsPerFrame, o.threads);
        for (int j = 0; j < o.ny; ++j) {
            for (int i = 0; i < o.nx; ++i) {
                const Vec2 u = lattice.Velocity(i, j);
                const Vec2 v{static_cast<float>(u.x / o.latticeSpeed), static_cast<float>(u.y / o.latticeSpeed)};
                if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
                    return fail("the simulation became unstable; try a lower Reynolds number or more nodes");
                }
                field->SetFrameNode(i, j, k, v);
            }
        }
    }
    return true;
}

SPeriodEstimate EstimatePeriod(const std::vector<float>& signal) {
    SPeriodEstimate e;
    if (signal.size() < 3) return e;
    double mean = 0.0;
    for (float s : signal) mean += s;
    mean /= static_cast<double>(signal.size());
    double power = 0.0;
    for (float s : signal) power += (s - mean) * (s - mean);
    const double rms = std::sqrt(power / static_cast<double>(signal.size()));
    if (!(rms > 0.0)) return e;
    // A crossing counts only after the signal went clearly below the mean, so that noise riding
    // on a slow crossing is not taken for extra periods.
    const double band = 0.2 * rms;
    std::vector<double> crossings;
    bool armed = signal[0] - mean < -band;
    for (std::size_t k = 0; k + 1 < signal.size(); ++k) {
        const double a = signal[k] - mean, b = signal[k + 1] - mean;
        if (b < -band) armed = true;
        if (armed && a < 0.0 && b >= 0.0) {
            crossings.push_back(static_cast<double>(k) + a / (a - b));
            armed = false;
        }
    }
    if (crossings.size() < 2) return e;
    e.periods = static_cast<int>(crossings.size()) - 1;
    e.meanPeriod = (crossings.back() - crossings.front()) / e.periods;
    for (std::size_t c = 1; c < crossings.size(); ++c) {
        const double d = std::fabs(crossings[c] - crossings[c - 1] - e.meanPeriod) / e.meanPeriod;
        e.greatestDeviation = std::max(e.greatestDeviation, d);
    }
    return e;
}

double RectangleFlowStrouhal(const SRectangleFlowOptions& o, const CAmiraVectorField2D& field,
                             SPeriodEstimate* estimate) {
    const DomainRect block = RectangleFlowBlock(o);
    const double height = block.ymax - block.ymin;
    const Vec2 g = field.DomainToGrid({static_cast<float>(block.xmax + 3.0 * height),
                                       static_cast<float>(0.5 * (block.ymin + block.ymax))});
    std::vector<float> v;
    const CSeriesSampler sampler = field.Sampler();
    for (unsigned k = 0; k < field.GetFrameCount(); ++k) v.push_back(sampler.Sample(g.x, g.y, static_cast<float>(k)).y);
    const SPeriodEstimate e = EstimatePeriod(v);
    if (estimate != nullptr) *estimate = e;
    if (e.periods == 0) return 0.0;
    // Frequency in physical time units times block height over the inlet speed 1.
    const double frameTime = static_cast<double>(field.GetTimeExtent()) / field.GetFrameCount();
    return height / (e.meanPeriod * frameTime);
}
