#pragma once
// A legacy .vtk file of STRUCTURED_POINTS (ASCII or big-endian BINARY): one pass over the file finds
// its grid and the velocity (the point data's VECTORS, else its only field array of 2 or 3
// components), passing over every other array, and checks the velocity's data is all there; the
// second pass decodes it from where it starts. Failures are clauses ("its ...") that the reader
// puts after the file's name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "VtkData.h"

class CVtkLegacyFile {
public:
    CVtkLegacyFile() = default;
    CVtkLegacyFile(const CVtkLegacyFile&) = delete;
    CVtkLegacyFile& operator=(const CVtkLegacyFile&) = delete;
    ~CVtkLegacyFile();

    bool Open(const std::string& path, std::string* why);
    const SVtkGrid& Grid() const { return grid_; }
    const std::string& ArrayName() const { return name_; }
    bool Decode(float* frame, std::size_t* missing, std::string* why);

private:
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    bool binary_ = false;
    SVtkGrid grid_;
    std::string name_;
    SVtkArrayFormat format_;
    std::uint64_t dataAt_ = 0;  // where the velocity's values start in the file
};
