// Speed of the window's Save Screenshot series: the example field examples/rectangle/rectangle.am
// with its illustration streamlines_vortices.svg (looked up in the working directory, then in the
// source tree; skipped with a message when absent), frames 0 ... 119 written by RunScreenshotSeries
// from a view of 1200 x 400 pixels in the main window, as the Save Screenshot series command writes
// them. Each repetition is one whole series; the counter ms_per_frame is its time over 120.
//
// It needs an X display with GL, so `make bench` neither builds nor runs it; after `make bench`:
//   cmake --build build-bench --target bench_window_series
//   XVFB_SCREEN=1920x1200x24 scripts/with-xvfb build-bench/bench/bench_window_series
// (the larger screen leaves room for the window around the view; the label gives the view's size).

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "App.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "ScreenshotCommands.h"
#include "ViewWidget.h"

#ifndef KELVANE_SOURCE_DIR
#define KELVANE_SOURCE_DIR "."
#endif

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 400;
constexpr int kFirstFrame = 0;
constexpr int kLastFrame = 119;

CMainFrame* g_frame = nullptr;

std::string ExampleFolder() {
    for (const char* dir : {".", KELVANE_SOURCE_DIR}) {
        const std::filesystem::path path = std::filesystem::path(dir) / "examples/rectangle";
        if (std::filesystem::exists(path / "rectangle.am") &&
            std::filesystem::exists(path / "streamlines_vortices.svg"))
            return path.string();
    }
    return {};
}

void WindowSeries(benchmark::State& state) {
    if (g_frame == nullptr) {
        state.SkipWithError(
            "examples/rectangle (rectangle.am, streamlines_vortices.svg) not found: make examples");
        return;
    }
    CScreenshotSeriesSettings settings;
    settings.fileName = "shot.png";
    settings.startFrame = kFirstFrame;
    settings.endFrame = kLastFrame;
    const double frames = kLastFrame - kFirstFrame + 1;
    std::size_t bytes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        QTemporaryDir out;
        settings.folder = out.path();
        CScreenshotSeriesResult result;
        QElapsedTimer clock;
        clock.start();
        const bool written = RunScreenshotSeries(settings, g_frame->Document(), g_frame->View(),
                                                 g_frame->ViewWidget(), &result);
        seconds += static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        if (!written) {
            state.SkipWithError(qPrintable(result.error));
            return;
        }
        state.PauseTiming();
        bytes = 0;
        for (const QString& file : result.written) bytes += static_cast<std::size_t>(QFileInfo(file).size());
        state.ResumeTiming();
    }
    const CViewWidget* widget = g_frame->ViewWidget();
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames / static_cast<double>(state.iterations());
    state.counters["kB_per_file"] = static_cast<double>(bytes) / frames / 1000.0;
    state.SetLabel(std::to_string(widget->width()) + " x " + std::to_string(widget->height()) + " view");
}
BENCHMARK(WindowSeries)
    ->Name("WindowSeries/120frames")
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_window_series needs an X display: run it under scripts/with-xvfb\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // The settings store (recent documents) of a test run, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    CKelvaneApp::PrepareSurfaceFormat();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    CKelvaneApp app(qtArgc, qtArgv);
    // Message boxes are answered at once, so that a failure cannot wait for a click.
    CDialogHooks::Get().message = [](QWidget*, QMessageBox::Icon, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    const std::string folder = ExampleFolder();
    if (!folder.empty()) {
        const QString dir = QString::fromStdString(folder);
        app.Start({dir + "/rectangle.am", dir + "/streamlines_vortices.svg"});
        CMainFrame* frame = app.MainFrame();
        if (!QTest::qWaitForWindowExposed(frame) ||
            !QTest::qWaitFor([&] { return frame->ViewWidget()->isValid(); })) {
            std::fprintf(stderr, "bench_window_series: the window did not show\n");
            return 1;
        }
        frame->ViewWidget()->setFixedSize(kWidth, kHeight);
        frame->adjustSize();
        QTest::qWait(200);
        g_frame = frame;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_frame = nullptr;
    return 0;
}
