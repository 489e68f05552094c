/*
 * Turns the command-line arguments into the options of a flow run and builds the matching help
 * text. The parser walks the arguments once, and two tables tie each option name to the field it
 * fills, so values land directly in the caller's command. Two strict number readers accept a value
 * only if the whole text is a number that fits. Ranges are not judged here: a negative step count
 * parses and is left to CheckRectangleFlowOptions.
 */
#include "RectangleFlowArguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool ParseInt(const std::string& text, int* value) {
    // With empty text strtol stops at the terminator, so the end check below would pass it as 0.
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused; the int limits matter where long is wider than int.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool ParseReal(const std::string& text, double* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod reads "inf" and "nan" as valid numbers, so they are refused here.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

}  // namespace

std::string RectangleFlowUsage() {
    const SRectangleFlowOptions d;
    const SRectangleFlowCommand c;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "usage: kelvane-make-rectangle-flow [options] [OUTPUT]\n"
                  "Simulates channel flow past a rectangular block and writes it as an AmiraMesh file\n"
                  "(default OUTPUT: %s).\n"
                  "  --nx N                nodes along the channel (%d)\n"
                  "  --ny N                nodes across the channel (%d)\n"
                  "  --frames N            frames written (%d)\n"
                  "  --warmup STEPS        lattice steps before the first frame (%d)\n"
                  "  --steps-per-frame N   lattice steps between frames (%d)\n"
                  "  --reynolds RE         inlet speed x block height / viscosity (%g)\n"
                  "  --lattice-speed U     inlet speed in lattice units (%g)\n"
                  "  --threads N           threads; the result does not depend on it (%d)\n",
                  c.output.c_str(), d.nx, d.ny, d.frames, d.warmupSteps, d.stepsPerFrame, d.reynolds, d.latticeSpeed,
                  d.threads);
    return text;
}

bool ParseRectangleFlowArguments(const std::vector<std::string>& args, SRectangleFlowCommand* command,
                                 std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    SRectangleFlowOptions& o = command->options;
    struct SIntOption {
        const char* name;
        int* value;
    };
    struct SRealOption {
        const char* name;
        double* value;
    };
    // A repeated option overwrites the earlier value, and a later failure leaves the values
    // already stored in place.
    const SIntOption ints[] = {{"--nx", &o.nx},
                               {"--ny", &o.ny},
                               {"--frames", &o.frames},
                               {"--warmup", &o.warmupSteps},
                               {"--steps-per-frame", &o.stepsPerFrame},
                               {"--threads", &o.threads}};
    const SRealOption reals[] = {{"--reynolds", &o.reynolds}, {"--lattice-speed", &o.latticeSpeed}};
    bool haveOutput = false;
    for (std::size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on, so a bad argument after --help still fails.
            command->help = true;
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (haveOutput) return fail("more than one output file given: " + arg);
            command->output = arg;
            // A flag is needed because output already holds its default path.
            haveOutput = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // "--nx=401" splits into "--nx" and "401"; without an equals sign substr takes the whole
        // argument.
        const std::string name = arg.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (a + 1 < args.size()) {
            // Advancing the index keeps the value from being read as an argument of its own;
            // "--warmup -5" yields -5.
            value = args[++a];
        } else {
            return fail("option " + name + " needs a value");
        }
        bool known = false;
        for (const SIntOption& option : ints) {
            if (name != option.name) continue;
            known = true;
            if (!ParseInt(value, option.value)) return fail("option " + name + " needs a whole number, not '" + value + "'");
        }
        for (const SRealOption& option : reals) {
            if (name != option.name) continue;
            known = true;
            if (!ParseReal(value, option.value)) return fail("option " + name + " needs a number, not '" + value + "'");
        }
        if (!known) return fail("unknown option " + name);
    }
    // An empty argument counts as an output path above and is refused here.
    if (command->output.empty()) return fail("the output path is empty");
    return true;
}
