#pragma once
// An illustration object's state, copied so that nothing is shared with the object: its parameter
// bag (the nested trajectory bag too), the points of a line, a line's recompute mark, the kept
// trajectory settings of a vortex or time line and the children (trajectories, speed lines), copied
// the same way. The undo history keeps the state of an object before and after a step and puts
// either back into the very object, so that its identity (the list, the selection, other steps)
// stays valid. What only a file gives an object (the texts it was read with) never changes with a
// step and is not kept.

#include <cstddef>
#include <memory>
#include <vector>

#include "DrawingObject.h"
#include "DrawingObjectParams.h"
#include "Geometry.h"

// A copy of the object that shares no mutable state with it and is its equal in everything the
// illustration keeps: parameters (all of them, also those a clone for pasting leaves at their
// creation values), points, the recomputation mark of a line, the trajectory settings, and its
// children copied the same way and linked to the copy. Not selected, no parent.
DrawingObjectPtr CloneExactly(const CDrawingObject& source);

class CObjectState {
public:
    explicit CObjectState(const CDrawingObject& object);

    // Puts the state into the object it was taken from: the bag taken raw (applying it would run the
    // object's reactions to a change: a time line would go back to its seed line), the points, the
    // mark, fresh copies of the children (so the state can be put back again), then the object's
    // cached vertices rebuilt. The children take the object's selection mark.
    void ApplyTo(CDrawingObject& object) const;

    // Same values, points, mark, settings and children (compared the same way).
    bool operator==(const CObjectState& other) const;
    bool operator!=(const CObjectState& other) const { return !(*this == other); }

    // What the copy holds, roughly, in bytes.
    std::size_t Bytes() const { return bytes_; }

private:
    CDrawingObjectParams params_;
    std::shared_ptr<CDrawingObjectParams> nested_;
    bool isLine_ = false;
    std::vector<Vec2> points_;
    bool isStreamLine_ = false;
    bool recompute_ = false;
    // A vortex's or time line's settings for its trajectory lines; null when it has none yet.
    std::shared_ptr<CDrawingObjectParams> trajectorySettings_;
    std::vector<DrawingObjectPtr> children_;
    std::size_t bytes_ = 0;
};

// Roughly what an object and its children hold, in bytes.
std::size_t ApproximateBytes(const CDrawingObject& object);
