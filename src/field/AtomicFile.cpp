#include "AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& body,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "cannot write \"" + path + "\": " + why;
        return false;
    };
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".tmp-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) return fail(std::strerror(errno));
    const std::string temp(name.data());
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        const int code = errno;
        close(fd);
        unlink(temp.c_str());
        return fail(std::strerror(code));
    }
    std::string reason;
    bool ok = body(out, &reason);
    if (ok && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        unlink(temp.c_str());
        return fail(reason.empty() ? "write failed" : reason);
    }
    return true;
}
