#include "DisplayModes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <thread>

#include "ParallelFor.h"

namespace {

// Below this many pixels per thread, starting the thread costs more than its share of the work.
constexpr long long kMinPixelsPerThread = 16384;

// Pixel `offset` of `count` along one axis of the visible region; the first and last pixels lie on
// its edges. A single pixel sits on the lower edge rather than dividing by zero.
inline float PixelCoordinate(int offset, int count, float lo, float hi) {
    if (count <= 1) return lo;
    return static_cast<float>(offset) / static_cast<float>(count - 1) * (hi - lo) + lo;
}

// The arc cosine from the arc sine's minimax polynomial on [0, 0.5] (relative error about 2.5e-7):
// acos(a) = pi / 2 - asin(a) there, and acos(a) = 2 asin(sqrt((1 - a) / 2)) above; acos(-a) =
// pi - acos(a). The library's arc cosine was most of the cost of a colour-coded pixel.
inline float ArcCosRadians(float c) {
    constexpr float kPi = 3.14159265358979f, kHalfPi = 1.57079632679490f;
    const float a = std::fabs(c);
    const bool far = a > 0.5f;
    const float z = far ? 0.5f * (1.0f - a) : a * a;
    const float root = std::sqrt(0.5f * (1.0f - a));
    const float x = far ? root : a;
    const float asinX =
        ((((4.2163199048e-2f * z + 2.4181311049e-2f) * z + 4.5470025998e-2f) * z + 7.4953002686e-2f) * z +
         1.6666752422e-1f) * z * x + x;
    // Selects rather than branches, so that rows of cosines run on vector units.
    const float acosA = far ? 2.0f * asinX : kHalfPi - asinX;
    return c < 0.0f ? kPi - acosA : acosA;
}

inline Rgb Hsv(float hue, float saturation, float value) {
    const float h = hue * (1.0f / 60.0f);
    // A hue that is not finite (or absurdly large) would make the sector conversion undefined; it
    // is taken as 0.
    const float inRange = (h > -8.0f) & (h < 8.0f) ? h : 0.0f;
    const float k = static_cast<float>(static_cast<int>(inRange));
    const float f = inRange - k;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    // The sector's choice of v, p, q, t for each channel, as selects so that rows of pixels run on
    // vector units. Hue 360 (sector 6) is hue 0: as "any other sector" it would come out magenta
    // (v, p, q) instead of red. Sector 7 and negative ones take (v, p, q).
    const float sector = k < 0.0f ? 5.0f : k;
    float r = value, g = p, b = q;
    r = sector == 1.0f ? q : r;
    r = sector == 2.0f ? p : r;
    r = sector == 3.0f ? p : r;
    r = sector == 4.0f ? t : r;
    g = sector == 0.0f ? t : g;
    g = sector == 6.0f ? t : g;
    g = sector == 1.0f ? value : g;
    g = sector == 2.0f ? value : g;
    g = sector == 3.0f ? q : g;
    b = sector == 0.0f ? p : b;
    b = sector == 1.0f ? p : b;
    b = sector == 6.0f ? p : b;
    b = sector == 2.0f ? t : b;
    b = sector == 3.0f ? value : b;
    b = sector == 4.0f ? value : b;
    // No saturation (or NaN) is grey.
    const bool grey = (saturation == 0.0f) | (saturation != saturation);
    return {grey ? value : r, grey ? value : g, grey ? value : b};
}

inline float Wrap(float hue) { return hue > 360.0f ? std::fmod(hue, 360.0f) : hue; }

// Wraps a row of hues in a pass of its own, which keeps the library call out of the arithmetic.
inline void WrapHues(float* hue, int n) {
    for (int c = 0; c < n; ++c) {
        if (hue[c] > 360.0f) hue[c] = std::fmod(hue[c], 360.0f);
    }
}

inline float ArcCosDeg(float cosine) {
    if (std::isnan(cosine)) cosine = 1.0f;
    cosine = std::clamp(cosine, -1.0f, 1.0f);
    return ArcCosRadians(cosine) * 180.0f * 0.31830987f;
}

// A brightness that is not a number (a NaN vector in the data) draws black.
inline float ZeroIfNaN(float v) { return std::isnan(v) ? 0.0f : v; }

inline bool IsFinite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The length of a vector, in double so that finite components far beyond 1e19 do not overflow;
// held to the largest float. Negative (-1) marks a vector that is not finite: no data.
inline float Length(Vec2 v) {
    if (!IsFinite(v)) return -1.0f;
    const double x = v.x, y = v.y;
    return static_cast<float>(std::min(std::sqrt(x * x + y * y), static_cast<double>(FLT_MAX)));
}

// The hue, saturation and value of one pixel of each mode, shared by the routines (which wrap the
// hues of a row in a pass of their own and then convert) and by the single-value colour functions
// a legend draws with, so that both give the same colours.
struct HsvValue {
    float hue, saturation, value;
};

// The vector (u, v); a zero vector gives 0 / 0, taken as the hue of (1, 0); no data is black.
inline HsvValue DirectionHsv(float u, float v, float angle) {
    const float m = Length({u, v});
    return {ArcCosDeg(m > 0.0f ? u / m : std::nanf("")) + angle, 1.0f, m < 0.0f ? 0.0f : std::min(m, 1.0f)};
}

// A magnitude on the scale of the largest one; with no flow in view every pixel is black rather than
// 0 / 0, as is no data.
inline HsvValue MagnitudeHsv(float magnitude, float largest, float angle) {
    const float x = largest > 0.0f && magnitude > 0.0f ? magnitude / largest : 0.0f;
    return {ArcCosDeg(x) + 90.0f + angle, x, x};
}

// A vorticity on the scale least ... greatest. An extreme of 0 means no vorticity of that sign
// exists: such pixels are white. A value that is not finite is no data: black.
inline HsvValue VorticityHsv(float omega, float least, float greatest, float angle) {
    const bool known = std::isfinite(omega);
    const bool positive = omega >= 0.0f, negative = omega < 0.0f;
    const float up = greatest > 0.0f ? omega / greatest : 0.0f;
    const float down = least < 0.0f ? -(omega / least) : 0.0f;
    const float m = positive ? up : (negative ? down : 0.0f);
    const float offset = negative ? -90.0f : 90.0f;
    const float twice = std::fabs(2.0f * m);
    return {ArcCosDeg(m) + offset + angle, known ? twice : 0.0f, known ? 1.0f - twice : 0.0f};
}

// The derivative modes' fixed hue and saturation: in x hue 90 at full saturation, in y hue 0 at half.
inline Rgb DerivativeUnit(bool inY, int colorAngle) {
    const float hue = inY ? 0.0f : 90.0f, saturation = inY ? 0.5f : 1.0f;
    return Hsv(Wrap(hue + static_cast<float>(colorAngle)), saturation, 1.0f);
}

inline void Store(float* out, Rgb c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

// The field has frames to sample.
bool HasFieldData(const DisplayInput& in) {
    return in.field != nullptr && in.field->GetFrameCount() > 0 && in.field->Data() != nullptr &&
           in.field->Nx() > 0 && in.field->Ny() > 0;
}

bool HasViewport(const DisplayInput& in) { return in.vw > 0 && in.vh > 0; }

std::size_t PixelCount(const DisplayInput& in) {
    return static_cast<std::size_t>(in.vw) * static_cast<std::size_t>(in.vh);
}

// A grid coordinate with the fields' DomainToGrid expression. A box of no extent would give 0 / 0;
// every position then lies on node 0.
inline float ToGrid(float v, float lo, float hi, int nodes) {
    if (!(hi != lo)) return 0.0f;
    return (v - lo) / (hi - lo) * static_cast<float>(nodes - 1);
}

// The cell lookups of every pixel column and row in a grid, `shift` cells off the pixel position.
// A grid coordinate depends on one domain coordinate only, so the lookups are made once per column
// and per row instead of once per pixel; the samples built from them are the fields' own.
struct PixelCells {
    std::vector<CellLookup> x;  // per column
    std::vector<CellLookup> y;  // per row
};

PixelCells CellsOf(const DisplayInput& in, const DomainRect& box, int nx, int ny, float shift = 0.0f) {
    PixelCells cells;
    cells.x.resize(static_cast<std::size_t>(in.vw));
    cells.y.resize(static_cast<std::size_t>(in.vh));
    for (int c = 0; c < in.vw; ++c) {
        const float g = ToGrid(PixelCoordinate(c, in.vw, in.visible.xmin, in.visible.xmax), box.xmin, box.xmax, nx);
        cells.x[c] = LookupCell(g + shift, nx);
    }
    for (int r = 0; r < in.vh; ++r) {
        const float g = ToGrid(PixelCoordinate(r, in.vh, in.visible.ymin, in.visible.ymax), box.ymin, box.ymax, ny);
        cells.y[r] = LookupCell(g + shift, ny);
    }
    return cells;
}

// One frame of the vector field, sampled bilinearly from cell lookups with the arithmetic of
// CVectorField2D::SampleGrid (and of the series sampler at a whole frame), so the vectors are
// those GetVectorAt and GetJacobian see.
struct FrameSampler {
    const unsigned char* data;
    std::size_t rowBytes;
    FrameSampler(const CAmiraVectorField2D& field, unsigned frame) {
        const CSeriesSampler s = field.Sampler();
        data = s.data + static_cast<std::size_t>(frame) * s.frameBytes;
        rowBytes = s.rowBytes;
    }
    Vec2 Node(int i, int j) const {
        return LoadVector(data + static_cast<std::size_t>(j) * rowBytes + static_cast<std::size_t>(i) * sizeof(Vec2));
    }
    Vec2 At(const CellLookup& cx, const CellLookup& cy) const {
        const Vec2 v00 = Node(cx.lo, cy.lo), v01 = Node(cx.lo, cy.hi);
        const Vec2 v10 = Node(cx.hi, cy.lo), v11 = Node(cx.hi, cy.hi);
        const float gy0 = 1.0f - cy.f;
        const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
        const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
        const float gx0 = 1.0f - cx.f;
        return {gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
    }
};

// Fills every pixel with color(column, row), rows split among threads.
template <class ColorFn>
void FillPixels(const DisplayInput& in, PixelColors& rgb, const ColorFn& color) {
    rgb.resize(3 * PixelCount(in));
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        for (int r = first; r < end; ++r) {
            float* row = rgb.data() + 3 * static_cast<std::size_t>(r) * static_cast<std::size_t>(in.vw);
            for (int c = 0; c < in.vw; ++c) Store(row + 3 * c, color(c, r));
        }
    });
}

// Fills the colours row by row, rows split among threads: row(r, hue, saturation, value) fills
// three arrays of vw entries, which are then converted. Done in passes over a row rather than pixel
// by pixel, the arithmetic passes have no calls or branches and run on vector units.
template <class RowFn>
void FillHsvRows(const DisplayInput& in, PixelColors& rgb, const RowFn& row) {
    rgb.resize(3 * PixelCount(in));
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        const std::size_t n = static_cast<std::size_t>(in.vw);
        std::vector<float> hue(n), saturation(n), value(n);
        for (int r = first; r < end; ++r) {
            row(r, hue.data(), saturation.data(), value.data());
            // Converted in place, then interleaved: strided stores would keep the conversion scalar.
            float* h = hue.data();
            float* s = saturation.data();
            float* v = value.data();
            for (std::size_t c = 0; c < n; ++c) {
                const Rgb color = Hsv(h[c], s[c], v[c]);
                h[c] = color.r;
                s[c] = color.g;
                v[c] = color.b;
            }
            float* out = rgb.data() + 3 * static_cast<std::size_t>(r) * n;
            for (std::size_t c = 0; c < n; ++c) Store(out + 3 * c, {h[c], s[c], v[c]});
        }
    });
}

}  // namespace

Rgb HsvToRgb(float hue, float saturation, float value) { return Hsv(hue, saturation, value); }

float WrapHue(float hue) { return Wrap(hue); }

float ArcCosDegrees(float cosine) { return ArcCosDeg(cosine); }

Rgb DirectionColor(Vec2 vector, int colorAngle) {
    const HsvValue c = DirectionHsv(vector.x, vector.y, static_cast<float>(colorAngle));
    return Hsv(Wrap(c.hue), c.saturation, c.value);
}

Rgb MagnitudeColor(float magnitude, float largest, int colorAngle) {
    const HsvValue c = MagnitudeHsv(magnitude, largest, static_cast<float>(colorAngle));
    return Hsv(Wrap(c.hue), c.saturation, c.value);
}

Rgb VorticityColor(float omega, float least, float greatest, int colorAngle) {
    const HsvValue c = VorticityHsv(omega, least, greatest, static_cast<float>(colorAngle));
    return Hsv(Wrap(c.hue), c.saturation, c.value);
}

Rgb DerivativeColor(float value, bool inY, int colorAngle) {
    const Rgb unit = DerivativeUnit(inY, colorAngle);
    return {value * unit.r, value * unit.g, value * unit.b};
}

void VorticityScale(const CScalarField2D& vorticity, float* least, float* greatest) {
    *least = vorticity.GetMinValue();
    *greatest = vorticity.GetMaxValue();
    if (!vorticity.IsRangeKnown() || !std::isfinite(*least) || !std::isfinite(*greatest)) {
        double lo = 0.0, hi = 0.0;
        FiniteRange(vorticity.Values(), vorticity.Count(), &lo, &hi);
        *least = static_cast<float>(lo);
        *greatest = static_cast<float>(hi);
    }
}

Vec2 PixelPosition(const DisplayInput& in, int column, int row) {
    if (in.field == nullptr) return {0.0f, 0.0f};
    return {PixelCoordinate(column - in.vx, in.vw, in.visible.xmin, in.visible.xmax),
            PixelCoordinate(row - in.vy, in.vh, in.visible.ymin, in.visible.ymax)};
}

bool FiniteRange(const float* values, std::size_t count, double* least, double* greatest) {
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const float v = values[k];
        if (!std::isfinite(v)) continue;
        const double d = v;
        if (!any) {
            lo = hi = d;
            any = true;
        } else {
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    }
    *least = lo;
    *greatest = hi;
    return any;
}

void RecordFiniteRange(CScalarField2D& field) {
    double least = 0.0, greatest = 0.0;
    FiniteRange(field.Values(), field.Count(), &least, &greatest);
    // Finite floats convert back exactly.
    field.SetRange(static_cast<float>(least), static_cast<float>(greatest));
}

void ForEachRowRange(int rows, int columns, unsigned threads, const std::function<void(int, int)>& body) {
    if (rows <= 0) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const long long pixels = static_cast<long long>(rows) * std::max(columns, 1);
    const long long useful = std::max(1LL, pixels / kMinPixelsPerThread);
    threads = static_cast<unsigned>(std::min({static_cast<long long>(threads), useful, static_cast<long long>(rows)}));
    if (threads <= 1) {
        body(0, rows);
        return;
    }
    // Rows cost about the same, but the cores may not all be free: workers take small blocks as
    // they go, so a late thread does not hold up the rest.
    const int block = std::max(1, rows / static_cast<int>(threads * 8));
    const auto blocks = static_cast<std::size_t>((rows + block - 1) / block);
    ParallelFor(blocks, threads, 1, [&](std::size_t b) {
        const int first = static_cast<int>(b) * block;
        body(first, std::min(rows, first + block));
    });
}

namespace {

PixelCells FieldCells(const DisplayInput& in, float shift = 0.0f) {
    return CellsOf(in, in.field->GetBoundingBox(), in.field->Nx(), in.field->Ny(), shift);
}

}  // namespace

void BlackenMissingData(const DisplayInput& in, PixelColors& rgb) {
    if (!HasFieldData(in) || !HasViewport(in) || rgb.size() < 3 * PixelCount(in)) return;
    const PixelCells cells = FieldCells(in);
    const FrameSampler frame(*in.field, in.field->GetCurrentFrame());
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        for (int r = first; r < end; ++r) {
            float* row = rgb.data() + 3 * static_cast<std::size_t>(r) * static_cast<std::size_t>(in.vw);
            for (int c = 0; c < in.vw; ++c) {
                if (IsFinite(frame.At(cells.x[c], cells.y[r]))) continue;
                row[3 * c] = row[3 * c + 1] = row[3 * c + 2] = 0.0f;
            }
        }
    });
}

void DirectionColoring(const DisplayInput& in, PixelColors& rgb) {
    if (!HasFieldData(in) || !HasViewport(in)) return;
    const PixelCells cells = FieldCells(in);
    const FrameSampler frame(*in.field, in.field->GetCurrentFrame());
    const float angle = static_cast<float>(in.colorAngle);
    const int vw = in.vw;
    FillHsvRows(in, rgb, [&](int r, float* hue, float* saturation, float* value) {
        // u and v of the row go into the hue and saturation arrays first.
        for (int c = 0; c < vw; ++c) {
            const Vec2 v = frame.At(cells.x[c], cells.y[r]);
            hue[c] = v.x;
            saturation[c] = v.y;
        }
        for (int c = 0; c < vw; ++c) {
            const HsvValue color = DirectionHsv(hue[c], saturation[c], angle);
            hue[c] = color.hue;
            saturation[c] = color.saturation;
            value[c] = color.value;
        }
        WrapHues(hue, vw);
    });
}

namespace {

// The magnitude of every pixel into `magnitude` (vw * vh entries) when it is given, and the largest
// finite one, the scale of the magnitude colouring. The largest is the same whichever thread saw it
// first.
float PixelMagnitudes(const DisplayInput& in, float* magnitude) {
    const PixelCells cells = FieldCells(in);
    const FrameSampler frame(*in.field, in.field->GetCurrentFrame());
    float largest = 0.0f;
    std::mutex largestLock;
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        float local = 0.0f;
        for (int r = first; r < end; ++r) {
            float* row = magnitude != nullptr
                             ? magnitude + static_cast<std::size_t>(r) * static_cast<std::size_t>(in.vw)
                             : nullptr;
            for (int c = 0; c < in.vw; ++c) {
                const float m = Length(frame.At(cells.x[c], cells.y[r]));
                if (row != nullptr) row[c] = m;
                if (m > local) local = m;
            }
        }
        const std::lock_guard<std::mutex> hold(largestLock);
        if (local > largest) largest = local;
    });
    return largest;
}

}  // namespace

float LargestMagnitude(const DisplayInput& in) {
    if (!HasFieldData(in) || !HasViewport(in)) return 0.0f;
    return PixelMagnitudes(in, nullptr);
}

void MagnitudeColoring(const DisplayInput& in, PixelColors& rgb) {
    if (!HasFieldData(in) || !HasViewport(in)) return;
    std::vector<float> magnitude(PixelCount(in));
    const float largest = PixelMagnitudes(in, magnitude.data());
    const float angle = static_cast<float>(in.colorAngle);
    const int vw = in.vw;
    FillHsvRows(in, rgb, [&](int r, float* hue, float* saturation, float* value) {
        const float* row = magnitude.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(vw);
        for (int c = 0; c < vw; ++c) {
            const HsvValue color = MagnitudeHsv(row[c], largest, angle);
            hue[c] = color.hue;
            saturation[c] = color.saturation;
            value[c] = color.value;
        }
        WrapHues(hue, vw);
    });
}

void VorticityColoring(const DisplayInput& in, PixelColors& rgb) {
    if (in.vorticity == nullptr || in.vorticity->Count() == 0 || !HasViewport(in)) return;
    const CScalarField2D& w = *in.vorticity;
    float least = 0.0f, greatest = 0.0f;
    VorticityScale(w, &least, &greatest);
    const DomainRect& box = w.GetBoundingBox();
    const PixelCells cells = CellsOf(in, box, w.Nx(), w.Ny());
    // GetValue returns a node's value outright at whole grid coordinates; elsewhere it blends.
    auto wholeNodes = [&](int count, float lo, float hi, int nodes, float vlo, float vhi) {
        std::vector<int> node(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const float g = ToGrid(PixelCoordinate(k, count, vlo, vhi), lo, hi, nodes);
            node[k] = g == std::trunc(g) && g >= 0.0f && g < static_cast<float>(nodes) ? static_cast<int>(g) : -1;
        }
        return node;
    };
    const std::vector<int> nodeX = wholeNodes(in.vw, box.xmin, box.xmax, w.Nx(), in.visible.xmin, in.visible.xmax);
    const std::vector<int> nodeY = wholeNodes(in.vh, box.ymin, box.ymax, w.Ny(), in.visible.ymin, in.visible.ymax);
    const float angle = static_cast<float>(in.colorAngle);
    const int vw = in.vw;
    FillHsvRows(in, rgb, [&](int r, float* hue, float* saturation, float* value) {
        // The samples go into the value array first.
        const CellLookup& cy = cells.y[r];
        const float gy0 = 1.0f - cy.f;
        for (int c = 0; c < vw; ++c) {
            if (nodeX[c] >= 0 && nodeY[r] >= 0) {
                value[c] = w.Value(nodeX[c], nodeY[r]);
            } else {
                const CellLookup& cx = cells.x[c];
                value[c] = (1.0f - cx.f) * (gy0 * w.Value(cx.lo, cy.lo) + cy.f * w.Value(cx.lo, cy.hi)) +
                           cx.f * (gy0 * w.Value(cx.hi, cy.lo) + cy.f * w.Value(cx.hi, cy.hi));
            }
        }
        for (int c = 0; c < vw; ++c) {
            const HsvValue color = VorticityHsv(value[c], least, greatest, angle);
            hue[c] = color.hue;
            saturation[c] = color.saturation;
            value[c] = color.value;
        }
        WrapHues(hue, vw);
    });
}

namespace {

// The length of the Jacobian's derivative in x (or in y) at each pixel, from GetJacobian's four
// half-cell samples with their lookups made once per column and row.
struct DerivativeSampler {
    PixelCells centre, minus, plus;
    FrameSampler frame;
    bool inY;
    DerivativeSampler(const DisplayInput& in, bool y)
        : centre(FieldCells(in)), minus(FieldCells(in, -0.5f)), plus(FieldCells(in, 0.5f)),
          frame(*in.field, in.field->GetCurrentFrame()), inY(y) {}
    float Value(int c, int r) const {
        Vec2 a, b;
        if (!inY) {
            a = frame.At(plus.x[c], centre.y[r]);
            b = frame.At(minus.x[c], centre.y[r]);
        } else {
            a = frame.At(centre.x[c], plus.y[r]);
            b = frame.At(centre.x[c], minus.y[r]);
        }
        // In double: the difference of two large finite samples may exceed the float range. No data
        // (a sample that is not finite) is black.
        if (!IsFinite(a) || !IsFinite(b)) return 0.0f;
        const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
        return static_cast<float>(std::min(std::sqrt(dx * dx + dy * dy), static_cast<double>(FLT_MAX)));
    }
};

// The derivative colouring. Hue and saturation are fixed, so every channel is the value times that
// of Hsv(hue, s, 1), exactly.
void DerivativeColoring(const DisplayInput& in, PixelColors& rgb, bool inY) {
    if (!HasFieldData(in) || !HasViewport(in)) return;
    const DerivativeSampler sampler(in, inY);
    const Rgb unit = DerivativeUnit(inY, in.colorAngle);
    FillPixels(in, rgb, [&](int c, int r) {
        const float value = sampler.Value(c, r);
        return Rgb{value * unit.r, value * unit.g, value * unit.b};
    });
}

}  // namespace

void XDerivativeColoring(const DisplayInput& in, PixelColors& rgb) { DerivativeColoring(in, rgb, false); }

void YDerivativeColoring(const DisplayInput& in, PixelColors& rgb) { DerivativeColoring(in, rgb, true); }

float LargestDerivative(const DisplayInput& in, bool inY) {
    if (!HasFieldData(in) || !HasViewport(in)) return 0.0f;
    const DerivativeSampler sampler(in, inY);
    float largest = 0.0f;
    std::mutex largestLock;
    ForEachRowRange(in.vh, in.vw, in.threads, [&](int first, int end) {
        float local = 0.0f;
        for (int r = first; r < end; ++r)
            for (int c = 0; c < in.vw; ++c) local = std::max(local, sampler.Value(c, r));
        const std::lock_guard<std::mutex> hold(largestLock);
        largest = std::max(largest, local);
    });
    return largest;
}

void IsoContours(const DisplayInput& in, PixelColors& rgb, std::vector<Segment>& segments) {
    VorticityColoring(in, rgb);
    if (in.vorticity == nullptr) return;
    segments = IsoContourSegments(*in.vorticity, in.isoValue);
}

std::vector<Segment> IsoContourSegments(const CScalarField2D& field, float threshold) {
    std::vector<Segment> out;
    const int nx = field.Nx(), ny = field.Ny();
    if (ny <= 1 || nx <= 1) return out;
    const DomainRect& box = field.GetBoundingBox();
    auto domain = [&](float gx, float gy) {
        return Vec2{gx / static_cast<float>(nx - 1) * (box.xmax - box.xmin) + box.xmin,
                    gy / static_cast<float>(ny - 1) * (box.ymax - box.ymin) + box.ymin};
    };
    // Each node is compared once: the flags of a cell row's lower and upper nodes. A value equal to
    // the threshold counts as below it.
    std::vector<unsigned char> lower(static_cast<std::size_t>(nx)), upper(static_cast<std::size_t>(nx));
    auto flag = [&](int j, std::vector<unsigned char>& row) {
        const float* v = field.Values() + static_cast<std::size_t>(j) * static_cast<std::size_t>(nx);
        for (int i = 0; i < nx; ++i) row[i] = v[i] > threshold ? 1 : 0;
    };
    flag(0, upper);
    for (int j = 0; j + 1 < ny; ++j) {
        lower.swap(upper);
        flag(j + 1, upper);
        const float y = static_cast<float>(j);
        for (int i = 0; i + 1 < nx; ++i) {
            const int code = lower[i] | (lower[i + 1] << 1) | (upper[i + 1] << 2) | (upper[i] << 3);
            if (code == 0 || code == 15) continue;
            const float x = static_cast<float>(i);
            // Edge midpoints, not interpolated crossings.
            const Vec2 B = domain(x + 0.5f, y), R = domain(x + 1.0f, y + 0.5f);
            const Vec2 T = domain(x + 0.5f, y + 1.0f), L = domain(x, y + 0.5f);
            switch (code) {
                case 1:
                case 14: out.push_back({B, L}); break;
                case 2:
                case 13: out.push_back({B, R}); break;
                case 3:
                case 12: out.push_back({L, R}); break;
                case 4:
                case 11: out.push_back({R, T}); break;
                case 5:
                    out.push_back({B, R});
                    out.push_back({L, T});
                    break;
                case 6:
                case 9: out.push_back({B, T}); break;
                case 7:
                case 8: out.push_back({L, T}); break;
                case 10:
                    out.push_back({L, B});
                    out.push_back({T, R});
                    break;
                default: break;
            }
        }
    }
    return out;
}

const std::vector<std::string>& DisplayModeNames() {
    static const std::vector<std::string> names{"None",          "Vector color coding", "Vector magnitude",
                                                "Vorticity",     "Derivatives in X",    "Derivatives in Y",
                                                "Iso contours", "LIC",                 "FTLE"};
    return names;
}
