/*
 * Checks that step, arrow, sample and trajectory counts stay within their bounds whichever way
 * they reach an object: one SetParam call, a bag through ApplyParams, or a constructor. The setter
 * test runs a table in which each row names a factory, a parameter, the count given and the count
 * expected back from Params(). The constructor test passes oversized counts directly and, for the
 * time line, also checks how many points were built from them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "ObjectTestSupport.h"
#include "PathLine.h"
#include "StreakLine.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "ValueLimits.h"
#include "VortexObj.h"

namespace {

const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

using Maker = std::function<std::shared_ptr<CDrawingObject>()>;

std::shared_ptr<CDrawingObject> NewStreamLine() {
    // Starts at 10 steps, so the row that expects 1 after giving -8 fails if the setter merely
    // ignores a bad count.
    return std::make_shared<CStreamLine>(Vec2{1, 1}, 10, 0.1f, kRed, 0.1f);
}
std::shared_ptr<CDrawingObject> NewPathLine() {
    return std::make_shared<CPathLine>(Vec2{1, 1}, 10, 0, 0.1f, kRed, 0.1f);
}
std::shared_ptr<CDrawingObject> NewStreakLine() {
    return std::make_shared<CStreakLine>(Vec2{1, 1}, 10, 0, 0.1f, kRed, 0.1f);
}
std::shared_ptr<CDrawingObject> NewTimeLine() {
    // The first 10 is the sample count, the second the step count.
    return std::make_shared<CTimeLine>(Vec2{1, 1}, Vec2{2, 1}, 10, 10, 0.1f, 1.0f, kRed);
}
std::shared_ptr<CDrawingObject> NewVortex() {
    // Neither arrows nor trajectory steps are passed here. They start at the defaults 2 and 10, so
    // a stored 0 can only come from the setter.
    return std::make_shared<CVortexObj>(Vec2{5, 5}, 2.0f, 1.0f, 0.5f, 0.25f, kRed, 1.5f, VS_ELLIPTIC, 0);
}

}  // namespace

// What the ribbon, a tab or a paste sets goes through the objects' setters: no path may ask one
// object for more than the bounds, and a negative count becomes its floor.
TEST(ValueLimits, SettersClampCountsToTheirRange) {
    const struct {
        const char* what;
        // A factory rather than an object, because each row needs two independent instances.
        Maker make;
        ParamId id;
        int given;
        // The floor depends on the parameter: -8 steps become 1, while -3 arrows become 0.
        int stored;
    } cases[] = {
        {"stream line steps", NewStreamLine, ParamId::numSteps, INT_MAX, kMaxLineSteps},
        {"stream line steps at the bound", NewStreamLine, ParamId::numSteps, kMaxLineSteps, kMaxLineSteps},
        {"stream line negative steps", NewStreamLine, ParamId::numSteps, -8, 1},
        {"path line steps", NewPathLine, ParamId::numSteps, kMaxLineSteps + 1, kMaxLineSteps},
        {"streak line steps", NewStreakLine, ParamId::numSteps, INT_MAX, kMaxStreakLineSteps},
        {"streak line steps past its own bound", NewStreakLine, ParamId::numSteps, kMaxStreakLineSteps + 1,
         kMaxStreakLineSteps},
        {"time line steps", NewTimeLine, ParamId::numSteps, INT_MAX, kMaxLineSteps},
        {"stream line arrows", NewStreamLine, ParamId::numArrows, INT_MAX, kMaxArrowsPerLine},
        {"stream line negative arrows", NewStreamLine, ParamId::numArrows, -3, 0},
        {"stream line arrows in range", NewStreamLine, ParamId::numArrows, 9, 9},
        {"time line samples", NewTimeLine, ParamId::numSamples, 2 * kMaxTimeLineSamples, kMaxTimeLineSamples},
        {"time line negative samples", NewTimeLine, ParamId::numSamples, -1, 0},
        {"vortex arrows", NewVortex, ParamId::numArrows, INT_MAX, kMaxArrowsPerLine},
        {"vortex negative arrows", NewVortex, ParamId::numArrows, -2, 0},
        {"vortex trajectory steps", NewVortex, ParamId::trajectorySteps, INT_MAX, kMaxTrajectorySteps},
        {"vortex negative trajectory steps", NewVortex, ParamId::trajectorySteps, -4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto object = c.make();
        // An out-of-range count is still accepted: the call returns true and stores the nearest
        // bound.
        EXPECT_TRUE(object->SetParam(c.id, CParamValue::Int(c.given)));
        EXPECT_EQ(object->Params().GetInt(c.id), c.stored);
        // A whole bag (a paste, the ribbon) takes the same way.
        const auto other = c.make();
        // The bag must carry the object's own type. It goes to a fresh object, since the first one
        // already holds the expected count and would hide a bag that had no effect.
        CDrawingObjectParams bag = Bag(other->GetType());
        bag.SetInt(c.id, c.given);
        EXPECT_TRUE(other->ApplyParams(bag));
        EXPECT_EQ(other->Params().GetInt(c.id), c.stored);
    }
}

TEST(ValueLimits, ConstructorsClampCounts) {
    const CStreamLine line({0, 0}, INT_MAX, 0.0f, kRed, 0.1f);
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), kMaxLineSteps);
    // Streak lines have their own step bound, so kMaxLineSteps would be the wrong expectation
    // here.
    const CStreakLine streak({0, 0}, INT_MAX, 0, 0.0f, kRed, 0.1f);
    EXPECT_EQ(streak.Params().GetInt(ParamId::numSteps), kMaxStreakLineSteps);
    // Twice the bound rather than 2^31, which would allocate 16 GB where the bound is missing.
    const CTimeLine time({0, 0}, {1, 0}, 2 * kMaxTimeLineSamples, INT_MAX, 0.1f, 1.0f, kRed);
    EXPECT_EQ(time.Params().GetInt(ParamId::numSteps), kMaxLineSteps);
    EXPECT_EQ(time.GetNumSamples(), kMaxTimeLineSamples);
    // The seed line is built from the clamped count.
    EXPECT_EQ(time.Points().size(), static_cast<std::size_t>(kMaxTimeLineSamples));

    CDrawingObjectParams bag = Bag(OT_TIME_LINE);
    bag.SetPoint(ParamId::ptEnd, {1, 0});
    bag.SetInt(ParamId::numSamples, 2 * kMaxTimeLineSamples);
    // Building from a bag is a separate constructor and has to clamp as well.
    const CTimeLine fromBag(bag);
    EXPECT_EQ(fromBag.GetNumSamples(), kMaxTimeLineSamples);
    // The stored count alone is not enough: clamping after the points were built would leave twice
    // the bound here.
    EXPECT_EQ(fromBag.Points().size(), static_cast<std::size_t>(kMaxTimeLineSamples));
}
