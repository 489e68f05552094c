// roundtrip: an illustration Kelvane wrote comes back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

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
#include "VortexObj.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Equal but for numbers that differ in their sixth decimal: the file holds points rounded to six
// decimals, and what is derived from them (arrow heads, boxes) may change its last digit once.
bool SameUpToLastDigit(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char* endA = nullptr;
        char* endB = nullptr;
        auto startsNumber = [](const std::string& t, std::size_t k) {
            const auto digit = [&](std::size_t at) {
                return at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])) != 0;
            };
            return digit(k) || (t[k] == '-' && digit(k + 1));
        };
        const bool numberA = startsNumber(a, i), numberB = startsNumber(b, j);
        if (numberA && numberB) {
            const double x = std::strtod(a.c_str() + i, &endA), y = std::strtod(b.c_str() + j, &endB);
            if (endA == a.c_str() + i || endB == b.c_str() + j || std::fabs(x - y) > 2.5e-6) return false;
            i = static_cast<std::size_t>(endA - a.c_str());
            j = static_cast<std::size_t>(endB - b.c_str());
        } else {
            if (a[i++] != b[j++]) return false;
        }
    }
    return i == a.size() && j == b.size();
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

}  // namespace

TEST(Roundtrip, GivesBackTheSameFile) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    const std::string in = WriteIllustration(dir, field);
    const CliResult r = RunTool({"roundtrip", field, in, dir.File("out.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"objects\": 8, \"frame\": 2}\n");
    const std::string before = ReadFile(in), after = ReadFile(dir.File("out.svg"));
    ASSERT_GT(before.size(), 1000u);
    // A stream line read from a file carries only what the file says; the one setting it had from
    // its creation and never uses (useFixedStartFrame) is not written again.
    std::vector<std::string> expected = Lines(before);
    const auto stream = std::find(expected.begin(), expected.end(), "objectType=\"5\"\r");
    ASSERT_NE(stream, expected.end());
    expected.erase(std::find(stream, expected.end(), "useFixedStartFrame=\"0\"\r"));
    const std::vector<std::string> got = Lines(after);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(SameUpToLastDigit(got[k], expected[k])) << "line " << k + 1 << ": " << got[k] << " vs " << expected[k];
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
