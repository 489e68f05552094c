#pragma once
// Fields built in code for the flow-core tests, and a scratch folder for files.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <numbers>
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

// The double gyre (A = 0.1, epsilon = 0.25, omega = 2 pi / 10) over [0, 2] x [0, 1] on a coarse
// lattice, three frames a unit of time apart: frame 0 is the two steady gyres, later frames move the
// divide off x = 1.
inline void DoubleGyre(CAmiraVectorField2D& field, int nx, int ny) {
    const double pi = std::numbers::pi;
    FillSeries(field, nx, ny, 3, DomainRect{0.0f, 0.0f, 2.0f, 1.0f}, 3.0f, [=](int i, int j, int k) {
        const double x = 2.0 * i / (nx - 1), y = 1.0 * j / (ny - 1), t = k;
        const double a = 0.25 * std::sin(2.0 * pi / 10.0 * t), b = 1.0 - 2.0 * a;
        const double f = a * x * x + b * x;
        return Vec2{static_cast<float>(-pi * 0.1 * std::sin(pi * f) * std::cos(pi * y)),
                    static_cast<float>(pi * 0.1 * std::cos(pi * f) * std::sin(pi * y) * (2.0 * a * x + b))};
    });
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
