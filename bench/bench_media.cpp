// Speed of writing an animation of 120 frames at 1200 x 400 as a video, in each container and by
// the MPEG-4 fall-back, beside writing the same frames as 120 PNG files (what a series of
// screenshots costs). The frames are made in memory beforehand, in the layout the view's capture
// gives (BGRA, top row first), over a double gyre in motion: a smooth colour map alone, and the
// same under a streaky texture along the stream lines, as a LIC picture has (the hard case for
// an encoder). The encoders use every core the process may run on; the time is wall-clock time,
// the CPU column all threads' time together.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "VideoWriter.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 400;
constexpr int kFrames = 120;

enum class EContent { Smooth, Lic };

std::string TempFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

// A value in [0, 1) for each integer, without pattern.
double Hash(std::int64_t n) {
    std::uint64_t h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// Frame k: the double gyre's stream function over [0, 2] x [0, 1] at t = k / 12 through a
// blue-white-red map; for Lic, times stripes of random brightness along its contours, a few
// pixels wide.
std::vector<unsigned char> MakeFrame(EContent content, int k) {
    constexpr double pi = std::numbers::pi, kEps = 0.25, kOmega = 2 * pi / 10;
    const double t = k / 12.0;
    const double a = kEps * std::sin(kOmega * t), b = 1 - 2 * a;
    std::vector<unsigned char> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int j = 0; j < kHeight; ++j) {
        const double y = (j + 0.5) / kHeight, sinY = std::sin(pi * y);
        for (int i = 0; i < kWidth; ++i) {
            const double x = 2.0 * (i + 0.5) / kWidth;
            const double psi = std::sin(pi * (a * x * x + b * x)) * sinY;  // -1 to 1
            // Blue (-1) through white (0) to red (1).
            double r = psi < 0 ? 1 + psi : 1, g = 1 - std::abs(psi), bl = psi > 0 ? 1 - psi : 1;
            if (content == EContent::Lic) {
                const double s = (psi + 1) * 150 + 0.3 * x;
                const std::int64_t n = static_cast<std::int64_t>(std::floor(s));
                const double f = s - static_cast<double>(n);
                const double texture = Hash(n) * (1 - f) + Hash(n + 1) * f;
                const double shade = 0.35 + 0.65 * texture;
                r *= shade, g *= shade, bl *= shade;
            }
            unsigned char* p = bgra.data() + (static_cast<std::size_t>(j) * kWidth + i) * 4;
            p[0] = static_cast<unsigned char>(std::lround(255 * bl));
            p[1] = static_cast<unsigned char>(std::lround(255 * g));
            p[2] = static_cast<unsigned char>(std::lround(255 * r));
            p[3] = 255;
        }
    }
    return bgra;
}

const std::vector<std::vector<unsigned char>>& Frames(EContent content) {
    static EContent made = EContent::Smooth;
    static std::vector<std::vector<unsigned char>> frames;
    if (frames.empty() || made != content) {
        frames.clear();
        for (int k = 0; k < kFrames; ++k) frames.push_back(MakeFrame(content, k));
        made = content;
    }
    return frames;
}

void Report(benchmark::State& state, std::uintmax_t bytes) {
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void WriteVideoBenchmark(benchmark::State& state, EContent content, const char* extension, EMp4Codec codec) {
    const auto& frames = Frames(content);
    const std::string path = TempFolder() + "/animation." + extension;
    SVideoOptions options;
    options.mp4Codec = codec;
    for (auto _ : state) {
        CVideoWriter writer;
        std::string error;
        bool ok = writer.Open(path, kWidth, kHeight, options, &error);
        for (int k = 0; ok && k < kFrames; ++k)
            ok = writer.AddFrame(frames[k].data(), EFramePixels::Bgra, kWidth, kHeight, kWidth * 4, false,
                                 &error);
        if (ok) ok = writer.Finish(&error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    Report(state, std::filesystem::file_size(path));
}

void WritePngsBenchmark(benchmark::State& state, EContent content) {
    const auto& frames = Frames(content);
    const std::string folder = TempFolder();
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int k = 0; k < kFrames; ++k) {
            const std::string path = folder + "/frame_" + std::to_string(k) + ".png";
            std::string error;
            if (!WritePngBgra(path, frames[k].data(), kWidth, kHeight, EPngChannels::Rgb, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            bytes += std::filesystem::file_size(path);
        }
    }
    Report(state, bytes);
}

void Register() {
    struct Video {
        const char* name;
        const char* extension;
        EMp4Codec codec;
    };
    const Video videos[] = {{"H264", "mp4", EMp4Codec::Best},
                            {"VP9", "webm", EMp4Codec::Best},
                            {"MPEG4", "mp4", EMp4Codec::Mpeg4}};
    const std::pair<const char*, EContent> contents[] = {{"Smooth", EContent::Smooth},
                                                         {"Lic", EContent::Lic}};
    for (const auto& [contentName, content] : contents) {
        const std::string suffix = std::string("/") + contentName + "/120x1200x400";
        benchmark::RegisterBenchmark(("WritePngs" + suffix).c_str(), WritePngsBenchmark, content)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        for (const Video& v : videos)
            benchmark::RegisterBenchmark((std::string("WriteVideo/") + v.name + suffix).c_str(),
                                         WriteVideoBenchmark, content, v.extension, v.codec)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(TempFolder());
    return 0;
}
