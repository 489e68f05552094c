#pragma once
// The unit strings of NetCDF flow data that the reader converts between: lengths, speeds (a length
// per unit of time), the time axis ("hours since 1950-01-01") and longitude and latitude in
// degrees, in the spellings CF and UDUNITS allow. Anything else is not matched, and the reader
// then takes the values as they are.

#include <optional>
#include <string>
#include <string_view>

// A length unit in metres ("m", "km", "cm", "mm", "metre", "meters", ...).
std::optional<double> LengthUnitMetres(std::string_view units);

struct SSpeedUnit {
    double metres = 1.0;   // the length unit in metres
    double seconds = 1.0;  // the time unit in seconds
};
// A speed unit: "m s-1", "m/s", "m s^-1", "m.s-1", "meter second-1", "meters per second", "cm/s",
// "km h-1", "knots", ...
std::optional<SSpeedUnit> ParseSpeedUnit(std::string_view units);

struct STimeUnit {
    double seconds = 1.0;
    std::string name;  // "second", "minute", "hour" or "day"
};
// The unit of a time axis: "days since 2000-01-01 00:00", "hours", "s since ...".
std::optional<STimeUnit> ParseTimeUnit(std::string_view units);

// CF's units of longitude ("degrees_east", "degree_east", "degrees_E", "degreeE", ...) and
// latitude ("degrees_north", ...).
bool IsDegreesEast(std::string_view units);
bool IsDegreesNorth(std::string_view units);
// Plain "degrees" ("degree", "deg"), which are longitude or latitude only by another attribute.
bool IsPlainDegrees(std::string_view units);
