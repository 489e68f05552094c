/*
 * Stores and analyses a scalar grid: bilinear sampling, central-difference gradients, smoothing,
 * an absolute copy and two marches over the values. Queries given as domain points are first
 * turned into grid coordinates, then go through GetValue, on which the gradients are built;
 * FindMaximum and MeasureExtent in turn walk along those gradients. The box constructor leaves the
 * values uninitialised, so they must be filled before anything reads them. Smoothing rewrites the
 * values but not the recorded range, while the absolute copy of a non-empty field records a new
 * one.
 */
#include "ScalarField2D.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Dividing by the sum makes the weights add up to 1 apart from rounding, so the constant factor in
// front cancels out. The centre weight comes to about 0.2006.
std::array<float, 11> GaussianKernel() {
    std::array<double, 11> w{};
    double sum = 0.0;
    for (int k = -5; k <= 5; ++k) {
        w[k + 5] = std::exp(-static_cast<double>(k * k) / 8.0) / (2.0 * std::sqrt(2.0 * M_PI));
        sum += w[k + 5];
    }
    std::array<float, 11> out{};
    for (int k = 0; k < 11; ++k) out[k] = static_cast<float>(w[k] / sum);
    return out;
}

// One 11-tap tap-weighted sum at a position near a border: taps beyond either end are dropped.
inline float BorderTap(const float* s, std::ptrdiff_t stride, int i, int n, const std::array<float, 11>& w) {
    // The remaining weights are not rescaled: in a row of ones at least six long, node 0 keeps
    // taps 0 to 5 and becomes about 0.60.
    float sum = 0.0f;
    for (int k = -5; k <= 5; ++k) {
        if (i + k >= 0 && i + k < n) sum += w[k + 5] * s[static_cast<std::ptrdiff_t>(i + k) * stride];
    }
    return sum;
}

// Horizontal pass of one row of n values into dst. The interior sums run tap by tap over the
// whole row, so that consecutive outputs are computed side by side (vectorised) while each output
// still adds its taps in order, as the border sums do.
void SmoothRow(const float* s, float* dst, int n, const std::array<float, 11>& w) {
    for (int i = 0; i < n; ++i) {
        if (i < 5 || i + 5 >= n) dst[i] = BorderTap(s, 1, i, n, w);
    }
    // Up to ten nodes, all are border nodes and already done. Going on with fewer than ten would
    // make n - 10 negative and wrap to a huge unsigned count.
    if (n <= 10) return;
    float* d = dst + 5;
    const std::size_t m = static_cast<std::size_t>(n - 10);
    for (std::size_t i = 0; i < m; ++i) d[i] = 0.0f;
    for (int k = 0; k < 11; ++k) {
        const float wk = w[k];
        // Output i + 5 takes tap k from s[i + k], which is k - 5 nodes away from it. For n = 12
        // this covers outputs 5 and 6.
        const float* src = s + k;
        for (std::size_t i = 0; i < m; ++i) d[i] += wk * src[i];
    }
}

// Vertical pass: row j of dst from rows j - 5 ... j + 5 of src (rows of nx values, ny rows).
void SmoothColumns(const float* src, float* dst, int nx, int ny, const std::array<float, 11>& w) {
    const std::size_t row = static_cast<std::size_t>(nx);
    for (int j = 0; j < ny; ++j) {
        float* d = dst + static_cast<std::size_t>(j) * row;
        if (j < 5 || j + 5 >= ny) {
            for (int i = 0; i < nx; ++i)
                d[i] = BorderTap(src + i, static_cast<std::ptrdiff_t>(row), j, ny, w);
            continue;
        }
        // The taps accumulate into d, which in Smooth still holds the unsmoothed values, so it has
        // to be cleared first.
        for (std::size_t i = 0; i < row; ++i) d[i] = 0.0f;
        for (int k = 0; k < 11; ++k) {
            const float wk = w[k];
            const float* s = src + static_cast<std::size_t>(j - 5 + k) * row;
            for (std::size_t i = 0; i < row; ++i) d[i] += wk * s[i];
        }
    }
}

}  // namespace

// values_ is sized from the clamped nx_ and ny_, so both must stay declared ahead of it in the
// class.
CScalarField2D::CScalarField2D(const DomainRect& box, int nx, int ny)
    : nx_(nx > 0 ? nx : 0),
      ny_(ny > 0 ? ny : 0),
      box_(box),
      values_(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(nx_) * ny_)) {}

CScalarField2D::CScalarField2D(const CScalarField2D& other)
    : CDataField2D(other),
      nx_(other.nx_),
      ny_(other.ny_),
      box_(other.box_),
      values_(std::make_unique_for_overwrite<float[]>(other.Count())),
      rangeKnown_(other.rangeKnown_),
      minValue_(other.minValue_),
      maxValue_(other.maxValue_) {
    if (Count() > 0) std::memcpy(values_.get(), other.values_.get(), Count() * sizeof(float));
}

float CScalarField2D::GetValue(float gx, float gy) const {
    if (nx_ <= 0 || ny_ <= 0) return 0.0f;
    // On a node the stored value is returned directly. Through the blend below, a NaN in a
    // neighbour of weight 0 would still make the result NaN.
    if (gx == std::trunc(gx) && gy == std::trunc(gy) && gx >= 0.0f && gy >= 0.0f &&
        gx < static_cast<float>(nx_) && gy < static_cast<float>(ny_)) {
        return Value(static_cast<int>(gx), static_cast<int>(gy));
    }
    const CellLookup cx = LookupCell(gx, nx_);
    const CellLookup cy = LookupCell(gy, ny_);
    const float gy0 = 1.0f - cy.f;
    return (1.0f - cx.f) * (gy0 * Value(cx.lo, cy.lo) + cy.f * Value(cx.lo, cy.hi)) +
           cx.f * (gy0 * Value(cx.hi, cy.lo) + cy.f * Value(cx.hi, cy.hi));
}

// The samples lie one cell apart, so no division is needed. At interior node 3 this gives (V4 -
// V2) / 2.
Vec2 CScalarField2D::GetGradient(float gx, float gy) const {
    return {GetValue(gx + 0.5f, gy) - GetValue(gx - 0.5f, gy),
            GetValue(gx, gy + 0.5f) - GetValue(gx, gy - 0.5f)};
}

// Only the point is converted; the result is still per grid cell, not per domain unit.
Vec2 CScalarField2D::GetGradientAt(Vec2 point) const {
    const Vec2 g = DomainToGrid(point);
    return GetGradient(g.x, g.y);
}

void CScalarField2D::Smooth() {
    if (Count() == 0) return;
    static const std::array<float, 11> kernel = GaussianKernel();
    // The horizontal pass needs its own buffer, because the vertical pass reads up to eleven of
    // its rows for one output row.
    auto temp = std::make_unique_for_overwrite<float[]>(Count());
    for (int j = 0; j < ny_; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_);
        SmoothRow(values_.get() + at, temp.get() + at, nx_, kernel);
    }
    SmoothColumns(temp.get(), values_.get(), nx_, ny_, kernel);
}

std::unique_ptr<CScalarField2D> CScalarField2D::CreateAbsoluteCopy() const {
    auto copy = std::make_unique<CScalarField2D>(box_, nx_, ny_);
    const std::size_t n = Count();
    // An empty copy is returned with its range still unknown.
    if (n == 0) return copy;
    float* out = copy->Values();
    ValueRange range;
    for (std::size_t k = 0; k < n; ++k) {
        const float v = std::fabs(values_[k]);
        out[k] = v;
        range.Add(v);
    }
    range.SetOn(*copy);
    return copy;
}

bool CScalarField2D::FindMaximum(Vec2 start, Vec2* maximum) const {
    Vec2 p = DomainToGrid(start);
    Vec2 g = GetGradient(p.x, p.y);
    for (int step = 0; std::hypot(g.x, g.y) > 0.001f; ++step) {
        if (step == kMaxAscentSteps) break;
        if (!(p.x >= 0.0f && p.x < static_cast<float>(nx_) && p.y >= 0.0f && p.y < static_cast<float>(ny_))) {
            *maximum = Vec2{-1.0f, -1.0f};
            return false;
        }
        // The step is a tenth of the gradient, in cells: a gradient of (2, 0) moves 0.2 cells in
        // x, and steps shrink as the slope flattens.
        p.x += 0.1f * g.x;
        p.y += 0.1f * g.y;
        g = GetGradient(p.x, p.y);
    }
    *maximum = GridToDomain(p);
    return true;
}

// Both marches start one step away from the centre and end at the first point that fails, so an
// extent is normally a whole number of gradient lengths. With gradient (0.3, 0.4) and a failure at
// the third point, the extent is 1.5. The angle comes from the x component alone, here acos(0.6),
// about 53.13 degrees, and is the same for (0.3, -0.4).
bool CScalarField2D::MeasureExtent(Vec2 centre, float fraction, float* alongGradient, float* acrossGradient,
                                   float* angleDegrees) const {
    *alongGradient = *acrossGradient = *angleDegrees = 0.0f;
    const Vec2 g = GetGradientAt(centre);
    const float length = std::hypot(g.x, g.y);
    // The negated test also rejects a NaN length; the outputs are already zero by then.
    if (!(length > 1e-5f)) return false;
    const float level = GetValueAt(centre) * fraction;
    auto inside = [this](Vec2 p) {
        return p.x >= box_.xmin && p.x <= box_.xmax && p.y >= box_.ymin && p.y <= box_.ymax;
    };
    // The gradient's components serve directly as a step in domain units.
    Vec2 p{centre.x - g.x, centre.y - g.y};
    for (int n = 0; n < kMaxExtentSteps && inside(p) && GetValueAt(p) >= level; ++n) {
        p.x -= g.x;
        p.y -= g.y;
    }
    // The gradient turned by a quarter, with the same length. Only this one side is marched, as
    // only the downhill side is along the gradient.
    const Vec2 step{g.y, -g.x};
    Vec2 q{centre.x + step.x, centre.y + step.y};
    for (int n = 0; n < kMaxExtentSteps && inside(q) && GetValueAt(q) >= level; ++n) {
        q.x += step.x;
        q.y += step.y;
    }
    *alongGradient = std::hypot(centre.x - p.x, centre.y - p.y);
    *acrossGradient = std::hypot(centre.x - q.x, centre.y - q.y);
    *angleDegrees = static_cast<float>(std::acos(static_cast<double>(g.x / length)) * 57.29577951308232);
    return true;
}
