// Many objects at once in the window on a real X display, driven through the ribbon: the rake from
// the Flow Tools gallery with its count and kind, dragged across the view; the Advanced tab's fill
// with its separation; Mark all vortices beside the vortex settings. Each is one step that Ctrl+Z
// in the view takes back and Ctrl+Y does again, and leaves what it made selected.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "App.h"
#include "CommandIds.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "WindowTestSupport.h"
#include "Ribbon.h"
#include "SvgWriter.h"
#include "ValueLimits.h"
#include "ViewWidget.h"
#include "VortexCores.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};

void Commit(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QToolButton* FindToolButton(QWidget& window, const QString& text) {
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->defaultAction() != nullptr && button->defaultAction()->text() == text) return button;
    return nullptr;
}

// A move with the left button held, sent straight to the widget.
void SendDragMove(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A Gaussian vortex about c with vorticity sign x peak at its centre.
Vec2 Swirl(Vec2 p, Vec2 c, float peak, float sign) {
    const float x = p.x - c.x, y = p.y - c.y, r2 = x * x + y * y, s2 = 0.04f;
    const float f = r2 < 1e-10f ? peak / 2.0f : peak * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
    return {-sign * y * f, sign * x * f};
}

}  // namespace

class ManyObjectsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
    }

    void init() {
        ShowTestWindow(frame_, dir_, QSize(1250, 800));
        if (QTest::currentTestFailed()) return;
        OpenTwoVortices();
    }

    void cleanup() { frame_.reset(); }

    void theRakeFromTheGalleryPlacesItsLinesAlongADragAndCtrlZTakesThemBack() {
        CKelvaneView& view = frame_->View();
        QToolButton* rake = FindToolButton(*frame_, "Rake");
        QVERIFY(rake != nullptr);
        QVERIFY(!rake->icon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(rake->isVisible(), 2000);
        QTest::mouseClick(rake, Qt::LeftButton);
        QCOMPARE(view.GetCurrentTool(), static_cast<int>(TOOL_RAKE));
        QVERIFY(rake->isChecked());

        // The count beside the gallery, held to its bounds as the other counts are.
        auto* count = frame_->findChild<QLineEdit*>("ID_RIBBON_RAKE_COUNT");
        auto* kind = frame_->findChild<QComboBox*>("ID_RIBBON_RAKE_KIND");
        QVERIFY(count != nullptr && kind != nullptr);
        QCOMPARE(count->property("commandId").toInt(), static_cast<int>(ID_RIBBON_RAKE_COUNT));
        QCOMPARE(count->text(), QString("10"));
        Commit(count, "0");
        QCOMPARE(count->text(), QString("1"));
        Commit(count, "5000");
        QCOMPARE(count->text(), QString::number(kMaxRakeLines));
        QCOMPARE(view.GetRakeCount(), kMaxRakeLines);
        Commit(count, "6");
        QCOMPARE(view.GetRakeCount(), 6);
        // The kind, chosen with the keys as a hand chooses it.
        QCOMPARE(kind->count(), 3);
        QCOMPARE(kind->itemText(0), QString("Stream line"));
        QCOMPARE(kind->itemData(kind->currentIndex()).toInt(), static_cast<int>(TOOL_STREAM_LINE));
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_Down);
        QCOMPARE(kind->currentText(), QString("Path line"));
        QCOMPARE(view.GetRakeKind(), static_cast<int>(TOOL_PATH_LINE));

        // A drag across the flow, in the view.
        CViewWidget* widget = frame_->ViewWidget();
        const QPoint from = At({0.4f, 0.3f}), to = At({0.6f, 1.7f});
        const std::string before = Svg();
        QTest::mouseMove(widget, from);
        const QImage idle = widget->grabFramebuffer();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (int k = 1; k <= 5; ++k) SendDragMove(widget, from + (to - from) * k / 5);
        // The segment and its seeds show while dragging.
        QVERIFY(widget->grabFramebuffer() != idle);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        const ObjectList& objects = frame_->Document().Objects();
        QCOMPARE(objects.size(), std::size_t{6});
        for (const DrawingObjectPtr& object : objects)
            QCOMPARE(object->GetType(), static_cast<int>(OT_PATH_LINE));
        QCOMPARE(view.GetSelection().size(), std::size_t{6});
        QCOMPARE(frame_->Command(ID_EDIT_UNDO)->text(), QString("&Undo Rake of 6 Path lines"));
        const std::string raked = Svg();

        UndoAndRedoInTheView(before, raked);
    }

    void theFillButtonFillsTheViewWithLinesPinnedToTheFrameAndCtrlZTakesThemBack() {
        CKelvaneView& view = frame_->View();
        CRibbon* ribbon = frame_->Ribbon();
        ribbon->SetCurrentTab(ribbon->FindTab("Advanced"));
        auto* separation = frame_->findChild<QLineEdit*>("ID_RIBBON_FILL_SEPARATION");
        auto* fill = frame_->findChild<QPushButton*>("ID_RIBBON_FILL_STREAMLINES");
        QVERIFY(separation != nullptr && fill != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(fill->isVisible(), 2000);
        QCOMPARE(fill->text(), QString("Fill with stream lines"));
        QCOMPARE(separation->text(), QString("20"));
        Commit(separation, "0");
        QCOMPARE(separation->text(), QString("1"));
        Commit(separation, "12.5");
        QCOMPARE(view.GetFillSeparation(), 12.5f);
        // Typed but not committed: the click takes it.
        separation->setFocus();
        separation->selectAll();
        QTest::keyClicks(separation, "30");

        frame_->Command(ID_ANIM_NEXT)->trigger();
        QCOMPARE(frame_->Document().GetField()->GetCurrentFrame(), 1u);
        const std::string before = Svg();
        QTest::mouseClick(fill, Qt::LeftButton);
        QCOMPARE(view.GetFillSeparation(), 30.0f);
        // The wait cursor is gone again.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        const ObjectList objects = frame_->Document().Objects();
        QVERIFY2(objects.size() > 5, qPrintable(QString::number(objects.size())));
        std::vector<std::vector<Vec2>> points;
        for (const DrawingObjectPtr& object : objects) {
            const auto* line = dynamic_cast<const CStreamLine*>(object.get());
            QVERIFY(line != nullptr);
            QCOMPARE(line->GetType(), static_cast<int>(OT_STREAM_LINE));
            QVERIFY(line->Params().GetBool(ParamId::useFixedStartFrame));
            QCOMPARE(line->Params().GetInt(ParamId::startFrame), 1);
            points.push_back(line->Points());
        }
        QCOMPARE(view.GetSelection().size(), objects.size());
        QCOMPARE(frame_->Command(ID_EDIT_UNDO)->text(), QString("&Undo Fill with stream lines"));
        // The Stream line tab is shown for the selection.
        QVERIFY(ribbon->IsTabVisible(ribbon->FindTab("Stream line")));

        const std::string filled = Svg();
        UndoAndRedoInTheView(before, filled);

        // Back again, the next frame leaves them as they are.
        QTest::keyClick(frame_->ViewWidget(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(frame_->Document().Objects() == objects);
        frame_->Command(ID_ANIM_NEXT)->trigger();
        QCOMPARE(frame_->Document().GetField()->GetCurrentFrame(), 2u);
        for (std::size_t n = 0; n < objects.size(); ++n)
            QVERIFY(dynamic_cast<const CStreamLine&>(*objects[n]).Points() == points[n]);
    }

    void markAllPlacesAVortexOnEveryCoreOnceAndCtrlZTakesThemBack() {
        CKelvaneView& view = frame_->View();
        CRibbon* ribbon = frame_->Ribbon();
        ribbon->SetCurrentTab(ribbon->FindTab("Home"));
        auto* mark = frame_->findChild<QToolButton*>("markAllVorticesButton");
        auto* threshold = frame_->findChild<QLineEdit*>("ID_VORTEX_THRESHOLD");
        QVERIFY(mark != nullptr && threshold != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(mark->isVisible(), 2000);
        QCOMPARE(mark->defaultAction(), frame_->Command(ID_RIBBON_MARK_ALL_VORTICES));
        QVERIFY(!mark->icon().isNull());
        // The Vortex panel holds it, beside the threshold.
        QCOMPARE(mark->parentWidget(), threshold->parentWidget()->parentWidget());

        Commit(threshold, "30%");
        const std::size_t expected = CoreCount();
        QCOMPARE(expected, std::size_t{2});
        const std::string before = Svg();
        QTest::mouseClick(mark, Qt::LeftButton);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        const ObjectList& objects = frame_->Document().Objects();
        QCOMPARE(objects.size(), expected);
        for (const DrawingObjectPtr& object : objects)
            QCOMPARE(object->GetType(), static_cast<int>(OT_VORTEX));
        QCOMPARE(view.GetSelection().size(), expected);
        QCOMPARE(frame_->Command(ID_EDIT_UNDO)->text(), QString("&Undo Mark all vortices"));
        const std::string marked = Svg();

        // Again: every core carries its vortex now; nothing is added and the status bar says so.
        QTest::mouseClick(mark, Qt::LeftButton);
        QCOMPARE(objects.size(), expected);
        QVERIFY2(frame_->statusBar()->currentMessage().contains("already"),
                 qPrintable(frame_->statusBar()->currentMessage()));
        QCOMPARE(Svg(), marked);

        UndoAndRedoInTheView(before, marked);
    }

private:
    // The view's Ctrl+Z takes the step back to `before`, its Ctrl+Y does it again.
    void UndoAndRedoInTheView(const std::string& before, const std::string& after) {
        CViewWidget* widget = frame_->ViewWidget();
        widget->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), 2000);
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Svg() == before);
        QVERIFY(!frame_->Command(ID_EDIT_UNDO)->isEnabled());
        QTest::keyClick(widget, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Svg() == after);
        QCOMPARE(frame_->View().GetSelection().size(), frame_->Document().Objects().size());
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Svg() == before);
    }

    // Two vortices of opposite sense in a drift to the right, three frames, opened as a file.
    void OpenTwoVortices() {
        CAmiraVectorField2D field;
        FillSeries(field, 60, 40, 3, kDomain, 3.0f, [](int i, int j, int k) {
            const Vec2 p{3.0f * static_cast<float>(i) / 59.0f, 2.0f * static_cast<float>(j) / 39.0f};
            const Vec2 a = Swirl(p, {0.9f, 1.0f}, 120.0f, 1.0f);
            const Vec2 b = Swirl(p, {2.1f + 0.05f * static_cast<float>(k), 0.9f}, 150.0f, -1.0f);
            return Vec2{a.x + b.x + 1.0f, a.y + b.y + 0.3f * static_cast<float>(k)};
        });
        const QString am = dir_.filePath("two-vortices.am");
        QVERIFY(ExportAmiraMesh(field, am.toStdString(), 0, 3, kDomain, nullptr));
        QString error;
        QVERIFY2(frame_->OpenField(am, &error), qPrintable(error));
        frame_->FirstUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(frame_->ViewWidget()->isValid(), 10000);
    }

    // The widget position that shows domain point p.
    QPoint At(Vec2 p) const {
        const CKelvaneView& view = frame_->View();
        const ViewportPx& vp = view.GetViewport();
        const DomainRect& r = view.GetVisibleRegion();
        const float fx = (p.x - r.xmin) / (r.xmax - r.xmin) * static_cast<float>(vp.width - 1);
        const float fy = (p.y - r.ymin) / (r.ymax - r.ymin) * static_cast<float>(vp.height - 1);
        const int x = vp.left + static_cast<int>(std::lround(fx));
        const int y = view.GetClientHeight() - vp.bottom - static_cast<int>(std::lround(fy));
        const CViewWidget* widget = frame_->ViewWidget();
        return {static_cast<int>(std::lround(widget->ToLogical(x))),
                static_cast<int>(std::lround(widget->ToLogical(y)))};
    }

    // The vortex cores the view sees in its region at its threshold.
    std::size_t CoreCount() {
        CKelvaneView& view = frame_->View();
        if (!view.EnsureVorticityFields()) return 0;
        const CAmiraVectorField2D& field = *frame_->Document().GetField();
        const CVectorField2D velocity = field.GetFrameField(field.GetCurrentFrame());
        return FindVortexCores(*view.GetVorticityField(), *view.GetVorticityMagnitudeField(),
                               view.GetVisibleRegion(), view.GetVortexThreshold(), &velocity)
            .size();
    }

    std::string Svg() const {
        return WriteSvgDocument(frame_->Document(),
                                GetSvgScale(frame_->View().GetClientWidth(), frame_->Document()));
    }

    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
};

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    ManyObjectsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ManyObjectsTest.moc"
