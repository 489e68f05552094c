/*
 * Turns the values of a VTK array, binary or text, into a frame of interleaved u, v floats. For
 * binary data, ReadVtkBinaryHeader must run first: it checks the size header against the bytes the
 * extent needs and fills the block list that DecodeVtkBinary then works through. A byte source,
 * raw or base64, draws on a CVtkInput over memory or a file descriptor and hands pieces of bytes
 * to a CVtkNodeWriter, which swaps, narrows and places the nodes. Text takes a shorter path, word
 * by word through DecodeVtkText into the writer's FeedValue. Source and writer both keep their
 * position between calls, so the bytes must arrive in file order. A failure returns false with the
 * reason in a string that is worded to follow the name of the file or array.
 */
#include "VtkData.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// The input's pieces: large enough that a read costs little per byte, small enough to stay in cache
// while the nodes are converted.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

// Deflate cannot make more than about 1032 bytes of one: a block that claims more is damaged, and
// is refused before any memory is set aside for it.
constexpr std::uint64_t kMostInflation = 1032;

// Pairs a type name as the file spells it with the scalar type it stands for. The tables are
// short, so the lookups simply walk them.
struct SScalarName {
    const char* name;
    EVtkScalar type;
};

constexpr SScalarName kXmlNames[] = {
    {"Int8", EVtkScalar::INT8},       {"UInt8", EVtkScalar::UINT8},   {"Int16", EVtkScalar::INT16},
    {"UInt16", EVtkScalar::UINT16},   {"Int32", EVtkScalar::INT32},   {"UInt32", EVtkScalar::UINT32},
    {"Int64", EVtkScalar::INT64},     {"UInt64", EVtkScalar::UINT64}, {"Float32", EVtkScalar::FLOAT32},
    {"Float64", EVtkScalar::FLOAT64},
};

// The legacy writer stores vtkIdType as int, and long as the 8 bytes it has on this platform.
constexpr SScalarName kLegacyNames[] = {
    {"unsigned_char", EVtkScalar::UINT8},
    {"char", EVtkScalar::INT8},
    {"signed_char", EVtkScalar::INT8},
    {"unsigned_short", EVtkScalar::UINT16},
    {"short", EVtkScalar::INT16},
    {"unsigned_int", EVtkScalar::UINT32},
    {"int", EVtkScalar::INT32},
    {"vtkidtype", EVtkScalar::INT32},
    {"unsigned_long", EVtkScalar::UINT64},
    {"long", EVtkScalar::INT64},
    {"vtktypeuint64", EVtkScalar::UINT64},
    {"vtktypeint64", EVtkScalar::INT64},
    {"unsigned_long_long", EVtkScalar::UINT64},
    {"long_long", EVtkScalar::INT64},
    {"float", EVtkScalar::FLOAT32},
    {"double", EVtkScalar::FLOAT64},
};

// Takes an int so that the negative value Get returns at the end of the input can be passed in; it
// counts as no space. The set is fixed and does not depend on the locale.
bool IsSpace(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

// Base64 sextets; the rest mark white space, padding or a character that has no place there.
constexpr signed char kSpace = -2, kPad = -3, kInvalid = -1;
// Maps each of the 256 byte values to its sextet or to one of the negative marks. Since the marks
// are negative and the sextets are not, a single OR over several entries tells whether all of them
// are sextets.
struct SBase64Table {
    signed char value[256];
    constexpr SBase64Table() : value() {
        // Every entry starts as invalid, so the steps below need to name only the characters that
        // are allowed.
        for (int c = 0; c < 256; ++c) value[c] = kInvalid;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int k = 0; k < 64; ++k)
            value[static_cast<unsigned char>(alphabet[k])] = static_cast<signed char>(k);
        for (char c : {' ', '\n', '\r', '\t', '\f', '\v'}) value[static_cast<unsigned char>(c)] = kSpace;
        value[static_cast<unsigned char>('=')] = kPad;
    }
};
constexpr SBase64Table kBase64;

// Names a character for an error message. Printable ones are quoted; the space, control characters
// and bytes from 127 up would not show, so they are given in hexadecimal, a space as "the byte
// 0x20".
std::string CharacterName(int c) {
    char text[32];
    if (c > 32 && c < 127) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "the byte 0x%02X", c);
    }
    return text;
}

// Nine significant digits are enough to tell any two different floats apart, so two boxes that
// differ do not read the same in a message.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Reads one value of type T from bytes that need not be aligned, which is why it goes through
// memcpy and not a cast pointer. The bytes are swapped while they are still an integer, because a
// float with its bytes in the wrong order could be a NaN whose bits change when it is copied.
template <typename T, bool kSwap>
T Load(const unsigned char* p) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(*p);
    } else {
        using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
        U bits;
        std::memcpy(&bits, p, sizeof bits);
        if constexpr (kSwap) {
            if constexpr (sizeof(T) == 2) {
                bits = __builtin_bswap16(bits);
            } else if constexpr (sizeof(T) == 4) {
                bits = __builtin_bswap32(bits);
            } else {
                bits = __builtin_bswap64(bits);
            }
        }
        T value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
}

// A value as a float; false when it is not finite or lies beyond a float's range.
template <typename T>
bool Narrow(T value, float* out) {
    if constexpr (std::is_same_v<T, float>) {
        *out = value;
        // The float is stored even when it is not finite, so a caller must look at the result
        // before it uses the value.
        return std::isfinite(value);
    } else if constexpr (std::is_same_v<T, double>) {
        // Written as a negated <= so that NaN, which fails every comparison, is refused along with
        // infinity and values too large for a float. The output is then left as it was.
        if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
        *out = static_cast<float>(value);
        return true;
    } else {
        *out = static_cast<float>(value);
        // Even the largest 64-bit integer, about 1.8e19, is far inside a float's range, so
        // integers cannot fail here. Above 2^24 they may be rounded.
        return true;
    }
}

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

// The match is exact, including case. An unknown name returns false and leaves the type untouched.
bool VtkScalarOfXmlName(std::string_view name, EVtkScalar* type) {
    for (const SScalarName& n : kXmlNames) {
        if (name == n.name) {
            *type = n.type;
            return true;
        }
    }
    return false;
}

// The table holds lower-case names, so a name such as "vtkIdType" is found only once it has been
// put into lower case.
bool VtkScalarOfLegacyName(std::string_view name, EVtkScalar* type) {
    for (const SScalarName& n : kLegacyNames) {
        if (name == n.name) {
            *type = n.type;
            return true;
        }
    }
    return false;
}

std::size_t VtkScalarBytes(EVtkScalar type) {
    switch (type) {
        case EVtkScalar::INT8:
        case EVtkScalar::UINT8:
            return 1;
        case EVtkScalar::INT16:
        case EVtkScalar::UINT16:
            return 2;
        case EVtkScalar::INT32:
        case EVtkScalar::UINT32:
        case EVtkScalar::FLOAT32:
            return 4;
        case EVtkScalar::INT64:
        case EVtkScalar::UINT64:
        case EVtkScalar::FLOAT64:
            return 8;
    }
    // Reached only by a value that none of the cases covers; 1 keeps a size taken from it from
    // being zero.
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Grid

bool SVtkGrid::SameAs(const SVtkGrid& other) const {
    // The counts and directions must agree exactly, because they decide where a node lands in the
    // frame. Only the box is compared with a tolerance.
    if (nx != other.nx || ny != other.ny || flipX != other.flipX || flipY != other.flipY) return false;
    // The tolerance is a hundred-thousandth of this grid's own width and height: a box from 0 to
    // 10 may differ by 0.0001 at either end. It absorbs the rounding of origins and spacings
    // written as text.
    const double tx = 1e-5 * (static_cast<double>(box.xmax) - box.xmin);
    const double ty = 1e-5 * (static_cast<double>(box.ymax) - box.ymin);
    return std::fabs(static_cast<double>(box.xmin) - other.box.xmin) <= tx &&
           std::fabs(static_cast<double>(box.xmax) - other.box.xmax) <= tx &&
           std::fabs(static_cast<double>(box.ymin) - other.box.ymin) <= ty &&
           std::fabs(static_cast<double>(box.ymax) - other.box.ymax) <= ty;
}

std::string SVtkGrid::Describe() const {
    return std::to_string(nx) + " x " + std::to_string(ny) + " nodes over [" + Number(box.xmin) + ", " +
           Number(box.xmax) + "] x [" + Number(box.ymin) + ", " + Number(box.ymax) + "]";
}

// Works out the box that the nodes span and the direction of each axis. With origin 0, spacing
// -0.5, first index 0 and 5 nodes, a is 0 and b is -2, so the box runs from -2 to 0 and the axis
// is marked as flipped.
bool MakeVtkGrid(long long nx, long long ny, const double origin[2], const double spacing[2],
                 const long long first[2], SVtkGrid* grid, std::string* why) {
    // The grid keeps its counts as int, so this must come before the casts further down.
    if (nx > std::numeric_limits<int>::max() || ny > std::numeric_limits<int>::max()) {
        *why =
            "its grid of " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes is too large to hold";
        return false;
    }
    double corner[2][2];
    const long long count[2] = {nx, ny};
    for (int axis = 0; axis < 2; ++axis) {
        if (spacing[axis] == 0.0) {
            *why = std::string("its spacing is zero in ") + (axis == 0 ? "x" : "y") +
                   ", so its nodes cover no area";
            return false;
        }
        // A negative spacing runs the axis backwards: the box is the same, the rows are mirrored.
        const double a = origin[axis] + spacing[axis] * static_cast<double>(first[axis]);
        // The box runs from the first node to the last, which is one spacing fewer than there are
        // nodes.
        const double b = a + spacing[axis] * static_cast<double>(count[axis] - 1);
        corner[axis][0] = std::min(a, b);
        corner[axis][1] = std::max(a, b);
    }
    const double most = std::numeric_limits<float>::max();
    for (const auto& axis : corner) {
        // The corners are computed as doubles and checked before they are narrowed. The negated
        // test also turns away NaN, which an origin or spacing that is not finite can produce.
        if (!(std::fabs(axis[0]) <= most && std::fabs(axis[1]) <= most)) {
            *why = "its grid reaches beyond the range of a float";
            return false;
        }
    }
    // The grid is written only after every check has passed, so a refused grid leaves the caller's
    // copy as it was.
    grid->nx = static_cast<int>(nx);
    grid->ny = static_cast<int>(ny);
    grid->flipX = spacing[0] < 0.0;
    grid->flipY = spacing[1] < 0.0;
    grid->box = DomainRect{static_cast<float>(corner[0][0]), static_cast<float>(corner[1][0]),
                           static_cast<float>(corner[0][1]), static_cast<float>(corner[1][1])};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Input

CVtkInput::CVtkInput(const void* data, std::size_t size)
    : offset_(size),
      end_(size),
      next_(static_cast<const unsigned char*>(data)),
      last_(static_cast<const unsigned char*>(data) + size) {}

// Covers the bytes from offset up to end. An end that lies before the offset is raised to it,
// which gives an empty range and keeps end_ - offset_ from wrapping round.
CVtkInput::CVtkInput(int fd, std::uint64_t offset, std::uint64_t end)
    : fd_(fd), offset_(offset), end_(std::max(offset, end)) {}

// Replaces the buffer with the next piece of the file. It may run only when the buffered bytes are
// used up, and pointers handed out by Peek are stale afterwards. An input over memory has no
// descriptor, so it simply ends here.
bool CVtkInput::Refill() {
    if (fd_ < 0 || offset_ >= end_) return false;
    // The buffer is allocated at the first read, so an input over memory never pays for it.
    if (buffer_.empty()) buffer_.resize(kPieceBytes);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - offset_));
    for (;;) {
        // pread takes the position as an argument and does not move the descriptor's own, so other
        // readers of the same descriptor are not disturbed. It may return fewer bytes than asked
        // for; the next refill carries on from there. A call interrupted by a signal is repeated.
        const ssize_t got = pread(fd_, buffer_.data(), want, static_cast<off_t>(offset_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            readError_ = std::strerror(errno);
        } else if (got == 0) {
            // Shorter than it was when it was opened: cut while we read it.
            readError_ = "the file became shorter while it was read";
        }
        if (got <= 0) {
            // Pulling the end back to the current position makes later refills fail at once, so
            // the first error stays the one reported and nothing after the gap is taken for data.
            end_ = offset_;
            next_ = last_ = nullptr;
            return false;
        }
        next_ = buffer_.data();
        last_ = next_ + got;
        // offset_ is the file position behind the buffered bytes, not that of the next byte to be
        // handed out. Skip relies on this.
        offset_ += static_cast<std::uint64_t>(got);
        return true;
    }
}

// Shows the buffered bytes without using them up; the caller must advance past what it took. A
// result of 0 means the end or a read error, and the pointer is then not set.
std::size_t CVtkInput::Peek(const unsigned char** bytes) {
    if (next_ == last_ && !Refill()) return 0;
    *bytes = next_;
    return static_cast<std::size_t>(last_ - next_);
}

// Copies exactly n bytes, across as many refills as that takes. When the input ends first, the
// bytes copied so far are used up all the same.
bool CVtkInput::Read(void* to, std::size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    while (n > 0) {
        const unsigned char* p = nullptr;
        const std::size_t got = Peek(&p);
        if (got == 0) return false;
        const std::size_t take = std::min(got, n);
        std::memcpy(out, p, take);
        next_ += take;
        out += take;
        n -= take;
    }
    return true;
}

// Passes over n bytes without reading those that are not yet buffered. With 100 bytes buffered, a
// skip of 250 drops the buffer and moves offset_ on by 150. For an input over memory offset_
// equals end_, so nothing beyond the buffer can be skipped.
bool CVtkInput::Skip(std::uint64_t n) {
    const std::uint64_t buffered = static_cast<std::uint64_t>(last_ - next_);
    if (n <= buffered) {
        next_ += n;
        return true;
    }
    n -= buffered;
    next_ = last_;
    // Compared as a difference, because offset_ + n could overflow when n comes from a damaged
    // header.
    if (n > end_ - offset_) return false;
    offset_ += n;
    return true;
}

// A read error is the real cause when there is one, so it takes the place of the caller's message
// that the data is too short.
std::string VtkEndedEarly(const CVtkInput& in, const std::string& what) {
    if (!in.ReadError().empty()) return "it cannot be read to its end (" + in.ReadError() + ")";
    return what;
}

// ---------------------------------------------------------------------------------------------
// Node writer

CVtkNodeWriter::CVtkNodeWriter(float* frame, int nx, int ny, bool flipX, bool flipY,
                               const SVtkArrayFormat& format)
    : frame_(frame),
      nx_(nx),
      ny_(ny),
      flipX_(flipX),
      flipY_(flipY),
      format_(format),
      nodeBytes_(VtkScalarBytes(format.type) * static_cast<std::size_t>(format.components)),
      nodes_(static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny)) {
    // True when the array's byte order differs from the machine's: big-endian data on a
    // little-endian host, or the reverse.
    const bool swap = format.bigEndian == kLittleHost;
    switch (format.type) {
// The type and byte order are settled once, by choosing an instance of FeedNodes, so the loops
// over the nodes need no switch. The macro writes out the two instances for each scalar type.
#define KELVANE_VTK_FEED(E, T)                                                                     \
    case EVtkScalar::E:                                                                            \
        feed_ = swap ? &CVtkNodeWriter::FeedNodes<T, true> : &CVtkNodeWriter::FeedNodes<T, false>; \
        break;
        KELVANE_VTK_FEED(INT8, std::int8_t)
        KELVANE_VTK_FEED(UINT8, std::uint8_t)
        KELVANE_VTK_FEED(INT16, std::int16_t)
        KELVANE_VTK_FEED(UINT16, std::uint16_t)
        KELVANE_VTK_FEED(INT32, std::int32_t)
        KELVANE_VTK_FEED(UINT32, std::uint32_t)
        KELVANE_VTK_FEED(INT64, std::int64_t)
        KELVANE_VTK_FEED(UINT64, std::uint64_t)
        KELVANE_VTK_FEED(FLOAT32, float)
        KELVANE_VTK_FEED(FLOAT64, double)
#undef KELVANE_VTK_FEED
    }
    // NextRow counts up before it looks at the row, so starting at -1 makes row 0 the first.
    row_ = -1;
    NextRow();
}

// Sets the write position for the next row in file order. For 4 x 3 nodes with both axes flipped,
// the first row goes to row 2 of the frame, starting at its last node: float 2*4*2 + 2*3 = 22, and
// each step then goes back by 2.
void CVtkNodeWriter::NextRow() {
    ++row_;
    // Past the last row there is nowhere left to write. The zero count is what ends the loop in
    // FeedNodes.
    if (row_ >= ny_) {
        at_ = nullptr;
        leftInRow_ = 0;
        return;
    }
    const int j = flipY_ ? ny_ - 1 - row_ : row_;
    at_ = frame_ + 2 * static_cast<std::size_t>(nx_) * static_cast<std::size_t>(j) +
          (flipX_ ? 2 * static_cast<std::size_t>(nx_ - 1) : 0);
    step_ = flipX_ ? -2 : 2;
    leftInRow_ = nx_;
}

// Must be called before done_ counts the node, since its place is derived from there: with nx = 4
// and done_ = 9 it is node (1, 2). The indices follow the file's order, not the flipped frame.
bool CVtkNodeWriter::RefuseThird(double w) {
    const std::uint64_t i = done_ % static_cast<std::uint64_t>(nx_),
                        j = done_ / static_cast<std::uint64_t>(nx_);
    failure_ = "its array \"" + arrayName_ + "\" has a third component that is not zero (" + Number(w) +
               " at node (" + std::to_string(i) + ", " + std::to_string(j) +
               ")); only 2-D flow is read, with the third component zero everywhere";
    return false;
}

// Writes one node and moves on, to the next row if this one is full. A node with a value that is
// not finite becomes zero flow and is counted as missing; its third component is then not held
// against it.
inline bool CVtkNodeWriter::Store(float u, float v, bool finite, bool wZero, double w) {
    if (!finite) {
        u = v = 0.0f;
        ++missing_;
    } else if (!wZero) {
        return RefuseThird(w);
    }
    at_[0] = u;
    at_[1] = v;
    at_ += step_;
    ++done_;
    if (--leftInRow_ == 0) NextRow();
    return true;
}

// Takes count whole nodes. The callers have already checked that so many are still wanted, so the
// loop does not run out of rows with nodes left over.
template <typename T, bool kSwap>
bool CVtkNodeWriter::FeedNodes(const unsigned char* bytes, std::size_t count) {
    constexpr std::size_t size = sizeof(T);
    const bool three = format_.components == 3;
    // Run by run of a row: the common case (Float32 as this machine stores it, left to right) is
    // copied in a loop the compiler can vectorise, and only a run that holds a value that is not
    // finite, or a third component that is not zero, goes node by node.
    while (count > 0 && leftInRow_ > 0) {
        // A run stops at the end of the row, because the next row may start somewhere else in the
        // frame. With 4 nodes per row and 3 left in this one, 10 nodes go as runs of 3, 4 and 3.
        const std::size_t run = std::min<std::size_t>(count, static_cast<std::size_t>(leftInRow_));
        bool copied = false;
        // A failed fast copy may already have written to the frame, but the position has not
        // moved, so the slower loop below overwrites the same nodes.
        if constexpr (std::is_same_v<T, float> && !kSwap) copied = step_ == 2 && CopyFloatRun(bytes, run);
        if (copied) {
            at_ += 2 * run;
            done_ += run;
            leftInRow_ -= static_cast<int>(run);
            if (leftInRow_ == 0) NextRow();
        } else {
            const unsigned char* node = bytes;
            for (std::size_t n = 0; n < run; ++n, node += nodeBytes_) {
                float u = 0.0f, v = 0.0f, wf = 0.0f;
                const bool uFinite = Narrow(Load<T, kSwap>(node), &u);
                const bool vFinite = Narrow(Load<T, kSwap>(node + size), &v);
                // The third component is tested in its own type, before narrowing, so that a tiny
                // double which becomes 0 as a float still counts as not zero.
                const T w = three ? Load<T, kSwap>(node + 2 * size) : T(0);
                const bool wFinite = Narrow(w, &wf);
                if (!Store(u, v, uFinite && vFinite && wFinite, w == T(0), static_cast<double>(w)))
                    return false;
            }
        }
        bytes += run * nodeBytes_;
        count -= run;
    }
    return true;
}

// Copies a run and reports whether all of it was ordinary. It does not advance the writer; the
// caller does that on true and redoes the run node by node on false.
bool CVtkNodeWriter::CopyFloatRun(const unsigned char* bytes, std::size_t run) {
    // Bit tests rather than isfinite, so that the loop has no branch: an exponent of all ones is
    // infinity or NaN, and a third component is zero when all but its sign bit are.
    constexpr std::uint32_t kExponent = 0x7f800000u, kMagnitude = 0x7fffffffu;
    std::uint32_t special = 0;
    float* to = at_;
    if (format_.components == 2) {
        for (std::size_t n = 0; n < run; ++n) {
            std::uint32_t u, v;
            std::memcpy(&u, bytes + 8 * n, 4);
            std::memcpy(&v, bytes + 8 * n + 4, 4);
            special |= static_cast<std::uint32_t>((u & kExponent) == kExponent) |
                       static_cast<std::uint32_t>((v & kExponent) == kExponent);
            std::memcpy(to + 2 * n, &u, 4);
            std::memcpy(to + 2 * n + 1, &v, 4);
        }
    } else {
        for (std::size_t n = 0; n < run; ++n) {
            std::uint32_t u, v, w;
            std::memcpy(&u, bytes + 12 * n, 4);
            std::memcpy(&v, bytes + 12 * n + 4, 4);
            std::memcpy(&w, bytes + 12 * n + 8, 4);
            special |= static_cast<std::uint32_t>((u & kExponent) == kExponent) |
                       static_cast<std::uint32_t>((v & kExponent) == kExponent) |
                       static_cast<std::uint32_t>((w & kMagnitude) != 0);
            std::memcpy(to + 2 * n, &u, 4);
            std::memcpy(to + 2 * n + 1, &v, 4);
        }
    }
    return special == 0;
}

// Accepts pieces of any length, so a piece may end inside a node. With nodes of 12 bytes, a piece
// of 262144 bytes holds 21845 nodes and 4 bytes over; these wait in carry_ until the next piece
// brings the other 8.
bool CVtkNodeWriter::Feed(const unsigned char* bytes, std::size_t n) {
    // A failure is final: later calls are refused and the first message is kept.
    if (!failure_.empty()) return false;
    auto tooMany = [&] {
        failure_ = "its array \"" + arrayName_ + "\" holds more values than its extent has nodes";
        return false;
    };
    if (carryBytes_ > 0) {
        const std::size_t take = std::min(nodeBytes_ - carryBytes_, n);
        std::memcpy(carry_ + carryBytes_, bytes, take);
        carryBytes_ += take;
        bytes += take;
        n -= take;
        // The piece was too short to complete the node, so all of it now sits in carry_.
        if (carryBytes_ < nodeBytes_) return true;
        carryBytes_ = 0;
        if (done_ >= nodes_) return tooMany();
        if (!(this->*feed_)(carry_, 1)) return false;
    }
    const std::size_t whole = n / nodeBytes_;
    // done_ never exceeds nodes_, so the difference cannot wrap. The check comes before the nodes
    // are written, which keeps a surplus out of the frame.
    if (whole > nodes_ - done_) return tooMany();
    if (!(this->*feed_)(bytes, whole)) return false;
    carryBytes_ = n - whole * nodeBytes_;
    std::memcpy(carry_, bytes + whole * nodeBytes_, carryBytes_);
    return true;
}

// Takes a text array's values one at a time and gathers them in text_. A node is stored only when
// its last component has arrived; until then the call just returns true.
bool CVtkNodeWriter::FeedValue(double value) {
    if (!failure_.empty()) return false;
    text_[textCount_++] = value;
    if (textCount_ < format_.components) return true;
    textCount_ = 0;
    if (done_ >= nodes_) {
        failure_ = "its array \"" + arrayName_ + "\" holds more values than its extent has nodes";
        return false;
    }
    float u = 0.0f, v = 0.0f, w = 0.0f;
    const bool uFinite = Narrow(text_[0], &u);
    const bool vFinite = Narrow(text_[1], &v);
    bool finite = uFinite && vFinite;
    bool wZero = true;
    if (format_.components == 3) {
        finite = finite && Narrow(text_[2], &w);
        wZero = text_[2] == 0.0;
    }
    return Store(u, v, finite, wZero, text_[2]);
}

// ---------------------------------------------------------------------------------------------
// Byte sources

bool CVtkByteSource::Pass(std::uint64_t n, CVtkNodeWriter& writer, std::string* why) {
    std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(n, kPieceBytes)));
    while (n > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, piece.size()));
        if (!Read(piece.data(), take, why)) return false;
        if (!writer.Feed(piece.data(), take)) {
            *why = writer.Failure();
            return false;
        }
        n -= take;
    }
    return true;
}

bool CVtkRawSource::Read(unsigned char* to, std::size_t n, std::string* why) {
    if (in_.Read(to, n)) return true;
    *why = VtkEndedEarly(in_, "its data ends before the array does");
    return false;
}

// Hands the input's own buffer to the writer, which saves the copy that the general version makes.
bool CVtkRawSource::Pass(std::uint64_t n, CVtkNodeWriter& writer, std::string* why) {
    while (n > 0) {
        const unsigned char* p = nullptr;
        const std::size_t got = in_.Peek(&p);
        if (got == 0) {
            *why = VtkEndedEarly(in_, "its data ends before the array does");
            return false;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got, n));
        if (!writer.Feed(p, take)) {
            *why = writer.Failure();
            return false;
        }
        // Advanced only after the writer has taken the bytes, and by no more than the array still
        // needs, so that whatever follows the array stays in the input.
        in_.Advance(take);
        n -= take;
    }
    return true;
}

// Decodes the next group of four characters, skipping white space between them, into up to three
// pending bytes. "QQ==" gives the sextets 16 and 16 and two pads: the bits are 0x410000, and one
// byte, 0x41, is pending.
bool CVtkBase64Source::NextQuad(std::string* why) {
    int value[4] = {};
    int count = 0, pads = 0;
    while (count < 4) {
        const int c = in_.Get();
        if (c < 0) {
            *why = VtkEndedEarly(in_, "its base64 data ends before the array does");
            return false;
        }
        const int v = kBase64.value[c];
        if (v == kSpace) continue;
        if (v == kInvalid) {
            // The markup after the data: the text ended before the array did.
            *why = c == '<'
                       ? "its base64 data ends before the array does"
                       : "its base64 data holds " + CharacterName(c) + ", which is not a base64 character";
            return false;
        }
        if (v == kPad) {
            // The first byte of a group needs two characters, so padding can stand only in the
            // third and fourth places.
            if (count < 2) {
                *why = "its base64 data holds a '=' where no padding can be";
                return false;
            }
            ++pads;
            value[count++] = 0;
            continue;
        }
        // Once a group has a '=', only another '=' may follow in it.
        if (pads > 0) {
            *why = "its base64 data holds a '=' where no padding can be";
            return false;
        }
        value[count++] = v;
    }
    const unsigned bits = static_cast<unsigned>(value[0]) << 18 | static_cast<unsigned>(value[1]) << 12 |
                          static_cast<unsigned>(value[2]) << 6 | static_cast<unsigned>(value[3]);
    pending_[0] = static_cast<unsigned char>(bits >> 16);
    pending_[1] = static_cast<unsigned char>(bits >> 8);
    pending_[2] = static_cast<unsigned char>(bits);
    pendingAt_ = 0;
    pendingCount_ = 3 - pads;
    // Padding ends a base64 stream. Read refuses to go past it until EndStream is called.
    padded_ = pads > 0;
    return true;
}

// Gives out pending bytes first, then decodes whole groups, then falls back to NextQuad. For n = 8
// with nothing pending, two groups fill 6 bytes, NextQuad decodes a third, 2 of its bytes go out
// and 1 stays pending for the next call.
bool CVtkBase64Source::Read(unsigned char* to, std::size_t n, std::string* why) {
    while (n > 0) {
        if (pendingCount_ > 0) {
            const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(pendingCount_));
            std::memcpy(to, pending_ + pendingAt_, take);
            pendingAt_ += static_cast<int>(take);
            pendingCount_ -= static_cast<int>(take);
            to += take;
            n -= take;
            continue;
        }
        if (padded_) {
            *why = "its base64 data ends before the array does";
            return false;
        }
        // Whole groups straight from the input's buffer; white space and the buffer's end go
        // through NextQuad.
        const unsigned char* p = nullptr;
        const std::size_t got = in_.Peek(&p);
        std::size_t used = 0;
        while (n >= 3 && got - used >= 4) {
            const int a = kBase64.value[p[used]], b = kBase64.value[p[used + 1]],
                      c = kBase64.value[p[used + 2]], d = kBase64.value[p[used + 3]];
            // A negative mark in any of the four makes the OR negative. The group is left unread,
            // so that NextQuad goes through it again and skips, pads or reports as needed.
            if ((a | b | c | d) < 0) break;
            const unsigned bits = static_cast<unsigned>(a) << 18 | static_cast<unsigned>(b) << 12 |
                                  static_cast<unsigned>(c) << 6 | static_cast<unsigned>(d);
            to[0] = static_cast<unsigned char>(bits >> 16);
            to[1] = static_cast<unsigned char>(bits >> 8);
            to[2] = static_cast<unsigned char>(bits);
            to += 3;
            n -= 3;
            used += 4;
        }
        // NextQuad reads from the same input, so the groups decoded here must be passed over
        // first.
        in_.Advance(used);
        if (n > 0 && !NextQuad(why)) return false;
    }
    return true;
}

// Forgets leftover bytes and padding so that the next read starts on a new group. This is needed
// where one encoded stream directly follows another, as a compressed array's data follows its
// header.
bool CVtkBase64Source::EndStream(std::string*) {
    pendingCount_ = 0;
    padded_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Binary arrays

namespace {

// Reads one header word of headerBytes bytes, at most 8, in the layout's byte order. The bytes are
// taken from the most significant down: 2C 01 00 00 in little-endian order gives 300.
bool ReadWord(CVtkByteSource& source, const SVtkBinaryLayout& layout, std::uint64_t* value,
              std::string* why) {
    unsigned char b[8] = {};
    const std::size_t n = static_cast<std::size_t>(layout.headerBytes);
    if (!source.Read(b, n, why)) return false;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = layout.bigEndian ? k : n - 1 - k;
        v = v << 8 | b[at];
    }
    *value = v;
    return true;
}

std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

// Checks the header against the bytes the extent needs and leaves the source at the first byte of
// data. The sizes come from the file, so each is tested before it is used to reserve memory or to
// multiply.
bool ReadVtkBinaryHeader(CVtkByteSource& source, const SVtkBinaryLayout& layout, std::uint64_t bytes,
                         SVtkBlocks* blocks, std::string* why) {
    const std::uint64_t headerBytes = static_cast<std::uint64_t>(layout.headerBytes);
    if (!layout.compressed) {
        std::uint64_t held = 0;
        if (!ReadWord(source, layout, &held, why)) return false;
        if (held != bytes) {
            *why = "its array's size header says " + Bytes(held) + ", its extent needs " + Bytes(bytes);
            return false;
        }
        // MostLeft is an upper bound, so this catches a file that is certainly too short before
        // any decoding; a shorter shortfall shows up while reading.
        if (bytes > source.MostLeft()) {
            *why = "the file ends before the array's data does: it needs " + Bytes(bytes) + ", at most " +
                   Bytes(source.MostLeft()) + " follow";
            return false;
        }
        // An empty list of compressed sizes goes with plain data, which DecodeVtkBinary passes on
        // in one go.
        blocks->blockBytes = blocks->lastBytes = bytes;
        blocks->compressed.clear();
        return true;
    }
    std::uint64_t count = 0, blockBytes = 0, partial = 0;
    if (!ReadWord(source, layout, &count, why) || !ReadWord(source, layout, &blockBytes, why) ||
        !ReadWord(source, layout, &partial, why))
        return false;
    const std::string damaged = "its array's compression header is damaged";
    if (count == 0 || blockBytes == 0 || partial > blockBytes) {
        *why = damaged + " (" + std::to_string(count) + " blocks of " + Bytes(blockBytes) + ")";
        return false;
    }
    // A partial size of 0 means that the last block is full. Three blocks of 32768 bytes with a
    // partial size of 1000 make 2*32768 + 1000 = 66536 bytes.
    const std::uint64_t last = partial != 0 ? partial : blockBytes;
    // Compared by division first, so that no count of blocks can overflow the product.
    const bool fits = count - 1 <= bytes / blockBytes;
    const std::uint64_t total = fits ? (count - 1) * blockBytes + last : 0;
    if (!fits || total != bytes) {
        *why = "its compressed array holds " + (fits ? Bytes(total) : std::string("more bytes")) +
               ", its extent needs " + Bytes(bytes);
        return false;
    }
    // Each block has a size word still to come, so the count is held against what can follow
    // before the table of sizes is allocated.
    if (count > source.MostLeft() / headerBytes) {
        *why = "the file ends inside the array's compression header";
        return false;
    }
    blocks->blockBytes = blockBytes;
    blocks->lastBytes = last;
    blocks->compressed.assign(static_cast<std::size_t>(count), 0);
    std::uint64_t sum = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t c = 0;
        if (!ReadWord(source, layout, &c, why)) return false;
        const std::uint64_t expands = k + 1 == count ? last : blockBytes;
        // The division rounds down, in the block's favour: a block that expands to 32768 bytes
        // needs at least 32768 / 1032 = 31 compressed bytes, so 30 are refused.
        if (c == 0 || expands / kMostInflation > c) {
            *why = damaged + " (block " + std::to_string(k) + " of " + Bytes(c) + " cannot hold " +
                   Bytes(expands) + ")";
            return false;
        }
        blocks->compressed[static_cast<std::size_t>(k)] = c;
        // The sum stops at the largest value and does not wrap, so absurd sizes cannot add up to a
        // small total that passes the check below.
        sum += std::min(c, std::numeric_limits<std::uint64_t>::max() - sum);
    }
    // The header is a base64 stream of its own and may end in padding. Without this call the first
    // read of the data would be refused.
    if (!source.EndStream(why)) return false;
    if (sum > source.MostLeft()) {
        *why = "the file ends before the array's compressed data does: its blocks need " + Bytes(sum) +
               ", at most " + Bytes(source.MostLeft()) + " follow";
        return false;
    }
    return true;
}

// Needs the blocks that ReadVtkBinaryHeader filled, and the source where it left it. Blocks are
// inflated one at a time, so no more than one is held in memory, packed and unpacked.
bool DecodeVtkBinary(CVtkByteSource& source, const SVtkBinaryLayout& layout, std::uint64_t bytes,
                     const SVtkBlocks& blocks, CVtkNodeWriter& writer, std::string* why) {
    if (!layout.compressed) return source.Pass(bytes, writer, why);
    // Kept outside the loop so that later blocks reuse the memory.
    std::vector<unsigned char> packed;
    std::vector<unsigned char> block;
    const std::size_t count = blocks.compressed.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t c = blocks.compressed[k];
        const std::uint64_t expands = k + 1 == count ? blocks.lastBytes : blocks.blockBytes;
        packed.resize(static_cast<std::size_t>(c));
        block.resize(static_cast<std::size_t>(expands));
        if (!source.Read(packed.data(), packed.size(), why)) return false;
        // Tells zlib how much room the block has; on return it holds how much was made. A block
        // that comes out short is as damaged as one that zlib refuses.
        uLongf made = static_cast<uLongf>(expands);
        const int rc = uncompress(block.data(), &made, packed.data(), static_cast<uLong>(c));
        if (rc != Z_OK || made != expands) {
            *why = "its compressed block " + std::to_string(k) + " cannot be inflated (zlib: " +
                   (rc == Z_OK ? "it inflates to " + Bytes(made) + ", not " + Bytes(expands)
                               : std::string(zError(rc))) +
                   ")";
            return false;
        }
        // A block need not end on a node boundary, as the writer carries a split node over to the
        // next one.
        if (!writer.Feed(block.data(), block.size())) {
            *why = writer.Failure();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text arrays

std::size_t NextVtkWord(CVtkInput& in, char (&word)[64]) {
    // Returns the word's length, 0 at the end of the input, or 64 for a word that was too long and
    // is cut to 63 characters. One character of white space after the word is used up with it.
    int c = in.Get();
    while (c >= 0 && IsSpace(c)) c = in.Get();
    std::size_t n = 0;
    while (c >= 0 && !IsSpace(c)) {
        // Counting goes on past the 63 characters kept, so a long word is read to its end and its
        // tail is not taken for the next word.
        if (n < 63) word[n] = static_cast<char>(c);
        ++n;
        c = in.Get();
    }
    word[std::min<std::size_t>(n, 63)] = '\0';
    return std::min<std::size_t>(n, 64);
}

namespace {

// A number as the writers put it ("1.5", "-2e-07", "nan", "inf"); false for anything else.
template <typename T>
bool ParseNumber(const char* text, std::size_t n, T* value) {
    const char* first = text;
    const char* last = text + n;
    // from_chars does not accept a leading plus sign, although a number in text may have one.
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, *value);
    // The whole word must be used, so "1.5x" is refused, as are an empty word and a lone "+".
    if (r.ptr != last || first == last) return false;
    // An overflow becomes infinity, which the writer counts as missing, and an underflow becomes
    // zero. Read as a float, "1e300" gives infinity and "1e-50" gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the type's range, or below its smallest: strtod says which.
        const double d = std::strtod(text, nullptr);
        *value = static_cast<T>(std::fabs(d) > 1.0 ? std::copysign(HUGE_VAL, d) : 0.0 * d);
        return true;
    }
    return r.ec == std::errc();
}

}  // namespace

// Here count is the number of values, not of nodes. With exact set, nothing but white space may
// follow them; without it, the input is left just behind the last value for whatever comes next.
bool DecodeVtkText(CVtkInput& in, std::uint64_t count, bool exact, CVtkNodeWriter& writer, std::string* why) {
    char word[64];
    const bool asFloat = writer.ParsesAsFloat();
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::size_t n = NextVtkWord(in, word);
        if (n == 0) {
            *why = VtkEndedEarly(in, "its text data ends after " + std::to_string(k) + " of the " +
                                         std::to_string(count) + " values its extent needs");
            return false;
        }
        double value = 0.0;
        bool ok = n < 64;
        // Parsing straight to a float rounds once. Going through a double would round twice and
        // could end on a neighbouring float. Widening the result to a double for FeedValue loses
        // nothing.
        if (ok && asFloat) {
            float f = 0.0f;
            ok = ParseNumber(word, n, &f);
            value = f;
        } else if (ok) {
            ok = ParseNumber(word, n, &value);
        }
        if (!ok) {
            *why = "its text data holds \"" + std::string(word) + (n >= 64 ? "..." : "") +
                   "\", which is not a number";
            return false;
        }
        if (!writer.FeedValue(value)) {
            *why = writer.Failure();
            return false;
        }
    }
    if (exact && NextVtkWord(in, word) != 0) {
        *why = "its text data holds more than the " + std::to_string(count) + " values its extent needs";
        return false;
    }
    return true;
}

// Passes over an array by counting its words. It does not check that they are numbers, as their
// values are not used.
bool SkipVtkText(CVtkInput& in, std::uint64_t count, std::string* why) {
    char word[64];
    for (std::uint64_t k = 0; k < count; ++k) {
        if (NextVtkWord(in, word) == 0) {
            *why = VtkEndedEarly(in, "an array ends after " + std::to_string(k) + " of its " +
                                         std::to_string(count) + " values");
            return false;
        }
    }
    return true;
}
