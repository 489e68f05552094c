#pragma once
// Writes a rectangular part of a field over a range of frames as a new AmiraMesh file that the
// reader takes back: the nodes nearest the rectangle's corners and every node between them, frames
// firstFrame ... endFrame - 1, with a bounding box through the outer nodes and a time range from 0
// that keeps the time per frame.

#include <string>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// The text header of a float[2] uniform lattice.
std::string FormatAmiraMeshHeader(int nx, int ny, int nt, const DomainRect& box, float tmin, float tmax);

// The rectangle is clipped to the field's nodes and the frames to 0 ... nt. Fails with a reason
// when nothing is left or the file cannot be written; no partial file is left behind.
bool ExportAmiraMesh(const CAmiraVectorField2D& field, const std::string& path, int firstFrame, int endFrame,
                     const DomainRect& rect, std::string* error);
