#pragma once
// What the benchmarks that write files share: a private folder under /tmp for their files, removed
// when the program ends (also on SIGINT / SIGTERM), and stopping with a reason. Paths are kept in
// fixed buffers so that a signal handler can remove them with nothing but unlink and rmdir.
// Each program defines kBenchName, the name its messages start with.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern const char* const kBenchName;

struct BenchScratch {
    static constexpr int kMaxFiles = 64;
    char dir[256] = {};
    char files[kMaxFiles][320] = {};
    int count = 0;
};
inline BenchScratch g_scratch;

inline void RemoveScratch() {
    for (int k = 0; k < g_scratch.count; ++k) unlink(g_scratch.files[k]);
    if (g_scratch.dir[0] != '\0') {
        // Anything else (say an export cut short) goes as well; only possible outside a signal.
        std::error_code ignored;
        std::filesystem::remove_all(g_scratch.dir, ignored);
        g_scratch.dir[0] = '\0';
    }
}

extern "C" inline void RemoveScratchOnSignal(int sig) {
    for (int k = 0; k < g_scratch.count; ++k) unlink(g_scratch.files[k]);
    if (g_scratch.dir[0] != '\0') rmdir(g_scratch.dir);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

[[noreturn]] inline void Die(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", kBenchName, why.c_str());
    RemoveScratch();
    std::abort();
}

// The folder /tmp/kelvane-bench-XXXXXX, removed at exit and on SIGINT / SIGTERM.
inline void CreateScratch() {
    std::snprintf(g_scratch.dir, sizeof g_scratch.dir, "/tmp/kelvane-bench-XXXXXX");
    if (mkdtemp(g_scratch.dir) == nullptr) {
        g_scratch.dir[0] = '\0';
        Die(std::string("cannot create a folder under /tmp: ") + std::strerror(errno));
    }
    std::atexit(RemoveScratch);
    std::signal(SIGINT, RemoveScratchOnSignal);
    std::signal(SIGTERM, RemoveScratchOnSignal);
}

// The path of a file of that name in the folder, remembered for removal.
inline std::string ScratchFile(const std::string& name) {
    if (g_scratch.count == BenchScratch::kMaxFiles) Die("too many scratch files");
    char* slot = g_scratch.files[g_scratch.count];
    const std::string path = std::string(g_scratch.dir) + "/" + name;
    if (path.size() >= sizeof g_scratch.files[0]) Die("scratch path too long: " + path);
    std::memcpy(slot, path.c_str(), path.size() + 1);
    ++g_scratch.count;
    return slot;
}
