/*
 * Drives LoadFlowFile with VTK files and checks either the field it fills or the reason it gives
 * for refusing. Accepted files are compared node by node with U and V, or with UInt and VInt for
 * integer data, so a mistake in byte, component or frame order shows as a wrong number. Refused
 * files are stored fixtures, small texts built in place, or good fixtures read whole, edited or
 * cut as strings and written to a TempDir; ExpectRefused then checks the reason. The memory budget
 * behind BudgetGuard is shared between tests, so it has to be put back when one ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FieldBuilder.h"
#include "FlowFile.h"

// The fixtures in data/vtk are written by VTK's own writers (tests/formats/make_vtk_fixtures.py):
// a 7 x 5 grid from (0.5, -1) with spacing (0.25, 0.5), holding the velocities below.

namespace {

constexpr int kNx = 7, kNy = 5;
constexpr DomainRect kBox{0.5f, -1.0f, 2.0f, 1.0f};

// A step in i, j or k changes u, so values shifted along a row, between rows or between frames are
// noticed. Node (6, 4) of frame 0 gives 6 + 2 - 1.25 = 6.75, the last u in the text that
// RefusesHostileFiles edits.
float U(int i, int j, int k) {
    return static_cast<float>(i) + 0.5f * static_cast<float>(j) - 1.25f + static_cast<float>(k);
}
// A later frame lowers v by 0.5 while it raises u by 1. Node (6, 4) of frame 0 gives 3 - 4 + 2 =
// 1, the value that follows 6.75 in the text fixture.
float V(int i, int j, int k) {
    return 0.125f * static_cast<float>(i * j) - static_cast<float>(j) + 2.0f - 0.5f * static_cast<float>(k);
}
// The integer fixtures.
float UInt(int i, int j) { return static_cast<float>(i - 3 + 10 * j); }
// U and V have fractions that an integer array cannot hold, hence these whole numbers. They cover
// both signs: over the grid UInt runs from -3 to 43 and VInt from -4 to 12.
float VInt(int i, int j) { return static_cast<float>(2 * i - j); }

// The build has to define KELVANE_FORMATS_DATA_DIR as a string naming the folder that contains
// vtk.
std::string Fixture(const std::string& name) {
    return std::string(KELVANE_FORMATS_DATA_DIR) + "/vtk/" + name;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy each byte, whereas formatted input would skip whitespace and so
    // damage binary data. A file that cannot be opened gives an empty string and no failure here.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE returns from the function it stands in and needs that function to return void.
    // It ends only WriteAll: TempDir::Write still returns the path afterwards.
    ASSERT_TRUE(out.good()) << path;
}

// Changes the first match only, and records a failure when there is none, so an edit that no
// longer fits its fixture does not pass unnoticed. The text Extent="0 6 0 4 0 0" also matches
// inside WholeExtent, which is why nested calls that change both must edit WholeExtent first.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A private folder that goes with the test.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/kelvane-vtk-test-XXXXXX";
        const char* made = mkdtemp(name);
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload reports a failed delete through its argument instead of throwing
        // out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteAll(File(name), bytes);
        return File(name);
    }
};

// Puts the budget back on each way out of a scope, a failed ASSERT included; otherwise a tiny
// budget would carry over into the tests that run next. Zero is also what the in-memory round of
// the collection test passes.
struct BudgetGuard {
    explicit BudgetGuard(std::size_t bytes) { CFieldBuilder::SetMemoryBudgetForTesting(bytes); }
    ~BudgetGuard() { CFieldBuilder::SetMemoryBudgetForTesting(0); }
};

// Holds all that one load produces. Use a new one for each load: ExpectRefused takes a frame count
// of 0 to mean that this load set no frame aside, which a reused field could not show.
struct SLoaded {
    CAmiraVectorField2D field;
    SFlowSource source;
    SFlowReadError error;
    bool ok = false;
};

void Load(const std::string& path, SLoaded* out) {
    out->ok = LoadFlowFile(path, {}, &out->field, &out->source, &out->error);
}

void ExpectBox(const DomainRect& got, const DomainRect& want) {
    // EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, which leaves room
    // for rounding in a computed edge; node values are compared exactly instead.
    EXPECT_FLOAT_EQ(got.xmin, want.xmin);
    EXPECT_FLOAT_EQ(got.ymin, want.ymin);
    EXPECT_FLOAT_EQ(got.xmax, want.xmax);
    EXPECT_FLOAT_EQ(got.ymax, want.ymax);
}

// Every node of frame k equals the values written, exactly (they are multiples of 1/8).
void ExpectNodes(const CAmiraVectorField2D& field, int k, bool integer, int nx = kNx, int ny = kNy) {
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const Vec2 v = field.GetFrameNode(i, j, k);
            // A mismatch returns from this helper at the first bad component, so a wrong frame
            // gives one message and not one per node, while the calling test carries on. The
            // integer formulas ignore k and therefore cannot tell frames apart.
            ASSERT_EQ(v.x, integer ? UInt(i, j) : U(i, j, k))
                << "u at (" << i << ", " << j << ") of frame " << k;
            ASSERT_EQ(v.y, integer ? VInt(i, j) : V(i, j, k))
                << "v at (" << i << ", " << j << ") of frame " << k;
        }
    }
}

// Refused with a reason that names the file (or `names`) in quotes and holds every phrase; with
// `beforeMemory`, refused before any frame was set aside.
void ExpectRefused(const std::string& path, const std::vector<std::string>& phrases,
                   const std::string& names = {}, bool beforeMemory = false) {
    SLoaded loaded;
    Load(path, &loaded);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error.kind, EFlowReadFailure::REFUSED);
    const std::string& reason = loaded.error.reason;
    // With position 0, rfind can match only at the very start, so this is a test of the prefix.
    EXPECT_EQ(reason.rfind("cannot read \"", 0), 0u) << reason;
    EXPECT_NE(reason.find(Quoted(names.empty() ? path : names)), std::string::npos) << reason;
    // Phrases are looked up one by one, in no set order. An empty list leaves just the checks of
    // the failure kind, the prefix and the file name.
    for (const std::string& phrase : phrases) EXPECT_NE(reason.find(phrase), std::string::npos) << reason;
    if (beforeMemory) {
        EXPECT_EQ(loaded.field.GetFrameCount(), 0u);
    }
}

struct SCase {
    const char* file;
    const char* format;
    // The name the reader must report as uName. It is flow for only_vector_array.vti, whose
    // vectors are found although they are not called velocity.
    const char* array;
    bool integer;
    // The box differs from kBox only for extent_offset.vti, which lies 0.5 further along both
    // axes: two columns of 0.25 and one row of 0.5.
    DomainRect box;
};

constexpr const char* kImage = "VTK image data";
constexpr const char* kLegacy = "VTK legacy structured points";

// One of each encoding, byte order, header type, value type and way of naming the vectors.
const SCase kAccepted[] = {
    {"ascii.vti", kImage, "velocity", false, kBox},
    {"binary.vti", kImage, "velocity", false, kBox},
    {"appended_raw.vti", kImage, "velocity", false, kBox},
    {"appended_base64.vti", kImage, "velocity", false, kBox},
    {"zlib_binary.vti", kImage, "velocity", false, kBox},
    {"zlib_appended_raw.vti", kImage, "velocity", false, kBox},
    {"zlib_appended_base64.vti", kImage, "velocity", false, kBox},
    {"float64.vti", kImage, "velocity", false, kBox},
    {"bigendian_raw.vti", kImage, "velocity", false, kBox},
    {"bigendian_zlib.vti", kImage, "velocity", false, kBox},
    {"int16.vti", kImage, "velocity", true, kBox},
    {"int32_bigendian.vti", kImage, "velocity", true, kBox},
    {"extent_offset.vti", kImage, "velocity", false, {1.0f, -0.5f, 2.5f, 1.5f}},
    {"named_vectors.vti", kImage, "velocity", false, kBox},
    {"only_vector_array.vti", kImage, "flow", false, kBox},
    {"legacy_ascii.vtk", kLegacy, "velocity", false, kBox},
    {"legacy_binary.vtk", kLegacy, "velocity", false, kBox},
    {"legacy_field_ascii.vtk", kLegacy, "velocity", false, kBox},
    {"legacy_field_binary.vtk", kLegacy, "velocity", false, kBox},
};

}  // namespace

TEST(VtkReader, ReadsTheValuesWrittenInEveryEncoding) {
    for (const SCase& c : kAccepted) {
        SCOPED_TRACE(c.file);
        SLoaded loaded;
        Load(Fixture(c.file), &loaded);
        // Ends the whole test at the first fixture that fails, since the checks below mean nothing
        // on a field that was not filled.
        ASSERT_TRUE(loaded.ok) << loaded.error.reason;
        EXPECT_EQ(loaded.source.format, c.format);
        EXPECT_EQ(loaded.source.uName, c.array);
        EXPECT_EQ(loaded.source.missingNodes, 0u);
        EXPECT_TRUE(loaded.source.notes.empty());
        ASSERT_EQ(loaded.field.Nx(), kNx);
        ASSERT_EQ(loaded.field.Ny(), kNy);
        ASSERT_EQ(loaded.field.GetFrameCount(), 1u);
        // One frame has no interval to measure, and its time extent is expected to be 1.
        EXPECT_FLOAT_EQ(loaded.field.GetTimeExtent(), 1.0f);
        ExpectBox(loaded.field.GetBoundingBox(), c.box);
        ExpectNodes(loaded.field, 0, c.integer);
    }
}

TEST(VtkReader, NodesWithoutAValueBecomeZeroAndAreCounted) {
    SLoaded loaded;
    Load(Fixture("nan_nodes.vti"), &loaded);
    ASSERT_TRUE(loaded.ok) << loaded.error.reason;
    EXPECT_EQ(loaded.source.missingNodes, 3u);
    for (int j = 0; j < kNy; ++j) {
        for (int i = 0; i < kNx; ++i) {
            // The gaps lie in the first, middle and last rows, and (6, 4) is the very last node. A
            // reader that dropped a missing value instead of keeping its place would shift the
            // nodes after it and fail the comparison with U and V.
            const bool missing = (i == 1 && j == 0) || (i == 6 && j == 4) || (i == 3 && j == 2);
            const Vec2 v = loaded.field.GetFrameNode(i, j, 0);
            EXPECT_EQ(v.x, missing ? 0.0f : U(i, j, 0)) << i << ", " << j;
            EXPECT_EQ(v.y, missing ? 0.0f : V(i, j, 0)) << i << ", " << j;
        }
    }
}

// The same data sets in memory and through the temporary file the builder uses for large fields.
TEST(VtkReader, ReadsACollectionInTheOrderOfItsTimeSteps) {
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "temporary file" : "memory");
        // A frame has 35 nodes of two components, and 70 values cannot fit in 64 bytes, so that
        // round has to use the temporary file. Declared before loaded, the guard is destroyed
        // after it, so the budget does not change while the field still exists.
        const BudgetGuard budget(spill ? 64 : 0);
        SLoaded loaded;
        Load(Fixture("series.pvd"), &loaded);
        ASSERT_TRUE(loaded.ok) << loaded.error.reason;
        EXPECT_EQ(loaded.source.format, "VTK collection");
        EXPECT_EQ(loaded.source.uName, "velocity");
        ASSERT_EQ(loaded.field.GetFrameCount(), 3u);
        // Time steps 0, 0.5 and 1.25: three frames over three mean steps of 0.625.
        EXPECT_FLOAT_EQ(loaded.field.GetTimeExtent(), 1.875f);
        ASSERT_EQ(loaded.source.notes.size(), 1u);
        EXPECT_NE(loaded.source.notes[0].find("uneven"), std::string::npos) << loaded.source.notes[0];
        EXPECT_NE(loaded.source.notes[0].find("0.625"), std::string::npos) << loaded.source.notes[0];
        ExpectBox(loaded.field.GetBoundingBox(), kBox);
        // U and V depend on k, so frames in the wrong order fail here even though the frame count,
        // time extent and box would still match.
        for (int k = 0; k < 3; ++k) ExpectNodes(loaded.field, k, false);
    }
}

TEST(VtkReader, CollectionsNameDataSetsByAbsolutePathAndEvenStepsNeedNoNote) {
    TempDir dir;
    std::string pvd = "<VTKFile type=\"Collection\"><Collection>\n";
    for (int k = 0; k < 3; ++k) {
        // Steps 0, 2 and 4 have a mean of 2, and three frames of 2 make the time extent of 6
        // expected below. The data sets lie outside dir, so a reader that joined these absolute
        // paths to the collection's own folder would not find them.
        pvd += "<DataSet timestep=\"" + std::to_string(2 * k) + "\" part=\"0\" file=\"" +
               Fixture("series_" + std::to_string(k) + ".vti") + "\"/>\n";
    }
    pvd += "</Collection></VTKFile>\n";
    SLoaded loaded;
    Load(dir.Write("absolute.pvd", pvd), &loaded);
    ASSERT_TRUE(loaded.ok) << loaded.error.reason;
    EXPECT_TRUE(loaded.source.notes.empty());
    ASSERT_EQ(loaded.field.GetFrameCount(), 3u);
    EXPECT_FLOAT_EQ(loaded.field.GetTimeExtent(), 6.0f);
    for (int k = 0; k < 3; ++k) ExpectNodes(loaded.field, k, false);
}

TEST(VtkReader, RefusesWhatIsNotOneLayerOfTwoDimensionalVectors) {
    struct SRefusal {
        const char* file;
        std::vector<std::string> phrases;
        const char* named;  // the file the reason names, when not the one opened
    } cases[] = {
        {"volume.vti", {"3-D volume", "7 x 5 x 3"}, nullptr},
        {"legacy_volume.vtk", {"3-D volume", "7 x 5 x 3"}, nullptr},
        {"nonzero_w.vti", {"third component", "0.75 at node (4, 3)", "\"velocity\""}, nullptr},
        {"two_vector_arrays.vti", {"several", "\"first\"", "\"second\""}, nullptr},
        {"series_other_grid.pvd", {"\"extent_offset.vti\"", "same grid"}, nullptr},
    };
    // The phrases ask for the detail that leads a user to the cause, such as the grid 7 x 5 x 3
    // with its three layers, or the value 0.75 and its node. For the collection, the reason must
    // name both the .pvd that was opened and the data set that does not fit.
    for (const SRefusal& c : cases) {
        SCOPED_TRACE(c.file);
        // A null name becomes an empty string, which ExpectRefused replaces by the opened path. It
        // must not reach Fixture, because a std::string cannot be built from a null pointer.
        ExpectRefused(Fixture(c.file), c.phrases, c.named == nullptr ? "" : Fixture(c.named));
    }
}

// Every accepted fixture cut short is refused, wherever the cut falls (in a legacy file: before its
// closing information keys, which no reader needs).
TEST(VtkReader, RefusesTruncatedCopies) {
    TempDir dir;
    for (const SCase& c : kAccepted) {
        const std::string bytes = ReadAll(Fixture(c.file));
        // ReadAll gives an empty string for a missing fixture, and its empty copies would be
        // refused like any truncated file, so the test would pass without having tried anything.
        ASSERT_FALSE(bytes.empty()) << c.file;
        const std::size_t meta = bytes.find("\nMETADATA");
        // Measures the cuts against the part a reader needs. Taken from the full size, a late cut
        // could fall inside the METADATA block and leave a legacy file with all its values. Files
        // without that block use their whole length.
        const std::size_t end = meta == std::string::npos ? bytes.size() : meta;
        for (const double fraction : {0.25, 0.5, 0.75, 0.95}) {
            // The last array of named_vectors.vti is one the reader passes over: cut there, it reads.
            if (std::string(c.file) == "named_vectors.vti" && fraction > 0.9) continue;
            // The conversion rounds down, so at least one byte is lost: an end of 1000 gives cuts
            // at 250, 500, 750 and 950 bytes.
            const std::size_t cut = static_cast<std::size_t>(fraction * static_cast<double>(end));
            SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(cut) + " bytes");
            // The prefix goes in front so that the extension stays as it was. Each fraction
            // overwrites the copy before it.
            const std::string path = dir.Write(std::string("cut_") + c.file, bytes.substr(0, cut));
            // No phrases are given, because the cut may land in a header, a tag or the values, and
            // the reason changes with it.
            ExpectRefused(path, {});
        }
    }
}

// A file that promises more than it holds is refused before memory is set aside for what it
// promises (the builder is kept to a tiny budget, so any frame it made would go to a file); an
// entity declaration is not expanded (the name it would stand for is read as written).
TEST(VtkReader, RefusesHostileFiles) {
    TempDir dir;
    // All six sources also appear in kAccepted, so a refusal below comes from the edit and not
    // from the fixture.
    const std::string raw = ReadAll(Fixture("appended_raw.vti"));
    const std::string binary = ReadAll(Fixture("binary.vti"));
    const std::string ascii = ReadAll(Fixture("ascii.vti"));
    const std::string zlibRaw = ReadAll(Fixture("zlib_appended_raw.vti"));
    const std::string legacy = ReadAll(Fixture("legacy_binary.vtk"));
    const std::string field = ReadAll(Fixture("legacy_field_ascii.vtk"));
    std::string badZlib = zlibRaw;
    // XOR with a nonzero constant changes the byte whatever it held. The offset of 60 from the end
    // has to land in compressed data, past the closing tags, or the expected inflation error would
    // not be the one reported.
    badZlib[badZlib.size() - 60] = static_cast<char>(badZlib[badZlib.size() - 60] ^ 0x5A);
    // Each level repeats the one below ten times, so a full expansion of lol9 would be 1000 copies
    // of lol, or 3000 characters. The fixture's own text is taken from its VTKFile tag onward,
    // because an XML declaration may stand only at the start of a document.
    const std::string bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE VTKFile [\n<!ENTITY lol \"lol\">\n"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
        "<!ENTITY lol9 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n]>\n" +
        Replaced(ascii.substr(ascii.find("<VTKFile")), "<PointData>", "<PointData Vectors=\"&lol9;\">");
    // Sizes stated in two places are edited together, so that a file fails on the intended check
    // and not on a disagreement: legacy_huge.vtk asks for 100000 x 100000 = 10000000000 points in
    // both, and legacy_no_layer.vtk for 7 x 5 x 0 = 0. In legacy_count.vtk the disagreement, 36
    // against 35, is itself the point.
    struct SHostile {
        const char* name;
        // Some edits keep the amount of data unchanged for the same reason: AA%AA is as long as
        // AAAAA, and the x-z plane of 7 x 1 x 5 still has 35 nodes.
        std::string bytes;
        // The numbers follow from the fixtures. In the text file 35 nodes of two components make
        // 70 values, and removing 6.75 and 1 leaves 68. The appended array has 420 bytes, 12 for
        // each of its 35 nodes, while huge.vti claims 2000000 x 2000000 nodes.
        std::vector<std::string> phrases;
        // Set where the damage is in the values and the headers look right. In 6.7x5, for example,
        // 6.7 is a number by itself, so the word has to be read to its end to be refused. The
        // frame count is not checked for these.
        bool whileDecoding = false;  // refused only once the frame is being filled
    } cases[] = {
        {"huge.vti",
         Replaced(Replaced(raw, "WholeExtent=\"0 6 0 4 0 0\"", "WholeExtent=\"0 1999999 0 1999999 0 0\""),
                  "Extent=\"0 6 0 4 0 0\"", "Extent=\"0 1999999 0 1999999 0 0\""),
         {"size header says 420 bytes"}},
        {"overflow.vti",
         Replaced(raw, "WholeExtent=\"0 6 0 4 0 0\"", "WholeExtent=\"0 4294967296 0 4 0 0\""),
         {"int's range"}},
        {"beyond_whole.vti",
         Replaced(raw, "<Piece Extent=\"0 6 0 4 0 0\"", "<Piece Extent=\"0 7 0 4 0 0\""),
         {"beyond its WholeExtent"}},
        {"short_raw.vti", raw.substr(0, raw.size() - 40), {"ends before the array's data"}},
        {"bad_base64.vti", Replaced(binary, "AAAAA", "AA%AA"), {"'%'", "not a base64 character"}, true},
        {"bad_zlib.vti", badZlib, {"cannot be inflated", "zlib"}, true},
        {"bomb.vti", bomb, {"\"&lol9;\"", "no array of that name"}},
        {"text_short.vti",
         Replaced(ascii, "5.75 0.5 6.75 1", "5.75 0.5"),
         {"ends after 68 of the 70 values"},
         true},
        {"text_long.vti",
         Replaced(ascii, "5.75 0.5 6.75 1", "5.75 0.5 6.75 1 7"),
         {"more than the 70 values"},
         true},
        {"not_a_number.vti", Replaced(ascii, "6.75", "6.7x5"), {"\"6.7x5\"", "not a number"}, true},
        {"rotated.vti",
         Replaced(raw, "Direction=\"1 0 0 0 1 0 0 0 1\"", "Direction=\"0 1 0 -1 0 0 0 0 1\""),
         {"Direction", "not the identity"}},
        {"no_spacing.vti", Replaced(raw, "Spacing=\"0.25 0.5 1\"", "Spacing=\"0.25 0 1\""), {"zero in y"}},
        {"lz4.vti",
         Replaced(raw, "header_type=\"UInt32\"",
                  "header_type=\"UInt32\" compressor=\"vtkLZ4DataCompressor\""),
         {"vtkLZ4DataCompressor", "zlib"}},
        {"two_pieces.vti",
         Replaced(raw, "<Piece Extent=\"0 6 0 4 0 0\"",
                  "<Piece Extent=\"0 3 0 4 0 0\"><PointData/></Piece><Piece Extent=\"3 6 0 4 0 0\""),
         {"2 pieces"}},
        {"cell_vectors.vti",
         Replaced(Replaced(ascii, "<PointData>", "<CellData>"), "</PointData>", "</CellData>"),
         {"cell data", "\"velocity\""}},
        {"grid.vts",
         Replaced(raw, "type=\"ImageData\"", "type=\"StructuredGrid\""),
         {"StructuredGrid", "uniform"}},
        {"xz_plane.vti",
         Replaced(Replaced(raw, "WholeExtent=\"0 6 0 4 0 0\"", "WholeExtent=\"0 6 0 0 0 4\""),
                  "Extent=\"0 6 0 4 0 0\"", "Extent=\"0 6 0 0 0 4\""),
         {"x-z plane"}},
        {"legacy_huge.vtk",
         Replaced(Replaced(legacy, "DIMENSIONS 7 5 1", "DIMENSIONS 100000 100000 1"), "POINT_DATA 35",
                  "POINT_DATA 10000000000"),
         {"ends inside an array's data"}},
        {"legacy_no_layer.vtk",
         Replaced(Replaced(legacy, "DIMENSIONS 7 5 1", "DIMENSIONS 7 5 0"), "POINT_DATA 35", "POINT_DATA 0"),
         {"\"0\" is not a count"}},
        {"legacy_field_cut.vtk",
         field.substr(0, field.find("velocity 2 35 float")),
         {"its FIELD \"FieldData\" ends before its arrays do"}},
        {"legacy_count.vtk", Replaced(legacy, "POINT_DATA 35", "POINT_DATA 36"), {"36 values", "35 nodes"}},
        {"legacy_grid.vtk",
         Replaced(legacy, "STRUCTURED_POINTS", "RECTILINEAR_GRID"),
         {"RECTILINEAR_GRID", "uniform"}},
        {"legacy_short.vtk",
         legacy.substr(0, legacy.size() - 20),
         {"ends inside an array's data", "821 are left"}},
    };
    const BudgetGuard budget(64);
    for (const SHostile& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(dir.Write(c.name, c.bytes), c.phrases, "", !c.whileDecoding);
    }
}

TEST(VtkReader, RefusesCollectionsThatCannotBeFrames) {
    TempDir dir;
    // Builds a collection from pairs of time and file, in the order given. Both strings go into
    // the attributes unescaped, so they must not contain quotes, ampersands or angle brackets.
    auto collection = [](const std::vector<std::pair<std::string, std::string>>& sets,
                         const std::string& part = "0") {
        std::string text =
            "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n<Collection>\n";
        for (const auto& [time, file] : sets) {
            text += "<DataSet timestep=\"" + time + "\" group=\"\" part=\"" + part + "\" file=\"" + file +
                    "\"/>\n";
        }
        return text + "</Collection>\n</VTKFile>\n";
    };
    const std::string frame = Fixture("series_0.vti");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that simply opened pipe.vti would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.File("pipe.vti").c_str(), 0600), 0);
    // Hides the SCase of the enclosing namespace, which has different fields, for the rest of this
    // test.
    struct SCase {
        // Also the name the file gets in dir, so itself.pvd and loop.vti must match the names
        // inside their own collections for those to refer to themselves. The first is refused by
        // its extension; the second has the right extension and is refused for its content.
        const char* name;
        std::string bytes;
        // In twice.pvd the equal times 0.5 are not neighbours, as 0 stands between them, so
        // comparing each entry with the one before it in file order would miss them. In legacy.pvd
        // the data set is a file that loads when opened directly but is not allowed as a frame.
        std::vector<std::string> phrases;
    } cases[] = {
        {"itself.pvd",
         collection({{"0", frame}, {"1", "itself.pvd"}}),
         {"\"itself.pvd\"", "not a .vti file"}},
        {"loop.vti", collection({{"0", frame}, {"1", "loop.vti"}}), {"is a collection", "not image data"}},
        {"fifo.pvd", collection({{"0", frame}, {"1", "pipe.vti"}}), {"\"pipe.vti\"", "not a regular file"}},
        {"missing.pvd", collection({{"0", frame}, {"1", "gone.vti"}}), {"\"gone.vti\"", "cannot be opened"}},
        {"twice.pvd", collection({{"0.5", frame}, {"0", frame}, {"0.5", frame}}), {"0.5 twice"}},
        {"parts.pvd", collection({{"0", frame}}, "1"), {"more than one part"}},
        {"empty.pvd", collection({}), {"lists no data sets"}},
        {"bad_time.pvd", collection({{"soon", frame}}), {"\"soon\"", "not a finite number"}},
        {"legacy.pvd", collection({{"0", Fixture("legacy_ascii.vtk")}}), {"not a .vti file"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        // A data set that is itself a collection is refused as that data set.
        ExpectRefused(path, c.phrases, std::string(c.name) == "loop.vti" ? path : "");
    }
}

// Variants of the fixtures that are read: a legacy file giving ASPECT_RATIO for SPACING, and an
// image whose y spacing is negative (rows stored from the top), which is mirrored into place.
TEST(VtkReader, ReadsAspectRatioAndRowsStoredFromTheTop) {
    TempDir dir;
    SLoaded aspect;
    // Only the keyword changes, so the same numbers have to give the same box and nodes as SPACING
    // does.
    Load(dir.Write("aspect.vtk", Replaced(ReadAll(Fixture("legacy_ascii.vtk")), "SPACING", "ASPECT_RATIO")),
         &aspect);
    ASSERT_TRUE(aspect.ok) << aspect.error.reason;
    ExpectBox(aspect.field.GetBoundingBox(), kBox);
    ExpectNodes(aspect.field, 0, false);

    SLoaded mirrored;
    // From y = 1 in steps of -0.5 the five rows lie at 1, 0.5, 0, -0.5 and -1, so the box is still
    // kBox although the first stored row is now the top one.
    const std::string text =
        Replaced(ReadAll(Fixture("ascii.vti")), "Origin=\"0.5 -1 0\" Spacing=\"0.25 0.5 1\"",
                 "Origin=\"0.5 1 0\" Spacing=\"0.25 -0.5 1\"");
    Load(dir.Write("top_down.vti", text), &mirrored);
    ASSERT_TRUE(mirrored.ok) << mirrored.error.reason;
    ExpectBox(mirrored.field.GetBoundingBox(), kBox);
    for (int j = 0; j < kNy; ++j) {
        for (int i = 0; i < kNx; ++i) {
            const Vec2 v = mirrored.field.GetFrameNode(i, j, 0);
            // Row j of the field holds stored row 4 - j. At node (0, 0) u is therefore U(0, 4, 0)
            // = 0 + 2 - 1.25 = 0.75, where the unmirrored file gives -1.25.
            EXPECT_EQ(v.x, U(i, kNy - 1 - j, 0)) << i << ", " << j;
            EXPECT_EQ(v.y, V(i, kNy - 1 - j, 0)) << i << ", " << j;
        }
    }
}
