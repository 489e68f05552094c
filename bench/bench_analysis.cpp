// The analysis commands' cost: a fill of evenly spaced stream lines and the search for every vortex
// core of a frame, on the double gyre in memory and on examples/rectangle when it is present (looked
// up in the working directory, then the source tree). The separation is the window's default of 20
// pixels at a 1024-pixel wide view of the domain.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "AmiraVectorField2D.h"
#include "DoubleGyre.h"
#include "EvenSpacing.h"
#include "VortexCores.h"

#ifndef KELVANE_SOURCE_DIR
#define KELVANE_SOURCE_DIR "."
#endif

namespace {

const CAmiraVectorField2D& Gyre() {
    static const std::unique_ptr<CAmiraVectorField2D> field = [] {
        auto f = std::make_unique<CAmiraVectorField2D>();
        double_gyre::Fill(*f);
        return f;
    }();
    return *field;
}

// Null when the example has not been made.
CAmiraVectorField2D* Example() {
    static const std::unique_ptr<CAmiraVectorField2D> field = []() -> std::unique_ptr<CAmiraVectorField2D> {
        for (const char* dir : {".", KELVANE_SOURCE_DIR}) {
            const std::filesystem::path path = std::filesystem::path(dir) / "examples/rectangle/rectangle.am";
            auto f = std::make_unique<CAmiraVectorField2D>();
            if (std::filesystem::exists(path) && f->GetReader().Load(path.c_str(), f.get())) return f;
        }
        return nullptr;
    }();
    return field.get();
}

void Fill(benchmark::State& state, const CAmiraVectorField2D& field) {
    const DomainRect& box = field.GetBoundingBox();
    EvenSpacingOptions options;
    options.region = box;
    options.separation = 20.0f * (box.xmax - box.xmin) / 1024.0f;
    std::size_t lines = 0, points = 0;
    for (auto _ : state) {
        const EvenSpacingResult fill = FillEvenlySpacedStreamLines(field, options);
        lines = fill.lines.size();
        points = 0;
        for (const EvenlySpacedLine& line : fill.lines) points += line.points.size();
        benchmark::DoNotOptimize(fill.lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["points"] = static_cast<double>(points);
}

void Cores(benchmark::State& state, const CAmiraVectorField2D& field) {
    std::size_t found = 0;
    for (auto _ : state) {
        const FrameVorticity w = SmoothedFrameVorticity(field, field.GetCurrentFrame());
        const CVectorField2D frame = field.GetFrameField(field.GetCurrentFrame());
        const std::vector<VortexCore> cores =
            FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), kDefaultVortexThreshold, &frame);
        found = cores.size();
        benchmark::DoNotOptimize(cores.data());
    }
    state.counters["cores"] = static_cast<double>(found);
}

void BM_FillGyre(benchmark::State& state) { Fill(state, Gyre()); }
void BM_CoresGyre(benchmark::State& state) { Cores(state, Gyre()); }
void BM_FillExample(benchmark::State& state) {
    if (Example() == nullptr) return state.SkipWithError("examples/rectangle/rectangle.am is missing (make examples)");
    Fill(state, *Example());
}
void BM_CoresExample(benchmark::State& state) {
    if (Example() == nullptr) return state.SkipWithError("examples/rectangle/rectangle.am is missing (make examples)");
    Cores(state, *Example());
}

BENCHMARK(BM_FillGyre)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoresGyre)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoresExample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
