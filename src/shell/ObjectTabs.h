#pragma once
// The nine contextual ribbon tabs that edit the selected drawing objects: one per type that has a
// drawing tool (Vortex, Stream line, Streak line, Path line, Time line, Rectangle, Ellipse,
// Triangle) and a Speed line tab for the trajectory of a vortex or time line.
//
// Every control edits one parameter. Committing it packs the value, together with the tab's object
// type, into a fresh bag and hands that to `sendToView` with the edit's name as the user sees it,
// "TAB TITLE: CONTROL LABEL" ("Stream line: Integration steps"), which names the step in the undo
// history; the view applies the bag to each selected object, and objects of another type ignore it
// or pass it to their sub-objects. Each tab has a fill routine that writes a selected object's bag
// into its controls. Each control widget is named after its resource name and carries its command
// id in the property "commandId" (the ordering buttons share their names and ids across tabs).
//
// Numbers are read from edit text like the C library's conversions (strtol, wcstof): reading stops
// at the first character that does not fit, so empty or non-numeric text is 0. The counts that
// cost time and memory (integration steps, seed samples, trajectory length, arrows) are held to
// the bounds of ValueLimits.h, and the edit then shows the value sent; nothing else is range-checked
// here: the spin buttons of the thickness edits step by 1 within their range but typed text is sent
// as it stands.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DrawingObjectParams.h"
#include "KelvaneView.h"

class CColorButton;
class CRibbon;
class QWidget;

class CObjectTabs : public QObject {
    Q_OBJECT
public:
    // Adds the nine tabs (hidden) to the ribbon and fills the Vortex tab's three lists. The controls
    // belong to the ribbon's panels; `parentForWidgets` owns this object.
    CObjectTabs(CRibbon* ribbon, QWidget* parentForWidgets);
    ~CObjectTabs() override;

    // Where the commands go; an unset sink means there is no view, and nothing happens.
    std::function<void(const CDrawingObjectParams& bag, const std::string& stepName)> sendToView;
    std::function<void()> snapToVortexCore;
    // The ordering buttons; the owner refreshes the object browser afterwards.
    std::function<void(CKelvaneView::EOrderStep)> orderSelection;

    // Shows the tab of the bag's objectType and fills it. The other contextual tabs are hidden
    // first unless `keepOtherTabs`; when the type's fill routine is already the current one the tab
    // is only refilled (neither re-shown nor re-activated). A type without a tab leaves none current.
    void ShowObjectTab(const CDrawingObjectParams& bag, bool keepOtherTabs);
    // Refills the tab of the bag's objectType; shows and hides nothing.
    void RefreshObjectTab(const CDrawingObjectParams& bag);
    void HideObjectTabs();
    // Puts the transparency and thickness modes into the Speed line tab's two lists.
    void FillSpeedLineLists();

    // --- for the owner and for tests ---
    // The ribbon tab of an object type (OT_SPEED_LINE for the Speed line tab); -1 for none.
    int TabIndex(int typeCode) const;
    // The type whose fill routine ShowObjectTab chose last; OT_UNKNOWN when none.
    int CurrentFillType() const { return currentFill_; }
    // The shown value of a check box, by command id (false for ids that are none).
    bool CheckFlag(int commandId) const;
    // The command ids of the 20 check boxes, tab by tab.
    std::vector<int> CheckBoxIds() const;
    // The 19 colour buttons: 32798, 32821, 32824, 32810, 32836, 315, 32894, 337, 321, 322, 325,
    // 324, 323, 327, 328, 32943, 32794, 32932, 32958.
    const std::vector<CColorButton*>& ColorButtons() const { return colorButtons_; }
    // A control of a type's tab by command id; null when the tab lacks it.
    QWidget* Control(int typeCode, int commandId) const;

private:
    struct STab;
    struct SControl;
    void BuildTab(STab& tab);
    void Commit(const STab& tab, const SControl& control);
    // "Stream line: Integration steps": the tab's title and the control's label, as shown.
    QString StepName(const STab& tab, const SControl& control) const;
    void Fill(const STab& tab, const CDrawingObjectParams& bag);
    void FillSpeedLine(const CDrawingObjectParams& bag);
    STab* FindTab(int typeCode) const;

    CRibbon* ribbon_ = nullptr;
    std::vector<std::unique_ptr<STab>> tabs_;
    std::map<int, bool> checkFlags_;
    std::vector<CColorButton*> colorButtons_;
    int currentFill_ = OT_UNKNOWN;
};
