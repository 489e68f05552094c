#pragma once
// Lays converted flow data out as an AmiraMesh field is (frames of nx * ny float pairs, x fastest,
// row 0 at the lowest y), so that sampling, integration and drawing need no change: in memory when
// the frames fit in a quarter of the machine's memory, otherwise in an unlinked temporary file that
// stays mapped for as long as the field lives.

#include <cstddef>
#include <string>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

class CFieldBuilder {
public:
    // `field` is a fresh field that receives the data (callers swap it in only when the whole read
    // succeeded, so a refused file costs nothing).
    explicit CFieldBuilder(CAmiraVectorField2D* field) : field_(field) {}
    ~CFieldBuilder();
    CFieldBuilder(const CFieldBuilder&) = delete;
    CFieldBuilder& operator=(const CFieldBuilder&) = delete;

    // Storage for nt frames of nx x ny nodes over `box`, one unit of time holding nt / timeExtent
    // frames; all zero. False with a reason for sizes the field cannot hold (fewer than 2 x 2 nodes,
    // no frame, a box or time extent that is not finite and positive, counts that overflow) or
    // storage that cannot be had (no memory, no room for the temporary file).
    bool Begin(int nx, int ny, int nt, const DomainRect& box, float timeExtent, std::string* error);
    // Frame k (0 <= k < nt) to fill: nx * ny (u, v) pairs.
    float* Frame(int k);
    // Hands the data to the field (in memory, or the temporary file mapped by the field's reader).
    bool Finish(std::string* error);

    int Nx() const { return nx_; }
    int Ny() const { return ny_; }
    int Nt() const { return nt_; }
    bool InTemporaryFile() const { return mapped_ != nullptr; }

    // Test seam: the memory the builder may fill before it goes to a temporary file (default a
    // quarter of physical memory); 0 restores the default.
    static void SetMemoryBudgetForTesting(std::size_t bytes);

private:
    void Discard();

    CAmiraVectorField2D* field_;
    int nx_ = 0, ny_ = 0, nt_ = 0;
    DomainRect box_{};
    float timeExtent_ = 0.0f;
    // The temporary file while it is filled.
    std::string tempPath_;
    int fd_ = -1;
    unsigned char* mapped_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::size_t dataOffset_ = 0;
};
