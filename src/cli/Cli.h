#pragma once
// The command-line tool as a function, so that tests run it in-process: every command writes its
// result to `out` and a failure as one line "kelvane-cli: REASON" to `err`.

#include <iosfwd>

// Exit codes shared by every command.
enum ECliExit : int {
    CLI_EXIT_OK = 0,
    // Anything else that went wrong, such as an output that cannot be written.
    CLI_EXIT_FAILURE = 1,
    // A bad command line, or an input file or request that is refused.
    CLI_EXIT_REFUSED = 2,
};

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err);
