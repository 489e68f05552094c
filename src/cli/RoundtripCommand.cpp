// roundtrip: an illustration read into Kelvane over its field and saved again unchanged, so that
// reading and writing can be checked from outside.

#include <string>
#include <vector>

#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "KelvaneDoc.h"
#include "SvgImport.h"
#include "SvgScale.h"
#include "SvgWriter.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am", "IN.svg", "OUT.svg"};

int RunRoundtrip(const CArguments& args, std::ostream& out, std::ostream& progress) {
    CKelvaneDoc doc;
    std::string error;
    OpenFieldDocument(args, args.Positional(0), doc);
    // Read and written with the scale the file was saved with, as the window that saved it would
    // read and write it: a file Kelvane wrote comes back byte for byte.
    const std::string text = ReadInputFile(args.Positional(1));
    const float scale = InferSvgScale(text, doc);
    std::vector<std::string> warnings;
    if (!ImportSvgText(text, doc, scale, &error, &warnings)) {
        throw Refused(args.Positional(1) + ": " + (error.empty() ? "not an illustration" : error));
    }
    PrintImportWarnings(args.Positional(1), warnings, progress);
    RequireUndamaged(*doc.GetField(), args.Positional(0));
    if (!SaveSvg(doc, args.Positional(2), scale, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
    out << "{\"objects\": " << doc.Objects().size() << ", \"frame\": " << doc.GetField()->GetCurrentFrame()
        << "}\n";
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& RoundtripCommand() {
    static const CliCommand command{
        "roundtrip",
        "FIELD.am IN.svg OUT.svg",
        "reads an illustration over its field and saves it again unchanged",
        "Opens the field, imports the illustration IN.svg (restoring its saved frame when the field has\n"
        "it) and saves it to OUT.svg as the desktop application would, with the scale (pixels per domain\n"
        "unit) it was saved with: that of the window width its lines' stroke widths tell, or of the\n"
        "default 1024-pixel window when it holds no line. A file the application opened and saved\n"
        "comes back unchanged. Prints {\"objects\": N, \"frame\": F}: the top-level objects read and\n"
        "the frame restored. Straight lines and plain poly lines are not read back (they are not part\n"
        "of an illustration's objects), so they are missing from OUT.svg.\n",
        {},
        kPositionals,
        nullptr,
        0,
        {},
        RunRoundtrip,
    };
    return command;
}
