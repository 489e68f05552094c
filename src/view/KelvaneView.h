#pragma once
// The interactive view: the render view plus everything the user does with it. It turns mouse,
// wheel, key, scroll, timer, drop and context-menu events (toolkit-free: client pixels with y
// downwards, key and button flags) into changes of the view, the selection and the document; keeps
// the drawing tools with their object under construction, the selection trackers, its own
// clipboard and the frame animation; and reaches the main window only through IMainFrame. The
// document talks to it through IDocumentView, the trackers through ITrackerOwner.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KelvaneDoc.h"
#include "MainFrameInterface.h"
#include "RenderView.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "TrackerRect.h"
#include "VortexObj.h"

struct VortexCore;

// Key and button flags of an event.
enum EInputFlags : int {
    IF_NONE = 0,
    IF_SHIFT = 1,
    IF_CTRL = 2,
    IF_ALT = 4,
    IF_LBUTTON = 8,
    IF_RBUTTON = 16,
    IF_MBUTTON = 32,
};

// Keys the view handles.
enum EViewKey : int {
    VK_KEY_OTHER = 0,
    VK_KEY_ESCAPE,
    VK_KEY_SPACE,
    VK_KEY_LEFT,
    VK_KEY_UP,
    VK_KEY_RIGHT,
    VK_KEY_DOWN,
    VK_KEY_DELETE,
};

// Scroll-bar requests.
enum EScrollRequest : int {
    SR_LINE_LESS = 0,   // line left / line up
    SR_LINE_MORE,       // line right / line down
    SR_PAGE_LESS,       // page left / page up
    SR_PAGE_MORE,       // page right / page down
    SR_THUMB_TRACK,     // dragging the thumb to a position
    SR_OTHER,
};

// The drawing tools: object-type codes, 0 for selection.
enum EViewTool : int {
    TOOL_SELECT = 0,
    TOOL_VORTEX = 2,
    TOOL_STREAM_LINE = 5,
    TOOL_STREAK_LINE = 9,
    TOOL_PATH_LINE = 17,
    TOOL_TIME_LINE = 33,
    TOOL_RECTANGLE = 64,
    TOOL_TRIANGLE = 128,
    TOOL_ELLIPSE = 256,
    // No object's type: the rake seeds a row of lines of the kind chosen for it (SetRakeKind).
    TOOL_RAKE = 65536,
};

// The gallery "Flow Tools": item index to tool code, and item texts.
const std::vector<std::pair<int, std::string>>& FlowToolItems();
// The kinds of line a rake seeds: tool code and name, in the order the ribbon lists them.
const std::vector<std::pair<int, std::string>>& RakeKindItems();
// The seeds of a rake of `count` lines (at least 1) along the segment from `from` to `to`: both ends
// and evenly between for two or more, the middle for one.
std::vector<Vec2> RakeSeedPoints(Vec2 from, Vec2 to, int count);

class CKelvaneView;
// The one vortex detector, "Vorticity magnitude": the point lies in a vortex when the view's
// vorticity fields can be built and the magnitude there is at least threshold x its maximum.
bool VorticityMagnitudeDetector(CKelvaneView& view, const CAmiraVectorField2D& field, Vec2 p);

class CKelvaneView : public CKelvaneRenderView, public IDocumentView, public ITrackerOwner {
public:
    // A detector says whether a domain point lies in a vortex.
    using VortexDetector = std::function<bool(CKelvaneView& view, const CAmiraVectorField2D& field, Vec2 p)>;

    CKelvaneView();
    ~CKelvaneView() override;

    void SetMainFrame(IMainFrame* frame) { frame_ = frame; }
    IMainFrame* GetMainFrame() const { return frame_; }
    // Binds the document (both ways).
    void AttachDocument(CKelvaneDoc* document);

    // --- window events (client pixels, y downwards) ---
    // After the context is current: the render view's creation.
    bool OnCreate();
    void OnDestroy();
    // The first update: fills the ribbon lists and opens the example field with one example
    // illustration chosen at random (SetExampleChoice fixes the choice for tests).
    void OnFirstUpdate();
    void OnMouseMove(int x, int y, int flags);
    // The pointer left the view: the tool's preview and the handle highlight go until it is back.
    void OnMouseLeave();
    void OnLButtonDown(int x, int y, int flags);
    void OnLButtonUp(int x, int y, int flags);
    // The right button: cancels a tracker drag; on release opens the context menu.
    void OnRButtonDown(int x, int y, int flags);
    void OnRButtonUp(int x, int y, int flags);
    void OnContextMenu(int x, int y);
    // Positive delta: away from the user.
    void OnMouseWheel(int delta, int flags);
    void OnKeyDown(int key, int flags);
    void OnScroll(bool horizontal, int request, int thumbPosition);
    // Every 40 ms: one frame step while playing. A tick that moves no frame asks for no repaint.
    void OnTimer();
    // Dragging files over the view: true when the first one would be taken (".svg" or ".am").
    bool AcceptsDrop(const std::vector<std::string>& paths) const;
    // Dropping them: only the first counts; true when it was opened or imported.
    bool OnDrop(const std::vector<std::string>& paths);
    // Replaces the illustration with an SVG file's, all or nothing: a refused file leaves it as it
    // was and gives the reason.
    bool OpenSvg(const std::string& path, std::string* error = nullptr);

    // --- what the document tells its view ---
    void OnNewIllustration() override;
    void OnFieldReset() override;
    void OnFrameChanged() override;
    void OnSvgLoaded() override;
    void OnObjectsChanged(const ObjectList& objects) override;

    // --- what the trackers tell their owner ---
    void OnTrackerChanged(const TrackerChange& change) override;
    Vec2 AdjustMousePosition(float mx, float my) override;
    void OnTrackerEnd(RectF& box) override;

    // --- what the main frame asks ---
    // A bag from the ribbon for the selected objects, as one step named "Edit".
    void UpdateSelected(const CDrawingObjectParams& params);
    // The same, as one step with the name the user knows the control by ("Stream line: Integration
    // steps", "Color").
    void UpdateSelected(const CDrawingObjectParams& params, const std::string& stepName);
    // A click in the object browser: row index (-1 none), Ctrl held.
    void SelectItem(int index, bool additive);
    void ResetForNewField();
    void Select(int index, bool additive);
    void ClearSelection();
    void DeleteSelected();
    void FirstFrame();
    void PreviousFrame();
    void NextFrame();
    void LastFrame();
    void GotoFrame(unsigned frame);
    void TogglePlay();
    void ToggleReversePlay();
    int GetAnimation() const { return animation_; }
    // The contextual tab for an object: by type refreshes it, by kind shows it (keeping the other
    // tabs when asked); without an object all tabs are hidden.
    void ShowRibbonContext(const CDrawingObject* object, bool keepOtherTabs, bool byType);
    void UpdateStatusBar();

    // --- clipboard and stacking order ---
    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    enum EOrderStep { ORDER_TO_FRONT, ORDER_FORWARD, ORDER_BACKWARD, ORDER_TO_BACKGROUND };
    void OrderStep(EOrderStep step);
    const ObjectList& GetClipboard() const { return clipboard_; }

    // --- undo and redo ---
    // Takes back the last step (or puts back the last one taken back), on the objects it touched as
    // they are now, and selects them; never changes the frame. A step whose objects are all gone
    // (lost vortices) is skipped. False when there was nothing to do (or a drag is in progress).
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // "Undo Delete", "Redo Stream line: Integration steps"; plain "Undo" / "Redo" without a step.
    std::string UndoText() const;
    std::string RedoText() const;

    // --- tools ---
    void SelectTool(int code);
    int GetCurrentTool() const { return currentTool_; }
    const DrawingObjectPtr& GetObjectUnderConstruction() const { return underConstruction_; }
    // Recomputes a marked line object from the point and finishes it as a poly line. A recomputation
    // that fails (out of memory) leaves the line as it was and says so in the status bar.
    void RecomputeLine(CDrawingObject& object, Vec2 point);
    // After every frame change and after a field was opened (unless SVG is being imported). All or
    // nothing: when any object's recomputation fails, every object is put back as it was, the
    // field's frame too, and the status bar says why.
    void FrameChangePass();
    // The threads the frame-change pass works on, 0 (the default) for one per core; every count
    // gives the same objects.
    void SetFrameChangeThreads(unsigned threads) { frameChangeThreads_ = threads; }
    unsigned GetFrameChangeThreads() const { return frameChangeThreads_; }
    // Tells the main frame once when the open field's file was damaged on disk while shown (its lost
    // pages read as zeros); a newly opened or reloaded field is watched afresh. Cheap: called after
    // every paint and frame change.
    void CheckFieldDamage();
    void SnapToVortexCore();
    void GrowStreakLines(int steps);
    // Tracks a vortex into the current frame; false when its core was lost.
    bool TrackVortex(CVortexObj& vortex);
    // The trajectory of a vortex (its core searched back through earlier frames) and of a time line.
    void BuildVortexTrajectory(CVortexObj& vortex);
    void BuildTimeLineTrajectory(CTimeLine& line);
    // Places a vortex fitted to the field at a domain point (the vortex tool's click).
    void PlaceVortex(Vec2 q);
    // Places a line of the current line tool (stream, streak or path line) seeded at a domain point:
    // what a move of the pointer there and a click do.
    void PlaceLine(Vec2 q);
    // The rake's release: rake-count lines of the rake's kind seeded along the segment (RakeSeedPoints),
    // each made as its line tool makes one there, as one step ("Rake of 10 Stream lines"), all of them
    // selected afterwards. All or nothing: when a line cannot be computed, none is placed.
    void PlaceRake(Vec2 from, Vec2 to);
    // Fills the visible region at the current frame with evenly spaced stream lines the fill
    // separation (pixels, converted with the view's scale) apart, as one step "Fill with stream
    // lines", the lines selected afterwards. Each is a stream line from its upstream end with the
    // fill's step count and step length, pinned to the current frame, clipped to the visible region.
    // Returns the number of lines; without any (no flow, a separation too small for the region) the
    // status bar says why.
    int FillWithStreamLines();
    // Places a vortex, fitted and styled as the vortex tool does, on every vortex core of the current
    // frame in the visible region that the detector takes at the vortex threshold (FindVortexCores),
    // but not on a core that already carries a vortex: one that lies inside an existing vortex's
    // ellipse or within two grid cells of its centre. One step "Mark all vortices", the new vortices
    // selected afterwards. Returns how many were placed.
    int MarkAllVortices();

    // --- settings shown on the ribbon ---
    void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetArrowSize(float pixels);
    float GetArrowSize() const { return arrowSize_; }
    // Held to at most kMaxLineSteps.
    void SetStreamlineLength(int steps);
    int GetStreamlineLength() const { return streamlineLength_; }
    void SetStepLength(float h);
    float GetStepLength() const { return stepLength_; }
    // The text up to the first '%' read as a percentage.
    void SetVortexThreshold(const std::string& text);
    float GetVortexThreshold() const { return vortexThreshold_; }
    void ToggleStreakAsParticles();
    bool GetStreakAsParticles() const { return streakAsParticles_; }
    bool GetDroplets() const { return droplets_; }
    void ToggleAutoUpdateTrajectory();
    bool GetAutoUpdateTrajectory() const { return autoUpdateTrajectory_; }
    void SelectVortexDetector(int index);
    int GetVortexDetectorIndex() const { return detectorIndex_; }
    // The rake: lines per drag, held to 1 ... kMaxRakeLines, and their kind (a code of RakeKindItems;
    // any other is refused).
    void SetRakeCount(int count);
    int GetRakeCount() const { return rakeCount_; }
    void SetRakeKind(int tool);
    int GetRakeKind() const { return rakeKind_; }
    // The fill's separation in pixels, held to kMinFillSeparationPixels ... kMaxFillSeparationPixels
    // (a value that is no number leaves it as it was).
    void SetFillSeparation(float pixels);
    float GetFillSeparation() const { return fillSeparation_; }
    const std::vector<std::pair<std::string, VortexDetector>>& GetVortexDetectors() const { return detectors_; }

    // --- state ---
    const std::vector<SelectionPtr>& GetSelection() const { return selection_; }
    Vec2 GetMousePosition() const { return mouse_; }
    Vec2 GetPressPosition() const { return press_; }
    // Fixes the example illustration chosen at the first update (0 ... 3; -1: at random).
    void SetExampleChoice(int index) { exampleChoice_ = index; }
    // A file named on the command line wins over the start-up examples.
    void SkipStartupExample() { startupExamplePending_ = false; }
    // The only folder the example files are looked up in (default: the run-time folders).
    void SetExampleFolder(const std::string& folder) { exampleFolder_ = folder; }

    // Passes the iso range on to the frame's slider.
    void SetIsoRange(float minimum, float maximum) override;

protected:
    // The object under construction (while the pointer is in the view, over the domain, and the
    // picture is not being captured) and the trackers.
    void DrawOverlay() override;

private:
    // An undo step around a change the user makes: opened with the step's name and, when the change
    // may alter the selected objects in place, those; closed when the scope ends. Scopes inside an
    // open step join it, so a command built of others (Cut) is one step.
    class CStepScope {
    public:
        CStepScope(CKelvaneView& view, const std::string& name, bool touchesSelection);
        ~CStepScope();
        CStepScope(const CStepScope&) = delete;
        CStepScope& operator=(const CStepScope&) = delete;

    private:
        CKelvaneView& view_;
    };
    void BeginStep(const std::string& name, bool touchesSelection);
    void EndStep();
    // A tracker drag is one step from the press to the release.
    void BeginDragStep(int handle, int flags);
    void EndDragStep();
    bool StepHistory(bool undo);

    // Tool steps.
    void ToolMoveStep(bool leftButton);
    void ToolPressStep(int hit, bool ctrl);
    void ToolReleaseStep(Vec2 release);
    void ToolWheelStep(bool forwards);
    // The preview a tool shows (null for selection and for codes that are no tool), with the
    // current settings, as the tool is selected.
    DrawingObjectPtr MakeToolPreview(int code) const;
    // A line tool's preview moved to q: what the tool shows under the pointer there (one head).
    void MarkLinePreview(CDrawingObject& preview, Vec2 q) const;
    // The line a line tool places from its preview: a copy with the usual heads.
    DrawingObjectPtr PlacedLineFrom(const CDrawingObject& preview, int tool) const;
    // The rake's preview: the segment from the press to the pointer with its seeds.
    void DrawRakePreview() const;
    // A vortex symbol at q as the vortex tool makes one: fitted to `core` when it is given, a circle of
    // 15 pixels about q otherwise; styled by the kind of critical point and the vorticity there.
    std::shared_ptr<CVortexObj> MakeVortex(Vec2 q, const VortexCore* core);
    // Replaces the selection by the objects (each shown in its tab once per type).
    void SelectPlaced(const std::vector<DrawingObjectPtr>& placed);
    // The topmost object whose bounding box holds the point, or -1.
    int HitObject(Vec2 p) const;
    // Applies a bag to every selected object (VIEW_UPDATE_SELECTED), as the step `stepName`.
    void ApplyBagToSelection(const CDrawingObjectParams& params, const std::string& stepName);
    void NotifyObjectsChanged();
    ObjectList* Objects() const;
    void UpdateScrollBars();
    // Asks the main frame for a repaint; the toolkit folds several into one.
    void Repaint();
    // RecomputeLine without its guard, for the passes that put back all their objects themselves.
    void ComputeLine(CDrawingObject& object, Vec2 point);
    // The frame-change pass's work on the objects; may throw.
    void RunFrameChangeJobs(const ObjectList& held, std::vector<char>& lost);
    // "WHAT failed: REASON." in the status bar, for the exception being handled.
    void ReportFailure(const char* what);

    IMainFrame* frame_ = nullptr;
    std::vector<std::pair<std::string, VortexDetector>> detectors_;
    VortexDetector detector_;
    Vec2 mouse_{-1.0f, -1.0f};
    Vec2 press_{-1.0f, -1.0f};
    // Between a mouse move and the pointer's leaving the view.
    bool pointerInView_ = false;
    DrawingObjectPtr underConstruction_;
    int currentTool_ = TOOL_VORTEX;
    int streamlineLength_ = 200;
    float stepLength_ = 0.1f;
    float arrowSize_ = 12.0f;
    float vortexThreshold_ = 0.3f;
    bool droplets_ = false;
    bool streakAsParticles_ = false;
    int detectorIndex_ = 0;
    int rakeCount_ = 10;
    int rakeKind_ = TOOL_STREAM_LINE;
    // A rake's press reached the tool: its release places the lines.
    bool rakePressed_ = false;
    float fillSeparation_ = 20.0f;
    std::vector<SelectionPtr> selection_;
    // The tracker that took the current left press (its drag may have been cancelled).
    CSelection* dragging_ = nullptr;
    bool autoUpdateTrajectory_ = false;
    int contextX_ = 0;
    int contextY_ = 0;
    bool contextValid_ = false;
    ObjectList clipboard_;
    bool startupExamplePending_ = true;
    int animation_ = 0;
    unsigned frameChangeThreads_ = 0;
    bool objectsBound_ = false;
    int exampleChoice_ = -1;
    std::string exampleFolder_;
    // The main frame was told that the open field's file was damaged; cleared by a new field.
    bool damageReported_ = false;
    // Undo steps opened and not yet closed, and whether a tracker drag's step is among them.
    int stepDepth_ = 0;
    bool dragStepOpen_ = false;
};
