#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// A named temporary of a process that still runs is left alone unless it is this old (the number
// may have been given to another process, or the writer runs on another machine sharing the folder).
constexpr std::time_t kStaleSeconds = 60 * 60;
constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kRandomChars = 6;
constexpr char kRandomAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save of `path` replaces: the final target of a symbolic link (a link that points
// nowhere names the file to create), so that the link stays and the file it shows is written.
bool ResolveLinks(const std::string& path, std::string* target, int* code) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = 0;
        for (;;) {
            n = readlink(current.c_str(), buffer.data(), buffer.size());
            if (n < 0) {
                *code = errno;
                return false;
            }
            if (static_cast<std::size_t>(n) < buffer.size()) break;
            buffer.resize(buffer.size() * 2);
        }
        const std::string link(buffer.data(), static_cast<std::size_t>(n));
        current = (link.empty() || link[0] == '/' || current.find('/') == std::string::npos)
                      ? link
                      : DirectoryOf(current) + "/" + link;
    }
    *code = ELOOP;
    return false;
}

std::string RandomChars(std::minstd_rand& random) {
    std::string chars;
    for (std::size_t i = 0; i < kRandomChars; ++i)
        chars += kRandomAlphabet[random() % (sizeof kRandomAlphabet - 1)];
    return chars;
}

std::minstd_rand MakeRandom() {
    std::random_device device;
    return std::minstd_rand(device() ^ static_cast<unsigned>(getpid()));
}

// "<target>.tmp-<pid>-<six letters or digits>": the pid lets a later save tell a temporary whose
// writer died from one still being written.
std::string TempName(const std::string& target, std::minstd_rand& random) {
    return target + std::string(kTempMark) + std::to_string(getpid()) + "-" + RandomChars(random);
}

// The pid of a name of that pattern, or 0 for any other name.
long PidOfTempName(std::string_view name) {
    const std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    std::string_view rest = name.substr(mark + kTempMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10 || rest.size() - dash - 1 != kRandomChars)
        return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1))
        if (std::strchr(kRandomAlphabet, c) == nullptr) return 0;
    return pid;
}

bool ProcessRuns(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Removes the named temporaries an earlier save in `folder` left behind when it was killed: only
// plain files of our own naming whose writer no longer runs, or that are very old.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = std::time(nullptr);
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const long pid = PidOfTempName(entry->d_name);
        if (pid <= 0) continue;
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool old = now - st.st_mtime > kStaleSeconds;
        if (old || !ProcessRuns(pid)) unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

// A new file in `folder` with no name yet, or -1 where the file system offers none: a save killed
// while it writes then leaves nothing behind.
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // The name is given through /proc; without it the file could not be linked in.
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    return -1;
#endif
}

// A new file under a fresh temporary name beside the target; -1 with errno set on failure.
int OpenNamed(const std::string& target, std::minstd_rand& random, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = TempName(target, random);
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file a fresh temporary name beside the target.
bool LinkUnnamed(int fd, const std::string& target, std::minstd_rand& random, std::string* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = TempName(target, random);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& body,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "cannot write \"" + path + "\": " + why;
        return false;
    };
    std::string target;
    int code = 0;
    if (!ResolveLinks(path, &target, &code)) return fail(std::strerror(code));
    const std::string folder = DirectoryOf(target);
    RemoveStaleTemporaries(folder);

    // A file that is replaced keeps its permissions (also a read-only one, which the rename may
    // replace); a new one gets what a plain create gives, 0666 less the umask.
    struct stat existing {};
    const bool replaces = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::minstd_rand random = MakeRandom();
    std::string temp;
    int fd = OpenUnnamed(folder);
    const bool unnamed = fd >= 0;
    if (!unnamed) fd = OpenNamed(target, random, &temp);
    if (fd < 0) return fail(std::strerror(errno));
    if (replaces) fchmod(fd, existing.st_mode & 07777);
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        const int failure = errno;
        close(fd);
        if (!unnamed) unlink(temp.c_str());
        return fail(std::strerror(failure));
    }
    std::string reason;
    bool ok = body(out, &reason);
    if (ok && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) {
        ok = false;
        reason = std::strerror(errno);
    }
    // Named only now that it is complete, just before it replaces the target.
    if (ok && unnamed && !LinkUnnamed(fileno(out), target, random, &temp)) {
        ok = false;
        reason = std::strerror(errno);
        temp.clear();
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        if (!temp.empty()) unlink(temp.c_str());
        return fail(reason.empty() ? "write failed" : reason);
    }
    return true;
}
