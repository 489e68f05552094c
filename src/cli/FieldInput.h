#pragma once
// What the commands share about their input files: opening the field, reading a whole file with the
// reason a failure has, refusing points outside the field's domain, and the field's description as
// JSON.

#include <string>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// Opens the file into the field; a file the reader refuses is refused with the reader's reason.
void LoadField(const std::string& path, CAmiraVectorField2D& field);

// "[xmin, xmax] x [ymin, ymax]", for reasons.
std::string DescribeDomain(const DomainRect& box);

// The bytes of a file; one that cannot be read is refused as the field's reader words it:
// cannot open "PATH": REASON (the system's text for errno).
std::string ReadInputFile(const std::string& path);

// Edges count as inside, and so does a point beyond an edge by float rounding alone: a few units in
// the last place of the domain's coordinates (an exported sub-domain's edge at 0.39999998 is 0.4).
bool InsideDomain(const DomainRect& box, Vec2 p);

// Refuses a point outside the field's domain, `what` saying what the point is ("--at", "the seed");
// returns it clamped onto the domain, so that a point that lay beyond an edge by rounding is
// sampled on the edge.
Vec2 RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what);

// One line: {"file", "nx", "ny", "nt", "bbox": [xmin, xmax, ymin, ymax], "timeExtent", "bytes"}.
std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field);
