#pragma once
// What the commands share about their input field: opening it, refusing points outside its domain,
// and its description as JSON.

#include <string>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// Opens the file into the field; a file the reader refuses is refused with the reader's reason.
void LoadField(const std::string& path, CAmiraVectorField2D& field);

// "[xmin, xmax] x [ymin, ymax]", for reasons.
std::string DescribeDomain(const DomainRect& box);

// Edges count as inside.
bool InsideDomain(const DomainRect& box, Vec2 p);

// Refuses a point outside the field's domain; `what` says what the point is ("--at", "the seed").
void RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what);

// One line: {"file", "nx", "ny", "nt", "bbox": [xmin, xmax, ymin, ymax], "timeExtent", "bytes"}.
std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field);
