// Vortex cores: two Lamb-Oseen vortices of opposite sense found at their centres with their sense and
// fitted radii, the threshold and region obeyed, shear layers told from vortices, and the single fit
// the same as the vortex tool's own steps.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FieldFixtures.h"
#include "VortexCores.h"

namespace {

struct LambOseen {
    double x, y;   // centre
    double gamma;  // circulation: positive turns counter-clockwise
    double rc;     // core radius: the vorticity is gamma / (pi rc^2) exp(-r^2 / rc^2)
};

constexpr double kSpacing = 0.02;  // 201 x 101 nodes over [0, 4] x [0, 2]

// Velocity of the vortices at node (i, j) (in double from the node's offset, so that a centre on a
// node gives exactly mirrored values).
Vec2 LambOseenVelocity(const std::vector<LambOseen>& vortices, int i, int j) {
    double u = 0.0, v = 0.0;
    for (const LambOseen& w : vortices) {
        const double dx = i * kSpacing - w.x, dy = j * kSpacing - w.y;
        const double r2 = dx * dx + dy * dy;
        if (r2 == 0.0) continue;
        const double speed = w.gamma / (2.0 * std::numbers::pi * r2) * (1.0 - std::exp(-r2 / (w.rc * w.rc)));
        u += -speed * dy;
        v += speed * dx;
    }
    return {static_cast<float>(u), static_cast<float>(v)};
}

void MakeVortices(CAmiraVectorField2D& field, const std::vector<LambOseen>& vortices) {
    FillSeries(field, 201, 101, 1, DomainRect{0.0f, 0.0f, 4.0f, 2.0f}, 1.0f,
               [&](int i, int j, int) { return LambOseenVelocity(vortices, i, j); });
}

// The smoothing (sigma of two nodes) widens a Gaussian vortex to this core radius.
double SmoothedCoreRadius(double rc) { return std::sqrt(rc * rc + 8.0 * kSpacing * kSpacing); }

// Off the nodes, as real centres are; the first is the stronger (its core is the smaller).
const std::vector<LambOseen> kPair = {{1.013, 1.007, 1.0, 0.10}, {2.951, 0.969, -1.0, 0.15}};

TEST(VortexCores, FindsBothLambOseenVorticesWithSenseAndRadius) {
    CAmiraVectorField2D field;
    MakeVortices(field, kPair);
    const FrameVorticity w = SmoothedFrameVorticity(field, 0);
    ASSERT_NE(w.vorticity, nullptr);
    ASSERT_NE(w.magnitude, nullptr);
    const CVectorField2D frame = field.GetFrameField(0);
    for (const float threshold : {0.3f, 0.5f}) {
        SCOPED_TRACE(threshold);
        const std::vector<VortexCore> cores =
            FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), threshold, &frame);
        ASSERT_EQ(cores.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const LambOseen& want = kPair[k];
            const VortexCore& got = cores[k];
            SCOPED_TRACE(k);
            EXPECT_NEAR(got.centre.x, want.x, 0.25 * kSpacing);
            EXPECT_NEAR(got.centre.y, want.y, 0.25 * kSpacing);
            EXPECT_EQ(got.sense, want.gamma > 0.0 ? 1 : -1);
            // Vorticity per grid cell, the peak lowered by the smoothing.
            const double rs = SmoothedCoreRadius(want.rc);
            const double peak = want.gamma / (std::numbers::pi * rs * rs) * kSpacing;
            EXPECT_NEAR(got.vorticity, peak, 0.05 * std::fabs(peak));
            ASSERT_EQ(got.fit, EVortexFit::Fitted);
            // The extent reaches where the magnitude falls to threshold times the core's.
            const double radius = rs * std::sqrt(std::log(1.0 / threshold));
            EXPECT_NEAR(got.r1, radius, 0.05 * radius);
            EXPECT_NEAR(got.r2, radius, 0.05 * radius);
            EXPECT_GE(got.angle, 0.0f);
            EXPECT_LE(got.angle, 180.0f);
        }
    }
    // The weaker vortex peaks at about half the stronger: a threshold above that leaves it out.
    const auto strong = FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), 0.6f, &frame);
    ASSERT_EQ(strong.size(), 1u);
    EXPECT_EQ(strong[0].sense, 1);
    // A region around the second vortex alone finds it alone.
    const auto right = FindVortexCores(*w.vorticity, *w.magnitude, {2.0f, 0.0f, 4.0f, 2.0f}, 0.3f, &frame);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].sense, -1);
    EXPECT_NEAR(right[0].centre.x, kPair[1].x, 0.25 * kSpacing);
}

TEST(VortexCores, FitFromAPointIsTheToolsAscentAndExtent) {
    CAmiraVectorField2D field;
    MakeVortices(field, kPair);
    const FrameVorticity w = SmoothedFrameVorticity(field, 0);
    for (const Vec2 click : {Vec2{1.1f, 0.95f}, Vec2{2.8f, 1.1f}}) {
        VortexCore core;
        ASSERT_EQ(FitVortexCore(*w.vorticity, *w.magnitude, click, 0.3f, &core), EVortexFit::Fitted);
        Vec2 centre{};
        ASSERT_TRUE(w.magnitude->FindMaximum(click, &centre));
        float along = 0.0f, across = 0.0f, degrees = 0.0f;
        ASSERT_TRUE(w.magnitude->MeasureExtent(centre, 0.3f, &along, &across, &degrees));
        EXPECT_TRUE(core.centre == centre);
        EXPECT_EQ(core.r1, along);
        EXPECT_EQ(core.r2, across);
        EXPECT_EQ(core.angle, degrees);
        EXPECT_EQ(core.vorticity, w.vorticity->GetValueAt(centre));
        EXPECT_EQ(core.sense, core.vorticity >= 0.0f ? 1 : -1);
    }
}

TEST(VortexCores, ACoreOnANodeHasNoExtentToMeasure) {
    // Centred on node (100, 50), the vortex is mirror-symmetric there: the gradient vanishes at the
    // core, so the tool's extent cannot be measured; the core is still listed.
    CAmiraVectorField2D field;
    MakeVortices(field, {{100 * kSpacing, 50 * kSpacing, 1.0, 0.1}});
    const FrameVorticity w = SmoothedFrameVorticity(field, 0);
    const auto cores = FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), 0.3f);
    ASSERT_EQ(cores.size(), 1u);
    EXPECT_EQ(cores[0].fit, EVortexFit::CoreOnly);
    EXPECT_NEAR(cores[0].centre.x, 2.0f, 1e-4f);
    EXPECT_NEAR(cores[0].centre.y, 1.0f, 1e-4f);
    EXPECT_EQ(cores[0].r1, 0.0f);
    EXPECT_EQ(cores[0].sense, 1);
}

TEST(VortexCores, ShearLayersAreNoVortices) {
    // A jet's two shear layers (u = 1 / cosh^2 of the distance from y = 1): strong vorticity of
    // both signs along y = 1 +- 0.2, but nothing turns there. Beside it, one vortex that does.
    CAmiraVectorField2D field;
    const LambOseen vortex{3.013, 0.507, -0.2, 0.1};
    FillSeries(field, 201, 101, 1, DomainRect{0.0f, 0.0f, 4.0f, 2.0f}, 1.0f, [&](int i, int j, int) {
        const double y = j * kSpacing;
        const double c = std::cosh((y - 1.0) / 0.2);
        const Vec2 v = LambOseenVelocity({vortex}, i, j);
        return Vec2{v.x + static_cast<float>(1.0 / (c * c)), v.y};
    });
    const FrameVorticity w = SmoothedFrameVorticity(field, 0);
    const CVectorField2D frame = field.GetFrameField(0);
    // The extrema of the vorticity alone include the layers ...
    const auto extrema = FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), 0.3f);
    EXPECT_GT(extrema.size(), 1u);
    EXPECT_FALSE(RotationDominates(frame, {1.0f, 1.2f}));
    // ... the cores are the vortex alone.
    const auto cores = FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), 0.3f, &frame);
    ASSERT_EQ(cores.size(), 1u);
    EXPECT_NEAR(cores[0].centre.x, vortex.x, 0.5 * kSpacing);
    EXPECT_NEAR(cores[0].centre.y, vortex.y, 0.5 * kSpacing);
    EXPECT_EQ(cores[0].sense, -1);
}

TEST(VortexCores, StillOrUniformFlowHasNoCores) {
    for (const Vec2 v : {Vec2{0.0f, 0.0f}, Vec2{1.0f, -0.5f}}) {
        CAmiraVectorField2D field;
        FillSeries(field, 31, 21, 1, DomainRect{0.0f, 0.0f, 3.0f, 2.0f}, 1.0f,
                   [&](int, int, int) { return v; });
        const FrameVorticity w = SmoothedFrameVorticity(field, 0);
        ASSERT_NE(w.magnitude, nullptr);
        EXPECT_TRUE(FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), 0.0f).empty());
    }
}

TEST(VortexCores, SmoothedVorticityIsTheRequestedFrames) {
    // Frame k holds a vortex of strength k + 1: the fields follow the frame asked for, not the current one.
    CAmiraVectorField2D field;
    FillSeries(field, 201, 101, 3, DomainRect{0.0f, 0.0f, 4.0f, 2.0f}, 3.0f, [](int i, int j, int k) {
        return LambOseenVelocity({{2.013, 1.007, 1.0 + k, 0.1}}, i, j);
    });
    field.SetCurrentFrame(0);
    const FrameVorticity w0 = SmoothedFrameVorticity(field, 0), w2 = SmoothedFrameVorticity(field, 2);
    ASSERT_NE(w2.vorticity, nullptr);
    EXPECT_NEAR(w2.magnitude->GetMaxValue(), 3.0f * w0.magnitude->GetMaxValue(),
                1e-3f * w2.magnitude->GetMaxValue());
    auto raw = field.GetFrameVorticityField(false, 2.0f);
    raw->Smooth();
    for (std::size_t k = 0; k < raw->Count(); k += 97) EXPECT_EQ(w2.vorticity->Values()[k], raw->Values()[k]);
    EXPECT_EQ(SmoothedFrameVorticity(field, 3).vorticity, nullptr);
}

}  // namespace
