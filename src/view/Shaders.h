#pragma once
// The shader programs of the render view: each file is compiled into a shader object and linked
// into a program of its own, kept under a name. The default pair passes the fixed-function position
// and colour through, so pictures look the same with or without them; when either cannot be built
// the reason is reported and drawing goes on with the fixed-function pipeline. Also the lookup of
// run-time files (shaders, examples). Needs a current context with GLEW initialised; the header
// carries no GL types.

#include <string>
#include <utility>
#include <vector>

// The folders run-time files are looked up in, in order: the working directory ("."), the folder
// named by KELVANE_DATA_DIR, ../share/kelvane beside the executable, and the source tree.
std::vector<std::string> RuntimeSearchDirs();
// The first dir/relative that is a regular file, or empty.
std::string FindRuntimeFile(const std::string& relative, const std::vector<std::string>& dirs);

enum class EShaderKind { Vertex, Fragment };

// One compiled file: its text, the shader object and the program it was linked into.
struct ShaderRecord {
    std::string source;
    unsigned shader = 0;
    unsigned program = 0;
};

class CShaderList {
public:
    CShaderList() = default;
    ~CShaderList();
    CShaderList(const CShaderList&) = delete;
    CShaderList& operator=(const CShaderList&) = delete;

    // Reads the file, compiles it as a shader of `kind`, links it alone into a program and appends
    // (name, record). False with a reason (including the driver's log) and nothing appended when the
    // file is missing or empty, or compiling or linking fails.
    bool Load(const std::string& name, const std::string& path, EShaderKind kind, std::string* error);
    // The program kept under exactly this name, or 0.
    unsigned Program(const std::string& name) const;
    const std::vector<std::pair<std::string, ShaderRecord>>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }
    // Detaches and deletes every shader and program (the context must be current) and empties the list.
    void Release();

private:
    std::vector<std::pair<std::string, ShaderRecord>> entries_;
};

constexpr const char* kVertexShaderName = "VertexShdr";
constexpr const char* kFragmentShaderName = "FragmentShdr";
constexpr const char* kVertexShaderFile = "shaders/vertexshader_default.glsl";
constexpr const char* kFragmentShaderFile = "shaders/fragmentshader_default.glsl";

// Loads the default vertex and fragment files found in `dirs`. When both were built, the vertex
// program and then the fragment program are made current (the fragment one stays current; vertex
// processing is then fixed-function). Otherwise no program is made current and `error` says which
// file failed and why.
bool LoadDefaultShaders(CShaderList& list, const std::vector<std::string>& dirs, std::string* error);
