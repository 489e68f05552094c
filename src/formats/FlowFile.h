#pragma once
// Opens any flow file Kelvane reads into an AmiraMesh field: AmiraMesh itself (mapped in place),
// NetCDF (classic, 64-bit offset, netCDF-4), VTK XML image data (.vti), VTK collections of them
// (.pvd) and legacy VTK structured points (.vtk). The format is told by the file's first bytes, and
// by its name where the bytes do not tell.

#include <string>

#include "AmiraVectorField2D.h"
#include "FlowSource.h"

enum class EFlowFormat { UNKNOWN, AMIRA_MESH, NETCDF, VTK_XML, VTK_LEGACY };

// The format of the file at `path` (UNKNOWN for a file that cannot be read or is none of them).
EFlowFormat DetectFlowFormat(const std::string& path);

// Reads the file into `field`, which must be fresh (callers keep their field until this succeeds).
// On failure `error` says why; anything but a regular file is refused before it is opened.
bool LoadFlowFile(const std::string& path, const SFlowOptions& options, CAmiraVectorField2D* field,
                  SFlowSource* source, SFlowReadError* error);

// The file-dialog filter and the names a drop or the command line takes as a flow file.
bool HasFlowFileExtension(const std::string& path);
