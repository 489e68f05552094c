#pragma once
// The shell's small dialogs: About, the folder chooser, the progress pop-up of a screenshot series,
// the AmiraMesh export's sub-domain and frame range, the screenshot series' settings and the size and
// contents of an exported figure.
//
// Every message box, modal run and file dialog of these dialogs and of the commands that use them
// goes through CDialogHooks, so that tests can answer them without blocking. Each field widget is
// named (objectName) after what it holds and carries its control id in the property "controlId".

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

#include "Figure.h"
#include "Geometry.h"

class QAbstractButton;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// How the shell shows message boxes and runs modal dialogs. An empty function means the real
// thing; tests install their own and clear them afterwards.
struct CDialogHooks {
    // A message box with one OK button.
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text)> message;
    // Runs a configured question box with buttons of its own; the button chosen (null: none).
    std::function<QAbstractButton*(QMessageBox& box)> question;
    // Runs a configured modal dialog of our own (About, export, series) and returns its result.
    std::function<int(QDialog& dialog)> exec;
    // Runs a configured file or folder dialog; the chosen URLs, empty when cancelled.
    std::function<QList<QUrl>(QFileDialog& dialog)> fileDialog;

    static CDialogHooks& Get();
};

// The shell's message box (caption "Kelvane", OK only), or the installed hook.
void ShowShellMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
// Runs the question box modally and returns the button clicked (null when it was closed without
// one), or the installed hook's answer.
QAbstractButton* AskShellQuestion(QMessageBox& box);
// dialog.exec(), or the installed hook.
int ExecShellDialog(QDialog& dialog);
// The chosen URLs of a file dialog run modally (empty when cancelled), or the installed hook.
QList<QUrl> RunShellFileDialog(QFileDialog& dialog);

// The About box: the application icon, "Kelvane, Version 1.0" and OK. Escape closes it too.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString VersionText() const;

private:
    QLabel* version_ = nullptr;
};

// The browse-for-folder dialog: file-system folders only, from the top of the tree, nothing
// preselected.
class CFolderDialog {
public:
    enum EResult { FOLDER_OK, FOLDER_CANCELLED, FOLDER_FAILED };

    explicit CFolderDialog(QWidget* parent = nullptr) : parent_(parent) {}
    // Modal. Only FOLDER_OK delivers a path; FOLDER_FAILED when the chosen item has none (a
    // location that is not a local folder).
    EResult Run();
    const QString& GetFolderPath() const { return path_; }
    static QString Title() { return QStringLiteral("Select base folder"); }

private:
    QWidget* parent_;
    QString path_;
};

// The progress pop-up of a screenshot series: a bordered, captionless window centred over its
// parent with one progress bar and a Cancel button. It is not run modally (the caller keeps
// working and drives the bar), but while shown it takes the application's input, so that the
// only thing the user can do during a series is cancel it.
class CStatusDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatusDlg(QWidget* parent);
    // Shows it centred over the parent.
    void ShowCentred();
    void SetRange(int low, int high);
    void SetPos(int position);
    // Set by the Cancel button (or Escape); the owner polls it between frames.
    bool IsCancelled() const { return cancelled_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void reject() override;

private:
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
};

// The AmiraMesh export's settings: a sub-domain (or the entire domain) and the frames From ...
// To - 1. The four bound edits are enabled exactly when "Entire domain" is off. OK keeps the dialog
// open with a message while a frame is not an integer or an enabled bound not a number.
class CSaveAmiraMeshDlg : public QDialog {
    Q_OBJECT
public:
    enum EControl {
        IDC_FIRST_FRAME = 1014,
        IDC_END_FRAME = 1009,
        IDC_XMIN = 1015,
        IDC_YMIN = 1008,
        IDC_XMAX = 1017,
        IDC_YMAX = 1018,
        IDC_ENTIRE_DOMAIN = 1016,
    };

    // The bounds start as the part of the domain the view shows.
    CSaveAmiraMeshDlg(const DomainRect& shown, QWidget* parent = nullptr);

    // Valid after OK.
    bool EntireDomain() const { return entireDomain_; }
    int FirstFrame() const { return firstFrame_; }
    int EndFrame() const { return endFrame_; }
    DomainRect Bounds() const { return bounds_; }

    QCheckBox* EntireDomainBox() const { return entire_; }
    QLineEdit* Edit(EControl id) const;
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    void UpdateEnabling();

    QCheckBox* entire_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* end_ = nullptr;
    QLineEdit* xmin_ = nullptr;
    QLineEdit* ymin_ = nullptr;
    QLineEdit* xmax_ = nullptr;
    QLineEdit* ymax_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool entireDomain_ = false;
    int firstFrame_ = 0;
    int endFrame_ = 0;
    DomainRect bounds_{};
};

// What a screenshot series writes: folder/base_i.png for i = start ... end.
struct CScreenshotSeriesSettings {
    QString fileName;
    QString folder;
    int startFrame = 0;
    int endFrame = 0;
    bool growStreakLine = false;
    // Only read in growth mode, where it must be 1 ... 10000.
    int newParticles = 1;
};

// The screenshot series' settings. OK first reads the fields (an integer field holding no integer,
// or in growth mode new particles outside 1 ... 10000, is refused with a message), then warns about
// an empty file name, an empty folder and an end frame below the start frame, each in its own
// message box; it closes only when none of the three was shown. Every run starts from the initial
// values. "..." puts the chosen folder into the folder field and keeps what was typed elsewhere.
class CSaveScreenshotSeriesDlg : public QDialog {
    Q_OBJECT
public:
    enum EControl {
        IDC_FILE_NAME = 1004,
        IDC_FOLDER = 1000,
        IDC_BROWSE = 1001,
        IDC_START_FRAME = 1002,
        IDC_END_FRAME = 1003,
        IDC_GROW = 1006,
        IDC_NEW_PARTICLES = 1008,
    };
    static constexpr int kMinNewParticles = 1;
    static constexpr int kMaxNewParticles = 10000;
    static QString NoFileNameText() { return QStringLiteral("Please specify a file name."); }
    static QString NoFolderText() { return QStringLiteral("Please specify a folder name."); }
    static QString FrameOrderText() {
        return QStringLiteral("End Frame must be greater or equal to Start Frame.");
    }

    explicit CSaveScreenshotSeriesDlg(QWidget* parent = nullptr);

    // Valid after OK.
    const CScreenshotSeriesSettings& Settings() const { return settings_; }

    QLineEdit* Edit(EControl id) const;
    QCheckBox* GrowBox() const { return grow_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    void OnBrowse();

    QLineEdit* fileName_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QCheckBox* grow_ = nullptr;
    QLineEdit* particles_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    CScreenshotSeriesSettings settings_;
};

// The size and contents of an exported figure: its size in pixels, or in millimetres at a
// resolution, chosen by the two radio buttons (only the chosen size's fields are enabled), and
// whether it has axes and a colour legend. The display mode and frame are the view's, named in
// the dialog. OK keeps the dialog open with a message while a pixel side is not an integer from 1
// to kMaxFigureSide, a millimetre size or the resolution is not a positive number, or the
// millimetres at that resolution make a side of more than kMaxFigureSide pixels (or none).
class CExportFigureDlg : public QDialog {
    Q_OBJECT
public:
    enum EControl {
        IDC_SIZE_PIXELS = 1101,
        IDC_SIZE_MILLIMETRES = 1102,
        IDC_WIDTH_PX = 1103,
        IDC_HEIGHT_PX = 1104,
        IDC_WIDTH_MM = 1105,
        IDC_HEIGHT_MM = 1106,
        IDC_DPI = 1107,
        IDC_AXES = 1108,
        IDC_LEGEND = 1109,
        IDC_SHOWN = 1110,
    };
    static QString PositiveText() { return QStringLiteral("Please enter a positive number."); }
    // The pixels that `mm` millimetres make at `dpi` dots per inch, as the figure counts them.
    static long long PixelsOf(double mm, double dpi);

    // `shown` names what the figure shows (the view's display mode and frame); the fields start
    // from `initial` (sizes in millimetres when all three of its millimetre values are positive).
    CExportFigureDlg(const QString& shown, const SFigureRequest& initial = SFigureRequest{},
                     QWidget* parent = nullptr);

    // Valid after OK: the pixel size, or the millimetres and resolution with the pixels they make.
    const SFigureRequest& Request() const { return request_; }

    QRadioButton* PixelsButton() const { return pixels_; }
    QRadioButton* MillimetresButton() const { return millimetres_; }
    QLineEdit* Edit(EControl id) const;
    QCheckBox* AxesBox() const { return axes_; }
    QCheckBox* LegendBox() const { return legend_; }
    QLabel* ShownLabel() const { return shown_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    void UpdateEnabling();
    bool ReadPixelSide(QLineEdit* edit, int& side);
    bool ReadPositive(QLineEdit* edit, double& value);
    bool CheckPixelsOf(QLineEdit* edit, double mm, double dpi);

    QRadioButton* pixels_ = nullptr;
    QRadioButton* millimetres_ = nullptr;
    QLineEdit* widthPx_ = nullptr;
    QLineEdit* heightPx_ = nullptr;
    QLineEdit* widthMm_ = nullptr;
    QLineEdit* heightMm_ = nullptr;
    QLineEdit* dpi_ = nullptr;
    QCheckBox* axes_ = nullptr;
    QCheckBox* legend_ = nullptr;
    QLabel* shown_ = nullptr;
    QPushButton* ok_ = nullptr;
    SFigureRequest request_;
};
