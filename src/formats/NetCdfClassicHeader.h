#pragma once
// Our own reading of a classic-format NetCDF header (CDF-1 classic, CDF-2 64-bit offset, CDF-5
// 64-bit data), done before the NetCDF library opens the file: the header must be whole and
// consistent, and every variable's data must lie inside the file. The library reads zeros where a
// file was cut short, so without this a truncated file would open as a flow that quietly stops.

#include <cstddef>
#include <string>

// True when the bytes start as a classic-format file does ("CDF" and version 1, 2 or 5).
bool IsClassicNetCdf(const unsigned char* bytes, std::size_t size);

// Checks the `size` bytes of a whole classic-format file. False with `why` (a phrase that follows
// "cannot read FILE: ") when the header is damaged or promises data the file does not hold.
bool CheckClassicNetCdf(const unsigned char* bytes, std::size_t size, std::string* why);
