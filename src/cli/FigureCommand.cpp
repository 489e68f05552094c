// figure: the finished figure of a field and its illustration in one file: the field image of the
// display mode, the objects over it, axes and a colour legend, as SVG, PDF or PNG. The view is set up
// as render sets it up, and the frame is reached from the illustration's saved frame as render
// reaches it, so the figure's field is render's picture.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "Figure.h"
#include "GlContext.h"
#include "HeadlessSession.h"
#include "Json.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "RenderSupport.h"
#include "SvgScale.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am", "ILLUSTRATION.svg"};
// The flag beside a name tells whether the option takes a value. The false ones are plain switches
// such as no-axes, which ParseRequest tests with Has alone.
constexpr OptionSpec kOptions[] = {
    {"output", true},     {"frame", true},     {"size", true},      {"width-mm", true},  {"height-mm", true},
    {"dpi", true},        {"mode", true},      {"color-angle", true}, {"iso", true},   {"lic-size", true},
    {"lic-kernel", true}, {"lic-seed", true},  {"no-axes", false},  {"no-legend", false},
    {"ftle-duration", true}, {"ftle-backward", false},
};
constexpr ShortOption kShortOptions[] = {{"-o", "output"}};

struct FigureCommandRequest {
    std::string output;
    SFigureRequest figure;
    // Empty means that no frame was asked for, which differs from asking for frame 0: the field
    // then stays at its current frame.
    std::optional<int> frame;
    ViewOptions view;
};

// A length or resolution: a finite number above 0.
double ParsePositive(std::string_view token, std::string_view what) {
    const float value = ParseFloat(token, what);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // infinity passes the comparison and needs the second test.
    if (!(value > 0.0f) || !std::isfinite(value))
        throw Refused(std::string(what) + " must be a number above 0, got " + Quoted(token));
    return static_cast<double>(value);
}

// Works from the arguments alone and touches no field, so the mistakes it finds are reported
// before anything is loaded. The size comes from millimetres and resolution, from --size, or from
// the defaults of SFigureRequest when neither is given.
FigureCommandRequest ParseRequest(const CArguments& args) {
    FigureCommandRequest r;
    const std::optional<std::string> output = args.Value("output");
    if (!output) throw Refused("figure needs -o FIG.svg, FIG.pdf or FIG.png");
    r.output = *output;
    // Only whether the extension is a known one matters at this point, so the format itself is not
    // asked for.
    if (!FigureFormatOf(r.output, nullptr))
        throw Refused("-o must name a .svg, .pdf or .png file, got " + Quoted(r.output));
    if (const auto v = args.Value("frame")) r.frame = ParseInt(*v, "--frame");
    // Any one of the three options selects the millimetre form. An incomplete set is thus refused
    // below instead of being dropped in favour of the default size.
    const bool mm = args.Has("width-mm") || args.Has("height-mm") || args.Has("dpi");
    if (mm) {
        if (args.Has("size")) throw Refused("give either --size or --width-mm, --height-mm and --dpi, not both");
        if (!args.Has("width-mm") || !args.Has("height-mm") || !args.Has("dpi"))
            throw Refused("a size in millimetres needs all of --width-mm, --height-mm and --dpi");
        r.figure.widthMm = ParsePositive(*args.Value("width-mm"), "--width-mm");
        r.figure.heightMm = ParsePositive(*args.Value("height-mm"), "--height-mm");
        r.figure.dpi = ParsePositive(*args.Value("dpi"), "--dpi");
        // An inch has 25.4 mm: a width of 180 mm at 300 dpi is 2125.98, rounded to 2126 pixels.
        // The millimetres and the resolution stay in the request next to the pixel counts.
        const double w = std::round(r.figure.widthMm / 25.4 * r.figure.dpi);
        const double h = std::round(r.figure.heightMm / 25.4 * r.figure.dpi);
        // The range is tested while the numbers are still doubles, because converting one too
        // large for an int is undefined. A tiny size can round to 0 pixels and is refused here as
        // well.
        if (!(w >= 1 && w <= kMaxFigureSide && h >= 1 && h <= kMaxFigureSide)) {
            throw Refused("--width-mm, --height-mm and --dpi give " + std::to_string(std::llround(w)) + " x " +
                          std::to_string(std::llround(h)) + " pixels; a figure has 1 ... " +
                          std::to_string(kMaxFigureSide) + " a side");
        }
        r.figure.widthPx = static_cast<int>(w);
        r.figure.heightPx = static_cast<int>(h);
    } else if (const auto v = args.Value("size")) {
        const PixelSize size = ParseSize(*v, "--size", 1, kMaxFigureSide);
        r.figure.widthPx = size.width;
        r.figure.heightPx = size.height;
    }
    // The switches are negative and the request's fields positive, so leaving both out draws axes
    // and legend.
    r.figure.axes = !args.Has("no-axes");
    r.figure.legend = !args.Has("no-legend");
    r.view = ParseViewOptions(args);
    // A LIC size given is kept; otherwise the texture has as many texels as the field image pixels.
    r.figure.licAtFieldSize = !r.view.licSize.has_value();
    return r;
}

// The order matters: parse, open, prepare the view at its final size, import, settle the frame,
// then walk to it and write. The JSON line comes last, so a script that reads it knows the steps
// before it did not throw.
int RunFigure(const CArguments& args, std::ostream& out, std::ostream& progress) {
    // Parsed first, so that a wrong option does not cost the loading of a large field.
    const FigureCommandRequest r = ParseRequest(args);

    CKelvaneDoc doc;
    std::string error;
    OpenFieldDocument(args, args.Positional(0), doc);
    const CAmiraVectorField2D& field = *doc.GetField();

    SavedIllustration saved = ReadSavedIllustration(args, doc);

    // The view is the window render imitates, of the figure's size: lines keep the thickness they
    // have in render's picture. The figure draws its field image into a framebuffer of its own, so
    // the context's own stays small.
    CHeadlessSession h(doc);
    CKelvaneView& view = StartHeadlessView(h, 64, 64, 0, progress);
    // Both the axes setting and the size are in place before the viewport is read, so the test
    // below judges the view as the figure will use it. ParseRequest accepts sizes down to 1 x 1,
    // which is why a viewport without area has to be expected.
    if (!r.figure.axes) view.SetShowAxes(false);
    view.Resize(r.figure.widthPx, r.figure.heightPx);
    if (view.GetViewport().width <= 0 || view.GetViewport().height <= 0)
        throw Refused("the figure's size leaves no room for the field's image");
    ApplyViewOptions(view, r.view);
    if (saved.path) ImportIllustration(saved, doc, view, &progress);
    // Taken after the import, so the walk below starts at the frame the field stands at now and
    // not at one noted earlier.
    saved.frame = field.GetCurrentFrame();

    int frame = static_cast<int>(field.GetCurrentFrame());
    if (r.frame) {
        // With 200 frames, 199 is accepted and 200 refused. The sign is tested first, so the cast
        // to unsigned never sees a negative number. This check needs the opened field and so
        // cannot be made in ParseRequest.
        if (*r.frame < 0 || static_cast<unsigned>(*r.frame) >= field.GetFrameCount()) {
            throw Refused("--frame " + std::to_string(*r.frame) + " lies outside the field's frames 0 ... " +
                          std::to_string(field.GetFrameCount() - 1));
        }
        frame = *r.frame;
    }
    WarnFtleDuration(view, field, {frame}, progress);
    // Filled in by WriteFigure inside the callback and printed at the end, so the reported size is
    // the one the writer gives.
    SFigureSize size;
    // The list holds a single frame, so the callback has no use for its number. The damage check
    // stands directly before the write: the walk may have read field data, and a figure must not
    // be started from a damaged file. A failed write ends the command with the failure exit code.
    WalkFromSaved(saved, {frame}, doc, view, [&](int) {
        RequireUndamaged(field, args.Positional(0));
        if (!WriteFigure(view, r.figure, r.output, &size, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
    });

    // Drawing can read the field too, so the check is repeated after it. If the file changed in
    // that time, the command fails without printing its JSON line, although the output may have
    // been written by then.
    RequireUndamaged(field, args.Positional(0));
    out << "{\"written\": " << JsonString(r.output) << ", \"width\": " << size.widthPx
        << ", \"height\": " << size.heightPx << "}\n";
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& FigureCommand() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The tables it is given are constants at namespace scope and last as long.
    static const CliCommand command{
        "figure",
        "FIELD.am [ILLUSTRATION.svg] -o FIG.svg|FIG.pdf|FIG.png [--frame N]\n"
        "        [--size WxH | --width-mm W --height-mm H --dpi D] [--no-axes] [--no-legend]\n"
        "        [--mode NAME|INDEX] [--color-angle DEG] [--iso V] [--lic-size WxH] [--lic-kernel L]\n"
        "        [--lic-seed S] [--ftle-duration T] [--ftle-backward]",
        "writes the whole figure (field image, objects, axes, colour legend) as SVG, PDF or PNG",
        "Opens the field, imports the illustration when one is given, and writes one file holding the\n"
        "field image of the display mode, the illustration's objects over it as vectors, axes with\n"
        "ticks at round numbers and a legend of what the colours stand for (a colour bar with its range\n"
        "for magnitude, vorticity, the derivatives and FTLE, a colour wheel for direction colouring, the\n"
        "iso value for iso contours; none for LIC). The format follows the extension of -o: SVG embeds\n"
        "the image as PNG and keeps the illustration format, so Kelvane opens the figure as the\n"
        "illustration again; PDF is the same figure with vector lines and text; PNG is it rasterised.\n"
        "Frames are reached as render reaches them, and without axes and legend the figure is exactly\n"
        "render's picture for the same --size and options with --no-axes. Prints {\"written\": FILE,\n"
        "\"width\": W, \"height\": H}: the figure's size in pixels.\n"
        "  -o, --output FILE     the figure to write: .svg, .pdf or .png\n"
        "  --frame N             the frame to draw (default: the illustration's, else 0)\n"
        "  --size WxH            the whole figure in pixels, 1 ... 8192 a side (default 1200x800)\n"
        "  --width-mm W, --height-mm H, --dpi D\n"
        "                        the figure in millimetres at D pixels an inch (all three together); the\n"
        "                        SVG and PDF carry the size in millimetres\n"
        "  --no-axes             leave out the axes and the frame around the field\n"
        "  --no-legend           leave out the colour legend\n"
        "  --mode NAME|INDEX     the display mode, as render takes it (default 1)\n"
        "  --color-angle DEG     hue offset of the colour maps, 0 ... 360 (default 0)\n"
        "  --iso V               the vorticity value of the iso contours (default 0)\n"
        "  --lic-size WxH        size of the LIC noise texture (default: as many texels as the field\n"
        "                        image has pixels)\n"
        "  --lic-kernel L        LIC kernel half size in integration steps (default 1000)\n"
        "  --lic-seed S          seed of the LIC noise (default 42)\n"
        "  --ftle-duration T     FTLE integration time in frames (default 10); where fewer remain, the\n"
        "                        frames that remain, with a warning on stderr\n"
        "  --ftle-backward       FTLE backward in time instead of forward\n",
        kOptions,
        kPositionals,
        nullptr,
        1,
        kShortOptions,
        RunFigure,
    };
    return command;
}
