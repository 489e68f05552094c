#pragma once
// A D2Q9 lattice-Boltzmann solver for flow through a straight channel past one rectangular block,
// everything in lattice units (one node spacing, one time step).
//
// Rows 0 and ny - 1 are solid channel walls; the block is a rectangle of solid nodes. Every solid
// node is a no-slip wall by halfway bounce-back, so a wall lies half a spacing from its outermost
// solid nodes. Column 0 is a velocity inlet (Zou-He): the populations entering from outside are the
// ones that give the inlet speed, a uniform profile, whatever the density there. Column nx - 1 is
// the outlet: its nodes copy the column upstream (no gradient of velocity or of the non-equilibrium
// part) at a density that follows the mean outflow speed as a plane sound wave leaving the channel
// would, rho - 1 = (mean u - inlet speed) / c_s. That fixes the pressure level, which copying
// alone leaves to creep, and lets sound out instead of ringing between the ends, where it would
// hardly decay.
//
// The collision is two-relaxation-time (TRT): the even part of the populations relaxes with the
// rate that sets the viscosity, the odd part with one chosen by the magic parameter 3/16, which
// places bounce-back walls exactly halfway and keeps low viscosities stable. Populations are stored
// as float deviations from their lattice weights (f - w), structure of arrays, two copies, updated by
// a fused pull-stream-and-collide sweep.
//
// Threads take fixed bands of rows, and each node's arithmetic is the same whatever band it is in,
// so results are bit-identical for every thread count.

#include <cstdint>
#include <vector>

#include "Geometry.h"

struct SLatticeChannel {
    int nx = 0;  // nodes along the channel, at least 3
    int ny = 0;  // nodes across, walls included, at least 3
    // Solid block, inclusive node ranges; an empty range (x1 < x0 or y1 < y0) means no block.
    int blockX0 = 0;
    int blockX1 = -1;
    int blockY0 = 0;
    int blockY1 = -1;
    double viscosity = 0.1;    // kinematic, lattice units (relaxation time 3 nu + 1/2)
    double inletSpeed = 0.05;  // lattice units per step; keep well below the speed of sound 1/sqrt(3)
    // The inlet speed rises smoothly from 0 over this many steps, from fluid at rest: a sudden start
    // would ring the channel's acoustic modes, which hardly decay. With 0 the run starts from
    // uniform flow at the inlet speed.
    int rampSteps = 0;
    // Initial transverse velocity, as a fraction of the inlet speed, in a round patch just behind the
    // block: it breaks the symmetry so that shedding starts early. Zero gives a symmetric start.
    double initialKick = 0.0;
};

class CLatticeBoltzmann {
public:
    // The channel must satisfy CheckLatticeChannel. Starts at unit density from rest, or from
    // uniform flow at the inlet speed without a ramp, plus the kick; solid nodes are at rest.
    explicit CLatticeBoltzmann(const SLatticeChannel& channel);

    // Advances `steps` time steps on `threads` threads (at least 1; more threads than rows are not used).
    void Step(int steps, int threads = 1);

    bool IsSolid(int i, int j) const { return solid_[Index(i, j)] != 0; }
    // Velocity and density of a node in lattice units; (0, 0) and 1 on solid nodes.
    Vec2 Velocity(int i, int j) const;
    float Density(int i, int j) const;
    std::int64_t StepCount() const { return steps_; }
    const SLatticeChannel& Channel() const { return channel_; }

private:
    // How a node is updated.
    enum ENodeKind : std::uint8_t {
        kBulk = 0,  // fluid with only fluid neighbours, all inside the grid: the fast sweep
        kEdge,      // fluid next to a wall or a block: per-direction checks
        kSolid,     // never updated, never read
        kInlet,     // as kEdge, then the populations from outside set for the inlet speed
        kOutlet,    // copied from the node upstream at the outlet density, once that one is done
    };
    // A run of nodes of one kind within a row.
    struct SRun {
        int i0;
        int i1;  // one past the last
        ENodeKind kind;
    };

    std::size_t Index(int i, int j) const {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(channel_.nx) + static_cast<std::size_t>(i);
    }
    void SweepRows(int j0, int j1);
    void SweepBulk(std::size_t first, std::size_t count);
    void SweepEdge(int i, int j, bool inlet);
    void SweepOutlet(int j);
    float OutletDensity() const;

    SLatticeChannel channel_;
    float omegaEven_ = 1.0f;
    float omegaOdd_ = 1.0f;
    std::vector<std::uint8_t> solid_;
    std::vector<std::vector<SRun>> runs_;  // per row
    // Populations as deviations from the weights: source and destination of the next sweep,
    // nine arrays of nx * ny each.
    std::vector<float> src_[9];
    std::vector<float> dst_[9];
    std::int64_t steps_ = 0;
    float inletNow_ = 0.0f;      // inlet speed of the step being made
    float outletDensity_ = 1.0f;  // from the last step's mean outflow speed
};

// Empty when the channel can be simulated, otherwise the reason why not.
const char* CheckLatticeChannel(const SLatticeChannel& channel);
