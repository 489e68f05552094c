/*
 * Exercises the behaviour that drawing objects inherit, through a minimal subclass that draws
 * nothing and counts geometry updates. Box, rotation, colour and halo are backed by the object's
 * parameter bag, so the tests read results back through both the getters and Params(). Later tests
 * follow a bag of values into an object or on to its children, and check what passes between
 * parent, child and clone.
 */
#include <gtest/gtest.h>

#include "ObjectTestSupport.h"

#include "DrawingObject.h"

namespace {

// The smallest concrete object: the base's behaviour and nothing else; counts geometry updates.
class CProbe : public CDrawingObject {
public:
    explicit CProbe(int type = 64, RectF box = {}, Color4 color = {0.2f, 0.4f, 0.6f, 1.0f})
        : CDrawingObject(type, box, color) {}
    void Draw() override {}
    // The constructor carries over type, box and colour; CopyParamsFrom then brings the remaining
    // parameters, such as thickness and hatching. Children, parent and selection are not passed
    // on.
    DrawingObjectPtr Clone() const override {
        auto copy = std::make_shared<CProbe>(GetType(), GetBoundingBox(), GetDrawColor());
        copy->CopyParamsFrom(*this);
        return copy;
    }
    void UpdateGeometry() override { ++updates; }
    int updates = 0;
};


}  // namespace

TEST(DrawingObject, StartsWithTheCommonDefaults) {
    const CProbe o(64, RectF{1, 2, 5, 4});
    EXPECT_EQ(o.GetType(), 64);
    EXPECT_TRUE(o.IsSolid());
    EXPECT_EQ(o.GetThickness(), 1.5f);
    EXPECT_EQ(o.GetRotation(), 0.0f);
    EXPECT_FALSE(o.Params().GetBool(ParamId::drawStippled));
    EXPECT_TRUE(o.GetHaloFlag());
    EXPECT_EQ(o.Params().GetColor(ParamId::haloColor), (Color4{1, 1, 1, 1}));
    EXPECT_EQ(o.GetCenter(), (Vec2{3, 3}));
    EXPECT_EQ(o.Params().GetFloat(ParamId::width), 4.0f);
    EXPECT_EQ(o.Params().GetColor(ParamId::selectionColor), o.Params().GetColor(ParamId::color));
    EXPECT_FALSE(o.IsSelected());
    EXPECT_TRUE(o.GetChildren().empty());
    EXPECT_EQ(o.GetParent(), nullptr);
}

TEST(DrawingObject, BoxRotationAndColour) {
    CProbe o;
    o.SetBoundingBox(RectF{10, 10, 0, 0});
    // Width and height keep the sign of right minus left and bottom minus top, here 0 - 10, while
    // GetBoundingBox puts the edges back in ascending order.
    EXPECT_EQ(o.Params().GetFloat(ParamId::width), -10.0f);
    EXPECT_EQ(o.Params().GetFloat(ParamId::height), -10.0f);
    const RectF box = o.GetBoundingBox();
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.right, 10.0f);
    EXPECT_EQ(box.bottom, 10.0f);

    const struct {
        // Whole turns are removed, so 725 becomes 5, and negative angles are lifted by 360, so -90
        // becomes 270. The two ends differ: 360 becomes 0 but -360 becomes 360, so the stored
        // angle can be exactly 360.
        float in, out;
    } angles[] = {{725, 5}, {-90, 270}, {-360, 360}, {360, 0}, {45.5f, 45.5f}};
    for (const auto& a : angles) {
        o.SetRotation(a.in);
        EXPECT_FLOAT_EQ(o.GetRotation(), a.out) << a.in;
    }
    const int before = o.updates;
    o.SetRotation(10);
    o.Translate(1, -2);
    EXPECT_EQ(o.updates, before + 2);
    EXPECT_EQ(o.GetCenter(), (Vec2{6, 3}));

    o.SetColor({1.0f, 0.5f, 0.25f, 1.0f});
    EXPECT_EQ(o.GetPackedColor() & 0xFFu, 255u);
    // Red sits in the lowest byte, then green and blue. Channels are cut, not rounded: 0.5 * 255 =
    // 127.5 gives 127. Alpha is not packed and the top byte stays 0.
    EXPECT_EQ((o.GetPackedColor() >> 8) & 0xFFu, 127u);
    EXPECT_EQ((o.GetPackedColor() >> 16) & 0xFFu, 63u);
    EXPECT_EQ(o.GetPackedColor() >> 24, 0u);
    o.SetSelected(true);
    EXPECT_EQ(o.GetDrawColor(), (Color4{1.0f, 0.5f, 0.25f, 1.0f}));
}

TEST(DrawingObject, AppliesBagsMeantForIt) {
    CProbe o(64);
    CDrawingObjectParams bag;
    bag.SetFloat(ParamId::thickness, 4.0f);
    EXPECT_FALSE(o.ApplyParams(bag));  // no objectType: nothing changes
    EXPECT_EQ(o.GetThickness(), 1.5f);

    bag = Bag(64);
    bag.SetFloat(ParamId::thickness, 4.0f);
    bag.SetFloat(ParamId::rotAngle, -90.0f);
    bag.SetBool(ParamId::hatched, true);
    bag.SetColor(ParamId::color, {0, 1, 0, 1});
    bag.SetPoint(ParamId::center, {7, 8});
    bag.SetInt(ParamId::numSteps, 9);  // not taken by a plain object
    bag.SetColor(ParamId::selectionColor, {1, 0, 0, 1});  // not taken either
    EXPECT_TRUE(o.ApplyParams(bag));
    EXPECT_EQ(o.GetThickness(), 4.0f);
    EXPECT_EQ(o.GetRotation(), 270.0f);
    EXPECT_TRUE(o.Params().GetBool(ParamId::drawStippled));
    // The bag's hatched value is stored under drawStippled, and the id hatched itself is not kept.
    EXPECT_FALSE(o.Params().Has(ParamId::hatched));
    EXPECT_EQ(o.Params().GetColor(ParamId::selectionColor), (Color4{0, 1, 0, 1}));
    EXPECT_EQ(o.GetCenter(), (Vec2{7, 8}));
    EXPECT_FALSE(o.Params().Has(ParamId::numSteps));

    // A bag for another type goes to the children and reports false.
    auto child = std::make_shared<CProbe>(16384);
    ASSERT_TRUE(o.AddChild(child));
    bag = Bag(16384);
    bag.SetFloat(ParamId::thickness, 9.0f);
    // False reports only that the bag was not for this object; the child is changed all the same.
    EXPECT_FALSE(o.ApplyParams(bag));
    EXPECT_EQ(o.GetThickness(), 4.0f);
    EXPECT_EQ(child->GetThickness(), 9.0f);
    EXPECT_TRUE(o.ApplyParamsToChildren(bag));
    EXPECT_FALSE(CProbe().ApplyParamsToChildren(bag));  // no children
}

TEST(DrawingObject, ChildrenSelectionAndClones) {
    auto parent = std::make_shared<CProbe>();
    auto child = std::make_shared<CProbe>();
    EXPECT_TRUE(parent->AddChild(child));
    EXPECT_EQ(child->GetParent(), parent.get());
    EXPECT_FALSE(CProbe().AddChild(child));  // already has a parent
    EXPECT_FALSE(parent->AddChild(parent));
    parent->SetSelected(true);
    EXPECT_TRUE(child->IsSelected());

    // Reported bags are copies; clones copy parameters (hatching and halo included) but not
    // children, parent or selection.
    parent->Params().SetBool(ParamId::drawStippled, true);
    parent->SetHaloFlag(false);
    parent->SetThickness(3.0f);
    const auto bag = parent->GetParams();
    EXPECT_EQ(bag->GetFloat(ParamId::thickness), 3.0f);
    EXPECT_EQ(bag->GetTrajectoryParams(), nullptr);
    const auto copy = parent->Clone();
    EXPECT_TRUE(copy->GetChildren().empty());
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_FALSE(copy->IsSelected());
    for (const auto& [id, value] : parent->Params())
        EXPECT_TRUE(copy->Params().Find(static_cast<ParamId>(id)) && *copy->Params().Find(static_cast<ParamId>(id)) == value)
            << ParamName(static_cast<ParamId>(id)) << " (" << id << ")";

    // A child outliving its parent no longer points at it.
    parent.reset();
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST(DrawingObject, HatchAndDotPatterns) {
    // Row r starts at byte 4 * r, and the four bytes of each row tested here are equal.
    const std::uint8_t* p = HatchStipplePattern();
    const struct {
        int row;
        std::uint8_t byte;
    } rows[] = {{0, 0x01}, {1, 0x01}, {2, 0x02}, {3, 0x02}, {14, 0x80}, {15, 0x80}, {16, 0x01}, {31, 0x80}};
    for (const auto& r : rows)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(p[r.row * 4 + b], r.byte) << r.row;
    EXPECT_EQ(kDotStipplePattern, 0xAAAA);
}
