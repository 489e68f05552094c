// The built executable itself: exit status and streams as a shell sees them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "CliTestSupport.h"

namespace {

// Runs the built tool through the shell and checks its exit status and output streams. RunProcess
// quotes each word, sends both streams to files in the test's scratch directory, waits for the
// command and reads the files back into a ProcessResult, whose code stays -1 if no normal exit was
// seen. One test compares that stdout with what RunTool gives for the same arguments, and the last
// builds its own command because its stdout must go to a device.
struct ProcessResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Within single quotes the shell takes every character literally except the quote itself, so that
// one is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProcessResult RunProcess(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::string command = ShellQuote(KELVANE_CLI_EXE);
    for (const std::string& a : args) command += " " + ShellQuote(a);
    // The names are fixed, so a further run in the same directory overwrites these files; the
    // result holds copies of their contents.
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    command += " >" + ShellQuote(out) + " 2>" + ShellQuote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    ProcessResult r;
    // system returns -1 when it could not start a child, and otherwise a wait status from which
    // the exit code has to be extracted.
    if (status != -1 && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

TEST(Process, ExitStatusAndStreams) {
    ScratchDir dir;
    const std::string real = RealDataFile("testvector2c.am");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;  // a part of stdout, or "" for none at all
        const char* err;  // a part of stderr, or "" for none at all
    } cases[] = {
        {{"info", real}, 0, "\"nx\": 4, \"ny\": 6, \"nt\": 8", ""},
        {{"--help"}, 0, "usage: kelvane-cli COMMAND", ""},
        {{}, 2, "", "usage: kelvane-cli COMMAND"},
        {{"info", RealDataFile("testvector3c.am")}, 2, "", "kelvane-cli: cannot read \""},
        {{"probe", real, "--at", "-0.5,0.5", "--frame", "8"}, 2, "", "kelvane-cli: --frame 8 lies outside"},
        {{"export", real, (dir.Path() / "missing" / "x.am").string(), "--entire"},
         1,
         "",
         "kelvane-cli: cannot write"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunProcess(dir, c.args);
        // The run without arguments has no args[0] to be named by.
        SCOPED_TRACE(c.args.empty() ? std::string("(no arguments)") : c.args[0]);
        EXPECT_EQ(r.code, c.code);
        // An empty string is found in any text, so silence needs a comparison of its own.
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

TEST(Process, PrintsWhatTheLibraryPrints) {
    ScratchDir dir;
    const std::vector<std::string> args = {"trace",      RealDataFile("testvector2c.am"),
                                           "--kind",     "path",
                                           "--seed",     "-0.5,0.5",
                                           "--steps",    "50",
                                           "--step-len", "0.1",
                                           "--format",   "csv"};
    const ProcessResult process = RunProcess(dir, args);
    const CliResult library = RunTool(args);
    ASSERT_EQ(process.code, 0) << process.err;
    EXPECT_EQ(process.out, library.out);
    // Two empty outputs would also be equal, so the trace must have printed some lines.
    EXPECT_GT(SplitLines(process.out).size(), 2u);
}

TEST(Process, AFullStdoutExitsWithOne) {
    // Writing to /dev/full fails as on a full disk; systems without that device skip the test.
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string command = ShellQuote(KELVANE_CLI_EXE) + " info " +
                                ShellQuote(RealDataFile("testvector2c.am")) + " >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
