// trace --even-spacing and vortices: the fill and the cores the flow core computes, printed whole,
// each fill line the stream line a window object draws from it, the vortex street of the example
// flow found extremum by extremum, and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "CliTestSupport.h"
#include "EvenSpacing.h"
#include "StreamLine.h"
#include "VortexCores.h"

namespace {

// Compares what the command-line tool prints with what the library computes in the test from the
// same file. Fields are written to a scratch folder from formulas, the tool runs on them, and
// helpers parse its output back into points or vortices. Most numbers are compared with ==, so the
// printed text has to read back to the very same float. The example flow is checked another way,
// against extrema searched for here. Refusal tables expect an exit code, an empty standard output
// and a part of the reason.
CliResult RunOk(const std::vector<std::string>& args) {
    const CliResult r = RunTool(args);
    EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

void Load(const std::string& path, CAmiraVectorField2D& field) {
    if (!field.GetReader().Load(path.c_str(), &field)) throw std::runtime_error(field.GetReader().GetError());
}

// Lines must agree in order, point count and coordinates, with no tolerance. Sizes are asserted
// before the indexing that relies on them. A failed ASSERT leaves just this helper, so the calling
// test goes on to its next format.
void ExpectSameLines(const std::vector<std::vector<Vec2>>& got, const std::vector<EvenlySpacedLine>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        ASSERT_EQ(got[n].size(), want[n].points.size()) << "line " << n;
        for (std::size_t k = 0; k < got[n].size(); ++k)
            ASSERT_TRUE(got[n][k] == want[n].points[k]) << "line " << n << " point " << k;
    }
}

// The double gyre over [0, 2] x [0, 1] in three frames a unit of time apart.
std::string WriteDoubleGyre(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    // 101 x 51 nodes lie 0.02 apart both ways. Three frames share a time extent of 3, so frame k
    // stands for time k and the formula can use k as the time.
    FillField(f, 101, 51, 3, {0.0f, 0.0f, 2.0f, 1.0f}, 3.0f, [](float x, float y, int k) {
        const double pi = std::numbers::pi;
        // In frame 0 a is 0, so s = x and the gyres meet at x = 1; in frame 1 a is about 0.147 and
        // they meet near x = 1.14. Because b = 1 - 2a, s stays 0 at x = 0 and 2 at x = 2, so the
        // side walls let nothing through, up to rounding.
        const double a = 0.25 * std::sin(2.0 * pi / 10.0 * k), b = 1.0 - 2.0 * a;
        const double s = a * x * x + b * x;
        return Vec2{static_cast<float>(-pi * 0.1 * std::sin(pi * s) * std::cos(pi * y)),
                    static_cast<float>(pi * 0.1 * std::cos(pi * s) * std::sin(pi * y) * (2.0 * a * x + b))};
    });
    return WriteField(dir, "gyre.am", f);
}

// Gives each test its own folder with the gyre written into it. Members are initialised in the
// order of declaration, so the folder has to stay above the path written through it.
class EvenSpacingTrace : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string gyre = WriteDoubleGyre(dir);

    // The expected fill. The file is loaded afresh so that both sides start from the same stored
    // floats, and the frame is set before the fill. Options not set here keep their defaults,
    // which the command has to share for the lines to agree.
    EvenSpacingResult Library(unsigned frame, float d) {
        CAmiraVectorField2D field;
        Load(gyre, field);
        field.SetCurrentFrame(frame);
        EvenSpacingOptions options;
        options.separation = d;
        options.region = field.GetBoundingBox();
        return FillEvenlySpacedStreamLines(field, options);
    }
    // The separation is fixed here as text and must stay the number the test passes to Library, or
    // the two fills differ.
    std::vector<std::string> Args(const std::string& frame, std::vector<std::string> extra) {
        std::vector<std::string> args = {"trace",          gyre,   "--kind",  "stream",
                                         "--even-spacing", "0.06", "--frame", frame};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

TEST_F(EvenSpacingTrace, PrintsTheFillInEveryFormat) {
    for (const char* frame : {"0", "2"}) {
        SCOPED_TRACE(frame);
        const EvenSpacingResult want = Library(static_cast<unsigned>(std::stoi(frame)), 0.06f);
        // An empty fill on both sides would pass the comparisons below, so a least count is
        // asserted first.
        ASSERT_GT(want.lines.size(), 5u);

        const JsonValue json = ParseJsonOrThrow(RunOk(Args(frame, {"--format", "json"})).out);
        std::vector<std::vector<Vec2>> fromJson;
        for (const JsonValue& line : json["lines"].items) fromJson.push_back(JsonPoints(line));
        ExpectSameLines(fromJson, want.lines);

        ExpectSameLines(ParsePointBlocks(RunOk(Args(frame, {})).out, ' '), want.lines);

        const std::vector<std::string> csv = SplitLines(RunOk(Args(frame, {"--format", "csv"})).out);
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv[0], "line,x,y");
        std::vector<std::vector<Vec2>> fromCsv(want.lines.size());
        for (std::size_t k = 1; k < csv.size(); ++k) {
            const std::size_t comma = csv[k].find(',');
            const std::size_t line = std::stoul(csv[k].substr(0, comma));
            ASSERT_LT(line, fromCsv.size());
            fromCsv[line].push_back(ParsePointBlocks(csv[k].substr(comma + 1), ',')[0][0]);
        }
        ExpectSameLines(fromCsv, want.lines);

        std::size_t points = 0;
        for (const EvenlySpacedLine& line : want.lines) points += line.points.size();
        const JsonValue summary = ParseJsonOrThrow(RunOk(Args(frame, {"--summary"})).out);
        EXPECT_EQ(summary["lines"].Integer(), static_cast<long long>(want.lines.size()));
        EXPECT_EQ(summary["points"].Integer(), static_cast<long long>(points));
        EXPECT_EQ(summary["stepLen"].Float(), want.stepLength);
    }
    // Another frame, other lines.
    EXPECT_NE(RunOk(Args("0", {})).out, RunOk(Args("1", {})).out);
}

TEST_F(EvenSpacingTrace, EachLineIsTheStreamLineObjectSeededAtItsStart) {
    // What the window makes of a printed line: a stream line at its first point with as many steps as
    // it has points and the fill's step length, recomputed over the domain at the fill's frame.
    const JsonValue summary = ParseJsonOrThrow(RunOk(Args("1", {"--summary"})).out);
    // Read back as a float without loss: a difference in the last bit would carry on from step to
    // step and break the exact match.
    const float stepLen = summary["stepLen"].Float();
    const JsonValue json = ParseJsonOrThrow(RunOk(Args("1", {"--format", "json"})).out);
    CAmiraVectorField2D field;
    Load(gyre, field);
    field.SetCurrentFrame(1);
    ASSERT_FALSE(json["lines"].items.empty());
    for (const JsonValue& item : json["lines"].items) {
        const std::vector<Vec2> points = JsonPoints(item);
        // The step count includes the seed: a printed line of 40 points is rebuilt with a count of
        // 40 and must again hold 40 points.
        CStreamLine line(points.front(), static_cast<int>(points.size()), 0.05f, {0.0f, 0.0f, 0.0f, 1.0f},
                         stepLen);
        line.Recompute(&field, line.GetOrigin(), field.GetBoundingBox());
        ASSERT_EQ(line.Points().size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) ASSERT_TRUE(line.Points()[k] == points[k]) << k;
    }
}

TEST_F(EvenSpacingTrace, Refusals) {
    // Each row is a valid command but for one thing, so the reason found belongs to that thing.
    // The test writes no s.txt: the clash of --seeds with --even-spacing has to be reported, not a
    // missing file.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"trace", gyre, "--kind", "path", "--even-spacing", "0.1"}, "it needs --kind stream"},
        {{"trace", gyre, "--kind", "streak", "--even-spacing", "0.1"}, "it needs --kind stream"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--seed", "1,0.5"}, "leave out --seed"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--seeds", "s.txt"},
         "leave out --seeds"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--steps", "10"}, "leave out --steps"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--step-len", "1"},
         "leave out --step-len"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--backward"}, "leave out --backward"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--threads", "2"},
         "leave out --threads"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0"}, "must be a separation above 0"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "-0.5"}, "must be a separation above 0"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "inf"}, "--even-spacing"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1x"}, "--even-spacing"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.0001"}, "is too small for the domain"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--frame", "3"},
         "--frame 3 lies outside the field's frames 0 ... 2"},
        {{"trace", gyre, "--kind", "stream", "--even-spacing", "0.1", "--format", "csv", "--summary"},
         "--summary prints JSON of its own"},
    };
    for (const auto& c : cases) {
        // Item 5 is the separation, item 6 the first option after it; rows about --kind or the
        // value itself end at item 5.
        SCOPED_TRACE(c.args[5] + " " + (c.args.size() > 6 ? c.args[6] : ""));
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The first newline has to be the last character, so the reason is a single line. An empty
        // text would give npos on both sides, but then the check above has failed.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // The least separation the refusal names is accepted.
    const CliResult small = RunTool({"trace", gyre, "--kind", "stream", "--even-spacing", "0.0001"});
    const std::size_t at = small.err.find("separation of about ");
    ASSERT_NE(at, std::string::npos);
    // The phrase searched for is 20 characters long, so the number starts at at + 20 and runs to
    // the next space: "separation of about 0.01 ..." would yield 0.01.
    const std::string least = small.err.substr(at + 20, small.err.find(' ', at + 20) - at - 20);
    CAmiraVectorField2D field;
    Load(gyre, field);
    // Counts the cells instead of running a fill. The limit itself is allowed, and the number must
    // meet it as printed, so rounding may not push it to the finer side.
    EXPECT_LE(EvenSpacingCells(field, field.GetBoundingBox(), std::stof(least)), kMaxEvenSpacingCells);
}

// Lamb-Oseen vortices over [0, 4] x [0, 2]: (1.013, 1.007) counter-clockwise with a core radius of 0.1,
// (2.951, 0.969) clockwise with 0.15, the first about twice as strong at its core.
std::string WriteVortexPair(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    // Nodes lie 0.02 apart and neither centre is on one: 1.013 / 0.02 = 50.65 and 2.951 / 0.02 =
    // 147.55. That keeps r2 above 0 at each node, which the division by it needs. Both frames hold
    // the same flow.
    FillField(f, 201, 101, 2, {0.0f, 0.0f, 4.0f, 2.0f}, 2.0f, [](float x, float y, int) {
        double u = 0.0, v = 0.0;
        for (const auto& [cx, cy, gamma, rc] : {std::array<double, 4>{1.013, 1.007, 1.0, 0.1},
                                                std::array<double, 4>{2.951, 0.969, -1.0, 0.15}}) {
            const double dx = x - cx, dy = y - cy, r2 = dx * dx + dy * dy;
            // Vorticity at a centre is gamma / (pi rc^2): about 31.8 for the first vortex and
            // -14.1 for the second, a ratio of 0.44 before smoothing. A threshold of 0.3 therefore
            // keeps both and 0.6 drops the second.
            const double s = gamma / (2.0 * std::numbers::pi * r2) * (1.0 - std::exp(-r2 / (rc * rc)));
            u -= s * dy;
            v += s * dx;
        }
        return Vec2{static_cast<float>(u), static_cast<float>(v)};
    });
    return WriteField(dir, "pair.am", f);
}

struct PrintedVortex {
    Vec2 centre;
    long long sense;
    float vorticity, r1, r2, angle;
};

// The key counts, one at the top and seven per vortex, keep a key added to the output from going
// unnoticed. PrintedVortex is filled by position, so its field order must match the order here.
std::vector<PrintedVortex> Vortices(const std::string& out) {
    const JsonValue json = ParseJsonOrThrow(out);
    EXPECT_EQ(json.members.size(), 1u);
    std::vector<PrintedVortex> list;
    for (const JsonValue& v : json["vortices"].items) {
        EXPECT_EQ(v.members.size(), 7u);
        list.push_back({{v["x"].Float(), v["y"].Float()},
                        v["sense"].Integer(),
                        v["vorticity"].Float(),
                        v["r1"].Float(),
                        v["r2"].Float(),
                        v["angle"].Float()});
    }
    return list;
}

TEST(VorticesCommand, PrintsTheCoresTheFlowCoreFinds) {
    ScratchDir dir;
    const std::string pair = WriteVortexPair(dir);
    CAmiraVectorField2D field;
    Load(pair, field);
    const FrameVorticity w = SmoothedFrameVorticity(field, 1);
    const CVectorField2D frame = field.GetFrameField(1);
    // The text goes to the command, the float to the library. 0.3 and 30% have to become the same
    // float, since the cores are compared exactly and in order.
    for (const auto& [spelling, fraction] :
         {std::pair<const char*, float>{"0.3", 0.3f}, {"30%", 0.3f}, {"0.6", 0.6f}, {"45%", 0.45f}}) {
        SCOPED_TRACE(spelling);
        const auto want =
            FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), fraction, &frame);
        const auto got = Vortices(RunOk({"vortices", pair, "--frame", "1", "--threshold", spelling}).out);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_TRUE(got[k].centre == want[k].centre);
            EXPECT_EQ(got[k].sense, want[k].sense);
            EXPECT_EQ(got[k].vorticity, want[k].vorticity);
            EXPECT_EQ(got[k].r1, want[k].r1);
            EXPECT_EQ(got[k].r2, want[k].r2);
            EXPECT_EQ(got[k].angle, want[k].angle);
        }
    }
    // Both vortices at the window's default threshold, the stronger first; one beyond half.
    const auto both = Vortices(RunOk({"vortices", pair}).out);
    ASSERT_EQ(both.size(), 2u);
    // The tolerance is a quarter of a cell. The node nearest to x = 1.013 is 1.02, already 0.007
    // away, so a centre left on a node would fail: it has to be located between nodes.
    EXPECT_NEAR(both[0].centre.x, 1.013f, 0.005f);
    EXPECT_NEAR(both[0].centre.y, 1.007f, 0.005f);
    EXPECT_EQ(both[0].sense, 1);
    EXPECT_GT(both[0].vorticity, 0.0f);
    EXPECT_NEAR(both[1].centre.x, 2.951f, 0.005f);
    EXPECT_NEAR(both[1].centre.y, 0.969f, 0.005f);
    EXPECT_EQ(both[1].sense, -1);
    EXPECT_LT(both[1].vorticity, 0.0f);
    EXPECT_GT(both[1].r1, both[0].r1) << "the wider core reaches further";
    EXPECT_EQ(Vortices(RunOk({"vortices", pair, "--threshold", "60%"}).out).size(), 1u);
}

TEST(VorticesCommand, Refusals) {
    ScratchDir dir;
    const std::string pair = WriteVortexPair(dir);
    // A bare 30 is refused, not taken for 30%: without the sign the value is a fraction and may
    // not exceed 1. With two frames in the field, 2 is the first number past the end.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"vortices", pair, "--threshold", "30"},
         "a fraction 0 ... 1 or a percentage 0% ... 100%, got \"30\""},
        {{"vortices", pair, "--threshold", "-0.1"}, "a fraction 0 ... 1"},
        {{"vortices", pair, "--threshold", "101%"}, "a fraction 0 ... 1"},
        {{"vortices", pair, "--threshold", "abc"}, "--threshold"},
        {{"vortices", pair, "--threshold", "%"}, "--threshold"},
        {{"vortices", pair, "--frame", "2"}, "--frame 2 lies outside the field's frames 0 ... 1"},
        {{"vortices", pair, "--frame", "-1"}, "--frame -1 lies outside"},
        {{"vortices", pair, "--at", "1,1"}, "unknown option"},
        {{"vortices"}, "FIELD.am"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST(VorticesCommand, HelpNamesTheOutputAndOptions) {
    const CliResult r = RunOk({"help", "vortices"});
    EXPECT_EQ(r.out.rfind("usage: kelvane-cli vortices FIELD.am", 0), 0u);
    for (const char* part : {"--frame F", "--threshold P", "\"sense\"", "\"r1\"", "30%"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_NE(RunOk({"--help"}).out.find("vortices FIELD.am"), std::string::npos);
    EXPECT_NE(RunOk({"help", "trace"}).out.find("--even-spacing D"), std::string::npos);
}

// The example flow: the vortex street behind the block at frame 0 against the extrema of the smoothed
// vorticity the test finds itself, node by node.
TEST(VorticesCommand, ExampleWakeMatchesTheVorticityExtrema) {
    const std::string path = std::string(KELVANE_SOURCE_DIR) + "/examples/rectangle/rectangle.am";
    CAmiraVectorField2D field;
    Load(path, field);
    auto w = field.GetFrameVorticityField(false, 0.0f);
    // Has to come before the search: the command works on smoothed vorticity, and the raw values
    // may peak at other nodes.
    w->Smooth();
    float greatest = 0.0f;
    for (std::size_t k = 0; k < w->Count(); ++k) greatest = std::max(greatest, std::fabs(w->Values()[k]));
    // Has to equal the threshold the command takes when none is given, since the run below passes
    // no --threshold.
    const float level = 0.3f * greatest;
    struct Extremum {
        Vec2 at;
        int sense;
    };
    // Every node whose |vorticity| reaches the level and none of its eight neighbours' exceeds.
    std::vector<Extremum> extrema;
    // The outermost nodes are skipped so that the neighbours i + di and j + dj stay inside the
    // grid.
    for (int j = 1; j < w->LastY(); ++j) {
        for (int i = 1; i < w->LastX(); ++i) {
            const float v = std::fabs(w->Value(i, j));
            if (v < level) continue;
            // Magnitudes are compared, so a stronger neighbour of opposite sign also rules a node
            // out. Equality passes: two equal neighbours at a peak are both kept.
            bool top = true;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) top = top && std::fabs(w->Value(i + di, j + dj)) <= v;
            if (top)
                extrema.push_back({w->GridToDomain({static_cast<float>(i), static_cast<float>(j)}),
                                   w->Value(i, j) >= 0.0f ? 1 : -1});
        }
    }
    // The wake: behind the block (which ends at x = 1.7), clear of the channel's walls.
    const DomainRect wake{1.75f, 0.2f, 7.9f, 1.8f};
    const auto inWake = [&](Vec2 p) {
        return p.x >= wake.xmin && p.x <= wake.xmax && p.y >= wake.ymin && p.y <= wake.ymax;
    };
    // Nx nodes make Nx - 1 cells over a length of 8; 401 nodes, for example, would give cells of
    // 0.02 and a tolerance of 0.04. The slack is needed because a printed centre may lie between
    // nodes.
    const float cells = 2.0f * 8.0f / static_cast<float>(field.Nx() - 1);  // two grid cells

    const auto found = Vortices(RunOk({"vortices", path, "--frame", "0"}).out);
    int wakeExtrema = 0;
    for (const Extremum& e : extrema) {
        if (!inWake(e.at)) continue;
        ++wakeExtrema;
        const bool matched = std::any_of(found.begin(), found.end(), [&](const PrintedVortex& v) {
            return std::hypot(v.centre.x - e.at.x, v.centre.y - e.at.y) <= cells && v.sense == e.sense;
        });
        EXPECT_TRUE(matched) << "no vortex at the extremum " << e.at.x << ' ' << e.at.y;
    }
    EXPECT_GE(wakeExtrema, 6);
    // Nothing that is not an extremum, and nothing of the wall's boundary layers.
    std::vector<PrintedVortex> street;
    // The reverse check covers the whole domain, not just the wake, so a stray core upstream of
    // the block fails too.
    for (const PrintedVortex& v : found) {
        const bool matched = std::any_of(extrema.begin(), extrema.end(), [&](const Extremum& e) {
            return std::hypot(v.centre.x - e.at.x, v.centre.y - e.at.y) <= cells && v.sense == e.sense;
        });
        EXPECT_TRUE(matched) << "a vortex at " << v.centre.x << ' ' << v.centre.y << " where no extremum is";
        EXPECT_TRUE(v.centre.y > 0.1f && v.centre.y < 1.9f) << v.centre.x << ' ' << v.centre.y;
        if (inWake(v.centre)) street.push_back(v);
    }
    // A street: the senses alternate downstream.
    std::sort(street.begin(), street.end(),
              [](const PrintedVortex& a, const PrintedVortex& b) { return a.centre.x < b.centre.x; });
    // The loop below compares pairs and would check nothing with fewer than two vortices. It also
    // needs the sort by x, as the command lists by strength.
    ASSERT_GE(street.size(), 6u);
    for (std::size_t k = 1; k < street.size(); ++k)
        EXPECT_EQ(street[k].sense, -street[k - 1].sense) << "at x = " << street[k].centre.x;
}

}  // namespace
