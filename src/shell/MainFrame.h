#pragma once
// The main window: a ribbon with the global commands above the GL view and its two scroll bars, the
// File and Edit menus and a two-pane status bar. It owns the one document and the one view and is
// the view's IMainFrame.

#include <QMainWindow>
#include <QColor>
#include <QString>
#include <QStringList>

#include <map>

#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "MainFrameInterface.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLineEdit;
class QSlider;
class QToolButton;
class CRibbon;
class QComboBox;
class QLabel;
class QMenu;
class QScrollBar;
class QSpinBox;
class CViewWidget;
class CColorButton;
class CObjectBrowser;
class CObjectTabs;

class CMainFrame : public QMainWindow, public IMainFrame {
    Q_OBJECT
public:
    // How long a status message stays.
    static constexpr int kStatusMessageMs = 15000;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CKelvaneDoc& Document() { return doc_; }
    CKelvaneView& View() { return view_; }
    CViewWidget* ViewWidget() const { return glView_; }
    QString StatusText(int pane) const;
    CRibbon* Ribbon() const { return ribbon_; }
    CObjectBrowser* Browser() const { return browser_; }
    CObjectTabs* ObjectTabs() const { return objectTabs_; }
    // The recent-documents list, newest first.
    QStringList RecentDocuments() const;
    // A command's action by its id (null when there is none).
    QAction* Command(int id) const;

    // The view's first update, once: the lists, and the start-up example unless a file was opened.
    void FirstUpdate();

    // The commands without their dialogs (also what the dialogs end in). False with the reason.
    bool OpenField(const QString& path, QString* error);
    bool OpenSvg(const QString& path, QString* error);
    bool SaveAsSvg(const QString& path, QString* error);
    void NewIllustration();

    // --- IMainFrame ---
    void ShowObjectTab(const CDrawingObjectParams& params, bool keepOtherTabs) override;
    void RefreshObjectTab(const CDrawingObjectParams& params) override;
    void HideObjectTabs() override;
    void ShowViewDefaults(const CKelvaneView& view) override;
    void FillViewLists(const std::vector<std::string>& displayModes, int displayMode,
                       const std::vector<std::string>& detectors, int detector) override;
    void ShowFrameIndex(unsigned frame) override;
    void SetStatusTexts(const std::string& first, const std::string& second) override;
    // In the status bar's message area for kStatusMessageMs (statusBar()->currentMessage()).
    void ShowStatusMessage(const std::string& text) override;
    // Asks, once the event loop runs again, whether to read the damaged field's file again.
    void OnFieldDamaged(const std::string& fieldPath) override;
    void SetIsoRange(int minimum, int maximum) override;
    void SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) override;
    int GetScrollPosition(bool horizontal) const override;
    void Repaint() override;
    void FocusView() override;
    void OnObjectsChanged(const ObjectList* objects) override;
    void ShowEditMenu(int x, int y) override;
    // Undo and Redo follow the history: enabled while there is a step, named after it.
    void OnHistoryChanged() override;

protected:
    // Keeps the undo and redo keys from the window while a line edit has the focus.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildRibbon();
    void BuildHomeTab(int tab);
    void BuildAdvancedTab(int tab);
    void OnChooseColor(const QColor& chosen);
    // Undo or Redo of the view's history, then the window shows the result.
    void OnUndoRedo(bool redo);
    // The Advanced tab's fill and the Home tab's Mark all vortices, with a wait cursor while they work.
    void OnFillWithStreamLines();
    void OnMarkAllVortices();
    void UpdateUndoCommands();
    QAction* AddCommand(int id, const char* name, const QString& text, const QString& tip);
    // The save command: SVG, or the AmiraMesh export for a name ending in ".am". False when
    // cancelled or failed.
    bool OnFileSave();
    bool ExportAmiraMeshTo(const QString& path);
    void OnFileSaveScreenshot();
    void OnFileSaveSeries();
    void OnFileSaveVideo();
    void OnFileExportFigure();
    void OnManual();
    void OnAbout();
    void AddRecentDocument(const QString& path);
    void UpdateRecentMenu();
    // A recent or dropped file: the save prompt, then the field or SVG (by its name), a message on failure.
    void OpenAfterPrompt(const QString& path);
    // The dialogs.
    void OnFileNew();
    void OnFileOpen();
    void OnFileOpenSvg();
    QString AskOpenPath(const QString& title, const QString& filter);
    // Offers to save a modified illustration; false when the user cancels.
    bool MaybeSave();
    void OnScrollAction(bool horizontal, int action);
    void UpdateFrameControls();
    // In the FTLE mode, says in the status bar when the duration runs past the frames that remain.
    void NoteFtleDuration();
    void UpdateTitle();
    // The question about a field's file that changed on disk; Reload reads it again, keeping the
    // illustration, and a file that no longer reads is reported.
    void AskReloadField(const QString& path);

    CKelvaneDoc doc_;
    CKelvaneView view_;
    CViewWidget* glView_ = nullptr;
    QWidget* centre_ = nullptr;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QLabel* status_[2] = {nullptr, nullptr};
    QComboBox* displayModes_ = nullptr;
    QLineEdit* frameEdit_ = nullptr;
    QActionGroup* tools_ = nullptr;
    QAction* play_ = nullptr;
    CRibbon* ribbon_ = nullptr;
    CObjectBrowser* browser_ = nullptr;
    CObjectTabs* objectTabs_ = nullptr;
    QComboBox* detectors_ = nullptr;
    QSlider* isoSlider_ = nullptr;
    QSlider* colorAngle_ = nullptr;
    QLineEdit* integrationSteps_ = nullptr;
    QLineEdit* stepLength_ = nullptr;
    QLineEdit* vortexThreshold_ = nullptr;
    QLineEdit* arrowSize_ = nullptr;
    QLineEdit* licWidth_ = nullptr;
    QLineEdit* licHeight_ = nullptr;
    QLineEdit* licKernel_ = nullptr;
    QLineEdit* licSeed_ = nullptr;
    QLineEdit* ftleDuration_ = nullptr;
    QCheckBox* ftleBackward_ = nullptr;
    QCheckBox* streakParticles_ = nullptr;
    QCheckBox* autoTrajectory_ = nullptr;
    QLineEdit* rakeCount_ = nullptr;
    QComboBox* rakeKind_ = nullptr;
    QLineEdit* fillSeparation_ = nullptr;
    CColorButton* colorButton_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    std::map<int, QAction*> commands_;
    QMenu* recentMenu_ = nullptr;
    QAction* reversePlay_ = nullptr;
    QMenu* editMenu_ = nullptr;
    bool firstUpdateDone_ = false;
    bool browserSized_ = false;
};
