/*
 * Checks the plain drawing shapes and the free functions that compute their geometry and draw
 * passes. Tests build shapes from boxes, points or radii, change them through setters or parameter
 * bags, and compare the stored values, the normalised box, the vertices and the resulting
 * ShapePass with hand-computed numbers. Stored parameters, the derived vertices and the draw state
 * are checked separately, because they may disagree for a while: an ellipse, for one, keeps its
 * old vertex array after some changes until its geometry is updated. Each test makes its own
 * objects, so the tests share only constants and helpers and can run in any order.
 */
#include <gtest/gtest.h>

#include "ObjectTestSupport.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Arrow.h"
#include "Ellipsoid.h"
#include "Line.h"
#include "Rectangle.h"
#include "ShapeDrawing.h"
#include "Triangle.h"

namespace {

// Absolute tolerance, suited to coordinates of a few units: neighbouring floats near 5 are about
// 5e-7 apart, so 1e-5 leaves room for the rounding of sines and cosines.
constexpr float kTol = 1e-5f;
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

void ExpectPoint(Vec2 actual, Vec2 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

// Compares index by index, so the order of the vertices counts as well as their positions. A
// tolerance of 0 demands equal values.
void ExpectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected, float tol = kTol) {
    // Must be fatal, since the loop indexes expected by the size of actual. It ends only this
    // helper; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        ExpectPoint(actual[i], expected[i], tol);
    }
}

// Does not normalise either box: a box with left and right swapped fails even though it covers the
// same area.
void ExpectBox(const RectF& box, const RectF& expected) {
    EXPECT_FLOAT_EQ(box.left, expected.left);
    EXPECT_FLOAT_EQ(box.top, expected.top);
    EXPECT_FLOAT_EQ(box.right, expected.right);
    EXPECT_FLOAT_EQ(box.bottom, expected.bottom);
}

// Both objects report the same (id, value) pairs.
void ExpectSameReport(const CDrawingObject& a, const CDrawingObject& b) {
    // Both bags stay in locals for the whole function, because the loop refers to entries of one
    // and to a pointer found in the other.
    const auto bagA = a.GetParams(), bagB = b.GetParams();
    // Needed beside the loop, which looks up only the ids of a in b; an extra entry in b would
    // otherwise go unnoticed.
    EXPECT_EQ(bagA->Size(), bagB->Size());
    for (const auto& [id, value] : *bagA) {
        SCOPED_TRACE("param " + std::to_string(id));
        const CParamValue* other = bagB->Find(static_cast<ParamId>(id));
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(*other == value) << value.Text() << " vs " << other->Text();
    }
}


float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Common state of the plain shapes

TEST(Shapes, NewObjectsStartWithTheirClassDefaults) {
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    // The types are written as plain numbers rather than OT_ constants, so renumbering a constant
    // makes this test fail. Triangle, line and arrow are given no solid argument and are expected
    // to start solid.
    const struct {
        const char* name;
        std::shared_ptr<CDrawingObject> object;
        int type;
        bool solid;
    } cases[] = {
        {"rectangle outline", std::make_shared<CRectangle>(box, kRed, false), 64, false},
        {"rectangle solid", std::make_shared<CRectangle>(box, kRed, true), 64, true},
        {"triangle", std::make_shared<CTriangle>(box, kRed), 128, true},
        {"ellipse outline", std::make_shared<CEllipsoid>(Vec2{1, 1}, 2.0f, 1.0f, kRed, false), 256, false},
        {"ellipse solid", std::make_shared<CEllipsoid>(Vec2{1, 1}, 2.0f, 1.0f, kRed, true), 256, true},
        {"line", std::make_shared<CLine>(Vec2{0, 0}, Vec2{1, 1}, kRed), 512, true},
        {"arrow", std::make_shared<CArrow>(Vec2{0, 0}, Vec2{1, 0}, 3.0f, kRed), 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bag = c.object->GetParams();
        EXPECT_EQ(c.object->GetType(), c.type);
        EXPECT_EQ(bag->GetInt(ParamId::objectType), c.type);
        EXPECT_EQ(bag->GetBool(ParamId::IsSolid), c.solid);
        EXPECT_FLOAT_EQ(bag->GetFloat(ParamId::thickness), 1.5f);
        EXPECT_FLOAT_EQ(bag->GetFloat(ParamId::rotAngle), 0.0f);
        EXPECT_FALSE(bag->GetBool(ParamId::drawStippled));
        EXPECT_TRUE(bag->GetBool(ParamId::haloFlag));
        EXPECT_EQ(bag->GetColor(ParamId::haloColor), (Color4{1, 1, 1, 1}));
        EXPECT_EQ(bag->GetColor(ParamId::color), kRed);
        // The selection colour starts as the object's own colour, not as a fixed highlight colour.
        EXPECT_EQ(bag->GetColor(ParamId::selectionColor), kRed);
        EXPECT_FALSE(c.object->IsSelected());
        EXPECT_TRUE(c.object->GetChildren().empty());
    }
}

TEST(Shapes, BoxRotationAndPackedColour) {
    CRectangle rect({0, 0, 1, 1}, kRed, false);

    // A box dragged from its lower right to its upper left is stored as given, reported normalised.
    rect.SetBoundingBox({10.0f, 10.0f, 0.0f, 0.0f});
    // The sign records the drag direction: right minus left is 0 - 10 = -10. Code that reads the
    // raw width or height must therefore cope with negative values.
    EXPECT_FLOAT_EQ(rect.Params().GetFloat(ParamId::width), -10.0f);
    EXPECT_FLOAT_EQ(rect.Params().GetFloat(ParamId::height), -10.0f);
    ExpectBox(rect.GetBoundingBox(), {0.0f, 0.0f, 10.0f, 10.0f});
    // The drawn corners come from the normalised box.
    ExpectPoints(rect.GetShapePass().vertices, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});

    // Stored angles can reach both ends of the turn: -360 becomes 360, while 360 itself becomes 0.
    // Otherwise whole turns are added or removed: -90 + 360 = 270 and 725 - 2 * 360 = 5.
    const struct {
        float in;
        float stored;
    } rotations[] = {{-360.0f, 360.0f}, {360.0f, 0.0f}, {-90.0f, 270.0f}, {725.0f, 5.0f}, {45.0f, 45.0f}};
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.in);
        rect.SetRotation(r.in);
        EXPECT_FLOAT_EQ(rect.GetRotation(), r.stored);
    }

    rect.SetColor({1.0f, 0.5f, 0.25f, 1.0f});
    // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives
    // 63.75 and so 63. Red takes the lowest byte, then green, then blue; the alpha of 1 adds
    // nothing to the sum.
    EXPECT_EQ(rect.GetPackedColor(), 255u + 256u * 127u + 65536u * 63u);
}

TEST(Shapes, HatchedIsStoredAsDrawStippled) {
    CRectangle rect({0, 0, 1, 1}, kRed, true);
    CDrawingObjectParams bag = Bag(OT_RECTANGLE);
    bag.SetBool(ParamId::hatched, true);
    // The value arrives under one id and is kept under another, so a reader of the report must ask
    // for drawStippled; hatched never shows up there.
    EXPECT_TRUE(rect.ApplyParams(bag));
    const auto report = rect.GetParams();
    EXPECT_TRUE(report->GetBool(ParamId::drawStippled));
    EXPECT_FALSE(report->Has(ParamId::hatched));

    // A bag meant for another kind of object leaves the shape alone.
    CDrawingObjectParams other = Bag(OT_ELLIPSE);
    other.SetBool(ParamId::hatched, false);
    EXPECT_FALSE(rect.ApplyParams(other));
    // The refused bag asked for false, so a value that is still true shows that nothing of it was
    // taken over.
    EXPECT_TRUE(rect.Params().GetBool(ParamId::drawStippled));
}

TEST(Shapes, ClonesCopyParametersButNotChildrenOrSelection) {
    const Color4 blue{0.0f, 0.2f, 0.9f, 0.5f};
    const Color4 halo{0.3f, 0.3f, 0.3f, 1.0f};
    const struct {
        const char* name;
        std::shared_ptr<CDrawingObject> object;
    } cases[] = {
        {"rectangle", std::make_shared<CRectangle>(RectF{1, 2, 5, 4}, blue, false)},
        {"triangle", std::make_shared<CTriangle>(RectF{1, 2, 5, 4}, blue)},
        {"ellipse", std::make_shared<CEllipsoid>(Vec2{3, 3}, 2.0f, 1.0f, blue, true)},
        {"line", std::make_shared<CLine>(Vec2{1, 4}, Vec2{5, 2}, blue)},
        {"arrow", std::make_shared<CArrow>(Vec2{1, 1}, Vec2{0, 2}, 0.5f, blue)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawingObject& source = *c.object;
        // Rotation, thickness, halo flag, halo colour and hatching are all moved away from their
        // defaults here. A clone that merely constructed a fresh object would come out with 0, 1.5
        // and a halo, and fail below.
        source.SetRotation(30.0f);
        source.SetThickness(4.0f);
        source.SetHaloFlag(false);
        CDrawingObjectParams bag = Bag(source.GetType());
        bag.SetBool(ParamId::hatched, true);
        bag.SetColor(ParamId::haloColor, halo);
        ASSERT_TRUE(source.ApplyParams(bag));
        // The source needs a real child and a real selection, or the checks that the copy has
        // neither would prove nothing.
        ASSERT_TRUE(source.AddChild(std::make_shared<CLine>(Vec2{0, 0}, Vec2{1, 1}, blue)));
        source.SetSelected(true);

        const DrawingObjectPtr copy = source.Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), &source);
        EXPECT_EQ(copy->GetType(), source.GetType());
        // Compares the whole reports, so a parameter added to a shape later is covered here as
        // soon as GetParams reports it.
        ExpectSameReport(*copy, source);
        EXPECT_FLOAT_EQ(copy->GetRotation(), 30.0f);
        EXPECT_TRUE(copy->Params().GetBool(ParamId::drawStippled));
        EXPECT_FALSE(copy->GetHaloFlag());
        EXPECT_TRUE(copy->GetChildren().empty());
        EXPECT_EQ(copy->GetParent(), nullptr);
        EXPECT_FALSE(copy->IsSelected());
        ExpectBox(copy->GetBoundingBox(), source.GetBoundingBox());
    }
}

// ---------------------------------------------------------------------------------------------
// Fill modes and the draw sequence

TEST(ShapeDrawing, PassesOfEachFillMode) {
    // The flags in each pass stand in the order solid, polygonStipple, lineStipple. The order of
    // the passes matters too: the hatched fill comes first, so that its outline is drawn on top.
    const struct {
        const char* name;
        bool solid;
        bool stippled;
        std::vector<ShapePassState> passes;
    } cases[] = {
        {"plain outline", false, false, {{false, false, false}}},
        {"plain solid", true, false, {{true, false, false}}},
        // Hatched fill, then a plain outline in the same colour.
        {"hatched solid", true, true, {{true, true, false}, {false, false, false}}},
        {"dotted outline", false, true, {{false, false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ShapePassState> passes = ShapePassStates(c.solid, c.stippled);
        // Fatal, so that the loop cannot read past the end of the shorter list.
        ASSERT_EQ(passes.size(), c.passes.size());
        for (std::size_t i = 0; i < passes.size(); ++i) {
            EXPECT_EQ(passes[i].solid, c.passes[i].solid) << "pass " << i;
            EXPECT_EQ(passes[i].polygonStipple, c.passes[i].polygonStipple) << "pass " << i;
            EXPECT_EQ(passes[i].lineStipple, c.passes[i].lineStipple) << "pass " << i;
        }
    }
}

TEST(ShapeDrawing, RectangleCornersTurnAboutTheCentre) {
    const RectF box{0.0f, 0.0f, 4.0f, 2.0f};
    // Each index keeps following the same corner as the box turns. At 90 degrees corner 0 lies at
    // (-2, -1) from the centre (2, 1); a quarter turn makes that (1, -2), hence (3, -1). Sorting
    // the corners again after the turn would break this.
    const struct {
        float degrees;
        std::vector<Vec2> corners;
    } cases[] = {
        {0.0f, {{0, 0}, {0, 2}, {4, 2}, {4, 0}}},
        {90.0f, {{3, -1}, {1, -1}, {1, 3}, {3, 3}}},
        {180.0f, {{4, 2}, {4, 0}, {0, 0}, {0, 2}}},
        {270.0f, {{1, 3}, {3, 3}, {3, -1}, {1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto corners = RectangleCorners(box, c.degrees);
        ExpectPoints({corners.begin(), corners.end()}, c.corners);
    }

    // Any angle keeps the shape: corners at the same distance from the centre, sides 2 and 4 long.
    const auto turned = RectangleCorners(box, 30.0f);
    const Vec2 centre{2.0f, 1.0f};
    // The distance is half the diagonal of the 4 by 2 box: sqrt(2 * 2 + 1 * 1) = sqrt(5).
    for (const Vec2& p : turned) EXPECT_NEAR(Distance(p, centre), std::sqrt(5.0f), kTol);
    EXPECT_NEAR(Distance(turned[0], turned[1]), 2.0f, kTol);
    EXPECT_NEAR(Distance(turned[1], turned[2]), 4.0f, kTol);
    // The left edge turned by 30 degrees counter-clockwise: from (0, 0) to (0, 2) becomes the direction
    // (-sin 30, cos 30).
    EXPECT_NEAR((turned[1].x - turned[0].x) / 2.0f, -0.5f, kTol);
    // Dividing by the side length 2 gives a unit direction. Together with the x part this fixes
    // the sense of the turn, which the distances above cannot tell apart from its mirror image.
    EXPECT_NEAR((turned[1].y - turned[0].y) / 2.0f, std::sqrt(3.0f) / 2.0f, kTol);
}

// ---------------------------------------------------------------------------------------------
// Rectangle

TEST(RectangleShape, ShapePassFollowsSolidFlagAndRotation) {
    CRectangle rect({0, 0, 4, 2}, kRed, false);
    ShapePass pass = rect.GetShapePass();
    EXPECT_EQ(pass.primitive, EShapePrimitive::LineLoop);
    ExpectPoints(pass.vertices, {{0, 0}, {0, 2}, {4, 2}, {4, 0}});

    rect.SetSolid(true);
    // The pass is fetched again after the changes, since the earlier one is a separate value and
    // keeps its old primitive and vertices.
    rect.SetRotation(90.0f);
    pass = rect.GetShapePass();
    EXPECT_EQ(pass.primitive, EShapePrimitive::Quads);
    ExpectPoints(pass.vertices, {{3, -1}, {1, -1}, {1, 3}, {3, 3}});

    // Moving keeps the shape and carries the corners along.
    rect.Translate(1.0f, -1.0f);
    // The shift is applied to the turned corners as a whole: (3, -1) becomes (4, -2), and the
    // centre goes from (2, 1) to (3, 0).
    ExpectPoints(rect.GetShapePass().vertices, {{4, -2}, {2, -2}, {2, 2}, {4, 2}});
    ExpectPoint(rect.GetCenter(), {3.0f, 0.0f});
}

// ---------------------------------------------------------------------------------------------
// Triangle

TEST(TriangleShape, VerticesOfTheBox) {
    // The triangle points to the left: its tip is the middle of the left edge, followed by the two
    // right corners. Turned by 90 degrees about (1, 1), the tip (0, 1) has the offset (-1, 0),
    // which becomes (0, -1), so it lands on (1, 0).
    const struct {
        const char* name;
        RectF box;
        float degrees;
        std::vector<Vec2> vertices;
    } cases[] = {
        {"unit", {0, 0, 2, 2}, 0.0f, {{0, 1}, {2, 0}, {2, 2}}},
        {"dragged backwards", {2, 2, 0, 0}, 0.0f, {{0, 1}, {2, 0}, {2, 2}}},
        {"turned 90", {0, 0, 2, 2}, 90.0f, {{1, 0}, {2, 2}, {0, 2}}},
        {"turned 180", {0, 0, 2, 2}, 180.0f, {{2, 1}, {0, 2}, {0, 0}}},
        {"wide", {-3, 1, 3, 2}, 0.0f, {{-3, 1.5f}, {3, 1}, {3, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The free function works on a normalised box, as the object hands it one.
        CTriangle triangle(c.box, kRed);
        triangle.SetRotation(c.degrees);
        const auto& v = triangle.GetVertices();
        ExpectPoints({v.begin(), v.end()}, c.vertices);
        // The same vertices are computed a second time from the reported box, so the object's kept
        // vertices and the free function cannot drift apart.
        const auto direct = TriangleVertices(triangle.GetBoundingBox(), c.degrees);
        ExpectPoints({direct.begin(), direct.end()}, c.vertices);
    }
}

TEST(TriangleShape, VerticesFollowEveryGeometryChange) {
    CTriangle triangle({0, 0, 2, 2}, kRed);

    triangle.SetBoundingBox({0, 0, 4, 2});
    // begin() and end() come from two separate calls, which is valid only as long as GetVertices
    // returns a reference to the same array. Returning a copy would pair iterators of different
    // containers.
    ExpectPoints({triangle.GetVertices().begin(), triangle.GetVertices().end()}, {{0, 1}, {4, 0}, {4, 2}});

    triangle.Translate(1.0f, 1.0f);
    ExpectPoints({triangle.GetVertices().begin(), triangle.GetVertices().end()}, {{1, 2}, {5, 1}, {5, 3}});

    // A bag reaches the vertices through the geometry update after it is applied.
    CDrawingObjectParams bag = Bag(OT_TRIANGLE);
    // Height is not in the bag and keeps its value of 2. With width 2 and centre (0, 0) the box
    // runs from -1 to 1 on both axes, which puts the tip at (-1, 0).
    bag.SetFloat(ParamId::width, 2.0f);
    bag.SetPoint(ParamId::center, {0.0f, 0.0f});
    ASSERT_TRUE(triangle.ApplyParams(bag));
    ExpectPoints({triangle.GetVertices().begin(), triangle.GetVertices().end()}, {{-1, 0}, {1, -1}, {1, 1}});

    ShapePass pass = triangle.GetShapePass();
    EXPECT_EQ(pass.primitive, EShapePrimitive::Triangles);
    EXPECT_EQ(pass.vertices.size(), 3u);
    // Switching solid off changes the primitive from a filled triangle to a closed loop; the three
    // vertices serve both.
    triangle.SetSolid(false);
    pass = triangle.GetShapePass();
    EXPECT_EQ(pass.primitive, EShapePrimitive::LineLoop);
    ExpectPoints(pass.vertices, {{-1, 0}, {1, -1}, {1, 1}});
}

TEST(TriangleShape, ReportsTheNormalisedBox) {
    CTriangle triangle({6, 5, 2, 1}, kRed);
    // The stored parameter keeps the backward drag, 2 - 6 = -4, while the report below gives 4.
    // The centre is the same either way: (6 + 2) / 2 = 4 and (5 + 1) / 2 = 3.
    EXPECT_FLOAT_EQ(triangle.Params().GetFloat(ParamId::width), -4.0f);
    const auto report = triangle.GetParams();
    EXPECT_FLOAT_EQ(report->GetFloat(ParamId::width), 4.0f);
    EXPECT_FLOAT_EQ(report->GetFloat(ParamId::height), 4.0f);
    ExpectPoint(report->GetPoint(ParamId::center), {4.0f, 3.0f});
    EXPECT_EQ(report->GetInt(ParamId::objectType), OT_TRIANGLE);
}

// ---------------------------------------------------------------------------------------------
// Ellipse

TEST(EllipseShape, VertexArraysSolidAndOutline) {
    const Vec2 c{1.0f, -2.0f};
    const float rx = 3.0f, ry = 1.5f;
    // The rim is cut into 70 equal steps, so index 35 is exactly half a turn and index 70 is back
    // at the start.
    const float step = 2.0f * 3.14159265f / 70.0f;

    const std::vector<Vec2> solid = EllipseVertices(c, rx, ry, 0.0f, true);
    // The solid array holds 72 entries: the centre, 70 rim points and the first rim point again,
    // which closes the fan.
    ASSERT_EQ(solid.size(), 72u);
    ExpectPoint(solid[0], c);
    // The rim of the solid array starts one step round, not at angle 0, so entry i belongs to the
    // angle step * i. The point at angle 0 comes last, as entry 70.
    for (int i = 1; i <= 70; ++i) {
        SCOPED_TRACE(i);
        const float t = step * static_cast<float>(i);
        ExpectPoint(solid[i], {c.x + rx * std::cos(t), c.y + ry * std::sin(t)}, 1e-4f);
    }
    // The closing point must equal the first one exactly, or a thin gap could show between the
    // last and first triangles.
    ExpectPoint(solid[71], solid[1], 0.0f);

    const std::vector<Vec2> outline = EllipseVertices(c, rx, ry, 0.0f, false);
    ASSERT_EQ(outline.size(), 70u);
    ExpectPoint(outline[0], {c.x + rx, c.y});
    for (int i = 0; i < 70; ++i) {
        SCOPED_TRACE(i);
        const float t = step * static_cast<float>(i);
        ExpectPoint(outline[i], {c.x + rx * std::cos(t), c.y + ry * std::sin(t)}, 1e-4f);
    }
    // The rim points of both arrays are the same points.
    for (int i = 1; i < 70; ++i) ExpectPoint(solid[i], outline[i], 0.0f);
}

TEST(EllipseShape, RimPointsTurnAboutTheCentre) {
    const Vec2 c{1.0f, 1.0f};
    // Example for 90 degrees and index 35: half way round, the unturned offset is (-2, 0); the
    // quarter turn makes it (0, -2), and adding the centre (1, 1) gives (1, -1).
    const struct {
        float degrees;
        int i;
        Vec2 point;
    } cases[] = {
        {0.0f, 0, {3, 1}},
        {90.0f, 0, {1, 3}},    // the long axis now runs along y
        {90.0f, 35, {1, -1}},  // half way round
        {180.0f, 0, {-1, 1}},
        {45.0f, 0, {1 + std::sqrt(2.0f), 1 + std::sqrt(2.0f)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.degrees) + " / " + std::to_string(k.i));
        ExpectPoint(EllipseRimPoint(c, 2.0f, 1.0f, k.degrees, k.i), k.point, 1e-5f);
    }
    // The end of the long half-axis, (2, 0), turned by 30 degrees.
    const Vec2 q = EllipseRimPoint({0, 0}, 2.0f, 1.0f, 30.0f, 0);
    ExpectPoint(q, {2.0f * std::cos(0.5235988f), 2.0f * std::sin(0.5235988f)});

    CEllipsoid ellipse(c, 2.0f, 1.0f, kRed, false);
    ellipse.SetRotation(90.0f);
    ExpectPoint(ellipse.GetVertices()[0], {1, 3});
}

TEST(EllipseShape, ConstructionAndGeometryUpdate) {
    CEllipsoid ellipse({2, 3}, 2.0f, 1.0f, kRed, true);
    ExpectBox(ellipse.GetBoundingBox(), {0, 2, 4, 4});
    EXPECT_FLOAT_EQ(ellipse.Params().GetFloat(ParamId::width), 4.0f);
    ASSERT_EQ(ellipse.GetVertices().size(), 72u);
    EXPECT_TRUE(ellipse.VerticesBuiltSolid());
    ExpectPoint(ellipse.GetVertices()[0], {2, 3});

    // Translate and box changes rebuild the array.
    ellipse.Translate(-2.0f, -3.0f);
    ExpectPoint(ellipse.GetVertices()[0], {0, 0});
    ellipse.SetBoundingBox({-1, -1, 1, 1});
    // Entry 71 is the repeated first rim point, so it is compared with index 1. The new box has
    // its centre at (0, 0) and both radii 1.
    ExpectPoint(ellipse.GetVertices()[71], EllipseRimPoint({0, 0}, 1.0f, 1.0f, 0.0f, 1));

    // The solid flag alone does not rebuild; the next geometry update does.
    ellipse.SetSolid(false);
    // Between these two steps the flag says outline while the array still has the centre and the
    // closing point. VerticesBuiltSolid describes the array, IsSolid the wish, and drawing code
    // needs both.
    EXPECT_EQ(ellipse.GetVertices().size(), 72u);
    ellipse.UpdateGeometry();
    EXPECT_EQ(ellipse.GetVertices().size(), 70u);
    EXPECT_FALSE(ellipse.VerticesBuiltSolid());

    ellipse.ReleaseVertexArray();
    EXPECT_TRUE(ellipse.GetVertices().empty());
    // An empty array gives an empty pass, so a pass can be requested between the release and the
    // next geometry update.
    EXPECT_TRUE(EllipseShapePass(ellipse.GetVertices(), false, false).vertices.empty());
    ellipse.UpdateGeometry();
    EXPECT_EQ(ellipse.GetVertices().size(), 70u);
}

// Follows which changes reach the rim at once. A radius in a bag writes the box size and rebuilds
// the array, whereas a width in a bag only changes the stored size until some geometry update
// runs.
TEST(EllipseShape, RadiiRebuildAtOnceWidthWaitsForTheGeometryUpdate) {
    CEllipsoid ellipse({0, 0}, 1.0f, 1.0f, kRed, false);

    CDrawingObjectParams r1 = Bag(OT_ELLIPSE);
    r1.SetFloat(ParamId::r1, 2.0f);
    ASSERT_TRUE(ellipse.ApplyParams(r1));
    // The width is twice the radius, 2 * 2 = 4, so the radii need no separate bookkeeping from the
    // box.
    EXPECT_FLOAT_EQ(ellipse.Params().GetFloat(ParamId::width), 4.0f);
    ExpectPoint(ellipse.GetVertices()[0], {2, 0});

    CDrawingObjectParams r2 = Bag(OT_ELLIPSE);
    r2.SetFloat(ParamId::r2, 3.0f);
    ASSERT_TRUE(ellipse.ApplyParams(r2));
    EXPECT_FLOAT_EQ(ellipse.Params().GetFloat(ParamId::height), 6.0f);
    ExpectPoint(ellipse.GetVertices()[35], {-2, 0}, 1e-4f);
    ExpectPoint(EllipseRimPoint({0, 0}, 2.0f, 3.0f, 0.0f, 0), ellipse.GetVertices()[0], 0.0f);

    CDrawingObjectParams width = Bag(OT_ELLIPSE);
    width.SetFloat(ParamId::width, 10.0f);
    ASSERT_TRUE(ellipse.ApplyParams(width));
    EXPECT_FLOAT_EQ(ellipse.Params().GetFloat(ParamId::width), 10.0f);
    ExpectPoint(ellipse.GetVertices()[0], {2, 0});  // still the old rim
    // The angle is already 0, yet the call must still update the geometry: the rim grows to 10 / 2
    // = 5. An early return for an unchanged angle would leave the old rim in place.
    ellipse.SetRotation(0.0f);
    ExpectPoint(ellipse.GetVertices()[0], {5, 0});

    // The radius setters of the vortex tracking rebuild too.
    ellipse.SetRadiusY(0.5f);
    EXPECT_FLOAT_EQ(ellipse.Params().GetFloat(ParamId::height), 1.0f);
    // The x radius of 5, which came from the width, survives a change of the y radius: half way
    // round the rim, x is -5.
    ExpectPoint(ellipse.GetVertices()[35], {-5, 0}, 1e-4f);
    ellipse.SetRadiusX(1.0f);
    ExpectPoint(ellipse.GetVertices()[0], {1, 0});

    const auto report = ellipse.GetParams();
    EXPECT_FLOAT_EQ(report->GetFloat(ParamId::r1), 1.0f);
    EXPECT_FLOAT_EQ(report->GetFloat(ParamId::r2), 0.5f);
}

TEST(EllipseShape, ShapePassOfEachArray) {
    const std::vector<Vec2> solid = EllipseVertices({0, 0}, 2.0f, 1.0f, 20.0f, true);
    const std::vector<Vec2> outline = EllipseVertices({0, 0}, 2.0f, 1.0f, 20.0f, false);

    // The second argument tells how the array was built, the third what the pass should draw. The
    // three cases that follow differ only in this pair.
    ShapePass fan = EllipseShapePass(solid, true, true);
    EXPECT_EQ(fan.primitive, EShapePrimitive::TriangleFan);
    ExpectPoints(fan.vertices, solid, 0.0f);

    // An outline passes through all 70 rim points.
    ShapePass loop = EllipseShapePass(outline, false, false);
    EXPECT_EQ(loop.primitive, EShapePrimitive::LineLoop);
    ExpectPoints(loop.vertices, outline, 0.0f);

    // The outline pass of a hatched solid ellipse: the rim of the solid array, without its centre
    // and without the repeated first point.
    ShapePass rim = EllipseShapePass(solid, true, false);
    EXPECT_EQ(rim.primitive, EShapePrimitive::LineLoop);
    ASSERT_EQ(rim.vertices.size(), 70u);
    // Entry 0 is the centre, so the rim begins at entry 1 and ends at entry 70; entry 71 would
    // repeat the first point and is left out.
    for (std::size_t i = 0; i < 70; ++i) ExpectPoint(rim.vertices[i], solid[i + 1], 0.0f);
    // No rim point is closer to the centre than the short radius 1, so a centre left in the loop
    // would show up as distance 0.
    for (const Vec2& p : rim.vertices) EXPECT_GT(Distance(p, {0, 0}), 0.99f);

    // Made solid through a bag before the array is rebuilt: a fan over the outline array.
    ShapePass stale = EllipseShapePass(outline, false, true);
    EXPECT_EQ(stale.primitive, EShapePrimitive::TriangleFan);
    // The outline array is passed on as it is, with no centre added. The hub of the fan is then
    // the first rim point, which still covers the ellipse because it is convex.
    EXPECT_EQ(stale.vertices.size(), 70u);

    // The object's own pass reads its flags: an outline ellipse, hatched, draws one dotted loop.
    CEllipsoid ellipse({0, 0}, 2.0f, 1.0f, kRed, false);
    CDrawingObjectParams bag = Bag(OT_ELLIPSE);
    bag.SetBool(ParamId::hatched, true);
    ASSERT_TRUE(ellipse.ApplyParams(bag));
    const auto passes = ShapePassStates(ellipse.IsSolid(), ellipse.Params().GetBool(ParamId::drawStippled));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0].lineStipple);
    const ShapePass dotted =
        EllipseShapePass(ellipse.GetVertices(), ellipse.VerticesBuiltSolid(), passes[0].solid);
    EXPECT_EQ(dotted.primitive, EShapePrimitive::LineLoop);
    EXPECT_EQ(dotted.vertices.size(), 70u);
}

TEST(EllipseShape, CloneRebuildsItsArray) {
    CEllipsoid ellipse({1, 1}, 2.0f, 1.0f, kRed, true);
    ellipse.SetRotation(40.0f);
    const DrawingObjectPtr copy = ellipse.Clone();
    // The cast pointer does not own the clone; copy has to stay alive while it is used.
    const auto* clone = dynamic_cast<const CEllipsoid*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), OT_ELLIPSE);
    EXPECT_TRUE(clone->VerticesBuiltSolid());
    // Equal vertices at 40 degrees show that the clone's array was built with the copied rotation
    // and radii, not with the starting angle of 0.
    ExpectPoints(clone->GetVertices(), ellipse.GetVertices(), 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Line

TEST(LineShape, BoxIsTheExtentOfBothEnds) {
    // Both diagonals of one square, each drawn in both directions. Left and top may come from
    // different ends: for (5, 1) to (2, 4), left is taken from the end and top from the start.
    const struct {
        Vec2 start;
        Vec2 end;
    } cases[] = {{{2, 1}, {5, 4}}, {{5, 4}, {2, 1}}, {{5, 1}, {2, 4}}, {{2, 4}, {5, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start.x) + "," + std::to_string(c.start.y));
        CLine line(c.start, c.end, kRed);
        ExpectBox(line.GetBoundingBox(), {2, 1, 5, 4});
        // Stored non-negative, so the box needs no normalising.
        EXPECT_FLOAT_EQ(line.Params().GetFloat(ParamId::width), 3.0f);
        EXPECT_FLOAT_EQ(line.Params().GetFloat(ParamId::height), 3.0f);
    }
}

TEST(LineShape, SegmentTranslateAndClone) {
    CLine line({5, 1}, {2, 4}, kRed);
    ExpectPoint(line.GetStart(), {5, 1}, 0.0f);
    ExpectPoint(line.GetEnd(), {2, 4}, 0.0f);
    // The end point is part of the report, unlike the head values of an arrow, which GetParams
    // leaves out.
    EXPECT_EQ(line.GetParams()->GetPoint(ParamId::ptEnd), (Vec2{2, 4}));

    // Moving moves the box's centre only; the segment stays where it is.
    line.Translate(10.0f, -1.0f);
    // The box from (2, 1) to (5, 4) has its centre at (3.5, 2.5), and the shift by (10, -1) gives
    // (13.5, 1.5). From here on the centre can no longer be worked out from the two ends.
    ExpectPoint(line.GetCenter(), {13.5f, 1.5f});
    ExpectPoint(line.GetStart(), {5, 1}, 0.0f);
    ExpectPoint(line.GetEnd(), {2, 4}, 0.0f);

    const DrawingObjectPtr copy = line.Clone();
    const auto* clone = dynamic_cast<const CLine*>(copy.get());
    ASSERT_NE(clone, nullptr);
    ExpectPoint(clone->GetStart(), {5, 1}, 0.0f);
    ExpectPoint(clone->GetEnd(), {2, 4}, 0.0f);
    // The clone must copy the moved centre; rebuilding the box from its two ends would put it back
    // at (3.5, 2.5).
    ExpectPoint(clone->GetCenter(), {13.5f, 1.5f});
}

// ---------------------------------------------------------------------------------------------
// Arrow

TEST(ArrowHead, PointsOfTheHead) {
    // The points come in the order notch, side, tip, side. With length 3 and direction (1, 0), the
    // tip lies 3 against the direction, the notch a quarter of that, 0.75, and the sides a third
    // of it, 1, to either side of the base. The first side is the direction turned a quarter
    // counter-clockwise. The huge and tiny directions rule out squaring in float: 3e38 squared
    // overflows to infinity and 1e-40 squared becomes 0.
    const struct {
        const char* name;
        Vec2 base;
        Vec2 dir;
        float length;
        std::array<Vec2, 4> points;
    } cases[] = {
        {"along x", {0, 0}, {1, 0}, 3.0f, {{{-0.75f, 0}, {0, 1}, {-3, 0}, {0, -1}}}},
        // The direction is normalised; the head points against it.
        {"long direction along y", {1, 1}, {0, 2}, 3.0f, {{{1, 0.25f}, {0, 1}, {1, -2}, {2, 1}}}},
        {"diagonal", {0, 0}, {-4, -4}, std::sqrt(2.0f) * 3.0f, {{{0.75f, 0.75f}, {1, -1}, {3, 3}, {-1, 1}}}},
        {"huge direction", {0, 0}, {3e38f, 0}, 3.0f, {{{-0.75f, 0}, {0, 1}, {-3, 0}, {0, -1}}}},
        {"tiny direction", {0, 0}, {0, -1e-40f}, 3.0f, {{{0, 0.75f}, {1, 0}, {0, 3}, {-1, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Vec2, 4> points;
        ASSERT_TRUE(ArrowHeadPoints(c.base, c.dir, c.length, &points));
        ExpectPoints({points.begin(), points.end()}, {c.points.begin(), c.points.end()});
    }
}

TEST(ArrowHead, NoShapeWithoutADirection) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Vec2 base;
        Vec2 dir;
        float length;
    } cases[] = {
        {"zero", {0, 0}, {0, 0}, 3.0f},
        {"negative zero", {0, 0}, {-0.0f, -0.0f}, 3.0f},
        {"nan", {0, 0}, {nan, 1}, 3.0f},
        {"infinite", {0, 0}, {inf, 0}, 3.0f},
        {"infinite base", {inf, 0}, {1, 0}, 3.0f},
        {"nan length", {0, 0}, {1, 0}, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On failure the output must stay untouched, so it is filled beforehand with a value that
        // can be recognised. A caller that ignores the result goes on with whatever its array held
        // before.
        const Vec2 marker{7, 7};
        std::array<Vec2, 4> points{marker, marker, marker, marker};
        EXPECT_FALSE(ArrowHeadPoints(c.base, c.dir, c.length, &points));
        for (const Vec2& p : points) EXPECT_EQ(p, marker);
    }
}

TEST(ArrowHead, ParametersTranslateAndClone) {
    CArrow arrow({0, 0}, {1, 0}, 3.0f, kRed);
    EXPECT_EQ(arrow.GetBase(), (Vec2{0, 0}));

    CDrawingObjectParams bag = Bag(OT_ARROW);
    bag.SetPoint(ParamId::arrowPosition, {2, 3});
    bag.SetVector(ParamId::arrowDir, {0, -1});
    // The length is given as an integer and read back as the float 6, so this parameter accepts
    // either kind of number.
    bag.Set(ParamId::arrowLength, CParamValue::Int(6));
    ASSERT_TRUE(arrow.ApplyParams(bag));
    EXPECT_EQ(arrow.GetBase(), (Vec2{2, 3}));
    EXPECT_EQ(arrow.GetDirection(), (Vec2{0, -1}));
    EXPECT_FLOAT_EQ(arrow.GetLength(), 6.0f);

    // The direction is taken from a vector only: a point gives no direction, and no head.
    CDrawingObjectParams wrongKind = Bag(OT_ARROW);
    wrongKind.SetPoint(ParamId::arrowDir, {1, 1});
    // The bag as a whole is accepted although the value has the wrong kind. The old direction (0,
    // -1) is not kept; it reads as zero, and the head cannot be built.
    ASSERT_TRUE(arrow.ApplyParams(wrongKind));
    EXPECT_EQ(arrow.GetDirection(), (Vec2{0, 0}));
    std::array<Vec2, 4> points;
    EXPECT_FALSE(ArrowHeadPoints(arrow.GetBase(), arrow.GetDirection(), arrow.GetLength(), &points));

    // Head geometry is not reported in the bag.
    const auto report = arrow.GetParams();
    EXPECT_FALSE(report->Has(ParamId::arrowPosition));
    EXPECT_FALSE(report->Has(ParamId::arrowDir));
    EXPECT_FALSE(report->Has(ParamId::arrowLength));

    // Restores a usable direction, which the clone check below relies on.
    arrow.SetParam(ParamId::arrowDir, CParamValue::Vector({1, 0}));
    arrow.Translate(1.0f, -1.0f);
    EXPECT_EQ(arrow.GetBase(), (Vec2{3, 2}));
    // The base went from (2, 3) to (3, 2), but the centre holds only the shift (1, -1). Setting
    // arrowPosition through the bag moved the base without moving the centre.
    EXPECT_EQ(arrow.GetCenter(), (Vec2{1, -1}));

    arrow.SetSelected(true);
    const DrawingObjectPtr copy = arrow.Clone();
    const auto* clone = dynamic_cast<const CArrow*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The head values are missing from the report, so a clone made from GetParams alone would lose
    // them; they have to be copied separately.
    EXPECT_EQ(clone->GetBase(), (Vec2{3, 2}));
    EXPECT_EQ(clone->GetDirection(), (Vec2{1, 0}));
    EXPECT_FLOAT_EQ(clone->GetLength(), 6.0f);
    EXPECT_FALSE(clone->IsSelected());
}
