#include "Ftle.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AtomicFile.h"
#include "ParallelFor.h"

namespace {

// Particles per batch: enough that the two frames of an interval are read while they are warm,
// few enough that the batches spread over every core on a small grid.
constexpr std::size_t kBatch = 512;

// One axis of the series sampler's cell lookup (LookupCell), in double: below node 0 it
// extrapolates from nodes 0 and 1, beyond the last node it holds the last node's value, and NaN
// reaches the weight so that the particle notices.
struct Cell {
    int lo, hi;
    double f;
};

inline Cell LookupAxis(double g, int n) {
    int lo;
    if (!(g >= 0.0)) {
        lo = 0;
    } else if (g >= static_cast<double>(n - 1)) {
        lo = n - 1;
    } else {
        lo = static_cast<int>(g);
    }
    const int hi = lo + 1 < n ? lo + 1 : lo;
    const double f = hi == lo ? 0.0 : g - static_cast<double>(lo);
    return {lo, hi, f};
}

// The two frames of one interval, earlier and later, sampled trilinearly; velocities come out in
// grid cells per frame.
struct IntervalSampler {
    const unsigned char* early;
    const unsigned char* late;
    int nx, ny;
    std::size_t rowBytes;
    double cellsX, cellsY;  // grid cells per frame for a unit velocity, in x and in y

    Vec2 Node(const unsigned char* frame, int i, int j) const {
        return LoadVector(frame + static_cast<std::size_t>(j) * rowBytes +
                          static_cast<std::size_t>(i) * sizeof(Vec2));
    }

    // At grid position (gx, gy), `f` of the way from the earlier frame to the later one.
    void Velocity(double gx, double gy, double f, double& vx, double& vy) const {
        const Cell cx = LookupAxis(gx, nx), cy = LookupAxis(gy, ny);
        const double a = 1.0 - f;
        auto blend = [&](int i, int j, double& u, double& v) {
            const Vec2 p = Node(early, i, j), q = Node(late, i, j);
            u = a * p.x + f * q.x;
            v = a * p.y + f * q.y;
        };
        double u00, v00, u01, v01, u10, v10, u11, v11;
        blend(cx.lo, cy.lo, u00, v00);
        blend(cx.lo, cy.hi, u01, v01);
        blend(cx.hi, cy.lo, u10, v10);
        blend(cx.hi, cy.hi, u11, v11);
        const double gy0 = 1.0 - cy.f, gx0 = 1.0 - cx.f;
        const double u = gx0 * (gy0 * u00 + cy.f * u01) + cx.f * (gy0 * u10 + cy.f * u11);
        const double v = gx0 * (gy0 * v00 + cy.f * v01) + cx.f * (gy0 * v10 + cy.f * v11);
        vx = u * cellsX;
        vy = v * cellsY;
    }

    // One RK4 step of h frames (negative backward) from weight f. False when the particle stops: a
    // value that is not finite, or a step that would leave the grid; it then stays where it was.
    bool Step(double& gx, double& gy, double f, double h) const {
        const double h2 = 0.5 * h;
        double k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
        Velocity(gx, gy, f, k1x, k1y);
        Velocity(gx + h2 * k1x, gy + h2 * k1y, f + h2, k2x, k2y);
        Velocity(gx + h2 * k2x, gy + h2 * k2y, f + h2, k3x, k3y);
        Velocity(gx + h * k3x, gy + h * k3y, f + h, k4x, k4y);
        const double x = gx + h / 6.0 * (k1x + 2.0 * (k2x + k3x) + k4x);
        const double y = gy + h / 6.0 * (k1y + 2.0 * (k2y + k3y) + k4y);
        // Written so that NaN fails every test.
        if (!(x >= 0.0 && x <= static_cast<double>(nx - 1) && y >= 0.0 && y <= static_cast<double>(ny - 1)))
            return false;
        gx = x;
        gy = y;
        return true;
    }
};

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// The nodes' positions along one axis, as Node computes them.
inline float AxisNode(int offset, int count, float lo, float hi) {
    return static_cast<float>(offset) / static_cast<float>(count - 1) * (hi - lo) + lo;
}

}  // namespace

Vec2 FtleGrid::Node(int i, int j) const {
    return {AxisNode(i, width, rect.xmin, rect.xmax), AxisNode(j, height, rect.ymin, rect.ymax)};
}

int FtleFramesAvailable(const CAmiraVectorField2D& field, unsigned frame, bool backward) {
    if (frame >= field.GetFrameCount()) return 0;
    return backward ? static_cast<int>(frame) : static_cast<int>(field.GetFrameCount() - 1 - frame);
}

double FtleTimeSpan(const CAmiraVectorField2D& field, int frames) {
    if (field.GetFrameCount() == 0) return 0.0;
    return static_cast<double>(frames) * static_cast<double>(field.GetTimeExtent()) /
           static_cast<double>(field.GetFrameCount());
}

bool CheckFtleRequest(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                      std::string* error) {
    const unsigned count = field.GetFrameCount();
    if (count == 0 || field.Data() == nullptr) {
        SetError(error, "the field has no frames");
        return false;
    }
    const double perFrame = FtleTimeSpan(field, 1);
    if (!(perFrame > 0.0) || !std::isfinite(perFrame)) {
        SetError(error, "the field's frames have no time between them (its time extent is " +
                            std::to_string(field.GetTimeExtent()) + ")");
        return false;
    }
    if (request.frame >= count) {
        SetError(error, "frame " + std::to_string(request.frame) + " lies outside the field's frames 0 ... " +
                            std::to_string(count - 1));
        return false;
    }
    const int available = FtleFramesAvailable(field, request.frame, request.backward);
    if (request.durationFrames < 1 || request.durationFrames > available) {
        const std::string from = " from frame " + std::to_string(request.frame);
        if (available == 0) {
            SetError(error, std::string("no frame ") + (request.backward ? "precedes" : "follows") +
                                " frame " + std::to_string(request.frame) +
                                ", so nothing can be integrated " +
                                (request.backward ? "backward" : "forward") +
                                " from it (the field's frames are 0 ... " + std::to_string(count - 1) + ")");
        } else if (request.durationFrames < 1) {
            SetError(error, "a duration of " + std::to_string(request.durationFrames) + " frames" + from +
                                " is too short: 1 ... " + std::to_string(available) +
                                " frames are available");
        } else {
            SetError(error, "a duration of " + std::to_string(request.durationFrames) + " frames" + from +
                                " runs past " +
                                (request.backward ? "the first frame, 0"
                                                  : "the last frame, " + std::to_string(count - 1)) +
                                ": 1 ... " + std::to_string(available) + " frames are available " +
                                (request.backward ? "backward" : "forward"));
        }
        return false;
    }
    if (grid.width < 2 || grid.height < 2 || grid.width > kFtleMaxSide || grid.height > kFtleMaxSide) {
        SetError(error, "the grid of " + std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                            " nodes needs 2 ... " + std::to_string(kFtleMaxSide) + " nodes a side");
        return false;
    }
    const DomainRect& r = grid.rect;
    if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin) || !std::isfinite(r.xmax - r.xmin) ||
        !std::isfinite(r.ymax - r.ymin)) {
        SetError(error, "the grid's rectangle has no extent");
        return false;
    }
    return true;
}

bool ComputeFlowMap(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                    std::vector<FlowMapPoint>& map, std::string* error) {
    if (!CheckFtleRequest(field, grid, request, error)) return false;
    const CSeriesSampler series = field.Sampler();
    const DomainRect& box = field.GetBoundingBox();
    const int nx = field.Nx(), ny = field.Ny();
    const double xmin = box.xmin, ymin = box.ymin;
    const double width = static_cast<double>(box.xmax) - box.xmin,
                 height = static_cast<double>(box.ymax) - box.ymin;
    const double lastX = nx - 1, lastY = ny - 1;
    const double perFrame = FtleTimeSpan(field, 1);
    const double cellsX = lastX / width * perFrame, cellsY = lastY / height * perFrame;
    const double h = (request.backward ? -1.0 : 1.0) / kFtleStepsPerFrame;
    const int frames = request.durationFrames;
    const auto frameData = [&](int k) {
        return series.data + static_cast<std::size_t>(k) * series.frameBytes;
    };

    const std::size_t count = grid.Count();
    map.assign(count, FlowMapPoint{});
    const std::size_t batches = (count + kBatch - 1) / kBatch;
    ParallelFor(batches, request.threads, 1, [&](std::size_t b) {
        const std::size_t first = b * kBatch, end = std::min(count, first + kBatch);
        const std::size_t n = end - first;
        double gx[kBatch], gy[kBatch];
        bool moving[kBatch];
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t index = first + k;
            const int i = static_cast<int>(index % static_cast<std::size_t>(grid.width));
            const int j = static_cast<int>(index / static_cast<std::size_t>(grid.width));
            const Vec2 p = grid.Node(i, j);
            gx[k] = (p.x - xmin) / width * lastX;
            gy[k] = (p.y - ymin) / height * lastY;
            // A node outside the domain has no path: it marks the map as missing.
            moving[k] = gx[k] >= 0.0 && gx[k] <= lastX && gy[k] >= 0.0 && gy[k] <= lastY;
            if (!moving[k]) gx[k] = gy[k] = std::nan("");
        }
        for (int m = 0; m < frames; ++m) {
            // The interval's earlier frame; forward from frame F the intervals are F ... F + 1, and
            // so on, backward F - 1 ... F (walked from F down).
            const int early = request.backward ? static_cast<int>(request.frame) - m - 1
                                               : static_cast<int>(request.frame) + m;
            const IntervalSampler s{
                frameData(early), frameData(early + 1), nx, ny, series.rowBytes, cellsX, cellsY};
            for (std::size_t k = 0; k < n; ++k) {
                if (!moving[k]) continue;
                for (int step = 0; step < kFtleStepsPerFrame; ++step) {
                    // The weight of the later frame at the step's start, exact in binary.
                    const double along = static_cast<double>(step) / kFtleStepsPerFrame;
                    const double f = request.backward ? 1.0 - along : along;
                    if (!s.Step(gx[k], gy[k], f, h)) {
                        moving[k] = false;
                        break;
                    }
                }
            }
        }
        for (std::size_t k = 0; k < n; ++k)
            map[first + k] = {gx[k] / lastX * width + xmin, gy[k] / lastY * height + ymin};
    });
    return true;
}

std::vector<float> FtleFromFlowMap(const std::vector<FlowMapPoint>& map, const FtleGrid& grid,
                                   double timeSpan, unsigned threads) {
    std::vector<float> out(grid.Count(), std::nanf(""));
    const int w = grid.width, h = grid.height;
    if (w < 2 || h < 2 || map.size() != grid.Count()) return out;
    const double dx = (static_cast<double>(grid.rect.xmax) - grid.rect.xmin) / (w - 1);
    const double dy = (static_cast<double>(grid.rect.ymax) - grid.rect.ymin) / (h - 1);
    const double span = std::fabs(timeSpan);
    const auto at = [&](int i, int j) -> const FlowMapPoint& {
        return map[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
    };
    ParallelFor(static_cast<std::size_t>(h), threads, 8, [&](std::size_t row) {
        const int j = static_cast<int>(row);
        // Central differences inside, one-sided at the edges.
        const int j0 = j > 0 ? j - 1 : j, j1 = j + 1 < h ? j + 1 : j;
        const double ey = (j1 - j0) * dy;
        for (int i = 0; i < w; ++i) {
            const int i0 = i > 0 ? i - 1 : i, i1 = i + 1 < w ? i + 1 : i;
            const double ex = (i1 - i0) * dx;
            // F = d(phi) / d(x0): columns are the derivatives in x and in y.
            const double a = (at(i1, j).x - at(i0, j).x) / ex, c = (at(i1, j).y - at(i0, j).y) / ex;
            const double b = (at(i, j1).x - at(i, j0).x) / ey, d = (at(i, j1).y - at(i, j0).y) / ey;
            // C = F^T F = [[a a + c c, a b + c d], [a b + c d, b b + d d]].
            const double c11 = a * a + c * c, c12 = a * b + c * d, c22 = b * b + d * d;
            const double half = 0.5 * (c11 - c22);
            const double largest = 0.5 * (c11 + c22) + std::sqrt(half * half + c12 * c12);
            out[row * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * std::log(largest) / span);
        }
    });
    return out;
}

bool ComputeFtle(const CAmiraVectorField2D& field, const FtleGrid& grid, const FtleRequest& request,
                 std::vector<float>& ftle, std::string* error) {
    std::vector<FlowMapPoint> map;
    if (!ComputeFlowMap(field, grid, request, map, error)) return false;
    ftle = FtleFromFlowMap(map, grid, FtleTimeSpan(field, request.durationFrames), request.threads);
    return true;
}

std::string FtleNpyHeader(int width, int height) {
    std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(height) + ", " +
                       std::to_string(width) + "), }";
    // Magic (6), version (2) and length (2) come first; the whole header is a multiple of 64 bytes.
    const std::size_t unpadded = 10 + dict.size() + 1;
    dict.append((64 - unpadded % 64) % 64, ' ');
    dict += '\n';
    std::string header("\x93NUMPY\x01\x00", 8);
    header += static_cast<char>(dict.size() & 0xff);
    header += static_cast<char>((dict.size() >> 8) & 0xff);
    return header + dict;
}

bool WriteFtleNpy(const std::string& path, const std::vector<float>& ftle, int width, int height,
                  std::string* error) {
    if (width < 0 || height < 0 ||
        ftle.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        SetError(error, "the values do not fill a " + std::to_string(width) + " x " + std::to_string(height) +
                            " grid");
        return false;
    }
    const std::string header = FtleNpyHeader(width, height);
    return WriteFileAtomically(
        path,
        [&](std::FILE* f, std::string* why) {
            // The floats are little-endian in memory already (the field reads its data in place so).
            if (std::fwrite(header.data(), 1, header.size(), f) != header.size() ||
                std::fwrite(ftle.data(), sizeof(float), ftle.size(), f) != ftle.size()) {
                if (why != nullptr) *why = std::strerror(errno);
                return false;
            }
            return true;
        },
        error);
}

bool WriteFtleCsv(const std::string& path, const std::vector<float>& ftle, const FtleGrid& grid,
                  std::string* error) {
    if (ftle.size() != grid.Count()) {
        SetError(error, "the values do not fill a " + std::to_string(grid.width) + " x " +
                            std::to_string(grid.height) + " grid");
        return false;
    }
    return WriteFileAtomically(
        path,
        [&](std::FILE* f, std::string* why) {
            bool ok = std::fputs("x,y,ftle\n", f) >= 0;
            for (int j = 0; ok && j < grid.height; ++j) {
                for (int i = 0; ok && i < grid.width; ++i) {
                    const Vec2 p = grid.Node(i, j);
                    const float v = ftle[static_cast<std::size_t>(j) * static_cast<std::size_t>(grid.width) +
                                         static_cast<std::size_t>(i)];
                    // NaN is written without the sign printf may give it.
                    ok = std::isnan(v) ? std::fprintf(f, "%.9g,%.9g,nan\n", static_cast<double>(p.x),
                                                      static_cast<double>(p.y)) > 0
                                       : std::fprintf(f, "%.9g,%.9g,%.9g\n", static_cast<double>(p.x),
                                                      static_cast<double>(p.y), static_cast<double>(v)) > 0;
                }
            }
            if (!ok && why != nullptr) *why = std::strerror(errno);
            return ok;
        },
        error);
}
