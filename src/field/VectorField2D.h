#pragma once
// One frame of a 2-D velocity field on a uniform grid over a rectangular domain.
//
// Node (i, j) holds the vector (u, v) as two little-endian floats, pair number j * nx + i (x fastest).
// Three coordinate systems meet here: domain coordinates (the flow's own units, y upwards), grid
// coordinates (real-valued node indices, node (i, j) at gx = i, gy = j; the first and last nodes lie
// on the edges of the box) and, for the series, time in frames. All difference quotients are per
// grid cell.

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "DataField2D.h"
#include "Geometry.h"

static_assert(std::endian::native == std::endian::little, "AmiraMesh data is read in place as little-endian");

class CScalarField2D;

// Critical-point codes returned by ClassifyCriticalPoint.
enum ECriticalPoint : int {
    CP_NONE = 0,
    CP_REPELLING_NODE = 2,
    CP_REPELLING_FOCUS = 3,
    CP_SADDLE_OR_CENTRE = 4,
    CP_ATTRACTING_FOCUS = 5,
    CP_ATTRACTING_NODE = 6,
};

// Rounds a grid coordinate to a node: whole numbers stay, otherwise halves go up for g >= 0, and any
// negative fraction goes to the next integer below (-0.2 gives -1).
int RoundGridCoordinate(float g);

// Classifies the flow around a point by the eigenvalues of its Jacobian (codes above).
int ClassifyJacobian(const Jacobian2& jacobian);

// Reads one vector from (possibly unaligned) mapped data.
inline Vec2 LoadVector(const unsigned char* bytes) {
    Vec2 v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

class CVectorField2D : public CDataField2D {
public:
    CVectorField2D() = default;
    // An owned frame of nx x ny zero vectors over the box.
    CVectorField2D(int nx, int ny, const DomainRect& box);
    // A frame view: shares the data of another field, which must outlive it.
    CVectorField2D(int nx, int ny, const DomainRect& box, const unsigned char* data);
    CVectorField2D(const CVectorField2D& other);
    CVectorField2D& operator=(const CVectorField2D& other);
    ~CVectorField2D() override;

    // Bilinear sample at a domain point in this field's frame.
    virtual Vec2 GetVector(float x, float y) const;
    // Vorticity at a domain point: dv/dx - du/dy from one-cell central differences.
    virtual float GetVorticity(float x, float y) const;
    virtual int ClassifyCriticalPoint(Vec2 point) const;
    // Vorticity of the nodes i0 ... i1 - 1, j0 ... j1 - 1 nearest the rectangle's corners; the box of
    // the result reaches node (i1, j1). An empty rectangle gives a field of no nodes.
    virtual std::unique_ptr<CScalarField2D> GetVorticityFieldInRect(const DomainRect& rect,
                                                                    bool absolute) const;
    virtual std::unique_ptr<CScalarField2D> GetVorticityField(bool absolute) const;
    virtual Jacobian2 GetJacobian(float x, float y) const;

    int Nx() const { return nx_; }
    int Ny() const { return ny_; }
    int LastX() const { return lastX_; }
    int LastY() const { return lastY_; }
    const DomainRect& GetBoundingBox() const { return box_; }
    bool OwnsData() const { return data_ != nullptr && !dataNotOwned_; }

    Vec2 DomainToGrid(Vec2 p) const {
        return {(p.x - box_.xmin) / (box_.xmax - box_.xmin) * static_cast<float>(nx_ - 1),
                (p.y - box_.ymin) / (box_.ymax - box_.ymin) * static_cast<float>(ny_ - 1)};
    }
    Vec2 GridToDomain(Vec2 g) const {
        return {g.x / static_cast<float>(nx_ - 1) * (box_.xmax - box_.xmin) + box_.xmin,
                g.y / static_cast<float>(ny_ - 1) * (box_.ymax - box_.ymin) + box_.ymin};
    }

    // Stored vector of node (i, j) of this frame; the indices must lie on the grid.
    Vec2 GetNode(int i, int j) const { return LoadVector(NodeBytes(i, j)); }
    // Writable only for a field that owns its data.
    void SetNode(int i, int j, Vec2 v);
    // Bilinear sample at a grid position in this frame.
    Vec2 SampleGrid(float gx, float gy) const;
    // Vorticity at a grid position, as GetVorticity.
    float VorticityAtGrid(float gx, float gy) const;
    Jacobian2 JacobianAtGrid(float gx, float gy) const;

    const unsigned char* Data() const { return data_; }

protected:
    const unsigned char* NodeBytes(int i, int j) const {
        return data_ + (static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)) *
                           sizeof(Vec2);
    }
    // Points the field at data it does not own (the mapped file).
    void AttachData(int nx, int ny, const DomainRect& box, const unsigned char* data);
    // Gives the field fresh zeroed storage of `vectors` vectors.
    void AllocateData(int nx, int ny, const DomainRect& box, std::size_t vectors);
    unsigned char* MutableData();

private:
    void SetGrid(int nx, int ny, const DomainRect& box);

    int nx_ = 0;
    int ny_ = 0;
    int lastX_ = -1;
    int lastY_ = -1;
    DomainRect box_{};
    const unsigned char* data_ = nullptr;
    bool dataNotOwned_ = false;
    std::vector<Vec2> owned_;
};
