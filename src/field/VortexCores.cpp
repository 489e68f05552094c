#include "VortexCores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

bool InRect(const DomainRect& r, Vec2 p) {
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// Node (i, j) is a local maximum over its eight neighbours. On a plateau of equal values only the
// node that comes first in row order counts, so that a flat top gives one core, not several.
bool LocalMaximum(const CScalarField2D& m, int i, int j) {
    const float v = m.Value(i, j);
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            if (di == 0 && dj == 0) continue;
            const int a = i + di, b = j + dj;
            if (a < 0 || b < 0 || a > m.LastX() || b > m.LastY()) continue;
            const float w = m.Value(a, b);
            if (!std::isfinite(w)) continue;
            const bool earlier = dj < 0 || (dj == 0 && di < 0);
            if (w > v || (earlier && w == v)) return false;
        }
    }
    return true;
}

// Strain squared at most this fraction of the vorticity squared: rotation dominates.
constexpr double kStrainShare = 0.5;

}  // namespace

bool RotationDominates(const CVectorField2D& frame, Vec2 p) {
    const Vec2 g = frame.DomainToGrid(p);
    double dudx = 0.0, dudy = 0.0, dvdx = 0.0, dvdy = 0.0;
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            const Jacobian2 j =
                frame.JacobianAtGrid(g.x + static_cast<float>(di), g.y + static_cast<float>(dj));
            dudx += j.dudx();
            dudy += j.dudy();
            dvdx += j.dvdx();
            dvdy += j.dvdy();
        }
    }
    const double normal = dudx - dvdy, shear = dvdx + dudy, rotation = dvdx - dudy;
    const double strain2 = normal * normal + shear * shear, rotation2 = rotation * rotation;
    // Not finite (a missing node nearby) is no vortex either.
    return rotation2 > 0.0 && strain2 <= kStrainShare * rotation2;
}

FrameVorticity SmoothedFrameVorticity(const CAmiraVectorField2D& field, unsigned frame) {
    FrameVorticity out;
    if (frame >= field.GetFrameCount()) return out;
    // The range stays that of the unsmoothed finite values, as the field recorded it.
    out.vorticity = field.GetFrameVorticityField(false, static_cast<float>(frame));
    if (out.vorticity == nullptr) return out;
    out.vorticity->Smooth();
    out.magnitude = out.vorticity->CreateAbsoluteCopy();
    return out;
}

EVortexFit FitVortexCore(const CScalarField2D& vorticity, const CScalarField2D& magnitude, Vec2 from,
                         float threshold, VortexCore* core) {
    *core = VortexCore{};
    core->centre = from;
    Vec2 centre{};
    if (!magnitude.FindMaximum(from, &centre)) return core->fit = EVortexFit::NoCore;
    core->centre = centre;
    core->vorticity = vorticity.GetValueAt(centre);
    core->magnitude = magnitude.GetValueAt(centre);
    core->sense = core->vorticity >= 0.0f ? 1 : -1;
    float along = 0.0f, across = 0.0f, degrees = 0.0f;
    if (!magnitude.MeasureExtent(centre, threshold, &along, &across, &degrees))
        return core->fit = EVortexFit::CoreOnly;
    core->r1 = along;
    core->r2 = across;
    core->angle = degrees;
    return core->fit = EVortexFit::Fitted;
}

std::vector<VortexCore> FindVortexCores(const CScalarField2D& vorticity, const CScalarField2D& magnitude,
                                        const DomainRect& region, float threshold,
                                        const CVectorField2D* frame) {
    std::vector<VortexCore> cores;
    if (magnitude.Count() == 0 || vorticity.Count() != magnitude.Count()) return cores;
    const float level = threshold * magnitude.GetMaxValue();
    // The nodes in the region, by the grid's index range.
    const Vec2 g0 = magnitude.DomainToGrid({region.xmin, region.ymin});
    const Vec2 g1 = magnitude.DomainToGrid({region.xmax, region.ymax});
    const int i0 = std::max(0, static_cast<int>(std::ceil(g0.x))),
              j0 = std::max(0, static_cast<int>(std::ceil(g0.y)));
    const int i1 = std::min(magnitude.LastX(), static_cast<int>(std::floor(g1.x)));
    const int j1 = std::min(magnitude.LastY(), static_cast<int>(std::floor(g1.y)));
    struct Candidate {
        float value;
        int i, j;
    };
    std::vector<Candidate> found;
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const float v = magnitude.Value(i, j);
            // A frame without vorticity has no vortex, whatever the threshold.
            if (!std::isfinite(v) || !(v > 0.0f) || v < level) continue;
            if (LocalMaximum(magnitude, i, j)) found.push_back({v, i, j});
        }
    }
    // Strongest first; equal values in row order (a total order, so the list is the same on every run).
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.value != b.value) return a.value > b.value;
        return a.j != b.j ? a.j < b.j : a.i < b.i;
    });
    for (const Candidate& c : found) {
        const Vec2 node = magnitude.GridToDomain({static_cast<float>(c.i), static_cast<float>(c.j)});
        VortexCore core;
        if (FitVortexCore(vorticity, magnitude, node, threshold, &core) == EVortexFit::NoCore) continue;
        if (!InRect(region, core.centre)) continue;
        if (frame != nullptr && !RotationDominates(*frame, core.centre)) continue;
        const Vec2 g = magnitude.DomainToGrid(core.centre);
        const bool known = std::any_of(cores.begin(), cores.end(), [&](const VortexCore& k) {
            const Vec2 h = magnitude.DomainToGrid(k.centre);
            return std::hypot(g.x - h.x, g.y - h.y) <= 1.0f;
        });
        if (!known) cores.push_back(core);
    }
    return cores;
}
