#include "FieldBuilder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "AmiraExport.h"
#include "AmiraReader.h"

namespace {

std::atomic<std::size_t> memoryBudgetForTesting{0};

std::size_t MemoryBudget() {
    if (const std::size_t b = memoryBudgetForTesting.load(); b != 0) return b;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return std::size_t{1} << 30;
    return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageBytes);
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace

void CFieldBuilder::SetMemoryBudgetForTesting(std::size_t bytes) { memoryBudgetForTesting = bytes; }

CFieldBuilder::~CFieldBuilder() { Discard(); }

void CFieldBuilder::Discard() {
    if (mapped_ != nullptr) munmap(mapped_, mappedBytes_);
    mapped_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool CFieldBuilder::Begin(int nx, int ny, int nt, const DomainRect& box, float timeExtent, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        Discard();
        return false;
    };
    Discard();
    if (nx < 2 || ny < 2) return fail("the grid has fewer than 2 x 2 nodes");
    if (nt < 1) return fail("the data holds no time step");
    if (!(std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.ymin) &&
          std::isfinite(box.ymax) && box.xmax > box.xmin && box.ymax > box.ymin))
        return fail("the grid's coordinates do not span a finite domain");
    if (!(std::isfinite(timeExtent) && timeExtent > 0.0f)) return fail("the time steps do not span a finite time");
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    if (nodes > kMax / 8 / static_cast<std::size_t>(nt)) return fail("the grid is too large to hold");
    const std::size_t bytes = nodes * static_cast<std::size_t>(nt) * 8;
    nx_ = nx;
    ny_ = ny;
    nt_ = nt;
    box_ = box;
    timeExtent_ = timeExtent;
    if (bytes <= MemoryBudget()) {
        try {
            field_->CreateInMemory(nx, ny, nt, box, timeExtent);
        } catch (const std::bad_alloc&) {
            return fail("there is not enough memory for the converted data");
        }
        return true;
    }
    // Too large for memory: an AmiraMesh file of our own, mapped, which the field's reader maps
    // again at Finish. It is unlinked once mapped, so nothing is left behind however we end.
    tempPath_ = TemporaryFolder() + "/kelvane-field-XXXXXX";
    fd_ = mkstemp(tempPath_.data());
    if (fd_ < 0) {
        const std::string why = std::strerror(errno);
        tempPath_.clear();
        return fail("cannot create a temporary file in " + TemporaryFolder() + ": " + why);
    }
    std::string header = FormatAmiraMeshHeader(nx, ny, nt, box, 0.0f, timeExtent);
    // Blank lines before the data marker put the data on an 8-byte boundary: Frame() hands out
    // float pointers into the mapping, which must be aligned for a float.
    header.insert(header.find("# Data section follows"), (8 - header.size() % 8) % 8, '\n');
    dataOffset_ = header.size();
    mappedBytes_ = dataOffset_ + bytes;
    // Reserved up front: a disk that fills up later would end the program with SIGBUS while the
    // frames are written through the mapping.
    if (const int rc = posix_fallocate(fd_, 0, static_cast<off_t>(mappedBytes_)); rc != 0)
        return fail("no room for the converted data in " + TemporaryFolder() + ": " + std::strerror(rc));
    void* view = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return fail(std::string("cannot map the temporary file: ") + std::strerror(errno));
    mapped_ = static_cast<unsigned char*>(view);
    std::memcpy(mapped_, header.data(), header.size());
    // posix_fallocate's blocks read as zeros, so every frame starts at zero velocity.
    return true;
}

float* CFieldBuilder::Frame(int k) {
    if (k < 0 || k >= nt_) return nullptr;
    if (mapped_ != nullptr) {
        const std::size_t frameBytes = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) * 8;
        return reinterpret_cast<float*>(mapped_ + dataOffset_ + static_cast<std::size_t>(k) * frameBytes);
    }
    return field_->MutableFrame(static_cast<unsigned>(k));
}

bool CFieldBuilder::Finish(std::string* error) {
    if (nt_ == 0) {
        if (error != nullptr) *error = "no data was read";
        return false;
    }
    if (mapped_ == nullptr) return true;
    munmap(mapped_, mappedBytes_);
    mapped_ = nullptr;
    const bool loaded = field_->GetReader().Load(tempPath_.c_str(), field_);
    if (!loaded && error != nullptr) *error = "the converted data cannot be read back: " + field_->GetReader().GetError();
    Discard();  // the reader keeps its own descriptor and mapping
    return loaded;
}
