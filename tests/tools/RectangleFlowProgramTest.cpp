// The generator's command line: parsing, and the program itself on a tiny run.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "RectangleFlowArguments.h"

namespace {

// What one run left behind. exitCode stays -1 when no shell could be started or it did not exit
// normally, so a test expecting 0, 1 or 2 fails in both cases.
struct SRun {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
};

// Runs the generator with a shell command line; stderr goes to a file beside the output.
SRun RunGenerator(const std::string& arguments, const std::string& folder) {
    SRun run;
    // popen in "r" mode carries only standard output, so stderr goes through a file that is read
    // back afterwards. That keeps the two streams apart for tests that expect one of them to be
    // empty.
    const std::string errors = folder + "/stderr.txt";
    // The quotes keep the shell from splitting the two paths at spaces. The arguments go in as
    // they are, so a caller quotes its own paths, and no path may contain a single quote.
    const std::string command = std::string("'") + KELVANE_GENERATOR + "' " + arguments + " 2>'" + errors + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.stdoutText.append(buffer, n);
    // pclose waits for the shell to end, so the stderr file is complete when it is opened below.
    // It returns a wait status, not an exit code: WEXITSTATUS has a meaning only if WIFEXITED is
    // true.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::FILE* f = std::fopen(errors.c_str(), "r")) {
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) run.stderrText.append(buffer, n);
        std::fclose(f);
    }
    return run;
}

// Counts newline characters, so text after the last newline does not count: a message without a
// final newline gives 0, not 1.
int CountLines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

}  // namespace

TEST(RectangleFlowArguments, ParsesOptionsAndOutput) {
    struct SCase {
        std::vector<std::string> args;
        bool ok;
        const char* errorPart;  // for failures
    };
    const SCase cases[] = {
        {{}, true, ""},
        {{"--nx", "81", "--ny=21", "--frames", "3", "out.am"}, true, ""},
        {{"--warmup=0", "--steps-per-frame", "7", "--threads", "1"}, true, ""},
        {{"--reynolds", "120.5", "--lattice-speed=0.05"}, true, ""},
        {{"--help"}, true, ""},
        {{"--nx"}, false, "needs a value"},
        {{"--nx", "ten"}, false, "whole number"},
        {{"--nx=12x"}, false, "whole number"},
        {{"--frames", "99999999999"}, false, "whole number"},
        {{"--reynolds", "fast"}, false, "a number"},
        {{"--reynolds", "inf"}, false, "a number"},
        {{"--colour", "red"}, false, "unknown option --colour"},
        {{"a.am", "b.am"}, false, "more than one output"},
        {{""}, false, "empty"},
    };
    for (const SCase& k : cases) {
        SRectangleFlowCommand command;
        std::string error;
        const bool ok = ParseRectangleFlowArguments(k.args, &command, &error);
        std::string line;
        for (const std::string& a : k.args) line += a + " ";
        EXPECT_EQ(ok, k.ok) << line << "-> " << error;
        if (!k.ok) {
            // Only a fragment is looked for, which leaves the rest of the wording free. The
            // message must hold no newline, in line with the program tests below, which expect a
            // failure to print exactly one line.
            EXPECT_NE(error.find(k.errorPart), std::string::npos) << line << "-> " << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }

    SRectangleFlowCommand command;
    std::string error;
    ASSERT_TRUE(ParseRectangleFlowArguments({"--nx", "81", "--ny=21", "--frames", "3", "--warmup=10",
                                             "--steps-per-frame", "7", "--reynolds", "99.5", "--lattice-speed=0.05",
                                             "--threads", "4", "x/y.am"},
                                            &command, &error))
        << error;
    const SRectangleFlowOptions& o = command.options;
    EXPECT_EQ(o.nx, 81);
    EXPECT_EQ(o.ny, 21);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.warmupSteps, 10);
    EXPECT_EQ(o.stepsPerFrame, 7);
    EXPECT_EQ(o.reynolds, 99.5);
    // Exact on purpose: 0.05 has no finite binary form, so a value parsed through float would
    // differ from this double literal.
    EXPECT_EQ(o.latticeSpeed, 0.05);
    EXPECT_EQ(o.threads, 4);
    EXPECT_EQ(command.output, "x/y.am");
    EXPECT_FALSE(command.help);

    // An empty argument list is valid and must leave a usable output path in place.
    SRectangleFlowCommand defaults;
    ASSERT_TRUE(ParseRectangleFlowArguments({}, &defaults, &error));
    EXPECT_EQ(defaults.output, "examples/rectangle/rectangle.am");
}

// Gives each test a new folder for the output and for RunGenerator's stderr.txt, and removes it
// with its contents afterwards.
class RectangleFlowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kelvane-generator-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override {
        // With an error_code the removal reports file-system errors here instead of throwing, so a
        // failed cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string folder_;
};

// Creates the missing folders, writes a readable field, says one line on stderr and nothing on stdout.
TEST_F(RectangleFlowProgram, WritesTheFieldIntoNewFolders) {
    const std::string output = folder_ + "/a/b/flow.am";
    const SRun run = RunGenerator("--nx 81 --ny 21 --frames 3 --warmup 20 --steps-per-frame 5 '" + output + "'", folder_);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_EQ(CountLines(run.stderrText), 1) << run.stderrText;
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(output.c_str(), &field)) << field.GetReader().GetError();
    EXPECT_EQ(field.Nx(), 81);
    EXPECT_EQ(field.Ny(), 21);
    EXPECT_EQ(field.GetFrameCount(), 3u);
    // Nothing but the output is left in its folder.
    int files = 0;
    // The bool adds 0 or 1. stderr.txt lies in folder_ itself and is not counted, while a
    // temporary file left beside flow.am would make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/a/b")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The exit code separates two kinds of failure: 2 for arguments that are refused, 1 for a run that
// cannot create its output.
TEST_F(RectangleFlowProgram, FailuresExitWithOneLine) {
    struct SCase {
        const char* arguments;
        int exitCode;
        const char* reasonPart;
    };
    // A file where a folder should be cannot be made into one.
    const std::string blocker = folder_ + "/file";
    std::fclose(std::fopen(blocker.c_str(), "w"));
    // Must outlive cases, which keeps only the pointer from c_str().
    const std::string unwritable = "--nx 81 --ny 21 --frames 1 --warmup 0 '" + blocker + "/flow.am'";
    const SCase cases[] = {
        {"--bogus 1", 2, "unknown option"},
        {"--ny 5", 2, "ny"},
        {"--frames 0", 2, "frame"},
        {unwritable.c_str(), 1, "cannot create"},
    };
    for (const SCase& k : cases) {
        const SRun run = RunGenerator(k.arguments, folder_);
        EXPECT_EQ(run.exitCode, k.exitCode) << k.arguments;
        EXPECT_EQ(CountLines(run.stderrText), 1) << run.stderrText;
        // rfind from position 0 can match only at the very start, so the result 0 means that the
        // line begins with the program's name.
        EXPECT_EQ(run.stderrText.rfind("kelvane-make-rectangle-flow: ", 0), 0u) << run.stderrText;
        EXPECT_NE(run.stderrText.find(k.reasonPart), std::string::npos) << run.stderrText;
    }
}

// Help that was asked for is a success: exit code 0, and stderr stays empty, without even the one
// line that a normal run writes.
TEST_F(RectangleFlowProgram, HelpGoesToStdout) {
    const SRun run = RunGenerator("--help", folder_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.stdoutText.find("usage: kelvane-make-rectangle-flow"), std::string::npos);
    EXPECT_NE(run.stdoutText.find("--steps-per-frame"), std::string::npos);
    EXPECT_EQ(run.stderrText, "");
}
