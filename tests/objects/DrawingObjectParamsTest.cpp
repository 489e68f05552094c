/*
 * Pins down the parameter storage that drawing objects rely on: how one tagged value converts to
 * each requested type, how it prints, and how a bag of values keyed by id stores, replaces, merges
 * and clears. The last test ties ids to names and value kinds, and object type codes to display
 * names. The larger checks run a table of cases through one loop, so a new case there needs just
 * another row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DrawingObjectParams.h"

TEST(ParamValue, ConvertsBetweenKinds) {
    const struct {
        // Each row gives one stored value and what it must read as. Fractions are cut towards
        // zero, so -2.75 reads as -2 and 0.35 as 0. The non-zero floats and doubles here read as
        // false, whereas non-zero integers read as true. For 1e300, beyond the range of both
        // targets, the float becomes infinite and the integer stops at INT32_MAX.
        const char* name;
        CParamValue value;
        float asFloat;
        int asInt;
        bool asBool;
    } cases[] = {
        {"int", CParamValue::Int(-7), -7.0f, -7, true},
        {"uint", CParamValue::UInt(49), 49.0f, 49, true},
        {"float", CParamValue::Float(-2.75f), -2.75f, -2, false},
        {"double", CParamValue::Double(0.35), 0.35f, 0, false},
        {"bool", CParamValue::Bool(true), 1.0f, 1, true},
        {"zero int", CParamValue::Int(0), 0.0f, 0, false},
        {"point", CParamValue::Point({3.0f, 4.0f}), 0.0f, 0, false},
        {"colour", CParamValue::Colour({1, 1, 1, 1}), 0.0f, 0, false},
        {"empty", CParamValue(), 0.0f, 0, false},
        {"huge double", CParamValue::Double(1e300), INFINITY, INT32_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.AsFloat(), c.asFloat);
        EXPECT_EQ(c.value.AsInt(), c.asInt);
        EXPECT_EQ(c.value.AsBool(), c.asBool);
    }
    // Colours and points come only from their own kind.
    EXPECT_EQ(CParamValue::Int(5).AsColor(), (Color4{0, 0, 0, 1}));
    EXPECT_EQ(CParamValue::Colour({0.1f, 0.2f, 0.3f, 0.4f}).AsColor(), (Color4{0.1f, 0.2f, 0.3f, 0.4f}));
    // Points and vectors both carry a Vec2, yet neither may be read as the other; the mismatch
    // yields (0, 0).
    EXPECT_EQ(CParamValue::Vector({1, 2}).AsPoint(), (Vec2{0, 0}));
    EXPECT_EQ(CParamValue::Point({1, 2}).AsVector(), (Vec2{0, 0}));
    EXPECT_EQ(CParamValue::Vector({1, 2}).AsVector(), (Vec2{1, 2}));
}

TEST(ParamValue, TextForms) {
    const struct {
        // A colour channel is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and prints as
        // 7f. Alpha is left out of the text. Points and vectors end in a blank, which the
        // comparison includes.
        CParamValue value;
        const char* text;
    } cases[] = {
        {CParamValue::Int(-12), "-12"},
        {CParamValue::UInt(51), "51"},
        {CParamValue::Float(1.5f), "1.500000"},
        {CParamValue::Double(0.25), "0.250000"},
        {CParamValue::Bool(true), "1"},
        {CParamValue::Bool(false), "0"},
        {CParamValue::Point({1.0f, 2.0f}), "1.000000,2.000000 "},
        {CParamValue::Vector({-0.5f, 0.0f}), "-0.500000,0.000000 "},
        {CParamValue::Colour({1.0f, 0.5f, 0.0f, 1.0f}), "#ff7f00"},
        {CParamValue::Colour({0.0f, 0.0f, 0.0f, 0.3f}), "#000000"},
        {CParamValue(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.Text(), c.text);
}

TEST(DrawingObjectParams, StoresReadsAndCopies) {
    CDrawingObjectParams bag;
    // Absent ids read as the fixed defaults.
    EXPECT_EQ(bag.GetInt(ParamId::numSteps), 0);
    EXPECT_EQ(bag.GetFloat(ParamId::thickness), 0.0f);
    EXPECT_FALSE(bag.GetBool(ParamId::IsSolid));
    EXPECT_EQ(bag.GetColor(ParamId::color), (Color4{0, 0, 0, 1}));
    EXPECT_EQ(bag.GetPoint(ParamId::center), (Vec2{0, 0}));
    EXPECT_EQ(bag.Find(ParamId::center), nullptr);

    bag.SetInt(ParamId::numSteps, 3);
    bag.SetInt(ParamId::numSteps, 4);  // replaces
    bag.SetFloat(ParamId::stepLen, 0.5f);
    EXPECT_EQ(bag.Size(), 2u);
    ASSERT_NE(bag.Find(ParamId::numSteps), nullptr);
    EXPECT_EQ(bag.Find(ParamId::numSteps)->Kind(), VK_INT);
    EXPECT_EQ(bag.GetInt(ParamId::numSteps), 4);

    CDrawingObjectParams other;
    other.SetFloat(ParamId::stepLen, 0.1f);
    other.SetBool(ParamId::showArrows, true);
    bag.CopyFrom(other);
    // The copy merges instead of replacing the whole bag: stepLen is overwritten with 0.1,
    // showArrows is added and numSteps stays, which makes three entries.
    EXPECT_EQ(bag.Size(), 3u);
    EXPECT_EQ(bag.GetFloat(ParamId::stepLen), 0.1f);

    auto trajectory = std::make_shared<CDrawingObjectParams>();
    bag.SetTrajectoryParams(trajectory);
    EXPECT_EQ(bag.GetTrajectoryParams(), trajectory);
    bag.Clear();
    EXPECT_EQ(bag.Size(), 0u);
}

TEST(ParamTables, NamesKindsAndTypeCodes) {
    const struct {
        ParamId id;
        const char* name;
        EValueKind kind;
    } cases[] = {
        {ParamId::objectType, "objectType", VK_INT},  {ParamId::IsSolid, "IsSolid", VK_BOOL},
        {ParamId::rotAngle, "rotAngle", VK_FLOAT},    {ParamId::r1, "r1", VK_FLOAT},
        {ParamId::selectionColor, "", VK_COLOR},      {ParamId::haloFlag, "", VK_BOOL},
        {ParamId::arrowPosition, "", VK_POINT},       {ParamId::arrowDir, "arrowDir", VK_VECTOR},
        {ParamId::lineStart, "", VK_POINT},           {ParamId::speedLineStyle, "speedLineStyle", VK_UINT},
        {ParamId::transparentSteps, "transparentSteps", VK_INT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParamName(c.id), c.name);
        EXPECT_EQ(ParamKind(c.id), c.kind) << c.name;
    }
    // Every name maps back to its id; names are unique.
    for (int i = 0; i < kParamIdCount; ++i) {
        const std::string& name = ParamName(static_cast<ParamId>(i));
        // Several ids have an empty name and cannot be looked up by it. For the others the round
        // trip also proves uniqueness, since a name shared by two ids could lead back to only one
        // of them.
        if (name.empty()) continue;
        ParamId back{};
        ASSERT_TRUE(ParamIdFromName(name, &back)) << name;
        EXPECT_EQ(static_cast<int>(back), i) << name;
    }
    ParamId unused{};
    EXPECT_FALSE(ParamIdFromName("isSolid", &unused));
    EXPECT_EQ(ParamName(static_cast<ParamId>(77)), "");

    const struct {
        int code;
        const char* name;
    } types[] = {{0, "Unknown"}, {1, "Characteristic curve"}, {2, "Vortex"},     {5, "Stream line"},
                 {9, "Streak line"}, {17, "Path line"},       {33, "Time line"}, {64, "Rectangle"},
                 {128, "Triangle"},  {256, "Ellipse"},        {512, "Line"},     {1024, "Point"},
                 {2048, "B-Spline"}, {4096, "Arrow"},         {8192, "Poly line"}, {16384, "Speed line"},
                 {3, "Unknown"}};
    for (const auto& t : types) EXPECT_EQ(ObjectTypeName(t.code), t.name) << t.code;
    // Each of these codes is 1 plus one larger power of two, for example 5 = 4 + 1.
    for (int code : {5, 9, 17, 33}) EXPECT_TRUE(IsCharacteristicCurve(code));
    for (int code : {2, 64, 16384}) EXPECT_FALSE(IsCharacteristicCurve(code));
}
