#include "ObjectSnapshot.h"

#include <utility>

#include "PolyLine.h"
#include "StreamLine.h"

void CObjectSnapshot::Add(const DrawingObjectPtr& object) {
    if (!object) return;
    SState state;
    state.object = object;
    state.params = object->Params();
    if (const auto* line = dynamic_cast<const CPolyLine*>(object.get())) {
        state.isLine = true;
        state.points = line->Points();
    }
    if (const auto* line = dynamic_cast<const CStreamLine*>(object.get())) {
        state.isStreamLine = true;
        state.recompute = line->NeedsRecompute();
    }
    state.children = object->GetChildren();
    states_.push_back(std::move(state));
}

void CObjectSnapshot::Restore() {
    for (SState& state : states_) {
        CDrawingObject& object = *state.object;
        // The bag as it was, taken raw: applying it would run the object's reactions to a change
        // (a time line would go back to its seed line).
        object.Params() = std::move(state.params);
        if (state.isLine) static_cast<CPolyLine&>(object).SetPoints(std::move(state.points));
        if (state.isStreamLine) static_cast<CStreamLine&>(object).SetRecompute(state.recompute);
        object.RemoveChildren();
        for (const DrawingObjectPtr& child : state.children) object.AddChild(child);
        // Cached vertices (a vortex's arms and heads) follow the restored bag.
        object.UpdateGeometry();
    }
    states_.clear();
}
