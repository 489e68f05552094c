#include "StreamLineVector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include "ParallelFor.h"
#include "StreamLineVectorKernel.h"
#include "TracerLimits.h"

namespace {

using stream_line_vector::kLanes;

std::atomic<bool> g_enabled{true};

// The largest double s with sqrt(s) <= 1e-15: the scalar still-flow test on the square root of
// the speed's square is the same as a test of the square against it.
double StillLimit() {
    double s = 1e-15 * 1e-15;
    while (std::sqrt(s) > 1e-15) s = std::nextafter(s, 0.0);
    while (std::sqrt(std::nextafter(s, 1.0)) <= 1e-15) s = std::nextafter(s, 1.0);
    return s;
}

// Seeds a worker takes at a time: neighbouring lines' vectors share cache lines.
constexpr std::size_t kSeedChunk = 8;
// Steps per call of the kernel at most; the points wait in a stage of this many rows.
constexpr int kRoundSteps = 64;
constexpr std::size_t kNoLine = SIZE_MAX;

struct Job {
    stream_line_vector::Params params;
    const Vec3* seeds;
    std::vector<Vec2>* lines;
    std::size_t count;
    int numPoints;
    bool forward;
    float xmin, ymin, sx, sy, ix, iy;  // domain to grid, as the scalar tracer converts
    std::atomic<std::size_t> next{0};
};

// Built along the walk; a backward line must run with the flow, ending at the seed.
void Finish(std::vector<Vec2>& line, bool forward) {
    if (!forward) std::reverse(line.begin(), line.end());
    line.shrink_to_fit();
}

// One worker: its lanes take seeds from the shared queue until it is empty and the lanes are done.
void Work(Job& job) {
    stream_line_vector::Lanes lanes{};
    std::size_t lineOf[kLanes];
    std::size_t from = 0, to = 0;  // seeds taken from the queue and not started yet
    Vec2 stage[kLanes * kRoundSteps];

    // Gives lane k the next line that needs a step; false when there is none.
    auto start = [&](int k) {
        lanes.alive[k] = 0;
        lanes.left[k] = 0;
        lineOf[k] = kNoLine;
        for (;;) {
            if (from == to) {
                from = job.next.fetch_add(kSeedChunk);
                if (from >= job.count) {
                    from = to = job.count;
                    return false;
                }
                to = std::min(job.count, from + kSeedChunk);
            }
            const std::size_t i = from++;
            const Vec3 seed = job.seeds[i];
            std::vector<Vec2>& line = job.lines[i];
            line.clear();
            line.reserve(InitialCapacity(job.numPoints));
            line.push_back({seed.x, seed.y});
            if (job.numPoints <= 1) {
                Finish(line, job.forward);
                continue;
            }
            lanes.x[k] = (seed.x - job.xmin) / job.sx * job.ix;
            lanes.y[k] = (seed.y - job.ymin) / job.sy * job.iy;
            lanes.alive[k] = -1;
            lanes.left[k] = job.numPoints - 1;
            lineOf[k] = i;
            return true;
        }
    };

    int live = 0;
    for (int k = 0; k < kLanes; ++k) live += start(k) ? 1 : 0;
    while (live > 0) {
        stream_line_vector::StepLanesAvx2(job.params, lanes, &stage[0].x, kRoundSteps);
        for (int k = 0; k < kLanes; ++k) {
            if (lineOf[k] == kNoLine) continue;
            std::vector<Vec2>& line = job.lines[lineOf[k]];
            const Vec2* points = stage + static_cast<std::size_t>(k) * kRoundSteps;
            line.insert(line.end(), points, points + lanes.taken[k]);
            if (lanes.alive[k] == 0) {
                Finish(line, job.forward);
                --live;
                live += start(k) ? 1 : 0;
            }
        }
    }
}

}  // namespace

bool StreamLineVectorSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

void SetStreamLineVectorEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

bool StreamLineVectorEnabled() { return g_enabled.load(std::memory_order_relaxed); }

bool IntegrateStreamLinesVector(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numPoints,
                                float h, bool forward, std::vector<std::vector<Vec2>>& lines, DomainRect clip,
                                unsigned threads) {
    if (!StreamLineVectorEnabled() || !StreamLineVectorSupported() || !std::isfinite(h)) return false;
    for (const Vec3& seed : seeds)
        if (seed.w != 0.0f) return false;
    const CSeriesSampler sampler = field.Sampler();
    // The scalar tracer reads the frame it starts in alone only while that frame exists.
    const float t = static_cast<float>(field.GetCurrentFrame());
    if (sampler.data == nullptr || sampler.nx < 2 || sampler.ny < 1 ||
        !(t < static_cast<float>(field.GetFrameCount())) || sampler.rowBytes % sizeof(Vec2) != 0)
        return false;
    const std::int64_t stride = static_cast<std::int64_t>(sampler.rowBytes / sizeof(Vec2));
    if ((sampler.ny - 1) * stride + (sampler.nx - 1) > INT32_MAX) return false;

    clip = ClipToDomain(clip, field.GetBoundingBox());
    const DomainRect& box = field.GetBoundingBox();
    Job job;
    job.seeds = seeds.data();
    job.count = seeds.size();
    job.numPoints = numPoints;
    job.forward = forward;
    job.xmin = box.xmin;
    job.ymin = box.ymin;
    job.sx = box.xmax - box.xmin;
    job.sy = box.ymax - box.ymin;
    job.ix = static_cast<float>(sampler.nx - 1);
    job.iy = static_cast<float>(sampler.ny - 1);
    static const double still = StillLimit();
    job.params = {sampler.data + static_cast<std::size_t>(static_cast<int>(t)) * sampler.frameBytes,
                  static_cast<std::int32_t>(stride),
                  sampler.nx - 1,
                  sampler.ny - 1,
                  static_cast<float>(sampler.nx - 1),
                  static_cast<float>(sampler.ny - 1),
                  h,
                  h / 2.0f,
                  forward ? 1.0f : -1.0f,
                  job.xmin,
                  job.ymin,
                  job.sx,
                  job.sy,
                  job.ix,
                  job.iy,
                  clip.xmin,
                  clip.ymin,
                  clip.xmax,
                  clip.ymax,
                  still};

    lines.resize(seeds.size());
    job.lines = lines.data();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(threads, std::max<std::size_t>(1, (seeds.size() + kLanes - 1) / kLanes));
    ParallelFor(workers, threads, 1, [&](std::size_t) { Work(job); });
    return true;
}
