#include "Cli.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CliCommand.h"
#include "CliError.h"

namespace {

// Every command, in the order the help lists them.
std::array<const CliCommand*, 10> Commands() {
    return {&InfoCommand(),   &ProbeCommand(),     &TraceCommand(),  &VorticesCommand(), &FtleCommand(),
            &ExportCommand(), &ConvertCommand(),   &RoundtripCommand(), &RenderCommand(), &FigureCommand()};
}

// Every command reads a field, so every command takes the choice of its velocity variables.
std::vector<OptionSpec> OptionsOf(const CliCommand& c) {
    std::vector<OptionSpec> options(c.options.begin(), c.options.end());
    options.insert(options.end(), std::begin(kFieldOptions), std::end(kFieldOptions));
    return options;
}

const CliCommand* FindCommand(std::string_view name) {
    for (const CliCommand* c : Commands()) {
        if (c->name == name) return c;
    }
    return nullptr;
}

// The parser knows long options only, so a command's one-letter spellings become their long names
// first. A word that is the value of the option before it ("--mode -o") is left alone, as is
// everything after "--".
std::vector<std::string> ExpandShortOptions(std::span<const std::string> words, const CliCommand& c) {
    std::vector<std::string> expanded(words.begin(), words.end());
    if (c.shortOptions.empty()) return expanded;
    for (std::size_t k = 0; k < expanded.size(); ++k) {
        std::string& word = expanded[k];
        if (word == "--") break;
        if (word.starts_with("--")) {
            if (word.find('=') != std::string::npos) continue;
            const std::string_view name = std::string_view(word).substr(2);
            for (const OptionSpec& o : c.options) {
                if (o.name == name && o.takesValue) ++k;
            }
            continue;
        }
        for (const ShortOption& s : c.shortOptions) {
            if (word == s.word) {
                word = "--" + std::string(s.name);
                break;
            }
        }
    }
    return expanded;
}

// The parser wants an exact number of file arguments; with optional ones each allowed count is
// tried, the full list last, so that a refusal names what is really wrong.
CArguments ParseCommandLine(const CliCommand& c, std::span<const std::string> words) {
    const std::vector<std::string> expanded = ExpandShortOptions(words, c);
    const std::vector<OptionSpec> options = OptionsOf(c);
    const std::size_t most = c.positionals.size();
    const std::size_t fewest = most - std::min(c.optionalPositionals, most);
    for (std::size_t n = fewest; n < most; ++n) {
        try {
            return CArguments::Parse(c.name, expanded, options, c.positionals.first(n));
        } catch (const CCliError&) {
            // Another count may fit; the last attempt reports.
        }
    }
    return CArguments::Parse(c.name, expanded, options, c.positionals);
}

void PrintUsage(std::ostream& s) {
    s << "usage: kelvane-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const CliCommand* c : Commands())
        s << "  " << c->name << ' ' << c->synopsis << "\n      " << c->summary << "\n";
    s << "  help [COMMAND]\n      this list, or a command's own help (as does COMMAND --help)\n"
         "  --version\n      the tool's name and version\n\n"
         "Results go to standard output. A failure is one line \"kelvane-cli: REASON\" on standard\n"
         "error, and the exit code is 0 on success, 2 for a bad command line or a refused input file or\n"
         "request, and 1 for any other failure, such as an output that cannot be written. A frame range\n"
         "A:B includes both ends. Numbers are plain decimals (1, -0.5, 2e-3); a pair X,Y has no spaces.\n"
         "\n"
         "A FIELD is an AmiraMesh file (.am), a NetCDF file (.nc), VTK image data (.vti), a VTK\n"
         "collection of them (.pvd) or a legacy VTK structured-points file (.vtk); --u NAME --v NAME\n"
         "[--level K] choose the velocity of a NetCDF file that holds more than one.\n";
}

void PrintCommandHelp(std::ostream& s, const CliCommand& c) {
    s << "usage: kelvane-cli " << c.name << ' ' << c.synopsis << "\n\n" << c.details << kFieldOptionsHelp;
}

int Help(std::span<const std::string> words, std::ostream& out) {
    if (words.empty()) {
        PrintUsage(out);
    } else if (words.size() == 1) {
        const CliCommand* c = FindCommand(words[0]);
        if (c == nullptr) throw Refused("help: unknown command " + Quoted(words[0]));
        PrintCommandHelp(out, *c);
    } else {
        throw Refused("help takes one command at most");
    }
    return CLI_EXIT_OK;
}

// A reason may quote a file name or a line of input; it must still be one line.
std::string OneLine(std::string reason) {
    for (char& c : reason) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return reason;
}

}  // namespace

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (words.empty()) {
        PrintUsage(err);
        return CLI_EXIT_REFUSED;
    }
    const std::span<const std::string> rest = std::span(words).subspan(1);
    try {
        const std::string& name = words[0];
        int code = CLI_EXIT_OK;
        if (name == "help" || name == "--help" || name == "-h") {
            code = Help(rest, out);
        } else if (name == "--version") {
            if (!rest.empty()) throw Refused("--version takes no arguments");
            out << "kelvane-cli " << KELVANE_VERSION << '\n';
        } else {
            const CliCommand* command = FindCommand(name);
            if (command == nullptr) {
                throw Refused("unknown command " + Quoted(name) + " (kelvane-cli --help lists the commands)");
            }
            const CArguments args = ParseCommandLine(*command, rest);
            if (args.HelpRequested()) {
                PrintCommandHelp(out, *command);
            } else if (command->runWithProgress != nullptr) {
                code = command->runWithProgress(args, out, err);
            } else {
                code = command->run(args, out);
            }
        }
        out.flush();
        if (!out) throw CCliError(CLI_EXIT_FAILURE, "cannot write the output");
        return code;
    } catch (const CCliError& e) {
        err << "kelvane-cli: " << OneLine(e.what()) << '\n';
        return e.Code();
    } catch (const std::bad_alloc&) {
        // Also one a tracing thread met: the workers hand their first failure to this thread.
        err << "kelvane-cli: out of memory\n";
        return CLI_EXIT_FAILURE;
    } catch (const std::length_error&) {
        // A container asked for more elements than it can address: memory again, by another name.
        err << "kelvane-cli: out of memory\n";
        return CLI_EXIT_FAILURE;
    } catch (const std::exception& e) {
        err << "kelvane-cli: " << OneLine(e.what()) << '\n';
        return CLI_EXIT_FAILURE;
    }
}
