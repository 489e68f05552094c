// Simulates the example flow past a rectangular block and writes it as an AmiraMesh file.
// Quiet on success apart from a one-line summary on stderr; a failure is one line on stderr and a
// non-zero exit: 2 for a bad command line, 1 for anything else.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "AmiraExport.h"
#include "RectangleFlow.h"
#include "RectangleFlowArguments.h"

namespace {

int Fail(int code, const std::string& why) {
    std::fprintf(stderr, "kelvane-make-rectangle-flow: %s\n", why.c_str());
    return code;
}

int Run(int argc, char** argv) {
    SRectangleFlowCommand command;
    std::string error;
    if (!ParseRectangleFlowArguments(std::vector<std::string>(argv + 1, argv + argc), &command, &error)) {
        return Fail(2, error);
    }
    if (command.help) {
        std::fputs(RectangleFlowUsage().c_str(), stdout);
        return 0;
    }
    const SRectangleFlowOptions& o = command.options;
    error = CheckRectangleFlowOptions(o);
    if (!error.empty()) return Fail(2, error);

    const std::filesystem::path folder = std::filesystem::path(command.output).parent_path();
    if (!folder.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) return Fail(1, "cannot create " + folder.string() + ": " + failure.message());
    }

    CAmiraVectorField2D field;
    if (!SimulateRectangleFlow(o, &field, &error)) return Fail(1, error);
    if (!ExportAmiraMesh(field, command.output, 0, static_cast<int>(field.GetFrameCount()), field.GetBoundingBox(),
                         &error)) {
        // The reason names the file already.
        return Fail(1, error);
    }
    const double strouhal = RectangleFlowStrouhal(o, field);
    const DomainRect box = field.GetBoundingBox();
    std::fprintf(stderr,
                 "kelvane-make-rectangle-flow: wrote %s: %d x %d nodes over [0, %g] x [0, %g], %d frames over time "
                 "%g, Re %g, St %.3f\n",
                 command.output.c_str(), o.nx, o.ny, static_cast<double>(box.xmax), static_cast<double>(box.ymax),
                 o.frames, static_cast<double>(field.GetTimeExtent()), o.reynolds, strouhal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(1, "out of memory");
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
}
