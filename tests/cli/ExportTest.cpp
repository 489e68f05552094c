// export: parts of a field written as new files, read back.

#include <gtest/gtest.h>

#include <filesystem>

#include "CliTestSupport.h"

namespace {

// Exports parts of a small rotation field with the tool and loads the written files back through
// the library. SetUp loads the same input into source, which supplies the expected nodes and box
// corners, so values can be compared without tolerance. Its members depend on their order: the
// folder must exist before the field is written into it. Other tests ask for parts that hold
// nothing, or for targets that cannot be written, and check the exit code, the message and that no
// file stays behind.
class Export : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string rotation = WriteRotationField(dir);  // 21 x 21 nodes over [-1, 1]^2, 4 frames, T = 2
    CAmiraVectorField2D source;

    // A fatal failure here keeps GoogleTest from running the test body, so no test compares
    // against an unloaded source.
    void SetUp() override { ASSERT_TRUE(source.GetReader().Load(rotation.c_str(), &source)); }
};

TEST_F(Export, WritesTheNodesAndFramesAskedFor) {
    // i0, j0, k0 name the first source node and frame expected, nx, ny, nt the counts. Nodes lie
    // 0.1 apart from -1, so x = -0.5 is node 5. In off-node, x from -0.46 to 0.26 is 5.4 to 12.6
    // in grid units, rounded to 5 and 13: 9 nodes. In overhanging, x from 0.5 to 7 is cut to nodes
    // 15 to 20, and frames 2:99 to 2 and 3.
    const struct {
        const char* name;
        std::vector<std::string> region;
        const char* frames;  // nullptr: all
        int i0, j0, nx, ny, k0, nt;
    } cases[] = {
        {"entire", {"--entire"}, nullptr, 0, 0, 21, 21, 0, 4},
        {"entire-one-frame", {"--entire"}, "2:2", 0, 0, 21, 21, 2, 1},
        {"centre", {"--rect", "-0.5,-0.5,0.5,0.5"}, "1:2", 5, 5, 11, 11, 1, 2},
        // Corners in either order; off-node corners go to the nearest nodes.
        {"swapped-corners", {"--rect", "0.5,0.5,-0.5,-0.5"}, "1:2", 5, 5, 11, 11, 1, 2},
        {"off-node", {"--rect", "-0.46,0.04,0.26,0.96"}, "0:3", 5, 10, 9, 11, 0, 4},
        // The request is clipped to the field.
        {"overhanging", {"--rect", "0.5,-3,7,0"}, "2:99", 15, 0, 6, 11, 2, 2},
        {"negative-start", {"--entire"}, "-5:0", 0, 0, 21, 21, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File(std::string(c.name) + ".am");
        std::vector<std::string> args = {"export", rotation, out};
        args.insert(args.end(), c.region.begin(), c.region.end());
        if (c.frames != nullptr) args.insert(args.end(), {"--frames", c.frames});
        const CliResult r = RunTool(args);
        ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
        EXPECT_EQ(r.err, "");

        CAmiraVectorField2D back;
        ASSERT_TRUE(back.GetReader().Load(out.c_str(), &back)) << back.GetReader().GetError();
        // The sizes are asserted because the loops below index by the expected counts; a smaller
        // file would be read out of range.
        ASSERT_EQ(back.Nx(), c.nx);
        ASSERT_EQ(back.Ny(), c.ny);
        ASSERT_EQ(back.GetFrameCount(), static_cast<unsigned>(c.nt));
        for (int k = 0; k < c.nt; ++k)
            for (int j = 0; j < c.ny; ++j)
                for (int i = 0; i < c.nx; ++i)
                    ASSERT_TRUE(back.GetFrameNode(i, j, k) ==
                                source.GetFrameNode(c.i0 + i, c.j0 + j, c.k0 + k))
                        << i << ' ' << j << ' ' << k;
        // The box runs through the outer nodes; the time per frame stays 2 / 4.
        const Vec2 lo = source.GridToDomain({static_cast<float>(c.i0), static_cast<float>(c.j0)});
        const Vec2 hi =
            source.GridToDomain({static_cast<float>(c.i0 + c.nx - 1), static_cast<float>(c.j0 + c.ny - 1)});
        EXPECT_EQ(back.GetBoundingBox().xmin, lo.x);
        EXPECT_EQ(back.GetBoundingBox().ymin, lo.y);
        EXPECT_EQ(back.GetBoundingBox().xmax, hi.x);
        EXPECT_EQ(back.GetBoundingBox().ymax, hi.y);
        // Each frame keeps its 0.5 of time, so one frame gives an extent of 0.5 and two give 1. A
        // few units of rounding are allowed here, unlike for the nodes.
        EXPECT_FLOAT_EQ(back.GetTimeExtent(), 0.5f * static_cast<float>(c.nt));

        // What is printed is the written file's description.
        const JsonValue v = ParseJsonOrThrow(r.out);
        EXPECT_EQ(v["file"].text, out);
        EXPECT_EQ(v["nx"].Integer(), c.nx);
        EXPECT_EQ(v["ny"].Integer(), c.ny);
        EXPECT_EQ(v["nt"].Integer(), c.nt);
        EXPECT_EQ(v["bytes"].Integer(), static_cast<long long>(std::filesystem::file_size(out)));
    }
}

TEST_F(Export, ReexportingTheRealFileKeepsItsLattice) {
    const std::string out = dir.File("copy.am");
    // Both ends of --frames count, so 0:7 asks for eight frames. The result is then described by a
    // separate info run, which has to open the copy itself.
    const CliResult r =
        RunTool({"export", RealDataFile("testvector2c.am"), out, "--entire", "--frames", "0:7"});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const JsonValue v = ParseJsonOrThrow(RunTool({"info", out}).out);
    EXPECT_EQ(v["nx"].Integer(), 4);
    EXPECT_EQ(v["ny"].Integer(), 6);
    EXPECT_EQ(v["nt"].Integer(), 8);
}

TEST_F(Export, ARequestThatHoldsNothingIsRefusedAndWritesNothing) {
    const std::string out = dir.File("never.am");
    // A request that overlaps the field in part is clipped, as above; these rows overlap nowhere,
    // collapse to one column or are malformed. The x values -0.99 and -0.98 both round to node 0,
    // which leaves no cell between them. Frames -3:-1 end before frame 0, whereas -5:0 still holds
    // one.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--rect", "2,2,3,3"},
         "--rect [2, 3] x [2, 3] holds no node of the field's domain [-1, 1] x [-1, 1]"},
        {{"--rect", "-5,-5,-1.2,-1.1"}, "holds no node"},
        // Both corners nearest the same column of nodes: a lattice one node wide has no cell.
        {{"--rect", "-0.99,0,-0.98,1"},
         "--rect [-0.99, -0.98] x [0, 1] holds a single column or row of the field's nodes"},
        {{"--entire", "--frames", "4:6"}, "--frames 4:6 holds no frame of the field's 0 ... 3"},
        {{"--entire", "--frames", "-3:-1"}, "holds no frame"},
        {{"--entire", "--frames", "3:1"}, "--frames 3:1 ends before it starts"},
        {{"--entire", "--frames", "1"}, "--frames expects A:B"},
        {{"--entire", "--rect", "0,0,1,1"}, "exactly one of --entire and --rect"},
        {{"--frames", "0:1"}, "exactly one of --entire and --rect"},
        {{"--rect", "0,0,1"}, "--rect expects X0,Y0,X1,Y1 (4 numbers"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"export", rotation, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunTool(args);
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The rows share one target path, so a file left by any of them would show up here.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(Export, AnOutputThatCannotBeWrittenExitsWithOne) {
    // As root no permission stops a write, so the failures come from the file system's shape.
    const std::filesystem::path folderInTheWay = dir.Path() / "folder.am";
    std::filesystem::create_directory(folderInTheWay);
    const struct {
        std::string out;
        const char* reason;
    } cases[] = {
        {(dir.Path() / "no-such-folder" / "out.am").string(), "No such file or directory"},
        {folderInTheWay.string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const CliResult r = RunTool({"export", rotation, c.out, "--entire"});
        EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
        EXPECT_EQ(r.out, "");
        // The whole message is compared, including the system's own text for the error. Such a
        // failure has an exit code apart from that of a refused request.
        EXPECT_EQ(r.err, "kelvane-cli: cannot write \"" + c.out + "\": " + c.reason + "\n");
    }
    // No temporary file is left beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

}  // namespace
