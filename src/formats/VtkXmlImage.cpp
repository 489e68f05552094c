/*
 * Reads the velocity of one 2-D image out of a VTK XML file, in three steps that must run in this
 * order. Load reads the markup up to the appended bytes, notes where those begin and parses what
 * it has. Inspect checks the attributes, works out the grid, chooses the array and records how and
 * where its values are stored. Decode writes them into a frame. Inspect and Decode share Pass,
 * which without a writer only checks. The XML object has to stay alive throughout, as it owns the
 * open descriptor and the buffer that the array's text points into.
 */
#include "VtkXmlImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Has no '>' because attributes may follow the name. It is searched for as plain bytes, before the
// markup is parsed.
constexpr std::string_view kAppendedTag = "<AppendedData";
// What closes the markup cut before the appended data (the elements still open there).
constexpr std::string_view kAppendedClose = "</AppendedData></VTKFile>";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Whitespace-separated numbers of an attribute, exactly `count` of them.
template <typename T>
bool ParseList(const char* text, T* out, int count) {
    // A missing attribute arrives as "" and fails at the first number. The test p < end has to
    // come before strchr, which would also match the terminating zero.
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (int k = 0; k < count; ++k) {
        while (p < end && std::strchr(" \t\r\n", *p) != nullptr) ++p;
        if (p < end && *p == '+') ++p;
        const std::from_chars_result r = std::from_chars(p, end, out[k]);
        if (r.ec != std::errc() || r.ptr == p) return false;
        p = r.ptr;
        // A number has to end at white space: read as integers, "0 1.5" stops at the point and is
        // refused.
        if (p < end && std::strchr(" \t\r\n", *p) == nullptr) return false;
    }
    while (p < end && std::strchr(" \t\r\n", *p) != nullptr) ++p;
    // Anything left over, such as a seventh number in an extent, fails here.
    return p == end;
}

// A parsed extent "x0 x1 y0 y1 z0 z1"; empty when any axis ends before it starts.
struct SExtent {
    // Inclusive node indexes, so "0 99" is 100 nodes and "0 0" is one layer. They are long long so
    // that the widest int range, 2^32 nodes on an axis, can be counted without overflow.
    long long e[6] = {};
    bool Empty() const { return e[1] < e[0] || e[3] < e[2] || e[5] < e[4]; }
    long long Nodes(int axis) const { return e[2 * axis + 1] - e[2 * axis] + 1; }
};

// A missing attribute has the value "" and is refused like a malformed one. On false, *extent may
// be partly overwritten.
bool ParseExtent(const pugi::xml_attribute& attribute, SExtent* extent) {
    if (!ParseList(attribute.value(), extent->e, 6)) return false;
    // Extents are ints in every writer; beyond that no count below can be trusted.
    for (long long v : extent->e) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Markup

CVtkXmlFile::~CVtkXmlFile() {
    // Load leaves the descriptor open: on success for reading appended data later, on failure for
    // this destructor to close.
    if (fd_ >= 0) close(fd_);
}

// False when there is no AppendedData element or no '_' before its data; *start is then left
// alone. Otherwise it is the file offset of the byte after the '_'.
bool CVtkXmlFile::Appended(std::uint64_t* start) const {
    if (!hasAppended_ || !appendedMarked_) return false;
    *start = appendedStart_;
    return true;
}

// The element's start tag survives the cut made in Load, so its attributes can still be read. An
// absent encoding gives an empty string, which Inspect refuses.
std::string CVtkXmlFile::AppendedEncoding() const {
    return root_.child("AppendedData").attribute("encoding").value();
}

// Call it once per object: it appends to text_ and replaces fd_ without closing a previous one.
bool CVtkXmlFile::Load(const std::string& path, std::string* why) {
    // Non-blocking, so that a FIFO put in a regular file's place cannot hang the open.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    // fstat asks about the file just opened, so the answer cannot belong to another file put under
    // the same path in the meantime.
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        *why = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        return false;
    }
    fileBytes_ = static_cast<std::uint64_t>(st.st_size);

    // The markup is read up to the appended data, whose raw bytes are no XML; the data itself is
    // read from the file when it is decoded. Pieces start small, so that a file of appended data
    // costs little more than its markup.
    std::vector<char>& text = text_;
    // Room for the whole file up front (only the pages read are ever touched), so that a file
    // without appended data is not copied as it grows.
    text.reserve(static_cast<std::size_t>(fileBytes_) + kAppendedClose.size());
    std::size_t piece = std::size_t{1} << 14;
    std::size_t searchedTo = 0;
    std::size_t tag = std::string_view::npos;
    std::size_t cut = 0;  // the byte after the start tag's '>', once found
    bool atEnd = false;
    while (true) {
        if (!atEnd) {
            const std::size_t had = text.size();
            text.resize(had + piece);
            ssize_t got;
            // A signal can interrupt the read before any byte arrives; that is no failure, so it
            // is tried again.
            do {
                got = read(fd_, text.data() + had, piece);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                *why = std::string("it cannot be read (") + std::strerror(errno) + ")";
                return false;
            }
            // read may return less than was asked, so the unused tail is cut off. text then holds
            // just the file's bytes from its start, and an index into it is also a file offset.
            text.resize(had + static_cast<std::size_t>(got));
            atEnd = got == 0;
            piece = std::min<std::size_t>(piece * 2, std::size_t{1} << 22);
            if (had == 0 && !text.empty()) {
                // Not markup at all: said at once, before a large file is read whole.
                std::size_t at = 0;
                if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) at = 3;
                while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
                if (at < text.size() && text[at] != '<') {
                    *why = "it is not a VTK XML file (it does not start with markup)";
                    return false;
                }
            }
        }
        // Taken anew in each round, because resize may have moved the buffer.
        const std::string_view view(text.data(), text.size());
        if (tag == std::string_view::npos) {
            tag = view.find(kAppendedTag, searchedTo);
            // A tag split between two reads has at most 12 of its 13 characters in the text so
            // far, so the last 12 bytes are searched again: after 16384 bytes without a match the
            // next search starts at 16372.
            searchedTo = view.size() >= kAppendedTag.size() ? view.size() - kAppendedTag.size() + 1 : 0;
        }
        if (tag != std::string_view::npos) {
            // The start tag's end, past any quoted attribute value; then the '_' after white space.
            char quote = 0;
            std::size_t at = tag + kAppendedTag.size();
            for (; at < view.size(); ++at) {
                const char c = view[at];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (at < view.size()) {
                cut = at + 1;
                std::size_t mark = cut;
                while (mark < view.size() && std::strchr(" \t\r\n", view[mark]) != nullptr) ++mark;
                // White space up to the end of what has been read decides nothing, so the loop
                // reads on until another byte or the end of the file shows whether a '_' follows.
                if (mark < view.size() || atEnd) {
                    hasAppended_ = true;
                    appendedMarked_ = mark < view.size() && view[mark] == '_';
                    // With the '>' at byte 999, a newline at 1000 and the '_' at 1001, cut is 1000
                    // and the data starts at 1002.
                    appendedStart_ = mark + 1;
                    break;
                }
            } else if (atEnd) {
                *why = "it ends inside its AppendedData tag";
                return false;
            }
        }
        if (atEnd) break;
    }
    if (hasAppended_) {
        // Drops the appended bytes that came in with the markup and closes the two open elements,
        // so that the parser sees a complete document. An AppendedData that is not directly inside
        // VTKFile would leave it unbalanced and be refused.
        text.resize(cut);
        text.insert(text.end(), kAppendedClose.begin(), kAppendedClose.end());
    }
    // pugixml expands no entity but the five of XML itself, so no declaration can make the
    // markup grow.
    const pugi::xml_parse_result parsed =
        document_.load_buffer_inplace(text.data(), text.size(), pugi::parse_default);
    // The nodes now point into text_, which was parsed in place, so it must not be changed or
    // resized any more.
    if (!parsed) {
        *why = std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ")";
        return false;
    }
    root_ = document_.document_element();
    if (std::strcmp(root_.name(), "VTKFile") != 0) {
        *why = "it is not a VTK XML file (its root element is <" + std::string(root_.name()) +
               ">, not <VTKFile>)";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Image data

bool CVtkImageFile::Open(const std::string& path, std::string* why) {
    return xml_.Load(path, why) && Inspect(why);
}

bool CVtkImageFile::Inspect(std::string* why) {
    const pugi::xml_node root = xml_.Root();
    const std::string type = xml_.Type();
    // Also reached when a collection lists a .vti that is really another collection, so
    // collections do not nest.
    if (type == "Collection") {
        *why = "it is a collection of data sets (.pvd), not image data";
        return false;
    }
    if (type == "RectilinearGrid" || type == "StructuredGrid" || type == "UnstructuredGrid" ||
        type == "PolyData" || type == "PRectilinearGrid" || type == "PStructuredGrid") {
        *why = "it holds a " + type + "; only uniform grids (VTK image data, .vti) are read";
        return false;
    }
    if (type == "PImageData") {
        *why =
            "it is the index of image data split into pieces (.pvti); only whole image data (.vti) is read";
        return false;
    }
    if (type != "ImageData") {
        *why = "its VTKFile type is " + Quoted(type) + "; only image data (ImageData) is read";
        return false;
    }

    // An absent attribute takes the default given here; the same holds for header_type, and an
    // absent compressor means uncompressed data.
    const std::string order = root.attribute("byte_order").as_string("LittleEndian");
    if (order != "LittleEndian" && order != "BigEndian") {
        *why = "its byte_order " + Quoted(order) + " is neither LittleEndian nor BigEndian";
        return false;
    }
    const std::string header = root.attribute("header_type").as_string("UInt32");
    if (header != "UInt32" && header != "UInt64") {
        *why = "its header_type " + Quoted(header) + " is neither UInt32 nor UInt64";
        return false;
    }
    const std::string compressor = root.attribute("compressor").as_string();
    if (!compressor.empty() && compressor != "vtkZLibDataCompressor") {
        *why = "its data is compressed with " + compressor +
               "; only zlib-compressed (vtkZLibDataCompressor) or uncompressed data is read";
        return false;
    }
    format_.bigEndian = order == "BigEndian";
    layout_.bigEndian = format_.bigEndian;
    layout_.headerBytes = header == "UInt64" ? 8 : 4;
    layout_.compressed = !compressor.empty();

    const pugi::xml_node image = root.child("ImageData");
    if (!image) {
        *why = "it has no ImageData element";
        return false;
    }
    SExtent whole;
    if (!ParseExtent(image.attribute("WholeExtent"), &whole)) {
        *why = "its WholeExtent " + Quoted(image.attribute("WholeExtent").value()) +
               " is not six whole numbers of an int's range";
        return false;
    }
    // The one piece that holds data; a piece with an empty extent holds none.
    pugi::xml_node piece;
    int pieces = 0;
    SExtent extent;
    for (const pugi::xml_node p : image.children("Piece")) {
        SExtent e;
        const pugi::xml_attribute attribute =
            p.attribute("Extent") ? p.attribute("Extent") : image.attribute("WholeExtent");
        if (!ParseExtent(attribute, &e)) {
            *why = "its Piece's Extent " + Quoted(attribute.value()) +
                   " is not six whole numbers of an int's range";
            return false;
        }
        // Skipped before the bounds check, so the indexes of an empty piece need not lie inside
        // the WholeExtent.
        if (e.Empty()) continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (e.e[2 * axis] < whole.e[2 * axis] || e.e[2 * axis + 1] > whole.e[2 * axis + 1]) {
                *why = "its Piece's Extent " + Quoted(attribute.value()) +
                       " reaches beyond its WholeExtent " + Quoted(image.attribute("WholeExtent").value());
                return false;
            }
        }
        ++pieces;
        piece = p;
        extent = e;
    }
    if (pieces == 0) {
        *why = "it holds no Piece with data";
        return false;
    }
    if (pieces > 1) {
        *why = "it holds its data in " + std::to_string(pieces) +
               " pieces; only image data in one piece is read";
        return false;
    }
    const long long nx = extent.Nodes(0), ny = extent.Nodes(1), nz = extent.Nodes(2);
    if (nz > 1 && nx > 1 && ny > 1) {
        *why = "it is a 3-D volume of " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
               std::to_string(nz) + " nodes; only a single layer in z (2-D image data) is read";
        return false;
    }
    // Here nx or ny is 1, since full volumes have been refused: 64 x 1 x 32 nodes lie in the x-z
    // plane.
    if (nz > 1) {
        *why = "its image lies in the " + std::string(nx > 1 ? "x-z" : "y-z") +
               " plane; only images in the x-y plane are read";
        return false;
    }
    double origin[3] = {0.0, 0.0, 0.0}, spacing[3] = {1.0, 1.0, 1.0};
    double direction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct SList {
        const char* name;
        double* values;
        int count;
    } lists[] = {{"Origin", origin, 3}, {"Spacing", spacing, 3}, {"Direction", direction, 9}};
    for (const SList& list : lists) {
        const pugi::xml_attribute attribute = image.attribute(list.name);
        if (!attribute) continue;
        // ParseList lets "inf" and "nan" through for doubles, so each value is tested as well; the
        // loop does not run if the parse failed.
        bool finite = ParseList(attribute.value(), list.values, list.count);
        for (int k = 0; finite && k < list.count; ++k) finite = std::isfinite(list.values[k]);
        if (!finite) {
            *why = "its " + std::string(list.name) + " " + Quoted(attribute.value()) + " is not " +
                   std::to_string(list.count) + " finite numbers";
            return false;
        }
    }
    for (int k = 0; k < 9; ++k) {
        // In the 3 x 3 matrix stored as nine values the diagonal is at 0, 4 and 8, where k % 4 is
        // 0. The tolerance lets slightly rounded text pass.
        if (std::fabs(direction[k] - (k % 4 == 0 ? 1.0 : 0.0)) > 1e-9) {
            *why = "its Direction " + Quoted(image.attribute("Direction").value()) +
                   " is not the identity; only images along the x and y axes are read";
            return false;
        }
    }
    // In VTK the Origin is the position of index 0, not of the extent's first node, so the first
    // indexes go along: with Origin 0, Spacing 0.5 and an extent starting at 10, the first node
    // lies at x = 5.
    const long long first[2] = {extent.e[0], extent.e[2]};
    if (!MakeVtkGrid(nx, ny, origin, spacing, first, &grid_, why)) return false;

    // The velocity: the array PointData names as its Vectors, else its only one of 2 or 3 components.
    const pugi::xml_node pointData = piece.child("PointData");
    const std::string vectors = pointData.attribute("Vectors").as_string();
    pugi::xml_node array;
    std::vector<std::string> candidates;
    for (const pugi::xml_node a : pointData.children("DataArray")) {
        const int components = a.attribute("NumberOfComponents").as_int(1);
        if (!vectors.empty()) {
            // A named array is taken whatever its component count, which is checked further down;
            // the first of that name wins.
            if (vectors == a.attribute("Name").as_string()) {
                array = a;
                break;
            }
        } else if (components == 2 || components == 3) {
            // Each candidate overwrites the one before, but array is used only if there was just
            // one, as several are refused below.
            array = a;
            candidates.push_back(a.attribute("Name").as_string());
        }
    }
    if (!vectors.empty() && !array) {
        *why = "its PointData names " + Quoted(vectors) + " as its Vectors, but holds no array of that name";
        return false;
    }
    if (candidates.size() > 1) {
        std::string names;
        for (const std::string& n : candidates) names += (names.empty() ? "" : ", ") + Quoted(n);
        *why = "it holds several point-data arrays of 2 or 3 components (" + names +
               ") and names none of them as its Vectors";
        return false;
    }
    if (!array) {
        // Looked at only to give a clearer reason; without a point-data array the file is refused
        // either way.
        for (const pugi::xml_node a : piece.child("CellData").children("DataArray")) {
            const int components = a.attribute("NumberOfComponents").as_int(1);
            if (components == 2 || components == 3) {
                *why = "its vectors " + Quoted(a.attribute("Name").as_string()) +
                       " are cell data; only point data (values at the nodes) is read";
                return false;
            }
        }
        *why = "it holds no point-data array of 2 or 3 components to take as the velocity";
        return false;
    }
    name_ = array.attribute("Name").as_string();
    const int components = array.attribute("NumberOfComponents").as_int(1);
    // Only an array named by Vectors can fail here, as the search by component count has already
    // picked 2 or 3.
    if (components != 2 && components != 3) {
        *why = "its vector array " + Quoted(name_) + " has " + std::to_string(components) +
               " components; a flow field needs 2, or 3 with the third zero everywhere";
        return false;
    }
    format_.components = components;
    const std::string typeName = array.attribute("type").as_string();
    if (!VtkScalarOfXmlName(typeName, &format_.type)) {
        *why = "its array " + Quoted(name_) + " is of type " + Quoted(typeName) +
               "; only integer, Float32 and Float64 arrays are read";
        return false;
    }
    const std::uint64_t nodes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    if (const pugi::xml_attribute tuples = array.attribute("NumberOfTuples");
        tuples && tuples.as_ullong() != nodes) {
        *why = "its array " + Quoted(name_) + " holds " + tuples.as_string() + " tuples, its extent has " +
               std::to_string(nodes) + " nodes";
        return false;
    }
    // The builder refuses far smaller grids; this only keeps the byte count below from overflowing.
    if (nodes > (std::uint64_t{1} << 58)) {
        *why = "its grid of " + grid_.Describe() + " is too large to hold";
        return false;
    }
    // The cap above bounds this product: 2^58 nodes of three 8-byte components come to 24 * 2^58
    // bytes, under 2^63.
    dataBytes_ = nodes * static_cast<std::uint64_t>(components) * VtkScalarBytes(format_.type);

    const std::string stored = array.attribute("format").as_string();
    if (stored == "ascii" || stored == "binary") {
        stored_ = stored == "ascii" ? EStored::ASCII : EStored::BINARY;
        // Points into the parsed markup and is not a copy, so it is valid only as long as xml_ is.
        text_ = array.text().get();
        // For 6 values, 9 characters give 9 / 2 + 1 = 5 in the check below and are refused; 11,
        // the least that can hold them, give 6 and pass.
        textBytes_ = std::strlen(text_);
        // Every value takes a character and a separator: a shorter text cannot hold the extent.
        if (stored_ == EStored::ASCII &&
            textBytes_ / 2 + 1 < nodes * static_cast<std::uint64_t>(components)) {
            *why = "its array " + Quoted(name_) + " holds " + std::to_string(textBytes_) +
                   " characters of text, too few for the " + std::to_string(nodes * components) +
                   " values its extent needs";
            return false;
        }
    } else if (stored == "appended") {
        stored_ = EStored::APPENDED;
        std::uint64_t start = 0;
        if (!xml_.Appended(&start)) {
            *why =
                "its array " + Quoted(name_) + " is appended, but the file has no appended data after a '_'";
            return false;
        }
        const std::string encoding = xml_.AppendedEncoding();
        if (encoding != "raw" && encoding != "base64") {
            *why = "its AppendedData encoding " + Quoted(encoding) + " is neither raw nor base64";
            return false;
        }
        base64_ = encoding == "base64";
        // An absent offset counts as 0. from_chars takes no sign or white space for an unsigned
        // number, so "-4" is refused.
        const char* offsetText = array.attribute("offset").as_string("0");
        unsigned long long offset = 0;
        const char* end = offsetText + std::strlen(offsetText);
        const std::from_chars_result r = std::from_chars(offsetText, end, offset);
        if (r.ec != std::errc() || r.ptr != end) {
            *why = "its array " + Quoted(name_) + " has the offset " + Quoted(offsetText) +
                   ", not a whole number";
            return false;
        }
        // Subtracts rather than adds, so a huge offset cannot wrap round, and min keeps the
        // difference from going below zero. In a file of 1000 bytes with start at 200, offsets up
        // to 800 pass.
        if (offset > xml_.FileBytes() - std::min(start, xml_.FileBytes())) {
            *why = "its array " + Quoted(name_) + " starts " + std::to_string(offset) +
                   " bytes into the appended data, beyond the end of the file";
            return false;
        }
        offset_ = start + offset;
    } else {
        *why = "its array " + Quoted(name_) + " has the format " + Quoted(stored) +
               "; only ascii, binary and appended are read";
        return false;
    }
    // A trial run without a writer reads the header of binary data, so that an error there shows
    // before Decode is given a frame.
    return Pass(nullptr, why);
}

// With a null writer it only checks; with one it also delivers the values. The input is made anew
// in each call, so both runs begin at the first byte.
bool CVtkImageFile::Pass(CVtkNodeWriter* writer, std::string* why) {
    if (stored_ == EStored::ASCII) {
        if (writer == nullptr) return true;
        CVtkInput in(text_, textBytes_);
        const std::uint64_t values = dataBytes_ / VtkScalarBytes(format_.type);
        return DecodeVtkText(in, values, true, *writer, why);
    }
    CVtkInput in = stored_ == EStored::BINARY ? CVtkInput(text_, textBytes_)
                                              : CVtkInput(xml_.Descriptor(), offset_, xml_.FileBytes());
    CVtkRawSource raw(in);
    CVtkBase64Source decoded(in);
    // Both readers wrap the same input, but only the chosen one is read from. Data inside the
    // markup is taken as base64, appended data only if its encoding says so. The cast gives the
    // two arms of the choice a common type.
    CVtkByteSource& source =
        stored_ == EStored::BINARY || base64_ ? static_cast<CVtkByteSource&>(decoded) : raw;
    SVtkBlocks blocks;
    // The header has to be read first: it fills blocks, and DecodeVtkBinary goes on from the same
    // source.
    if (!ReadVtkBinaryHeader(source, layout_, dataBytes_, &blocks, why)) return false;
    return writer == nullptr || DecodeVtkBinary(source, layout_, dataBytes_, blocks, *writer, why);
}

// Needs a successful Inspect and a frame with room for all the grid's nodes. *missing is set on
// success only.
bool CVtkImageFile::Decode(float* frame, std::size_t* missing, std::string* why) {
    CVtkNodeWriter writer(frame, grid_.nx, grid_.ny, grid_.flipX, grid_.flipY, format_);
    writer.SetArrayName(name_);
    if (!Pass(&writer, why)) return false;
    // Catches values that stop short without Pass reporting an error, which would leave part of
    // the frame unwritten.
    if (writer.NodesDone() != writer.Nodes()) {
        *why = "its array " + Quoted(name_) + " ends before its extent's last node";
        return false;
    }
    *missing = writer.Missing();
    return true;
}
