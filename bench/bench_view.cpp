// Speed of the display routines and of the line integral convolution.
//
// The display routines colour a 1280 x 800 viewport over the double gyre (bench/DoubleGyre.h,
// frame 0, the whole domain in view), on one core and on all. The vorticity modes are handed the
// smoothed vorticity field, which the view builds once per frame.
//
// The LIC runs on the example field examples/rectangle/rectangle.am (looked up in the working
// directory, then in the source tree) with its default settings: a noise image of the field's size,
// kernel half size 1000, seed 42. It is measured against a plain per-texel LIC with the same tracer
// and kernel that traces a fresh line from every texel. 512 x 256 LICs with L = 400 over the example
// and over the double gyre complete the set. The LICs run on one thread and on all cores.
//
// The paint: one Paint of the interactive view in a headless context of 1280 x 800 over the example
// field with the illustration examples/rectangle/streamlines_vortices.svg, in the default display
// mode, finished (glFinish) before the clock stops (target below 15 ms).

// clang-format off
#include <GL/glew.h>
// clang-format on
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "DisplayModes.h"
#include "DoubleGyre.h"
#include "HeadlessSession.h"
#include "Lic.h"
#include "ParticleIntegration.h"
#include "ScalarField2D.h"

#ifndef KELVANE_SOURCE_DIR
#define KELVANE_SOURCE_DIR "."
#endif

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;

struct Fixture {
    std::unique_ptr<CAmiraVectorField2D> gyre;
    std::unique_ptr<CScalarField2D> gyreVorticity;
    std::unique_ptr<CAmiraVectorField2D> rectangle;  // null when the example is absent
};

Fixture& TheFixture() {
    static Fixture f = [] {
        Fixture fx;
        fx.gyre = std::make_unique<CAmiraVectorField2D>();
        double_gyre::Fill(*fx.gyre);
        fx.gyre->SetCurrentFrame(0);
        fx.gyreVorticity = fx.gyre->GetFrameVorticityField(false, -1.0f);
        fx.gyreVorticity->Smooth();
        for (const char* dir : {".", KELVANE_SOURCE_DIR}) {
            const std::filesystem::path path = std::filesystem::path(dir) / "examples/rectangle/rectangle.am";
            if (!std::filesystem::exists(path)) continue;
            auto field = std::make_unique<CAmiraVectorField2D>();
            if (field->GetReader().Load(path.c_str(), field.get())) {
                fx.rectangle = std::move(field);
                break;
            }
            std::fprintf(stderr, "bench_view: %s: %s\n", path.c_str(), field->GetReader().GetError().c_str());
        }
        return fx;
    }();
    return f;
}

DisplayInput GyreInput(unsigned threads) {
    Fixture& f = TheFixture();
    DisplayInput in;
    in.field = f.gyre.get();
    in.vw = kViewWidth;
    in.vh = kViewHeight;
    in.vx = 30;
    in.vy = 30;
    in.visible = f.gyre->GetBoundingBox();
    in.vorticity = f.gyreVorticity.get();
    in.isoValue = 0.5f * f.gyreVorticity->GetMaxValue();
    in.threads = threads;
    return in;
}

using Routine = std::function<void(const DisplayInput&, PixelColors&)>;

void RunRoutine(benchmark::State& state, const Routine& routine) {
    const DisplayInput in = GyreInput(static_cast<unsigned>(state.range(0)));
    PixelColors rgb(3 * static_cast<std::size_t>(kViewWidth) * kViewHeight);
    for (auto _ : state) {
        routine(in, rgb);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(kViewWidth) * kViewHeight, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Direction(benchmark::State& state) { RunRoutine(state, DirectionColoring); }
void BM_Magnitude(benchmark::State& state) { RunRoutine(state, MagnitudeColoring); }
void BM_Vorticity(benchmark::State& state) { RunRoutine(state, VorticityColoring); }
void BM_DerivativeX(benchmark::State& state) { RunRoutine(state, XDerivativeColoring); }
void BM_DerivativeY(benchmark::State& state) { RunRoutine(state, YDerivativeColoring); }
void BM_IsoContours(benchmark::State& state) {
    std::vector<Segment> segments;
    RunRoutine(state, [&](const DisplayInput& in, PixelColors& rgb) { IsoContours(in, rgb, segments); });
    state.counters["segments"] = static_cast<double>(segments.size());
}

// Threads: 1, and 0 for all cores.
#define DISPLAY_BENCHMARK(fn) BENCHMARK(fn)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
DISPLAY_BENCHMARK(BM_Direction);
DISPLAY_BENCHMARK(BM_Magnitude);
DISPLAY_BENCHMARK(BM_Vorticity);
DISPLAY_BENCHMARK(BM_DerivativeX);
DISPLAY_BENCHMARK(BM_DerivativeY);
DISPLAY_BENCHMARK(BM_IsoContours);

// ---------------------------------------------------------------------------------------------
// LIC.

// Threads: 1, and 0 for all cores; timed by the clock on the wall, as the work is spread over threads.
#define LIC_BENCHMARK(fn) \
    BENCHMARK(fn)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)

CLicState DefaultSettings(const CAmiraVectorField2D& field, int kernelHalfSize = 1000) {
    CLicState s;
    s.width = field.Nx();
    s.height = field.Ny();
    s.kernelHalfSize = kernelHalfSize;
    return s;
}

DisplayInput LicInput(const CAmiraVectorField2D& field, int vw, int vh) {
    DisplayInput in;
    in.field = &field;
    in.vw = vw;
    in.vh = vh;
    in.visible = field.GetBoundingBox();
    in.threads = 1;
    return in;
}

// The sliding-window convolution with hit skipping, on the benchmark's thread count (1, or 0 for all
// cores); the noise is made before timing, as it is kept between runs in the view.
void RunLic(benchmark::State& state, const CAmiraVectorField2D& field, CLicState& settings) {
    DisplayInput in = LicInput(field, 0, 0);
    in.threads = static_cast<unsigned>(state.range(0));
    settings.Noise(in.visible);
    for (auto _ : state) {
        auto image = ComputeLic(in, settings);
        benchmark::DoNotOptimize(image->Values());
    }
    state.counters["texels"] = static_cast<double>(settings.EffectiveWidth()) * settings.EffectiveHeight();
}

// The plain LIC: a fresh line from every texel, and the same window (L - 1 points behind the
// texel's point, L ahead) averaged once per texel; then the same normalisation and equalisation.
std::unique_ptr<CScalarField2D> PlainLic(const CAmiraVectorField2D& field, CLicState& settings,
                                         const DomainRect& visible) {
    const CScalarField2D& noise = settings.Noise(visible);
    const int w = noise.Nx(), h = noise.Ny(), l = settings.EffectiveKernelHalfSize();
    const float step = LicStepLength(field, w, h);
    auto out = std::make_unique<CScalarField2D>(visible, w, h);
    std::vector<Vec2> backward, forward;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const Vec3 seed{static_cast<float>(i) / static_cast<float>(w - 1) * (visible.xmax - visible.xmin) + visible.xmin,
                            static_cast<float>(j) / static_cast<float>(h - 1) * (visible.ymax - visible.ymin) + visible.ymin,
                            0.0f};
            IntegrateLine(field, seed, l + 1, step, false, backward, visible);
            IntegrateLine(field, seed, l + 1, step, true, forward, visible);
            // Backward points k - L + 1 ... k (the seed) and forward points k + 1 ... k + L.
            double s = 0.0;
            int n = 0;
            const int behind = std::min(static_cast<int>(backward.size()), l);
            for (int k = static_cast<int>(backward.size()) - behind; k < static_cast<int>(backward.size()); ++k, ++n) {
                s += noise.GetValueAt(backward[k]);
            }
            for (std::size_t k = 1; k < forward.size(); ++k, ++n) s += noise.GetValueAt(forward[k]);
            out->Values()[static_cast<std::size_t>(j) * w + i] = std::min(static_cast<float>(s / n), 1.0f);
        }
    }
    LicHalfEqualise(*out);
    return out;
}

void BM_LicRectangle(benchmark::State& state) {
    const CAmiraVectorField2D* field = TheFixture().rectangle.get();
    if (field == nullptr) {
        state.SkipWithError("examples/rectangle/rectangle.am is absent (make it with the example generator)");
        return;
    }
    CLicState settings = DefaultSettings(*field);
    RunLic(state, *field, settings);
}
LIC_BENCHMARK(BM_LicRectangle);

// The display routine as the view runs it: the convolution and the grey colouring of a viewport.
void BM_LicRectangleColoring(benchmark::State& state) {
    const CAmiraVectorField2D* field = TheFixture().rectangle.get();
    if (field == nullptr) {
        state.SkipWithError("examples/rectangle/rectangle.am is absent (make it with the example generator)");
        return;
    }
    CLicState settings = DefaultSettings(*field);
    DisplayInput in = LicInput(*field, kViewWidth, kViewWidth * field->Ny() / field->Nx());
    in.threads = static_cast<unsigned>(state.range(0));
    settings.Noise(in.visible);
    PixelColors rgb;
    for (auto _ : state) {
        LicColoring(in, settings, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_LicRectangleColoring)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LicRectanglePlain(benchmark::State& state) {
    const CAmiraVectorField2D* field = TheFixture().rectangle.get();
    if (field == nullptr) {
        state.SkipWithError("examples/rectangle/rectangle.am is absent (make it with the example generator)");
        return;
    }
    CLicState settings = DefaultSettings(*field);
    for (auto _ : state) {
        auto image = PlainLic(*field, settings, field->GetBoundingBox());
        benchmark::DoNotOptimize(image->Values());
    }
}
BENCHMARK(BM_LicRectanglePlain)->Unit(benchmark::kMillisecond)->Iterations(1);

// The example at the command line's render size of a LIC picture: 512 x 256 texels, L = 400.
void BM_LicRectangle512x256(benchmark::State& state) {
    const CAmiraVectorField2D* field = TheFixture().rectangle.get();
    if (field == nullptr) {
        state.SkipWithError("examples/rectangle/rectangle.am is absent (make it with the example generator)");
        return;
    }
    CLicState settings = DefaultSettings(*field, 400);
    settings.width = 512;
    settings.height = 256;
    RunLic(state, *field, settings);
}
LIC_BENCHMARK(BM_LicRectangle512x256);

void BM_LicGyre512x256(benchmark::State& state) {
    CLicState settings;
    settings.width = 512;
    settings.height = 256;
    settings.kernelHalfSize = 400;
    RunLic(state, *TheFixture().gyre, settings);
}
LIC_BENCHMARK(BM_LicGyre512x256);

// ---------------------------------------------------------------------------------------------
// The paint.

struct PaintScene {
    CHeadlessSession session;
    std::string error;  // why the scene could not be built
};

// One scene per sample count, made at first use and kept.
PaintScene& ThePaintScene(int samples) {
    static std::map<int, std::unique_ptr<PaintScene>> scenes;
    std::unique_ptr<PaintScene>& scene = scenes[samples];
    if (scene != nullptr) return *scene;
    scene = std::make_unique<PaintScene>();
    PaintScene& s = *scene;
    std::string field, illustration;
    for (const char* dir : {".", KELVANE_SOURCE_DIR}) {
        const std::filesystem::path folder = std::filesystem::path(dir) / "examples/rectangle";
        if (!std::filesystem::exists(folder / "rectangle.am") ||
            !std::filesystem::exists(folder / "streamlines_vortices.svg"))
            continue;
        field = (folder / "rectangle.am").string();
        illustration = (folder / "streamlines_vortices.svg").string();
        break;
    }
    if (field.empty()) {
        s.error = "examples/rectangle is absent (make it with the example generator)";
        return s;
    }
    if (s.session.Start(kViewWidth, kViewHeight, samples, &s.error) != EHeadlessStart::STARTED) {
        s.error = "the headless view cannot be made: " + s.error;
        return s;
    }
    CKelvaneView& view = s.session.View();
    if (!s.session.Doc().OnOpenDocument(field, &s.error) || !view.OpenSvg(illustration, &s.error)) return s;
    view.SelectTool(TOOL_SELECT);
    view.GotoFrame(60);
    view.Paint();
    glFinish();
    return s;
}

// Arguments: the framebuffer's samples (0, or 4 as the window asks for) and whether the field image
// is new (a frame step, as while playing: the display routine runs and the texture is filled) or
// kept (a repaint).
void BM_Paint(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    PaintScene& s = ThePaintScene(samples);
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    CKelvaneView& view = s.session.View();
    const bool newImage = state.range(1) != 0;
    for (auto _ : state) {
        if (newImage) s.session.Doc().SetFieldChanged(true);
        view.Paint();
        glFinish();
    }
    state.counters["samples"] = s.session.Context().Samples();
    state.counters["objects"] = static_cast<double>(s.session.Doc().Objects().size());
}
BENCHMARK(BM_Paint)
    ->ArgNames({"samples", "new_image"})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
