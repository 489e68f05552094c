/*
 * Turns a command's arguments and input paths into opened fields, file contents, checked points
 * and a JSON description, and reports unusable input by throwing. Both opening functions work out
 * the velocity choice first and pass a reader's failure to one shared helper that words the
 * refusal. Commands open the field, do their work, call the damage check and only then produce
 * output. Describing a field reads its node data too, so that check has to follow it. The only
 * state kept between calls is the hook run at the start of the damage check.
 */
#include "FieldInput.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AmiraReader.h"
#include "FlowFile.h"
#include "Arguments.h"
#include "CliError.h"
#include "Json.h"

SFlowOptions FlowOptionsOf(const CArguments& args) {
    SFlowOptions options;
    const std::optional<std::string> u = args.Value("u"), v = args.Value("v");
    // One name without the other is refused here. An option given as an empty string still has a
    // value, so it passes this test and is caught by the next one.
    if (u.has_value() != v.has_value()) throw Refused("--u and --v name the velocity's two variables: give both");
    if (u.has_value()) {
        if (u->empty() || v->empty()) throw Refused("--u and --v need a variable's name");
        options.u = *u;
        options.v = *v;
    }
    // Without --level the field keeps the default of SFlowOptions.
    if (const std::optional<std::string> level = args.Value("level"))
        options.level = ParseIntInRange(*level, "--level", 0, std::numeric_limits<int>::max());
    return options;
}

namespace {

[[noreturn]] void RefuseRead(const SFlowReadError& why) {
    std::string reason = why.reason;
    // The hint is added only when the reason does not mention --u already, so the user never reads
    // the same advice twice.
    if (why.kind == EFlowReadFailure::NEEDS_CHOICE && reason.find("--u") == std::string::npos)
        reason += "; choose them with --u NAME --v NAME";
    throw Refused(reason);
}

}  // namespace

void LoadField(const CArguments& args, const std::string& path, CAmiraVectorField2D& field, SFlowSource* source) {
    SFlowReadError why;
    // FlowOptionsOf is an argument of the call, so it runs before the file is opened: a bad --u,
    // --v or --level is refused without any reading.
    if (!LoadFlowFile(path, FlowOptionsOf(args), &field, source, &why)) RefuseRead(why);
}

void OpenFieldDocument(const CArguments& args, const std::string& path, CKelvaneDoc& doc) {
    SFlowReadError why;
    if (!doc.OpenField(path, FlowOptionsOf(args), &why)) RefuseRead(why);
}

std::string DescribeDomain(const DomainRect& box) {
    return "[" + FormatFloat(box.xmin) + ", " + FormatFloat(box.xmax) + "] x [" + FormatFloat(box.ymin) +
           ", " + FormatFloat(box.ymax) + "]";
}

namespace {

std::function<void()> beforeDamageCheck;

// Closes a descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        // A failed open leaves -1 here, and there is nothing to close then.
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string ReadInputFile(const std::string& path) {
    // stat first, so that a FIFO is never opened (an open for reading would wait for a writer).
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw Refused("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw Refused(Quoted(path) + " is not a regular file");
    // Non-blocking and checked again once open, in case the name was replaced in between.
    const FileDescriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int fd = file.fd;
    if (fd < 0) throw Refused("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    if (fstat(fd, &st) != 0) throw Refused("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw Refused(Quoted(path) + " is not a regular file");
    std::string bytes;
    // Reads go through a buffer of 65536 bytes, so the size reported by stat is never relied on
    // and a file that grows meanwhile is read to its actual end.
    char block[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            // A signal arrived before any byte was transferred. Nothing is lost, so the read is
            // repeated.
            if (errno == EINTR) continue;
            throw Refused("cannot read " + Quoted(path) + ": " + std::strerror(errno));
        }
        // Zero means end of file; an empty file therefore gives an empty string and no refusal.
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

void RequireUndamaged(const CAmiraVectorField2D& field, const std::string& path) {
    // The hook runs before the test, so a change it makes to the file can be noticed by this very
    // call.
    if (beforeDamageCheck) beforeDamageCheck();
    if (field.IsDamaged()) throw CCliError(CLI_EXIT_FAILURE, Quoted(path) + " changed on disk while it was read");
}

void PrintImportWarnings(const std::string& path, const std::vector<std::string>& warnings, std::ostream& err) {
    for (const std::string& w : warnings) err << "kelvane-cli: warning: " << Quoted(path) << ": " << w << '\n';
}

void SetBeforeDamageCheckForTesting(std::function<void()> hook) { beforeDamageCheck = std::move(hook); }

namespace {

// How far beyond an edge a point may lie by rounding: a few units in the last place of the largest
// coordinate magnitude along that axis.
float EdgeTolerance(float lo, float hi) {
    // For 0 ... 0.4 this is about 4 * 1.19e-7 * 0.4 = 1.9e-7. The width counts as well because it
    // exceeds both magnitudes when the edges have opposite signs: -1 ... 1 uses 2.
    return 4.0f * FLT_EPSILON * std::max({std::fabs(lo), std::fabs(hi), hi - lo});
}

bool Within(float v, float lo, float hi) {
    const float tolerance = EdgeTolerance(lo, hi);
    // A NaN coordinate fails both comparisons and so counts as outside.
    return v >= lo - tolerance && v <= hi + tolerance;
}

}  // namespace

bool InsideDomain(const DomainRect& box, Vec2 p) {
    return Within(p.x, box.xmin, box.xmax) && Within(p.y, box.ymin, box.ymax);
}

Vec2 RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what) {
    const DomainRect& box = field.GetBoundingBox();
    if (!InsideDomain(box, p)) {
        throw Refused(what + " " + FormatFloat(p.x) + "," + FormatFloat(p.y) + " lies outside the field's domain " +
                      DescribeDomain(box));
    }
    return {std::clamp(p.x, box.xmin, box.xmax), std::clamp(p.y, box.ymin, box.ymax)};
}

std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field, const SFlowSource* source) {
    const DomainRect& b = field.GetBoundingBox();
    // The size of the file named, whether it is mapped or was converted into memory.
    struct stat st {};
    // If the name can no longer be looked up, the reader's own byte count stands in, so the
    // description is still produced.
    const std::int64_t bytes = stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size)
                                                            : static_cast<std::int64_t>(field.GetReader().GetFileBytes());
    std::string sourceJson;
    if (source != nullptr) {
        std::string variables = "[";
        for (const std::string* name : {&source->uName, &source->vName}) {
            // An unnamed component is skipped, and a size above 1 means something already follows
            // the bracket: names u and v give two entries with one comma, v alone gives one with
            // none.
            if (name->empty()) continue;
            if (variables.size() > 1) variables += ", ";
            variables += JsonString(*name);
        }
        variables += "]";
        std::string notes = "[";
        for (const std::string& note : source->notes) notes += (notes.size() > 1 ? ", " : "") + JsonString(note);
        notes += "]";
        // The text starts with a comma because it is spliced in after the last fixed member.
        // Without a source it stays empty and the object is still valid JSON. A negative level is
        // printed as null.
        sourceJson = ", \"format\": " + JsonString(source->format) + ", \"variables\": " + variables +
                     ", \"level\": " + (source->level >= 0 ? JsonInteger(source->level) : std::string("null")) +
                     ", \"units\": " + JsonString(source->units) +
                     ", \"missingNodes\": " + JsonInteger(static_cast<std::int64_t>(source->missingNodes)) +
                     ", \"notes\": " + notes;
    }
    return "{\"file\": " + JsonString(path) + ", \"nx\": " + JsonInteger(field.Nx()) +
           ", \"ny\": " + JsonInteger(field.Ny()) + ", \"nt\": " + JsonInteger(field.GetFrameCount()) +
           ", \"bbox\": [" + JsonNumber(b.xmin) + ", " + JsonNumber(b.xmax) + ", " + JsonNumber(b.ymin) +
           ", " + JsonNumber(b.ymax) + "], \"timeExtent\": " + JsonNumber(field.GetTimeExtent()) +
           ", \"bytes\": " + JsonInteger(bytes) +
           ", \"nonFiniteNodes\": " + JsonInteger(static_cast<std::int64_t>(CountNonFiniteNodes(field))) + sourceJson +
           "}";
}
