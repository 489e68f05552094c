// info: what a field file holds, as JSON.

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "FieldInput.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};

int RunInfo(const CArguments& args, std::ostream& out) {
    CAmiraVectorField2D field;
    LoadField(args.Positional(0), field);
    out << FieldInfoJson(args.Positional(0), field) << '\n';
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& InfoCommand() {
    static const CliCommand command{
        "info",
        "FIELD.am",
        "the field's lattice, domain and size, as JSON",
        "Prints one JSON object: \"file\", \"nx\", \"ny\" (nodes), \"nt\" (frames), \"bbox\" [xmin, xmax, "
        "ymin,\n"
        "ymax] (the domain), \"timeExtent\" (the data time the frames span) and \"bytes\" (the file's "
        "size).\n",
        {},
        kPositionals,
        RunInfo,
    };
    return command;
}
