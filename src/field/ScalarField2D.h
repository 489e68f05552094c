#pragma once
// A scalar grid over a domain box (vorticity, its magnitude, the LIC images), with the least and
// greatest value recorded by whatever filled it. Node (i, j) is value j * nx + i; grid and domain
// coordinates follow the vector field's formulas with this field's own box and node counts.
// Gradients are one-cell central differences, per grid cell.

#include <cmath>
#include <cstddef>
#include <memory>

#include "DataField2D.h"
#include "Geometry.h"

class CScalarField2D;

// The least and greatest of the finite values added, in the order added; values that are not finite
// (nodes marked missing, or differences that overflowed) are left out, and a field with none records
// 0 ... 0, so that a colour scale or contour spacing taken from the range is always finite.
struct ValueRange {
    double least = 0.0;
    double greatest = 0.0;
    bool any = false;

    void Add(float value) {
        if (!std::isfinite(value)) return;
        const double v = value;
        if (!any) {
            least = greatest = v;
            any = true;
        } else if (v > greatest) {
            greatest = v;
        } else if (v < least) {
            least = v;
        }
    }
    inline void SetOn(CScalarField2D& field) const;
};

class CScalarField2D : public CDataField2D {
public:
    // Gradient ascent gives up after this many steps and keeps the point it reached.
    static constexpr int kMaxAscentSteps = 100000;
    // The extent march stops after this many steps (a step too small to move a float point
    // would otherwise never leave the box).
    static constexpr int kMaxExtentSteps = 1000000;

    // Values are allocated but not initialised; counts below 0 are taken as 0.
    CScalarField2D(const DomainRect& box, int nx, int ny);
    CScalarField2D(const CScalarField2D& other);
    CScalarField2D& operator=(const CScalarField2D&) = delete;

    // Bilinear value at a grid position (the cell lookup keeps it inside the values).
    float GetValue(float gx, float gy) const;
    float GetValueAt(Vec2 point) const {
        const Vec2 g = DomainToGrid(point);
        return GetValue(g.x, g.y);
    }
    Vec2 GetGradient(float gx, float gy) const;
    Vec2 GetGradientAt(Vec2 point) const;

    // Separable Gaussian (sigma 2 nodes, 11 taps) in place; weights beyond the border are dropped,
    // so values near it shrink. The recorded range is kept.
    void Smooth();
    std::unique_ptr<CScalarField2D> CreateAbsoluteCopy() const;

    // Gradient ascent from a domain point. False with (-1, -1) when the ascent leaves the grid;
    // after kMaxAscentSteps steps it returns true with the point reached.
    bool FindMaximum(Vec2 start, Vec2* maximum) const;
    // Extents of the region around `centre` whose value stays at least `fraction` times the centre's,
    // along the gradient and across it, and the gradient's angle in degrees (0 ... 180).
    bool MeasureExtent(Vec2 centre, float fraction, float* alongGradient, float* acrossGradient,
                       float* angleDegrees) const;

    int Nx() const { return nx_; }
    int Ny() const { return ny_; }
    int LastX() const { return nx_ - 1; }
    int LastY() const { return ny_ - 1; }
    const DomainRect& GetBoundingBox() const { return box_; }
    std::size_t Count() const { return static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_); }
    float* Values() { return values_.get(); }
    const float* Values() const { return values_.get(); }
    float Value(int i, int j) const { return values_[static_cast<std::size_t>(j) * nx_ + i]; }

    bool IsRangeKnown() const { return rangeKnown_; }
    float GetMinValue() const { return minValue_; }
    float GetMaxValue() const { return maxValue_; }
    void SetRange(float least, float greatest) {
        minValue_ = least;
        maxValue_ = greatest;
        rangeKnown_ = true;
    }

    Vec2 DomainToGrid(Vec2 p) const {
        return {(p.x - box_.xmin) / (box_.xmax - box_.xmin) * static_cast<float>(nx_ - 1),
                (p.y - box_.ymin) / (box_.ymax - box_.ymin) * static_cast<float>(ny_ - 1)};
    }
    Vec2 GridToDomain(Vec2 g) const {
        return {g.x / static_cast<float>(nx_ - 1) * (box_.xmax - box_.xmin) + box_.xmin,
                g.y / static_cast<float>(ny_ - 1) * (box_.ymax - box_.ymin) + box_.ymin};
    }

private:
    int nx_;
    int ny_;
    DomainRect box_;
    std::unique_ptr<float[]> values_;
    bool rangeKnown_ = false;
    float minValue_ = 0.0f;
    float maxValue_ = 0.0f;
};

void ValueRange::SetOn(CScalarField2D& field) const {
    field.SetRange(static_cast<float>(least), static_cast<float>(greatest));
}
