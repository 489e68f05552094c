#pragma once
// The undo history of the illustration: a list of steps, each one change the user made (a
// placement, a delete, a paste, an edit, a drag, a key press, a reorder), and the position between
// the steps done and the steps undone.
//
// One mechanism records every kind of change: the caller opens a step before the change, naming it
// and the objects it may change in place (the selection; none for a placement), and closes it
// after. Closing compares the list and those objects with what they were: the step keeps the
// objects that left the list and those that joined it (with their positions), the objects whose
// place in the order moved, and the state before and after of the named objects that changed. It
// keeps nothing else, never a copy of the document. Steps opened inside an open step join it.
//
// Undo and redo act on the objects a step touched as they are now: undoing a placement takes
// exactly those objects out, undoing a delete puts exactly those back (the same objects, at their
// positions), undoing an edit or a move puts back their state, undoing a reorder their places.
// Objects that left the list without a step (a vortex a frame change lost) stay out, and a step
// none of whose objects is left to act on is dropped and the next one taken instead.
//
// The history holds at most kMaxSteps steps and, beyond the newest, at most kByteBudget bytes of
// their state; the oldest steps go first. The position the illustration was last saved at is
// remembered, so the document's modified flag can follow undo and redo.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "DrawingObject.h"
#include "ObjectState.h"

using ObjectList = std::vector<DrawingObjectPtr>;

class CUndoHistory {
public:
    static constexpr std::size_t kMaxSteps = 1000;
    static constexpr std::size_t kByteBudget = std::size_t{256} << 20;

    // Opens a step named `name` over the list as it is; `touched` are the objects the change may
    // alter in place. Inside an open step, joins it (its name and objects are the outer step's,
    // `touched` are added).
    void BeginStep(const std::string& name, const ObjectList& objects, const std::vector<DrawingObjectPtr>& touched);
    // Closes the step opened last; the outermost records what changed. True when a step was
    // recorded (then the steps undone before are gone).
    bool EndStep(const ObjectList& objects);
    bool IsStepOpen() const { return depth_ > 0; }
    // Objects a frame change took out of the list while a step is open: not the step's doing.
    void ForgetRemoved(const std::vector<DrawingObjectPtr>& objects);

    // Whether Undo / Redo would act on the list, and the name of the step they would take.
    bool CanUndo(const ObjectList& objects) const;
    bool CanRedo(const ObjectList& objects) const;
    std::string UndoName(const ObjectList& objects) const;
    std::string RedoName(const ObjectList& objects) const;
    // Takes back (puts back) one step on the list; `touched` gets the step's objects that are in the
    // list afterwards, in list order. False when no step is left to act on, or a step is open.
    bool Undo(ObjectList& objects, std::vector<DrawingObjectPtr>* touched = nullptr);
    bool Redo(ObjectList& objects, std::vector<DrawingObjectPtr>* touched = nullptr);

    // Forgets every step (a new illustration); the present is the saved state.
    void Clear();
    // The present is the state last saved.
    void MarkSaved() { saved_ = position_; }
    bool IsAtSaved() const { return saved_ == position_; }

    // Steps held, steps done, and the bytes they hold (roughly).
    std::size_t Size() const { return steps_.size(); }
    std::size_t Position() const { return position_; }
    std::size_t Bytes() const { return bytes_; }

private:
    struct SPlaced {
        DrawingObjectPtr object;
        std::size_t index;
    };
    struct SMoved {
        DrawingObjectPtr object;
        std::size_t before;
        std::size_t after;
    };
    struct SChanged {
        DrawingObjectPtr object;
        CObjectState before;
        CObjectState after;
    };
    struct SStep {
        std::string name;
        std::vector<SPlaced> removed;
        std::vector<SPlaced> added;
        std::vector<SMoved> moved;
        std::vector<SChanged> changed;
        std::size_t bytes = 0;
    };
    struct STouched {
        DrawingObjectPtr object;
        CObjectState before;
    };

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    using Presence = std::unordered_set<const CDrawingObject*>;
    // Whether the step has anything to act on among the objects present, undoing or redoing.
    static bool Applicable(const SStep& step, const Presence& present, bool undo);
    static void Apply(const SStep& step, ObjectList& objects, bool undo, std::vector<DrawingObjectPtr>* touched);
    // The step undo (redo) would take, or kNone.
    std::size_t NextUndo(const ObjectList& objects) const;
    std::size_t NextRedo(const ObjectList& objects) const;
    void Drop(std::size_t index);
    void Trim();

    std::vector<SStep> steps_;
    std::size_t position_ = 0;
    std::size_t saved_ = 0;
    std::size_t bytes_ = 0;
    // The open step.
    int depth_ = 0;
    std::string openName_;
    ObjectList openList_;
    std::vector<STouched> openTouched_;
};
