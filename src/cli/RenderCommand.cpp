// render: what the view shows of a field and its illustration, drawn in a headless context and
// written as PNG, one frame or a series. The illustration's own frame is drawn as saved; every other
// frame is reached from it through the interactive view's frame-change pass, one frame at a time, so
// the illustration is recomputed and its vortices followed as in the desktop view, and a frame
// comes out the same in any range. The illustration as it then stands may be saved as SVG beside
// each image.

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "CliCommand.h"
#include "CliError.h"
#include "DisplayModes.h"
#include "FieldInput.h"
#include "GlContext.h"
#include "HeadlessSession.h"
#include "Json.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "Lic.h"
#include "PngWriteQueue.h"
#include "VideoWriter.h"
#include "RenderGeometry.h"
#include "RenderSupport.h"
#include "Screenshot.h"
#include "SvgImport.h"
#include "SvgScale.h"
#include "SvgWriter.h"
#include "ValueLimits.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am", "ILLUSTRATION.svg"};
constexpr OptionSpec kOptions[] = {
    {"output", true},     {"frame", true},       {"frames", true},   {"size", true},
    {"mode", true},       {"color-angle", true}, {"iso", true},      {"lic-size", true},
    {"lic-kernel", true}, {"lic-seed", true},    {"no-axes", false}, {"save-svg", true},
    {"fps", true},        {"crf", true},
    {"ftle-duration", true}, {"ftle-backward", false},
};
constexpr ShortOption kShortOptions[] = {{"-o", "output"}};

// Framebuffers beyond this would be refused by the driver or take gigabytes with their samples.
constexpr int kMaxClientSide = 8192;

// The client area of a freshly opened window of the desktop application.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

// The file name of each frame of a series: the one "%d" of OUT, or "%0Nd" for a number zero-padded to
// N digits (N 1 ... 9), replaced by the frame number. The name is never handed to printf, so these are
// the only directives and any other "%" is refused rather than guessed at. `option` and `example`
// name the option the pattern came with.
class COutputPattern {
public:
    COutputPattern(const std::string& text, std::string_view option, std::string_view example) {
        const std::size_t at = text.find('%');
        if (at == std::string::npos) {
            throw Refused("--frames needs " + std::string(option) +
                          " with a %d where the frame number goes (e.g. " + std::string(example) + "), got " +
                          Quoted(text));
        }
        std::size_t end = at + 1;
        if (end + 1 < text.size() && text[end] == '0' && text[end + 1] >= '1' && text[end + 1] <= '9') {
            width_ = text[end + 1] - '0';
            end += 2;
        }
        if (end >= text.size() || text[end] != 'd' || text.find('%', end) != std::string::npos) {
            throw Refused(std::string(option) + " " + Quoted(text) +
                          " may hold one %d or %0Nd (the frame number, N digits at least) and no other % "
                          "directive");
        }
        before_ = text.substr(0, at);
        after_ = text.substr(end + 1);
    }
    std::string For(int frame) const {
        std::string number = std::to_string(frame);
        if (number.size() < static_cast<std::size_t>(width_)) number.insert(0, static_cast<std::size_t>(width_) - number.size(), '0');
        return before_ + number + after_;
    }

private:
    std::string before_;
    std::string after_;
    int width_ = 0;
};

void RequirePng(const std::string& path) {
    if (!IsPngPath(path)) throw Refused("-o must name a .png file, got " + Quoted(path));
}

void RequireSvg(const std::string& path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.' ||
        !EqualsIgnoringCase(std::string_view(path).substr(dot), ".svg"))
        throw Refused("--save-svg must name a .svg file, got " + Quoted(path));
}

// Everything the command line asks for, checked before any file is read.
struct RenderRequest {
    PixelSize client{kDefaultWidth, kDefaultHeight};
    std::string output;
    std::optional<COutputPattern> pattern;
    // Where the illustration is saved after each frame; a pattern like `pattern` with --frames.
    std::optional<std::string> svgOutput;
    std::optional<COutputPattern> svgPattern;
    std::optional<int> frame;
    std::optional<FrameRange> frames;
    ViewOptions view;
    bool axes = true;
    // A video (-o OUT.mp4 or OUT.webm) instead of images: its frame rate and rate factor.
    bool video = false;
    SVideoOptions videoOptions;
};

RenderRequest ParseRequest(const CArguments& args) {
    RenderRequest r;
    const std::optional<std::string> output = args.Value("output");
    if (!output) throw Refused("render needs -o OUT.png");
    r.output = *output;
    if (args.Has("frame") && args.Has("frames")) throw Refused("give either --frame or --frames, not both");
    if (const auto v = args.Value("frame")) r.frame = ParseInt(*v, "--frame");
    if (const auto v = args.Value("frames")) r.frames = ParseFrameRange(*v, "--frames");
    EVideoContainer container = EVideoContainer::Mp4;
    r.video = VideoContainerOf(r.output, &container);
    if (r.video) {
        if (!r.frames) throw Refused("a video needs --frames A:B");
        if (r.output.find('%') != std::string::npos)
            throw Refused("a video is one file: -o " + Quoted(r.output) + " holds a %; name it without a frame number");
        if (VideoEncoderFor(r.output).empty())
            throw CCliError(CLI_EXIT_FAILURE, "this machine's FFmpeg has no encoder for " + Quoted(r.output));
        if (const auto fps = args.Value("fps")) r.videoOptions.fps = ParseIntInRange(*fps, "--fps", 1, kMaxVideoFps);
        if (const auto crf = args.Value("crf"))
            r.videoOptions.crf = ParseIntInRange(*crf, "--crf", 0,
                                                 container == EVideoContainer::WebM ? kMaxVp9Crf : kMaxH264Crf);
    } else {
        if (args.Has("fps") || args.Has("crf"))
            throw Refused("--fps and --crf are for a video: -o OUT.mp4 or OUT.webm");
        if (r.frames) {
            r.pattern.emplace(r.output, "-o", "shot_%d.png");
            RequirePng(r.pattern->For(r.frames->first));
        } else {
            RequirePng(r.output);
        }
    }
    if (const auto v = args.Value("save-svg")) {
        r.svgOutput = *v;
        if (r.frames) {
            r.svgPattern.emplace(*v, "--save-svg", "shot_%d.svg");
            RequireSvg(r.svgPattern->For(r.frames->first));
        } else {
            RequireSvg(*v);
        }
    }
    if (const auto v = args.Value("size")) r.client = ParseSize(*v, "--size", 1, kMaxClientSide);
    r.view = ParseViewOptions(args);
    r.axes = !args.Has("no-axes");
    return r;
}

std::string FrameSpan(unsigned count) { return "the field's frames 0 ... " + std::to_string(count - 1); }

// The frames to draw, in order, all inside the field; none means the current one.
std::vector<int> RequestedFrames(const RenderRequest& r, const CAmiraVectorField2D& field) {
    const unsigned count = field.GetFrameCount();
    const auto inside = [&](int f) { return f >= 0 && static_cast<unsigned>(f) < count; };
    if (r.frames) {
        if (!inside(r.frames->first) || !inside(r.frames->last)) {
            throw Refused("--frames " + std::to_string(r.frames->first) + ":" +
                          std::to_string(r.frames->last) + " lies outside " + FrameSpan(count));
        }
        std::vector<int> frames;
        for (int f = r.frames->first; f <= r.frames->last; ++f) frames.push_back(f);
        return frames;
    }
    if (r.frame) {
        if (!inside(*r.frame))
            throw Refused("--frame " + std::to_string(*r.frame) + " lies outside " + FrameSpan(count));
        return {*r.frame};
    }
    return {static_cast<int>(field.GetCurrentFrame())};
}

// The view as a window of the client size would set itself up for a field just opened, then the
// settings asked for. It works without a main frame: every call to one is skipped when there is none.
void SetUpView(CHeadlessSession& h, const RenderRequest& r, std::ostream& progress) {
    // Taken as a field just opened (the illustration is not read yet, so its frame-change pass has
    // nothing to do).
    CKelvaneView& view = StartHeadlessView(h, r.client.width, r.client.height, CGlContext::kMostSamples, progress);
    if (!r.axes) view.SetShowAxes(false);
    ApplyViewOptions(view, r.view);
}

// As the window's Save Screenshot does, with the field checked between drawing and handing over,
// so that a picture drawn from a file changed on disk is never written. The picture goes to
// `writer`, which compresses and writes it on other threads while the next frame is drawn; false
// when it is refused because an earlier file failed.
bool SaveImage(CKelvaneView& view, const CAmiraVectorField2D& field, const std::string& fieldPath,
               const std::string& path, CPngWriteQueue& writer) {
    std::vector<unsigned char> pixels = writer.SpareBuffer();
    int width = 0, height = 0;
    std::string error;
    if (!CaptureScreenshot(view, pixels, width, height, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
    RequireUndamaged(field, fieldPath);
    return writer.Add(path, std::move(pixels), width, height, EPngChannels::Rgb);
}

// The frames drawn as the image series draws them, each captured as its PNG would be, into one
// video. Any failure (or a field changed on disk) cancels it: no partial file is left.
int WriteVideo(const RenderRequest& r, const CArguments& args, const SavedIllustration& saved,
               const std::vector<int>& frames, CKelvaneDoc& doc, CHeadlessSession& h, std::ostream& out,
               std::ostream& progress) {
    const CAmiraVectorField2D& field = *doc.GetField();
    CVideoWriter video;
    std::vector<unsigned char> pixels;
    std::size_t done = 0;
    try {
        WalkFromSaved(saved, frames, doc, h.View(), [&](int f) {
            int width = 0, height = 0;
            std::string error;
            if (!CaptureScreenshot(h.View(), pixels, width, height, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
            RequireUndamaged(field, args.Positional(0));
            if (!video.IsOpen() && !video.Open(r.output, width, height, r.videoOptions, &error))
                throw CCliError(CLI_EXIT_FAILURE, error);
            if (!video.AddFrame(pixels.data(), EFramePixels::Bgra, width, height,
                                static_cast<std::size_t>(width) * 4, false, &error))
                throw CCliError(CLI_EXIT_FAILURE, error);
            if (r.svgOutput) {
                RequireUndamaged(field, args.Positional(0));
                if (!SaveSvg(doc, r.svgPattern->For(f), saved.scale, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
            }
            ++done;
            progress << "frame " << f << " (" << done << " of " << frames.size() << ")\r" << std::flush;
        });
    } catch (...) {
        video.Cancel();
        progress << '\n' << std::flush;
        throw;
    }
    progress << '\n' << std::flush;
    std::string error;
    RequireUndamaged(field, args.Positional(0));
    if (!video.Finish(&error)) throw CCliError(CLI_EXIT_FAILURE, error);
    out << "{\"written\": [" << JsonString(r.output) << "], \"width\": " << h.View().GetViewport().width
        << ", \"height\": " << h.View().GetViewport().height << ", \"frames\": " << done << "}\n";
    return CLI_EXIT_OK;
}

int RunRender(const CArguments& args, std::ostream& out, std::ostream& progress) {
    const RenderRequest r = ParseRequest(args);

    CKelvaneDoc doc;
    std::string error;
    OpenFieldDocument(args, args.Positional(0), doc);
    const CAmiraVectorField2D& field = *doc.GetField();
    const ViewportPx fit =
        FitViewportRect({r.client.width, r.client.height, field.GetBoundingBox(), 1.0f, r.axes});
    if (fit.width <= 0 || fit.height <= 0) {
        throw Refused("--size " + std::to_string(r.client.width) + "x" + std::to_string(r.client.height) +
                      " leaves no room for the field's image");
    }

    SavedIllustration saved = ReadSavedIllustration(args, doc);

    CHeadlessSession h(doc);
    SetUpView(h, r, progress);
    if (saved.path) ImportIllustration(saved, doc, h.View(), &progress);
    saved.frame = field.GetCurrentFrame();
    const std::vector<int> frames = RequestedFrames(r, field);
    WarnFtleDuration(h.View(), field, frames, progress);

    // Each frame's files; the list is printed in frame order whichever way the walk reached them.
    std::vector<std::pair<int, std::vector<std::string>>> written;
    const bool series = r.pattern.has_value();
    // The images are compressed and written on other threads, in the order they are drawn.
    CPngWriteQueue writer;
    std::vector<int> handedIn;
    std::size_t told = 0;
    // A series tells each frame on `progress` once its file has been written (or has failed).
    const auto tell = [&] {
        if (!series) return;
        for (const std::size_t tried = writer.TriedCount(); told < tried; ++told)
            progress << "frame " << handedIn[told] << " (" << told + 1 << " of " << frames.size() << ")\r"
                     << std::flush;
    };
    if (r.video) return WriteVideo(r, args, saved, frames, doc, h, out, progress);
    std::exception_ptr stopped;
    try {
        WalkFromSaved(saved, frames, doc, h.View(), [&](int f) {
            tell();
            const std::string path = series ? r.pattern->For(f) : r.output;
            if (!SaveImage(h.View(), field, args.Positional(0), path, writer)) {
                // An earlier file failed; its reason is the one given (below).
                throw CCliError(CLI_EXIT_FAILURE, "an earlier image could not be written");
            }
            handedIn.push_back(f);
            written.push_back({f, {path}});
            if (r.svgOutput) {
                const std::string svgPath = series ? r.svgPattern->For(f) : *r.svgOutput;
                RequireUndamaged(field, args.Positional(0));
                if (!SaveSvg(doc, svgPath, saved.scale, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
                written.back().second.push_back(svgPath);
            }
        });
    } catch (...) {
        stopped = std::current_exception();
    }
    // The images handed in are written also when the walk stopped, as the files of the frames drawn
    // before a failure always were. A file that failed is the reason given: its frame was drawn
    // before whatever else stopped the walk.
    writer.Finish();
    tell();
    if (const std::optional<CPngWriteQueue::SFailure> failure = writer.Failure())
        stopped = std::make_exception_ptr(CCliError(CLI_EXIT_FAILURE, failure->error));
    // The reason, if any, then starts a line of its own.
    if (series) progress << '\n' << std::flush;
    if (stopped) std::rethrow_exception(stopped);
    std::stable_sort(written.begin(), written.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    RequireUndamaged(field, args.Positional(0));
    out << "{\"written\": [";
    bool firstFile = true;
    for (const auto& frame : written) {
        for (const std::string& file : frame.second) {
            out << (firstFile ? "" : ", ") << JsonString(file);
            firstFile = false;
        }
    }
    out << "], \"width\": " << h.View().GetViewport().width
        << ", \"height\": " << h.View().GetViewport().height << "}\n";
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& RenderCommand() {
    static const CliCommand command{
        "render",
        "FIELD.am [ILLUSTRATION.svg] -o OUT.png [--frame N | --frames A:B]\n"
        "        [--save-svg OUT.svg] [--size WxH] [--mode NAME|INDEX] [--color-angle DEG] [--iso V]\n"
        "        [--lic-size WxH] [--lic-kernel L] [--lic-seed S] [--ftle-duration T] [--ftle-backward]\n"
        "        [--no-axes]\n"
        "        | -o OUT.mp4|OUT.webm --frames A:B [--fps N] [--crf Q] (and the options above)",
        "draws the field and an illustration as the view shows them and writes PNG images or a video",
        "Opens the field, imports the illustration when one is given (restoring its saved frame), and\n"
        "draws what the desktop view shows in a client area of W x H pixels, without a window or an X\n"
        "server. The image written is the field's viewport alone, without the axis strips, as a\n"
        "screenshot is. At the illustration's own frame the objects are drawn as saved. Any other frame\n"
        "is reached from the saved one a frame at a time, forwards or backwards, each step a frame\n"
        "change of the desktop view: stream, path, streak and time lines are recomputed and vortices\n"
        "followed (a vortex whose core is lost is removed). So frame K comes out the same whatever\n"
        "range it is drawn in, and a long series may be split into parts. Without an illustration,\n"
        "frame 0 counts as the saved one. Prints {\"written\": [FILE, ...], \"width\": VW, \"height\":\n"
        "VH}: the files in frame order (each image, then its SVG) and the viewport's size in pixels.\n"
        "  -o, --output OUT.png  the image to write; with --frames it holds one %d, which is replaced by\n"
        "                        the frame number (e.g. shot_%d.png), or %0Nd for one padded with zeros\n"
        "                        to N digits, N 1 ... 9 (shot_%04d.png); no other % directive is allowed\n"
        "  --frame N             the frame to draw (default: the illustration's, else 0)\n"
        "  --frames A:B          one image for each frame A ... B, with a progress line on stderr\n"
        "  -o OUT.mp4|OUT.webm   with --frames: one video of the frames A ... B instead of images, the\n"
        "                        very pictures the images would hold: H.264 in MP4 (MPEG-4 Part 2 where\n"
        "                        FFmpeg has no H.264 encoder) or VP9 in WebM, 4:2:0, an odd width or\n"
        "                        height padded to even; written whole or not at all\n"
        "  --fps N               the video's frames per second, 1 ... 1000 (default 25)\n"
        "  --crf Q               the encoder's constant rate factor, lower is better: H.264 0 ... 51\n"
        "                        (default 20), VP9 0 ... 63 (default 32)\n"
        "  --save-svg OUT.svg    also saves the illustration as it stands at each frame drawn, with the\n"
        "                        scale it was saved with (at its own frame: the same file again); with\n"
        "                        --frames it holds one %d or %0Nd for the frame number, as -o does\n"
        "  --size WxH            the client area in pixels (default 1024x768)\n"
        "  --mode NAME|INDEX     the display mode, by name in any case or by index (default 1):\n"
        "                        0 None, 1 Vector color coding, 2 Vector magnitude, 3 Vorticity,\n"
        "                        4 Derivatives in X, 5 Derivatives in Y, 6 Iso contours, 7 LIC,\n"
        "                        8 FTLE\n"
        "  --color-angle DEG     hue offset of the colour maps, 0 ... 360 (default 0)\n"
        "  --iso V               the vorticity value of the iso contours (default 0)\n"
        "  --lic-size WxH        size of the LIC noise texture (default: the field's nx x ny)\n"
        "  --lic-kernel L        LIC kernel half size in integration steps (default 1000)\n"
        "  --lic-seed S          seed of the LIC noise (default 42)\n"
        "  --ftle-duration T     FTLE integration time in frames (default 10); where fewer remain, the\n"
        "                        frames that remain, with a warning on stderr\n"
        "  --ftle-backward       FTLE backward in time instead of forward\n"
        "  --no-axes             leave out the axis strips, so the field takes their room\n",
        kOptions,
        kPositionals,
        nullptr,
        1,
        kShortOptions,
        RunRender,
    };
    return command;
}
