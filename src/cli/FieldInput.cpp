#include "FieldInput.h"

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

bool InsideDomain(const DomainRect& box, Vec2 p) {
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
}

void RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what) {
    if (InsideDomain(field.GetBoundingBox(), p)) return;
    throw Refused(what + " " + FormatFloat(p.x) + "," + FormatFloat(p.y) +
                  " lies outside the field's domain " + DescribeDomain(field.GetBoundingBox()));
}

std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field) {
    const DomainRect& b = field.GetBoundingBox();
    return "{\"file\": " + JsonString(path) + ", \"nx\": " + JsonInteger(field.Nx()) +
           ", \"ny\": " + JsonInteger(field.Ny()) + ", \"nt\": " + JsonInteger(field.GetFrameCount()) +
           ", \"bbox\": [" + JsonNumber(b.xmin) + ", " + JsonNumber(b.xmax) + ", " + JsonNumber(b.ymin) +
           ", " + JsonNumber(b.ymax) + "], \"timeExtent\": " + JsonNumber(field.GetTimeExtent()) +
           ", \"bytes\": " + JsonInteger(static_cast<std::int64_t>(field.GetReader().GetFileBytes())) + "}";
}
