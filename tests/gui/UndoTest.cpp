// Undo and redo in the window on a real X display: the keys, the Edit menu's entries and the
// quick-access buttons take a step back and do it again, their texts name the step and their
// enabled state follows the history, a tab edit is one named step, and a focused line edit keeps
// the keys for its own text.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>

#include "AmiraExport.h"
#include "App.h"
#include "CommandIds.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "WindowTestSupport.h"
#include "ObjectTabs.h"
#include "Ribbon.h"
#include "SvgWriter.h"
#include "ViewWidget.h"

namespace {

// Types into an edit and commits the text the way the user does.
void Commit(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
    }

    void init() {
        ShowTestWindow(frame_, dir_, QSize(900, 700));
        if (QTest::currentTestFailed()) return;
        OpenSwirl();
    }

    void cleanup() { frame_.reset(); }

    void theKeysTakeADeleteBackAndDoItAgain_data() {
        QTest::addColumn<int>("redoKey");
        QTest::addColumn<int>("redoModifiers");
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    }

    void theKeysTakeADeleteBackAndDoItAgain() {
        QFETCH(int, redoKey);
        QFETCH(int, redoModifiers);
        PlaceRectangle();
        PlaceRectangle(QPoint(60, 40));
        const std::string placed = Svg();
        CViewWidget* view = frame_->ViewWidget();
        frame_->View().SelectItem(0, false);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        const std::string deleted = Svg();
        QVERIFY(deleted != placed);

        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{2});
        QCOMPARE(Svg(), placed);
        // The object that came back is the one selected.
        QCOMPARE(frame_->View().GetSelection().size(), std::size_t{1});
        QVERIFY(frame_->Document().Objects()[0]->IsSelected());

        QTest::keyClick(view, static_cast<Qt::Key>(redoKey), static_cast<Qt::KeyboardModifiers>(redoModifiers));
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        QCOMPARE(Svg(), deleted);
        // Again: nothing is left to redo, so the key does nothing more.
        QTest::keyClick(view, static_cast<Qt::Key>(redoKey), static_cast<Qt::KeyboardModifiers>(redoModifiers));
        QCOMPARE(Svg(), deleted);
    }

    void theEntriesNameTheStepAndFollowTheHistory() {
        QAction* undo = frame_->Command(ID_EDIT_UNDO);
        QAction* redo = frame_->Command(ID_EDIT_REDO);
        QVERIFY(undo != nullptr && redo != nullptr);
        // Both lead the Edit menu, the view's context menu.
        QMenu* edit = EditMenu();
        QVERIFY(edit != nullptr);
        QVERIFY(edit->actions().size() > 2);
        QCOMPARE(edit->actions()[0], undo);
        QCOMPARE(edit->actions()[1], redo);
        // A field opened: nothing to take back yet.
        ExpectEntries("&Undo", false, "&Redo", false);

        PlaceRectangle();
        const std::string placed = Svg();
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QVERIFY2(undo->text().startsWith("&Undo Add "), qPrintable(undo->text()));
        frame_->View().SelectItem(0, false);
        frame_->View().DeleteSelected();
        ExpectEntries("&Undo Delete", true, "&Redo", false);

        // The menu entry does what the key does.
        undo->trigger();
        QCOMPARE(Svg(), placed);
        QVERIFY(undo->text().startsWith("&Undo Add "));
        ExpectEntries(undo->text(), true, "&Redo Delete", true);
        redo->trigger();
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
        ExpectEntries("&Undo Delete", true, "&Redo", false);
        // Back to the start: only Redo is left.
        undo->trigger();
        undo->trigger();
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->text(), QString("&Undo"));
        QVERIFY(redo->isEnabled());
        QVERIFY2(redo->text().startsWith("&Redo Add "), qPrintable(redo->text()));
        // A new change clears what could be redone.
        PlaceRectangle(QPoint(30, 20));
        QVERIFY(!redo->isEnabled());
        QCOMPARE(redo->text(), QString("&Redo"));
        // A new illustration clears the history.
        frame_->NewIllustration();
        ExpectEntries("&Undo", false, "&Redo", false);
    }

    void theQuickAccessButtonsUndoAndRedo() {
        QToolBar* quick = frame_->Ribbon()->QuickAccessBar();
        QList<int> ids;
        for (QAction* action : quick->actions()) ids << action->property("commandId").toInt();
        QCOMPARE(ids, QList<int>({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO, ID_EDIT_REDO,
                                  ID_FILE_PRINT_DIRECT}));
        auto* undo = qobject_cast<QToolButton*>(quick->widgetForAction(frame_->Command(ID_EDIT_UNDO)));
        auto* redo = qobject_cast<QToolButton*>(quick->widgetForAction(frame_->Command(ID_EDIT_REDO)));
        QVERIFY(undo != nullptr && redo != nullptr);
        // Painted, like the bar's other pictures.
        QVERIFY(!undo->icon().isNull() && !redo->icon().isNull());
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());

        PlaceRectangle();
        const std::string placed = Svg();
        frame_->View().SelectItem(0, false);
        frame_->View().DeleteSelected();
        QVERIFY(undo->isEnabled());
        // The tooltip names the step, without the menu's mnemonic.
        QCOMPARE(undo->toolTip(), QString("Undo Delete"));
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(Svg(), placed);
        QVERIFY(redo->isEnabled());
        QTest::mouseClick(redo, Qt::LeftButton);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
        QVERIFY(!redo->isEnabled());
    }

    void aTabEditIsOneStepNamedAfterTabAndControl() {
        PlaceStreamLine();
        frame_->View().SelectItem(0, false);
        CObjectTabs* tabs = frame_->ObjectTabs();
        auto* steps = qobject_cast<QLineEdit*>(tabs->Control(OT_STREAM_LINE, 32839));
        QVERIFY(steps != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(steps->isVisible(), 2000);
        const CDrawingObject& line = *frame_->Document().Objects()[0];
        const int before = line.GetParams()->GetInt(ParamId::numSteps);
        QCOMPARE(steps->text(), QString::number(before));
        const std::string unedited = Svg();
        const int edited = before == 37 ? 38 : 37;
        Commit(steps, QString::number(edited));
        QCOMPARE(frame_->Document().Objects()[0]->GetParams()->GetInt(ParamId::numSteps), edited);
        QCOMPARE(frame_->Command(ID_EDIT_UNDO)->text(), QString("&Undo Stream line: Integration steps"));

        CViewWidget* view = frame_->ViewWidget();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(frame_->Document().Objects()[0]->GetParams()->GetInt(ParamId::numSteps), before);
        QCOMPARE(Svg(), unedited);
        // The tab shows the value that came back.
        QCOMPARE(steps->text(), QString::number(before));
        QCOMPARE(frame_->Command(ID_EDIT_REDO)->text(), QString("&Redo Stream line: Integration steps"));
    }

    void undoingToTheSavedStateClearsTheModifiedFlag() {
        PlaceRectangle();
        QString error;
        QVERIFY2(frame_->SaveAsSvg(dir_.filePath("saved.svg"), &error), qPrintable(error));
        QVERIFY(!frame_->Document().IsModified());
        frame_->View().SelectItem(0, false);
        frame_->View().DeleteSelected();
        QVERIFY(frame_->Document().IsModified());
        frame_->Command(ID_EDIT_UNDO)->trigger();
        QVERIFY(!frame_->Document().IsModified());
        frame_->Command(ID_EDIT_REDO)->trigger();
        QVERIFY(frame_->Document().IsModified());
    }

    void aFocusedLineEditKeepsTheKeys() {
        PlaceRectangle();
        frame_->View().SelectItem(0, false);
        frame_->View().DeleteSelected();
        frame_->Command(ID_EDIT_UNDO)->trigger();
        // Both directions have a step now, so any key that reached the window would show.
        QVERIFY(frame_->Command(ID_EDIT_UNDO)->isEnabled() && frame_->Command(ID_EDIT_REDO)->isEnabled());
        const std::string shown = Svg();

        // An edit of the Home tab, whose commit (when it loses the focus) is no step.
        CRibbon* ribbon = frame_->Ribbon();
        ribbon->SetCurrentTab(ribbon->FindTab("Home"));
        auto* edit = frame_->findChild<QLineEdit*>("ID_STREAMLINE_INTEGRATION_STEPS");
        QVERIFY(edit != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 2000);
        edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 2000);
        const QString text = edit->text();
        QTest::keyClicks(edit, "9");
        QCOMPARE(edit->text(), text + "9");
        // Ctrl+Z takes back the typing, not the illustration's step.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
        QCOMPARE(Svg(), shown);
        QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Svg(), shown);
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Svg(), shown);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        // Back in the view the keys are the window's again.
        frame_->ViewWidget()->setFocus();
        QTest::keyClick(frame_->ViewWidget(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
    }

private:
    // A small swirl of 3 frames, opened as a file, with the first update done.
    void OpenSwirl() {
        CAmiraVectorField2D field;
        FillSeries(field, 24, 16, 3, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int i, int j, int k) {
            const float x = static_cast<float>(i - 12);
            const float y = static_cast<float>(j - 8);
            return Vec2{-y + 0.1f * static_cast<float>(k), x + 0.3f * static_cast<float>(k)};
        });
        const QString am = dir_.filePath("swirl.am");
        QVERIFY(ExportAmiraMesh(field, am.toStdString(), 0, 3, {0.0f, 0.0f, 3.0f, 2.0f}, nullptr));
        QString error;
        QVERIFY2(frame_->OpenField(am, &error), qPrintable(error));
        frame_->FirstUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(frame_->ViewWidget()->isValid(), 10000);
    }

    // An object placed with a click of a tool at an offset from the view's centre.
    void Place(int tool, QPoint offset) {
        frame_->View().SelectTool(tool);
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center() + offset;
        const std::size_t before = frame_->Document().Objects().size();
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
    }
    void PlaceRectangle(QPoint offset = QPoint()) { Place(TOOL_RECTANGLE, offset); }
    void PlaceStreamLine() { Place(TOOL_STREAM_LINE, QPoint(-40, 20)); }

    // The illustration as it would be saved now.
    std::string Svg() const {
        return WriteSvgDocument(frame_->Document(), GetSvgScale(frame_->View().GetClientWidth(), frame_->Document()));
    }

    QMenu* EditMenu() const {
        for (QMenu* menu : frame_->findChildren<QMenu*>())
            if (menu->title() == "Edit") return menu;
        return nullptr;
    }

    void ExpectEntries(const QString& undoText, bool undoEnabled, const QString& redoText, bool redoEnabled) {
        QAction* undo = frame_->Command(ID_EDIT_UNDO);
        QAction* redo = frame_->Command(ID_EDIT_REDO);
        QCOMPARE(undo->text(), undoText);
        QCOMPARE(undo->isEnabled(), undoEnabled);
        QCOMPARE(redo->text(), redoText);
        QCOMPARE(redo->isEnabled(), redoEnabled);
    }

    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
};

int main(int argc, char** argv) {
    // Settings go to the test's own place, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    UndoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UndoTest.moc"
