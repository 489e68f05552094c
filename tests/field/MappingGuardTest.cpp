#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AmiraVectorField2D.h"
#include "ScalarField2D.h"
#include "FieldFixtures.h"

namespace {

constexpr int kN = 64;  // 64 x 64 nodes over 2 frames: 32 KiB a frame, many pages

std::string FieldBytes() {
    std::string s =
        "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\ndefine Lattice 64 64 2\n\nParameters {\n\tBoundingBox 0 1 0 1 0 1\n"
        "\tCoordType \"uniform\"\n}\n\nLattice { float[2] Data } @1\n\n# Data section follows\n@1\n";
    for (int n = 0; n < kN * kN * 2; ++n) s += FloatBytes({1.0f + static_cast<float>(n), -1.0f});
    return s;
}

// A read the compiler cannot drop or move.
float Touch(const CAmiraVectorField2D& field, int i, int j, int k) {
    volatile float x = field.GetFrameNode(i, j, k).x;
    return x;
}

}  // namespace

TEST(MappingGuard, TruncatedFileReadsZerosAndIsDamaged) {
    TempDir dir;
    const std::string path = dir.Write("f.am", FieldBytes());
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field)) << field.GetReader().GetError();
    EXPECT_FALSE(field.IsDamaged());
    EXPECT_EQ(Touch(field, 5, 3, 1), 1.0f + static_cast<float>(kN * kN + 3 * kN + 5));

    // Another program cuts the file to two pages: everything past them is gone.
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    EXPECT_TRUE(field.IsDamaged());
    EXPECT_EQ(field.GetFrameNode(5, 3, 1), (Vec2{0.0f, 0.0f}));
    EXPECT_EQ(field.GetFrameNode(kN - 1, kN - 1, 0), (Vec2{0.0f, 0.0f}));
    // Sampling and the vorticity over lost pages give zeros too, not a crash.
    EXPECT_EQ(field.Sampler().Sample(30.5f, 40.5f, 0.5f), (Vec2{0.0f, 0.0f}));
    EXPECT_NE(field.GetFrameVorticityField(false, 1.0f), nullptr);
    // What is still in the file reads as before.
    EXPECT_EQ(field.GetFrameNode(2, 0, 0), (Vec2{3.0f, -1.0f}));

    // The file grows back (rewritten in place): the lost pages stay lost, and the field says so.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(FieldBytes().size())), 0);
    EXPECT_TRUE(field.IsDamaged());
    EXPECT_EQ(field.GetFrameNode(5, 3, 1), (Vec2{0.0f, 0.0f}));

    // Loading it again reads the file as it is now, undamaged.
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field)) << field.GetReader().GetError();
    EXPECT_FALSE(field.IsDamaged());
    EXPECT_EQ(field.GetFrameNode(2, 0, 0), (Vec2{3.0f, -1.0f}));
}

TEST(MappingGuard, FieldsInMemoryAreNeverDamaged) {
    TempDir dir;
    const std::string path = dir.Write("f.am", FieldBytes());
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field));
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    EXPECT_TRUE(field.IsDamaged());
    FillSeries(field, 3, 3, 1, DomainRect{0, 0, 1, 1}, 1.0f, [](int, int, int) { return Vec2{1, 2}; });
    EXPECT_FALSE(field.IsDamaged());
    CAmiraVectorField2D empty;
    EXPECT_FALSE(empty.IsDamaged());
}

// A SIGBUS that is not about one of our mappings ends the process as it did before the guard was
// installed, or reaches the handler installed before it. Each case runs in a fresh process, so that
// the guard installs itself after the case's own handler; the process removes its files before the
// signal, since it ends without cleaning up (mapped files outlive their names).
namespace {

void ExitFortyTwo(int) { _exit(42); }

// Maps a file that no field knows of; `Fault` cuts it short and reads past its new end.
struct Unguarded {
    int fd = -1;
    const char* bytes = nullptr;
    explicit Unguarded(const std::string& path) {
        fd = open(path.c_str(), O_RDWR);
        void* view = mmap(nullptr, 65536, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) _exit(3);
        bytes = static_cast<const char*>(view);
    }
    void Fault() const {
        if (ftruncate(fd, 100) != 0) _exit(3);
        volatile const char* b = bytes;
        (void)b[40000];
    }
};

void LoadGuardedField(const std::string& path) {
    static CAmiraVectorField2D field;
    if (!field.GetReader().Load(path.c_str(), &field)) _exit(4);
}

}  // namespace

TEST(MappingGuardDeathTest, OtherFaultsEndTheProcessOrReachTheEarlierHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string guarded = dir.Write("guarded.am", FieldBytes());
    const std::string other = dir.Write("other.bin", std::string(65536, 'x'));
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);
            LoadGuardedField(guarded);
            const Unguarded mapping(other);
            std::filesystem::remove_all(dir.File(""));
            mapping.Fault();
            _exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);
            LoadGuardedField(guarded);
            std::filesystem::remove_all(dir.File(""));
            raise(SIGBUS);
            _exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            signal(SIGBUS, ExitFortyTwo);
            LoadGuardedField(guarded);
            const Unguarded mapping(other);
            std::filesystem::remove_all(dir.File(""));
            mapping.Fault();
            _exit(0);
        },
        testing::ExitedWithCode(42), "");
}
