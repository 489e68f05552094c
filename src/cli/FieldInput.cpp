#include "FieldInput.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AmiraReader.h"
#include "Arguments.h"
#include "CliError.h"
#include "Json.h"

void LoadField(const std::string& path, CAmiraVectorField2D& field) {
    if (!field.GetReader().Load(path.c_str(), &field)) throw Refused(field.GetReader().GetError());
}

std::string DescribeDomain(const DomainRect& box) {
    return "[" + FormatFloat(box.xmin) + ", " + FormatFloat(box.xmax) + "] x [" + FormatFloat(box.ymin) +
           ", " + FormatFloat(box.ymax) + "]";
}

std::string ReadInputFile(const std::string& path) {
    // Through stdio rather than a mapping, so that a pipe (a shell's <(...)) serves as well.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (file == nullptr) throw Refused("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    std::string bytes;
    char block[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, file.get());
        bytes.append(block, n);
        if (n < sizeof block) break;
    }
    if (std::ferror(file.get()) != 0) throw Refused("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    return bytes;
}

namespace {

// How far beyond an edge a point may lie by rounding: a few units in the last place of the largest
// coordinate magnitude along that axis.
float EdgeTolerance(float lo, float hi) {
    return 4.0f * FLT_EPSILON * std::max({std::fabs(lo), std::fabs(hi), hi - lo});
}

bool Within(float v, float lo, float hi) {
    const float tolerance = EdgeTolerance(lo, hi);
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

std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field) {
    const DomainRect& b = field.GetBoundingBox();
    return "{\"file\": " + JsonString(path) + ", \"nx\": " + JsonInteger(field.Nx()) +
           ", \"ny\": " + JsonInteger(field.Ny()) + ", \"nt\": " + JsonInteger(field.GetFrameCount()) +
           ", \"bbox\": [" + JsonNumber(b.xmin) + ", " + JsonNumber(b.xmax) + ", " + JsonNumber(b.ymin) +
           ", " + JsonNumber(b.ymax) + "], \"timeExtent\": " + JsonNumber(field.GetTimeExtent()) +
           ", \"bytes\": " + JsonInteger(static_cast<std::int64_t>(field.GetReader().GetFileBytes())) + "}";
}
