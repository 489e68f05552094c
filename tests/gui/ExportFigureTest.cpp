// Export figure in the window: its entry in the Save menu, the size checks of its dialog, and a
// figure written through the dialog and the file dialog that leaves the view as it found it.
// Message boxes, modal runs and file dialogs are answered through the dialog hooks, so nothing
// blocks.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>

#include "AmiraExport.h"
#include "App.h"
#include "CommandIds.h"
#include "Dialogs.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "ScreenshotCommands.h"
#include "SvgWriter.h"
#include "ViewWidget.h"

namespace {

// The grid has 24 by 16 nodes over three frames, and both the grid and the box have sides in the
// ratio 3 to 2.
constexpr int kNx = 24, kNy = 16, kNt = 3;
const DomainRect kBox{0.0f, 0.0f, 3.0f, 2.0f};

// A swirl turned by a third of a circle per frame, so that every frame colours differently.
Vec2 Node(int i, int j, int k) {
    // Node (12, 8) is the centre of the swirl and gets the zero vector in every frame. x runs from
    // -12 to 11 and y from -8 to 7.
    const float x = static_cast<float>(i - 12), y = static_cast<float>(j - 8);
    // The angle is 2π/3 times the frame number, so three frames make one full circle.
    const float a = 2.0943951f * static_cast<float>(k);
    const float c = std::cos(a), s = std::sin(a);
    // This is the vector (-y, x) rotated by a, so its length is the same in every frame and only
    // its direction changes. For node (13, 8), frame 0 gives (0, 1) and frame 1 about (-0.87,
    // -0.5).
    return Vec2{-y * c - x * s, -y * s + x * c};
}

// QVERIFY returns only from this helper. A null edit is recorded as a failure and skipped, while
// the calling test carries on with its next line.
void SetText(QLineEdit* edit, const QString& text) {
    QVERIFY(edit != nullptr);
    edit->setText(text);
}

// Saves a picture of the widget when KELVANE_GRAB_DIR names a folder (for looking at the dialog).
void Grab(QWidget& widget, const QString& name) {
    // An unset variable reads as an empty string, so a normal run writes no picture.
    const QString dir = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!dir.isEmpty()) widget.grab().save(QDir(dir).filePath(name + ".png"));
}

// The comparison is exact, without a tolerance, because a view left as it was must give back the
// very same floats.
bool SameRegion(const DomainRect& a, const DomainRect& b) {
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

}  // namespace

// Each test drives the real main window or the dialog class directly, while the hooks set in init
// stand in for the user. A test stores its answers in answerDialog_ and answerFile_, runs the
// command, and then reads messages_ and the two run counters to see what was asked and in what
// number. Answers must be set before the command runs, since it calls them from inside. OpenField
// supplies the data where a test needs a field.
class ExportFigureTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with a new window, no messages and no answers. The temporary folder is the exception:
    // it is shared by the whole run, which is why the tests use different file names.
    void init() {
        QVERIFY(dir_.isValid());
        messages_.clear();
        // The hooks go in before the window is made, so a dialog raised through them during its
        // start-up is already answered.
        CDialogHooks& hooks = CDialogHooks::Get();
        hooks.message = [this](QWidget*, QMessageBox::Icon, const QString& text) { messages_ << text; };
        // Stands in for a modal run: the dialog is shown, the answer clicks in it, and the result
        // is read at once. With no answer, or when OK is refused, the result stays at Rejected,
        // which the caller takes as a cancel. The closing hide covers a refused dialog, which is
        // still on screen.
        hooks.exec = [this](QDialog& dialog) {
            execRuns_++;
            dialog.show();
            if (answerDialog_) answerDialog_(dialog);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
        // An empty list of files plays the part of a cancelled file dialog.
        hooks.fileDialog = [this](QFileDialog& dialog) {
            fileDialogRuns_++;
            return answerFile_ ? answerFile_(dialog) : QList<QUrl>();
        };
        execRuns_ = fileDialogRuns_ = 0;
        answerDialog_ = nullptr;
        answerFile_ = nullptr;
        frame_ = std::make_unique<CMainFrame>();
        // No test creates this folder. It is set before the window is shown, and
        // withoutAFieldNothingIsAsked relies on a start without a field.
        frame_->View().SetExampleFolder(dir_.filePath("no-examples").toStdString());
        frame_->resize(900, 700);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        // An OpenGL widget becomes valid only once its context exists, which is after the first
        // show. Tests that grab the framebuffer need that, so wait up to ten seconds for it.
        QTRY_VERIFY_WITH_TIMEOUT(frame_->ViewWidget()->isValid(), 10000);
    }
    // The window goes first, while the hooks are still in place, so a dialog raised as it closes
    // cannot block the run. Then the hooks, which hold a pointer to this object, are replaced by
    // default ones.
    void cleanup() {
        frame_.reset();
        CDialogHooks::Get() = CDialogHooks{};
    }

    void entryFollowsTheScreenshotEntries() {
        QAction* figure = frame_->Command(ID_FILE_EXPORT_FIGURE);
        QVERIFY(figure != nullptr);
        QCOMPARE(figure->objectName(), QString("ID_FILE_EXPORT_FIGURE"));
        QCOMPARE(figure->property("commandId").toInt(), int(ID_FILE_EXPORT_FIGURE));
        QCOMPARE(figure->text(), QString("Export figure..."));
        QMenu* save = nullptr;
        // If several menus bore this title, the last one found would be used.
        for (QMenu* menu : frame_->findChildren<QMenu*>())
            if (menu->title() == "Save") save = menu;
        QVERIFY(save != nullptr);
        const QList<QAction*> entries = save->actions();
        // The checks below index back as far as the fourth entry from the end, so the length has
        // to be known first. Counted from there, the order is screenshot, series, video, figure.
        QVERIFY(entries.size() >= 4);
        QCOMPARE(entries.back(), figure);
        // The video sits beside the series it is made of.
        QCOMPARE(entries[entries.size() - 2], frame_->Command(ID_FILE_SAVE_VIDEO));
        QCOMPARE(frame_->Command(ID_FILE_SAVE_VIDEO)->text(), QString("Save video..."));
        QCOMPARE(entries[entries.size() - 3], frame_->Command(ID_FILE_SAVE_SERIES));
        QCOMPARE(entries[entries.size() - 4], frame_->Command(ID_FILE_SAVE_SCREENSHOT));
    }

    void dialogStartsWithScreenAndPrintSizes() {
        CExportFigureDlg dialog("Vorticity at frame 4");
        QCOMPARE(dialog.windowTitle(), QString("Export Figure"));
        QCOMPARE(dialog.ShownLabel()->text(), QString("Vorticity at frame 4"));
        QVERIFY(dialog.PixelsButton()->isChecked());
        // Both proposed sizes have the same 3 to 2 shape: 1200 by 800 pixels and 180 by 120 mm.
        QCOMPARE(dialog.Edit(CExportFigureDlg::IDC_WIDTH_PX)->text(), QString("1200"));
        QCOMPARE(dialog.Edit(CExportFigureDlg::IDC_HEIGHT_PX)->text(), QString("800"));
        QCOMPARE(dialog.Edit(CExportFigureDlg::IDC_WIDTH_MM)->text(), QString("180"));
        QCOMPARE(dialog.Edit(CExportFigureDlg::IDC_HEIGHT_MM)->text(), QString("120"));
        QCOMPARE(dialog.Edit(CExportFigureDlg::IDC_DPI)->text(), QString("300"));
        QVERIFY(dialog.AxesBox()->isChecked());
        QVERIFY(dialog.LegendBox()->isChecked());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Grab(dialog, "dialog-figure");
        const CExportFigureDlg::EControl pixelIds[] = {CExportFigureDlg::IDC_WIDTH_PX, CExportFigureDlg::IDC_HEIGHT_PX};
        const CExportFigureDlg::EControl mmIds[] = {CExportFigureDlg::IDC_WIDTH_MM, CExportFigureDlg::IDC_HEIGHT_MM,
                                                    CExportFigureDlg::IDC_DPI};
        // Only the chosen size's fields take input.
        for (bool millimetres : {false, true, false}) {
            (millimetres ? dialog.MillimetresButton() : dialog.PixelsButton())->setChecked(true);
            // The loop goes pixels, millimetres, pixels: the first pass confirms the starting
            // state, and the other two switch in each direction, so fields that were disabled must
            // come back to life.
            for (auto id : pixelIds) QCOMPARE(dialog.Edit(id)->isEnabled(), !millimetres);
            for (auto id : mmIds) QCOMPARE(dialog.Edit(id)->isEnabled(), millimetres);
        }
        // A print size given before opens in millimetres.
        SFigureRequest print;
        // Only the print size and the legend are set. The axes flag keeps its default, which the
        // check for a ticked axes box below relies on.
        print.widthMm = 85;
        print.heightMm = 60;
        print.dpi = 600;
        print.legend = false;
        CExportFigureDlg again("", print);
        QVERIFY(again.MillimetresButton()->isChecked());
        QCOMPARE(again.Edit(CExportFigureDlg::IDC_WIDTH_MM)->text(), QString("85"));
        QCOMPARE(again.Edit(CExportFigureDlg::IDC_DPI)->text(), QString("600"));
        QVERIFY(again.AxesBox()->isChecked());
        QVERIFY(!again.LegendBox()->isChecked());
    }

    // The first column picks which fields are filled, so the pixel rows leave the resolution
    // empty. Rows with a message carry zeros as pixel sizes, which are not compared because the
    // test returns before that.
    void dialogChecksSizes_data() {
        QTest::addColumn<bool>("millimetres");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("dpi");
        // Empty: accepted with the pixel size below.
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("widthPx");
        QTest::addColumn<int>("heightPx");
        const QString range = "Please enter an integer between 1 and 8192.";
        QTest::newRow("pixels") << false << "640" << "480" << "" << "" << 640 << 480;
        // Both limits are themselves allowed; the next two rows go one step beyond each.
        QTest::newRow("largest and smallest side") << false << "8192" << "1" << "" << "" << 8192 << 1;
        QTest::newRow("no width") << false << "0" << "480" << "" << range << 0 << 0;
        QTest::newRow("too tall") << false << "640" << "8193" << "" << range << 0 << 0;
        QTest::newRow("empty width") << false << "" << "480" << "" << "Please enter an integer." << 0 << 0;
        // An inch is 25.4 mm, so 180 / 25.4 * 300 = 2125.98 becomes 2126 and 120 / 25.4 * 300 =
        // 1417.32 becomes 1417.
        QTest::newRow("double column at 300 dpi") << true << "180" << "120" << "300" << "" << 2126 << 1417;
        // Here 85 / 25.4 * 600 = 2007.87 must become 2008, so cutting off the fraction would fail.
        // The height shows that millimetres, unlike pixels, may have decimals.
        QTest::newRow("single column at 600 dpi") << true << "85" << "60.5" << "600" << "" << 2008 << 1429;
        QTest::newRow("no resolution") << true << "180" << "120" << "0" << CExportFigureDlg::PositiveText() << 0 << 0;
        QTest::newRow("empty height") << true << "180" << "" << "300" << "Please enter a number." << 0 << 0;
        // The height would be too large as well, at about 9449 pixels, but one message is
        // expected, and it names the width.
        QTest::newRow("too many pixels at the resolution")
            << true << "180" << "120" << "2000"
            << "At 2000 dpi, 180 mm make 14173 pixels; a side of the figure must be 1 to 8192 pixels." << 0 << 0;
        // The width is fine at 2126 pixels, so the message is about the height: 0.01 / 25.4 * 300
        // = 0.12 rounds to 0.
        QTest::newRow("less than a pixel")
            << true << "180" << "0.01" << "300"
            << "At 300 dpi, 0.01 mm make 0 pixels; a side of the figure must be 1 to 8192 pixels." << 0 << 0;
    }
    void dialogChecksSizes() {
        QFETCH(bool, millimetres);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, dpi);
        QFETCH(QString, message);
        QFETCH(int, widthPx);
        QFETCH(int, heightPx);
        // The dialog is shown and clicked directly, without the exec hook, so it can be examined
        // while it is still open after a refusal.
        CExportFigureDlg dialog("shown");
        (millimetres ? dialog.MillimetresButton() : dialog.PixelsButton())->setChecked(true);
        if (millimetres) {
            SetText(dialog.Edit(CExportFigureDlg::IDC_WIDTH_MM), width);
            SetText(dialog.Edit(CExportFigureDlg::IDC_HEIGHT_MM), height);
            SetText(dialog.Edit(CExportFigureDlg::IDC_DPI), dpi);
        } else {
            SetText(dialog.Edit(CExportFigureDlg::IDC_WIDTH_PX), width);
            SetText(dialog.Edit(CExportFigureDlg::IDC_HEIGHT_PX), height);
        }
        // The legend is switched off and the axes left on, so the request must carry the two boxes
        // separately.
        dialog.LegendBox()->setChecked(false);
        dialog.show();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // A refusal gives exactly one message and keeps the dialog open for correction, with its
        // result still at Rejected.
        if (!message.isEmpty()) {
            QCOMPARE(messages_, QStringList{message});
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            return;
        }
        QCOMPARE(messages_, QStringList{});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const SFigureRequest& request = dialog.Request();
        QCOMPARE(request.widthPx, widthPx);
        QCOMPARE(request.heightPx, heightPx);
        // A pixel request has zeros for the print size and resolution. A print request keeps the
        // numbers as typed, next to the pixels worked out from them.
        QCOMPARE(request.widthMm, millimetres ? width.toDouble() : 0.0);
        QCOMPARE(request.heightMm, millimetres ? height.toDouble() : 0.0);
        QCOMPARE(request.dpi, millimetres ? dpi.toDouble() : 0.0);
        QVERIFY(request.axes);
        QVERIFY(!request.legend);
    }

    void refusedSizeWritesNothing() {
        OpenField("refused.am");
        answerDialog_ = [&](QDialog& dialog) {
            auto* figure = qobject_cast<CExportFigureDlg*>(&dialog);
            QVERIFY(figure != nullptr);
            figure->PixelsButton()->setChecked(true);
            SetText(figure->Edit(CExportFigureDlg::IDC_WIDTH_PX), "9000");
            QTest::mouseClick(figure->OkButton(), Qt::LeftButton);
        };
        // A usable path is on offer although the file dialog must not appear. If the command did
        // go on after the refusal, it would have somewhere to write, and the checks below would
        // notice.
        answerFile_ = [&](QFileDialog&) { return QList<QUrl>{QUrl::fromLocalFile(dir_.filePath("refused.svg"))}; };
        QVERIFY(!ExportFigureCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()));
        QCOMPARE(execRuns_, 1);
        QCOMPARE(messages_, QStringList{"Please enter an integer between 1 and 8192."});
        QCOMPARE(fileDialogRuns_, 0);
        QVERIFY(!QFile::exists(dir_.filePath("refused.svg")));
    }

    // No answers are set and no field is opened: the command has to stop at its message before
    // either dialog runs.
    void withoutAFieldNothingIsAsked() {
        QVERIFY(!ExportFigureCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()));
        QCOMPARE(messages_, QStringList{"Please open a mesh file first"});
        QCOMPARE(execRuns_, 0);
        QCOMPARE(fileDialogRuns_, 0);
    }

    void fileDialogOffersTheThreeFormats() {
        OpenField("formats.am");
        AcceptPixels(320, 200);
        QStringList filters;
        QString suffix, title, proposed;
        bool saving = false;
        // The file dialog exists only during the command, so its settings are copied out here. The
        // empty list then cancels, which must end the command with false and without a message.
        answerFile_ = [&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            suffix = dialog.defaultSuffix();
            title = dialog.windowTitle();
            saving = dialog.acceptMode() == QFileDialog::AcceptSave;
            // Keeps only what follows the last slash, since the folder is of no interest here.
            // With no proposed file this gives an empty string, and the comparison fails cleanly.
            proposed = dialog.selectedFiles().value(0).section('/', -1);
            return QList<QUrl>{};
        };
        QVERIFY(!ExportFigureCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()));
        QCOMPARE(fileDialogRuns_, 1);
        QCOMPARE(title, QString("Export Figure"));
        QVERIFY(saving);
        // The proposed name is the field's, with the first type's ending for its own.
        QCOMPARE(proposed, QString("formats.svg"));
        QCOMPARE(filters, QStringList({"Scalable Vector Graphics (*.svg)", "Portable Document Format (*.pdf)",
                                       "Portable Network Graphics (*.png)"}));
        QCOMPARE(suffix, QString("svg"));
        // The ending is taken from the pattern in the filter's brackets; a pattern without one,
        // such as (*), gives an empty string.
        QCOMPARE(FigureSuffixOfFilter(filters[1]), QString("pdf"));
        QCOMPARE(FigureSuffixOfFilter(filters[2]), QString("png"));
        QCOMPARE(FigureSuffixOfFilter("All files (*)"), QString());
        QCOMPARE(messages_, QStringList{});
    }

    void figureThroughTheDialogsLeavesTheViewAsItWas() {
        OpenField("swirl.am");
        CKelvaneDoc& doc = frame_->Document();
        CKelvaneView& view = frame_->View();
        // Frame 1 is neither the first nor the last, so a command that jumped to either end of the
        // series would be caught by the frame check below.
        doc.SetFrame(1);
        Zoom();
        PlaceRectangle(QPoint(30, 10));
        // Placing the rectangle left its tool active. The tool is changed before the picture is
        // taken, so that both pictures are made in the same state.
        view.SelectTool(TOOL_SELECT);
        CViewWidget* widget = frame_->ViewWidget();
        const QImage before = widget->grabFramebuffer();
        const DomainRect region = view.GetVisibleRegion();
        const ViewportPx viewport = view.GetViewport();
        // The scale is fixed once here and used for both documents written at the end, so a change
        // of view on opening a file cannot make their texts differ.
        const float scale = GetSvgScale(view.GetClientWidth(), doc);
        // Proves that the zoom took effect. With the whole domain in view, a command that merely
        // reset the view would pass the region check.
        QVERIFY(region.xmax - region.xmin < kBox.xmax - kBox.xmin);

        QString shown;
        answerDialog_ = [&](QDialog& dialog) {
            auto* figure = qobject_cast<CExportFigureDlg*>(&dialog);
            QVERIFY(figure != nullptr);
            shown = figure->ShownLabel()->text();
            figure->PixelsButton()->setChecked(true);
            SetText(figure->Edit(CExportFigureDlg::IDC_WIDTH_PX), "600");
            SetText(figure->Edit(CExportFigureDlg::IDC_HEIGHT_PX), "400");
            QTest::mouseClick(figure->OkButton(), Qt::LeftButton);
        };
        // A name without an ending takes the chosen type's.
        answerFile_ = [&](QFileDialog& dialog) {
            dialog.selectNameFilter("Scalable Vector Graphics (*.svg)");
            return QList<QUrl>{QUrl::fromLocalFile(dir_.filePath("fig"))};
        };
        QVERIFY(ExportFigureCommand(frame_.get(), doc, view, widget));
        QCOMPARE(messages_, QStringList{});
        QCOMPARE(shown, QString("The figure shows Vector color coding at frame 1, as the view does."));
        // The override cursor is null when none is set, so a wait cursor left behind would show up
        // here.
        QVERIFY(!QApplication::overrideCursor());

        // The view shows what it showed.
        QVERIFY(SameRegion(view.GetVisibleRegion(), region));
        QCOMPARE(view.GetViewport().width, viewport.width);
        QCOMPARE(view.GetViewport().height, viewport.height);
        // Compares the pictures pixel by pixel, which also covers what the region and viewport do
        // not, such as the colours and the rectangle.
        QVERIFY(widget->grabFramebuffer() == before);
        QCOMPARE(doc.GetField()->GetCurrentFrame(), 1u);

        QFile file(dir_.filePath("fig.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // The coloured field is embedded as a PNG inside the SVG, while the placed rectangle
        // remains a shape of its own.
        QVERIFY(svg.contains("<image"));
        QVERIFY(svg.contains("data:image/png;base64,"));
        QVERIFY(svg.contains("<rect"));
        // The figure opens again as its illustration: the same rectangle as the plain save gives.
        QString error;
        const QString plain = dir_.filePath("plain.svg");
        QVERIFY2(frame_->SaveAsSvg(plain, &error), qPrintable(error));
        QVERIFY2(frame_->OpenSvg(plain, &error), qPrintable(error));
        // The plain save is opened and written out again to give the reference text, so both files
        // are compared after the same round trip.
        const std::string reopened = WriteSvgDocument(doc, scale);
        // Without this check, two documents that had both lost the rectangle would count as equal.
        QVERIFY(doc.Objects().size() == 1 && reopened.find("<rect") != std::string::npos);
        QVERIFY2(frame_->OpenSvg(file.fileName(), &error), qPrintable(error));
        // One object means that opening replaced the earlier rectangle instead of adding to it,
        // and that the embedded picture did not become an object.
        QCOMPARE(doc.Objects().size(), std::size_t{1});
        QCOMPARE(WriteSvgDocument(doc, scale), reopened);
    }

    void failuresAreReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another ending") << "fig.txt" << "a figure is written as .svg, .pdf or .png, not as \"fig.txt\"";
        // The reason for this failure is not fixed here, so the empty column asks only that some
        // reason be given.
        QTest::newRow("missing folder") << "missing/fig.svg" << "";
    }
    void failuresAreReported() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        OpenField("fail.am");
        AcceptPixels(320, 200);
        const QString path = dir_.filePath(name);
        answerFile_ = [&](QFileDialog&) { return QList<QUrl>{QUrl::fromLocalFile(path)}; };
        QVERIFY(!ExportFigureCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()));
        // This has to come before front(), which must not be called on an empty list; a failed
        // comparison leaves the test here.
        QCOMPARE(messages_.size(), 1);
        const QString text = messages_.front();
        QVERIFY2(text.startsWith("The figure could not be exported: ") && text.endsWith('.'), qPrintable(text));
        // Some reason is given, and where it is ours, exactly that one.
        QVERIFY2(text.size() > QString("The figure could not be exported: .").size(), qPrintable(text));
        if (!reason.isEmpty()) QCOMPARE(text, QString("The figure could not be exported: %1.").arg(reason));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QApplication::overrideCursor());
    }

private:
    // The series is written to a file and opened through the window, so the document gets it the
    // way a user's file would arrive. The file's name matters: the export dialog proposes its
    // figure name from it. A failure here returns only from this helper, and the calling test goes
    // on.
    void OpenField(const QString& name) {
        CAmiraVectorField2D field;
        FillSeries(field, kNx, kNy, kNt, kBox, 1.0f, Node);
        const QString path = dir_.filePath(name);
        std::string error;
        QVERIFY2(ExportAmiraMesh(field, path.toStdString(), 0, kNt, kBox, &error), error.c_str());
        QString openError;
        QVERIFY2(frame_->OpenField(path, &openError), qPrintable(openError));
        frame_->FirstUpdate();
    }

    // The figure dialog answered with a pixel size.
    void AcceptPixels(int width, int height) {
        // The sizes are captured by value because the answer runs later, when this function has
        // returned and its parameters are gone.
        answerDialog_ = [width, height](QDialog& dialog) {
            auto* figure = qobject_cast<CExportFigureDlg*>(&dialog);
            QVERIFY(figure != nullptr);
            figure->PixelsButton()->setChecked(true);
            SetText(figure->Edit(CExportFigureDlg::IDC_WIDTH_PX), QString::number(width));
            SetText(figure->Edit(CExportFigureDlg::IDC_HEIGHT_PX), QString::number(height));
            QTest::mouseClick(figure->OkButton(), Qt::LeftButton);
        };
    }

    // One step of zoom about a point off the view's centre, so that the view shows part of the domain.
    void Zoom() {
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center() + QPoint(40, -20);
        QTest::mouseMove(view, at);
        // An angle of 120 is one notch of a common mouse wheel, and Control is held down with it.
        // The empty point is the pixel delta, which ordinary wheels do not report.
        QWheelEvent wheel(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }

    // A rectangle placed with a click at an offset from the view's centre.
    void PlaceRectangle(QPoint offset) {
        frame_->View().SelectTool(TOOL_RECTANGLE);
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center() + offset;
        // The count is taken before the click, so the wait below works however many objects there
        // already are.
        const std::size_t before = frame_->Document().Objects().size();
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        // The object may appear only after further events are processed, so this keeps the event
        // loop running for up to five seconds instead of checking once.
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
    }

    // Lives as long as the test object and removes itself, with all files written by the tests,
    // when that is destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    QStringList messages_;
    int execRuns_ = 0;
    int fileDialogRuns_ = 0;
    // Empty unless a test sets them; the hooks check for that before calling. Many answers refer
    // to local variables of their test, so they are valid only until it returns, and init clears
    // them.
    std::function<void(QDialog&)> answerDialog_;
    std::function<QList<QUrl>(QFileDialog&)> answerFile_;
};

int main(int argc, char** argv) {
    // Test mode redirects Qt's standard locations, so the run stays away from the user's own
    // settings and data. It is switched on before anything could ask for a path.
    QStandardPaths::setTestModeEnabled(true);
    // Comes before the application object, because on some platforms Qt needs the default surface
    // format by then.
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    ExportFigureTest test;
    // The result is the number of failed tests, so the process ends with zero only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "ExportFigureTest.moc"
