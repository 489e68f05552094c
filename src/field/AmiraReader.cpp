#include "AmiraReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "AmiraVectorField2D.h"

namespace {

constexpr std::string_view kMagic = "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1";
constexpr std::string_view kLattice = "define Lattice";
constexpr std::string_view kBoundingBox = "BoundingBox";
constexpr std::string_view kUniform = "CoordType \"uniform\"";
constexpr std::string_view kOneComponent = "Lattice { float Data }";
constexpr std::string_view kComponents = "Lattice { float[";
constexpr std::string_view kDataMarker = "# Data section follows";

// The header as text: the bytes actually read, searched up to their end and no further.
struct Header {
    std::string_view bytes;
    // A NUL-terminated copy for the number conversions, which stop at the terminator.
    const char* text;

    // Offset just after the keyword, or npos.
    std::size_t After(std::string_view keyword) const {
        const std::size_t at = bytes.find(keyword);
        return at == std::string_view::npos ? at : at + keyword.size();
    }
    bool Has(std::string_view keyword) const { return bytes.find(keyword) != std::string_view::npos; }

    // Values of a keyword are scanned directly after it; for an absent keyword the scan starts at
    // the first byte, which in a valid header is the '#' of the magic line, so defaults remain.
    const char* ValuesOf(std::string_view keyword) const {
        const std::size_t at = After(keyword);
        return text + (at == std::string_view::npos ? 0 : at);
    }
};

// Scans up to `count` integers the way "%d %d %d" does; the ones that do not convert keep their value.
void ScanInts(const char* p, int* out, int count) {
    for (int n = 0; n < count; ++n) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p) return;
        // Out-of-range numbers are pinned, so that they fail the checks instead of wrapping.
        if (errno == ERANGE || v > 0x7fffffffL || v < -0x7fffffffL - 1) {
            out[n] = v > 0 ? 0x7fffffff : -0x7fffffff - 1;
        } else {
            out[n] = static_cast<int>(v);
        }
        p = end;
    }
}

void ScanFloats(const char* p, float* out, int count) {
    for (int n = 0; n < count; ++n) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) return;
        out[n] = v;
        p = end;
    }
}

std::string Quote(const char* path) { return std::string("\"") + path + "\""; }

}  // namespace

CAmiraReader::~CAmiraReader() { Release(); }

void CAmiraReader::Release() {
    guard_.Unregister();
    if (view_ != nullptr) munmap(view_, mappedBytes_);
    if (fd_ >= 0) close(fd_);
    view_ = nullptr;
    fd_ = -1;
    mappedBytes_ = 0;
    dataOffset_ = 0;
}

bool CAmiraReader::IsDamaged() const {
    if (view_ == nullptr) return false;
    if (guard_.IsDamaged()) return true;
    struct stat st {};
    return fstat(fd_, &st) == 0 && static_cast<std::size_t>(st.st_size) < mappedBytes_;
}

bool CAmiraReader::Fail(int fd, std::string reason) {
    if (fd >= 0) close(fd);
    error_ = std::move(reason);
    return false;
}

bool CAmiraReader::Load(const char* path, CAmiraVectorField2D* field) {
    // A previous mapping is released only once the new file is in place, so that a failed load
    // leaves the field reading valid memory.
    error_.clear();

    // Non-blocking, so that a FIFO or a device named by mistake cannot hang the open.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(-1, "cannot open " + Quote(path) + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) return Fail(fd, "cannot read " + Quote(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(fd, Quote(path) + " is not a regular file");
    const std::size_t fileBytes = static_cast<std::size_t>(st.st_size);

    char buffer[kHeaderBytes + 1];
    std::size_t got = 0;
    while (got < kHeaderBytes) {
        const ssize_t n = pread(fd, buffer + got, kHeaderBytes - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(fd, "cannot read " + Quote(path) + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    buffer[got] = '\0';
    const Header header{std::string_view(buffer, got), buffer};

    if (!header.Has(kMagic)) {
        return Fail(fd, Quote(path) + " is not a binary little-endian AmiraMesh 2.1 file: \"" +
                            std::string(kMagic) + "\" is missing from its first 2048 bytes");
    }

    int lattice[3] = {0, 0, 0};
    ScanInts(header.ValuesOf(kLattice), lattice, 3);
    float bbox[6] = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    ScanFloats(header.ValuesOf(kBoundingBox), bbox, 6);
    const bool uniform = header.Has(kUniform);
    int components = 0;
    if (header.Has(kOneComponent)) {
        components = 1;
    } else {
        ScanInts(header.ValuesOf(kComponents), &components, 1);
    }

    const int nx = lattice[0], ny = lattice[1], nt = lattice[2];
    // A single node across leaves no cell to interpolate in: every grid conversion divides by nx - 1.
    if (nx < 2 || ny < 2 || nt < 1) {
        char why[200];
        std::snprintf(why, sizeof why,
                      ": the lattice is %d x %d nodes over %d time steps; a flow field needs at least 2 x 2 nodes "
                      "and 1 time step",
                      nx, ny, nt);
        return Fail(fd, "cannot read " + Quote(path) + why);
    }
    if (!(bbox[0] <= bbox[1]) || !(bbox[2] <= bbox[3]) || !(bbox[4] <= bbox[5])) {
        return Fail(fd, "cannot read " + Quote(path) +
                            ": its BoundingBox is missing or has a minimum above its maximum");
    }
    for (float v : bbox) {
        if (!std::isfinite(v)) {
            return Fail(fd, "cannot read " + Quote(path) + ": its BoundingBox holds a value that is not finite");
        }
    }
    // Width and height divide every domain-to-grid conversion, so both must be above 0 and finite.
    const float width = bbox[1] - bbox[0], height = bbox[3] - bbox[2];
    if (!(width > 0.0f) || !(height > 0.0f)) {
        char why[200];
        std::snprintf(why, sizeof why, ": its BoundingBox is %g wide and %g high; a flow field needs both above 0",
                      static_cast<double>(width), static_cast<double>(height));
        return Fail(fd, "cannot read " + Quote(path) + why);
    }
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return Fail(fd, "cannot read " + Quote(path) +
                            ": its BoundingBox is wider or higher than a float can hold");
    }
    if (!uniform) {
        return Fail(fd, "cannot read " + Quote(path) + ": only uniform lattices (CoordType \"uniform\") are read");
    }
    if (components < 1) {
        return Fail(fd, "cannot read " + Quote(path) + ": the lattice declares no float data");
    }
    if (components != 2) {
        return Fail(fd, "cannot read " + Quote(path) + ": its data has " + std::to_string(components) +
                            (components == 1 ? " component" : " components") +
                            " per node; a flow field needs 2 (float[2])");
    }

    const std::size_t marker = header.bytes.find(kDataMarker);
    if (marker == std::string_view::npos) {
        return Fail(fd, "cannot read " + Quote(path) + ": \"" + std::string(kDataMarker) +
                            "\" is missing from its first 2048 bytes");
    }
    const std::size_t dataOffset = marker + kDataMarkerToData;
    // 8 bytes a node, compared by division so that no product of three 31-bit counts can overflow.
    const std::size_t held = fileBytes > dataOffset ? fileBytes - dataOffset : 0;
    const std::uint64_t nodes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    const bool fits = nodes <= held / 8 && static_cast<std::uint64_t>(nt) <= held / (nodes * 8);
    if (!fits) {
        const double needed = static_cast<double>(nodes) * 8.0 * nt;
        char why[200];
        std::snprintf(why, sizeof why, ": its data section holds %zu bytes, the header (%d x %d x %d float[2]) needs %.0f",
                      held, nx, ny, nt, needed);
        return Fail(fd, "cannot read " + Quote(path) + why);
    }

    void* view = mmap(nullptr, fileBytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        const int code = errno;
        char report[256];
        std::snprintf(report, sizeof report, "%s failed with error %d: %s", "Read Amira File", code,
                      std::strerror(code));
        return Fail(fd, report);
    }

    Release();
    fd_ = fd;
    view_ = view;
    mappedBytes_ = fileBytes;
    dataOffset_ = dataOffset;
    guard_.Register(view, fileBytes);
    field->AttachFrames(nx, ny, nt, DomainRect{bbox[0], bbox[2], bbox[1], bbox[3]}, bbox[5],
                        static_cast<const unsigned char*>(view) + dataOffset);
    return true;
}
