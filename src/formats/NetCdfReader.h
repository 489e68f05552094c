#pragma once
// NetCDF flow data (classic, 64-bit offset and netCDF-4 files) through the NetCDF C library: two
// velocity variables over (time, y, x) or (time, level, y, x), chosen by CF standard names, then by
// common names, else by the user; coordinates and time from the 1-D coordinate variables; velocities
// converted to the coordinates' units where the units say how.

#include <string>

#include "FieldBuilder.h"
#include "FlowSource.h"

bool ReadNetCdf(const std::string& path, const SFlowOptions& options, CFieldBuilder& builder, SFlowSource* source,
                SFlowReadError* error);
