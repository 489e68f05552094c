// info: what a field file holds, as JSON.

#include <string>

#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "FieldInput.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am"};

int RunInfo(const CArguments& args, std::ostream& out) {
    CAmiraVectorField2D field;
    SFlowSource source;
    LoadField(args, args.Positional(0), field, &source);
    // The text is built before the damage check and held back until after it. Counting the
    // non-finite nodes reads the data of all frames, so a check made earlier would miss a change
    // during that pass. The source filled in by LoadField adds the members on format, variables
    // and units.
    const std::string json = FieldInfoJson(args.Positional(0), field, &source);
    RequireUndamaged(field, args.Positional(0));
    out << json << '\n';
    return CLI_EXIT_OK;
}

}  // namespace

const CliCommand& InfoCommand() {
    // Created on first use and never destroyed before the program exits. The empty braces stand
    // where other commands pass their option table: this one lists none.
    static const CliCommand command{
        "info",
        "FIELD.am",
        "the field's lattice, domain and size, as JSON",
        "Prints one JSON object: \"file\", \"nx\", \"ny\" (nodes), \"nt\" (frames), \"bbox\" [xmin, xmax, "
        "ymin,\n"
        "ymax] (the domain), \"timeExtent\" (the data time the frames span), \"bytes\" (the file's "
        "size)\n"
        "and \"nonFiniteNodes\" (the nodes of all frames whose velocity is not a finite number; counting "
        "them\n"
        "reads the whole file), then what the file was read as: \"format\" (\"AmiraMesh\", \"NetCDF ...\",\n"
        "\"VTK ...\"), \"variables\" (the velocity's variables or array), \"level\" (null without a level\n"
        "axis), \"units\" (what was converted, or that the values were taken as stored), \"missingNodes\"\n"
        "(nodes that held no value and were set to zero velocity) and \"notes\".\n",
        {},
        kPositionals,
        RunInfo,
    };
    return command;
}
