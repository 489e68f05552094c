#pragma once
// Writes a rectangular part of a field over a range of frames as a new AmiraMesh file that the
// reader takes back: the nodes nearest the rectangle's corners and every node between them, frames
// firstFrame ... endFrame - 1, with a bounding box through the outer nodes and a time range from 0
// that keeps the time per frame.

#include <cstdint>
#include <string>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// The text header of a float[2] uniform lattice.
std::string FormatAmiraMeshHeader(int nx, int ny, int nt, const DomainRect& box, float tmin, float tmax);

// What an export keeps of a request: nodes i0 ... i1 by j0 ... j1, frames firstFrame ... endFrame - 1.
struct AmiraExportClip {
    int i0 = 0, j0 = 0, i1 = -1, j1 = -1;
    int firstFrame = 0, endFrame = 0;
};

// Why a request keeps nothing the reader would take back, checked in this order: no field, no node
// in the rectangle, a single column or row of nodes (a field needs at least 2 x 2), no frame.
enum class EAmiraExportEmpty { NO_FIELD, NO_NODE, NO_FRAME, ONE_NODE_WIDE };

// The rectangle clipped to the field's nodes and the frames firstFrame ... endFrame - 1 to 0 ... nt.
// The frames are wide so that an end one past INT_MAX still clips. False when nothing is left, with
// the reason in `empty`; callers tell a request that keeps nothing from a write that fails by it.
bool ClipAmiraExport(const CAmiraVectorField2D& field, const DomainRect& rect, std::int64_t firstFrame,
                     std::int64_t endFrame, AmiraExportClip* clip, EAmiraExportEmpty* empty = nullptr);

// Clipped as by ClipAmiraExport. Fails with a reason when nothing is left, when the result would not
// be a field the reader takes (a box that is not finite), or the file cannot be written; a refused or
// failed export creates no file and leaves no partial file behind.
bool ExportAmiraMesh(const CAmiraVectorField2D& field, const std::string& path, int firstFrame, int endFrame,
                     const DomainRect& rect, std::string* error);
