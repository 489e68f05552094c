#pragma once
// What a flow file was read as, for `info` and the window: the format, the variables taken as the
// velocity, the level, the units converted and the nodes that held no value.

#include <cstddef>
#include <string>
#include <vector>

// The user's choice for files that hold more than one velocity (NetCDF): empty names and level -1
// leave the choice to the reader.
struct SFlowOptions {
    std::string u;
    std::string v;
    int level = -1;
};

struct SFlowSource {
    std::string format;     // "AmiraMesh", "NetCDF classic", "NetCDF-4", "VTK image data", ...
    std::string uName;      // the variables used (empty where the format has one vector array:
    std::string vName;      // then uName holds the array's name)
    int level = -1;         // the level index used; -1 when the data has no level axis
    std::string units;      // what was converted ("m s-1 to degrees per day"), or why nothing was
    std::size_t missingNodes = 0;    // nodes set to zero velocity because they held no value
    std::vector<std::string> notes;  // further facts worth a line in `info` (uneven time steps)
};

// Why a read failed. NEEDS_CHOICE: the file holds velocity candidates but no pair the reader could
// take on its own; `candidates` lists them and the user names two (and a level).
enum class EFlowReadFailure { NONE, REFUSED, NEEDS_CHOICE };

struct SFlowReadError {
    EFlowReadFailure kind = EFlowReadFailure::NONE;
    std::string reason;                   // one sentence for the user
    std::vector<std::string> candidates;  // NEEDS_CHOICE: the variable names to choose from
    int levels = 0;                       // NEEDS_CHOICE: the number of levels (0 without a level axis)
};
