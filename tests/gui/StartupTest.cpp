// Start-up with files named on the command line: a field, an illustration, or a field and then the
// illustration over it. The window is the application's own, made by CKelvaneApp::Start.

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AmiraExport.h"
#include "App.h"
#include "Dialogs.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "Rectangle.h"
#include "SvgWriter.h"

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Settings (the recent-documents list) go to the test's own place.
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
        // A field of 24 x 16 nodes, and an illustration of two rectangles saved over it.
        CAmiraVectorField2D field;
        FillSeries(field, 24, 16, 3, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int j, int) {
            return Vec2{static_cast<float>(8 - j), static_cast<float>(i - 12)};
        });
        field_ = dir_.filePath("swirl.am");
        QVERIFY(ExportAmiraMesh(field, field_.toStdString(), 0, 3, {0.0f, 0.0f, 3.0f, 2.0f}, nullptr));
        CKelvaneDoc doc;
        std::string error;
        QVERIFY2(doc.OnOpenDocument(field_.toStdString(), &error), error.c_str());
        doc.Objects().push_back(
            std::make_shared<CRectangle>(RectF{0.5f, 1.5f, 1.5f, 0.5f}, Color4{1, 0, 0, 1}, false));
        doc.Objects().push_back(
            std::make_shared<CRectangle>(RectF{1.0f, 1.8f, 2.5f, 0.2f}, Color4{0, 0, 1, 1}, true));
        illustration_ = dir_.filePath("two.svg");
        QVERIFY2(SaveSvg(doc, illustration_.toStdString(), 100.0f, &error), error.c_str());
        broken_ = dir_.filePath("broken.am");
        QFile file(broken_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\ndefine Lattice 4 4 2\n");
        file.close();
    }
    void init() {
        messages_.clear();
        CDialogHooks::Get().message = [this](QWidget*, QMessageBox::Icon, const QString& text) {
            messages_ << text;
        };
    }
    void cleanup() { CDialogHooks::Get() = CDialogHooks{}; }

    void namedFilesReplaceTheStartupExample_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("messages");
        QTest::newRow("field") << QStringList{"swirl.am"} << true << 24 << 0 << 0;
        QTest::newRow("field and illustration") << QStringList{"swirl.am", "two.svg"} << true << 24 << 2 << 0;
        // A refused field stops there: no illustration without its field, one message.
        QTest::newRow("refused field and illustration")
            << QStringList{"broken.am", "two.svg"} << false << 0 << 0 << 1;
    }
    void namedFilesReplaceTheStartupExample() {
        QFETCH(QStringList, files);
        QFETCH(bool, opened);
        QFETCH(int, nx);
        QFETCH(int, objects);
        QFETCH(int, messages);
        QStringList paths;
        for (const QString& file : files) paths << dir_.filePath(file);
        auto* app = static_cast<CKelvaneApp*>(QCoreApplication::instance());
        QCOMPARE(app->Start(paths), opened);
        CMainFrame* frame = app->MainFrame();
        QVERIFY(frame != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The first update has run, and the example (when present) did not replace the files.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        const CAmiraVectorField2D* field = frame->Document().GetField();
        QCOMPARE(field != nullptr ? field->Nx() : 0, nx);
        QCOMPARE(static_cast<int>(frame->Document().Objects().size()), objects);
        QCOMPARE(messages_.size(), messages);
        if (objects > 0) QCOMPARE(frame->RecentDocuments().front(), paths.back());
    }

private:
    QTemporaryDir dir_;
    QString field_, illustration_, broken_;
    QStringList messages_;
};

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    CKelvaneApp::PrepareSurfaceFormat();
    CKelvaneApp app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartupTest.moc"
