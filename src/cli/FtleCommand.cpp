// ftle: the finite-time Lyapunov exponent over the whole domain at the nodes of a W x H grid, as a
// NumPy array or as CSV, for analysis outside Kelvane.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "Ftle.h"
#include "Json.h"
#include "RenderSupport.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};
constexpr OptionSpec kOptions[] = {
    {"output", true}, {"frame", true}, {"duration", true}, {"backward", false}, {"size", true},
};
constexpr ShortOption kShortOptions[] = {{"-o", "output"}};

enum class EFtleFormat { Npy, Csv };

// The length is compared first because the subtraction would wrap around for a text shorter than
// the suffix. OUT.NPY matches .npy, and so does a name that is nothing but the suffix.
bool EndsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// Checks what the arguments alone can show, loads the field, checks the request against it, and
// only then computes. Output follows in two steps, the file and then a JSON line describing it, so
// a failure on the way prints no line.
int RunFtle(const CArguments& args, std::ostream& out) {
    const std::optional<std::string> output = args.Value("output");
    if (!output) throw Refused("ftle needs -o OUT.npy or OUT.csv");
    // Left unset on purpose: each branch below either assigns it or throws.
    EFtleFormat format;
    if (EndsWithIgnoringCase(*output, ".npy")) {
        format = EFtleFormat::Npy;
    } else if (EndsWithIgnoringCase(*output, ".csv")) {
        format = EFtleFormat::Csv;
    } else {
        throw Refused("-o must name a .npy or .csv file, got " + Quoted(*output));
    }
    int frame = 0;
    if (const auto v = args.Value("frame")) {
        frame = ParseInt(*v, "--frame");
        // The frame is converted to unsigned for the request further down, where a negative number
        // would turn into a huge one.
        if (frame < 0) throw Refused("--frame must be 0 or more, got " + Quoted(*v));
    }
    int duration = 10;
    if (const auto v = args.Value("duration")) {
        duration = ParseInt(*v, "--duration");
        // The duration is a positive count in both directions; --backward alone carries the
        // direction.
        if (duration < 1) throw Refused("--duration must be 1 frame or more, got " + Quoted(*v));
    }
    const bool backward = args.Has("backward");
    std::optional<PixelSize> size;
    // Two nodes a side are the least with which a grid can reach both ends of the domain. An
    // absent size stays empty until the field is loaded and can supply its own.
    if (const auto v = args.Value("size")) size = ParseSize(*v, "--size", 2, kFtleMaxSide);

    const std::string& input = args.Positional(0);
    CAmiraVectorField2D field;
    LoadField(args, input, field);
    FtleGrid grid{field.GetBoundingBox(), size ? size->width : field.Nx(), size ? size->height : field.Ny()};
    // The field's own nodes may number more than a grid takes.
    if (!size && (grid.width > kFtleMaxSide || grid.height > kFtleMaxSide)) {
        throw Refused("the field's " + std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                      " nodes are more than the " + std::to_string(kFtleMaxSide) +
                      " a side the exponent is taken at; give --size WxH");
    }
    FtleRequest request;
    request.frame = static_cast<unsigned>(frame);
    request.durationFrames = duration;
    request.backward = backward;
    std::string error;
    // Refusals come before any work: a duration past the frames names the frames available.
    if (!CheckFtleRequest(field, grid, request, &error)) throw Refused(error);
    std::vector<float> ftle;
    if (!ComputeFtle(field, grid, request, ftle, &error)) throw Refused(error);

    // The computation has read the field by now and nothing is written yet, so a file that changed
    // meanwhile leaves no output behind.
    RequireUndamaged(field, input);
    // The array format needs just the grid's shape, whereas CSV gets the whole grid because each
    // of its lines carries the node's coordinates.
    const bool written = format == EFtleFormat::Npy
                             ? WriteFtleNpy(*output, ftle, grid.width, grid.height, &error)
                             : WriteFtleCsv(*output, ftle, grid, &error);
    if (!written) throw CCliError(CLI_EXIT_FAILURE, "cannot write " + Quoted(*output) + ": " + error);

    // The finite range, so that a script knows the scale without reading the file.
    bool any = false;
    // The zeros are placeholders until the first finite value replaces both. Without the flag,
    // values 0.5 and 0.2 would report a minimum of 0. Traced with it: nan, 0.5, 0.2 gives missing
    // 1, least 0.2 and greatest 0.5.
    float least = 0.0f, greatest = 0.0f;
    std::size_t missing = 0;
    for (float v : ftle) {
        if (!std::isfinite(v)) {
            ++missing;
            continue;
        }
        least = any ? std::min(least, v) : v;
        greatest = any ? std::max(greatest, v) : v;
        any = true;
    }
    // When no node has a finite value there is no range, and min and max are printed as null,
    // since JSON has no way to write NaN. The frame and duration are those used, defaults
    // included.
    out << "{\"written\": " << JsonString(*output) << ", \"width\": " << grid.width
        << ", \"height\": " << grid.height << ", \"frame\": " << frame << ", \"duration\": " << duration
        << ", \"backward\": " << (backward ? "true" : "false")
        << ", \"timeSpan\": " << JsonNumber(static_cast<float>(FtleTimeSpan(field, duration)))
        << ", \"min\": " << (any ? JsonNumber(least) : "null")
        << ", \"max\": " << (any ? JsonNumber(greatest) : "null") << ", \"nonFinite\": " << missing << "}\n";
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& FtleCommand() {
    // One instance serves all calls and lives until the program ends, so the reference returned
    // stays valid.
    static const CliCommand command{
        "ftle",
        "FIELD.am -o OUT.npy|OUT.csv [--frame F] [--duration T] [--backward] [--size WxH]",
        "the finite-time Lyapunov exponent over the whole domain, as NumPy or CSV",
        "Releases a particle at every node of a W x H grid spanning the field's domain (its corners\n"
        "included), carries it T frames along its path line from frame F (RK4 in space and time, four\n"
        "steps a frame; a particle that would leave the domain stops where it is), and writes at each node\n"
        "the exponent ln(sqrt(lambda_max)) / |T| of the flow map's Cauchy-Green tensor (from central\n"
        "differences, one-sided at the edges), with T in data time: the frames times the time per frame.\n"
        "A duration that runs past the first or last frame is refused with the frames available.\n"
        "The format follows the extension of -o: .npy is a NumPy array (format 1.0) of float32 of shape\n"
        "(H, W) in C order, row 0 at the lowest y and column 0 at the lowest x, so numpy.load reads it\n"
        "as it stands; .csv has the header x,y,ftle and a line per node in the same order (nan where the\n"
        "exponent is not finite). The file is written whole or not at all. Prints {\"written\": FILE,\n"
        "\"width\": W, \"height\": H, \"frame\": F, \"duration\": T, \"backward\": B, \"timeSpan\": T in\n"
        "data time, \"min\", \"max\": the finite range, \"nonFinite\": the nodes without a value}.\n"
        "  -o, --output FILE     the file to write: .npy or .csv\n"
        "  --frame F             the start frame (default 0)\n"
        "  --duration T          the integration time in frames, 1 or more (default 10)\n"
        "  --backward            integrate backward in time, towards frame 0\n"
        "  --size WxH            the grid's nodes, 2 ... 8192 a side (default: the field's nx x ny)\n",
        kOptions,
        kPositionals,
        RunFtle,
        0,
        kShortOptions,
    };
    return command;
}
