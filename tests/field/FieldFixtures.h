#pragma once
// Fields built in code for the flow-core tests, and a scratch folder for files.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AmiraVectorField2D.h"

// A series of nt frames over the box whose node (i, j) of frame k is fn(i, j, k).
inline void FillSeries(CAmiraVectorField2D& field, int nx, int ny, int nt, const DomainRect& box, float timeExtent,
                       const std::function<Vec2(int, int, int)>& fn) {
    field.CreateInMemory(nx, ny, nt, box, timeExtent);
    for (int k = 0; k < nt; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) field.SetFrameNode(i, j, k, fn(i, j, k));
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string FloatBytes(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}
