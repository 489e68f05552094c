/*
 * Builds the shell's dialogs: the about box, the folder chooser, the progress pop-up and three
 * forms for exporting a mesh, a screenshot series and a figure. The forms share one path: the
 * constructor fills the fields from stored values, and accept() reads the fields into locals,
 * checks them, and only then stores them and closes. A failed check leaves the form open and the
 * values from its fields unstored. Messages, questions and file choosers pass through the
 * functions that consult CDialogHooks first, so a hook can answer in place of the user. The
 * progress pop-up runs no loop and only records that cancelling was asked for.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "Ribbon.h"
#include "ShellSettings.h"

namespace {

// The framework's number-check texts.
QString IntegerText() { return QStringLiteral("Please enter an integer."); }
// Shared by ReadFloat and ReadDouble.
QString NumberText() { return QStringLiteral("Please enter a number."); }
QString IntegerRangeText(int low, int high) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

// Horizontal dialog units of the dialog's font, so that minimum sizes follow the font size.
int DialogUnitsX(const QWidget* widget, int units) {
    // One unit is a quarter of the average character width. Multiplying first keeps the fraction
    // until the end: 42 units at a width of 7 give 294 / 4 = 73, whereas 7 / 4 first would round
    // to 1 and give 42.
    return units * QFontMetrics(widget->font()).averageCharWidth() / 4;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int id) {
    // The parent owns the edit and deletes it. The object name and the controlId property let it
    // be looked up from outside without access to the member.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setProperty("controlId", id);
    return edit;
}

// Digits only, as typed; text set in code or an empty field still reaches the number check.
void DigitsOnly(QLineEdit* edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

// A decimal number as typed, with sign, point and exponent: domain bounds are fractional and may
// be negative.
void DecimalOnly(QLineEdit* edit) {
    // Every part is optional, so unfinished entries such as "-", "." or "1e" match while typing.
    // They are no numbers, and ReadFloat refuses them when OK is pressed.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]*)?")), edit));
}

// Refuses the field with a message and puts the cursor into it, the way the framework's check does.
bool Refuse(QWidget* dialog, QLineEdit* edit, const QString& text) {
    // The message comes first and blocks until it is dismissed; then the whole text is selected,
    // so that typing replaces it. The result is always false, which lets a check end with "return
    // Refuse(...)".
    ShowShellMessage(dialog, QMessageBox::Warning, text);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// Writes the value only on success. Digits alone do not guarantee that: 99999999999 passes the
// validator but does not fit an int, so it is refused with the same text as an empty field.
bool ReadInt(QWidget* dialog, QLineEdit* edit, int& value) {
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    if (!ok) return Refuse(dialog, edit, IntegerText());
    value = read;
    return true;
}

bool ReadFloat(QWidget* dialog, QLineEdit* edit, float& value) {
    bool ok = false;
    // The conversion expects a decimal point whatever the system's locale is, matching what the
    // validator lets through.
    const float read = edit->text().trimmed().toFloat(&ok);
    if (!ok) return Refuse(dialog, edit, NumberText());
    value = read;
    return true;
}

// As ReadFloat, but keeps double precision for the millimetres and the resolution, which are
// multiplied before being rounded to pixels.
bool ReadDouble(QWidget* dialog, QLineEdit* edit, double& value) {
    bool ok = false;
    const double read = edit->text().trimmed().toDouble(&ok);
    if (!ok) return Refuse(dialog, edit, NumberText());
    value = read;
    return true;
}

// A positive decimal number as typed: sizes and resolutions have neither sign nor exponent.
void PositiveDecimalOnly(QLineEdit* edit) {
    // An empty field or a single "." still matches here and is caught by ReadDouble; zero is
    // caught later by ReadPositive.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), edit));
}

// Six significant digits hide the noise of widening a float: 0.1f shows as 0.1, not 0.100000001.
// Large values turn to exponent form, 1234567 to 1.23457e+06, which is why DecimalOnly has to
// admit an exponent.
QString FloatText(float value) { return QString::number(static_cast<double>(value), 'g', 6); }

// Makes the button row and hands the OK button back through the second argument, so the dialog can
// keep it. The row belongs to the dialog, and the button to the row.
QDialogButtonBox* OkCancel(QDialog* dialog, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    *ok = buttons->button(QDialogButtonBox::Ok);
    (*ok)->setDefault(true);
    // accept is virtual, so although the base class is named here, a click runs the derived
    // dialog's own accept() with its checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// --- hooks ---

CDialogHooks& CDialogHooks::Get() {
    // Created on first use and shared by the whole program. The reference is writable, so a hook
    // that is set stays in force until it is replaced or cleared.
    static CDialogHooks hooks;
    return hooks;
}

// With a hook set no box appears, and the hook alone decides what happens to the text. Otherwise
// this returns only after the box is closed, so successive warnings appear one by one.
void ShowShellMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    const CDialogHooks& hooks = CDialogHooks::Get();
    if (hooks.message) {
        hooks.message(parent, icon, text);
        return;
    }
    QMessageBox box(icon, kAppTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

// The returned button belongs to the box, so it must be compared before the box goes out of scope.
// It can be null when the box was closed without a button being chosen.
QAbstractButton* AskShellQuestion(QMessageBox& box) {
    const CDialogHooks& hooks = CDialogHooks::Get();
    if (hooks.question) return hooks.question(box);
    box.exec();
    return box.clickedButton();
}

// The result is the dialog's own code, Accepted or Rejected, or whatever the hook returns in its
// place.
int ExecShellDialog(QDialog& dialog) {
    const CDialogHooks& hooks = CDialogHooks::Get();
    return hooks.exec ? hooks.exec(dialog) : dialog.exec();
}

// An empty list stands for a cancelled chooser, so callers need not look at the dialog's result
// code.
QList<QUrl> RunShellFileDialog(QFileDialog& dialog) {
    const CDialogHooks& hooks = CDialogHooks::Get();
    if (hooks.fileDialog) return hooks.fileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedUrls();
}

// --- About ---

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Kelvane"));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    // The application's icon; the vortex glyph while none is installed.
    const int side = QFontMetrics(font()).height() * 2;
    const QIcon appIcon = QApplication::windowIcon().isNull() ? RibbonIcon(ERibbonGlyph::Vortex, side)
                                                              : QApplication::windowIcon();
    // The side is twice the text height, so the icon grows with the font. The same side is used
    // for drawing the fallback glyph, which therefore needs no scaling.
    icon->setPixmap(appIcon.pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    version_ = new QLabel(QString::fromUtf8(kVersionText), this);
    version_->setObjectName("version");
    version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("ok");
    ok->setProperty("controlId", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(DialogUnitsX(this, 7));
    row->addWidget(version_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(DialogUnitsX(this, 294));
}

QString CAboutDlg::VersionText() const { return version_->text(); }

// --- folder chooser ---

CFolderDialog::EResult CFolderDialog::Run() {
    // A new chooser is made for each run. Nothing is kept from it except the path, and that only
    // when FOLDER_OK is returned.
    QFileDialog dialog(parent_, Title());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QList<QUrl> chosen = RunShellFileDialog(dialog);
    if (chosen.isEmpty()) return FOLDER_CANCELLED;
    // A location without a file-system path (a remote or virtual place) is no folder to write to.
    if (!chosen.front().isLocalFile() || chosen.front().toLocalFile().isEmpty()) return FOLDER_FAILED;
    // Set last, so a cancelled or failed run leaves an earlier path untouched.
    path_ = chosen.front().toLocalFile();
    return FOLDER_OK;
}

// --- progress ---

CStatusDlg::CStatusDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("statusDialog");
    // Takes the input while the series runs, without running a loop of its own.
    setWindowModality(Qt::ApplicationModal);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    bar_ = new QProgressBar(frame);
    bar_->setObjectName("progress");
    bar_->setProperty("controlId", 1005);
    bar_->setMinimumWidth(DialogUnitsX(this, 180));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), frame);
    cancel_->setObjectName("cancel");
    // The button takes the same way as the Esc key, which QDialog also turns into reject(), so
    // both are recorded alike.
    connect(cancel_, &QPushButton::clicked, this, &CStatusDlg::reject);
    auto* inner = new QHBoxLayout(frame);
    inner->addWidget(bar_, 1);
    inner->addWidget(cancel_);
    auto* outer = new QVBoxLayout(this);
    // The pop-up has no window frame, so without margins the drawn box becomes its visible edge.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

void CStatusDlg::ShowCentred() {
    // The size must be settled before the move, because the centre of rect() is subtracted below.
    // A pop-up of 200 x 40 has its centre at (99, 19); over an area centred on (500, 400) it goes
    // to (401, 381).
    adjustSize();
    // Centres on the top-level window around the parent, not on the parent itself, which may be a
    // small child widget. Without a parent the free area of the screen serves instead.
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect area = over != nullptr ? over->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
    show();
}

void CStatusDlg::SetRange(int low, int high) { bar_->setRange(low, high); }

void CStatusDlg::SetPos(int position) { bar_->setValue(position); }

// QDialog::reject is deliberately not called: it would hide the pop-up while the series is still
// running.
void CStatusDlg::reject() {
    // Only marks the request: the owner ends the series and destroys the pop-up.
    cancelled_ = true;
    // Shows that the request was taken. Pressing Esc again only sets the same flag once more.
    cancel_->setEnabled(false);
}

// --- AmiraMesh export ---

CSaveAmiraMeshDlg::CSaveAmiraMeshDlg(const DomainRect& shown, QWidget* parent)
    : QDialog(parent), bounds_(shown) {
    setWindowTitle(QStringLiteral("Dialog"));
    entire_ = new QCheckBox(QStringLiteral("Entire domain"), this);
    entire_->setObjectName("entireDomain");
    entire_->setProperty("controlId", static_cast<int>(IDC_ENTIRE_DOMAIN));
    xmin_ = MakeEdit(this, "xMin", IDC_XMIN);
    ymin_ = MakeEdit(this, "yMin", IDC_YMIN);
    xmax_ = MakeEdit(this, "xMax", IDC_XMAX);
    ymax_ = MakeEdit(this, "yMax", IDC_YMAX);
    first_ = MakeEdit(this, "fromFrame", IDC_FIRST_FRAME);
    end_ = MakeEdit(this, "toFrame", IDC_END_FRAME);
    for (QLineEdit* edit : {xmin_, ymin_, xmax_, ymax_}) DecimalOnly(edit);
    DigitsOnly(first_);
    DigitsOnly(end_);
    for (QLineEdit* edit : {xmin_, ymin_, xmax_, ymax_, first_, end_})
        edit->setMinimumWidth(DialogUnitsX(this, 42));
    // The bounds start at the region passed in, while the frames below start at the member
    // defaults.
    xmin_->setText(FloatText(shown.xmin));
    ymin_->setText(FloatText(shown.ymin));
    xmax_->setText(FloatText(shown.xmax));
    ymax_->setText(FloatText(shown.ymax));
    first_->setText(QString::number(firstFrame_));
    end_->setText(QString::number(endFrame_));

    auto* domain = new QGroupBox(QStringLiteral("Domain"), this);
    auto* domainGrid = new QGridLayout(domain);
    domainGrid->addWidget(entire_, 0, 0, 1, 4);
    domainGrid->addWidget(new QLabel(QStringLiteral("x-min:"), domain), 1, 0);
    domainGrid->addWidget(xmin_, 1, 1);
    domainGrid->addWidget(new QLabel(QStringLiteral("x-max:"), domain), 1, 2);
    domainGrid->addWidget(xmax_, 1, 3);
    domainGrid->addWidget(new QLabel(QStringLiteral("y-min:"), domain), 2, 0);
    domainGrid->addWidget(ymin_, 2, 1);
    domainGrid->addWidget(new QLabel(QStringLiteral("y-max:"), domain), 2, 2);
    domainGrid->addWidget(ymax_, 2, 3);
    domainGrid->setColumnStretch(1, 1);
    domainGrid->setColumnStretch(3, 1);

    auto* frames = new QGroupBox(QStringLiteral("Time steps"), this);
    auto* framesGrid = new QGridLayout(frames);
    framesGrid->addWidget(new QLabel(QStringLiteral("From:"), frames), 0, 0);
    framesGrid->addWidget(first_, 0, 1);
    framesGrid->addWidget(new QLabel(QStringLiteral("To:"), frames), 0, 2);
    framesGrid->addWidget(end_, 0, 3);
    framesGrid->setColumnStretch(1, 1);
    framesGrid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(domain);
    layout->addWidget(frames);
    layout->addStretch(1);
    layout->addWidget(OkCancel(this, &ok_));
    setMinimumWidth(DialogUnitsX(this, 166));

    // Set before the connection is made, so the handler does not run during construction; the
    // direct call to UpdateEnabling below brings the fields into their first state.
    entire_->setChecked(entireDomain_);
    // The flag follows the box at once, unlike the numbers, which are stored only by accept().
    connect(entire_, &QCheckBox::toggled, this, [this](bool on) {
        entireDomain_ = on;
        UpdateEnabling();
    });
    UpdateEnabling();
}

// Gives null for an id that is not a text field, such as that of the check box, so the result must
// be tested for ids not known to be edits.
QLineEdit* CSaveAmiraMeshDlg::Edit(EControl id) const {
    switch (id) {
        case IDC_FIRST_FRAME:
            return first_;
        case IDC_END_FRAME:
            return end_;
        case IDC_XMIN:
            return xmin_;
        case IDC_YMIN:
            return ymin_;
        case IDC_XMAX:
            return xmax_;
        case IDC_YMAX:
            return ymax_;
        default:
            return nullptr;
    }
}

// Only the four bounds depend on the check box; the time steps stay editable, since they apply to
// the entire domain as well.
void CSaveAmiraMeshDlg::UpdateEnabling() {
    for (QLineEdit* edit : {xmin_, ymin_, xmax_, ymax_}) edit->setEnabled(!entireDomain_);
}

void CSaveAmiraMeshDlg::accept() {
    int first = 0, end = 0;
    // The reads stop at the first bad field, so one press of OK brings at most one message and the
    // cursor stays in the field it is about.
    if (!ReadInt(this, first_, first) || !ReadInt(this, end_, end)) return;
    // Starts as a copy of the stored bounds, so these survive unchanged when the entire domain is
    // chosen and nothing is read over them.
    DomainRect bounds = bounds_;
    // Disabled bounds are not used, so what they hold does not matter.
    if (!entireDomain_ && (!ReadFloat(this, xmin_, bounds.xmin) || !ReadFloat(this, ymin_, bounds.ymin) ||
                           !ReadFloat(this, xmax_, bounds.xmax) || !ReadFloat(this, ymax_, bounds.ymax)))
        return;
    // From here on nothing can fail, so frames and bounds change together or not at all.
    firstFrame_ = first;
    endFrame_ = end;
    bounds_ = bounds;
    QDialog::accept();
}

// --- screenshot series ---

CSaveScreenshotSeriesDlg::CSaveScreenshotSeriesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Save Screenshot Series"));
    fileName_ = MakeEdit(this, "fileName", IDC_FILE_NAME);
    folder_ = MakeEdit(this, "folder", IDC_FOLDER);
    start_ = MakeEdit(this, "startFrame", IDC_START_FRAME);
    end_ = MakeEdit(this, "endFrame", IDC_END_FRAME);
    particles_ = MakeEdit(this, "newParticles", IDC_NEW_PARTICLES);
    // These three hold whole numbers without a sign, so a negative frame cannot be typed.
    for (QLineEdit* edit : {start_, end_, particles_}) {
        DigitsOnly(edit);
        edit->setMaximumWidth(DialogUnitsX(this, 60));
    }
    grow_ = new QCheckBox(QStringLiteral("Grow streak line"), this);
    grow_->setObjectName("growStreakLine");
    grow_->setProperty("controlId", static_cast<int>(IDC_GROW));
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName("browseFolder");
    browse_->setProperty("controlId", static_cast<int>(IDC_BROWSE));
    // Push buttons in a dialog are auto-default, so without this the browse button would take over
    // from OK as the default button while it has the focus.
    browse_->setAutoDefault(false);
    // As narrow as its text: the folder edit takes the width.
    browse_->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("...")) +
                           DialogUnitsX(this, 12));
    connect(browse_, &QPushButton::clicked, this, &CSaveScreenshotSeriesDlg::OnBrowse);

    // Shows the settings the dialog was created with; accept() replaces them as a whole.
    fileName_->setText(settings_.fileName);
    folder_->setText(settings_.folder);
    start_->setText(QString::number(settings_.startFrame));
    end_->setText(QString::number(settings_.endFrame));
    grow_->setChecked(settings_.growStreakLine);
    particles_->setText(QString::number(settings_.newParticles));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File Name:"), fileName_);
    form->addRow(QStringLiteral("Folder:"), folderRow);
    form->addRow(QStringLiteral("Start Frame:"), start_);
    form->addRow(QStringLiteral("End Frame:"), end_);

    auto* streak = new QGroupBox(QStringLiteral("Streak line"), this);
    auto* streakForm = new QFormLayout(streak);
    streakForm->addRow(grow_);
    streakForm->addRow(QStringLiteral("New Particles per step"), particles_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(streak);
    layout->addStretch(1);
    layout->addWidget(OkCancel(this, &ok_));
    setMinimumWidth(DialogUnitsX(this, 316));
}

// Gives null for ids of controls that are not text fields, such as the browse button.
QLineEdit* CSaveScreenshotSeriesDlg::Edit(EControl id) const {
    switch (id) {
        case IDC_FILE_NAME:
            return fileName_;
        case IDC_FOLDER:
            return folder_;
        case IDC_START_FRAME:
            return start_;
        case IDC_END_FRAME:
            return end_;
        case IDC_NEW_PARTICLES:
            return particles_;
        default:
            return nullptr;
    }
}

void CSaveScreenshotSeriesDlg::OnBrowse() {
    // The path is read only after FOLDER_OK, the one result for which the chooser sets it.
    // Cancelling, or choosing a place without a local path, keeps the folder text as it is, and no
    // message is shown.
    CFolderDialog chooser(this);
    // Only the folder field changes: whatever was typed into the others stays.
    if (chooser.Run() == CFolderDialog::FOLDER_OK) folder_->setText(chooser.GetFolderPath());
}

void CSaveScreenshotSeriesDlg::accept() {
    // Checking goes in two stages. Number fields come first, and a bad one ends the attempt, since
    // the later comparison needs both frames. Then the names and the frame order are tested
    // together: an empty file name with frames 10 to 5 gives two warnings before the dialog is
    // usable again.
    CScreenshotSeriesSettings read;
    read.fileName = fileName_->text();
    read.folder = folder_->text();
    if (!ReadInt(this, start_, read.startFrame) || !ReadInt(this, end_, read.endFrame)) return;
    read.growStreakLine = grow_->isChecked();
    // The step is only used while growing, so without growth it is neither read nor checked.
    if (read.growStreakLine) {
        if (!ReadInt(this, particles_, read.newParticles)) return;
        // ReadInt only proves that the text is a number, so the limits are tested here; both
        // limits themselves are accepted.
        if (read.newParticles < kMinNewParticles || read.newParticles > kMaxNewParticles) {
            Refuse(this, particles_, IntegerRangeText(kMinNewParticles, kMaxNewParticles));
            return;
        }
    } else {
        // Carries the earlier step over, so that switching growth off does not reset it to the
        // default of a fresh settings object.
        read.newParticles = settings_.newParticles;
    }
    // Every problem gets its own warning, one after the other.
    bool complete = true;
    if (read.fileName.isEmpty()) {
        ShowShellMessage(this, QMessageBox::Warning, NoFileNameText());
        complete = false;
    }
    if (read.folder.isEmpty()) {
        ShowShellMessage(this, QMessageBox::Warning, NoFolderText());
        complete = false;
    }
    // Equal frames pass: 5 to 5 is accepted, 6 to 5 is not.
    if (read.endFrame < read.startFrame) {
        ShowShellMessage(this, QMessageBox::Warning, FrameOrderText());
        complete = false;
    }
    if (!complete) return;
    // Reached only when nothing was wrong, so the stored settings are a complete set that passed
    // the checks above.
    settings_ = read;
    QDialog::accept();
}

// --- figure export ---

long long CExportFigureDlg::PixelsOf(double mm, double dpi) {
    // Millimetres become inches (25.4 mm each), then dots. 180 mm at 300 dpi make 2125.98, rounded
    // to 2126; 120 mm make 1417.32, rounded to 1417. The test below is written as "not less than"
    // so that a NaN, for which every comparison is false, takes the early return too.
    const double px = mm / 25.4 * dpi;
    // Far beyond any figure; keeps the rounding defined for absurd entries.
    if (!(px < 1e12)) return 1000000000000LL;
    return std::llround(px);
}

CExportFigureDlg::CExportFigureDlg(const QString& shown, const SFigureRequest& initial, QWidget* parent)
    : QDialog(parent), request_(initial) {
    setWindowTitle(QStringLiteral("Export Figure"));
    pixels_ = new QRadioButton(QStringLiteral("Size in pixels"), this);
    pixels_->setObjectName("sizeInPixels");
    pixels_->setProperty("controlId", static_cast<int>(IDC_SIZE_PIXELS));
    millimetres_ = new QRadioButton(QStringLiteral("Size in millimetres"), this);
    millimetres_->setObjectName("sizeInMillimetres");
    millimetres_->setProperty("controlId", static_cast<int>(IDC_SIZE_MILLIMETRES));
    widthPx_ = MakeEdit(this, "widthPx", IDC_WIDTH_PX);
    heightPx_ = MakeEdit(this, "heightPx", IDC_HEIGHT_PX);
    widthMm_ = MakeEdit(this, "widthMm", IDC_WIDTH_MM);
    heightMm_ = MakeEdit(this, "heightMm", IDC_HEIGHT_MM);
    dpi_ = MakeEdit(this, "dpi", IDC_DPI);
    DigitsOnly(widthPx_);
    DigitsOnly(heightPx_);
    for (QLineEdit* edit : {widthMm_, heightMm_, dpi_}) PositiveDecimalOnly(edit);
    for (QLineEdit* edit : {widthPx_, heightPx_, widthMm_, heightMm_, dpi_})
        edit->setMaximumWidth(DialogUnitsX(this, 48));
    axes_ = new QCheckBox(QStringLiteral("Axes"), this);
    axes_->setObjectName("axes");
    axes_->setProperty("controlId", static_cast<int>(IDC_AXES));
    legend_ = new QCheckBox(QStringLiteral("Legend"), this);
    legend_->setObjectName("legend");
    legend_->setProperty("controlId", static_cast<int>(IDC_LEGEND));
    shown_ = new QLabel(shown, this);
    shown_->setObjectName("shown");
    shown_->setProperty("controlId", static_cast<int>(IDC_SHOWN));
    shown_->setWordWrap(true);

    // All three values must be positive for the dialog to open in millimetres; if one is missing,
    // it opens in pixels.
    const bool inMm = initial.widthMm > 0 && initial.heightMm > 0 && initial.dpi > 0;
    // A usual double-column print size when none is given yet.
    const SFigureRequest print = [&] {
        // A copy, so the request itself is not altered by the suggested values. They replace all
        // three numbers together, since a size without its resolution would mean nothing, and they
        // appear in fields that are greyed until millimetres are chosen.
        SFigureRequest r = initial;
        if (!inMm) {
            r.widthMm = 180;
            r.heightMm = 120;
            r.dpi = 300;
        }
        return r;
    }();
    // In millimetre mode these greyed fields show the pixel size held in the request, which is not
    // updated while the millimetres are being edited.
    widthPx_->setText(QString::number(initial.widthPx));
    heightPx_->setText(QString::number(initial.heightPx));
    // Eight significant digits, two more than for the float bounds of the mesh dialog, as these
    // values are doubles.
    widthMm_->setText(QString::number(print.widthMm, 'g', 8));
    heightMm_->setText(QString::number(print.heightMm, 'g', 8));
    dpi_->setText(QString::number(print.dpi, 'g', 8));
    (inMm ? millimetres_ : pixels_)->setChecked(true);
    axes_->setChecked(initial.axes);
    legend_->setChecked(initial.legend);

    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    auto* grid = new QGridLayout(size);
    grid->addWidget(pixels_, 0, 0, 1, 6);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), size), 1, 0);
    grid->addWidget(widthPx_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), size), 1, 2);
    grid->addWidget(heightPx_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("pixels"), size), 1, 4);
    grid->addWidget(millimetres_, 2, 0, 1, 6);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), size), 3, 0);
    grid->addWidget(widthMm_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), size), 3, 2);
    grid->addWidget(heightMm_, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("mm"), size), 3, 4);
    grid->addWidget(new QLabel(QStringLiteral("Resolution:"), size), 4, 0);
    grid->addWidget(dpi_, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("dpi"), size), 4, 2);
    grid->setColumnStretch(5, 1);

    auto* contents = new QGroupBox(QStringLiteral("Contents"), this);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->addWidget(axes_);
    contentsLayout->addWidget(legend_);
    contentsLayout->addWidget(shown_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(size);
    layout->addWidget(contents);
    layout->addStretch(1);
    layout->addWidget(OkCancel(this, &ok_));
    setMinimumWidth(DialogUnitsX(this, 220));

    // One connection is enough: the two radio buttons share a parent and exclude each other, so
    // choosing either one toggles this one.
    connect(pixels_, &QRadioButton::toggled, this, &CExportFigureDlg::UpdateEnabling);
    UpdateEnabling();
}

// Gives null for the radio buttons, the check boxes and the label, which are not text fields.
QLineEdit* CExportFigureDlg::Edit(EControl id) const {
    switch (id) {
        case IDC_WIDTH_PX:
            return widthPx_;
        case IDC_HEIGHT_PX:
            return heightPx_;
        case IDC_WIDTH_MM:
            return widthMm_;
        case IDC_HEIGHT_MM:
            return heightMm_;
        case IDC_DPI:
            return dpi_;
        default:
            return nullptr;
    }
}

// Exactly one group of fields is open at a time, the same group that accept() reads.
void CExportFigureDlg::UpdateEnabling() {
    const bool inPx = pixels_->isChecked();
    for (QLineEdit* edit : {widthPx_, heightPx_}) edit->setEnabled(inPx);
    for (QLineEdit* edit : {widthMm_, heightMm_, dpi_}) edit->setEnabled(!inPx);
}

// The number is already written to side when the range test fails, so a caller must not use it
// after a false result. 0 is refused here although it is a valid integer.
bool CExportFigureDlg::ReadPixelSide(QLineEdit* edit, int& side) {
    if (!ReadInt(this, edit, side)) return false;
    if (side >= 1 && side <= kMaxFigureSide) return true;
    return Refuse(this, edit, IntegerRangeText(1, kMaxFigureSide));
}

bool CExportFigureDlg::ReadPositive(QLineEdit* edit, double& value) {
    if (!ReadDouble(this, edit, value)) return false;
    // A NaN fails the first comparison and infinity the second, so PixelsOf is given only finite,
    // positive numbers by accept().
    return value > 0 && std::isfinite(value) ? true : Refuse(this, edit, PositiveText());
}

// Repeats the conversion to judge its result, as a positive size can still be too small: 0.01 mm
// at 300 dpi is 0.12 of a dot and rounds to 0 pixels. The message goes to the field of the side,
// although the resolution may be what needs changing.
bool CExportFigureDlg::CheckPixelsOf(QLineEdit* edit, double mm, double dpi) {
    const long long px = PixelsOf(mm, dpi);
    if (px >= 1 && px <= kMaxFigureSide) return true;
    // The two texts are put in with one call and fill %1 and %2; the numbers then take the lowest
    // markers left, %3 and %4, so the order of these calls matters.
    return Refuse(this, edit,
                  QStringLiteral("At %1 dpi, %2 mm make %3 pixels; a side of the figure must be 1 to %4 pixels.")
                      .arg(QString::number(dpi, 'g', 8), QString::number(mm, 'g', 8))
                      .arg(px)
                      .arg(kMaxFigureSide));
}

void CExportFigureDlg::accept() {
    // Starts from a fresh request, not from the stored one, so after a choice in pixels the
    // millimetre values are those of a default request and what the greyed fields hold is ignored.
    SFigureRequest read;
    if (pixels_->isChecked()) {
        if (!ReadPixelSide(widthPx_, read.widthPx) || !ReadPixelSide(heightPx_, read.heightPx)) return;
    } else {
        // The resolution is read before either side is checked, because both pixel counts depend
        // on it.
        if (!ReadPositive(widthMm_, read.widthMm) || !ReadPositive(heightMm_, read.heightMm) ||
            !ReadPositive(dpi_, read.dpi))
            return;
        if (!CheckPixelsOf(widthMm_, read.widthMm, read.dpi) || !CheckPixelsOf(heightMm_, read.heightMm, read.dpi))
            return;
        // The narrowing is sound because CheckPixelsOf has just held the same results to at most
        // kMaxFigureSide. 180 x 120 mm at 300 dpi are stored as 2126 x 1417, next to the
        // millimetres they came from.
        read.widthPx = static_cast<int>(PixelsOf(read.widthMm, read.dpi));
        read.heightPx = static_cast<int>(PixelsOf(read.heightMm, read.dpi));
    }
    read.axes = axes_->isChecked();
    read.legend = legend_->isChecked();
    // The request is replaced in one step, after the last check that can refuse.
    request_ = read;
    QDialog::accept();
}
