// Our check of classic-format NetCDF headers: every file ncgen writes passes, the same file one byte
// shorter does not, and headers built here byte by byte show each kind of damage refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NetCdfClassicHeader.h"

namespace {

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A CDF-1 file written field by field.
class CClassicFile {
public:
    std::vector<unsigned char> bytes;

    void U32(std::uint32_t v) {
        for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<unsigned char>(v >> (8 * b)));
    }
    void Name(const std::string& name) {
        U32(static_cast<std::uint32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    void SetU32(std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<unsigned char>(v >> (8 * (3 - b)));
    }
};

struct SLayout {
    std::uint32_t records = 2;
    std::uint32_t secondDimension = 3;  // 0 makes a second unlimited dimension
    std::uint32_t recordDimensionOf = 0;  // the dimension id of the record variable's first axis
    std::uint32_t type = 5;               // float
    std::string name = "u";
    long beginShift = 0;                  // moves the first variable's data
    long extraBytes = 0;                  // bytes added to (or cut from) the end
};

// Dimensions time (unlimited) and x; a fixed float "x(x)" and a record variable NAME(time, x).
std::vector<unsigned char> MakeFile(const SLayout& layout) {
    CClassicFile f;
    f.bytes = {'C', 'D', 'F', 1};
    f.U32(layout.records);
    f.U32(0x0A);  // dimensions
    f.U32(2);
    f.Name("time");
    f.U32(0);
    f.Name("x");
    f.U32(layout.secondDimension);
    f.U32(0);  // no global attributes
    f.U32(0);
    f.U32(0x0B);  // variables
    f.U32(2);
    f.Name("x");
    f.U32(1);
    f.U32(1);
    f.U32(0x0C);  // one attribute: units = "m"
    f.U32(1);
    f.Name("units");
    f.U32(2);
    f.U32(1);
    f.bytes.insert(f.bytes.end(), {'m', 0, 0, 0});
    f.U32(5);
    f.U32(12);
    const std::size_t xBegin = f.bytes.size();
    f.U32(0);
    f.Name(layout.name);
    f.U32(2);
    f.U32(layout.recordDimensionOf);
    f.U32(1);
    f.U32(0);
    f.U32(0);
    f.U32(layout.type);
    f.U32(12);
    const std::size_t uBegin = f.bytes.size();
    f.U32(0);
    const std::size_t header = f.bytes.size();
    f.SetU32(xBegin, static_cast<std::uint32_t>(static_cast<long>(header) + layout.beginShift));
    f.SetU32(uBegin, static_cast<std::uint32_t>(header + 12));
    // x, then two records of u.
    const std::size_t data = 12 + 12 * static_cast<std::size_t>(std::min<std::uint32_t>(layout.records, 2));
    f.bytes.resize(static_cast<std::size_t>(static_cast<long>(header + data) + layout.extraBytes), 0);
    return f.bytes;
}

}  // namespace

TEST(NetCdfClassicHeader, AcceptsWhatNcgenWritesAndRefusesItOneByteShorter) {
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KELVANE_NETCDF_FIXTURE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.find("-nc4.nc") != std::string::npos) continue;
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = ReadBytes(entry.path());
        ASSERT_TRUE(IsClassicNetCdf(bytes.data(), bytes.size()));
        std::string why;
        EXPECT_TRUE(CheckClassicNetCdf(bytes.data(), bytes.size(), &why)) << why;
        bytes.pop_back();
        EXPECT_FALSE(CheckClassicNetCdf(bytes.data(), bytes.size(), &why));
        EXPECT_NE(why.find("cut short"), std::string::npos) << why;
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

TEST(NetCdfClassicHeader, RefusesEachKindOfDamage) {
    std::string why;
    const std::vector<unsigned char> sound = MakeFile({});
    ASSERT_TRUE(CheckClassicNetCdf(sound.data(), sound.size(), &why)) << why;

    struct Case {
        const char* what;
        SLayout layout;
        const char* reason;
    } cases[] = {
        {"cut short", {.extraBytes = -1}, "the data of its variable \"u\" ends at byte"},
        {"data beyond the end", {.beginShift = 400}, "the data of its variable \"x\" ends at byte"},
        {"data inside the header", {.beginShift = -8}, "would start inside its header"},
        {"more records than held", {.records = 3}, "ends at byte"},
        {"two unlimited dimensions", {.secondDimension = 0}, "more than one unlimited dimension"},
        {"unknown dimension", {.recordDimensionOf = 7}, "names dimension 7"},
        {"unknown type", {.type = 9}, "of unknown type 9"},
        {"empty name", {.name = ""}, "a name of 0 bytes"},
        {"name with a zero byte", {.name = std::string("\0u", 2)}, "a name with a zero byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> bytes = MakeFile(c.layout);
        why.clear();
        EXPECT_FALSE(CheckClassicNetCdf(bytes.data(), bytes.size(), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }

    // Record counts streamed (all ones) take their length from the file: no claim to check.
    SLayout streamed;
    streamed.records = 0xFFFFFFFFu;
    const std::vector<unsigned char> bytes = MakeFile(streamed);
    EXPECT_TRUE(CheckClassicNetCdf(bytes.data(), bytes.size(), &why)) << why;

    // Every cut through the header reads as a header that ends early, never past the bytes.
    for (std::size_t n = 4; n < 100; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(CheckClassicNetCdf(sound.data(), n, &why));
        EXPECT_FALSE(why.empty());
    }
    const unsigned char notClassic[] = {'C', 'D', 'F', 3, 0, 0, 0, 0};
    EXPECT_FALSE(IsClassicNetCdf(notClassic, sizeof notClassic));
    EXPECT_FALSE(CheckClassicNetCdf(notClassic, sizeof notClassic, &why));
}
