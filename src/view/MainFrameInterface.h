#pragma once
// What the interactive view asks of the main window. The desktop frame implements it with its
// ribbon, status bar and scroll bars; tests use a recording fake. All calls are synchronous.

#include <string>
#include <vector>

#include "DrawingObjectParams.h"
#include "KelvaneDoc.h"

class CKelvaneView;

class IMainFrame {
public:
    virtual ~IMainFrame() = default;
    // Shows (and activates) the contextual tab of the bag's objectType, filled from the bag; the
    // other contextual tabs stay when keepOtherTabs is set.
    virtual void ShowObjectTab(const CDrawingObjectParams& params, bool keepOtherTabs) = 0;
    // Refills the tab of the bag's objectType without changing which tabs are shown.
    virtual void RefreshObjectTab(const CDrawingObjectParams& params) = 0;
    virtual void HideObjectTabs() = 0;
    // Writes the view's settings (colour, arrow size, integration steps, step length, threshold,
    // toggles) into the ribbon.
    virtual void ShowViewDefaults(const CKelvaneView& view) = 0;
    // The display-mode and vortex-detector combo boxes and the speed-line lists.
    virtual void FillViewLists(const std::vector<std::string>& displayModes, int displayMode,
                               const std::vector<std::string>& detectors, int detector) = 0;
    virtual void ShowFrameIndex(unsigned frame) = 0;
    virtual void SetStatusTexts(const std::string& first, const std::string& second) = 0;
    // A sentence for the user about something that went wrong without stopping the work (a
    // recomputation that failed), shown in the status bar for a while.
    virtual void ShowStatusMessage(const std::string& text) = 0;
    // The open field's file was truncated or rewritten on disk while it was shown (the lost part
    // reads as zeros): offer to read it again. Called once per damage, possibly from within a paint,
    // so the frame must not run a modal dialog inside the call.
    virtual void OnFieldDamaged(const std::string& fieldPath) = 0;
    // The iso-value slider's range (already times ten).
    virtual void SetIsoRange(int minimum, int maximum) = 0;
    // A scroll bar: horizontal or vertical, shown or hidden, its range and position.
    virtual void SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) = 0;
    virtual int GetScrollPosition(bool horizontal) const = 0;
    // Repaint the view at once.
    virtual void Repaint() = 0;
    // Give the view the keyboard focus.
    virtual void FocusView() = 0;
    // The object list or the selection changed: the object browser rebuilds its rows. Null empties it.
    virtual void OnObjectsChanged(const ObjectList* objects) = 0;
    // The popup menu "Edit" at a client position (cut, copy, paste, select all).
    virtual void ShowEditMenu(int x, int y) = 0;
    // A step was recorded, undone or redone, or the history was cleared: the Undo and Redo entries
    // take their enabled state and texts from the view again (CanUndo, UndoText, ...).
    virtual void OnHistoryChanged() {}
};
