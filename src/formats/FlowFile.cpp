/*
 * Works out which format a flow data file has and loads it into a field through the matching
 * reader. The leading bytes decide first; the extension counts only when they settle nothing.
 * NetCDF and both VTK kinds fill a CFieldBuilder laid over the caller's field, which must be
 * finished before the load counts as done, while everything else goes straight to the field's own
 * AmiraMesh reader.
 */
#include "FlowFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "NetCdfReader.h"
#include "VtkReader.h"

namespace {

std::string Quote(const std::string& path) { return "\"" + path + "\""; }

// A dot counts only after the last slash: "a/b.NC" gives "nc", but "run.1/data" gives an empty
// string.
std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

EFlowFormat FormatOfExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "am") return EFlowFormat::AMIRA_MESH;
    if (ext == "nc" || ext == "nc4" || ext == "cdf" || ext == "netcdf") return EFlowFormat::NETCDF;
    if (ext == "vti" || ext == "pvd") return EFlowFormat::VTK_XML;
    if (ext == "vtk") return EFlowFormat::VTK_LEGACY;
    return EFlowFormat::UNKNOWN;
}

// The first bytes, past leading white space for the text formats.
EFlowFormat FormatOfContent(const unsigned char* b, std::size_t n) {
    // The length is checked before the comparison, so a file shorter than the signature never has
    // bytes past n read.
    auto starts = [&](const char* text, std::size_t at = 0) {
        const std::size_t len = std::strlen(text);
        return n >= at + len && std::memcmp(b + at, text, len) == 0;
    };
    // NetCDF-4 files are HDF5 files, hence the fourth signature beside the three classic ones.
    if (starts("CDF\x01") || starts("CDF\x02") || starts("CDF\x05") || starts("\x89HDF\r\n\x1a\n"))
        return EFlowFormat::NETCDF;
    if (starts("# AmiraMesh")) return EFlowFormat::AMIRA_MESH;
    if (starts("# vtk DataFile")) return EFlowFormat::VTK_LEGACY;
    // A UTF-8 byte order mark is not white space to isspace, so it is stepped over first.
    std::size_t at = 0;
    if (starts("\xEF\xBB\xBF")) at = 3;
    while (at < n && std::isspace(b[at])) ++at;
    if (starts("<?xml", at) || starts("<VTKFile", at)) return EFlowFormat::VTK_XML;
    return EFlowFormat::UNKNOWN;
}

}  // namespace

bool HasFlowFileExtension(const std::string& path) { return FormatOfExtension(path) != EFlowFormat::UNKNOWN; }

EFlowFormat DetectFlowFormat(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // rule it out.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return EFlowFormat::UNKNOWN;
    struct stat st {};
    unsigned char head[64];
    ssize_t got = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = read(fd, head, sizeof head);
    close(fd);
    // An empty or unreadable file is still judged by its name; one that cannot be opened is
    // UNKNOWN whatever its extension.
    if (got <= 0) return FormatOfExtension(path);
    const EFlowFormat byContent = FormatOfContent(head, static_cast<std::size_t>(got));
    return byContent != EFlowFormat::UNKNOWN ? byContent : FormatOfExtension(path);
}

bool LoadFlowFile(const std::string& path, const SFlowOptions& options, CAmiraVectorField2D* field,
                  SFlowSource* source, SFlowReadError* error) {
    SFlowSource local;
    SFlowSource& out = source != nullptr ? *source : local;
    SFlowReadError localError;
    SFlowReadError& why = error != nullptr ? *error : localError;
    // Cleared first, so nothing from an earlier call survives in the caller's structs.
    out = SFlowSource{};
    why = SFlowReadError{};
    auto refuse = [&](std::string reason) {
        why.kind = EFlowReadFailure::REFUSED;
        why.reason = std::move(reason);
        return false;
    };
    // Refused before any reader opens it, as the AmiraMesh reader does: a FIFO could block the
    // read and a device could feed it without end.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return refuse("cannot open " + Quote(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(Quote(path) + " is not a regular file");

    const EFlowFormat format = DetectFlowFormat(path);
    bool ok = false;
    if (format == EFlowFormat::NETCDF || format == EFlowFormat::VTK_XML || format == EFlowFormat::VTK_LEGACY) {
        CFieldBuilder builder(field);
        if (format == EFlowFormat::NETCDF) {
            ok = ReadNetCdf(path, options, builder, &out, &why);
        } else if (format == EFlowFormat::VTK_XML) {
            ok = ReadVtkXml(path, builder, &out, &why);
        } else {
            ok = ReadVtkLegacy(path, builder, &out, &why);
        }
        std::string finishError;
        // Finish can fail after a good read, when data kept in a temporary file cannot be mapped
        // back.
        if (ok && !builder.Finish(&finishError)) return refuse(finishError);
        // A kind set by the reader is kept; this only ensures that a failure never reports NONE.
        if (!ok && why.kind == EFlowReadFailure::NONE) why.kind = EFlowReadFailure::REFUSED;
        if (ok && out.units.empty()) out.units = "as stored";
        return ok;
    }
    // AmiraMesh, and anything unknown, which the AmiraMesh reader refuses with its own reason.
    if (!field->GetReader().Load(path.c_str(), field)) return refuse(field->GetReader().GetError());
    out.format = "AmiraMesh";
    out.units = "as stored";
    return true;
}
