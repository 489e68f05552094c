/*
 * Keeps a series of equally sized vector frames in one block and answers queries about one frame
 * of it. The block arrives either from the reader, through AttachFrames, or from CreateInMemory,
 * and both reset the frame bookkeeping. Sampler() derives the row and frame strides afresh from
 * the grid size. Velocity lookups go through that sampler, while vorticity, Jacobian and critical
 * point queries build a one-frame view and let the base class work on it.
 */
#include "AmiraVectorField2D.h"

#include <cmath>
#include <cstring>

#include "ScalarField2D.h"

// Made together with the field, so GetReader() and IsDamaged() can dereference it without a null
// test, even before a load.
CAmiraVectorField2D::CAmiraVectorField2D() : reader_(std::make_unique<CAmiraReader>()) {}

// The reader ends the mapping; the data was never ours.
CAmiraVectorField2D::~CAmiraVectorField2D() = default;

void CAmiraVectorField2D::AttachFrames(int nx, int ny, int nt, const DomainRect& box, float timeExtent,
                                       const unsigned char* data) {
    AttachData(nx, ny, box, data);
    frameCount_ = static_cast<unsigned>(nt);
    // Needs nt of at least 1: the subtraction is unsigned, so 0 would wrap to the largest value.
    lastFrame_ = frameCount_ - 1;
    // A frame chosen in a longer, earlier series could lie beyond the end of this one.
    currentFrame_ = 0;
    timeExtent_ = timeExtent;
}

void CAmiraVectorField2D::CreateInMemory(int nx, int ny, int nt, const DomainRect& box, float timeExtent) {
    reader_->Release();
    nx = nx < 1 ? 1 : nx;
    ny = ny < 1 ? 1 : ny;
    nt = nt < 1 ? 1 : nt;
    // Widened before multiplying: 2000 x 2000 nodes over 1000 frames make 4,000,000,000, more than
    // a 32-bit int holds.
    AllocateData(nx, ny, box,
                 static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nt));
    frameCount_ = static_cast<unsigned>(nt);
    lastFrame_ = frameCount_ - 1;
    currentFrame_ = 0;
    timeExtent_ = timeExtent;
}

void CAmiraVectorField2D::SetFrameNode(int i, int j, int k, Vec2 v) {
    unsigned char* data = MutableData();
    if (data == nullptr) return;
    const CSeriesSampler s = Sampler();
    // With nx = 4 and ny = 3, node (1, 2) of frame 1 lies at 96 + 64 + 8 = byte 168, which is pair
    // 21. The indices are not checked here, so they must lie inside the series.
    std::memcpy(data + static_cast<std::size_t>(k) * s.frameBytes + static_cast<std::size_t>(j) * s.rowBytes +
                    static_cast<std::size_t>(i) * sizeof(Vec2),
                &v, sizeof v);
}

float* CAmiraVectorField2D::MutableFrame(unsigned k) {
    if (!OwnsData() || k >= frameCount_) return nullptr;
    return reinterpret_cast<float*>(MutableData() + static_cast<std::size_t>(k) * Sampler().frameBytes);
}

CSeriesSampler CAmiraVectorField2D::Sampler() const {
    CSeriesSampler s;
    s.data = Data();
    s.nx = Nx();
    s.ny = Ny();
    s.nt = static_cast<int>(frameCount_);
    s.rowBytes = static_cast<std::size_t>(Nx()) * sizeof(Vec2);
    s.frameBytes = s.rowBytes * static_cast<std::size_t>(Ny());
    return s;
}

bool CAmiraVectorField2D::SetCurrentFrame(unsigned frame) {
    if (frame >= frameCount_) return false;
    currentFrame_ = frame;
    return true;
}

CVectorField2D CAmiraVectorField2D::GetFrameField(unsigned k) const {
    return CVectorField2D(Nx(), Ny(), GetBoundingBox(), Data() + static_cast<std::size_t>(k) * Sampler().frameBytes);
}

Vec2 CAmiraVectorField2D::GetVector(float x, float y) const {
    const Vec2 g = DomainToGrid({x, y});
    return Sampler().Sample(g.x, g.y, static_cast<float>(currentFrame_));
}

Vec2 CAmiraVectorField2D::GetVectorAt(Vec2 point) const { return GetVector(point.x, point.y); }

float CAmiraVectorField2D::GetVorticity(float x, float y) const {
    return GetFrameField(currentFrame_).GetVorticity(x, y);
}

Jacobian2 CAmiraVectorField2D::GetJacobian(float x, float y) const {
    return GetFrameField(currentFrame_).GetJacobian(x, y);
}

int CAmiraVectorField2D::ClassifyCriticalPoint(Vec2 point) const {
    return GetFrameField(currentFrame_).ClassifyCriticalPoint(point);
}

namespace {

// A frame of 0 or more is truncated; a negative one (or NaN) means the current frame.
bool ResolveFrame(float frame, unsigned current, unsigned count, unsigned* k) {
    // Written as a negation so that NaN, which fails every comparison, also takes this branch and
    // never reaches the cast below.
    if (!(frame >= 0.0f)) {
        *k = current;
        return current < count;
    }
    // Tested before the cast, which is undefined for values unsigned cannot hold. With 10 frames,
    // 9.7 gives frame 9 and 10.0 is refused.
    if (frame >= static_cast<float>(count)) return false;
    *k = static_cast<unsigned>(frame);
    return true;
}

}  // namespace

std::unique_ptr<CScalarField2D> CAmiraVectorField2D::GetFrameVorticityFieldInRect(const DomainRect& rect,
                                                                                  bool absolute, float frame) const {
    unsigned k = 0;
    if (!ResolveFrame(frame, currentFrame_, frameCount_, &k)) return nullptr;
    return GetFrameField(k).GetVorticityFieldInRect(rect, absolute);
}

std::unique_ptr<CScalarField2D> CAmiraVectorField2D::GetFrameVorticityField(bool absolute, float frame) const {
    unsigned k = 0;
    if (!ResolveFrame(frame, currentFrame_, frameCount_, &k)) return nullptr;
    return GetFrameField(k).GetVorticityField(absolute);
}

std::size_t CountNonFiniteNodes(const CAmiraVectorField2D& field) {
    const unsigned char* data = field.Data();
    if (data == nullptr) return 0;
    const std::size_t nodes = static_cast<std::size_t>(field.Nx()) * static_cast<std::size_t>(field.Ny()) *
                              static_cast<std::size_t>(field.GetFrameCount());
    std::size_t count = 0;
    for (std::size_t n = 0; n < nodes; ++n) {
        // Frames follow each other without gaps, so one running index covers them all.
        const Vec2 v = LoadVector(data + n * sizeof(Vec2));
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) ++count;
    }
    return count;
}
