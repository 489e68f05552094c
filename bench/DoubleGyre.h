#pragma once
// The double gyre the benchmarks run on (A = 0.1, epsilon = 0.25, omega = 2 pi / 10) over
// [0, 2] x [0, 1], 1024 x 512 nodes, 50 frames at t = 0, 0.2, ..., 9.8, built in memory.

#include <cmath>
#include <numbers>
#include <vector>

#include "AmiraVectorField2D.h"

namespace double_gyre {

constexpr int kNx = 1024;
constexpr int kNy = 512;
constexpr int kNt = 50;
constexpr float kTimeExtent = 10.0f;  // 5 frames per unit of time
constexpr DomainRect kBox{0.0f, 0.0f, 2.0f, 1.0f};

// f(x, t) = eps sin(wt) x^2 + (1 - 2 eps sin(wt)) x; u = -pi A sin(pi f) cos(pi y);
// v = pi A cos(pi f) sin(pi y) df/dx. The sines of a column and of a row are shared by its nodes.
inline void Fill(CAmiraVectorField2D& field) {
    constexpr double kA = 0.1, kEps = 0.25, kOmega = 2.0 * std::numbers::pi / 10.0;
    constexpr double pi = std::numbers::pi;
    field.CreateInMemory(kNx, kNy, kNt, kBox, kTimeExtent);
    std::vector<double> sinY(kNy), cosY(kNy);
    for (int j = 0; j < kNy; ++j) {
        const double y = kBox.ymin + static_cast<double>(kBox.ymax - kBox.ymin) * j / (kNy - 1);
        sinY[j] = std::sin(pi * y);
        cosY[j] = std::cos(pi * y);
    }
    std::vector<double> sinF(kNx), cosF(kNx), dfdx(kNx);
    for (int k = 0; k < kNt; ++k) {
        const double t = static_cast<double>(kTimeExtent) * k / kNt;
        const double a = kEps * std::sin(kOmega * t);
        const double b = 1.0 - 2.0 * a;
        for (int i = 0; i < kNx; ++i) {
            const double x = kBox.xmin + static_cast<double>(kBox.xmax - kBox.xmin) * i / (kNx - 1);
            const double f = a * x * x + b * x;
            sinF[i] = std::sin(pi * f);
            cosF[i] = std::cos(pi * f);
            dfdx[i] = 2.0 * a * x + b;
        }
        for (int j = 0; j < kNy; ++j) {
            for (int i = 0; i < kNx; ++i) {
                const double u = -pi * kA * sinF[i] * cosY[j];
                const double v = pi * kA * cosF[i] * sinY[j] * dfdx[i];
                field.SetFrameNode(i, j, k, {static_cast<float>(u), static_cast<float>(v)});
            }
        }
    }
}

}  // namespace double_gyre
