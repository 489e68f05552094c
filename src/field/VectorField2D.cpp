/*
 * Keeps a grid of 2D vectors, either in storage of its own or as a view of outside memory, and
 * derives samples, vorticity, Jacobians and critical point classes from it. Queries in domain
 * coordinates are first converted to grid coordinates, then answered by bilinear samples.
 * Derivatives are differences of samples half a cell to either side, so they are per grid cell,
 * not per domain unit. data_ must be set again whenever owned_ gets new storage.
 */
#include "VectorField2D.h"

#include <cmath>
#include <complex>

#include "ScalarField2D.h"

// Halves of positive values go up: 2.5 gives 3 and 2.4 gives 2. A negative fraction goes down,
// -1.2 to -2, because g - t is then below zero.
int RoundGridCoordinate(float g) {
    // Far beyond any grid the result is pinned (NaN gives 0), so that differences of two
    // rounded coordinates stay representable.
    constexpr float kLimit = 536870912.0f;  // 2^29
    // NaN must leave here, since it fails both limit tests and its conversion to int is undefined.
    if (std::isnan(g)) return 0;
    if (g >= kLimit) return static_cast<int>(kLimit);
    if (g <= -kLimit) return -static_cast<int>(kLimit);
    const float t = std::trunc(g);
    if (g == t) return static_cast<int>(g);
    return static_cast<int>(g - t >= 0.5f ? std::ceil(g) : std::floor(g));
}

// Works from the eigenvalues h ± sqrt(D), where h is half the trace and D is h squared less the
// determinant. Diagonal (2, -1) with zeros elsewhere gives h = 0.5, D = 2.25 and eigenvalues 2 and
// -1, a saddle.
int ClassifyJacobian(const Jacobian2& jacobian) {
    const double a = jacobian.dudx(), b = jacobian.dudy(), c = jacobian.dvdx(), d = jacobian.dvdy();
    const double h = (a + d) / 2.0;
    const double D = h * h - (a * d - b * c);
    // The complex root takes a negative D without giving NaN: the real part r is then 0 and q
    // holds the rotation.
    const std::complex<double> s = std::sqrt(std::complex<double>(D, 0.0));
    const double r = s.real(), q = s.imag();
    const double eps = static_cast<double>(0.001f);
    if (std::fabs(q) > eps) {
        const double re = h + r;
        if (re > eps) return CP_REPELLING_FOCUS;
        if (re < -eps) return CP_ATTRACTING_FOCUS;
        // A rotation with hardly any growth or decay, as for a = d = 0, b = -1, c = 1, where h = 0
        // and q = 1.
        return CP_SADDLE_OR_CENTRE;
    }
    const double l1 = h + r, l2 = h - r;
    if (l1 < -eps && l2 < -eps) return CP_ATTRACTING_NODE;
    if (l1 > eps && l2 > eps) return CP_REPELLING_NODE;
    if (l1 > eps && l2 < -eps) return CP_SADDLE_OR_CENTRE;
    // Reached when a real eigenvalue lies within eps of zero, and also for NaN input, which fails
    // every comparison above.
    return CP_NONE;
}

CVectorField2D::CVectorField2D(int nx, int ny, const DomainRect& box) {
    AllocateData(nx, ny, box, static_cast<std::size_t>(nx > 0 ? nx : 0) * static_cast<std::size_t>(ny > 0 ? ny : 0));
}

CVectorField2D::CVectorField2D(int nx, int ny, const DomainRect& box, const unsigned char* data) {
    AttachData(nx, ny, box, data);
}

// The assignment sets the grid and the data; the base is copied separately because the assignment
// does not call the base's own.
CVectorField2D::CVectorField2D(const CVectorField2D& other) : CDataField2D(other) { *this = other; }

CVectorField2D& CVectorField2D::operator=(const CVectorField2D& other) {
    if (this == &other) return *this;
    SetGrid(other.nx_, other.ny_, other.box_);
    owned_ = other.owned_;
    dataNotOwned_ = other.dataNotOwned_;
    // Owned vectors were copied, so the pointer must move to the new buffer or it would dangle
    // once `other` is gone. A copied view shares the outside memory.
    data_ = other.OwnsData() ? reinterpret_cast<const unsigned char*>(owned_.data()) : other.data_;
    return *this;
}

// The data of a view lives elsewhere; only owned storage is freed (by the vector).
CVectorField2D::~CVectorField2D() = default;

void CVectorField2D::SetGrid(int nx, int ny, const DomainRect& box) {
    nx_ = nx;
    ny_ = ny;
    lastX_ = nx - 1;
    lastY_ = ny - 1;
    box_ = box;
}

// The caller keeps `data` alive as long as the view is used. It must not point into this field's
// own storage, which is given up here.
void CVectorField2D::AttachData(int nx, int ny, const DomainRect& box, const unsigned char* data) {
    SetGrid(nx, ny, box);
    owned_.clear();
    owned_.shrink_to_fit();
    data_ = data;
    dataNotOwned_ = true;
}

void CVectorField2D::AllocateData(int nx, int ny, const DomainRect& box, std::size_t vectors) {
    SetGrid(nx, ny, box);
    owned_.assign(vectors, Vec2{});
    // Taken after assign, which may move the buffer.
    data_ = reinterpret_cast<const unsigned char*>(owned_.data());
    dataNotOwned_ = false;
}

unsigned char* CVectorField2D::MutableData() {
    return dataNotOwned_ ? nullptr : reinterpret_cast<unsigned char*>(owned_.data());
}

// Writes to a view are dropped silently. The indices are not checked; with nx_ = 4, node (1, 2) is
// vector 2 * 4 + 1 = 9.
void CVectorField2D::SetNode(int i, int j, Vec2 v) {
    unsigned char* data = MutableData();
    if (data == nullptr) return;
    std::memcpy(data + (static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)) *
                           sizeof(Vec2),
                &v, sizeof v);
}

// Blends along y first, then along x. The order affects float rounding, and FillVorticity repeats
// it to get equal values, so change both together.
Vec2 CVectorField2D::SampleGrid(float gx, float gy) const {
    const CellLookup cx = LookupCell(gx, nx_);
    const CellLookup cy = LookupCell(gy, ny_);
    const Vec2 v00 = GetNode(cx.lo, cy.lo), v01 = GetNode(cx.lo, cy.hi);
    const Vec2 v10 = GetNode(cx.hi, cy.lo), v11 = GetNode(cx.hi, cy.hi);
    const float gy0 = 1.0f - cy.f;
    const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
    const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
    const float gx0 = 1.0f - cx.f;
    return {gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
}

Vec2 CVectorField2D::GetVector(float x, float y) const {
    const Vec2 g = DomainToGrid({x, y});
    return SampleGrid(g.x, g.y);
}

// The two samples of each pair are one cell apart, so their difference is already the slope per
// cell and needs no division.
float CVectorField2D::VorticityAtGrid(float gx, float gy) const {
    const Vec2 xp = SampleGrid(gx + 0.5f, gy), xm = SampleGrid(gx - 0.5f, gy);
    const Vec2 yp = SampleGrid(gx, gy + 0.5f), ym = SampleGrid(gx, gy - 0.5f);
    return (xp.y - xm.y) - (yp.x - ym.x);
}

Jacobian2 CVectorField2D::JacobianAtGrid(float gx, float gy) const {
    const Vec2 xp = SampleGrid(gx + 0.5f, gy), xm = SampleGrid(gx - 0.5f, gy);
    const Vec2 yp = SampleGrid(gx, gy + 0.5f), ym = SampleGrid(gx, gy - 0.5f);
    Jacobian2 j;
    // The x differences of both components come first, then the y differences.
    j.m[0] = xp.x - xm.x;
    j.m[1] = xp.y - xm.y;
    j.m[2] = yp.x - ym.x;
    j.m[3] = yp.y - ym.y;
    return j;
}

float CVectorField2D::GetVorticity(float x, float y) const {
    const Vec2 g = DomainToGrid({x, y});
    return VorticityAtGrid(g.x, g.y);
}

Jacobian2 CVectorField2D::GetJacobian(float x, float y) const {
    const Vec2 g = DomainToGrid({x, y});
    return JacobianAtGrid(g.x, g.y);
}

// Looks only at the derivatives; it does not test that the vector at `point` is zero.
int CVectorField2D::ClassifyCriticalPoint(Vec2 point) const {
    return ClassifyJacobian(GetJacobian(point.x, point.y));
}

namespace {

// Vorticity of nodes i0 ... i0 + w - 1, j0 ... j0 + h - 1 into `out`, row by row, with the least and
// greatest value recorded as the whole-grid rule does. The half-cell lookups are computed once per
// column and row; each sample is the field's bilinear rule, so values equal VorticityAtGrid's.
void FillVorticity(const CVectorField2D& f, int i0, int j0, int w, int h, bool absolute, CScalarField2D& out) {
    const int nx = f.Nx(), ny = f.Ny();
    std::vector<CellLookup> xm(w), xp(w), xc(w);
    for (int i = 0; i < w; ++i) {
        const float g = static_cast<float>(i0 + i);
        xm[i] = LookupCell(g - 0.5f, nx);
        xp[i] = LookupCell(g + 0.5f, nx);
        xc[i] = LookupCell(g, nx);
    }
    auto sample = [&f](const CellLookup& cx, const CellLookup& cy) {
        const Vec2 v00 = f.GetNode(cx.lo, cy.lo), v01 = f.GetNode(cx.lo, cy.hi);
        const Vec2 v10 = f.GetNode(cx.hi, cy.lo), v11 = f.GetNode(cx.hi, cy.hi);
        const float gy0 = 1.0f - cy.f;
        const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
        const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
        const float gx0 = 1.0f - cx.f;
        return Vec2{gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
    };
    float* values = out.Values();
    ValueRange range;
    for (int j = 0; j < h; ++j) {
        const float g = static_cast<float>(j0 + j);
        const CellLookup ym = LookupCell(g - 0.5f, ny), yp = LookupCell(g + 0.5f, ny), yc = LookupCell(g, ny);
        float* row = values + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
        for (int i = 0; i < w; ++i) {
            const float dv = sample(xp[i], yc).y - sample(xm[i], yc).y;
            const float du = sample(xc[i], yp).x - sample(xc[i], ym).x;
            float omega = dv - du;
            if (absolute) omega = std::fabs(omega);
            row[i] = omega;
            // Added after fabs, so with `absolute` the range describes the magnitudes.
            range.Add(omega);
        }
    }
    range.SetOn(out);
}

}  // namespace

// Never returns null; an empty grid or absent data gives a field that FillVorticity has not
// filled.
std::unique_ptr<CScalarField2D> CVectorField2D::GetVorticityField(bool absolute) const {
    auto out = std::make_unique<CScalarField2D>(box_, nx_, ny_);
    if (nx_ > 0 && ny_ > 0 && data_ != nullptr) FillVorticity(*this, 0, 0, nx_, ny_, absolute, *out);
    return out;
}

// The corners snap to nodes, so the result's box can differ from `rect`.
std::unique_ptr<CScalarField2D> CVectorField2D::GetVorticityFieldInRect(const DomainRect& rect, bool absolute) const {
    const Vec2 g0 = DomainToGrid({rect.xmin, rect.ymin});
    const Vec2 g1 = DomainToGrid({rect.xmax, rect.ymax});
    const int i0 = RoundGridCoordinate(g0.x), j0 = RoundGridCoordinate(g0.y);
    const int i1 = RoundGridCoordinate(g1.x), j1 = RoundGridCoordinate(g1.y);
    const Vec2 c0 = GridToDomain({static_cast<float>(i0), static_cast<float>(j0)});
    const Vec2 c1 = GridToDomain({static_cast<float>(i1), static_cast<float>(j1)});
    // The end node is excluded: grid x from 1.6 to 5.2 rounds to 2 and 5, giving w = 3 for columns
    // 2, 3 and 4. A reversed or too narrow rectangle gives 0.
    const int w = i1 > i0 ? i1 - i0 : 0;
    const int h = j1 > j0 ? j1 - j0 : 0;
    auto out = std::make_unique<CScalarField2D>(DomainRect{c0.x, c0.y, c1.x, c1.y}, w, h);
    if (w > 0 && h > 0 && data_ != nullptr) FillVorticity(*this, i0, j0, w, h, absolute, *out);
    return out;
}
