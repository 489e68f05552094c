// Feeds arbitrary bytes that start as a classic-format NetCDF file (CDF-1, CDF-2 or CDF-5) to
// LoadFlowFile, the way a user's file reaches it. Files that start as netCDF-4 are skipped: the HDF5
// library reads those, and it is not ours to harden. An accepted file must give a field every
// part of the application can use (at least 2 x 2 nodes, a finite box and time, finite velocities
// everywhere); a refused one a reason that names the file. Where the reader asks for a choice,
// the first two candidates are chosen and the file read again, at the first and the last level.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "FlowFile.h"
#include "NetCdfClassicHeader.h"
#include "ParticleIntegration.h"

const char* const kFuzzTarget = "fuzz_netcdf_reader";

namespace {

// Whole-field checks only for fields this small, so that an input cannot make a run a timeout.
constexpr std::uint64_t kMaxCheckedValues = 1u << 20;

volatile float g_sink;

void CheckAccepted(const CAmiraVectorField2D& field, const SFlowSource& source, const SFlowOptions& options) {
    const int nx = field.Nx(), ny = field.Ny();
    const unsigned nt = field.GetFrameCount();
    Check(nx >= 2 && ny >= 2 && nt >= 1, "accepted a field below 2 x 2 nodes or without a frame");
    const DomainRect& b = field.GetBoundingBox();
    Check(std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
              b.xmin < b.xmax && b.ymin < b.ymax,
          "accepted a box that is not finite and positive");
    Check(std::isfinite(field.GetTimeExtent()) && field.GetTimeExtent() > 0.0f, "accepted a time extent that is not finite");
    Check(source.format.rfind("NetCDF", 0) == 0, "an accepted file names no NetCDF format");
    Check(!source.uName.empty() && !source.vName.empty(), "an accepted file names no velocity variables");
    if (!options.u.empty()) Check(source.uName == options.u && source.vName == options.v, "the chosen variables were not used");
    Check(source.level >= -1, "a level below -1");
    Check(!source.units.empty(), "an accepted file says nothing about its units");
    const std::uint64_t values = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * nt;
    Check(source.missingNodes <= values, "more missing nodes than nodes");
    if (values > kMaxCheckedValues) return;
    std::uint64_t zero = 0;
    for (unsigned k = 0; k < nt; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const Vec2 v = field.GetFrameNode(i, j, static_cast<int>(k));
                Check(std::isfinite(v.x) && std::isfinite(v.y), "a velocity that is not finite");
                zero += v.x == 0.0f && v.y == 0.0f ? 1u : 0u;
            }
    Check(source.missingNodes <= zero, "a missing node that is not zero velocity");
    std::vector<Vec2> line;
    IntegrateStreakLine(field, {0.5f * (b.xmin + b.xmax), 0.5f * (b.ymin + b.ymax), 0.0f}, 8, 0.5f, line);
    Check(!line.empty(), "an empty streak line");
    g_sink = line.back().x;
}

// Loads the input with `options`; returns the failure for a further choice.
SFlowReadError LoadOnce(const InputFile& input, const SFlowOptions& options) {
    CAmiraVectorField2D field;
    SFlowSource source;
    SFlowReadError error;
    if (LoadFlowFile(input.path, options, &field, &source, &error)) {
        Check(error.kind == EFlowReadFailure::NONE && error.reason.empty(), "an accepted file left a failure");
        CheckAccepted(field, source, options);
        return error;
    }
    Check(field.GetFrameCount() == 0, "a refused file filled the field");
    Check(error.kind != EFlowReadFailure::NONE, "a refused file gave no kind of failure");
    Check(error.reason.find("\"" + input.path + "\"") != std::string::npos, "a reason that does not name the file");
    if (error.kind == EFlowReadFailure::NEEDS_CHOICE) {
        Check(options.u.empty(), "a choice asked for again after one was given");
        Check(error.candidates.size() >= 2, "a choice among fewer than 2 candidates");
        Check(error.levels >= 0, "a choice with a negative number of levels");
    }
    return error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!IsClassicNetCdf(data, size)) return 0;
    static InputFile input;
    input.Write(data, size);

    // Every descriptor opened for the input must be closed by the time the reads are done.
    const int next = NextDescriptor(input.fd);
    const SFlowReadError first = LoadOnce(input, {});
    if (first.kind == EFlowReadFailure::NEEDS_CHOICE) {
        SFlowOptions options;
        options.u = first.candidates[0];
        options.v = first.candidates[1];
        LoadOnce(input, options);
        if (first.levels > 1) {
            options.level = first.levels - 1;
            LoadOnce(input, options);
        }
    }
    errno = 0;
    Check(fcntl(next, F_GETFD) == -1 && errno == EBADF, "the reader left a file open");
    return 0;
}
