// GLEW's header must come before every other GL header.
// clang-format off
#include <GL/glew.h>
// clang-format on

#include "Shaders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#ifndef KELVANE_SOURCE_DIR
#define KELVANE_SOURCE_DIR ""
#endif

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

std::string ExecutableDir() {
    char buffer[4096];
    // The link /proc/self/exe names the running executable whatever the working directory is.
    // readlink writes no terminating zero, so the string below is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link does not.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The driver's log of a shader or program, at most 4096 bytes.
std::string InfoLog(GLuint object, bool isProgram) {
    char log[4096] = {};
    GLsizei length = 0;
    if (isProgram)
        glGetProgramInfoLog(object, sizeof log, &length, log);
    else
        glGetShaderInfoLog(object, sizeof log, &length, log);
    // The reported length leaves out the terminating zero. Trailing newlines and blanks go because
    // the text ends up inside a longer one-line message.
    std::string text(log, static_cast<std::size_t>(length > 0 ? length : 0));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

// The order is the priority, since FindRuntimeFile stops at its first hit: a file under the
// working directory hides one of the same relative name in the later folders.
std::vector<std::string> RuntimeSearchDirs() {
    std::vector<std::string> dirs{"."};
    if (const char* data = std::getenv("KELVANE_DATA_DIR"); data != nullptr && *data != '\0')
        dirs.emplace_back(data);
    // An executable in /opt/k/bin gives "/opt/k/bin/../share/kelvane", which resolves to
    // /opt/k/share/kelvane. Nothing is added when the executable's folder is unknown.
    if (const std::string exe = ExecutableDir(); !exe.empty()) dirs.push_back(exe + "/../share/kelvane");
    if (*KELVANE_SOURCE_DIR != '\0') dirs.emplace_back(KELVANE_SOURCE_DIR);
    return dirs;
}

std::string FindRuntimeFile(const std::string& relative, const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        // An empty folder leaves the relative path as it is; adding a slash there would make it
        // start at the file system's root.
        const bool joined = dir.empty() || dir.back() == '/';
        const std::string path = joined ? dir + relative : dir + "/" + relative;
        if (IsRegularFile(path)) return path;
    }
    return {};
}

// Entries still held here are deleted through GL, so the context must outlive them or Release must
// have run before; an emptied list makes no GL calls.
CShaderList::~CShaderList() { Release(); }

bool CShaderList::Load(const std::string& name, const std::string& path, EShaderKind kind,
                       std::string* error) {
    // GLEW's entry points are function pointers that stay null until it is initialised on a
    // context that offers them, so they are tested before the first call through them.
    if (glCreateShader == nullptr || glCreateProgram == nullptr)
        return Fail(error, "shader \"" + name + "\": the context has no shader support");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "shader \"" + name + "\": cannot open \"" + path + "\"");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so this test catches an unknown size as well as an empty file.
    if (size <= 0) return Fail(error, "shader \"" + name + "\": \"" + path + "\" is empty");
    ShaderRecord record;
    record.source.resize(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    if (!in.read(record.source.data(), size))
        return Fail(error, "shader \"" + name + "\": cannot read \"" + path + "\"");

    // From here on GL objects exist that ShaderRecord does not free by itself, so each failing
    // path below must delete what was made so far; only a fully linked record reaches the list.
    record.shader = glCreateShader(kind == EShaderKind::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (record.shader == 0) return Fail(error, "shader \"" + name + "\": glCreateShader failed");
    const GLchar* text = record.source.c_str();
    const GLint length = static_cast<GLint>(record.source.size());
    glShaderSource(record.shader, 1, &text, &length);
    glCompileShader(record.shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(record.shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // The log belongs to the shader object and has to be copied before the object is deleted.
        const std::string log = InfoLog(record.shader, false);
        glDeleteShader(record.shader);
        return Fail(error, "shader \"" + name + "\" (" + path + ") does not compile: " + log);
    }
    record.program = glCreateProgram();
    glAttachShader(record.program, record.shader);
    glLinkProgram(record.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(record.program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const std::string log = InfoLog(record.program, true);
        glDetachShader(record.program, record.shader);
        glDeleteShader(record.shader);
        glDeleteProgram(record.program);
        return Fail(error, "shader \"" + name + "\" (" + path + ") does not link: " + log);
    }
    entries_.emplace_back(name, std::move(record));
    return true;
}

// Names are not checked for duplicates on loading; the first entry loaded under a name is the one
// found. The 0 for an unknown name, passed to glUseProgram, selects no program.
unsigned CShaderList::Program(const std::string& name) const {
    for (const auto& [entryName, record] : entries_)
        if (entryName == name) return record.program;
    return 0;
}

void CShaderList::Release() {
    if (!entries_.empty() && glDeleteProgram != nullptr) {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        for (const auto& [name, record] : entries_) {
            // GL only marks a program for deletion while it is current, so it is unbound first to
            // let the delete take effect at once.
            if (static_cast<GLuint>(current) == record.program) glUseProgram(0);
            glDetachShader(record.program, record.shader);
            glDeleteShader(record.shader);
            glDeleteProgram(record.program);
        }
    }
    entries_.clear();
}

// Both files are tried even when the first fails, so the error can give both reasons, joined by ";
// ". A shader that did load stays in the list when the other fails, and is held until Release.
bool LoadDefaultShaders(CShaderList& list, const std::vector<std::string>& dirs, std::string* error) {
    std::string reasons;
    bool ok = true;
    auto load = [&](const char* name, const char* file, EShaderKind kind) {
        const std::string path = FindRuntimeFile(file, dirs);
        std::string why;
        if (path.empty()) {
            why = std::string("shader \"") + name + "\": \"" + file + "\" was not found in";
            for (const std::string& dir : dirs) why += " \"" + dir + "\"";
        } else if (list.Load(name, path, kind, &why)) {
            return;
        }
        ok = false;
        reasons += reasons.empty() ? why : "; " + why;
    };
    load(kVertexShaderName, kVertexShaderFile, EShaderKind::Vertex);
    load(kFragmentShaderName, kFragmentShaderFile, EShaderKind::Fragment);
    if (!ok) return Fail(error, reasons);
    glUseProgram(list.Program(kVertexShaderName));
    glUseProgram(list.Program(kFragmentShaderName));
    return true;
}
