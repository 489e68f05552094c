#pragma once
// What the file-reading fuzz targets share: stopping the run with a message when a property fails,
// the input as a file that the readers open by path (an anonymous in-memory file), and the next
// free descriptor number, by which a target sees that a refused read closed what it opened.
// Each target defines kFuzzTarget, the name its messages start with.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern const char* const kFuzzTarget;

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", kFuzzTarget, what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// The input lives in one anonymous in-memory file, opened by path as a user's file would be.
struct InputFile {
    int fd = -1;
    std::string path;

    InputFile() {
        fd = memfd_create(kFuzzTarget, MFD_CLOEXEC);
        Check(fd >= 0, "memfd_create failed");
        path = "/proc/self/fd/" + std::to_string(fd);
    }

    void Write(const std::uint8_t* data, std::size_t size) {
        Check(ftruncate(fd, 0) == 0, "ftruncate failed");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            Check(n > 0, "pwrite failed");
            done += static_cast<std::size_t>(n);
        }
    }
};

// The descriptor number the next open() will get (the lowest free one).
inline int NextDescriptor(int anyOpen) {
    const int probe = dup(anyOpen);
    Check(probe >= 0, "dup failed");
    close(probe);
    return probe;
}
