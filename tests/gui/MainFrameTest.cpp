// The main window on a real X display: it shows, its GL view paints the opened field, the
// rectangle tool places a rectangle from a click, and an illustration saved as SVG reads back. The
// ribbon's controls reach the view and show its settings.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolButton>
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
#include "Ribbon.h"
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

QToolButton* FindToolButton(QWidget& window, const QString& text) {
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->defaultAction() != nullptr && button->defaultAction()->text() == text) return button;
    return nullptr;
}

// Types into an edit and commits the text the way the user does.
void Commit(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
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
    void initTestCase() {
        // The recent-documents list lives in the test's own settings, empty at the start.
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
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
        QVERIFY(!frame_->RecentDocuments().contains(path));
    }

    void ribbonHasHomeAndAdvancedTabs() {
        CRibbon* ribbon = frame_->Ribbon();
        QVERIFY(ribbon != nullptr);
        const int home = ribbon->FindTab("Home");
        const int advanced = ribbon->FindTab("Advanced");
        QCOMPARE(home, 0);
        QVERIFY(advanced > home);
        QCOMPARE(ribbon->CurrentTab(), home);
        QStringList captions;
        for (CRibbonPanel* panel : ribbon->Panels(home)) captions << panel->Caption();
        QCOMPARE(captions, QStringList({"General", "Characteristic lines", "Vortex", "Frame navigation", "Flow Tools",
                                        "Visualization"}));
        captions.clear();
        for (CRibbonPanel* panel : ribbon->Panels(advanced)) captions << panel->Caption();
        QCOMPARE(captions, QStringList({"LIC", "Colors", "viewport"}));
        // Clicking a tab brings its panels up.
        QTest::mouseClick(ribbon->TabBar(), Qt::LeftButton, Qt::NoModifier, ribbon->TabBar()->tabRect(advanced).center());
        QTRY_COMPARE_WITH_TIMEOUT(ribbon->CurrentTab(), advanced, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(ribbon->Panels(advanced).front()->isVisible(), 2000);
        QVERIFY(!ribbon->Panels(home).front()->isVisible());
    }

    void contextualTabsStartHiddenAndShowInTheirColour() {
        CRibbon* ribbon = frame_->Ribbon();
        const int permanent = ribbon->TabCount();
        const int rectangle = ribbon->AddTab("Rectangle", true);
        const int ellipse = ribbon->AddTab("Ellipse", true);
        QVERIFY(ribbon->AddPanel(rectangle, "Style") != nullptr);
        QCOMPARE(ribbon->TabCount(), permanent + 2);
        QVERIFY(!ribbon->IsTabVisible(rectangle));
        QVERIFY(!ribbon->IsTabVisible(ellipse));
        QVERIFY(ribbon->IsTabVisible(0));
        QVERIFY(!ribbon->IsContextual(0));

        ribbon->ShowContextTab(rectangle);
        QVERIFY(ribbon->IsTabVisible(rectangle));
        QCOMPARE(ribbon->CurrentTab(), rectangle);
        QVERIFY(ribbon->Panels(rectangle).front()->isVisible());
        QCOMPARE(ribbon->TabBar()->tabTextColor(rectangle), CRibbon::ContextualColor());
        QVERIFY(ribbon->TabBar()->tabTextColor(0) != CRibbon::ContextualColor());
        QVERIFY(!ribbon->IsTabVisible(ellipse));
        // A permanent tab cannot be shown as a contextual one.
        ribbon->ShowContextTab(1);
        QCOMPARE(ribbon->CurrentTab(), rectangle);

        frame_->HideObjectTabs();
        QVERIFY(!ribbon->IsTabVisible(rectangle));
        QCOMPARE(ribbon->CurrentTab(), 0);
    }

    void galleryButtonSelectsTool() {
        QToolButton* rectangle = FindToolButton(*frame_, "Add rectangle");
        QVERIFY(rectangle != nullptr);
        QVERIFY(!rectangle->icon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(rectangle->isVisible(), 2000);
        QTest::mouseClick(rectangle, Qt::LeftButton);
        QCOMPARE(frame_->View().GetCurrentTool(), static_cast<int>(TOOL_RECTANGLE));
        QVERIFY(rectangle->isChecked());
        // Exclusive: choosing another tool releases the first.
        QToolButton* ellipse = FindToolButton(*frame_, "Add ellipse");
        QVERIFY(ellipse != nullptr);
        QTest::mouseClick(ellipse, Qt::LeftButton);
        QCOMPARE(frame_->View().GetCurrentTool(), static_cast<int>(TOOL_ELLIPSE));
        QVERIFY(!rectangle->isChecked());
        // All nine tools, in the view's codes.
        const int codes[] = {0, 2, 5, 9, 17, 33, 64, 128, 256};
        const char* names[] = {"Select", "Add vortex", "Add stream line", "Add streak line", "Add path line",
                               "Add time line", "Add rectangle", "Add triangle", "Add ellipse"};
        for (int i = 0; i < 9; ++i) {
            QToolButton* button = FindToolButton(*frame_, names[i]);
            QVERIFY2(button != nullptr, names[i]);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(frame_->View().GetCurrentTool(), codes[i]);
        }
    }

    void homeTabShowsAndSetsViewDefaults() {
        frame_->FirstUpdate();
        auto* steps = frame_->findChild<QLineEdit*>("integrationSteps");
        auto* threshold = frame_->findChild<QLineEdit*>("vortexThreshold");
        auto* stepLength = frame_->findChild<QLineEdit*>("stepLength");
        QVERIFY(steps != nullptr && threshold != nullptr && stepLength != nullptr);
        QCOMPARE(frame_->View().GetStreamlineLength(), 200);
        QCOMPARE(steps->text(), QString("200"));
        QCOMPARE(threshold->text(),
                 QString("%1%").arg(static_cast<int>(frame_->View().GetVortexThreshold() * 100.0f)));
        QCOMPARE(stepLength->text(), QString::asprintf("%.3f", static_cast<double>(frame_->View().GetStepLength())));

        Commit(steps, "150");
        QCOMPARE(frame_->View().GetStreamlineLength(), 150);
        Commit(steps, "abc");
        QCOMPARE(frame_->View().GetStreamlineLength(), 0);
        Commit(threshold, "25%");
        QVERIFY(std::fabs(frame_->View().GetVortexThreshold() - 0.25f) < 1e-6f);
        Commit(stepLength, "0.25");
        QVERIFY(std::fabs(frame_->View().GetStepLength() - 0.25f) < 1e-6f);

        auto* particles = frame_->findChild<QCheckBox*>("streakAsParticles");
        QVERIFY(particles != nullptr);
        const bool before = frame_->View().GetStreakAsParticles();
        QCOMPARE(particles->isChecked(), before);
        QTest::mouseClick(particles, Qt::LeftButton, Qt::NoModifier, QPoint(8, particles->height() / 2));
        QCOMPARE(frame_->View().GetStreakAsParticles(), !before);
        QCOMPARE(particles->isChecked(), !before);
    }

    void colorButtonSetsNewObjectColour() {
        auto* button = frame_->findChild<QToolButton*>("color");
        QVERIFY(button != nullptr);
        // The chooser is modal: answer it from the event loop once it is up.
        bool answered = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll.stop();
            dialog->setCurrentColor(QColor(10, 200, 30));
            dialog->accept();
            answered = true;
        });
        poll.start(20);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        const Color4 colour = frame_->View().GetCurrentColor();
        QVERIFY(std::fabs(colour.r - 10.0f / 255.0f) < 1e-6f);
        QVERIFY(std::fabs(colour.g - 200.0f / 255.0f) < 1e-6f);
        QVERIFY(std::fabs(colour.b - 30.0f / 255.0f) < 1e-6f);
        QCOMPARE(button->icon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(10, 200, 30));
    }

    void viewListsAndSliders() {
        frame_->FirstUpdate();
        auto* modes = frame_->findChild<QComboBox*>("displayMode");
        auto* detectors = frame_->findChild<QComboBox*>("vortexDetector");
        QVERIFY(modes != nullptr && detectors != nullptr);
        QCOMPARE(modes->count(), 8);
        QCOMPARE(modes->itemData(modes->currentIndex()).toInt(), frame_->View().GetDisplayMode());
        QVERIFY(detectors->findText("Vorticity magnitude") >= 0);
        const int other = (frame_->View().GetDisplayMode() + 1) % modes->count();
        modes->setCurrentIndex(other);
        emit modes->activated(other);
        QCOMPARE(frame_->View().GetDisplayMode(), other);

        auto* iso = frame_->findChild<QSlider*>("isoValue");
        QVERIFY(iso != nullptr);
        iso->setRange(0, 500);
        iso->setValue(500);
        QVERIFY(std::fabs(frame_->View().GetIsoValue() - 50.0f) < 1e-4f);
        QCOMPARE(iso->toolTip(), QString("50.000"));
        frame_->SetIsoRange(-20, 80);
        QCOMPARE(iso->minimum(), -20);
        QCOMPARE(iso->maximum(), 80);

        auto* angle = frame_->findChild<QSlider*>("colorAngle");
        QVERIFY(angle != nullptr);
        QCOMPARE(angle->maximum(), 360);
        angle->setValue(90);
        QCOMPARE(frame_->View().GetColorAngle(), 90);

        auto* licWidth = frame_->findChild<QLineEdit*>("licWidth");
        auto* licKernel = frame_->findChild<QLineEdit*>("licKernelHalfSize");
        QVERIFY(licWidth != nullptr && licKernel != nullptr);
        QCOMPARE(licKernel->text(), QString::number(frame_->View().GetLicState().kernelHalfSize));
        frame_->Ribbon()->SetCurrentTab(frame_->Ribbon()->FindTab("Advanced"));
        QTRY_VERIFY_WITH_TIMEOUT(licWidth->isVisible(), 2000);
        Commit(licWidth, "77");
        QCOMPARE(frame_->View().GetLicState().width, 77);
        Commit(licKernel, "12");
        QCOMPARE(frame_->View().GetLicState().kernelHalfSize, 12);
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
        QVERIFY(!frame_->RecentDocuments().isEmpty());
        QCOMPARE(frame_->RecentDocuments().front(), QString::fromStdString(am));
        // The list keeps the five newest, newest first, without duplicates.
        QStringList copies;
        for (int i = 0; i < 6; ++i) {
            copies << dir_.filePath(QString("copy%1.am").arg(i));
            QVERIFY(QFile::copy(QString::fromStdString(am), copies.back()));
            QVERIFY2(frame_->OpenField(copies.back(), &error), qPrintable(error));
        }
        QVERIFY2(frame_->OpenField(copies[3], &error), qPrintable(error));
        QCOMPARE(frame_->RecentDocuments(), QStringList({copies[3], copies[5], copies[4], copies[2], copies[1]}));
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
    // Settings go to the test's own place, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
