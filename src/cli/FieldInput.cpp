#include "FieldInput.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AmiraReader.h"
#include "Arguments.h"
#include "CliError.h"
#include "Json.h"

void LoadField(const std::string& path, CAmiraVectorField2D& field) {
    if (!field.GetReader().Load(path.c_str(), &field)) throw Refused(field.GetReader().GetError());
}

std::string DescribeDomain(const DomainRect& box) {
    return "[" + FormatFloat(box.xmin) + ", " + FormatFloat(box.xmax) + "] x [" + FormatFloat(box.ymin) +
           ", " + FormatFloat(box.ymax) + "]";
}

namespace {

std::function<void()> beforeDamageCheck;

// Closes a descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string ReadInputFile(const std::string& path) {
    // stat first, so that a FIFO is never opened (an open for reading would wait for a writer).
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw Refused("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw Refused(Quoted(path) + " is not a regular file");
    // Non-blocking and checked again once open, in case the name was replaced in between.
    const FileDescriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int fd = file.fd;
    if (fd < 0) throw Refused("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    if (fstat(fd, &st) != 0) throw Refused("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw Refused(Quoted(path) + " is not a regular file");
    std::string bytes;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Refused("cannot read " + Quoted(path) + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

void RequireUndamaged(const CAmiraVectorField2D& field, const std::string& path) {
    if (beforeDamageCheck) beforeDamageCheck();
    if (field.IsDamaged()) throw CCliError(CLI_EXIT_FAILURE, Quoted(path) + " changed on disk while it was read");
}

void PrintImportWarnings(const std::string& path, const std::vector<std::string>& warnings, std::ostream& err) {
    for (const std::string& w : warnings) err << "kelvane-cli: warning: " << Quoted(path) << ": " << w << '\n';
}

void SetBeforeDamageCheckForTesting(std::function<void()> hook) { beforeDamageCheck = std::move(hook); }

namespace {

// How far beyond an edge a point may lie by rounding: a few units in the last place of the largest
// coordinate magnitude along that axis.
float EdgeTolerance(float lo, float hi) {
    return 4.0f * FLT_EPSILON * std::max({std::fabs(lo), std::fabs(hi), hi - lo});
}

bool Within(float v, float lo, float hi) {
    const float tolerance = EdgeTolerance(lo, hi);
    return v >= lo - tolerance && v <= hi + tolerance;
}

}  // namespace

bool InsideDomain(const DomainRect& box, Vec2 p) {
    return Within(p.x, box.xmin, box.xmax) && Within(p.y, box.ymin, box.ymax);
}

Vec2 RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what) {
    const DomainRect& box = field.GetBoundingBox();
    if (!InsideDomain(box, p)) {
        throw Refused(what + " " + FormatFloat(p.x) + "," + FormatFloat(p.y) + " lies outside the field's domain " +
                      DescribeDomain(box));
    }
    return {std::clamp(p.x, box.xmin, box.xmax), std::clamp(p.y, box.ymin, box.ymax)};
}

std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field) {
    const DomainRect& b = field.GetBoundingBox();
    return "{\"file\": " + JsonString(path) + ", \"nx\": " + JsonInteger(field.Nx()) +
           ", \"ny\": " + JsonInteger(field.Ny()) + ", \"nt\": " + JsonInteger(field.GetFrameCount()) +
           ", \"bbox\": [" + JsonNumber(b.xmin) + ", " + JsonNumber(b.xmax) + ", " + JsonNumber(b.ymin) +
           ", " + JsonNumber(b.ymax) + "], \"timeExtent\": " + JsonNumber(field.GetTimeExtent()) +
           ", \"bytes\": " + JsonInteger(static_cast<std::int64_t>(field.GetReader().GetFileBytes())) +
           ", \"nonFiniteNodes\": " + JsonInteger(static_cast<std::int64_t>(CountNonFiniteNodes(field))) + "}";
}
