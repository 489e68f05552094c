// Speed of saving and loading an illustration: 10,000 stream lines of 200 points each, written as
// SVG and read back (number formatting and parsing dominate).
//
// Also the screenshots' PNG writing, on a picture like a capture of the example series (1140 x 285,
// the viewport of a 1200 x 400 client): one image encoded in memory, and a series of 60 written
// one after the other by WritePngBgra against the series writer (the time to hand them all in and
// have them on disk).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KelvaneDoc.h"
#include "PngWriteQueue.h"
#include "PngWriter.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "SvgWriter.h"

namespace {

// Registered benchmarks build their input before the timed loop, so only saving, encoding or
// importing is measured. The SVG half fills a document through FillDocument and either writes it
// or reads lines.svg back into a second document. The PNG half draws its pictures with ShotLike
// and feeds the same 60 to both series writers, so their figures compare directly. Files land in
// the single folder TempFolder makes on first use, and main removes it after the last run.
constexpr int kLines = 10000;
constexpr int kPoints = 200;

// The static is set by the first call and later calls return the same path. mkdtemp writes the
// chosen name over the X's, so it needs the mutable buffer of pattern.
std::string TempFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

// A field to lay the lines over, and the lines themselves (spirals, so no two are alike).
void FillDocument(CKelvaneDoc& doc) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    field->CreateInMemory(64, 32, 2, DomainRect{0.0f, 0.0f, 2.0f, 1.0f}, 1.0f);
    doc.SetField(std::move(field));
    for (int n = 0; n < kLines; ++n) {
        // The 10,000 seeds form a 100 x 100 grid: n = 250 is column 50, row 2, giving (1.0,
        // 0.116). Seeds keep at least 0.1 from the domain's edge and the last spiral radius is
        // 0.0004 * 199 = 0.0796, so no point leaves the domain.
        const Vec2 seed{0.1f + 1.8f * static_cast<float>(n % 100) / 100.0f, 0.1f + 0.8f * static_cast<float>(n / 100) / 100.0f};
        auto line = std::make_shared<CStreamLine>(seed, kPoints, 0.02f, Color4{0.1f, 0.2f, 0.9f, 1.0f}, 0.1f);
        for (int k = 0; k < kPoints; ++k) {
            const float a = 0.05f * static_cast<float>(k), r = 0.0004f * static_cast<float>(k);
            line->Points().push_back({seed.x + r * std::cos(a), seed.y + r * std::sin(a)});
        }
        // Has to follow the loop, because the points are pushed straight into the line and the box
        // is taken from them.
        line->BoundingBoxFromPoints();
        doc.Objects().push_back(line);
    }
}

void SaveSvgBenchmark(benchmark::State& state) {
    CKelvaneDoc doc;
    FillDocument(doc);
    const std::string path = TempFolder() + "/lines.svg";
    for (auto _ : state) {
        std::string error;
        if (!SaveSvg(doc, path, 1.0f, &error)) state.SkipWithError(error.c_str());
    }
    // Read after the loop, when the file holds the last pass's output; each pass writes to the
    // same path.
    state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(SaveSvgBenchmark)->Name("SaveSvg/10000x200")->Unit(benchmark::kMillisecond);

void WriteSvgTextBenchmark(benchmark::State& state) {
    CKelvaneDoc doc;
    FillDocument(doc);
    for (auto _ : state) benchmark::DoNotOptimize(WriteSvgDocument(doc, 1.0f));
}
BENCHMARK(WriteSvgTextBenchmark)->Name("WriteSvgDocument/10000x200")->Unit(benchmark::kMillisecond);

void ImportSvgBenchmark(benchmark::State& state) {
    const std::string path = TempFolder() + "/lines.svg";
    {
        // Writes its own input, so this benchmark also works when a filter leaves SaveSvg out. The
        // scope frees the source document before timing starts.
        CKelvaneDoc doc;
        FillDocument(doc);
        SaveSvg(doc, path, 1.0f);
    }
    CKelvaneDoc doc;
    auto field = std::make_unique<CAmiraVectorField2D>();
    field->CreateInMemory(64, 32, 2, DomainRect{0.0f, 0.0f, 2.0f, 1.0f}, 1.0f);
    doc.SetField(std::move(field));
    for (auto _ : state) {
        // The count check below expects one pass's lines, so those of the pass before must go
        // first. Freeing them is part of the measured time.
        doc.Objects().clear();
        std::string error;
        if (!ImportSvg(path, doc, 1.0f, &error)) state.SkipWithError(error.c_str());
        if (doc.Objects().size() != kLines) state.SkipWithError("lines lost on the way");
    }
}
BENCHMARK(ImportSvgBenchmark)->Name("ImportSvg/10000x200")->Unit(benchmark::kMillisecond);

constexpr int kShotWidth = 1140;
constexpr int kShotHeight = 285;
constexpr int kSeriesFrames = 60;

// A capture-like picture for frame k: a smooth colouring of the direction of a double gyre that
// moves with k, crossed by dark lines, as the vector colour coding shows the example.
std::vector<unsigned char> ShotLike(int k) {
    std::vector<unsigned char> bgra(static_cast<std::size_t>(kShotWidth) * kShotHeight * 4);
    const float pi = 3.14159265f, phase = 0.1f * static_cast<float>(k);
    std::size_t at = 0;
    for (int y = 0; y < kShotHeight; ++y) {
        for (int x = 0; x < kShotWidth; ++x, at += 4) {
            // Both coordinates are divided by the height, which keeps the cells undistorted: u
            // runs from 0 to about 8 across the 4:1 picture and v from 0 to about 1.
            const float u = 2.0f * static_cast<float>(x) / kShotHeight,
                        v = static_cast<float>(y) / kShotHeight;
            const float a = std::atan2(std::sin(pi * (u + phase)) * std::cos(pi * v),
                                       -std::cos(pi * (u + phase)) * std::sin(pi * v));
            // Two pixels in every 97 along a row are dark; for k = 0, y = 0 these are x = 0, 1,
            // 97, 98 and so on. The colouring repeats after 20 frames (phase 2), but 7 * k shifts
            // the lines differently for each of the 60 frames, so no two pictures are equal.
            const bool line = (x + 3 * y + 7 * k) % 97 < 2;
            // The shifts set the three channels a third of a turn apart. An angle of 0 gives blue
            // 255 and green and red 63, as the cast drops the fraction.
            const auto channel = [&](float shift) {
                const float c = 0.5f + 0.5f * std::cos(a + shift);
                return static_cast<unsigned char>(line ? 20.0f : 255.0f * c);
            };
            bgra[at + 0] = channel(0.0f);
            bgra[at + 1] = channel(2.0944f);
            bgra[at + 2] = channel(4.1888f);
            bgra[at + 3] = 255;
        }
    }
    return bgra;
}

void EncodePngBenchmark(benchmark::State& state) {
    const std::vector<unsigned char> shot = ShotLike(0);
    std::vector<unsigned char> png;
    for (auto _ : state) {
        std::string error;
        if (!EncodePngBgra("shot.png", shot.data(), kShotWidth, kShotHeight, EPngChannels::Rgb, &png, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["kB"] = static_cast<double>(png.size()) / 1000.0;
}
BENCHMARK(EncodePngBenchmark)->Name("EncodePng/1140x285")->Unit(benchmark::kMillisecond);

// Holds all 60 pictures at once, about 1.3 MB each or 78 MB together, so that drawing them stays
// out of the timing.
std::vector<std::vector<unsigned char>> SeriesShots() {
    std::vector<std::vector<unsigned char>> shots;
    for (int k = 0; k < kSeriesFrames; ++k) shots.push_back(ShotLike(k));
    return shots;
}

std::string SeriesPath(int k) { return TempFolder() + "/shot_" + std::to_string(k) + ".png"; }

void SeriesOneByOneBenchmark(benchmark::State& state) {
    const std::vector<std::vector<unsigned char>> shots = SeriesShots();
    for (auto _ : state) {
        for (int k = 0; k < kSeriesFrames; ++k) {
            std::string error;
            if (!WritePngBgra(SeriesPath(k), shots[static_cast<std::size_t>(k)].data(), kShotWidth,
                              kShotHeight, EPngChannels::Rgb, &error))
                state.SkipWithError(error.c_str());
        }
    }
    // The rate is 60 images times the iterations over the elapsed time, and kInvert turns it into
    // seconds per image: 10 passes in 6 s are 100 images per second, hence 0.01, which the console
    // shows as 10m.
    state.counters["ms_per_frame"] = benchmark::Counter(
        kSeriesFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Wall-clock time includes waiting for the disk, which CPU time would leave out; the queue
// benchmark uses it too, so the two can be compared.
BENCHMARK(SeriesOneByOneBenchmark)
    ->Name("WritePngSeries/one_by_one/60")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// state.range(0): images in flight (0: one per core).
void SeriesQueueBenchmark(benchmark::State& state) {
    const std::vector<std::vector<unsigned char>> shots = SeriesShots();
    for (auto _ : state) {
        // A new queue for each pass puts its set-up and tear-down into the measured time. It is
        // destroyed before shots, which outlives the loop.
        CPngWriteQueue queue(static_cast<unsigned>(state.range(0)));
        for (int k = 0; k < kSeriesFrames; ++k)
            queue.Add(SeriesPath(k), shots[static_cast<std::size_t>(k)], kShotWidth, kShotHeight,
                      EPngChannels::Rgb);
        // Finish is inside the loop so that a pass covers the writing and not just the handing in.
        // Failure is dereferenced only once Finish has returned false.
        if (!queue.Finish()) state.SkipWithError(queue.Failure()->error.c_str());
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        kSeriesFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SeriesQueueBenchmark)
    ->Name("WritePngSeries/queue/60")
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter ran only benchmarks that write no file, this call creates the folder and removes
    // it at once.
    std::filesystem::remove_all(TempFolder());
    return 0;
}
