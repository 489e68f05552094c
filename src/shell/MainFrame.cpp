#include "MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

#include "SvgImport.h"
#include "SvgWriter.h"
#include "ViewWidget.h"

namespace {

const char* const kAppTitle = "Kelvane";

int ScrollRequest(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return SR_LINE_LESS;
        case QAbstractSlider::SliderSingleStepAdd: return SR_LINE_MORE;
        case QAbstractSlider::SliderPageStepSub: return SR_PAGE_LESS;
        case QAbstractSlider::SliderPageStepAdd: return SR_PAGE_MORE;
        case QAbstractSlider::SliderMove: return SR_THUMB_TRACK;
        default: return SR_OTHER;
    }
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    view_.AttachDocument(&doc_);

    centre_ = new QWidget(this);
    auto* grid = new QGridLayout(centre_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    glView_ = new CViewWidget(view_, centre_);
    hBar_ = new QScrollBar(Qt::Horizontal, centre_);
    vBar_ = new QScrollBar(Qt::Vertical, centre_);
    hBar_->hide();
    vBar_->hide();
    grid->addWidget(glView_, 0, 0);
    grid->addWidget(vBar_, 0, 1);
    grid->addWidget(hBar_, 1, 0);
    setCentralWidget(centre_);
    // The view moves its region itself and sets the bar back; the bar only reports the request.
    connect(hBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(true, action); });
    connect(vBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(false, action); });

    status_[0] = new QLabel(tr("Ready"), this);
    status_[1] = new QLabel(this);
    statusBar()->addWidget(status_[0], 1);
    statusBar()->addPermanentWidget(status_[1]);

    BuildMenus();
    BuildToolStrip();
    UpdateTitle();
    resize(1100, 800);
    // Only now: the view may call back at once.
    view_.SetMainFrame(this);
}

CMainFrame::~CMainFrame() {
    // The GL widget frees the view's GL objects on its way out, so it must go while the view lives.
    delete centre_;
    glView_ = nullptr;
    view_.SetMainFrame(nullptr);
    doc_.SetView(nullptr);
}

void CMainFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, &CMainFrame::OnFileNew);
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &CMainFrame::OnFileOpen);
    file->addAction(tr("Open S&VG..."), this, &CMainFrame::OnFileOpenSvg);
    file->addAction(tr("Save as S&VG..."), QKeySequence::SaveAs, this, [this] { OnFileSaveSvg(); });
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    // The same menu is the view's context menu.
    editMenu_ = menuBar()->addMenu(tr("&Edit"));
    editMenu_->addAction(tr("Cu&t"), QKeySequence::Cut, this, [this] { view_.Cut(); Repaint(); });
    editMenu_->addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { view_.Copy(); });
    editMenu_->addAction(tr("&Paste"), QKeySequence::Paste, this, [this] { view_.Paste(); Repaint(); });
    editMenu_->addAction(tr("Select &All"), QKeySequence::SelectAll, this, [this] { view_.SelectAll(); Repaint(); });
}

void CMainFrame::BuildToolStrip() {
    QToolBar* toolsBar = addToolBar(tr("Flow Tools"));
    toolsBar->setObjectName("flowTools");
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    const std::pair<int, const char*> toolList[] = {
        {TOOL_SELECT, "Select"},           {TOOL_VORTEX, "Add vortex"},
        {TOOL_STREAM_LINE, "Add stream line"}, {TOOL_STREAK_LINE, "Add streak line"},
        {TOOL_PATH_LINE, "Add path line"}, {TOOL_TIME_LINE, "Add time line"},
        {TOOL_RECTANGLE, "Add rectangle"}, {TOOL_TRIANGLE, "Add triangle"},
        {TOOL_ELLIPSE, "Add ellipse"},
    };
    for (const auto& [code, name] : toolList) {
        QAction* action = toolsBar->addAction(tr(name));
        action->setCheckable(true);
        action->setData(code);
        action->setChecked(code == view_.GetCurrentTool());
        tools_->addAction(action);
        connect(action, &QAction::triggered, this, [this, toolCode = code] {
            view_.SelectTool(toolCode);
            Repaint();
        });
    }

    addToolBarBreak();
    QToolBar* viewBar = addToolBar(tr("View"));
    viewBar->setObjectName("view");
    displayModes_ = new QComboBox(viewBar);
    displayModes_->setToolTip(tr("Display mode"));
    displayModes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    viewBar->addWidget(displayModes_);
    connect(displayModes_, &QComboBox::activated, this, [this](int index) {
        view_.SetDisplayMode(displayModes_->itemData(index).toInt());
        Repaint();
    });
    viewBar->addAction(tr("Reset viewport"), this, [this] {
        view_.ResetViewport();
        // Zoom 1 shows the whole domain: no scrolling left.
        SetScrollBar(true, false, 0, 0, 0);
        SetScrollBar(false, false, 0, 0, 0);
        Repaint();
    });

    QToolBar* frames = addToolBar(tr("Frames"));
    frames->setObjectName("frames");
    frames->addAction(tr("First"), this, [this] { view_.FirstFrame(); UpdateFrameControls(); });
    frames->addAction(tr("Previous"), this, [this] { view_.PreviousFrame(); UpdateFrameControls(); });
    reversePlay_ = frames->addAction(tr("Reverse play"), this, [this] { view_.ToggleReversePlay(); UpdateFrameControls(); });
    reversePlay_->setCheckable(true);
    play_ = frames->addAction(tr("Play"), this, [this] { view_.TogglePlay(); UpdateFrameControls(); });
    play_->setCheckable(true);
    frames->addAction(tr("Next"), this, [this] { view_.NextFrame(); UpdateFrameControls(); });
    frames->addAction(tr("Last"), this, [this] { view_.LastFrame(); UpdateFrameControls(); });
    frameSpin_ = new QSpinBox(frames);
    frameSpin_->setToolTip(tr("Frame"));
    frameSpin_->setRange(0, 0);
    frames->addWidget(frameSpin_);
    connect(frameSpin_, &QSpinBox::valueChanged, this, [this](int frame) {
        view_.GotoFrame(static_cast<unsigned>(frame));
        UpdateFrameControls();
    });
}

void CMainFrame::UpdateFrameControls() {
    const int animation = view_.GetAnimation();
    play_->setChecked(animation == 1);
    reversePlay_->setChecked(animation == 2);
    const CAmiraVectorField2D* field = doc_.GetField();
    const QSignalBlocker block(frameSpin_);
    if (field == nullptr) {
        frameSpin_->setRange(0, 0);
        frameSpin_->setValue(0);
    } else {
        const unsigned count = field->GetFrameCount();
        frameSpin_->setRange(0, count > 0 ? static_cast<int>(count - 1) : 0);
        frameSpin_->setValue(static_cast<int>(field->GetCurrentFrame()));
    }
    Repaint();
}

void CMainFrame::UpdateTitle() {
    const std::string title = doc_.GetTitle();
    setWindowTitle(QString::fromStdString(title.empty() ? std::string(CKelvaneDoc::kDocName) : title) +
                   " - " + kAppTitle);
}

QString CMainFrame::StatusText(int pane) const {
    return pane >= 0 && pane < 2 ? status_[pane]->text() : QString();
}

void CMainFrame::FirstUpdate() {
    if (firstUpdateDone_) return;
    firstUpdateDone_ = true;
    view_.OnFirstUpdate();
    UpdateFrameControls();
    UpdateTitle();
}

// --- commands ---

bool CMainFrame::OpenField(const QString& path, QString* error) {
    std::string reason;
    const bool ok = doc_.OnOpenDocument(path.toStdString(), &reason);
    if (!ok && error != nullptr) *error = QString::fromStdString(reason);
    UpdateFrameControls();
    UpdateTitle();
    return ok;
}

bool CMainFrame::OpenSvg(const QString& path, QString* error) {
    view_.ClearSelection();
    // All or nothing: a refused file leaves the illustration as it was.
    ObjectList previous;
    previous.swap(doc_.Objects());
    std::string reason;
    if (!ImportSvg(path.toStdString(), doc_, GetSvgScale(view_.GetClientWidth(), doc_), &reason)) {
        doc_.Objects().swap(previous);
        if (error != nullptr) *error = QString::fromStdString(reason.empty() ? kSvgUnableToOpen : reason);
        return false;
    }
    doc_.SetPathName(path.toStdString());
    doc_.SetModified(false);
    view_.OnSvgLoaded();
    UpdateFrameControls();
    UpdateTitle();
    return true;
}

bool CMainFrame::SaveAsSvg(const QString& path, QString* error) {
    std::string reason;
    const bool ok = SaveSvg(doc_, path.toStdString(), GetSvgScale(view_.GetClientWidth(), doc_), &reason);
    if (!ok && error != nullptr) *error = QString::fromStdString(reason);
    UpdateTitle();
    return ok;
}

void CMainFrame::NewIllustration() {
    doc_.OnNewDocument();
    doc_.SetPathName(std::string());
    UpdateFrameControls();
    UpdateTitle();
}

bool CMainFrame::MaybeSave() {
    if (!doc_.IsModified()) return true;
    const auto answer = QMessageBox::question(this, kAppTitle, tr("Save changes to the illustration?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                              QMessageBox::Save);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Discard) return true;
    return OnFileSaveSvg();
}

void CMainFrame::OnFileNew() {
    if (MaybeSave()) NewIllustration();
}

void CMainFrame::OnFileOpen() {
    if (!MaybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open"), QString(), CKelvaneDoc::kFilter);
    if (path.isEmpty()) return;
    QString error;
    if (!OpenField(path, &error)) QMessageBox::warning(this, kAppTitle, error);
}

void CMainFrame::OnFileOpenSvg() {
    if (!MaybeSave()) return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open SVG"), QString(), tr("Scalable Vector Graphics (*.svg)"));
    if (path.isEmpty()) return;
    QString error;
    if (!OpenSvg(path, &error)) QMessageBox::warning(this, kAppTitle, error);
}

bool CMainFrame::OnFileSaveSvg() {
    QFileDialog dialog(this, tr("Save as SVG"), QString(), tr("Scalable Vector Graphics (*.svg)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("svg");
    if (!doc_.GetPathName().empty()) dialog.selectFile(QString::fromStdString(doc_.GetPathName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString error;
    if (SaveAsSvg(dialog.selectedFiles().front(), &error)) return true;
    QMessageBox::warning(this, kAppTitle, error);
    return false;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (MaybeSave()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::OnScrollAction(bool horizontal, int action) {
    const QScrollBar* bar = horizontal ? hBar_ : vBar_;
    view_.OnScroll(horizontal, ScrollRequest(action), bar->sliderPosition());
    Repaint();
}

// --- IMainFrame ---

// The contextual object tabs are not built yet: nothing shows an object's parameters.
void CMainFrame::ShowObjectTab(const CDrawingObjectParams&, bool) {}
void CMainFrame::RefreshObjectTab(const CDrawingObjectParams&) {}
void CMainFrame::HideObjectTabs() {}
// Nor are the view-settings controls the defaults would fill.
void CMainFrame::ShowViewDefaults(const CKelvaneView&) {}

void CMainFrame::FillViewLists(const std::vector<std::string>& displayModes, int displayMode,
                               const std::vector<std::string>&, int) {
    const QSignalBlocker block(displayModes_);
    displayModes_->clear();
    for (std::size_t i = 0; i < displayModes.size(); ++i)
        displayModes_->addItem(QString::fromStdString(displayModes[i]), static_cast<int>(i));
    displayModes_->setCurrentIndex(displayModes_->findData(displayMode));
}

void CMainFrame::ShowFrameIndex(unsigned frame) {
    const QSignalBlocker block(frameSpin_);
    const CAmiraVectorField2D* field = doc_.GetField();
    if (field != nullptr && field->GetFrameCount() > 0)
        frameSpin_->setRange(0, static_cast<int>(field->GetFrameCount() - 1));
    frameSpin_->setValue(static_cast<int>(frame));
}

void CMainFrame::SetStatusTexts(const std::string& first, const std::string& second) {
    status_[0]->setText(QString::fromStdString(first));
    status_[1]->setText(QString::fromStdString(second));
}

// There is no iso-value slider yet.
void CMainFrame::SetIsoRange(int, int) {}

void CMainFrame::SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) {
    QScrollBar* bar = horizontal ? hBar_ : vBar_;
    const QSignalBlocker block(bar);
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setVisible(show);
}

int CMainFrame::GetScrollPosition(bool horizontal) const { return (horizontal ? hBar_ : vBar_)->value(); }

void CMainFrame::Repaint() {
    if (glView_ != nullptr) glView_->update();
}

void CMainFrame::FocusView() {
    if (glView_ != nullptr) glView_->setFocus();
}

// There is no object browser yet; the tool strip still follows the view's tool.
void CMainFrame::OnObjectsChanged(const ObjectList*) {
    for (QAction* action : tools_->actions())
        if (action->data().toInt() == view_.GetCurrentTool()) action->setChecked(true);
}

void CMainFrame::ShowEditMenu(int x, int y) {
    if (glView_ == nullptr) return;
    const QPoint local(static_cast<int>(glView_->ToLogical(x)), static_cast<int>(glView_->ToLogical(y)));
    editMenu_->popup(glView_->mapToGlobal(local));
}
