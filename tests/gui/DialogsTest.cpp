// The shell's dialogs and the screenshot and export commands, on a real X display with the main
// window hosting the view. Message boxes, modal runs and file dialogs are answered through the
// dialog hooks, so nothing blocks.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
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
#include "StreakLine.h"
#include "SvgWriter.h"
#include "VideoDecode.h"
#include "VideoWriter.h"
#include "ViewWidget.h"

namespace {

// Nodes lie on both edges of the box, so 24 nodes make 23 cells of 3/23 in x and 16 nodes make 15
// cells of 2/15 in y. Frames are numbered 0 to 2. Several tests rely on frame 3 being the first
// missing one.
constexpr int kNx = 24, kNy = 16, kNt = 3;
const DomainRect kBox{0.0f, 0.0f, 3.0f, 2.0f};

// A swirl turned by a third of a circle per frame, so that every frame colours differently.
Vec2 Node(int i, int j, int k) {
    // The centre of the swirl is node (12, 8), where the vector is zero; in the box that is about
    // (1.57, 1.07). One node to the right, x = 1 and y = 0 give (0, 1) in frame 0 and about
    // (-0.87, -0.5) in frame 1: same length, other direction. A fourth frame would repeat the
    // first.
    const float x = static_cast<float>(i - 12), y = static_cast<float>(j - 8);
    const float a = 2.0943951f * static_cast<float>(k);
    const float c = std::cos(a), s = std::sin(a);
    return Vec2{-y * c - x * s, -y * s + x * c};
}

// What the message hook keeps of a box that would have been shown, so that a test can check icon
// and text afterwards.
struct CMessage {
    QMessageBox::Icon icon;
    QString text;
};

QStringList Texts(const QList<CMessage>& messages) {
    QStringList texts;
    for (const CMessage& m : messages) texts << m.text;
    return texts;
}

// Sorted by name, not by number: "s_10.png" would come before "s_2.png". The tests compare the
// result with lists in frame order, which holds as long as their frame numbers have one digit.
QStringList PngFiles(const QString& folder) {
    return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
}

// Saves a picture of the widget when KELVANE_GRAB_DIR names a folder (for looking at the dialogs).
void Grab(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!dir.isEmpty()) widget.grab().save(QDir(dir).filePath(name + ".png"));
}

// setText bypasses what the field accepts from the keyboard, which is how the tests enter empty or
// out-of-range values. A failed QVERIFY leaves only this function: the failure is recorded, but
// the caller goes on.
void SetText(QLineEdit* edit, const QString& text) {
    QVERIFY(edit != nullptr);
    edit->setText(text);
}

}  // namespace

// Each test, and each row of a data-driven one, runs between `init` and `cleanup` with a new main
// window and newly installed hooks. A test sets `answerDialog_` or `answerFile_`, runs a command,
// then looks at the recorded messages, the run counters and the files on disk. The temporary
// folder is shared by all of them, so a test that lists a folder makes one of its own.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        messages_.clear();
        CDialogHooks& hooks = CDialogHooks::Get();
        // Boxes are recorded in the order they are raised, and the caller goes on at once as if
        // the box had been closed.
        hooks.message = [this](QWidget*, QMessageBox::Icon icon, const QString& text) {
            messages_.append({icon, text});
        };
        // Stands in for a modal run: the dialog is really shown, the answer drives its widgets
        // synchronously, and the result is whatever those clicks left. Without an answer, or when
        // the answer does not close the dialog, a new dialog still has the result Rejected, so the
        // command sees a cancel instead of waiting.
        hooks.exec = [this](QDialog& dialog) {
            execRuns_++;
            dialog.show();
            if (answerDialog_) answerDialog_(dialog);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
        // The file dialog is not shown. The answer may inspect how it was set up, and the URLs it
        // returns are taken as the choice; an empty list means cancelled.
        hooks.fileDialog = [this](QFileDialog& dialog) {
            fileDialogRuns_++;
            return answerFile_ ? answerFile_(dialog) : QList<QUrl>();
        };
        execRuns_ = fileDialogRuns_ = 0;
        // An answer captures local variables of its test by reference, so one left over must not
        // be called in the next test.
        answerDialog_ = nullptr;
        answerFile_ = nullptr;
        frame_ = std::make_unique<CMainFrame>();
        // No test creates this folder, so no example can be found in it.
        // `withoutFieldNothingIsWritten` depends on the window starting with no field.
        frame_->View().SetExampleFolder(dir_.filePath("no-examples").toStdString());
        frame_->resize(900, 700);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        // Exposure of the window alone is not enough: the tests draw in the view and read its
        // pictures back, so this keeps processing events for up to 10 seconds until the view
        // reports itself valid.
        QTRY_VERIFY_WITH_TIMEOUT(frame_->ViewWidget()->isValid(), 10000);
    }
    void cleanup() {
        // The window goes first, while the hooks are still installed, so a message raised during
        // its destruction is recorded instead of blocking the run. Only then are the hooks
        // replaced, which drops the lambdas that hold `this`.
        frame_.reset();
        CDialogHooks::Get() = CDialogHooks{};
    }

    void aboutShowsNameAndVersion() {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QString("About Kelvane"));
        QCOMPARE(about.VersionText(), QString("Kelvane, Version 1.0"));
        auto* ok = about.findChild<QPushButton*>("ok");
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QString("OK"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        Grab(about, "about");
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
        // The same dialog is shown again to test the second way out: Escape has to close it just
        // as OK did.
        about.show();
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
    }

    void folderChooserDeliversOnlyLocalFolders_data() {
        QTest::addColumn<QList<QUrl>>("answer");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("folderText");
        // The three outcomes of the chooser: a local URL is a chosen folder, an empty list is a
        // cancel, and a URL with no local path is a failure. In the last two the text "typed" must
        // survive in the folder field.
        QTest::newRow("chosen") << QList<QUrl>{QUrl::fromLocalFile("/tmp/out")}
                                << int(CFolderDialog::FOLDER_OK) << "/tmp/out";
        QTest::newRow("cancelled") << QList<QUrl>{} << int(CFolderDialog::FOLDER_CANCELLED) << "typed";
        QTest::newRow("no file-system path")
            << QList<QUrl>{QUrl("sftp://host/share")} << int(CFolderDialog::FOLDER_FAILED) << "typed";
    }
    void folderChooserDeliversOnlyLocalFolders() {
        QFETCH(QList<QUrl>, answer);
        QFETCH(int, expected);
        QFETCH(QString, folderText);
        answerFile_ = [&](QFileDialog& dialog) {
            // QCOMPARE and QVERIFY leave the function with a plain `return;`, which does not
            // compile in a lambda that returns a list. The inner lambda returns nothing and takes
            // the checks; the answer is given even when one of them fails.
            [&] {
                QCOMPARE(dialog.windowTitle(), CFolderDialog::Title());
                QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
                QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
            }();
            return answer;
        };
        CFolderDialog chooser;
        QCOMPARE(int(chooser.Run()), expected);
        // The path is filled only for a chosen folder, so a caller that ignores the result still
        // finds it empty after a cancel or a failure.
        QCOMPARE(chooser.GetFolderPath().isEmpty(), expected != CFolderDialog::FOLDER_OK);

        // Through "...": only a chosen folder replaces the field, and the other fields keep their text.
        CSaveScreenshotSeriesDlg dialog;
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER), "typed");
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME), "shot");
        QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER)->text(), folderText);
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME)->text(), QString("shot"));
        // One run from the chooser called directly and one from the "..." button, which shows that
        // the button really went through the file dialog.
        QCOMPARE(fileDialogRuns_, 2);
    }

    void statusDialogDrivesBarAndCancels() {
        CStatusDlg status(frame_->ViewWidget());
        QVERIFY(status.windowFlags() & Qt::FramelessWindowHint);
        status.ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        status.SetRange(3, 7);
        status.SetPos(5);
        QCOMPARE(status.ProgressBar()->minimum(), 3);
        QCOMPARE(status.ProgressBar()->maximum(), 7);
        QCOMPARE(status.ProgressBar()->value(), 5);
        // Centred over the window.
        const QPoint offset = status.frameGeometry().center() - frame_->frameGeometry().center();
        // The distances in x and y are added: an offset of (3, -4) gives 7 and passes, (4, 4)
        // gives 8 and fails. The small allowance covers rounding and placement by the window
        // manager.
        QVERIFY2(offset.manhattanLength() < 8, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        Grab(status, "status");
        QVERIFY(!status.IsCancelled());
        QTest::mouseClick(status.CancelButton(), Qt::LeftButton);
        QVERIFY(status.IsCancelled());
        // The owner destroys it; cancelling only marks the request.
        QVERIFY(status.isVisible());
    }

    void seriesDialogStartsFromInitialValues() {
        CSaveScreenshotSeriesDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("Save Screenshot Series"));
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME)->text(), QString());
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER)->text(), QString());
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_START_FRAME)->text(), QString("0"));
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_END_FRAME)->text(), QString("0"));
        QVERIFY(!dialog.GrowBox()->isChecked());
        QCOMPARE(dialog.GrowBox()->text(), QString("Grow streak line"));
        QCOMPARE(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_NEW_PARTICLES)->text(), QString("1"));
        QCOMPARE(dialog.findChild<QLineEdit*>("fileName")->property("controlId").toInt(), 1004);
        // Integer fields take digits only as typed.
        QLineEdit* start = dialog.Edit(CSaveScreenshotSeriesDlg::IDC_START_FRAME);
        start->clear();
        // The characters are sent as key presses because setText would skip the filtering. The
        // letter, the minus sign and the dot are dropped, so "12" remains and a negative frame
        // cannot be typed.
        QTest::keyClicks(start, "1a-2.");
        QCOMPARE(start->text(), QString("12"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Grab(dialog, "series");
    }

    void seriesDialogValidatesInOrder_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("grow");
        QTest::addColumn<QString>("particles");
        QTest::addColumn<QStringList>("warnings");
        const QString name = CSaveScreenshotSeriesDlg::NoFileNameText();
        const QString folder = CSaveScreenshotSeriesDlg::NoFolderText();
        const QString order = CSaveScreenshotSeriesDlg::FrameOrderText();
        const QString range = "Please enter an integer between 1 and 10000.";
        // A single click on OK raises all warnings that apply, one after the other. The expected
        // list holds them in order, and an empty list means that the dialog accepts.
        QTest::newRow("initial values") << ""
                                        << ""
                                        << "0"
                                        << "0" << false << "1" << QStringList{name, folder};
        QTest::newRow("all three, in order") << ""
                                             << ""
                                             << "5"
                                             << "3" << false << "1" << QStringList{name, folder, order};
        QTest::newRow("folder and order") << "a"
                                          << ""
                                          << "5"
                                          << "3" << false << "1" << QStringList{folder, order};
        // Start and end may be equal: 2 to 2 is a series of one frame. Only an end before the
        // start, as in 5 to 3, is out of order.
        QTest::newRow("accepted") << "a"
                                  << "/tmp"
                                  << "2"
                                  << "2" << false << "1" << QStringList{};
        // A field that holds no integer stops the check right away: name and folder are empty too,
        // yet neither of their warnings appears.
        QTest::newRow("empty start frame") << ""
                                           << ""
                                           << ""
                                           << "3" << false << "1" << QStringList{"Please enter an integer."};
        // The range is checked before the warnings, and stops there.
        QTest::newRow("growth, 0 particles") << ""
                                             << ""
                                             << "5"
                                             << "3" << true << "0" << QStringList{range};
        QTest::newRow("growth, 10001 particles") << "a"
                                                 << "/tmp"
                                                 << "0"
                                                 << "1" << true << "10001" << QStringList{range};
        // With the row before it this fixes the upper limit as inclusive: 10000 is accepted, 10001
        // is not.
        QTest::newRow("growth, 10000 particles") << "a"
                                                 << "/tmp"
                                                 << "0"
                                                 << "1" << true << "10000" << QStringList{};
        // Without growth the step is unused, so it is not checked.
        QTest::newRow("no growth, 0 particles") << "a"
                                                << "/tmp"
                                                << "0"
                                                << "1" << false << "0" << QStringList{};
    }
    void seriesDialogValidatesInOrder() {
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, grow);
        QFETCH(QString, particles);
        QFETCH(QStringList, warnings);
        CSaveScreenshotSeriesDlg dialog;
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME), fileName);
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER), folder);
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_START_FRAME), start);
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_END_FRAME), end);
        SetText(dialog.Edit(CSaveScreenshotSeriesDlg::IDC_NEW_PARTICLES), particles);
        dialog.GrowBox()->setChecked(grow);
        dialog.show();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(Texts(messages_), warnings);
        for (const CMessage& m : messages_) QCOMPARE(m.icon, QMessageBox::Warning);
        // The dialog stays open after any warning so that the input can be corrected, and its
        // result is then still the Rejected it started with.
        QCOMPARE(dialog.isVisible(), !warnings.isEmpty());
        QCOMPARE(dialog.result(), warnings.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (warnings.isEmpty()) {
            QCOMPARE(dialog.Settings().fileName, fileName);
            QCOMPARE(dialog.Settings().endFrame, end.toInt());
            QCOMPARE(dialog.Settings().growStreakLine, grow);
            // The number of particles is compared only with growth on, since without it the entry
            // is not checked and may be out of range.
            if (grow) QCOMPARE(dialog.Settings().newParticles, particles.toInt());
        }
    }

    void seriesNames_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("path");
        // The base name ends at the first dot, not the last: "shot.final.png" becomes "shot", and
        // frame 3 gives "shot_3.png".
        QTest::newRow("several dots") << "shot.final.png"
                                      << "/out" << 3 << "/out/shot_3.png";
        QTest::newRow("no dot") << "shot"
                                << "/out/" << 12 << "/out/shot_12.png";
        QTest::newRow("trailing separator kept single") << "a.png"
                                                        << "/x/y/" << 0 << "/x/y/a_0.png";
    }
    void seriesNames() {
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(int, frame);
        QFETCH(QString, path);
        // The three functions form a chain: the folder and the name are each normalised once, then
        // joined with the frame number. For "/x/y/", "a.png" and 0 the result is "/x/y/a_0.png",
        // with one separator.
        QCOMPARE(SeriesFramePath(SeriesFolder(folder), SeriesBaseName(fileName), frame), path);
    }

    void seriesThroughDialogWritesOneFilePerFrame() {
        OpenField("rectangle.am");
        // Frame 1 is neither the start nor the end of the series 0 to 2, so finding it again at
        // the end proves that the frame was restored and not just left where the series stopped.
        frame_->Document().SetFrame(1);
        const QString out = dir_.filePath("series");
        QVERIFY(QDir().mkpath(out));
        answerDialog_ = [&](QDialog& dialog) {
            auto* series = qobject_cast<CSaveScreenshotSeriesDlg*>(&dialog);
            QVERIFY(series != nullptr);
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME), "shot.final.png");
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER), out);
            // The start frame is not set and keeps its initial "0", which makes three pictures, 0
            // to 2.
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_END_FRAME), "2");
            QTest::mouseClick(series->OkButton(), Qt::LeftButton);
        };
        QVERIFY(SaveScreenshotSeriesCommand(frame_.get(), frame_->Document(), frame_->View(),
                                            frame_->ViewWidget()));
        QCOMPARE(execRuns_, 1);
        QCOMPARE(Texts(messages_), QStringList{});
        QCOMPARE(PngFiles(out), QStringList({"shot_0.png", "shot_1.png", "shot_2.png"}));
        const ViewportPx viewport = frame_->View().GetViewport();
        QVERIFY(viewport.width > 0 && viewport.height > 0);
        QImage shots[3];
        for (int i = 0; i < 3; ++i) {
            // The format is named explicitly so that the content must be PNG, whatever the file's
            // ending says.
            QVERIFY(shots[i].load(QDir(out).filePath(QString("shot_%1.png").arg(i)), "png"));
            QCOMPARE(shots[i].size(), QSize(viewport.width, viewport.height));
        }
        // All three pairs are compared: two equal pictures would mean that the field's frame did
        // not advance between shots.
        QVERIFY(shots[0] != shots[1]);
        QVERIFY(shots[1] != shots[2]);
        QVERIFY(shots[0] != shots[2]);
        // Back at the frame shown before.
        QCOMPARE(frame_->Document().GetField()->GetCurrentFrame(), 1u);
    }

    void seriesEdgeCases_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("folderSuffix");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("start equals end") << 1 << 1 << "" << QStringList{"s_1.png"};
        QTest::newRow("trailing separator") << 0 << 1 << "/" << QStringList{"s_0.png", "s_1.png"};
        QTest::newRow("beyond the last frame") << 2 << 3 << "" << QStringList{"s_2.png", "s_3.png"};
    }
    void seriesEdgeCases() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, folderSuffix);
        QFETCH(QStringList, files);
        OpenField("small.am");
        // Start and end are part of the folder name because the rows share one temporary folder,
        // and the listing below must contain this row's files only.
        const QString out = dir_.filePath(QString("edge-%1-%2").arg(start).arg(end));
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "s.png";
        settings.folder = out + folderSuffix;
        settings.startFrame = start;
        settings.endFrame = end;
        CScreenshotSeriesResult result;
        QVERIFY2(
            RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(), &result),
            qPrintable(result.error));
        QCOMPARE(PngFiles(out), files);
        // A folder given with a trailing separator must not leave a double one in the reported
        // paths.
        for (const QString& path : result.written) QVERIFY2(!path.contains("//"), qPrintable(path));
        // True only for the row 2 to 3: the field ends at frame 2, so the first file shows a real
        // frame and the last one a missing frame. The series does not fail there.
        if (end >= kNt) {
            // A missing frame repeats the last one that could be shown.
            const QImage last(QDir(out).filePath(files.front()));
            const QImage missing(QDir(out).filePath(files.back()));
            QVERIFY(!last.isNull());
            QCOMPARE(missing, last);
        }
        QCOMPARE(frame_->Document().GetField()->GetCurrentFrame(), 0u);
    }

    void growthSeriesGrowsStreakLinesAtOneFrameAndPutsThemBack() {
        OpenField("small.am");
        auto streak = std::make_shared<CStreakLine>(Vec2{1.6f, 1.2f}, 10, 0, 12.0f,
                                                    Color4{0.0f, 0.0f, 0.0f, 1.0f}, 0.02f);
        frame_->Document().Objects().push_back(streak);
        // The object was put straight into the list, so the document has to be told about the
        // change.
        frame_->Document().NotifyObjectsChanged();
        // Its particles need later frames to move into: the series stays at frame 1.
        frame_->Document().SetFrame(1);
        const std::size_t pointsBefore = streak->Points().size();
        const QString out = dir_.filePath("grow");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "g";
        settings.folder = out;
        // With growth on, the range counts pictures and not field frames: 0 to 1 gives two files,
        // both taken while the field stays at frame 1.
        settings.endFrame = 1;
        settings.growStreakLine = true;
        settings.newParticles = 7;
        QList<unsigned> framesShown;
        QList<int> steps;
        QList<std::size_t> points;
        CScreenshotSeriesResult result;
        // The series grows a copy: the document holds it while the series runs.
        QVERIFY2(
            RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(), &result,
                                [&](CStatusDlg&) {
                                    // The callback runs once per picture, while the grown copy is
                                    // still in the document, so this is the only place where its
                                    // growth can be observed. The streak line made above is not
                                    // touched.
                                    framesShown << frame_->Document().GetField()->GetCurrentFrame();
                                    const auto& grown = static_cast<const CStreakLine&>(*frame_->Document().Objects()[0]);
                                    steps << grown.Params().GetInt(ParamId::numSteps);
                                    points << grown.Points().size();
                                }),
            qPrintable(result.error));
        QCOMPARE(PngFiles(out), QStringList({"g_0.png", "g_1.png"}));
        QCOMPARE(framesShown, QList<unsigned>({1u, 1u}));
        // The step grows before each picture, the first included: from 10 to 17 for g_0 and to 24
        // for g_1.
        QCOMPARE(steps, QList<int>({10 + 7, 10 + 2 * 7}));
        QCOMPARE(points.size(), 2);
        QVERIFY(points[1] > points[0]);
        QVERIFY(QImage(QDir(out).filePath("g_0.png")) != QImage(QDir(out).filePath("g_1.png")));
        // Afterwards the user's streak line is back, as long as it was.
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        // Pointers are compared: the very same object has to be back in the list, not an equal
        // copy, or whoever holds it would be left with one that the document no longer shows.
        QCOMPARE(frame_->Document().Objects()[0], DrawingObjectPtr(streak));
        QCOMPARE(streak->Params().GetInt(ParamId::numSteps), 10);
        QCOMPARE(streak->Points().size(), pointsBefore);
    }

    // Both kinds of series leave the illustration as they found it: the same SVG text, the same
    // objects, frame and modified flag, whatever tracking and recomputation did on the way.
    void seriesLeavesTheIllustrationAsItWas_data() {
        QTest::addColumn<bool>("grow");
        QTest::newRow("frame steps") << false;
        QTest::newRow("growing streak lines") << true;
    }
    void seriesLeavesTheIllustrationAsItWas() {
        QFETCH(bool, grow);
        OpenField("keep.am");
        frame_->Document().SetFrame(1);
        CKelvaneView& view = frame_->View();
        // The swirl's centre: a vortex that tracking follows; lines that every frame recomputes.
        view.SelectTool(TOOL_VORTEX);
        view.PlaceVortex({1.5f, 1.0f});
        Place(TOOL_STREAM_LINE, QPoint(40, 10));
        Place(TOOL_STREAK_LINE, QPoint(-50, 20));
        Place(TOOL_PATH_LINE, QPoint(30, -40));
        Drag(TOOL_TIME_LINE, QPoint(-60, -30), QPoint(-20, -50));
        view.SelectTool(TOOL_SELECT);
        CKelvaneDoc& doc = frame_->Document();
        QCOMPARE(doc.Objects().size(), std::size_t{5});
        QVERIFY(doc.IsModified());
        // A copy of the list, so the later comparison notices an object that was replaced, added,
        // removed or reordered during the series.
        const ObjectList objects = doc.Objects();
        // The scale is computed once and used for each SVG text below, so a difference between two
        // texts can come only from the objects.
        const float scale = GetSvgScale(view.GetClientWidth(), doc);
        const std::string before = WriteSvgDocument(doc, scale);

        const QString out = dir_.filePath(grow ? "kept-grow" : "kept-frames");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "k";
        settings.folder = out;
        settings.startFrame = 0;
        settings.endFrame = 2;
        settings.growStreakLine = grow;
        settings.newParticles = 9;
        bool changedOnTheWay = false;
        CScreenshotSeriesResult result;
        // The callback writes the SVG while the series runs and keeps a true once it is set: one
        // picture with a changed illustration is enough, even if a later one happens to match the
        // start again.
        QVERIFY2(RunScreenshotSeries(settings, doc, view, frame_->ViewWidget(), &result,
                                     [&](CStatusDlg&) { changedOnTheWay |= WriteSvgDocument(doc, scale) != before; }),
                 qPrintable(result.error));
        QCOMPARE(result.written.size(), 3);
        // The series did move things (or it would prove nothing), and none of it stayed.
        QVERIFY(changedOnTheWay);
        QCOMPARE(WriteSvgDocument(doc, scale), before);
        QVERIFY(doc.Objects() == objects);
        QCOMPARE(doc.GetField()->GetCurrentFrame(), 1u);
        QVERIFY(doc.IsModified());
        // Saved, the same bytes as the text before.
        const QString saved = dir_.filePath(grow ? "kept-grow.svg" : "kept-frames.svg");
        QString error;
        QVERIFY2(frame_->SaveAsSvg(saved, &error), qPrintable(error));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Line ends are made equal first, as a file written in text mode may hold "\r\n" where the
        // string has "\n".
        QCOMPARE(file.readAll().replace("\r\n", "\n").toStdString(), before);
    }

    void seriesStopsOnCancelAndOnFailure() {
        OpenField("small.am");
        const QString out = dir_.filePath("cancel");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "c";
        settings.folder = out;
        settings.endFrame = 2;
        CScreenshotSeriesResult result;
        // Cancel is pressed during the first callback, after frame 0 was taken. That shot is still
        // written, so the run returns false with `cancelled` set and exactly one file on disk.
        QVERIFY(!RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(),
                                     &result, [](CStatusDlg& progress) {
                                         QCOMPARE(progress.ProgressBar()->maximum(), 2);
                                         QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
                                     }));
        QVERIFY(result.cancelled);
        QCOMPARE(PngFiles(out), QStringList{"c_0.png"});

        // A folder that does not exist: the command says so instead of writing nothing in silence.
        AnswerSeriesDialogWithAMissingFolder("Save Screenshot Series");
        QVERIFY(!SaveScreenshotSeriesCommand(frame_.get(), frame_->Document(), frame_->View(),
                                             frame_->ViewWidget()));
        QCOMPARE(messages_.size(), 1);
        // The message names the first file that could not be written, and the series must not
        // create the missing folder by itself.
        QVERIFY2(messages_.front().text.contains(dir_.filePath("missing") + "/m_0.png"),
                 qPrintable(messages_.front().text));
        QVERIFY(!QDir(dir_.filePath("missing")).exists());
    }

    // Each file holds its own frame's picture, though the shots are compressed and written on other
    // threads while later ones are drawn: the picture a single screenshot of that frame gives.
    void seriesFilesHoldTheirOwnFrames() {
        OpenField("small.am");
        const QString out = dir_.filePath("order");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "o";
        settings.folder = out;
        settings.endFrame = kNt - 1;
        CScreenshotSeriesResult result;
        QVERIFY2(
            RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(), &result),
            qPrintable(result.error));
        QStringList files;
        for (int k = 0; k < kNt; ++k) files << QDir(out).filePath(QString("o_%1.png").arg(k));
        // The written paths are reported in frame order, even if the threads finish in another
        // one.
        QCOMPARE(result.written, files);
        for (int k = 0; k < kNt; ++k) {
            frame_->Document().SetFrame(static_cast<unsigned>(k));
            // The reference is a single screenshot of the same frame, taken after the series has
            // finished and compared pixel by pixel.
            const QString single = dir_.filePath(QString("single_%1.png").arg(k));
            QString error;
            QVERIFY2(SaveScreenshotTo(frame_->View(), frame_->ViewWidget(), single, &error),
                     qPrintable(error));
            const QImage shot(files[k]);
            QVERIFY(!shot.isNull());
            QCOMPARE(shot, QImage(single));
            // Neighbouring frames must differ, otherwise two swapped files would pass the
            // comparison above unnoticed.
            if (k > 0) QVERIFY(shot != QImage(files[k - 1]));
        }
    }

    // Save video: the pictures of the screenshot series in one file, read back with FFmpeg's own
    // decoder, and the illustration left as it was.
    void videoHoldsTheSeriesPicturesAndLeavesTheIllustration_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // A name without an ending gets ".mp4", while an ending that is given, as in the next row,
        // is kept and selects the container.
        QTest::newRow("no ending: mp4") << "clip" << "clip.mp4";
        QTest::newRow("webm") << "clip.webm" << "clip.webm";
    }
    void videoHoldsTheSeriesPicturesAndLeavesTheIllustration() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // Which encoders exist depends on the FFmpeg installed, so a container without one skips
        // its row instead of failing it.
        if (VideoEncoderFor(file.toStdString()).empty()) QSKIP("no encoder for this container");
        OpenField("keep.am");
        CKelvaneView& view = frame_->View();
        view.SelectTool(TOOL_VORTEX);
        view.PlaceVortex({1.5f, 1.0f});
        Place(TOOL_STREAK_LINE, QPoint(-50, 20));
        view.SelectTool(TOOL_SELECT);
        CKelvaneDoc& doc = frame_->Document();
        const float scale = GetSvgScale(view.GetClientWidth(), doc);
        const std::string before = WriteSvgDocument(doc, scale);

        const QString out = dir_.filePath("video-" + file);
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = name;
        settings.folder = out;
        settings.endFrame = 2;
        CScreenshotSeriesResult result;
        QVERIFY2(RunVideoSeries(settings, doc, view, frame_->ViewWidget(), &result), qPrintable(result.error));
        QCOMPARE(result.written, QStringList{QDir(out).filePath(file)});
        // Compared before the screenshot series below runs, so that a change can be blamed on the
        // video alone.
        QCOMPARE(WriteSvgDocument(doc, scale), before);
        // The same settings with another name now give the reference pictures: png_0 to png_2 show
        // what the three frames of the video should contain.
        settings.fileName = "png";
        QVERIFY2(RunScreenshotSeries(settings, doc, view, frame_->ViewWidget(), &result), qPrintable(result.error));

        const DecodedVideo video = Decode(QDir(out).filePath(file).toStdString());
        QCOMPARE(video.rgb.size(), std::size_t{3});
        QCOMPARE(video.frameRate, 25.0);
        for (int k = 0; k < 3; ++k) {
            const QImage png = QImage(QDir(out).filePath(QString("png_%1.png").arg(k))).convertToFormat(QImage::Format_RGB888);
            // The video width is rounded up to an even number by integer division: 900 stays 900,
            // while 901 becomes 902. The encoded picture may therefore be one column wider than
            // the PNG, which is why both widths go into the comparison below.
            QCOMPARE(video.width, (png.width() + 1) / 2 * 2);
            std::vector<unsigned char> rgb;
            // The rows are copied one at a time because QImage pads each to a multiple of 4 bytes:
            // at a width of 901 a row has 2703 bytes of colour and 1 of padding. Copying the image
            // as one block would shift every row after the first.
            for (int y = 0; y < png.height(); ++y)
                rgb.insert(rgb.end(), png.constScanLine(y), png.constScanLine(y) + png.width() * 3);
            const std::vector<double> diff = MeanDifference(video.rgb[k], video.width, rgb, png.width(), png.height());
            // Video compression does not keep colours exactly, so a mean difference of up to 3
            // levels is allowed where the PNG tests demand equality.
            for (double d : diff) QVERIFY2(d <= 3.0, qPrintable(QString("frame %1: %2 levels").arg(k).arg(d)));
        }
    }

    void videoCancelledOrFailedLeavesNoFile() {
        OpenField("small.am");
        const QString out = dir_.filePath("video-cancel");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "c";
        settings.folder = out;
        settings.endFrame = 2;
        CScreenshotSeriesResult result;
        // Unlike a screenshot series, which keeps the shots taken so far, a video cancelled after
        // its first picture leaves nothing behind. A cancel is not an error, so the error text
        // stays empty.
        QVERIFY(!RunVideoSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(), &result,
                                [](CStatusDlg& progress) { QTest::mouseClick(progress.CancelButton(), Qt::LeftButton); }));
        QVERIFY(result.cancelled);
        QVERIFY(result.error.isEmpty());
        // Hidden files are listed too, so that a temporary file left behind would also fail the
        // test.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{});

        // A folder that does not exist, through the command and its dialog: the reason is shown.
        AnswerSeriesDialogWithAMissingFolder("Save Video");
        frame_->Command(ID_FILE_SAVE_VIDEO)->trigger();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.front().text.contains(dir_.filePath("missing") + "/m.mp4"), qPrintable(messages_.front().text));
        QVERIFY(!QDir(dir_.filePath("missing")).exists());
    }

    // A file that cannot be written ends the series there: the files before it are written and
    // named, none after it, and the reason is the file's.
    void seriesStopsAtTheFileThatCannotBeWritten() {
        OpenField("small.am");
        const QString out = dir_.filePath("blocked");
        const QString blocked = QDir(out).filePath("b_1.png");
        // Creates a folder with the name of the second picture: frame 0 can be written, and frame
        // 1 then fails because its path is a directory.
        QVERIFY(QDir().mkpath(blocked));
        CScreenshotSeriesSettings settings;
        settings.fileName = "b";
        settings.folder = out;
        settings.endFrame = 5;
        CScreenshotSeriesResult result;
        QVERIFY(!RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(),
                                     &result));
        QVERIFY(!result.cancelled);
        // One arg call fills both places marked %1, so the path is expected twice: in the sentence
        // about the series and in the reason given for the file.
        QCOMPARE(result.error,
                 QString("The screenshot series stopped at \"%1\": cannot write \"%1\": Is a directory.")
                     .arg(blocked));
        QCOMPARE(result.written, QStringList{QDir(out).filePath("b_0.png")});
        // The listing includes folders, so b_1.png appears as the blocking directory. Shots for
        // frames 2 to 5 may already have been taken when the failure shows, but none may reach the
        // disk.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"b_0.png", "b_1.png"}));
        QVERIFY(QFileInfo(blocked).isDir());
        QCOMPARE(frame_->Document().GetField()->GetCurrentFrame(), 0u);
    }

    // Cancel after some shots: the series stops at once, and the shots taken are written whole.
    void cancelInTheMiddleWritesTheShotsTakenWhole() {
        OpenField("small.am");
        const QString out = dir_.filePath("cancel-mid");
        QVERIFY(QDir().mkpath(out));
        CScreenshotSeriesSettings settings;
        settings.fileName = "c";
        settings.folder = out;
        // Far more pictures than the three taken, so a series that ran on after the cancel would
        // leave files that are noticed.
        settings.endFrame = 8;
        int shots = 0;
        CScreenshotSeriesResult result;
        QVERIFY(!RunScreenshotSeries(settings, frame_->Document(), frame_->View(), frame_->ViewWidget(),
                                     &result, [&](CStatusDlg& progress) {
                                         if (++shots == 3)
                                             QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
                                     }));
        QVERIFY(result.cancelled);
        QCOMPARE(result.error, QString());
        // No further callback after the click: the cancel takes effect before a fourth shot.
        QCOMPARE(shots, 3);
        const QStringList names = {"c_0.png", "c_1.png", "c_2.png"};
        QStringList files;
        for (const QString& name : names) files << QDir(out).filePath(name);
        QCOMPARE(result.written, files);
        // Nothing else: no temporary and no later frame.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 names);
        const ViewportPx viewport = frame_->View().GetViewport();
        for (const QString& file : files)
            QCOMPARE(QImage(file).size(), QSize(viewport.width, viewport.height));
    }

    void saveScreenshot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("png") << "shot.png" << true;
        // The ending is matched without regard to case.
        QTest::newRow("PNG in capitals") << "SHOT.PNG" << true;
        // A refused type leaves no file, and the reason is shown in one message.
        QTest::newRow("no encoder") << "shot.bmp" << false;
    }
    void saveScreenshot() {
        QFETCH(QString, name);
        QFETCH(bool, written);
        OpenField("rectangle.am");
        const QString path = dir_.filePath(name);
        // Nothing from an earlier run may be left at the path, or its existence would prove
        // nothing about this one.
        QFile::remove(path);
        answerFile_ = [&](QFileDialog& dialog) {
            [&] {
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(dialog.nameFilters(), QStringList{"Portable Network Graphics (*.png)"});
                QCOMPARE(dialog.defaultSuffix(), QString("png"));
                // With this option off, the file dialog itself asks before an existing file is
                // overwritten.
                QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
                QVERIFY(!dialog.selectedFiles().isEmpty());
                QCOMPARE(QFileInfo(dialog.selectedFiles().front()).completeBaseName(), QString("rectangle"));
            }();
            return QList<QUrl>{QUrl::fromLocalFile(path)};
        };
        QCOMPARE(ProposedFileName(frame_->Document()), QString("rectangle"));
        QCOMPARE(
            SaveScreenshotCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()),
            written);
        QCOMPARE(fileDialogRuns_, 1);
        QCOMPARE(QFile::exists(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first eight bytes are the PNG signature. The length is passed explicitly so that
            // exactly eight bytes are compared.
            QCOMPARE(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            QCOMPARE(messages_.size(), 0);
        } else {
            QCOMPARE(messages_.size(), 1);
            QVERIFY2(messages_.front().text.contains("unsupported image type"),
                     qPrintable(messages_.front().text));
        }
    }

    void withoutFieldNothingIsWritten() {
        QVERIFY(frame_->Document().GetField() == nullptr);
        const QString path = dir_.filePath("none.png");
        answerFile_ = [&](QFileDialog&) { return QList<QUrl>{QUrl::fromLocalFile(path)}; };
        QVERIFY(
            !SaveScreenshotCommand(frame_.get(), frame_->Document(), frame_->View(), frame_->ViewWidget()));
        // The screenshot command asks for a file name first and reports the missing field
        // afterwards, so the dialog has run once although nothing is written.
        QCOMPARE(fileDialogRuns_, 1);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(messages_.size(), 1);

        messages_.clear();
        const QString am = dir_.filePath("none.am");
        QVERIFY(!ExportAmiraMeshCommand(frame_.get(), frame_->Document(), frame_->View(), am));
        QCOMPARE(Texts(messages_), QStringList{"Please open a mesh file first"});
        // The export is given its path directly and refuses before it opens its own dialog.
        QCOMPARE(execRuns_, 0);
        QVERIFY(!QFile::exists(am));
    }

    void exportSubDomainThroughDialog() {
        OpenField("small.am");
        const DomainRect shown = frame_->View().GetVisibleRegion();
        const QString path = dir_.filePath("part.am");
        answerDialog_ = [&](QDialog& dialog) {
            auto* amira = qobject_cast<CSaveAmiraMeshDlg*>(&dialog);
            QVERIFY(amira != nullptr);
            Grab(dialog, "amira");
            // It starts from what the view shows, with the bounds editable.
            QCOMPARE(amira->Edit(CSaveAmiraMeshDlg::IDC_XMIN)->text().toFloat(), shown.xmin);
            QVERIFY(std::fabs(amira->Edit(CSaveAmiraMeshDlg::IDC_YMAX)->text().toFloat() - shown.ymax) <
                    1e-4f);
            QVERIFY(!amira->EntireDomainBox()->isChecked());
            // The click goes to the left end of the check box, where its indicator is; the widget
            // can be wider than its label, and a click in the middle might then hit nothing.
            // Checking the box disables the bounds, and the second click enables them again.
            QTest::mouseClick(amira->EntireDomainBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, amira->EntireDomainBox()->height() / 2));
            QVERIFY(!amira->Edit(CSaveAmiraMeshDlg::IDC_XMAX)->isEnabled());
            QTest::mouseClick(amira->EntireDomainBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, amira->EntireDomainBox()->height() / 2));
            QVERIFY(amira->Edit(CSaveAmiraMeshDlg::IDC_XMAX)->isEnabled());
            // A bound that is no number keeps the dialog open.
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_XMIN), "");
            QTest::mouseClick(amira->OkButton(), Qt::LeftButton);
            QVERIFY(amira->isVisible());
            // The hook returned at once, so the dialog is still open and the same answer can go on
            // to correct the input.
            QCOMPARE(Texts(messages_), QStringList{"Please enter a number."});
            // Nodes 4 ... 10 in x (0.1304 a cell), 3 ... 8 in y (0.1333 a cell), frames 1 and 2.
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_XMIN), "0.55");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_XMAX), "1.3");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_YMIN), "0.4");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_YMAX), "1.05");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_FIRST_FRAME), "1");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_END_FRAME), "3");
            QTest::mouseClick(amira->OkButton(), Qt::LeftButton);
        };
        QVERIFY(ExportAmiraMeshCommand(frame_.get(), frame_->Document(), frame_->View(), path));
        // Still only the warning about the empty bound: a successful export shows no message.
        QCOMPARE(messages_.size(), 1);
        CAmiraVectorField2D back;
        QVERIFY2(back.GetReader().Load(path.toLocal8Bit().constData(), &back),
                 back.GetReader().GetError().c_str());
        QCOMPARE(back.Nx(), 10 - 4 + 1);
        QCOMPARE(back.Ny(), 8 - 3 + 1);
        QCOMPARE(back.GetFrameCount(), 2u);
        // The file is read back and compared with the formula, shifted by the first node and frame
        // exported: its node (0, 0) of frame 0 has to be node (4, 3) of frame 1. A wrong offset or
        // swapped axes would show here even though the sizes match.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < back.Ny(); ++j)
                for (int i = 0; i < back.Nx(); ++i)
                    QCOMPARE(back.GetFrameNode(i, j, k), Node(i + 4, j + 3, k + 1));

        // The entire domain, whatever the bounds say.
        messages_.clear();
        answerDialog_ = [&](QDialog& dialog) {
            auto* amira = qobject_cast<CSaveAmiraMeshDlg*>(&dialog);
            QVERIFY(amira != nullptr);
            // With the entire domain chosen, the bounds are not read: the empty one set next,
            // which was refused above, no longer stops the dialog.
            amira->EntireDomainBox()->setChecked(true);
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_XMIN), "");
            SetText(amira->Edit(CSaveAmiraMeshDlg::IDC_END_FRAME), "1");
            QTest::mouseClick(amira->OkButton(), Qt::LeftButton);
        };
        const QString all = dir_.filePath("all.am");
        QVERIFY(ExportAmiraMeshCommand(frame_.get(), frame_->Document(), frame_->View(), all));
        CAmiraVectorField2D whole;
        QVERIFY2(whole.GetReader().Load(all.toLocal8Bit().constData(), &whole),
                 whole.GetReader().GetError().c_str());
        QCOMPARE(whole.Nx(), kNx);
        QCOMPARE(whole.Ny(), kNy);
        QCOMPARE(whole.GetFrameCount(), 1u);

        // The initial frame range holds no frame: the reason is shown and nothing written.
        answerDialog_ = [&](QDialog& dialog) {
            // The dialog is accepted as it opens; the range is refused only afterwards, by the
            // export, so the reason arrives as a message and not as a dialog that stays open.
            QTest::mouseClick(static_cast<CSaveAmiraMeshDlg&>(dialog).OkButton(), Qt::LeftButton);
        };
        const QString empty = dir_.filePath("empty.am");
        QVERIFY(!ExportAmiraMeshCommand(frame_.get(), frame_->Document(), frame_->View(), empty));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.front().text.contains("frame range"), qPrintable(messages_.front().text));
        QVERIFY(!QFile::exists(empty));
    }

private:
    // The next series dialog (titled `title`) gets the name "m", frames 0 ... 2 and a folder that
    // does not exist, then OK.
    void AnswerSeriesDialogWithAMissingFolder(const QString& title) {
        // The title is captured by value because the lambda runs after this function has returned,
        // when a temporary passed as `title` no longer exists.
        answerDialog_ = [this, title](QDialog& dialog) {
            auto* series = qobject_cast<CSaveScreenshotSeriesDlg*>(&dialog);
            QVERIFY(series != nullptr);
            QCOMPARE(series->windowTitle(), title);
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_FILE_NAME), "m");
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_FOLDER), dir_.filePath("missing"));
            SetText(series->Edit(CSaveScreenshotSeriesDlg::IDC_END_FRAME), "2");
            QTest::mouseClick(series->OkButton(), Qt::LeftButton);
        };
    }

    // The field is built in memory, exported over its whole box and all its frames, and opened
    // from disk as a user's file would be. Most tests here therefore depend on the export too. A
    // failure in here ends only this helper, and the test that called it continues.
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

    // An object of a line or shape tool placed with a click at an offset from the view's centre.
    void Place(int tool, QPoint offset) {
        // The tool stays selected afterwards; a test that needs a neutral state selects
        // TOOL_SELECT itself once its objects are placed.
        frame_->View().SelectTool(tool);
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center() + offset;
        const std::size_t before = frame_->Document().Objects().size();
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        // The object may appear only after further events, so the count is polled for up to 5
        // seconds. Waiting for exactly one more also keeps the next placement from starting too
        // early.
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
    }
    // An object of a tool that is dragged out, from one offset to another.
    void Drag(int tool, QPoint from, QPoint to) {
        frame_->View().SelectTool(tool);
        CViewWidget* view = frame_->ViewWidget();
        const QPoint a = view->rect().center() + from, b = view->rect().center() + to;
        const std::size_t before = frame_->Document().Objects().size();
        QTest::mouseMove(view, a);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
        // The move is built by hand so that it reports the left button as held, which is what
        // makes it part of a drag. As in any move event, no button is named as its cause.
        // sendEvent delivers it at once, between the press and the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(view->mapToGlobal(b)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
    }

    // One folder for the whole run, deleted together with the test object; `init` checks that it
    // could be created.
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    QList<CMessage> messages_;
    int execRuns_ = 0;
    int fileDialogRuns_ = 0;
    // Both are empty unless a test sets them, and an empty one amounts to a cancel. They have to
    // be set before the command that opens the dialog, and they stay in force for further runs
    // until replaced.
    std::function<void(QDialog&)> answerDialog_;
    std::function<QList<QUrl>(QFileDialog&)> answerFile_;
};

int main(int argc, char** argv) {
    // Test mode moves Qt's standard locations to separate test folders, so that a run does not
    // touch the user's own files there. It has to be on before the application asks for such a
    // path.
    QStandardPaths::setTestModeEnabled(true);
    // A default surface format has to be in place before the application object exists, because
    // contexts created from then on take it over.
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    DialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DialogsTest.moc"
