// roundtrip: an illustration read into Kelvane over its field and saved again unchanged, so that
// reading and writing can be checked from outside.

#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"
#include "KelvaneDoc.h"
#include "SvgImport.h"
#include "SvgWriter.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am", "IN.svg", "OUT.svg"};

int RunRoundtrip(const CArguments& args, std::ostream& out) {
    CKelvaneDoc doc;
    std::string error;
    if (!doc.OnOpenDocument(args.Positional(0), &error)) throw Refused(error);
    // Without a view the file's stroke widths are taken as pixels (scale 1), both ways.
    if (!ImportSvg(args.Positional(1), doc, 1.0f, &error)) {
        throw Refused(args.Positional(1) + ": " + (error.empty() ? "not an illustration" : error));
    }
    if (!SaveSvg(doc, args.Positional(2), 1.0f, &error)) throw CCliError(CLI_EXIT_FAILURE, error);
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
        "it) and saves it to OUT.svg as the desktop application would, with a scale of one pixel per\n"
        "domain unit. Prints {\"objects\": N, \"frame\": F}: the top-level objects read and the frame\n"
        "restored. Straight lines and plain poly lines are not read back (they are not part of an\n"
        "illustration's objects), so they are missing from OUT.svg.\n",
        {},
        kPositionals,
        RunRoundtrip,
    };
    return command;
}
