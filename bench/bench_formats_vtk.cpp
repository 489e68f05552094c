// Speed of the VTK image data reader on a series of 50 .vti files, 1024 x 512 nodes of Float32
// velocity each (3 components, the third zero, as VTK writes vectors), in raw appended form with a
// .pvd naming them at t = 0, 0.2, ..., 9.8: the double gyre, written by this program into a
// private folder under /tmp that goes when it ends (also on SIGINT / SIGTERM).
//
// Each reading of the series is set against reading the same bytes from the files into a buffer
// (read(2), one file after another), the least any reader must pay: "vs_disk" is how many times
// that the series takes, the baseline timed right before (median of 5). "vs_kept" sets it against
// reading the bytes into fresh memory that holds them all, as a reader that keeps what it read pays
// for its pages too (the field the series is read into is of that kind). "warm" reads come from the
// page cache; for "cold" ones the files' cached pages are dropped (posix_fadvise DONTNEED, for these
// files only) before every pass. Before timing, the series read back is checked to equal the
// generated field bit for bit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchScratch.h"
#include "AmiraVectorField2D.h"
#include "DoubleGyre.h"
#include "FlowFile.h"

const char* const kBenchName = "bench_formats_vtk";

namespace {

using double_gyre::kNt;
using double_gyre::kNx;
using double_gyre::kNy;

constexpr int kFiles = kNt;
constexpr double kStep = 0.2;


struct Series {
    std::unique_ptr<CAmiraVectorField2D> generated;
    std::vector<std::string> files;
    std::string pvd;
    std::uint64_t bytes = 0;  // of all the .vti files
};
Series g_series;

void WriteAll(int fd, const void* data, std::size_t size, const std::string& path) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) Die("cannot write " + path + ": " + std::strerror(errno));
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WriteFrame(const std::string& path, int k) {
    char header[1024];
    std::snprintf(
        header, sizeof header,
        "<?xml version=\"1.0\"?>\n"
        "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
        "  <ImageData WholeExtent=\"0 %d 0 %d 0 0\" Origin=\"0 0 0\" Spacing=\"%.17g %.17g 1\" "
        "Direction=\"1 0 0 0 1 0 0 0 1\">\n"
        "    <Piece Extent=\"0 %d 0 %d 0 0\">\n"
        "      <PointData Vectors=\"velocity\">\n"
        "        <DataArray type=\"Float32\" Name=\"velocity\" NumberOfComponents=\"3\" "
        "format=\"appended\" offset=\"0\"/>\n"
        "      </PointData>\n"
        "      <CellData>\n"
        "      </CellData>\n"
        "    </Piece>\n"
        "  </ImageData>\n"
        "  <AppendedData encoding=\"raw\">\n"
        "   _",
        kNx - 1, kNy - 1, 2.0 / (kNx - 1), 1.0 / (kNy - 1), kNx - 1, kNy - 1);
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(kNx) * kNy * 3 * sizeof(float);
    std::vector<float> data(static_cast<std::size_t>(kNx) * kNy * 3);
    for (int j = 0; j < kNy; ++j) {
        for (int i = 0; i < kNx; ++i) {
            const Vec2 v = g_series.generated->GetFrameNode(i, j, k);
            float* node = &data[3 * (static_cast<std::size_t>(j) * kNx + i)];
            node[0] = v.x;
            node[1] = v.y;
            node[2] = 0.0f;
        }
    }
    const char* tail = "\n  </AppendedData>\n</VTKFile>\n";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("cannot create " + path + ": " + std::strerror(errno));
    WriteAll(fd, header, std::strlen(header), path);
    WriteAll(fd, &dataBytes, sizeof dataBytes, path);
    WriteAll(fd, data.data(), dataBytes, path);
    WriteAll(fd, tail, std::strlen(tail), path);
    // Written through, so that dropping the cached pages for a cold pass leaves nothing dirty behind.
    if (fsync(fd) != 0) Die("cannot flush " + path + ": " + std::strerror(errno));
    close(fd);
}

void PrepareSeries() {
    CreateScratch();

    g_series.generated = std::make_unique<CAmiraVectorField2D>();
    double_gyre::Fill(*g_series.generated);
    std::string pvd =
        "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n  <Collection>\n";
    for (int k = 0; k < kFiles; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%02d.vti", k);
        const std::string path = ScratchFile(name);
        WriteFrame(path, k);
        g_series.files.push_back(path);
        g_series.bytes += std::filesystem::file_size(path);
        char line[128];
        std::snprintf(line, sizeof line, "    <DataSet timestep=\"%.17g\" part=\"0\" file=\"%s\"/>\n",
                      kStep * k, name);
        pvd += line;
    }
    pvd += "  </Collection>\n</VTKFile>\n";
    g_series.pvd = ScratchFile("series.pvd");
    const int fd = open(g_series.pvd.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("cannot create " + g_series.pvd);
    WriteAll(fd, pvd.data(), pvd.size(), g_series.pvd);
    close(fd);
}

// The series read back equals the field it was written from, bit for bit.
void CheckSeries() {
    CAmiraVectorField2D field;
    SFlowSource source;
    SFlowReadError error;
    if (!LoadFlowFile(g_series.pvd, {}, &field, &source, &error)) Die(error.reason);
    if (field.Nx() != kNx || field.Ny() != kNy || field.GetFrameCount() != static_cast<unsigned>(kNt))
        Die("the series reads back as another grid");
    if (std::fabs(field.GetTimeExtent() - static_cast<float>(kStep * kNt)) > 1e-4f)
        Die("the series reads back over another time");
    for (int k = 0; k < kNt; ++k) {
        for (int j = 0; j < kNy; ++j) {
            for (int i = 0; i < kNx; ++i) {
                const Vec2 a = field.GetFrameNode(i, j, k), b = g_series.generated->GetFrameNode(i, j, k);
                if (std::memcmp(&a, &b, sizeof a) != 0) Die("the series reads back with other values");
            }
        }
    }
}

void DropCachedPages() {
    for (const std::string& path : g_series.files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Die("cannot open " + path);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// The least a reader must pay: every byte of every file into memory, one file after another.
void ReadBytes(std::vector<unsigned char>& buffer) {
    for (const std::string& path : g_series.files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Die("cannot open " + path);
        ssize_t n;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
}

// The same, into fresh memory for all of them (not zeroed: the reads are its first touch).
void ReadBytesKept() {
    const std::unique_ptr<unsigned char[]> all(new unsigned char[g_series.bytes]);
    unsigned char* to = all.get();
    for (const std::string& path : g_series.files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Die("cannot open " + path);
        ssize_t n;
        while ((n = read(fd, to, std::size_t{1} << 22)) > 0) to += n;
        close(fd);
    }
    benchmark::DoNotOptimize(all.get());
}

double MedianBaselineSeconds(bool cold, bool kept) {
    std::vector<unsigned char> buffer(std::size_t{1} << 22);
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        if (cold) DropCachedPages();
        const auto start = std::chrono::steady_clock::now();
        if (kept) {
            ReadBytesKept();
        } else {
            ReadBytes(buffer);
        }
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

void BM_DiskBytes(benchmark::State& state, bool cold) {
    std::vector<unsigned char> buffer(std::size_t{1} << 22);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropCachedPages();
            state.ResumeTiming();
        }
        ReadBytes(buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_series.bytes));
}

void BM_VtiSeries(benchmark::State& state, bool cold) {
    const double baseline = MedianBaselineSeconds(cold, false);
    const double kept = MedianBaselineSeconds(cold, true);
    double seconds = 0.0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropCachedPages();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        CAmiraVectorField2D field;
        SFlowReadError error;
        if (!LoadFlowFile(g_series.pvd, {}, &field, nullptr, &error)) Die(error.reason);
        benchmark::DoNotOptimize(field.GetFrameNode(kNx - 1, kNy - 1, kNt - 1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_series.bytes));
    state.counters["vs_disk"] = seconds / static_cast<double>(state.iterations()) / baseline;
    state.counters["vs_kept"] = seconds / static_cast<double>(state.iterations()) / kept;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrepareSeries();
    CheckSeries();
    for (const bool cold : {false, true}) {
        const std::string kind = cold ? "/cold" : "/warm";
        benchmark::RegisterBenchmark(("DiskBytes" + kind).c_str(), BM_DiskBytes, cold)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("VtiSeries" + kind).c_str(), BM_VtiSeries, cold)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_series.generated.reset();
    RemoveScratch();
    return 0;
}
