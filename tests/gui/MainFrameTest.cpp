// The main window on a real X display: it shows, its GL view paints the opened field, the
// rectangle tool places a rectangle from a click, and an illustration saved as SVG reads back.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "AmiraExport.h"
#include "App.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "SvgImport.h"
#include "ViewWidget.h"

namespace {

// Pixels that are not (near) white.
int CountNonWhite(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240) ++count;
        }
    return count;
}

// Distinct colours: a field image has many, a cleared or unpainted surface one or two.
int CountColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

QAction* FindAction(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        frame_ = std::make_unique<CMainFrame>();
        // No start-up example: the test's own field is what shows.
        frame_->View().SetExampleFolder(dir_.filePath("no-examples").toStdString());
        frame_->resize(900, 700);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }
    void cleanup() { frame_.reset(); }

    void refusedFieldLeavesNoField() {
        const QString path = dir_.filePath("broken.am");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# not a mesh\n");
        file.close();
        QString error;
        QVERIFY(!frame_->OpenField(path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(frame_->Document().GetField(), nullptr);
    }

    void paintsOpenedFieldAndPlacesRectangle() {
        // A swirl, so that the direction colouring is far from white everywhere.
        CAmiraVectorField2D field;
        FillSeries(field, 24, 16, 3, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int j, int k) {
            const float x = static_cast<float>(i - 12);
            const float y = static_cast<float>(j - 8);
            return Vec2{-y + 0.1f * static_cast<float>(k), x};
        });
        const std::string am = dir_.filePath("small.am").toStdString();
        std::string exportError;
        QVERIFY2(ExportAmiraMesh(field, am, 0, 3, {0.0f, 0.0f, 3.0f, 2.0f}, &exportError), exportError.c_str());

        QString error;
        QVERIFY2(frame_->OpenField(QString::fromStdString(am), &error), qPrintable(error));
        frame_->FirstUpdate();
        QVERIFY(frame_->Document().GetField() != nullptr);
        QCOMPARE(frame_->Document().GetField()->Nx(), 24);

        CViewWidget* view = frame_->ViewWidget();
        QVERIFY(view != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(view->isValid(), 10000);
        // The field fills most of the viewport: far more than the axis strips alone.
        const int area = view->width() * view->height();
        QTRY_VERIFY_WITH_TIMEOUT(CountNonWhite(view->grabFramebuffer()) > area / 4, 10000);
        QVERIFY(CountColours(view->grabFramebuffer()) > 50);

        QAction* rectangleTool = FindAction(*frame_, "Add rectangle");
        QVERIFY(rectangleTool != nullptr);
        rectangleTool->trigger();
        QCOMPARE(frame_->View().GetCurrentTool(), static_cast<int>(TOOL_RECTANGLE));
        QVERIFY(rectangleTool->isChecked());

        const std::size_t before = frame_->Document().Objects().size();
        const QPoint centre = view->rect().center();
        QTest::mouseMove(view, centre);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
        QVERIFY(frame_->Document().IsModified());
        QVERIFY2(frame_->StatusText(0).startsWith("DimX:"), qPrintable(frame_->StatusText(0)));

        // The rectangle sits where the click was, in domain units.
        const RectF box = frame_->Document().Objects().back()->GetBoundingBox();
        const Vec2 clicked = frame_->View().WindowToDomain(static_cast<float>(view->ToDevice(centre.x())),
                                                          static_cast<float>(view->ToDevice(centre.y())));
        QVERIFY(std::fabs(std::min(box.left, box.right) - clicked.x) < 0.05f);

        // Saved and read back into another document: the same one object.
        const QString svg = dir_.filePath("out.svg");
        QVERIFY2(frame_->SaveAsSvg(svg, &error), qPrintable(error));
        QVERIFY(!frame_->Document().IsModified());
        CKelvaneDoc other;
        std::string importError;
        QVERIFY2(ImportSvg(svg.toStdString(), other, 1.0f, &importError), importError.c_str());
        QCOMPARE(other.Objects().size(), std::size_t{1});
        QCOMPARE(other.Objects().front()->GetType(), frame_->Document().Objects().back()->GetType());

        // And it opens again in the window, replacing the illustration.
        frame_->NewIllustration();
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
        QVERIFY2(frame_->OpenSvg(svg, &error), qPrintable(error));
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        QVERIFY(!frame_->OpenSvg(dir_.filePath("missing.svg"), &error));
        QCOMPARE(error, QString(kSvgUnableToOpen));
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
};

int main(int argc, char** argv) {
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
