#include <gtest/gtest.h>

#include "AmiraVectorField2D.h"
#include "FieldFixtures.h"

namespace {

// A field whose node values differ everywhere: u = i + 10 j + 100 k, v = -u.
void MakeRamp(CAmiraVectorField2D& field) {
    FillSeries(field, 5, 4, 6, DomainRect{-1.0f, 2.0f, 3.0f, 5.0f}, 12.0f, [](int i, int j, int k) {
        const float u = static_cast<float>(i + 10 * j + 100 * k) + 0.25f * static_cast<float>(i * i);
        return Vec2{u, -u};
    });
}

}  // namespace

TEST(RoundGridCoordinate, RoundsToNodes) {
    const struct {
        float g;
        int node;
    } cases[] = {{3.0f, 3}, {2.5f, 3}, {2.4f, 2}, {2.6f, 3}, {0.0f, 0}, {-0.2f, -1}, {-0.7f, -1}, {-2.0f, -2},
                 {-2.5f, -3}, {1e20f, 536870912}, {-1e20f, -536870912}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(RoundGridCoordinate(c.g), c.node) << c.g;
}

TEST(VectorField2D, SamplesAtNodesAndBetween) {
    CAmiraVectorField2D field;
    MakeRamp(field);
    const CSeriesSampler s = field.Sampler();
    // At a node: the stored vector, in every frame.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s.Sample(3.0f, 2.0f, static_cast<float>(k)), field.GetFrameNode(3, 2, k));
    // Beyond the last node: the last node's value on that axis.
    EXPECT_EQ(s.Sample(4.7f, 1.0f, 0.0f), s.Sample(4.0f, 1.0f, 0.0f));
    EXPECT_EQ(s.Sample(2.0f, 3.9f, 0.0f), s.Sample(2.0f, 3.0f, 0.0f));
    // Below 0: extrapolated from nodes 0 and 1.
    const Vec2 v0 = field.GetFrameNode(0, 1, 0), v1 = field.GetFrameNode(1, 1, 0);
    EXPECT_FLOAT_EQ(s.Sample(-0.5f, 1.0f, 0.0f).x, 1.5f * v0.x - 0.5f * v1.x);
    // Between frames: linear in time; beyond the last frame: the last frame.
    const Vec2 a = s.Sample(1.3f, 2.6f, 2.0f), b = s.Sample(1.3f, 2.6f, 3.0f);
    EXPECT_FLOAT_EQ(s.Sample(1.3f, 2.6f, 2.5f).x, 0.5f * (a.x + b.x));
    EXPECT_EQ(s.Sample(1.3f, 2.6f, 5.5f), s.Sample(1.3f, 2.6f, 5.0f));
    // Bilinear in a cell: u is linear in j, so the midpoint in y is the mean.
    EXPECT_FLOAT_EQ(s.Sample(2.0f, 1.5f, 0.0f).x, 0.5f * (field.GetFrameNode(2, 1, 0).x + field.GetFrameNode(2, 2, 0).x));
    // Sample passes w through.
    EXPECT_EQ(field.Sample(1.0f, 1.0f, 0.75f, 0.0f).w, 0.75f);
    // NaN positions give NaN, never an out-of-range read.
    EXPECT_TRUE(std::isnan(s.Sample(NAN, 1.0f, 0.0f).x));
}

TEST(VectorField2D, MapsDomainAndGrid) {
    CAmiraVectorField2D field;
    MakeRamp(field);
    EXPECT_EQ(field.DomainToGrid({-1.0f, 2.0f}), (Vec2{0.0f, 0.0f}));
    EXPECT_EQ(field.DomainToGrid({3.0f, 5.0f}), (Vec2{4.0f, 3.0f}));
    EXPECT_EQ(field.GridToDomain({2.0f, 1.0f}), (Vec2{1.0f, 3.0f}));
    // The domain sampler and the grid sampler agree.
    EXPECT_EQ(field.GetVector(1.0f, 3.0f), field.GetFrameNode(2, 1, 0));
}

TEST(AmiraVectorField2D, FollowsTheCurrentFrame) {
    CAmiraVectorField2D field;
    MakeRamp(field);
    EXPECT_TRUE(field.SetCurrentFrame(3));
    EXPECT_EQ(field.GetVector(1.0f, 3.0f), field.GetFrameNode(2, 1, 3));
    EXPECT_EQ(field.GetVectorAt({1.0f, 3.0f}), field.GetFrameNode(2, 1, 3));
    EXPECT_FALSE(field.SetCurrentFrame(6));
    EXPECT_EQ(field.GetCurrentFrame(), 3u);

    // A frame view sees exactly one frame and does not own its data.
    const CVectorField2D view = field.GetFrameField(4);
    EXPECT_FALSE(view.OwnsData());
    EXPECT_EQ(view.GetNode(2, 1), field.GetFrameNode(2, 1, 4));
    EXPECT_EQ(view.GetVector(1.0f, 3.0f), field.GetFrameNode(2, 1, 4));
    // The same point's vorticity through the view and through the series at that frame.
    field.SetCurrentFrame(4);
    EXPECT_EQ(view.GetVorticity(0.3f, 3.7f), field.GetVorticity(0.3f, 3.7f));

    // Copies of an owned field own their data; copies of a view share it.
    CVectorField2D owned(3, 2, DomainRect{0.0f, 0.0f, 1.0f, 1.0f});
    owned.SetNode(2, 1, {5.0f, 6.0f});
    const CVectorField2D copy = owned;
    owned.SetNode(2, 1, {0.0f, 0.0f});
    EXPECT_EQ(copy.GetNode(2, 1), (Vec2{5.0f, 6.0f}));
    const CVectorField2D viewCopy = view;
    EXPECT_EQ(viewCopy.Data(), view.Data());
}
