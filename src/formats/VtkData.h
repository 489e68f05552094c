#pragma once
// The layers under the VTK readers: value types, a sequential reader over memory or a region of a
// file, base64 and the zlib-compressed block layout of the XML files, and the conversion of an
// array's nodes into a frame of (u, v) float pairs. Every function that can fail says why in a
// clause ("its array ...") that the reader puts after the file's name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Geometry.h"

enum class EVtkScalar { INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64, FLOAT32, FLOAT64 };

// "Int8" ... "Float64" as the XML files name them; false for others ("String", "Bit").
bool VtkScalarOfXmlName(std::string_view name, EVtkScalar* type);
// "unsigned_char" ... "double" as the legacy files name them (lower case); false for others.
bool VtkScalarOfLegacyName(std::string_view name, EVtkScalar* type);
std::size_t VtkScalarBytes(EVtkScalar type);

// The grid of an image as a frame lays it out: nx x ny nodes over `box`, mirrored along the axes
// whose spacing is negative.
struct SVtkGrid {
    int nx = 0, ny = 0;
    DomainRect box{};
    bool flipX = false, flipY = false;

    // The same grid, up to the rounding of the coordinates' text.
    bool SameAs(const SVtkGrid& other) const;
    // "7 x 5 nodes over [0.5, 2] x [-1, 1]"
    std::string Describe() const;
};

// The grid of nx x ny nodes whose first, numbered `first` along each axis, lies at
// origin + spacing * first; false with the reason for a zero spacing, a count beyond an int or
// coordinates beyond a float.
bool MakeVtkGrid(long long nx, long long ny, const double origin[2], const double spacing[2],
                 const long long first[2], SVtkGrid* grid, std::string* why);

// Sequential bytes from memory, or from [offset, end) of an open file read in pieces into a buffer
// of its own (so that a frame's data never needs to be in memory twice).
class CVtkInput {
public:
    CVtkInput(const void* data, std::size_t size);
    CVtkInput(int fd, std::uint64_t offset, std::uint64_t end);

    // Bytes left before the end (of the memory, or of the file's region).
    std::uint64_t Remaining() const { return (end_ - offset_) + static_cast<std::uint64_t>(last_ - next_); }
    // The position in the file of the next byte (for memory: bytes taken so far).
    std::uint64_t Position() const { return offset_ - static_cast<std::uint64_t>(last_ - next_); }
    // The bytes available at once (reading the next piece when none are left); 0 at the end or
    // after a read error.
    std::size_t Peek(const unsigned char** bytes);
    void Advance(std::size_t n) { next_ += n; }
    // Exactly n bytes, or false (the end came first, or the file could not be read).
    bool Read(void* to, std::size_t n);
    // Passes over n bytes; false if fewer are left.
    bool Skip(std::uint64_t n);
    // The next byte, or -1 at the end.
    int Get() {
        if (next_ == last_ && !Refill()) return -1;
        return *next_++;
    }
    // Set when the file could not be read (the system's reason); empty at a plain end.
    const std::string& ReadError() const { return readError_; }

private:
    bool Refill();

    int fd_ = -1;
    std::uint64_t offset_ = 0;  // of the byte after the buffer's last
    std::uint64_t end_ = 0;
    const unsigned char* next_ = nullptr;
    const unsigned char* last_ = nullptr;
    std::vector<unsigned char> buffer_;
    std::string readError_;
};

// The clause for an input that ended early: the read error when there was one.
std::string VtkEndedEarly(const CVtkInput& in, const std::string& what);

// The shape of an array's values as stored.
struct SVtkArrayFormat {
    EVtkScalar type = EVtkScalar::FLOAT32;
    int components = 2;  // 2 or 3
    bool bigEndian = false;
};

// Writes the nodes of a 2- or 3-component array, in the file's order (x fastest, then y), into a
// frame of nx * ny (u, v) float pairs with row 0 at the lowest y, mirrored along the axes whose
// spacing is negative. A node with a value that is not finite (or beyond a float) becomes zero
// velocity and counts as missing; a third component must be zero at every other node.
class CVtkNodeWriter {
public:
    CVtkNodeWriter(float* frame, int nx, int ny, bool flipX, bool flipY, const SVtkArrayFormat& format);

    // Stored values, in any pieces; false once a node's third component is not zero.
    bool Feed(const unsigned char* bytes, std::size_t n);
    // Values given as text, one at a time.
    bool FeedValue(double value);
    // Text values stored as float: parsed as float, so that each reads back exactly as written.
    bool ParsesAsFloat() const { return format_.type == EVtkScalar::FLOAT32; }

    std::uint64_t Nodes() const { return nodes_; }
    std::uint64_t NodesDone() const { return done_; }
    std::size_t Missing() const { return missing_; }
    // Why Feed refused (the third component), empty otherwise.
    const std::string& Failure() const { return failure_; }
    // The name of the array, for the failure's wording.
    void SetArrayName(std::string name) { arrayName_ = std::move(name); }

private:
    template <typename T, bool kSwap>
    bool FeedNodes(const unsigned char* bytes, std::size_t count);
    // `run` nodes of native Float32 into the current row (left to right); false, having written
    // them but advanced nothing, when one of them needs the node-by-node path.
    bool CopyFloatRun(const unsigned char* bytes, std::size_t run);
    // One node whose components have been converted; `finite` false makes it missing.
    bool Store(float u, float v, bool finite, bool wZero, double w);
    void NextRow();
    bool RefuseThird(double w);

    float* frame_;
    int nx_, ny_;
    bool flipX_, flipY_;
    SVtkArrayFormat format_;
    std::size_t nodeBytes_;
    bool (CVtkNodeWriter::*feed_)(const unsigned char*, std::size_t) = nullptr;
    std::uint64_t nodes_ = 0, done_ = 0;
    std::size_t missing_ = 0;
    // The row being written: where its next node goes and how many nodes of it are left.
    float* at_ = nullptr;
    int step_ = 2;
    int leftInRow_ = 0;
    int row_ = 0;
    // A node split between two pieces of input.
    unsigned char carry_[24] = {};
    std::size_t carryBytes_ = 0;
    // Text values of the node being read.
    double text_[3] = {};
    int textCount_ = 0;
    std::string failure_;
    std::string arrayName_;
};

// Decoded bytes in order: the raw bytes of an input, or its base64 text decoded.
class CVtkByteSource {
public:
    virtual ~CVtkByteSource() = default;
    // Exactly n bytes, or false with the reason.
    virtual bool Read(unsigned char* to, std::size_t n, std::string* why) = 0;
    // Ends one base64 stream where the next starts afresh (the header and the data of a compressed
    // array are encoded apart); nothing for raw bytes.
    virtual bool EndStream(std::string* /*why*/) { return true; }
    // At most this many bytes can still come (for checks before anything is decoded).
    virtual std::uint64_t MostLeft() const = 0;
    // The next n bytes handed to the writer in pieces; false with the reason (the writer's own
    // when it refused a node).
    virtual bool Pass(std::uint64_t n, CVtkNodeWriter& writer, std::string* why);
};

class CVtkRawSource : public CVtkByteSource {
public:
    explicit CVtkRawSource(CVtkInput& in) : in_(in) {}
    bool Read(unsigned char* to, std::size_t n, std::string* why) override;
    std::uint64_t MostLeft() const override { return in_.Remaining(); }
    // Straight from the input's buffer, without a copy of its own.
    bool Pass(std::uint64_t n, CVtkNodeWriter& writer, std::string* why) override;

private:
    CVtkInput& in_;
};

// Base64 text, white space skipped, '=' padding only at the end of a stream.
class CVtkBase64Source : public CVtkByteSource {
public:
    explicit CVtkBase64Source(CVtkInput& in) : in_(in) {}
    bool Read(unsigned char* to, std::size_t n, std::string* why) override;
    bool EndStream(std::string* why) override;
    std::uint64_t MostLeft() const override { return in_.Remaining() / 4 * 3 + pendingCount_; }

private:
    // The next group of four characters as up to three bytes into pending_.
    bool NextQuad(std::string* why);

    CVtkInput& in_;
    unsigned char pending_[3] = {};
    int pendingAt_ = 0;
    int pendingCount_ = 0;
    bool padded_ = false;  // the stream's last group (with '=') has been read
};

// How an XML array's binary data is laid out: the size header's word, and whether the data comes
// in zlib-compressed blocks.
struct SVtkBinaryLayout {
    int headerBytes = 4;  // UInt32 or UInt64 words
    bool bigEndian = false;
    bool compressed = false;
};

// The header of an array's binary data, checked against the `bytes` the extent needs and against
// what the source can still hold, so that a file that promises more than it holds is refused
// before any memory is set aside for it.
struct SVtkBlocks {
    std::uint64_t blockBytes = 0;           // uncompressed size of every block but the last
    std::uint64_t lastBytes = 0;            // uncompressed size of the last
    std::vector<std::uint64_t> compressed;  // compressed size of each block
};
bool ReadVtkBinaryHeader(CVtkByteSource& source, const SVtkBinaryLayout& layout, std::uint64_t bytes,
                         SVtkBlocks* blocks, std::string* why);
// The data after the header, decoded into the writer.
bool DecodeVtkBinary(CVtkByteSource& source, const SVtkBinaryLayout& layout, std::uint64_t bytes,
                     const SVtkBlocks& blocks, CVtkNodeWriter& writer, std::string* why);

// `count` numbers as text into the writer. With `exact`, nothing but white space may follow them.
bool DecodeVtkText(CVtkInput& in, std::uint64_t count, bool exact, CVtkNodeWriter& writer, std::string* why);
// Passes over `count` numbers as text (the arrays a legacy file holds before the one read).
bool SkipVtkText(CVtkInput& in, std::uint64_t count, std::string* why);
// The next white-space separated word of at most 63 characters into `word` (NUL-terminated);
// its length, 0 at the end, or 64 for a longer word (cut).
std::size_t NextVtkWord(CVtkInput& in, char (&word)[64]);
