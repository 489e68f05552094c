#pragma once
// Small value types shared by the flow core and every layer above it.

#include <cmath>

// A point or vector in domain or grid coordinates.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// An integration state: grid position (x, y) and the pass-through component w
// (0 for stream lines, 1 for particles that move through time).
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
};

// An axis-aligned rectangle in domain coordinates; also the domain box of a field.
struct DomainRect {
    float xmin = 0.0f;
    float ymin = 0.0f;
    float xmax = 0.0f;
    float ymax = 0.0f;
};

// The Jacobian of a vector field at a point, per grid cell, stored column by column:
// du/dx, dv/dx (the derivative in x), then du/dy, dv/dy (the derivative in y).
struct Jacobian2 {
    float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float dudx() const { return m[0]; }
    float dvdx() const { return m[1]; }
    float dudy() const { return m[2]; }
    float dvdy() const { return m[3]; }
};

inline bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.w == b.w; }

// Cell lookup on one axis of n nodes: the lower node is trunc(g) clamped to 0 ... n - 1, the upper
// one the next node (or the same at the last node). A coordinate below 0 extrapolates from nodes 0
// and 1; one beyond the last node gives the last node's value. NaN reaches the weight, so that
// samples of a non-finite position stay non-finite and integrators notice.
struct CellLookup {
    int lo;
    int hi;
    float f;
};

inline CellLookup LookupCell(float g, int n) {
    int lo;
    if (!(g >= 0.0f)) {
        lo = 0;
    } else if (g >= static_cast<float>(n - 1)) {
        lo = n - 1;
    } else {
        lo = static_cast<int>(g);
    }
    const int hi = lo + 1 < n ? lo + 1 : lo;
    // With both nodes equal the weight cannot matter; zero keeps the value exact and finite.
    const float f = hi == lo ? 0.0f : g - static_cast<float>(lo);
    return {lo, hi, f};
}
