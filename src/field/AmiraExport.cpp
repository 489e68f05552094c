/*
 * Turns a domain rectangle and a frame range into a block of grid nodes and frames, then writes
 * that block as a text header followed by the nodes' raw vectors. ClipAmiraExport settles which
 * nodes and frames are kept, or why none are; ExportAmiraMesh calls it first, words its reason for
 * the user, checks the resulting box, and only then starts writing, so a refusal touches no file.
 * The vectors are copied straight from the field's own memory, which must stay attached until the
 * export returns.
 */
#include "AmiraExport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AtomicFile.h"

std::string FormatAmiraMeshHeader(int nx, int ny, int nt, const DomainRect& box, float tmin, float tmax) {
    // Nine significant digits write every float exactly, whatever the size of the domain.
    char text[512];
    // The box goes out as xmin xmax ymin ymax, while DomainRect is ordered xmin ymin xmax ymax.
    // The reader takes the data at a fixed distance after "# Data section follows", so a byte
    // added or dropped between that line and the end of this text would shift every vector.
    std::snprintf(text, sizeof text,
                  "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\n"
                  "define Lattice %d %d %d\n\n"
                  "Parameters {\n"
                  "\tBoundingBox %.9g %.9g %.9g %.9g %.9g %.9g\n"
                  "\tCoordType \"uniform\"\n"
                  "}\n\n"
                  "Lattice { float[2] Data } @1\n\n"
                  "# Data section follows\n"
                  "@1\n",
                  nx, ny, nt, static_cast<double>(box.xmin), static_cast<double>(box.xmax),
                  static_cast<double>(box.ymin), static_cast<double>(box.ymax), static_cast<double>(tmin),
                  static_cast<double>(tmax));
    return text;
}

bool ClipAmiraExport(const CAmiraVectorField2D& field, const DomainRect& rect, std::int64_t firstFrame,
                     std::int64_t endFrame, AmiraExportClip* clip, EAmiraExportEmpty* empty) {
    // A refusal leaves `clip` as the caller had it; only `empty` is set, and it may be null.
    auto none = [&](EAmiraExportEmpty why) {
        if (empty != nullptr) *empty = why;
        return false;
    };
    const int nt = static_cast<int>(field.GetFrameCount());
    if (field.Data() == nullptr || nt == 0) return none(EAmiraExportEmpty::NO_FIELD);
    const Vec2 g0 = field.DomainToGrid({rect.xmin, rect.ymin});
    const Vec2 g1 = field.DomainToGrid({rect.xmax, rect.ymax});
    AmiraExportClip c;
    // Each corner is limited on one side only, so a rectangle beside the grid ends up reversed:
    // with LastX() = 99, corners at 120 and 150 give i0 = 120 and i1 = 99, which is reported as
    // NO_NODE.
    c.i0 = std::max(0, RoundGridCoordinate(g0.x));
    c.j0 = std::max(0, RoundGridCoordinate(g0.y));
    c.i1 = std::min(field.LastX(), RoundGridCoordinate(g1.x));
    c.j1 = std::min(field.LastY(), RoundGridCoordinate(g1.y));
    if (c.i1 < c.i0 || c.j1 < c.j0) return none(EAmiraExportEmpty::NO_NODE);
    if (c.i1 == c.i0 || c.j1 == c.j0) return none(EAmiraExportEmpty::ONE_NODE_WIDE);
    // Clamping before the cast keeps the values within int. With 10 frames, a request for 8 to 20
    // becomes 8 to 10, and 12 to 20 becomes 10 to 10, which holds no frame.
    c.firstFrame = static_cast<int>(std::clamp<std::int64_t>(firstFrame, 0, nt));
    c.endFrame = static_cast<int>(std::clamp<std::int64_t>(endFrame, 0, nt));
    if (c.endFrame <= c.firstFrame) return none(EAmiraExportEmpty::NO_FRAME);
    *clip = c;
    return true;
}

bool ExportAmiraMesh(const CAmiraVectorField2D& field, const std::string& path, int firstFrame, int endFrame,
                     const DomainRect& rect, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    const int nt = static_cast<int>(field.GetFrameCount());
    AmiraExportClip clip;
    EAmiraExportEmpty empty = EAmiraExportEmpty::NO_FIELD;
    if (!ClipAmiraExport(field, rect, firstFrame, endFrame, &clip, &empty)) {
        if (empty == EAmiraExportEmpty::NO_FIELD) return fail("no field is open");
        if (empty == EAmiraExportEmpty::NO_NODE) return fail("the rectangle holds no node of the field");
        if (empty == EAmiraExportEmpty::ONE_NODE_WIDE) {
            return fail("the rectangle holds a single column or row of the field's nodes; a flow field needs at "
                        "least 2 x 2");
        }
        char why[160];
        // The ends shown are inclusive, unlike the arguments: 12 and 15 on a field of 10 frames
        // read as 12 ... 14 and 0 ... 9.
        std::snprintf(why, sizeof why, "the frame range %d ... %d holds no frame of the field's 0 ... %d",
                      firstFrame, endFrame - 1, nt - 1);
        return fail(why);
    }
    const int i0 = clip.i0, j0 = clip.j0, i1 = clip.i1, j1 = clip.j1;
    const int a0 = clip.firstFrame, a1 = clip.endFrame;
    // Node ends are inclusive and the frame end is not: columns 10 to 19 make 10 nodes, frames 5
    // to 8 make 3.
    const int nxOut = i1 - i0 + 1, nyOut = j1 - j0 + 1, ntOut = a1 - a0;
    // The box comes from the kept nodes, not from the requested rectangle, whose corners may lie
    // between nodes; using those would move the vectors off their places.
    const Vec2 c0 = field.GridToDomain({static_cast<float>(i0), static_cast<float>(j0)});
    const Vec2 c1 = field.GridToDomain({static_cast<float>(i1), static_cast<float>(j1)});
    // The reader keeps only the end of the time range, so it starts at 0 and spans the frames'
    // share of the time extent: the time per frame stays the original one.
    const float tmax = static_cast<float>(static_cast<double>(ntOut) * field.GetTimeExtent() / nt);
    // A box or time range the reader would refuse is not written at all.
    if (!(c1.x > c0.x) || !(c1.y > c0.y) || !std::isfinite(c1.x - c0.x) || !std::isfinite(c1.y - c0.y) ||
        !std::isfinite(tmax)) {
        char why[240];
        std::snprintf(why, sizeof why,
                      "the exported part would have the bounding box %g %g %g %g and time extent %g, which cannot be "
                      "read back",
                      static_cast<double>(c0.x), static_cast<double>(c1.x), static_cast<double>(c0.y),
                      static_cast<double>(c1.y), static_cast<double>(tmax));
        return fail(why);
    }
    const std::string header = FormatAmiraMeshHeader(nxOut, nyOut, ntOut, DomainRect{c0.x, c0.y, c1.x, c1.y}, 0.0f, tmax);
    const CSeriesSampler s = field.Sampler();
    // The bytes kept of each row, as opposed to s.rowBytes, the step from one row to the next in
    // the source.
    const std::size_t rowBytes = static_cast<std::size_t>(nxOut) * sizeof(Vec2);
    return WriteFileAtomically(
        path,
        [&](std::FILE* out, std::string* reason) {
            if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) {
                *reason = std::strerror(errno);
                return false;
            }
            for (int a = a0; a < a1; ++a) {
                for (int j = j0; j <= j1; ++j) {
                    // Frames, then rows, then columns is the order the data section needs, with x
                    // running fastest. The pointer skips the i0 nodes left of the block.
                    const unsigned char* row = s.data + static_cast<std::size_t>(a) * s.frameBytes +
                                               static_cast<std::size_t>(j) * s.rowBytes +
                                               static_cast<std::size_t>(i0) * sizeof(Vec2);
                    if (std::fwrite(row, 1, rowBytes, out) != rowBytes) {
                        *reason = std::strerror(errno);
                        return false;
                    }
                }
            }
            return true;
        },
        error);
}
