// roundtrip: an illustration Kelvane wrote comes back byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "CliTestSupport.h"
#include "Ellipsoid.h"
#include "KelvaneDoc.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "SpeedLine.h"
#include "StreakLine.h"
#include "SvgImport.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "Triangle.h"
#include "ViewMetrics.h"
#include "VortexObj.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty when the texts are equal, else the first line that differs in each.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    std::istringstream a(got), b(expected);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, x)), moreB = static_cast<bool>(std::getline(b, y));
        if (!moreA && !moreB) return {};
        if (moreA != moreB || x != y) return "line " + std::to_string(line) + ": " + x + " instead of " + y;
    }
}

std::shared_ptr<CSpeedLine> Trail(Vec2 from, Vec2 to, const Color4& color) {
    auto line = std::make_shared<CSpeedLine>(color, 2.0f, 1.0f);
    for (int k = 0; k <= 10; ++k) {
        const float f = static_cast<float>(k) / 10.0f;
        line->Points().push_back({from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)});
    }
    line->BoundingBoxFromPoints();
    return line;
}

// Every kind of object the illustration format keeps, over the rotation field, at frame 2, saved in
// a window `windowWidth` pixels wide (without a window when 0).
std::string WriteIllustration(const ScratchDir& dir, const std::string& fieldPath, int windowWidth = 0) {
    CKelvaneDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(fieldPath));
    CAmiraVectorField2D& field = *doc.GetField();
    const DomainRect box = field.GetBoundingBox();
    const Color4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto& list = doc.Objects();
    list.push_back(std::make_shared<CRectangle>(RectF{-0.8f, -0.8f, -0.4f, -0.5f}, red, true));
    list.push_back(std::make_shared<CTriangle>(RectF{0.2f, -0.9f, 0.6f, -0.5f}, blue));
    auto ellipse = std::make_shared<CEllipsoid>(Vec2{0.5f, 0.5f}, 0.2f, 0.1f, blue, false);
    ellipse->SetRotation(30.0f);
    list.push_back(ellipse);

    auto stream = std::make_shared<CStreamLine>(Vec2{0.3f, 0.0f}, 60, 0.05f, blue, 0.5f);
    stream->Recompute(&field, {0.3f, 0.0f}, box);
    stream->BoundingBoxFromPoints();
    list.push_back(stream);
    auto path = std::make_shared<CPathLine>(Vec2{0.0f, 0.4f}, 40, 0, 0.05f, red, 0.5f);
    path->Recompute(&field, {0.0f, 0.4f}, box);
    path->BoundingBoxFromPoints();
    list.push_back(path);
    auto streak = std::make_shared<CStreakLine>(Vec2{-0.4f, 0.0f}, 3, 0, 0.05f, red, 0.5f);
    streak->Recompute(&field, {-0.4f, 0.0f}, box);
    streak->BoundingBoxFromPoints();
    list.push_back(streak);

    auto time = std::make_shared<CTimeLine>(Vec2{-0.5f, -0.2f}, Vec2{-0.5f, 0.3f}, 12, 3, 0.5f, 2.0f, blue);
    time->Recompute(&field, {-0.5f, -0.2f}, box);
    time->BoundingBoxFromPoints();
    time->AddTrajectoryLine(Trail({-0.5f, 0.0f}, {-0.3f, 0.2f}, blue));
    list.push_back(time);

    auto vortex = std::make_shared<CVortexObj>(Vec2{0.0f, 0.0f}, 0.3f, 0.2f, 0.05f, 0.3f, red, 2.0f, 1, 1);
    vortex->SetTrajectory(Trail({0.0f, 0.0f}, {-0.6f, 0.2f}, red));
    list.push_back(vortex);

    doc.SetFrame(2);
    const std::string out = dir.File("in" + std::to_string(windowWidth) + ".svg");
    std::string error;
    EXPECT_TRUE(SaveSvg(doc, out, GetSvgScale(windowWidth, doc), &error)) << error;
    return out;
}

// Sets the pixel size for the life of a scope, as a view that fits its viewport does, and puts the
// old one back.
class CPixelSizeScope {
public:
    explicit CPixelSizeScope(float pixelSize) : old_(GetPixelSize()) { SetPixelSize(pixelSize); }
    ~CPixelSizeScope() { SetPixelSize(old_); }
    CPixelSizeScope(const CPixelSizeScope&) = delete;
    CPixelSizeScope& operator=(const CPixelSizeScope&) = delete;

private:
    float old_;
};

// An illustration as the example generator makes one in its 1200-pixel headless window: lines
// recomputed over the field and given the box the view gives them (at least ten pixels each way),
// a time line with two trajectory lines, a stream line with arrow heads drawn as droplets, and
// vortices (a ring and a double spiral) with arrow heads and a trajectory, saved at the window's scale.
std::string WriteWindowIllustration(const ScratchDir& dir, const std::string& fieldPath) {
    constexpr int kClientWidth = 1200;
    CKelvaneDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(fieldPath));
    CAmiraVectorField2D& field = *doc.GetField();
    const DomainRect box = field.GetBoundingBox();
    const CPixelSizeScope pixels((box.xmax - box.xmin) / static_cast<float>(kClientWidth));
    const Color4 teal{0.0f, 0.3f, 0.36f, 1.0f}, orange{0.94f, 0.51f, 0.08f, 1.0f};
    auto& list = doc.Objects();

    // Seeds on a vertical through the centre move sideways by little in a few steps: a narrow line.
    auto time = std::make_shared<CTimeLine>(Vec2{0.013f, 0.31f}, Vec2{0.013f, 0.77f}, 40, 2, 0.1f, 3.0f, teal);
    time->Recompute(&field, time->GetOrigin(), box);
    time->BoundingBoxWithMinimumSize();
    EXPECT_FLOAT_EQ(time->Params().GetFloat(ParamId::width), 10.0f * GetPixelSize()) << "not a narrow line";
    time->Params().SetBool(ParamId::showTrajectory, true);
    time->AddTrajectoryLine(Trail({0.013f, 0.31f}, {0.11f, 0.29f}, teal));
    time->AddTrajectoryLine(Trail({0.013f, 0.54f}, {0.17f, 0.51f}, teal));
    list.push_back(time);

    auto stream = std::make_shared<CStreamLine>(Vec2{0.37f, 0.01f}, 60, 0.0843f, orange, 0.5f);
    stream->Params().SetBool(ParamId::drawAsDroplet, true);
    stream->Params().SetInt(ParamId::numDroplets, 3);
    stream->Recompute(&field, stream->GetOrigin(), box);
    stream->BoundingBoxWithMinimumSize();
    list.push_back(stream);

    auto ring = std::make_shared<CVortexObj>(Vec2{-0.3571f, 0.4137f}, 0.2879f, 0.169f, 0.0842f, 0.3f, orange,
                                             1.5f, VS_ELLIPTIC, VR_INCREASING_ANGLE);
    ring->SetRotation(77.0011f);
    ring->SetShowTrajectory(true);
    ring->SetTrajectory(Trail({-0.3571f, 0.4137f}, {-0.71f, 0.53f}, orange));
    list.push_back(ring);
    auto spiral = std::make_shared<CVortexObj>(Vec2{0.4423f, -0.3917f}, 0.2213f, 0.1307f, 0.0531f, 0.3f, teal,
                                               2.3f, VS_CLOCKWISE_SPIRAL, VR_DECREASING_ANGLE);
    spiral->SetParam(ParamId::appearance, CParamValue::Int(VA_DOUBLE_SPIRAL));
    spiral->SetRotation(-31.7f);
    spiral->UpdateGeometry();
    list.push_back(spiral);

    const std::string out = dir.File("window.svg");
    std::string error;
    EXPECT_TRUE(SaveSvg(doc, out, GetSvgScale(kClientWidth, doc), &error)) << error;
    return out;
}

}  // namespace

TEST(Roundtrip, AnIllustrationMadeInAWindowComesBackByteForByte) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    const std::string in = WriteWindowIllustration(dir, field);
    // The command line has no view: it knows neither the window's pixel size nor its width.
    const CPixelSizeScope noView(0.0f);
    const std::string out = dir.File("out.svg");
    const CliResult r = RunTool({"roundtrip", field, in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"objects\": 4, \"frame\": 0}\n");
    const std::string before = ReadFile(in), after = ReadFile(out);
    ASSERT_NE(before.find("objectType=\"4096\""), std::string::npos) << "no arrow heads";
    EXPECT_EQ(FirstDifference(after, before), "");
    ASSERT_EQ(RunTool({"roundtrip", field, out, dir.File("again.svg")}).code, 0);
    EXPECT_EQ(ReadFile(dir.File("again.svg")), after);
}

TEST(Roundtrip, GivesBackTheSameFile) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    const std::string in = WriteIllustration(dir, field);
    const CliResult r = RunTool({"roundtrip", field, in, dir.File("out.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"objects\": 8, \"frame\": 2}\n");
    const std::string before = ReadFile(in), after = ReadFile(dir.File("out.svg"));
    ASSERT_GT(before.size(), 1000u);
    EXPECT_EQ(FirstDifference(after, before), "");
    // Read and written once, the file is a fixed point: a second pass changes no byte.
    ASSERT_EQ(RunTool({"roundtrip", field, dir.File("out.svg"), dir.File("again.svg")}).code, 0);
    EXPECT_EQ(ReadFile(dir.File("again.svg")), after);
}

TEST(Roundtrip, AFileSavedInAWindowOfAnyWidthComesBackByteForByte) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    for (int width : {500, 1300}) {
        SCOPED_TRACE(width);
        // What the window writes when it saves an illustration it opened, at its own width.
        CKelvaneDoc window;
        ASSERT_TRUE(window.OnOpenDocument(field));
        std::string error;
        ASSERT_TRUE(ImportSvg(WriteIllustration(dir, field, width), window, GetSvgScale(width, window), &error)) << error;
        const std::string saved = dir.File("window" + std::to_string(width) + ".svg");
        ASSERT_TRUE(SaveSvg(window, saved, GetSvgScale(width, window), &error)) << error;

        const std::string out = dir.File("out" + std::to_string(width) + ".svg");
        const CliResult r = RunTool({"roundtrip", field, saved, out});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string before = ReadFile(saved), after = ReadFile(out);
        // The stroke widths are in domain units: a 2-pixel line is far thinner than 2 units.
        ASSERT_NE(before.find("stroke-width:"), std::string::npos);
        ASSERT_EQ(before.find("stroke-width:2.000000"), std::string::npos);
        EXPECT_EQ(after, before);
    }
}

TEST(Roundtrip, RefusesWhatItCannotRead) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    const std::string notXml = dir.Write("bad.svg", "<svg><g></svg");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* reason;
    } cases[] = {
        {"missing illustration", {"roundtrip", field, dir.File("none.svg"), dir.File("o.svg")}, 2,
         "cannot open \""},
        {"not XML", {"roundtrip", field, notXml, dir.File("o.svg")}, 2, "bad.svg"},
        {"refused field", {"roundtrip", notXml, notXml, dir.File("o.svg")}, 2, "AmiraMesh"},
        {"unwritable output", {"roundtrip", field, WriteIllustration(dir, field), dir.File("no/such/o.svg")}, 1,
         "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("kelvane-cli: ", 0), 0u) << r.err;
    }
}
