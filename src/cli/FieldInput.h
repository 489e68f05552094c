#pragma once
// What the commands share about their input files: opening the field, reading a whole file with the
// reason a failure has, refusing points outside the field's domain, and the field's description as
// JSON.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Arguments.h"
#include "FlowSource.h"
#include "KelvaneDoc.h"
#include "Geometry.h"

// The velocity choice given with --u, --v and --level (both names or neither; a level of 0 or more).
SFlowOptions FlowOptionsOf(const CArguments& args);
// Opens any flow file into the field with the command's velocity choice; a file the readers refuse
// is refused with their reason (one whose velocity must be chosen lists the candidates).
void LoadField(const CArguments& args, const std::string& path, CAmiraVectorField2D& field,
               SFlowSource* source = nullptr);
// The same for the commands that open a document (field and illustration).
void OpenFieldDocument(const CArguments& args, const std::string& path, CKelvaneDoc& doc);

// "[xmin, xmax] x [ymin, ymax]", for reasons.
std::string DescribeDomain(const DomainRect& box);

// The bytes of a file; one that cannot be read is refused as the field's reader words it:
// cannot open "PATH": REASON (the system's text for errno). Anything but a regular file (a FIFO, a
// shell's <(...), a device, a folder) is refused before it is opened, with "PATH" is not a regular
// file: a pipe could block the command and a device could feed it without end.
std::string ReadInputFile(const std::string& path);

// Stops the command (exit 1) when the field's file was truncated or rewritten while it was mapped:
// "PATH" changed on disk while it was read. Every command calls it after its work and before each
// output is written or printed, so that no result comes from pages that read as zeros.
void RequireUndamaged(const CAmiraVectorField2D& field, const std::string& path);

// The values an SVG import clamped, one line each on `err`: kelvane-cli: warning: "IN.svg": SENTENCE.
void PrintImportWarnings(const std::string& path, const std::vector<std::string>& warnings, std::ostream& err);

// Test-only: called at the start of every RequireUndamaged, so that a test can change the field's
// file between the work and the output. Empty in the tool.
void SetBeforeDamageCheckForTesting(std::function<void()> hook);

// Edges count as inside, and so does a point beyond an edge by float rounding alone: a few units in
// the last place of the domain's coordinates (an exported sub-domain's edge at 0.39999998 is 0.4).
bool InsideDomain(const DomainRect& box, Vec2 p);

// Refuses a point outside the field's domain, `what` saying what the point is ("--at", "the seed");
// returns it clamped onto the domain, so that a point that lay beyond an edge by rounding is
// sampled on the edge.
Vec2 RequireInsideDomain(const CAmiraVectorField2D& field, Vec2 p, const std::string& what);

// One line: {"file", "nx", "ny", "nt", "bbox": [xmin, xmax, ymin, ymax], "timeExtent", "bytes",
// "nonFiniteNodes"}; the last reads every frame's data. With the source it read the field as, also
// "format", "variables", "level", "units", "missingNodes" and "notes".
std::string FieldInfoJson(const std::string& path, CAmiraVectorField2D& field, const SFlowSource* source = nullptr);
