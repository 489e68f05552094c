// vortices: every vortex core of one frame, fitted as the window's vortex tool fits one.

#include <cmath>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "Json.h"
#include "VortexCores.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};
constexpr OptionSpec kOptions[] = {{"frame", true}, {"threshold", true}};

// As the window's vortex threshold: a fraction, or a percentage with its sign ("30%" is 0.3).
float ParseThreshold(const std::string& token) {
    // A trailing % is cut off before parsing and the number divided by 100: "30%" becomes "30",
    // then 30 and then 0.3. Without the sign nothing is scaled, so "30" stays 30 and is refused
    // below.
    const bool percent = !token.empty() && token.back() == '%';
    const std::string number = percent ? token.substr(0, token.size() - 1) : token;
    const float value = ParseFloat(number, "--threshold");
    const float fraction = percent ? value / 100.0f : value;
    // Negated so that NaN, for which both comparisons are false, is refused too.
    if (!(fraction >= 0.0f && fraction <= 1.0f)) {
        throw Refused("--threshold must be a fraction 0 ... 1 or a percentage 0% ... 100%, got " +
                      Quoted(token));
    }
    return fraction;
}

// A fitted length or angle, or null for a core whose extent could not be measured.
std::string FitNumber(const VortexCore& core, float value) {
    return core.fit == EVortexFit::Fitted ? JsonNumber(value) : std::string("null");
}

int RunVortices(const CArguments& args, std::ostream& out) {
    // Both options are parsed before the field is loaded, so a misspelt number is refused without
    // that work; the frame's range has to wait for the frame count.
    const std::optional<std::string> frameText = args.Value("frame");
    const int frame = frameText ? ParseInt(*frameText, "--frame") : 0;
    const std::optional<std::string> thresholdText = args.Value("threshold");
    const float threshold = thresholdText ? ParseThreshold(*thresholdText) : kDefaultVortexThreshold;

    CAmiraVectorField2D field;
    LoadField(args, args.Positional(0), field);
    // Unlike trace, this command does not set the field's current frame: the number is passed to
    // each call that needs it. The sign test comes first, so the cast only sees values of 0 or
    // more.
    if (frame < 0 || static_cast<unsigned>(frame) >= field.GetFrameCount()) {
        throw Refused("--frame " + frameText.value_or("0") + " lies outside the field's frames 0 ... " +
                      std::to_string(field.GetLastFrame()));
    }
    const FrameVorticity w = SmoothedFrameVorticity(field, static_cast<unsigned>(frame));
    // `w` and `frameField` are named locals because FindVortexCores is given references reached
    // through one and the address of the other: both must live through the call.
    const CVectorField2D frameField = field.GetFrameField(static_cast<unsigned>(frame));
    // Stays empty when either vorticity field is missing; the command then prints {"vortices": []}
    // and still returns CLI_EXIT_OK, unless the field check throws.
    std::vector<VortexCore> cores;
    if (w.vorticity != nullptr && w.magnitude != nullptr)
        cores = FindVortexCores(*w.vorticity, *w.magnitude, field.GetBoundingBox(), threshold, &frameField);
    RequireUndamaged(field, args.Positional(0));

    // The whole object is built in memory and written by one statement at the end, so an exception
    // on the way leaves no partial JSON on `out`.
    std::string s = "{\"vortices\": [";
    for (std::size_t k = 0; k < cores.size(); ++k) {
        const VortexCore& c = cores[k];
        if (k > 0) s += ", ";
        // The last three values pass through FitNumber, so a core without a fit still carries all
        // seven keys, and a reader need only test for null.
        s += "{\"x\": " + JsonNumber(c.centre.x) + ", \"y\": " + JsonNumber(c.centre.y) +
             ", \"sense\": " + JsonInteger(c.sense) + ", \"vorticity\": " + JsonNumber(c.vorticity) +
             ", \"r1\": " + FitNumber(c, c.r1) + ", \"r2\": " + FitNumber(c, c.r2) +
             ", \"angle\": " + FitNumber(c, c.angle) + "}";
    }
    s += "]}\n";
    out << s;
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& VorticesCommand() {
    static const CliCommand command{
        "vortices",
        "FIELD.am [--frame F] [--threshold P]",
        "every vortex core of a frame with its fitted extent, as JSON",
        "Prints {\"vortices\": [{\"x\", \"y\", \"sense\", \"vorticity\", \"r1\", \"r2\", \"angle\"}, ...]}, "
        "the "
        "strongest first:\n"
        "every local extremum of the frame's smoothed vorticity (as the window shows it) whose magnitude\n"
        "reaches P times the frame's greatest, refined to the core and fitted as the window's vortex tool\n"
        "does. \"x\", \"y\" is the core, \"sense\" 1 for counter-clockwise (vorticity 0 or more) and -1 for\n"
        "clockwise, \"vorticity\" the smoothed vorticity at the core (per grid cell), \"r1\" and \"r2\" the\n"
        "extents in domain units along and across the magnitude's gradient at the core out to where it\n"
        "falls below P times the core's, and \"angle\" that gradient's angle in degrees (0 ... 180). A core\n"
        "where the gradient vanishes has no extent to measure: its \"r1\", \"r2\" and \"angle\" are null.\n"
        "  --frame F       the frame, 0 ... nt - 1 (default 0)\n"
        "  --threshold P   the vortex threshold as a fraction 0 ... 1 or a percentage such as 30%\n"
        "                  (default 0.3, the window's)\n",
        kOptions,
        kPositionals,
        RunVortices,
    };
    return command;
}
