// The conventions every command keeps: help, exit codes, and one line of reason on refusal.

#include <gtest/gtest.h>

#include <streambuf>

#include "CliTestSupport.h"

namespace {

// GoogleTest makes a fresh fixture for each test, so each has its own folder and field file, and
// what one test writes cannot reach another.
class CommandLine : public ::testing::Test {
protected:
    // Declared before uniform: members are initialised in this order, and WriteUniformField
    // already writes into dir.
    ScratchDir dir;
    const std::string uniform = WriteUniformField(dir);  // 11 x 6 nodes over [0, 10] x [0, 5], 3 frames
};

// A refusal prints nothing on stdout and exactly one line "kelvane-cli: ..." on stderr.
void ExpectOneLineReason(const CliResult& r, const std::string& part) {
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can only match at the very start. A failed ASSERT leaves this
    // function, not the calling test, so a loop over cases goes on to the next one.
    ASSERT_EQ(r.err.rfind("kelvane-cli: ", 0), 0u) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    // The first line feed must also be the last character: "kelvane-cli: x\n" is 15 long with its
    // line feed at 14, and a second line would put the first line feed earlier than the end.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << "reason: " << r.err << "expected: " << part;
}

// Runs each command line of the table and expects the refusal code, an empty stdout and a one-line
// reason. Only a part of the reason has to match, so a case can quote just the words that tell its
// refusal from others.
TEST_F(CommandLine, RefusalsExitWithTwoAndSayWhy) {
    const std::string f = uniform;
    const std::string missing = dir.File("missing.am");
    // Has the field, kind, seed and steps a trace asks for, so that a refusal comes from what
    // traceWith appends: a second --kind is a repeat, and --seeds clashes with the --seed already
    // here.
    const std::vector<std::string> trace = {"trace", f,         "--kind", "stream",     "--seed",
                                            "1,1",   "--steps", "4",      "--step-len", "0.5"};
    auto traceWith = [&](std::vector<std::string> extra) {
        // Works on a copy, so one case's extras do not carry over into the next.
        std::vector<std::string> args = trace;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Several values sit just past a limit of the uniform field: its three frames are numbered 0
    // to 2, so --frame 3 and even 2.5 fall outside, and the points 10.5,2 and 1,-0.01 each leave
    // the domain by one coordinate. The bare trace case lacks several required options and pins
    // that --kind is the one reported.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"bogus"}, "unknown command \"bogus\""},
        {{"help", "bogus"}, "unknown command \"bogus\""},
        {{"help", "info", "trace"}, "help takes one command at most"},
        {{"info"}, "info needs FIELD.am"},
        {{"info", f, "extra.am"}, "unexpected argument \"extra.am\""},
        {{"info", missing}, "cannot open \"" + missing + "\": No such file or directory"},
        {{"info", RealDataFile("testvector3c.am")}, "3 components per node"},
        {{"info", RealDataFile("testscalar.am")}, "1 component per node"},
        {{"info", dir.Path().string()}, "is not a regular file"},
        {{"probe", f}, "--at X,Y is required"},
        {{"probe", f, "--at"}, "--at needs a value"},
        {{"probe", f, "--at", "1"}, "--at expects X,Y"},
        {{"probe", f, "--at", "1,2,3"}, "--at expects X,Y"},
        {{"probe", f, "--at", "1,2x"}, "--at expects X,Y"},
        {{"probe", f, "--at", "1,2", "--at", "1,2"}, "--at is given more than once"},
        {{"probe", f, "--where", "1,2"}, "unknown option \"--where\" for probe"},
        // A near miss names the option meant: a swap, a letter too many or too few, one dash.
        {{"probe", f, "--at", "1,2", "--frmae", "1"}, "unknown option \"--frmae\" (did you mean \"--frame\"?)"},
        {{"probe", f, "--att=1,2"}, "unknown option \"--att\" (did you mean \"--at\"?)"},
        {traceWith({"--step-le", "1"}), "unknown option \"--step-le\" (did you mean \"--step-len\"?)"},
        {traceWith({"-backward"}), "unknown option \"-backward\" (did you mean \"--backward\"?)"},
        {traceWith({"--hepl"}), "unknown option \"--hepl\" (did you mean \"--help\"?)"},
        {traceWith({"--frames", "0:1"}), "unknown option \"--frames\" (did you mean \"--frame\"?)"},
        {traceWith({"--fmt", "csv"}), "unknown option \"--fmt\" for trace"},
        {{"probe", f, "--at=1,2", "--frame", "nan"}, "--frame expects a number"},
        {{"probe", f, "--at", "1,2", "--frame", "2.5"},
         "--frame 2.5 lies outside the field's frames 0 ... 2"},
        {{"probe", f, "--at", "1,2", "--frame", "-0.1"}, "--frame -0.1 lies outside"},
        {{"probe", f, "--at", "10.5,2"}, "--at 10.5,2 lies outside the field's domain [0, 10] x [0, 5]"},
        {{"probe", f, "--at", "1,-0.01"}, "lies outside the field's domain"},
        {{"trace", f}, "--kind stream|path|streak is required"},
        {traceWith({"--kind", "curl"}), "--kind is given more than once"},
        {{"trace", f, "--kind", "curl", "--seed", "1,1", "--steps", "4", "--step-len", "1"},
         "--kind must be stream, path or streak, not \"curl\""},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--step-len", "1"}, "--steps N is required"},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--steps", "3"}, "--step-len H is required"},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--steps", "0", "--step-len", "1"},
         "--steps must be 1 ... 1000000, got \"0\""},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--steps", "2.5", "--step-len", "1"},
         "--steps expects a whole number"},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--steps", "3", "--step-len", "0"},
         "--step-len must be above 0"},
        {{"trace", f, "--kind", "path", "--seed", "1,1", "--steps", "3", "--step-len", "-1"},
         "--step-len must be above 0"},
        {{"trace", f, "--kind", "streak", "--seed", "1,1", "--steps", "3", "--step-len", "1", "--backward"},
         "--backward does not apply to --kind streak"},
        {traceWith({"--frame", "3"}), "--frame 3 lies outside the field's frames 0 ... 2"},
        {traceWith({"--frame", "-1"}), "--frame -1 lies outside"},
        {traceWith({"--frame", "1.5"}), "--frame expects a whole number"},
        {traceWith({"--seeds", dir.File("seeds.txt")}), "give either --seed or --seeds, not both"},
        {{"trace", f, "--kind", "stream", "--steps", "4", "--step-len", "1"},
         "trace needs --seed X,Y or --seeds FILE"},
        {{"trace", f, "--kind", "stream", "--steps", "4", "--step-len", "1", "--seeds", missing},
         "cannot open \"" + missing + "\": No such file or directory"},
        {traceWith({"--format", "xml"}), "--format must be text, csv or json"},
        {traceWith({"--format", "csv", "--summary"}), "--summary prints JSON of its own"},
        {traceWith({"--threads", "0"}), "--threads must be 1 ... 1024"},
        {traceWith({"--threads", "5000"}), "--threads must be 1 ... 1024"},
        {traceWith({"--backward=yes"}), "--backward takes no value"},
        {{"trace", f, "--kind", "stream", "--seed", "11,1", "--steps", "4", "--step-len", "1"},
         "the seed 11,1 lies outside the field's domain"},
        {{"export", f}, "export needs OUT.am"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunTool(c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + ' ';
        // Names the command line in a failure message, which would otherwise point into
        // ExpectOneLineReason without telling which case failed.
        SCOPED_TRACE(line);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        ExpectOneLineReason(r, c.reason);
    }
}

// Usage printed unasked counts as a refusal and goes to stderr, whereas --help prints to stdout
// and succeeds. It is no one-line reason, so only its beginning is checked.
TEST_F(CommandLine, NoArgumentsPrintsUsageAsAnError) {
    const CliResult r = RunTool({});
    EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: kelvane-cli COMMAND", 0), 0u) << r.err;
}

// Help that was asked for is output, not an error, so it belongs on stdout with stderr empty. The
// spellings are checked for the same entries, not for identical text.
TEST_F(CommandLine, HelpListsEveryCommandOnStdout) {
    for (const char* spelling : {"--help", "help", "-h"}) {
        const CliResult r = RunTool({spelling});
        EXPECT_EQ(r.code, CLI_EXIT_OK) << spelling;
        EXPECT_EQ(r.err, "");
        for (const char* command : {"info FIELD.am", "probe FIELD.am", "trace FIELD.am",
                                    "export FIELD.am OUT.am", "help [COMMAND]"}) {
            EXPECT_NE(r.out.find(command), std::string::npos) << spelling << " lacks " << command;
        }
        // The help must say that a range A:B counts its end, which the notation alone leaves open.
        EXPECT_NE(r.out.find("A:B includes both"), std::string::npos);
    }
}

TEST_F(CommandLine, VersionIsTheProjectsAndListedInTheHelp) {
    const CliResult r = RunTool({"--version"});
    EXPECT_EQ(r.code, CLI_EXIT_OK);
    EXPECT_EQ(r.out, std::string("kelvane-cli ") + KELVANE_VERSION + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(RunTool({"--help"}).out.find("--version"), std::string::npos);
    // A command after --version is refused, neither run nor ignored.
    const CliResult extra = RunTool({"--version", "info"});
    EXPECT_EQ(extra.code, CLI_EXIT_REFUSED);
    ExpectOneLineReason(extra, "--version takes no arguments");
}

TEST_F(CommandLine, MissingInputFilesAreReportedAlike) {
    // The field's reader words it so; an illustration or a seed file is no different.
    const std::string missing = dir.File("none");
    const std::string reason = "cannot open \"" + missing + "\": No such file or directory";
    // Apart from info, each line opens with a field that exists, so the missing file is the
    // illustration or the seed list, and the reason must still read the same.
    const std::vector<std::string> cases[] = {
        {"info", missing},
        {"render", uniform, missing, "-o", dir.File("x.png")},
        {"roundtrip", uniform, missing, dir.File("out.svg")},
        {"trace", uniform, "--kind", "stream", "--seeds", missing, "--steps", "2", "--step-len", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        // Compared in full, unlike in ExpectOneLineReason, which accepts other words around the
        // part: a command that added wording of its own would fail here.
        EXPECT_EQ(r.err, "kelvane-cli: " + reason + "\n");
    }
}

TEST_F(CommandLine, EachCommandHasItsOwnHelp) {
    // Options are matched as the help spells them, placeholder included; the entries for info are
    // quoted names instead.
    const struct {
        const char* command;
        std::vector<const char*> options;
    } cases[] = {
        {"info", {"\"bytes\"", "\"timeExtent\""}},
        {"probe", {"--at X,Y", "--frame T"}},
        {"trace",
         {"--kind", "--seed X,Y", "--seeds FILE", "--steps N", "--step-len H", "--frame F", "--backward",
          "--format", "--summary", "--threads N"}},
        {"export", {"--entire", "--rect X0,Y0,X1,Y1", "--frames A:B"}},
    };
    for (const auto& c : cases) {
        // "help COMMAND" and "COMMAND --help" print the same, whatever else is on the line.
        const CliResult viaHelp = RunTool({"help", c.command});
        // The unknown option would be a refusal by itself; with --help on the line, the help is
        // printed and the exit code is still OK.
        const CliResult viaOption = RunTool({c.command, "--bogus-but-ignored", "--help"});
        EXPECT_EQ(viaHelp.code, CLI_EXIT_OK);
        EXPECT_EQ(viaOption.code, CLI_EXIT_OK) << viaOption.err;
        EXPECT_EQ(viaHelp.out, viaOption.out);
        // Equal outputs alone could both be the general help, so the text must also start with
        // this command's own usage.
        EXPECT_EQ(viaHelp.out.rfind(std::string("usage: kelvane-cli ") + c.command, 0), 0u);
        for (const char* o : c.options)
            EXPECT_NE(viaHelp.out.find(o), std::string::npos) << c.command << ": " << o;
    }
}

// A stream whose writes all fail, like a full disk behind stdout.
class FailingBuffer : public std::streambuf {
protected:
    // With no buffer set, single characters reach overflow and blocks of text reach xsputn; both
    // must fail, or part of the output would seem written. The stream then goes into its error
    // state.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Calls RunCli directly because RunTool captures the output in a string stream, which would accept
// it. The command line itself is valid, so the exit code must tell a failed write from a refusal.
TEST_F(CommandLine, AnOutputThatCannotBeWrittenExitsWithOne) {
    FailingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    std::string args[] = {"kelvane-cli", "info", uniform};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    EXPECT_EQ(RunCli(3, argv, out, err), CLI_EXIT_FAILURE);
    // err is a separate stream that still works, so the reason gets out although the output does
    // not.
    EXPECT_EQ(err.str(), "kelvane-cli: cannot write the output\n");
}

}  // namespace
