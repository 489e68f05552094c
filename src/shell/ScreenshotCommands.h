#pragma once
// The File commands that write what the view shows or what the field holds: Save Screenshot, Save
// Screenshot series, Export figure and the AmiraMesh export behind saving to ".am". Each command runs its dialog
// and then a dialog-free core that tests and the window call directly. A failure that reaches the
// user is a message box with the reason.

#include <QString>
#include <QStringList>
#include <functional>

#include "Dialogs.h"

class CKelvaneDoc;
class CKelvaneView;
class CViewWidget;
class QWidget;

// --- Save Screenshot ---

// The name the file dialog proposes: the document's title up to its first "." (rectangle.am gives
// rectangle).
QString ProposedFileName(const CKelvaneDoc& doc);
// Captures the view's viewport into the image file at the path, in the widget's GL context. False
// with the reason when nothing was written.
bool SaveScreenshotTo(CKelvaneView& view, CViewWidget* glWidget, const QString& path, QString* error);
// Asks for a PNG file name and saves one screenshot; false when cancelled or failed.
bool SaveScreenshotCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget);

// --- Save Screenshot series ---

// The file name up to its first "." (all of it when it has none).
QString SeriesBaseName(const QString& fileName);
// The folder with a path separator at its end.
QString SeriesFolder(const QString& folder);
// folder, base name, "_", the frame in decimal, ".png".
QString SeriesFramePath(const QString& folderWithSeparator, const QString& baseName, int frame);

struct CScreenshotSeriesResult {
    // In frame order: the first files of the series.
    QStringList written;
    bool cancelled = false;
    // Why the series stopped early; empty when every file of the frames shot was written (also
    // after a Cancel).
    QString error;
};

// One file per frame start ... end: in growth mode the view's streak lines grow by the new
// particles per step before each shot and the frame stays; otherwise each shot shows frame i when
// the field has it (else the frame it showed before). Each shot is compressed and written on
// worker threads while the next is drawn, the files in frame order. A progress pop-up over the view
// follows the frames and can cancel the series (the shots taken are still written); `afterFrame`
// (tests) is called with the pop-up after each shot is handed to the writer. The view repaints
// twice a second meanwhile, not for every shot.
// The series works on copies of the illustration: at the end the user's objects, the frame shown
// before and the modified flag are back as they were (the same SVG), with no frame change run on
// them. A running animation pauses meanwhile. Stops at the first file that cannot be written (no
// later file is written; `error` names that file and the reason), and without a view writes
// nothing. True when every file was written.
bool RunScreenshotSeries(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                         CViewWidget* glWidget, CScreenshotSeriesResult* result = nullptr,
                         const std::function<void(CStatusDlg&)>& afterFrame = {});
// Runs the series dialog and, on OK, the series; false when cancelled or failed.
bool SaveScreenshotSeriesCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view,
                                 CViewWidget* glWidget);

// --- Save video ---

// The video a series' settings name: the folder and the file name, with ".mp4" added unless the
// name ends in ".mp4" or ".webm" (any case).
QString VideoPathOf(const CScreenshotSeriesSettings& settings);
// The frames of a screenshot series (the same pictures, growth mode included, on copies of the
// illustration) as one video at VideoPathOf(settings): H.264 in MP4 or VP9 in WebM at 25 frames a
// second. Cancel in the progress pop-up or any failure leaves no file (an older one stays whole);
// `written` holds the video once it is complete.
bool RunVideoSeries(const CScreenshotSeriesSettings& settings, CKelvaneDoc& doc, CKelvaneView& view,
                    CViewWidget* glWidget, CScreenshotSeriesResult* result = nullptr,
                    const std::function<void(CStatusDlg&)>& afterFrame = {});
// The series dialog (titled "Save Video") and, on OK, the video; false when cancelled or failed.
bool SaveVideoCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget);

// --- Export figure ---

// What the figure shows, for its dialog: the view's display mode and the frame.
QString FigureShownText(const CKelvaneDoc& doc, const CKelvaneView& view);
// The suffix a file dialog's name filter stands for ("svg" for "... (*.svg)"); empty for none.
QString FigureSuffixOfFilter(const QString& filter);
// Writes the figure of the view as it stands (display mode, frame, visible region) to the path, in the
// format its ending names, in the widget's GL context, under a wait cursor; the widget then shows
// what it showed before. False with the reason when nothing was written.
bool ExportFigureTo(CKelvaneView& view, CViewWidget* glWidget, const SFigureRequest& request, const QString& path,
                    QString* error);
// Without a field "Please open a mesh file first"; otherwise the figure dialog (starting from the
// choices of the last figure of this session), a file dialog for SVG, PDF or PNG (a name without an
// ending gets the chosen type's) and the export. A failure is reported in a message box. False when
// refused, cancelled or failed.
bool ExportFigureCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, CViewWidget* glWidget);

// --- AmiraMesh export ---

// Writes frames firstFrame ... endFrame - 1 of the open field over the entire domain or the bounds
// (clipped to the field) to the path; false with the reason.
bool ExportAmiraMeshPart(const CKelvaneDoc& doc, const QString& path, int firstFrame, int endFrame,
                         bool entireDomain, const DomainRect& bounds, QString* error);
// Without a field "Please open a mesh file first"; otherwise the export dialog, starting from the
// part of the domain the view shows, and the export. False when refused, cancelled or failed.
bool ExportAmiraMeshCommand(QWidget* parent, CKelvaneDoc& doc, CKelvaneView& view, const QString& path);
