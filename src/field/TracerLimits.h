#pragma once
// What every line tracer of the field layer (the scalar ones and the vector stream-line path) does
// alike, so that their lines stay the same: the clip rectangle held to the domain, and the room a
// line reserves before its first step.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Geometry.h"

// The clip rectangle never reaches beyond the domain box.
inline DomainRect ClipToDomain(DomainRect clip, const DomainRect& box) {
    clip.xmin = std::max(clip.xmin, box.xmin);
    clip.ymin = std::max(clip.ymin, box.ymin);
    clip.xmax = std::min(clip.xmax, box.xmax);
    clip.ymax = std::min(clip.ymax, box.ymax);
    return clip;
}

// Room reserved for a line before its first step. A request for many steps usually ends far earlier
// (at the domain's edge, in still water, when time runs out), so longer lines grow as points come.
constexpr std::size_t kReservedPoints = 4096;

inline std::size_t InitialCapacity(std::int64_t points) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(points, 1, kReservedPoints));
}
