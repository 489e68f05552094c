// Speed of the flow core on the double gyre (A = 0.1, epsilon = 0.25, omega = 2 pi / 10) over
// [0, 2] x [0, 1], 1024 x 512 nodes, 50 frames at t = 0, 0.2, ..., 9.8. The field is generated in
// memory, exported as an AmiraMesh file into a private folder under /tmp and read back through the
// reader, so every traced line samples the mapped file as the application does. The folder goes
// when the program ends (also on SIGINT / SIGTERM).
//
// Line figures are "steps": RK4 steps actually taken (points - 1 per stream or path line, one per
// particle advection for streak lines), as a rate over wall-clock time, on one core and on all.
// Before timing, the threaded batches are checked to equal the sequential ones bit for bit.
// Stream-line batches are timed on each path: the vector one (AVX2, where the processor has it) and
// the scalar tracer.
// ParticlePaths/IntegrateLines/cores:1 is the figure to set beside bench/peers/particle_path.py.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "AmiraExport.h"
#include "BenchScratch.h"
#include "AmiraVectorField2D.h"
#include "DoubleGyre.h"
#include "Ftle.h"
#include "ParticleIntegration.h"
#include "ScalarField2D.h"
#include "StreamLineVector.h"

const char* const kBenchName = "bench_field";

namespace {

using double_gyre::kBox;
using double_gyre::kNt;
using double_gyre::kNx;
using double_gyre::kNy;
using double_gyre::kTimeExtent;

// ---------------------------------------------------------------------------------------------
// Fields.

// A header whose lattice needs `nx` x `ny` x `nt` float[2] vectors, followed by a hole of that size:
// the file opens like a full one but costs no disk.
void WriteSparseField(const std::string& path, int nx, int ny, int nt) {
    const std::string header = FormatAmiraMeshHeader(nx, ny, nt, kBox, 0.0f, kTimeExtent);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("cannot create " + path + ": " + std::strerror(errno));
    const off_t dataBytes = static_cast<off_t>(nx) * ny * nt * static_cast<off_t>(sizeof(Vec2));
    const bool ok = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                    ftruncate(fd, static_cast<off_t>(header.size()) + dataBytes) == 0;
    const int code = errno;
    close(fd);
    if (!ok) Die("cannot write " + path + ": " + std::strerror(code));
}

struct OpenCase {
    const char* name;
    int nx, ny, nt;  // lattice; the data is nx * ny * nt * 8 bytes
    std::string path;
};

// Everything the benchmarks read, made once before any runs.
struct Fixture {
    std::unique_ptr<CAmiraVectorField2D> field;  // the double gyre, opened from its file
    std::vector<OpenCase> openCases{{"1MiB", 256, 256, 2, {}}, {"1GiB", 4096, 4096, 8, {}}};
};
Fixture g_fixture;

void PrepareFixture() {
    CreateScratch();
    const std::string path = ScratchFile("double-gyre.am");
    {
        CAmiraVectorField2D generated;
        double_gyre::Fill(generated);
        std::string error;
        if (!ExportAmiraMesh(generated, path, 0, kNt, kBox, &error)) Die(error);
    }
    g_fixture.field = std::make_unique<CAmiraVectorField2D>();
    CAmiraVectorField2D& field = *g_fixture.field;
    if (!field.GetReader().Load(path.c_str(), &field)) Die(field.GetReader().GetError());
    if (field.Nx() != kNx || field.Ny() != kNy || field.GetFrameCount() != static_cast<unsigned>(kNt) ||
        field.GetTimeExtent() != kTimeExtent) {
        Die("the exported double gyre reads back with another lattice or time extent");
    }
    field.SetCurrentFrame(0);

    for (OpenCase& c : g_fixture.openCases) {
        c.path = ScratchFile((std::string("open-") + c.name + ".am").c_str());
        WriteSparseField(c.path, c.nx, c.ny, c.nt);
    }
}

// ---------------------------------------------------------------------------------------------
// The line workloads.

enum class LineKind { Stream, Path, Streak };

struct LineJob {
    const char* name;
    LineKind kind;
    int seedsX, seedsY;  // seeds on a regular grid of cell centres over the domain
    float w;             // 0: frozen at the current frame; 1: through time
    int length;          // points per line (stream, path) or steps (streak)
    float h;             // step in grid cells
    // When set, w is chosen so that a step advances exactly this many frames.
    float framesPerStep = 0.0f;
};

// Path lines advance w h (1 + h/2) (nt/T) (width/nx) frames a step, about 0.006 frames for h = 0.5,
// so 2000 steps cross about 12 frames. Streak lines cost numSteps (numSteps + 1) / 2 advections each.
// ParticlePaths is the job bench/peers/particle_path.py runs through VTK's particle path filter:
// 10,000 particles from frame 0 over the 49 frame intervals up to the last frame, two RK4 steps an
// interval. A step of 0.1 units of data time is 0.1 (nx - 1) / width = 51.15 cells (51.125, for which
// some w makes the time step exactly half a frame), so every particle takes 98 steps unless it
// leaves the domain. ParticleStreaks releases particles with the same steps until the last frame:
// streak lines that, unlike StreakLines, live through all the frames.
LineJob kLineJobs[] = {
    {"StreamLines", LineKind::Stream, 100, 100, 0.0f, 201, 0.1f},
    {"PathLines", LineKind::Path, 50, 50, 1.0f, 2001, 0.5f},
    {"StreakLines", LineKind::Streak, 40, 25, 1.0f, 100, 0.5f},
    {"ParticlePaths", LineKind::Path, 100, 100, 1.0f, 2 * (kNt - 1) + 1, 51.125f, 0.5f},
    {"ParticleStreaks", LineKind::Streak, 40, 25, 1.0f, 2 * (kNt - 1), 51.125f, 0.5f},
};

// The w whose time step is exactly `frames`: first by the formula, then nudged to the float that gives it.
float PassThroughFor(const CAmiraVectorField2D& field, float h, float frames) {
    float w = frames / TimeStepFrames(field, 1.0f, h);
    for (int k = 0; k < 64 && TimeStepFrames(field, w, h) != frames; ++k) {
        w = std::nextafter(w, TimeStepFrames(field, w, h) < frames ? INFINITY : 0.0f);
    }
    if (TimeStepFrames(field, w, h) != frames)
        Die("no w gives a time step of exactly " + std::to_string(frames));
    return w;
}

void ChooseTimeSteps() {
    for (LineJob& job : kLineJobs) {
        if (job.framesPerStep != 0.0f) job.w = PassThroughFor(*g_fixture.field, job.h, job.framesPerStep);
    }
}

std::vector<Vec3> Seeds(const LineJob& job) {
    std::vector<Vec3> seeds;
    seeds.reserve(static_cast<std::size_t>(job.seedsX) * static_cast<std::size_t>(job.seedsY));
    for (int j = 0; j < job.seedsY; ++j) {
        for (int i = 0; i < job.seedsX; ++i) {
            const float x = kBox.xmin + (kBox.xmax - kBox.xmin) * (static_cast<float>(i) + 0.5f) /
                                            static_cast<float>(job.seedsX);
            const float y = kBox.ymin + (kBox.ymax - kBox.ymin) * (static_cast<float>(j) + 0.5f) /
                                            static_cast<float>(job.seedsY);
            seeds.push_back({x, y, job.w});
        }
    }
    return seeds;
}

// How a workload is run: line by line through the single-line functions, or as one batch on
// `threads` threads (0: all cores).
struct Runner {
    bool batch;
    unsigned threads;
};

void Trace(const LineJob& job, std::span<const Vec3> seeds, Runner how,
           std::vector<std::vector<Vec2>>& lines) {
    const CAmiraVectorField2D& field = *g_fixture.field;
    if (how.batch) {
        if (job.kind == LineKind::Streak) {
            IntegrateStreakLines(field, seeds, job.length, job.h, lines, how.threads);
        } else {
            IntegrateLines(field, seeds, job.length, job.h, true, lines, kBox, how.threads);
        }
        return;
    }
    lines.resize(seeds.size());
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        if (job.kind == LineKind::Streak) {
            IntegrateStreakLine(field, seeds[k], job.length, job.h, lines[k]);
        } else {
            IntegrateLine(field, seeds[k], job.length, job.h, true, lines[k], kBox);
        }
    }
}

// A streak line of n + 1 points moved its particles 1 + 2 + ... + n times; only a particle that
// stops mid-round would make that an overcount, which the start-up check rules out.
double CountSteps(const LineJob& job, const std::vector<std::vector<Vec2>>& lines) {
    double steps = 0.0;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        const double n = static_cast<double>(line.size() - 1);
        steps += job.kind == LineKind::Streak ? n * (n + 1.0) / 2.0 : n;
    }
    return steps;
}

bool SameBits(const std::vector<std::vector<Vec2>>& a, const std::vector<std::vector<Vec2>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size()) return false;
        if (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(Vec2)) != 0)
            return false;
    }
    return true;
}

// Batches, on one thread and on all, must reproduce the lines traced one by one exactly; a
// benchmark of wrong results is worthless, so any difference ends the program. Also says how much
// work one run is.
void CheckLines() {
    for (const LineJob& job : kLineJobs) {
        const std::vector<Vec3> seeds = Seeds(job);
        std::vector<std::vector<Vec2>> oneByOne, batch, threaded;
        Trace(job, seeds, {false, 1}, oneByOne);
        Trace(job, seeds, {true, 1}, batch);
        Trace(job, seeds, {true, 0}, threaded);
        if (!SameBits(oneByOne, batch)) {
            Die(std::string(job.name) + ": the batch on one thread differs from the lines traced one by one");
        }
        if (!SameBits(oneByOne, threaded)) {
            Die(std::string(job.name) + ": the batch on all cores differs from the lines traced one by one");
        }
        std::size_t shortLines = 0;
        for (const auto& line : oneByOne) {
            if (line.size() < static_cast<std::size_t>(job.length) + (job.kind == LineKind::Streak ? 1 : 0)) {
                ++shortLines;
            }
        }
        if (job.kind == LineKind::Streak && shortLines > 0) {
            Die(std::string(job.name) + ": " + std::to_string(shortLines) +
                " lines ended early, so their advections cannot be counted from their length");
        }
        std::fprintf(stderr, "%s: %zu lines, %.0f steps a run, %zu ended before their full length\n",
                     job.name, seeds.size(), CountSteps(job, oneByOne), shortLines);
    }
}

// ---------------------------------------------------------------------------------------------
// Benchmarks.

void BM_Open(benchmark::State& state, const OpenCase* c) {
    for (auto _ : state) {
        // A fresh field each time; only the Load itself is timed.
        CAmiraVectorField2D field;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = field.GetReader().Load(c->path.c_str(), &field);
        const auto stop = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError(field.GetReader().GetError().c_str());
            break;
        }
        benchmark::DoNotOptimize(field.Data());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    const double mib =
        static_cast<double>(c->nx) * c->ny * c->nt * static_cast<double>(sizeof(Vec2)) / (1 << 20);
    state.counters["data_MiB"] = mib;
}

void BM_Lines(benchmark::State& state, const LineJob* job, Runner how) {
    const std::vector<Vec3> seeds = Seeds(*job);
    std::vector<std::vector<Vec2>> lines;
    double steps = 0.0;
    for (auto _ : state) {
        Trace(*job, seeds, how, lines);
        steps += CountSteps(*job, lines);
        benchmark::ClobberMemory();
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}

void BM_Vorticity(benchmark::State& state) {
    for (auto _ : state) {
        auto vorticity = g_fixture.field->GetFrameVorticityField(false, 0.0f);
        benchmark::DoNotOptimize(vorticity->Values());
    }
}

void BM_Smooth(benchmark::State& state) {
    const auto pristine = g_fixture.field->GetFrameVorticityField(false, 0.0f);
    CScalarField2D work(*pristine);
    for (auto _ : state) {
        // Smoothing in place: each run starts from the unsmoothed values.
        state.PauseTiming();
        std::memcpy(work.Values(), pristine->Values(), pristine->Count() * sizeof(float));
        state.ResumeTiming();
        work.Smooth();
        benchmark::DoNotOptimize(work.Values());
    }
}

void BM_VorticityAndSmooth(benchmark::State& state) {
    for (auto _ : state) {
        auto vorticity = g_fixture.field->GetFrameVorticityField(false, 0.0f);
        vorticity->Smooth();
        benchmark::DoNotOptimize(vorticity->Values());
    }
}

// ---------------------------------------------------------------------------------------------
// Stream lines on each path.

const LineJob& StreamJob() {
    return *std::find_if(std::begin(kLineJobs), std::end(kLineJobs),
                         [](const LineJob& job) { return job.kind == LineKind::Stream; });
}

// The stream-line batch on the vector path or on the scalar tracer.
void TraceStreamLines(std::span<const Vec3> seeds, bool vector, unsigned threads,
                      std::vector<std::vector<Vec2>>& lines) {
    const LineJob& job = StreamJob();
    SetStreamLineVectorEnabled(vector);
    IntegrateLines(*g_fixture.field, seeds, job.length, job.h, true, lines, kBox, threads);
    SetStreamLineVectorEnabled(true);
}

// Both paths, on one thread and on all, must give the lines traced one by one.
void CheckStreamLinePaths() {
    const LineJob& job = StreamJob();
    const std::vector<Vec3> seeds = Seeds(job);
    std::vector<std::vector<Vec2>> oneByOne, batch;
    Trace(job, seeds, {false, 1}, oneByOne);
    for (bool vector : {true, false}) {
        for (unsigned threads : {1u, 0u}) {
            TraceStreamLines(seeds, vector, threads, batch);
            if (!SameBits(oneByOne, batch)) {
                Die(std::string(job.name) + ": the batch on the " + (vector ? "vector" : "scalar") +
                    " path on " + (threads == 1 ? "one thread" : "all cores") +
                    " differs from the lines traced one by one");
            }
        }
    }
    if (!StreamLineVectorSupported()) std::fprintf(stderr, "%s: no AVX2 here, so no vector path\n", job.name);
}

void BM_StreamLinePath(benchmark::State& state, bool vector, unsigned threads) {
    if (vector && !StreamLineVectorSupported()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const std::vector<Vec3> seeds = Seeds(StreamJob());
    std::vector<std::vector<Vec2>> lines;
    double steps = 0.0;
    for (auto _ : state) {
        TraceStreamLines(seeds, vector, threads, lines);
        steps += CountSteps(StreamJob(), lines);
        benchmark::ClobberMemory();
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}

void RegisterStreamLinePaths(unsigned cores) {
    for (unsigned threads : {1u, 0u}) {
        for (bool vector : {true, false}) {
            const std::string name = std::string(StreamJob().name) + "/IntegrateLines/" +
                                     (vector ? "vector" : "scalar") +
                                     "/cores:" + std::to_string(threads == 1 ? 1 : cores);
            benchmark::RegisterBenchmark(name.c_str(), BM_StreamLinePath, vector, threads)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// ---------------------------------------------------------------------------------------------

void RegisterAll() {
    for (const OpenCase& c : g_fixture.openCases) {
        benchmark::RegisterBenchmark((std::string("Open/") + c.name).c_str(), BM_Open, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (const LineJob& job : kLineJobs) {
        const char* single = job.kind == LineKind::Streak ? "/IntegrateStreakLine" : "/IntegrateLine";
        const char* batch = job.kind == LineKind::Streak ? "/IntegrateStreakLines" : "/IntegrateLines";
        // Threads 0 asks the batch for all cores; the name shows how many that is here.
        const struct {
            const char* api;
            Runner how;
            unsigned cores;
        } runs[] = {{single, {false, 1}, 1}, {batch, {true, 1}, 1}, {batch, {true, 0}, cores}};
        for (const auto& run : runs) {
            if (job.kind == LineKind::Stream && run.how.batch) continue;  // per path, below
            const std::string name = std::string(job.name) + run.api + "/cores:" + std::to_string(run.cores);
            benchmark::RegisterBenchmark(name.c_str(), BM_Lines, &job, run.how)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    RegisterStreamLinePaths(cores);
    benchmark::RegisterBenchmark("Vorticity", BM_Vorticity)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Smooth", BM_Smooth)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("VorticityAndSmooth", BM_VorticityAndSmooth)->Unit(benchmark::kMillisecond);
}

// ---------------------------------------------------------------------------------------------
// FTLE: the exponent at 512 x 256 nodes over the whole domain, 10 frames forward from frame 0
// (2 time units; 40 RK4 steps a particle), on one core and on all. Registers itself, so the rest of
// the program needs nothing from this section. Before timing, all cores must give the one core's bits.

void CheckFtle() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    const FtleGrid grid{kBox, 512, 256};
    FtleRequest request;
    request.durationFrames = 10;
    std::vector<float> serial, parallel;
    std::string error;
    request.threads = 1;
    if (!ComputeFtle(*g_fixture.field, grid, request, serial, &error)) Die(error);
    request.threads = 0;
    if (!ComputeFtle(*g_fixture.field, grid, request, parallel, &error)) Die(error);
    if (serial.size() != parallel.size() ||
        std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(float)) != 0)
        Die("the FTLE on all cores differs from the one on one core");
}

void BM_Ftle(benchmark::State& state, unsigned threads) {
    CheckFtle();
    const FtleGrid grid{kBox, 512, 256};
    FtleRequest request;
    request.durationFrames = 10;
    request.threads = threads;
    std::vector<float> ftle;
    std::string error;
    for (auto _ : state) {
        if (!ComputeFtle(*g_fixture.field, grid, request, ftle, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(ftle.data());
    }
    state.counters["particle_steps"] = benchmark::Counter(
        static_cast<double>(grid.Count()) * request.durationFrames * kFtleStepsPerFrame,
        benchmark::Counter::kIsIterationInvariantRate);
}

const bool g_ftleRegistered = [] {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (const unsigned threads : {1u, 0u}) {
        const std::string name = "Ftle/512x256/10frames/cores:" + std::to_string(threads == 1 ? 1 : cores);
        benchmark::RegisterBenchmark(name.c_str(), BM_Ftle, threads)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrepareFixture();
    ChooseTimeSteps();
    CheckLines();
    CheckStreamLinePaths();
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.field.reset();  // unmaps the file before its folder goes
    RemoveScratch();
    return 0;
}
