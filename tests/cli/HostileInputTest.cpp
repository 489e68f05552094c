// What the tool does with input meant to hurt it: counts beyond the bounds, files that are no files,
// a field changed on disk while a command runs, nodes that hold no number, and memory running out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliTestSupport.h"
#include "FieldInput.h"
#include "ValueLimits.h"

namespace {

// A file that cannot be opened reads as an empty string, so the tests that count words in an
// output also fail when it was never written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t Occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The files a folder holds, by name.
std::vector<std::string> Names(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // Directory iteration has no specified order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// An illustration of `count` stream lines whose step count is `steps`, over [0, 10] x [0, 5].
std::string StreamLinesSvg(int count, const std::string& steps) {
    // The step count is a string and goes into the file exactly as given, so a test can write
    // values the tool would not write itself.
    std::string body;
    for (int k = 0; k < count; ++k) {
        // Cycles through 1 ... 4 to keep each line inside the domain's height of 5; with eight
        // lines, k = 0 and k = 4 both lie at y = 1.
        const std::string y = std::to_string(k % 4 + 1);
        body += "<polyline objectType=\"5\" origin=\"1," + y + " \" numSteps=\"" + steps +
                "\" stepLen=\"0.5\" points=\"1," + y + " 2," + y + " 3," + y + " \"/>\n";
    }
    // The group flips y, so the domain's 0 ... 5 shows as -5 ... 0, which is why the view box
    // starts at -5.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<svg\nxmlns=\"http://www.w3.org/2000/svg\"\nwidth=\"100px\"\nheight=\"50px\"\nversion=\"1.1\"\n"
           "viewBox=\"0.000000 -5.000000 10.000000 5.000000\">\n<g transform=\"scale(1,-1)\">\n" +
           body + "</g>\n\n</svg>";
}

// Keeps the lines that begin with the tool's warning prefix, in their order; a warning text in the
// middle of a line does not count.
std::vector<std::string> WarningLines(const std::string& err) {
    std::vector<std::string> warnings;
    for (const std::string& line : SplitLines(err)) {
        if (line.rfind("kelvane-cli: warning: ", 0) == 0) warnings.push_back(line);
    }
    return warnings;
}

// A FIFO in the folder. Should the tool open it after all, a writer that closes at once gives it an
// end of file instead of leaving the test waiting; the FIFO is released when the guard goes.
class CFifo {
public:
    // The FIFO must exist before the thread opens it, or the open would fail at once. A throw from
    // here comes before the thread starts, so there is nothing to join.
    CFifo(const ScratchDir& dir, const std::string& name) : path_(dir.File(name)) {
        if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([this] {
            // Blocks until somebody opens the FIFO for reading, which is why this runs on a thread
            // of its own.
            const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) close(fd);
        });
    }
    ~CFifo() {
        // The writer waits for a reader; this one lets it go if the tool never was one.
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Joins while the reading end is still open. Closing it first could leave a writer that
        // had not yet reached its open blocked for good, and the join with it. The non-blocking
        // open above returns even when no writer is there.
        writer_.join();
        if (fd >= 0) close(fd);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    // Must be joined before it is destroyed, as a std::thread that is still joinable ends the
    // program.
    std::thread writer_;
};

class HostileInput : public ::testing::Test {
protected:
    // Declared before the field's path, whose initializer writes into this folder; members are
    // initialized in the order of declaration.
    ScratchDir dir;
    std::string uniform = WriteUniformField(dir);
};

TEST_F(HostileInput, CountsBeyondTheBoundsAreRefusedWithTheRange) {
    const std::string out = dir.File("out.png");
    const auto trace = [&](const std::string& steps) {
        return std::vector<std::string>{"trace", uniform, "--kind", "stream", "--seed", "1,1",
                                        "--steps", steps, "--step-len", "1", "--summary"};
    };
    // Seeds a tiny step apart in time, so that an accepted count would really run that long.
    const auto streak = [&](const std::string& steps) {
        return std::vector<std::string>{"trace", uniform, "--kind", "streak", "--seed", "1,1",
                                        "--steps", steps, "--step-len", "0.0001", "--summary"};
    };
    // Puts the options under test behind a render command that is otherwise valid, so that they
    // alone can be the reason for a refusal.
    const auto render = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"render", uniform, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The messages are built from the limits' own constants, so changing a bound does not require
    // changing this test, and the range shown to the user must follow it.
    const std::string steps = "--steps must be 1 ... " + std::to_string(kMaxLineSteps) + ", got ";
    const std::string licSize =
        "--lic-size expects WxH, two whole numbers 2 ... " + std::to_string(kMaxLicSide) + " ";
    const std::string licKernel = "--lic-kernel must be 1 ... " + std::to_string(kMaxLicKernelHalfSize) + ", got ";
    // Tries the first value beyond each bound, the largest 32-bit int, and 0 below the range.
    // kMaxLineSteps itself is refused for a streak line, though a stream line takes it, and the
    // LIC size is checked on each side separately.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {trace(std::to_string(kMaxLineSteps + 1)), steps + "\"" + std::to_string(kMaxLineSteps + 1) + "\""},
        {trace("2147483647"), steps + "\"2147483647\""},
        {trace("0"), steps + "\"0\""},
        // A streak line moves all its particles every step: its bound is lower.
        {streak(std::to_string(kMaxStreakLineSteps + 1)),
         "--steps of a streak line must be 1 ... " + std::to_string(kMaxStreakLineSteps) + ", got \"" +
             std::to_string(kMaxStreakLineSteps + 1) + "\""},
        {streak(std::to_string(kMaxLineSteps)), "--steps of a streak line must be 1 ... "},
        {render({"--lic-size", std::to_string(kMaxLicSide + 1) + "x2"}), licSize},
        {render({"--lic-size", "2x" + std::to_string(kMaxLicSide + 1)}), licSize},
        {render({"--lic-kernel", std::to_string(kMaxLicKernelHalfSize + 1)}),
         licKernel + "\"" + std::to_string(kMaxLicKernelHalfSize + 1) + "\""},
        {render({"--lic-kernel", "1048576"}), licKernel + "\"1048576\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        // Compares only the start of the message, since some of the reasons above give just its
        // beginning.
        EXPECT_EQ(r.err.rfind("kelvane-cli: " + c.reason, 0), 0u) << r.err;
    }
    // One check after the loop is enough: the render cases all name this file, and a refused one
    // must not create it.
    EXPECT_FALSE(std::filesystem::exists(out));

    // The bound itself is a request like any other: a stream line that soon leaves the domain.
    const CliResult atBound = RunTool({"trace", uniform, "--kind", "stream", "--seed", "1,1", "--steps",
                                       std::to_string(kMaxLineSteps), "--step-len", "1", "--summary"});
    // Shows that the bound is inclusive. The run stays short: the flow (1, 0) carries the line
    // from x = 1 to the edge at x = 10 in about nine steps of length 1.
    EXPECT_EQ(atBound.code, CLI_EXIT_OK) << atBound.err;
}

TEST_F(HostileInput, ClampedIllustrationValuesAreWarnedAboutAndWrittenClamped) {
    const std::string in = dir.Write("huge.svg", StreamLinesSvg(8, "2147483647"));
    const std::string clamped = "numSteps 2147483647 clamped to " + std::to_string(kMaxLineSteps);
    const std::string written = "numSteps=\"" + std::to_string(kMaxLineSteps) + "\"";
    // Expects one warning for each line of the illustration, not one for the file. The ASSERT
    // inside leaves only this lambda; the calling test goes on with its other checks.
    const auto expectEightWarnings = [&](const CliResult& r) {
        const std::vector<std::string> warnings = WarningLines(r.err);
        ASSERT_EQ(warnings.size(), 8u) << r.err;
        for (const std::string& w : warnings) EXPECT_NE(w.find(clamped), std::string::npos) << w;
    };
    {
        SCOPED_TRACE("roundtrip");
        const std::string out = dir.File("roundtrip.svg");
        const CliResult r = RunTool({"roundtrip", uniform, in, out});
        EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
        expectEightWarnings(r);
        const std::string svg = ReadFile(out);
        // The clamped count must be what gets written, so reading the result again would meet a
        // value within the bound.
        EXPECT_EQ(Occurrences(svg, written), 8u) << svg;
        EXPECT_EQ(svg.find("2147483647"), std::string::npos);
    }
    {
        SCOPED_TRACE("render");
        const std::string png = dir.File("huge.png"), svgOut = dir.File("rendered.svg");
        // Writes both an image and an SVG from one reading of the illustration; the warnings must
        // still number eight and not appear again for the second output.
        const CliResult r = RunTool({"render", uniform, in, "-o", png, "--size", "120x90", "--save-svg", svgOut});
        EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
        expectEightWarnings(r);
        EXPECT_TRUE(std::filesystem::exists(png));
        EXPECT_EQ(Occurrences(ReadFile(svgOut), written), 8u);
    }
    {
        SCOPED_TRACE("nothing clamped");
        // The counterpart: the same eight lines with an allowed count must leave the error stream
        // empty, so the warnings above come from clamping alone.
        const CliResult r = RunTool({"roundtrip", uniform, dir.Write("fine.svg", StreamLinesSvg(8, "40")),
                                     dir.File("fine-out.svg")});
        EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(HostileInput, InputsThatAreNoRegularFilesAreRefusedUnread) {
    // The fixture owns the folder and so outlives this local object, whose destructor still needs
    // the path.
    const CFifo fifo(dir, "pipe");
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    const std::string seeds = dir.Write("seeds.txt", "1 1\n");
    const std::string svg = dir.Write("in.svg", StreamLinesSvg(1, "40"));
    const std::string outSvg = dir.File("out.svg"), outPng = dir.File("out.png");
    // Reading could block on the FIFO, would never end on /dev/zero, and makes no sense for a
    // folder. The explicit std::string gives the braced list a single element type, which the loop
    // needs to deduce it.
    for (const std::string& input : {fifo.Path(), std::string("/dev/zero"), folder}) {
        // Each command that takes the input in some role: as seeds, as an illustration and as a
        // field. The other arguments are valid, so the message can only be about this one.
        const struct {
            const char* name;
            std::vector<std::string> args;
        } uses[] = {
            {"--seeds", {"trace", uniform, "--kind", "stream", "--seeds", input, "--steps", "4", "--step-len", "1"}},
            {"roundtrip IN.svg", {"roundtrip", uniform, input, outSvg}},
            {"render ILLUSTRATION.svg", {"render", uniform, input, "-o", outPng}},
            {"info FIELD.am", {"info", input}},
            {"trace FIELD.am", {"trace", input, "--kind", "stream", "--seeds", seeds, "--steps", "4", "--step-len", "1"}},
        };
        for (const auto& use : uses) {
            SCOPED_TRACE(input + " as " + use.name);
            const CliResult r = RunTool(use.args);
            EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
            EXPECT_EQ(r.out, "");
            // The whole error output must be this single line, the same for each role and each
            // kind of input.
            EXPECT_EQ(r.err, "kelvane-cli: \"" + input + "\" is not a regular file\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(outSvg));
    EXPECT_FALSE(std::filesystem::exists(outPng));
    // And a regular file still serves.
    EXPECT_EQ(RunTool({"roundtrip", uniform, svg, outSvg}).code, CLI_EXIT_OK);
}

// Runs a hook in the tool's check before each output, for as long as it lives.
class CBeforeOutput {
public:
    // Installs a hook that the tool's code calls within this process. Keep one instance alive at a
    // time, as the destructor clears the hook and does not bring back an earlier one.
    explicit CBeforeOutput(std::function<void()> hook) { SetBeforeDamageCheckForTesting(std::move(hook)); }
    // Runs even when a fatal assertion leaves the test early, so the hook cannot reach the tests
    // that follow.
    ~CBeforeOutput() { SetBeforeDamageCheckForTesting(nullptr); }
};

TEST_F(HostileInput, AFieldCutShortWhileACommandRunsStopsItWithoutOutput) {
    const std::string seeds = dir.Write("seeds.txt", "1 1\n2 2\n");
    const std::string svg = dir.Write("in.svg", StreamLinesSvg(2, "40"));
    // Builds the argument lists for a given field path. The loop below also calls it with an empty
    // path, merely to learn how many cases there are.
    const auto cases = [&](const std::string& field) {
        return std::vector<std::pair<const char*, std::vector<std::string>>>{
            {"info", {"info", field}},
            {"probe", {"probe", field, "--at", "1,1"}},
            {"trace", {"trace", field, "--kind", "path", "--seeds", seeds, "--steps", "20", "--step-len", "0.5"}},
            {"export", {"export", field, dir.File("part.am"), "--entire"}},
            {"roundtrip", {"roundtrip", field, svg, dir.File("again.svg")}},
            {"render", {"render", field, svg, "-o", dir.File("shot.png"), "--size", "120x90", "--save-svg",
                        dir.File("shot.svg")}},
        };
    };
    // Taken after the seeds and the illustration are written but before the field to be cut
    // exists, so whatever else shows up later came from the tool.
    const std::vector<std::string> before = Names(dir);
    for (std::size_t k = 0; k < cases("").size(); ++k) {
        // A field of its own each time, as the last one was cut.
        const std::string field = dir.File("cut.am");
        // Overwrites the copy that the previous round cut to 64 bytes, so each command starts from
        // a whole field.
        std::filesystem::copy_file(uniform, field, std::filesystem::copy_options::overwrite_existing);
        // Copies the pair out of the temporary vector, which is gone at the end of this statement;
        // a reference to the element would dangle.
        const auto [name, args] = cases(field)[k];
        SCOPED_TRACE(name);
        // Cuts the file at the moment of the check before output, when the command has already
        // opened the field. Cutting it before the run would only test the loading of a short file.
        const CBeforeOutput cut([&] { std::filesystem::resize_file(field, 64); });
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kelvane-cli: \"" + field + "\" changed on disk while it was read\n");
        std::vector<std::string> now = Names(dir);
        // The cut field itself was not in the first listing, so it is taken out before the two are
        // compared.
        std::erase(now, "cut.am");
        EXPECT_EQ(now, before) << "no output file, not even a temporary one";
    }
}

TEST_F(HostileInput, NodesThatHoldNoNumberAreCountedAndNeverPrinted) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The uniform flow (1, 0) over [0, 10] x [0, 5], with three nodes that hold no number.
    CAmiraVectorField2D f;
    // Comparing coordinates with == works because the nodes fall on whole numbers: 11 nodes over 0
    // ... 10 and 6 over 0 ... 5 are spaced by 1. The holes lie in three different frames and cover
    // both components NaN, one NaN and one infinite.
    FillField(f, 11, 6, 3, {0.0f, 0.0f, 10.0f, 5.0f}, 3.0f, [&](float x, float y, int k) {
        if (k == 0 && x == 5.0f && y == 2.0f) return Vec2{nan, nan};
        if (k == 1 && x == 10.0f && y == 5.0f) return Vec2{1.0f, nan};
        if (k == 2 && x == 0.0f && y == 0.0f) return Vec2{inf, 0.0f};
        return Vec2{1.0f, 0.0f};
    });
    const std::string holed = WriteField(dir, "holed.am", f);

    // The count is of nodes, not components, and covers all frames: the node with two NaN values
    // adds one, giving 3. The uniform field, with none, must report 0.
    for (const auto& [path, count] : {std::pair{holed, 3LL}, std::pair{uniform, 0LL}}) {
        const CliResult r = RunTool({"info", path});
        ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
        EXPECT_EQ(ParseJsonOrThrow(r.out)["nonFiniteNodes"].Integer(), count) << path;
    }

    const CliResult probe = RunTool({"probe", holed, "--at", "5,2"});
    EXPECT_EQ(probe.code, CLI_EXIT_REFUSED);
    EXPECT_EQ(probe.out, "");
    EXPECT_EQ(probe.err, "kelvane-cli: the field has no finite value at 5,2\n");
    // Next to it the flow is known, but its vorticity (from the neighbours) is not.
    const CliResult nearby = RunTool({"probe", holed, "--at", "4.5,3"});
    // The nodes (4,3) and (5,3) beside the point hold finite velocities, but (5,3) has the hole at
    // (5,2) as its neighbour, so a derivative taken there is not finite. The probe is refused as a
    // whole.
    EXPECT_EQ(nearby.code, CLI_EXIT_REFUSED);
    EXPECT_EQ(nearby.err.rfind("kelvane-cli: the field has no finite vorticity at 4.5,3", 0), 0u) << nearby.err;
    // A point well away from the hole still succeeds, so one bad node does not make the whole
    // field unusable.
    EXPECT_EQ(RunTool({"probe", holed, "--at", "2,4"}).code, CLI_EXIT_OK);

    // Lines along y = 2 run into the hole at x = 5 and stop before it.
    for (const char* kind : {"stream", "path", "streak"}) {
        // Both formats are checked because they would show a missing number differently: text as
        // nan or inf, JSON perhaps as null.
        for (const char* format : {"text", "json"}) {
            SCOPED_TRACE(std::string(kind) + " " + format);
            const CliResult r = RunTool({"trace", holed, "--kind", kind, "--seed", "1,2", "--steps", "40",
                                         "--step-len", "0.5", "--format", format});
            ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
            for (const char* word : {"nan", "inf", "null"}) EXPECT_EQ(r.out.find(word), std::string::npos) << word;
            const std::vector<Vec2> points = std::string(format) == "json"
                                                 ? JsonPoints(ParseJsonOrThrow(r.out)["points"])
                                                 : ParsePointBlocks(r.out, ' ').front();
            // Keeps the loop below from passing on an empty result: the line must have advanced
            // before it stopped.
            ASSERT_GE(points.size(), 2u);
            // Unhindered, 40 steps of 0.5 from x = 1 would reach x = 21, so it is the hole that
            // must end the line before 5.
            for (const Vec2& p : points) EXPECT_LT(p.x, 5.0f);
        }
    }
}

TEST_F(HostileInput, RunningOutOfMemoryIsReportedAsSuch) {
    // The hook throws from inside the running command. Besides bad_alloc there is the length_error
    // that a vector throws when asked for more than max_size(); both must end in the same message.
    const struct {
        const char* name;
        std::function<void()> fail;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"length_error", [] { std::vector<double>().reserve(std::vector<double>().max_size() + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so its hook is cleared before the next case installs
        // its own.
        const CBeforeOutput fail(c.fail);
        const CliResult r = RunTool({"trace", uniform, "--kind", "stream", "--seed", "1,1", "--steps", "4",
                                     "--step-len", "1"});
        EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
        // The points are already computed when the hook throws, yet none may be printed: output is
        // all or nothing.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kelvane-cli: out of memory\n");
    }
}

}  // namespace
