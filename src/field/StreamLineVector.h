#pragma once
// Stream lines (seeds of w = 0) traced eight to an AVX2 register, 24 at a time, for processors that
// have it. Each line gets the scalar tracer's arithmetic in the scalar order (no fused multiply-add), the
// same cell lookup, stop rules and clip test, so the lines equal IntegrateLine's to the bit. A lane
// whose line ends takes the next seed, so lines of any mix of lengths keep the registers full.

#include <span>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Geometry.h"

// True when this processor can run the vector path.
bool StreamLineVectorSupported();

// The vector path is on by default; benchmarks and tests turn it off to measure or check the scalar
// tracer through IntegrateLines. Process-wide.
void SetStreamLineVectorEnabled(bool enabled);
bool StreamLineVectorEnabled();

// IntegrateLines on the vector path, when it is on and supported and every seed has w = 0 (and the
// step and the field suit it: a finite step, a current frame that exists, rows of two nodes or more,
// frames addressable by 32-bit node indices). Returns false, touching nothing, where it does not apply.
bool IntegrateStreamLinesVector(const CAmiraVectorField2D& field, std::span<const Vec3> seeds, int numPoints,
                                float h, bool forward, std::vector<std::vector<Vec2>>& lines, DomainRect clip,
                                unsigned threads = 0);
