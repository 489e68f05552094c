#pragma once
// The example flow: a channel two units high with a rectangular block 0.4 high and 0.2 wide, its
// centre about 1.6 units behind the inlet and slightly below the channel's middle (half a node
// spacing at 101 nodes across), shedding a vortex street. Physical units are those of the written field: lengths in box units (the channel
// height is 2, nodes lie on the box edges, spacing 2 / (ny - 1) in both directions, so 401 x 101
// nodes span [0, 8] x [0, 2]), speeds relative to the inlet speed 1, time in box units per unit
// speed. The Reynolds number is inlet speed x block height / viscosity.

#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"
#include "LatticeBoltzmann.h"

struct SRectangleFlowOptions {
    int nx = 401;
    int ny = 101;
    int frames = 120;
    int warmupSteps = 15000;   // lattice steps before the first frame (time 30): shedding is periodic
    int stepsPerFrame = 40;    // lattice steps from one frame to the next: 20 frames a period
    double reynolds = 150.0;
    double latticeSpeed = 0.1;  // inlet speed in lattice units: sets the time step
    int threads = 2;
};

// Empty when the options describe a run that can be made, otherwise the reason why not.
std::string CheckRectangleFlowOptions(const SRectangleFlowOptions& options);

// The lattice channel of these options (block, viscosity, inlet speed, a start that breaks symmetry).
SLatticeChannel RectangleFlowChannel(const SRectangleFlowOptions& options);

// The field's box: [0, 2 (nx - 1) / (ny - 1)] x [0, 2].
DomainRect RectangleFlowBox(const SRectangleFlowOptions& options);
// The block as the flow sees it, in box units: its solid nodes and half a spacing around them.
DomainRect RectangleFlowBlock(const SRectangleFlowOptions& options);
// Physical time of one lattice step: node spacing x lattice speed / inlet speed 1.
double RectangleFlowTimeStep(const SRectangleFlowOptions& options);
// Time between frames and the field's time extent (frames x time between frames).
double RectangleFlowFrameTime(const SRectangleFlowOptions& options);
double RectangleFlowTimeExtent(const SRectangleFlowOptions& options);

// Runs the simulation and fills `field` with the frames in physical units (exact zeros on solid
// nodes). Fails with a reason for options that CheckRectangleFlowOptions refuses.
bool SimulateRectangleFlow(const SRectangleFlowOptions& options, CAmiraVectorField2D* field, std::string* error);

// Periodicity of a sampled signal, from its upward crossings of its own mean (linearly interpolated
// between samples). Periods are in samples; with fewer than two crossings `periods` is 0.
struct SPeriodEstimate {
    int periods = 0;            // whole periods between the first and the last crossing
    double meanPeriod = 0.0;    // samples
    double greatestDeviation = 0.0;  // largest |period - mean| / mean
};
SPeriodEstimate EstimatePeriod(const std::vector<float>& signal);

// Strouhal number of the field's shedding, from the transverse velocity at a point on the wake's
// centre line three block heights behind the block; 0 when no period shows.
double RectangleFlowStrouhal(const SRectangleFlowOptions& options, const CAmiraVectorField2D& field,
                             SPeriodEstimate* estimate = nullptr);
