// NetCDF flow files through LoadFlowFile: the CDL fixtures in data/, made into files of each kind
// by ncgen at build time, whose values encode their node (i + 10 j + 100 k) so that a misplaced
// row, column, frame or level shows.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "FieldBuilder.h"
#include "FlowFile.h"
#include "ParticleIntegration.h"

namespace {

// The name and kind are joined as the build names its files: "nc-level" with "nc4" gives
// "nc-level-nc4.nc". A caller that names no kind gets the classic file.
std::string Fixture(const std::string& name, const std::string& kind = "classic") {
    return std::string(KELVANE_NETCDF_FIXTURE_DIR) + "/" + name + "-" + kind + ".nc";
}

// The outcome of one load. After a refusal ok is false and error says why; several tests then also
// expect the field to hold no frames.
struct Loaded {
    bool ok = false;
    CAmiraVectorField2D field;
    SFlowSource source;
    SFlowReadError error;
};

// The result lives on the heap, so the field is filled in place and keeps its address when it is
// handed back. Nothing is asserted here: callers check ok first, since the field and source mean
// little after a refusal.
std::unique_ptr<Loaded> Load(const std::string& path, const SFlowOptions& options = {}) {
    auto loaded = std::make_unique<Loaded>();
    loaded->ok = LoadFlowFile(path, options, &loaded->field, &loaded->source, &loaded->error);
    return loaded;
}

// Looks for a part of a note, so the words around that part can change without breaking a test.
bool HasNote(const SFlowSource& source, const std::string& part) {
    for (const std::string& note : source.notes)
        if (note.find(part) != std::string::npos) return true;
    return false;
}

// A private folder for files made by a test, removed with it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/kelvane-netcdf-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        // The string takes its own copy, as the array ends with the constructor. An empty path_
        // records that no folder was made, and the destructor then removes nothing.
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // Two copies would hold the same path, and the first one destroyed would delete the folder
    // under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it is, white space included. A file that cannot
    // be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    // Truncation matters where a test writes the same path again with fewer bytes: without it the
    // old tail would stay and a shortened file would look whole.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* kKinds[] = {"classic", "64bit-offset", "cdf5", "nc4"};

}  // namespace

// No options are passed, so the reader has to find the pair by itself. Every fixture is loaded in
// all four kinds, 28 loads in total, because the names and the shape must not depend on how the
// file is stored.
TEST(NetCdfReader, ChoosesTheVelocityByEachNamingConvention) {
    struct Case {
        const char* fixture;
        const char* u;
        const char* v;
        int nx, ny, nt;
    } cases[] = {
        {"nc-standard-names", "cur_east", "cur_north", 6, 4, 3},  // CF standard names, beside a temperature
        {"nc-common-uv", "u", "v", 6, 4, 3},
        {"nc-uo-vo", "uo", "vo", 6, 4, 3},
        {"nc-velocity-xy-descending", "velocity_x", "velocity_y", 6, 4, 3},
        {"nc-single-frame", "U", "V", 5, 3, 1},
        {"nc-level", "u", "v", 5, 4, 2},
        {"nc-unsigned-missing", "ucur", "vcur", 3, 2, 2},
    };
    for (const Case& c : cases) {
        for (const char* kind : kKinds) {
            SCOPED_TRACE(std::string(c.fixture) + " " + kind);
            const auto r = Load(Fixture(c.fixture, kind));
            ASSERT_TRUE(r->ok) << r->error.reason;
            EXPECT_EQ(r->source.uName, c.u);
            EXPECT_EQ(r->source.vName, c.v);
            EXPECT_EQ(r->field.Nx(), c.nx);
            EXPECT_EQ(r->field.Ny(), c.ny);
            // nt is a plain int in the table and the frame count is unsigned, hence the cast.
            EXPECT_EQ(r->field.GetFrameCount(), static_cast<unsigned>(c.nt));
        }
    }
}

// The same values, format named, whatever kind of file holds them; and a trace over the field
// equals the trace over the same data written as AmiraMesh.
TEST(NetCdfReader, ReadsTheValuesWrittenInEveryFileFormat) {
    const struct {
        const char* kind;
        const char* format;
    } kinds[] = {{"classic", "NetCDF classic"},
                 {"64bit-offset", "NetCDF 64-bit offset"},
                 {"cdf5", "NetCDF 64-bit data"},
                 {"nc4", "NetCDF-4"}};
    TempFolder folder;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const auto r = Load(Fixture("nc-common-uv", k.kind));
        ASSERT_TRUE(r->ok) << r->error.reason;
        EXPECT_EQ(r->source.format, k.format);
        EXPECT_EQ(r->source.level, -1);
        // No node may be counted as missing here, which also shows that the zero at node (0, 0) of
        // frame 0 is taken as a value.
        EXPECT_EQ(r->source.missingNodes, 0u);
        EXPECT_EQ(r->source.units, "as stored: the velocities have no units");
        const DomainRect& b = r->field.GetBoundingBox();
        EXPECT_EQ(b.xmin, 0.0f);
        EXPECT_EQ(b.xmax, 5.0f);
        EXPECT_EQ(b.ymin, 0.0f);
        EXPECT_EQ(b.ymax, 3.0f);
        // Times 0, 1, 3: three frames at the mean step 1.5, with a note.
        EXPECT_FLOAT_EQ(r->field.GetTimeExtent(), 4.5f);
        EXPECT_TRUE(HasNote(r->source, "uneven time steps")) << ::testing::PrintToString(r->source.notes);
        for (int kk = 0; kk < 3; ++kk)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 6; ++i) {
                    const Vec2 n = r->field.GetFrameNode(i, j, kk);
                    // Exact comparison is right here: whole numbers up to 235 have an exact float
                    // form, and without units nothing is scaled.
                    ASSERT_EQ(n.x, static_cast<float>(i + 10 * j + 100 * kk)) << i << "," << j << "," << kk;
                    ASSERT_EQ(n.y, -n.x);
                }

        // The kind is part of the name, so each pass reads back the file it has just written and
        // not one left by an earlier kind.
        const std::string am = folder.File(std::string(k.kind) + ".am");
        std::string error;
        ASSERT_TRUE(ExportAmiraMesh(r->field, am, 0, 3, b, &error)) << error;
        const auto amira = Load(am);
        ASSERT_TRUE(amira->ok) << amira->error.reason;
        EXPECT_EQ(amira->source.format, "AmiraMesh");
        std::vector<Vec2> fromNetCdf, fromAmira;
        IntegrateStreakLine(r->field, {1.3f, 1.7f, 0.0f}, 40, 0.05f, fromNetCdf);
        IntegrateStreakLine(amira->field, {1.3f, 1.7f, 0.0f}, 40, 0.05f, fromAmira);
        // Two empty lines would also be equal, so the trace must first be shown to have points.
        ASSERT_GT(fromNetCdf.size(), 2u);
        ASSERT_EQ(fromNetCdf.size(), fromAmira.size());
        for (std::size_t p = 0; p < fromNetCdf.size(); ++p) {
            // Equal to the last bit, with no tolerance: the same node values, box and time extent
            // put the integrator through the same arithmetic. A difference means that one of the
            // two fields was altered on its way in or out.
            EXPECT_EQ(fromNetCdf[p].x, fromAmira[p].x);
            EXPECT_EQ(fromNetCdf[p].y, fromAmira[p].y);
        }
    }
}

// m s-1 over km coordinates and hours: km per hour, 3.6 times the stored value.
TEST(NetCdfReader, ConvertsMetresPerSecondToTheCoordinatesLengthPerTimeUnit) {
    const auto r = Load(Fixture("nc-standard-names"));
    ASSERT_TRUE(r->ok) << r->error.reason;
    EXPECT_EQ(r->source.units, "m s-1 to km per hour");
    const DomainRect& b = r->field.GetBoundingBox();
    // The box stays in the file's own kilometres. It is the velocities that are converted to fit
    // the coordinates, not the other way round.
    EXPECT_EQ(b.xmin, 10.0f);
    EXPECT_EQ(b.xmax, 20.0f);
    EXPECT_EQ(b.ymax, 9.0f);
    EXPECT_FLOAT_EQ(r->field.GetTimeExtent(), 3.0f);
    EXPECT_TRUE(r->source.notes.empty()) << ::testing::PrintToString(r->source.notes);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 6; ++i) {
                // The factor is 3600 s per hour over 1000 m per km. Node (2, 1, 1) has the number
                // 112, so 1.12 m/s is stored and 4.032 km per hour expected, with -8.064 for v.
                const double stored = 0.01 * (i + 10 * j + 100 * k);
                const Vec2 n = r->field.GetFrameNode(i, j, k);
                // The 1.0 keeps the tolerance above zero at node 0, where the stored value is 0
                // and a purely relative bound would allow no rounding at all.
                EXPECT_NEAR(n.x, stored * 3.6, 1e-5 * (1.0 + stored));
                EXPECT_NEAR(n.y, -2.0 * stored * 3.6, 1e-5 * (1.0 + stored));
            }
}

// m/s over longitude and latitude in degrees with time in days: degrees per day, u / (R cos(lat))
// and v / R.
TEST(NetCdfReader, ConvertsMetresPerSecondToDegreesOverLongitudeAndLatitude) {
    for (const char* kind : {"classic", "nc4"}) {
        SCOPED_TRACE(kind);
        const auto r = Load(Fixture("nc-uo-vo", kind));
        ASSERT_TRUE(r->ok) << r->error.reason;
        EXPECT_EQ(r->source.units, "m/s to degrees per day (R = 6371 km)");
        // The radius must be the one named in the units text above, 6371 km. kDegrees turns
        // radians into degrees when multiplied and degrees into radians when divided.
        constexpr double R = 6371000.0, kDegrees = 180.0 / std::numbers::pi;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 6; ++i) {
                    const double node = i + 10 * j + 100 * k;
                    // The offsets keep u at 0.1 or more and v at -0.05 or less, so the purely
                    // relative tolerances below never shrink to zero.
                    const double u = 0.1 + 0.01 * node, v = -0.05 - 0.01 * node;
                    // Each row has its own latitude, 40 to 43 degrees, so one cosine used for the
                    // whole grid would fail in the other rows.
                    const double latitude = 40.0 + j;
                    // At node 0, 0.1 m/s is 8640 m a day; over R cos(40°), about 4880 km, that
                    // makes 0.1014 degrees per day. The v of -0.05 m/s needs no cosine and gives
                    // -0.0389.
                    const double uDegrees = u * 86400.0 / (R * std::cos(latitude / kDegrees)) * kDegrees;
                    const double vDegrees = v * 86400.0 / R * kDegrees;
                    const Vec2 n = r->field.GetFrameNode(i, j, k);
                    EXPECT_NEAR(n.x, uDegrees, 1e-6 * std::fabs(uDegrees));
                    EXPECT_NEAR(n.y, vDegrees, 1e-6 * std::fabs(vDegrees));
                }
    }
}

// Unknown units are no reason to refuse a file: the load succeeds, the values stay unscaled and
// the units text quotes what the file said.
TEST(NetCdfReader, TakesUnknownUnitsAsStoredAndSaysSo) {
    const auto r = Load(Fixture("nc-single-frame"));
    ASSERT_TRUE(r->ok) << r->error.reason;
    EXPECT_EQ(r->source.units, "as stored: the velocity units \"furlong/fortnight\" are not known");
    // One frame, no time axis; x has no coordinate variable and runs over the node indices.
    EXPECT_EQ(r->field.GetFrameCount(), 1u);
    // A single frame has no time step to measure, so the extent falls back to 1 rather than 0,
    // which CFieldBuilder::Begin is expected to refuse when there are two frames.
    EXPECT_FLOAT_EQ(r->field.GetTimeExtent(), 1.0f);
    EXPECT_TRUE(HasNote(r->source, "no coordinate variable for the x dimension \"x\""))
        << ::testing::PrintToString(r->source.notes);
    const DomainRect& b = r->field.GetBoundingBox();
    EXPECT_EQ(b.xmin, 0.0f);
    // Five columns numbered from 0 give a box from 0 to 4. The y range comes out as -1 to 1, so
    // only the x axis falls back to indices.
    EXPECT_EQ(b.xmax, 4.0f);
    EXPECT_EQ(b.ymin, -1.0f);
    EXPECT_EQ(b.ymax, 1.0f);
    // The node number is 3 + 10 * 2 = 23, stored and returned without a factor.
    EXPECT_EQ(r->field.GetFrameNode(3, 2, 0).x, 23.0f);
    EXPECT_EQ(r->field.GetFrameNode(3, 2, 0).y, 27.0f);
}

// y stored from 30 down to 0: the rows are turned over so that row 0 is the lowest y.
TEST(NetCdfReader, FlipsAGridStoredYDescending) {
    for (const char* kind : {"classic", "nc4"}) {
        SCOPED_TRACE(kind);
        const auto r = Load(Fixture("nc-velocity-xy-descending", kind));
        ASSERT_TRUE(r->ok) << r->error.reason;
        EXPECT_EQ(r->source.units, "none: m/s is already m per second");
        const DomainRect& b = r->field.GetBoundingBox();
        EXPECT_EQ(b.ymin, 0.0f);
        EXPECT_EQ(b.ymax, 30.0f);
        // Three frames 0.5 s apart: the extent is the frame count times the step, not the time
        // between the first and last frame.
        EXPECT_FLOAT_EQ(r->field.GetTimeExtent(), 1.5f);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 6; ++i) {
                    // Row 0 of the field is row 3 of the file, so node (0, 0, 0) must read 30.
                    // Turning the coordinates without the data, or the data without the
                    // coordinates, would fail either here or at the box above.
                    const int stored = i + 10 * (3 - j) + 100 * k;  // file row 3 - j
                    const Vec2 n = r->field.GetFrameNode(i, j, k);
                    ASSERT_EQ(n.x, static_cast<float>(stored));
                    ASSERT_EQ(n.y, static_cast<float>(1000 + stored));
                }
        // Sampling agrees: the node at y = 30 holds the file's first row.
        EXPECT_EQ(r->field.GetVector(0.0f, 30.0f).x, 0.0f);
        // x = 50 is the last column, i = 5, and y = 0 is the file's last row, which gives 5 + 10 *
        // 3 = 35. No time is passed, and the value is that of frame 0.
        EXPECT_EQ(r->field.GetVector(50.0f, 0.0f).x, 35.0f);
    }
}

// Packed shorts (scale 0.01, offset 1, _FillValue -999) beside floats with missing_value, NaN and
// a valid range: every node where either component has no value is zero and counted once.
TEST(NetCdfReader, SetsNodesWithoutAValueToZeroAndCountsThem) {
    struct Node {
        int i, j, k;
    };
    // Five different nodes, listed by place and not by cause. A node masked in both components
    // still adds one to the count, so this list and missingNodes must agree in length.
    const Node missing[] = {{0, 0, 0}, {1, 0, 1}, {3, 2, 0}, {2, 1, 0}, {3, 2, 1}};
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const auto r = Load(Fixture("nc-masked", kind));
        ASSERT_TRUE(r->ok) << r->error.reason;
        EXPECT_EQ(r->source.missingNodes, 5u);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 4; ++i) {
                    bool isMissing = false;
                    for (const Node& m : missing) isMissing = isMissing || (m.i == i && m.j == j && m.k == k);
                    const Vec2 n = r->field.GetFrameNode(i, j, k);
                    // Both components must be zero even if just one has no value, so that half a
                    // vector never reaches the field. An unmasked u is at least 1 here, so a zero
                    // cannot be mistaken for data.
                    if (isMissing) {
                        EXPECT_EQ(n.x, 0.0f);
                        EXPECT_EQ(n.y, 0.0f);
                        continue;
                    }
                    const int node = i + 10 * j + 100 * k;
                    // Node (1, 1, 1) has the number 111: the packed short 111 becomes 111 * 0.01 +
                    // 1 = 2.11, and v is 0.5 * 11.1 = 5.55. The scale is not exact in binary,
                    // hence a tolerance.
                    EXPECT_NEAR(n.x, node * 0.01 + 1.0, 1e-6);
                    EXPECT_NEAR(n.y, 0.5f * static_cast<float>(node) / 10.0f, 1e-6);
                }
    }
}

// The less common markings: bytes flagged _Unsigned, two missing values and a valid range given in
// the unpacked type (a double beside shorts scaled by 0.5).
TEST(NetCdfReader, DecodesUnsignedBytesSeveralMissingValuesAndUnpackedRanges) {
    struct Node {
        int i, j, k;
    };
    const Node missing[] = {{1, 0, 0}, {2, 1, 1}, {0, 0, 1}};
    for (const char* kind : {"classic", "nc4"}) {
        SCOPED_TRACE(kind);
        const auto r = Load(Fixture("nc-unsigned-missing", kind));
        ASSERT_TRUE(r->ok) << r->error.reason;
        EXPECT_EQ(r->source.uName, "ucur");
        EXPECT_EQ(r->source.missingNodes, 3u);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i) {
                    bool isMissing = false;
                    for (const Node& m : missing) isMissing = isMissing || (m.i == i && m.j == j && m.k == k);
                    const Vec2 n = r->field.GetFrameNode(i, j, k);
                    // The bytes run from 130 to 192, all above 127. Read as signed they would come
                    // out negative, 192 as -64, so the flag has to be applied before the values
                    // are used.
                    EXPECT_EQ(n.x, isMissing ? 0.0f : static_cast<float>(130 + i + 10 * j + 50 * k));
                    // Halves are exact in float, so equality holds: node (1, 1, 1) stores 31 and
                    // reads 15.5.
                    EXPECT_EQ(n.y, isMissing ? 0.0f : 0.5f * static_cast<float>(i + 10 * j + 20 * k));
                }
    }
}

// Covers the default level, each level present, the first one past the end, and a level asked of
// data that has none.
TEST(NetCdfReader, ReadsTheChosenLevel) {
    for (const char* kind : {"classic", "nc4"}) {
        SCOPED_TRACE(kind);
        // -1 is the value for no choice made. The reader then takes level 0 and reports that
        // number, so a caller can tell which level it was given.
        for (int level : {-1, 0, 1, 2}) {
            SCOPED_TRACE(level);
            SFlowOptions options;
            options.level = level;
            const auto r = Load(Fixture("nc-level", kind), options);
            ASSERT_TRUE(r->ok) << r->error.reason;
            const int used = level < 0 ? 0 : level;
            EXPECT_EQ(r->source.level, used);
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 5; ++i) {
                        const Vec2 n = r->field.GetFrameNode(i, j, k);
                        // The level weighs most, so a wrong one cannot pass for another frame or
                        // row: level 2, frame 1, node (4, 3) reads 2000 + 100 + 30 + 4 = 2134.
                        ASSERT_EQ(n.x, static_cast<float>(1000 * used + 100 * k + 10 * j + i));  // int
                        // The byte variable leaves out i to stay in range: the same node gives
                        // -(80 + 10 + 3) = -93, and the lowest value is still above -128.
                        ASSERT_EQ(n.y, static_cast<float>(-(40 * used + 10 * k + j)));           // byte
                    }
        }
        SFlowOptions beyond;
        // Levels count from 0, so with three of them 3 is the first index out of range. It must be
        // refused, not clamped to the last level.
        beyond.level = 3;
        const auto r = Load(Fixture("nc-level", kind), beyond);
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->error.kind, EFlowReadFailure::REFUSED);
        EXPECT_NE(r->error.reason.find("level 3 is out of range: \"u\" has levels 0 to 2"), std::string::npos)
            << r->error.reason;
    }
    // A level for data without a level axis is refused rather than ignored.
    SFlowOptions level;
    // This fixture loads without trouble when level is left at -1, so the refusal below comes from
    // the level alone.
    level.level = 1;
    const auto r = Load(Fixture("nc-common-uv"), level);
    EXPECT_FALSE(r->ok);
    EXPECT_NE(r->error.reason.find("no level axis"), std::string::npos) << r->error.reason;
}

// An open choice is an error of its own kind, NEEDS_CHOICE, so a caller can offer the candidates
// and load again with names. A wrong name is REFUSED, as asking again with the same names would
// not help.
TEST(NetCdfReader, AsksWhichVariablesWhenNoneAreNamedAsVelocities) {
    const std::string path = Fixture("nc-ambiguous");
    const auto asked = Load(path);
    ASSERT_FALSE(asked->ok);
    EXPECT_EQ(asked->error.kind, EFlowReadFailure::NEEDS_CHOICE);
    // The (y, x) mask beside time-dependent data is no candidate.
    EXPECT_EQ(asked->error.candidates, (std::vector<std::string>{"u1", "v1", "u2", "v2"}));
    EXPECT_EQ(asked->error.levels, 0);
    EXPECT_NE(asked->error.reason.find("u1, v1, u2, v2"), std::string::npos) << asked->error.reason;
    // The text has to carry the options to type, since a user may see only the reason and not the
    // list of candidates.
    EXPECT_NE(asked->error.reason.find("--u NAME --v NAME"), std::string::npos) << asked->error.reason;
    EXPECT_EQ(asked->field.GetFrameCount(), 0u);

    // The same file is loaded again with both names set, which is how a caller answers
    // NEEDS_CHOICE.
    SFlowOptions chosen;
    chosen.u = "u2";
    chosen.v = "v2";
    const auto r = Load(path, chosen);
    ASSERT_TRUE(r->ok) << r->error.reason;
    EXPECT_EQ(r->source.uName, "u2");
    EXPECT_EQ(r->source.vName, "v2");
    // Node (3, 2, 1) has the number 123. With their own offsets u2 reads 126 and v2 reads 127, so
    // swapped components would show.
    EXPECT_EQ(r->field.GetFrameNode(3, 2, 1).x, 3.0f + 123.0f);
    EXPECT_EQ(r->field.GetFrameNode(3, 2, 1).y, 4.0f + 123.0f);

    // Choices that cannot be taken, refused with the names given.
    struct Case {
        const char* u;
        const char* v;
        const char* reason;
    } refused[] = {
        {"u2", "w2", "has no variable \"w2\" (its velocity candidates: u1, v1, u2, v2)"},
        {"u1", "time", "its variable \"time\" is not numeric data over (time, y, x)"},
        {"mask", "u1", "\"mask\" and \"u1\" are not over the same dimensions"},
        {"u1", "", "both velocity variables must be named"},
    };
    // The four cases are a name the file lacks, a variable without the grid's axes, two variables
    // of different shape, and only one of the two names given. In the last one the reader must not
    // guess the partner.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.reason);
        SFlowOptions options;
        options.u = c.u;
        options.v = c.v;
        const auto bad = Load(path, options);
        EXPECT_FALSE(bad->ok);
        EXPECT_EQ(bad->error.kind, EFlowReadFailure::REFUSED);
        // rfind with position 0 can match only at the start, so this checks that the reason begins
        // with the path.
        EXPECT_EQ(bad->error.reason.rfind("cannot read \"" + path + "\": ", 0), 0u) << bad->error.reason;
        EXPECT_NE(bad->error.reason.find(c.reason), std::string::npos) << bad->error.reason;
    }
}

// The field stores a box and node counts but no coordinate per node, so uneven or curved grids
// cannot be kept and must not be stretched to fit. The refusal names the variables and the steps
// found.
TEST(NetCdfReader, RefusesGridsThatAreNotUniform) {
    struct Case {
        const char* fixture;
        const char* reason;
    } cases[] = {
        {"nc-nonuniform-x", "its x coordinates (\"x\") are non-uniform (steps from 1 to 2)"},
        {"nc-curvilinear", "its grid is curvilinear (2-D coordinates \"lon\", \"lat\")"},
    };
    for (const Case& c : cases) {
        for (const char* kind : {"classic", "nc4"}) {
            SCOPED_TRACE(std::string(c.fixture) + " " + kind);
            const std::string path = Fixture(c.fixture, kind);
            const auto r = Load(path);
            EXPECT_FALSE(r->ok);
            EXPECT_EQ(r->error.kind, EFlowReadFailure::REFUSED);
            EXPECT_EQ(r->error.reason.rfind("cannot read \"" + path + "\": ", 0), 0u) << r->error.reason;
            EXPECT_NE(r->error.reason.find(c.reason), std::string::npos) << r->error.reason;
            // The refusal must leave the field without frames, not with a grid that is half set
            // up.
            EXPECT_EQ(r->field.GetFrameCount(), 0u);
        }
    }
}

// Double coordinates holding float-rounded values (here 400 km east at 1.3 m steps, off by up to
// 1 % of a step) are uniform to the float precision the field keeps its box in.
TEST(NetCdfReader, TakesCoordinatesRoundedToFloatAsUniform) {
    const auto r = Load(Fixture("nc-float-rounded-x"));
    ASSERT_TRUE(r->ok) << r->error.reason;
    EXPECT_EQ(r->field.GetBoundingBox().xmin, 400000.0f);
    // Near 400000 neighbouring floats are 1/32 m apart, so rounding moves a coordinate by up to
    // 0.0156 m, about 1 % of the 1.3 m step. Five steps end at 400006.5, which is exact in float,
    // so equality can be asked for.
    EXPECT_EQ(r->field.GetBoundingBox().xmax, 400006.5f);
    EXPECT_EQ(r->source.units, "none: m s-1 is already m per second (the time has no known unit: seconds taken)");
}

// A classic file cut short anywhere past its header, or one whose header promises more than any
// file holds, is refused before the library would read zeros for the missing part.
TEST(NetCdfReader, RefusesFilesThatPromiseMoreThanTheyHold) {
    TempFolder folder;
    // NetCDF-4 is left out because it is stored as HDF5 and has no classic header to compare with
    // the file size.
    for (const char* kind : {"classic", "64bit-offset", "cdf5"}) {
        SCOPED_TRACE(kind);
        const std::vector<unsigned char> whole = ReadBytes(Fixture("nc-standard-names", kind));
        // Guards the cuts below: an unread fixture would be empty, and whole.size() - 40 would
        // then wrap round to a huge number.
        ASSERT_GT(whole.size(), 400u);
        // These are bytes taken off the end, not sizes kept: from a single missing byte up to a
        // file of which only the first 40 bytes remain.
        for (std::size_t cut : {std::size_t{1}, std::size_t{17}, whole.size() / 2, whole.size() - 40}) {
            SCOPED_TRACE(cut);
            const std::string path = folder.File(std::string("cut-") + kind + ".nc");
            WriteBytes(path, std::vector<unsigned char>(whole.begin(), whole.end() - static_cast<long>(cut)));
            const auto r = Load(path);
            EXPECT_FALSE(r->ok);
            EXPECT_EQ(r->error.kind, EFlowReadFailure::REFUSED);
            EXPECT_EQ(r->error.reason.rfind("cannot read \"" + path + "\": ", 0), 0u) << r->error.reason;
            EXPECT_EQ(r->field.GetFrameCount(), 0u);
        }
    }

    // Dimensions and record counts patched up to sizes whose product overflows or that no file
    // this small holds. In a classic header a dimension is its name's length, the name padded to 4
    // bytes and its length, all big-endian.
    const std::vector<unsigned char> whole = ReadBytes(Fixture("nc-common-uv"));
    auto patchDimension = [&](std::vector<unsigned char>& bytes, char name, std::uint32_t length) {
        const unsigned char entry[] = {0, 0, 0, 1, static_cast<unsigned char>(name), 0, 0, 0};
        // The first match is the dimension and not the variable of the same name, because a
        // classic header lists its dimensions before its variables.
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
        // Without this check a missing entry would have the loop below write past the end. It
        // returns only from the lambda, which must therefore return void.
        ASSERT_NE(at, bytes.end());
        auto p = at + sizeof entry;
        // Highest byte first: 0x7FFFFFFF is written as 7F FF FF FF over the four bytes after the
        // padded name.
        for (int b = 3; b >= 0; --b) *p++ = static_cast<unsigned char>(length >> (8 * b));
    };
    struct Case {
        const char* what;
        std::uint32_t x, y, records;
        const char* reason;
    } cases[] = {
        {"overflowing product", 0xFFFFFFF0u, 0xFFFFFFF0u, 3, "multiply beyond any file size"},
        {"large grid", 0x7FFFFFFFu, 0x7FFFFFFFu, 3, "its records are larger than any file can be"},
        {"many records", 6, 4, 0x7FFFFFFFu, "the file is cut short"},
    };
    // Each case must be caught by a different check. 0xFFFFFFF0 squared is just under 2^64, so one
    // more factor of two overflows 64 bits; 0x7FFFFFFF squared, about 4.6e18, does not overflow
    // yet but is larger than any file; the last case keeps the true 6 x 4 grid and raises only the
    // record count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = whole;
        patchDimension(bytes, 'x', c.x);
        patchDimension(bytes, 'y', c.y);
        // The record count sits in bytes 4 to 7, right after the four bytes that mark the format,
        // also with the highest byte first.
        for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<unsigned char>(c.records >> (8 * (3 - b)));
        const std::string path = folder.File("patched.nc");
        WriteBytes(path, bytes);
        const auto r = Load(path);
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->error.reason.rfind("cannot read \"" + path + "\": ", 0), 0u) << r->error.reason;
        EXPECT_NE(r->error.reason.find(c.reason), std::string::npos) << r->error.reason;
    }
}

// A small regular file that opens without trouble but starts with no NetCDF mark. Only the start
// of the reason is compared, because the rest is the library's own wording.
TEST(NetCdfReader, RefusesWhatIsNoNetCdfFile) {
    TempFolder folder;
    const std::string path = folder.File("text.nc");
    WriteBytes(path, {'h', 'e', 'l', 'l', 'o', '\n'});
    const auto r = Load(path);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error.kind, EFlowReadFailure::REFUSED);
    EXPECT_EQ(r->error.reason.rfind("cannot read \"" + path + "\": the NetCDF library reports", 0), 0u)
        << r->error.reason;
}

// Frames written through the builder's temporary file read the same as frames held in memory.
TEST(NetCdfReader, GivesTheSameFieldThroughATemporaryFile) {
    const auto inMemory = Load(Fixture("nc-velocity-xy-descending"));
    ASSERT_TRUE(inMemory->ok) << inMemory->error.reason;
    // The 6 x 4 x 3 nodes take 576 bytes, so 64 forces the temporary file. The fixture is the one
    // with descending y, so the turned rows pass through the file too.
    CFieldBuilder::SetMemoryBudgetForTesting(64);
    const auto spilled = Load(Fixture("nc-velocity-xy-descending"));
    // Reset before the assertion below: a fatal failure leaves the test at once and would hand the
    // small budget on to later tests.
    CFieldBuilder::SetMemoryBudgetForTesting(0);
    ASSERT_TRUE(spilled->ok) << spilled->error.reason;
    // Shows that the second load really took the other path; otherwise two fields held in memory
    // would be compared and the test would prove nothing.
    EXPECT_FALSE(spilled->field.OwnsData());
    ASSERT_EQ(spilled->field.GetFrameCount(), 3u);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(spilled->field.GetFrameNode(i, j, k).x, inMemory->field.GetFrameNode(i, j, k).x);
                EXPECT_EQ(spilled->field.GetFrameNode(i, j, k).y, inMemory->field.GetFrameNode(i, j, k).y);
            }
}
