// The lattice-Boltzmann solver on its own: developed channel flow against the exact profile,
// mirror symmetry, independence of the thread count, and the checks on a channel.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LatticeBoltzmann.h"

namespace {

// An empty channel at a low Reynolds number, long enough for the profile to develop.
SLatticeChannel EmptyChannel() {
    SLatticeChannel c;
    c.nx = 121;
    c.ny = 21;
    c.viscosity = 0.1;
    c.inletSpeed = 0.05;
    return c;
}

// A channel with a block in the middle rows, mirror-symmetric about the centre row.
SLatticeChannel SymmetricBlockChannel() {
    SLatticeChannel c;
    c.nx = 60;
    c.ny = 21;
    c.blockX0 = 12;
    c.blockX1 = 14;
    c.blockY0 = 8;
    c.blockY1 = 12;
    c.viscosity = 0.02;
    c.inletSpeed = 0.08;
    return c;
}

std::vector<Vec2> AllVelocities(const CLatticeBoltzmann& lattice) {
    std::vector<Vec2> out;
    for (int j = 0; j < lattice.Channel().ny; ++j) {
        for (int i = 0; i < lattice.Channel().nx; ++i) out.push_back(lattice.Velocity(i, j));
    }
    return out;
}

}  // namespace

// Far from the inlet the flow is plane Poiseuille flow between walls halfway between the wall rows
// and the first fluid rows: u = 1.5 mean (1 - s^2), s running from -1 to 1 across, with the mass
// flux of the inlet. (The mean speed exceeds the inlet's a little, as the density falls with the
// pressure along the channel.) A wall half a spacing off, a leak of mass or momentum, or a wrong
// viscosity shows here.
TEST(LatticeBoltzmann, DevelopedChannelFlowIsPoiseuille) {
    const SLatticeChannel c = EmptyChannel();
    CLatticeBoltzmann lattice(c);
    lattice.Step(8000);
    const int rows = c.ny - 2;
    const double half = 0.5 * rows;  // walls at j = 0.5 and j = ny - 1.5
    const double centre = 0.5 * (c.ny - 1);
    auto massFlux = [&](int i) {
        double flux = 0.0;
        for (int j = 1; j < c.ny - 1; ++j) flux += lattice.Density(i, j) * lattice.Velocity(i, j).x;
        return flux;
    };
    for (int i : {60, 90}) {
        double mean = 0.0;
        for (int j = 1; j < c.ny - 1; ++j) mean += lattice.Velocity(i, j).x;
        mean /= rows;
        EXPECT_NEAR(mean, c.inletSpeed, 0.1 * c.inletSpeed);
        for (int j = 1; j < c.ny - 1; ++j) {
            const double s = (j - centre) / half;
            const Vec2 u = lattice.Velocity(i, j);
            EXPECT_NEAR(u.x, 1.5 * mean * (1.0 - s * s), 0.005 * mean) << "column " << i << " row " << j;
            EXPECT_NEAR(u.y, 0.0, 1e-4 * mean) << "column " << i << " row " << j;
        }
        EXPECT_NEAR(massFlux(i), massFlux(0), 1e-3 * massFlux(0)) << "column " << i;
    }
    // The pressure (density / 3) falls as the viscosity demands: dp/dx = -12 rho nu mean / H^2.
    double mean = 0.0;
    for (int j = 1; j < c.ny - 1; ++j) mean += 0.5 * (lattice.Velocity(60, j).x + lattice.Velocity(90, j).x);
    mean /= rows;
    const double rho = 0.5 * (lattice.Density(60, c.ny / 2) + lattice.Density(90, c.ny / 2));
    const double gradient = (lattice.Density(60, c.ny / 2) - lattice.Density(90, c.ny / 2)) / 30.0 / 3.0;
    EXPECT_NEAR(gradient, 12.0 * rho * c.viscosity * mean / (rows * rows), 0.02 * gradient);
    // The inlet keeps its speed.
    EXPECT_NEAR(lattice.Velocity(0, c.ny / 2).x, c.inletSpeed, 1e-6);
    // The outlet's density follows its mean speed as a leaving plane wave would.
    double outletMean = 0.0;
    for (int j = 1; j < c.ny - 1; ++j) outletMean += lattice.Velocity(c.nx - 1, j).x;
    outletMean /= rows;
    EXPECT_NEAR(lattice.Density(c.nx - 1, c.ny / 2), 1.0 + std::sqrt(3.0) * (outletMean - c.inletSpeed), 1e-4);
}

TEST(LatticeBoltzmann, SymmetricChannelStaysSymmetric) {
    const SLatticeChannel c = SymmetricBlockChannel();
    CLatticeBoltzmann lattice(c);
    lattice.Step(600);
    float largest = 0.0f;
    for (int j = 0; j < c.ny; ++j) {
        for (int i = 0; i < c.nx; ++i) {
            const Vec2 a = lattice.Velocity(i, j), b = lattice.Velocity(i, c.ny - 1 - j);
            EXPECT_NEAR(a.x, b.x, 1e-5f) << i << ", " << j;
            EXPECT_NEAR(a.y, -b.y, 1e-5f) << i << ", " << j;
            largest = std::fmax(largest, std::fabs(a.y));
        }
    }
    EXPECT_GT(largest, 0.1f * static_cast<float>(c.inletSpeed)) << "the flow must go round the block";
}

// A kick breaks the symmetry, and its sign decides the side: opposite kicks give mirror images.
TEST(LatticeBoltzmann, KickBreaksSymmetry) {
    SLatticeChannel c = SymmetricBlockChannel();
    c.initialKick = 0.2;
    CLatticeBoltzmann up(c);
    c.initialKick = -0.2;
    CLatticeBoltzmann down(c);
    up.Step(50);
    down.Step(50);
    const int j = c.ny / 2;  // the mirror line, where a symmetric flow has no transverse speed
    float largest = 0.0f;
    for (int i = c.blockX1 + 1; i < c.nx; ++i) {
        const Vec2 a = up.Velocity(i, j), b = down.Velocity(i, j);
        EXPECT_NEAR(a.x, b.x, 1e-6f) << i;
        EXPECT_NEAR(a.y, -b.y, 1e-6f) << i;
        largest = std::fmax(largest, std::fabs(a.y));
    }
    EXPECT_GT(largest, 0.01f * static_cast<float>(c.inletSpeed));
}

TEST(LatticeBoltzmann, SolidNodesAreAtRest) {
    SLatticeChannel c = SymmetricBlockChannel();
    c.initialKick = 0.3;
    CLatticeBoltzmann lattice(c);
    lattice.Step(100);
    int solid = 0;
    for (int j = 0; j < c.ny; ++j) {
        for (int i = 0; i < c.nx; ++i) {
            const bool inBlock = i >= c.blockX0 && i <= c.blockX1 && j >= c.blockY0 && j <= c.blockY1;
            const bool wall = j == 0 || j == c.ny - 1;
            ASSERT_EQ(lattice.IsSolid(i, j), inBlock || wall) << i << ", " << j;
            if (!lattice.IsSolid(i, j)) continue;
            ++solid;
            EXPECT_EQ(lattice.Velocity(i, j).x, 0.0f);
            EXPECT_EQ(lattice.Velocity(i, j).y, 0.0f);
        }
    }
    EXPECT_EQ(solid, 2 * c.nx + 15);
}

// Bands of rows per thread must not change a single bit, including a band count that does not
// divide the rows and more threads than rows.
TEST(LatticeBoltzmann, ThreadCountDoesNotChangeTheResult) {
    SLatticeChannel c = SymmetricBlockChannel();
    c.initialKick = 0.1;
    c.rampSteps = 40;
    CLatticeBoltzmann reference(c);
    reference.Step(120, 1);
    const std::vector<Vec2> expected = AllVelocities(reference);
    for (int threads : {2, 3, 5, 64}) {
        CLatticeBoltzmann lattice(c);
        // Split into several calls as the generator does between frames.
        lattice.Step(50, threads);
        lattice.Step(70, threads);
        EXPECT_EQ(lattice.StepCount(), 120);
        const std::vector<Vec2> got = AllVelocities(lattice);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t differing = 0;
        for (std::size_t k = 0; k < got.size(); ++k) differing += got[k] == expected[k] ? 0 : 1;
        EXPECT_EQ(differing, 0u) << threads << " threads";
    }
}

// The inlet speed rises smoothly from rest over the ramp and then holds.
TEST(LatticeBoltzmann, RampRaisesInletSpeedSmoothly) {
    SLatticeChannel c = EmptyChannel();
    c.rampSteps = 200;
    CLatticeBoltzmann lattice(c);
    EXPECT_EQ(lattice.Velocity(60, 10).x, 0.0f);
    const int j = c.ny / 2;
    struct SCase {
        int step;
        double fraction;  // of the inlet speed, smoothstep of step / ramp
    };
    const SCase cases[] = {{20, 0.028}, {100, 0.5}, {180, 0.972}, {200, 1.0}, {260, 1.0}};
    for (const SCase& k : cases) {
        lattice.Step(k.step - static_cast<int>(lattice.StepCount()));
        EXPECT_NEAR(lattice.Velocity(0, j).x, k.fraction * c.inletSpeed, 1e-4 * c.inletSpeed) << "step " << k.step;
    }
}

TEST(LatticeBoltzmann, ChannelChecks) {
    struct SCase {
        const char* what;
        void (*change)(SLatticeChannel&);
        bool ok;
    };
    const SCase cases[] = {
        {"as made", [](SLatticeChannel&) {}, true},
        {"no block", [](SLatticeChannel& c) { c.blockX1 = c.blockX0 - 1; }, true},
        {"too narrow", [](SLatticeChannel& c) { c.ny = 2; }, false},
        {"too short", [](SLatticeChannel& c) { c.nx = 2; }, false},
        {"too many nodes", [](SLatticeChannel& c) { c.nx = 1 << 20; }, false},
        {"block on the inlet", [](SLatticeChannel& c) { c.blockX0 = 0; }, false},
        {"block on the outlet", [](SLatticeChannel& c) { c.blockX1 = c.nx - 1; }, false},
        {"block in the wall", [](SLatticeChannel& c) { c.blockY1 = c.ny - 1; }, false},
        {"no viscosity", [](SLatticeChannel& c) { c.viscosity = 0.0; }, false},
        {"NaN viscosity", [](SLatticeChannel& c) { c.viscosity = std::nan(""); }, false},
        {"supersonic", [](SLatticeChannel& c) { c.inletSpeed = 0.6; }, false},
        {"standing still", [](SLatticeChannel& c) { c.inletSpeed = 0.0; }, false},
        {"wild kick", [](SLatticeChannel& c) { c.initialKick = 3.0; }, false},
        {"negative ramp", [](SLatticeChannel& c) { c.rampSteps = -1; }, false},
    };
    for (const SCase& k : cases) {
        SLatticeChannel c = SymmetricBlockChannel();
        k.change(c);
        EXPECT_EQ(std::string(CheckLatticeChannel(c)).empty(), k.ok) << k.what;
    }
}
