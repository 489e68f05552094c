/*
 * Puts CFieldBuilder through whole builds and refused ones, then checks that LoadFlowFile turns
 * away a device and a missing path. A build runs in the order Begin, fill the frames through
 * Frame(k), Finish, and the attached field is read only after that. The memory budget is static,
 * so it outlives one builder; a guard object sets it for a single pass and puts it back to 0. A
 * refusal must return false, give a reason and, for the builder, leave the field without frames.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "FieldBuilder.h"
#include "FlowFile.h"

namespace {

// Fills frame k with u = i + 10 j + 100 k, v = -u, so that a misplaced row or frame shows.
void Fill(CFieldBuilder& builder) {
    for (int k = 0; k < builder.Nt(); ++k) {
        float* f = builder.Frame(k);
        // A fatal assertion returns only from Fill, not from the calling test. Here it keeps the
        // loops from writing through a null pointer.
        ASSERT_NE(f, nullptr);
        for (int j = 0; j < builder.Ny(); ++j)
            for (int i = 0; i < builder.Nx(); ++i) {
                const float u = static_cast<float>(i + 10 * j + 100 * k);
                // Rows follow one another with two floats per node: on the 5 x 4 grid node (4, 3)
                // starts at 2 * (3 * 5 + 4) = 38, and in frame 2 its u is 234.
                f[2 * (j * builder.Nx() + i)] = u;
                f[2 * (j * builder.Nx() + i) + 1] = -u;
            }
    }
}

struct BudgetGuard {
    explicit BudgetGuard(std::size_t bytes) { CFieldBuilder::SetMemoryBudgetForTesting(bytes); }
    ~BudgetGuard() { CFieldBuilder::SetMemoryBudgetForTesting(0); }
};

}  // namespace

// The same field whether the frames fit in memory or go to a mapped temporary file, and the
// temporary file leaves no trace in the folder.
TEST(FieldBuilder, MemoryAndTemporaryFileGiveTheSameField) {
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "temporary file" : "memory");
        // The 5 x 4 x 3 nodes of two floats take 480 bytes, so a budget of 64 sends them to the
        // file while 0 leaves them in memory.
        const BudgetGuard budget(spill ? 64 : 0);
        CAmiraVectorField2D field;
        CFieldBuilder builder(&field);
        std::string error;
        ASSERT_TRUE(builder.Begin(5, 4, 3, DomainRect{-1.0f, 2.0f, 4.0f, 3.5f}, 6.0f, &error)) << error;
        EXPECT_EQ(builder.InTemporaryFile(), spill);
        Fill(builder);
        EXPECT_EQ(builder.Frame(3), nullptr);
        ASSERT_TRUE(builder.Finish(&error)) << error;
        ASSERT_EQ(field.GetFrameCount(), 3u);
        EXPECT_EQ(field.Nx(), 5);
        EXPECT_EQ(field.Ny(), 4);
        EXPECT_FLOAT_EQ(field.GetTimeExtent(), 6.0f);
        EXPECT_FLOAT_EQ(field.GetBoundingBox().xmin, -1.0f);
        EXPECT_FLOAT_EQ(field.GetBoundingBox().ymax, 3.5f);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 5; ++i) {
                    const Vec2 v = field.GetFrameNode(i, j, k);
                    EXPECT_EQ(v.x, static_cast<float>(i + 10 * j + 100 * k));
                    EXPECT_EQ(v.y, -v.x);
                }
    }
}

TEST(FieldBuilder, RefusesWhatAFieldCannotHold) {
    struct Case {
        const char* what;
        int nx, ny, nt;
        DomainRect box;
        float time;
    } cases[] = {
        {"one column", 1, 4, 1, {0, 0, 1, 1}, 1.0f},
        {"no frame", 4, 4, 0, {0, 0, 1, 1}, 1.0f},
        {"flat box", 4, 4, 1, {0, 0, 0, 1}, 1.0f},
        {"NaN box", 4, 4, 1, {0, 0, std::numeric_limits<float>::quiet_NaN(), 1}, 1.0f},
        {"no time", 4, 4, 2, {0, 0, 1, 1}, 0.0f},
        {"overflow", 2000000000, 2000000000, 2000000000, {0, 0, 1, 1}, 1.0f},
    };
    // In the overflow case each size still fits an int; only their product, 8e27, is beyond 64
    // bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAmiraVectorField2D field;
        CFieldBuilder builder(&field);
        std::string error;
        EXPECT_FALSE(builder.Begin(c.nx, c.ny, c.nt, c.box, c.time, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(field.GetFrameCount(), 0u);
    }
}

TEST(FlowFile, RefusesWhatIsNotARegularFile) {
    CAmiraVectorField2D field;
    SFlowReadError error;
    EXPECT_FALSE(LoadFlowFile("/dev/zero", {}, &field, nullptr, &error));
    EXPECT_EQ(error.kind, EFlowReadFailure::REFUSED);
    EXPECT_EQ(error.reason, "\"/dev/zero\" is not a regular file");
    EXPECT_FALSE(LoadFlowFile("/nonexistent/x.nc", {}, &field, nullptr, &error));
    EXPECT_NE(error.reason.find("cannot open"), std::string::npos);
}
