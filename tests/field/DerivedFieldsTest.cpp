#include <gtest/gtest.h>

#include <cmath>

#include "FieldFixtures.h"
#include "ScalarField2D.h"

namespace {

// Rotation about grid point (10, 8) of a 21 x 17 grid over [0, 20] x [0, 16], plus `spread` times the
// outward direction.
void Rotation(CAmiraVectorField2D& field, float spread, int nt = 1) {
    FillSeries(field, 21, 17, nt, DomainRect{0.0f, 0.0f, 20.0f, 16.0f}, 1.0f, [spread](int i, int j, int k) {
        const float dx = static_cast<float>(i - 10), dy = static_cast<float>(j - 8);
        const float s = static_cast<float>(k + 1);
        return Vec2{s * (-dy + spread * dx), s * (dx + spread * dy)};
    });
}

CScalarField2D Filled(int nx, int ny, const std::function<float(int, int)>& fn) {
    CScalarField2D f(DomainRect{0.0f, 0.0f, static_cast<float>(nx - 1), static_cast<float>(ny - 1)}, nx, ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) f.Values()[j * nx + i] = fn(i, j);
    return f;
}

}  // namespace

TEST(Vorticity, SolidBodyRotationAndItsCriticalPoint) {
    CAmiraVectorField2D field;
    Rotation(field, 0.0f);
    for (Vec2 p : {Vec2{10.0f, 8.0f}, Vec2{3.3f, 12.7f}, Vec2{0.0f, 0.0f}, Vec2{18.5f, 1.0f}})
        EXPECT_FLOAT_EQ(field.GetVorticity(p.x, p.y), 2.0f) << p.x << "," << p.y;
    const Jacobian2 j = field.GetJacobian(5.0f, 5.0f);
    EXPECT_FLOAT_EQ(j.dudx(), 0.0f);
    EXPECT_FLOAT_EQ(j.dvdx(), 1.0f);
    EXPECT_FLOAT_EQ(j.dudy(), -1.0f);
    EXPECT_FLOAT_EQ(j.dvdy(), 0.0f);

    const struct {
        float spread;
        int code;
    } cases[] = {{0.0f, CP_SADDLE_OR_CENTRE}, {0.2f, CP_REPELLING_FOCUS}, {-0.2f, CP_ATTRACTING_FOCUS}};
    for (const auto& c : cases) {
        Rotation(field, c.spread);
        EXPECT_EQ(field.ClassifyCriticalPoint({10.0f, 8.0f}), c.code) << c.spread;
    }
}

TEST(Vorticity, ClassifiesJacobians) {
    const struct {
        Jacobian2 j;
        int code;
    } cases[] = {
        {{{1, 0, 0, 1}}, CP_REPELLING_NODE},   {{{-1, 0, 0, -1}}, CP_ATTRACTING_NODE},
        {{{1, 0, 0, -1}}, CP_SADDLE_OR_CENTRE}, {{{0.0005f, 0, 0, 1}}, CP_NONE},
        {{{0, 1, -1, 0}}, CP_SADDLE_OR_CENTRE}, {{{0.5f, 1, -1, 0.5f}}, CP_REPELLING_FOCUS},
        {{{-0.5f, 1, -1, -0.5f}}, CP_ATTRACTING_FOCUS}, {{{0, 0, 0, 0}}, CP_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyJacobian(c.j), c.code) << c.j.m[0] << " " << c.j.m[3];
}

TEST(Vorticity, WholeGridAndRectangleFields) {
    CAmiraVectorField2D field;
    // A flow with edges that matter: the field's values at the last column and row are clamped.
    FillSeries(field, 12, 9, 3, DomainRect{-2.0f, 1.0f, 9.0f, 5.0f}, 3.0f, [](int i, int j, int k) {
        return Vec2{std::sin(0.7f * static_cast<float>(j + k)), std::cos(0.4f * static_cast<float>(i * j))};
    });
    field.SetCurrentFrame(2);
    const auto whole = field.GetFrameVorticityField(false, -1.0f);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->Nx(), 12);
    ASSERT_EQ(whole->Ny(), 9);
    const CVectorField2D frame = field.GetFrameField(2);
    float least = whole->Value(0, 0), greatest = least;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 12; ++i) {
            const float expected = frame.VorticityAtGrid(static_cast<float>(i), static_cast<float>(j));
            EXPECT_EQ(whole->Value(i, j), expected) << i << "," << j;
            least = std::min(least, expected);
            greatest = std::max(greatest, expected);
        }
    EXPECT_TRUE(whole->IsRangeKnown());
    EXPECT_EQ(whole->GetMinValue(), least);
    EXPECT_EQ(whole->GetMaxValue(), greatest);
    // The current frame named by number and by -1 give the same field; beyond the frames, none.
    const auto byNumber = field.GetFrameVorticityField(false, 2.7f);
    EXPECT_EQ(0, std::memcmp(byNumber->Values(), whole->Values(), whole->Count() * sizeof(float)));
    EXPECT_EQ(field.GetFrameVorticityField(false, 3.0f), nullptr);
    // The series' own (inherited) field is frame 0's.
    const auto first = field.GetVorticityField(true);
    EXPECT_EQ(first->Value(4, 4), std::fabs(field.GetFrameField(0).VorticityAtGrid(4.0f, 4.0f)));
    EXPECT_GE(first->GetMinValue(), 0.0f);

    // The rectangle on nodes 2 ... 6 in x and 1 ... 4 in y holds nodes 2 ... 5 and 1 ... 3, and its box
    // reaches nodes 6 and 4.
    const DomainRect rect{field.GridToDomain({2.2f, 0.6f}).x, field.GridToDomain({2.2f, 0.6f}).y,
                          field.GridToDomain({5.5f, 4.0f}).x, field.GridToDomain({5.5f, 4.0f}).y};
    const auto part = field.GetFrameVorticityFieldInRect(rect, false, 1.0f);
    ASSERT_EQ(part->Nx(), 4);
    ASSERT_EQ(part->Ny(), 3);
    EXPECT_FLOAT_EQ(part->GetBoundingBox().xmin, field.GridToDomain({2.0f, 1.0f}).x);
    EXPECT_FLOAT_EQ(part->GetBoundingBox().ymin, field.GridToDomain({2.0f, 1.0f}).y);
    EXPECT_FLOAT_EQ(part->GetBoundingBox().xmax, field.GridToDomain({6.0f, 4.0f}).x);
    EXPECT_FLOAT_EQ(part->GetBoundingBox().ymax, field.GridToDomain({6.0f, 4.0f}).y);
    EXPECT_EQ(part->Value(1, 2), field.GetFrameField(1).VorticityAtGrid(3.0f, 3.0f));
    // A rectangle narrower than a node gives an empty field.
    EXPECT_EQ(field.GetFrameVorticityFieldInRect(DomainRect{1.0f, 2.0f, 1.1f, 3.0f}, false, 0.0f)->Count(), 0u);

    // Uniform flow: no vorticity at all.
    FillSeries(field, 6, 5, 1, DomainRect{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, [](int, int, int) { return Vec2{2.0f, -1.0f}; });
    const auto calm = field.GetVorticityField(false);
    EXPECT_EQ(calm->GetMinValue(), 0.0f);
    EXPECT_EQ(calm->GetMaxValue(), 0.0f);
}

TEST(ScalarField2D, SamplesAndGradients) {
    const CScalarField2D f = Filled(5, 4, [](int i, int j) { return static_cast<float>(3 * i - 2 * j); });
    EXPECT_EQ(f.GetValue(2.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(f.GetValue(1.5f, 0.25f), 4.0f);
    // Beyond the far edges (where the ascent may step) the cell lookup stays inside the values.
    EXPECT_EQ(f.GetValue(5.0f, 4.0f), f.Value(4, 3));
    const Vec2 g = f.GetGradient(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(g.x, 3.0f);
    EXPECT_FLOAT_EQ(g.y, -2.0f);
}

TEST(ScalarField2D, SmoothsWithAGaussianOfTwoNodes) {
    // A single spike spreads into the kernel itself: w(0)^2 at the centre, w(0) w(1) beside it.
    CScalarField2D spike = Filled(21, 21, [](int i, int j) { return i == 10 && j == 10 ? 1.0f : 0.0f; });
    spike.SetRange(0.0f, 1.0f);
    spike.Smooth();
    double sum = 0.0;
    for (int k = -5; k <= 5; ++k) sum += std::exp(-k * k / 8.0);
    const double w0 = 1.0 / sum, w1 = std::exp(-1.0 / 8.0) / sum;
    EXPECT_NEAR(w0, 0.200565, 1e-6);
    EXPECT_NEAR(spike.Value(10, 10), w0 * w0, 1e-7);
    EXPECT_NEAR(spike.Value(11, 10), w0 * w1, 1e-7);
    EXPECT_NEAR(spike.Value(10, 9), w0 * w1, 1e-7);
    EXPECT_EQ(spike.Value(16, 10), 0.0f);  // beyond the 11 taps
    EXPECT_EQ(spike.GetMaxValue(), 1.0f);   // the recorded range stays

    CScalarField2D ones = Filled(30, 24, [](int, int) { return 1.0f; });
    ones.Smooth();
    for (int j = 5; j < 19; ++j)
        for (int i = 5; i < 25; ++i) EXPECT_NEAR(ones.Value(i, j), 1.0f, 1e-5f);
    EXPECT_LT(ones.Value(0, 12), 0.9f);
    EXPECT_LT(ones.Value(29, 23), ones.Value(29, 12));
}

TEST(ScalarField2D, AbsoluteCopyRecordsItsOwnRange) {
    const CScalarField2D f = Filled(4, 3, [](int i, int j) { return static_cast<float>(i - 2 * j) - 0.5f; });
    ASSERT_LT(f.Value(0, 0), 0.0f);
    const auto a = f.CreateAbsoluteCopy();
    EXPECT_TRUE(a->IsRangeKnown());
    EXPECT_EQ(a->GetMinValue(), 0.5f);
    EXPECT_EQ(a->GetMaxValue(), 4.5f);
    EXPECT_EQ(a->Value(3, 0), 2.5f);
}

TEST(ScalarField2D, FindsMaximaAndMeasuresExtents) {
    // A round hump of height 100 and width 5 cells at (20, 15).
    const auto hump = [](int i, int j) {
        const float dx = static_cast<float>(i - 20), dy = static_cast<float>(j - 15);
        return 100.0f * std::exp(-(dx * dx + dy * dy) / 50.0f);
    };
    const CScalarField2D f = Filled(41, 31, hump);
    Vec2 top;
    ASSERT_TRUE(f.FindMaximum({26.0f, 11.0f}, &top));
    EXPECT_NEAR(top.x, 20.0f, 0.05f);
    EXPECT_NEAR(top.y, 15.0f, 0.05f);
    // Already flat: the start is the answer.
    ASSERT_TRUE(f.FindMaximum({20.0f, 15.0f}, &top));
    EXPECT_EQ(top, (Vec2{20.0f, 15.0f}));
    // Climbing out of the grid (below x = 0 the values are extrapolated and keep rising) fails with
    // (-1, -1); beyond the far edge the values are flat, and the ascent stops there.
    const CScalarField2D slope = Filled(10, 10, [](int i, int) { return static_cast<float>(10 - i); });
    EXPECT_FALSE(slope.FindMaximum({5.0f, 5.0f}, &top));
    EXPECT_EQ(top, (Vec2{-1.0f, -1.0f}));
    const CScalarField2D rise = Filled(10, 10, [](int i, int) { return static_cast<float>(i); });
    ASSERT_TRUE(rise.FindMaximum({5.0f, 5.0f}, &top));
    EXPECT_NEAR(top.x, 9.5f, 0.02f);
    // A ridge so steep that every step overshoots: the ascent jumps back and forth for ever, and the
    // step cap ends it inside the grid.
    const CScalarField2D ridge = Filled(40, 5, [](int i, int) { return -100.0f * std::fabs(static_cast<float>(i) - 10.3f); });
    ASSERT_TRUE(ridge.FindMaximum({10.0f, 2.0f}, &top));
    EXPECT_GE(top.x, 0.0f);
    EXPECT_LE(top.x, 39.0f);

    float along = 0, across = 0, angle = 0;
    EXPECT_FALSE(f.MeasureExtent({20.0f, 15.0f}, 0.5f, &along, &across, &angle));
    EXPECT_EQ(along + across + angle, 0.0f);
    // Just right of the top the gradient points back at it (180 degrees); just above, 90 degrees.
    const struct {
        Vec2 centre;
        float angle;
    } cases[] = {{{20.05f, 15.0f}, 180.0f}, {{20.0f, 15.05f}, 90.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f.MeasureExtent(c.centre, 0.5f, &along, &across, &angle));
        const Vec2 g = f.GetGradientAt(c.centre);
        // Half height of exp(-r^2 / 50) lies at r = sqrt(50 ln 2) = 5.89.
        EXPECT_NEAR(along, 5.89f, 0.1f + std::hypot(g.x, g.y));
        EXPECT_NEAR(across, along, std::hypot(g.x, g.y) + 0.06f);
        EXPECT_NEAR(angle, c.angle, 0.01f);
    }
}

// Real data marks missing nodes with NaN; the recorded range of every derived field covers the
// finite values only, so a colour scale taken from it stays finite. One huge finite node overflows
// nothing either.
TEST(Vorticity, RangesCoverFiniteValuesOnly) {
    struct Case {
        const char* name;
        Vec2 node00;   // node (0, 0), the first value a range would start from
        Vec2 node33;   // an interior node
    };
    // Elsewhere u = 0, v = i: vorticity 1, and 0.5 along the last column (the half-cell sample
    // beyond it reads the last node).
    const Case cases[] = {
        {"NaN at the first node", {NAN, 0.0f}, {0.0f, 3.0f}},
        {"infinity inside", {0.0f, 0.0f}, {INFINITY, 3.0f}},
        {"every kind at once", {NAN, NAN}, {-INFINITY, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAmiraVectorField2D field;
        FillSeries(field, 8, 8, 1, DomainRect{0.0f, 0.0f, 7.0f, 7.0f}, 1.0f, [&c](int i, int j, int) {
            if (i == 0 && j == 0) return c.node00;
            if (i == 3 && j == 3) return c.node33;
            return Vec2{0.0f, static_cast<float>(i)};
        });
        EXPECT_EQ(CountNonFiniteNodes(field), (std::isfinite(c.node00.x) && std::isfinite(c.node00.y) ? 0u : 1u) +
                                                  (std::isfinite(c.node33.x) && std::isfinite(c.node33.y) ? 0u : 1u));
        for (bool absolute : {false, true}) {
            const auto omega = field.GetVorticityField(absolute);
            EXPECT_EQ(omega->GetMinValue(), 0.5f);
            EXPECT_EQ(omega->GetMaxValue(), 1.0f);
            const auto part = field.GetFrameVorticityFieldInRect(DomainRect{0.0f, 0.0f, 5.0f, 5.0f}, absolute, 0.0f);
            EXPECT_EQ(part->GetMinValue(), 1.0f);
            EXPECT_EQ(part->GetMaxValue(), 1.0f);
            const auto copy = omega->CreateAbsoluteCopy();
            EXPECT_EQ(copy->GetMinValue(), 0.5f);
            EXPECT_EQ(copy->GetMaxValue(), 1.0f);
        }
    }

    // Nothing finite at all: the range is 0 ... 0.
    CAmiraVectorField2D missing;
    FillSeries(missing, 4, 4, 2, DomainRect{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, [](int, int, int) { return Vec2{NAN, 0.0f}; });
    EXPECT_EQ(CountNonFiniteNodes(missing), 32u);
    const auto none = missing.GetVorticityField(false);
    EXPECT_TRUE(none->IsRangeKnown());
    EXPECT_EQ(none->GetMinValue(), 0.0f);
    EXPECT_EQ(none->GetMaxValue(), 0.0f);

    // One node at 3e8 in still water: the range is the node's own (finite) vorticity.
    CAmiraVectorField2D spike;
    FillSeries(spike, 6, 6, 1, DomainRect{0.0f, 0.0f, 5.0f, 5.0f}, 1.0f, [](int i, int j, int) {
        return i == 2 && j == 2 ? Vec2{0.0f, 3e8f} : Vec2{};
    });
    EXPECT_EQ(CountNonFiniteNodes(spike), 0u);
    const auto high = spike.GetVorticityField(false);
    EXPECT_EQ(high->GetMaxValue(), 1.5e8f);
    EXPECT_EQ(high->GetMinValue(), -1.5e8f);
}
