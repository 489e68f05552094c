// ftle: the exponent over the whole domain written as NumPy or CSV; the FTLE mode in render and figure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "Ftle.h"

namespace {

// A saddle u = s x, v = -s y over [-1, 1]^2 (cells of 0.1) whose strength s = 0.2 + 0.1 k grows
// with the frame k; 6 frames a time unit apart.
class FtleCommand : public ::testing::Test {
protected:
    // A new scratch folder for each test, as GoogleTest builds the fixture anew every time; the
    // field and all outputs land in it.
    ScratchDir dir;
    std::string saddle;
    // Loaded back from the file the tool is given, so that expected values start from the same
    // stored floats as the tool's own.
    CAmiraVectorField2D field;

    // Writes the field, then reads it into the member the tests compute from. The fatal assertion
    // on loading keeps the test body from running on an empty field.
    void SetUp() override {
        CAmiraVectorField2D f;
        FillField(f, 21, 21, 6, {-1.0f, -1.0f, 1.0f, 1.0f}, 6.0f, [](float x, float y, int k) {
            // Runs from 0.2 at frame 0 to 0.7 at frame 5, so a result taken over the wrong frames
            // differs from the expected one.
            const float s = 0.2f + 0.1f * static_cast<float>(k);
            // The y * y term makes the velocity gradient change with y, which a plain linear
            // saddle would not do; at y = 1 it adds 0.1 to u.
            return Vec2{s * x + 0.1f * y * y, -s * y};
        });
        saddle = WriteField(dir, "saddle.am", f);
        ASSERT_TRUE(field.GetReader().Load(saddle.c_str(), &field));
    }

    // Computes the reference by calling the library directly on the loaded field. It checks with
    // EXPECT because ASSERT returns without a value and so works only in void functions; after a
    // failure the values come back as they are.
    std::vector<float> Expected(const FtleGrid& grid, unsigned frame, int duration, bool backward) {
        std::vector<float> values;
        std::string error;
        EXPECT_TRUE(ComputeFtle(field, grid, {frame, duration, backward, 1}, values, &error)) << error;
        return values;
    }
};

// Reads in binary mode so that the array bytes arrive unchanged. A file that cannot be opened
// yields an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(FtleCommand, WritesNumPyOfTheExponentOverTheWholeDomain) {
    // The first case names neither size nor frame, which pins the defaults: the field's own 21 x
    // 21 nodes and frame 0. The durations stay within frames 0 to 5: 0 + 5 ends on the last frame,
    // 1 + 3 on frame 4, and backward 5 - 4 on frame 1.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int width, height;
        unsigned frame;
        int duration;
        bool backward;
    } cases[] = {
        {"the field's nodes from frame 0", {"--duration", "5"}, 21, 21, 0, 5, false},
        {"a size and a frame", {"--size", "33x17", "--frame", "1", "--duration", "3"}, 33, 17, 1, 3, false},
        {"backward", {"--frame", "5", "--duration", "4", "--backward", "--size", "8x9"}, 8, 9, 5, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("ftle.npy");
        std::vector<std::string> args{"ftle", saddle, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunTool(args);
        ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
        // These durations all fit, so not even a warning may appear.
        EXPECT_EQ(r.err, "");
        const std::optional<JsonValue> json = JsonReader::Parse(r.out);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(json.has_value()) << r.out;
        EXPECT_EQ((*json)["written"].text, out);
        EXPECT_EQ((*json)["width"].Integer(), c.width);
        EXPECT_EQ((*json)["height"].Integer(), c.height);
        EXPECT_EQ((*json)["duration"].Integer(), c.duration);
        EXPECT_EQ((*json)["backward"].boolean, c.backward);
        // Frames lie one time unit apart, so the span equals the number of frames; it stays
        // positive when running backward.
        EXPECT_FLOAT_EQ((*json)["timeSpan"].Float(), static_cast<float>(c.duration));

        const std::vector<float> expected =
            Expected({field.GetBoundingBox(), c.width, c.height}, c.frame, c.duration, c.backward);
        const std::string bytes = ReadBytes(out);
        const std::string header = FtleNpyHeader(c.width, c.height);
        // Fatal, because the memcmp below reads this many bytes behind the header. For 33 x 17
        // nodes that is 561 floats, or 2244 bytes.
        ASSERT_EQ(bytes.size(), header.size() + expected.size() * sizeof(float));
        EXPECT_EQ(bytes.substr(0, header.size()), header);
        // NumPy shapes put the rows first: 33x17 on the command line becomes (17, 33) in the
        // header.
        EXPECT_NE(header.find("'shape': (" + std::to_string(c.height) + ", " + std::to_string(c.width) + ")"),
                  std::string::npos);
        // Compares bits, not values, so the tool must reach exactly the floats that the direct
        // call gives, in the same order.
        EXPECT_EQ(std::memcmp(bytes.data() + header.size(), expected.data(), expected.size() * sizeof(float)),
                  0);
        // Starting from the infinities lets the first number replace both. A NaN would be passed
        // over, since each comparison with it is false and the earlier value stays.
        float least = INFINITY, greatest = -INFINITY;
        for (float v : expected) {
            least = std::min(least, v);
            greatest = std::max(greatest, v);
        }
        // Exact equality: the number printed as JSON must read back as the same float.
        EXPECT_EQ((*json)["min"].Float(), least);
        EXPECT_EQ((*json)["max"].Float(), greatest);
        // The saddle pulls particles apart: the exponent in the middle is about its mean strength.
        EXPECT_GT(greatest, 0.1f);
    }
}

TEST_F(FtleCommand, WritesCsvRowByRowFromTheLowestY) {
    // The upper-case extension must select CSV just as a lower-case one does; the run below also
    // uses the long option --output.
    const std::string out = dir.File("ftle.CSV");
    const CliResult r = RunTool({"ftle", saddle, "--size", "4x3", "--duration", "2", "--output", out});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const std::vector<std::string> lines = SplitLines(ReadBytes(out));
    // One header line and 4 * 3 nodes.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "x,y,ftle");
    const FtleGrid grid{field.GetBoundingBox(), 4, 3};
    const std::vector<float> expected = Expected(grid, 0, 2, false);
    for (int k = 0; k < 12; ++k) {
        // x runs fastest: k = 5 is column 1 of row 1 and stands in lines[6], behind the header.
        const Vec2 p = grid.Node(k % 4, k / 4);
        std::istringstream line(lines[static_cast<std::size_t>(k + 1)]);
        std::string x, y, v;
        std::getline(line, x, ',');
        std::getline(line, y, ',');
        std::getline(line, v);
        // No tolerance here: each number must be written with enough digits to read back as the
        // same float.
        EXPECT_EQ(std::strtof(x.c_str(), nullptr), p.x) << lines[static_cast<std::size_t>(k + 1)];
        EXPECT_EQ(std::strtof(y.c_str(), nullptr), p.y);
        EXPECT_EQ(std::strtof(v.c_str(), nullptr), expected[static_cast<std::size_t>(k)]);
    }
    // Row 0 is the lowest y, column 0 the lowest x.
    EXPECT_EQ(lines[1].rfind("-1,-1,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[12].rfind("1,1,", 0), 0u) << lines[12];
}

TEST_F(FtleCommand, RefusesWhatItCannotDoAndWritesNothing) {
    // A valid .npy name, so that each refusal below comes from the options and not from the
    // output.
    const std::string out = dir.File("refused.npy");
    // The expected reasons state how far one could go: from frame 2, frames 3 to 5 leave 3
    // forward, and frames 1 and 0 leave 2 backward. The case of frame -1 leaves the duration at
    // its default of 10, so its message also shows that the frame is judged first.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {"past the last frame",
         {"--frame", "2", "--duration", "4"},
         "runs past the last frame, 5: 1 ... 3 frames are available forward"},
        {"past the first frame",
         {"--frame", "2", "--duration", "3", "--backward"},
         "runs past the first frame, 0: 1 ... 2 frames are available backward"},
        {"backward from frame 0", {"--backward", "--duration", "1"}, "no frame precedes frame 0"},
        {"a frame outside",
         {"--frame", "6", "--duration", "1"},
         "frame 6 lies outside the field's frames 0 ... 5"},
        {"a negative frame", {"--frame", "-1"}, "--frame must be 0 or more"},
        {"no duration", {"--duration", "0"}, "--duration must be 1 frame or more"},
        {"a size of one node", {"--size", "1x5", "--duration", "1"}, "--size expects WxH"},
        {"the default duration past the frames", {}, "a duration of 10 frames from frame 0 runs past"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"ftle", saddle, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The cases share one output name and none may create it, so a file left by one case would
        // fail those after it too.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The extension chooses the format, so an image name is refused even though the duration fits.
    CliResult r = RunTool({"ftle", saddle, "-o", dir.File("ftle.png"), "--duration", "1"});
    EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
    EXPECT_NE(r.err.find("-o must name a .npy or .csv file"), std::string::npos) << r.err;
    r = RunTool({"ftle", saddle, "--duration", "1"});
    EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
    EXPECT_NE(r.err.find("ftle needs -o"), std::string::npos) << r.err;
    // An output that cannot be written is a failure of its own.
    r = RunTool({"ftle", saddle, "-o", dir.File("missing/ftle.npy"), "--duration", "1"});
    // The arguments are valid here and only the folder is absent, hence the failure code and not
    // the one for refusals.
    EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

TEST_F(FtleCommand, IsListedWithItsHelp) {
    // The general help must list the command with its usage; the command's own help must also
    // explain the array's shape.
    CliResult r = RunTool({"--help"});
    EXPECT_NE(r.out.find("  ftle FIELD.am -o OUT.npy|OUT.csv"), std::string::npos) << r.out;
    r = RunTool({"ftle", "--help"});
    EXPECT_EQ(r.code, CLI_EXIT_OK);
    EXPECT_NE(r.out.find("--backward"), std::string::npos);
    EXPECT_NE(r.out.find("(H, W)"), std::string::npos);
}

TEST_F(FtleCommand, RenderAndFigureDrawTheModeAndWarnWhereTheDurationIsHeld) {
    const std::string png = dir.File("ftle.png");
    // The mode is given as FTLE here, as 8 and as ftle further down; all three must select the
    // same drawing.
    CliResult r =
        RunTool({"render", saddle, "-o", png, "--mode", "FTLE", "--ftle-duration", "3", "--size", "200x200"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(png));
    // At frame 4 only one frame follows: drawn over it, with a warning.
    r = RunTool({"render", saddle, "-o", png, "--mode", "8", "--frame", "4", "--ftle-duration", "3", "--size",
                 "200x200"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_NE(r.err.find("warning: FTLE over 1 frame, not 3: only 1 frame follows frame 4"),
              std::string::npos)
        << r.err;
    // Backward over 3 frames, frame 1 has one frame before it and frame 2 has two, while later
    // ones have enough. Two drawn frames are therefore shortened, yet one warning covers them: it
    // describes the first and counts the other.
    r = RunTool({"render", saddle, "-o", dir.File("s_%d.png"), "--mode", "ftle", "--frames", "1:5",
                 "--ftle-backward", "--ftle-duration", "3", "--size", "120x120"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_NE(
        r.err.find("warning: FTLE over 1 frame, not 3: only 1 frame precedes frame 1 (and so at 1 more frame "
                   "drawn)."),
        std::string::npos)
        << r.err;
    // A duration of 0 is refused, unlike one that is merely too long, which is shortened with a
    // warning.
    r = RunTool({"render", saddle, "-o", png, "--mode", "FTLE", "--ftle-duration", "0"});
    EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
    EXPECT_NE(r.err.find("--ftle-duration"), std::string::npos) << r.err;

    const std::string svg = dir.File("ftle.svg");
    // Frame 1 plus 4 ends exactly on the last frame, 5, so the caption keeps the full duration.
    r = RunTool({"figure", saddle, "-o", svg, "--mode", "FTLE", "--frame", "1", "--ftle-duration", "4",
                 "--size", "400x300"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const std::string text = ReadBytes(svg);
    // The figure records the mode by its number, whichever way it was requested.
    EXPECT_NE(text.find("data-mode=\"8\""), std::string::npos);
    EXPECT_NE(text.find("forward FTLE, 4 frames"), std::string::npos);
    r = RunTool({"figure", saddle, "-o", svg, "--mode", "FTLE", "--frame", "1", "--ftle-duration", "4",
                 "--ftle-backward", "--size", "400x300"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_NE(r.err.find("warning: FTLE over 1 frame, not 4: only 1 frame precedes frame 1"),
              std::string::npos)
        << r.err;
    // The caption must give the duration really drawn, 1 frame, and not the 4 asked for.
    EXPECT_NE(ReadBytes(svg).find("backward FTLE, 1 frame"), std::string::npos);
}
