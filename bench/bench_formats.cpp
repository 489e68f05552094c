// Converting flow files of other formats against reading their bytes: the double gyre (1024 x 512
// nodes, 50 frames; see DoubleGyre.h) written once with the NetCDF C API as double u and v over
// (time, y, x), as a classic 64-bit offset file and as an uncompressed netCDF-4 file, into a
// private folder under /tmp that goes when the program ends (also on SIGINT / SIGTERM).
//
// ReadBytes reads the file with plain read() calls into one buffer, from the page cache (the
// fastest the bytes can come); ReadBytesFromDisk reads it the same way with O_DIRECT, past the
// page cache, from the disk itself. LoadFlowFile converts it into a field in memory as the
// application opens it (from the page cache). `x_read` and `x_disk` are the conversion's time
// over the fastest of five plain reads of each kind (the target is within 3).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netcdf.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchScratch.h"
#include "DoubleGyre.h"
#include "FlowFile.h"

const char* const kBenchName = "bench_formats";

namespace {

using double_gyre::kNt;
using double_gyre::kNx;
using double_gyre::kNy;

// The two NetCDF files, in the scratch folder.
std::string g_files[2];

void Nc(int rc, const char* what) {
    if (rc != NC_NOERR) Die(std::string(what) + ": " + nc_strerror(rc));
}

// The double gyre as NetCDF doubles, written frame by frame as a model writes its output.
void WriteNetCdf(const CAmiraVectorField2D& gyre, const char* path, int mode) {
    int nc = -1, dims[3], time = -1, y = -1, x = -1, u = -1, v = -1;
    Nc(nc_create(path, NC_CLOBBER | mode, &nc), "nc_create");
    Nc(nc_def_dim(nc, "time", NC_UNLIMITED, &dims[0]), "nc_def_dim");
    Nc(nc_def_dim(nc, "y", kNy, &dims[1]), "nc_def_dim");
    Nc(nc_def_dim(nc, "x", kNx, &dims[2]), "nc_def_dim");
    Nc(nc_def_var(nc, "time", NC_DOUBLE, 1, &dims[0], &time), "nc_def_var");
    Nc(nc_def_var(nc, "y", NC_DOUBLE, 1, &dims[1], &y), "nc_def_var");
    Nc(nc_def_var(nc, "x", NC_DOUBLE, 1, &dims[2], &x), "nc_def_var");
    Nc(nc_def_var(nc, "u", NC_DOUBLE, 3, dims, &u), "nc_def_var");
    Nc(nc_def_var(nc, "v", NC_DOUBLE, 3, dims, &v), "nc_def_var");
    Nc(nc_enddef(nc), "nc_enddef");
    const DomainRect& box = gyre.GetBoundingBox();
    std::vector<double> values(static_cast<std::size_t>(kNx));
    for (int i = 0; i < kNx; ++i) values[static_cast<std::size_t>(i)] = box.xmin + static_cast<double>(box.xmax - box.xmin) * i / (kNx - 1.0);
    Nc(nc_put_var_double(nc, x, values.data()), "nc_put_var");
    values.resize(static_cast<std::size_t>(kNy));
    for (int j = 0; j < kNy; ++j) values[static_cast<std::size_t>(j)] = box.ymin + static_cast<double>(box.ymax - box.ymin) * j / (kNy - 1.0);
    Nc(nc_put_var_double(nc, y, values.data()), "nc_put_var");
    std::vector<double> us(static_cast<std::size_t>(kNx) * kNy), vs(us.size());
    for (int k = 0; k < kNt; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        const double t = static_cast<double>(gyre.GetTimeExtent()) * k / kNt;
        Nc(nc_put_var1_double(nc, time, &at, &t), "nc_put_var1");
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) {
                const Vec2 n = gyre.GetFrameNode(i, j, k);
                us[static_cast<std::size_t>(j) * kNx + i] = n.x;
                vs[static_cast<std::size_t>(j) * kNx + i] = n.y;
            }
        const std::size_t start[3] = {at, 0, 0}, count[3] = {1, kNy, kNx};
        Nc(nc_put_vara_double(nc, u, start, count, us.data()), "nc_put_vara");
        Nc(nc_put_vara_double(nc, v, start, count, vs.data()), "nc_put_vara");
    }
    Nc(nc_close(nc), "nc_close");
}

void Prepare() {
    CreateScratch();
    g_files[0] = ScratchFile("gyre-64bit-offset.nc");
    g_files[1] = ScratchFile("gyre-netcdf4.nc");
    CAmiraVectorField2D gyre;
    double_gyre::Fill(gyre);
    WriteNetCdf(gyre, g_files[0].c_str(), NC_64BIT_OFFSET);
    WriteNetCdf(gyre, g_files[1].c_str(), NC_NETCDF4);
}

// An 8 MiB buffer aligned as O_DIRECT needs.
struct ReadBuffer {
    char* data = nullptr;
    std::size_t size = 8u << 20;
    ReadBuffer() {
        if (posix_memalign(reinterpret_cast<void**>(&data), 4096, size) != 0) Die("no memory for the read buffer");
    }
    ~ReadBuffer() { free(data); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
};

// Seconds for one plain read of the whole file; negative when O_DIRECT is not to be had there.
double ReadSeconds(const char* path, ReadBuffer& buffer, bool direct, std::size_t* bytes) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path, O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0));
    if (fd < 0 && direct) return -1.0;
    if (fd < 0) Die(std::string("cannot open ") + path);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data, buffer.size);
        if (n < 0 && direct) {
            close(fd);
            return -1.0;
        }
        if (n < 0) Die(std::string("cannot read ") + path);
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data);
    *bytes = total;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few plain reads, which the conversion is measured against.
double BestReadSeconds(const char* path, bool direct) {
    ReadBuffer buffer;
    std::size_t bytes = 0;
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        const double s = ReadSeconds(path, buffer, direct, &bytes);
        if (s < 0.0) return s;
        best = std::min(best, s);
    }
    return best;
}

const char* Label(std::int64_t file) { return file == 0 ? "64-bit offset" : "netCDF-4"; }

void ReadBytes(benchmark::State& state, bool direct) {
    const char* path = g_files[state.range(0)].c_str();
    ReadBuffer buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (ReadSeconds(path, buffer, direct, &bytes) < 0.0) {
            state.SkipWithError("O_DIRECT reads are not possible in this folder");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(Label(state.range(0)));
}

void BM_ReadBytes(benchmark::State& state) { ReadBytes(state, false); }
void BM_ReadBytesFromDisk(benchmark::State& state) { ReadBytes(state, true); }

void BM_LoadFlowFile(benchmark::State& state) {
    const char* path = g_files[state.range(0)].c_str();
    const double readSeconds = BestReadSeconds(path, false);
    const double diskSeconds = BestReadSeconds(path, true);
    std::size_t bytes = 0;
    {
        ReadBuffer buffer;
        ReadSeconds(path, buffer, false, &bytes);
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CAmiraVectorField2D field;
        SFlowSource source;
        SFlowReadError error;
        if (!LoadFlowFile(path, {}, &field, &source, &error)) Die(error.reason);
        if (field.Nx() != kNx || field.Ny() != kNy || field.GetFrameCount() != static_cast<unsigned>(kNt))
            Die("the converted field has another lattice");
        benchmark::DoNotOptimize(field.GetFrameNode(kNx - 1, kNy - 1, kNt - 1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perLoad = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["x_read"] = perLoad / readSeconds;
    if (diskSeconds > 0.0) state.counters["x_disk"] = perLoad / diskSeconds;
    state.SetLabel(Label(state.range(0)));
}

BENCHMARK(BM_ReadBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBytesFromDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFlowFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
