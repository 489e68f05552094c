#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FieldFixtures.h"

namespace {

bool Save(const std::string& path, const std::string& content, std::string* error = nullptr) {
    return WriteFileAtomically(
        path,
        [&content](std::FILE* out, std::string*) {
            return std::fwrite(content.data(), 1, content.size(), out) == content.size();
        },
        error);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        names.insert(entry.path().filename());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The pid of a process that has ended (and been reaped).
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class CUmask {
public:
    explicit CUmask(mode_t mask) : old_(umask(mask)) {}
    ~CUmask() { umask(old_); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace

// Saving over a link writes the file the link shows, through a chain of links and relative targets
// in other folders, and the links stay links.
TEST(AtomicFile, SavingOverASymbolicLinkWritesItsTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    const std::string target = dir.Write("real/picture.svg", "old");
    ASSERT_EQ(symlink("real/picture.svg", dir.File("inner.svg").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("inner.svg").c_str(), dir.File("outer.svg").c_str()), 0);
    for (const char* link : {"inner.svg", "outer.svg"}) {
        SCOPED_TRACE(link);
        const std::string content = std::string("new through ") + link;
        std::string error;
        ASSERT_TRUE(Save(dir.File(link), content, &error)) << error;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link)));
        EXPECT_EQ(ReadBytes(target), content);
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("inner.svg")), "real/picture.svg");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"inner.svg", "outer.svg", "real"}));

    // A link that points nowhere names the file to create.
    ASSERT_EQ(symlink("real/new.svg", dir.File("dangling.svg").c_str()), 0);
    ASSERT_TRUE(Save(dir.File("dangling.svg"), "created"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.svg")));
    EXPECT_EQ(ReadBytes(dir.File("real/new.svg")), "created");

    // A loop of links is refused and creates nothing.
    ASSERT_EQ(symlink("loop-b", dir.File("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", dir.File("loop-b").c_str()), 0);
    std::string error;
    EXPECT_FALSE(Save(dir.File("loop-a"), "x", &error));
    EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    TempDir dir;
    for (const mode_t mode : {mode_t{0600}, mode_t{0444}, mode_t{0751}}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.Write("kept-" + std::to_string(mode), "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string error;
        ASSERT_TRUE(Save(path, "new", &error)) << error;
        EXPECT_EQ(ReadBytes(path), "new");
        EXPECT_EQ(ModeOf(path), mode);
    }
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const CUmask umaskForTheSave(mask);
        const std::string path = dir.File("new-" + std::to_string(mask));
        ASSERT_TRUE(Save(path, "new"));
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

// Only temporaries of our own naming whose writer has ended (or that are very old) are removed; a
// file of a similar name, and the temporary of a save still running, stay.
TEST(AtomicFile, StaleTemporariesOfOurNamingAreRemovedOnTheNextSave) {
    TempDir dir;
    const std::string ended = std::to_string(EndedPid());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> stale = {"a.svg.tmp-" + ended + "-Ab3xY9",
                                            "b.png.tmp-" + ended + "-zzzzzz",
                                            "c.svg.tmp-" + running + "-old123"};
    const std::vector<std::string> kept = {
        "d.svg.tmp-" + running + "-Ab3xY9",   "e.svg.tmp-Ab3xY9",
        "f.svg.tmp-" + ended + "-Ab3xY9.bak", "g.svg.tmp-" + ended + "-Ab3",
        "h.svg.tmp-x" + ended + "-Ab3xY9",    "notes.txt"};
    for (const std::string& name : stale) dir.Write(name, "left");
    for (const std::string& name : kept) dir.Write(name, "mine");
    // A temporary of a running process, two hours old: its number may belong to another process now.
    const timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimes(dir.File(stale[2]).c_str(), old), 0);
    // A folder of our naming is not a temporary.
    std::filesystem::create_directory(dir.File("i.svg.tmp-" + ended + "-Ab3xY9"));

    std::string error;
    ASSERT_TRUE(Save(dir.File("picture.svg"), "new", &error)) << error;
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("picture.svg");
    expected.insert("i.svg.tmp-" + ended + "-Ab3xY9");
    EXPECT_EQ(Names(dir), expected);
}

// A save killed while it writes leaves the previous file whole and no temporary behind.
TEST(AtomicFile, AKilledSaveLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.Write("big.svg", "previous");
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const std::string block(1 << 20, 'x');
        WriteFileAtomically(
            path,
            [&](std::FILE* out, std::string*) {
                for (int i = 0; i < 8; ++i) std::fwrite(block.data(), 1, block.size(), out);
                std::fflush(out);
                // Eight megabytes are written: tell the parent, and wait here to be killed.
                const char ready = '!';
                if (write(channel[1], &ready, 1) != 1) _exit(2);
                for (;;) pause();
                return true;
            },
            nullptr);
        _exit(1);
    }
    close(channel[1]);
    char ready = 0;
    const ssize_t got = read(channel[0], &ready, 1);
    close(channel[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, 1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"big.svg"}));
    EXPECT_EQ(ReadBytes(path), "previous");
    // And the next save succeeds as usual.
    ASSERT_TRUE(Save(path, "next"));
    EXPECT_EQ(ReadBytes(path), "next");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"big.svg"}));
}
