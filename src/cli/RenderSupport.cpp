/*
 * Turns option texts into view settings, starts the headless view they are applied to, and carries
 * an illustration from its file into the document. Parsing needs no view, so a bad option can be
 * refused before a field is opened. The illustration is read once into a SavedIllustration, whose
 * text can then be imported again whenever the saved state is needed. User mistakes are thrown as
 * Refused, failures to start drawing as CCliError.
 */
#include "RenderSupport.h"

#include <charconv>
#include <ostream>
#include <system_error>

#include "CliError.h"
#include "DisplayModes.h"
#include "FieldInput.h"
#include "Lic.h"
#include "SvgImport.h"
#include "SvgScale.h"

namespace {

// True only when the number uses up the whole token: "12a" stops at the "a" and fails, as does a
// leading '+'. `*value` may be changed even then ("12a" leaves 12), so callers must test the
// result first.
bool ToInt(std::string_view token, int* value) {
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

PixelSize ParseSize(std::string_view token, std::string_view what, int lo, int hi) {
    const std::size_t x = token.find('x');
    PixelSize size{0, 0};
    // The test for npos must come first, as the substr calls rely on a real position. The split is
    // at the first lowercase 'x': "1024x768" gives 1024 and 768, while "10x20x30" fails because
    // "20x30" is not a number. Both sides share the range lo ... hi, ends included.
    const bool ok = x != std::string_view::npos && ToInt(token.substr(0, x), &size.width) &&
                    ToInt(token.substr(x + 1), &size.height) && size.width >= lo && size.width <= hi &&
                    size.height >= lo && size.height <= hi;
    if (!ok) {
        throw Refused(std::string(what) + " expects WxH, two whole numbers " + std::to_string(lo) + " ... " +
                      std::to_string(hi) + " (e.g. 1024x768), got " + Quoted(token));
    }
    return size;
}

// Names are tried before numbers, and a name's place in DisplayModeNames() is its index, so
// reordering that list changes what a number selects.
int ParseMode(std::string_view token) {
    const std::vector<std::string>& names = DisplayModeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualsIgnoringCase(names[i], token)) return static_cast<int>(i);
    }
    int index = -1;
    // ToInt accepts "-1", so the lower bound is needed as well as the upper.
    if (ToInt(token, &index) && index >= 0 && index < static_cast<int>(names.size())) return index;
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "" : ", ") + Quoted(n);
    throw Refused("unknown display mode " + Quoted(token) + " (one of " + known + ", or 0 ... " +
                  std::to_string(names.size() - 1) + ")");
}

// An option not given stays unset rather than taking a default here, which lets ApplyViewOptions
// leave the view's own value alone.
ViewOptions ParseViewOptions(const CArguments& args) {
    ViewOptions o;
    if (const auto v = args.Value("mode")) o.mode = ParseMode(*v);
    if (const auto v = args.Value("color-angle")) o.colorAngle = ParseIntInRange(*v, "--color-angle", 0, 360);
    if (const auto v = args.Value("iso")) o.iso = ParseFloat(*v, "--iso");
    if (const auto v = args.Value("lic-size")) o.licSize = ParseSize(*v, "--lic-size", 2, kMaxLicSide);
    if (const auto v = args.Value("lic-kernel"))
        o.licKernel = ParseIntInRange(*v, "--lic-kernel", 1, kMaxLicKernelHalfSize);
    if (const auto v = args.Value("lic-seed")) o.licSeed = ParseInt(*v, "--lic-seed");
    if (const auto v = args.Value("ftle-duration"))
        o.ftleDuration = ParseIntInRange(*v, "--ftle-duration", 1, CKelvaneRenderView::kFtleMaxDuration);
    o.ftleBackward = args.Has("ftle-backward");
    return o;
}

void ApplyViewOptions(CKelvaneView& view, const ViewOptions& o) {
    if (o.mode) view.SetDisplayMode(*o.mode);
    if (o.colorAngle) view.SetColorAngle(*o.colorAngle);
    if (o.iso) view.SetIsoValue(*o.iso);
    if (o.licSize) {
        view.SetLicNoiseWidth(o.licSize->width);
        view.SetLicNoiseHeight(o.licSize->height);
    }
    if (o.licKernel) view.SetLicKernelHalfSize(*o.licKernel);
    if (o.licSeed) view.SetLicSeed(*o.licSeed);
    if (o.ftleDuration) view.SetFtleDuration(*o.ftleDuration);
    // A false flag means only that the option was not given, so it never switches a view back to
    // forward.
    if (o.ftleBackward) view.SetFtleBackward(true);
}

// Looks at the mode and FTLE state the view has now, so it must run after ApplyViewOptions.
// However many frames are affected, one line is printed: with notes for three frames, the first is
// quoted and followed by "(and so at 2 more frames drawn)".
void WarnFtleDuration(const CKelvaneView& view, const CAmiraVectorField2D& field, const std::vector<int>& frames,
                      std::ostream& progress) {
    if (view.GetDisplayMode() != DM_FTLE) return;
    std::string first;
    std::size_t more = 0;
    for (int f : frames) {
        const std::string note = FtleDurationNote(view.GetFtleState(), field, static_cast<unsigned>(f));
        if (note.empty()) continue;
        if (first.empty())
            first = note;
        else
            ++more;
    }
    if (first.empty()) return;
    progress << "kelvane-cli: warning: " << first;
    if (more > 0) progress << " (and so at " << more << (more == 1 ? " more frame" : " more frames") << " drawn)";
    progress << ".\n";
}

// Either failure to start throws, so a caller that gets the view back can draw with it. Missing
// shaders are no failure: drawing goes on and a note is written.
CKelvaneView& StartHeadlessView(CHeadlessSession& h, int width, int height, int samples, std::ostream& progress) {
    std::string error;
    switch (h.Start(width, height, samples, &error)) {
        case EHeadlessStart::STARTED:
            break;
        case EHeadlessStart::NO_CONTEXT:
            throw CCliError(CLI_EXIT_FAILURE, "no OpenGL context: " + error);
        case EHeadlessStart::NO_VIEW:
            throw CCliError(CLI_EXIT_FAILURE, error);
    }
    CKelvaneView& view = h.View();
    if (!view.ShadersActive())
        progress << "kelvane-cli: note: drawing without shaders: " << view.ShaderError() << '\n';
    return view;
}

SavedIllustration ReadSavedIllustration(const CArguments& args, const CKelvaneDoc& doc) {
    SavedIllustration saved;
    if (args.Positionals().size() > 1) {
        saved.path = args.Positional(1);
        saved.text = ReadInputFile(*saved.path);
    }
    // Runs without an illustration too, with empty text, so `scale` is set either way. `frame` is
    // left to the caller, who knows it only after the import.
    saved.scale = InferSvgScale(saved.text, doc);
    return saved;
}

// `saved.path` must be set, since messages are built from it. A null `progress` drops the
// warnings.
void ImportIllustration(const SavedIllustration& saved, CKelvaneDoc& doc, CKelvaneView& view,
                        std::ostream* progress) {
    std::string error;
    std::vector<std::string> warnings;
    if (!ImportSvgText(saved.text, doc, saved.scale, &error, &warnings))
        throw Refused(*saved.path + ": " + (error.empty() ? "not an illustration" : error));
    if (progress != nullptr) PrintImportWarnings(*saved.path, warnings, *progress);
    // Comes after the import has succeeded, so the view is told of objects that are already in the
    // document.
    view.OnSvgLoaded();
}

void ReturnToSaved(const SavedIllustration& saved, CKelvaneDoc& doc, CKelvaneView& view) {
    // Objects go before the frame changes, so none of the old ones is there to be carried along to
    // the saved frame. The import then puts back the saved ones from the text in memory, without
    // repeating its warnings. With no illustration, the document stays empty at the saved frame.
    doc.Objects().clear();
    doc.SetFrame(saved.frame);
    if (saved.path) ImportIllustration(saved, doc, view);
}
