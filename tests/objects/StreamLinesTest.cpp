/*
 * These tests pin down how stream, path and streak lines store parameters, trace points through a
 * vector field, place arrow heads, clone themselves and write their heads as SVG. Expected points
 * mostly come from calling the integrators directly on the same field, so a line has to agree with
 * its tracer exactly and not just closely. A recompute mark links many of the cases: setters and
 * moves raise it, the view acts on it, and only a line pinned to a start frame clears it by
 * recomputing. The field's current frame is shared state, so the tests also check that a pinned
 * line puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FieldFixtures.h"
#include "ObjectTestSupport.h"
#include "ParticleIntegration.h"
#include "PathLine.h"
#include "StreakLine.h"
#include "StreamLine.h"
#include "ViewMetrics.h"

namespace {

const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
const DomainRect kBox = kLineBox;

// 11 x 11 nodes over kBox: one cell is one domain unit.
void UniformField(CAmiraVectorField2D& field, Vec2 v, int frames, float timeExtent) {
    // The callback ignores the node and frame indices, so the flow is the same everywhere and in
    // each frame; what ends a line here is its clip rectangle, its step count or the end of time,
    // not the flow.
    FillSeries(field, 11, 11, frames, kBox, timeExtent, [v](int, int, int) { return v; });
}



// Builds the reference line: tracing starts at the field's current frame, so the wanted frame is
// made current first. The weight w is the third component of the seed, 0 to stay in one frame and
// 1 to advance through time.
std::vector<Vec2> Integrated(CAmiraVectorField2D& field, Vec2 seed, float w, int steps, float h,
                             DomainRect clip, unsigned frame) {
    const unsigned before = field.GetCurrentFrame();
    field.SetCurrentFrame(frame);
    std::vector<Vec2> points;
    IntegrateLine(field, {seed.x, seed.y, w}, steps, h, true, points, clip);
    // Putting the frame back lets callers use this inside an expectation. Without it, a later
    // check that the line left the field at its own frame would see the frame set here.
    field.SetCurrentFrame(before);
    return points;
}

// Coordinates are compared exactly, because both sides should come from the same arithmetic on the
// same input.
void ExpectSamePoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
    // A fatal failure here leaves only this helper, not the calling test, but it stops the loop
    // from indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << i;
    }
}

// Every value but the box (center, width, height), which a clone takes from its points.
void ExpectSameParams(const CDrawingObject& actual, const CDrawingObject& expected) {
    const auto a = actual.GetParams();
    const auto e = expected.GetParams();
    // The loop walks only the expected values, so an extra parameter in the actual object would go
    // unnoticed without this count.
    EXPECT_EQ(a->Size(), e->Size());
    for (const auto& [id, value] : *e) {
        const ParamId pid = static_cast<ParamId>(id);
        if (pid == ParamId::center || pid == ParamId::width || pid == ParamId::height) continue;
        const CParamValue* got = a->Find(static_cast<ParamId>(id));
        // This has to be fatal, since the next line dereferences the pointer.
        ASSERT_NE(got, nullptr) << "id " << id;
        EXPECT_TRUE(*got == value) << "id " << id;
    }
}

// What the view does on every occasion: only marked lines are recomputed.
void ViewRecompute(CStreamLine& line, CAmiraVectorField2D& field) {
    // The seed is the line's own origin, so a line that was translated is traced from where it was
    // moved to.
    if (line.NeedsRecompute()) line.Recompute(&field, line.GetOrigin(), kBox);
}

// A gently curved line, so that every point differs from its neighbours in both coordinates.
std::vector<Vec2> Curve(int n) {
    std::vector<Vec2> points;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i);
        // The step from point i to i + 1 is (1, 0.01 * (2i + 1)), for example (1, 0.07) from 3 to
        // 4. No two steps are alike, so a head's direction tells which point it was taken from.
        points.push_back({x, 0.01f * x * x});
    }
    return points;
}

}  // namespace

TEST(StreamLine, NewLineHasTheToolDefaults) {
    // The arguments are the seed, the number of steps, the arrow head length, the colour and the
    // step length, as the checks below read them back.
    const CStreamLine line({1.0f, 2.0f}, 200, 0.3f, kRed, 0.1f);
    const CDrawingObjectParams& p = line.Params();
    EXPECT_EQ(line.GetType(), OT_STREAM_LINE);
    EXPECT_EQ(p.GetInt(ParamId::numArrows), 5);
    EXPECT_TRUE(p.GetBool(ParamId::showArrows));
    EXPECT_EQ(p.GetInt(ParamId::smoothness), 0);
    EXPECT_EQ(line.GetThickness(), 2.0f);
    EXPECT_FALSE(line.IsSolid());
    EXPECT_EQ(p.GetFloat(ParamId::alpha), 1.0f);
    EXPECT_FALSE(p.GetBool(ParamId::drawAsDroplet));
    EXPECT_FALSE(p.GetBool(ParamId::useFixedStartFrame));
    EXPECT_EQ(p.GetInt(ParamId::numSteps), 200);
    EXPECT_EQ(p.GetFloat(ParamId::stepLen), 0.1f);
    EXPECT_EQ(p.GetFloat(ParamId::arrowLen), 0.3f);
    EXPECT_EQ(line.GetOrigin(), (Vec2{1.0f, 2.0f}));
    EXPECT_EQ(p.GetColor(ParamId::arrowColor), kRed);
    EXPECT_EQ(line.GetDrawColor(), kRed);
    EXPECT_EQ(line.GetRotation(), 0.0f);
    // A new line holds no points yet; being marked is what makes the view compute it the first
    // time.
    EXPECT_TRUE(line.NeedsRecompute());
    EXPECT_TRUE(line.Points().empty());
}

TEST(StreamLine, NumberOfStepsIsAtLeastOneAndOnlyAChangeMarks) {
    // Zero and negative counts are raised to 1 when the line is built; the bag below shows that
    // the same floor holds when parameters are applied later.
    const struct { int given, stored; } created[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}};
    for (const auto& c : created) {
        const CStreamLine line({0, 0}, c.given, 0.0f, kRed, 0.1f);
        EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), c.stored) << c.given;
    }

    CStreamLine line({0, 0}, 10, 0.0f, kRed, 0.1f);
    CDrawingObjectParams bag = Bag(OT_STREAM_LINE);
    bag.SetInt(ParamId::numSteps, -5);
    EXPECT_TRUE(line.ApplyParams(bag));
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 1);

    // Each setter on its own (a whole bag always marks through after-parameters-applied).
    const struct {
        const char* what;
        ParamId id;
        CParamValue value;
        bool marks;
    } setters[] = {
        {"same numSteps", ParamId::numSteps, CParamValue::Int(1), false},
        {"other numSteps", ParamId::numSteps, CParamValue::Int(20), true},
        {"numSteps as float", ParamId::numSteps, CParamValue::Float(20.7f), false},
        {"stepLen", ParamId::stepLen, CParamValue::Float(0.1f), true},
        {"origin", ParamId::origin, CParamValue::Point({3, 4}), true},
        {"numArrows", ParamId::numArrows, CParamValue::Int(9), false},
        {"color", ParamId::color, CParamValue::Colour(kRed), false},
    };
    // The rows run in order on one line, which enters with numSteps 1 from the clamped bag.
    // Setting 1 changes nothing, 20 marks, and 20.7 is cut to 20 and so counts as no change. The
    // stepLen row gives the 0.1 the line was built with and still marks, so only numSteps compares
    // before marking. Reordering the rows would change what they test.
    for (const auto& s : setters) {
        // Clearing the mark for each row keeps one setter's mark from being credited to the next.
        line.SetRecompute(false);
        EXPECT_TRUE(line.SetParam(s.id, s.value)) << s.what;
        EXPECT_EQ(line.NeedsRecompute(), s.marks) << s.what;
    }
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 20);
    EXPECT_EQ(line.GetOrigin(), (Vec2{3, 4}));
    // A streak line's id is not a stream line's.
    EXPECT_FALSE(line.SetParam(ParamId::asParticles, CParamValue::Bool(true)));

    line.SetRecompute(false);
    // Even a bag that sets none of the tracing parameters marks the line.
    EXPECT_TRUE(line.ApplyParams(Bag(OT_STREAM_LINE)));
    EXPECT_TRUE(line.NeedsRecompute());
}

TEST(StreamLine, BagAndTypeConstructorsTakeNoToolDefaults) {
    CDrawingObjectParams bag = Bag(OT_STREAM_LINE);
    bag.SetColor(ParamId::color, kRed);
    bag.SetInt(ParamId::numSteps, -5);
    bag.SetFloat(ParamId::stepLen, 0.25f);
    bag.SetPoint(ParamId::origin, {2, 3});
    bag.SetBool(ParamId::showArrows, false);
    bag.SetInt(ParamId::numArrows, 3);
    // Values in the bag go through the same rules as setters, so -5 steps becomes 1. What the bag
    // does not name stays absent, as smoothness and arrowColor show, while thickness 2 and, for a
    // bag without colour, opaque black are still filled in.
    const CStreamLine fromBag(bag);
    EXPECT_EQ(fromBag.GetType(), OT_STREAM_LINE);
    EXPECT_EQ(fromBag.GetDrawColor(), kRed);
    EXPECT_EQ(fromBag.GetThickness(), 2.0f);
    EXPECT_EQ(fromBag.Params().GetInt(ParamId::numSteps), 1);
    EXPECT_EQ(fromBag.Params().GetFloat(ParamId::stepLen), 0.25f);
    EXPECT_EQ(fromBag.GetOrigin(), (Vec2{2, 3}));
    EXPECT_FALSE(fromBag.Params().GetBool(ParamId::showArrows));
    EXPECT_EQ(fromBag.Params().GetInt(ParamId::numArrows), 3);
    EXPECT_FALSE(fromBag.Params().Has(ParamId::smoothness));
    EXPECT_FALSE(fromBag.Params().Has(ParamId::arrowColor));
    EXPECT_TRUE(fromBag.NeedsRecompute());

    const CStreamLine black(Bag(OT_STREAM_LINE));
    EXPECT_EQ(black.GetDrawColor(), (Color4{0, 0, 0, 1}));

    const CStreamLine bare(OT_STREAM_LINE);
    EXPECT_EQ(bare.GetType(), OT_STREAM_LINE);
    EXPECT_EQ(bare.GetDrawColor(), (Color4{0, 0, 0, 1}));
    EXPECT_EQ(bare.GetThickness(), 2.0f);
    EXPECT_FALSE(bare.IsSolid());
    // Has tells an absent parameter from one that is stored, which matters because the constructor
    // with a seed does store numSteps and numArrows.
    EXPECT_FALSE(bare.Params().Has(ParamId::numSteps));
    EXPECT_FALSE(bare.Params().Has(ParamId::numArrows));
}

TEST(StreamLineArrowHeads, PlacementAlongTheLine) {
    // Fewer than 8 points give no heads. Otherwise one head sits near the end, and the others
    // stand at multiples of points / (arrows - 1) in whole numbers: 100 points and 5 arrows give
    // 100 / 4 = 25. A head needs a following point to take its direction from, so with 9 points
    // and 3 arrows the stride 4 gives 0 and 4, but not 8, the last index.
    const struct {
        int points, arrows;
        std::vector<int> strided;  // indices of the heads before the end head
        bool endHead;
    } cases[] = {
        {7, 5, {}, false},
        {0, 5, {}, false},
        {8, 1, {}, true},
        {8, 0, {}, true},
        {100, 5, {0, 25, 50, 75}, true},
        {100, 2, {0}, true},
        {9, 3, {0, 4}, true},
        // 19 heads asked of 10 points: the stride would be 0; one head per point instead.
        {10, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true},
    };
    for (const auto& c : cases) {
        const std::vector<Vec2> p = Curve(c.points);
        const std::vector<StreamLineArrowHead> heads = StreamLineArrowHeads(p, c.arrows, 0.5f, kRed);
        const std::string label =
            std::to_string(c.points) + " points, " + std::to_string(c.arrows) + " arrows";
        ASSERT_EQ(heads.size(), c.strided.size() + (c.endHead ? 1 : 0)) << label;
        for (std::size_t h = 0; h < c.strided.size(); ++h) {
            const int i = c.strided[h];
            const Vec2 v{p[i + 1].x - p[i].x, p[i + 1].y - p[i].y};
            // The head at point i takes its step v from i to i + 1 but is based at the point two
            // earlier, moved by v. For i = 4 on the curve, v is (1, 0.09) and the base is (2,
            // 0.04) + v = (3, 0.13). At i = 1 the earlier index is held at 0, and the head at 0
            // sits on the first point itself.
            const Vec2 base =
                i == 0 ? p[0] : Vec2{p[i < 2 ? 0 : i - 2].x + v.x, p[i < 2 ? 0 : i - 2].y + v.y};
            EXPECT_EQ(heads[h].base, base) << label << ", head at " << i;
            // The stored direction runs against the flow; the head's tip lies on the opposite
            // side, as the next test shows.
            EXPECT_EQ(heads[h].direction, (Vec2{-v.x, -v.y})) << label << ", head at " << i;
        }
        if (c.endHead) {
            const std::size_t n = p.size();
            // The end head is set back from the last point. With 8 points it uses the step from 3
            // to 4, which is (1, 0.07), and the base is point 1 plus that step, (2, 0.08).
            const Vec2 v{p[n - 4].x - p[n - 5].x, p[n - 4].y - p[n - 5].y};
            EXPECT_EQ(heads.back().base, (Vec2{p[n - 7].x + v.x, p[n - 7].y + v.y})) << label;
            EXPECT_EQ(heads.back().direction, (Vec2{-v.x, -v.y})) << label;
        }
        for (const StreamLineArrowHead& head : heads) {
            EXPECT_EQ(head.length, 0.5f);
            EXPECT_EQ(head.color, kRed);
        }
    }
}

TEST(StreamLineArrowHeads, PointDownstream) {
    // A quarter circle run counter-clockwise: downstream is the direction of increasing angle.
    std::vector<Vec2> p;
    for (int i = 0; i < 40; ++i) {
        // Dividing by 39 puts the last of the 40 points at a full quarter turn.
        const float a = 1.5707963f * static_cast<float>(i) / 39.0f;
        p.push_back({10.0f * std::cos(a), 10.0f * std::sin(a)});
    }
    const float L = 0.3f;
    // The stride is 40 / 3 = 13, giving heads at 0, 13 and 26; index 39 has no successor, and the
    // end head makes the fourth.
    const std::vector<StreamLineArrowHead> heads = StreamLineArrowHeads(p, 4, L, kRed);
    ASSERT_EQ(heads.size(), 4u);
    for (const StreamLineArrowHead& head : heads) {
        std::array<Vec2, 4> shape;
        ASSERT_TRUE(ArrowHeadPoints(head.base, head.direction, head.length, &shape));
        // The third outline point is the tip. It lies one head length from the base, against the
        // stored direction, whatever the length of that direction vector.
        const Vec2 tip = shape[2];
        const float norm = std::hypot(head.direction.x, head.direction.y);
        EXPECT_NEAR(tip.x, head.base.x - L * head.direction.x / norm, 1e-5f);
        EXPECT_NEAR(tip.y, head.base.y - L * head.direction.y / norm, 1e-5f);
        // Angles can be compared directly because the arc stays in the first quadrant, far from
        // where atan2 jumps.
        EXPECT_GT(std::atan2(tip.y, tip.x), std::atan2(head.base.y, head.base.x));
    }
}

TEST(StreamLine, KeepsItsArrowHeadsInItsArrowColour) {
    CStreamLine line({0, 0}, 100, 0.5f, kRed, 0.1f);
    // Setting the points by hand stands in for a recompute, so the heads can be tested without a
    // field. The 5 heads come from the default arrow count.
    line.SetPoints(Curve(100));
    ASSERT_EQ(line.ArrowHeads().size(), 5u);
    EXPECT_EQ(line.ArrowHeads().front().color, kRed);
    EXPECT_EQ(line.ArrowHeads().front().length, 0.5f);

    const Color4 blue{0, 0, 1, 1};
    CDrawingObjectParams bag = Bag(OT_STREAM_LINE);
    bag.SetColor(ParamId::arrowColor, blue);
    // Only the arrow colour is in the bag: the heads turn blue while the line's own colour stays
    // red, so the two are stored separately after construction.
    line.ApplyParams(bag);
    ASSERT_EQ(line.ArrowHeads().size(), 5u);
    for (const StreamLineArrowHead& head : line.ArrowHeads()) EXPECT_EQ(head.color, blue);
    EXPECT_EQ(line.GetDrawColor(), kRed);

    line.SetParam(ParamId::showArrows, CParamValue::Bool(false));
    EXPECT_TRUE(line.ArrowHeads().empty());
}

TEST(StreamLine, SmoothingKeepsTheEnds) {
    CStreamLine line({0, 0}, 10, 0.0f, kRed, 0.1f);
    line.SetPoints({{0, 0}, {3, 3}, {6, 0}});
    line.Smooth(0);
    ExpectSamePoints(line.Points(), {{0, 0}, {3, 3}, {6, 0}});
    // One pass replaces each inner point by the mean of itself and its two neighbours: (0 + 3 + 0)
    // / 3 = 1 for y and (0 + 3 + 6) / 3 = 3 for x. The bounding box checked below follows the
    // smoothed points, so its bottom is 1, not 3.
    line.Smooth(1);
    ExpectSamePoints(line.Points(), {{0, 0}, {3, 1}, {6, 0}});
    const RectF box = line.GetBoundingBox();
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.right, 6.0f);
    EXPECT_EQ(box.bottom, 1.0f);

    line.SetPoints({{0, 0}, {1, 4}, {2, 0}, {3, 4}, {4, 0}});
    line.Smooth(1);
    EXPECT_EQ(line.Points().front(), (Vec2{0, 0}));
    EXPECT_EQ(line.Points().back(), (Vec2{4, 0}));
    EXPECT_FLOAT_EQ(line.Points()[1].y, 4.0f / 3.0f);
    // The mean uses the values from before the pass: (4 + 0 + 4) / 3 = 8/3. Averaging in place
    // would take the new 4/3 on the left and give 16/9 instead.
    EXPECT_FLOAT_EQ(line.Points()[2].y, 8.0f / 3.0f);
}

TEST(StreamLine, MovingMovesCentreAndSeedButNotThePoints) {
    CStreamLine line({1, 1}, 10, 0.0f, kRed, 0.1f);
    const std::vector<Vec2> points{{1, 1}, {2, 1}, {3, 2}};
    line.SetPoints(points);
    // The centre belongs to the box, so the box is fitted to the points before the centre is read
    // as a reference.
    line.BoundingBoxFromPoints();
    const Vec2 centre = line.GetCenter();
    line.SetRecompute(false);
    line.Translate(2.0f, -1.0f);
    EXPECT_EQ(line.GetCenter(), (Vec2{centre.x + 2.0f, centre.y - 1.0f}));
    EXPECT_EQ(line.GetOrigin(), (Vec2{3.0f, 0.0f}));
    // The old points stay until the next recompute traces from the new seed; that is why moving
    // has to mark the line.
    ExpectSamePoints(line.Points(), points);
    EXPECT_TRUE(line.NeedsRecompute());
}

TEST(StreamLine, RecomputesFromTheFieldAtTheCurrentFrame) {
    CAmiraVectorField2D field;
    UniformField(field, {0.5f, 0.1f}, 3, 1.0f);
    const DomainRect shown{0.0f, 0.0f, 6.0f, 10.0f};

    CStreamLine line({1, 1}, 40, 0.0f, kRed, 0.5f);
    line.SetPoints({{9, 9}});
    // Without a field the call changes nothing: neither the placeholder point nor the seed is
    // replaced, although a new seed is passed.
    line.Recompute(nullptr, {2, 2}, shown);
    ExpectSamePoints(line.Points(), {{9, 9}});
    EXPECT_EQ(line.GetOrigin(), (Vec2{1, 1}));

    line.SetRecompute(false);
    line.Recompute(&field, {2, 2}, shown);
    const std::vector<Vec2> expected = Integrated(field, {2, 2}, 0.0f, 40, 0.5f, shown, 0);
    ExpectSamePoints(line.Points(), expected);
    // Clipped to the part shown, well before its 40 points.
    EXPECT_LT(line.Points().size(), 40u);
    EXPECT_GT(line.Points().size(), 10u);
    EXPECT_EQ(line.GetOrigin(), (Vec2{2, 2}));
    // A line that is not pinned is marked again after a recompute, even though the mark was
    // cleared before. This is how it follows the field's current frame each time the view looks at
    // it.
    EXPECT_TRUE(line.NeedsRecompute());

    // A path line moves through time as well: the three frames run out after a few steps.
    CPathLine path({2, 2}, 40, 0, 0.0f, kRed, 0.5f);
    path.Recompute(&field, {2, 2}, shown);
    ExpectSamePoints(path.Points(), Integrated(field, {2, 2}, 1.0f, 40, 0.5f, shown, 0));
    EXPECT_LT(path.Points().size(), expected.size());
    EXPECT_GT(path.Points().size(), 1u);
    EXPECT_TRUE(path.NeedsRecompute());
}

TEST(PathLine, NewLineKeepsItsStartFrame) {
    // The start frame is stored from the beginning but has no effect on its own;
    // useFixedStartFrame decides whether the line is pinned to it.
    const CPathLine line({1, 2}, 50, 4, 0.2f, kRed, 0.1f);
    EXPECT_EQ(line.GetType(), OT_PATH_LINE);
    EXPECT_EQ(line.GetStartFrame(), 4);
    EXPECT_FALSE(line.UsesFixedStartFrame());
    EXPECT_TRUE(line.NeedsRecompute());
    EXPECT_EQ(line.Params().GetInt(ParamId::numArrows), 5);
    EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 50);

    CDrawingObjectParams bag = Bag(OT_PATH_LINE);
    bag.SetInt(ParamId::startFrame, 2);
    bag.SetBool(ParamId::useFixedStartFrame, true);
    bag.SetPoint(ParamId::origin, {5, 5});
    const CPathLine fromBag(bag);
    EXPECT_EQ(fromBag.GetType(), OT_PATH_LINE);
    EXPECT_EQ(fromBag.GetStartFrame(), 2);
    EXPECT_TRUE(fromBag.UsesFixedStartFrame());
    EXPECT_EQ(fromBag.GetOrigin(), (Vec2{5, 5}));
}

namespace {

// The lines that can be pinned to a start frame and the time weight w their tracer runs with: a
// stream line stands still in time (w = 0), a path line moves with it (w = 1).
struct PinnableLine {
    const char* name;
    float w;
    std::function<std::shared_ptr<CStreamLine>(Vec2 seed, int steps, int startFrame)> make;
};

std::vector<PinnableLine> PinnableLines() {
    return {
        {"stream line", 0.0f,
         [](Vec2 seed, int steps, int startFrame) {
             auto line = std::make_shared<CStreamLine>(seed, steps, 0.0f, kRed, 0.5f);
             // The stream line's constructor takes no start frame, so it is set as a parameter to
             // give both kinds the same starting state.
             line->SetParam(ParamId::startFrame, CParamValue::Int(startFrame));
             return line;
         }},
        {"path line", 1.0f,
         [](Vec2 seed, int steps, int startFrame) {
             return std::make_shared<CPathLine>(seed, steps, startFrame, 0.0f, kRed, 0.5f);
         }},
    };
}

}  // namespace

TEST(PinnedLines, StartFrameSettingsMark) {
    for (const PinnableLine& kind : PinnableLines()) {
        SCOPED_TRACE(kind.name);
        const std::shared_ptr<CStreamLine> line = kind.make({1, 2}, 50, 0);
        const struct {
            ParamId id;
            CParamValue value;
        } settings[] = {{ParamId::startFrame, CParamValue::Float(3.9f)},
                        {ParamId::useFixedStartFrame, CParamValue::Int(2)}};
        // Both values arrive in a type other than the stored one: 3.9 is cut to frame 3, and the
        // integer 2 becomes true. Each still marks the line.
        for (const auto& s : settings) {
            line->SetRecompute(false);
            EXPECT_TRUE(line->SetParam(s.id, s.value));
            EXPECT_TRUE(line->NeedsRecompute());
        }
        EXPECT_EQ(line->Params().GetInt(ParamId::startFrame), 3);
        EXPECT_TRUE(line->Params().GetBool(ParamId::useFixedStartFrame));
        EXPECT_FALSE(line->SetParam(ParamId::asParticles, CParamValue::Bool(true)));
        // A copy is pinned as its source is.
        const DrawingObjectPtr copy = line->Clone();
        EXPECT_EQ(copy->Params().GetInt(ParamId::startFrame), 3);
        EXPECT_TRUE(copy->Params().GetBool(ParamId::useFixedStartFrame));
    }
    // A new stream line follows the frame and names no start frame (files keep their parameters).
    const CStreamLine fresh({1, 2}, 50, 0.0f, kRed, 0.5f);
    EXPECT_FALSE(fresh.Params().GetBool(ParamId::useFixedStartFrame));
    EXPECT_FALSE(fresh.Params().Has(ParamId::startFrame));
}

TEST(PinnedLines, FixedStartFrameIsComputedOnceAndLeavesTheFieldsFrame) {
    for (const PinnableLine& kind : PinnableLines()) {
        SCOPED_TRACE(kind.name);
        CAmiraVectorField2D field;
        TurningField(field);
        const Vec2 seed{1, 5};
        const std::vector<Vec2> fromFrame3 = Integrated(field, seed, kind.w, 30, 0.5f, kBox, 3);
        const std::vector<Vec2> fromFrame0 = Integrated(field, seed, kind.w, 30, 0.5f, kBox, 0);
        ASSERT_GT(fromFrame3.size(), 2u);
        // Guards the test itself: if frames 0 and 3 gave the same line, the checks below could not
        // tell which frame was used. The third point is compared because the lines share their
        // seed.
        ASSERT_NE(fromFrame3[2].y, fromFrame0[2].y);

        const std::shared_ptr<CStreamLine> line = kind.make(seed, 30, 3);
        line->SetParam(ParamId::useFixedStartFrame, CParamValue::Bool(true));
        // The current frame is deliberately not the start frame, so a line that ignored its pin
        // would be traced from frame 0.
        field.SetCurrentFrame(0);
        ViewRecompute(*line, field);
        ExpectSamePoints(line->Points(), fromFrame3);
        EXPECT_EQ(field.GetCurrentFrame(), 0u);
        // Once computed, a pinned line drops its mark, since a change of the current frame no
        // longer affects it.
        EXPECT_FALSE(line->NeedsRecompute());

        // The next frame: the view passes over it, so it still shows the line from frame 3.
        field.SetCurrentFrame(1);
        ViewRecompute(*line, field);
        ExpectSamePoints(line->Points(), fromFrame3);

        // Moving it marks it: it is computed once more, from frame 3 at the new seed.
        line->Translate(0.0f, 1.0f);
        EXPECT_TRUE(line->NeedsRecompute());
        ViewRecompute(*line, field);
        // The new seed is (1, 5) moved by (0, 1).
        ExpectSamePoints(line->Points(), Integrated(field, {1, 6}, kind.w, 30, 0.5f, kBox, 3));
        EXPECT_EQ(field.GetCurrentFrame(), 1u);
        EXPECT_FALSE(line->NeedsRecompute());
    }
}

TEST(PinnedLines, StartFrameOutsideTheFieldStartsAtTheCurrentFrame) {
    CAmiraVectorField2D field;
    TurningField(field);
    const Vec2 seed{1, 5};
    const struct {
        int startFrame;
        unsigned current, used;
    } cases[] = {{3, 0, 3}, {0, 4, 0}, {5, 1, 5}, {6, 2, 2}, {100, 2, 2}, {-1, 4, 4}};
    for (const PinnableLine& kind : PinnableLines()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", start frame " + std::to_string(c.startFrame));
            field.SetCurrentFrame(c.current);
            const std::shared_ptr<CStreamLine> line = kind.make(seed, 30, c.startFrame);
            line->SetParam(ParamId::useFixedStartFrame, CParamValue::Bool(true));
            line->Recompute(&field, seed, kBox);
            ExpectSamePoints(line->Points(), Integrated(field, seed, kind.w, 30, 0.5f, kBox, c.used));
            EXPECT_EQ(field.GetCurrentFrame(), c.current);
            // The fallback still counts as pinned: the mark is cleared, so the line keeps the
            // points of whichever frame was current at the time and does not follow later ones.
            EXPECT_FALSE(line->NeedsRecompute());
        }
    }
}

TEST(StreakLine, NewLineDefaults) {
    const CStreakLine line({1, 2}, 60, 2, 0.2f, kRed, 0.1f);
    EXPECT_EQ(line.GetType(), OT_STREAK_LINE);
    EXPECT_EQ(line.GetStartFrame(), 2);
    EXPECT_FALSE(line.UsesFixedStartFrame());
    EXPECT_FALSE(line.Params().GetBool(ParamId::asParticles));
    // The flag has to be stored as false, not merely read as false, so its presence is checked
    // separately.
    EXPECT_TRUE(line.Params().Has(ParamId::asParticles));
    EXPECT_TRUE(line.NeedsRecompute());
    EXPECT_EQ(line.GetThickness(), 2.0f);

    CDrawingObjectParams bag = Bag(OT_STREAK_LINE);
    // An integer is accepted for a flag: 1 is read back as true.
    bag.SetInt(ParamId::asParticles, 1);
    bag.SetInt(ParamId::startFrame, 7);
    const CStreakLine fromBag(bag);
    EXPECT_EQ(fromBag.GetType(), OT_STREAK_LINE);
    EXPECT_TRUE(fromBag.Params().GetBool(ParamId::asParticles));
    EXPECT_EQ(fromBag.GetStartFrame(), 7);
}

TEST(StreakLine, RecomputesWithTheStreakIntegrator) {
    CAmiraVectorField2D field;
    TurningField(field);
    field.SetCurrentFrame(1);
    const Vec2 seed{1, 5};
    std::vector<Vec2> expected;
    // The reference starts at the field's current frame, here 1, because the line below is not
    // pinned yet; its stored start frame 0 must be ignored.
    IntegrateStreakLine(field, {seed.x, seed.y, 1.0f}, 20, 0.5f, expected);
    ASSERT_GT(expected.size(), 2u);

    CStreakLine line({0, 0}, 20, 0, 0.0f, kRed, 0.5f);
    // The rectangle does not even contain the seed (1, 5), so a line that used it for clipping
    // could not match the reference.
    line.Recompute(&field, seed, {0.0f, 0.0f, 1.0f, 1.0f});
    // The streak integrator has no clip rectangle; the part shown does not cut it.
    ExpectSamePoints(line.Points(), expected);
    EXPECT_EQ(line.GetOrigin(), seed);
    EXPECT_TRUE(line.NeedsRecompute());

    // Pinned to frame 4: released from there, and the field keeps frame 1.
    std::vector<Vec2> fromFrame4;
    // The streak integrator reads the current frame too, so frame 4 is made current for the
    // reference, then frame 1 is restored to check that the pinned line leaves it alone.
    field.SetCurrentFrame(4);
    IntegrateStreakLine(field, {seed.x, seed.y, 1.0f}, 20, 0.5f, fromFrame4);
    field.SetCurrentFrame(1);
    line.SetParam(ParamId::startFrame, CParamValue::Int(4));
    line.SetParam(ParamId::useFixedStartFrame, CParamValue::Bool(true));
    line.Recompute(&field, seed, kBox);
    ExpectSamePoints(line.Points(), fromFrame4);
    EXPECT_EQ(field.GetCurrentFrame(), 1u);
    EXPECT_FALSE(line.NeedsRecompute());
}

TEST(StreakLine, DrawingModeAndPasses) {
    const struct {
        bool droplet, particles;
        EStreakDrawing drawing;
    } modes[] = {{false, false, EStreakDrawing::LineStrip},
                 {false, true, EStreakDrawing::Points},
                 {true, false, EStreakDrawing::Droplets},
                 {true, true, EStreakDrawing::Droplets}};
    // The droplet flag wins over the particle flag; particles matter only when droplets are off.
    for (const auto& m : modes) {
        CDrawingObjectParams bag;
        bag.SetBool(ParamId::drawAsDroplet, m.droplet);
        bag.SetBool(ParamId::asParticles, m.particles);
        EXPECT_EQ(StreakDrawing(bag), m.drawing) << m.droplet << m.particles;
    }

    // The halo pass comes first even with the halo flag off.
    const Color4 colour{0.2f, 0.4f, 0.6f, 0.5f};
    const Color4 halo{0.9f, 0.9f, 0.1f, 1.0f};
    CStreakLine line({0, 0}, 20, 0, 0.0f, colour, 0.5f);
    line.SetThickness(4.0f);
    line.SetHaloFlag(false);
    line.Params().SetColor(ParamId::haloColor, halo);
    std::vector<std::pair<float, Color4>> passes;
    // The callback runs once per pass and records the thickness and colour the line has at that
    // moment. The first pass has twice the thickness, 2 * 4 = 8, in the halo colour; the second
    // has the line's own thickness and colour, with alpha raised from 0.5 to 1.
    line.ForEachStreakPass([&] { passes.emplace_back(line.GetThickness(), line.GetDrawColor()); });
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].first, 8.0f);
    EXPECT_EQ(passes[0].second, halo);
    EXPECT_EQ(passes[1].first, 4.0f);
    EXPECT_EQ(passes[1].second, (Color4{0.2f, 0.4f, 0.6f, 1.0f}));
    // The passes alter the line while they run, so its thickness has to be back in place
    // afterwards.
    EXPECT_EQ(line.GetThickness(), 4.0f);
}

TEST(StreamLines, ClonesAreOfTheSourcesClassWithItsParametersAndPoints) {
    CAmiraVectorField2D field;
    TurningField(field);
    const struct {
        const char* name;
        std::function<std::shared_ptr<CStreamLine>()> make;
    } sources[] = {
        {"stream line",
         [] {
             return std::make_shared<CStreamLine>(Vec2{1, 5}, 30, 0.2f, kRed, 0.5f);
         }},
        {"path line",
         [] {
             return std::make_shared<CPathLine>(Vec2{1, 5}, 30, 3, 0.2f, kRed, 0.5f);
         }},
        {"streak line",
         [] {
             return std::make_shared<CStreakLine>(Vec2{1, 5}, 30, 3, 0.2f, kRed, 0.5f);
         }},
    };
    for (const auto& s : sources) {
        const std::shared_ptr<CStreamLine> source = s.make();
        CDrawingObjectParams bag = Bag(source->GetType());
        bag.SetInt(ParamId::numArrows, 7);
        bag.SetInt(ParamId::smoothness, 2);
        bag.SetColor(ParamId::haloColor, {0, 1, 0, 1});
        bag.SetFloat(ParamId::thickness, 3.5f);
        bag.SetBool(ParamId::useFixedStartFrame, true);
        bag.SetBool(ParamId::asParticles, true);
        // The same bag goes to all three kinds. asParticles belongs to the streak line only, and
        // the others refuse it, so the result of the call is not checked.
        source->ApplyParams(bag);
        source->SetHaloFlag(false);
        // The path and streak lines are pinned to frame 3, so this clears their mark. The clone is
        // nevertheless expected to be marked, which shows that the mark is set anew rather than
        // copied.
        source->Recompute(&field, {2, 4}, kBox);
        // A box larger than the points' extent, as the view leaves it; the clone's is the extent.
        SetPixelSize(1.0f);
        source->BoundingBoxWithMinimumSize();
        source->SetSelected(true);

        const DrawingObjectPtr copy = source->Clone();
        ASSERT_NE(copy, nullptr) << s.name;
        const CDrawingObject& copied = *copy;
        const CStreamLine& original = *source;
        // Clone returns a pointer to the base type, so the dynamic types are compared; a clone cut
        // down to a plain stream line would otherwise pass many of the checks.
        EXPECT_EQ(typeid(copied), typeid(original)) << s.name;
        const auto& line = dynamic_cast<const CStreamLine&>(copied);
        ExpectSameParams(line, *source);
        ExpectSamePoints(line.Points(), source->Points());
        EXPECT_FALSE(line.IsSelected()) << s.name;
        EXPECT_TRUE(line.GetChildren().empty()) << s.name;
        EXPECT_TRUE(line.NeedsRecompute()) << s.name;
        EXPECT_FALSE(line.GetHaloFlag()) << s.name;
        float top = line.Points()[0].y, bottom = top, left = line.Points()[0].x, right = left;
        for (const Vec2& q : line.Points()) {
            top = std::min(top, q.y);
            bottom = std::max(bottom, q.y);
            left = std::min(left, q.x);
            right = std::max(right, q.x);
        }
        const RectF box = line.GetBoundingBox();
        EXPECT_FLOAT_EQ(box.left, left) << s.name;
        EXPECT_FLOAT_EQ(box.right, right) << s.name;
        EXPECT_FLOAT_EQ(box.top, top) << s.name;
        EXPECT_FLOAT_EQ(box.bottom, bottom) << s.name;
        // Confirms that the source's box really had been enlarged; with equal boxes, the checks
        // above could not tell a copied box from one fitted to the points.
        EXPECT_LT(box.bottom - box.top, source->GetBoundingBox().bottom - source->GetBoundingBox().top)
            << s.name;
    }
}

// Heads a file stated are written again while they are the line's own heads to within the rounding
// of six decimals; heads that are not (a hand-edited file), or a line that has changed since, write
// what the line computes.
TEST(StreamLineSvg, SavedArrowHeadsAreWrittenWhileTheyAreTheLinesOwn) {
    const Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    auto headsText = [](CStreamLine& line) {
        std::string text;
        // A new context for each text starts the element ids over, so two texts with the same
        // heads can be compared as strings.
        CSvgContext context(1.0f);
        line.WriteSvgChildren(text, context);
        return text;
    };
    auto outlines = [](const CStreamLine& line, float shift) {
        std::vector<ArrowOutline> result;
        for (const StreamLineArrowHead& head : line.ArrowHeads()) {
            ArrowOutline o;
            // Heads for which no outline can be formed are skipped, so the list holds only
            // outlines that can be written.
            if (!ArrowHeadPoints(head.base, head.direction, head.length, &o)) continue;
            for (Vec2& p : o) p = {p.x + shift, p.y - shift};
            result.push_back(o);
        }
        return result;
    };
    const struct {
        const char* name;
        float shift;
        bool kept;
    } cases[] = {{"a last digit off", 2e-6f, true}, {"another head", 1e-2f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamLine line(Vec2{1.0f, 1.0f}, 20, 0.3f, red, 0.5f);
        for (int i = 0; i < 20; ++i)
            line.Points().push_back({1.0f + 0.37f * static_cast<float>(i), 1.0f + 0.011f * static_cast<float>(i * i)});
        // Taken before any saved heads are handed over, so it shows what the line writes by its
        // own rule.
        const std::string computed = headsText(line);
        ASSERT_NE(computed.find("objectType=\"4096\""), std::string::npos);
        line.KeepSavedArrowHeads(outlines(line, c.shift));
        std::string savedText;
        CSvgContext savedContext(1.0f);
        for (const ArrowOutline& o : outlines(line, c.shift))
            AppendArrowHeadElement(savedText, "\"fill:#ff0000;stroke:none\"", 0.3f, savedContext.NewId(), o);
        // A shift of two millionths is within the rounding, so the saved outlines come back with
        // their shifted digits. A shift of a hundredth is not, and the computed text is written as
        // if nothing had been saved.
        EXPECT_EQ(headsText(line), c.kept ? savedText : computed);
        // Points that moved give other heads: the saved ones no longer belong to the line.
        for (Vec2& p : line.Points()) p.x += 0.5f;
        const std::vector<ArrowOutline> moved = outlines(line, 0.0f);
        std::string movedText;
        CSvgContext movedContext(1.0f);
        for (const ArrowOutline& o : moved)
            AppendArrowHeadElement(movedText, "\"fill:#ff0000;stroke:none\"", 0.3f, movedContext.NewId(), o);
        EXPECT_EQ(headsText(line), movedText);
    }
}

// A line through a slow stretch of flow takes short steps, and the rounding of its points to six
// decimals turns the heads there by more than that rounding: read back with the very points and
// head settings they were saved with, its heads are still the file's. Another head, or a change of
// the points or of the heads' settings, writes what the line computes.
TEST(StreamLineSvg, SavedHeadsOnShortStepsAreWrittenWhileThePointsAreThoseRead) {
    const Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    auto sixDecimals = [](float v) { return std::round(v * 1e6f) / 1e6f; };
    auto headsText = [](CStreamLine& line) {
        std::string text;
        CSvgContext context(1.0f);
        line.WriteSvgChildren(text, context);
        return text;
    };
    auto outlines = [](const CStreamLine& line) {
        std::vector<ArrowOutline> result;
        for (const StreamLineArrowHead& head : line.ArrowHeads()) {
            ArrowOutline o;
            if (ArrowHeadPoints(head.base, head.direction, head.length, &o)) result.push_back(o);
        }
        return result;
    };
    // Steps of about a ten-thousandth of a unit along a bend: the saved line and the one read back.
    CStreamLine saved(Vec2{1.0f, 1.0f}, 40, 0.1f, red, 0.01f);
    for (int i = 0; i < 40; ++i) {
        const float t = static_cast<float>(i) * 0.02f;
        // The angle grows by 0.02 per point and is divided out again, so a step starts at about
        // 1.3e-4 in x and bends slowly towards y. Rounding can shift the difference of two points
        // by up to 1e-6, which turns it by about 1e-6 / 1.3e-4 = 0.008 radians. On a head 0.1
        // long, that moves the tip by up to about 0.0008, far more than the rounding itself.
        saved.Points().push_back(
            {1.0f + 1.3e-4f * std::sin(t) / 0.02f, 1.0f + 0.7e-4f * (1.0f - std::cos(t)) / 0.02f});
    }
    std::vector<ArrowOutline> written = outlines(saved);
    ASSERT_FALSE(written.empty());
    for (ArrowOutline& o : written)
        for (Vec2& p : o) p = {sixDecimals(p.x), sixDecimals(p.y)};
    // Built with the same settings as the saved line but with rounded points, as reading them from
    // a file would give.
    CStreamLine read(Vec2{1.0f, 1.0f}, 40, 0.1f, red, 0.01f);
    for (const Vec2& p : saved.Points()) read.Points().push_back({sixDecimals(p.x), sixDecimals(p.y)});
    // The rounding turned the heads by more than the rounding itself: the plain rule would write others.
    ASSERT_FALSE(IsSavedPointListOf(written.front(), outlines(read).front()) &&
                 IsSavedPointListOf(written.back(), outlines(read).back()));
    auto writtenText = [&](const std::vector<ArrowOutline>& heads, float length = 0.1f) {
        std::string text;
        CSvgContext context(1.0f);
        for (const ArrowOutline& o : heads)
            AppendArrowHeadElement(text, "\"fill:#ff0000;stroke:none\"", length, context.NewId(), o);
        return text;
    };

    const struct {
        const char* name;
        std::function<void(CStreamLine&)> change;
        bool kept;
    } cases[] = {
        {"as read", [](CStreamLine&) {}, true},
        {"points moved",
         [](CStreamLine& line) {
             // A shift of one millionth is as small as the last decimal written, yet it is enough:
             // the points are no longer those read, so the saved heads are dropped.
             for (Vec2& p : line.Points()) p.x += 1e-6f;
         },
         false},
        {"longer heads",
         [](CStreamLine& line) { line.SetParam(ParamId::arrowLen, CParamValue::Float(0.2f)); }, false},
        {"more heads", [](CStreamLine& line) { line.SetParam(ParamId::numArrows, CParamValue::Int(7)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamLine line(Vec2{1.0f, 1.0f}, 40, 0.1f, red, 0.01f);
        line.SetPoints(read.Points());
        // The points have to be set before the heads are handed over, since the heads are kept for
        // the points and head settings in force at that time. The change under test comes after.
        line.KeepSavedArrowHeads(written);
        c.change(line);
        const float length = line.Params().GetFloat(ParamId::arrowLen);
        // When the saved heads are dropped, the expected text is built from the changed line,
        // including its current head length, because the length is written with each head.
        EXPECT_EQ(headsText(line), c.kept ? writtenText(written) : writtenText(outlines(line), length));
    }
    // A head far off (a hand-edited file) is not the line's, even on the points read.
    std::vector<ArrowOutline> edited = written;
    // Only one corner of one head is moved, but by 0.01, well beyond the turn that rounding the
    // points can cause here. Unchanged points alone are therefore not enough for saved heads to be
    // kept.
    edited.front()[0].x += 0.01f;
    CStreamLine line(Vec2{1.0f, 1.0f}, 40, 0.1f, red, 0.01f);
    line.SetPoints(read.Points());
    line.KeepSavedArrowHeads(edited);
    EXPECT_EQ(headsText(line), writtenText(outlines(line)));
}
