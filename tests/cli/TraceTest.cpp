// trace: the three kinds of line, their output formats, files of seeds and threads.

#include <gtest/gtest.h>

#include <cmath>

#include "CliTestSupport.h"
#include "ParticleIntegration.h"

namespace {

// One set of tracing options, given both to CoreLines and to TraceArgs, so that the expected lines
// and the command's lines come from the same request. Rows fill it by position, so the order of
// the fields matters.
struct LineRequest {
    std::string kind;
    // For a stream line this is the most points it can have, seed included: 30 steps give 30
    // points, fewer if the line leaves the domain. A streak line has one more, 4 points for 3
    // steps.
    int steps;
    float stepLength;
    int frame;
    // Read for stream and path lines only; CoreLines ignores it for a streak line.
    bool backward;
};

// The same lines computed by the integrator one seed at a time.
std::vector<std::vector<Vec2>> CoreLines(const std::string& path, const LineRequest& q,
                                         const std::vector<Vec2>& seeds) {
    CAmiraVectorField2D field;
    // Throws because the ASSERT macros need a function that returns void; GoogleTest reports the
    // exception as a failure of the running test.
    if (!field.GetReader().Load(path.c_str(), &field)) throw std::runtime_error(field.GetReader().GetError());
    field.SetCurrentFrame(static_cast<unsigned>(q.frame));
    std::vector<std::vector<Vec2>> lines;
    for (const Vec2& s : seeds) {
        std::vector<Vec2> points;
        if (q.kind == "streak") {
            IntegrateStreakLine(field, {s.x, s.y, 1.0f}, q.steps, q.stepLength, points);
        } else {
            // This third component is all that separates a stream line from a path line here: with
            // 0 the particle stays in its frame, with 1 it moves on in time.
            const float w = q.kind == "stream" ? 0.0f : 1.0f;
            // The integrator takes a forward flag, hence the negation. The bounding box is where
            // the line has to stop.
            IntegrateLine(field, {s.x, s.y, w}, q.steps, q.stepLength, !q.backward, points,
                          field.GetBoundingBox());
        }
        lines.push_back(points);
    }
    return lines;
}

std::vector<std::string> TraceArgs(const std::string& path, const LineRequest& q,
                                   std::vector<std::string> extra) {
    // std::to_string writes a float with six decimals, so 0.25 becomes "0.250000" and reads back
    // exactly. A step length that needs more decimals would reach the tool rounded and no longer
    // match CoreLines.
    std::vector<std::string> args = {"trace",      path,
                                     "--kind",     q.kind,
                                     "--steps",    std::to_string(q.steps),
                                     "--step-len", std::to_string(q.stepLength),
                                     "--frame",    std::to_string(q.frame)};
    if (q.backward) args.push_back("--backward");
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Runs the tool for a case that must succeed without a word on the error stream. The checks are
// EXPECTs because the function returns a value, so after a failure the caller still gets whatever
// was printed.
std::string Output(const std::vector<std::string>& args) {
    const CliResult r = RunTool(args);
    EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

// The counts are asserted before anything is indexed. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void ExpectSameLines(const std::vector<std::vector<Vec2>>& got, const std::vector<std::vector<Vec2>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        ASSERT_EQ(got[n].size(), want[n].size()) << "line " << n;
        for (std::size_t k = 0; k < got[n].size(); ++k) {
            EXPECT_TRUE(got[n][k] == want[n][k])
                << "line " << n << " point " << k << ": " << got[n][k].x << ' ' << got[n][k].y << " against "
                << want[n][k].x << ' ' << want[n][k].y;
        }
    }
}

class Trace : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order of declaration, and the three
    // writers below put their files into this folder. Each test gets a fixture, and so a folder,
    // of its own.
    ScratchDir dir;
    const std::string uniform = WriteUniformField(dir);      // (1, 0) over [0, 10] x [0, 5], cells of 1
    const std::string rotation = WriteRotationField(dir);    // about the origin over [-1, 1]^2
    const std::string switching = WriteSwitchingField(dir);  // (1, 0) in frame 0, (0, 1) in frame 1
};

TEST_F(Trace, StreamLinesInUniformFlow) {
    const struct {
        const char* name;
        const char* seed;
        int steps;
        bool backward;
        // With speed 1 and step length 0.5 the points lie 0.5 apart, and the seed is the first of
        // the steps: 5 steps from x = 2 end at 4.0, not 4.5. The clipped row asks for 10 points
        // and gets 3.
        std::vector<float> xs;  // y stays at the seed's
    } cases[] = {
        {"forward", "2,2.5", 5, false, {2.0f, 2.5f, 3.0f, 3.5f, 4.0f}},
        // Built against the flow, listed with it: the seed comes last.
        {"backward", "5,2.5", 5, true, {3.0f, 3.5f, 4.0f, 4.5f, 5.0f}},
        // The line ends where it would leave the domain at x = 10.
        {"clipped", "9,2.5", 10, false, {9.0f, 9.5f, 10.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"trace",      uniform, "--kind",  "stream",
                                         "--seed",     c.seed,  "--steps", std::to_string(c.steps),
                                         "--step-len", "0.5"};
        if (c.backward) args.push_back("--backward");
        const auto blocks = ParsePointBlocks(Output(args), ' ');
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0].size(), c.xs.size());
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            // x is a sum of steps and gets a tolerance; y has no flow to change it and must be
            // exact.
            EXPECT_NEAR(blocks[0][k].x, c.xs[k], 1e-5) << k;
            EXPECT_EQ(blocks[0][k].y, 2.5f) << k;
        }
    }
}

TEST_F(Trace, KindsDifferInHowTheyUseTime) {
    // Frame 0 flows in x, frame 1 in y. A stream line keeps its frame; a path line turns as its
    // particle moves on in time; a stream line from frame 1 runs straight up.
    const auto points = [&](const char* kind, const char* frame) {
        // The call to at(0) throws when the output holds no line, instead of reading past the end.
        return ParsePointBlocks(Output({"trace", switching, "--kind", kind, "--seed", "2,2", "--steps", "12",
                                        "--step-len", "0.5", "--frame", frame}),
                                ' ')
            .at(0);
    };
    const auto stream0 = points("stream", "0"), path0 = points("path", "0"), stream1 = points("stream", "1");
    ASSERT_EQ(stream0.size(), 12u);
    ASSERT_GT(path0.size(), 2u);
    ASSERT_EQ(stream1.size(), 12u);
    for (const Vec2& p : stream0) EXPECT_EQ(p.y, 2.0f);
    for (const Vec2& p : stream1) EXPECT_EQ(p.x, 2.0f);
    // Twelve points are eleven steps of 0.5, so the line climbs 5.5 from y = 2 to about 7.5.
    EXPECT_GT(stream1.back().y, 7.0f);
    // The first step is taken at frame 0 itself; from then on frame 1 takes over more and more.
    EXPECT_EQ(path0[1].y, 2.0f);
    // Starts at the third point, since the second still has the seed's y. x may stand still once
    // frame 1 has taken over, so it only must not fall, while y has to rise at every step.
    for (std::size_t k = 2; k < path0.size(); ++k) {
        EXPECT_GT(path0[k].y, path0[k - 1].y) << "a path line climbs as frame 1 takes over";
        EXPECT_GE(path0[k].x, path0[k - 1].x);
    }
    // Compares the last step in x with the first one, which was taken wholly in frame 0.
    EXPECT_LT(path0.back().x - path0[path0.size() - 2].x, path0[1].x - path0[0].x) << "and slows down in x";
}

TEST_F(Trace, KindsAndFormatsAreNamedInAnyCase) {
    const auto output = [&](const char* kind, const char* format) {
        return Output({"trace", switching, "--kind", kind, "--seed", "2,2", "--steps", "6", "--step-len", "0.5",
                       "--format", format});
    };
    const std::string path = output("path", "csv"), streak = output("streak", "json");
    ASSERT_NE(path, streak);
    // The whole output is compared with that of the lower-case spelling, so both the kind and the
    // format must have been recognised.
    EXPECT_EQ(output("PATH", "CSV"), path);
    EXPECT_EQ(output("Path", "Csv"), path);
    EXPECT_EQ(output("sTrEaK", "JSON"), streak);
}

TEST_F(Trace, PrintsWhatTheIntegratorComputes) {
    const struct {
        // A reference to one of the fixture's paths, which outlive the table.
        const std::string& field;
        LineRequest q;
        // Kept as text because it is used twice: passed to the tool as it stands, and parsed below
        // for CoreLines.
        const char* seed;
    } cases[] = {
        {rotation, {"stream", 40, 0.5f, 0, false}, "0.5,0"},
        {rotation, {"stream", 40, 0.5f, 2, true}, "-0.3,0.4"},
        {rotation, {"path", 60, 0.25f, 1, false}, "0,-0.7"},
        {rotation, {"path", 60, 0.25f, 3, true}, "0.2,0.2"},
        {rotation, {"streak", 30, 0.5f, 0, false}, "0.6,0.1"},
        {switching, {"path", 200, 0.5f, 0, false}, "1,1"},
        {switching, {"streak", 25, 0.5f, 0, false}, "1,1"},
        {uniform, {"path", 500, 1.0f, 0, false}, "0,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + " " + c.q.kind + " frame " + std::to_string(c.q.frame) +
                     (c.q.backward ? " backward" : "") + " from " + c.seed);
        char* comma = nullptr;
        // strtof stops at the comma and leaves the pointer on it, so y is read from the character
        // after. For "-0.3,0.4" that gives -0.3 and 0.4; a seed without a comma would break this.
        const float x = std::strtof(c.seed, &comma);
        const Vec2 seed{x, std::strtof(comma + 1, nullptr)};
        const auto got = ParsePointBlocks(Output(TraceArgs(c.field, c.q, {"--seed", c.seed})), ' ');
        ExpectSameLines(got, CoreLines(c.field, c.q, {seed}));
        ASSERT_FALSE(got[0].empty());
        // Backward lines end at the seed; the others start there (a streak line's seed has been
        // through grid coordinates and back).
        const Vec2 end = c.q.backward ? got[0].back() : got[0].front();
        EXPECT_NEAR(end.x, seed.x, 1e-6);
        EXPECT_NEAR(end.y, seed.y, 1e-6);
    }
}

TEST_F(Trace, StreakLinesListTheSeedThenYoungestToOldest) {
    const auto line = ParsePointBlocks(
        Output({"trace", uniform, "--kind", "streak", "--seed", "1,2", "--steps", "3", "--step-len", "0.5"}),
        ' ')[0];
    ASSERT_EQ(line.size(), 4u);
    // The parentheses around Vec2 are needed: the preprocessor does not treat braces as grouping
    // and would split the macro's argument at the comma.
    EXPECT_TRUE(line[0] == (Vec2{1.0f, 2.0f}));
    for (std::size_t k = 1; k < line.size(); ++k) {
        // The flow runs towards +x, so a particle released earlier has drifted further and age
        // shows as a growing x. The strict comparison also rejects a repeated point.
        EXPECT_GT(line[k].x, line[k - 1].x) << "older particles are further downstream";
        EXPECT_EQ(line[k].y, 2.0f);
    }
}

TEST_F(Trace, OneSeedInEveryFormat) {
    const LineRequest q{"stream", 30, 0.5f, 1, false};
    const auto args = [&](std::vector<std::string> extra) {
        // The seed goes in front of the extra options, and TraceArgs then appends them all to the
        // common ones.
        extra.insert(extra.begin(), {"--seed", "0.5,0"});
        return TraceArgs(rotation, q, extra);
    };
    const auto text = ParsePointBlocks(Output(args({})), ' ');
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(text[0].size(), 30u);
    // Text is the format used when none is named.
    EXPECT_EQ(Output(args({"--format", "text"})), Output(args({})));

    const std::vector<std::string> csv = SplitLines(Output(args({"--format", "csv"})));
    // One header line and 30 points.
    ASSERT_EQ(csv.size(), 31u);
    EXPECT_EQ(csv[0], "x,y");
    std::string rows;
    // The rows are joined again without the header, so that the point parser meets only number
    // pairs.
    for (std::size_t k = 1; k < csv.size(); ++k) rows += csv[k] + "\n";
    ExpectSameLines(ParsePointBlocks(rows, ','), text);

    const JsonValue json = ParseJsonOrThrow(Output(args({"--format", "json"})));
    // For a single seed the object has just the member "points"; with a seed file it is "lines",
    // as the next test shows.
    ASSERT_EQ(json.members.size(), 1u);
    ExpectSameLines({JsonPoints(json["points"])}, text);

    const JsonValue summary = ParseJsonOrThrow(Output(args({"--summary"})));
    EXPECT_EQ(summary["lines"].Integer(), 1);
    EXPECT_EQ(summary["points"].Integer(), 30);
}

TEST_F(Trace, ManySeedsInEveryFormat) {
    // Comments, blank lines, tabs and CRLF line ends are all allowed.
    const std::string seedFile = dir.Write("seeds.txt",
                                           "# three seeds\n"
                                           "0.5 0\n"
                                           "\n"
                                           "   # indented comment\n"
                                           "-0.25\t0.5\r\n"
                                           "  0 -0.75  \n");
    // The seeds the file above must yield, in file order; the output lines have to follow the same
    // order.
    const std::vector<Vec2> seeds = {{0.5f, 0.0f}, {-0.25f, 0.5f}, {0.0f, -0.75f}};
    const LineRequest q{"path", 25, 0.5f, 0, false};
    const auto want = CoreLines(rotation, q, seeds);
    const auto run = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--seeds", seedFile});
        return Output(TraceArgs(rotation, q, extra));
    };

    // Text: the lines one after another, one empty line between two, none at the end.
    const std::string text = run({});
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
    // A final blank line would show as two newlines at the end.
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
    ExpectSameLines(ParsePointBlocks(text, ' '), want);

    // CSV: the 0-based line number first.
    const std::vector<std::string> csv = SplitLines(run({"--format", "csv"}));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], "line,x,y");
    // One list per seed, filled by the number that opens each row. Points must come in order
    // within their line.
    std::vector<std::vector<Vec2>> fromCsv(seeds.size());
    for (std::size_t k = 1; k < csv.size(); ++k) {
        const std::size_t comma = csv[k].find(',');
        ASSERT_NE(comma, std::string::npos);
        const std::size_t line = std::stoul(csv[k].substr(0, comma));
        // Guards the index on the next line against a number that belongs to no seed.
        ASSERT_LT(line, seeds.size());
        // What follows the first comma is a one-row CSV text of its own, so its only point is the
        // first of the first block.
        fromCsv[line].push_back(ParsePointBlocks(csv[k].substr(comma + 1), ',')[0][0]);
    }
    ExpectSameLines(fromCsv, want);

    const JsonValue json = ParseJsonOrThrow(run({"--format", "json"}));
    ASSERT_EQ(json.members.size(), 1u);
    std::vector<std::vector<Vec2>> fromJson;
    for (const JsonValue& line : json["lines"].items) fromJson.push_back(JsonPoints(line));
    ExpectSameLines(fromJson, want);

    const JsonValue summary = ParseJsonOrThrow(run({"--summary"}));
    EXPECT_EQ(summary["lines"].Integer(), 3);
    std::size_t total = 0;
    // The total is summed from the computed lines and not taken as 3 x 25, since a line can end
    // before its steps are used up.
    for (const auto& line : want) total += line.size();
    EXPECT_EQ(summary["points"].Integer(), static_cast<long long>(total));
}

TEST_F(Trace, RefusesABadSeedFileWithItsLineNumber) {
    const struct {
        const char* name;
        const char* content;
        const char* reason;
    } cases[] = {
        {"three-numbers", "0 0\n0.1 0.2 0.3\n", "line 2: expected \"x y\", got \"0.1 0.2 0.3\""},
        {"one-number", "# c\n\n0.5\n", "line 3: expected \"x y\""},
        {"comma", "0.5,0.5\n", "line 1: expected \"x y\""},
        {"word", "0 0\n0 0\n0 0\n0.5 up\n", "line 4: y expects a number, got \"up\""},
        {"trailing-junk", "0.5x 0\n", "line 1: x expects a number, got \"0.5x\""},
        {"outside", "0 0\n1.5 0\n",
         "line 2: the seed 1.5,0 lies outside the field's domain [-1, 1] x [-1, 1]"},
        {"empty", "# nothing\n\n", "holds no seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is named after its case, and the message must quote its full path.
        const std::string file = dir.Write(std::string(c.name) + ".txt", c.content);
        // All other options are valid, so only the seed file can cause the refusal.
        const CliResult r = RunTool(TraceArgs(rotation, {"stream", 10, 0.5f, 0, false}, {"--seeds", file}));
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("kelvane-cli: the seed file \"" + file + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST_F(Trace, ThreadsDoNotChangeTheOutput) {
    // More seeds than one worker's share, so that several threads really take part.
    std::string seeds;
    // An 18 x 18 grid, 324 seeds from -0.9 to 0.8 in steps of 0.1, all inside the domain of [-1,
    // 1].
    for (int j = 0; j < 18; ++j) {
        for (int i = 0; i < 18; ++i) {
            seeds += std::to_string(-0.9f + 0.1f * static_cast<float>(i)) + " " +
                     std::to_string(-0.9f + 0.1f * static_cast<float>(j)) + "\n";
        }
    }
    const std::string seedFile = dir.Write("grid.txt", seeds);
    for (const char* kind : {"stream", "path", "streak"}) {
        SCOPED_TRACE(kind);
        const LineRequest q{kind, 40, 0.5f, 1, false};
        const std::string one = Output(TraceArgs(rotation, q, {"--seeds", seedFile, "--threads", "1"}));
        // Shows that the reference holds a line for each seed, so the comparisons below are not
        // between empty outputs.
        EXPECT_EQ(ParsePointBlocks(one, ' ').size(), 18u * 18u);
        // The whole text must match, so lines have to come out in seed order whichever thread
        // finishes first. 7 and 64 do not divide 324, which makes uneven shares unavoidable: 7 x
        // 46 leaves 2 seeds over.
        for (const char* threads : {"2", "7", "64"}) {
            EXPECT_EQ(Output(TraceArgs(rotation, q, {"--seeds", seedFile, "--threads", threads})), one)
                << threads;
        }
        EXPECT_EQ(Output(TraceArgs(rotation, q, {"--seeds", seedFile})), one) << "all cores";
    }
}

}  // namespace
