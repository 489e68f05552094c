#include "ScreenshotCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <string>

#include "AmiraExport.h"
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
