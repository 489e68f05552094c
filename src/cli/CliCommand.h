#pragma once
// One command of the tool: its name, its help and the options it accepts. The dispatcher parses the
// command line against the option list and the number of file arguments before `run` sees it, so a
// command only checks what its values mean. A new command is one more entry in the table in Cli.cpp.

#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>

#include "Arguments.h"
#include "Cli.h"

// A one-letter spelling of a long option: "-o" for "--output".
struct ShortOption {
    std::string_view word;
    std::string_view name;
};

struct CliCommand {
    std::string_view name;
    // What follows the name in a usage line, e.g. "FIELD.am --at X,Y [--frame T]".
    std::string_view synopsis;
    // One sentence for the command list.
    std::string_view summary;
    // The command's own help: what it prints and what each option means.
    std::string_view details;
    std::span<const OptionSpec> options;
    // The file arguments, in order (e.g. "FIELD.am", "OUT.am"); all of them are required unless
    // optionalPositionals says otherwise.
    std::span<const std::string_view> positionals;
    int (*run)(const CArguments& args, std::ostream& out);
    // The last this many file arguments may be left out (shown in brackets in the synopsis).
    std::size_t optionalPositionals = 0;
    // One-letter spellings the command accepts besides the long names.
    std::span<const ShortOption> shortOptions{};
    // Used instead of `run` by a command that reports progress on the error stream.
    int (*runWithProgress)(const CArguments& args, std::ostream& out, std::ostream& progress) = nullptr;
};

// The options every command takes besides its own: the velocity variables and level of a field
// file that holds more than one (NetCDF).
inline constexpr OptionSpec kFieldOptions[] = {{"u", true}, {"v", true}, {"level", true}};
inline constexpr std::string_view kFieldOptionsHelp =
    "\nThe field may be AmiraMesh (.am), NetCDF (.nc), VTK image data (.vti, or a .pvd collection of\n"
    "them) or legacy VTK structured points (.vtk).\n"
    "  --u NAME, --v NAME   the field's velocity variables (NetCDF: needed when the file holds no\n"
    "                       pair named by its standard names or by a common name such as u and v)\n"
    "  --level K            the level of a velocity over (time, level, y, x) (default 0)\n";

const CliCommand& InfoCommand();
const CliCommand& ProbeCommand();
const CliCommand& TraceCommand();
const CliCommand& VorticesCommand();
const CliCommand& ExportCommand();
const CliCommand& RoundtripCommand();
const CliCommand& RenderCommand();
const CliCommand& FigureCommand();
const CliCommand& ConvertCommand();
const CliCommand& FtleCommand();
