// trace: stream, path and streak lines from one seed or a file of seeds, or evenly spaced stream lines
// over the whole domain.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "CliError.h"
#include "EvenSpacing.h"
#include "FieldInput.h"
#include "Json.h"
#include "ParticleIntegration.h"
#include "SeedFile.h"
#include "ValueLimits.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};
// The flag tells whether a value follows the option. Names marked true are read below with
// args.Value or args.Required, the others (backward, summary) only with args.Has, so the flag and
// the way an option is read must change together.
constexpr OptionSpec kOptions[] = {
    {"kind", true},     {"seed", true},    {"seeds", true},        {"steps", true},
    {"step-len", true}, {"frame", true},   {"backward", false},    {"format", true},
    {"summary", false}, {"threads", true}, {"even-spacing", true},
};

// More threads than this is a typing mistake, not a machine.
constexpr int kMaxThreads = 1024;
// A fill of the domain stops beyond this many lines (and is refused), and a line of the fill takes at
// most this many points: each is a line of the illustration one day, and a window of a million
// objects is of no use.
constexpr int kMaxEvenSpacingLines = 100000;
constexpr int kMaxEvenSpacingPoints = 100000;

enum class ELineKind { Stream, Path, Streak };
enum class EFormat { Text, Csv, Json };

// In any case, as --mode of render is.
ELineKind ParseKind(const std::string& token) {
    if (EqualsIgnoringCase(token, "stream")) return ELineKind::Stream;
    if (EqualsIgnoringCase(token, "path")) return ELineKind::Path;
    if (EqualsIgnoringCase(token, "streak")) return ELineKind::Streak;
    throw Refused("--kind must be stream, path or streak, not " + Quoted(token));
}

EFormat ParseFormat(const std::string& token) {
    if (EqualsIgnoringCase(token, "text")) return EFormat::Text;
    if (EqualsIgnoringCase(token, "csv")) return EFormat::Csv;
    if (EqualsIgnoringCase(token, "json")) return EFormat::Json;
    throw Refused("--format must be text, csv or json, not " + Quoted(token));
}

// Everything the command line asks for, checked before the field is opened.
struct TraceRequest {
    ELineKind kind = ELineKind::Stream;
    int steps = 0;
    float stepLength = 0.0f;
    // The frame as typed, kept for the refusal in RunTrace; it stays empty when --frame is absent,
    // and `frame` then keeps 0.
    std::optional<std::string> frameText;
    int frame = 0;
    bool backward = false;
    EFormat format = EFormat::Text;
    bool summary = false;
    unsigned threads = 0;  // 0: all cores
    // Without a separation, ParseRequest leaves exactly one of `seed` and `seedFile` set, so
    // RunTrace may dereference `seedFile` whenever `seed` is empty.
    std::optional<Vec2> seed;
    std::optional<std::string> seedFile;
    std::optional<float> separation;  // --even-spacing: the fill places the seeds and chooses the steps
};

// A fill sets its own seeds, steps and step length, and runs as one sequence: the options that
// would set them are refused rather than silently ignored.
void CheckEvenSpacingRequest(const CArguments& args, const TraceRequest& r) {
    // At this point `r` holds only the kind and the separation; its other fields still have their
    // defaults, so the conflicting options are looked up in `args` instead.
    if (r.kind != ELineKind::Stream)
        throw Refused("--even-spacing fills the domain with stream lines: it needs --kind stream");
    for (const char* option : {"seed", "seeds"}) {
        if (args.Has(option))
            throw Refused(std::string("--even-spacing places its own seeds: leave out --") + option);
    }
    for (const char* option : {"steps", "step-len"}) {
        if (args.Has(option))
            throw Refused(
                std::string("--even-spacing chooses each line's steps and the step length: leave out --") +
                option);
    }
    if (args.Has("backward"))
        throw Refused("--even-spacing lists each line from its upstream end: leave out --backward");
    if (args.Has("threads")) throw Refused("--even-spacing fills on one thread: leave out --threads");
    // Infinity would pass the > 0 test alone, so isfinite is asked too; NaN fails both and is
    // refused as well.
    if (!(std::isfinite(*r.separation) && *r.separation > 0.0f))
        throw Refused("--even-spacing must be a separation above 0 in domain units, got " +
                      Quoted(*args.Value("even-spacing")));
}

// Only the number's spelling is settled here: the upper bound needs the field, so RunTrace tests
// the range once the file is loaded, and a negative number is refused there too.
void ParseFrame(const CArguments& args, TraceRequest& r) {
    r.frameText = args.Value("frame");
    if (r.frameText) r.frame = ParseInt(*r.frameText, "--frame");
}

void ParseOutputForm(const CArguments& args, TraceRequest& r) {
    if (const auto f = args.Value("format")) r.format = ParseFormat(*f);
    r.summary = args.Has("summary");
    // The test is for the option's presence, not its value, so even --format text, the default, is
    // refused beside --summary.
    if (r.summary && args.Has("format"))
        throw Refused("--summary prints JSON of its own; leave out --format");
}

TraceRequest ParseRequest(const CArguments& args) {
    TraceRequest r;
    r.kind = ParseKind(args.Required("kind", "stream|path|streak"));
    // A fill returns from this branch before --steps and --step-len are required, as
    // CheckEvenSpacingRequest refuses both. The separation must be assigned before that call,
    // which dereferences it.
    if (const auto d = args.Value("even-spacing")) {
        r.separation = ParseFloat(*d, "--even-spacing");
        CheckEvenSpacingRequest(args, r);
        ParseFrame(args, r);
        ParseOutputForm(args, r);
        return r;
    }
    // A streak line's work grows with the square of its steps, so it has a bound of its own.
    if (r.kind == ELineKind::Streak) {
        r.steps = ParseIntInRange(args.Required("steps", "N"), "--steps of a streak line", 1, kMaxStreakLineSteps);
    } else {
        r.steps = ParseIntInRange(args.Required("steps", "N"), "--steps", 1, kMaxLineSteps);
    }
    r.stepLength = ParseFloat(args.Required("step-len", "H"), "--step-len");
    // The negated comparison also refuses NaN, which a test for <= 0 would let through.
    if (!(r.stepLength > 0.0f)) {
        throw Refused("--step-len must be above 0 (use --backward to trace against the flow), got " +
                      FormatFloat(r.stepLength));
    }
    ParseFrame(args, r);
    r.backward = args.Has("backward");
    if (r.backward && r.kind == ELineKind::Streak) {
        throw Refused(
            "--backward does not apply to --kind streak: a streak line is released forward in time");
    }
    ParseOutputForm(args, r);
    // Left out, `threads` keeps 0 for all cores; the range starts at 1, so a typed 0 is refused
    // rather than taken as that default.
    if (const auto t = args.Value("threads")) {
        r.threads = static_cast<unsigned>(ParseIntInRange(*t, "--threads", 1, kMaxThreads));
    }
    const std::optional<std::string> seed = args.Value("seed");
    r.seedFile = args.Value("seeds");
    if (seed && r.seedFile) throw Refused("give either --seed or --seeds, not both");
    if (!seed && !r.seedFile)
        throw Refused("trace needs --seed X,Y or --seeds FILE (or --even-spacing D for stream lines)");
    if (seed) r.seed = ParsePoint(*seed, "--seed");
    return r;
}

// The seeds of a seed file, each refused unless it lies in the field's domain.
std::vector<Vec2> ReadSeedFile(const std::string& path, const CAmiraVectorField2D& field) {
    const std::string name = "the seed file " + Quoted(path);
    std::vector<Vec2> seeds;
    std::vector<int> lineNumbers;
    std::string error;
    if (!ParseSeedText(ReadInputFile(path), &seeds, &error, &lineNumbers)) throw Refused(name + " " + error);
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        seeds[k] = RequireInsideDomain(field, seeds[k],
                                       name + " line " + std::to_string(lineNumbers[k]) + ": the seed");
    }
    return seeds;
}

void AppendPoint(std::string& s, Vec2 p, char separator) {
    AppendFloat(s, p.x);
    s += separator;
    AppendFloat(s, p.y);
    s += '\n';
}

// JSON has no literal for NaN or infinity, so such a coordinate becomes null and the output still
// parses. The text and csv forms go through AppendPoint, which has no such test.
void AppendJsonNumber(std::string& s, float v) {
    if (std::isfinite(v)) {
        AppendFloat(s, v);
    } else {
        s += "null";
    }
}

// Two points give [[x0, y0], [x1, y1]] and an empty list gives [], so the result is valid JSON at
// either length.
void AppendJsonLine(std::string& s, const std::vector<Vec2>& points) {
    s += '[';
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k > 0) s += ", ";
        s += '[';
        AppendJsonNumber(s, points[k].x);
        s += ", ";
        AppendJsonNumber(s, points[k].y);
        s += ']';
    }
    s += ']';
}

// A file of seeds (`several`) numbers its lines; one --seed prints its line alone.
void WriteLines(std::ostream& out, const std::vector<std::vector<Vec2>>& lines, EFormat format,
                bool several) {
    // One buffer serves all lines: it is cleared, filled and written once a line, so its size
    // follows the longest line rather than the whole output.
    std::string s;
    if (format == EFormat::Csv) out << (several ? "line,x,y\n" : "x,y\n");
    // The opening here and the closing after the loop must be chosen by the same flag. Without
    // `several` the "points" key takes a single array, so `lines` must hold exactly one entry;
    // with it, no lines at all still give {"lines": []}.
    if (format == EFormat::Json) out << (several ? "{\"lines\": [" : "{\"points\": ");
    for (std::size_t n = 0; n < lines.size(); ++n) {
        s.clear();
        switch (format) {
            case EFormat::Text:
                // Lines are separated by an empty line, as plotting programs expect.
                if (n > 0) s += '\n';
                for (const Vec2& p : lines[n]) AppendPoint(s, p, ' ');
                break;
            case EFormat::Csv:
                for (const Vec2& p : lines[n]) {
                    if (several) {
                        s += std::to_string(n);
                        s += ',';
                    }
                    AppendPoint(s, p, ',');
                }
                break;
            case EFormat::Json:
                if (n > 0) s += ", ";
                AppendJsonLine(s, lines[n]);
                break;
        }
        out.write(s.data(), static_cast<std::streamsize>(s.size()));
    }
    if (format == EFormat::Json) out << (several ? "]}\n" : "}\n");
}

// The lines of a fill of the whole domain, refused when the separation is too small for it.
EvenSpacingResult FillDomain(const CAmiraVectorField2D& field, const std::string& spelling,
                             float separation) {
    const DomainRect& box = field.GetBoundingBox();
    // Cells of side D/2 number about 4A/(D*D) for a domain of area A, so the least D is 2 * sqrt(A
    // / limit). For a 4 x 1 domain and the 1048576 cells named in the help, sqrt(4 / 1048576) is
    // 0.001953, doubled 0.003906, and the factor 1.01 makes it about 0.00395. That value only
    // serves the message; the cell count alone decides the refusal.
    if (EvenSpacingCells(field, box, separation) > kMaxEvenSpacingCells) {
        // The least separation whose grid of cells of D/2 fits, rounded up a little.
        const double least =
            2.0 *
            std::sqrt(static_cast<double>(box.xmax - box.xmin) * static_cast<double>(box.ymax - box.ymin) /
                      static_cast<double>(kMaxEvenSpacingCells)) *
            1.01;
        throw Refused("--even-spacing " + Quoted(spelling) + " is too small for the domain " +
                      DescribeDomain(box) + ": a fill keeps to " + std::to_string(kMaxEvenSpacingCells) +
                      " cells of half the separation (a separation of about " +
                      FormatFloat(static_cast<float>(least)) + " or more)");
    }
    // maxTotalPoints is left at the value EvenSpacingOptions gives it, and the point refusal below
    // reads it from `options`, so that the message names the limit in force.
    EvenSpacingOptions options;
    options.separation = separation;
    options.region = box;
    options.maxLines = kMaxEvenSpacingLines;
    options.maxPointsPerLine = kMaxEvenSpacingPoints;
    EvenSpacingResult fill = FillEvenlySpacedStreamLines(field, options);
    // A fill stopped at a limit is refused whole rather than printed as far as it got.
    if (fill.outcome == EEvenSpacingOutcome::LineLimitReached) {
        throw Refused("--even-spacing " + Quoted(spelling) + " is too small: the fill would take more than " +
                      std::to_string(kMaxEvenSpacingLines) + " lines");
    }
    if (fill.outcome == EEvenSpacingOutcome::PointLimitReached) {
        throw Refused("--even-spacing " + Quoted(spelling) + " is too small: the fill would take more than " +
                      std::to_string(options.maxTotalPoints) + " points");
    }
    return fill;
}

int RunTrace(const CArguments& args, std::ostream& out) {
    const TraceRequest r = ParseRequest(args);

    CAmiraVectorField2D field;
    LoadField(args, args.Positional(0), field);
    // The sign is tested first because the cast would turn -1 into a huge frame number;
    // SetCurrentFrame then judges the upper end by its result. The call is more than a check: no
    // tracing call below is handed a frame number, so the start frame comes from the field.
    if (r.frame < 0 || !field.SetCurrentFrame(static_cast<unsigned>(r.frame))) {
        throw Refused("--frame " + r.frameText.value_or("0") + " lies outside the field's frames 0 ... " +
                      std::to_string(field.GetLastFrame()));
    }
    if (r.separation) {
        const EvenSpacingResult fill = FillDomain(field, *args.Value("even-spacing"), *r.separation);
        // Asked once the fill has worked through the field and before the first write, so that an
        // exception here leaves `out` untouched.
        RequireUndamaged(field, args.Positional(0));
        if (r.summary) {
            std::size_t total = 0;
            for (const auto& line : fill.lines) total += line.points.size();
            out << "{\"lines\": " << JsonInteger(static_cast<std::int64_t>(fill.lines.size()))
                << ", \"points\": " << JsonInteger(static_cast<std::int64_t>(total))
                << ", \"stepLen\": " << JsonNumber(fill.stepLength) << "}\n";
        } else {
            // `fill` is const, so each line's points are copied into the plain vectors WriteLines
            // takes. The last argument is always true, so a fill of one line prints in the same
            // form as a fill of many.
            std::vector<std::vector<Vec2>> lines;
            lines.reserve(fill.lines.size());
            for (const EvenlySpacedLine& line : fill.lines) lines.push_back(line.points);
            WriteLines(out, lines, r.format, true);
        }
        return CLI_EXIT_OK;
    }
    std::vector<Vec2> points;
    if (r.seed) {
        points.push_back(RequireInsideDomain(field, *r.seed, "the seed"));
    } else {
        points = ReadSeedFile(*r.seedFile, field);
    }

    // Stream lines stay in their frame; path and streak particles move through time.
    const float w = r.kind == ELineKind::Stream ? 0.0f : 1.0f;
    std::vector<Vec3> seeds;
    seeds.reserve(points.size());
    for (const Vec2& p : points) seeds.push_back({p.x, p.y, w});
    std::vector<std::vector<Vec2>> lines;
    // IntegrateStreakLines takes no direction, in keeping with ParseRequest refusing --backward
    // for streak lines; the other call is told whether to run forward, hence the negation.
    if (r.kind == ELineKind::Streak) {
        IntegrateStreakLines(field, seeds, r.steps, r.stepLength, lines, r.threads);
    } else {
        IntegrateLines(field, seeds, r.steps, r.stepLength, !r.backward, lines, field.GetBoundingBox(),
                       r.threads);
    }
    // As in the fill branch, this has to stay between the tracing and the output.
    RequireUndamaged(field, args.Positional(0));

    if (r.summary) {
        std::size_t total = 0;
        for (const auto& line : lines) total += line.size();
        out << "{\"lines\": " << JsonInteger(static_cast<std::int64_t>(lines.size()))
            << ", \"points\": " << JsonInteger(static_cast<std::int64_t>(total)) << "}\n";
    } else {
        // The form follows the option used, not the number of seeds: a file with one seed still
        // prints the numbered form, so a script reading --seeds output meets one layout.
        WriteLines(out, lines, r.format, r.seedFile.has_value());
    }
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& TraceCommand() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program ends; the option and positional arrays handed to it live as long.
    static const CliCommand command{
        "trace",
        "FIELD.am --kind stream|path|streak (--seed X,Y | --seeds FILE) --steps N --step-len H\n"
        "        [--frame F] [--backward] [--format text|csv|json | --summary] [--threads N]\n"
        "      or FIELD.am --kind stream --even-spacing D [--frame F] [--format text|csv|json | --summary]",
        "stream, path or streak lines from one seed or a file of seeds, or evenly spaced stream lines",
        "Traces from the whole frame F (default 0) and prints each line's points in domain coordinates.\n"
        "A stream line follows frame F alone, a path line moves through the frames with its particle, and\n"
        "a streak line releases a particle at the seed every step: its points are the seed, then the\n"
        "particles from youngest to oldest. Stream and path lines end where they leave the domain, where\n"
        "the flow stops, or when the frames run out.\n"
        "  --kind K          stream, path or streak (in any case)\n"
        "  --seed X,Y        one seed in the domain (edges included, within float rounding)\n"
        "  --seeds FILE      one \"x y\" seed a line; blank lines and lines starting with # are skipped\n"
        "                    (a regular file: a pipe such as <(...) is refused)\n"
        "  --steps N         stream and path lines: at most N points, N 1 ... 1000000; streak lines:\n"
        "                    N steps, N 1 ... 10000\n"
        "  --step-len H      the step length in grid cells, above 0\n"
        "  --frame F         the frame the lines start from, 0 ... nt - 1 (default 0)\n"
        "  --backward        trace stream and path lines against the flow (the list still runs with it)\n"
        "  --format FORMAT   text: \"x y\" a point, an empty line between lines (default);\n"
        "                    csv: header x,y, or line,x,y with --seeds (line counts from 0);\n"
        "                    json: {\"points\": [[x, y], ...]}, or {\"lines\": [[[x, y], ...], ...]} with "
        "--seeds\n"
        "  --summary         print only {\"lines\": L, \"points\": P}, the number of lines and of points\n"
        "  --threads N       trace on N threads (default: all cores); the output does not depend on N\n"
        "  --even-spacing D  instead of seeds: stream lines about D apart (domain units, above 0) over the\n"
        "                    whole domain, none closer than D/2 to another; each line is listed from its\n"
        "                    upstream end, as a stream line seeded there draws it with as many steps as it\n"
        "                    has points and the fill's step length (--summary adds it as \"stepLen\").\n"
        "                    Output as with --seeds. A D so small that the fill would need more than\n"
        "                    1048576 cells of D/2, 100000 lines or 10000000 points is refused; a line\n"
        "                    takes at most 100000 points. Not with --seed(s), --steps, --step-len,\n"
        "                    --backward or --threads\n",
        kOptions,
        kPositionals,
        RunTrace,
    };
    return command;
}
