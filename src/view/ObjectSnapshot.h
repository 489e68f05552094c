#pragma once
// What recomputing drawing objects may change of them, kept so that a recomputation that fails half
// way (out of memory, an exception a worker passed on) can put every object back as it was: the
// parameter bag (box, seed, centre, radii, rotation), the points of a line, its recompute mark and
// the children (trajectories). The objects keep their identity, so the selection, the trackers and
// the object browser stay valid.

#include <cstddef>
#include <vector>

#include "DrawingObject.h"
#include "DrawingObjectParams.h"
#include "Geometry.h"

class CObjectSnapshot {
public:
    // Keeps the object's present state; may throw (it copies the points).
    void Add(const DrawingObjectPtr& object);
    // Puts every kept object back as it was when it was added, once: the kept state is moved back,
    // so that a restore after running out of memory allocates as little as it can.
    void Restore();
    std::size_t Size() const { return states_.size(); }

private:
    struct SState {
        DrawingObjectPtr object;
        CDrawingObjectParams params;
        bool isLine = false;
        std::vector<Vec2> points;
        bool isStreamLine = false;
        bool recompute = false;
        std::vector<DrawingObjectPtr> children;
    };
    std::vector<SState> states_;
};
