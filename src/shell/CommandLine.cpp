/*
 * Turns the command line into one action, a list of files and a play-measuring flag in a single
 * walk from left to right. An argument that asks for help or the version, or that cannot be
 * accepted, ends the walk at once, so what follows it is not looked at. If none does, the action
 * stays Run with whatever files were collected, possibly none.
 */
#include "CommandLine.h"

#include <string_view>

#include "ShellSettings.h"

namespace {

// A field and the illustration over it, as `kelvane-cli render` takes them.
constexpr std::size_t kMaxFiles = 2;

}  // namespace

CCommandLine CCommandLine::Parse(int argc, const char* const* argv) {
    CCommandLine line;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        // A null entry reads as an empty string. That is no option, so it counts as a file with an
        // empty name.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            // Help wins over everything else on the line, as it does in most programs.
            line.action_ = EAction::Help;
            return line;
        } else if (options && arg == "--version") {
            line.action_ = EAction::Version;
            return line;
        } else if (options && arg == "--measure-play") {
            line.measurePlay_ = true;
        } else if (options && !arg.empty() && arg.front() == '-') {
            // A lone "-" ends here too, since only the first character is tested; after "--" the
            // same text is taken as a file.
            line.action_ = EAction::Refuse;
            line.error_ = "unknown option \"" + std::string(arg) + "\"";
            return line;
        } else if (line.files_.size() == kMaxFiles) {
            // Reached by the third file; the two before it stay in the list, but the action is now
            // Refuse.
            line.action_ = EAction::Refuse;
            line.error_ = "too many files: at most a field and an illustration";
            return line;
        } else {
            line.files_.emplace_back(arg);
        }
    }
    return line;
}

std::string CCommandLine::Usage() {
    return "usage: kelvane [FIELD | FILE.svg | FIELD ILLUSTRATION.svg] [--measure-play]\n"
           "       kelvane --help | --version\n"
           "\n"
           "Opens the field, the illustration, or the field with the illustration over it, instead of\n"
           "the start-up example. A FIELD is an AmiraMesh (.am), NetCDF (.nc), VTK image data (.vti,\n"
           "a .pvd collection of them) or legacy VTK (.vtk) file.\n"
           "\n"
           "  --measure-play  set the view to 1280 x 800, play from the first frame for ten seconds (or\n"
           "                  to the last frame), print the frames per second reached and quit\n"
           "  --help, -h      print this help and exit\n"
           "  --version       print the version and exit\n"
           "  --              end of options: what follows is a file\n";
}

std::string CCommandLine::Version() { return kVersionText; }
