// Field files of other formats in the window: File > Open takes VTK image data and NetCDF files, a
// NetCDF file whose velocity must be chosen asks with the chooser (Cancel opens nothing and says
// nothing), and drops accept every field format.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "App.h"
#include "CommandIds.h"
#include "Dialogs.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "WindowTestSupport.h"
#include "VelocityChooser.h"

// Each test gets its own main window: init() sets up frame_ and a message hook, and cleanup()
// drops both again. The tests stand in for the user through the callbacks in CDialogHooks, which
// pick the file or answer the chooser, and then read the outcome from the window's document.
// Message texts land in messages_, so an empty list means that nothing was reported.
class FormatsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Settings outlive the process, so entries left by an earlier run are removed once before
        // the first test.
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
    }

    void init() {
        ShowTestWindow(frame_, dir_, QSize(900, 700));
        // A failed check inside a helper returns from the helper alone, so init() has to ask for
        // the failure itself before it goes on.
        if (QTest::currentTestFailed()) return;
        CDialogHooks::Get().message = [this](QWidget*, QMessageBox::Icon, const QString& text) { messages_ << text; };
    }

    void cleanup() {
        // The hooks belong to the whole process and may hold lambdas that refer to locals of the
        // test just finished, so they are replaced before the next test.
        CDialogHooks::Get() = CDialogHooks{};
        frame_.reset();
        messages_.clear();
    }

    // Qt Test calls openTakesEveryFieldFormat() once for each row; nx and format are what the
    // opened field must report.
    void openTakesEveryFieldFormat_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nx");
        QTest::addColumn<QString>("format");
        QTest::newRow("vti") << QString(KELVANE_FORMATS_DATA_DIR "/vtk/zlib_binary.vti") << 7 << "VTK image data";
        QTest::newRow("pvd") << QString(KELVANE_FORMATS_DATA_DIR "/vtk/series.pvd") << 7 << "VTK collection";
        QTest::newRow("vtk") << QString(KELVANE_FORMATS_DATA_DIR "/vtk/legacy_binary.vtk") << 7
                             << "VTK legacy structured points";
        QTest::newRow("nc") << QString(KELVANE_NETCDF_FIXTURE_DIR "/nc-standard-names-nc4.nc") << 6 << "NetCDF-4";
    }

    void openTakesEveryFieldFormat() {
        QFETCH(QString, path);
        QFETCH(int, nx);
        QFETCH(QString, format);
        // Filled inside the hook, so it stays empty, and the filter check fails, if the command
        // brings up no file dialog.
        QString filter;
        CDialogHooks::Get().fileDialog = [&](QFileDialog& dialog) {
            filter = dialog.nameFilters().join(";;");
            return QList<QUrl>{QUrl::fromLocalFile(path)};
        };
        frame_->Command(ID_FILE_OPEN)->trigger();
        // Checked before the field, so that a refused file fails with its own reason as the text.
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("\n")));
        QVERIFY(filter.contains("*.nc") && filter.contains("*.vti") && filter.contains("*.am"));
        const CAmiraVectorField2D* field = frame_->Document().GetField();
        QVERIFY(field != nullptr);
        QCOMPARE(field->Nx(), nx);
        QCOMPARE(QString::fromStdString(frame_->Document().GetFieldSource().format), format);
        QVERIFY(frame_->View().AcceptsDrop({path.toStdString()}));
    }

    void anAmbiguousFileAsksForTheVelocity() {
        const QString path = KELVANE_NETCDF_FIXTURE_DIR "/nc-ambiguous-classic.nc";
        QStringList offered;
        CDialogHooks::Get().exec = [&](QDialog& dialog) {
            auto* chooser = qobject_cast<CVelocityChooserDlg*>(&dialog);
            // Another dialog than the chooser is answered with Cancel instead of being searched
            // for the two lists.
            if (chooser == nullptr) return int(QDialog::Rejected);
            auto* u = chooser->findChild<QComboBox*>("u");
            auto* v = chooser->findChild<QComboBox*>("v");
            // The names are collected here and compared after the open: QCOMPARE returns without a
            // value, which a lambda that returns int cannot do.
            for (int k = 0; k < u->count(); ++k) offered << u->itemText(k);
            // The second pair is chosen, so a result that merely took the first names, u1 and v1,
            // would fail the checks below.
            u->setCurrentText("u2");
            v->setCurrentText("v2");
            return int(QDialog::Accepted);
        };
        QString error;
        QVERIFY2(frame_->OpenField(path, &error), qPrintable(error));
        QCOMPARE(offered, QStringList({"u1", "v1", "u2", "v2"}));
        QCOMPARE(frame_->Document().GetFieldSource().uName, std::string("u2"));
        QCOMPARE(frame_->Document().GetFieldSource().vName, std::string("v2"));
        // The choice holds for a reload of the same file.
        std::string reason;
        QVERIFY2(frame_->Document().ReloadField(&reason), reason.c_str());
        QCOMPARE(frame_->Document().GetFieldSource().uName, std::string("u2"));
    }

    void cancellingTheChooserOpensNothingAndSaysNothing() {
        // A field is opened first, so that the test can see it survive the cancelled one.
        const QString kept = KELVANE_FORMATS_DATA_DIR "/vtk/ascii.vti";
        QString error;
        QVERIFY2(frame_->OpenField(kept, &error), qPrintable(error));
        CDialogHooks::Get().exec = [](QDialog&) { return int(QDialog::Rejected); };
        CDialogHooks::Get().fileDialog = [](QFileDialog&) {
            return QList<QUrl>{QUrl::fromLocalFile(KELVANE_NETCDF_FIXTURE_DIR "/nc-ambiguous-classic.nc")};
        };
        frame_->Command(ID_FILE_OPEN)->trigger();
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("\n")));
        // The path is still that of the first file, so the cancelled open did not replace it.
        QCOMPARE(QString::fromStdString(frame_->Document().GetFieldPath()), kept);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    QStringList messages_;
};

int main(int argc, char** argv) {
    // Settings go to the test's own place, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Called before the QApplication exists, because on some platforms Qt wants the default OpenGL
    // format set by then.
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    FormatsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FormatsTest.moc"
