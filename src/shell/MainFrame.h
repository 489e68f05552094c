#pragma once
// The main window: the GL view between two scroll bars, a tool strip with the global commands, the
// File and Edit menus and a two-pane status bar. It owns the one document and the one view and is
// the view's IMainFrame.

#include <QMainWindow>
#include <QString>

#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "MainFrameInterface.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QScrollBar;
class QSpinBox;
class CViewWidget;

class CMainFrame : public QMainWindow, public IMainFrame {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CKelvaneDoc& Document() { return doc_; }
    CKelvaneView& View() { return view_; }
    CViewWidget* ViewWidget() const { return glView_; }
    QString StatusText(int pane) const;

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
    void SetIsoRange(int minimum, int maximum) override;
    void SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) override;
    int GetScrollPosition(bool horizontal) const override;
    void Repaint() override;
    void FocusView() override;
    void OnObjectsChanged(const ObjectList* objects) override;
    void ShowEditMenu(int x, int y) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolStrip();
    // The dialogs.
    void OnFileNew();
    void OnFileOpen();
    void OnFileOpenSvg();
    // False when cancelled or failed.
    bool OnFileSaveSvg();
    // Offers to save a modified illustration; false when the user cancels.
    bool MaybeSave();
    void OnScrollAction(bool horizontal, int action);
    void UpdateFrameControls();
    void UpdateTitle();

    CKelvaneDoc doc_;
    CKelvaneView view_;
    CViewWidget* glView_ = nullptr;
    QWidget* centre_ = nullptr;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QLabel* status_[2] = {nullptr, nullptr};
    QComboBox* displayModes_ = nullptr;
    QSpinBox* frameSpin_ = nullptr;
    QActionGroup* tools_ = nullptr;
    QAction* play_ = nullptr;
    QAction* reversePlay_ = nullptr;
    QMenu* editMenu_ = nullptr;
    bool firstUpdateDone_ = false;
};
