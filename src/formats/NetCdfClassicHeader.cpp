/*
 * Walks the header of a classic-format NetCDF file held in memory, then tests each variable's data
 * range against the size of the file. CheckClassicNetCdf checks the first four bytes and hands the
 * buffer to a CHeaderParser, whose Parse goes front to back through record count, dimensions,
 * global attributes and variables, since each field's place depends on the ones before it. The
 * parser reads through one CHeaderCursor, whose error flag stays set, so several reads can share
 * one test. Check comes last, when the header's length and the size of a record are known. The
 * first failure leaves its phrase in `why_` and ends the parse.
 */
#include "NetCdfClassicHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The tags of the header's three lists.
constexpr std::uint32_t kDimensionTag = 0x0A;
constexpr std::uint32_t kVariableTag = 0x0B;
constexpr std::uint32_t kAttributeTag = 0x0C;
// What the library itself holds to: longer names or more dimensions a variable it never writes.
constexpr std::uint64_t kMaxName = 256;
constexpr std::uint64_t kMaxVariableDimensions = 1024;

// Big-endian fields read from the front; any read past the end clears `ok` and reads zero, so a
// parse can run on and be judged once.
class CHeaderCursor {
public:
    // Keeps the pointer without copying, so the buffer must outlive the cursor. `version` sets the
    // width of the fields that Count and Offset read.
    CHeaderCursor(const unsigned char* bytes, std::size_t size, int version)
        : bytes_(bytes), size_(size), version_(version) {}

    bool Ok() const { return ok_; }
    std::size_t At() const { return at_; }
    // Read and SkipPadded both test Left before they advance, so at_ stays within size_ and this
    // subtraction cannot wrap.
    std::size_t Left() const { return size_ - at_; }
    // CDF-5 widens every count, length and size to 8 bytes; CDF-2 widens only the data offsets.
    bool Wide() const { return version_ == 5; }

    std::uint64_t Read(std::size_t bytes) {
        // A failed read does not move at_ and makes the later ones fail too. The zero it returns
        // means nothing until Ok() has been tested.
        if (!ok_ || Left() < bytes) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        // The first byte ends up highest whatever the machine's own byte order: 00 00 01 02 gives
        // 258.
        for (std::size_t b = 0; b < bytes; ++b) v = (v << 8) | bytes_[at_ + b];
        at_ += bytes;
        return v;
    }
    std::uint32_t Tag() { return static_cast<std::uint32_t>(Read(4)); }
    std::uint64_t Count() { return Read(Wide() ? 8 : 4); }
    std::uint64_t Offset() { return Read(version_ == 1 ? 4 : 8); }
    // Skips `bytes` and the padding to the next multiple of 4.
    void SkipPadded(std::uint64_t bytes) {
        // The outer % 4 leaves multiples of 4 alone: 5 bytes take 5 + 3 = 8, while 8 take 8 + 0.
        const std::uint64_t padded = bytes + (4 - bytes % 4) % 4;
        // Close to 2^64 the rounding wraps `padded` round to 0, which would pass its own test;
        // comparing the unrounded count as well catches that.
        if (!ok_ || bytes > Left() || padded > Left()) {
            ok_ = false;
            return;
        }
        at_ += static_cast<std::size_t>(padded);
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    int version_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Bytes in one value of a type code, or 0 for a code this version does not have: 10 gives 8 in
// CDF-5 but 0 in CDF-2. Callers must test for 0 before they divide by the result.
std::uint64_t TypeBytes(std::uint32_t type, int version) {
    switch (type) {
    case 1: case 2: return 1;  // byte, char
    case 3: return 2;          // short
    case 4: case 5: return 4;  // int, float
    case 6: return 8;          // double
    default: break;
    }
    if (version != 5) return 0;
    switch (type) {
    case 7: return 1;           // unsigned byte
    case 8: return 2;           // unsigned short
    case 9: return 4;           // unsigned int
    case 10: case 11: return 8; // 64-bit integers
    default: return 0;
    }
}

struct SDimension {
    std::uint64_t length = 0;  // 0: the record dimension
};

// What Check needs once the header has been walked. The shape is not kept, only its product in
// slabBytes.
struct SVariable {
    std::string name;
    bool record = false;
    std::uint64_t slabBytes = 0;  // the whole variable, or one record of it
    // Offset from the start of the file; for a record variable, the offset of its slab in the
    // first record.
    std::uint64_t begin = 0;
};

class CHeaderParser {
public:
    CHeaderParser(const unsigned char* bytes, std::size_t size, int version)
        : bytes_(bytes), cursor_(bytes, size, version), version_(version) {}

    bool Parse(std::string* why);

private:
    // Returns false so that callers can end with `return Fail(...)`. A null why_ drops the text.
    bool Fail(std::string reason) {
        if (why_ != nullptr) *why_ = std::move(reason);
        return false;
    }
    // The header ended inside a field.
    bool Short() { return Fail("its NetCDF header ends early"); }

    bool Name(std::string* name);
    // A list's tag and count, ABSENT being two zeros.
    bool ListStart(std::uint32_t tag, const char* what, std::uint64_t minItemBytes, std::uint64_t* count);
    bool Attributes();
    bool Check(std::size_t fileBytes);

    // Kept beside the cursor because Name looks back at bytes the cursor has already skipped.
    const unsigned char* bytes_;
    CHeaderCursor cursor_;
    int version_;
    std::string* why_ = nullptr;
    // The count as stored; when streaming_ is set it is the all-ones marker and must not be used
    // as a number.
    std::uint64_t records_ = 0;
    bool streaming_ = false;
    std::vector<SDimension> dimensions_;
    std::vector<SVariable> variables_;
};

bool CHeaderParser::Name(std::string* name) {
    const std::uint64_t length = cursor_.Count();
    if (!cursor_.Ok()) return Short();
    if (length == 0 || length > kMaxName) return Fail("its NetCDF header holds a name of " + std::to_string(length) + " bytes");
    // Taken before the skip: only when the skip has succeeded are the name's bytes known to lie
    // inside the buffer and looked at. The padding bytes are not checked.
    const std::size_t at = cursor_.At();
    cursor_.SkipPadded(length);
    if (!cursor_.Ok()) return Short();
    // The library keeps names as C strings: a zero byte would cut one short, even to nothing.
    if (std::memchr(bytes_ + at, 0, static_cast<std::size_t>(length)) != nullptr)
        return Fail("its NetCDF header holds a name with a zero byte");
    if (name != nullptr) name->assign(reinterpret_cast<const char*>(bytes_ + at), static_cast<std::size_t>(length));
    return true;
}

bool CHeaderParser::ListStart(std::uint32_t tag, const char* what, std::uint64_t minItemBytes, std::uint64_t* count) {
    const std::uint32_t found = cursor_.Tag();
    *count = cursor_.Count();
    if (!cursor_.Ok()) return Short();
    // A zero tag with a nonzero count falls through to the next test and fails there, since the
    // tags asked for are nonzero. The right tag with a count of 0 passes as an empty list.
    if (found == 0 && *count == 0) return true;
    if (found != tag) return Fail(std::string("its NetCDF header has no list of ") + what + " where one belongs");
    // Every item takes at least minItemBytes, so a count the rest of the file cannot hold is a lie
    // that must not size anything.
    if (*count > cursor_.Left() / minItemBytes)
        return Fail(std::string("its NetCDF header promises ") + std::to_string(*count) + " " + what +
                    ", more than the file can hold");
    return true;
}

bool CHeaderParser::Attributes() {
    const std::uint64_t countBytes = cursor_.Wide() ? 8 : 4;
    std::uint64_t count = 0;
    // The smallest attribute is a name length, a name padded to 4 bytes, a 4-byte type and a value
    // count with no values: 2 * 4 + 8 = 16 bytes, or 24 in CDF-5.
    if (!ListStart(kAttributeTag, "attributes", 2 * countBytes + 8, &count)) return false;
    for (std::uint64_t a = 0; a < count; ++a) {
        if (!Name(nullptr)) return false;
        const std::uint32_t type = cursor_.Tag();
        const std::uint64_t values = cursor_.Count();
        if (!cursor_.Ok()) return Short();
        const std::uint64_t bytes = TypeBytes(type, version_);
        if (bytes == 0) return Fail("its NetCDF header holds an attribute of unknown type " + std::to_string(type));
        // Dividing avoids a product that could wrap to a small skip. With 4000 bytes left, at most
        // 4000 / 8 = 500 doubles are accepted.
        if (values > cursor_.Left() / bytes) return Short();
        cursor_.SkipPadded(values * bytes);
        if (!cursor_.Ok()) return Short();
    }
    return true;
}

bool CHeaderParser::Parse(std::string* why) {
    why_ = why;
    cursor_.Read(4);  // "CDF" and the version, checked by the caller
    records_ = cursor_.Count();
    if (!cursor_.Ok()) return Short();
    // The marker has the width of the count field: 0xFFFFFFFF means an open record count in
    // versions 1 and 2 but is an ordinary number in CDF-5.
    streaming_ = records_ == (cursor_.Wide() ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu);

    const std::uint64_t countBytes = cursor_.Wide() ? 8 : 4;
    std::uint64_t count = 0;
    if (!ListStart(kDimensionTag, "dimensions", 2 * countBytes + 4, &count)) return false;
    // ListStart has already held the count against the bytes left, so a damaged header cannot ask
    // for a huge allocation here.
    dimensions_.reserve(static_cast<std::size_t>(count));
    bool haveRecordDimension = false;
    for (std::uint64_t d = 0; d < count; ++d) {
        if (!Name(nullptr)) return false;
        SDimension dimension;
        dimension.length = cursor_.Count();
        if (!cursor_.Ok()) return Short();
        if (dimension.length == 0) {
            if (haveRecordDimension) return Fail("its NetCDF header declares more than one unlimited dimension");
            haveRecordDimension = true;
        }
        // Variables refer to dimensions by their index in this list, so the record dimension is
        // stored too, with its length of 0.
        dimensions_.push_back(dimension);
    }

    if (!Attributes()) return false;

    // The smallest variable has four counts (name length, rank, attribute count, vsize) and at
    // least 16 bytes of name, attribute tag, type and offset: 32 bytes, or 48 in CDF-5, where the
    // true minimum is a little higher.
    if (!ListStart(kVariableTag, "variables", 4 * countBytes + 16, &count)) return false;
    variables_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t v = 0; v < count; ++v) {
        SVariable variable;
        if (!Name(&variable.name)) return false;
        const std::uint64_t rank = cursor_.Count();
        if (!cursor_.Ok()) return Short();
        if (rank > kMaxVariableDimensions)
            return Fail("its variable \"" + variable.name + "\" has " + std::to_string(rank) + " dimensions");
        // Starting at 1 gives a variable without dimensions its single element.
        std::uint64_t elements = 1;
        bool overflow = false;
        for (std::uint64_t d = 0; d < rank; ++d) {
            const std::uint64_t id = cursor_.Count();
            if (!cursor_.Ok()) return Short();
            if (id >= dimensions_.size())
                return Fail("its variable \"" + variable.name + "\" names dimension " + std::to_string(id) +
                            ", which the header does not declare");
            const std::uint64_t length = dimensions_[static_cast<std::size_t>(id)].length;
            // The record dimension stays out of the product, so a float variable over (time, 10,
            // 20) gets a slab of 10 * 20 * 4 = 800 bytes.
            if (length == 0) {
                if (d != 0)
                    return Fail("its variable \"" + variable.name +
                                "\" has the unlimited dimension in another place than the first");
                variable.record = true;
                continue;
            }
            overflow = overflow || __builtin_mul_overflow(elements, length, &elements);
        }
        if (!Attributes()) return false;
        const std::uint32_t type = cursor_.Tag();
        // The value is dropped, but the read is needed to reach the offset behind it.
        cursor_.Count();  // vsize: worked out below from the shape, as the library does
        variable.begin = cursor_.Offset();
        if (!cursor_.Ok()) return Short();
        const std::uint64_t bytes = TypeBytes(type, version_);
        if (bytes == 0)
            return Fail("its variable \"" + variable.name + "\" is of unknown type " + std::to_string(type));
        if (overflow || __builtin_mul_overflow(elements, bytes, &variable.slabBytes))
            return Fail("the dimensions of its variable \"" + variable.name + "\" multiply beyond any file size");
        variables_.push_back(std::move(variable));
    }
    // The two parts add up to the size of the buffer. At this point At() is also the length of the
    // header, which Check relies on.
    return Check(cursor_.Left() + cursor_.At());
}

bool CHeaderParser::Check(std::size_t fileBytes) {
    const std::uint64_t headerBytes = cursor_.At();
    // One record holds a slab of every record variable, each padded to 4 bytes, unless there is
    // only one record variable: then its slabs follow each other unpadded.
    std::uint64_t recordBytes = 0;
    std::size_t recordVariables = 0;
    const SVariable* onlyRecordVariable = nullptr;
    for (const SVariable& v : variables_) {
        if (!v.record) continue;
        ++recordVariables;
        onlyRecordVariable = &v;
        const std::uint64_t padded = v.slabBytes + (4 - v.slabBytes % 4) % 4;
        if (padded < v.slabBytes || __builtin_add_overflow(recordBytes, padded, &recordBytes))
            return Fail("its records are larger than any file can be");
    }
    // A lone record variable of three shorts advances 6 bytes a record; beside a second record
    // variable it would take 8.
    if (recordVariables == 1) recordBytes = onlyRecordVariable->slabBytes;

    for (const SVariable& v : variables_) {
        if (v.begin < headerBytes)
            return Fail("the data of its variable \"" + v.name + "\" would start inside its header");
        std::uint64_t end = 0;
        if (!v.record) {
            // The largest value stands for an end that overflowed; it exceeds the file size and
            // picks the wording below.
            if (__builtin_add_overflow(v.begin, v.slabBytes, &end)) end = std::numeric_limits<std::uint64_t>::max();
        } else {
            // A streamed file takes its record count from its length: whole records only.
            if (streaming_ || records_ == 0 || v.slabBytes == 0) continue;
            std::uint64_t skipped = 0;
            // The last slab ends at begin + (records - 1) * record size + slab. With begin 200, 10
            // records of 16 bytes and a slab of 6 that is 200 + 144 + 6 = 350, so padding after
            // the last slab is not demanded. Zero records were skipped above, so the subtraction
            // cannot wrap.
            if (__builtin_mul_overflow(records_ - 1, recordBytes, &skipped) ||
                __builtin_add_overflow(v.begin, skipped, &end) || __builtin_add_overflow(end, v.slabBytes, &end))
                end = std::numeric_limits<std::uint64_t>::max();
        }
        if (end > fileBytes) {
            char text[160];
            std::snprintf(text, sizeof text, "it holds %zu bytes, but the data of its variable \"", fileBytes);
            // The name is joined as a string because it may be 256 bytes long, more than `text`
            // holds.
            std::string reason = text + v.name + "\" ";
            if (end == std::numeric_limits<std::uint64_t>::max()) {
                reason += "ends beyond any file size";
            } else {
                std::snprintf(text, sizeof text, "ends at byte %llu: the file is cut short",
                              static_cast<unsigned long long>(end));
                reason += text;
            }
            return Fail(reason);
        }
    }
    return true;
}

}  // namespace

bool IsClassicNetCdf(const unsigned char* bytes, std::size_t size) {
    // The size is tested first, so a shorter buffer is not read.
    return size >= 4 && bytes[0] == 'C' && bytes[1] == 'D' && bytes[2] == 'F' &&
           (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 5);
}

bool CheckClassicNetCdf(const unsigned char* bytes, std::size_t size, std::string* why) {
    if (!IsClassicNetCdf(bytes, size)) {
        if (why != nullptr) *why = "it is not a classic-format NetCDF file";
        return false;
    }
    CHeaderParser parser(bytes, size, bytes[3]);
    return parser.Parse(why);
}
