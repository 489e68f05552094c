// The interactive view's core: its life cycle, the window events (mouse, wheel, keys, scroll bars,
// timer, drops, context menu), the notices of the document and of the trackers, the selection, the
// frame steps and what the view reports to the main frame.

#include "KelvaneView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "DisplayModes.h"
#include "FlowFile.h"
#include "Shaders.h"
#include "SvgImport.h"
#include "SvgWriter.h"
#include "ViewMetrics.h"

namespace {

constexpr const char* kExampleField = "examples/rectangle/rectangle.am";
constexpr const char* kExampleIllustrations[4] = {
    "examples/rectangle/pathlines.svg",
    "examples/rectangle/streamlines_vortices.svg",
    "examples/rectangle/timelines.svg",
    "examples/rectangle/vortexmotion.svg",
};

// Arrow keys move by this many pixels' worth (with Ctrl) and turn by this many degrees.
constexpr float kNudgeSmall = 2.0f;
constexpr float kNudgeLarge = 15.0f;
constexpr float kTurnSmall = 1.0f;
constexpr float kTurnLarge = 10.0f;
// A page of a scroll bar, in its pixel positions.
constexpr int kScrollPage = 10;
// The room the axis strips add to the domain when deciding whether a scroll bar is needed.
constexpr float kAxisScrollX = 30.0f;
constexpr float kAxisScrollY = 45.0f;

bool SameRect(const RectF& a, const RectF& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The folder under which the example files lie: the one fixed for the view, or the first of the
// run-time folders that holds the example field. The illustrations are taken from beside the field
// they were drawn on. Empty when none holds it.
std::string FindExampleRoot(const std::string& fixedFolder) {
    const std::vector<std::string> dirs =
        fixedFolder.empty() ? RuntimeSearchDirs() : std::vector<std::string>{fixedFolder};
    for (const std::string& dir : dirs)
        if (!FindRuntimeFile(kExampleField, {dir}).empty()) return dir;
    return {};
}

std::string JoinPath(const std::string& dir, const std::string& relative) {
    if (dir.empty() || dir.back() == '/') return dir + relative;
    return dir + "/" + relative;
}

// The text after the last '.' of the file's name (not of a folder above it), lower-cased; empty
// when the name has no '.'.
std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The pixel offset a scroll request asks of a bar at position p with positions 0 ... n. Both bars
// count from the start of the domain as the bar shows it (left, top), so one rule serves both; a
// dragged thumb goes to its position, held inside the bar.
int ScrollOffset(int request, int p, int n, int thumb) {
    switch (request) {
        case SR_LINE_LESS:
            return p > 0 ? -1 : 0;
        case SR_LINE_MORE:
            return p < n ? 1 : 0;
        case SR_PAGE_LESS:
            return p > 0 ? -std::min(kScrollPage, p) : 0;
        case SR_PAGE_MORE:
            return p < n ? std::min(kScrollPage, n - p) : 0;
        case SR_THUMB_TRACK:
            return std::clamp(thumb, 0, std::max(n, 0)) - p;
        default:
            return 0;
    }
}

// The domain in zoomed pixels, widened by the axis strips when they are shown: whether a bar is
// needed at all.
struct ScrollExtent {
    float left, right, bottom, top;
};

ScrollExtent DomainInPixels(const DomainRect& domain, float sx, float sy, bool showAxes) {
    ScrollExtent e{domain.xmin * sx, domain.xmax * sx, domain.ymin * sy, domain.ymax * sy};
    if (showAxes) {
        e.left -= kAxisScrollX;
        e.right += kAxisScrollX;
        e.bottom -= kAxisScrollY;
        e.top += kAxisScrollY;
    }
    return e;
}

// A bar's position and its last position, in zoomed pixels of the domain alone (the strips stay
// beside the viewport and do not scroll): the horizontal bar counts from the domain's left edge to
// the visible region's, the vertical one from the top edge down, as a bar shows it.
struct BarRange {
    int position;
    int maximum;
};

BarRange HorizontalBar(const DomainRect& domain, const DomainRect& visible, float sx) {
    const int before = static_cast<int>(std::fabs((visible.xmin - domain.xmin) * sx));
    const int after = static_cast<int>(std::fabs((domain.xmax - visible.xmax) * sx));
    return {before, before + after};
}

BarRange VerticalBar(const DomainRect& domain, const DomainRect& visible, float sy) {
    const int before = static_cast<int>(std::fabs((domain.ymax - visible.ymax) * sy));
    const int after = static_cast<int>(std::fabs((visible.ymin - domain.ymin) * sy));
    return {before, before + after};
}

int TrackerKeys(int flags) {
    return ((flags & IF_SHIFT) != 0 ? TK_SHIFT : TK_NONE) | ((flags & IF_CTRL) != 0 ? TK_CTRL : TK_NONE);
}

}  // namespace

// --- life cycle ---

CKelvaneView::CKelvaneView() {
    detectors_.emplace_back("Vorticity magnitude", VorticityMagnitudeDetector);
    detector_ = detectors_.front().second;
    SelectTool(currentTool_);
}

CKelvaneView::~CKelvaneView() {
    // The document must not call a view that is gone.
    if (CKelvaneDoc* document = GetDocument(); document != nullptr && document->GetView() == this)
        document->SetView(nullptr);
    dragging_ = nullptr;
    selection_.clear();
}

void CKelvaneView::AttachDocument(CKelvaneDoc* document) {
    CKelvaneDoc* previous = GetDocument();
    if (previous != nullptr && previous != document && previous->GetView() == this)
        previous->SetView(nullptr);
    dragging_ = nullptr;
    selection_.clear();
    objectsBound_ = false;
    SetDocument(document);
    if (document == nullptr) return;
    document->SetView(this);
    // A document that already holds a field is taken as if it had just been opened.
    if (document->GetField() != nullptr) ResetForNewField();
}

bool CKelvaneView::OnCreate() { return Create(); }

void CKelvaneView::OnDestroy() {
    Destroy();
    clipboard_.clear();
}

void CKelvaneView::OnFirstUpdate() {
    if (frame_ != nullptr) {
        frame_->ShowViewDefaults(*this);
        std::vector<std::string> detectorNames;
        for (const auto& entry : detectors_) detectorNames.push_back(entry.first);
        frame_->FillViewLists(DisplayModeNames(), GetDisplayMode(), detectorNames, detectorIndex_);
    }
    if (!startupExamplePending_) return;
    startupExamplePending_ = false;
    CKelvaneDoc* document = GetDocument();
    // A field opened before the first update (named on the command line) wins over the example.
    if (document == nullptr || document->GetField() != nullptr) return;
    const std::string root = FindExampleRoot(exampleFolder_);
    if (root.empty() || !document->OnOpenDocument(JoinPath(root, kExampleField))) return;

    int index = exampleChoice_;
    if (index < 0 || index > 3) {
        std::minstd_rand random(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
        index = static_cast<int>(random() % 4);
    }
    const std::string illustration = JoinPath(root, kExampleIllustrations[index]);
    dragging_ = nullptr;
    selection_.clear();
    document->Objects().clear();
    if (ImportSvg(illustration, *document, GetSvgScale(GetClientWidth(), *document))) OnSvgLoaded();
    // An example is where the user starts, not a change of theirs.
    document->SetModified(false);
}

// --- mouse ---

void CKelvaneView::OnMouseMove(int x, int y, int flags) {
    if (GetDocument() == nullptr) return;
    mouse_ = WindowToDomain(static_cast<float>(x), static_cast<float>(y));
    pointerInView_ = true;
    if (dragging_ != nullptr) {
        // A drag owns the pointer until the button goes up, also after Esc cancelled it.
        if (dragging_->IsDragging()) dragging_->DragMove(x, y);
        UpdateStatusBar();
        return;
    }
    for (const SelectionPtr& tracker : selection_) tracker->SetActiveHandle(tracker->HitTest(mouse_));
    if (underConstruction_ && PointInDomain(mouse_)) ToolMoveStep((flags & IF_LBUTTON) != 0);
    UpdateStatusBar();
}

void CKelvaneView::OnMouseLeave() {
    pointerInView_ = false;
    // No handle lies under a pointer that is elsewhere.
    for (const SelectionPtr& tracker : selection_) tracker->SetActiveHandle(-1);
}

void CKelvaneView::OnLButtonDown(int x, int y, int flags) {
    if (GetDocument() == nullptr || dragging_ != nullptr) return;
    // A drag whose release never came is over.
    EndDragStep();
    press_ = WindowToDomain(static_cast<float>(x), static_cast<float>(y));
    if (Objects() == nullptr) return;
    if (!PointInDomain(press_)) {
        ClearSelection();
        return;
    }
    const int hit = HitObject(press_);
    // Only one drag can run: the last tracker under the press, the one drawn on top, takes it.
    CSelection* taker = nullptr;
    for (const SelectionPtr& tracker : selection_)
        if (tracker->HitTest(press_) >= 0) taker = tracker.get();
    if (taker != nullptr) {
        const int handle = taker->HitTest(press_);
        if (taker->BeginDrag(press_, TrackerKeys(flags), y)) {
            dragging_ = taker;
            // However many moves it takes, a drag is one step.
            BeginDragStep(handle, flags);
            return;
        }
    }
    ToolPressStep(hit, (flags & IF_CTRL) != 0);
}

void CKelvaneView::OnLButtonUp(int x, int y, int flags) {
    if (GetDocument() == nullptr) return;
    const Vec2 release = WindowToDomain(static_cast<float>(x), static_cast<float>(y));
    if (dragging_ != nullptr) {
        // Held, so that nothing the release sets off can destroy the tracker under the call.
        SelectionPtr tracker;
        for (const SelectionPtr& s : selection_)
            if (s.get() == dragging_) tracker = s;
        const bool inProgress = dragging_->IsDragging();
        dragging_ = nullptr;
        // A cancelled drag swallows its release.
        const bool changed = !tracker || !inProgress || tracker->DragRelease(x, y);
        // Let go before the tool runs: a tracker it removes must deselect its object now, not
        // after the tool has selected it again.
        tracker.reset();
        // The drag's step ends here; a click the tool takes is a step of its own.
        EndDragStep();
        if (!changed) {
            // The drag changed nothing: the press was a click after all, and goes to the tool whole.
            ToolPressStep(HitObject(press_), (flags & IF_CTRL) != 0);
            ToolReleaseStep(release);
        }
    } else {
        EndDragStep();
        ToolReleaseStep(release);
    }
    NotifyObjectsChanged();
}

void CKelvaneView::OnRButtonDown(int, int, int) {
    if (dragging_ == nullptr || !dragging_->IsDragging()) return;
    dragging_->DragCancel();
    Repaint();
}

void CKelvaneView::OnRButtonUp(int x, int y, int) { OnContextMenu(x, y); }

void CKelvaneView::OnContextMenu(int x, int y) {
    contextX_ = x;
    contextY_ = y;
    contextValid_ = true;
    if (frame_ != nullptr) frame_->ShowEditMenu(x, y);
}

void CKelvaneView::OnMouseWheel(int delta, int flags) {
    if (delta == 0) return;
    const bool forwards = delta > 0;
    if (flags == IF_CTRL) {
        SetZoomFactor(std::max(1.0f, GetZoomFactor() + (forwards ? 0.5f : -0.5f)));
        SetZoomCentre(mouse_);
        InvalidateNoise();
        CKelvaneDoc* document = GetDocument();
        if (document == nullptr) {
            if (frame_ != nullptr) {
                frame_->SetScrollBar(true, false, 0, 0, 0);
                frame_->SetScrollBar(false, false, 0, 0, 0);
            }
        } else if (document->GetField() != nullptr) {
            SetVisibleRegion(GetDomainBox());
            FitViewport();
            UpdateProjection(true);
            UpdateScrollBars();
        }
    } else {
        ToolWheelStep(forwards);
    }
    UpdateStatusBar();
    if (frame_ != nullptr) frame_->ShowViewDefaults(*this);
}

// --- keys and scroll bars ---

void CKelvaneView::OnKeyDown(int key, int flags) {
    if (dragging_ != nullptr && dragging_->IsDragging()) {
        // During a drag only Esc counts: it ends the drag, not the selection.
        if (key == VK_KEY_ESCAPE) {
            dragging_->DragCancel();
            Repaint();
        }
        return;
    }
    const bool ctrl = (flags & IF_CTRL) != 0;
    const bool shift = (flags & IF_SHIFT) != 0;
    switch (key) {
        case VK_KEY_ESCAPE:
            ClearSelection();
            return;
        case VK_KEY_SPACE:
            droplets_ = !droplets_;
            if (IsCharacteristicCurve(currentTool_) && underConstruction_)
                underConstruction_->Params().SetBool(ParamId::drawAsDroplet, droplets_);
            return;
        case VK_KEY_DELETE:
            DeleteSelected();
            return;
        case VK_KEY_LEFT:
        case VK_KEY_UP:
        case VK_KEY_RIGHT:
        case VK_KEY_DOWN:
            break;
        default:
            return;
    }
    if (selection_.empty()) return;
    const bool less = key == VK_KEY_LEFT || key == VK_KEY_UP;
    // Each press is a step of its own.
    const CStepScope step(*this, shift ? "Rotate" : "Move", true);
    for (const SelectionPtr& tracker : selection_) {
        CDrawingObject& object = *tracker->GetObject();
        if (shift) {
            const float r = ctrl ? kTurnLarge : kTurnSmall;
            object.SetRotation(object.GetRotation() + (less ? r : -r));
        } else {
            // d pixels over the viewport's size in pixels, as domain units.
            const float d = ctrl ? kNudgeLarge : kNudgeSmall;
            const ViewportPx& viewport = GetViewport();
            const float dx = viewport.width > 0 ? d / static_cast<float>(viewport.width) : 0.0f;
            const float dy = viewport.height > 0 ? d / static_cast<float>(viewport.height) : 0.0f;
            switch (key) {
                case VK_KEY_LEFT:
                    object.Translate(-dx, 0.0f);
                    break;
                case VK_KEY_UP:
                    object.Translate(0.0f, dy);
                    break;
                case VK_KEY_RIGHT:
                    object.Translate(dx, 0.0f);
                    break;
                default:
                    object.Translate(0.0f, -dy);
                    break;
            }
            // A line's translation moves only its seed: its points follow from there at once.
            if (auto* line = dynamic_cast<CStreamLine*>(&object)) {
                line->SetRecompute(true);
                RecomputeLine(*line, line->GetOrigin());
            }
        }
        ShowRibbonContext(&object, false, true);
        // The box stays around its object rather than waiting for the next drag.
        tracker->FollowObject();
    }
    if (GetDocument() != nullptr) GetDocument()->SetModified();
}

void CKelvaneView::OnScroll(bool horizontal, int request, int thumbPosition) {
    if (frame_ == nullptr) return;
    const int p = frame_->GetScrollPosition(horizontal);
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr || document->GetField() == nullptr) return;
    InvalidateNoise();
    const DomainRect visible = GetVisibleRegion();
    const BarRange bar = horizontal ? HorizontalBar(GetDomainBox(), visible, GetScaleX())
                                    : VerticalBar(GetDomainBox(), visible, GetScaleY());
    const int n = bar.maximum;
    const int o = ScrollOffset(request, p, n, thumbPosition);
    if (o == 0) return;
    DomainRect moved = visible;
    const ViewportPx& viewport = GetViewport();
    if (horizontal) {
        if (viewport.width <= 0) return;
        const float dx =
            static_cast<float>(o) * (visible.xmax - visible.xmin) / static_cast<float>(viewport.width);
        moved.xmin += dx;
        moved.xmax += dx;
    } else {
        if (viewport.height <= 0) return;
        // A positive offset goes down the bar, towards lower y.
        const float dy =
            -static_cast<float>(o) * (visible.ymax - visible.ymin) / static_cast<float>(viewport.height);
        moved.ymin += dy;
        moved.ymax += dy;
    }
    SetVisibleRegion(moved);
    UpdateProjection(false);
    frame_->SetScrollBar(horizontal, true, 0, n, p + o);
}

void CKelvaneView::UpdateScrollBars() {
    if (frame_ == nullptr) return;
    if (GetZoomFactor() <= 1.0f || GetDocument() == nullptr || GetDocument()->GetField() == nullptr) {
        frame_->SetScrollBar(true, false, 0, 0, 0);
        frame_->SetScrollBar(false, false, 0, 0, 0);
        return;
    }
    const DomainRect& visible = GetVisibleRegion();
    const ScrollExtent extent = DomainInPixels(GetDomainBox(), GetScaleX(), GetScaleY(), GetShowAxes());
    // A bar whose extent fits the window is left as it was.
    if (extent.right - extent.left > static_cast<float>(GetClientWidth())) {
        const BarRange bar = HorizontalBar(GetDomainBox(), visible, GetScaleX());
        frame_->SetScrollBar(true, true, 0, bar.maximum, bar.position);
    }
    if (extent.top - extent.bottom > static_cast<float>(GetClientHeight())) {
        const BarRange bar = VerticalBar(GetDomainBox(), visible, GetScaleY());
        frame_->SetScrollBar(false, true, 0, bar.maximum, bar.position);
    }
}

// --- timer and drops ---

void CKelvaneView::OnTimer() {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    // Play stops moving at either end without leaving its mode. A tick there changes nothing: a
    // frame-change notice would move time lines on and recompute everything 25 times a second
    // while the frame stands still.
    const CAmiraVectorField2D* field = document->GetField();
    const unsigned frame = field != nullptr ? field->GetCurrentFrame() : 0;
    const bool atEnd = field == nullptr || (animation_ == 1 && frame + 1 >= field->GetFrameCount()) ||
                       (animation_ == 2 && frame == 0);
    // Only a tick that moves the frame repaints (the frame-change notice asks for it): input
    // events and commands repaint what they change, so an idle window draws nothing, where a
    // software renderer would keep several cores busy 25 times a second.
    if (animation_ == 1 && !atEnd) {
        InvalidateVorticityFields();
        document->StepFrame();
    } else if (animation_ == 2 && !atEnd) {
        PreviousFrame();
    }
}

bool CKelvaneView::AcceptsDrop(const std::vector<std::string>& paths) const {
    if (paths.empty()) return false;
    return LowerExtension(paths.front()) == "svg" || HasFlowFileExtension(paths.front());
}

bool CKelvaneView::OnDrop(const std::vector<std::string>& paths) {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr || !AcceptsDrop(paths)) return false;
    const std::string& path = paths.front();
    if (LowerExtension(path) != "svg") return document->OnOpenDocument(path);
    return OpenSvg(path);
}

bool CKelvaneView::OpenSvg(const std::string& path, std::string* error) {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return false;
    EndDragStep();
    ClearSelection();
    ObjectList previous;
    previous.swap(document->Objects());
    std::string reason;
    if (!ImportSvg(path, *document, GetSvgScale(GetClientWidth(), *document), &reason)) {
        document->Objects().swap(previous);
        if (error != nullptr) *error = reason.empty() ? kSvgUnableToOpen : reason;
        return false;
    }
    previous.clear();
    document->SetPathName(path);
    document->SetModified(false);
    OnSvgLoaded();
    return true;
}

// --- what the document tells its view ---

void CKelvaneView::OnNewIllustration() {
    // The document's history went with the illustration.
    dragStepOpen_ = false;
    stepDepth_ = 0;
    if (frame_ != nullptr) frame_->OnHistoryChanged();
    ClearSelection();
    ResetViewport();
    UpdateScrollBars();
    UpdateStatusBar();
    Repaint();
}

void CKelvaneView::OnFieldReset() { ResetForNewField(); }

void CKelvaneView::OnFrameChanged() {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    // The cached vorticity belongs to the frame it was built for.
    InvalidateVorticityFields();
    const CAmiraVectorField2D* field = document->GetField();
    if (frame_ != nullptr) frame_->ShowFrameIndex(field != nullptr ? field->GetCurrentFrame() : 0);
    if (!document->IsSvgLoading()) FrameChangePass();
    // The new frame's pages have just been read: a file cut short under them shows now.
    CheckFieldDamage();
    // The frame may change outside any input event (play, a series): the picture follows at once.
    Repaint();
}

void CKelvaneView::OnSvgLoaded() {
    objectsBound_ = GetDocument() != nullptr;
    // A new illustration: nothing before it can be undone.
    if (GetDocument() != nullptr) GetDocument()->History().Clear();
    dragStepOpen_ = false;
    stepDepth_ = 0;
    if (frame_ != nullptr) frame_->OnHistoryChanged();
    ClearSelection();
    Repaint();
}

void CKelvaneView::OnObjectsChanged(const ObjectList& objects) {
    // Trackers of objects that left the list (a new or a failed document) go with them.
    const std::size_t before = selection_.size();
    std::erase_if(selection_, [&](const SelectionPtr& tracker) {
        const bool gone = std::find(objects.begin(), objects.end(), tracker->GetObject()) == objects.end();
        if (gone && dragging_ == tracker.get()) dragging_ = nullptr;
        return gone;
    });
    if (frame_ == nullptr) return;
    if (selection_.empty() && before > 0) frame_->HideObjectTabs();
    frame_->OnObjectsChanged(&objects);
}

// --- what the trackers tell their owner ---

void CKelvaneView::OnTrackerChanged(const TrackerChange& change) {
    const float dx = change.displacement.x;
    const float dy = change.displacement.y;
    const bool moved = dx != 0.0f || dy != 0.0f;
    const RectF& now = change.current;
    const RectF& before = change.previous;
    const bool turned = change.rotating && change.angle != change.previousAngle;
    const bool reshaped = !change.rotating && (!SameRect(now, before) || moved);
    bool modified = false;
    // A copy: refilling a tab must not pull the list from under the loop.
    const std::vector<SelectionPtr> selection = selection_;
    for (const SelectionPtr& tracker : selection) {
        CDrawingObject& object = *tracker->GetObject();
        const int type = object.GetType();
        if (IsCharacteristicCurve(type)) {
            // Lines do not turn: a turning (Ctrl) drag moves them by the pointer as a plain drag does.
            tracker->SetAngle(0.0f);
            if (moved) {
                auto* line = dynamic_cast<CStreamLine*>(&object);
                if (line != nullptr) line->SetRecompute(true);
                object.Translate(dx, dy);
                if (line != nullptr) RecomputeLine(*line, line->GetOrigin());
                auto* timeLine = dynamic_cast<CTimeLine*>(&object);
                if (timeLine != nullptr && autoUpdateTrajectory_ &&
                    timeLine->Params().GetBool(ParamId::showTrajectory))
                    BuildTimeLineTrajectory(*timeLine);
                modified = true;
            }
            tracker->SetRect(object.GetBoundingBox());
            if (moved) ShowRibbonContext(&object, false, true);
            continue;
        }
        if (!turned && !reshaped) continue;
        if (turned) {
            object.SetRotation(object.GetRotation() + (change.angle - change.previousAngle));
            tracker->SetAngle(NormalizeRotation(object.GetRotation()));
        } else {
            const RectF box = object.GetBoundingBox();
            object.SetBoundingBox({box.left + (now.left - before.left), box.top + (now.top - before.top),
                                   box.right + (now.right - before.right),
                                   box.bottom + (now.bottom - before.bottom)});
            tracker->SetRect(object.GetBoundingBox());
        }
        // Only a shown trajectory is rebuilt: a vortex draws every child it has.
        auto* vortex = dynamic_cast<CVortexObj*>(&object);
        if (vortex != nullptr && type == OT_VORTEX && autoUpdateTrajectory_ &&
            vortex->Params().GetBool(ParamId::showTrajectory))
            BuildVortexTrajectory(*vortex);
        ShowRibbonContext(&object, false, true);
        modified = true;
    }
    if (modified && GetDocument() != nullptr) GetDocument()->SetModified();
    Repaint();
}

Vec2 CKelvaneView::AdjustMousePosition(float mx, float my) {
    // The pointer is a whole pixel.
    return WindowToDomain(std::trunc(mx), std::trunc(my));
}

void CKelvaneView::OnTrackerEnd(RectF&) {
    for (const SelectionPtr& tracker : selection_) {
        CDrawingObject& object = *tracker->GetObject();
        if (!IsCharacteristicCurve(object.GetType())) continue;
        if (auto* line = dynamic_cast<CPolyLine*>(&object)) line->BoundingBoxWithMinimumSize();
        ShowRibbonContext(&object, false, true);
        tracker->SetRect(object.GetBoundingBox());
    }
    Repaint();
}

// --- what the main frame asks ---

void CKelvaneView::UpdateSelected(const CDrawingObjectParams& params) { UpdateSelected(params, "Edit"); }

void CKelvaneView::UpdateSelected(const CDrawingObjectParams& params, const std::string& stepName) {
    if (!selection_.empty()) ApplyBagToSelection(params, stepName);
}

void CKelvaneView::SelectItem(int index, bool additive) {
    Select(index, additive);
    if (frame_ != nullptr) frame_->FocusView();
}

void CKelvaneView::ResetForNewField() {
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr || document->GetField() == nullptr) return;
    // Domain, whole view at zoom 1, noise size, no vorticity or noise yet, the image recomputed.
    OnNewField();
    damageReported_ = false;
    dragging_ = nullptr;
    selection_.clear();
    objectsBound_ = true;
    // A newly opened field cleared the history; a reloaded one kept it.
    if (frame_ != nullptr) frame_->OnHistoryChanged();
    SelectTool(currentTool_);
    UpdateScrollBars();
    UpdateStatusBar();
    if (frame_ != nullptr) {
        frame_->ShowViewDefaults(*this);
        frame_->ShowFrameIndex(document->GetField()->GetCurrentFrame());
    }
    if (!document->IsSvgLoading()) FrameChangePass();
    NotifyObjectsChanged();
    Repaint();
}

void CKelvaneView::Select(int index, bool additive) {
    if (!additive || index < 0) ClearSelection();
    if (index < 0) return;
    ObjectList* objects = Objects();
    if (objects == nullptr || static_cast<std::size_t>(index) >= objects->size()) return;
    const DrawingObjectPtr object = (*objects)[static_cast<std::size_t>(index)];
    const auto found = std::find_if(selection_.begin(), selection_.end(), [&](const SelectionPtr& tracker) {
        return tracker->GetObject() == object;
    });
    if (found != selection_.end()) {
        if (dragging_ == found->get()) dragging_ = nullptr;
        // The tracker's removal deselects the object.
        selection_.erase(found);
    } else {
        selection_.push_back(std::make_shared<CSelection>(this, object));
    }
    if (selection_.empty()) {
        ClearSelection();
        return;
    }
    NotifyObjectsChanged();
    ShowRibbonContext(object.get(), additive, false);
}

void CKelvaneView::ClearSelection() {
    dragging_ = nullptr;
    selection_.clear();
    NotifyObjectsChanged();
    if (frame_ != nullptr) frame_->HideObjectTabs();
}

void CKelvaneView::DeleteSelected() {
    const CStepScope step(*this, "Delete", false);
    ObjectList* objects = Objects();
    bool removed = false;
    if (objects != nullptr) {
        for (const SelectionPtr& tracker : selection_) {
            const auto found = std::find(objects->begin(), objects->end(), tracker->GetObject());
            if (found == objects->end()) continue;
            objects->erase(found);
            removed = true;
        }
    }
    if (removed && GetDocument() != nullptr) GetDocument()->SetModified();
    ClearSelection();
}

void CKelvaneView::FirstFrame() {
    InvalidateVorticityFields();
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    if (CAmiraVectorField2D* field = document->GetField(); field != nullptr) {
        document->SetFieldChanged(true);
        if (field->GetFrameCount() > 0) field->SetCurrentFrame(0);
    }
    OnFrameChanged();
}

void CKelvaneView::PreviousFrame() {
    InvalidateVorticityFields();
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    if (CAmiraVectorField2D* field = document->GetField(); field != nullptr) {
        document->SetFieldChanged(true);
        // Frame 0 wraps to the largest unsigned number, which is no frame: it stays at 0.
        const unsigned previous = field->GetCurrentFrame() - 1u;
        if (previous < field->GetFrameCount()) field->SetCurrentFrame(previous);
    }
    OnFrameChanged();
}

void CKelvaneView::NextFrame() {
    InvalidateVorticityFields();
    if (GetDocument() != nullptr) GetDocument()->StepFrame();
}

void CKelvaneView::LastFrame() {
    InvalidateVorticityFields();
    CKelvaneDoc* document = GetDocument();
    if (document == nullptr) return;
    if (CAmiraVectorField2D* field = document->GetField(); field != nullptr) {
        document->SetFieldChanged(true);
        if (field->GetFrameCount() > 0) field->SetCurrentFrame(field->GetFrameCount() - 1);
    }
    OnFrameChanged();
}

void CKelvaneView::GotoFrame(unsigned frame) {
    InvalidateVorticityFields();
    if (GetDocument() != nullptr) GetDocument()->SetFrame(frame);
}

void CKelvaneView::TogglePlay() { animation_ = animation_ == 1 ? 0 : 1; }

void CKelvaneView::ToggleReversePlay() { animation_ = animation_ == 2 ? 0 : 2; }

void CKelvaneView::ShowRibbonContext(const CDrawingObject* object, bool keepOtherTabs, bool byType) {
    if (frame_ == nullptr) return;
    if (object == nullptr) {
        frame_->HideObjectTabs();
        return;
    }
    const std::unique_ptr<CDrawingObjectParams> params = object->GetParams();
    if (byType) {
        frame_->RefreshObjectTab(*params);
    } else if (params->GetInt(ParamId::objectType) < 0) {
        frame_->HideObjectTabs();
    } else {
        frame_->ShowObjectTab(*params, keepOtherTabs);
    }
}

void CKelvaneView::UpdateStatusBar() {
    const CKelvaneDoc* document = GetDocument();
    if (frame_ == nullptr || document == nullptr || document->GetField() == nullptr) return;
    const CAmiraVectorField2D& field = *document->GetField();
    char first[160];
    char second[160];
    std::snprintf(first, sizeof first, "DimX: %d  DimY:%d  DimZ:%d  Streamline length: %d", field.Nx(),
                  field.Ny(), static_cast<int>(field.GetFrameCount()), streamlineLength_);
    std::snprintf(second, sizeof second, "X:%f  Y:%f", static_cast<double>(mouse_.x),
                  static_cast<double>(mouse_.y));
    frame_->SetStatusTexts(first, second);
}

void CKelvaneView::CheckFieldDamage() {
    const CKelvaneDoc* document = GetDocument();
    const CAmiraVectorField2D* field = document != nullptr ? document->GetField() : nullptr;
    if (damageReported_ || field == nullptr || !field->IsDamaged()) return;
    damageReported_ = true;
    if (frame_ != nullptr) frame_->OnFieldDamaged(document->GetFieldPath());
}

void CKelvaneView::SetIsoRange(float minimum, float maximum) {
    CKelvaneRenderView::SetIsoRange(minimum, maximum);
    if (frame_ != nullptr) frame_->SetIsoRange(GetIsoSliderMin(), GetIsoSliderMax());
}

// --- drawing and helpers ---

void CKelvaneView::DrawOverlay() {
    if (underConstruction_ && pointerInView_ && !IsPaintingCapture() && PointInDomain(mouse_)) {
        if (currentTool_ == TOOL_RAKE)
            DrawRakePreview();
        else
            underConstruction_->Draw();
    }
    for (const SelectionPtr& tracker : selection_) tracker->Draw();
}

int CKelvaneView::HitObject(Vec2 p) const {
    const ObjectList* objects = Objects();
    if (objects == nullptr) return -1;
    for (std::size_t i = objects->size(); i-- > 0;) {
        const RectF box = (*objects)[i]->GetBoundingBox();
        if (box.left <= p.x && p.x <= box.right && box.top < p.y && p.y <= box.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void CKelvaneView::NotifyObjectsChanged() {
    if (frame_ != nullptr) frame_->OnObjectsChanged(Objects());
}

ObjectList* CKelvaneView::Objects() const {
    CKelvaneDoc* document = GetDocument();
    return objectsBound_ && document != nullptr ? &document->Objects() : nullptr;
}

void CKelvaneView::Repaint() {
    if (frame_ != nullptr) frame_->Repaint();
}
