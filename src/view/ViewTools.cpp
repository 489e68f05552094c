// The drawing tools of the interactive view: selecting a tool and its object under construction,
// the tool steps the mouse handlers call, vortex placement, the settings that parameterise new
// objects, and the two passes that recompute objects (a bag applied to the selection, a frame change).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "Ellipsoid.h"
#include "ParallelFor.h"
#include "KelvaneView.h"
#include "ObjectSnapshot.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "ScalarField2D.h"
#include "StreakLine.h"
#include "Triangle.h"
#include "ValueLimits.h"
#include "ViewMetrics.h"
#include "VortexCores.h"

namespace {

// A shape placed with a click alone is this many pixels wide and high.
constexpr float kMinimumShapePixels = 15.0f;
// A vortex placed where no vortex was found is a circle of this radius in pixels.
constexpr float kFallbackVortexPixels = 15.0f;
// The wheel changes the vortex threshold by this much per notch.
constexpr float kThresholdNotch = 0.05f;
// A rake's drag shorter than this many pixels both ways is a click, which seeds nothing.
constexpr float kMinimumRakePixels = 3.0f;

bool IsLineTool(int code) { return IsCharacteristicCurve(code); }

// The extent of a placed shape along one axis: the drag, or at least 15 pixels in its direction.
float ShapeExtent(float drag, float pixelsPerUnit) {
    if (std::fabs(drag) * pixelsPerUnit >= kMinimumShapePixels) return drag;
    const float minimum = kMinimumShapePixels / pixelsPerUnit;
    return drag < 0.0f ? -minimum : minimum;
}

// Lines pinned to their start frame set the field's frame while they are computed.
bool PinnedToStartFrame(const CStreamLine& line) {
    return line.Params().GetBool(ParamId::useFixedStartFrame);
}

bool BagHoldsTrajectorySetting(const CDrawingObjectParams& bag) {
    return bag.Has(ParamId::showTrajectory) || bag.Has(ParamId::trajectorySteps) ||
           bag.Has(ParamId::trajectoryTransparent);
}

bool BagHoldsIntegrationSetting(const CDrawingObjectParams& bag) {
    return bag.Has(ParamId::origin) || bag.Has(ParamId::stepLen) || bag.Has(ParamId::numSteps) ||
           bag.Has(ParamId::startFrame) || bag.Has(ParamId::useFixedStartFrame);
}

// Whether a bag meant for another type reached children of the object that take it (a speed-line
// bag on a vortex or time line with a trajectory).
bool ChildrenTakeBag(const CDrawingObject& object, const CDrawingObjectParams& bag) {
    const CParamValue* type = bag.Find(ParamId::objectType);
    if (type == nullptr) return false;
    const auto& children = object.GetChildren();
    return std::any_of(children.begin(), children.end(),
                       [&](const DrawingObjectPtr& child) { return child->GetType() == type->AsInt(); });
}

}  // namespace

const std::vector<std::pair<int, std::string>>& FlowToolItems() {
    static const std::vector<std::pair<int, std::string>> items = {
        {TOOL_SELECT, "Select"},
        {TOOL_VORTEX, "Add vortex"},
        {TOOL_STREAM_LINE, "Add stream line"},
        {TOOL_STREAK_LINE, "Add streak line"},
        {TOOL_PATH_LINE, "Add path line"},
        {TOOL_TIME_LINE, "Add time line"},
        {TOOL_RECTANGLE, "Add rectangle"},
        {TOOL_TRIANGLE, "Add triangle"},
        {TOOL_ELLIPSE, "Add ellipse"},
        {TOOL_RAKE, "Rake"},
    };
    return items;
}

bool VorticityMagnitudeDetector(CKelvaneView& view, const CAmiraVectorField2D&, Vec2 p) {
    if (!view.EnsureVorticityFields()) return false;
    const CScalarField2D* magnitude = view.GetVorticityMagnitudeField();
    if (magnitude == nullptr || magnitude->Count() == 0) return false;
    return magnitude->GetValueAt(p) >= view.GetVortexThreshold() * magnitude->GetMaxValue();
}

void CKelvaneView::SelectTool(int code) {
    // The trackers' removal deselects their objects; the browser hears of it with the next change.
    dragging_ = nullptr;
    selection_.clear();
    underConstruction_.reset();
    rakePressed_ = false;
    currentTool_ = code;
    underConstruction_ = MakeToolPreview(code);
}

DrawingObjectPtr CKelvaneView::MakeToolPreview(int code) const {
    const Color4 color = GetCurrentColor();
    const float pixelSize = GetPixelSize();
    const float zoom = GetZoomFactor();
    const float arrowLen = pixelSize * arrowSize_;
    const CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    const int frame = field != nullptr ? static_cast<int>(field->GetCurrentFrame()) : 0;
    switch (code) {
        case TOOL_VORTEX:
            return std::make_shared<CVortexObj>(mouse_, 0.1f / zoom, 0.1f / zoom, arrowLen / zoom,
                                                vortexThreshold_, color, 1.5f, VS_ELLIPTIC,
                                                VR_DECREASING_ANGLE);
        case TOOL_STREAM_LINE: {
            auto line =
                std::make_shared<CStreamLine>(mouse_, streamlineLength_, arrowLen, color, stepLength_);
            line->Params().SetBool(ParamId::drawAsDroplet, droplets_);
            return line;
        }
        case TOOL_STREAK_LINE: {
            if (GetDocument() == nullptr) return nullptr;
            auto line =
                std::make_shared<CStreakLine>(mouse_, streamlineLength_, frame, arrowLen, color, stepLength_);
            line->Params().SetBool(ParamId::asParticles, streakAsParticles_);
            return line;
        }
        case TOOL_PATH_LINE: {
            if (GetDocument() == nullptr) return nullptr;
            auto line =
                std::make_shared<CPathLine>(mouse_, streamlineLength_, frame, arrowLen, color, stepLength_);
            line->Params().SetBool(ParamId::drawAsDroplet, droplets_);
            return line;
        }
        case TOOL_TIME_LINE:
            return std::make_shared<CTimeLine>(mouse_, mouse_, 0, 0, 0.1f, 2.0f, color);
        case TOOL_RECTANGLE:
            return std::make_shared<CRectangle>(RectF{}, color, false);
        case TOOL_TRIANGLE:
            return std::make_shared<CTriangle>(RectF{}, color);
        case TOOL_ELLIPSE:
            return std::make_shared<CEllipsoid>(Vec2{}, 0.0f, 0.0f, color, false);
        case TOOL_RAKE:
            // Its points are the seeds of the rake being dragged (DrawRakePreview shows them).
            return std::make_shared<CPolyLine>(color, 1.0f);
        default:
            return nullptr;
    }
}

void CKelvaneView::ToolMoveStep(bool leftButton) {
    if (!underConstruction_) return;
    CDrawingObject& object = *underConstruction_;
    switch (currentTool_) {
        case TOOL_SELECT: {
            RectF band{std::min(press_.x, mouse_.x), std::min(press_.y, mouse_.y),
                       std::max(press_.x, mouse_.x), std::max(press_.y, mouse_.y)};
            object.SetBoundingBox(band);
            break;
        }
        case TOOL_VORTEX:
            object.SetCenter(mouse_);
            break;
        case TOOL_STREAM_LINE:
        case TOOL_STREAK_LINE:
        case TOOL_PATH_LINE:
            RecomputeLine(object, mouse_);
            break;
        case TOOL_RECTANGLE:
        case TOOL_TRIANGLE:
        case TOOL_ELLIPSE:
            // Unsorted: the object keeps the drag's direction and reports a normalised box.
            if (leftButton) object.SetBoundingBox({press_.x, press_.y, mouse_.x, mouse_.y});
            break;
        case TOOL_RAKE:
            // Hovering shows where a rake would start; dragging, the seeds it would place.
            if (auto* seeds = dynamic_cast<CPolyLine*>(&object))
                seeds->SetPoints(leftButton && rakePressed_ ? RakeSeedPoints(press_, mouse_, rakeCount_)
                                                            : std::vector<Vec2>{mouse_});
            break;
        default:
            break;
    }
    if (IsLineTool(currentTool_)) MarkLinePreview(object, mouse_);
}

void CKelvaneView::MarkLinePreview(CDrawingObject& preview, Vec2 q) const {
    if (auto* line = dynamic_cast<CStreamLine*>(&preview)) {
        // The preview shows one head at its end; the placed line gets the usual five.
        line->Params().SetInt(ParamId::numArrows, 1);
        line->Params().SetBool(ParamId::showArrows, true);
        // Marks the preview, so the next move integrates it again.
        line->SetOrigin(q);
    }
}

DrawingObjectPtr CKelvaneView::PlacedLineFrom(const CDrawingObject& preview, int tool) const {
    const DrawingObjectPtr placed = preview.Clone();
    auto* line = dynamic_cast<CStreamLine*>(placed.get());
    if (line == nullptr) return nullptr;
    line->BoundingBoxWithMinimumSize();
    line->Params().SetInt(ParamId::numArrows, 5);
    line->Params().SetBool(ParamId::showArrows, true);
    if (tool == TOOL_STREAK_LINE) line->Params().SetBool(ParamId::asParticles, streakAsParticles_);
    return placed;
}

void CKelvaneView::ToolPressStep(int hit, bool ctrl) {
    ObjectList* objects = Objects();
    switch (currentTool_) {
        case TOOL_SELECT: {
            Select(hit, ctrl);
            if (hit != -1) break;
            const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
            auto band =
                std::make_shared<CRectangle>(RectF{press_.x, press_.y, press_.x, press_.y}, black, false);
            band->Params().SetBool(ParamId::drawStippled, true);
            underConstruction_ = band;
            break;
        }
        case TOOL_VORTEX:
            PlaceVortex(press_);
            break;
        case TOOL_STREAM_LINE:
        case TOOL_STREAK_LINE:
        case TOOL_PATH_LINE: {
            if (objects == nullptr || !underConstruction_) break;
            const DrawingObjectPtr placed = PlacedLineFrom(*underConstruction_, currentTool_);
            if (!placed) break;
            const CStepScope step(*this, "Add " + ObjectTypeName(placed->GetType()), false);
            objects->push_back(placed);
            GetDocument()->SetModified();
            break;
        }
        case TOOL_RAKE:
            if (objects == nullptr || !underConstruction_) break;
            rakePressed_ = true;
            if (auto* seeds = dynamic_cast<CPolyLine*>(underConstruction_.get()))
                seeds->SetPoints(RakeSeedPoints(press_, press_, rakeCount_));
            break;
        default:
            break;
    }
}

void CKelvaneView::ToolReleaseStep(Vec2 release) {
    ObjectList* objects = Objects();
    if (currentTool_ == TOOL_SELECT) {
        if (!underConstruction_) return;
        const RectF r = underConstruction_->GetBoundingBox();
        if (objects != nullptr) {
            // Strict overlap: a box that only touches the band along an edge is not caught.
            for (std::size_t i = 0; i < objects->size(); ++i) {
                const RectF b = (*objects)[i]->GetBoundingBox();
                if (std::min(b.right, r.right) > std::max(b.left, r.left) &&
                    std::min(b.bottom, r.bottom) > std::max(b.top, r.top))
                    Select(static_cast<int>(i), true);
            }
        }
        underConstruction_.reset();
        return;
    }
    if (currentTool_ == TOOL_RAKE) {
        if (!rakePressed_) return;
        rakePressed_ = false;
        if (auto* seeds = dynamic_cast<CPolyLine*>(underConstruction_.get())) seeds->SetPoints({release});
        // A release beyond the domain's edge rakes up to the edge.
        const DomainRect& domain = GetDomainBox();
        const Vec2 end{std::clamp(release.x, domain.xmin, domain.xmax),
                       std::clamp(release.y, domain.ymin, domain.ymax)};
        // A click is no segment: it would stack every line on one seed.
        if (std::fabs(end.x - press_.x) * GetScaleX() < kMinimumRakePixels &&
            std::fabs(end.y - press_.y) * GetScaleY() < kMinimumRakePixels) {
            if (frame_ != nullptr)
                frame_->ShowStatusMessage("Drag the rake across the flow to seed its lines.");
            return;
        }
        if (objects != nullptr && PointInDomain(press_)) PlaceRake(press_, end);
        return;
    }
    if (currentTool_ != TOOL_TIME_LINE && currentTool_ != TOOL_RECTANGLE && currentTool_ != TOOL_TRIANGLE &&
        currentTool_ != TOOL_ELLIPSE)
        return;
    // A press outside the domain never reached the tool, so its release places nothing either.
    if (objects == nullptr || !PointInDomain(press_)) return;
    const Vec2 p = press_;
    const Color4 color = GetCurrentColor();
    DrawingObjectPtr placed;
    if (currentTool_ == TOOL_TIME_LINE) {
        auto line = std::make_shared<CTimeLine>(p, release, 100, streamlineLength_, stepLength_, 2.0f, color);
        RecomputeLine(*line, p);
        placed = line;
    } else {
        const float dx = ShapeExtent(release.x - p.x, GetScaleX());
        const float dy = ShapeExtent(release.y - p.y, GetScaleY());
        const RectF box{p.x, p.y, p.x + dx, p.y + dy};
        if (currentTool_ == TOOL_RECTANGLE) {
            placed = std::make_shared<CRectangle>(box, color, true);
        } else if (currentTool_ == TOOL_TRIANGLE) {
            placed = std::make_shared<CTriangle>(box, color);
        } else {
            placed = std::make_shared<CEllipsoid>(Vec2{p.x + dx / 2.0f, p.y + dy / 2.0f},
                                                  std::fabs(dx / 2.0f), std::fabs(dy / 2.0f), color, true);
        }
        if (underConstruction_) underConstruction_->SetBoundingBox(RectF{});
    }
    const CStepScope step(*this, "Add " + ObjectTypeName(placed->GetType()), false);
    objects->push_back(placed);
    GetDocument()->SetModified();
}

void CKelvaneView::ToolWheelStep(bool forwards) {
    if (currentTool_ == TOOL_VORTEX) {
        vortexThreshold_ =
            std::clamp(vortexThreshold_ + (forwards ? kThresholdNotch : -kThresholdNotch), 0.0f, 1.0f);
        return;
    }
    if (currentTool_ != TOOL_STREAM_LINE && currentTool_ != TOOL_STREAK_LINE &&
        currentTool_ != TOOL_PATH_LINE)
        return;
    // Steps per notch: one cell's worth of steps. A zero, negative or tiny step length still moves
    // the length by a sane positive amount.
    const float h = std::fabs(stepLength_);
    const float perCell = h > 0.0f ? 1.0f / h : 1.0f;
    const int s = std::max(1, static_cast<int>(std::min(perCell, 1.0e6f)));
    const long long length = static_cast<long long>(streamlineLength_) + (forwards ? s : -s);
    streamlineLength_ = static_cast<int>(std::clamp<long long>(length, std::min(s, kMaxLineSteps), kMaxLineSteps));
    if (!underConstruction_) return;
    if (auto* line = dynamic_cast<CStreamLine*>(underConstruction_.get())) {
        line->SetRecompute(true);
        line->Params().SetInt(ParamId::numSteps, std::max(streamlineLength_, 1));
        RecomputeLine(*line, mouse_);
    }
}

void CKelvaneView::RecomputeLine(CDrawingObject& object, Vec2 point) {
    if (!IsCharacteristicCurve(object.GetType())) return;
    auto* line = dynamic_cast<CStreamLine*>(&object);
    if (line == nullptr || !line->NeedsRecompute()) return;
    // The line's points, seed and box as they were, for a recomputation that fails half way. The
    // snapshot holds the object without owning it for longer than this call.
    CObjectSnapshot before;
    const DrawingObjectPtr unowned(std::shared_ptr<CDrawingObject>{}, &object);
    try {
        before.Add(unowned);
        ComputeLine(object, point);
    } catch (...) {
        before.Restore();
        ReportFailure("Recomputing the line failed");
    }
}

void CKelvaneView::ComputeLine(CDrawingObject& object, Vec2 point) {
    if (!IsCharacteristicCurve(object.GetType())) return;
    auto* line = dynamic_cast<CStreamLine*>(&object);
    if (line == nullptr || !line->NeedsRecompute()) return;
    CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    if (field == nullptr) return;
    // A time line ignores the point and moves on from where it is.
    line->Recompute(field, point, GetVisibleRegion());
    line->BoundingBoxWithMinimumSize();
}

void CKelvaneView::ApplyBagToSelection(const CDrawingObjectParams& params, const std::string& stepName) {
    const CStepScope step(*this, stepName, true);
    const bool trajectorySetting = BagHoldsTrajectorySetting(params);
    bool modified = false;
    // A copy: showing a tab or notifying the browser must not pull the list from under the loop.
    const std::vector<SelectionPtr> selection = selection_;
    for (const SelectionPtr& tracker : selection) {
        CDrawingObject& object = *tracker->GetObject();
        const bool changed = object.ApplyParams(params);
        if (changed || ChildrenTakeBag(object, params)) modified = true;
        const int type = object.GetType();
        // Only an object that took the bag is recomputed: another type's bag (for a companion in a
        // mixed selection) must not move a time line on by another advection.
        if (changed && type == OT_VORTEX) {
            auto* vortex = dynamic_cast<CVortexObj*>(&object);
            if (vortex != nullptr && vortex->Params().GetBool(ParamId::showTrajectory) && trajectorySetting)
                BuildVortexTrajectory(*vortex);
        }
        if (IsCharacteristicCurve(type)) {
            if (auto* line = dynamic_cast<CStreamLine*>(&object)) {
                if (changed && (BagHoldsIntegrationSetting(params) || type == OT_TIME_LINE))
                    RecomputeLine(*line, line->GetOrigin());
                if (changed && params.Has(ParamId::smoothness))
                    line->Smooth(line->Params().GetInt(ParamId::smoothness));
                line->BoundingBoxWithMinimumSize();
                auto* timeLine = dynamic_cast<CTimeLine*>(line);
                if (changed && timeLine != nullptr && timeLine->Params().GetBool(ParamId::showTrajectory) &&
                    trajectorySetting)
                    BuildTimeLineTrajectory(*timeLine);
            }
        }
        if ((type == OT_VORTEX || type == OT_TIME_LINE) && changed &&
            params.GetBool(ParamId::showTrajectory)) {
            // The tab shows the trajectory's settings once a trajectory exists.
            ShowRibbonContext(&object, true, false);
            NotifyObjectsChanged();
        }
        tracker->FollowObject();
    }
    if (modified && GetDocument() != nullptr) GetDocument()->SetModified();
    NotifyObjectsChanged();
}

void CKelvaneView::FrameChangePass() {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr || document->IsSvgLoading()) return;
    if (underConstruction_ && underConstruction_->GetType() != OT_TIME_LINE)
        RecomputeLine(*underConstruction_, mouse_);
    ObjectList* objects = Objects();
    if (objects == nullptr) return;
    // Held for the pass, so that removing a lost vortex cannot destroy it under our feet.
    const ObjectList held = *objects;
    std::vector<char> lost(held.size(), 0);
    // What the pass may change, kept so that a pass that fails leaves the illustration as it found
    // it rather than with some objects in the new frame and some in the old.
    CObjectSnapshot before;
    CAmiraVectorField2D* field = document->GetField();
    const unsigned frame = field != nullptr ? field->GetCurrentFrame() : 0;
    try {
        for (const DrawingObjectPtr& object : held)
            if (object->GetType() == OT_VORTEX || IsCharacteristicCurve(object->GetType())) before.Add(object);
        RunFrameChangeJobs(held, lost);
    } catch (...) {
        before.Restore();
        // A line pinned to its start frame sets the field's frame while it is computed.
        if (field != nullptr) field->SetCurrentFrame(frame);
        ReportFailure("Recomputing the lines failed");
        return;
    }
    bool removed = false;
    // A vortex the frame change lost is not the doing of a step open meanwhile (a drag while playing).
    std::vector<DrawingObjectPtr> gone;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (lost[i] != 0) gone.push_back(held[i]);
    document->History().ForgetRemoved(gone);
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (lost[i] == 0) continue;
        const DrawingObjectPtr& object = held[i];
        const auto at = std::find(objects->begin(), objects->end(), object);
        if (at != objects->end()) objects->erase(at);
        // A lost vortex leaves the selection too; its tracker goes with it.
        const auto tracker = std::find_if(selection_.begin(), selection_.end(),
                                          [&](const SelectionPtr& s) { return s->GetObject() == object; });
        if (tracker != selection_.end()) {
            if (dragging_ == tracker->get()) dragging_ = nullptr;
            selection_.erase(tracker);
        }
        removed = true;
    }
    for (const SelectionPtr& tracker : selection_) {
        ShowRibbonContext(tracker->GetObject().get(), false, true);
        tracker->FollowObject();
    }
    if (removed) {
        // The browser must not keep a row for the vortex; an emptied selection hides its tab.
        if (selection_.empty())
            ClearSelection();
        else
            NotifyObjectsChanged();
    }
}

void CKelvaneView::RunFrameChangeJobs(const ObjectList& held, std::vector<char>& lost) {
    // Every object's work touches that object alone, so the objects are worked on side by side. A
    // line pinned to its start frame sets the field's frame while it is computed, which the others
    // read: those go first, one after another. Vortices, the slowest, are handed out first.
    std::vector<std::size_t> jobs;
    jobs.reserve(held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i]->GetType() == OT_VORTEX) jobs.push_back(i);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        CDrawingObject& object = *held[i];
        if (!IsCharacteristicCurve(object.GetType())) continue;
        auto* line = dynamic_cast<CStreamLine*>(&object);
        if (line == nullptr) continue;
        if (PinnedToStartFrame(*line) && line->NeedsRecompute()) ComputeLine(*line, line->GetOrigin());
        jobs.push_back(i);
    }
    // The jobs differ widely in cost: each worker takes the next one as it goes.
    ParallelFor(jobs.size(), frameChangeThreads_, 1, [&](std::size_t k) {
        const std::size_t i = jobs[k];
        CDrawingObject& object = *held[i];
        if (object.GetType() == OT_VORTEX) {
            auto* vortex = dynamic_cast<CVortexObj*>(&object);
            if (vortex != nullptr) lost[i] = TrackVortex(*vortex) ? 0 : 1;
            return;
        }
        auto* line = dynamic_cast<CStreamLine*>(&object);
        if (!PinnedToStartFrame(*line) && line->NeedsRecompute()) ComputeLine(*line, line->GetOrigin());
        auto* timeLine = dynamic_cast<CTimeLine*>(line);
        if (timeLine != nullptr && timeLine->Params().GetBool(ParamId::showTrajectory))
            BuildTimeLineTrajectory(*timeLine);
    });
}

void CKelvaneView::ReportFailure(const char* what) {
    std::string reason;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "an unexpected error";
    }
    if (frame_ != nullptr) frame_->ShowStatusMessage(std::string(what) + ": " + reason + ".");
    Repaint();
}

void CKelvaneView::SnapToVortexCore() {
    const CStepScope step(*this, "Snap to vortex core", true);
    bool moved = false;
    for (const SelectionPtr& tracker : selection_) {
        auto* vortex = dynamic_cast<CVortexObj*>(tracker->GetObject().get());
        if (vortex == nullptr || vortex->GetType() != OT_VORTEX) continue;
        // Without a core the vortex stays where it is rather than jumping to (-1, -1).
        Vec2 core{-1.0f, -1.0f};
        if (EnsureVorticityFields() && GetVorticityMagnitudeField() != nullptr &&
            GetVorticityMagnitudeField()->FindMaximum(vortex->GetCenter(), &core)) {
            vortex->SetCenter(core);
            moved = true;
        }
        tracker->FollowObject();
        ShowRibbonContext(vortex, false, true);
    }
    if (moved && GetDocument() != nullptr) GetDocument()->SetModified();
}

void CKelvaneView::GrowStreakLines(int steps) {
    ObjectList* objects = Objects();
    if (objects == nullptr) return;
    for (const DrawingObjectPtr& object : *objects) {
        if (object->GetType() != OT_STREAK_LINE) continue;
        auto* line = dynamic_cast<CStreamLine*>(object.get());
        if (line == nullptr) continue;
        const long long grown = static_cast<long long>(line->Params().GetInt(ParamId::numSteps)) + steps;
        line->Params().SetInt(ParamId::numSteps, static_cast<int>(std::clamp<long long>(grown, 1, kMaxLineSteps)));
        line->SetRecompute(true);
        RecomputeLine(*line, line->GetOrigin());
    }
}

void CKelvaneView::PlaceVortex(Vec2 q) {
    CKelvaneDoc* document = GetDocument();
    ObjectList* objects = Objects();
    if (document == nullptr || objects == nullptr) return;
    CAmiraVectorField2D* field = document->GetField();
    VortexCore core;
    bool fitted = false;
    if (detector_ && field != nullptr && detector_(*this, *field, q) && EnsureVorticityFields()) {
        const CScalarField2D* magnitude = GetVorticityMagnitudeField();
        // A core the ascent could not reach is a failed fit, like a failed extent.
        fitted = magnitude != nullptr && FitVortexCore(*GetVorticityField(), *magnitude, q, vortexThreshold_,
                                                       &core) == EVortexFit::Fitted;
    }
    const std::shared_ptr<CVortexObj> vortex = MakeVortex(q, fitted ? &core : nullptr);
    const CStepScope step(*this, "Add " + ObjectTypeName(vortex->GetType()), false);
    objects->push_back(vortex);
    document->SetModified();
}

std::shared_ptr<CVortexObj> CKelvaneView::MakeVortex(Vec2 q, const VortexCore* core) {
    CAmiraVectorField2D* field = GetDocument() != nullptr ? GetDocument()->GetField() : nullptr;
    const float pixelSize = GetPixelSize();
    Vec2 centre = q;
    float r1 = kFallbackVortexPixels * pixelSize;
    float r2 = r1;
    float angle = 0.0f;
    int style = VS_ELLIPTIC;
    bool positive = false;
    if (core != nullptr && field != nullptr) {
        centre = core->centre;
        r1 = core->r1;
        r2 = core->r2;
        angle = core->angle;
        const int kind = field->ClassifyCriticalPoint(centre);
        positive = core->sense > 0;
        if (kind == CP_REPELLING_FOCUS)
            style = positive ? VS_COUNTER_CLOCKWISE_SPIRAL : VS_CLOCKWISE_SPIRAL;
        else if (kind == CP_ATTRACTING_FOCUS)
            style = positive ? VS_CLOCKWISE_SPIRAL : VS_COUNTER_CLOCKWISE_SPIRAL;
    }
    float w = 0.0f;
    if (field != nullptr && EnsureVorticityFields() && GetVorticityMagnitudeField() != nullptr)
        w = GetVorticityMagnitudeField()->GetValueAt(centre);
    const float revolutions = w > 3.0f ? std::min(w * 0.5f, 5.0f) : 1.5f;
    auto vortex = std::make_shared<CVortexObj>(centre, r1, r2, pixelSize * arrowSize_, vortexThreshold_,
                                               GetCurrentColor(), revolutions, style,
                                               positive ? VR_INCREASING_ANGLE : VR_DECREASING_ANGLE);
    const int whole = static_cast<int>(revolutions);
    if (style != VS_ELLIPTIC) {
        vortex->Params().SetInt(ParamId::appearance, VA_DOUBLE_SPIRAL);
        vortex->Params().SetInt(ParamId::numArrows, whole);
    } else {
        vortex->Params().SetInt(ParamId::numArrows, 2 * whole);
    }
    vortex->SetThickness(revolutions);
    // The rotation's geometry update also hands the new thickness and appearance to the arms.
    vortex->SetRotation(angle);
    return vortex;
}

// --- settings ---

void CKelvaneView::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const Color4 color{static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                       static_cast<float>(blue) / 255.0f, 1.0f};
    SetCurrentColor(color);
    if (!underConstruction_) return;
    underConstruction_->SetColor(color);
    // The heads follow too: a line or vortex built now would get this colour for them as well.
    if (auto* line = dynamic_cast<CStreamLine*>(underConstruction_.get()))
        line->SetArrowColor(color);
    else if (auto* vortex = dynamic_cast<CVortexObj*>(underConstruction_.get()))
        vortex->SetArrowColor(color);
}

void CKelvaneView::SetArrowSize(float pixels) {
    arrowSize_ = pixels;
    if (GetDocument() != nullptr) GetDocument()->SetFieldChanged(true);
    if (!underConstruction_) return;
    const int type = underConstruction_->GetType();
    // Time lines keep their arrow length of 0.
    if (type == OT_VORTEX || type == OT_STREAM_LINE || type == OT_STREAK_LINE || type == OT_PATH_LINE)
        underConstruction_->Params().SetFloat(ParamId::arrowLen, pixels * GetPixelSize());
}

void CKelvaneView::SetStreamlineLength(int steps) {
    steps = std::min(steps, kMaxLineSteps);
    streamlineLength_ = steps;
    if (!IsLineTool(currentTool_) || !underConstruction_) return;
    if (auto* line = dynamic_cast<CStreamLine*>(underConstruction_.get())) {
        line->SetRecompute(true);
        line->Params().SetInt(ParamId::numSteps, std::max(steps, 1));
    }
}

void CKelvaneView::SetStepLength(float h) {
    stepLength_ = h;
    if (!IsLineTool(currentTool_) || !underConstruction_) return;
    if (auto* line = dynamic_cast<CStreamLine*>(underConstruction_.get())) {
        line->Params().SetFloat(ParamId::stepLen, h);
        line->SetRecompute(true);
    }
}

void CKelvaneView::SetVortexThreshold(const std::string& text) {
    const std::string number = text.substr(0, text.find('%'));
    std::size_t start = number.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    if (number[start] == '+') ++start;
    float percent = 0.0f;
    const auto [end, error] = std::from_chars(number.data() + start, number.data() + number.size(), percent);
    // Text that is no number leaves the threshold as it was.
    if (error != std::errc() || end == number.data() + start || !std::isfinite(percent)) return;
    vortexThreshold_ = percent * 0.01f;
}

void CKelvaneView::ToggleStreakAsParticles() {
    streakAsParticles_ = !streakAsParticles_;
    if (currentTool_ == TOOL_STREAK_LINE && underConstruction_)
        underConstruction_->Params().SetBool(ParamId::asParticles, streakAsParticles_);
}

void CKelvaneView::ToggleAutoUpdateTrajectory() { autoUpdateTrajectory_ = !autoUpdateTrajectory_; }

void CKelvaneView::SelectVortexDetector(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= detectors_.size()) return;
    detectorIndex_ = index;
    detector_ = detectors_[static_cast<std::size_t>(index)].second;
}
