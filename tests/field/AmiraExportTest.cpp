#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AmiraExport.h"
#include "FieldFixtures.h"

namespace {

// 31 x 21 nodes over [1, 4] x [0.5, 2.5] (0.1 a cell), 8 frames over 2 time units.
void MakeSource(CAmiraVectorField2D& field) {
    FillSeries(field, 31, 21, 8, DomainRect{1.0f, 0.5f, 4.0f, 2.5f}, 2.0f, [](int i, int j, int k) {
        return Vec2{static_cast<float>(i) + 0.5f * static_cast<float>(k), static_cast<float>(j) - 0.25f * static_cast<float>(k)};
    });
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(ExportAmiraMesh, EntireFieldReadsBackUnchanged) {
    TempDir dir;
    CAmiraVectorField2D source;
    MakeSource(source);
    std::string error;
    const std::string path = dir.File("all.am");
    ASSERT_TRUE(ExportAmiraMesh(source, path, 0, 8, source.GetBoundingBox(), &error)) << error;

    CAmiraVectorField2D back;
    ASSERT_TRUE(back.GetReader().Load(path.c_str(), &back)) << back.GetReader().GetError();
    EXPECT_EQ(back.Nx(), 31);
    EXPECT_EQ(back.Ny(), 21);
    EXPECT_EQ(back.GetFrameCount(), 8u);
    EXPECT_EQ(back.GetBoundingBox().xmin, 1.0f);
    EXPECT_EQ(back.GetBoundingBox().ymin, 0.5f);
    EXPECT_EQ(back.GetBoundingBox().xmax, 4.0f);
    EXPECT_EQ(back.GetBoundingBox().ymax, 2.5f);
    EXPECT_EQ(back.GetTimeExtent(), 2.0f);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 21; ++j)
            for (int i = 0; i < 31; ++i) ASSERT_EQ(back.GetFrameNode(i, j, k), source.GetFrameNode(i, j, k));
    // The header as the reader expects it: the data 26 bytes after the marker, nothing after the data.
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(back.GetReader().GetDataOffset(), bytes.find("# Data section follows") + 26);
    EXPECT_EQ(bytes.size(), back.GetReader().GetDataOffset() + 31u * 21u * 8u * 8u);
    EXPECT_EQ(bytes.find("# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\ndefine Lattice 31 21 8\n\nParameters {\n\tBoundingBox "),
              0u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")), {}), 1);
}

TEST(ExportAmiraMesh, SubDomainKeepsSpacingAndTimePerFrame) {
    TempDir dir;
    CAmiraVectorField2D source;
    MakeSource(source);
    std::string error;
    // x from node 10 to node 20 (1.95 rounds up to 10, 3.04 down to 20), y from node 5 to node 15;
    // frames 3 ... 5.
    const std::string path = dir.File("part.am");
    ASSERT_TRUE(ExportAmiraMesh(source, path, 3, 6, DomainRect{1.95f, 1.0f, 3.04f, 2.0f}, &error)) << error;
    CAmiraVectorField2D back;
    ASSERT_TRUE(back.GetReader().Load(path.c_str(), &back)) << back.GetReader().GetError();
    EXPECT_EQ(back.Nx(), 11);
    EXPECT_EQ(back.Ny(), 11);
    ASSERT_EQ(back.GetFrameCount(), 3u);
    EXPECT_FLOAT_EQ(back.GetBoundingBox().xmin, 2.0f);
    EXPECT_FLOAT_EQ(back.GetBoundingBox().xmax, 3.0f);
    EXPECT_FLOAT_EQ(back.GetBoundingBox().ymin, 1.0f);
    EXPECT_FLOAT_EQ(back.GetBoundingBox().ymax, 2.0f);
    // 8 frames over 2 units before, 3 frames over 0.75 units now: a quarter unit a frame either way.
    EXPECT_FLOAT_EQ(back.GetTimeExtent() / 3.0f, source.GetTimeExtent() / 8.0f);
    EXPECT_EQ(back.GetFrameNode(0, 0, 0), source.GetFrameNode(10, 5, 3));
    EXPECT_EQ(back.GetFrameNode(10, 10, 2), source.GetFrameNode(20, 15, 5));
    // Same spacing: a domain point samples the same vector in both.
    back.SetCurrentFrame(1);
    source.SetCurrentFrame(4);
    EXPECT_FLOAT_EQ(back.GetVector(2.37f, 1.61f).x, source.GetVector(2.37f, 1.61f).x);

    // One frame from frame 0.
    ASSERT_TRUE(ExportAmiraMesh(source, path, 0, 1, source.GetBoundingBox(), &error)) << error;
    EXPECT_NE(ReadAll(path).find("define Lattice 31 21 1\n"), std::string::npos);
}

TEST(ExportAmiraMesh, ClipsToTheFieldAndRefusesWhatIsEmpty) {
    TempDir dir;
    CAmiraVectorField2D source;
    MakeSource(source);
    std::string error;
    const std::string path = dir.File("clip.am");
    // A view larger than the domain and frames beyond the last are clipped to the field.
    ASSERT_TRUE(ExportAmiraMesh(source, path, -3, 50, DomainRect{-10.0f, -10.0f, 10.0f, 10.0f}, &error)) << error;
    CAmiraVectorField2D back;
    ASSERT_TRUE(back.GetReader().Load(path.c_str(), &back));
    EXPECT_EQ(back.Nx(), 31);
    EXPECT_EQ(back.Ny(), 21);
    EXPECT_EQ(back.GetFrameCount(), 8u);

    const struct {
        const char* name;
        int first, end;
        DomainRect rect;
        const char* reason;
    } refused[] = {
        {"no frames", 4, 4, source.GetBoundingBox(), "holds no frame"},
        {"frames after the last", 9, 12, source.GetBoundingBox(), "holds no frame"},
        {"rectangle outside", 0, 8, DomainRect{5.0f, 0.0f, 6.0f, 1.0f}, "holds no node"},
        // The reader refuses a field one node wide, so none is written.
        {"one column", 0, 8, DomainRect{2.0f, 0.5f, 2.0f, 2.5f}, "single column or row"},
        {"one row", 0, 8, DomainRect{1.0f, 1.52f, 4.0f, 1.48f}, "single column or row"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(ExportAmiraMesh(source, dir.File("none.am"), c.first, c.end, c.rect, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(dir.File("none.am")));
    }
}

TEST(ExportAmiraMesh, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    CAmiraVectorField2D source;
    MakeSource(source);
    std::string error;
    EXPECT_FALSE(ExportAmiraMesh(source, dir.File("missing/folder/x.am"), 0, 8, source.GetBoundingBox(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // The target is a folder: everything is written, the final rename fails, and the temporary goes.
    std::filesystem::create_directory(dir.File("taken"));
    error.clear();
    EXPECT_FALSE(ExportAmiraMesh(source, dir.File("taken"), 0, 8, source.GetBoundingBox(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")), {}), 1);
    // An existing file is replaced only by a complete one.
    const std::string path = dir.Write("old.am", "old content");
    EXPECT_FALSE(ExportAmiraMesh(source, path, 5, 5, source.GetBoundingBox(), &error));
    EXPECT_EQ(ReadAll(path), "old content");
}

// Fields made in memory may have a shape the reader refuses; exporting one writes no file at all.
TEST(ExportAmiraMesh, WritesNothingTheReaderWouldRefuse) {
    struct Case {
        const char* name;
        int nx, ny;
        DomainRect box;
        float timeExtent;
        const char* reason;
    };
    const Case cases[] = {
        {"one node across", 1, 5, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, "single column or row"},
        {"box of no width", 4, 5, {1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, "single column or row"},
        {"box wider than a float holds", 4, 5, {-3e38f, 0.0f, 3e38f, 1.0f}, 1.0f, "single column or row"},
        {"time extent not a number", 4, 5, {0.0f, 0.0f, 1.0f, 1.0f}, NAN, "cannot be read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CAmiraVectorField2D field;
        FillSeries(field, c.nx, c.ny, 2, c.box, c.timeExtent, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
        std::string error;
        EXPECT_FALSE(ExportAmiraMesh(field, dir.File("out.am"), 0, 2, c.box, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")), {}), 0);
    }
}
