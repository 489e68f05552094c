// probe: the flow at one point and time.

#include <cmath>
#include <string>

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "Json.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};
constexpr OptionSpec kOptions[] = {{"at", true}, {"frame", true}};

const char* CriticalPointName(int code) {
    switch (code) {
        case CP_REPELLING_NODE:
            return "repelling node";
        case CP_REPELLING_FOCUS:
            return "repelling focus";
        case CP_SADDLE_OR_CENTRE:
            return "saddle or centre";
        case CP_ATTRACTING_FOCUS:
            return "attracting focus";
        case CP_ATTRACTING_NODE:
            return "attracting node";
        default:
            return "none";
    }
}

int RunProbe(const CArguments& args, std::ostream& out) {
    const Vec2 asked = ParsePoint(args.Required("at", "X,Y"), "--at");
    const std::optional<std::string> frameText = args.Value("frame");
    const float t = frameText ? ParseFloat(*frameText, "--frame") : 0.0f;

    CAmiraVectorField2D field;
    LoadField(args, args.Positional(0), field);
    if (!(t >= 0.0f && t <= static_cast<float>(field.GetLastFrame()))) {
        // Only a given --frame can be out of range: the default 0 always exists.
        throw Refused("--frame " + frameText.value_or("0") + " lies outside the field's frames 0 ... " +
                      std::to_string(field.GetLastFrame()));
    }
    // A point beyond an edge by rounding alone is sampled (and reported) on the edge.
    const Vec2 p = RequireInsideDomain(field, asked, "--at");

    // The velocity blends the frames around t; the derived quantities belong to the frame it is in.
    const Vec2 g = field.DomainToGrid(p);
    const Vec3 velocity = field.Sample(g.x, g.y, 0.0f, t);
    field.SetCurrentFrame(static_cast<unsigned>(std::floor(t)));
    const float vorticity = field.GetVorticity(p.x, p.y);
    const int critical = field.ClassifyCriticalPoint(p);
    RequireUndamaged(field, args.Positional(0));
    // A node that holds no number (NaN or infinity) leaves nothing to report: a refusal says so
    // rather than printing null.
    const std::string at = FormatFloat(p.x) + "," + FormatFloat(p.y);
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y))
        throw Refused("the field has no finite value at " + at);
    if (!std::isfinite(vorticity))
        throw Refused("the field has no finite vorticity at " + at + " (a node nearby is not finite)");

    out << "{\"x\": " << JsonNumber(p.x) << ", \"y\": " << JsonNumber(p.y) << ", \"frame\": " << JsonNumber(t)
        << ", \"u\": " << JsonNumber(velocity.x) << ", \"v\": " << JsonNumber(velocity.y)
        << ", \"vorticity\": " << JsonNumber(vorticity) << ", \"critical\": " << JsonInteger(critical)
        << ", \"criticalKind\": " << JsonString(CriticalPointName(critical)) << "}\n";
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& ProbeCommand() {
    static const CliCommand command{
        "probe",
        "FIELD.am --at X,Y [--frame T]",
        "the velocity, vorticity and kind of critical point at a point, as JSON",
        "Prints one JSON object: the point \"x\", \"y\" and \"frame\", the velocity \"u\", \"v\" at the "
        "point and\n"
        "time T (blended between the frames around T), and for the frame floor(T) the \"vorticity\" (per "
        "grid\n"
        "cell) and the kind of critical point the local Jacobian suggests: \"critical\" (0 none, 2 "
        "repelling\n"
        "node, 3 repelling focus, 4 saddle or centre, 5 attracting focus, 6 attracting node) with its name "
        "in\n"
        "\"criticalKind\".\n"
        "A point where a node that holds no number (NaN or infinity) leaves the velocity or the vorticity\n"
        "unknown is refused.\n"
        "  --at X,Y     a point of the domain (edges included, within float rounding)\n"
        "  --frame T    the time in frames, 0 ... nt - 1 (default 0)\n",
        kOptions,
        kPositionals,
        RunProbe,
    };
    return command;
}
