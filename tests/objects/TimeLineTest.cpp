/*
 * Checks how a time line spaces seed points along its seed line, advects them through a vector
 * field, and goes back to the seeds when its parameters change. Expected positions come from
 * running AdvectTimeLine directly on the same seeds, so the tests compare the object's bookkeeping
 * with the integrator and hold no precomputed coordinates for advected points. Recomputation works
 * in place on the current points, so the result depends on how often it ran since the last
 * rebuild, and on which frame was current or pinned. Later tests cover the trajectory lines held
 * as children, the settings they share, and what a clone takes over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FieldFixtures.h"
#include "ObjectTestSupport.h"
#include "ParticleIntegration.h"
#include "SpeedLine.h"
#include "TimeLine.h"

namespace {

const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const DomainRect kBox = kLineBox;



// The points advected by the integrator itself from `frame`, `times` times over.
std::vector<Vec2> Advected(CAmiraVectorField2D& field, std::vector<Vec2> points, int samples, int steps,
                           float h, unsigned frame, int times) {
    // The integrator reads the field at its current frame, so the wanted frame is switched in and
    // the earlier one put back. Without the restore, computing an expectation would disturb later
    // recomputations and the checks on GetCurrentFrame. The points arrive by value, so the
    // caller's seeds stay intact and can be reused.
    const unsigned before = field.GetCurrentFrame();
    field.SetCurrentFrame(frame);
    for (int i = 0; i < times; ++i) AdvectTimeLine(field, samples, steps, h, points, field.GetBoundingBox());
    field.SetCurrentFrame(before);
    return points;
}

// Compares floats exactly, because both sides are meant to come from the same arithmetic on the
// same inputs. The size assertion leaves only this helper, which keeps the loop within both
// vectors; the calling test carries on after a failure.
void ExpectSamePoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << i;
    }
}

// A time line of four samples across the middle of kBox, two steps of 0.5 cells per recomputation.
CTimeLine MiddleLine() { return CTimeLine({2, 2}, {2, 8}, 4, 2, 0.5f, 3.0f, kBlue); }

// The thickness is the one value that varies, so a test can tell whose settings a line ended up
// with.
std::shared_ptr<CSpeedLine> TrailLine(float thickness) {
    auto line = std::make_shared<CSpeedLine>(kBlue, thickness, 1.0f);
    line->SetPoints({{0, 0}, {1, 1}, {2, 1}});
    return line;
}

}  // namespace

// Sample i lies at origin + i * (end - origin) / samples. From (1,1) to (1,3) with 2 samples the
// step is 1 in y, giving (1,1) and (1,2), and the end itself is left out. A single sample gives
// just the origin, and a zero or negative count gives no points.
TEST(TimeLineSeedPoints, SamplesStopOneStepShortOfTheEnd) {
    const struct {
        Vec2 origin, end;
        int samples;
        std::vector<Vec2> points;
    } cases[] = {
        {{0, 0}, {1, 0}, 4, {{0, 0}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}}},
        {{1, 1}, {1, 3}, 2, {{1, 1}, {1, 2}}},
        {{1, 1}, {5, 5}, 1, {{1, 1}}},
        {{1, 1}, {5, 5}, 0, {}},
        {{1, 1}, {5, 5}, -3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        ExpectSamePoints(TimeLineSeedPoints(c.origin, c.end, c.samples), c.points);
    }
}

TEST(TimeLine, NewLineFromTheTool) {
    const CTimeLine tool({3, 4}, {3, 4}, 0, 0, 0.1f, 2.0f, kBlue);
    const CDrawingObjectParams& p = tool.Params();
    EXPECT_EQ(tool.GetType(), OT_TIME_LINE);
    EXPECT_TRUE(tool.Points().empty());
    // Zero steps were passed in, yet one is stored, whereas the sample count of 0 below is kept as
    // it is.
    EXPECT_EQ(p.GetInt(ParamId::numSteps), 1);
    EXPECT_EQ(p.GetFloat(ParamId::arrowLen), 0.0f);
    EXPECT_EQ(p.GetFloat(ParamId::stepLen), 0.1f);
    EXPECT_EQ(tool.GetThickness(), 2.0f);
    EXPECT_EQ(p.GetInt(ParamId::startFrame), 0);
    EXPECT_FALSE(p.GetBool(ParamId::useFixedStartFrame));
    EXPECT_FALSE(p.GetBool(ParamId::showTrajectory));
    EXPECT_FALSE(p.GetBool(ParamId::showSeedline));
    EXPECT_EQ(tool.GetNumSamples(), 0);
    EXPECT_EQ(tool.GetOrigin(), (Vec2{3, 4}));
    EXPECT_EQ(tool.GetEnd(), (Vec2{3, 4}));
    EXPECT_EQ(p.GetInt(ParamId::numArrows), 5);
    EXPECT_EQ(p.GetColor(ParamId::arrowColor), kBlue);
    EXPECT_TRUE(tool.NeedsRecompute());
    EXPECT_EQ(tool.GetTrajectoryParams(), nullptr);

    const CTimeLine line({0, 0}, {1, 0}, 4, 10, 0.1f, 2.0f, kBlue);
    ExpectSamePoints(line.Points(), {{0, 0}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}});
}

TEST(TimeLine, FromABag) {
    CDrawingObjectParams bag = Bag(OT_TIME_LINE);
    bag.SetPoint(ParamId::origin, {0, 0});
    bag.SetPoint(ParamId::ptEnd, {0, 2});
    bag.SetInt(ParamId::numSamples, 4);
    bag.SetInt(ParamId::numSteps, 3);
    bag.SetFloat(ParamId::stepLen, 0.2f);
    bag.SetColor(ParamId::color, kBlue);
    bag.SetBool(ParamId::showSeedline, true);
    const CTimeLine line(bag);
    EXPECT_EQ(line.GetType(), OT_TIME_LINE);
    EXPECT_EQ(line.GetDrawColor(), kBlue);
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 3);
    EXPECT_EQ(line.Params().GetFloat(ParamId::stepLen), 0.2f);
    EXPECT_EQ(line.Params().GetFloat(ParamId::arrowLen), 0.0f);
    EXPECT_TRUE(line.Params().GetBool(ParamId::showSeedline));
    // The step is (2 - 0) / 4 = 0.5 in y, so the last sample sits at 1.5.
    ExpectSamePoints(line.Points(), {{0, 0}, {0, 0.5f}, {0, 1}, {0, 1.5f}});

    // A bag that names no type is not applied; the line keeps the creation values.
    CDrawingObjectParams untyped = bag;
    untyped.Erase(ParamId::objectType);
    // With the blue entry gone as well, the black checked below can only be a default.
    untyped.Erase(ParamId::color);
    const CTimeLine plain(untyped);
    EXPECT_EQ(plain.GetType(), OT_TIME_LINE);
    EXPECT_EQ(plain.GetDrawColor(), (Color4{0, 0, 0, 1}));
    // The bag's step count is still there although no seed points were built, so a correct
    // parameter does not show that the points exist.
    EXPECT_EQ(plain.Params().GetInt(ParamId::numSteps), 3);
    EXPECT_TRUE(plain.Points().empty());
}

TEST(TimeLine, FollowingTheFrameItMovesOnUntilABagPutsItBackOnItsSeedLine) {
    CAmiraVectorField2D field;
    TurningField(field);
    field.SetCurrentFrame(1);
    CTimeLine line = MiddleLine();
    // The spacing is (8 - 2) / 4 = 1.5, so the seeds have x = 2 and y = 2, 3.5, 5 and 6.5.
    const std::vector<Vec2> seeds = line.Points();

    // Without a field the points stay where they are.
    line.Recompute(nullptr, {0, 0}, kBox);
    ExpectSamePoints(line.Points(), seeds);

    // The seed and the part shown play no part: it advects in place within the whole box.
    line.Recompute(&field, {9, 9}, {0.0f, 0.0f, 1.0f, 1.0f});
    ExpectSamePoints(line.Points(), Advected(field, seeds, 4, 2, 0.5f, 1, 1));
    // Guards against a field that moves nothing, for which the comparison above would hold
    // trivially.
    EXPECT_GT(line.Points()[0].x, 2.0f);
    // An unpinned line stays marked after a recomputation, so the next one continues from the
    // points just reached: two calls make four steps in all. The origin does not move along with
    // the points.
    EXPECT_TRUE(line.NeedsRecompute());
    line.Recompute(&field, {9, 9}, kBox);
    ExpectSamePoints(line.Points(), Advected(field, seeds, 4, 2, 0.5f, 1, 2));
    EXPECT_EQ(line.GetOrigin(), (Vec2{2, 2}));

    CDrawingObjectParams bag = Bag(OT_TIME_LINE);
    // Only the colour changes, yet applying the bag discards the advected points. The next
    // recomputation therefore matches one pass from the seeds, not three.
    bag.SetColor(ParamId::color, {1, 0, 0, 1});
    EXPECT_TRUE(line.ApplyParams(bag));
    ExpectSamePoints(line.Points(), seeds);
    EXPECT_TRUE(line.NeedsRecompute());
    line.Recompute(&field, {9, 9}, kBox);
    ExpectSamePoints(line.Points(), Advected(field, seeds, 4, 2, 0.5f, 1, 1));
}

TEST(TimeLine, PinnedToAStartFrameItIsAdvectedOnce) {
    CAmiraVectorField2D field;
    TurningField(field);
    field.SetCurrentFrame(0);
    CTimeLine line = MiddleLine();
    const std::vector<Vec2> seeds = line.Points();
    CDrawingObjectParams pin = Bag(OT_TIME_LINE);
    // The pinned frame differs from the current frame 0, so the result shows which of the two was
    // used.
    pin.SetInt(ParamId::startFrame, 3);
    pin.SetBool(ParamId::useFixedStartFrame, true);
    line.ApplyParams(pin);
    ASSERT_TRUE(line.NeedsRecompute());

    line.Recompute(&field, line.GetOrigin(), kBox);
    const std::vector<Vec2> fromFrame3 = Advected(field, seeds, 4, 2, 0.5f, 3, 1);
    ExpectSamePoints(line.Points(), fromFrame3);
    // Confirms that frames 3 and 0 lead to different positions; otherwise the match above would
    // prove nothing about the pinning.
    EXPECT_NE(fromFrame3[0].y, Advected(field, seeds, 4, 2, 0.5f, 0, 1)[0].y);
    // The pinned frame is in force only during the recomputation; the field is handed back at the
    // frame it had.
    EXPECT_EQ(field.GetCurrentFrame(), 0u);
    EXPECT_FALSE(line.NeedsRecompute());

    // A new colour puts it back on its seed line without marking it.
    CDrawingObjectParams colour = Bag(OT_TIME_LINE);
    colour.SetColor(ParamId::color, {1, 0, 0, 1});
    line.ApplyParams(colour);
    ExpectSamePoints(line.Points(), seeds);
    // An unmarked line is therefore not necessarily an advected one: here the points are back on
    // the seeds while the flag is false.
    EXPECT_FALSE(line.NeedsRecompute());

    // Its integration settings do mark it.
    line.SetParam(ParamId::numSteps, CParamValue::Int(3));
    EXPECT_TRUE(line.NeedsRecompute());

    // A start frame beyond the field's frames starts at the current frame.
    line.SetParam(ParamId::startFrame, CParamValue::Int(6));
    field.SetCurrentFrame(2);
    // Recompute advects whatever points it finds, so they are put on the seed line first. The
    // expected run uses three steps because of the change above.
    line.RebuildSeedPoints();
    line.Recompute(&field, line.GetOrigin(), kBox);
    ExpectSamePoints(line.Points(), Advected(field, seeds, 4, 3, 0.5f, 2, 1));
    EXPECT_EQ(field.GetCurrentFrame(), 2u);
}

TEST(TimeLine, SeedLineChangesRebuildTheSeedPoints) {
    CTimeLine line = MiddleLine();
    // A stray point stands in for old contents, so that only a real rebuild can produce the
    // expected seeds. The flag is cleared for the same reason: a mark seen after the move must
    // come from Translate.
    line.SetPoints({{7, 7}});
    line.SetRecompute(false);
    line.Translate(1.0f, 2.0f);
    EXPECT_EQ(line.GetOrigin(), (Vec2{3, 4}));
    EXPECT_EQ(line.GetEnd(), (Vec2{3, 10}));
    ExpectSamePoints(line.Points(), TimeLineSeedPoints({3, 4}, {3, 10}, 4));
    EXPECT_TRUE(line.NeedsRecompute());

    line.SetRecompute(false);
    // The origin is now (3,4), so the step is (7 - 3) / 4 = 1 in x. Unlike Translate, setting the
    // end rebuilds the points without marking the line.
    EXPECT_TRUE(line.SetParam(ParamId::ptEnd, CParamValue::Point({7, 4})));
    ExpectSamePoints(line.Points(), {{3, 4}, {4, 4}, {5, 4}, {6, 4}});
    EXPECT_FALSE(line.NeedsRecompute());

    // The end only from a point value.
    EXPECT_TRUE(line.SetParam(ParamId::ptEnd, CParamValue::Float(3.0f)));
    EXPECT_EQ(line.GetEnd(), (Vec2{0, 0}));

    CDrawingObjectParams bag = Bag(OT_TIME_LINE);
    bag.SetPoint(ParamId::origin, {0, 0});
    bag.SetPoint(ParamId::ptEnd, {2, 0});
    bag.SetInt(ParamId::numSamples, 2);
    line.ApplyParams(bag);
    ExpectSamePoints(line.Points(), {{0, 0}, {1, 0}});
    EXPECT_TRUE(line.NeedsRecompute());
}

TEST(TimeLine, TrajectoryLinesShareTheTrajectorySettings) {
    CTimeLine line = MiddleLine();
    CDrawingObjectParams own;
    line.FillParams(own);
    EXPECT_EQ(own.GetTrajectoryParams(), nullptr);

    // The first line gives the settings, later ones take them.
    ASSERT_TRUE(line.AddTrajectoryLine(TrailLine(3.0f)));
    ASSERT_NE(line.GetTrajectoryParams(), nullptr);
    EXPECT_EQ(line.GetTrajectoryParams()->GetInt(ParamId::objectType), OT_SPEED_LINE);
    EXPECT_EQ(line.GetTrajectoryParams()->GetFloat(ParamId::thickness), 3.0f);
    const auto second = TrailLine(1.0f);
    ASSERT_TRUE(line.AddTrajectoryLine(second));
    // Added with thickness 1, it took over the 3 that the first line had set.
    EXPECT_EQ(second->GetThickness(), 3.0f);
    EXPECT_EQ(second->GetParent(), &line);
    ASSERT_TRUE(line.AddTrajectoryLine(TrailLine(1.0f)));
    EXPECT_EQ(line.GetChildren().size(), 3u);
    // A line that is already a child and a null pointer are both refused, leaving the count at
    // three.
    EXPECT_FALSE(line.AddTrajectoryLine(second));
    EXPECT_FALSE(line.AddTrajectoryLine(nullptr));
    EXPECT_EQ(line.GetChildren().size(), 3u);

    line.FillParams(own);
    // The bag refers to the very same settings object, not to a copy.
    EXPECT_EQ(own.GetTrajectoryParams(), line.GetTrajectoryParams());
    EXPECT_EQ(own.GetFloat(ParamId::thickness), 3.0f);

    // A speed-line bag passes the time line by, reaches every trajectory line and is kept.
    CDrawingObjectParams trail = Bag(OT_SPEED_LINE);
    trail.SetFloat(ParamId::thickness, 5.0f);
    trail.SetUInt(ParamId::speedLineStyle, SLS_INCREASING_ALPHA);
    // The result speaks for the time line alone: it is false even though the children and the
    // stored settings change. The time line's own thickness of 3 differs from the new 5, which
    // shows that it was left out.
    EXPECT_FALSE(line.ApplyParams(trail));
    EXPECT_EQ(line.GetThickness(), 3.0f);
    for (const DrawingObjectPtr& child : line.GetChildren()) EXPECT_EQ(child->GetThickness(), 5.0f);
    EXPECT_EQ(line.GetTrajectoryParams()->GetFloat(ParamId::thickness), 5.0f);
    EXPECT_EQ(line.GetTrajectoryParams()->GetUInt(ParamId::speedLineStyle), SLS_INCREASING_ALPHA);

    // A bag meant for neither reaches no child and changes no setting.
    CDrawingObjectParams other = Bag(OT_STREAM_LINE);
    other.SetFloat(ParamId::thickness, 9.0f);
    EXPECT_FALSE(line.ApplyParams(other));
    EXPECT_EQ(line.GetTrajectoryParams()->GetFloat(ParamId::thickness), 5.0f);
    for (const DrawingObjectPtr& child : line.GetChildren()) EXPECT_EQ(child->GetThickness(), 5.0f);

    // Once the trajectory is removed the settings stay, but are no longer reported or updated.
    line.RemoveChildren();
    // The same bag is filled again and still holds the pointer from the earlier call, so
    // FillParams has to clear it, not merely skip it.
    line.FillParams(own);
    EXPECT_EQ(own.GetTrajectoryParams(), nullptr);
    ASSERT_NE(line.GetTrajectoryParams(), nullptr);
    CDrawingObjectParams thicker = Bag(OT_SPEED_LINE);
    thicker.SetFloat(ParamId::thickness, 7.0f);
    EXPECT_FALSE(line.ApplyParams(thicker));
    EXPECT_EQ(line.GetTrajectoryParams()->GetFloat(ParamId::thickness), 5.0f);

    // Without a trajectory a speed-line bag changes nothing at all.
    CTimeLine bare = MiddleLine();
    EXPECT_FALSE(bare.ApplyParams(trail));
    EXPECT_EQ(bare.GetTrajectoryParams(), nullptr);
    EXPECT_EQ(bare.GetThickness(), 3.0f);
}

TEST(TimeLine, CloneStartsFromItsSeedLine) {
    CAmiraVectorField2D field;
    TurningField(field);
    CTimeLine source = MiddleLine();
    CDrawingObjectParams bag = Bag(OT_TIME_LINE);
    bag.SetBool(ParamId::showSeedline, true);
    bag.SetBool(ParamId::showTrajectory, true);
    bag.SetInt(ParamId::startFrame, 2);
    bag.SetColor(ParamId::haloColor, {1, 1, 0, 1});
    bag.SetFloat(ParamId::arrowLen, 0.4f);
    source.ApplyParams(bag);
    const std::vector<Vec2> seeds = source.Points();
    // Moves the source off its seeds, so a clone that copied the current points would fail the
    // comparison with the seeds.
    source.Recompute(&field, source.GetOrigin(), kBox);
    // The thickness of 2.5 differs from the time line's own 3, so the value checked in the clone
    // must stem from the trajectory settings.
    source.AddTrajectoryLine(TrailLine(2.5f));
    source.SetSelected(true);

    const DrawingObjectPtr copy = source.Clone();
    const CDrawingObject& copied = *copy;
    // On a reference to a polymorphic object typeid yields the dynamic type, so this demands
    // exactly CTimeLine; the cast below would also accept a derived class.
    EXPECT_EQ(typeid(copied), typeid(CTimeLine));
    const auto& line = dynamic_cast<const CTimeLine&>(copied);
    EXPECT_TRUE(line.GetChildren().empty());
    EXPECT_FALSE(line.IsSelected());
    ExpectSamePoints(line.Points(), seeds);
    EXPECT_TRUE(line.NeedsRecompute());

    const auto copyBag = line.GetParams();
    const auto sourceBag = source.GetParams();
    // Equal sizes, together with finding each source id in the copy, rule out extra entries as
    // well as lost ones.
    EXPECT_EQ(copyBag->Size(), sourceBag->Size());
    for (const auto& [id, value] : *sourceBag) {
        const ParamId pid = static_cast<ParamId>(id);
        // The box is the copy's own, around its seed points.
        if (pid == ParamId::center || pid == ParamId::width || pid == ParamId::height) continue;
        const CParamValue* got = copyBag->Find(pid);
        ASSERT_NE(got, nullptr) << "id " << id;
        EXPECT_TRUE(*got == value) << "id " << id;
    }
    EXPECT_FLOAT_EQ(line.GetBoundingBox().top, 2.0f);
    // The box ends at the last seed, y = 6.5, not at the seed line's end at 8.
    EXPECT_FLOAT_EQ(line.GetBoundingBox().bottom, 6.5f);

    // Its trajectory settings are its own copy of the source's.
    ASSERT_NE(line.GetTrajectoryParams(), nullptr);
    EXPECT_NE(line.GetTrajectoryParams(), source.GetTrajectoryParams());
    EXPECT_EQ(line.GetTrajectoryParams()->GetFloat(ParamId::thickness), 2.5f);
}
