#pragma once
// A command's failure on its way to RunCli, which prints the reason and returns the code.

#include <stdexcept>
#include <string>

#include "Cli.h"

class CCliError : public std::runtime_error {
public:
    CCliError(ECliExit code, const std::string& reason) : std::runtime_error(reason), code_(code) {}
    ECliExit Code() const { return code_; }

private:
    ECliExit code_;
};

// The usual case: a bad command line or a refused input.
inline CCliError Refused(const std::string& reason) { return CCliError(CLI_EXIT_REFUSED, reason); }
