// Speed of saving and loading an illustration: 10,000 stream lines of 200 points each, written as
// SVG and read back (number formatting and parsing dominate).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "KelvaneDoc.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "SvgWriter.h"

namespace {

constexpr int kLines = 10000;
constexpr int kPoints = 200;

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
        const Vec2 seed{0.1f + 1.8f * static_cast<float>(n % 100) / 100.0f, 0.1f + 0.8f * static_cast<float>(n / 100) / 100.0f};
        auto line = std::make_shared<CStreamLine>(seed, kPoints, 0.02f, Color4{0.1f, 0.2f, 0.9f, 1.0f}, 0.1f);
        for (int k = 0; k < kPoints; ++k) {
            const float a = 0.05f * static_cast<float>(k), r = 0.0004f * static_cast<float>(k);
            line->Points().push_back({seed.x + r * std::cos(a), seed.y + r * std::sin(a)});
        }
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
        CKelvaneDoc doc;
        FillDocument(doc);
        SaveSvg(doc, path, 1.0f);
    }
    CKelvaneDoc doc;
    auto field = std::make_unique<CAmiraVectorField2D>();
    field->CreateInMemory(64, 32, 2, DomainRect{0.0f, 0.0f, 2.0f, 1.0f}, 1.0f);
    doc.SetField(std::move(field));
    for (auto _ : state) {
        doc.Objects().clear();
        std::string error;
        if (!ImportSvg(path, doc, 1.0f, &error)) state.SkipWithError(error.c_str());
        if (doc.Objects().size() != kLines) state.SkipWithError("lines lost on the way");
    }
}
BENCHMARK(ImportSvgBenchmark)->Name("ImportSvg/10000x200")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(TempFolder());
    return 0;
}
