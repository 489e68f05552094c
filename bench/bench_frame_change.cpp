// Speed of the interactive view's frame-change pass: what runs after every frame step while the
// animation plays (target below 40 ms, so playing keeps up with the 40 ms timer).
//
// Also: undoing one move on a 10,000-object illustration (BM_UndoOneMove, target below 10 ms).
//
// The example field examples/rectangle/rectangle.am (looked up in the working directory, then in the
// source tree; the benchmark is skipped with a message when it is absent) carries an illustration
// of 100 stream lines of 200 steps, 20 path lines, 10 streak lines (200 steps each), 5 time lines of
// 100 samples and 10 vortices with trajectories, placed with the vortex tool on the strongest vortex
// cores of frame 60 with automatic trajectory update on. Each iteration restores that illustration
// at frame 60 (untimed), then times one pass into frame 61: every line recomputed, every vortex
// tracked, refitted and its trajectory rebuilt from ten earlier frames, on the number of threads
// the argument gives (0: one per core). The view lives in a headless context, as in the
// command-line renderer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ellipsoid.h"
#include "HeadlessSession.h"
#include "KelvaneView.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "ScalarField2D.h"
#include "StreakLine.h"
#include "ViewMetrics.h"

#ifndef KELVANE_SOURCE_DIR
#define KELVANE_SOURCE_DIR "."
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr unsigned kFrame = 60;
constexpr int kSteps = 200;

std::string ExamplePath() {
    for (const char* dir : {".", KELVANE_SOURCE_DIR}) {
        const std::filesystem::path path = std::filesystem::path(dir) / "examples/rectangle/rectangle.am";
        if (std::filesystem::exists(path)) return path.string();
    }
    return {};
}

// Seeds on an n x m lattice inside the box, away from its edges.
std::vector<Vec2> Lattice(const DomainRect& box, int n, int m) {
    std::vector<Vec2> seeds;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
            seeds.push_back(
                {box.xmin + (box.xmax - box.xmin) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n),
                 box.ymin + (box.ymax - box.ymin) * (static_cast<float>(j) + 0.5f) / static_cast<float>(m)});
    return seeds;
}

// The local maxima of the vorticity magnitude, strongest first, at least `spacing` apart and at least
// that far from the edges (the channel's walls carry boundary layers, not vortices).
std::vector<Vec2> StrongestCores(const CScalarField2D& magnitude, float spacing) {
    const DomainRect& box = magnitude.GetBoundingBox();
    struct Peak {
        float value;
        Vec2 at;
    };
    std::vector<Peak> peaks;
    for (int j = 1; j + 1 < magnitude.Ny(); ++j) {
        for (int i = 1; i + 1 < magnitude.Nx(); ++i) {
            const float v = magnitude.Value(i, j);
            bool top = true;
            for (int dj = -1; dj <= 1 && top; ++dj)
                for (int di = -1; di <= 1 && top; ++di)
                    if ((di != 0 || dj != 0) && magnitude.Value(i + di, j + dj) >= v) top = false;
            if (!top) continue;
            const Vec2 at = magnitude.GridToDomain({static_cast<float>(i), static_cast<float>(j)});
            if (at.x - box.xmin >= spacing && box.xmax - at.x >= spacing && at.y - box.ymin >= spacing &&
                box.ymax - at.y >= spacing)
                peaks.push_back({v, at});
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.value > b.value; });
    std::vector<Vec2> cores;
    for (const Peak& peak : peaks) {
        const bool apart = std::all_of(cores.begin(), cores.end(), [&](Vec2 c) {
            return std::hypot(c.x - peak.at.x, c.y - peak.at.y) >= spacing;
        });
        if (apart) cores.push_back(peak.at);
    }
    return cores;
}

struct Scene {
    CKelvaneDoc document;
    CHeadlessSession session{document};
    CKelvaneView* view = nullptr;
    ObjectList pristine;
    std::string error;  // why the scene could not be built
};

// Fills the scene, or says in s.error why it cannot.
void BuildScene(Scene& s) {
    const std::string path = ExamplePath();
    if (path.empty()) {
        s.error = "examples/rectangle/rectangle.am not found (make it with the example generator)";
        return;
    }
    switch (s.session.Start(kWidth, kHeight, 0, &s.error)) {
        case EHeadlessStart::STARTED:
            break;
        case EHeadlessStart::NO_CONTEXT:
            s.error = "the headless OpenGL context cannot be made: " + s.error;
            return;
        case EHeadlessStart::NO_VIEW:
            s.error = "the view cannot be created: " + s.error;
            return;
    }
    s.view = &s.session.View();
    if (!s.document.OnOpenDocument(path, &s.error)) return;
    s.view->SelectTool(TOOL_SELECT);
    CAmiraVectorField2D& field = *s.document.GetField();
    if (field.GetFrameCount() <= kFrame + 1) {
        s.error = "the example field has fewer than 62 frames";
        return;
    }
    s.document.SetFrame(kFrame);
    const DomainRect box = field.GetBoundingBox();
    const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
    const float arrowLen = 12.0f * GetPixelSize();
    ObjectList& objects = s.document.Objects();
    for (const Vec2 seed : Lattice(box, 20, 5))
        objects.push_back(std::make_shared<CStreamLine>(seed, kSteps, arrowLen, black, 0.1f));
    for (const Vec2 seed : Lattice(box, 10, 2))
        objects.push_back(std::make_shared<CPathLine>(seed, kSteps, 0, arrowLen, black, 0.1f));
    for (const Vec2 seed : Lattice({box.xmin, box.ymin, box.xmin + 1.0f, box.ymax}, 1, 10))
        objects.push_back(std::make_shared<CStreakLine>(seed, kSteps, 0, arrowLen, black, 0.1f));
    for (const Vec2 seed : Lattice(box, 5, 1)) {
        const float half = (box.ymax - box.ymin) * 0.4f;
        objects.push_back(std::make_shared<CTimeLine>(
            Vec2{seed.x, seed.y - half}, Vec2{seed.x, seed.y + half}, 100, kSteps, 0.1f, 2.0f, black));
    }
    if (!s.view->EnsureVorticityFields()) {
        s.error = "no vorticity for frame 60";
        return;
    }
    // Ten vortices the tracking holds on to (one beside a stronger one would be lost to it at once).
    const std::size_t lines = objects.size();
    for (const Vec2 core : StrongestCores(*s.view->GetVorticityMagnitudeField(), 0.3f)) {
        if (objects.size() == lines + 10) break;
        s.view->PlaceVortex(core);
        if (!s.view->TrackVortex(dynamic_cast<CVortexObj&>(*objects.back()))) objects.pop_back();
    }
    if (objects.size() != lines + 10) {
        s.error = "fewer than ten vortices in frame 60";
        return;
    }
    for (std::size_t i = lines; i < objects.size(); ++i) {
        auto& vortex = dynamic_cast<CVortexObj&>(*objects[i]);
        vortex.SetShowTrajectory(true);
        s.view->BuildVortexTrajectory(vortex);
    }
    if (!s.view->GetAutoUpdateTrajectory()) s.view->ToggleAutoUpdateTrajectory();
    // Every object once through the pass, so the pristine set is what a running animation holds.
    s.view->FrameChangePass();
    s.pristine = objects;
}

Scene& TheScene() {
    static Scene scene;
    static const bool built = (BuildScene(scene), true);
    (void)built;
    return scene;
}

void BM_FrameChangePass(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.error.empty() || s.view == nullptr) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    CAmiraVectorField2D& field = *s.document.GetField();
    s.view->SetFrameChangeThreads(static_cast<unsigned>(state.range(0)));
    std::size_t vortices = 0, kept = 0;
    for (const DrawingObjectPtr& object : s.pristine) vortices += object->GetType() == OT_VORTEX ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectList& objects = s.document.Objects();
        objects.clear();
        for (const DrawingObjectPtr& object : s.pristine) objects.push_back(object->Clone());
        field.SetCurrentFrame(kFrame);
        state.ResumeTiming();
        field.SetCurrentFrame(kFrame + 1);
        s.view->FrameChangePass();
        benchmark::ClobberMemory();
        state.PauseTiming();
        kept = 0;
        for (const DrawingObjectPtr& object : objects) kept += object->GetType() == OT_VORTEX ? 1 : 0;
        state.ResumeTiming();
    }
    s.view->SetFrameChangeThreads(0);
    state.counters["objects"] = static_cast<double>(s.pristine.size());
    state.counters["vortices"] = static_cast<double>(vortices);
    state.counters["vortices_kept"] = static_cast<double>(kept);
}

BENCHMARK(BM_FrameChangePass)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Undoing one move on a 10,000-object illustration (target below 10 ms): 2,500 each of rectangles,
// ellipses, vortices and stream lines of 200 points (computed once, not again), over a small steady
// field in a headless view. Each iteration moves one selected vortex with an arrow key (untimed:
// the step is recorded), then times the undo: the step found, the vortex's state put back, the
// tracker rebuilt, the browser and the window told.
struct UndoScene {
    CKelvaneDoc document;
    CHeadlessSession session{document};
    CKelvaneView* view = nullptr;
    std::string error;
};

void BuildUndoScene(UndoScene& s) {
    if (s.session.Start(kWidth, kHeight, 0, &s.error) != EHeadlessStart::STARTED) {
        s.error = "the headless view cannot be made: " + s.error;
        return;
    }
    s.view = &s.session.View();
    const DomainRect box{0.0f, 0.0f, 2.0f, 1.0f};
    auto field = std::make_unique<CAmiraVectorField2D>();
    field->CreateInMemory(64, 32, 2, box, 2.0f);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 64; ++i) field->SetFrameNode(i, j, k, {1.0f, 0.0f});
    s.document.SetField(std::move(field));
    s.view->SelectTool(TOOL_SELECT);
    const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
    ObjectList& objects = s.document.Objects();
    const std::vector<Vec2> seeds = Lattice(box, 50, 50);
    for (const Vec2 p : seeds) {
        const RectF r{p.x - 0.01f, p.y - 0.005f, p.x + 0.01f, p.y + 0.005f};
        objects.push_back(std::make_shared<CRectangle>(r, black, true));
        objects.push_back(std::make_shared<CEllipsoid>(p, 0.01f, 0.005f, black, false));
        objects.push_back(std::make_shared<CVortexObj>(p, 0.01f, 0.01f, 0.005f, 0.3f, black, 1.5f, VS_ELLIPTIC, 0));
        auto line = std::make_shared<CStreamLine>(p, kSteps, 0.005f, black, 0.001f);
        std::vector<Vec2> points;
        for (int k = 0; k < kSteps; ++k) points.push_back({p.x + 0.0001f * static_cast<float>(k), p.y});
        line->SetPoints(std::move(points));
        line->BoundingBoxFromPoints();
        line->SetRecompute(false);
        objects.push_back(line);
    }
    s.document.NotifyObjectsChanged();
    // A vortex in the middle of the list.
    s.view->Select(static_cast<int>(objects.size() / 2) + 2, false);
    if (s.view->GetSelection().size() != 1 || s.view->GetSelection()[0]->GetObject()->GetType() != OT_VORTEX)
        s.error = "the vortex to move is not selected";
}

void BM_UndoOneMove(benchmark::State& state) {
    static UndoScene s;
    static const bool built = (BuildUndoScene(s), true);
    (void)built;
    if (!s.error.empty() || s.view == nullptr) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.view->OnKeyDown(VK_KEY_RIGHT, IF_CTRL);
        state.ResumeTiming();
        if (!s.view->Undo()) {
            state.SkipWithError("nothing to undo");
            return;
        }
    }
    state.counters["objects"] = static_cast<double>(s.document.Objects().size());
}

BENCHMARK(BM_UndoOneMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
