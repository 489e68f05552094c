#pragma once
// One VTK XML file: its markup read with pugixml (up to its appended data, which stays in the file
// and is read from there when it is decoded), and for image data (.vti) its grid and velocity
// array. Every failure is a clause ("its ... ") that the reader puts after the file's name.

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "VtkData.h"

class CVtkXmlFile {
public:
    CVtkXmlFile() = default;
    CVtkXmlFile(const CVtkXmlFile&) = delete;
    CVtkXmlFile& operator=(const CVtkXmlFile&) = delete;
    ~CVtkXmlFile();

    // Reads and parses the markup; false with the clause that says why.
    bool Load(const std::string& path, std::string* why);
    // <VTKFile> and its type attribute ("ImageData", "Collection", ...).
    pugi::xml_node Root() const { return root_; }
    std::string Type() const { return root_.attribute("type").value(); }

    int Descriptor() const { return fd_; }
    std::uint64_t FileBytes() const { return fileBytes_; }
    // Where the appended data starts (the byte after its '_'); false without one.
    bool Appended(std::uint64_t* start) const;
    // The encoding named by <AppendedData> ("raw" or "base64").
    std::string AppendedEncoding() const;

private:
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    bool hasAppended_ = false;
    bool appendedMarked_ = false;
    std::uint64_t appendedStart_ = 0;
    // The markup, parsed in place: the document points into it.
    std::vector<char> text_;
    pugi::xml_document document_;
    pugi::xml_node root_;
};

class CVtkImageFile {
public:
    // Reads the markup of the file at `path` (as Xml() then Inspect() do).
    bool Open(const std::string& path, std::string* why);
    CVtkXmlFile& Xml() { return xml_; }
    // Finds the grid and the velocity array of the loaded image data, and checks that the file
    // holds what the array's extent needs (reading its size headers), without decoding it.
    bool Inspect(std::string* why);

    const SVtkGrid& Grid() const { return grid_; }
    const std::string& ArrayName() const { return name_; }
    // The array's nodes into a frame of Grid().nx x Grid().ny (u, v) pairs.
    bool Decode(float* frame, std::size_t* missing, std::string* why);

private:
    enum class EStored { ASCII, BINARY, APPENDED };

    // Runs the array's data through its size header, and with `writer` through its values too.
    bool Pass(CVtkNodeWriter* writer, std::string* why);

    CVtkXmlFile xml_;
    SVtkGrid grid_;
    std::string name_;
    SVtkArrayFormat format_;
    SVtkBinaryLayout layout_;
    EStored stored_ = EStored::ASCII;
    const char* text_ = nullptr;  // the array's own text (ascii, binary)
    std::size_t textBytes_ = 0;
    std::uint64_t offset_ = 0;  // into the appended data (appended)
    bool base64_ = false;       // appended data encoded as base64
    std::uint64_t dataBytes_ = 0;
};
