// Field files of other formats open in every command as AmiraMesh files do: info names what they
// were read as, probe gives the values written, and lines traced over them equal those traced over
// the same data converted to AmiraMesh.

#include <gtest/gtest.h>

#include <string>

#include "CliTestSupport.h"

namespace {

// Runs info, probe, convert and trace on VTK and NetCDF fixtures whose values follow known
// formulas. Json wraps a command that must succeed and returns its parsed output. Descriptions and
// probed values are checked against the formulas; traced lines are checked by converting the file
// to AmiraMesh, running the same trace on both and comparing the output as text. The remaining
// tests cover files and option choices that must be refused, with the reason they must give.
std::string Fixture(const std::string& name) { return std::string(KELVANE_FORMATS_DATA_DIR) + "/" + name; }

// A wrong exit code is recorded without stopping; if the output is then no JSON, the parser throws
// and ends the test. The tool's error text is shown with the failure.
JsonValue Json(const std::vector<std::string>& args) {
    const CliResult r = RunTool(args);
    EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
    return ParseJsonOrThrow(r.out);
}

// The VTK fixtures hold a 7 x 5 grid from (0.5, -1) with cells of 0.25 x 0.5 and, in frame k,
// u = i + j / 2 - 5 / 4 + k, v = i j / 8 - j + 2 - k / 2 (written by VTK's own writers).
struct VtkCase {
    const char* file;
    const char* format;
    int nt;
};
// Files with one frame and the series of three go through the same tests. nt is also what picks
// the last frame to probe, so it must be right for each file.
constexpr VtkCase kVtkCases[] = {
    {"vtk/ascii.vti", "VTK image data", 1},
    {"vtk/binary.vti", "VTK image data", 1},
    {"vtk/appended_raw.vti", "VTK image data", 1},
    {"vtk/zlib_binary.vti", "VTK image data", 1},
    {"vtk/float64.vti", "VTK image data", 1},
    {"vtk/legacy_ascii.vtk", "VTK legacy structured points", 1},
    {"vtk/legacy_binary.vtk", "VTK legacy structured points", 1},
    {"vtk/series.pvd", "VTK collection", 3},
};

}  // namespace

TEST(Formats, VtkFilesDescribeAndProbeAsWritten) {
    for (const VtkCase& c : kVtkCases) {
        SCOPED_TRACE(c.file);
        const JsonValue info = Json({"info", Fixture(c.file)});
        EXPECT_EQ(info["format"].text, c.format);
        EXPECT_EQ(info["nx"].Integer(), 7);
        EXPECT_EQ(info["ny"].Integer(), 5);
        EXPECT_EQ(info["nt"].Integer(), c.nt);
        // The box is printed as xmin, xmax, ymin, ymax, unlike the corner order of --rect. Seven
        // nodes 0.25 apart from 0.5 end at 0.5 + 6 * 0.25 = 2, five nodes 0.5 apart from -1 end at
        // -1 + 4 * 0.5 = 1.
        EXPECT_EQ(info["bbox"][0].Float(), 0.5f);
        EXPECT_EQ(info["bbox"][1].Float(), 2.0f);
        EXPECT_EQ(info["bbox"][2].Float(), -1.0f);
        EXPECT_EQ(info["bbox"][3].Float(), 1.0f);
        EXPECT_EQ(info["missingNodes"].Integer(), 0);
        EXPECT_EQ(info["variables"].items.size(), 1u);
        // Node (3, 2) of the last frame.
        const int k = c.nt - 1;
        // Node (3, 2) lies at x = 0.5 + 3 * 0.25 = 1.25 and y = -1 + 2 * 0.5 = 0. For a single
        // frame that gives u = 2.75 and v = 0.75; in the last frame of the series, k = 2, u = 4.75
        // and v = -0.25. Binary floats hold these values exactly, so == is fair.
        const JsonValue probe = Json({"probe", Fixture(c.file), "--at", "1.25,0", "--frame", std::to_string(k)});
        EXPECT_EQ(probe["u"].Float(), 3.0f + 1.0f - 1.25f + static_cast<float>(k));
        EXPECT_EQ(probe["v"].Float(), 0.75f - 2.0f + 2.0f - 0.5f * static_cast<float>(k));
    }
}

TEST(Formats, LinesOverAFileEqualLinesOverItsAmiraMeshConversion) {
    ScratchDir dir;
    for (const VtkCase& c : kVtkCases) {
        SCOPED_TRACE(c.file);
        // The same name serves each fixture, so convert has to replace the file of the round
        // before.
        const std::string converted = dir.File("converted.am");
        const CliResult convert = RunTool({"convert", Fixture(c.file), converted});
        ASSERT_EQ(convert.code, CLI_EXIT_OK) << convert.err;
        EXPECT_EQ(ParseJsonOrThrow(convert.out)["nt"].Integer(), c.nt);
        for (const char* kind : {"stream", "path"}) {
            SCOPED_TRACE(kind);
            // Both runs share these options, so the input file is the one thing that differs
            // between them.
            const std::vector<std::string> trace = {"--kind", kind, "--seed", "1.1,0.1", "--steps",
                                                    "40",     "--step-len", "0.3", "--format", "csv"};
            std::vector<std::string> overFile = {"trace", Fixture(c.file)};
            std::vector<std::string> overConversion = {"trace", converted};
            overFile.insert(overFile.end(), trace.begin(), trace.end());
            overConversion.insert(overConversion.end(), trace.begin(), trace.end());
            const CliResult a = RunTool(overFile), b = RunTool(overConversion);
            ASSERT_EQ(a.code, CLI_EXIT_OK) << a.err;
            ASSERT_EQ(b.code, CLI_EXIT_OK) << b.err;
            // Two traces that both stop at once would be equal too, so a least length is required
            // before equality means much.
            EXPECT_GT(SplitLines(a.out).size(), 3u);
            EXPECT_EQ(a.out, b.out);
        }
    }
}

TEST(Formats, RefusalsAndChoicesOnTheCommandLine) {
    // The rows cover a volume, a third velocity component that is not zero, --u given without its
    // partner --v, and a negative level.
    const struct {
        std::vector<std::string> args;
        const char* reason;  // a part of the one-line reason
    } cases[] = {
        {{"info", Fixture("vtk/volume.vti")}, "3-D"},
        {{"info", Fixture("vtk/nonzero_w.vti")}, "third"},
        {{"info", Fixture("vtk/ascii.vti"), "--u", "u"}, "--u and --v"},
        {{"info", Fixture("vtk/ascii.vti"), "--level", "-1"}, "--level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliResult r = RunTool(c.args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

namespace {

std::string NetCdf(const std::string& name) { return std::string(KELVANE_NETCDF_FIXTURE_DIR) + "/" + name; }

}  // namespace

// nc-common-uv holds u = i + 10 j + 100 k and v = -u on x = 0 ... 5, y = 0 ... 3 at the uneven
// times 0, 1, 3, in each kind of NetCDF file ncgen writes.
TEST(Formats, NetCdfFilesOfEveryKindDescribeProbeAndTraceAsWritten) {
    ScratchDir dir;
    const struct {
        const char* file;
        const char* format;
    } cases[] = {
        {"nc-common-uv-classic.nc", "NetCDF classic"},
        {"nc-common-uv-64bit-offset.nc", "NetCDF 64-bit offset"},
        {"nc-common-uv-nc4.nc", "NetCDF-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const JsonValue info = Json({"info", NetCdf(c.file)});
        EXPECT_EQ(info["format"].text, c.format);
        EXPECT_EQ(info["nx"].Integer(), 6);
        EXPECT_EQ(info["ny"].Integer(), 4);
        EXPECT_EQ(info["nt"].Integer(), 3);
        // Asserted, not just expected, because the next two lines index both entries. The velocity
        // here is two separate variables, where a VTK fixture lists one.
        ASSERT_EQ(info["variables"].items.size(), 2u);
        EXPECT_EQ(info["variables"][0].text, "u");
        EXPECT_EQ(info["variables"][1].text, "v");
        EXPECT_EQ(info["level"].kind, JsonValue::Kind::Null);
        EXPECT_FALSE(info["units"].text.empty());
        EXPECT_EQ(info["notes"].items.size(), 1u) << "the uneven time steps";
        // The axes run in steps of 1 from 0, so the point (3, 2) is node (3, 2), and frame 1 gives
        // u = 3 + 20 + 100 = 123.
        const JsonValue probe = Json({"probe", NetCdf(c.file), "--at", "3,2", "--frame", "1"});
        EXPECT_EQ(probe["u"].Float(), 123.0f);
        EXPECT_EQ(probe["v"].Float(), -123.0f);

        const std::string converted = dir.File("converted.am");
        ASSERT_EQ(RunTool({"convert", NetCdf(c.file), converted}).code, CLI_EXIT_OK);
        // Path lines cross from frame to frame, so equal output also requires that the conversion
        // carries over the same timing as the direct reading, in spite of the uneven steps.
        const std::vector<std::string> trace = {"--kind", "path", "--seed", "0.5,0.5", "--steps",
                                                "30",     "--step-len", "0.001", "--format", "json"};
        std::vector<std::string> overFile = {"trace", NetCdf(c.file)}, overConversion = {"trace", converted};
        overFile.insert(overFile.end(), trace.begin(), trace.end());
        overConversion.insert(overConversion.end(), trace.begin(), trace.end());
        const CliResult a = RunTool(overFile), b = RunTool(overConversion);
        ASSERT_EQ(a.code, CLI_EXIT_OK) << a.err;
        EXPECT_EQ(a.out, b.out);
    }
}

TEST(Formats, AnAmbiguousNetCdfFileIsRefusedUntilTheVelocityIsNamed) {
    const std::string file = NetCdf("nc-ambiguous-classic.nc");
    // With two candidate pairs the tool must not choose by itself. The reason has to list the
    // names found and the options that settle it, so that the next command can be written from the
    // message alone.
    const CliResult refused = RunTool({"info", file});
    EXPECT_EQ(refused.code, CLI_EXIT_REFUSED);
    EXPECT_NE(refused.err.find("u1, v1, u2, v2"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--u NAME --v NAME"), std::string::npos) << refused.err;
    const JsonValue chosen = Json({"info", file, "--u", "u2", "--v", "v2"});
    EXPECT_EQ(chosen["variables"][0].text, "u2");
    EXPECT_EQ(chosen["variables"][1].text, "v2");
    // One valid name does not rescue the other: the request is refused and the unknown name is
    // quoted.
    const CliResult missing = RunTool({"info", file, "--u", "u2", "--v", "nothere"});
    EXPECT_EQ(missing.code, CLI_EXIT_REFUSED);
    EXPECT_NE(missing.err.find("nothere"), std::string::npos) << missing.err;
}
