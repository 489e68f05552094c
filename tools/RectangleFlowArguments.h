#pragma once
// The command line of kelvane-make-rectangle-flow:
//   kelvane-make-rectangle-flow [--nx N] [--ny N] [--frames N] [--warmup STEPS] [--steps-per-frame STEPS]
//                               [--reynolds RE] [--lattice-speed U] [--threads N] [OUTPUT]
// Each option also takes the form --name=value. OUTPUT defaults to examples/rectangle/rectangle.am.

#include <string>
#include <vector>

#include "RectangleFlow.h"

struct SRectangleFlowCommand {
    SRectangleFlowOptions options;
    std::string output = "examples/rectangle/rectangle.am";
    bool help = false;
};

// Fills `command` from the arguments (without the program name). Fails with a one-line reason on
// an unknown option, a missing or malformed value, or more than one output.
bool ParseRectangleFlowArguments(const std::vector<std::string>& args, SRectangleFlowCommand* command,
                                 std::string* error);

// The usage text shown by --help, with the defaults.
std::string RectangleFlowUsage();
