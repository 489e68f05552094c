#include "UndoHistory.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::unordered_set<const CDrawingObject*> PresenceOf(const ObjectList& objects) {
    std::unordered_set<const CDrawingObject*> present;
    present.reserve(objects.size() * 2);
    for (const DrawingObjectPtr& object : objects) present.insert(object.get());
    return present;
}

// A step's bookkeeping per object, besides the states.
constexpr std::size_t kBytesPerEntry = 48;

// The positions, within `sequence`, of one longest strictly increasing subsequence.
std::vector<std::size_t> LongestIncreasing(const std::vector<std::size_t>& sequence) {
    // tails[k]: position of the smallest last value of an increasing run of length k + 1.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(sequence.size(), static_cast<std::size_t>(-1));
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](std::size_t t, std::size_t value) { return sequence[t] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<std::size_t> run;
    if (tails.empty()) return run;
    for (std::size_t i = tails.back(); i != static_cast<std::size_t>(-1); i = previous[i]) run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

}  // namespace

void CUndoHistory::BeginStep(const std::string& name, const ObjectList& objects,
                             const std::vector<DrawingObjectPtr>& touched) {
    if (depth_++ == 0) {
        openName_ = name;
        openList_ = objects;
        openTouched_.clear();
        openTouched_.reserve(touched.size());
        for (const DrawingObjectPtr& object : touched)
            if (object) openTouched_.push_back({object, CObjectState(*object)});
        return;
    }
    // Joining: objects the outer step already watches keep the state they had when it opened.
    Presence watched;
    for (const STouched& t : openTouched_) watched.insert(t.object.get());
    for (const DrawingObjectPtr& object : touched)
        if (object && watched.insert(object.get()).second) openTouched_.push_back({object, CObjectState(*object)});
}

bool CUndoHistory::EndStep(const ObjectList& objects) {
    if (depth_ == 0 || --depth_ > 0) return false;
    SStep step;
    step.name = std::move(openName_);
    if (openList_ != objects) {
        std::unordered_map<const CDrawingObject*, std::size_t> before;
        before.reserve(openList_.size() * 2);
        for (std::size_t i = 0; i < openList_.size(); ++i) before.emplace(openList_[i].get(), i);
        const Presence after = PresenceOf(objects);
        for (std::size_t i = 0; i < openList_.size(); ++i)
            if (after.count(openList_[i].get()) == 0) step.removed.push_back({openList_[i], i});
        // The objects in both lists, in their new order, with their old places: those off one
        // longest run of rising old places are the ones that moved.
        std::vector<std::size_t> oldPlaces;
        std::vector<std::size_t> newPlaces;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto found = before.find(objects[i].get());
            if (found == before.end()) {
                step.added.push_back({objects[i], i});
            } else {
                oldPlaces.push_back(found->second);
                newPlaces.push_back(i);
            }
        }
        if (!std::is_sorted(oldPlaces.begin(), oldPlaces.end())) {
            const std::vector<std::size_t> run = LongestIncreasing(oldPlaces);
            std::vector<char> stays(oldPlaces.size(), 0);
            for (const std::size_t k : run) stays[k] = 1;
            for (std::size_t k = 0; k < oldPlaces.size(); ++k)
                if (stays[k] == 0) step.moved.push_back({objects[newPlaces[k]], oldPlaces[k], newPlaces[k]});
        }
    }
    for (STouched& t : openTouched_) {
        CObjectState now(*t.object);
        if (now != t.before) step.changed.push_back({t.object, std::move(t.before), std::move(now)});
    }
    openList_.clear();
    openTouched_.clear();
    if (step.removed.empty() && step.added.empty() && step.moved.empty() && step.changed.empty()) return false;

    step.bytes = sizeof(SStep) + step.name.size() +
                 (step.removed.size() + step.added.size() + step.moved.size() + step.changed.size()) * kBytesPerEntry;
    for (const SPlaced& placed : step.removed) step.bytes += ApproximateBytes(*placed.object);
    for (const SChanged& changed : step.changed) step.bytes += changed.before.Bytes() + changed.after.Bytes();

    // A new change after undoing: the steps undone are gone, and a saved state among them with them.
    if (saved_ != kNone && saved_ > position_) saved_ = kNone;
    for (std::size_t i = position_; i < steps_.size(); ++i) bytes_ -= steps_[i].bytes;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    bytes_ += step.bytes;
    steps_.push_back(std::move(step));
    ++position_;
    Trim();
    return true;
}

void CUndoHistory::ForgetRemoved(const std::vector<DrawingObjectPtr>& objects) {
    if (depth_ == 0 || objects.empty()) return;
    Presence gone;
    for (const DrawingObjectPtr& object : objects) gone.insert(object.get());
    std::erase_if(openList_, [&](const DrawingObjectPtr& object) { return gone.count(object.get()) != 0; });
    std::erase_if(openTouched_, [&](const STouched& t) { return gone.count(t.object.get()) != 0; });
}

bool CUndoHistory::Applicable(const SStep& step, const Presence& present, bool undo) {
    const auto isIn = [&](const DrawingObjectPtr& object) { return present.count(object.get()) != 0; };
    // Objects to bring back are there to act on however the list is now.
    for (const SPlaced& placed : undo ? step.removed : step.added)
        if (!isIn(placed.object)) return true;
    for (const SPlaced& placed : undo ? step.added : step.removed)
        if (isIn(placed.object)) return true;
    for (const SMoved& moved : step.moved)
        if (isIn(moved.object)) return true;
    for (const SChanged& changed : step.changed)
        if (isIn(changed.object)) return true;
    return false;
}

void CUndoHistory::Apply(const SStep& step, ObjectList& objects, bool undo, std::vector<DrawingObjectPtr>* touched) {
    const std::vector<SPlaced>& takeOut = undo ? step.added : step.removed;
    const std::vector<SPlaced>& putIn = undo ? step.removed : step.added;
    Presence present = PresenceOf(objects);
    // Out first: what the step brought in (took out) and what it moved, as far as it is still there.
    Presence out;
    for (const SPlaced& placed : takeOut)
        if (present.count(placed.object.get()) != 0) out.insert(placed.object.get());
    std::vector<std::pair<std::size_t, DrawingObjectPtr>> in;
    for (const SMoved& moved : step.moved) {
        if (present.count(moved.object.get()) == 0) continue;
        out.insert(moved.object.get());
        in.emplace_back(undo ? moved.before : moved.after, moved.object);
    }
    if (!out.empty())
        std::erase_if(objects, [&](const DrawingObjectPtr& object) { return out.count(object.get()) != 0; });
    for (const CDrawingObject* object : out) present.erase(object);
    for (const SPlaced& placed : putIn)
        if (present.count(placed.object.get()) == 0) in.emplace_back(placed.index, placed.object);
    // In at their places, lowest first, so that each finds those before it already there.
    std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, object] : in) {
        objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(std::min(index, objects.size())), object);
        present.insert(object.get());
    }
    for (const SChanged& changed : step.changed)
        if (present.count(changed.object.get()) != 0) (undo ? changed.before : changed.after).ApplyTo(*changed.object);
    if (touched == nullptr) return;
    touched->clear();
    Presence listed;
    const auto note = [&](const DrawingObjectPtr& object) {
        if (present.count(object.get()) != 0 && listed.insert(object.get()).second) touched->push_back(object);
    };
    for (const SPlaced& placed : putIn) note(placed.object);
    for (const SMoved& moved : step.moved) note(moved.object);
    for (const SChanged& changed : step.changed) note(changed.object);
    // In list order, as a selection made by hand would be.
    std::vector<DrawingObjectPtr> ordered;
    ordered.reserve(touched->size());
    for (const DrawingObjectPtr& object : objects)
        if (listed.count(object.get()) != 0) ordered.push_back(object);
    *touched = std::move(ordered);
}

std::size_t CUndoHistory::NextUndo(const ObjectList& objects) const {
    const Presence present = PresenceOf(objects);
    for (std::size_t i = position_; i-- > 0;)
        if (Applicable(steps_[i], present, true)) return i;
    return kNone;
}

std::size_t CUndoHistory::NextRedo(const ObjectList& objects) const {
    const Presence present = PresenceOf(objects);
    for (std::size_t i = position_; i < steps_.size(); ++i)
        if (Applicable(steps_[i], present, false)) return i;
    return kNone;
}

bool CUndoHistory::CanUndo(const ObjectList& objects) const { return NextUndo(objects) != kNone; }

bool CUndoHistory::CanRedo(const ObjectList& objects) const { return NextRedo(objects) != kNone; }

std::string CUndoHistory::UndoName(const ObjectList& objects) const {
    const std::size_t i = NextUndo(objects);
    return i != kNone ? steps_[i].name : std::string();
}

std::string CUndoHistory::RedoName(const ObjectList& objects) const {
    const std::size_t i = NextRedo(objects);
    return i != kNone ? steps_[i].name : std::string();
}

bool CUndoHistory::Undo(ObjectList& objects, std::vector<DrawingObjectPtr>* touched) {
    if (depth_ > 0) return false;
    const std::size_t i = NextUndo(objects);
    // Steps with nothing left to act on go, whether one is found below them or not.
    const std::size_t keep = i != kNone ? i + 1 : 0;
    while (position_ > keep) Drop(position_ - 1);
    if (i == kNone) return false;
    Apply(steps_[i], objects, true, touched);
    position_ = i;
    return true;
}

bool CUndoHistory::Redo(ObjectList& objects, std::vector<DrawingObjectPtr>* touched) {
    if (depth_ > 0) return false;
    const std::size_t found = NextRedo(objects);
    // Steps with nothing left to act on go; the one found then stands at the position.
    const std::size_t stop = found != kNone ? found : steps_.size();
    for (std::size_t k = position_; k < stop; ++k) Drop(position_);
    if (found == kNone) return false;
    const std::size_t i = position_;
    Apply(steps_[i], objects, false, touched);
    position_ = i + 1;
    return true;
}

void CUndoHistory::Clear() {
    steps_.clear();
    position_ = 0;
    saved_ = 0;
    bytes_ = 0;
    depth_ = 0;
    openName_.clear();
    openList_.clear();
    openTouched_.clear();
}

void CUndoHistory::Drop(std::size_t index) {
    bytes_ -= steps_[index].bytes;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < position_) --position_;
    // A step with no effect left: the states on both sides of it are the same.
    if (saved_ != kNone && saved_ > index) --saved_;
}

void CUndoHistory::Trim() {
    while (steps_.size() > kMaxSteps || (bytes_ > kByteBudget && steps_.size() > 1)) {
        // The state before the oldest step can no longer be reached.
        if (saved_ == 0) saved_ = kNone;
        Drop(0);
    }
}
