/*
 * Builds the main window around one document and one view, and turns menu, ribbon, browser, scroll
 * bar and drop input into calls on them. A handler passes the input to the view, reads back the
 * value where the view may have bounded it, and asks the GL widget to repaint. The view answers
 * through the IMainFrame methods further down, which set the widgets without sending the change
 * round again. User commands that open a file first offer to save, then load, then refresh the
 * frame controls, title and undo entries. Commands must exist before the ribbon, which fetches
 * them by id.
 */
#include "MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QDesktopServices>
#include <QUrl>
#include <QShortcut>
#include <QHBoxLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <QStatusBar>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "ColorButton.h"
#include "EditText.h"
#include "Dialogs.h"
#include "VelocityChooser.h"
#include "ObjectBrowser.h"
#include "ScreenshotCommands.h"
#include "ObjectTabs.h"
#include "CommandIds.h"
#include "Ribbon.h"
#include "Shaders.h"
#include "ShellSettings.h"
#include "SvgWriter.h"
#include "ValueLimits.h"
#include "ViewWidget.h"

namespace {

// Translates Qt's slider actions into the view's scroll codes. Qt sends actionTriggered after it
// has moved the slider position but before it changes the value, so the code says what kind of
// move was asked for. Jumps to either end of the bar have no code of their own here and arrive as
// SR_OTHER.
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

// The layout is installed on the body and owned by it, so callers keep the pointer only to add
// rows. Without margins and with one pixel between rows the form stays low enough for a ribbon
// panel.
QFormLayout* CompactForm(QWidget* body) {
    auto* form = new QFormLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(1);
    form->setHorizontalSpacing(4);
    return form;
}

// A control's identity: its resource name and its command id.
void Tag(QObject* control, int id, const char* name) {
    // AddCommand puts the same two marks on actions, so a control and a command can be looked up
    // alike, by object name or by the commandId property.
    control->setObjectName(name);
    control->setProperty("commandId", id);
}

// The form must already be installed on a widget, as CompactForm does, because the edit takes its
// parent from form->parentWidget(). Nothing is connected here: each caller connects
// editingFinished, which fires on Return and when the edit loses the focus.
QLineEdit* AddEdit(QFormLayout* form, const QString& label, int id, const char* name, const QString& tip) {
    auto* edit = new QLineEdit(form->parentWidget());
    Tag(edit, id, name);
    edit->setToolTip(tip);
    edit->setFixedWidth(64);
    form->addRow(label, edit);
    return edit;
}

// These two strings are keys in the user's stored settings. With another spelling, a list or an
// address that was saved earlier would no longer be found.
const char* const kRecentKey = "Recent File List";
const char* const kManualKey = "ManualUrl";
// AddRecentDocument trims the list to this length. At five, the number each menu entry uses as its
// mnemonic also stays a single digit.
constexpr int kRecentCount = 5;

}  // namespace

// Puts the window together from the inside out: GL view and scroll bars, status panes, commands,
// ribbon, object browser. The view learns of the frame only at the end, because its calls back
// into the frame write to edits, combo boxes and panes that must exist by then.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    // Comes before any widget is made: the GL widget is constructed on the view, and the tool
    // gallery asks the view for its current tool.
    view_.AttachDocument(&doc_);

    centre_ = new QWidget(this);
    auto* grid = new QGridLayout(centre_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    glView_ = new CViewWidget(view_, centre_);
    hBar_ = new QScrollBar(Qt::Horizontal, centre_);
    vBar_ = new QScrollBar(Qt::Vertical, centre_);
    // Both bars stay hidden until SetScrollBar shows them, so a view that needs no scrolling has
    // the whole grid to itself.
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
    // Of several files dropped together only the first is opened. It takes the same path as a
    // recent document, so unsaved changes are asked about and an .svg file is told from a field by
    // its suffix.
    glView_->SetDropHandler([this](const std::vector<std::string>& paths) {
        if (!paths.empty()) OpenAfterPrompt(QString::fromStdString(paths.front()));
    });
    // The view moves its region itself and sets the bar back; the bar only reports the request.
    connect(hBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(true, action); });
    connect(vBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(false, action); });

    // Two panes, each wide enough for the longest text the view writes into it.
    status_[0] = new QLabel(tr("Pane 1"), this);
    status_[0]->setObjectName("statusPane120");
    status_[1] = new QLabel(tr("Pane 2"), this);
    status_[1]->setObjectName("statusPane121");
    // The minimum widths are measured in the label's own font from sample texts, plus 8 pixels.
    // The panes therefore keep their size while the numbers in them change, up to the length of
    // the samples.
    const QFontMetrics metrics(status_[0]->font());
    status_[0]->setMinimumWidth(
        metrics.horizontalAdvance("DimX: 12345  DimY: 12345  DimZ: 12345  Streamline length: 1234567890") + 8);
    status_[1]->setMinimumWidth(metrics.horizontalAdvance("X:1234567890  Y:1234567890") + 8);
    statusBar()->addWidget(status_[0], 0);
    statusBar()->addPermanentWidget(status_[1]);

    // Must run before BuildRibbon, which hands over fileMenu_ and fetches its actions through
    // Command; for an id not yet added, Command returns null.
    BuildMenus();
    BuildRibbon();
    browser_ = new CObjectBrowser(this);
    addDockWidget(Qt::LeftDockWidgetArea, browser_);
    connect(browser_, &CObjectBrowser::selectItem, this, [this](int index, bool additive) {
        view_.SelectItem(index, additive);
        Repaint();
    });
    // Above the docks as well as the view: the ribbon spans the whole window.
    setMenuWidget(ribbon_);
    column->addWidget(centre_, 1);
    UpdateTitle();
    // Most of the screen, so that the ribbon's panels and a wide domain both have room.
    const QRect screen = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                     : QRect(0, 0, 1280, 900);
    // For example, an available area of 1920 x 1040 gives min(1600, 1843) by min(1000, 936), that
    // is 1600 x 936. The fallback of 1280 x 900, used when there is no primary screen, gives 1228
    // x 810.
    resize(std::min(1600, screen.width() * 96 / 100), std::min(1000, screen.height() * 9 / 10));
    // Only now: the view may call back at once.
    view_.SetMainFrame(this);
    // Sets the texts and the enabled state of Undo and Redo for the history as it is now, before
    // the first step is made. It needs the two actions that BuildMenus created.
    UpdateUndoCommands();
}

// Takes the window down in a fixed order. Deleting centre_ also deletes the GL widget and both
// scroll bars and takes centre_ off its parent, so it is not deleted twice. Then the view and the
// document drop their pointers, so that neither calls into a frame that is going away.
CMainFrame::~CMainFrame() {
    // The GL widget frees the view's GL objects on its way out, so it must go while the view lives.
    delete centre_;
    // The widget went with centre_. With the pointer cleared, Repaint, FocusView and ShowEditMenu
    // do nothing instead of using a deleted object.
    glView_ = nullptr;
    view_.SetMainFrame(nullptr);
    doc_.SetView(nullptr);
}

// Creates an action owned by the window and files it under its id, so that menus, ribbon and
// quick-access bar can share the one object. Ids must be unique: a second action with the same id
// would replace the first in the map while the first lived on in the window. With an empty tip, Qt
// derives the tool tip from the text.
QAction* CMainFrame::AddCommand(int id, const char* name, const QString& text, const QString& tip) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setProperty("commandId", id);
    if (!tip.isEmpty()) action->setToolTip(tip);
    // Held by the window as well, so that its shortcut works wherever the focus is.
    addAction(action);
    commands_[id] = action;
    return action;
}

// Returns null for an id that was not added. UpdateUndoCommands and event() use the result without
// a test, so their ids must be registered before those run.
QAction* CMainFrame::Command(int id) const {
    const auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second;
}

// Creates the commands that do not belong to one ribbon panel, then the File menu and the view's
// Edit menu from them. Since menus and toolbars hold the same QAction, a change of text or enabled
// state shows in all of them at once.
void CMainFrame::BuildMenus() {
    const QStyle* look = style();
    QAction* fileNew = AddCommand(ID_FILE_NEW, "ID_FILE_NEW", tr("&New"), tr("Create a new document\nNew"));
    fileNew->setIcon(look->standardIcon(QStyle::SP_FileIcon));
    fileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(fileNew, &QAction::triggered, this, &CMainFrame::OnFileNew);
    QAction* fileOpen = AddCommand(ID_FILE_OPEN, "ID_FILE_OPEN", tr("&Open..."), tr("Open an existing document\nOpen"));
    fileOpen->setIcon(look->standardIcon(QStyle::SP_DialogOpenButton));
    fileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(fileOpen, &QAction::triggered, this, &CMainFrame::OnFileOpen);
    QAction* openSvg = AddCommand(ID_FILE_OPEN_SVG, "ID_FILE_OPEN_SVG", tr("Open SVG"), QString());
    connect(openSvg, &QAction::triggered, this, &CMainFrame::OnFileOpenSvg);
    QAction* save = AddCommand(ID_FILE_SAVE, "ID_FILE_SAVE", tr("Save"), tr("Save the active document\nSave"));
    save->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] { OnFileSave(); });
    QAction* screenshot = AddCommand(ID_FILE_SAVE_SCREENSHOT, "ID_FILE_SAVE_SCREENSHOT", tr("Save Screenshot"),
                                     tr("Save a screenshot of the current display"));
    connect(screenshot, &QAction::triggered, this, &CMainFrame::OnFileSaveScreenshot);
    QAction* series = AddCommand(ID_FILE_SAVE_SERIES, "ID_FILE_SAVE_SERIES", tr("Save Screenshot series"), QString());
    connect(series, &QAction::triggered, this, &CMainFrame::OnFileSaveSeries);
    QAction* video = AddCommand(ID_FILE_SAVE_VIDEO, "ID_FILE_SAVE_VIDEO", tr("Save video..."),
                                tr("Save the frames of a screenshot series as one MP4 or WebM video"));
    connect(video, &QAction::triggered, this, &CMainFrame::OnFileSaveVideo);
    QAction* figure = AddCommand(ID_FILE_EXPORT_FIGURE, "ID_FILE_EXPORT_FIGURE", tr("Export figure..."),
                                 tr("Export the field, the illustration, axes and a colour legend as one SVG, PDF or PNG figure"));
    connect(figure, &QAction::triggered, this, &CMainFrame::OnFileExportFigure);
    QAction* print = AddCommand(ID_FILE_PRINT_DIRECT, "ID_FILE_PRINT_DIRECT", tr("Quick Print"), QString());
    print->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Nothing prints: the entry is there, as users know it, but stays disabled.
    print->setEnabled(false);
    QAction* exitApp = AddCommand(ID_APP_EXIT, "ID_APP_EXIT", tr("E&xit"),
                                  tr("Quit the application; prompts to save documents\nExit"));
    exitApp->setShortcut(QKeySequence::Quit);
    // Exit closes the window instead of quitting directly, so it passes through closeEvent and its
    // question about unsaved changes.
    connect(exitApp, &QAction::triggered, this, &QWidget::close);
    QAction* manual = AddCommand(ID_BUTTON_MANUAL, "ID_BUTTON_MANUAL", tr("Manual"), tr("Open the user manual."));
    manual->setIcon(RibbonIcon(ERibbonGlyph::Manual, 16));
    connect(manual, &QAction::triggered, this, &CMainFrame::OnManual);
    QAction* about = AddCommand(ID_APP_ABOUT, "ID_APP_ABOUT", tr("About"), QString());
    about->setIcon(RibbonIcon(ERibbonGlyph::About, 16));
    connect(about, &QAction::triggered, this, &CMainFrame::OnAbout);

    fileMenu_ = new QMenu(tr("&File"), this);
    fileMenu_->setObjectName("applicationMenu");
    fileMenu_->setToolTipsVisible(true);
    fileMenu_->addAction(fileNew);
    fileMenu_->addAction(fileOpen);
    fileMenu_->addAction(openSvg);
    // "Save" is a split entry: the SVG save, the two picture saves and the figure.
    QMenu* saveMenu = fileMenu_->addMenu(look->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"));
    saveMenu->setToolTipsVisible(true);
    // A separate action and not the ID_FILE_SAVE one, because its text differs. It carries no
    // shortcut, which leaves Ctrl+S to one action only; both end in OnFileSave.
    QAction* saveSvg = saveMenu->addAction(tr("&Save SVG"), this, [this] { OnFileSave(); });
    saveSvg->setToolTip(save->toolTip());
    saveMenu->addAction(screenshot);
    saveMenu->addAction(series);
    saveMenu->addAction(video);
    saveMenu->addAction(figure);
    fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu(tr("Recent Documents"));
    recentMenu_->setMinimumWidth(300);
    // Fills the new submenu from the stored list, and disables it when that list is empty.
    // recentMenu_ must be set before this call.
    UpdateRecentMenu();
    fileMenu_->addSeparator();
    fileMenu_->addAction(exitApp);

    // The view's context menu "Edit", with the frame's accelerators: first the history's two
    // commands, whose texts name the step they take back or do again.
    editMenu_ = new QMenu(tr("Edit"), this);
    QAction* undo = AddCommand(ID_EDIT_UNDO, "ID_EDIT_UNDO", tr("&Undo"), QString());
    undo->setIcon(RibbonIcon(ERibbonGlyph::Undo, 16));
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    connect(undo, &QAction::triggered, this, [this] { OnUndoRedo(false); });
    editMenu_->addAction(undo);
    QAction* redo = AddCommand(ID_EDIT_REDO, "ID_EDIT_REDO", tr("&Redo"), QString());
    redo->setIcon(RibbonIcon(ERibbonGlyph::Redo, 16));
    // Redo answers to two keys. event() compares key presses with these shortcut lists, so a key
    // added here or to Undo is also left to a focused line edit without further change.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(redo, &QAction::triggered, this, [this] { OnUndoRedo(true); });
    editMenu_->addAction(redo);
    editMenu_->addSeparator();
    // A frame change may have taken the objects of the last steps away since the entries were set.
    connect(editMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateUndoCommands);
    // Makes one edit command: the action, its shortcuts, its menu entry and a repaint after the
    // view has done the work. The command is copied into the connection, because the parameter is
    // gone by the time the user triggers the action.
    auto edit = [this](int id, const char* name, const QString& text, QList<QKeySequence> keys, auto command) {
        QAction* action = AddCommand(id, name, text, QString());
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, command] {
            command();
            Repaint();
        });
        editMenu_->addAction(action);
    };
    edit(ID_EDIT_CUT, "ID_EDIT_CUT", tr("Cu&t"), {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
         [this] { view_.Cut(); });
    edit(ID_EDIT_COPY, "ID_EDIT_COPY", tr("&Copy"), {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
         [this] { view_.Copy(); });
    edit(ID_EDIT_PASTE, "ID_EDIT_PASTE", tr("&Paste"),
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}, [this] { view_.Paste(); });
    edit(ID_EDIT_SELECT_ALL, "ID_EDIT_SELECT_ALL", tr("Select &All"), {QKeySequence(Qt::CTRL | Qt::Key_A)},
         [this] { view_.SelectAll(); });
}

// Builds the ribbon from the menu and commands made by BuildMenus, then the two fixed tabs, then
// the tabs for selected objects. The object tabs do not touch the view themselves here: they call
// the functions assigned below, and each of those repaints after the view's change.
void CMainFrame::BuildRibbon() {
    ribbon_ = new CRibbon(this);
    ribbon_->setObjectName("ribbon");
    ribbon_->SetApplicationMenu(fileMenu_);
    QToolBar* quick = ribbon_->QuickAccessBar();
    // These are the same action objects as in the menus, so the quick-access Undo and Redo follow
    // UpdateUndoCommands without code of their own.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO, ID_EDIT_REDO, ID_FILE_PRINT_DIRECT})
        quick->addAction(Command(id));
    ribbon_->AddCornerAction(Command(ID_BUTTON_MANUAL));
    ribbon_->AddCornerAction(Command(ID_APP_ABOUT));
    // Key tips: Alt+F opens the application menu, Alt+H the Home tab, Alt+A the About box.
    auto* appKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this);
    connect(appKey, &QShortcut::activated, ribbon_->ApplicationButton(), &QToolButton::showMenu);
    auto* homeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_H), this);
    // The tab is looked up by its caption at each press, not by a stored index. The caption must
    // be the same translated text that AddTab is given below.
    connect(homeKey, &QShortcut::activated, this, [this] { ribbon_->SetCurrentTab(ribbon_->FindTab(tr("Home"))); });
    auto* aboutKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
    connect(aboutKey, &QShortcut::activated, Command(ID_APP_ABOUT), &QAction::trigger);
    BuildHomeTab(ribbon_->AddTab(tr("Home")));
    BuildAdvancedTab(ribbon_->AddTab(tr("Advanced")));
    objectTabs_ = new CObjectTabs(ribbon_, this);
    // The tabs pack each edit into a bag for the selected objects; the view applies it as one step
    // named after the edit.
    objectTabs_->sendToView = [this](const CDrawingObjectParams& bag, const std::string& stepName) {
        view_.UpdateSelected(bag, stepName);
        Repaint();
    };
    objectTabs_->snapToVortexCore = [this] {
        view_.SnapToVortexCore();
        Repaint();
    };
    objectTabs_->orderSelection = [this](CKelvaneView::EOrderStep step) {
        view_.OrderStep(step);
        Repaint();
    };
    // Brings Home to the front once all tabs are in place. It is the first tab added, hence index
    // 0.
    ribbon_->SetCurrentTab(0);
}

// Fills the Home tab. An edit is committed by editingFinished, not by each key, so half-typed
// numbers do not reach the view. The edits for view defaults get their starting texts from
// ShowViewDefaults, and the two combo boxes of the Visualization panel get their entries from
// FillViewLists.
void CMainFrame::BuildHomeTab(int tab) {
    // General: the colour of new objects.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("General"));
        auto* column = new QVBoxLayout(panel->Body());
        column->setContentsMargins(0, 0, 0, 0);
        colorButton_ = new CColorButton(tr("Color"), panel->Body());
        Tag(colorButton_, ID_COL_STREAMLINE, "ID_COL_STREAMLINE");
        colorButton_->setToolTip(tr("Default color for new objects"));
        connect(colorButton_, &CColorButton::colorChosen, this, &CMainFrame::OnChooseColor);
        column->addWidget(colorButton_);
        column->addStretch(1);
    }
    // Characteristic lines: the defaults of new stream lines.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Characteristic lines"));
        auto* form = CompactForm(panel->Body());
        integrationSteps_ = AddEdit(form, tr("Integration steps"), ID_STREAMLINE_INTEGRATION_STEPS, "ID_STREAMLINE_INTEGRATION_STEPS",
                                    tr("Maximum number of integration steps for a new stream line"));
        connect(integrationSteps_, &QLineEdit::editingFinished, this, [this] {
            // Text is read up to the first character that does not fit: "120 steps" gives 120 and
            // "abc" gives 0. The view may then bound the number.
            view_.SetStreamlineLength(ReadEditInt(integrationSteps_->text()));
            // The view holds the length to its bound: the edit shows what it took.
            integrationSteps_->setText(QString::asprintf("%d", view_.GetStreamlineLength()));
            Repaint();
        });
        stepLength_ = AddEdit(form, tr("Step length"), ID_STREAMLINE_STEP_LENGHT, "ID_STREAMLINE_STEP_LENGHT", tr("Step length for a new stream line"));
        connect(stepLength_, &QLineEdit::editingFinished, this, [this] {
            view_.SetStepLength(ReadEditReal(stepLength_->text()));
            Repaint();
        });
        streakParticles_ = new QCheckBox(tr("Render Streak line as particles"), panel->Body());
        Tag(streakParticles_, ID_RIBBON_STREAKLINES_AS_PARTICLES, "ID_RIBBON_STREAKLINES_AS_PARTICLES");
        form->addRow(streakParticles_);
        connect(streakParticles_, &QCheckBox::clicked, this, [this] {
            // The box has already flipped itself when clicked arrives. The view toggles its own
            // flag, and that flag is copied back, so the two agree afterwards even if they had
            // differed. setChecked does not emit clicked, so this does not run twice.
            view_.ToggleStreakAsParticles();
            streakParticles_->setChecked(view_.GetStreakAsParticles());
            Repaint();
        });
    }
    // Vortex: the defaults of new vortices.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Vortex"));
        auto* row = new QHBoxLayout(panel->Body());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* settings = new QWidget(panel->Body());
        row->addWidget(settings);
        auto* form = CompactForm(settings);
        vortexThreshold_ = AddEdit(form, tr("Vortex threshold"), ID_VORTEX_THRESHOLD, "ID_VORTEX_THRESHOLD",
                                   tr("The extent of a vortex is measured to this percentage, relative to the "
                                      "vorticity at its center"));
        // A placeholder until ShowViewDefaults writes the view's own threshold as a percentage.
        vortexThreshold_->setText("0");
        connect(vortexThreshold_, &QLineEdit::editingFinished, this, [this] {
            // Handed over as text, because the view does the parsing. The edit may hold a percent
            // sign, as ShowViewDefaults writes one.
            view_.SetVortexThreshold(vortexThreshold_->text().toStdString());
            Repaint();
        });
        arrowSize_ = AddEdit(form, tr("Arrow size"), ID_RIBBON_ARROW_SIZE, "ID_RIBBON_ARROW_SIZE", tr("Default arro size for vortices and stream lines"));
        connect(arrowSize_, &QLineEdit::editingFinished, this, [this] {
            view_.SetArrowSize(ReadEditReal(arrowSize_->text()));
            Repaint();
        });
        autoTrajectory_ = new QCheckBox(tr("Auto-update trajectory"), panel->Body());
        Tag(autoTrajectory_, ID_RIBBON_AUTOUPDATE_VORTEX_TRAJECTORY, "ID_RIBBON_AUTOUPDATE_VORTEX_TRAJECTORY");
        form->addRow(autoTrajectory_);
        connect(autoTrajectory_, &QCheckBox::clicked, this, [this] {
            view_.ToggleAutoUpdateTrajectory();
            // Same pattern as the streak line box: the view's flag decides what the box shows, not
            // the click.
            autoTrajectory_->setChecked(view_.GetAutoUpdateTrajectory());
            Repaint();
        });
        // Beside the settings it uses, as large as the play buttons: a fourth row would make the
        // ribbon taller.
        QAction* markAll =
            AddCommand(ID_RIBBON_MARK_ALL_VORTICES, "ID_RIBBON_MARK_ALL_VORTICES", tr("Mark all vortices"),
                       tr("Place a fitted vortex on every vortex core shown whose detector value exceeds "
                          "the vortex threshold, except cores that already carry one"));
        markAll->setIcon(RibbonIcon(ERibbonGlyph::Vortex, 32));
        // The icon text is the short caption the tool button shows under its picture, broken into
        // two lines to keep the button narrow. The action's own text stays on one line.
        markAll->setIconText(tr("Mark all\nvortices"));
        connect(markAll, &QAction::triggered, this, &CMainFrame::OnMarkAllVortices);
        auto* markButton = new QToolButton(panel->Body());
        markButton->setObjectName("markAllVorticesButton");
        markButton->setDefaultAction(markAll);
        markButton->setAutoRaise(true);
        markButton->setIconSize(QSize(32, 32));
        markButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        row->addWidget(markButton, 0, Qt::AlignTop);
    }
    // Frame navigation.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Frame navigation"));
        auto* grid = new QGridLayout(panel->Body());
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        // Small buttons step; the two large ones, with their text under the picture, play.
        auto button = [&](int id, const char* name, ERibbonGlyph glyph, const QString& text, const QString& tip,
                          int row, int column, auto command, bool large = false) {
            // An empty tip is replaced by the button's text, as for "Rev. Play"; AddCommand
            // therefore gets a tip for each of these buttons.
            QAction* action = AddCommand(id, name, text, tip.isEmpty() ? text : tip);
            action->setIcon(RibbonIcon(glyph, large ? 32 : 16));
            // The command is a pointer to a member function of the view. It runs first, and only
            // then are the controls read back; the other way round, the frame edit would show the
            // frame that was just left.
            connect(action, &QAction::triggered, this, [this, command] {
                (view_.*command)();
                UpdateFrameControls();
            });
            auto* tool = new QToolButton(panel->Body());
            tool->setDefaultAction(action);
            tool->setAutoRaise(true);
            if (large) {
                tool->setIconSize(QSize(32, 32));
                tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                tool->setMinimumWidth(58);
                // A large button covers both rows of its column. The step buttons share row 0 from
                // column 2 on, which leaves row 1 below them for the frame label and edit.
                grid->addWidget(tool, row, column, 2, 1, Qt::AlignTop);
            } else {
                grid->addWidget(tool, row, column);
            }
            return action;
        };
        reversePlay_ = button(ID_ANIM_PLAY_REV, "ID_ANIM_PLAY_REV", ERibbonGlyph::ReversePlay, tr("Rev. Play"),
                              QString(), 0, 0, &CKelvaneView::ToggleReversePlay, true);
        play_ = button(ID_ANIM_PLAY, "ID_ANIM_PLAY", ERibbonGlyph::Play, tr("Play"), tr("Play"), 0, 1,
                       &CKelvaneView::TogglePlay, true);
        button(ID_ANIM_BEGINNING, "ID_ANIM_BEGINNING", ERibbonGlyph::FirstFrame, tr("First"), tr("First frame"), 0, 2,
               &CKelvaneView::FirstFrame);
        button(ID_ANIM_PREV, "ID_ANIM_PREV", ERibbonGlyph::PreviousFrame, tr("Previous"), tr("Previous frame"), 0, 3,
               &CKelvaneView::PreviousFrame);
        button(ID_ANIM_NEXT, "ID_ANIM_NEXT", ERibbonGlyph::NextFrame, tr("Next"), tr("Next frame"), 0, 4,
               &CKelvaneView::NextFrame);
        button(ID_ANIM_END, "ID_ANIM_END", ERibbonGlyph::LastFrame, tr("Last"), tr("Last frame"), 0, 5,
               &CKelvaneView::LastFrame);
        // Checkable so that the pressed look shows which way the animation runs. A click flips the
        // check mark by itself, and UpdateFrameControls then sets it from the view's real state.
        reversePlay_->setCheckable(true);
        play_->setCheckable(true);
        grid->addWidget(new QLabel(tr("Frame"), panel->Body()), 1, 2, 1, 1);
        frameEdit_ = new QLineEdit(panel->Body());
        Tag(frameEdit_, ID_RIBBON_GOTO_FRAME, "ID_RIBBON_GOTO_FRAME");
        frameEdit_->setToolTip(tr("Jump to an arbitrary simulation frame"));
        frameEdit_->setFixedWidth(64);
        grid->addWidget(frameEdit_, 1, 3, 1, 3);
        grid->setRowStretch(2, 1);
        // Typing -1 asks for index 4294967295. Whatever the view decides, UpdateFrameControls then
        // writes the current frame into the edit, so a refused number does not stay there.
        connect(frameEdit_, &QLineEdit::editingFinished, this, [this] {
            // Negative text wraps to a huge unsigned index, which the view refuses like any index
            // past the last frame.
            view_.GotoFrame(static_cast<unsigned>(ReadEditInt(frameEdit_->text())));
            UpdateFrameControls();
        });
    }
    // Flow Tools: a gallery of the drawing tools, and the rake's count and kind beside it.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Flow Tools"));
        auto* grid = new QGridLayout(panel->Body());
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        // The exclusive group keeps one tool checked at a time. It is no widget, so it gets its
        // name and command id directly, as the identity of the gallery as a whole.
        tools_ = new QActionGroup(this);
        tools_->setObjectName("ID_FLOWTOOL_SELECT");
        tools_->setProperty("commandId", ID_FLOWTOOL_SELECT);
        tools_->setExclusive(true);
        // The order of this table is the order in the gallery, five to a row. Rake must stay last,
        // because its longer tool tip is set below through actions().back().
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
            {TOOL_RAKE, "Rake", ERibbonGlyph::Rake},
        };
        int index = 0;
        for (const auto& tool : toolList) {
            auto* action = new QAction(RibbonIcon(tool.glyph, 24), tr(tool.name), this);
            action->setCheckable(true);
            action->setData(tool.code);
            action->setChecked(tool.code == view_.GetCurrentTool());
            tools_->addAction(action);
            // The tool's code is copied into the connection: the table is local to this function
            // and no longer exists when the user clicks.
            connect(action, &QAction::triggered, this, [this, toolCode = tool.code] {
                view_.SelectTool(toolCode);
                Repaint();
            });
            auto* button = new QToolButton(panel->Body());
            button->setDefaultAction(action);
            button->setIconSize(QSize(24, 24));
            button->setAutoRaise(true);
            // Index 4 lands in row 0, column 4, and index 5 in row 1, column 0. The ten tools fill
            // two rows of five, and column 5 stays free for the rake's settings.
            grid->addWidget(button, index / 5, index % 5);
            ++index;
        }
        tools_->actions().back()->setToolTip(
            tr("Rake: drag a segment to seed a row of lines along it, as many and "
               "of the kind set beside the gallery"));
        auto* rake = new QWidget(panel->Body());
        auto* form = CompactForm(rake);
        rakeCount_ = AddEdit(form, tr("Rake lines"), ID_RIBBON_RAKE_COUNT, "ID_RIBBON_RAKE_COUNT",
                             tr("How many lines one drag of the rake seeds (1 to %1)").arg(kMaxRakeLines));
        rakeCount_->setFixedWidth(48);
        connect(rakeCount_, &QLineEdit::editingFinished, this, [this] {
            view_.SetRakeCount(ReadEditInt(rakeCount_->text()));
            // The view holds the count to its bounds: the edit shows what it took.
            rakeCount_->setText(QString::asprintf("%d", view_.GetRakeCount()));
        });
        rakeKind_ = new QComboBox(rake);
        Tag(rakeKind_, ID_RIBBON_RAKE_KIND, "ID_RIBBON_RAKE_KIND");
        rakeKind_->setToolTip(tr("The kind of line the rake seeds"));
        for (const auto& [code, name] : RakeKindItems())
            rakeKind_->addItem(QString::fromStdString(name), code);
        form->addRow(rakeKind_);
        // Reads the kind's code from the item's data, so the order of the list does not matter.
        // activated is sent for a choice by the user only; when ShowViewDefaults sets the index,
        // nothing comes back to the view.
        connect(rakeKind_, &QComboBox::activated, this,
                [this](int item) { view_.SetRakeKind(rakeKind_->itemData(item).toInt()); });
        grid->addWidget(rake, 0, 5, 2, 1, Qt::AlignTop);
    }
    // Visualization: what the field is drawn as.
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Visualization"));
        auto* form = CompactForm(panel->Body());
        displayModes_ = new QComboBox(panel->Body());
        Tag(displayModes_, ID_DISPLAY_MODE, "ID_DISPLAY_MODE");
        displayModes_->setToolTip(tr("Render function to display the current vector field"));
        displayModes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        displayModes_->setMinimumContentsLength(16);
        form->addRow(tr("Display Mode"), displayModes_);
        // The item's data is the mode number FillViewLists stored with it. NoteFtleDuration must
        // follow SetDisplayMode, since it asks the view whether the FTLE mode is the one shown.
        connect(displayModes_, &QComboBox::activated, this, [this](int index) {
            view_.SetDisplayMode(displayModes_->itemData(index).toInt());
            NoteFtleDuration();
            Repaint();
        });
        detectors_ = new QComboBox(panel->Body());
        Tag(detectors_, ID_VORTEX_DETECTOR, "ID_VORTEX_DETECTOR");
        detectors_->setToolTip(tr("Used to determine if a newly added vortex is actually inside a vortex region "
                                  "to fit the new vortex accordingly."));
        detectors_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        detectors_->setMinimumContentsLength(16);
        form->addRow(tr("Vortex Detector"), detectors_);
        connect(detectors_, &QComboBox::activated, this, [this](int index) {
            view_.SelectVortexDetector(detectors_->itemData(index).toInt());
            Repaint();
        });
        isoSlider_ = new QSlider(Qt::Horizontal, panel->Body());
        Tag(isoSlider_, ID_SLIDER_ISO_VAL, "ID_SLIDER_ISO_VAL");
        // Positions are tenths of the iso value, so this first range covers 0 to 50. The view can
        // replace it through SetIsoRange.
        isoSlider_->setRange(0, 500);
        isoSlider_->setValue(0);
        isoSlider_->setToolTip(tr("Select an iso value based on vorticity magnitude"));
        // The slider between its zoom buttons, which step it by one position.
        auto* isoRow = new QHBoxLayout();
        isoRow->setSpacing(0);
        auto zoomButton = [&](const QString& text, int step) {
            auto* button = new QToolButton(panel->Body());
            button->setText(text);
            button->setAutoRaise(true);
            button->setAutoRepeat(true);
            button->setFixedSize(18, 18);
            // The button only moves the slider, and the slider's valueChanged does the rest. Qt
            // keeps the value within the range, so at either end a further step changes nothing
            // and sends no signal.
            connect(button, &QToolButton::clicked, this, [this, step] { isoSlider_->setValue(isoSlider_->value() + step); });
            return button;
        };
        isoRow->addWidget(zoomButton(QStringLiteral("\u2212"), -1));
        isoRow->addWidget(isoSlider_, 1);
        isoRow->addWidget(zoomButton(QStringLiteral("+"), 1));
        form->addRow(tr("Iso value"), isoRow);
        connect(isoSlider_, &QSlider::valueChanged, this, [this](int position) {
            // One slider position is 0.1 of the iso value: position 37 gives 3.7, and the tool tip
            // reads "3.700". The tool tip thus replaces the general hint with the value after the
            // first move.
            const float value = static_cast<float>(position) * 0.1f;
            view_.SetIsoValue(value);
            isoSlider_->setToolTip(QString::asprintf("%.3f", static_cast<double>(value)));
            Repaint();
        });
    }
}

// Fills the Advanced tab. The connections follow the Home tab's pattern: read the field, call the
// view, show the value it kept where it bounds it. Changing a LIC field passes on that one
// setting, and the button below the fields asks for the recalculation.
void CMainFrame::BuildAdvancedTab(int tab) {
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("LIC"));
        auto* form = CompactForm(panel->Body());
        licWidth_ = AddEdit(form, tr("Width"), ID_RIBBON_LIC_WIDTH, "ID_RIBBON_LIC_WIDTH", tr("Width of noise texture in Pixel"));
        licHeight_ = AddEdit(form, tr("Height"), ID_RIBBON_LIC_HEIGHT, "ID_RIBBON_LIC_HEIGHT", tr("Height of noise texture in Pixel"));
        licKernel_ = AddEdit(form, tr("Kernel half size"), ID_RIBBON_LIC_K_HALFSIZE, "ID_RIBBON_LIC_K_HALFSIZE", tr("Half size of the integration Kernel"));
        licSeed_ = AddEdit(form, tr("Seed"), ID_RIBBON_LIC_SEED, "ID_RIBBON_LIC_SEED",
                           tr("Seed to Initialize random number generator used to generate the noise texture"));
        connect(licWidth_, &QLineEdit::editingFinished, this, [this] {
            // Width, height and kernel are read back from the view's LIC state after being set, so
            // the edit shows the number in force and not the one typed.
            view_.SetLicNoiseWidth(ReadEditInt(licWidth_->text()));
            licWidth_->setText(QString::asprintf("%d", view_.GetLicState().width));
            Repaint();
        });
        connect(licHeight_, &QLineEdit::editingFinished, this, [this] {
            view_.SetLicNoiseHeight(ReadEditInt(licHeight_->text()));
            licHeight_->setText(QString::asprintf("%d", view_.GetLicState().height));
            Repaint();
        });
        connect(licKernel_, &QLineEdit::editingFinished, this, [this] {
            view_.SetLicKernelHalfSize(ReadEditInt(licKernel_->text()));
            licKernel_->setText(QString::asprintf("%d", view_.GetLicState().kernelHalfSize));
            Repaint();
        });
        connect(licSeed_, &QLineEdit::editingFinished, this, [this] {
            view_.SetLicSeed(ReadEditInt(licSeed_->text()));
            Repaint();
        });
        auto* recalc = new QPushButton(tr("Re-calculate"), panel->Body());
        Tag(recalc, ID_RIBBON_LIC_RECALC, "ID_RIBBON_LIC_RECALC");
        recalc->setToolTip(tr("Recalculate LIC with changed settings"));
        form->addRow(recalc);
        connect(recalc, &QPushButton::clicked, this, [this] {
            view_.RecalculateLic();
            Repaint();
        });
    }
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("FTLE"));
        auto* form = CompactForm(panel->Body());
        ftleDuration_ = AddEdit(form, tr("Duration (frames)"), ID_RIBBON_FTLE_DURATION, "ID_RIBBON_FTLE_DURATION",
                                tr("Integration time T of the FTLE display mode in frames from the current frame; "
                                   "near the first or last frame it takes the frames that remain"));
        ftleBackward_ = new QCheckBox(tr("Backward"), panel->Body());
        Tag(ftleBackward_, ID_RIBBON_FTLE_BACKWARD, "ID_RIBBON_FTLE_BACKWARD");
        ftleBackward_->setToolTip(tr("Integrate backward in time (attracting structures) instead of forward"));
        form->addRow(ftleBackward_);
        connect(ftleDuration_, &QLineEdit::editingFinished, this, [this] {
            // The order matters: the duration is set, then read back bounded, and only then does
            // NoteFtleDuration work out its note from the new state.
            view_.SetFtleDuration(ReadEditInt(ftleDuration_->text()));
            // The view holds the duration to its bounds: the edit shows what it took.
            ftleDuration_->setText(QString::asprintf("%d", view_.GetFtleState().duration));
            NoteFtleDuration();
            Repaint();
        });
        // Sets the direction from the box's state instead of toggling it, so box and view cannot
        // drift apart here.
        connect(ftleBackward_, &QCheckBox::clicked, this, [this](bool checked) {
            view_.SetFtleBackward(checked);
            NoteFtleDuration();
            Repaint();
        });
    }
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Stream line fill"));
        auto* form = CompactForm(panel->Body());
        fillSeparation_ =
            AddEdit(form, tr("Separation (px)"), ID_RIBBON_FILL_SEPARATION, "ID_RIBBON_FILL_SEPARATION",
                    tr("The distance between neighbouring lines of the fill, in pixels of the view"));
        connect(fillSeparation_, &QLineEdit::editingFinished, this, [this] {
            // The separation is a real number. It is written back with %g, which drops trailing
            // zeros: 10 shows as "10" and 7.5 as "7.5".
            view_.SetFillSeparation(ReadEditReal(fillSeparation_->text()));
            fillSeparation_->setText(QString::asprintf("%g", static_cast<double>(view_.GetFillSeparation())));
        });
        auto* fill = new QPushButton(tr("Fill with stream lines"), panel->Body());
        Tag(fill, ID_RIBBON_FILL_STREAMLINES, "ID_RIBBON_FILL_STREAMLINES");
        fill->setToolTip(
            tr("Fill the region shown with evenly spaced stream lines of the current frame, each pinned "
               "to that frame"));
        form->addRow(fill);
        connect(fill, &QPushButton::clicked, this, &CMainFrame::OnFillWithStreamLines);
    }
    {
        CRibbonPanel* panel = ribbon_->AddPanel(tab, tr("Colors"));
        auto* form = CompactForm(panel->Body());
        colorAngle_ = new QSlider(Qt::Horizontal, panel->Body());
        Tag(colorAngle_, ID_COLOR_ANGLE, "ID_COLOR_ANGLE");
        colorAngle_->setRange(0, 360);
        colorAngle_->setValue(0);
        colorAngle_->setMinimumWidth(120);
        colorAngle_->setToolTip(tr("Adjust the color offset for e.g. the Vortex color coding or Vorticity renderer"));
        form->addRow(tr("Color angle"), colorAngle_);
        // valueChanged also arrives while the slider is being dragged, so the colours follow the
        // hand. Whole degrees from 0 to 360 are passed on.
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
        Tag(reset, ID_RIBBON_RESET_VIEWPORT, "ID_RIBBON_RESET_VIEWPORT");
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

// QColor gives each channel as 0 to 255, so the narrowing to eight bits loses nothing.
void CMainFrame::OnChooseColor(const QColor& chosen) {
    view_.SetColor(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                   static_cast<std::uint8_t>(chosen.blue()));
    Repaint();
}

// Takes the separation again before filling, by the same steps as the edit's own handler,
// including writing back what the view kept.
void CMainFrame::OnFillWithStreamLines() {
    // The edit's text counts even when it was not committed before the click.
    view_.SetFillSeparation(ReadEditReal(fillSeparation_->text()));
    fillSeparation_->setText(QString::asprintf("%g", static_cast<double>(view_.GetFillSeparation())));
    // The filling runs inside this handler, and the window takes no input until it is done, hence
    // the wait cursor. Qt stacks override cursors, so each set needs exactly one restore; a return
    // added between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    view_.FillWithStreamLines();
    QApplication::restoreOverrideCursor();
    UpdateTitle();
    Repaint();
}

// Marks vortices with the threshold now in the edit. As in OnFillWithStreamLines, the cursor calls
// must stay paired around the work.
void CMainFrame::OnMarkAllVortices() {
    // The threshold shown is the one used, also when its edit still has the focus.
    view_.SetVortexThreshold(vortexThreshold_->text().toStdString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    view_.MarkAllVortices();
    QApplication::restoreOverrideCursor();
    // The title is read from the document again, as adding objects can change whether it counts as
    // modified.
    UpdateTitle();
    Repaint();
}

// One handler for both directions. Undo and Redo tell whether a step was applied; only then are
// title and picture refreshed. The menu entries are refreshed in either case, because a refused
// step may mean that they were out of date.
void CMainFrame::OnUndoRedo(bool redo) {
    if (redo ? view_.Redo() : view_.Undo()) {
        // The modified flag follows the history.
        UpdateTitle();
        Repaint();
    }
    UpdateUndoCommands();
}

// Copies the history's state into the two shared actions, so that menu, quick-access bar and
// shortcuts change together; a disabled action does not answer its shortcut. A step text "Undo
// A&B" becomes "&Undo A&&B": the first ampersand marks the U, the doubled one shows as a single
// character.
void CMainFrame::UpdateUndoCommands() {
    // "Undo Delete" as a menu text: the step's own ampersands are no mnemonics.
    auto menuText = [](const std::string& text) { return "&" + QString::fromStdString(text).replace('&', "&&"); };
    QAction* undo = Command(ID_EDIT_UNDO);
    QAction* redo = Command(ID_EDIT_REDO);
    undo->setText(menuText(view_.UndoText()));
    undo->setEnabled(view_.CanUndo());
    redo->setText(menuText(view_.RedoText()));
    redo->setEnabled(view_.CanRedo());
}

// Qt sends ShortcutOverride to the focused widget before it looks for a shortcut, and passes it up
// the parents when it is not accepted. It therefore gets here only if the line edit did not claim
// the key. Accepting it makes Qt deliver an ordinary key press instead of triggering the window's
// action.
bool CMainFrame::event(QEvent* event) {
    // A focused line edit keeps Ctrl+Z and the redo keys for its own text, as it keeps Ctrl+C: Qt
    // lets it claim the keys it knows, and this claims for it those it leaves to the window (Ctrl+Y
    // where the desktop binds redo to Ctrl+Shift+Z alone).
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr) {
        // The combination includes the modifiers, so Ctrl+Z and Ctrl+Shift+Z compare as different
        // keys. The cast holds because a ShortcutOverride event is a QKeyEvent.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO}) {
            if (Command(id)->shortcuts().contains(pressed)) {
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::event(event);
}

// Sets the play buttons, frame edit and undo entries from the view and the document, then
// repaints. Animation state 1 checks Play, 2 checks reverse play, and other values leave both
// unchecked. Without a field the edit shows 0. setChecked does not trigger the actions, so the
// animation is not toggled again.
void CMainFrame::UpdateFrameControls() {
    const int animation = view_.GetAnimation();
    play_->setChecked(animation == 1);
    reversePlay_->setChecked(animation == 2);
    const CAmiraVectorField2D* field = doc_.GetField();
    frameEdit_->setText(QString::asprintf("%d", field == nullptr ? 0 : static_cast<int>(field->GetCurrentFrame())));
    // A frame change may lose a vortex, and with it what its steps could undo.
    UpdateUndoCommands();
    Repaint();
}

// Shows the document's title, or the default document name when it is empty, followed by the
// application's. It must be called after each change that can alter the name or the modified
// state.
void CMainFrame::UpdateTitle() {
    const std::string title = doc_.GetTitle();
    setWindowTitle(QString::fromStdString(title.empty() ? std::string(CKelvaneDoc::kDocName) : title) +
                   " - " + kAppTitle);
}

// An index other than 0 or 1 gives an empty string instead of reading past the two panes.
QString CMainFrame::StatusText(int pane) const {
    return pane >= 0 && pane < 2 ? status_[pane]->text() : QString();
}

// Does its work once, however often it is called. The flag is set before the view is called, so a
// call that comes back in here from OnFirstUpdate returns at once.
void CMainFrame::FirstUpdate() {
    if (firstUpdateDone_) return;
    firstUpdateDone_ = true;
    view_.OnFirstUpdate();
    UpdateFrameControls();
    UpdateTitle();
}

// --- commands ---

bool CMainFrame::OpenField(const QString& path, QString* error) {
    // Opening takes one or two attempts. The first uses default options. If the reader cannot tell
    // which variables to use, it fails with NEEDS_CHOICE and its candidates; the user picks in the
    // chooser, and the second attempt uses that choice. Other failures skip the chooser, and the
    // reason reported is that of the last attempt.
    SFlowReadError why;
    bool ok = doc_.OpenField(path.toStdString(), SFlowOptions{}, &why);
    if (!ok && why.kind == EFlowReadFailure::NEEDS_CHOICE) {
        QStringList candidates;
        for (const std::string& name : why.candidates) candidates << QString::fromStdString(name);
        CVelocityChooserDlg chooser(this, QFileInfo(path).fileName(), candidates, why.levels);
        // A cancelled chooser returns false with an empty error text. Callers rely on that pair to
        // tell it from a real failure, and show a message only when the text is not empty.
        if (ExecShellDialog(chooser) != QDialog::Accepted) {
            // Cancelled: nothing was opened and there is nothing to report.
            if (error != nullptr) error->clear();
            return false;
        }
        ok = doc_.OpenField(path.toStdString(), chooser.Options(), &why);
    }
    if (!ok && error != nullptr) *error = QString::fromStdString(why.reason);
    if (ok) AddRecentDocument(path);
    // These refreshes also run after a failed attempt, so the window matches whatever the document
    // then holds. Only the recent list is limited to success.
    UpdateFrameControls();
    UpdateTitle();
    UpdateUndoCommands();
    return ok;
}

// Loads an illustration through the view. On failure the reason goes to the caller, who decides
// whether to show it, and the title and the recent list are left alone. On success the frame
// controls are refreshed as well, just as after opening a field.
bool CMainFrame::OpenSvg(const QString& path, QString* error) {
    std::string reason;
    if (!view_.OpenSvg(path.toStdString(), &reason)) {
        if (error != nullptr) *error = QString::fromStdString(reason);
        // The refused file changed nothing but the selection, whose trackers go.
        Repaint();
        return false;
    }
    AddRecentDocument(path);
    UpdateFrameControls();
    UpdateTitle();
    UpdateUndoCommands();
    return true;
}

// Writes the illustration at a scale worked out from the view's present width and the document, so
// the window size at the time of saving enters the file. The title is refreshed either way, and
// showing the error is left to the caller.
bool CMainFrame::SaveAsSvg(const QString& path, QString* error) {
    std::string reason;
    const bool ok = SaveSvg(doc_, path.toStdString(), GetSvgScale(view_.GetClientWidth(), doc_), &reason);
    if (!ok && error != nullptr) *error = QString::fromStdString(reason);
    UpdateTitle();
    return ok;
}

// Starts an empty illustration without asking; OnFileNew asks first. The path name is cleared too,
// so the next save dialog is not sent to the previous file's folder.
void CMainFrame::NewIllustration() {
    doc_.OnNewDocument();
    doc_.SetPathName(std::string());
    UpdateFrameControls();
    UpdateTitle();
    UpdateUndoCommands();
}

// Answers whether the caller may go on and replace or close the illustration. An unmodified
// document and Discard give true, and Cancel gives false.
bool CMainFrame::MaybeSave() {
    if (!doc_.IsModified()) return true;
    const auto answer = QMessageBox::question(this, kAppTitle, tr("Save changes to the illustration?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                              QMessageBox::Save);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Discard) return true;
    // Saving opens a file dialog, which can itself be cancelled, or the writing can fail. Either
    // gives false here and so stops the open or close that asked.
    return OnFileSave();
}

void CMainFrame::OnFileNew() {
    if (MaybeSave()) NewIllustration();
}

// One file from an open dialog; empty when cancelled. Through the shell's dialog runner, which tests
// can answer.
QString CMainFrame::AskOpenPath(const QString& title, const QString& filter) {
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QList<QUrl> chosen = RunShellFileDialog(dialog);
    // A URL that is no local file turns into an empty path here, and the callers treat that like a
    // cancelled dialog.
    return chosen.isEmpty() ? QString() : chosen.front().toLocalFile();
}

// The question about unsaved changes comes before the file dialog, so cancelling it ends the
// command at once. The empty-error test at the end keeps a cancelled variable chooser silent.
void CMainFrame::OnFileOpen() {
    if (!MaybeSave()) return;
    const QString path = AskOpenPath(tr("Open"), QString(CKelvaneDoc::kFlowFilter) + ";;" + CKelvaneDoc::kFilter +
                                                       ";;" + tr("NetCDF (*.nc *.nc4 *.cdf)") + ";;" +
                                                       tr("VTK image data (*.vti *.pvd *.vtk)"));
    if (path.isEmpty()) return;
    QString error;
    if (!OpenField(path, &error) && !error.isEmpty()) ShowShellMessage(this, QMessageBox::Warning, error);
}

// Works as OnFileOpen does, but there is no chooser to cancel on this path, so each failure gets a
// message.
void CMainFrame::OnFileOpenSvg() {
    if (!MaybeSave()) return;
    const QString path = AskOpenPath(tr("Open SVG"), tr("Scalable Vector Graphics (*.svg)"));
    if (path.isEmpty()) return;
    QString error;
    if (!OpenSvg(path, &error)) ShowShellMessage(this, QMessageBox::Warning, error);
}

// Asks for a file name and saves the illustration as SVG or exports an Amira mesh. MaybeSave
// depends on the result: false means that the dialog was cancelled or the file was not written,
// and the illustration must not be thrown away.
bool CMainFrame::OnFileSave() {
    const QString svgFilter = tr("Scalable Vector Graphics (*.svg)");
    const QString amiraFilter = tr("Amira mesh (*.am)");
    QFileDialog dialog(this, tr("Save As"), QString(), svgFilter + ";;" + amiraFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added to a name typed without one. It has to match the filter the dialog
    // starts with, which is SVG.
    dialog.setDefaultSuffix("svg");
    if (!doc_.GetPathName().empty()) {
        const QFileInfo current(QString::fromStdString(doc_.GetPathName()));
        dialog.setDirectory(current.absolutePath());
    }
    dialog.selectFile(ProposedFileName(doc_));
    // The suffix follows the chosen type.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, amiraFilter](const QString& filter) {
        // Picking the mesh type and typing "flow" thus yields "flow.am", and the test further down
        // then sends it to the mesh export.
        dialog.setDefaultSuffix(filter == amiraFilter ? "am" : "svg");
    });
    const QList<QUrl> chosen = RunShellFileDialog(dialog);
    if (chosen.isEmpty()) return false;
    const QString path = chosen.front().toLocalFile();
    // The ending of the path decides what is written, not the chosen filter: "flow.AM" is exported
    // as a mesh even while the SVG type is selected.
    if (path.right(3).toLower() == ".am") return ExportAmiraMeshTo(path);
    QString error;
    if (SaveAsSvg(path, &error)) {
        AddRecentDocument(path);
        return true;
    }
    // Also without a field: the file stays as it was, the illustration stays modified.
    ShowShellMessage(this, QMessageBox::Warning, tr("The illustration could not be saved: %1.").arg(error));
    return false;
}

bool CMainFrame::ExportAmiraMeshTo(const QString& path) { return ExportAmiraMeshCommand(this, doc_, view_, path); }

void CMainFrame::OnFileSaveScreenshot() { SaveScreenshotCommand(this, doc_, view_, glView_); }

void CMainFrame::OnFileSaveVideo() {
    SaveVideoCommand(this, doc_, view_, glView_);
    // Reads the frame and the animation state back from the view once the command returns, so the
    // controls show whichever frame it left current.
    UpdateFrameControls();
}

void CMainFrame::OnFileSaveSeries() {
    SaveScreenshotSeriesCommand(this, doc_, view_, glView_);
    // Same refresh as after a video, for the same reason.
    UpdateFrameControls();
}

void CMainFrame::OnFileExportFigure() { ExportFigureCommand(this, doc_, view_, glView_); }

// Opens the manual in the desktop's own viewer. A stored address wins over the installed page.
void CMainFrame::OnManual() {
    // The manual's address is a setting; by default the manual installed with the program.
    QSettings settings = ShellSettings();
    QString address = settings.value(kManualKey).toString();
    if (address.isEmpty()) {
        const std::string local = FindRuntimeFile("docs/manual.html", RuntimeSearchDirs());
        // With neither an address in the settings nor a manual on disk the command does nothing,
        // without a message.
        if (local.empty()) return;
        // The path is made absolute and turned into a file URL, because the address is parsed as a
        // URL below, whether it came from the settings or from disk.
        address = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(local)).absoluteFilePath()).toString();
    }
    QDesktopServices::openUrl(QUrl(address));
}

void CMainFrame::OnAbout() {
    CAboutDlg about(this);
    ExecShellDialog(about);
}

// The browser's first width is applied at the first show only. Later shows leave it alone, so a
// width the user has dragged survives hiding and showing the window.
void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Dock sizes take only once the window has its layout.
    if (!browserSized_) {
        browserSized_ = true;
        resizeDocks({browser_}, {CObjectBrowser::kInitialWidth}, Qt::Horizontal);
    }
}

// Closing is refused when the user cancels the question or the save does not succeed; ignoring the
// event keeps the window open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (MaybeSave()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// Passes sliderPosition, which already holds the place the user asked for, and not value, which
// still holds the old one while actionTriggered is being handled.
void CMainFrame::OnScrollAction(bool horizontal, int action) {
    const QScrollBar* bar = horizontal ? hBar_ : vBar_;
    view_.OnScroll(horizontal, ScrollRequest(action), bar->sliderPosition());
    Repaint();
}

// --- IMainFrame ---

void CMainFrame::ShowObjectTab(const CDrawingObjectParams& params, bool keepOtherTabs) {
    if (objectTabs_ != nullptr) objectTabs_->ShowObjectTab(params, keepOtherTabs);
}

void CMainFrame::RefreshObjectTab(const CDrawingObjectParams& params) {
    if (objectTabs_ != nullptr) objectTabs_->RefreshObjectTab(params);
}

void CMainFrame::HideObjectTabs() {
    if (objectTabs_ != nullptr) objectTabs_->HideObjectTabs();
}

// Writes the view's settings into the ribbon. setText does not emit editingFinished, setChecked
// does not emit clicked and setCurrentIndex does not emit activated, so none of this runs the
// handlers that would send the values back to the view. The signals chosen in the Build functions
// must stay of that kind.
void CMainFrame::ShowViewDefaults(const CKelvaneView& view) {
    integrationSteps_->setText(QString::asprintf("%d", view.GetStreamlineLength()));
    stepLength_->setText(QString::asprintf("%.3f", static_cast<double>(view.GetStepLength())));
    arrowSize_->setText(QString::asprintf("%.3f", static_cast<double>(view.GetArrowSize())));
    // The view keeps the threshold as a fraction and the edit shows whole percent: 0.5 becomes
    // "50%". The decimals of the percentage are cut off, not rounded.
    vortexThreshold_->setText(QString::asprintf("%d%%", static_cast<int>(view.GetVortexThreshold() * 100.0f)));
    const CLicState& lic = view.GetLicState();
    licWidth_->setText(QString::asprintf("%d", lic.width));
    licHeight_->setText(QString::asprintf("%d", lic.height));
    licKernel_->setText(QString::asprintf("%d", lic.kernelHalfSize));
    licSeed_->setText(QString::asprintf("%d", lic.seed));
    ftleDuration_->setText(QString::asprintf("%d", view.GetFtleState().duration));
    ftleBackward_->setChecked(view.GetFtleState().backward);
    streakParticles_->setChecked(view.GetStreakAsParticles());
    autoTrajectory_->setChecked(view.GetAutoUpdateTrajectory());
    rakeCount_->setText(QString::asprintf("%d", view.GetRakeCount()));
    // Looks the kind up by its code. A code that is not in the list gives index -1, which leaves
    // the box without a selection.
    rakeKind_->setCurrentIndex(rakeKind_->findData(view.GetRakeKind()));
    fillSeparation_->setText(QString::asprintf("%g", static_cast<double>(view.GetFillSeparation())));
}

// Replaces the entries of the display mode and detector boxes. Each name keeps its place in the
// list as item data, and that number is what the boxes' handlers hand back to the view. So the
// order of the names must match the view's numbering.
void CMainFrame::FillViewLists(const std::vector<std::string>& displayModes, int displayMode,
                               const std::vector<std::string>& detectors, int detector) {
    auto fill = [](QComboBox* combo, const std::vector<std::string>& names, int current) {
        // Clearing and refilling moves the current index several times; with signals blocked,
        // nobody hears of these passing states.
        const QSignalBlocker block(combo);
        combo->clear();
        for (std::size_t i = 0; i < names.size(); ++i)
            combo->addItem(QString::fromStdString(names[i]), static_cast<int>(i));
        combo->setCurrentIndex(combo->findData(current));
    };
    fill(displayModes_, displayModes, displayMode);
    fill(detectors_, detectors, detector);
    if (objectTabs_ != nullptr) objectTabs_->FillSpeedLineLists();
}

// Writes the frame number only, without touching the play buttons, undo entries or picture as
// UpdateFrameControls does. The FTLE note is renewed because the number of frames that remain
// depends on the frame.
void CMainFrame::ShowFrameIndex(unsigned frame) {
    frameEdit_->setText(QString::asprintf("%d", static_cast<int>(frame)));
    NoteFtleDuration();
}

// Shows a note on the FTLE duration in the status bar. It stays silent without a field, in another
// display mode, or when FtleDurationNote has nothing to say, so callers need no test of their own.
void CMainFrame::NoteFtleDuration() {
    const CAmiraVectorField2D* field = doc_.GetField();
    if (field == nullptr || view_.GetDisplayMode() != DM_FTLE) return;
    const std::string note = FtleDurationNote(view_.GetFtleState(), *field, field->GetCurrentFrame());
    if (!note.empty()) ShowStatusMessage(note + ".");
}

void CMainFrame::SetStatusTexts(const std::string& first, const std::string& second) {
    status_[0]->setText(QString::fromStdString(first));
    status_[1]->setText(QString::fromStdString(second));
}

// A timed message: Qt hides the ordinary first pane while it is shown and brings it back
// afterwards. The second pane was added as a permanent widget and stays visible.
void CMainFrame::ShowStatusMessage(const std::string& text) {
    statusBar()->showMessage(QString::fromStdString(text), kStatusMessageMs);
}

// The path is copied, since the reference may no longer be valid when the timer fires. With the
// frame as the timer's context, the call is dropped if the window is destroyed first.
void CMainFrame::OnFieldDamaged(const std::string& fieldPath) {
    // Called from within a paint: the modal question waits for the event loop.
    const QString path = QString::fromStdString(fieldPath);
    QTimer::singleShot(0, this, [this, path] { AskReloadField(path); });
}

// Asks whether to read the changed file again. It goes on only if the document still shows the
// field the report was about; otherwise the question would name one file and reload another.
void CMainFrame::AskReloadField(const QString& path) {
    // The field may have been replaced in the meantime.
    if (doc_.GetField() == nullptr || QString::fromStdString(doc_.GetFieldPath()) != path) return;
    const QString name = QFileInfo(path).fileName();
    QMessageBox box(QMessageBox::Warning, kAppTitle,
                    tr("The file \"%1\" changed on disk while Kelvane was showing it. Reload it?").arg(name),
                    QMessageBox::NoButton, this);
    QAbstractButton* reload = box.addButton(tr("Reload"), QMessageBox::AcceptRole);
    box.addButton(tr("Keep showing"), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton*>(reload));
    // Closing the box without a choice gives null and therefore counts as keeping the field shown.
    if (AskShellQuestion(box) != reload) return;
    std::string error;
    if (!doc_.ReloadField(&error)) {
        ShowShellMessage(this, QMessageBox::Warning,
                         tr("The file \"%1\" could not be read again: %2").arg(name, QString::fromStdString(error)));
        return;
    }
    // The reloaded field may stand at another frame, so the frame edit and the undo entries are
    // read afresh, and the view is repainted.
    UpdateFrameControls();
}

// A new range can push the slider's value to its nearest end. Signals are blocked so that this
// shift is not sent to the view as an iso value chosen by the user.
void CMainFrame::SetIsoRange(int minimum, int maximum) {
    const QSignalBlocker block(isoSlider_);
    isoSlider_->setRange(minimum, maximum);
}

// --- recent documents ---

QStringList CMainFrame::RecentDocuments() const {
    // A key that was not stored yet reads as an empty list, so a first start needs no special
    // case.
    QSettings settings = ShellSettings();
    return settings.value(kRecentKey).toStringList();
}

void CMainFrame::AddRecentDocument(const QString& path) {
    // Absolute: the list must still name the file when Kelvane next starts in another folder.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList recent = RecentDocuments();
    // Removing before prepending moves a known file to the top instead of listing it twice. With A
    // B C D E stored, opening C gives C A B D E, while opening a new F gives F A B C D and drops
    // E.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentCount) recent.removeLast();
    QSettings settings = ShellSettings();
    // Must come before UpdateRecentMenu, which reads the list back from the settings and not from
    // this variable.
    settings.setValue(kRecentKey, recent);
    UpdateRecentMenu();
}

// Builds the submenu anew from the stored list, newest first. Entries show a number and the bare
// file name, so two files of the same name in different folders are told apart by the tool tip
// with the full path.
void CMainFrame::UpdateRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = RecentDocuments();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), this,
                               [this, path] { OpenAfterPrompt(path); })
            ->setToolTip(path);
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

// The common way in for dropped files and recent documents. A name ending in .svg, in upper or
// lower case, is opened as an illustration and everything else as a field. A false result with an
// empty error means the user cancelled, so no message is shown.
void CMainFrame::OpenAfterPrompt(const QString& path) {
    if (!MaybeSave()) return;
    QString error;
    const bool ok = path.endsWith(".svg", Qt::CaseInsensitive) ? OpenSvg(path, &error) : OpenField(path, &error);
    if (!ok && !error.isEmpty()) ShowShellMessage(this, QMessageBox::Warning, error);
}

// Called to bring a bar in line with the region shown. Signals are blocked so that the bar's own
// change is not mistaken for a scroll request.
void CMainFrame::SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) {
    QScrollBar* bar = horizontal ? hBar_ : vBar_;
    const QSignalBlocker block(bar);
    // The range must be set before the position, because Qt limits the position to the range in
    // force: moving to 300 while the old maximum is 100 would stop at 100.
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setVisible(show);
}

int CMainFrame::GetScrollPosition(bool horizontal) const { return (horizontal ? hBar_ : vBar_)->value(); }

// Only schedules a paint. Several calls within one handler are merged by Qt into one, so handlers
// may call it freely, even after a helper that already did.
void CMainFrame::Repaint() {
    if (glView_ != nullptr) glView_->update();
}

void CMainFrame::FocusView() {
    if (glView_ != nullptr) glView_->setFocus();
}

// Rebuilds the browser's list and checks the view's current tool in the gallery. Checking one
// action unchecks the others, as the group is exclusive. setChecked does not emit triggered, so
// SelectTool is not called back from here.
void CMainFrame::OnObjectsChanged(const ObjectList* objects) {
    if (browser_ != nullptr) browser_->Rebuild(objects);
    // The gallery follows the view's tool (the view falls back to Select after some placements).
    for (QAction* action : tools_->actions())
        if (action->data().toInt() == view_.GetCurrentTool()) action->setChecked(true);
}

void CMainFrame::OnHistoryChanged() { UpdateUndoCommands(); }

// Converts the position with the GL widget's ToLogical before mapping it to the screen, since Qt
// places menus in logical pixels. popup returns at once, and the chosen command runs later through
// its action.
void CMainFrame::ShowEditMenu(int x, int y) {
    if (glView_ == nullptr) return;
    const QPoint local(static_cast<int>(glView_->ToLogical(x)), static_cast<int>(glView_->ToLogical(y)));
    editMenu_->popup(glView_->mapToGlobal(local));
}
