#include "ScreenshotCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <string>

#include "AmiraExport.h"
#include "DisplayModes.h"
#include "Figure.h"
#include "IllustrationKeeper.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"
#include "PngWriteQueue.h"
#include "VideoWriter.h"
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

// The view widget's own repaints while a series runs. Each would draw the whole scene once more,
// as much work as the shot itself; one every kIntervalMs still shows the series going on. Updates
// of the widget are off in between, and on again (with a repaint) at the end.
class CSeriesViewRefresh {
public:
    static constexpr qint64 kIntervalMs = 500;

    explicit CSeriesViewRefresh(CViewWidget* widget) : widget_(widget) {
        QObject::connect(widget_, &QOpenGLWidget::frameSwapped, &context_, [this] { painted_ = true; });
        widget_->setUpdatesEnabled(false);
        clock_.start();
    }
    ~CSeriesViewRefresh() { widget_->setUpdatesEnabled(true); }
    CSeriesViewRefresh(const CSeriesViewRefresh&) = delete;
    CSeriesViewRefresh& operator=(const CSeriesViewRefresh&) = delete;

    // Before the series lets events through: the next repaint may pass once the interval is over.
    void BeforeEvents() {
        if (widget_->updatesEnabled() || clock_.elapsed() < kIntervalMs) return;
        painted_ = false;
        widget_->setUpdatesEnabled(true);
        widget_->update();
    }
    // After: off again once that repaint reached the screen (it may need more than one pass).
    void AfterEvents() {
        if (!widget_->updatesEnabled() || !painted_) return;
        widget_->setUpdatesEnabled(false);
        clock_.restart();
    }

private:
    CViewWidget* widget_;
    QObject context_;
    QElapsedTimer clock_;
    bool painted_ = false;
};

// What SaveScreenshotTo writes, captured in the widget's GL context but not written. The widget is
// not asked to repaint: the series shows its picture now and then (CSeriesViewRefresh).
bool CaptureFrom(CKelvaneView& view, CViewWidget* glWidget, std::vector<unsigned char>& bgra, int& width,
                 int& height, QString* error) {
    if (!glWidget->isValid()) {
        *error = QStringLiteral("the view has no picture yet");
        return false;
    }
    glWidget->makeCurrent();
    std::string why;
    const bool captured = CaptureScreenshot(view, bgra, width, height, &why);
    glWidget->doneCurrent();
    if (!captured) *error = QString::fromStdString(why);
    return captured;
}

QString SeriesStopped(const QString& path, const QString& why) {
    return QStringLiteral("The screenshot series stopped at \"%1\": %2.").arg(path, why);
}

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

namespace {

// What one series shot goes to: Take hands on the frame's picture (false stops the series; its
// reason comes from the sink afterwards), End runs once the frames are done or stopped.
struct CSeriesSink {
    std::function<bool(int frame, std::vector<unsigned char>&& bgra, int width, int height)> take;
    std::function<std::vector<unsigned char>()> spareBuffer;
};

struct CSeriesWalk {
    bool cancelled = false;
    // The frame whose picture could not be captured, with the reason; empty when none failed.
    QString captureError;
};

// The frames start ... end as the series shows them (growth mode, frame changes, progress pop-up
// with Cancel, the view's own repaints twice a second), each shot handed to the sink. The series
// works on copies of the illustration; at the end the user's objects, frame and modified flag are
// back as they were.
CSeriesWalk WalkSeriesFrames(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                             CViewWidget* glWidget, const std::function<QString(int)>& pathOf,
                             const CSeriesSink& sink, const std::function<void(CStatusDlg&)>& afterFrame) {
    CSeriesWalk walk;
    const CAnimationPause pause(view);
    // The series steps frames and grows streak lines on copies of the illustration; the keeper
    // puts the user's objects, frame and modified flag back without another frame change.
    CIllustrationKeeper keep(view);
    CStatusDlg progress(glWidget);
    progress.ShowCentred();
    progress.SetRange(settings.startFrame, settings.endFrame);
    CSeriesViewRefresh refresh(glWidget);
    // Wide enough that an end frame at the top of the integers still ends the loop.
    for (long long frame = settings.startFrame; frame <= settings.endFrame; ++frame) {
        const int i = static_cast<int>(frame);
        // The only events that get through are the pop-up's (its painting and its Cancel) and
        // now and then the view's repaint.
        refresh.BeforeEvents();
        QCoreApplication::processEvents();
        refresh.AfterEvents();
        if (progress.IsCancelled()) {
            walk.cancelled = true;
            break;
        }
        progress.SetPos(i);
        if (settings.growStreakLine) {
            view.GrowStreakLines(settings.newParticles);
        } else {
            view.InvalidateVorticityFields();
            const CAmiraVectorField2D* field = doc.GetField();
            if (field != nullptr && static_cast<unsigned>(i) < field->GetFrameCount())
                doc.SetFrame(static_cast<unsigned>(i));
        }
        std::vector<unsigned char> pixels = sink.spareBuffer ? sink.spareBuffer() : std::vector<unsigned char>{};
        int width = 0, height = 0;
        QString why;
        if (!CaptureFrom(view, glWidget, pixels, width, height, &why)) {
            walk.captureError = SeriesStopped(pathOf(i), why);
            break;
        }
        if (!sink.take(i, std::move(pixels), width, height)) break;
        if (afterFrame) afterFrame(progress);
    }
    progress.hide();
    return walk;
}

}  // namespace

bool RunScreenshotSeries(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                         CViewWidget* glWidget, CScreenshotSeriesResult* result,
                         const std::function<void(CStatusDlg&)>& afterFrame) {
    CScreenshotSeriesResult local;
    CScreenshotSeriesResult& out = result != nullptr ? *result : local;
    out = CScreenshotSeriesResult{};
    if (glWidget == nullptr) return false;
    const QString base = SeriesBaseName(settings.fileName);
    const QString folder = SeriesFolder(settings.folder);
    const auto pathOf = [&](int frame) { return SeriesFramePath(folder, base, frame); };
    // Each shot is compressed and written on other threads while the next one is drawn; the files
    // are written in frame order, and none after one that fails.
    CPngWriteQueue writer;
    QStringList handedIn;
    CSeriesSink sink;
    sink.spareBuffer = [&] { return writer.SpareBuffer(); };
    sink.take = [&](int frame, std::vector<unsigned char>&& bgra, int width, int height) {
        const QString path = pathOf(frame);
        // Refused once an earlier file failed: that failure ends the series (below).
        if (!writer.Add(LocalPath(path), std::move(bgra), width, height, EPngChannels::Rgb)) return false;
        handedIn << path;
        return true;
    };
    const CSeriesWalk walk = WalkSeriesFrames(settings, doc, view, glWidget, pathOf, sink, afterFrame);
    out.cancelled = walk.cancelled;
    // Also on Cancel, the shots taken are written; none is left half-written.
    writer.Finish();
    const qsizetype written = static_cast<qsizetype>(writer.WrittenCount());
    out.written = handedIn.mid(0, written);
    // The files written are the first ones handed in, so the one that failed comes next; it was
    // drawn before any picture that could not be captured.
    if (const std::optional<CPngWriteQueue::SFailure> failure = writer.Failure()) {
        out.error = SeriesStopped(handedIn.value(written), QString::fromStdString(failure->error));
    } else {
        out.error = walk.captureError;
    }
    glWidget->update();
    return !out.cancelled && out.error.isEmpty();
}

QString VideoPathOf(const CScreenshotSeriesSettings& settings) {
    QString name = settings.fileName;
    EVideoContainer container = EVideoContainer::Mp4;
    if (!VideoContainerOf(LocalPath(name), &container)) name += QStringLiteral(".mp4");
    return SeriesFolder(settings.folder) + name;
}

bool RunVideoSeries(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                    CViewWidget* glWidget, CScreenshotSeriesResult* result,
                    const std::function<void(CStatusDlg&)>& afterFrame) {
    CScreenshotSeriesResult local;
    CScreenshotSeriesResult& out = result != nullptr ? *result : local;
    out = CScreenshotSeriesResult{};
    if (glWidget == nullptr) return false;
    const QString path = VideoPathOf(settings);
    CVideoWriter video;
    std::string why;
    CSeriesSink sink;
    sink.take = [&](int, std::vector<unsigned char>&& bgra, int width, int height) {
        if (!video.IsOpen() && !video.Open(LocalPath(path), width, height, SVideoOptions{}, &why)) return false;
        return video.AddFrame(bgra.data(), EFramePixels::Bgra, width, height, static_cast<std::size_t>(width) * 4,
                              false, &why);
    };
    const CSeriesWalk walk = WalkSeriesFrames(settings, doc, view, glWidget, [&](int) { return path; }, sink,
                                              afterFrame);
    out.cancelled = walk.cancelled;
    // Cancelled or failed: the video is dropped whole, and an older file at the path stays.
    const bool complete = !walk.cancelled && walk.captureError.isEmpty() && why.empty() && video.Finish(&why);
    if (!complete) video.Cancel();
    if (!walk.captureError.isEmpty()) {
        out.error = walk.captureError;
    } else if (!why.empty()) {
        out.error = QStringLiteral("The video could not be saved: %1.").arg(QString::fromStdString(why));
    } else if (complete) {
        out.written << path;
    }
    glWidget->update();
    return !out.cancelled && out.error.isEmpty();
}

namespace {

// The series dialog (with its title), then the series or the video it asks for; a failure's reason
// in a message box.
bool RunSeriesCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget,
                      const QString& title,
                      bool (*run)(const CScreenshotSeriesSettings&, CKelvaneDoc&, CKelvaneView&, CViewWidget*,
                                  CScreenshotSeriesResult*, const std::function<void(CStatusDlg&)>&)) {
    CSaveScreenshotSeriesDlg dialog(parent);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    if (ExecShellDialog(dialog) != QDialog::Accepted) return false;
    CScreenshotSeriesResult result;
    if (run(dialog.Settings(), doc, view, glWidget, &result, {})) return true;
    if (!result.error.isEmpty()) ShowShellMessage(parent, QMessageBox::Warning, result.error);
    return false;
}

}  // namespace

bool SaveVideoCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget) {
    if (doc.GetField() == nullptr) {
        ShowShellMessage(parent, QMessageBox::Information, QStringLiteral("Please open a mesh file first"));
        return false;
    }
    return RunSeriesCommand(parent, doc, view, glWidget, QStringLiteral("Save Video"), RunVideoSeries);
}

bool SaveScreenshotSeriesCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view,
                                 CViewWidget* glWidget) {
    return RunSeriesCommand(parent, doc, view, glWidget, QString(), RunScreenshotSeries);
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
