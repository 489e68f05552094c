#pragma once
// Fourth-order Runge-Kutta integration of particles through a time-dependent field, in grid
// coordinates against the series sampler. The state's third component w rides along unchanged by
// the field: 0 traces stream lines (time stays at the start frame), 1 moves particles through time.
// Every routine starts at the field's current frame. Step lengths are in grid cells; time is in
// frames. Lines end where the flow stops, values stop being finite, the line leaves the clip
// rectangle or the time runs out; the points computed so far are kept.

#include <span>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

struct RungeKuttaResult {
    Vec3 position;
    bool stop;
};

// One RK4 step at time t (frames) with step h (cells) in direction d (+1 or -1).
RungeKuttaResult RungeKuttaStep(const CAmiraVectorField2D& field, Vec3 position, float t, float h, float d);

// Frames advanced per step for a particle of pass-through w: w h (1 + h/2) (nt / T) (width / nx); 0 for w = 0.
float TimeStepFrames(const CAmiraVectorField2D& field, float w, float h);

// Traces at most numPoints points from the seed (domain x, y and w); the list runs along the flow:
// forward lines start at the seed, backward ones end at it.
void IntegrateLine(const CAmiraVectorField2D& field, Vec3 seed, int numPoints, float h, bool forward,
                   std::vector<Vec2>& points, DomainRect clip);

// Releases a particle at the seed every step and moves all of them; the list is the seed, then the
// youngest particle down to the oldest.
void IntegrateStreakLine(const CAmiraVectorField2D& field, Vec3 seed, int numSteps, float h, std::vector<Vec2>& points);

// One time step of every particle (grid positions), oldest first; particles are kept on the grid.
// Returns true when a step stopped (the later particles then stay where they were). t advances by dt.
bool AdvectParticles(const CAmiraVectorField2D& field, std::vector<Vec3>& particles, float& t, float dt, float h);

// Moves the first numSamples points numSteps steps forward in time, in place, and keeps them inside
// the clip rectangle.
void AdvectTimeLine(const CAmiraVectorField2D& field, int numSamples, int numSteps, float h, std::vector<Vec2>& points,
                    DomainRect clip);

// Batches of independent lines, on `threads` threads (0: all cores). The result is the same as
// tracing them one after another, bit for bit. Lines whose time advances (w not 0) go through the
// frames together, one frame interval at a time, so that few frames are in the cache at once.
void IntegrateLines(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numPoints, float h,
                    bool forward, std::vector<std::vector<Vec2>>& lines, DomainRect clip, unsigned threads = 0);
void IntegrateStreakLines(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numSteps, float h,
                          std::vector<std::vector<Vec2>>& lines, unsigned threads = 0);
