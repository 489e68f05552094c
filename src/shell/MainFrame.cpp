#include "MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "Ribbon.h"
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

// Numbers from edit text: conversion stops at the first character that does not fit, so empty or
// non-numeric text reads as 0.
int ReadInt(const QString& text) {
    const std::string s = text.toStdString();
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

float ReadReal(const QString& text) {
    const std::wstring s = text.toStdWString();
    return std::wcstof(s.c_str(), nullptr);
}

QFormLayout* CompactForm(QWidget* body) {
    auto* form = new QFormLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(1);
    form->setHorizontalSpacing(4);
    return form;
}

QLineEdit* AddEdit(QFormLayout* form, const QString& label, const char* name, const QString& tip) {
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(name);
    edit->setToolTip(tip);
    edit->setFixedWidth(64);
    form->addRow(label, edit);
    return edit;
}

const char* const kSettingsOrganisation = "Local AppWizard-Generated Applications";
const char* const kRecentKey = "Recent File List";
constexpr int kRecentCount = 5;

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
    auto* outer = new QWidget(this);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    centre_->setParent(outer);
    setCentralWidget(outer);
    // The view moves its region itself and sets the bar back; the bar only reports the request.
    connect(hBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(true, action); });
    connect(vBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(false, action); });

    status_[0] = new QLabel(tr("Ready"), this);
    status_[1] = new QLabel(this);
    statusBar()->addWidget(status_[0], 1);
    statusBar()->addPermanentWidget(status_[1]);

    BuildMenus();
    BuildRibbon();
    column->addWidget(ribbon_);
    column->addWidget(centre_, 1);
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
    recentMenu_ = file->addMenu(tr("Recent Documents"));
    recentMenu_->setMinimumWidth(300);
    UpdateRecentMenu();
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    // The same menu is the view's context menu.
    editMenu_ = menuBar()->addMenu(tr("&Edit"));
    editMenu_->addAction(tr("Cu&t"), QKeySequence::Cut, this, [this] { view_.Cut(); Repaint(); });
    editMenu_->addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { view_.Copy(); });
    editMenu_->addAction(tr("&Paste"), QKeySequence::Paste, this, [this] { view_.Paste(); Repaint(); });
    editMenu_->addAction(tr("Select &All"), QKeySequence::SelectAll, this, [this] { view_.SelectAll(); Repaint(); });
}

void CMainFrame::BuildRibbon() {
    ribbon_ = new CRibbon(this);
    ribbon_->setObjectName("ribbon");
    BuildHomeTab(ribbon_->AddTab(tr("Home")));
    BuildAdvancedTab(ribbon_->AddTab(tr("Advanced")));
    ribbon_->SetCurrentTab(0);
}

void CMainFrame::BuildHomeTab(int tab) {
    // General: the colour of new objects.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("General"));
        auto* column = new QVBoxLayout(panel->Body());
        column->setContentsMargins(0, 0, 0, 0);
        colorButton_ = new QToolButton(panel->Body());
        colorButton_->setObjectName("color");
        colorButton_->setText(tr("Color"));
        colorButton_->setToolTip(tr("Default color for new objects"));
        colorButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        colorButton_->setIconSize(QSize(24, 24));
        colorButton_->setIcon(ColorSwatchIcon(color_, 24));
        connect(colorButton_, &QToolButton::clicked, this, &CMainFrame::OnChooseColor);
        column->addWidget(colorButton_);
        column->addStretch(1);
    }
    // Characteristic lines: the defaults of new stream lines.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Characteristic lines"));
        auto* form = CompactForm(panel->Body());
        integrationSteps_ = AddEdit(form, tr("Integration steps"), "integrationSteps",
                                    tr("Maximum number of integration steps for a new stream line"));
        connect(integrationSteps_, &QLineEdit::editingFinished, this, [this] {
            view_.SetStreamlineLength(ReadInt(integrationSteps_->text()));
            Repaint();
        });
        stepLength_ = AddEdit(form, tr("Step length"), "stepLength", tr("Step length for a new stream line"));
        connect(stepLength_, &QLineEdit::editingFinished, this, [this] {
            view_.SetStepLength(ReadReal(stepLength_->text()));
            Repaint();
        });
        streakParticles_ = new QCheckBox(tr("Render Streak line as particles"), panel->Body());
        streakParticles_->setObjectName("streakAsParticles");
        form->addRow(streakParticles_);
        connect(streakParticles_, &QCheckBox::clicked, this, [this] {
            view_.ToggleStreakAsParticles();
            streakParticles_->setChecked(view_.GetStreakAsParticles());
            Repaint();
        });
    }
    // Vortex: the defaults of new vortices.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Vortex"));
        auto* form = CompactForm(panel->Body());
        vortexThreshold_ = AddEdit(form, tr("Vortex threshold"), "vortexThreshold",
                                   tr("The extent of a vortex is measured to this percentage, relative to the "
                                      "vorticity at its center"));
        vortexThreshold_->setText("0");
        connect(vortexThreshold_, &QLineEdit::editingFinished, this, [this] {
            view_.SetVortexThreshold(vortexThreshold_->text().toStdString());
        });
        arrowSize_ = AddEdit(form, tr("Arrow size"), "arrowSize", tr("Default arro size for vortices and stream lines"));
        connect(arrowSize_, &QLineEdit::editingFinished, this, [this] {
            view_.SetArrowSize(ReadReal(arrowSize_->text()));
            Repaint();
        });
        autoTrajectory_ = new QCheckBox(tr("Auto-update trajectory"), panel->Body());
        autoTrajectory_->setObjectName("autoUpdateTrajectory");
        form->addRow(autoTrajectory_);
        connect(autoTrajectory_, &QCheckBox::clicked, this, [this] {
            view_.ToggleAutoUpdateTrajectory();
            autoTrajectory_->setChecked(view_.GetAutoUpdateTrajectory());
        });
    }
    // Frame navigation.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Frame navigation"));
        auto* grid = new QGridLayout(panel->Body());
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        auto button = [&](ERibbonGlyph glyph, const QString& text, const QString& tip, int row, int column,
                          auto command) {
            auto* action = new QAction(RibbonIcon(glyph, 16), text, this);
            action->setToolTip(tip.isEmpty() ? text : tip);
            connect(action, &QAction::triggered, this, [this, command] {
                (view_.*command)();
                UpdateFrameControls();
            });
            auto* tool = new QToolButton(panel->Body());
            tool->setDefaultAction(action);
            tool->setAutoRaise(true);
            grid->addWidget(tool, row, column);
            return action;
        };
        button(ERibbonGlyph::FirstFrame, tr("First"), tr("First frame"), 0, 0, &CKelvaneView::FirstFrame);
        button(ERibbonGlyph::PreviousFrame, tr("Previous"), tr("Previous frame"), 0, 1, &CKelvaneView::PreviousFrame);
        reversePlay_ = button(ERibbonGlyph::ReversePlay, tr("Reverse play"), tr("Rev. Play"), 0, 2,
                              &CKelvaneView::ToggleReversePlay);
        play_ = button(ERibbonGlyph::Play, tr("Play"), tr("Play"), 0, 3, &CKelvaneView::TogglePlay);
        button(ERibbonGlyph::NextFrame, tr("Next"), tr("Next frame"), 0, 4, &CKelvaneView::NextFrame);
        button(ERibbonGlyph::LastFrame, tr("Last"), tr("Last frame"), 0, 5, &CKelvaneView::LastFrame);
        reversePlay_->setCheckable(true);
        play_->setCheckable(true);
        grid->addWidget(new QLabel(tr("Frame"), panel->Body()), 1, 0, 1, 2);
        frameSpin_ = new QSpinBox(panel->Body());
        frameSpin_->setObjectName("frame");
        frameSpin_->setToolTip(tr("Jump to an arbitrary simulation frame"));
        frameSpin_->setRange(0, 0);
        grid->addWidget(frameSpin_, 1, 2, 1, 4);
        connect(frameSpin_, &QSpinBox::valueChanged, this, [this](int frame) {
            view_.GotoFrame(static_cast<unsigned>(frame));
            UpdateFrameControls();
        });
    }
    // Flow Tools: a gallery of the nine drawing tools.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Flow Tools"));
        auto* grid = new QGridLayout(panel->Body());
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        tools_ = new QActionGroup(this);
        tools_->setExclusive(true);
        const struct {
            int code;
            const char* name;
            ERibbonGlyph glyph;
        } toolList[] = {
            {TOOL_SELECT, "Select", ERibbonGlyph::Select},
            {TOOL_VORTEX, "Add vortex", ERibbonGlyph::Vortex},
            {TOOL_STREAM_LINE, "Add stream line", ERibbonGlyph::StreamLine},
            {TOOL_STREAK_LINE, "Add streak line", ERibbonGlyph::StreakLine},
            {TOOL_PATH_LINE, "Add path line", ERibbonGlyph::PathLine},
            {TOOL_TIME_LINE, "Add time line", ERibbonGlyph::TimeLine},
            {TOOL_RECTANGLE, "Add rectangle", ERibbonGlyph::Rectangle},
            {TOOL_TRIANGLE, "Add triangle", ERibbonGlyph::Triangle},
            {TOOL_ELLIPSE, "Add ellipse", ERibbonGlyph::Ellipse},
        };
        int index = 0;
        for (const auto& tool : toolList) {
            auto* action = new QAction(RibbonIcon(tool.glyph, 24), tr(tool.name), this);
            action->setCheckable(true);
            action->setData(tool.code);
            action->setChecked(tool.code == view_.GetCurrentTool());
            tools_->addAction(action);
            connect(action, &QAction::triggered, this, [this, toolCode = tool.code] {
                view_.SelectTool(toolCode);
                Repaint();
            });
            auto* button = new QToolButton(panel->Body());
            button->setDefaultAction(action);
            button->setIconSize(QSize(24, 24));
            button->setAutoRaise(true);
            grid->addWidget(button, index / 5, index % 5);
            ++index;
        }
    }
    // Visualization: what the field is drawn as.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Visualization"));
        auto* form = CompactForm(panel->Body());
        displayModes_ = new QComboBox(panel->Body());
        displayModes_->setObjectName("displayMode");
        displayModes_->setToolTip(tr("Render function to display the current vector field"));
        displayModes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        form->addRow(tr("Display Mode"), displayModes_);
        connect(displayModes_, &QComboBox::activated, this, [this](int index) {
            view_.SetDisplayMode(displayModes_->itemData(index).toInt());
            Repaint();
        });
        detectors_ = new QComboBox(panel->Body());
        detectors_->setObjectName("vortexDetector");
        detectors_->setToolTip(tr("Used to determine if a newly added vortex is actually inside a vortex region "
                                  "to fit the new vortex accordingly."));
        detectors_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        form->addRow(tr("Vortex Detector"), detectors_);
        connect(detectors_, &QComboBox::activated, this, [this](int index) {
            view_.SelectVortexDetector(detectors_->itemData(index).toInt());
        });
        isoSlider_ = new QSlider(Qt::Horizontal, panel->Body());
        isoSlider_->setObjectName("isoValue");
        isoSlider_->setRange(0, 500);
        isoSlider_->setValue(0);
        isoSlider_->setToolTip(tr("Select an iso value based on vorticity magnitude"));
        form->addRow(tr("Iso value"), isoSlider_);
        connect(isoSlider_, &QSlider::valueChanged, this, [this](int position) {
            const float value = static_cast<float>(position) * 0.1f;
            view_.SetIsoValue(value);
            isoSlider_->setToolTip(QString::asprintf("%.3f", static_cast<double>(value)));
            Repaint();
        });
    }
}

void CMainFrame::BuildAdvancedTab(int tab) {
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("LIC"));
        auto* form = CompactForm(panel->Body());
        licWidth_ = AddEdit(form, tr("Width"), "licWidth", tr("Width of noise texture in Pixel"));
        licHeight_ = AddEdit(form, tr("Height"), "licHeight", tr("Height of noise texture in Pixel"));
        licKernel_ = AddEdit(form, tr("Kernel half size"), "licKernelHalfSize", tr("Half size of the integration Kernel"));
        licSeed_ = AddEdit(form, tr("Seed"), "licSeed",
                           tr("Seed to Initialize random number generator used to generate the noise texture"));
        connect(licWidth_, &QLineEdit::editingFinished, this, [this] { view_.SetLicNoiseWidth(ReadInt(licWidth_->text())); });
        connect(licHeight_, &QLineEdit::editingFinished, this, [this] { view_.SetLicNoiseHeight(ReadInt(licHeight_->text())); });
        connect(licKernel_, &QLineEdit::editingFinished, this, [this] { view_.SetLicKernelHalfSize(ReadInt(licKernel_->text())); });
        connect(licSeed_, &QLineEdit::editingFinished, this, [this] { view_.SetLicSeed(ReadInt(licSeed_->text())); });
        auto* recalc = new QPushButton(tr("Re-calculate"), panel->Body());
        recalc->setObjectName("licRecalculate");
        recalc->setToolTip(tr("Recalculate LIC with changed settings"));
        form->addRow(recalc);
        connect(recalc, &QPushButton::clicked, this, [this] {
            view_.RecalculateLic();
            Repaint();
        });
    }
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Colors"));
        auto* form = CompactForm(panel->Body());
        colorAngle_ = new QSlider(Qt::Horizontal, panel->Body());
        colorAngle_->setObjectName("colorAngle");
        colorAngle_->setRange(0, 360);
        colorAngle_->setValue(0);
        colorAngle_->setMinimumWidth(120);
        colorAngle_->setToolTip(tr("Adjust the color offset for e.g. the Vortex color coding or Vorticity renderer"));
        form->addRow(tr("Color angle"), colorAngle_);
        connect(colorAngle_, &QSlider::valueChanged, this, [this](int degrees) {
            view_.SetColorAngle(degrees);
            Repaint();
        });
    }
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("viewport"));
        auto* column = new QVBoxLayout(panel->Body());
        column->setContentsMargins(0, 0, 0, 0);
        auto* reset = new QPushButton(tr("Rreset viewport"), panel->Body());
        reset->setObjectName("resetViewport");
        reset->setToolTip(tr("Reset the viewport to fit the entire domain"));
        column->addWidget(reset);
        column->addStretch(1);
        connect(reset, &QPushButton::clicked, this, [this] {
            view_.ResetViewport();
            // Zoom 1 shows the whole domain: no scrolling left.
            SetScrollBar(true, false, 0, 0, 0);
            SetScrollBar(false, false, 0, 0, 0);
            Repaint();
        });
    }
}

void CMainFrame::OnChooseColor() {
    const QColor chosen = QColorDialog::getColor(color_, this, tr("Color"));
    if (!chosen.isValid()) return;
    color_ = chosen;
    colorButton_->setIcon(ColorSwatchIcon(color_, 24));
    view_.SetColor(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                   static_cast<std::uint8_t>(chosen.blue()));
    Repaint();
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
    if (ok) AddRecentDocument(path);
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
    AddRecentDocument(path);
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
void CMainFrame::HideObjectTabs() {
    if (ribbon_ != nullptr) ribbon_->HideContextTabs();
}
void CMainFrame::ShowViewDefaults(const CKelvaneView& view) {
    integrationSteps_->setText(QString::asprintf("%d", view.GetStreamlineLength()));
    stepLength_->setText(QString::asprintf("%.3f", static_cast<double>(view.GetStepLength())));
    arrowSize_->setText(QString::asprintf("%.3f", static_cast<double>(view.GetArrowSize())));
    vortexThreshold_->setText(QString::asprintf("%d%%", static_cast<int>(view.GetVortexThreshold() * 100.0f)));
    const CLicState& lic = view.GetLicState();
    licWidth_->setText(QString::asprintf("%d", lic.width));
    licHeight_->setText(QString::asprintf("%d", lic.height));
    licKernel_->setText(QString::asprintf("%d", lic.kernelHalfSize));
    licSeed_->setText(QString::asprintf("%d", lic.seed));
    streakParticles_->setChecked(view.GetStreakAsParticles());
    autoTrajectory_->setChecked(view.GetAutoUpdateTrajectory());
}

void CMainFrame::FillViewLists(const std::vector<std::string>& displayModes, int displayMode,
                               const std::vector<std::string>& detectors, int detector) {
    auto fill = [](QComboBox* combo, const std::vector<std::string>& names, int current) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (std::size_t i = 0; i < names.size(); ++i)
            combo->addItem(QString::fromStdString(names[i]), static_cast<int>(i));
        combo->setCurrentIndex(combo->findData(current));
    };
    fill(displayModes_, displayModes, displayMode);
    fill(detectors_, detectors, detector);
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

void CMainFrame::SetIsoRange(int minimum, int maximum) {
    const QSignalBlocker block(isoSlider_);
    isoSlider_->setRange(minimum, maximum);
}

// --- recent documents ---

QStringList CMainFrame::RecentDocuments() const {
    QSettings settings(kSettingsOrganisation, kAppTitle);
    return settings.value(kRecentKey).toStringList();
}

void CMainFrame::AddRecentDocument(const QString& path) {
    QStringList recent = RecentDocuments();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount) recent.removeLast();
    QSettings settings(kSettingsOrganisation, kAppTitle);
    settings.setValue(kRecentKey, recent);
    UpdateRecentMenu();
}

void CMainFrame::UpdateRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = RecentDocuments();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), this,
                               [this, path] { OpenRecent(path); })
            ->setToolTip(path);
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

void CMainFrame::OpenRecent(const QString& path) {
    if (!MaybeSave()) return;
    QString error;
    const bool ok = path.endsWith(".svg", Qt::CaseInsensitive) ? OpenSvg(path, &error) : OpenField(path, &error);
    if (!ok) QMessageBox::warning(this, kAppTitle, error);
}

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

// There is no object browser yet; the tool gallery still follows the view's tool.
void CMainFrame::OnObjectsChanged(const ObjectList*) {
    for (QAction* action : tools_->actions())
        if (action->data().toInt() == view_.GetCurrentTool()) action->setChecked(true);
}

void CMainFrame::ShowEditMenu(int x, int y) {
    if (glView_ == nullptr) return;
    const QPoint local(static_cast<int>(glView_->ToLogical(x)), static_cast<int>(glView_->ToLogical(y)));
    editMenu_->popup(glView_->mapToGlobal(local));
}
