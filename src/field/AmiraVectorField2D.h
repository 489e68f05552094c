#pragma once
// The time series of a 2-D velocity field: nt frames of nx x ny vectors following each other in one
// block (node (i, j) of frame k is pair number (k * ny + j) * nx + i), usually the mapped AmiraMesh
// file itself, with a current frame that the user steps through and the time extent T of the data.
// One unit of data time holds nt / T frames. Everything that samples "now" uses the current frame.

#include <cstddef>
#include <memory>

#include "AmiraReader.h"
#include "VectorField2D.h"

// The time-dependent sampler over raw series data, small enough to live in registers while a line is
// traced: trilinear in (gx, gy, t), with the cell lookup on each axis.
struct CSeriesSampler {
    const unsigned char* data = nullptr;
    int nx = 0;
    int ny = 0;
    int nt = 0;
    std::size_t rowBytes = 0;
    std::size_t frameBytes = 0;

    Vec2 Node(int i, int j, int k) const {
        return LoadVector(data + static_cast<std::size_t>(k) * frameBytes + static_cast<std::size_t>(j) * rowBytes +
                          static_cast<std::size_t>(i) * sizeof(Vec2));
    }

    Vec2 Sample(float gx, float gy, float t) const {
        const CellLookup cx = LookupCell(gx, nx);
        const CellLookup cy = LookupCell(gy, ny);
        const CellLookup ct = LookupCell(t, nt);
        Vec2 v00, v01, v10, v11;
        if (ct.f != 0.0f) {
            const float a = 1.0f - ct.f;
            const float b = ct.f;
            auto blend = [&](int i, int j) {
                const Vec2 p = Node(i, j, ct.lo);
                const Vec2 q = Node(i, j, ct.hi);
                return Vec2{a * p.x + b * q.x, a * p.y + b * q.y};
            };
            v00 = blend(cx.lo, cy.lo);
            v01 = blend(cx.lo, cy.hi);
            v10 = blend(cx.hi, cy.lo);
            v11 = blend(cx.hi, cy.hi);
        } else {
            v00 = Node(cx.lo, cy.lo, ct.lo);
            v01 = Node(cx.lo, cy.hi, ct.lo);
            v10 = Node(cx.hi, cy.lo, ct.lo);
            v11 = Node(cx.hi, cy.hi, ct.lo);
        }
        const float gy0 = 1.0f - cy.f;
        const Vec2 A{gy0 * v00.x + cy.f * v01.x, gy0 * v00.y + cy.f * v01.y};
        const Vec2 B{gy0 * v10.x + cy.f * v11.x, gy0 * v10.y + cy.f * v11.y};
        const float gx0 = 1.0f - cx.f;
        return {gx0 * A.x + cx.f * B.x, gx0 * A.y + cx.f * B.y};
    }
};

class CAmiraVectorField2D : public CVectorField2D {
public:
    CAmiraVectorField2D();
    ~CAmiraVectorField2D() override;
    CAmiraVectorField2D(const CAmiraVectorField2D&) = delete;
    CAmiraVectorField2D& operator=(const CAmiraVectorField2D&) = delete;

    // The reader that keeps this field's file mapped.
    CAmiraReader& GetReader() { return *reader_; }
    // True when the file behind the mapping was cut short or rewritten in place (see the reader);
    // a field held in memory is never damaged.
    bool IsDamaged() const { return reader_->IsDamaged(); }

    // Fills the field with nt zero frames held in memory (generated flows and tests); the frames are
    // then written with SetFrameNode. Counts below 1 are raised to 1.
    void CreateInMemory(int nx, int ny, int nt, const DomainRect& box, float timeExtent);
    void SetFrameNode(int i, int j, int k, Vec2 v);
    // Frame k of a field held in memory as nx * ny (u, v) float pairs, x fastest, for converters that
    // fill whole frames; null for a mapped field or a frame at or beyond the frame count.
    float* MutableFrame(unsigned k);
    Vec2 GetFrameNode(int i, int j, int k) const { return Sampler().Node(i, j, k); }

    // Current-frame sampling.
    Vec2 GetVector(float x, float y) const override;
    float GetVorticity(float x, float y) const override;
    int ClassifyCriticalPoint(Vec2 point) const override;
    Jacobian2 GetJacobian(float x, float y) const override;
    virtual Vec2 GetVectorAt(Vec2 point) const;
    // A frame of 0 or more is truncated to a whole frame; a negative one means the current frame.
    // A frame at or beyond the frame count gives no field.
    virtual std::unique_ptr<CScalarField2D> GetFrameVorticityFieldInRect(const DomainRect& rect, bool absolute,
                                                                         float frame) const;
    virtual std::unique_ptr<CScalarField2D> GetFrameVorticityField(bool absolute, float frame) const;

    // Time-dependent sample at a grid position and a time in frames; w passes through.
    Vec3 Sample(float gx, float gy, float w, float t) const {
        const Vec2 v = Sampler().Sample(gx, gy, t);
        return {v.x, v.y, w};
    }
    CSeriesSampler Sampler() const;

    // A view of frame k (which must be below the frame count) that shares this field's data.
    CVectorField2D GetFrameField(unsigned k) const;

    unsigned GetFrameCount() const { return frameCount_; }
    unsigned GetLastFrame() const { return lastFrame_; }
    unsigned GetCurrentFrame() const { return currentFrame_; }
    // Requests for a frame at or beyond the frame count are ignored (returns false).
    bool SetCurrentFrame(unsigned frame);
    float GetTimeExtent() const { return timeExtent_; }

private:
    friend class CAmiraReader;
    // Called by the reader once the header is checked and the file mapped.
    void AttachFrames(int nx, int ny, int nt, const DomainRect& box, float timeExtent, const unsigned char* data);

    unsigned frameCount_ = 0;
    unsigned lastFrame_ = 0;
    unsigned currentFrame_ = 0;
    float timeExtent_ = 0.0f;
    std::unique_ptr<CAmiraReader> reader_;
};

// Nodes over all frames with a component that is not finite (real data marks missing nodes so).
// Reads every frame's data.
std::size_t CountNonFiniteNodes(const CAmiraVectorField2D& field);
