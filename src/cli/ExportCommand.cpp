// export: a part of a field, in space and time, as a new AmiraMesh file.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cstdint>
#include <string>

#include "AmiraExport.h"
#include "AmiraVectorField2D.h"
#include "CliCommand.h"
#include "CliError.h"
#include "FieldInput.h"

namespace {

constexpr std::string_view kPositionals[] = {"FIELD.am", "OUT.am"};
constexpr OptionSpec kOptions[] = {{"entire", false}, {"rect", true}, {"frames", true}};

DomainRect ParseRect(const std::string& token) {
    const std::vector<float> v = ParseFloatList(token, 4, "--rect", "X0,Y0,X1,Y1");
    // Two opposite corners, in either order.
    return {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// The exporter's reason names the file it wrote; the user asked for another name.
std::string ReplacePath(std::string reason, const std::string& from, const std::string& to) {
    for (std::size_t at = reason.find(from); at != std::string::npos; at = reason.find(from, at + to.size()))
        reason.replace(at, from.size(), to);
    return reason;
}

// Export and convert: the part of the field asked for (convert asks for all of it) written whole or
// not at all, then read back and described.
int WriteAmiraMesh(const CArguments& args, std::ostream& out, bool entire, const std::optional<std::string>& rectText) {
    if (entire == rectText.has_value())
        throw Refused("export needs exactly one of --entire and --rect X0,Y0,X1,Y1");
    DomainRect region{};
    if (rectText) region = ParseRect(*rectText);
    const std::string framesText = args.Value("frames").value_or("");
    FrameRange range{0, 0};
    if (!framesText.empty()) range = ParseFrameRange(framesText, "--frames");

    const std::string& input = args.Positional(0);
    const std::string& output = args.Positional(1);
    CAmiraVectorField2D field;
    LoadField(args, input, field);
    const int nt = static_cast<int>(field.GetFrameCount());
    if (entire) region = field.GetBoundingBox();
    if (framesText.empty()) range = {0, nt - 1};
    // A request that keeps nothing is refused here, before any file is touched, so that a failed
    // export can only mean the output could not be written. The end is wide, so that a last frame
    // of INT_MAX still clips instead of overflowing.
    AmiraExportClip clip;
    EAmiraExportEmpty empty = EAmiraExportEmpty::NO_FIELD;
    if (!ClipAmiraExport(field, region, range.first, static_cast<std::int64_t>(range.last) + 1, &clip,
                         &empty)) {
        if (empty == EAmiraExportEmpty::NO_NODE) {
            throw Refused("--rect " + DescribeDomain(region) + " holds no node of the field's domain " +
                          DescribeDomain(field.GetBoundingBox()));
        }
        if (empty == EAmiraExportEmpty::ONE_NODE_WIDE) {
            throw Refused("--rect " + DescribeDomain(region) +
                          " holds a single column or row of the field's nodes; a flow field needs at least 2 x 2");
        }
        if (empty == EAmiraExportEmpty::NO_FRAME) {
            throw Refused("--frames " + framesText + " holds no frame of the field's 0 ... " +
                          std::to_string(nt - 1));
        }
        throw Refused("no field is open");
    }

    // Written under a name of its own beside the output and moved into place only once the field was
    // read whole: a field changed on disk while it was copied leaves OUT.am as it was.
    const std::string staging = output + ".kelvane-export-" + std::to_string(getpid());
    std::string error;
    if (!ExportAmiraMesh(field, staging, clip.firstFrame, clip.endFrame, region, &error)) {
        std::remove(staging.c_str());
        throw CCliError(CLI_EXIT_FAILURE, ReplacePath(error, staging, output));
    }
    try {
        RequireUndamaged(field, input);
    } catch (...) {
        std::remove(staging.c_str());
        throw;
    }
    if (std::rename(staging.c_str(), output.c_str()) != 0) {
        const int code = errno;
        std::remove(staging.c_str());
        throw CCliError(CLI_EXIT_FAILURE, "cannot write " + Quoted(output) + ": " + std::strerror(code));
    }

    // Reading the result back proves it whole and tells the user what was written.
    CAmiraVectorField2D written;
    if (!written.GetReader().Load(output.c_str(), &written)) {
        throw CCliError(CLI_EXIT_FAILURE,
                        "the exported file cannot be read back: " + written.GetReader().GetError());
    }
    out << FieldInfoJson(output, written) << '\n';
    return CLI_EXIT_OK;
}

int RunExport(const CArguments& args, std::ostream& out) {
    return WriteAmiraMesh(args, out, args.Has("entire"), args.Value("rect"));
}

int RunConvert(const CArguments& args, std::ostream& out) { return WriteAmiraMesh(args, out, true, std::nullopt); }

constexpr std::string_view kConvertPositionals[] = {"IN", "OUT.am"};

}  // namespace

const CliCommand& ExportCommand() {
    static const CliCommand command{
        "export",
        "FIELD.am OUT.am (--entire | --rect X0,Y0,X1,Y1) [--frames A:B]",
        "a part of the field, in space and time, as a new AmiraMesh file",
        "Writes the nodes nearest the rectangle's corners and every node between them, for the frames A to\n"
        "B (both included), as a new AmiraMesh file whose time per frame is the original one. The request\n"
        "is clipped to the field; one that keeps no node or no frame is refused. The file is written\n"
        "whole or not at all; on success the written file's description is printed as with info.\n"
        "  --entire             the whole domain\n"
        "  --rect X0,Y0,X1,Y1   the rectangle with corners (X0, Y0) and (X1, Y1), in domain coordinates\n"
        "  --frames A:B         the frames A ... B (default: all)\n",
        kOptions,
        kPositionals,
        RunExport,
    };
    return command;
}

const CliCommand& ConvertCommand() {
    static const CliCommand command{
        "convert",
        "IN OUT.am [--u NAME --v NAME] [--level K]",
        "any field file Kelvane reads (NetCDF, VTK image data) as an AmiraMesh file",
        "Reads the field as every command does and writes all of it, every frame, as an AmiraMesh file,\n"
        "which then opens without conversion. The file is written whole or not at all; on success the\n"
        "written file's description is printed as with info.\n",
        {},
        kConvertPositionals,
        RunConvert,
    };
    return command;
}
