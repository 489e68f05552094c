// The example flow: repeatable bytes, a real vortex street, still block and walls, the units of
// the field and a file that reads back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "AmiraReader.h"
#include "RectangleFlow.h"

namespace {

// A run of a few hundred steps on a small grid, inside the start-up ramp: quick, and every part of
// the sweep (bulk, walls, block, inlet, outlet) has been through it.
SRectangleFlowOptions TinyRun() {
    SRectangleFlowOptions o;
    o.nx = 81;
    o.ny = 21;
    o.frames = 4;
    o.warmupSteps = 200;
    o.stepsPerFrame = 25;
    o.threads = 1;
    return o;
}

// The default geometry at half the resolution, past the ramp and the onset of shedding; frames
// a twentieth of a period apart over about four periods.
SRectangleFlowOptions WakeRun() {
    SRectangleFlowOptions o;
    o.nx = 201;
    o.ny = 51;
    o.frames = 80;
    o.warmupSteps = 4000;
    o.stepsPerFrame = 20;
    o.threads = 2;
    return o;
}

std::uint64_t Fnv1a(const unsigned char* bytes, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t k = 0; k < count; ++k) {
        hash ^= bytes[k];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::size_t DataBytes(const CAmiraVectorField2D& field) {
    return static_cast<std::size_t>(field.Nx()) * static_cast<std::size_t>(field.Ny()) * field.GetFrameCount() *
           sizeof(Vec2);
}

std::uint64_t Checksum(const CAmiraVectorField2D& field) { return Fnv1a(field.Data(), DataBytes(field)); }

void Simulate(const SRectangleFlowOptions& o, CAmiraVectorField2D* field) {
    std::string error;
    ASSERT_TRUE(SimulateRectangleFlow(o, field, &error)) << error;
}

// Computed once, the wake run is shared by the tests that look at it.
CAmiraVectorField2D& WakeField() {
    static CAmiraVectorField2D field;
    static const bool made = [] {
        std::string error;
        const bool ok = SimulateRectangleFlow(WakeRun(), &field, &error);
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }();
    EXPECT_TRUE(made);
    return field;
}

// On the centre line of the wake, three block heights behind the block.
Vec2 WakeProbe(const SRectangleFlowOptions& o) {
    const DomainRect block = RectangleFlowBlock(o);
    return {block.xmax + 3.0f * (block.ymax - block.ymin), 0.5f * (block.ymin + block.ymax)};
}

// The largest transverse speed at the wake probe over all frames.
float TransverseSwing(const SRectangleFlowOptions& o, const CAmiraVectorField2D& field) {
    const Vec2 g = field.DomainToGrid(WakeProbe(o));
    float swing = 0.0f;
    for (unsigned k = 0; k < field.GetFrameCount(); ++k) {
        swing = std::fmax(swing, std::fabs(field.Sampler().Sample(g.x, g.y, static_cast<float>(k)).y));
    }
    return swing;
}

class CTemporaryFolder {
public:
    CTemporaryFolder() {
        char name[] = "/tmp/kelvane-tools-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~CTemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(RectangleFlowDeterminism, SmallRunHasPinnedChecksum) {
    CAmiraVectorField2D field;
    Simulate(TinyRun(), &field);
    ASSERT_EQ(field.GetFrameCount(), 4u);
    // Computed once from this run; the same in optimised and unoptimised builds, as no operation
    // is reordered or fused.
    EXPECT_EQ(Checksum(field), 0xf978752e99a61ce1ull);
}

TEST(RectangleFlowDeterminism, SameBytesEveryRunAndThreadCount) {
    CAmiraVectorField2D first;
    Simulate(TinyRun(), &first);
    const std::uint64_t expected = Checksum(first);
    for (int threads : {1, 2, 3, 8}) {
        SRectangleFlowOptions o = TinyRun();
        o.threads = threads;
        CAmiraVectorField2D again;
        Simulate(o, &again);
        EXPECT_EQ(Checksum(again), expected) << threads << " threads";
    }
    // And the checksum does see the flow: one step more per frame changes it.
    SRectangleFlowOptions later = TinyRun();
    later.stepsPerFrame += 1;
    CAmiraVectorField2D other;
    Simulate(later, &other);
    EXPECT_NE(Checksum(other), expected);
}

// On the wake's centre line behind the block the vorticity changes sign with every vortex that
// passes; the transverse velocity there swings with the shedding period.
TEST(RectangleFlowWake, ShedsAPeriodicVortexStreet) {
    const SRectangleFlowOptions o = WakeRun();
    CAmiraVectorField2D& field = WakeField();
    const DomainRect block = RectangleFlowBlock(o);
    const float height = block.ymax - block.ymin;
    const Vec2 probe = WakeProbe(o);
    std::vector<float> vorticity;
    float strongest = 0.0f;
    for (unsigned k = 0; k < field.GetFrameCount(); ++k) {
        ASSERT_TRUE(field.SetCurrentFrame(k));
        vorticity.push_back(field.GetVorticity(probe.x, probe.y));
        strongest = std::fmax(strongest, std::fabs(vorticity.back()));
    }
    // Between vortices the vorticity there is near zero and wavers; count the swings between
    // clearly positive and clearly negative: two a period.
    int swings = 0, side = 0;
    for (float w : vorticity) {
        const int now = w > 0.3f * strongest ? 1 : w < -0.3f * strongest ? -1 : 0;
        if (now != 0 && side != 0 && now != side) ++swings;
        if (now != 0) side = now;
    }
    const SPeriodEstimate e = EstimatePeriod(vorticity);
    ASSERT_GE(e.periods, 3) << "no shedding";
    EXPECT_GE(swings, 2 * e.periods);
    EXPECT_LE(swings, 2 * e.periods + 3) << "noise, not shedding";
    EXPECT_LT(e.greatestDeviation, 0.05) << "the shedding is not yet periodic";
    // Strouhal number: frequency x block height / free stream 1.
    const double frameTime = static_cast<double>(field.GetTimeExtent()) / field.GetFrameCount();
    const double strouhal = height / (e.meanPeriod * frameTime);
    EXPECT_GT(strouhal, 0.1);
    EXPECT_LT(strouhal, 0.3);

    // The velocity measure agrees with the vorticity one.
    SPeriodEstimate fromVelocity;
    EXPECT_NEAR(RectangleFlowStrouhal(o, field, &fromVelocity), strouhal, 0.02 * strouhal);
    EXPECT_GE(fromVelocity.periods, 3);
    field.SetCurrentFrame(0);
}

// Well below the onset of shedding the wake stays steady: no oscillation comes from the
// boundaries or the numerics. The same probe sees the street at the example's Reynolds number.
TEST(RectangleFlowWake, SteadyAtLowReynoldsNumber) {
    SRectangleFlowOptions o = WakeRun();
    o.reynolds = 20.0;
    o.frames = 40;
    CAmiraVectorField2D field;
    Simulate(o, &field);
    EXPECT_LT(TransverseSwing(o, field), 0.02f);
    EXPECT_GT(TransverseSwing(WakeRun(), WakeField()), 0.3f);
}

TEST(RectangleFlowField, SolidNodesAreExactlyZero) {
    const SRectangleFlowOptions o = WakeRun();
    const CAmiraVectorField2D& field = WakeField();
    const SLatticeChannel c = RectangleFlowChannel(o);
    int solid = 0;
    for (unsigned k = 0; k < field.GetFrameCount(); k += 7) {
        for (int j = 0; j < o.ny; ++j) {
            for (int i = 0; i < o.nx; ++i) {
                const bool block = i >= c.blockX0 && i <= c.blockX1 && j >= c.blockY0 && j <= c.blockY1;
                const bool wall = j == 0 || j == o.ny - 1;
                const Vec2 v = field.GetFrameNode(i, j, static_cast<int>(k));
                if (block || wall) {
                    ++solid;
                    // Bit for bit +0, not merely small.
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.x), 0u) << i << ", " << j << " frame " << k;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.y), 0u) << i << ", " << j << " frame " << k;
                } else if (j == c.blockY1 + 2 && i >= c.blockX0 && i <= c.blockX1) {
                    // Right over the block the flow is fast.
                    EXPECT_GT(std::hypot(v.x, v.y), 0.3f) << i << ", " << j << " frame " << k;
                }
            }
        }
    }
    const int blockNodes = (c.blockX1 - c.blockX0 + 1) * (c.blockY1 - c.blockY0 + 1);
    EXPECT_EQ(solid, 12 * (2 * o.nx + blockNodes));
}

// Box units: the channel is 2 high with nodes on its edges, the inlet speed is 1, and the time
// per frame is the frame's lattice steps times spacing x lattice speed.
TEST(RectangleFlowField, UnitsOfTheField) {
    const SRectangleFlowOptions defaults;
    const DomainRect box = RectangleFlowBox(defaults);
    EXPECT_EQ(box.xmin, 0.0f);
    EXPECT_EQ(box.ymin, 0.0f);
    EXPECT_EQ(box.xmax, 8.0f);
    EXPECT_EQ(box.ymax, 2.0f);
    const DomainRect block = RectangleFlowBlock(defaults);
    EXPECT_NEAR(block.ymax - block.ymin, 0.4f, 1e-6f);
    EXPECT_NEAR(block.xmax - block.xmin, 0.2f, 1e-6f);
    EXPECT_NEAR(0.5f * (block.xmin + block.xmax), 1.6f, 0.011f);
    EXPECT_NEAR(0.5f * (block.ymin + block.ymax), 1.0f - 0.01f, 1e-6f);
    EXPECT_NEAR(RectangleFlowTimeStep(defaults), 0.02 * 0.1, 1e-12);
    EXPECT_NEAR(RectangleFlowTimeExtent(defaults), defaults.frames * defaults.stepsPerFrame * 0.002, 1e-9);

    const SRectangleFlowOptions o = WakeRun();
    const CAmiraVectorField2D& field = WakeField();
    EXPECT_EQ(field.Nx(), o.nx);
    EXPECT_EQ(field.Ny(), o.ny);
    EXPECT_EQ(field.GetFrameCount(), static_cast<unsigned>(o.frames));
    EXPECT_EQ(field.GetBoundingBox().xmax, 8.0f);
    EXPECT_NEAR(field.GetTimeExtent(), o.frames * o.stepsPerFrame * (2.0 / 50) * o.latticeSpeed, 1e-5);
    // Upstream of the block the flow has the inlet's speed.
    const Vec2 inflow = field.GetFrameNode(2, o.ny / 2, 0);
    EXPECT_NEAR(inflow.x, 1.0f, 0.02f);
    EXPECT_NEAR(inflow.y, 0.0f, 0.02f);
}

TEST(RectangleFlowField, WrittenFileReadsBack) {
    CTemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    SRectangleFlowOptions o = TinyRun();
    o.nx = 60;  // a box that is not [0, 8]
    CAmiraVectorField2D field;
    Simulate(o, &field);
    const std::string path = folder.Path() + "/flow.am";
    std::string error;
    ASSERT_TRUE(ExportAmiraMesh(field, path, 0, static_cast<int>(field.GetFrameCount()), field.GetBoundingBox(), &error))
        << error;

    CAmiraVectorField2D back;
    ASSERT_TRUE(back.GetReader().Load(path.c_str(), &back)) << back.GetReader().GetError();
    EXPECT_EQ(back.Nx(), o.nx);
    EXPECT_EQ(back.Ny(), o.ny);
    EXPECT_EQ(back.GetFrameCount(), static_cast<unsigned>(o.frames));
    const DomainRect box = back.GetBoundingBox();
    EXPECT_EQ(box.xmin, 0.0f);
    EXPECT_EQ(box.ymin, 0.0f);
    EXPECT_FLOAT_EQ(box.xmax, 2.0f * 59.0f / 20.0f);
    EXPECT_EQ(box.ymax, 2.0f);
    EXPECT_FLOAT_EQ(back.GetTimeExtent(), static_cast<float>(RectangleFlowTimeExtent(o)));
    EXPECT_EQ(Checksum(back), Checksum(field));
}

TEST(RectangleFlowOptions, Checks) {
    struct SCase {
        const char* what;
        void (*change)(SRectangleFlowOptions&);
        bool ok;
    };
    const SCase cases[] = {
        {"defaults", [](SRectangleFlowOptions&) {}, true},
        {"small grid", [](SRectangleFlowOptions& o) { o.nx = 40, o.ny = 11; }, true},
        {"too few rows", [](SRectangleFlowOptions& o) { o.ny = 10; }, false},
        {"too short for the block", [](SRectangleFlowOptions& o) { o.nx = 80; }, false},
        {"no frames", [](SRectangleFlowOptions& o) { o.frames = 0; }, false},
        {"too much data", [](SRectangleFlowOptions& o) { o.frames = 100000; }, false},
        {"negative warm-up", [](SRectangleFlowOptions& o) { o.warmupSteps = -1; }, false},
        {"no steps between frames", [](SRectangleFlowOptions& o) { o.stepsPerFrame = 0; }, false},
        {"no threads", [](SRectangleFlowOptions& o) { o.threads = 0; }, false},
        {"zero Reynolds number", [](SRectangleFlowOptions& o) { o.reynolds = 0.0; }, false},
        {"NaN Reynolds number", [](SRectangleFlowOptions& o) { o.reynolds = std::nan(""); }, false},
        {"too fast", [](SRectangleFlowOptions& o) { o.latticeSpeed = 0.5; }, false},
    };
    for (const SCase& k : cases) {
        SRectangleFlowOptions o;
        k.change(o);
        const std::string why = CheckRectangleFlowOptions(o);
        EXPECT_EQ(why.empty(), k.ok) << k.what << ": " << why;
        CAmiraVectorField2D field;
        if (!k.ok) {
            std::string error;
            EXPECT_FALSE(SimulateRectangleFlow(o, &field, &error)) << k.what;
            EXPECT_EQ(error, why);
        }
    }
}

TEST(RectangleFlowOptions, UnstableRunFailsWithReason) {
    SRectangleFlowOptions o = TinyRun();
    o.reynolds = 5000.0;  // far too little viscosity for 4 nodes across the block
    o.latticeSpeed = 0.3;
    o.warmupSteps = 3000;
    CAmiraVectorField2D field;
    std::string error;
    EXPECT_FALSE(SimulateRectangleFlow(o, &field, &error));
    EXPECT_NE(error.find("unstable"), std::string::npos) << error;
}

TEST(PeriodEstimate, FindsThePeriodOfSampledSignals) {
    struct SCase {
        const char* what;
        double period;  // samples; 0: none to find
        double noise;
        int samples;
        int expectedPeriods;
    };
    const SCase cases[] = {
        // Upward crossings of sin(2 pi n / P + 0.3) lie at n = P k - 0.3 P / (2 pi): k = 1 ... 7 below
        // sample 99 for P = 12.5, k = 1 ... 5 below sample 119 for P = 20.
        {"sine", 12.5, 0.0, 100, 6},
        {"sine with offset noise", 20.0, 0.15, 120, 4},
        {"constant", 0.0, 0.0, 50, 0},
        {"too short for two crossings", 40.0, 0.0, 30, 0},
    };
    for (const SCase& k : cases) {
        std::vector<float> signal;
        unsigned noiseState = 12345;
        for (int n = 0; n < k.samples; ++n) {
            noiseState = noiseState * 1103515245u + 12345u;
            const double jitter = k.noise * (static_cast<double>((noiseState >> 16) & 0x7fff) / 32767.0 - 0.5);
            const double wave = k.period > 0.0 ? std::sin(2.0 * std::numbers::pi * n / k.period + 0.3) : 0.0;
            signal.push_back(static_cast<float>(0.7 + wave + jitter));
        }
        const SPeriodEstimate e = EstimatePeriod(signal);
        EXPECT_EQ(e.periods, k.expectedPeriods) << k.what;
        if (k.expectedPeriods > 0) {
            EXPECT_NEAR(e.meanPeriod, k.period, 0.02 * k.period) << k.what;
            EXPECT_LT(e.greatestDeviation, k.noise > 0.0 ? 0.1 : 1e-3) << k.what;
        }
    }
}
