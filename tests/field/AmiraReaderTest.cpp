/*
 * Builds small AmiraMesh files in a temporary folder, loads them through a field's own reader, and
 * checks either what the field then holds or why the load was refused. Header text and payload are
 * produced separately, so a case can spoil one part while the other stays valid. A table covers
 * accepted and refused headers; the other tests look at a loaded field, at reloads that fail, and
 * at sample files from a fixed folder. Each load passes the field that owns the reader as the
 * target, and the reason for a refusal is read back from that same reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "AmiraReader.h"
#include "AmiraVectorField2D.h"
#include "FieldFixtures.h"

namespace {

const std::string kRealData = KELVANE_REAL_DATA_DIR;

// The defaults describe 2 x 3 nodes and 2 frames over x 0 to 1, y 0 to 2 and time 0 to 4; the box
// line lists minimum and maximum in pairs. That takes 2 * 3 * 2 = 12 vectors, which is why most
// cases append Data(12).
std::string Header(const std::string& lattice = "define Lattice 2 3 2",
                   const std::string& box = "BoundingBox 0 1 0 2 0 4",
                   const std::string& data = "Lattice { float[2] Data } @1") {
    // The first line is 36 characters long, so with its two line breaks the lattice line starts at
    // offset 38. Cases below cut the text at 37 or 38 to swap in another first line, so a change
    // to its length must be carried over to them.
    return "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\n" + lattice + "\n\nParameters {\n\t" + box +
           "\n\tCoordType \"uniform\"\n}\n\n" + data + "\n\n# Data section follows\n@1\n";
}

// Vector n is (n, -n), 8 bytes each, so a value read back tells which vector it came from, and a
// swap of the two components shows in the sign.
std::string Data(int vectors) {
    std::string s;
    for (int n = 0; n < vectors; ++n) s += FloatBytes({static_cast<float>(n), -static_cast<float>(n)});
    return s;
}

// For a case that loads, the reason stays empty and is not looked at.
struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    const char* reason;  // a piece of the reason given on refusal
};

}  // namespace

TEST(AmiraReader, AcceptsAndRefusesHeaders) {
    // Long enough to push what follows it out of the leading part of the file that the reader
    // searches: the marker is then reported missing although the file contains it.
    const std::string padding(2100, ' ');
    // Payload sizes are chosen so that the intended fault is the one reported. Three components
    // need 2 * 3 * 2 * 12 = 144 bytes, which is Data(18), so only the component count is wrong; a
    // grid of 1 x 3 x 2 gets its 6 vectors. The huge lattice would need 6.4e28 bytes, more than 64
    // bits can count, so the size check must not be fooled by a product that wraps around.
    const Case cases[] = {
        {"plain", Header() + Data(12), true, ""},
        {"magic after a comment line", "# made by hand\n" + Header() + Data(12), true, ""},
        {"trailing bytes are ignored", Header() + Data(12) + "tail", true, ""},
        {"zero time extent", Header("define Lattice 2 3 2", "BoundingBox 0 1 0 2 0 0") + Data(12), true, ""},
        {"no magic", "hello\n", false, "not a binary little-endian AmiraMesh"},
        {"ascii", "# AmiraMesh ASCII 2.1\n" + Header().substr(38) + Data(12), false, "not a binary little-endian"},
        {"big endian", "# AmiraMesh BINARY 2.1\n" + Header().substr(38) + Data(12), false, "not a binary little-endian"},
        {"empty file", "", false, "not a binary little-endian"},
        {"two lattice numbers", Header("define Lattice 2 3") + Data(12), false, "over 0 time steps"},
        {"no bounding box", Header("define Lattice 2 3 2", "Nothing here") + Data(12), false, "BoundingBox"},
        {"box min above max", Header("define Lattice 2 3 2", "BoundingBox 1 0 0 2 0 4") + Data(12), false,
         "BoundingBox"},
        {"box not finite", Header("define Lattice 2 3 2", "BoundingBox 0 inf 0 2 0 4") + Data(12), false,
         "not finite"},
        {"one component", Header("define Lattice 2 3 2", "BoundingBox 0 1 0 2 0 4", "Lattice { float Data } @1") +
                              Data(12),
         false, "1 component per node"},
        {"three components",
         Header("define Lattice 2 3 2", "BoundingBox 0 1 0 2 0 4", "Lattice { float[3] Data } @1") + Data(18), false,
         "3 components per node"},
        {"no components", Header("define Lattice 2 3 2", "BoundingBox 0 1 0 2 0 4", "Lattice { int Data } @1"),
         false, "no float data"},
        {"not uniform", "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\ndefine Lattice 2 3 2\nBoundingBox 0 1 0 2 0 4\n"
                        "Lattice { float[2] Data } @1\n# Data section follows\n@1\n" + Data(12),
         false, "uniform"},
        {"no data marker", Header().substr(0, Header().find("# Data")), false, "\"# Data section follows\" is missing"},
        {"data marker beyond the header", Header().substr(0, Header().find("# Data")) + padding +
                                              "# Data section follows\n@1\n" + Data(12),
         false, "is missing"},
        {"lattice beyond the header", "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n" + padding + Header().substr(37), false,
         "0 x 0 nodes"},
        {"data one byte short", Header() + Data(12).substr(1), false, "holds 95 bytes, the header (2 x 3 x 2 float[2]) needs 96"},
        {"huge lattice, little data", Header("define Lattice 2000000000 2000000000 2000000000") + Data(1), false,
         "needs"},
        {"negative lattice", Header("define Lattice -2 3 2") + Data(12), false, "-2 x 3 nodes"},
        // Grids without a cell to interpolate in, or boxes that would turn every point into NaN.
        {"one node across", Header("define Lattice 1 3 2") + Data(6), false, "1 x 3 nodes over 2 time steps"},
        {"one node high", Header("define Lattice 2 1 2") + Data(4), false, "at least 2 x 2 nodes"},
        {"box of no width", Header("define Lattice 2 3 2", "BoundingBox 1 1 0 2 0 4") + Data(12), false,
         "0 wide and 2 high"},
        {"box of no height", Header("define Lattice 2 3 2", "BoundingBox 0 1 -2 -2 0 4") + Data(12), false,
         "1 wide and 0 high"},
        {"box edge not a number", Header("define Lattice 2 3 2", "BoundingBox 0 nan 0 2 0 4") + Data(12), false,
         "BoundingBox"},
        {"box wider than a float holds", Header("define Lattice 2 3 2", "BoundingBox -3e38 3e38 0 2 0 4") + Data(12),
         false, "wider or higher than a float can hold"},
        {"box higher than a float holds", Header("define Lattice 2 3 2", "BoundingBox 0 1 -3e38 3e38 0 4") + Data(12),
         false, "wider or higher than a float can hold"},
        {"smallest grid and box", Header("define Lattice 2 2 1", "BoundingBox 0 1e-30 5 5.0001 0 1") + Data(4), true,
         ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("case.am", c.bytes);
        // A new field for every case: the null data check below only means something if no earlier
        // load filled the field, and the field is gone before the next case writes to the same
        // path.
        CAmiraVectorField2D field;
        const bool loaded = field.GetReader().Load(path.c_str(), &field);
        EXPECT_EQ(loaded, c.loads) << field.GetReader().GetError();
        if (!c.loads) {
            EXPECT_NE(field.GetReader().GetError().find(c.reason), std::string::npos) << field.GetReader().GetError();
            // Bad contents are not a failed system call, so the reason must not carry an empty
            // system error code.
            EXPECT_EQ(field.GetReader().GetError().find("error 0"), std::string::npos);
            EXPECT_EQ(field.Data(), nullptr);
        }
    }
}

TEST(AmiraReader, FillsTheFieldFromTheMapping) {
    TempDir dir;
    const std::string header = Header();
    const std::string path = dir.Write("f.am", header + Data(12));
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field)) << field.GetReader().GetError();
    EXPECT_EQ(field.Nx(), 2);
    EXPECT_EQ(field.Ny(), 3);
    EXPECT_EQ(field.LastX(), 1);
    EXPECT_EQ(field.LastY(), 2);
    EXPECT_EQ(field.GetFrameCount(), 2u);
    EXPECT_EQ(field.GetLastFrame(), 1u);
    EXPECT_EQ(field.GetCurrentFrame(), 0u);
    EXPECT_FLOAT_EQ(field.GetTimeExtent(), 4.0f);
    const DomainRect box = field.GetBoundingBox();
    EXPECT_EQ(box.xmin, 0.0f);
    EXPECT_EQ(box.xmax, 1.0f);
    EXPECT_EQ(box.ymin, 0.0f);
    EXPECT_EQ(box.ymax, 2.0f);
    EXPECT_FALSE(field.OwnsData());
    // The data is read in place: the data offset is 26 bytes after the marker.
    EXPECT_EQ(field.GetReader().GetDataOffset(), header.find("# Data section follows") + 26);
    // The whole file counts, header included: 12 vectors of 8 bytes make the 96.
    EXPECT_EQ(field.GetReader().GetFileBytes(), header.size() + 96);
    // Node (i, j) of frame k is vector (k * ny + j) * nx + i.
    EXPECT_EQ(field.GetFrameNode(1, 2, 1), (Vec2{11.0f, -11.0f}));
    // Index (0 * 3 + 1) * 2 + 0 = 2. With rows and columns swapped this node would read vector 1,
    // while the last node gives 11 in either layout, so this check is the one that catches a
    // transposed grid.
    EXPECT_EQ(field.GetFrameNode(0, 1, 0), (Vec2{2.0f, -2.0f}));
}

TEST(AmiraReader, FailedReloadKeepsThePreviousFile) {
    TempDir dir;
    const std::string good = dir.Write("good.am", Header() + Data(12));
    // Three vectors are 24 of the 96 bytes needed, so the header is accepted and the load fails
    // only on the size.
    const std::string bad = dir.Write("bad.am", Header() + Data(3));
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(good.c_str(), &field));
    EXPECT_FALSE(field.GetReader().Load(bad.c_str(), &field));
    // The field must still read the last vector of the first file, so a failed load may not
    // release or replace the earlier data.
    EXPECT_EQ(field.GetFrameNode(1, 2, 1), (Vec2{11.0f, -11.0f}));
    EXPECT_FALSE(field.GetReader().Load(dir.File("missing.am").c_str(), &field));
    EXPECT_NE(field.GetReader().GetError().find("No such file"), std::string::npos);
    // An empty name gives the folder itself, which exists but cannot be read as a file.
    EXPECT_FALSE(field.GetReader().Load(dir.File("").c_str(), &field));
    EXPECT_NE(field.GetReader().GetError().find("not a regular file"), std::string::npos);
}

TEST(AmiraReader, ReadsFilesWrittenByOthers) {
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load((kRealData + "/testvector2c.am").c_str(), &field))
        << field.GetReader().GetError();
    EXPECT_EQ(field.Nx(), 4);
    EXPECT_EQ(field.Ny(), 6);
    EXPECT_EQ(field.GetFrameCount(), 8u);
    EXPECT_EQ(field.GetBoundingBox().xmin, -1.0f);
    EXPECT_EQ(field.GetBoundingBox().xmax, 0.0f);
    EXPECT_EQ(field.GetBoundingBox().ymin, 0.0f);
    EXPECT_EQ(field.GetBoundingBox().ymax, 1.0f);
    EXPECT_FLOAT_EQ(field.GetTimeExtent(), 0.5f);
    // Frame k holds u = 1 + 2k/7 - 0.8 j, v = -(1 + 2k/7) + 4/3 i.
    EXPECT_FLOAT_EQ(field.GetFrameNode(0, 0, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(field.GetFrameNode(0, 0, 0).y, -1.0f);
    // From the formula above: u = 1 - 0.8 * 1 = 0.2, and v = -1 + 2 * 4/3 = 5/3. In the last frame
    // 2k/7 is 2, so node (3, 5) has u = 3 - 4 = -1 and v = -3 + 4 = 1.
    EXPECT_FLOAT_EQ(field.GetFrameNode(2, 1, 0).x, 0.2f);
    EXPECT_NEAR(field.GetFrameNode(2, 1, 0).y, 5.0f / 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(field.GetFrameNode(3, 5, 7).x, -1.0f);
    EXPECT_FLOAT_EQ(field.GetFrameNode(3, 5, 7).y, 1.0f);

    // The text looked for starts after the count, so it fits both "1 component" and "3
    // components".
    for (const char* name : {"testvector3c.am", "testscalar.am"}) {
        SCOPED_TRACE(name);
        CAmiraVectorField2D refused;
        EXPECT_FALSE(refused.GetReader().Load((kRealData + "/" + name).c_str(), &refused));
        EXPECT_NE(refused.GetReader().GetError().find(" per node; a flow field needs 2"), std::string::npos)
            << refused.GetReader().GetError();
    }

    struct Slice {
        const char* name;
        int nx, ny;
        DomainRect box;
    };
    // The boxes are in DomainRect order, xmin, ymin, xmax, ymax, unlike the pairs in a file's
    // BoundingBox line.
    for (const Slice& s : {Slice{"CylinderGerrisC2T15.am", 400, 50, {-0.5f, -0.5f, 7.5f, 0.5f}},
                           Slice{"boussinesq2CT522.am", 100, 300, {-0.5f, -0.5f, 0.5f, 2.5f}},
                           Slice{"Cylinderclose2CT10.am", 140, 80, {-0.2f, -0.2f, 0.5f, 0.2f}}}) {
        SCOPED_TRACE(s.name);
        CAmiraVectorField2D slice;
        ASSERT_TRUE(slice.GetReader().Load((kRealData + "/" + s.name).c_str(), &slice))
            << slice.GetReader().GetError();
        EXPECT_EQ(slice.Nx(), s.nx);
        EXPECT_EQ(slice.Ny(), s.ny);
        EXPECT_EQ(slice.GetFrameCount(), 1u);
        EXPECT_FLOAT_EQ(slice.GetBoundingBox().xmin, s.box.xmin);
        EXPECT_FLOAT_EQ(slice.GetBoundingBox().ymax, s.box.ymax);
        // Real flow: finite everywhere and not at rest.
        float largest = 0.0f;
        for (int j = 0; j < s.ny; ++j)
            for (int i = 0; i < s.nx; ++i) {
                // GetNode takes no frame and reads the current one, which is frame 0 after a load;
                // these files have no other.
                const Vec2 v = slice.GetNode(i, j);
                // Must come before the maximum: std::max(largest, NaN) returns largest, so a bad
                // node would otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
                largest = std::max(largest, std::hypot(v.x, v.y));
            }
        EXPECT_GT(largest, 0.0f);
    }
}
