// Feeds arbitrary bytes to the VTK readers through LoadFlowFile, as a file named input.vti in a
// private folder (the content decides between the XML and the legacy reader; inputs the other
// readers take, AmiraMesh and NetCDF, are left to their own targets; a collection in it
// may name frame.vti and other.vti beside it, two small images of different grids, or itself), and
// checks what comes back: a refusal with a reason that names the file, or a field of at least
// 2 x 2 nodes over a finite box whose every node is finite (values that are not become zero), the
// same verdict and the same bits when the file is read again, and no descriptor left open.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "AmiraVectorField2D.h"
#include "FlowFile.h"

const char* const kFuzzTarget = "fuzz_vtk_reader";

namespace {

void WriteFile(const std::string& path, const void* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0, "cannot create a file in the private folder");
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        Check(n > 0, "cannot write a file in the private folder");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// A small image of nx x 2 nodes in ascii, for collections to name.
std::string SmallImage(int nx) {
    std::string values;
    for (int n = 0; n < 2 * nx; ++n) values += std::to_string(n % 5) + " " + std::to_string(-n) + " ";
    return "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"0.1\" "
           "byte_order=\"LittleEndian\">\n"
           "<ImageData WholeExtent=\"0 " +
           std::to_string(nx - 1) +
           " 0 1 0 0\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n"
           "<Piece Extent=\"0 " +
           std::to_string(nx - 1) +
           " 0 1 0 0\"><PointData>\n"
           "<DataArray type=\"Float32\" Name=\"velocity\" NumberOfComponents=\"2\" format=\"ascii\">" +
           values + "</DataArray>\n</PointData></Piece></ImageData></VTKFile>\n";
}

struct Folder {
    std::string dir;
    std::string input;

    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-vtk-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr, "cannot create a private folder");
        dir = pattern;
        input = dir + "/input.vti";
        const std::string frame = SmallImage(3), other = SmallImage(4);
        WriteFile(dir + "/frame.vti", frame.data(), frame.size());
        WriteFile(dir + "/other.vti", other.data(), other.size());
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// The descriptor number the next open() will get (the lowest free one).
int NextDescriptor() {
    const int probe = dup(0);
    Check(probe >= 0, "dup failed");
    close(probe);
    return probe;
}

volatile float g_sink;

void CheckAccepted(const CAmiraVectorField2D& field, const SFlowSource& source) {
    const int nx = field.Nx(), ny = field.Ny();
    const unsigned nt = field.GetFrameCount();
    Check(nx >= 2 && ny >= 2 && nt >= 1, "accepted a grid below 2 x 2 nodes or without a frame");
    const DomainRect& b = field.GetBoundingBox();
    Check(std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
              b.xmax > b.xmin && b.ymax > b.ymin,
          "accepted a box that is not finite and positive");
    Check(std::isfinite(field.GetTimeExtent()) && field.GetTimeExtent() > 0.0f,
          "accepted a time extent below 0");
    Check(source.format == "VTK image data" || source.format == "VTK collection" ||
              source.format == "VTK legacy structured points",
          "accepted with another format's name");
    const std::uint64_t nodes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * nt;
    Check(source.missingNodes <= nodes, "more missing nodes than nodes");
    std::uint64_t zero = 0;
    for (unsigned k = 0; k < nt; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                const Vec2 v = field.GetFrameNode(i, j, static_cast<int>(k));
                Check(std::isfinite(v.x) && std::isfinite(v.y), "a node that is not finite");
                zero += v.x == 0.0f && v.y == 0.0f ? 1 : 0;
            }
        }
    }
    Check(source.missingNodes <= zero, "a missing node that is not zero");
    const Vec2 centre = field.GetVector(0.5f * (b.xmin + b.xmax), 0.5f * (b.ymin + b.ymax));
    g_sink = centre.x + centre.y + field.GetVorticity(b.xmin, b.ymax);
}

bool SameFields(const CAmiraVectorField2D& a, const CAmiraVectorField2D& b) {
    if (a.Nx() != b.Nx() || a.Ny() != b.Ny() || a.GetFrameCount() != b.GetFrameCount()) return false;
    for (unsigned k = 0; k < a.GetFrameCount(); ++k) {
        for (int j = 0; j < a.Ny(); ++j) {
            for (int i = 0; i < a.Nx(); ++i) {
                const Vec2 p = a.GetFrameNode(i, j, static_cast<int>(k)),
                           q = b.GetFrameNode(i, j, static_cast<int>(k));
                if (std::memcmp(&p, &q, sizeof p) != 0) return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    WriteFile(folder.input, data, size);
    const EFlowFormat format = DetectFlowFormat(folder.input);
    if (format != EFlowFormat::VTK_XML && format != EFlowFormat::VTK_LEGACY) return 0;
    const int next = NextDescriptor();

    CAmiraVectorField2D field;
    SFlowSource source;
    SFlowReadError error;
    const bool ok = LoadFlowFile(folder.input, {}, &field, &source, &error);
    Check(NextDescriptor() == next, "the reader left a file open");
    if (!ok) {
        Check(error.kind == EFlowReadFailure::REFUSED, "a refusal of another kind");
        Check(error.reason.rfind("cannot read \"", 0) == 0, "a reason that does not start with the file");
        Check(error.reason.find("\"" + folder.dir + "/") != std::string::npos, "a reason that names no file");
    } else {
        Check(error.kind == EFlowReadFailure::NONE && error.reason.empty(), "an accepted file left a reason");
        CheckAccepted(field, source);
    }

    CAmiraVectorField2D again;
    SFlowSource againSource;
    SFlowReadError againError;
    const bool againOk = LoadFlowFile(folder.input, {}, &again, &againSource, &againError);
    Check(againOk == ok, "a second reading gave another verdict");
    Check(againError.reason == error.reason, "a second reading gave another reason");
    if (ok) {
        Check(SameFields(field, again), "a second reading gave other values");
        Check(againSource.missingNodes == source.missingNodes && againSource.uName == source.uName,
              "a second reading described the file otherwise");
    }
    return 0;
}
