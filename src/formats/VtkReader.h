#pragma once
// VTK image data: XML .vti files (ascii, base64 binary, appended raw, zlib-compressed), .pvd
// collections of them (their timestep values are the frame times) and legacy .vtk STRUCTURED_POINTS
// files (ascii and binary), read with pugixml and zlib.

#include <string>

#include "FieldBuilder.h"
#include "FlowSource.h"

// A .vti file (one frame) or a .pvd collection (one frame per data set).
bool ReadVtkXml(const std::string& path, CFieldBuilder& builder, SFlowSource* source, SFlowReadError* error);
// A legacy .vtk STRUCTURED_POINTS file (one frame).
bool ReadVtkLegacy(const std::string& path, CFieldBuilder& builder, SFlowSource* source, SFlowReadError* error);
