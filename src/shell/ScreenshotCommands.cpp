#include "ScreenshotCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QFileDialog>
#include <string>

#include "AmiraExport.h"
#include "DisplayModes.h"
#include "Figure.h"
#include "IllustrationKeeper.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "Screenshot.h"
#include "ViewWidget.h"

namespace {

QString UpToFirstDot(const QString& text) {
    const qsizetype dot = text.indexOf('.');
    return dot < 0 ? text : text.left(dot);
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Pauses the view's animation while a series runs: its timer may fire whenever the series lets
// events through for the Cancel button, and must not move the frame between shots.
class CAnimationPause {
public:
    explicit CAnimationPause(CKelvaneView& view) : view_(view), animation_(view.GetAnimation()) { Toggle(); }
    ~CAnimationPause() { Toggle(); }
    CAnimationPause(const CAnimationPause&) = delete;
    CAnimationPause& operator=(const CAnimationPause&) = delete;

private:
    void Toggle() {
        if (animation_ == 1) view_.TogglePlay();
        if (animation_ == 2) view_.ToggleReversePlay();
    }
    CKelvaneView& view_;
    int animation_;
};

// The wait cursor while a long command works, taken away on every way out.
class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

// --- Save Screenshot ---

QString ProposedFileName(const CKelvaneDoc& doc) {
    return UpToFirstDot(QString::fromStdString(doc.GetTitle()));
}

bool SaveScreenshotTo(CKelvaneView& view, CViewWidget* glWidget, const QString& path, QString* error) {
    if (glWidget == nullptr || !glWidget->isValid()) {
        if (error != nullptr) *error = QStringLiteral("the view has no picture yet");
        return false;
    }
    glWidget->makeCurrent();
    std::string why;
    const bool saved = SaveScreenshot(view, LocalPath(path), &why);
    glWidget->doneCurrent();
    // The capture drew into the widget's surface: let it show the same picture.
    glWidget->update();
    if (!saved && error != nullptr) *error = QString::fromStdString(why);
    return saved;
}

bool SaveScreenshotCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget) {
    QFileDialog dialog(parent, QStringLiteral("Save Screenshot"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Portable Network Graphics (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(ProposedFileName(doc));
    const QList<QUrl> chosen = RunShellFileDialog(dialog);
    if (chosen.isEmpty()) return false;
    const QString path = chosen.front().toLocalFile();
    QString error;
    if (path.isEmpty()) {
        error = QStringLiteral("the chosen place is not a file on this computer");
    } else if (SaveScreenshotTo(view, glWidget, path, &error)) {
        return true;
    }
    ShowShellMessage(parent, QMessageBox::Warning,
                     QStringLiteral("The screenshot could not be saved: %1.").arg(error));
    return false;
}

// --- Save Screenshot series ---

QString SeriesBaseName(const QString& fileName) { return UpToFirstDot(fileName); }

QString SeriesFolder(const QString& folder) { return folder.endsWith('/') ? folder : folder + '/'; }

QString SeriesFramePath(const QString& folderWithSeparator, const QString& baseName, int frame) {
    return folderWithSeparator + baseName + '_' + QString::number(frame) + QStringLiteral(".png");
}

bool RunScreenshotSeries(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                         CViewWidget* glWidget, CScreenshotSeriesResult* result,
                         const std::function<void(CStatusDlg&)>& afterFrame) {
    CScreenshotSeriesResult local;
    CScreenshotSeriesResult& out = result != nullptr ? *result : local;
    out = CScreenshotSeriesResult{};
    if (glWidget == nullptr) return false;
    const QString base = SeriesBaseName(settings.fileName);
    const QString folder = SeriesFolder(settings.folder);
    {
        const CAnimationPause pause(view);
        // The series steps frames and grows streak lines on copies of the illustration; the keeper
        // puts the user's objects, frame and modified flag back without another frame change.
        CIllustrationKeeper keep(view);
        CStatusDlg progress(glWidget);
        progress.ShowCentred();
        progress.SetRange(settings.startFrame, settings.endFrame);
        // Wide enough that an end frame at the top of the integers still ends the loop.
        for (long long frame = settings.startFrame; frame <= settings.endFrame; ++frame) {
            const int i = static_cast<int>(frame);
            // The only events that get through are the pop-up's: its painting and its Cancel.
            QCoreApplication::processEvents();
            if (progress.IsCancelled()) {
                out.cancelled = true;
                break;
            }
            progress.SetPos(i);
            const QString path = SeriesFramePath(folder, base, i);
            if (settings.growStreakLine) {
                view.GrowStreakLines(settings.newParticles);
            } else {
                view.InvalidateVorticityFields();
                const CAmiraVectorField2D* field = doc.GetField();
                if (field != nullptr && static_cast<unsigned>(i) < field->GetFrameCount())
                    doc.SetFrame(static_cast<unsigned>(i));
            }
            QString why;
            if (!SaveScreenshotTo(view, glWidget, path, &why)) {
                out.error = QStringLiteral("The screenshot series stopped at \"%1\": %2.").arg(path, why);
                break;
            }
            out.written << path;
            if (afterFrame) afterFrame(progress);
        }
        progress.hide();
    }
    glWidget->update();
    return !out.cancelled && out.error.isEmpty();
}

bool SaveScreenshotSeriesCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view,
                                 CViewWidget* glWidget) {
    CSaveScreenshotSeriesDlg dialog(parent);
    if (ExecShellDialog(dialog) != QDialog::Accepted) return false;
    CScreenshotSeriesResult result;
    if (RunScreenshotSeries(dialog.Settings(), doc, view, glWidget, &result)) return true;
    if (!result.error.isEmpty()) ShowShellMessage(parent, QMessageBox::Warning, result.error);
    return false;
}

// --- Export figure ---

QString FigureShownText(const CKelvaneDoc& doc, const CKelvaneView& view) {
    const std::vector<std::string>& modes = DisplayModeNames();
    const int mode = view.GetDisplayMode();
    const QString name = mode >= 0 && static_cast<std::size_t>(mode) < modes.size()
                             ? QString::fromStdString(modes[static_cast<std::size_t>(mode)])
                             : QString::number(mode);
    const CAmiraVectorField2D* field = doc.GetField();
    const QString frame = field != nullptr ? QString::number(field->GetCurrentFrame()) : QStringLiteral("-");
    return QStringLiteral("The figure shows %1 at frame %2, as the view does.").arg(name, frame);
}

QString FigureSuffixOfFilter(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool ExportFigureTo(CKelvaneView& view, CViewWidget* glWidget, const SFigureRequest& request, const QString& path,
                    QString* error) {
    if (glWidget == nullptr || !glWidget->isValid()) {
        if (error != nullptr) *error = QStringLiteral("the view has no picture yet");
        return false;
    }
    std::string why;
    bool written = false;
    {
        const CWaitCursor wait;
        glWidget->makeCurrent();
        written = WriteFigure(view, request, LocalPath(path), &why);
        glWidget->doneCurrent();
    }
    // The figure drew at its own size: the widget draws its own picture again.
    glWidget->update();
    if (!written && error != nullptr) *error = QString::fromStdString(why);
    return written;
}

bool ExportFigureCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget) {
    if (doc.GetField() == nullptr) {
        ShowShellMessage(parent, QMessageBox::Information, QStringLiteral("Please open a mesh file first"));
        return false;
    }
    // The choices of the last figure, so that a figure made again after a change needs no typing.
    static SFigureRequest last;
    CExportFigureDlg settings(FigureShownText(doc, view), last, parent);
    if (ExecShellDialog(settings) != QDialog::Accepted) return false;
    last = settings.Request();

    QFileDialog dialog(parent, QStringLiteral("Export Figure"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Scalable Vector Graphics (*.svg)"),
                           QStringLiteral("Portable Document Format (*.pdf)"),
                           QStringLiteral("Portable Network Graphics (*.png)")});
    dialog.setDefaultSuffix(QStringLiteral("svg"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FigureSuffixOfFilter(filter)); });
    dialog.selectFile(ProposedFileName(doc));
    const QList<QUrl> chosen = RunShellFileDialog(dialog);
    if (chosen.isEmpty()) return false;
    QString path = chosen.front().toLocalFile();
    QString error;
    if (path.isEmpty()) {
        error = QStringLiteral("the chosen place is not a file on this computer");
    } else {
        // A name without an ending gets the chosen type's, also where the dialog did not add it.
        if (QFileInfo(path).suffix().isEmpty()) {
            const QString suffix = FigureSuffixOfFilter(dialog.selectedNameFilter());
            path += '.' + (suffix.isEmpty() ? QStringLiteral("svg") : suffix);
        }
        if (!FigureFormatOf(LocalPath(path), nullptr))
            error = QStringLiteral("a figure is written as .svg, .pdf or .png, not as \"%1\"").arg(QFileInfo(path).fileName());
        else if (ExportFigureTo(view, glWidget, settings.Request(), path, &error))
            return true;
    }
    ShowShellMessage(parent, QMessageBox::Warning, QStringLiteral("The figure could not be exported: %1.").arg(error));
    return false;
}

// --- AmiraMesh export ---

bool ExportAmiraMeshPart(const CKelvaneDoc& doc, const QString& path, int firstFrame, int endFrame,
                         bool entireDomain, const DomainRect& bounds, QString* error) {
    const CAmiraVectorField2D* field = doc.GetField();
    std::string why = "no field is open";
    const bool written =
        field != nullptr && ExportAmiraMesh(*field, LocalPath(path), firstFrame, endFrame,
                                            entireDomain ? field->GetBoundingBox() : bounds, &why);
    if (!written && error != nullptr) *error = QString::fromStdString(why);
    return written;
}

bool ExportAmiraMeshCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, const QString& path) {
    if (doc.GetField() == nullptr) {
        ShowShellMessage(parent, QMessageBox::Information, QStringLiteral("Please open a mesh file first"));
        return false;
    }
    CSaveAmiraMeshDlg dialog(view.GetVisibleRegion(), parent);
    if (ExecShellDialog(dialog) != QDialog::Accepted) return false;
    QString error;
    if (ExportAmiraMeshPart(doc, path, dialog.FirstFrame(), dialog.EndFrame(), dialog.EntireDomain(),
                            dialog.Bounds(), &error))
        return true;
    ShowShellMessage(parent, QMessageBox::Warning,
                     QStringLiteral("The mesh could not be exported: %1.").arg(error));
    return false;
}
