#include "ObjectState.h"

#include "PolyLine.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

// The bag entry of an unordered map: key, value and the node around them.
constexpr std::size_t kBytesPerValue = 64;

std::shared_ptr<CDrawingObjectParams> CopyOf(const std::shared_ptr<CDrawingObjectParams>& params) {
    return params ? std::make_shared<CDrawingObjectParams>(*params) : nullptr;
}

// The settings a vortex or a time line keeps for its trajectory lines (null for other objects and
// before the first line).
const std::shared_ptr<CDrawingObjectParams>* TrajectorySettingsOf(const CDrawingObject& object) {
    if (const auto* vortex = dynamic_cast<const CVortexObj*>(&object)) return &vortex->GetTrajectoryParams();
    if (const auto* line = dynamic_cast<const CTimeLine*>(&object)) return &line->GetTrajectoryParams();
    return nullptr;
}

bool SameBag(const CDrawingObjectParams& a, const CDrawingObjectParams& b) {
    if (a.Size() != b.Size()) return false;
    for (const auto& [id, value] : a) {
        const CParamValue* other = b.Find(static_cast<ParamId>(id));
        if (other == nullptr || !(*other == value)) return false;
    }
    return true;
}

bool SameBag(const std::shared_ptr<CDrawingObjectParams>& a, const std::shared_ptr<CDrawingObjectParams>& b) {
    if (!a || !b) return !a && !b;
    return SameBag(*a, *b);
}

bool SamePoints(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

}  // namespace

DrawingObjectPtr CloneExactly(const CDrawingObject& source) {
    DrawingObjectPtr copy = source.Clone();
    if (!copy) return nullptr;
    // The bag is the object's state. A clone made for pasting leaves some values at their creation
    // values (a vortex its thickness and rotation) and may add defaults of its own; this one takes
    // them all as they stand, and nothing else.
    CDrawingObjectParams& bag = copy->Params();
    bag.Clear();
    bag.CopyFrom(source.Params());
    bag.SetTrajectoryParams(CopyOf(source.Params().GetTrajectoryParams()));
    // Cached vertices (arms, rims, corners) follow the values just taken.
    copy->UpdateGeometry();
    if (const auto* line = dynamic_cast<const CPolyLine*>(&source)) {
        if (auto* lineCopy = dynamic_cast<CPolyLine*>(copy.get())) {
            // A time line's clone starts again from its seed line; this one stays where the flow took it.
            lineCopy->SetPoints(line->Points());
        }
    }
    if (const auto* line = dynamic_cast<const CStreamLine*>(&source)) {
        // A line that was computed once (pinned to its start frame, or read from a file) must not
        // be computed again in the copy when it would not be in the original.
        if (auto* lineCopy = dynamic_cast<CStreamLine*>(copy.get()))
            lineCopy->SetRecompute(line->NeedsRecompute());
    }
    // The children as they are, not as a clone for pasting rebuilds them (a vortex derives its
    // trail again from the main line).
    copy->RemoveChildren();
    for (const DrawingObjectPtr& child : source.GetChildren()) {
        if (DrawingObjectPtr childCopy = CloneExactly(*child)) copy->AddChild(childCopy);
    }
    return copy;
}

CObjectState::CObjectState(const CDrawingObject& object) {
    params_.CopyFrom(object.Params());
    nested_ = CopyOf(object.Params().GetTrajectoryParams());
    bytes_ = sizeof(*this) + params_.Size() * kBytesPerValue + (nested_ ? nested_->Size() * kBytesPerValue : 0);
    if (const auto* line = dynamic_cast<const CPolyLine*>(&object)) {
        isLine_ = true;
        points_ = line->Points();
        bytes_ += points_.size() * sizeof(Vec2);
    }
    if (const auto* line = dynamic_cast<const CStreamLine*>(&object)) {
        isStreamLine_ = true;
        recompute_ = line->NeedsRecompute();
    }
    if (const auto* settings = TrajectorySettingsOf(object)) {
        trajectorySettings_ = CopyOf(*settings);
        if (trajectorySettings_) bytes_ += trajectorySettings_->Size() * kBytesPerValue;
    }
    children_.reserve(object.GetChildren().size());
    for (const DrawingObjectPtr& child : object.GetChildren()) {
        if (DrawingObjectPtr copy = CloneExactly(*child)) {
            bytes_ += ApproximateBytes(*copy);
            children_.push_back(std::move(copy));
        }
    }
}

void CObjectState::ApplyTo(CDrawingObject& object) const {
    CDrawingObjectParams& bag = object.Params();
    bag.Clear();
    bag.CopyFrom(params_);
    bag.SetTrajectoryParams(CopyOf(nested_));
    if (isLine_) {
        if (auto* line = dynamic_cast<CPolyLine*>(&object)) line->SetPoints(points_);
    }
    if (isStreamLine_) {
        if (auto* line = dynamic_cast<CStreamLine*>(&object)) line->SetRecompute(recompute_);
    }
    // The settings are held by the object behind a pointer it hands out; their values go back. An
    // object that had none before the step keeps the ones its first trajectory line gave it, which
    // are what that line would give again.
    if (const auto* settings = TrajectorySettingsOf(object); settings != nullptr && *settings && trajectorySettings_)
        **settings = *trajectorySettings_;
    object.RemoveChildren();
    for (const DrawingObjectPtr& child : children_) {
        if (DrawingObjectPtr copy = CloneExactly(*child)) {
            copy->SetSelected(object.IsSelected());
            object.AddChild(copy);
        }
    }
    // Cached vertices (a vortex's arms and heads, an ellipse's rim) follow the restored bag.
    object.UpdateGeometry();
}

bool CObjectState::operator==(const CObjectState& other) const {
    if (!SameBag(params_, other.params_) || !SameBag(nested_, other.nested_)) return false;
    if (isLine_ != other.isLine_ || !SamePoints(points_, other.points_)) return false;
    if (isStreamLine_ != other.isStreamLine_ || recompute_ != other.recompute_) return false;
    if (!SameBag(trajectorySettings_, other.trajectorySettings_)) return false;
    if (children_.size() != other.children_.size()) return false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i]->GetType() != other.children_[i]->GetType()) return false;
        if (CObjectState(*children_[i]) != CObjectState(*other.children_[i])) return false;
    }
    return true;
}

std::size_t ApproximateBytes(const CDrawingObject& object) {
    std::size_t bytes = 256 + object.Params().Size() * kBytesPerValue;
    if (const auto* line = dynamic_cast<const CPolyLine*>(&object)) bytes += line->Points().size() * sizeof(Vec2);
    for (const DrawingObjectPtr& child : object.GetChildren()) bytes += ApproximateBytes(*child);
    return bytes;
}
