#include "LatticeBoltzmann.h"

#include <algorithm>
#include <barrier>
#include <thread>

namespace {

// Directions: rest, the four axes (E, N, W, S), the four diagonals (NE, NW, SW, SE).
constexpr int kCx[9] = {0, 1, 0, -1, 0, 1, -1, -1, 1};
constexpr int kCy[9] = {0, 0, 1, 0, -1, 1, 1, -1, -1};
constexpr int kOpposite[9] = {0, 3, 4, 1, 2, 7, 8, 5, 6};
constexpr double kWeight[9] = {4.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 36, 1.0 / 36, 1.0 / 36, 1.0 / 36};
// The TRT product of the two relaxation times less one half: halfway walls, stable at low viscosity.
constexpr double kMagic = 3.0 / 16.0;

// Equilibrium less the weights, for a density 1 + drho and velocity (ux, uy).
void Equilibrium(double drho, double ux, double uy, float out[9]) {
    const double rho = 1.0 + drho;
    const double usq = ux * ux + uy * uy;
    for (int q = 0; q < 9; ++q) {
        const double cu = kCx[q] * ux + kCy[q] * uy;
        out[q] = static_cast<float>(kWeight[q] * (drho + rho * (3.0 * cu + 4.5 * cu * cu - 1.5 * usq)));
    }
}

// One TRT collision of the streamed populations g (deviations from the weights) into out. The
// sums have a fixed order so that every build path (vector or scalar) gives the same bits.
inline void Collide(float g0, float g1, float g2, float g3, float g4, float g5, float g6, float g7, float g8,
                    float we, float wo, float& o0, float& o1, float& o2, float& o3, float& o4, float& o5, float& o6,
                    float& o7, float& o8) {
    const float drho = ((g0 + g1) + (g2 + g3)) + ((g4 + g5) + (g6 + g7)) + g8;
    const float rho = 1.0f + drho;
    const float jx = ((g1 - g3) + (g5 - g7)) + (g8 - g6);
    const float jy = ((g2 - g4) + (g5 - g7)) + (g6 - g8);
    const float inv = 1.0f / rho;
    const float ux = jx * inv;
    const float uy = jy * inv;
    // Even equilibrium per unit weight, less its direction term: drho - 3/2 rho u^2.
    const float base = drho - 1.5f * (jx * ux + jy * uy);
    constexpr float w0 = 4.0f / 9.0f, w1 = 1.0f / 9.0f, w5 = 1.0f / 36.0f;

    o0 = g0 - we * (g0 - w0 * base);

    // A pair of opposite directions q and o = opposite(q) with c_q . j = cj and c_q . u = cu.
    auto pair = [&](float gq, float go, float w, float cj, float cu, float& oq, float& oo) {
        const float even = 0.5f * (gq + go) - w * (base + 4.5f * cj * cu);
        const float odd = 0.5f * (gq - go) - w * 3.0f * cj;
        const float de = we * even;
        const float dodd = wo * odd;
        oq = (gq - de) - dodd;
        oo = (go - de) + dodd;
    };
    pair(g1, g3, w1, jx, ux, o1, o3);
    pair(g2, g4, w1, jy, uy, o2, o4);
    pair(g5, g7, w5, jx + jy, ux + uy, o5, o7);
    pair(g6, g8, w5, jy - jx, uy - ux, o6, o8);
}

}  // namespace

const char* CheckLatticeChannel(const SLatticeChannel& c) {
    constexpr int kMaxNodes = 1 << 14;
    if (c.nx < 3 || c.ny < 3) return "the channel needs at least 3 x 3 nodes";
    if (c.nx > kMaxNodes || c.ny > kMaxNodes) return "the channel has too many nodes";
    if (!(c.viscosity > 0.0) || !(c.viscosity < 10.0)) return "the viscosity is out of range";
    if (!(c.inletSpeed > 0.0) || !(c.inletSpeed <= 0.3)) return "the inlet speed must lie in (0, 0.3]";
    if (!(c.initialKick >= -1.0 && c.initialKick <= 1.0)) return "the initial kick must lie in [-1, 1]";
    if (c.rampSteps < 0) return "the ramp must not be negative";
    const bool block = c.blockX0 <= c.blockX1 && c.blockY0 <= c.blockY1;
    if (block && (c.blockX0 < 1 || c.blockX1 > c.nx - 2 || c.blockY0 < 1 || c.blockY1 > c.ny - 2)) {
        return "the block must lie inside the channel, clear of the inlet and the outlet";
    }
    return "";
}

CLatticeBoltzmann::CLatticeBoltzmann(const SLatticeChannel& channel) : channel_(channel) {
    const int nx = channel_.nx, ny = channel_.ny;
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const double tauEven = 3.0 * channel_.viscosity + 0.5;
    const double tauOdd = 0.5 + kMagic / (tauEven - 0.5);
    omegaEven_ = static_cast<float>(1.0 / tauEven);
    omegaOdd_ = static_cast<float>(1.0 / tauOdd);

    solid_.assign(n, 0);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const bool wall = j == 0 || j == ny - 1;
            const bool block = i >= channel_.blockX0 && i <= channel_.blockX1 && j >= channel_.blockY0 &&
                               j <= channel_.blockY1;
            solid_[Index(i, j)] = wall || block ? 1 : 0;
        }
    }

    auto kindOf = [&](int i, int j) {
        if (IsSolid(i, j)) return kSolid;
        if (i == 0) return kInlet;
        if (i == nx - 1) return kOutlet;
        for (int q = 1; q < 9; ++q) {
            if (IsSolid(i - kCx[q], j - kCy[q])) return kEdge;
        }
        return kBulk;
    };
    runs_.resize(static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j) {
        std::vector<SRun>& row = runs_[static_cast<std::size_t>(j)];
        for (int i = 0; i < nx; ++i) {
            const ENodeKind kind = kindOf(i, j);
            if (row.empty() || row.back().kind != kind) {
                row.push_back({i, i + 1, kind});
            } else {
                row.back().i1 = i + 1;
            }
        }
    }

    for (int q = 0; q < 9; ++q) {
        src_[q].assign(n, 0.0f);
        dst_[q].assign(n, 0.0f);
    }
    // Rest (or uniform flow without a ramp), with a transverse push in a round patch one block
    // height behind the block.
    const double u0 = channel_.rampSteps > 0 ? 0.0 : channel_.inletSpeed;
    const double height = std::max(1, channel_.blockY1 - channel_.blockY0 + 1);
    const double cx = channel_.blockX1 + 0.5 + height;
    const double cy = 0.5 * (channel_.blockY0 + channel_.blockY1);
    const double radius = height;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (IsSolid(i, j)) continue;
            double v = 0.0;
            if (i > 0) {
                const double dx = (i - cx) / radius, dy = (j - cy) / radius;
                const double r2 = dx * dx + dy * dy;
                if (r2 < 1.0) v = channel_.initialKick * channel_.inletSpeed * (1.0 - r2) * (1.0 - r2);
            }
            float f[9];
            Equilibrium(0.0, u0, v, f);
            const std::size_t k = Index(i, j);
            for (int q = 0; q < 9; ++q) src_[q][k] = f[q];
        }
    }
}

void CLatticeBoltzmann::Step(int steps, int threads) {
    if (steps <= 0) return;
    const int ny = channel_.ny;
    threads = std::clamp(threads, 1, ny);
    // Smoothstep from 0 to the inlet speed: no jump in speed or acceleration.
    auto inletAt = [this](std::int64_t step) {
        const double ramp = channel_.rampSteps;
        const double x = step >= channel_.rampSteps ? 1.0 : static_cast<double>(step) / ramp;
        return static_cast<float>(channel_.inletSpeed * x * x * (3.0 - 2.0 * x));
    };
    inletNow_ = inletAt(steps_ + 1);
    auto swap = [this, &inletAt]() noexcept {
        for (int q = 0; q < 9; ++q) src_[q].swap(dst_[q]);
        ++steps_;
        inletNow_ = inletAt(steps_ + 1);
        outletDensity_ = OutletDensity();
    };
    if (threads == 1) {
        for (int s = 0; s < steps; ++s) {
            SweepRows(0, ny);
            swap();
        }
        return;
    }
    std::barrier sync(threads, swap);
    auto band = [&](int t) {
        const int j0 = ny * t / threads, j1 = ny * (t + 1) / threads;
        for (int s = 0; s < steps; ++s) {
            SweepRows(j0, j1);
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) workers.emplace_back(band, t);
    band(0);
    for (std::thread& w : workers) w.join();
}

void CLatticeBoltzmann::SweepRows(int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
        for (const SRun& run : runs_[static_cast<std::size_t>(j)]) {
            // Runs go from the inlet to the outlet, so the outlet node comes after its upstream one.
            switch (run.kind) {
                case kBulk: SweepBulk(Index(run.i0, j), static_cast<std::size_t>(run.i1 - run.i0)); break;
                case kEdge:
                case kInlet:
                    for (int i = run.i0; i < run.i1; ++i) SweepEdge(i, j, run.kind == kInlet);
                    break;
                case kOutlet: SweepOutlet(j); break;
                case kSolid: break;
            }
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#define KELVANE_NO_LOOP_ALIASING _Pragma("GCC ivdep")
#else
#define KELVANE_NO_LOOP_ALIASING
#endif

// Nodes whose eight neighbours are all fluid: each population comes from the neighbour behind it.
void CLatticeBoltzmann::SweepBulk(std::size_t first, std::size_t count) {
    const std::size_t nx = static_cast<std::size_t>(channel_.nx);
    const float we = omegaEven_, wo = omegaOdd_;
    const float* s0 = src_[0].data() + first;
    const float* s1 = src_[1].data() + first - 1;
    const float* s2 = src_[2].data() + first - nx;
    const float* s3 = src_[3].data() + first + 1;
    const float* s4 = src_[4].data() + first + nx;
    const float* s5 = src_[5].data() + first - nx - 1;
    const float* s6 = src_[6].data() + first - nx + 1;
    const float* s7 = src_[7].data() + first + nx + 1;
    const float* s8 = src_[8].data() + first + nx - 1;
    float* d0 = dst_[0].data() + first;
    float* d1 = dst_[1].data() + first;
    float* d2 = dst_[2].data() + first;
    float* d3 = dst_[3].data() + first;
    float* d4 = dst_[4].data() + first;
    float* d5 = dst_[5].data() + first;
    float* d6 = dst_[6].data() + first;
    float* d7 = dst_[7].data() + first;
    float* d8 = dst_[8].data() + first;
    // Sources and destinations are different arrays, so no iteration feeds another.
    KELVANE_NO_LOOP_ALIASING
    for (std::size_t k = 0; k < count; ++k) {
        Collide(s0[k], s1[k], s2[k], s3[k], s4[k], s5[k], s6[k], s7[k], s8[k], we, wo, d0[k], d1[k], d2[k], d3[k],
                d4[k], d5[k], d6[k], d7[k], d8[k]);
    }
}

// A fluid node beside something: a population whose source node is solid is the node's own
// opposite one bounced back. At the inlet the three populations from outside the grid follow from
// the inlet speed and the known ones (Zou-He), in their deviation form (the weights cancel).
void CLatticeBoltzmann::SweepEdge(int i, int j, bool inlet) {
    const std::size_t k = Index(i, j);
    float g[9];
    for (int q = 0; q < 9; ++q) {
        const int si = i - kCx[q];
        if (si < 0) continue;  // only at the inlet: set below
        const std::size_t s = Index(si, j - kCy[q]);
        g[q] = solid_[s] != 0 ? src_[kOpposite[q]][k] : src_[q][s];
    }
    if (inlet) {
        const float u = inletNow_;
        // The weights of the known populations, counted as here, sum to 1.
        const float known = (g[0] + g[2] + g[4]) + 2.0f * ((g[3] + g[6]) + g[7]);
        const float ru = (1.0f + known) / (1.0f - u) * u;
        const float tangential = 0.5f * (g[2] - g[4]);
        g[1] = g[3] + (2.0f / 3.0f) * ru;
        g[5] = (g[7] - tangential) + ru / 6.0f;
        g[8] = (g[6] + tangential) + ru / 6.0f;
    }
    Collide(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], omegaEven_, omegaOdd_, dst_[0][k], dst_[1][k],
            dst_[2][k], dst_[3][k], dst_[4][k], dst_[5][k], dst_[6][k], dst_[7][k], dst_[8][k]);
}

// Summed row by row in a fixed order on one thread, so the same for every thread count.
float CLatticeBoltzmann::OutletDensity() const {
    const int i = channel_.nx - 1;
    double sum = 0.0;
    int rows = 0;
    for (int j = 1; j < channel_.ny - 1; ++j) {
        sum += Velocity(i, j).x;
        ++rows;
    }
    constexpr double kSoundSpeed = 0.57735026918962576;  // 1 / sqrt(3)
    return static_cast<float>(1.0 + (sum / rows - inletNow_) / kSoundSpeed);
}

// The outlet node takes the freshly collided populations of the node upstream with its density
// moved to the outlet's along the equilibrium: same velocity and non-equilibrium part.
void CLatticeBoltzmann::SweepOutlet(int j) {
    const std::size_t k = Index(channel_.nx - 1, j);
    const std::size_t n = k - 1;
    float g[9];
    for (int q = 0; q < 9; ++q) g[q] = dst_[q][n];
    const float drho = ((g[0] + g[1]) + (g[2] + g[3])) + ((g[4] + g[5]) + (g[6] + g[7])) + g[8];
    const float jx = ((g[1] - g[3]) + (g[5] - g[7])) + (g[8] - g[6]);
    const float jy = ((g[2] - g[4]) + (g[5] - g[7])) + (g[6] - g[8]);
    const float inv = 1.0f / (1.0f + drho);
    const float ux = jx * inv, uy = jy * inv;
    const float usq = 1.5f * (ux * ux + uy * uy);
    const float target = outletDensity_ - 1.0f;
    for (int q = 0; q < 9; ++q) {
        const float cu = static_cast<float>(kCx[q]) * ux + static_cast<float>(kCy[q]) * uy;
        const float shape = static_cast<float>(kWeight[q]) * (((1.0f + 3.0f * cu) + 4.5f * cu * cu) - usq);
        dst_[q][k] = g[q] - (drho - target) * shape;
    }
}

Vec2 CLatticeBoltzmann::Velocity(int i, int j) const {
    const std::size_t k = Index(i, j);
    if (solid_[k] != 0) return {0.0f, 0.0f};
    float g[9];
    for (int q = 0; q < 9; ++q) g[q] = src_[q][k];
    const float drho = ((g[0] + g[1]) + (g[2] + g[3])) + ((g[4] + g[5]) + (g[6] + g[7])) + g[8];
    const float jx = ((g[1] - g[3]) + (g[5] - g[7])) + (g[8] - g[6]);
    const float jy = ((g[2] - g[4]) + (g[5] - g[7])) + (g[6] - g[8]);
    const float inv = 1.0f / (1.0f + drho);
    return {jx * inv, jy * inv};
}

float CLatticeBoltzmann::Density(int i, int j) const {
    const std::size_t k = Index(i, j);
    if (solid_[k] != 0) return 1.0f;
    float drho = 0.0f;
    for (int q = 0; q < 9; ++q) drho += src_[q][k];
    return 1.0f + drho;
}
