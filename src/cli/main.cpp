// kelvane-cli: the flow tools without a window.

#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) {
    // Traces can print millions of points; C stdio need not see them.
    std::ios::sync_with_stdio(false);
    return RunCli(argc, argv, std::cout, std::cerr);
}
