#pragma once
// Vortex cores of one frame, found and fitted as the window's vortex tool does, on the fields it uses:
// the frame's vorticity (per grid cell) smoothed by the scalar field's Gaussian, and its magnitude.
//
// The tool's fit from a point: gradient ascent on the magnitude to the nearest maximum (the core),
// then the extent of the region around it whose magnitude stays at least `threshold` times the
// core's, along the gradient there (r1) and across it (r2), with the gradient's angle (degrees,
// 0 ... 180); the sense is the sign of the vorticity at the core. The threshold is a fraction
// (the window's vortex threshold, 0.3 by default) and serves twice, as the tool uses it: a point is a
// vortex where the magnitude reaches threshold times the frame's greatest magnitude, and the fitted
// extent is where it falls below threshold times the core's.
//
// All cores of a region are the local maxima of the magnitude over its nodes in the region (the
// extrema of the vorticity, either sign) that reach threshold times the frame's greatest magnitude,
// each refined and fitted from its node as the tool would from a click there. Maxima whose ascents
// end within one grid cell of each other are one core (the stronger is kept); a core whose ascent
// ends outside the region belongs to another region. Given the frame's velocity, a core must also be
// one where rotation dominates strain: a shear layer along a wall is as strong in vorticity as a
// vortex but does not turn (its strain equals its vorticity), so an extremum where the strain rate
// reaches 1/sqrt(2) of the vorticity (Okubo-Weiss W = strain^2 - vorticity^2 above -vorticity^2 / 2,
// with the velocity gradient averaged over the 3 x 3 nodes about the core) is not listed. Cores of the
// wake of a bluff body have W below -0.6 vorticity^2; boundary layers about 0.

#include <memory>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"
#include "ScalarField2D.h"

// The window's default vortex threshold.
constexpr float kDefaultVortexThreshold = 0.3f;

struct FrameVorticity {
    std::unique_ptr<CScalarField2D> vorticity;  // smoothed, signed; range of the unsmoothed values
    std::unique_ptr<CScalarField2D> magnitude;  // its absolute values; their range
};

// The smoothed vorticity of frame k over the whole domain and its magnitude, with the finite ranges
// recorded as the window records them; both null for a frame the field does not have.
FrameVorticity SmoothedFrameVorticity(const CAmiraVectorField2D& field, unsigned frame);

enum class EVortexFit {
    NoCore,    // the ascent left the grid
    CoreOnly,  // a core, but no extent to measure (the gradient vanishes there): radii and angle 0
    Fitted,
};

struct VortexCore {
    Vec2 centre;
    int sense = 1;           // 1 counter-clockwise (vorticity 0 or more), -1 clockwise
    float vorticity = 0.0f;  // the smoothed vorticity at the centre, per grid cell
    float magnitude = 0.0f;  // its magnitude there, as the magnitude field samples it
    float r1 = 0.0f;         // extent along the gradient, domain units
    float r2 = 0.0f;         // extent across it, domain units
    float angle = 0.0f;      // the gradient's angle, degrees
    EVortexFit fit = EVortexFit::NoCore;
};

// The vortex tool's fit from `from` (see above). The core is filled as far as the fit got.
EVortexFit FitVortexCore(const CScalarField2D& vorticity, const CScalarField2D& magnitude, Vec2 from,
                         float threshold, VortexCore* core);

// Whether the velocity gradient at p, averaged over the 3 x 3 grid positions one cell apart about it,
// turns more than it strains (see above).
bool RotationDominates(const CVectorField2D& frame, Vec2 p);

// Every core in the region whose magnitude reaches threshold times the frame's greatest magnitude
// (the magnitude field's recorded maximum), strongest first. Cores the ascent could not reach are
// left out; cores without an extent are listed with fit CoreOnly. With the frame's velocity
// (`frame`, the frame the vorticity came from), cores where rotation does not dominate are left out.
std::vector<VortexCore> FindVortexCores(const CScalarField2D& vorticity, const CScalarField2D& magnitude,
                                        const DomainRect& region, float threshold,
                                        const CVectorField2D* frame = nullptr);
