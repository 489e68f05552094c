#include <gtest/gtest.h>

#include "ObjectTestSupport.h"

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SpeedLine.h"
#include "VortexObj.h"

namespace {

constexpr float kTol = 1e-4f;
constexpr float kStep = 0.08975979f;
const Color4 kBlue{0.0f, 0.2f, 0.8f, 1.0f};
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

void ExpectPoint(Vec2 actual, Vec2 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}


float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
Vec2 Minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 Plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
float Length(Vec2 v) { return std::hypot(v.x, v.y); }

// A vortex at (10, 10) with radii 2 and 1, arrow length 0.5.
std::shared_ptr<CVortexObj> MakeVortex(int style = VS_ELLIPTIC, float turns = 1.5f, int rotationDir = 0) {
    return std::make_shared<CVortexObj>(Vec2{10.0f, 10.0f}, 2.0f, 1.0f, 0.5f, 0.25f, kBlue, turns, style,
                                        rotationDir);
}

// A freshly computed trajectory as the view delivers it: from the centre back, evenly spaced.
std::shared_ptr<CSpeedLine> MakeTrail(Vec2 start = {10.0f, 10.0f}, int points = 11,
                                      Vec2 step = {0.1f, 0.0f}) {
    auto line = std::make_shared<CSpeedLine>(kBlue, 1.5f, 1.0f);
    for (int i = 0; i < points; ++i) {
        const float k = static_cast<float>(i);
        line->Points().push_back({start.x + step.x * k, start.y + step.y * k});
    }
    return line;
}

const CSpeedLine& Child(const CVortexObj& v, std::size_t i) {
    return dynamic_cast<const CSpeedLine&>(*v.GetChildren().at(i));
}

// Each head sits between two points of the arm (one or three apart) and points along the arm.
void ExpectHeadsOnArm(const std::vector<VortexArrowHead>& heads, const std::vector<Vec2>& q) {
    for (std::size_t h = 0; h < heads.size(); ++h) {
        bool found = false;
        for (std::size_t i = 0; i < q.size() && !found; ++i)
            for (std::size_t gap : {1u, 3u}) {
                if (i + gap >= q.size()) continue;
                const Vec2 mid{(q[i].x + q[i + gap].x) / 2.0f, (q[i].y + q[i + gap].y) / 2.0f};
                const Vec2 along = Minus(q[i + gap], q[i]);
                const Vec2 d = heads[h].direction;
                if (Length(Minus(mid, heads[h].base)) < 1e-6f &&
                    (Length(Minus(d, along)) < 1e-6f || Length(Plus(d, along)) < 1e-6f))
                    found = true;
            }
        EXPECT_TRUE(found) << "head " << h << " is not between two arm points";
    }
}

}  // namespace

TEST(VortexObj, NewVortexDefaults) {
    const auto v = MakeVortex(VS_CLOCKWISE_SPIRAL, 2.5f, 1);
    const auto bag = v->GetParams();
    EXPECT_EQ(v->GetType(), OT_VORTEX);
    EXPECT_EQ(bag->GetInt(ParamId::numArrows), 2);
    EXPECT_EQ(bag->GetInt(ParamId::trajectorySteps), 10);
    EXPECT_EQ(bag->GetInt(ParamId::smoothness), 3);
    EXPECT_EQ(bag->GetInt(ParamId::appearance), 0);
    EXPECT_TRUE(bag->GetBool(ParamId::autoAdjustSize));
    EXPECT_FALSE(bag->GetBool(ParamId::showTrajectory));
    EXPECT_FALSE(bag->GetBool(ParamId::IsSolid));
    EXPECT_TRUE(v->GetChildren().empty());
    EXPECT_EQ(bag->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(v->GetTrajectoryParams(), nullptr);
    // The given values, and the common ones the vortex does not change.
    EXPECT_EQ(bag->GetFloat(ParamId::numRevolutions), 2.5f);
    EXPECT_EQ(bag->GetInt(ParamId::vortexStyle), VS_CLOCKWISE_SPIRAL);
    EXPECT_EQ(bag->GetInt(ParamId::rotationDir), 1);
    EXPECT_EQ(bag->GetFloat(ParamId::arrowLen), 0.5f);
    EXPECT_EQ(bag->GetFloat(ParamId::vortexThreshold), 0.25f);
    EXPECT_EQ(bag->GetColor(ParamId::arrowColor), kBlue);
    EXPECT_EQ(bag->GetColor(ParamId::color), kBlue);
    EXPECT_EQ(bag->GetFloat(ParamId::r1), 2.0f);
    EXPECT_EQ(bag->GetFloat(ParamId::r2), 1.0f);
    EXPECT_EQ(bag->GetFloat(ParamId::width), 4.0f);
    EXPECT_EQ(bag->GetFloat(ParamId::height), 2.0f);
    EXPECT_EQ(v->GetCenter(), (Vec2{10.0f, 10.0f}));
    EXPECT_EQ(v->GetThickness(), 1.5f);
    EXPECT_EQ(v->GetRotation(), 0.0f);
    EXPECT_FALSE(bag->GetBool(ParamId::drawStippled));
    // Ready to draw its arms at once, configured for its style.
    EXPECT_TRUE(v->NeedsRebuild());
    EXPECT_EQ(v->Arm1()->Params().GetUInt(ParamId::speedLineStyle), 51u);
    EXPECT_TRUE(v->GetArrowHeads().empty());
}

TEST(VortexObj, ArmConfigurationFollowsStyleTurnsAndLook) {
    const struct {
        int style;
        std::uint32_t lineStyle;
    } styles[] = {{VS_ELLIPTIC, 0u}, {VS_CLOCKWISE_SPIRAL, 51u}, {VS_COUNTER_CLOCKWISE_SPIRAL, 49u}};
    for (const auto& s : styles) {
        SCOPED_TRACE("style " + std::to_string(s.style));
        const auto v = MakeVortex(s.style, 1.5f);
        CDrawingObjectParams bag = Bag(OT_VORTEX);
        bag.SetFloat(ParamId::thickness, 4.0f);
        bag.SetColor(ParamId::color, kRed);
        bag.SetColor(ParamId::haloColor, {0.5f, 0.5f, 0.5f, 1.0f});
        ASSERT_TRUE(v->ApplyParams(bag));
        for (const PolyLinePtr& arm : {v->Arm1(), v->Arm2()}) {
            const CDrawingObjectParams& p = arm->Params();
            EXPECT_EQ(p.GetUInt(ParamId::speedLineStyle), s.lineStyle);
            EXPECT_EQ(p.GetInt(ParamId::transparentSteps), 13);
            EXPECT_EQ(p.GetInt(ParamId::growSteps), 1);
            EXPECT_EQ(p.GetFloat(ParamId::alpha), 1.0f);
            EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alphaMin), 0.1f);
            EXPECT_FLOAT_EQ(p.GetFloat(ParamId::thicknessMin), 3.0f);
            EXPECT_EQ(arm->GetThickness(), 4.0f);
            EXPECT_EQ(arm->GetDrawColor(), kRed);
            EXPECT_EQ(p.GetColor(ParamId::haloColor), (Color4{0.5f, 0.5f, 0.5f, 1.0f}));
        }
    }

    // Ramp lengths by turns; absurd or missing turns neither overflow nor go negative.
    const struct {
        float turns;
        int transparent, grow;
    } turns[] = {{1.5f, 13, 1}, {5.0f, 43, 5},     {0.1f, 0, 0},
                 {-2.0f, 0, 0}, {1e30f, 875, 109}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    for (const auto& t : turns) {
        SCOPED_TRACE("turns " + std::to_string(t.turns));
        const auto v = MakeVortex(VS_CLOCKWISE_SPIRAL, t.turns);
        EXPECT_EQ(v->Arm1()->Params().GetInt(ParamId::transparentSteps), t.transparent);
        EXPECT_EQ(v->Arm2()->Params().GetInt(ParamId::growSteps), t.grow);
    }

    // An unknown style leaves the arms' ramp mode as it was.
    const auto v = MakeVortex(VS_CLOCKWISE_SPIRAL);
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetInt(ParamId::vortexStyle, 7);
    ASSERT_TRUE(v->ApplyParams(bag));
    EXPECT_EQ(v->Arm1()->Params().GetUInt(ParamId::speedLineStyle), 51u);
}

TEST(VortexObj, RingArmClosesOnItsFirstTwoPoints) {
    const auto v = MakeVortex(VS_ELLIPTIC);
    v->SetRotation(30.0f);
    v->RebuildShape();
    const std::vector<Vec2>& q = v->Arm1()->Points();
    ASSERT_EQ(q.size(), 72u);
    EXPECT_EQ(q[70], q[0]);
    EXPECT_EQ(q[71], q[1]);
    EXPECT_TRUE(v->Arm2()->Points().empty());
    const Vec2 c{10.0f, 10.0f};
    for (int i = 0; i < 70; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        // Undo the turn: the point lies on the ellipse of radii 2 and 1 at angle i * 2 pi / 70.
        const Vec2 local = Minus(RotateAbout(q[i], c, -30.0f), c);
        const float a = static_cast<float>(i) * kStep;
        ExpectPoint(local, {2.0f * std::cos(a), 1.0f * std::sin(a)});
    }
    ExpectPoint(q[0], RotateAbout({12.0f, 10.0f}, c, 30.0f));
    // The ring ignores the double-spiral look.
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
    ASSERT_TRUE(v->ApplyParams(bag));
    v->RebuildShape();
    EXPECT_TRUE(v->Arm2()->Points().empty());
    EXPECT_EQ(v->GetArrowHeads().size(), 2u);
}

TEST(VortexObj, SpiralPointCountAndArms) {
    const struct {
        float turns;
        std::size_t points;
    } counts[] = {{1.5f, 105u}, {1.0f, 70u}, {0.01f, 0u}, {0.0f, 0u}, {-1.0f, 0u}, {1e9f, 7000u}};
    for (const auto& c : counts)
        for (int style : {VS_CLOCKWISE_SPIRAL, VS_COUNTER_CLOCKWISE_SPIRAL})
            EXPECT_EQ(VortexSpiralPoints({0, 0}, 4.0f, 2.0f, 0.0f, c.turns, style, 0.0f).size(), c.points)
                << c.turns << " turns, style " << style;

    // One arm, or two for the double spiral, the second turned half a turn about the centre.
    const auto v = MakeVortex(VS_COUNTER_CLOCKWISE_SPIRAL, 1.5f);
    v->RebuildShape();
    EXPECT_EQ(v->Arm1()->Points().size(), 105u);
    EXPECT_TRUE(v->Arm2()->Points().empty());
    EXPECT_EQ(v->GetArrowHeads().size(), 2u);
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
    bag.SetFloat(ParamId::rotAngle, 40.0f);
    ASSERT_TRUE(v->ApplyParams(bag));
    v->RebuildShape();
    const std::vector<Vec2>& a1 = v->Arm1()->Points();
    const std::vector<Vec2>& a2 = v->Arm2()->Points();
    ASSERT_EQ(a1.size(), 105u);
    ASSERT_EQ(a2.size(), 105u);
    const Vec2 c{10.0f, 10.0f};
    for (std::size_t i = 0; i < a1.size(); ++i) ExpectPoint(Minus(a2[i], c), Minus(c, a1[i]));
    // Style 2 starts at the rim on the symbol's turned first axis.
    ExpectPoint(a1[0], RotateAbout({12.0f, 10.0f}, c, 40.0f));
    EXPECT_EQ(v->GetArrowHeads().size(), 4u);
}

TEST(VortexObj, SpiralsWindTowardsIncreasingAngle) {
    // Turned and unequal radii keep the sense of winding.
    const Vec2 c{1.0f, -2.0f};
    for (int style : {VS_CLOCKWISE_SPIRAL, VS_COUNTER_CLOCKWISE_SPIRAL})
        for (float phase : {0.0f, 3.1415927f}) {
            SCOPED_TRACE("style " + std::to_string(style) + " phase " + std::to_string(phase));
            const std::vector<Vec2> q = VortexSpiralPoints(c, 4.0f, 2.0f, 45.0f, 2.0f, style, phase);
            ASSERT_EQ(q.size(), 140u);
            int turning = 0;
            for (std::size_t i = 0; i + 1 < q.size(); ++i) {
                const Vec2 a = Minus(q[i], c), b = Minus(q[i + 1], c);
                // Near the centre the radius passes zero; elsewhere each step turns counter-clockwise.
                if (Length(a) < 0.05f || Length(b) < 0.05f) continue;
                EXPECT_GT(Cross(a, b), 0.0f) << "step " << i;
                ++turning;
            }
            EXPECT_GT(turning, 90);
        }
}

TEST(VortexObj, SpiralRadiusGrowsOrShrinksMonotonically) {
    // Circular and unturned, so point i is c + r_i (cos a_i, sin a_i) with a signed radius r_i.
    const Vec2 c{3.0f, 4.0f};
    const float rim = 2.0f;
    for (int style : {VS_CLOCKWISE_SPIRAL, VS_COUNTER_CLOCKWISE_SPIRAL}) {
        SCOPED_TRACE("style " + std::to_string(style));
        const std::vector<Vec2> q = VortexSpiralPoints(c, 2.0f * rim, 2.0f * rim, 0.0f, 1.5f, style, 0.0f);
        ASSERT_EQ(q.size(), 105u);
        std::vector<float> r;
        for (std::size_t i = 0; i < q.size(); ++i) {
            const float a = static_cast<float>(i) * kStep;
            const Vec2 d = Minus(q[i], c);
            EXPECT_NEAR(Cross({std::cos(a), std::sin(a)}, d), 0.0f, kTol)
                << "point " << i << " off its angle";
            r.push_back(d.x * std::cos(a) + d.y * std::sin(a));
        }
        const float n = 105.0f;
        if (style == VS_CLOCKWISE_SPIRAL) {
            EXPECT_EQ(r[0], 0.0f);
            for (std::size_t i = 1; i < r.size(); ++i) {
                EXPECT_GE(r[i], r[i - 1]) << i;
                // The radius goes with the square of the angle.
                const float fi = static_cast<float>(i);
                EXPECT_NEAR(r[i], rim * fi * (fi - 1.0f) / (n * n), 1e-4f) << i;
            }
            EXPECT_LT(r.back(), rim);
            EXPECT_GT(r.back(), 0.95f * rim);
        } else {
            EXPECT_NEAR(r[0], rim, kTol);
            for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i], r[i - 1]) << i;
            EXPECT_NEAR(r.back(), 0.0f, 0.02f * rim);
        }
    }
}

TEST(VortexObj, ArrowHeadIndicesPerStyle) {
    // 1.5 turns, two heads: the ring spreads them over its 72 points; a spiral starts a sixteenth of
    // its points in from the rim end (index 6 of 105) and steps 32 points inward.
    const struct {
        int style;
        int rotationDir;
        int e0, f0, e1, f1;
    } cases[] = {
        {VS_ELLIPTIC, 0, 70, 71, 35, 36},
        {VS_ELLIPTIC, 1, 71, 70, 36, 35},
        {VS_CLOCKWISE_SPIRAL, 0, 95, 98, 63, 66},
        {VS_CLOCKWISE_SPIRAL, 1, 98, 95, 66, 63},
        {VS_COUNTER_CLOCKWISE_SPIRAL, 0, 6, 9, 38, 41},
        {VS_COUNTER_CLOCKWISE_SPIRAL, 1, 9, 6, 41, 38},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("style " + std::to_string(k.style) + " rotationDir " + std::to_string(k.rotationDir));
        const auto v = MakeVortex(k.style, 1.5f, k.rotationDir);
        v->RebuildShape();
        const std::vector<Vec2>& q = v->Arm1()->Points();
        const auto& heads = v->GetArrowHeads();
        ASSERT_EQ(heads.size(), 2u);
        const int e[] = {k.e0, k.e1}, f[] = {k.f0, k.f1};
        for (std::size_t h = 0; h < 2; ++h) {
            ExpectPoint(heads[h].GetBase(), {(q[e[h]].x + q[f[h]].x) / 2.0f, (q[e[h]].y + q[f[h]].y) / 2.0f},
                        1e-6f);
            ExpectPoint(heads[h].GetDirection(), Minus(q[f[h]], q[e[h]]), 1e-6f);
            EXPECT_EQ(heads[h].GetLength(), 0.5f);
            EXPECT_EQ(heads[h].GetDrawColor(), kBlue);
        }
    }
}

TEST(VortexObj, ArrowHeadsShowTheSenseOfRotation) {
    for (int style : {VS_ELLIPTIC, VS_CLOCKWISE_SPIRAL, VS_COUNTER_CLOCKWISE_SPIRAL}) {
        SCOPED_TRACE("style " + std::to_string(style));
        const auto v = MakeVortex(style, 3.0f, 0);
        CDrawingObjectParams bag = Bag(OT_VORTEX);
        bag.SetInt(ParamId::numArrows, 3);
        bag.SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
        ASSERT_TRUE(v->ApplyParams(bag));
        v->RebuildShape();
        std::vector<VortexArrowHead> before;
        for (const CArrow& a : v->GetArrowHeads()) before.push_back({a.GetBase(), a.GetDirection()});
        ASSERT_EQ(before.size(), style == VS_ELLIPTIC ? 3u : 6u);

        bag = Bag(OT_VORTEX);
        bag.SetInt(ParamId::rotationDir, 1);
        ASSERT_TRUE(v->ApplyParams(bag));
        v->RebuildShape();
        const auto& after = v->GetArrowHeads();
        ASSERT_EQ(after.size(), before.size());
        const Vec2 c = v->GetCenter();
        for (std::size_t h = 0; h < before.size(); ++h) {
            SCOPED_TRACE("head " + std::to_string(h));
            // Same place, reversed: the tip (against the direction) and the base swap sides.
            ExpectPoint(after[h].GetBase(), before[h].base, 1e-6f);
            ExpectPoint(after[h].GetDirection(), {-before[h].direction.x, -before[h].direction.y}, 1e-6f);
            // Tip towards decreasing angle (clockwise) for 0, increasing for 1.
            const Vec2 radial = Minus(before[h].base, c);
            EXPECT_LT(Cross(radial, {-before[h].direction.x, -before[h].direction.y}), 0.0f);
            EXPECT_GT(Cross(radial, {-after[h].GetDirection().x, -after[h].GetDirection().y}), 0.0f);
            std::array<Vec2, 4> p0, p1;
            ASSERT_TRUE(ArrowHeadPoints(before[h].base, before[h].direction, 0.5f, &p0));
            ASSERT_TRUE(ArrowHeadPoints(after[h].GetBase(), after[h].GetDirection(), 0.5f, &p1));
            ExpectPoint(Minus(p1[2], after[h].GetBase()), Minus(before[h].base, p0[2]), 1e-5f);
        }
    }
}

TEST(VortexObj, ArrowHeadCountAndGuards) {
    // No heads for a count of zero or less, on a ring or a spiral.
    for (int style : {VS_ELLIPTIC, VS_CLOCKWISE_SPIRAL, VS_COUNTER_CLOCKWISE_SPIRAL})
        for (int count : {0, -3}) {
            const auto v = MakeVortex(style, 1.5f);
            CDrawingObjectParams bag = Bag(OT_VORTEX);
            bag.SetInt(ParamId::numArrows, count);
            ASSERT_TRUE(v->ApplyParams(bag));
            v->RebuildShape();
            EXPECT_TRUE(v->GetArrowHeads().empty()) << style << " " << count;
            EXPECT_FALSE(v->Arm1()->Points().empty());
        }

    // Tiny spirals and huge counts keep every head on the arm and end.
    const struct {
        int style;
        float turns;
        int count;
        std::size_t heads;
    } cases[] = {
        {VS_ELLIPTIC, 1.0f, 71, 71},    // one point apart all round
        {VS_ELLIPTIC, 1.0f, 1000, 71},  // at most one per point, not 1000 on one point
        {VS_ELLIPTIC, 1.0f, INT_MAX, 71},
        {VS_CLOCKWISE_SPIRAL, 1.5f, INT_MAX, 96},  // from index 6 in until the head reaches the centre
        {VS_COUNTER_CLOCKWISE_SPIRAL, 1.5f, INT_MAX, 96},
        {VS_CLOCKWISE_SPIRAL, 0.3f, 2, 2},  // less than half a turn: one point apart
        {VS_COUNTER_CLOCKWISE_SPIRAL, 0.3f, 2, 2},
        {VS_CLOCKWISE_SPIRAL, 0.05f, 2, 0},  // three points: no head fits
        {VS_COUNTER_CLOCKWISE_SPIRAL, 0.05f, 2, 0},
        {VS_CLOCKWISE_SPIRAL, 0.0f, 2, 0},  // no points at all
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("style " + std::to_string(k.style) + " turns " + std::to_string(k.turns) + " count " +
                     std::to_string(k.count));
        for (int dir : {0, 1}) {
            const std::vector<Vec2> q =
                k.style == VS_ELLIPTIC ? VortexRingPoints({0, 0}, 4.0f, 2.0f, 0.0f)
                                       : VortexSpiralPoints({0, 0}, 4.0f, 2.0f, 0.0f, k.turns, k.style, 0.0f);
            const auto heads = VortexArrowHeads(q, k.style, dir, k.count, k.turns);
            EXPECT_EQ(heads.size(), k.heads);
            ExpectHeadsOnArm(heads, q);
        }
    }
    EXPECT_TRUE(VortexArrowHeads({}, VS_ELLIPTIC, 0, 2, 1.5f).empty());
}

TEST(VortexObj, ArrowColourRecoloursTheHeads) {
    const auto v = MakeVortex(VS_CLOCKWISE_SPIRAL);
    v->RebuildShape();
    ASSERT_EQ(v->GetArrowHeads().size(), 2u);
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetColor(ParamId::arrowColor, kRed);
    ASSERT_TRUE(v->ApplyParams(bag));
    EXPECT_EQ(v->Params().GetColor(ParamId::arrowColor), kRed);
    for (const CArrow& a : v->GetArrowHeads()) EXPECT_EQ(a.GetDrawColor(), kRed);
    v->SetArrowColor(kBlue);
    for (const CArrow& a : v->GetArrowHeads()) EXPECT_EQ(a.GetDrawColor(), kBlue);
    // The vortex's own colour is not the heads' colour.
    EXPECT_EQ(v->GetDrawColor(), kBlue);
    v->SetColor(kRed);
    v->RebuildShape();
    for (const CArrow& a : v->GetArrowHeads()) EXPECT_EQ(a.GetDrawColor(), kBlue);
}

TEST(VortexObj, TakesItsParametersFromBags) {
    const auto v = MakeVortex();
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetFloat(ParamId::r1, 3.0f);
    bag.SetFloat(ParamId::r2, 0.5f);
    bag.SetInt(ParamId::smoothness, 5);
    bag.SetInt(ParamId::vortexStyle, VS_COUNTER_CLOCKWISE_SPIRAL);
    bag.SetInt(ParamId::trajectorySteps, 4);
    bag.SetFloat(ParamId::numArrows, 3.7f);  // sent as a float: truncated
    bag.SetDouble(ParamId::vortexThreshold, 0.75);
    bag.SetInt(ParamId::numRevolutions, 2);
    bag.SetFloat(ParamId::arrowLen, 0.25f);
    bag.SetBool(ParamId::autoAdjustSize, false);
    bag.SetBool(ParamId::showTrajectory, true);
    bag.SetBool(ParamId::trajectoryTransparent, true);  // stored only by the SVG reader
    ASSERT_TRUE(v->ApplyParams(bag));
    const CDrawingObjectParams& p = v->Params();
    EXPECT_EQ(p.GetFloat(ParamId::width), 6.0f);
    EXPECT_EQ(p.GetFloat(ParamId::height), 1.0f);
    EXPECT_EQ(p.GetInt(ParamId::smoothness), 5);
    EXPECT_EQ(p.GetInt(ParamId::vortexStyle), 2);
    EXPECT_EQ(p.GetInt(ParamId::trajectorySteps), 4);
    EXPECT_EQ(p.GetInt(ParamId::numArrows), 3);
    EXPECT_EQ(p.Find(ParamId::vortexThreshold)->Kind(), VK_FLOAT);
    EXPECT_EQ(p.GetFloat(ParamId::vortexThreshold), 0.75f);
    EXPECT_EQ(p.Find(ParamId::numRevolutions)->Kind(), VK_FLOAT);
    EXPECT_EQ(p.GetFloat(ParamId::numRevolutions), 2.0f);
    EXPECT_EQ(p.GetFloat(ParamId::arrowLen), 0.25f);
    EXPECT_FALSE(p.GetBool(ParamId::autoAdjustSize));
    EXPECT_TRUE(p.GetBool(ParamId::showTrajectory));
    EXPECT_FALSE(p.Has(ParamId::trajectoryTransparent));
    // Switching the trajectory on builds none: that is the view's work.
    EXPECT_TRUE(v->GetChildren().empty());
    // The bag's geometry reaches the arms through the geometry update.
    EXPECT_EQ(v->Arm1()->Params().GetUInt(ParamId::speedLineStyle), 49u);
    EXPECT_EQ(v->Arm1()->Params().GetInt(ParamId::transparentSteps), 17);
    v->RebuildShape();
    ExpectPoint(v->Arm1()->Points()[0], {13.0f, 10.0f});
    EXPECT_EQ(v->GetArrowHeads().size(), 3u);
    for (const CArrow& a : v->GetArrowHeads()) EXPECT_EQ(a.GetLength(), 0.25f);

    // The setters behind it.
    v->SetAutoAdjustSize(true);
    EXPECT_TRUE(p.GetBool(ParamId::autoAdjustSize));
    v->SetShowTrajectory(false);
    EXPECT_FALSE(p.GetBool(ParamId::showTrajectory));
}

TEST(VortexObj, BuiltFromABag) {
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetPoint(ParamId::center, {-1.0f, 2.0f});
    bag.SetFloat(ParamId::r1, 1.5f);
    bag.SetFloat(ParamId::r2, 0.75f);
    bag.SetColor(ParamId::color, kRed);
    bag.SetBool(ParamId::IsSolid, false);
    bag.SetFloat(ParamId::rotAngle, 90.0f);
    bag.SetFloat(ParamId::thickness, 2.5f);
    bag.SetInt(ParamId::vortexStyle, VS_CLOCKWISE_SPIRAL);
    bag.SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
    bag.SetFloat(ParamId::numRevolutions, 2.0f);
    bag.SetInt(ParamId::numArrows, 2);
    bag.SetInt(ParamId::rotationDir, 1);
    bag.SetFloat(ParamId::arrowLen, 0.3f);
    bag.SetColor(ParamId::arrowColor, kBlue);
    const CVortexObj v(bag);
    EXPECT_EQ(v.GetType(), OT_VORTEX);
    EXPECT_EQ(v.GetCenter(), (Vec2{-1.0f, 2.0f}));
    EXPECT_EQ(v.Params().GetFloat(ParamId::width), 3.0f);
    EXPECT_EQ(v.Params().GetFloat(ParamId::height), 1.5f);
    EXPECT_EQ(v.GetDrawColor(), kRed);
    EXPECT_FALSE(v.IsSolid());
    EXPECT_EQ(v.GetRotation(), 90.0f);
    EXPECT_EQ(v.Params().GetInt(ParamId::appearance), VA_DOUBLE_SPIRAL);
    EXPECT_TRUE(v.NeedsRebuild());
    EXPECT_EQ(v.Arm2()->Params().GetUInt(ParamId::speedLineStyle), 51u);
    EXPECT_EQ(v.Arm2()->GetThickness(), 2.5f);
    EXPECT_EQ(v.Arm2()->GetDrawColor(), kRed);
    EXPECT_TRUE(v.GetChildren().empty());
}

TEST(VortexObj, RebuildMark) {
    const auto v = MakeVortex();
    v->RebuildShape();
    // Drawing keeps rebuilding: nothing but creating the arms clears the mark.
    EXPECT_TRUE(v->NeedsRebuild());
    const std::vector<Vec2> ring = v->Arm1()->Points();
    v->Translate(1.0f, -1.0f);
    EXPECT_TRUE(v->NeedsRebuild());
    v->RebuildShape();
    ASSERT_EQ(v->Arm1()->Points().size(), ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        ExpectPoint(v->Arm1()->Points()[i], {ring[i].x + 1, ring[i].y - 1});
    EXPECT_EQ(v->GetCenter(), (Vec2{11.0f, 9.0f}));
    v->SetCenter({0.0f, 0.0f});
    v->RebuildShape();
    ExpectPoint(v->Arm1()->Points()[0], {2.0f, 0.0f});

    // A box dragged out backwards stores negative extents, but the symbol turns the same way.
    const auto backwards = MakeVortex(VS_CLOCKWISE_SPIRAL);
    const auto forwards = MakeVortex(VS_CLOCKWISE_SPIRAL);
    backwards->SetBoundingBox({12.0f, 11.0f, 8.0f, 9.0f});
    ASSERT_EQ(backwards->Params().GetFloat(ParamId::width), -4.0f);
    backwards->RebuildShape();
    forwards->RebuildShape();
    ASSERT_EQ(backwards->GetArrowHeads().size(), forwards->GetArrowHeads().size());
    for (std::size_t h = 0; h < forwards->GetArrowHeads().size(); ++h) {
        ExpectPoint(backwards->GetArrowHeads()[h].GetBase(), forwards->GetArrowHeads()[h].GetBase());
        ExpectPoint(backwards->GetArrowHeads()[h].GetDirection(),
                    forwards->GetArrowHeads()[h].GetDirection());
    }
}

TEST(VortexObj, TrajectoryRimOffset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto line = [](int n, Vec2 step, int still = 0) {
        std::vector<Vec2> p;
        for (int i = 0; i < n; ++i) {
            const float k = static_cast<float>(std::max(i - still, 0));
            p.push_back({5.0f + step.x * k, -3.0f + step.y * k});
        }
        return p;
    };
    const struct {
        const char* what;
        std::vector<Vec2> points;
        float rim;
        Vec2 expected;
    } cases[] = {
        // 10 points: m = 2, the first step (0.125, 0) moves, so V0 = (0.0625, 0); k halves of it
        // added bring it to the rim 1 at k = 30, V = 16 V0.
        {"already moving", line(10, {0.125f, 0.0f}), 1.0f, {1.0f, 0.0f}},
        {"longer than the rim stays", line(11, {0.0f, -3.0f}), 1.0f, {0.0f, -3.0f / 2.2f}},
        // 25 points, m = 5: the first three steps stand still, the fourth moves.
        {"sums past a still start", line(25, {0.0f, 0.5f}, 3), 0.0f, {0.0f, 0.1f}},
        // 20 points, m = 4: only the first three steps count, and they stand still.
        {"still start within a fifth", line(20, {0.5f, 0.0f}, 3), 1.0f, {0.0f, 0.0f}},
        {"no step moves", line(5, {0.0f, 0.0f}), 1.0f, {0.0f, 0.0f}},
        {"one point", line(1, {1.0f, 0.0f}), 1.0f, {0.0f, 0.0f}},
        {"no points", {}, 1.0f, {0.0f, 0.0f}},
        {"not finite", {{0.0f, 0.0f}, {nan, 0.0f}}, 1.0f, {0.0f, 0.0f}},
        {"rim not finite", line(2, {0.5f, 0.0f}), nan, {0.5f, 0.0f}},
        {"rim infinite", line(2, {0.5f, 0.0f}), inf, {0.5f, 0.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const Vec2 v = TrajectoryRimOffset(k.points, k.rim);
        ExpectPoint(v, k.expected, 1e-5f);
    }

    // Offsets far too small to add up half by half still reach the rim, at once.
    for (float tiny : {1e-20f, 1e-40f}) {
        SCOPED_TRACE(tiny);
        const Vec2 v = TrajectoryRimOffset({{0.0f, 0.0f}, {0.0f, tiny}}, 2.0f);
        EXPECT_GE(Length(v), 2.0f);
        EXPECT_LT(Length(v), 2.0f * 1.0001f);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_GT(v.y, 0.0f);
    }
    // Just short of the rim: one half more, never a shortfall from rounding.
    for (float rim : {1.0f, 1.05f, 1.1f, 1.2345f, std::sqrt(5.0f)}) {
        const Vec2 v = TrajectoryRimOffset({{0.0f, 0.0f}, {0.3f, 0.4f}}, rim);
        EXPECT_GE(Length(v), rim) << rim;
        EXPECT_LT(Length(v), rim + 0.25f + 1e-6f) << rim;
        EXPECT_NEAR(v.x * 0.4f - v.y * 0.3f, 0.0f, 1e-6f) << rim;
    }
}

TEST(VortexObj, SetTrajectoryPlacesThreeLinesAtTheRim) {
    const auto v = MakeVortex();
    const auto line = MakeTrail();
    const CDrawingObject* main = line.get();
    v->SetTrajectory(line);
    ASSERT_EQ(v->GetChildren().size(), 3u);
    EXPECT_EQ(v->GetChildren()[0].get(), main);
    for (const auto& child : v->GetChildren()) {
        EXPECT_EQ(child->GetParent(), v.get());
        EXPECT_EQ(child->GetType(), OT_SPEED_LINE);
    }

    // Smoothed with the vortex's window 3 (ends included): the first point is the mean of four.
    const std::vector<Vec2>& p = Child(*v, 0).Points();
    ASSERT_EQ(p.size(), 11u);
    const float smoothedStart = 10.15f;
    const Vec2 offset = Minus(p[0], {smoothedStart, 10.0f});
    // Moved out along the way the vortex came from (+x) to the half diagonal of its box, and by
    // less than one more half step.
    const float rim = std::sqrt(5.0f);
    EXPECT_NEAR(offset.y, 0.0f, 1e-6f);
    EXPECT_GE(offset.x, rim - 1e-5f);
    EXPECT_LT(offset.x, rim + 0.05f / 2.2f / 2.0f + 1e-5f);
    EXPECT_NEAR(p[5].x, 10.5f + offset.x, 1e-5f);

    // The companions run alongside, a third of the offset to either side.
    const std::vector<Vec2>& left = Child(*v, 1).Points();
    const std::vector<Vec2>& right = Child(*v, 2).Points();
    ASSERT_EQ(left.size(), p.size());
    ASSERT_EQ(right.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        ExpectPoint(left[i], {p[i].x, p[i].y + offset.x / 3.0f}, 1e-5f);
        ExpectPoint(right[i], {p[i].x, p[i].y - offset.x / 3.0f}, 1e-5f);
    }

    // The first trajectory's settings are remembered, and reported while it exists.
    ASSERT_NE(v->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(v->GetTrajectoryParams()->GetInt(ParamId::objectType), OT_SPEED_LINE);
    EXPECT_EQ(v->GetTrajectoryParams()->GetUInt(ParamId::speedLineStyle), 3u);
    EXPECT_EQ(v->GetParams()->GetTrajectoryParams(), v->GetTrajectoryParams());

    // A new trajectory replaces the old one; one that came from the lower left goes there, its
    // companions across its way.
    v->SetTrajectory(MakeTrail({10.0f, 10.0f}, 6, {-0.12f, -0.16f}));
    ASSERT_EQ(v->GetChildren().size(), 3u);
    EXPECT_NE(v->GetChildren()[0].get(), main);
    EXPECT_EQ(main->GetParent(), nullptr);
    const Vec2 diagonal = Minus(Child(*v, 0).Points()[0], {10.0f - 1.5f * 0.12f, 10.0f - 1.5f * 0.16f});
    EXPECT_GE(Length(diagonal), rim - 1e-5f);
    EXPECT_LT(Length(diagonal), rim + 0.2f);
    EXPECT_NEAR(Cross(diagonal, {-0.6f, -0.8f}), 0.0f, 1e-5f);
    EXPECT_LT(diagonal.x, 0.0f);
    const Vec2 across{-diagonal.y / 3.0f, diagonal.x / 3.0f};
    for (std::size_t i = 0; i < Child(*v, 0).Points().size(); ++i) {
        ExpectPoint(Child(*v, 1).Points()[i], Plus(Child(*v, 0).Points()[i], across), 1e-5f);
        ExpectPoint(Child(*v, 2).Points()[i], Minus(Child(*v, 0).Points()[i], across), 1e-5f);
    }

    // A trajectory that does not move stays on the centre, three lines on top of each other.
    const auto still = MakeVortex();
    still->SetTrajectory(MakeTrail({10.0f, 10.0f}, 4, {0.0f, 0.0f}));
    ASSERT_EQ(still->GetChildren().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) ExpectPoint(Child(*still, i).Points()[0], {10.0f, 10.0f});

    // No line: no trajectory.
    v->SetTrajectory(nullptr);
    EXPECT_TRUE(v->GetChildren().empty());
}

TEST(VortexObj, MovingCarriesTheTrajectory) {
    const auto v = MakeVortex();
    v->SetTrajectory(MakeTrail());
    std::vector<std::vector<Vec2>> before;
    for (std::size_t i = 0; i < 3; ++i) before.push_back(Child(*v, i).Points());

    const struct {
        const char* how;
        Vec2 offset;
    } moves[] = {
        {"translate", {3.0f, -2.0f}}, {"set centre", {-1.5f, 0.5f}}, {"centre from a bag", {0.25f, 4.0f}}};
    Vec2 total{0.0f, 0.0f};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.how);
        const Vec2 c = v->GetCenter();
        const Vec2 target = Plus(c, m.offset);
        if (std::string(m.how) == "translate") {
            v->Translate(m.offset.x, m.offset.y);
        } else if (std::string(m.how) == "set centre") {
            v->SetCenter(target);
        } else {
            CDrawingObjectParams bag = Bag(OT_VORTEX);
            bag.SetPoint(ParamId::center, target);
            ASSERT_TRUE(v->ApplyParams(bag));
        }
        total = Plus(total, m.offset);
        ExpectPoint(v->GetCenter(), target);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < before[i].size(); ++j)
                ExpectPoint(Child(*v, i).Points()[j], Plus(before[i][j], total));
    }
    // Rotating or resizing leaves it where it is.
    v->SetRotation(45.0f);
    v->SetRadiusX(5.0f);
    for (std::size_t j = 0; j < before[0].size(); ++j)
        ExpectPoint(Child(*v, 0).Points()[j], Plus(before[0][j], total));
}

TEST(VortexObj, SelectionReachesTheTrajectory) {
    const auto v = MakeVortex();
    v->SetTrajectory(MakeTrail());
    v->SetSelected(true);
    for (const auto& child : v->GetChildren()) EXPECT_TRUE(child->IsSelected());
    // A trajectory rebuilt during the selection joins it.
    v->SetTrajectory(MakeTrail());
    for (const auto& child : v->GetChildren()) EXPECT_TRUE(child->IsSelected());
    v->SetSelected(false);
    for (const auto& child : v->GetChildren()) EXPECT_FALSE(child->IsSelected());
    EXPECT_FALSE(v->IsSelected());
}

TEST(VortexObj, SpeedLineBagsReachTheTrajectoryOnly) {
    CDrawingObjectParams speed = Bag(OT_SPEED_LINE);
    speed.SetFloat(ParamId::alpha, 0.5f);
    speed.SetUInt(ParamId::speedLineStyle, SLS_DECREASING_THICKNESS | SLS_INCREASING_ALPHA);
    speed.SetFloat(ParamId::thickness, 6.0f);
    speed.SetColor(ParamId::color, kRed);

    // Without a trajectory nothing changes at all.
    const auto bare = MakeVortex();
    CDrawingObjectParams bareBefore;
    bareBefore.CopyFrom(bare->Params());
    EXPECT_FALSE(bare->ApplyParams(speed));
    EXPECT_FALSE(bare->ApplyParamsToChildren(speed));
    EXPECT_EQ(bare->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(bare->Params().Size(), bareBefore.Size());
    for (const auto& [id, value] : bareBefore)
        EXPECT_TRUE(*bare->Params().Find(static_cast<ParamId>(id)) == value);

    // With one, the lines take it and the vortex remembers it, but is itself unchanged.
    const auto v = MakeVortex();
    v->SetTrajectory(MakeTrail());
    CDrawingObjectParams before;
    before.CopyFrom(v->Params());
    EXPECT_FALSE(v->ApplyParams(speed));
    EXPECT_EQ(v->Params().Size(), before.Size());
    for (const auto& [id, value] : before)
        EXPECT_TRUE(*v->Params().Find(static_cast<ParamId>(id)) == value) << id;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Child(*v, i).Params().GetFloat(ParamId::alpha), 0.5f);
        EXPECT_EQ(Child(*v, i).GetThickness(), 6.0f);
        EXPECT_EQ(Child(*v, i).GetDrawColor(), kRed);
    }
    const CDrawingObjectParams& remembered = *v->GetTrajectoryParams();
    EXPECT_EQ(remembered.GetFloat(ParamId::alpha), 0.5f);
    EXPECT_EQ(remembered.GetUInt(ParamId::speedLineStyle), 49u);
    EXPECT_EQ(remembered.GetFloat(ParamId::thickness), 6.0f);

    // A bag for neither the vortex nor the lines is not remembered.
    CDrawingObjectParams other = Bag(OT_PATH_LINE);
    other.SetFloat(ParamId::alpha, 0.125f);
    EXPECT_FALSE(v->ApplyParams(other));
    EXPECT_EQ(v->GetTrajectoryParams()->GetFloat(ParamId::alpha), 0.5f);

    // Hiding the trajectory removes the lines but keeps their settings, no longer reported.
    CDrawingObjectParams hide = Bag(OT_VORTEX);
    hide.SetBool(ParamId::showTrajectory, false);
    const auto firstLine = v->GetChildren()[0];
    ASSERT_TRUE(v->ApplyParams(hide));
    EXPECT_TRUE(v->GetChildren().empty());
    EXPECT_EQ(firstLine->GetParent(), nullptr);
    ASSERT_NE(v->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(v->GetParams()->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(v->GetTrajectoryParams()->GetFloat(ParamId::alpha), 0.5f);

    // A speed-line bag now reaches no line and is not remembered.
    CDrawingObjectParams late = Bag(OT_SPEED_LINE);
    late.SetFloat(ParamId::alphaMin, 0.3f);
    EXPECT_FALSE(v->ApplyParams(late));
    EXPECT_NE(v->GetTrajectoryParams()->GetFloat(ParamId::alphaMin), 0.3f);

    // The next trajectory gets the remembered settings, all three lines.
    v->SetTrajectory(MakeTrail({10.0f, 10.0f}, 21));
    ASSERT_EQ(v->GetChildren().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Child(*v, i).Params().GetFloat(ParamId::alpha), 0.5f);
        EXPECT_EQ(Child(*v, i).Params().GetUInt(ParamId::speedLineStyle), 49u);
        EXPECT_EQ(Child(*v, i).GetDrawColor(), kRed);
        // The line's own extent (10.15 ... 11.85 once smoothed), not the one of the line the settings
        // were taken from (10.15 ... 10.85).
        const RectF box = Child(*v, i).GetBoundingBox();
        EXPECT_NEAR(box.right - box.left, 1.7f, 1e-4f);
    }
}

TEST(VortexObj, CloneCopiesItsListAndRebuildsTheTrajectory) {
    const auto source = MakeVortex(VS_CLOCKWISE_SPIRAL, 2.5f, 1);
    CDrawingObjectParams bag = Bag(OT_VORTEX);
    bag.SetInt(ParamId::numArrows, 4);
    bag.SetInt(ParamId::trajectorySteps, 7);
    bag.SetInt(ParamId::smoothness, 1);
    bag.SetColor(ParamId::haloColor, {0.1f, 0.2f, 0.3f, 1.0f});
    bag.SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
    bag.SetFloat(ParamId::arrowLen, 0.7f);
    bag.SetFloat(ParamId::vortexThreshold, 0.3f);
    bag.SetBool(ParamId::autoAdjustSize, false);
    bag.SetColor(ParamId::arrowColor, kRed);
    bag.SetFloat(ParamId::thickness, 4.0f);
    bag.SetFloat(ParamId::rotAngle, 30.0f);
    bag.SetBool(ParamId::hatched, true);
    bag.SetFloat(ParamId::r1, 3.0f);
    ASSERT_TRUE(source->ApplyParams(bag));
    source->SetHaloFlag(false);
    source->SetSelected(true);

    const auto copyObject = source->Clone();
    const auto copy = std::dynamic_pointer_cast<CVortexObj>(copyObject);
    ASSERT_NE(copy, nullptr);
    const CDrawingObjectParams& s = source->Params();
    const CDrawingObjectParams& c = copy->Params();
    for (ParamId id :
         {ParamId::numRevolutions, ParamId::numArrows, ParamId::trajectorySteps, ParamId::smoothness,
          ParamId::haloColor, ParamId::appearance, ParamId::vortexStyle, ParamId::rotationDir,
          ParamId::arrowLen, ParamId::vortexThreshold, ParamId::autoAdjustSize, ParamId::showTrajectory,
          ParamId::arrowColor, ParamId::color, ParamId::center, ParamId::width, ParamId::height,
          ParamId::IsSolid, ParamId::objectType}) {
        ASSERT_NE(c.Find(id), nullptr) << ParamName(id);
        EXPECT_TRUE(*c.Find(id) == *s.Find(id)) << ParamName(id);
    }
    EXPECT_FALSE(copy->GetHaloFlag());
    // Not on the list: creation values.
    EXPECT_EQ(copy->GetThickness(), 1.5f);
    EXPECT_EQ(copy->GetRotation(), 0.0f);
    EXPECT_FALSE(c.GetBool(ParamId::drawStippled));
    EXPECT_FALSE(copy->IsSelected());
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_TRUE(copy->GetChildren().empty());
    // Looks like its source at once: arms configured, heads in the arrow colour.
    EXPECT_TRUE(copy->NeedsRebuild());
    EXPECT_EQ(copy->Arm1()->Params().GetUInt(ParamId::speedLineStyle), 51u);
    EXPECT_EQ(copy->Arm1()->Params().GetInt(ParamId::transparentSteps), 21);
    copy->RebuildShape();
    EXPECT_EQ(copy->GetArrowHeads().size(), 8u);
    for (const CArrow& a : copy->GetArrowHeads()) EXPECT_EQ(a.GetDrawColor(), kRed);

    // With a trajectory: three fresh lines built from a copy of the source's main line.
    source->SetShowTrajectory(true);
    source->SetTrajectory(MakeTrail());
    const auto withTrail = std::dynamic_pointer_cast<CVortexObj>(source->Clone());
    ASSERT_NE(withTrail, nullptr);
    ASSERT_EQ(withTrail->GetChildren().size(), 3u);
    const std::vector<Vec2>& sourceMain = Child(*source, 0).Points();
    const std::vector<Vec2>& main = Child(*withTrail, 0).Points();
    ASSERT_EQ(main.size(), sourceMain.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(withTrail->GetChildren()[i]->GetParent(), withTrail.get());
        EXPECT_NE(withTrail->GetChildren()[i], source->GetChildren()[i]);
        EXPECT_FALSE(withTrail->GetChildren()[i]->IsSelected());
    }
    // Not smoothed again, only moved: every point by the same offset, and the companions alongside.
    const Vec2 shift = Minus(main[0], sourceMain[0]);
    for (std::size_t j = 0; j < main.size(); ++j) ExpectPoint(Minus(main[j], sourceMain[j]), shift, 1e-4f);
    const Vec2 side = Minus(Child(*withTrail, 1).Points()[0], main[0]);
    for (std::size_t j = 0; j < main.size(); ++j) {
        ExpectPoint(Child(*withTrail, 1).Points()[j], Plus(main[j], side), 1e-4f);
        ExpectPoint(Child(*withTrail, 2).Points()[j], Minus(main[j], side), 1e-4f);
    }
    EXPECT_NEAR(side.x * shift.x + side.y * shift.y, 0.0f, 1e-4f);
    ASSERT_NE(withTrail->GetTrajectoryParams(), nullptr);
    EXPECT_EQ(withTrail->GetTrajectoryParams()->GetInt(ParamId::objectType), OT_SPEED_LINE);

    // A hidden trajectory is not rebuilt.
    source->SetShowTrajectory(false);
    source->SetTrajectory(MakeTrail());
    ASSERT_EQ(source->GetChildren().size(), 3u);
    EXPECT_TRUE(source->Clone()->GetChildren().empty());
}

// The radii, points and heads a file stated are written again while the symbol computes the same
// to within the rounding of six decimals; values that are not its own, or a symbol that has moved,
// write what it computes.
TEST(VortexObjSvg, SavedShapeIsWrittenWhileItIsTheSymbolsOwn) {
    const Color4 green{0.0f, 1.0f, 0.0f, 1.0f};
    auto contentText = [](CVortexObj& vortex) {
        std::string text;
        CSvgContext context(1.0f);
        vortex.WriteSvgElement(text, context);
        return text.substr(text.find("r1="));
    };
    const struct {
        const char* name;
        int style;
        float shift;
        bool kept;
    } cases[] = {
        {"ring, a last digit off", VS_ELLIPTIC, 2e-6f, true},
        {"double spiral, a last digit off", VS_CLOCKWISE_SPIRAL, 2e-6f, true},
        {"ring, another shape", VS_ELLIPTIC, 1e-2f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVortexObj vortex(Vec2{2.3571f, 1.4137f}, 0.2879f, 0.169f, 0.0842f, 0.3f, green, 2.3f, c.style, 1);
        vortex.SetParam(ParamId::appearance, CParamValue::Int(VA_DOUBLE_SPIRAL));
        vortex.SetRotation(77.0011f);
        const std::string computed = contentText(vortex);
        // What the element wrote, each value moved by the shift: the text of another writer's floats.
        CVortexObj twin(Vec2{2.3571f, 1.4137f}, 0.2879f, 0.169f, 0.0842f, 0.3f, green, 2.3f, c.style, 1);
        twin.SetParam(ParamId::appearance, CParamValue::Int(VA_DOUBLE_SPIRAL));
        twin.SetRotation(77.0011f);
        twin.RebuildShape();
        std::vector<Vec2> points = twin.Arm1()->Points();
        if (c.style == VS_ELLIPTIC) points.push_back(points.front());
        else points.insert(points.end(), twin.Arm2()->Points().begin(), twin.Arm2()->Points().end());
        for (Vec2& p : points) p = {p.x + c.shift, p.y - c.shift};
        std::vector<ArrowOutline> heads;
        for (const CArrow& head : twin.GetArrowHeads()) {
            ArrowOutline o;
            ASSERT_TRUE(ArrowHeadPoints(head.GetBase(), head.GetDirection(), head.GetLength(), &o));
            for (Vec2& p : o) p = {p.x - c.shift, p.y + c.shift};
            heads.push_back(o);
        }
        ASSERT_FALSE(heads.empty());
        const float r1 = 0.2879f + c.shift, r2 = 0.169f - c.shift;
        vortex.KeepSavedShape(r1, r2, points);
        vortex.KeepSavedArrowHeads(heads);

        std::string saved;
        AppendFormat(saved, "r1=\"%f\"\n\t\t\t\t\t r2=\"%f\"\npoints=\"", static_cast<double>(r1), static_cast<double>(r2));
        AppendSvgPointList(saved, points);
        saved += "\"\n/>\n";
        const std::string written = contentText(vortex);
        if (c.kept) {
            EXPECT_EQ(written.substr(0, saved.size()), saved);
            // The heads' ids are the file's own counter; their points are the saved ones.
            for (const ArrowOutline& o : heads) {
                std::string list;
                AppendSvgPointList(list, o);
                EXPECT_NE(written.find(list), std::string::npos) << list;
            }
        } else {
            EXPECT_EQ(written, computed);
        }
        // Moved, the symbol writes the outline and heads it now has; its radii are still the saved ones.
        vortex.Translate(0.5f, 0.0f);
        twin.Translate(0.5f, 0.0f);
        const std::string moved = contentText(vortex), twinMoved = contentText(twin);
        EXPECT_EQ(moved.substr(moved.find("points=")), twinMoved.substr(twinMoved.find("points=")));
    }
}
