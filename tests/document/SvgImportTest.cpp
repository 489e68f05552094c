/*
 * Checks that SVG text becomes the right drawing objects in a document: first the small parsers
 * for numbers, colours, points, styles and rotations, then whole imports. Element text is wrapped
 * by Svg(), goes through Import() or ImportOne() into the fixture's document, and the results are
 * read back from its object list, parameters, points, boxes and parent links. A test that looks at
 * the frame must install a field with OpenField() first, because the saved timestep acts on that
 * field. Later tests feed the writer's output back into the import, check that runaway counts are
 * clamped with a warning, and run imports of special files in child processes.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Ellipsoid.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "SpeedLine.h"
#include "StreakLine.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "Triangle.h"
#include "ValueLimits.h"
#include "VortexObj.h"

namespace {

// An absolute tolerance, which suits coordinates of a few units and colour channels between 0 and
// 1. It does not scale with the value: near 100, neighbouring floats are already about 7.6e-6
// apart, so there it comes close to demanding equality, and above 128 it does.
constexpr float kTol = 1e-5f;
const Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Color4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};

// One step of an 8-bit channel is 1/255, about 0.0039, which is far above the tolerance, so a
// colour that is off by a single hex digit value fails. The four checks are EXPECTs, so one wrong
// colour reports its wrong channels together.
void ExpectColor(const Color4& actual, const Color4& expected) {
    EXPECT_NEAR(actual.r, expected.r, kTol);
    EXPECT_NEAR(actual.g, expected.g, kTol);
    EXPECT_NEAR(actual.b, expected.b, kTol);
    EXPECT_NEAR(actual.a, expected.a, kTol);
}

void ExpectPoint(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, kTol);
    EXPECT_NEAR(actual.y, expected.y, kTol);
}

// The size is asserted because the loop indexes both vectors up to the actual size. In a helper
// such as this one ASSERT leaves the helper alone: the calling test records the failure and runs
// on, so code after the call must not rely on the points being there.
void ExpectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        ExpectPoint(actual[i], expected[i]);
    }
}

// The smaller y is in top and the larger in bottom, as in the domain coordinates of the file: a
// rectangle at y 0.25 with height 1 is expected as top 0.25 and bottom 1.25.
void ExpectBox(const RectF& box, const RectF& expected) {
    EXPECT_NEAR(box.left, expected.left, kTol);
    EXPECT_NEAR(box.top, expected.top, kTol);
    EXPECT_NEAR(box.right, expected.right, kTol);
    EXPECT_NEAR(box.bottom, expected.bottom, kTol);
}

// A file of our format around `body`: the header, the flipped group, then the body.
std::string Svg(const std::string& body) {
    // The body lands directly inside the first group under svg, which is the element the import
    // walks, so a timestep in the body counts as one of the top level. The text is pasted in
    // unescaped and must be markup itself.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<svg\nxmlns=\"http://www.w3.org/2000/svg\"\nwidth=\"4px\"\nheight=\"3px\"\nversion=\"1.1\"\n"
           "viewBox=\"0.000000 -2.000000 3.000000 2.000000\">\n"
           "<g transform=\"scale(1,-1)\">\n" +
           body + "\n</g>\n\n</svg>";
}

// The grid has 4 x 3 nodes over a domain of 3 x 2, and the vector at node (i, j) is (i, j). The
// frame index is ignored, so the frames hold the same values and differ by their number alone,
// which is what the timestep tests look at.
std::unique_ptr<CAmiraVectorField2D> Field(int frames) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, 4, 3, frames, DomainRect{0, 0, 3, 2}, 1.0f, [](int i, int j, int) {
        return Vec2{static_cast<float>(i), static_cast<float>(j)};
    });
    return field;
}

// Records the frame changes and whether the import was under way when each came.
class CFrameView : public IDocumentView {
public:
    // Keeps a reference, so the document must outlive the view. The document is given a pointer to
    // the view in turn, and a test whose view dies first has to take it out again with
    // SetView(nullptr).
    explicit CFrameView(const CKelvaneDoc& doc) : doc_(doc) {}
    void OnNewIllustration() override {}
    void OnFieldReset() override {}
    // One entry per notice, so the length of the vector tells how many frame changes came and the
    // values tell whether they came during a load.
    void OnFrameChanged() override { loadingAtFrameChange.push_back(doc_.IsSvgLoading()); }
    void OnSvgLoaded() override {}
    void OnObjectsChanged(const ObjectList&) override {}
    std::vector<bool> loadingAtFrameChange;

private:
    const CKelvaneDoc& doc_;
};

// GoogleTest builds a new fixture for each test, so a test starts with an empty document and no
// field. Within one test the document is kept from import to import, and loops over cases have to
// clear the objects or reopen the field themselves.
class SvgImportTest : public ::testing::Test {
protected:
    // Clearing the error first makes a message found afterwards belong to this call. The loading
    // flag is checked for accepted and refused text alike, since a flag left on would make the
    // document look as if it were still importing. The objects already in the document are not
    // cleared here.
    bool Import(const std::string& text, float scale = 1.0f) {
        error.clear();
        const bool ok = ImportSvgText(text, doc, scale, &error);
        EXPECT_FALSE(doc.IsSvgLoading());
        return ok;
    }
    // The one object of a file with one object element.
    template <class T>
    std::shared_ptr<T> ImportOne(const std::string& element, float scale = 1.0f) {
        // The import appends, so without this the count check below would see the objects of an
        // earlier call and index 0 would be the wrong one.
        doc.Objects().clear();
        EXPECT_TRUE(Import(Svg(element), scale)) << error;
        if (doc.Objects().size() != 1) {
            ADD_FAILURE() << doc.Objects().size() << " objects";
            return nullptr;
        }
        // The cast accepts classes derived from T as well, so ImportOne<CStreamLine> also takes
        // path, streak and time lines, and ImportOne<CDrawingObject> takes whatever was built. A
        // wrong class gives null after a recorded failure, which is why callers assert the pointer
        // before using it.
        auto object = std::dynamic_pointer_cast<T>(doc.Objects()[0]);
        EXPECT_NE(object, nullptr) << "the object is of another class";
        return object;
    }
    // A new field replaces the old one, so a loop can call this per case to get a known start. The
    // frame is set on the field itself instead of through the document's SetFrame, which would
    // also tell the view.
    void OpenField(int frames, unsigned frame) {
        doc.SetField(Field(frames));
        doc.GetField()->SetCurrentFrame(frame);
    }
    // Needs a field: the pointer is dereferenced unchecked, so a test has to call OpenField or
    // SetField before it.
    unsigned Frame() const { return doc.GetField()->GetCurrentFrame(); }

    CKelvaneDoc doc;
    std::string error;
};

// ---------------------------------------------------------------------------------------------
// Reading numbers, colours, points, styles and rotations

TEST(SvgNumbers, IntegersAreTheLeadingDecimalClampedTo32Bits) {
    // Reading stops at the first character that cannot continue a decimal integer, so 1.9 gives 1
    // and 2e9 gives 2, not two thousand million. Text without leading digits gives 0. Twenty nines
    // do not wrap round but stop at the end of the 32-bit range, while 2000000000 is still below
    // 2147483647 and is kept.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+3", 3},
        {"1.9", 1},
        {"2e9", 2},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2000000000", 2000000000},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSvgInt(c.text), c.value) << '"' << c.text << '"';
}

// The limit applies to the finished value, not to the digits or the exponent alone: 0.0001e50 is
// 1e46, above the largest float, and becomes FLT_MAX, while 100000e-60 is 1e-55, below the
// smallest float, and becomes 0. An exponent without digits is dropped, so 1e is 1. The words nan
// and inf and the hexadecimal form 0x10 are not taken as such and give 0, which keeps non-finite
// values out of the geometry.
TEST(SvgNumbers, FloatsAreTheLeadingDecimalAndAlwaysFinite) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.500000", 0.5f},   {" -1.25e2abc", -125.0f},
        {".5", 0.5f},         {"5.", 5.0f},
        {"+2", 2.0f},         {"1e", 1.0f},
        {"-.25,3", -0.25f},   {"", 0.0f},
        {"-", 0.0f},          {".", 0.0f},
        {"nan", 0.0f},        {"inf", 0.0f},
        {"-infinity", 0.0f},  {"0x10", 0.0f},
        {"1e999", FLT_MAX},   {"-1e999", -FLT_MAX},
        {"1e-999", 0.0f},     {"0.0001e50", FLT_MAX},
        {"100000e-60", 0.0f},
    };
    // Exact comparison is possible because the expected values are representable as floats:
    // halves, quarters, whole numbers and the two limits.
    for (const auto& c : cases) EXPECT_EQ(ParseSvgFloat(c.text), c.value) << '"' << c.text << '"';
}

// Ids link children to parents, so an overlong one must give the same number wherever it is
// written. 123456789ABCDEF0123 has 19 digits, or 76 bits, and saturates at all ones instead of
// losing its upper digits. Leading zeros, leading blanks and a 0x prefix make no difference.
TEST(SvgNumbers, HexadecimalIdsSaturateAt64Bits) {
    const struct {
        const char* text;
        std::uint64_t value;
    } cases[] = {
        {"00000000000ABCDEF", 0xABCDEF},
        {"7FF6A1B2C3D4E5F6", 0x7FF6A1B2C3D4E5F6},
        {"0x1f", 0x1F},
        {" 10 ", 0x10},
        {"zz", 0},
        {"", 0},
        {"FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"123456789ABCDEF0123", UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSvgHex(c.text), c.value) << '"' << c.text << '"';
}

// Text before the hash is passed over, and without a hash the number starts at the beginning, so
// 0000ff is blue. The lower 24 bits hold red, green and blue: ab00ff00 loses its ab and stays
// green. The alpha is 1 throughout the table, for unreadable colours too.
TEST(SvgNumbers, ColoursAreTheHexNumberAfterTheHash) {
    const struct {
        const char* text;
        Color4 color;
    } cases[] = {
        {"#00ff00", kGreen},
        {"#ff0000", {1.0f, 0.0f, 0.0f, 1.0f}},
        {"#7f0000", {127.0f / 255.0f, 0.0f, 0.0f, 1.0f}},
        {"0000ff", {0.0f, 0.0f, 1.0f, 1.0f}},
        {"x#102030", {16.0f / 255.0f, 32.0f / 255.0f, 48.0f / 255.0f, 1.0f}},
        // Bits above 23 are not a channel.
        {"#ab00ff00", kGreen},
        // No hexadecimal digits: black.
        {"#zzz", kBlack},
        {"none", kBlack},
        {"", kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectColor(ParseSvgColor(c.text), c.color);
    }
}

TEST(SvgNumbers, PointsAndPointLists) {
    ExpectPoint(ParseSvgPoint("1.5,-2.000000 "), {1.5f, -2.0f});
    ExpectPoint(ParseSvgPoint("3"), {3.0f, 0.0f});
    ExpectPoint(ParseSvgPoint("3,"), {3.0f, 0.0f});
    ExpectPoint(ParseSvgPoint(""), {0.0f, 0.0f});

    // The second argument is a hint for the size, not a limit: with 0 the next call still returns
    // four points. Its text splits at blanks, tabs and line breaks into seven tokens. The first
    // three lack text on one side of the comma and are dropped, 1,2,3 gives (1, 2), and a,b has
    // something on both sides, so it stays as (0, 0).
    ExpectPoints(ParseSvgPointList("0.000000,1.000000 2.500000,-3.000000 ", 2),
                 {{0.0f, 1.0f}, {2.5f, -3.0f}});
    // Tokens without a number on both sides of the comma are skipped; the first comma splits.
    ExpectPoints(ParseSvgPointList("  1, ,2 , 5,6\t7,8\n1,2,3 a,b", 0),
                 {{5.0f, 6.0f}, {7.0f, 8.0f}, {1.0f, 2.0f}, {0.0f, 0.0f}});
    // A large hint creates no points, and numbers without commas are not paired up.
    EXPECT_TRUE(ParseSvgPointList("", 100).empty());
    EXPECT_TRUE(ParseSvgPointList("1 2 3", 100).empty());
    // A count from the file never reserves more than the text can hold.
    EXPECT_LE(ParseSvgPointList("1,2", 2000000000).capacity(), 16u);
}

TEST(SvgNumbers, ShapeStyles) {
    // A missing stroke width gives 1, but one that is present and unreadable gives 0. The value
    // none leaves the colour as it is: a solid shape with stroke:none keeps its red fill, and
    // fill:none followed by a stroke takes the stroke's colour. In the fourth style the blank in
    // "fill " and the blank before the first stroke-width make both names unknown, so only the
    // last entry counts.
    const struct {
        const char* style;
        Color4 color;
        float thickness;
    } cases[] = {
        {"fill:none;stroke:#00ff00;stroke-width:0.5", kGreen, 0.5f},
        {"fill:#ff0000;stroke:none", {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
        // The later colour wins.
        {"fill:#ff0000;stroke:#0000ff", {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f},
        // Names are not trimmed; the value is read as a number, which may start with blanks.
        {"fill :#ff0000; stroke-width:3;stroke-width: 2", kBlack, 2.0f},
        {"stroke-width:x;opacity:0.5;junk", kBlack, 0.0f},
        {"", kBlack, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const SvgShapeStyle style = ParseSvgStyle(c.style);
        ExpectColor(style.color, c.color);
        EXPECT_FLOAT_EQ(style.thickness, c.thickness);
    }
}

TEST(SvgNumbers, Rotations) {
    // The angle is the number after the first opening parenthesis, whichever function that belongs
    // to, so scale(2) in front of a rotation gives 2. Text without a parenthesis gives 0. The
    // centre that follows the angle is not part of the result.
    const struct {
        const char* transform;
        float degrees;
    } cases[] = {
        {"rotate(30.500000,1.000000,2.000000)", 30.5f},
        {"rotate(45)", 45.0f},
        {"scale(2) rotate(10,0,0)", 2.0f},
        {"rotate", 0.0f},
        {"", 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ParseSvgRotation(c.transform), c.degrees) << c.transform;
}

// ---------------------------------------------------------------------------------------------
// Builders

TEST_F(SvgImportTest, StreamLineTakesItsAttributes) {
    // The values differ from the defaults that bare lines get, such as 4 droplets against 1 and an
    // alpha of 0.25 against 1, so an attribute that is not read shows up. The scale of 2 is there
    // for the thickness, which has to come out as 3 and not as 6.
    auto line = ImportOne<CStreamLine>(
        "<polyline\nstyle=\"fill:none;stroke:#ff0000;stroke-width:2.000000\"\nobjectType=\"5\"\n"
        "color=\"#ff0000\"\nthickness=\"3.000000\"\nalpha=\"0.250000\"\nhaloColor=\"#00ff00\"\n"
        "arrowColor=\"#0000ff\"\norigin=\"1.000000,0.500000 \"\nnumSteps=\"40\"\nstepLen=\"0.200000\"\n"
        "showArrows=\"1\"\ndrawAsDroplet=\"1\"\nnumArrows=\"7\"\narrowLen=\"0.300000\"\nsmoothness=\"2\"\n"
        "numDroplets=\"4\"\nid=\"00000000000000A1\"\npoints=\"1.000000,0.500000 2.000000,1.500000 "
        "1.500000,1.000000 \"\n/>",
        2.0f);
    ASSERT_NE(line, nullptr);
    const CDrawingObjectParams& p = line->Params();
    EXPECT_EQ(line->GetType(), OT_STREAM_LINE);
    ExpectColor(line->GetDrawColor(), {1.0f, 0.0f, 0.0f, 1.0f});
    // A line's thickness is pixels in the file and is not scaled.
    EXPECT_FLOAT_EQ(line->GetThickness(), 3.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alpha), 0.25f);
    ExpectColor(p.GetColor(ParamId::haloColor), kGreen);
    ExpectColor(p.GetColor(ParamId::arrowColor), {0.0f, 0.0f, 1.0f, 1.0f});
    ExpectPoint(line->GetOrigin(), {1.0f, 0.5f});
    EXPECT_EQ(p.GetInt(ParamId::numSteps), 40);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::stepLen), 0.2f);
    EXPECT_TRUE(p.GetBool(ParamId::showArrows));
    EXPECT_TRUE(p.GetBool(ParamId::drawAsDroplet));
    EXPECT_EQ(p.GetInt(ParamId::numArrows), 7);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::arrowLen), 0.3f);
    EXPECT_EQ(p.GetInt(ParamId::smoothness), 2);
    EXPECT_EQ(p.GetInt(ParamId::numDroplets), 4);
    ExpectPoints(line->Points(), {{1.0f, 0.5f}, {2.0f, 1.5f}, {1.5f, 1.0f}});
    // The file states no box, so it is the extent of the points: x runs from 1 to 2 and y from 0.5
    // to 1.5, although the last point read is neither corner.
    ExpectBox(line->GetBoundingBox(), {1.0f, 0.5f, 2.0f, 1.5f});
    // The points stand as read, but the view recomputes a stream line.
    EXPECT_TRUE(line->NeedsRecompute());
}

TEST_F(SvgImportTest, AStreamLinePinnedToItsStartFrameKeepsThePointsRead) {
    const struct {
        const char* what;
        std::string attributes;
        bool hasStartFrame;
        int startFrame;
        bool pinned;
    } cases[] = {
        {"pinned", "startFrame=\"4\" useFixedStartFrame=\"1\" ", true, 4, true},
        {"following the frame, as the tool makes it", "useFixedStartFrame=\"0\" ", false, 0, false},
        {"a start frame without the flag", "startFrame=\"2\" ", true, 2, false},
    };
    // The points are the same in the three cases, so what NeedsRecompute answers rests on
    // useFixedStartFrame: a start frame of 2 without the flag still asks for a new trace, and
    // would lose the points read once the view recomputes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = ImportOne<CStreamLine>("<polyline objectType=\"5\" numSteps=\"3\" " + c.attributes +
                                           "points=\"0.5,0.5 1,1 2,0.25 \"/>");
        ASSERT_NE(line, nullptr);
        const CDrawingObjectParams& p = line->Params();
        // Only what the file states, so that the line writes the same parameters again.
        EXPECT_EQ(p.Has(ParamId::startFrame), c.hasStartFrame);
        EXPECT_EQ(p.GetInt(ParamId::startFrame), c.startFrame);
        EXPECT_EQ(p.GetBool(ParamId::useFixedStartFrame), c.pinned);
        ExpectPoints(line->Points(), {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.25f}});
        // Traced once in its start frame: the view leaves a pinned line as read until something marks it.
        EXPECT_EQ(line->NeedsRecompute(), !c.pinned);
    }
}

TEST_F(SvgImportTest, LinesWithoutAttributesTakeTheTableDefaults) {
    for (int type : {OT_STREAM_LINE, OT_PATH_LINE, OT_STREAK_LINE, OT_TIME_LINE}) {
        SCOPED_TRACE(ObjectTypeName(type));
        // The three other line classes pass the cast to CStreamLine, so one loop can check the
        // parameters they share. GetType below tells them apart.
        auto line = ImportOne<CStreamLine>("<polyline objectType=\"" + std::to_string(type) + "\"/>");
        ASSERT_NE(line, nullptr);
        const CDrawingObjectParams& p = line->Params();
        EXPECT_EQ(line->GetType(), type);
        ExpectColor(line->GetDrawColor(), kBlack);
        EXPECT_FLOAT_EQ(line->GetThickness(), 1.0f);
        EXPECT_FLOAT_EQ(line->GetRotation(), 0.0f);
        EXPECT_FALSE(line->IsSolid());
        EXPECT_FALSE(p.GetBool(ParamId::drawStippled));
        EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alpha), 1.0f);
        ExpectColor(p.GetColor(ParamId::haloColor), kWhite);
        ExpectColor(p.GetColor(ParamId::arrowColor), kWhite);
        ExpectPoint(line->GetOrigin(), {0.0f, 0.0f});
        EXPECT_FLOAT_EQ(p.GetFloat(ParamId::stepLen), 0.0f);
        EXPECT_FALSE(p.GetBool(ParamId::showArrows));
        EXPECT_FALSE(p.GetBool(ParamId::drawAsDroplet));
        EXPECT_EQ(p.GetInt(ParamId::numArrows), 0);
        EXPECT_FLOAT_EQ(p.GetFloat(ParamId::arrowLen), 0.0f);
        EXPECT_EQ(p.GetInt(ParamId::smoothness), 0);
        EXPECT_EQ(p.GetInt(ParamId::numDroplets), 1);
        EXPECT_TRUE(line->Points().empty());
        // A stream line carries a start frame when its file states one, which the test for pinned
        // lines covers, so these two are read here for the other three types.
        if (type != OT_STREAM_LINE) {
            EXPECT_EQ(p.GetInt(ParamId::startFrame), 0);
            EXPECT_FALSE(p.GetBool(ParamId::useFixedStartFrame));
        }
    }
}

TEST_F(SvgImportTest, PathStreakAndTimeLinesTakeTheirOwnAttributes) {
    const std::string common =
        "startFrame=\"3\" useFixedStartFrame=\"1\" numSteps=\"5\" color=\"#0000ff\" "
        "points=\"0.5,0.5 1,1 2,0.25 \"";
    auto path = ImportOne<CPathLine>("<polyline objectType=\"17\" " + common + "/>");
    ASSERT_NE(path, nullptr);
    // The cast inside ImportOne would let a derived class through as well, so this shows that type
    // 17 gives a path line and not a streak line.
    EXPECT_EQ(dynamic_cast<CStreakLine*>(path.get()), nullptr);
    EXPECT_EQ(path->GetStartFrame(), 3);
    EXPECT_TRUE(path->UsesFixedStartFrame());
    ExpectPoints(path->Points(), {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.25f}});
    // Unlike a pinned stream line, a path line asks to be recomputed even though the file sets
    // useFixedStartFrame to 1.
    EXPECT_TRUE(path->NeedsRecompute());

    auto streak = ImportOne<CStreakLine>("<polyline objectType=\"9\" asParticles=\"1\" " + common + "/>");
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->GetStartFrame(), 3);
    EXPECT_TRUE(streak->Params().GetBool(ParamId::asParticles));
    ExpectPoints(streak->Points(), {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.25f}});
    ExpectBox(streak->GetBoundingBox(), {0.5f, 0.25f, 2.0f, 1.0f});
    // A streak line keeps the points read until something marks it.
    EXPECT_FALSE(streak->NeedsRecompute());
    EXPECT_FALSE(
        ImportOne<CStreakLine>("<polyline objectType=\"9\"/>")->Params().GetBool(ParamId::asParticles));

    auto time = ImportOne<CTimeLine>(
        "<polyline objectType=\"33\" origin=\"0,0 \" ptEnd=\"1,0.5 \" numSamples=\"4\" "
        "showSeedline=\"1\" showTrajectory=\"1\" " +
        common + "/>");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->Params().GetInt(ParamId::startFrame), 3);
    EXPECT_TRUE(time->Params().GetBool(ParamId::useFixedStartFrame));
    ExpectPoint(time->GetEnd(), {1.0f, 0.5f});
    // The file asks for 4 samples but holds 3 points. Seed points left in place beside or instead
    // of the file's points would fail the comparison below.
    EXPECT_EQ(time->GetNumSamples(), 4);
    EXPECT_TRUE(time->Params().GetBool(ParamId::showSeedline));
    EXPECT_TRUE(time->Params().GetBool(ParamId::showTrajectory));
    // The file's points replace the seed points the bag built.
    ExpectPoints(time->Points(), {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.25f}});

    auto bare = ImportOne<CTimeLine>("<polyline objectType=\"33\"/>");
    ASSERT_NE(bare, nullptr);
    ExpectPoint(bare->GetEnd(), {0.0f, 0.0f});
    EXPECT_EQ(bare->GetNumSamples(), 0);
    EXPECT_FALSE(bare->Params().GetBool(ParamId::showSeedline));
    EXPECT_FALSE(bare->Params().GetBool(ParamId::showTrajectory));
}

TEST_F(SvgImportTest, HugeCountsInAFileAllocateOnlyWhatTheTextHolds) {
    // The number of steps and the number of points are independent in a file. The steps are
    // clamped and kept as a parameter, while the room for points must follow the text: two points
    // may take room for 16 at the most, not for a million.
    auto line =
        ImportOne<CStreamLine>("<polyline objectType=\"5\" numSteps=\"2000000000\" points=\"1,2 3,4 \"/>");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Params().GetInt(ParamId::numSteps), kMaxLineSteps);
    ExpectPoints(line->Points(), {{1.0f, 2.0f}, {3.0f, 4.0f}});
    EXPECT_LE(line->Points().capacity(), 16u);

    // A time line builds its seed points from numSamples at once; the import bounds the count.
    auto time =
        ImportOne<CTimeLine>("<polyline objectType=\"33\" numSamples=\"2000000000\" points=\"1,2 \"/>");
    ASSERT_NE(time, nullptr);
    // 2 to the power of 20 is 1048576, the same bound that the warning for time line samples
    // quotes further down.
    EXPECT_EQ(time->GetNumSamples(), 1 << 20);
    ExpectPoints(time->Points(), {{1.0f, 2.0f}});
}

TEST_F(SvgImportTest, VortexTakesItsBagAndIsNeverSolidOrHatched) {
    // The scale of 4 and the stroke width of 1.5 in the style are both distractions for the
    // thickness, which comes from its own attribute and stays 2.5. The points 9,9 and 8,8 lie far
    // from the centre and must not move it.
    auto vortex = ImportOne<CVortexObj>(
        "<polyline style=\"fill:none;stroke:#ff0000;stroke-width:1.5\" objectType=\"2\" color=\"#ff0000\" "
        "haloColor=\"#00ff00\" arrowColor=\"#0000ff\" thickness=\"2.5\" center=\"1.5,1 \" r1=\"0.5\" "
        "r2=\"0.25\" "
        "arrowLen=\"0.1\" rotAngle=\"30\" vortexThreshold=\"0.2\" numRevolutions=\"1.5\" "
        "autoAdjustSize=\"1\" "
        "showTrajectory=\"1\" trajectoryTransparent=\"1\" smoothness=\"3\" trajectorySteps=\"10\" "
        "numArrows=\"2\" "
        "appearance=\"1\" vortexStyle=\"2\" rotationDir=\"1\" IsSolid=\"1\" hatched=\"1\" id=\"B0\" "
        "points=\"9,9 8,8 \"/>",
        4.0f);
    ASSERT_NE(vortex, nullptr);
    const CDrawingObjectParams& p = vortex->Params();
    EXPECT_EQ(vortex->GetType(), OT_VORTEX);
    ExpectColor(vortex->GetDrawColor(), {1.0f, 0.0f, 0.0f, 1.0f});
    ExpectColor(p.GetColor(ParamId::haloColor), kGreen);
    ExpectColor(p.GetColor(ParamId::arrowColor), {0.0f, 0.0f, 1.0f, 1.0f});
    // Not a plain shape: its thickness is not scaled.
    EXPECT_FLOAT_EQ(vortex->GetThickness(), 2.5f);
    ExpectPoint(vortex->GetCenter(), {1.5f, 1.0f});
    // The radii become full extents: r1 0.5 gives a width of 1 and r2 0.25 a height of 0.5.
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::width), 1.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::height), 0.5f);
    EXPECT_FLOAT_EQ(vortex->GetRotation(), 30.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::arrowLen), 0.1f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::vortexThreshold), 0.2f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::numRevolutions), 1.5f);
    EXPECT_TRUE(p.GetBool(ParamId::autoAdjustSize));
    EXPECT_TRUE(p.GetBool(ParamId::showTrajectory));
    EXPECT_EQ(p.GetInt(ParamId::smoothness), 3);
    EXPECT_EQ(p.GetInt(ParamId::trajectorySteps), 10);
    EXPECT_EQ(p.GetInt(ParamId::numArrows), 2);
    EXPECT_EQ(p.GetInt(ParamId::appearance), 1);
    EXPECT_EQ(p.GetInt(ParamId::vortexStyle), 2);
    EXPECT_EQ(p.GetInt(ParamId::rotationDir), 1);
    // The file says 1 for both IsSolid and hatched. The builder has to override them, since
    // copying the flags as it does for a rectangle would make these two checks fail.
    EXPECT_FALSE(vortex->IsSolid());
    EXPECT_FALSE(p.GetBool(ParamId::drawStippled));
    EXPECT_TRUE(vortex->NeedsRebuild());

    auto bare = ImportOne<CVortexObj>("<polyline objectType=\"2\"/>");
    ASSERT_NE(bare, nullptr);
    ExpectColor(bare->GetDrawColor(), kBlack);
    // A vortex has defaults of its own: halo and arrows are black where a line has white, and the
    // thickness is 0 where a line has 1. Sharing the lines' defaults would change how a bare
    // vortex loads.
    ExpectColor(bare->Params().GetColor(ParamId::haloColor), kBlack);
    ExpectColor(bare->Params().GetColor(ParamId::arrowColor), kBlack);
    EXPECT_FLOAT_EQ(bare->GetThickness(), 0.0f);
    EXPECT_FLOAT_EQ(bare->Params().GetFloat(ParamId::width), 0.0f);
    EXPECT_EQ(bare->Params().GetInt(ParamId::numArrows), 0);
    EXPECT_FALSE(bare->Params().GetBool(ParamId::autoAdjustSize));
}

TEST_F(SvgImportTest, RectangleFromGeometryStyleAndFlags) {
    auto rect = ImportOne<CRectangle>(
        "<rect\n\t\t\t\t  objectType=\"64\"\n\t\t\t\t  "
        "style=\"fill:none;stroke:#00ff00;stroke-width:0.500000\"\n"
        "\t\t\t\t  x=\"0.500000\"\n\t\t\t\t  y=\"0.250000\"\n\t\t\t\t  width=\"2.000000\"\n\t\t\t\t  "
        "height=\"1.000000\"\n"
        "\t\t\t\t  transform=\"rotate(15.000000,1.500000,0.750000)\"\n\t\t\t\t  hatched=\"1\"\n\t\t\t\t  "
        "IsSolid=\"1\"\n"
        "\t\t\t\t  id=\"0000000000000001\"\n\t\t\t\t  />");
    ASSERT_NE(rect, nullptr);
    // Position and size become edges: 0.5 + 2 is 2.5 and 0.25 + 1 is 1.25. The box is stored
    // unrotated, with the angle beside it. The centre in the transform, (1.5, 0.75), is the middle
    // of that box, so nothing is lost by reading the angle alone.
    ExpectBox(rect->GetBoundingBox(), {0.5f, 0.25f, 2.5f, 1.25f});
    ExpectColor(rect->GetDrawColor(), kGreen);
    EXPECT_FLOAT_EQ(rect->GetThickness(), 0.5f);
    EXPECT_FLOAT_EQ(rect->GetRotation(), 15.0f);
    EXPECT_TRUE(rect->IsSolid());
    EXPECT_TRUE(rect->Params().GetBool(ParamId::drawStippled));

    auto bare = ImportOne<CRectangle>("<rect objectType=\"64\"/>");
    ASSERT_NE(bare, nullptr);
    ExpectBox(bare->GetBoundingBox(), {0.0f, 0.0f, 0.0f, 0.0f});
    ExpectColor(bare->GetDrawColor(), kBlack);
    EXPECT_FLOAT_EQ(bare->GetThickness(), 1.0f);
    EXPECT_FLOAT_EQ(bare->GetRotation(), 0.0f);
    EXPECT_FALSE(bare->IsSolid());
    EXPECT_FALSE(bare->Params().GetBool(ParamId::drawStippled));
}

TEST_F(SvgImportTest, PlainShapeStrokeWidthsScaleWithTheView) {
    const std::string style = "style=\"fill:none;stroke:#00ff00;stroke-width:0.5\"";
    const std::string elements[] = {
        "<rect objectType=\"64\" " + style + " width=\"1\" height=\"1\"/>",
        "<polygon objectType=\"128\" " + style + " points=\"0,1 2,0 2,2\"/>",
        "<ellipse objectType=\"256\" " + style + " rx=\"1\" ry=\"1\"/>",
    };
    for (const std::string& element : elements) {
        // The stroke width is in domain units in the file and becomes pixels here, so 0.5 gives
        // 0.5, 1.5 and 0.125 for the three scales. The three plain shapes have to agree on this,
        // since they share the style text.
        for (float scale : {1.0f, 3.0f, 0.25f}) {
            SCOPED_TRACE(element + " at scale " + std::to_string(scale));
            auto shape = ImportOne<CDrawingObject>(element, scale);
            ASSERT_NE(shape, nullptr);
            ExpectColor(shape->GetDrawColor(), kGreen);
            EXPECT_FLOAT_EQ(shape->GetThickness(), 0.5f * scale);
        }
        // A scale that is no ratio of sizes counts as 1.
        for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
            // NaN compares false with everything, so a check for scale <= 0 alone would let it
            // through and the thickness would become NaN. Zero would make outlines vanish and a
            // negative scale would give a negative thickness.
            auto shape = ImportOne<CDrawingObject>(element, scale);
            ASSERT_NE(shape, nullptr);
            EXPECT_FLOAT_EQ(shape->GetThickness(), 0.5f);
        }
    }
}

TEST_F(SvgImportTest, TriangleFromItsThreePoints) {
    auto triangle = ImportOne<CTriangle>(
        "<polygon objectType=\"128\" style=\"fill:#ff0000;stroke:none\" points=\"0.000000,1.000000 "
        "2.000000,0.000000 2.000000,2.000000\" transform=\"rotate(90.000000,1.000000,1.000000)\" "
        "hatched=\"1\" "
        "IsSolid=\"1\" id=\"2\"/>",
        2.0f);
    ASSERT_NE(triangle, nullptr);
    // The box is that of the triangle before it is turned. The rotation stays a separate parameter
    // and shows in the vertices below.
    ExpectBox(triangle->GetBoundingBox(), {0.0f, 0.0f, 2.0f, 2.0f});
    ExpectColor(triangle->GetDrawColor(), {1.0f, 0.0f, 0.0f, 1.0f});
    // A solid shape writes no stroke width: 1 before scaling.
    EXPECT_FLOAT_EQ(triangle->GetThickness(), 2.0f);
    EXPECT_FLOAT_EQ(triangle->GetRotation(), 90.0f);
    EXPECT_TRUE(triangle->IsSolid());
    EXPECT_TRUE(triangle->Params().GetBool(ParamId::drawStippled));
    // The vertices follow the rotation read: (0, 1), (2, 0), (2, 2) turned by 90 degrees about (1, 1).
    const auto& v = triangle->GetVertices();
    // A turn by 90 degrees takes an offset (x, y) from the centre to (-y, x). The corner (0, 1)
    // lies at (-1, 0) from (1, 1), which becomes (0, -1) and so (1, 0). In the same way (2, 0)
    // goes to (2, 2) and (2, 2) goes to (0, 2).
    ExpectPoint(v[0], {1.0f, 0.0f});
    ExpectPoint(v[1], {2.0f, 2.0f});
    ExpectPoint(v[2], {0.0f, 2.0f});

    // Solid only when the file says so, and missing pairs read as 0.
    auto bare = ImportOne<CTriangle>("<polygon objectType=\"128\" points=\"1,5 3,2\"/>");
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->IsSolid());
    // Not the extent of the points: the 5 of the first point does not appear. Left is the x of the
    // first point and right the x of the second, 1 and 3. Top and bottom are the y of the second
    // and the missing third point, 2 and 0, put in rising order.
    ExpectBox(bare->GetBoundingBox(), {1.0f, 0.0f, 3.0f, 2.0f});
}

TEST_F(SvgImportTest, EllipseFromCentreAndRadii) {
    auto ellipse = ImportOne<CEllipsoid>(
        "<ellipse objectType=\"256\" style=\"fill:none;stroke:#0000ff;stroke-width:0.25\" cx=\"1.5\" "
        "cy=\"1\" "
        "rx=\"0.5\" ry=\"0.25\" transform=\"rotate(45.000000,1.500000,1.000000)\" hatched=\"0\" "
        "IsSolid=\"0\"/>",
        2.0f);
    ASSERT_NE(ellipse, nullptr);
    EXPECT_EQ(ellipse->GetType(), OT_ELLIPSE);
    EXPECT_EQ(dynamic_cast<CVortexObj*>(ellipse.get()), nullptr);
    // Centre and radii become edges: 1.5 minus and plus 0.5, and 1 minus and plus 0.25. As with
    // the other shapes, the rotation does not widen the box.
    ExpectBox(ellipse->GetBoundingBox(), {1.0f, 0.75f, 2.0f, 1.25f});
    ExpectColor(ellipse->GetDrawColor(), {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(ellipse->GetThickness(), 0.5f);
    EXPECT_FLOAT_EQ(ellipse->GetRotation(), 45.0f);
    EXPECT_FALSE(ellipse->IsSolid());
    EXPECT_FALSE(ellipse->Params().GetBool(ParamId::drawStippled));
    // The outline array, turned: its first rim point lies at 45 degrees from the centre.
    ASSERT_EQ(ellipse->GetVertices().size(), 70u);
    ExpectPoint(ellipse->GetVertices()[0], {1.5f + 0.5f * 0.70710678f, 1.0f + 0.5f * 0.70710678f});

    auto solid = ImportOne<CEllipsoid>("<ellipse objectType=\"256\" IsSolid=\"1\" rx=\"1\" ry=\"1\"/>");
    ASSERT_NE(solid, nullptr);
    EXPECT_TRUE(solid->IsSolid());
    EXPECT_EQ(solid->GetVertices().size(), 72u);
}

TEST_F(SvgImportTest, ElementsWithoutABuilderAreSkipped) {
    ASSERT_TRUE(
        Import(Svg("<polygon objectType=\"4096\" arrowLen=\"1\" id=\"1\" points=\"0,0 1,1 2,2 3,3 \"/>\n"
                   "<polyline objectType=\"512\" id=\"2\"/>\n"
                   "<polyline objectType=\"8192\" id=\"3\" points=\"0,0 1,1 \"/>\n"
                   "<polyline objectType=\"1234\"/>\n<polyline/>\n<text>hello</text>\n"
                   "<rect objectType=\"64\" width=\"1\" height=\"1\"/>\n"
                   // A child of a skipped element is not registered under its id either.
                   "<polyline objectType=\"5\" parent=\"2\"/>")))
        << error;
    // Eight elements go in and two objects come out, in file order. An unknown type, a missing
    // type and an unknown tag are no reason to refuse the file: the import above still returns
    // true.
    ASSERT_EQ(doc.Objects().size(), 2u);
    EXPECT_EQ(doc.Objects()[0]->GetType(), OT_RECTANGLE);
    EXPECT_EQ(doc.Objects()[1]->GetType(), OT_STREAM_LINE);
    EXPECT_EQ(doc.Objects()[1]->GetParent(), nullptr);
}

TEST_F(SvgImportTest, AttributesThatAreNotNumbersReadAsZero) {
    auto line = ImportOne<CStreamLine>(
        "<polyline objectType=\"5\" thickness=\"thick\" numSteps=\"many\" "
        "origin=\"a,b \" color=\"red\" showArrows=\"yes\" points=\"x,y \"/>");
    ASSERT_NE(line, nullptr);
    // Present but unreadable is 0, whereas a missing thickness is 1. The pair x,y is likewise kept
    // as a point at the origin, because there is text on both sides of its comma.
    EXPECT_FLOAT_EQ(line->GetThickness(), 0.0f);
    ExpectPoint(line->GetOrigin(), {0.0f, 0.0f});
    ExpectColor(line->GetDrawColor(), kBlack);
    EXPECT_FALSE(line->Params().GetBool(ParamId::showArrows));
    ExpectPoints(line->Points(), {{0.0f, 0.0f}});
    // An empty attribute is an absent one: the default.
    EXPECT_FLOAT_EQ(ImportOne<CStreamLine>("<polyline objectType=\"5\" thickness=\"\"/>")->GetThickness(),
                    1.0f);
}

// ---------------------------------------------------------------------------------------------
// The walk and the frame

TEST_F(SvgImportTest, NestedGroupsAddObjectsButNotTheirTimestep) {
    // Frame 5 of 6 is a start that none of the timesteps names, and 4 is a valid frame, so taking
    // the nested timestep by mistake would show. The four x values number the rectangles in file
    // order, across the groups. Tag names match in either case: G is a group and TimeStep a
    // timestep.
    OpenField(6, 5);
    ASSERT_TRUE(
        Import(Svg("<timestep>1</timestep>\n<rect objectType=\"64\" x=\"1\"/>\n"
                   "<g><timestep>4</timestep><rect objectType=\"64\" x=\"2\"/>"
                   "<G><rect objectType=\"64\" x=\"3\"/></G></g>\n"
                   "<TimeStep>2</TimeStep>\n<rect objectType=\"64\" x=\"4\"/>")))
        << error;
    ASSERT_EQ(doc.Objects().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(doc.Objects()[i]->GetBoundingBox().left, static_cast<float>(i + 1));
    // The later timestep of the top level replaces the earlier one; the group's does not count.
    EXPECT_EQ(Frame(), 2u);
}

TEST_F(SvgImportTest, TimestepRules) {
    // Two outcomes must be kept apart. A timestep that is missing or unreadable counts as 0, so
    // the frame goes to 0. One that is read but lies outside the field, such as 5 with frames 0 to
    // 4, or -1, is ignored and the frame stays at 3.
    const struct {
        const char* name;
        std::string body;
        unsigned frame;  // starting at frame 3 of 5
    } cases[] = {
        {"saved frame", "<timestep>4</timestep>", 4},
        {"no timestep sets frame 0", "<rect objectType=\"64\"/>", 0},
        {"only a nested timestep", "<g><timestep>2</timestep></g>", 0},
        {"beyond the frame count", "<timestep>5</timestep>", 3},
        {"negative", "<timestep>-1</timestep>", 3},
        {"not a number", "<timestep>soon</timestep>", 0},
        {"blanks around", "<timestep> 2 </timestep>", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened for each case, since the frame left by the case before would otherwise be the
        // start of the next.
        OpenField(5, 3);
        ASSERT_TRUE(Import(Svg(c.body))) << error;
        EXPECT_EQ(Frame(), c.frame);
    }
}

TEST_F(SvgImportTest, FrameChangesHappenWhileLoading) {
    OpenField(5, 3);
    CFrameView view(doc);
    doc.SetView(&view);
    ASSERT_TRUE(Import(Svg("<timestep>1</timestep>")));
    // Exactly one notice, and it comes while the flag is up, so a view can tell a frame change
    // made by a load from one made by stepping.
    EXPECT_EQ(view.loadingAtFrameChange, std::vector<bool>{true});
    EXPECT_FALSE(doc.IsSvgLoading());
    // The document belongs to the fixture and outlives this local view, so the pointer is taken
    // out before the view is destroyed.
    doc.SetView(nullptr);
}

TEST_F(SvgImportTest, OnlyTheFirstElementInsideSvgIsWalked) {
    OpenField(5, 3);
    const std::string rect = "<rect objectType=\"64\"/>";
    // The text is written out because Svg() would put everything into one group. The first group
    // holds one rectangle and timestep 2. The second group, with two more rectangles and timestep
    // 4, and the rectangle after it are siblings and are not visited.
    ASSERT_TRUE(Import("<svg><g>" + rect + "<timestep>2</timestep></g><g>" + rect + rect +
                       "<timestep>4</timestep></g>" + rect + "</svg>"));
    EXPECT_EQ(doc.Objects().size(), 1u);
    EXPECT_EQ(Frame(), 2u);

    // Whatever the first element is: here an object element, which has no children.
    doc.Objects().clear();
    // The rectangle comes first, so it takes the place of the group and is not built itself: the
    // walk looks at its children and finds none. The walk did run without meeting a timestep, so
    // the frame goes from 2 to 0.
    ASSERT_TRUE(Import("<svg>" + rect + "<g>" + rect + "</g></svg>"));
    EXPECT_TRUE(doc.Objects().empty());
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(SvgImportTest, FilesWithoutTheSvgElementHoldNoObjects) {
    OpenField(5, 3);
    // Well-formed XML without an svg root is accepted and simply yields nothing. That differs from
    // broken XML, which is refused with an error.
    ASSERT_TRUE(
        Import("<?xml version=\"1.0\"?><html><g><rect objectType=\"64\"/><timestep>1</timestep></g></html>"));
    EXPECT_TRUE(doc.Objects().empty());
    // The walk did not run, so the frame stays.
    EXPECT_EQ(Frame(), 3u);
    // An svg element with nothing inside: no timestep, frame 0.
    ASSERT_TRUE(Import("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    EXPECT_TRUE(doc.Objects().empty());
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(SvgImportTest, DeepGroupNestingIsBounded) {
    std::string body;
    const int depth = 2000;
    // Each level holds one rectangle and the next group, so the number of objects equals the
    // number of levels walked. The import still succeeds: levels past the bound are left out
    // instead of failing the file.
    for (int i = 0; i < depth; ++i) body += "<g><rect objectType=\"64\"/>";
    for (int i = 0; i < depth; ++i) body += "</g>";
    ASSERT_TRUE(Import(Svg(body))) << error;
    // One object from each of the first 256 levels of groups inside the outer group; deeper ones
    // are skipped.
    EXPECT_EQ(doc.Objects().size(), 256u);
}

TEST_F(SvgImportTest, WithoutAFieldTheObjectsAreStillBuilt) {
    // States the precondition of the test. The timestep in the text has no field to act on here
    // and has to be passed over without harm, while the objects are built as usual.
    ASSERT_EQ(doc.GetField(), nullptr);
    ASSERT_TRUE(
        Import(Svg("<timestep>3</timestep><rect objectType=\"64\" x=\"-5\" width=\"1\"/>"
                   "<polyline objectType=\"5\" points=\"100,100 101,100 \"/>")))
        << error;
    ASSERT_EQ(doc.Objects().size(), 2u);
    // Domain coordinates of the file, whatever they are.
    EXPECT_FLOAT_EQ(doc.Objects()[0]->GetBoundingBox().left, -5.0f);
    EXPECT_FLOAT_EQ(doc.Objects()[1]->GetBoundingBox().left, 100.0f);
}

TEST_F(SvgImportTest, ObjectsAreAppendedAfterThoseAlreadyThere) {
    // Import adds to the list, so a caller who wants to replace the illustration has to empty the
    // list first, as ImportOne does.
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{}, kBlack, false));
    ASSERT_TRUE(Import(Svg("<ellipse objectType=\"256\"/>")));
    ASSERT_EQ(doc.Objects().size(), 2u);
    EXPECT_EQ(doc.Objects()[0]->GetType(), OT_RECTANGLE);
    EXPECT_EQ(doc.Objects()[1]->GetType(), OT_ELLIPSE);
}

// ---------------------------------------------------------------------------------------------
// Refused files

TEST_F(SvgImportTest, TextThatIsNotXmlLeavesTheDocumentAsItWas) {
    // In the third and fourth texts a rectangle comes before or at the fault, so objects added
    // while the text is still being parsed would be left in the document. The UTF-16 text is given
    // its length of 6 because it contains zero bytes, at the first of which a plain literal would
    // end. The last text is a complete file with one closing tag too many.
    const std::string cases[] = {
        "",
        "hello",
        "<svg><g><rect objectType=\"64\"/></g>",
        "<svg><g><rect objectType=\"64\" x=1/></g></svg>",
        std::string("\xFF\xFE<\0s\0", 6),
        Svg("<rect objectType=\"64\"/>") + "</svg>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        OpenField(5, 3);
        doc.Objects().assign({std::make_shared<CRectangle>(RectF{}, kBlack, false)});
        // Keeping the pointer lets the check below show that the same object is still listed, not
        // an equal one built in its place.
        const DrawingObjectPtr before = doc.Objects()[0];
        EXPECT_FALSE(Import(text));
        EXPECT_FALSE(error.empty());
        ASSERT_EQ(doc.Objects().size(), 1u);
        EXPECT_EQ(doc.Objects()[0], before);
        EXPECT_EQ(Frame(), 3u);
    }
}

TEST_F(SvgImportTest, UnreadablePathsSayUnableToOpenFile) {
    TempDir dir;
    for (const std::string& path : {dir.File("missing.svg"), dir.File("nofolder/a.svg")}) {
        SCOPED_TRACE(path);
        // Raised beforehand to show that the path on which the file cannot be opened also lowers
        // the flag, although no text is ever reached.
        doc.SetSvgLoading(true);
        EXPECT_FALSE(ImportSvg(path, doc, 1.0f, &error));
        EXPECT_EQ(error, "unable to open file");
        EXPECT_FALSE(doc.IsSvgLoading());
    }
}

TEST_F(SvgImportTest, ReadsFilesAsBytesOrUtf16) {
    TempDir dir;
    const std::string text =
        Svg("<!-- K\xC3\xA4lte \xF0\x9F\x8C\x80 -->\n<rect objectType=\"64\" x=\"1.5\"/>\n"
            "<timestep>2</timestep>");
    // The same text as UTF-16 little-endian with its byte-order mark, CR LF line ends as saved.
    std::string utf16 = "\xFF\xFE";
    const std::u16string wide =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<svg><g transform=\"scale(1,-1)\">"
        u"<!-- K\u00e4lte \U0001F300 -->\r\n<rect objectType=\"64\" x=\"1.5\"/>"
        u"<timestep>2</timestep></g></svg>";
    for (char16_t c : wide) {
        // Low byte first, as the byte-order mark FF FE announces. The a with two dots is E4 00,
        // and U+1F300 lies above 16 bits, so it is already two units here, D83C and DF00, written
        // as 3C D8 00 DF. The character stands in a comment of the file, where a wrong decoding
        // could still upset the parser.
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    for (const std::string& bytes : {text, utf16}) {
        // Back to frame 0 for each encoding, so that frame 2 afterwards comes from the timestep
        // just read.
        OpenField(5, 0);
        doc.Objects().clear();
        ASSERT_TRUE(ImportSvg(dir.Write("file.svg", bytes), doc, 1.0f, &error)) << error;
        ASSERT_EQ(doc.Objects().size(), 1u);
        EXPECT_FLOAT_EQ(doc.Objects()[0]->GetBoundingBox().left, 1.5f);
        EXPECT_EQ(Frame(), 2u);
    }
}

// ---------------------------------------------------------------------------------------------
// Parents and children

TEST_F(SvgImportTest, SpeedLineUnderAVortexBecomesItsTrajectory) {
    ASSERT_TRUE(
        Import(Svg("<polyline objectType=\"2\" r1=\"1\" r2=\"1\" id=\"00000000000000A0\"/>\n"
                   "<polygon objectType=\"4096\" id=\"00000000000000A1\" points=\"0,0 1,1 \"/>\n"
                   "<polyline objectType=\"16384\" speedLineStyle=\"1\" alpha=\"0.5\" alphaMin=\"0.1\" "
                   "thicknessMin=\"0.2\" color=\"#00ff00\" parent=\"00000000000000A0\" "
                   "id=\"00000000000000A2\" points=\"1,0 2,0 3,0 \"/>")))
        << error;
    // The speed line is held by the vortex alone and is not listed. The polygon of type 4096
    // between them has no builder and leaves no trace. The parent is found although the ids are
    // written with leading zeros, since they are compared as numbers.
    ASSERT_EQ(doc.Objects().size(), 1u);
    const auto vortex = std::dynamic_pointer_cast<CVortexObj>(doc.Objects()[0]);
    ASSERT_NE(vortex, nullptr);
    ASSERT_EQ(vortex->GetChildren().size(), 1u);
    const auto line = std::dynamic_pointer_cast<CSpeedLine>(vortex->GetChildren()[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetParent(), vortex.get());
    EXPECT_EQ(line->Params().GetUInt(ParamId::speedLineStyle), 1u);
    EXPECT_FLOAT_EQ(line->Params().GetFloat(ParamId::alpha), 0.5f);
    EXPECT_FLOAT_EQ(line->Params().GetFloat(ParamId::alphaMin), 0.1f);
    EXPECT_FLOAT_EQ(line->Params().GetFloat(ParamId::thicknessMin), 0.2f);
    ExpectColor(line->GetDrawColor(), kGreen);
    ExpectPoints(line->Points(), {{1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}});
    ExpectBox(line->GetBoundingBox(), {1.0f, 0.0f, 3.0f, 0.0f});
}

TEST_F(SvgImportTest, SpeedLineDefaults) {
    // The vortex is needed even for a test of defaults, because a speed line without a usable
    // parent is dropped.
    ASSERT_TRUE(
        Import(Svg("<polyline objectType=\"2\" id=\"1\"/><polyline objectType=\"16384\" parent=\"1\"/>")));
    ASSERT_EQ(doc.Objects().size(), 1u);
    ASSERT_EQ(doc.Objects()[0]->GetChildren().size(), 1u);
    const CDrawingObjectParams& p = doc.Objects()[0]->GetChildren()[0]->Params();
    EXPECT_EQ(p.GetUInt(ParamId::speedLineStyle), 0u);
    // The speed line's own alpha, 0 when absent, replaces the common one.
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alpha), 0.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::alphaMin), 0.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::thicknessMin), 0.0f);
    EXPECT_FLOAT_EQ(p.GetFloat(ParamId::thickness), 1.0f);
}

TEST_F(SvgImportTest, SpeedLinesUnderATimeLineAreItsTrajectory) {
    ASSERT_TRUE(
        Import(Svg("<polyline objectType=\"33\" numSamples=\"2\" id=\"10\"/>\n"
                   "<polyline objectType=\"16384\" color=\"#ff0000\" alpha=\"0.5\" parent=\"10\" "
                   "id=\"11\" points=\"0,0 1,0 \"/>\n"
                   "<polyline objectType=\"16384\" color=\"#0000ff\" alpha=\"1\" parent=\"10\" "
                   "id=\"12\" points=\"0,1 1,1 2,1 \"/>\n")))
        << error;
    ASSERT_EQ(doc.Objects().size(), 1u);
    const auto time = std::dynamic_pointer_cast<CTimeLine>(doc.Objects()[0]);
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(time->GetChildren().size(), 2u);
    // The first line gave the trajectory settings, and the second took them.
    ASSERT_NE(time->GetTrajectoryParams(), nullptr);
    ExpectColor(time->GetTrajectoryParams()->GetColor(ParamId::color), {1.0f, 0.0f, 0.0f, 1.0f});
    // The file gives this line blue and an alpha of 1. Linking it overwrites both with the red and
    // the 0.5 of the first line, so the order of the trajectory lines in the file decides how they
    // look.
    const DrawingObjectPtr& second = time->GetChildren()[1];
    EXPECT_EQ(second->GetParent(), time.get());
    ExpectColor(second->GetDrawColor(), {1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(second->Params().GetFloat(ParamId::alpha), 0.5f);
    // Its own points stay, and its box is theirs.
    ExpectPoints(std::dynamic_pointer_cast<CSpeedLine>(second)->Points(),
                 {{0.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}});
    ExpectBox(second->GetBoundingBox(), {0.0f, 1.0f, 2.0f, 1.0f});
}

TEST_F(SvgImportTest, OtherChildrenAreSharedWithTheList) {
    ASSERT_TRUE(
        Import(Svg("<polyline objectType=\"2\" id=\"1\"/>\n"
                   "<polyline objectType=\"5\" parent=\"1\" id=\"2\"/>\n"
                   "<rect objectType=\"64\" parent=\"2\"/>\n"
                   "<polyline objectType=\"16384\" parent=\"2\"/>")))
        << error;
    // Four elements but three listed objects: the speed line is reached through its parent alone.
    // The stream line and the rectangle are both listed and children, and the pointer comparisons
    // below show that these are the same objects and not copies.
    ASSERT_EQ(doc.Objects().size(), 3u);
    const DrawingObjectPtr& vortex = doc.Objects()[0];
    const DrawingObjectPtr& stream = doc.Objects()[1];
    ASSERT_EQ(vortex->GetChildren().size(), 1u);
    EXPECT_EQ(vortex->GetChildren()[0], stream);
    EXPECT_EQ(stream->GetParent(), vortex.get());
    // The rectangle: a child of the stream line, and in the list.
    ASSERT_EQ(stream->GetChildren().size(), 2u);
    EXPECT_EQ(stream->GetChildren()[0], doc.Objects()[2]);
    EXPECT_EQ(stream->GetChildren()[1]->GetType(), OT_SPEED_LINE);
}

TEST_F(SvgImportTest, ParentsThatCannotBeUsedLeaveObjectsAtTopLevel) {
    // A parent is looked up among the objects already read, so the order in the file matters: a
    // child that comes before its parent stays at the top level, and in the case of two that name
    // each other the second alone gets a parent. The two overlong ids differ as text but both
    // saturate to the same number and therefore match. A dropped speed line takes its id with it,
    // so the stream line that names it is listed without a parent.
    const struct {
        const char* name;
        std::string body;
        std::size_t listed;
        std::size_t childrenOfFirst;
    } cases[] = {
        {"names no object", "<rect objectType=\"64\" id=\"1\"/><polyline objectType=\"5\" parent=\"99\"/>", 2,
         0},
        {"child before parent",
         "<polyline objectType=\"5\" parent=\"1\"/><polyline objectType=\"2\" id=\"1\"/>", 2, 0},
        {"itself", "<polyline objectType=\"5\" id=\"7\" parent=\"7\"/>", 1, 0},
        // The first names the second before it exists; the second becomes the first's child.
        {"each other",
         "<polyline objectType=\"5\" id=\"1\" parent=\"2\"/><polyline objectType=\"5\" id=\"2\" "
         "parent=\"1\"/>",
         2, 1},
        {"parent not a hex number",
         "<rect objectType=\"64\" id=\"1\"/><rect objectType=\"64\" parent=\"xyz\"/>", 2, 0},
        // An id already taken keeps its first object.
        {"duplicate id",
         "<rect objectType=\"64\" id=\"5\"/><ellipse objectType=\"256\" id=\"5\"/>"
         "<polyline objectType=\"5\" parent=\"5\"/>",
         3, 1},
        // Ids beyond 64 bits are all ones: still one id.
        {"overlong id",
         "<polyline objectType=\"2\" id=\"123456789ABCDEF0123\"/>"
         "<polyline objectType=\"16384\" parent=\"FFFFFFFFFFFFFFFFFFFFFFFF\"/>",
         1, 1},
        {"speed line with no parent is dropped", "<polyline objectType=\"16384\" id=\"1\"/>", 0, 0},
        {"speed line whose parent names nothing is dropped",
         "<rect objectType=\"64\"/><polyline objectType=\"16384\" parent=\"3\"/>", 1, 0},
        // A dropped speed line is nobody's parent.
        {"parent was dropped",
         "<rect objectType=\"64\"/><polyline objectType=\"16384\" id=\"1\"/>"
         "<polyline objectType=\"16384\" parent=\"1\"/><polyline objectType=\"5\" parent=\"1\"/>",
         2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Objects().clear();
        ASSERT_TRUE(Import(Svg(c.body))) << error;
        ASSERT_EQ(doc.Objects().size(), c.listed);
        // With nothing listed there is no first object, and the checks below would index an empty
        // vector.
        if (c.listed == 0) continue;
        EXPECT_EQ(doc.Objects()[0]->GetParent(), nullptr);
        EXPECT_EQ(doc.Objects()[0]->GetChildren().size(), c.childrenOfFirst);
        for (const DrawingObjectPtr& object : doc.Objects()) EXPECT_NE(object->GetParent(), object.get());
    }
}

TEST_F(SvgImportTest, ParentChainsAreBounded) {
    std::string body;
    const int count = 300;
    // The numbers are written in decimal and read as hexadecimal, which does no harm: 10 becomes
    // 16 both as an id and as a parent, and different digits stay different ids. The first object
    // names parent 0, which no object has, and so starts the chain.
    for (int i = 1; i <= count; ++i)
        body += "<polyline objectType=\"5\" id=\"" + std::to_string(i) + "\" parent=\"" +
                std::to_string(i - 1) + "\"/>";
    ASSERT_TRUE(Import(Svg(body))) << error;
    ASSERT_EQ(doc.Objects().size(), static_cast<std::size_t>(count));
    int longest = 0;
    for (const DrawingObjectPtr& object : doc.Objects()) {
        int depth = 0;
        // Counts the ancestors, so the chain of 256 objects with indices 0 to 255 has a depth of
        // 255 at its end. The remaining 44 form a second, shorter chain.
        for (const CDrawingObject* p = object->GetParent(); p != nullptr; p = p->GetParent()) ++depth;
        longest = std::max(longest, depth);
    }
    EXPECT_EQ(longest, 255);
    // The first object past the bound starts a new chain.
    EXPECT_EQ(doc.Objects()[255]->GetParent(), doc.Objects()[254].get());
    EXPECT_EQ(doc.Objects()[256]->GetParent(), nullptr);
    EXPECT_EQ(doc.Objects()[257]->GetParent(), doc.Objects()[256].get());
}

// ---------------------------------------------------------------------------------------------
// What the writer saves, the import gives back

TEST_F(SvgImportTest, WhatIsSavedReadsBack) {
    const Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    CKelvaneDoc source;
    source.SetField(Field(5));
    source.GetField()->SetCurrentFrame(3);
    auto stream = std::make_shared<CStreamLine>(Vec2{0.5f, 0.5f}, 20, 0.25f, red, 0.1f);
    stream->SetPoints({{0.5f, 0.5f}, {1.0f, 0.75f}, {1.5f, 1.0f}});
    auto vortex = std::make_shared<CVortexObj>(Vec2{1.5f, 1.0f}, 0.5f, 0.25f, 0.1f, 0.2f, kGreen, 1.5f, 1, 0);
    auto trail = std::make_shared<CSpeedLine>(kGreen, 2.0f, 1.0f);
    trail->SetPoints({{2.0f, 1.0f}, {2.5f, 1.0f}});
    // The trail belongs to the vortex and is left out of the source list, just as the import
    // leaves it out of its own, so the two list sizes can be compared below.
    vortex->AddChild(trail);
    auto time = std::make_shared<CTimeLine>(Vec2{0.0f, 0.0f}, Vec2{1.0f, 0.0f}, 4, 5, 0.1f, 2.0f, red);
    auto timeTrail = std::make_shared<CSpeedLine>(red, 2.0f, 1.0f);
    timeTrail->SetPoints({{0.25f, 0.0f}, {0.25f, 1.0f}});
    time->AddTrajectoryLine(timeTrail);
    auto streak = std::make_shared<CStreakLine>(Vec2{1.0f, 1.0f}, 10, 0, 0.0f, red, 0.1f);
    streak->SetPoints({{1.0f, 1.0f}, {1.25f, 1.0f}, {1.5f, 1.125f}});
    auto rect = std::make_shared<CRectangle>(RectF{0.5f, 0.25f, 2.5f, 1.25f}, red, false);
    rect->SetThickness(3.0f);
    rect->SetRotation(15.0f);
    auto triangle = std::make_shared<CTriangle>(RectF{0.0f, 0.0f, 2.0f, 1.0f}, kGreen);
    auto ellipse = std::make_shared<CEllipsoid>(Vec2{1.0f, 1.0f}, 0.5f, 0.25f, red, false);
    // Set as hatched and checked as drawStippled after loading: for a shape the first name
    // switches the second parameter, and the file has to carry it.
    ellipse->SetParam(ParamId::hatched, CParamValue::Bool(true));
    source.Objects() = {stream, vortex, time, streak, rect, triangle, ellipse};

    TempDir dir;
    const float scale = 2.0f;
    std::string saveError;
    const std::string path = dir.File("saved.svg");
    ASSERT_TRUE(SaveSvg(source, path, scale, &saveError)) << saveError;

    OpenField(5, 0);
    // The same scale as for saving. Both directions have to use the ratio in opposite ways for the
    // thickness of the outlined shapes to come back.
    ASSERT_TRUE(ImportSvg(path, doc, scale, &error)) << error;
    ASSERT_EQ(doc.Objects().size(), source.Objects().size());
    for (std::size_t i = 0; i < doc.Objects().size(); ++i)
        EXPECT_EQ(doc.Objects()[i]->GetType(), source.Objects()[i]->GetType()) << "object " << i;
    EXPECT_EQ(Frame(), 3u);

    const auto& objects = doc.Objects();
    auto readStream = std::dynamic_pointer_cast<CStreamLine>(objects[0]);
    ASSERT_NE(readStream, nullptr);
    ExpectPoints(readStream->Points(), stream->Points());
    ExpectPoint(readStream->GetOrigin(), {0.5f, 0.5f});
    EXPECT_EQ(readStream->Params().GetInt(ParamId::numSteps), 20);
    ExpectColor(readStream->GetDrawColor(), red);

    auto readVortex = std::dynamic_pointer_cast<CVortexObj>(objects[1]);
    ASSERT_NE(readVortex, nullptr);
    ExpectPoint(readVortex->GetCenter(), {1.5f, 1.0f});
    EXPECT_FLOAT_EQ(readVortex->Params().GetFloat(ParamId::width), 1.0f);
    EXPECT_EQ(readVortex->Params().GetInt(ParamId::vortexStyle), 1);
    ASSERT_EQ(readVortex->GetChildren().size(), 1u);
    ExpectPoints(std::dynamic_pointer_cast<CSpeedLine>(readVortex->GetChildren()[0])->Points(),
                 trail->Points());

    auto readTime = std::dynamic_pointer_cast<CTimeLine>(objects[2]);
    ASSERT_NE(readTime, nullptr);
    ASSERT_EQ(readTime->GetChildren().size(), 1u);
    EXPECT_NE(readTime->GetTrajectoryParams(), nullptr);
    ExpectPoint(readTime->GetEnd(), {1.0f, 0.0f});
    EXPECT_EQ(readTime->GetNumSamples(), 4);

    auto readStreak = std::dynamic_pointer_cast<CStreakLine>(objects[3]);
    ASSERT_NE(readStreak, nullptr);
    ExpectPoints(readStreak->Points(), streak->Points());
    EXPECT_FALSE(readStreak->NeedsRecompute());

    // Saved and loaded at the same view width, an outlined rectangle gets its thickness back.
    ExpectBox(objects[4]->GetBoundingBox(), rect->GetBoundingBox());
    EXPECT_FLOAT_EQ(objects[4]->GetThickness(), 3.0f);
    EXPECT_FLOAT_EQ(objects[4]->GetRotation(), 15.0f);
    ExpectColor(objects[4]->GetDrawColor(), red);
    ExpectBox(objects[5]->GetBoundingBox(), triangle->GetBoundingBox());
    EXPECT_TRUE(objects[5]->IsSolid());
    ExpectColor(objects[5]->GetDrawColor(), kGreen);
    ExpectBox(objects[6]->GetBoundingBox(), ellipse->GetBoundingBox());
    EXPECT_TRUE(objects[6]->Params().GetBool(ParamId::drawStippled));
    EXPECT_FALSE(objects[6]->IsSolid());

    // At twice the view width the thickness doubles; with fewer frames the frame stays.
    OpenField(3, 1);
    doc.Objects().clear();
    ASSERT_TRUE(ImportSvg(path, doc, 2.0f * scale, &error)) << error;
    ASSERT_EQ(doc.Objects().size(), source.Objects().size());
    // Loading multiplies the stroke width by the scale, and a scale of 2 gave back 3, so the file
    // holds 1.5. At a scale of 4 that becomes 6. The saved frame 3 is out of range for a field of
    // three frames, so the frame stays at 1.
    EXPECT_FLOAT_EQ(doc.Objects()[4]->GetThickness(), 6.0f);
    EXPECT_EQ(Frame(), 1u);
}

TEST_F(SvgImportTest, DottedLinesKeepTheirStyleThroughSaveAndLoad) {
    const Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    CKelvaneDoc source;
    source.SetField(Field(3));
    auto plain = std::make_shared<CStreamLine>(Vec2{0.5f, 0.5f}, 20, 0.25f, red, 0.1f);
    plain->SetPoints({{0.5f, 0.5f}, {1.0f, 0.75f}});
    auto stream = std::make_shared<CStreamLine>(Vec2{0.5f, 1.5f}, 20, 0.25f, red, 0.1f);
    stream->SetPoints({{0.5f, 1.5f}, {1.0f, 1.75f}});
    auto time = std::make_shared<CTimeLine>(Vec2{0.0f, 0.0f}, Vec2{1.0f, 0.0f}, 4, 5, 0.1f, 2.0f, red);
    auto path = std::make_shared<CPathLine>(Vec2{2.0f, 1.0f}, 10, 0, 0.0f, red, 0.1f);
    path->SetPoints({{2.0f, 1.0f}, {2.5f, 1.25f}});
    // Dotted the way the ribbon asks for it.
    for (const DrawingObjectPtr& line : std::vector<DrawingObjectPtr>{stream, time, path})
        ASSERT_TRUE(line->SetParam(ParamId::hatched, CParamValue::Bool(true)));
    source.Objects() = {plain, stream, time, path};

    // Goes from text to text without a file. The undotted first line is the control: a reader that
    // dotted everything would pass the other three.
    ASSERT_TRUE(Import(WriteSvgDocument(source, 1.0f))) << error;
    ASSERT_EQ(doc.Objects().size(), source.Objects().size());
    for (std::size_t i = 0; i < doc.Objects().size(); ++i) {
        SCOPED_TRACE(i);
        const CDrawingObject& read = *doc.Objects()[i];
        const CDrawingObject& saved = *source.Objects()[i];
        EXPECT_EQ(read.GetType(), saved.GetType());
        EXPECT_EQ(read.Params().GetBool(ParamId::drawStippled),
                  saved.Params().GetBool(ParamId::drawStippled));
        EXPECT_EQ(read.GetSvgStyleText(1.0f), saved.GetSvgStyleText(1.0f));
    }
    // These two fix the values themselves. The loop above compares the read lines with the saved
    // ones and would also be content if neither side were dotted.
    EXPECT_FALSE(doc.Objects()[0]->Params().GetBool(ParamId::drawStippled));
    EXPECT_TRUE(doc.Objects()[1]->Params().GetBool(ParamId::drawStippled));
}

TEST_F(SvgImportTest, LinesReadTheirDottingUnderEitherName) {
    // The writer's drawStippled wins; a file with only hatched (older ones) still gives it.
    const struct {
        const char* attributes;
        bool dotted;
    } cases[] = {
        {"", false},
        {"hatched=\"1\"\n", true},
        {"drawStippled=\"1\"\n", true},
        {"hatched=\"1\"\ndrawStippled=\"0\"\n", false},
        {"hatched=\"0\"\ndrawStippled=\"1\"\n", true},
    };
    // The four line types have to agree. Where the names contradict each other, as in hatched 1
    // with drawStippled 0, the second decides, and hatched counts when drawStippled is absent.
    for (int type : {OT_STREAM_LINE, OT_TIME_LINE, OT_PATH_LINE, OT_STREAK_LINE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(ObjectTypeName(type) + ": " + c.attributes);
            auto line = ImportOne<CStreamLine>("<polyline\nobjectType=\"" + std::to_string(type) + "\"\n" +
                                               c.attributes + "points=\"0.5,0.5 1,1 \"\n/>");
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->Params().GetBool(ParamId::drawStippled), c.dotted);
        }
    }
}

}  // namespace

// The window widens the box of a thin line to ten of its pixels, which the file cannot tell again:
// a line keeps the box it was saved with when that box holds its points, and a box that misses them
// (a hand-edited file) gives way to the box around the points.
TEST_F(SvgImportTest, LinesKeepTheBoxTheyWereSavedWithWhenItHoldsTheirPoints) {
    // The points span x from 1 to 1.002. The widened box is 0.070175 wide about 1.001, so it
    // reaches 0.0350875 to either side and holds them. The second box has a height of 0.5 about 1,
    // so it covers y from 0.75 to 1.25 and misses the points at 0.5 and 1.5, and the extent of the
    // points takes its place.
    const std::string points = "points=\"1.000000,0.500000 1.001000,1.000000 1.002000,1.500000 \"\n";
    const struct {
        const char* name;
        const char* box;
        RectF expected;
    } cases[] = {
        {"widened", "width=\"0.070175\"\nheight=\"1.000000\"\ncenter=\"1.001000,1.000000 \"\n",
         RectF{1.001f - 0.0350875f, 0.5f, 1.001f + 0.0350875f, 1.5f}},
        {"missing the points", "width=\"0.070175\"\nheight=\"0.500000\"\ncenter=\"1.001000,1.000000 \"\n",
         RectF{1.0f, 0.5f, 1.002f, 1.5f}},
        {"none", "", RectF{1.0f, 0.5f, 1.002f, 1.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* type : {"5", "17", "33"}) {
            SCOPED_TRACE(type);
            const auto line = ImportOne<CStreamLine>(std::string("<polyline\nobjectType=\"") + type +
                                                     "\"\nnumSteps=\"3\"\n" + c.box + points + "/>");
            ASSERT_NE(line, nullptr);
            ExpectBox(line->GetBoundingBox(), c.expected);
        }
    }
    // A further trajectory line of a time line takes the trajectory's settings when it is linked,
    // and its own box after that.
    doc.Objects().clear();
    ASSERT_TRUE(Import(Svg("<polyline objectType=\"33\" id=\"1\" numSteps=\"3\" " + points + "/>\n"
                           "<polyline objectType=\"16384\" parent=\"1\" id=\"2\" width=\"0.5\" height=\"0.5\" "
                           "center=\"0.25,0.25 \" points=\"0,0 0.5,0.5 \"/>\n"
                           "<polyline objectType=\"16384\" parent=\"1\" id=\"3\" width=\"0.1\" height=\"0.7\" "
                           "center=\"2,0.35 \" points=\"2,0 2,0.7 \"/>")))
        << error;
    ASSERT_EQ(doc.Objects().size(), 1u);
    ASSERT_EQ(doc.Objects()[0]->GetChildren().size(), 2u);
    // A width of 0.1 about x 2 gives 1.95 to 2.05, and a height of 0.7 about 0.35 gives 0 to 0.7.
    // The two points share x 2, so a box made from them would have no width. Taking the settings
    // of the first trajectory line must not bring that line's box along.
    ExpectBox(doc.Objects()[0]->GetChildren()[1]->GetBoundingBox(), RectF{1.95f, 0.0f, 2.05f, 0.7f});
}

// An object whose parent is not a speed line is both in the list and its parent's child; the file
// must hold it once, or every open and save doubles it.
TEST_F(SvgImportTest, RoundtripsKeepTheElementCount) {
    OpenField(2, 0);
    std::string text = Svg(
        "<polyline objectType=\"2\" id=\"1\" center=\"1.5,1\" r1=\"0.5\" r2=\"0.25\"/>\n"
        "<polyline objectType=\"5\" parent=\"1\" id=\"2\" numSteps=\"3\" showArrows=\"0\" points=\"1,1 2,1 \"/>\n"
        "<rect objectType=\"64\" parent=\"2\" id=\"3\" x=\"0.5\" y=\"0.5\" width=\"1\" height=\"1\"/>\n"
        "<rect objectType=\"64\" parent=\"1\" id=\"4\" x=\"1\" y=\"1\" width=\"1\" height=\"1\"/>\n"
        "<polyline objectType=\"5\" parent=\"4\" id=\"5\" numSteps=\"3\" showArrows=\"0\" points=\"1,1.5 2,1.5 \"/>");
    // Counts occurrences of a piece of text, not parsed elements. The searches for a type include
    // the closing quote, so type 5 does not also match 512.
    auto count = [](const std::string& svg, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    std::size_t elements = 0;
    for (int trip = 0; trip < 5; ++trip) {
        SCOPED_TRACE("roundtrip " + std::to_string(trip + 1));
        doc.Objects().clear();
        ASSERT_TRUE(Import(text)) << error;
        // None of the five is a speed line, so the children are listed as well as linked. This is
        // what would make a writer that goes through both the list and the children write them
        // twice.
        ASSERT_EQ(doc.Objects().size(), 5u);
        // The output becomes the input of the next trip, so an error that adds one element per
        // save grows over the five trips and cannot hide.
        text = WriteSvgDocument(doc, 1.0f);
        EXPECT_EQ(count(text, "objectType=\"64\""), 2u);
        EXPECT_EQ(count(text, "objectType=\"5\""), 2u);
        EXPECT_EQ(count(text, "objectType=\"2\""), 1u);
        // The total is taken from the first write instead of being fixed at five. The counts per
        // type above say what must be there, and this one says that nothing is added or lost from
        // then on.
        if (trip == 0) elements = count(text, "objectType=");
        EXPECT_EQ(count(text, "objectType="), elements);
    }
    // Each child is written under its parent and names it.
    const std::size_t vortex = text.find("objectType=\"2\"");
    const std::size_t stream = text.find("objectType=\"5\"");
    ASSERT_NE(vortex, std::string::npos);
    ASSERT_NE(stream, std::string::npos);
    EXPECT_LT(vortex, stream);
    EXPECT_LT(stream, text.find("objectType=\"64\""));
    // The objects with ids 2 to 5 have a parent and the vortex has none, which makes four.
    EXPECT_EQ(count(text, "parent="), 4u);
}

TEST_F(SvgImportTest, RunawayCountsAreClampedAndReported) {
    // A warning gives the kind of object, its number, the parameter, the value as read and the
    // bound. The value has already been through the 32-bit reader, so 99999999999 is reported as
    // 2147483647. The lower bounds differ: at least 1 step, but 0 arrows are allowed. The last
    // case sits exactly on both upper bounds and must pass without a warning.
    const struct {
        const char* name;
        std::string element;
        ParamId id;
        std::int32_t stored;
        std::vector<std::string> warnings;
    } cases[] = {
        {"stream line steps", "<polyline objectType=\"5\" numSteps=\"2147483647\"/>", ParamId::numSteps,
         kMaxLineSteps, {"stream line 1: numSteps 2147483647 clamped to 1000000"}},
        {"steps beyond 32 bits", "<polyline objectType=\"17\" numSteps=\"99999999999\"/>", ParamId::numSteps,
         kMaxLineSteps, {"path line 1: numSteps 2147483647 clamped to 1000000"}},
        {"negative steps", "<polyline objectType=\"9\" numSteps=\"-4\"/>", ParamId::numSteps, 1,
         {"streak line 1: numSteps -4 clamped to 1"}},
        {"streak line steps", "<polyline objectType=\"9\" numSteps=\"50000\"/>", ParamId::numSteps,
         kMaxStreakLineSteps, {"streak line 1: numSteps 50000 clamped to 10000"}},
        {"line arrows", "<polyline objectType=\"5\" numSteps=\"10\" numArrows=\"5000\"/>", ParamId::numArrows,
         kMaxArrowsPerLine, {"stream line 1: numArrows 5000 clamped to 1000"}},
        {"negative arrows", "<polyline objectType=\"5\" numSteps=\"10\" numArrows=\"-1\"/>", ParamId::numArrows,
         0, {"stream line 1: numArrows -1 clamped to 0"}},
        {"time line samples", "<polyline objectType=\"33\" numSteps=\"3\" numSamples=\"2000000000\"/>",
         ParamId::numSamples, kMaxTimeLineSamples, {"time line 1: numSamples 2000000000 clamped to 1048576"}},
        {"vortex trajectory steps", "<polyline objectType=\"2\" trajectorySteps=\"2147483647\"/>",
         ParamId::trajectorySteps, kMaxTrajectorySteps,
         {"vortex 1: trajectorySteps 2147483647 clamped to 100000"}},
        {"vortex arrows", "<polyline objectType=\"2\" numArrows=\"-9\"/>", ParamId::numArrows, 0,
         {"vortex 1: numArrows -9 clamped to 0"}},
        {"in range", "<polyline objectType=\"5\" numSteps=\"1000000\" numArrows=\"1000\"/>", ParamId::numSteps,
         kMaxLineSteps, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Objects().clear();
        // Starts with an entry to show that the import adds its warnings behind those of the
        // caller and does not empty the vector.
        std::vector<std::string> warnings{"kept"};
        ASSERT_TRUE(ImportSvgText(Svg(c.element), doc, 1.0f, &error, &warnings)) << error;
        ASSERT_EQ(doc.Objects().size(), 1u);
        EXPECT_EQ(doc.Objects()[0]->Params().GetInt(c.id), c.stored);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        EXPECT_EQ(warnings, expected);
    }
}

// Eight stream lines that each ask for 2^31 steps: the file imports and every line recomputes within
// the bound, and the warnings number the lines in file order.
TEST_F(SvgImportTest, EightRunawayLinesImportAndRecomputeWithinTheBound) {
    std::string body;
    for (int i = 0; i < 8; ++i)
        body += "<polyline\nobjectType=\"5\"\ncolor=\"#000000\"\nthickness=\"1.000000\"\norigin=\"" +
                std::to_string(0.3 + 0.1 * i) + ",1.000000 \"\nnumSteps=\"2147483647\"\nstepLen=\"0.010000\"\n"
                "showArrows=\"1\"\nnumArrows=\"5\"\narrowLen=\"0.100000\"\nid=\"" + std::to_string(i + 1) +
                "\"\npoints=\"1.000000,1.000000 1.010000,1.000000 \"\n/>\n";
    const std::string text = Svg(body);
    // Shows the disproportion: less than 3000 bytes of text ask for eight times two thousand
    // million steps.
    ASSERT_LT(text.size(), 3000u);
    // A flow turning about the middle of the domain, in which no line ever leaves it.
    auto field = std::make_unique<CAmiraVectorField2D>();
    // At a node (x, y) the vector is (-(y - 1), x - 1.5), which stands at a right angle to the
    // offset from the centre (1.5, 1). At node (3, 1), for example, it is (0, 1.5), straight up,
    // so the flow turns counterclockwise.
    FillSeries(*field, 4, 3, 1, DomainRect{0, 0, 3, 2}, 1.0f, [](int i, int j, int) {
        return Vec2{-(static_cast<float>(j) - 1.0f), static_cast<float>(i) - 1.5f};
    });
    doc.SetField(std::move(field));
    std::vector<std::string> warnings;
    ASSERT_TRUE(ImportSvgText(text, doc, 1.0f, &error, &warnings)) << error;
    ASSERT_EQ(doc.Objects().size(), 8u);
    ASSERT_EQ(warnings.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(warnings[static_cast<std::size_t>(i)],
                  "stream line " + std::to_string(i + 1) + ": numSteps 2147483647 clamped to 1000000");
    for (const DrawingObjectPtr& object : doc.Objects()) {
        const auto line = std::dynamic_pointer_cast<CStreamLine>(object);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Params().GetInt(ParamId::numSteps), kMaxLineSteps);
        // Done by hand, as the import just marks a stream line for recomputing. This is where an
        // unbounded number of steps would cost time and memory.
        line->Recompute(doc.GetField(), line->GetOrigin(), doc.GetField()->GetBoundingBox());
        // The file gave two points, so more than two shows that the line was traced afresh. The
        // upper limit is one point per step plus the starting point.
        EXPECT_GT(line->Points().size(), 2u);
        EXPECT_LE(line->Points().size(), static_cast<std::size_t>(kMaxLineSteps) + 1);
    }
}

// Anything but a regular file is refused before a byte is read: a FIFO would block the read for ever
// and /dev/zero never end. Each import runs in a child process, so that a read that blocks fails the
// test instead of hanging it.
TEST_F(SvgImportTest, NonRegularFilesAreRefusedBeforeAnyRead) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.svg");
    // No process opens this FIFO for writing, so a plain open for reading would wait without end.
    // The import has to look at the kind of file before it opens it that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.svg"));
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.File("folder.svg")}) {
        SCOPED_TRACE(path);
        int channel[2];
        // Carries the child's result back. The memory of the two processes is separate after the
        // fork, so a failure recorded by GoogleTest in the child would not reach the parent.
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            // A document of the child's own, so that the import does not depend on the copied
            // fixture.
            CKelvaneDoc other;
            std::string reason;
            const bool ok = ImportSvg(path, other, 1.0f, &reason);
            const std::string report = (ok ? "ok:" : "refused:") + reason;
            const ssize_t written = write(channel[1], report.data(), report.size());
            // Ends the child at once, without returning into GoogleTest, where it would go on to
            // run further tests, and without running the destructors of objects copied from the
            // parent, such as dir.
            _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        // The parent has to give up its copy of the writing end. While it is open the pipe still
        // has a writer, and the read loop below would not see the end of the data after the child
        // has gone.
        close(channel[1]);
        pollfd ready{channel[0], POLLIN, 0};
        std::string report;
        // Waits at most 20 seconds. A child stuck in a read sends nothing, so the poll times out,
        // the report stays empty and the comparison at the end fails instead of the test hanging.
        if (poll(&ready, 1, 20000) == 1) {
            char buffer[512];
            ssize_t n = 0;
            // Reads until the child's end is closed, which read reports as 0, since a pipe may
            // hand over the text in pieces. An error gives -1 and ends the loop too.
            while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
                report.append(buffer, static_cast<std::size_t>(n));
        }
        close(channel[0]);
        // Needed for a child that is still blocked, as waitpid would otherwise wait for it for
        // ever. A child that has already ended keeps its process number until it is waited for, so
        // the signal cannot hit another process.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_EQ(report, "refused:\"" + path + "\" is not a regular file");
    }
}
