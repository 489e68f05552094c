// Feeds arbitrary bytes to CAmiraReader::Load and, when a file is accepted, reads it the way the
// application does: corner nodes of the first and last frame, samples around the domain, vorticity
// and one short stream line in each direction. The bytes beyond the end of the file in the mapping's
// last page are poisoned, so that a read past the data shows as an AddressSanitizer report instead
// of quietly returning zeros.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "FuzzSupport.h"
#include "AmiraReader.h"
#include "AmiraVectorField2D.h"
#include "ParticleIntegration.h"
#include "ScalarField2D.h"

const char* const kFuzzTarget = "fuzz_amira_reader";

namespace {

// Whole-grid work (vorticity fields, many samples) only for grids this small, so that an input that
// names a huge lattice cannot turn a run into a timeout or an out-of-memory.
constexpr std::uint64_t kMaxFrameNodes = 1u << 16;
constexpr int kStreamLinePoints = 48;

// Poisons the slack between the end of the file and the end of its last mapped page for as long as
// it lives; it must end before the mapping does, or a later mapping at that address would be
// reported.
class TailPoison {
public:
    TailPoison(const CAmiraVectorField2D& field, const CAmiraReader& reader) {
        const unsigned char* base = field.Data() - reader.GetDataOffset();
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = reader.GetFileBytes();
        const std::size_t mapped = (bytes + page - 1) / page * page;
        begin_ = base + bytes;
        size_ = mapped - bytes;
        ASAN_POISON_MEMORY_REGION(begin_, size_);
    }
    TailPoison(const TailPoison&) = delete;
    TailPoison& operator=(const TailPoison&) = delete;
    ~TailPoison() { ASAN_UNPOISON_MEMORY_REGION(begin_, size_); }

private:
    const unsigned char* begin_ = nullptr;
    std::size_t size_ = 0;
};

// Keeps values alive so that the reads are not optimised away.
volatile float g_sink;

void Consume(float v) { g_sink = v; }
void Consume(Vec2 v) {
    g_sink = v.x;
    g_sink = v.y;
}

void CheckAccepted(const CAmiraVectorField2D& field, const CAmiraReader& reader, const std::uint8_t* data,
                   std::size_t size) {
    const int nx = field.Nx(), ny = field.Ny();
    const unsigned nt = field.GetFrameCount();
    Check(nx >= 1 && ny >= 1 && nt >= 1, "accepted a lattice with a count below 1");
    Check(field.LastX() == nx - 1 && field.LastY() == ny - 1 && field.GetLastFrame() == nt - 1,
          "largest indices do not match the counts");
    Check(field.GetCurrentFrame() == 0, "a loaded field does not start at frame 0");
    Check(field.Data() != nullptr && !field.OwnsData(), "a loaded field does not point into the mapping");
    Check(reader.GetFileBytes() == size, "the mapping does not cover the whole file");
    const std::uint64_t needed = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * nt * 8u;
    const std::size_t offset = reader.GetDataOffset();
    Check(offset <= size && needed <= size - offset, "accepted a file whose data section is shorter than its lattice");
    // The data starts 26 bytes after the first data marker in the header.
    const std::string_view header(reinterpret_cast<const char*>(data), std::min(size, CAmiraReader::kHeaderBytes));
    const std::size_t marker = header.find("# Data section follows");
    Check(marker != std::string_view::npos, "accepted a header without a data marker");
    Check(marker + 26 == offset, "the data offset is not 26 bytes after the marker");
    // The mapping starts on a page, and the field reads the file's own data section.
    const auto base = reinterpret_cast<std::uintptr_t>(field.Data() - offset);
    Check(base % static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) == 0, "the data pointer is not at its offset");
    Check(std::memcmp(field.Data(), data + offset, needed) == 0, "the field reads other bytes than the file's data");
    const DomainRect& b = field.GetBoundingBox();
    Check(b.xmin <= b.xmax && b.ymin <= b.ymax, "accepted a bounding box with its minimum above its maximum");
    Check(std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
              std::isfinite(field.GetTimeExtent()),
          "accepted a bounding box that is not finite");
}

// Reads through every path that reaches the mapped data.
void Exercise(CAmiraVectorField2D& field) {
    const int lx = field.LastX(), ly = field.LastY();
    const unsigned last = field.GetLastFrame();
    const int lk = static_cast<int>(last);
    for (int k : {0, lk}) {
        Consume(field.GetFrameNode(0, 0, k));
        Consume(field.GetFrameNode(lx, 0, k));
        Consume(field.GetFrameNode(0, ly, k));
        Consume(field.GetFrameNode(lx, ly, k));
    }

    const DomainRect b = field.GetBoundingBox();
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    // Corners, the centre, points just outside each side and a non-finite one.
    const float fractions[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f};
    std::vector<Vec2> points;
    for (float fx : fractions) {
        for (float fy : fractions) points.push_back({b.xmin + fx * w, b.ymin + fy * h});
    }
    points.push_back({b.xmin + 0.5f * w, __builtin_nanf("")});

    const std::uint64_t frameNodes = static_cast<std::uint64_t>(field.Nx()) * static_cast<std::uint64_t>(field.Ny());
    const bool small = frameNodes <= kMaxFrameNodes;
    for (unsigned frame : {0u, last}) {
        Check(field.SetCurrentFrame(frame), "a frame below the frame count was refused");
        for (const Vec2& p : points) {
            Consume(field.GetVector(p.x, p.y));
            Consume(field.GetVorticity(p.x, p.y));
            Consume(field.GetJacobian(p.x, p.y).dudx());
            Consume(static_cast<float>(field.ClassifyCriticalPoint(p)));
        }
        if (small) {
            const auto whole = field.GetFrameVorticityField(false, -1.0f);
            Check(whole != nullptr, "no vorticity field for the current frame");
            Check(whole->Nx() == field.Nx() && whole->Ny() == field.Ny(), "vorticity field of the wrong size");
            if (whole->Count() > 0) Consume(whole->Values()[whole->Count() - 1]);
            const DomainRect inner{b.xmin + 0.25f * w, b.ymin + 0.25f * h, b.xmin + 0.75f * w, b.ymin + 0.75f * h};
            const auto part = field.GetFrameVorticityFieldInRect(inner, true, static_cast<float>(frame));
            Check(part != nullptr, "no vorticity field for a frame below the frame count");
            if (part->Count() > 0) Consume(part->Values()[0]);
        }
    }
    Check(!field.SetCurrentFrame(field.GetFrameCount()), "a frame at the frame count was accepted");
    Check(field.GetFrameVorticityField(false, static_cast<float>(field.GetFrameCount())) == nullptr,
          "a vorticity field for a frame beyond the last");

    Check(field.SetCurrentFrame(0), "frame 0 was refused");
    std::vector<Vec2> line;
    const Vec3 seed{b.xmin + 0.5f * w, b.ymin + 0.5f * h, 0.0f};
    for (bool forward : {true, false}) {
        IntegrateLine(field, seed, kStreamLinePoints, 0.5f, forward, line, b);
        Check(!line.empty() && line.size() <= static_cast<std::size_t>(kStreamLinePoints),
              "a stream line of the wrong length");
    }
    // A particle moving through time walks the time axis as well.
    IntegrateStreakLine(field, {seed.x, seed.y, 1.0f}, 8, 0.5f, line);
    Check(!line.empty(), "an empty streak line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    input.Write(data, size);

    // Any descriptor the reader opens for this input must be closed by the time the field is gone.
    const int readerFd = NextDescriptor(input.fd);
    int reloadFd = readerFd;
    {
        CAmiraVectorField2D field;
        CAmiraReader& reader = field.GetReader();
        if (!reader.Load(input.path.c_str(), &field)) {
            Check(!reader.GetError().empty(), "a refused file gave no reason");
            Check(field.Data() == nullptr && field.GetFrameCount() == 0, "a refused file changed the field");
        } else {
            Check(reader.GetError().empty(), "an accepted file left an error");
            CheckAccepted(field, reader, data, size);
            const int nx = field.Nx(), ny = field.Ny();
            const unsigned nt = field.GetFrameCount();
            {
                TailPoison poison(field, reader);
                Exercise(field);
                // A failed load must leave the field reading the mapping it had.
                Check(!reader.Load((input.path + "/missing").c_str(), &field), "a path below a file was opened");
                Check(reader.GetFileBytes() == size, "a failed load dropped the mapping");
                Exercise(field);
            }
            // Loading again replaces the mapping with an equal one.
            reloadFd = NextDescriptor(input.fd);
            Check(reader.Load(input.path.c_str(), &field), "an accepted file was refused the second time");
            Check(field.Nx() == nx && field.Ny() == ny && field.GetFrameCount() == nt,
                  "a second load gave another lattice");
            TailPoison poison(field, reader);
            Consume(field.GetFrameNode(field.LastX(), field.LastY(), static_cast<int>(field.GetLastFrame())));
        }
    }
    for (int fd : {readerFd, reloadFd}) {
        errno = 0;
        Check(fcntl(fd, F_GETFD) == -1 && errno == EBADF, "the reader left its file open");
    }
    return 0;
}
