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
#include <QMenu>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>
#include <QUrl>
#include <QDropEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "AmiraExport.h"
#include "App.h"
#include "Dialogs.h"
#include "ObjectBrowser.h"
#include "Rectangle.h"
#include "SvgWriter.h"
#include "ObjectTabs.h"
#include "ColorButton.h"
#include "CommandIds.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "MainFrame.h"
#include "Ribbon.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "ValueLimits.h"
#include "ViewWidget.h"

namespace {

// Pixels that are not (near) white.
int CountNonWhite(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // One channel below 240 is enough: (255, 255, 200) counts, (240, 240, 240) does not.
            if (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240) ++count;
        }
    return count;
}

// Distinct colours: a field image has many, a cleared or unpainted surface one or two.
int CountColours(const QImage& image) {
    QSet<QRgb> colours;
    // Every second pixel in both directions is read, about a quarter of the image. A line one
    // pixel wide can fall between the samples, so callers compare the result with low bounds and
    // not with exact counts.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Searches all descendants of the window for an exact match of the text and returns the first one,
// or nullptr, which callers have to check before use.
QAction* FindAction(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

// Finds a button by the text of its default action, not by its own text; buttons without a default
// action are passed over. Returns nullptr when nothing matches.
QToolButton* FindToolButton(QWidget& window, const QString& text) {
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->defaultAction() != nullptr && button->defaultAction()->text() == text) return button;
    return nullptr;
}

// Types into an edit and commits the text the way the user does.
void Commit(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // With everything selected, the typed text replaces the old one instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Return makes the line edit emit editingFinished, which setText() alone does not.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Answers the next message box with a button, from the event loop (the box is modal). Returns the
// flag that turns true once it was answered.
std::shared_ptr<bool> AnswerMessageBox(QObject* owner, QMessageBox::StandardButton answer, QString* text = nullptr) {
    // The flag is shared between the caller and the timer's lambda, because the lambda runs after
    // this function has returned.
    auto answered = std::make_shared<bool>(false);
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, answered, answer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, so the timer keeps polling. This is why the function can be
        // called before the action that brings up the box.
        if (box == nullptr) return;
        // Stopped before the click, so that this timer cannot answer a second box that follows the
        // first.
        poll->stop();
        poll->deleteLater();
        // The text is copied before the click, since the click closes the box and its owner may
        // then destroy it.
        if (text != nullptr) *text = box->text();
        *answered = true;
        box->button(answer)->click();
    });
    // The timer fires inside the nested event loop of the modal box, while the code that opened
    // the box is still waiting for its answer.
    poll->start(20);
    return answered;
}

// Works in another folder while it lives.
class CurrentFolder {
public:
    // The initialiser runs before the body, so before_ holds the old folder and not the new one.
    explicit CurrentFolder(const QString& folder) : before_(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Runs also when a failed check leaves the test early, so the tests that follow start in the
    // usual folder.
    ~CurrentFolder() { QDir::setCurrent(before_); }
    // A copy would put the old folder back a second time, possibly after someone else had changed
    // it.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString before_;
};

// A move of the pointer sent straight to the widget, so that no move of the real pointer comes in
// between.
void SendMove(QWidget* widget, QPoint at) {
    // No button is held, so the widget sees a hover and not a drag. The global position is worked
    // out from the local one to keep the two consistent.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers at once: the widget has handled the move when this returns, though a
    // repaint it asks for may still be pending.
    QApplication::sendEvent(widget, &event);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Public so that a test can set it back to 0 before each change it measures.
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // The event is passed on after counting, so the watched widget still paints.
        return QObject::eventFilter(watched, event);
    }
};

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of the requests, so the newest address is at the back.
    QList<QUrl> opened;
public slots:
    // Has to be a slot, since QDesktopServices::setUrlHandler() calls its receiver by method name.
    // That is also why the class needs Q_OBJECT.
    void Open(const QUrl& url) { opened << url; }
};

}  // namespace

// Every test works on a new window, made in init() and destroyed in cleanup(), while the temporary
// folder and the settings are shared by the whole run. Tests therefore compare the recent list by
// its front or by files they opened themselves. Most start with OpenSwirl() and PlaceRectangle(),
// act through commands, ribbon controls or sent events, and then check the document, the view and
// the controls. Dialogs are answered by CDialogHooks or, for real modal boxes, by a timer.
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
        // The GL view can be grabbed and clicked only once the window is really on screen, so the
        // test waits for that.
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }
    // Qt Test calls this once before the first init(), although it stands below it here.
    void initTestCase() {
        // The recent-documents list lives in the test's own settings, empty at the start.
        QSettings("Local AppWizard-Generated Applications", "Kelvane").clear();
    }
    void cleanup() {
        frame_.reset();
        // The hooks outlive the window and may refer to locals of the finished test, so the next
        // test gets a default set.
        CDialogHooks::Get() = CDialogHooks();
    }

    void refusedFieldLeavesNoField() {
        const QString path = dir_.filePath("broken.am");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line lacks the AmiraMesh signature that the refused headers elsewhere in these tests
        // start with, so the reader has nothing to accept.
        file.write("# not a mesh\n");
        file.close();
        QString error;
        QVERIFY(!frame_->OpenField(path, &error));
        QVERIFY(!error.isEmpty());
        // The window is new and opened no example, so a field found here could come only from the
        // refused file.
        QCOMPARE(frame_->Document().GetField(), nullptr);
        QVERIFY(!frame_->RecentDocuments().contains(path));
    }

    void recentDocumentsAreAbsoluteAndOpenFromElsewhere() {
        CAmiraVectorField2D small;
        // This field is 12 nodes wide and the swirl 24, so Nx() tells below which of the two is
        // open.
        FillSeries(small, 12, 8, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.5f}; });
        QVERIFY(QDir(dir_.path()).mkpath("sub"));
        const QString absolute = QDir::cleanPath(dir_.filePath("sub/relative.am"));
        QVERIFY(ExportAmiraMesh(small, absolute.toStdString(), 0, 2, {0.0f, 0.0f, 3.0f, 2.0f}, nullptr));
        // Opened by a relative name, with a detour, from its own folder...
        const CurrentFolder folder(dir_.filePath("sub"));
        QString error;
        // From inside "sub" the name leads up and back down to the same file. The list has to hold
        // the cleaned absolute path, without the "..".
        QVERIFY2(frame_->OpenField("../sub/relative.am", &error), qPrintable(error));
        QCOMPARE(frame_->RecentDocuments().front(), absolute);
        // ...and again from the list once Kelvane works in another folder.
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
        // Another field is opened in between, so that the 12 nodes checked at the end can come
        // only from the list entry.
        OpenSwirl();
        QCOMPARE(frame_->Document().GetField()->Nx(), 24);
        // Looked up after both opens, since each of them changes the list.
        QAction* entry = RecentEntry(absolute);
        QVERIFY(entry != nullptr);
        entry->trigger();
        QCOMPARE(frame_->Document().GetField()->Nx(), 12);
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
        // The comparison covers the order of the panels as well as their captions, so moving a
        // panel breaks it.
        QCOMPARE(captions, QStringList({"General", "Characteristic lines", "Vortex", "Frame navigation", "Flow Tools",
                                        "Visualization"}));
        captions.clear();
        for (CRibbonPanel* panel : ribbon->Panels(advanced)) captions << panel->Caption();
        QCOMPARE(captions, QStringList({"LIC", "FTLE", "Stream line fill", "Colors", "viewport"}));
        // Clicking a tab brings its panels up.
        QTest::mouseClick(ribbon->TabBar(), Qt::LeftButton, Qt::NoModifier, ribbon->TabBar()->tabRect(advanced).center());
        // The wait leaves room for a ribbon that changes its tab from the event loop and not
        // within the click.
        QTRY_COMPARE_WITH_TIMEOUT(ribbon->CurrentTab(), advanced, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(ribbon->Panels(advanced).front()->isVisible(), 2000);
        QVERIFY(!ribbon->Panels(home).front()->isVisible());
    }

    void contextualTabsStartHiddenAndShowInTheirColour() {
        CRibbon* ribbon = frame_->Ribbon();
        // The count is taken before the test adds its own tabs, so the check below does not depend
        // on how many the window has already.
        const int permanent = ribbon->TabCount();
        // The second argument makes the tab contextual. The returned index is kept, because
        // looking a tab up by caption could find one of the window's own with the same name.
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
        // The panel was added while its tab was hidden and has to appear together with the tab.
        QVERIFY(ribbon->Panels(rectangle).front()->isVisible());
        QCOMPARE(ribbon->TabBar()->tabTextColor(rectangle), CRibbon::ContextualColor());
        QVERIFY(ribbon->TabBar()->tabTextColor(0) != CRibbon::ContextualColor());
        // Showing one contextual tab leaves the others hidden.
        QVERIFY(!ribbon->IsTabVisible(ellipse));
        // A permanent tab cannot be shown as a contextual one.
        ribbon->ShowContextTab(1);
        // The call on tab 1 had no effect: the rectangle's tab is still the current one.
        QCOMPARE(ribbon->CurrentTab(), rectangle);

        frame_->HideObjectTabs();
        QVERIFY(!ribbon->IsTabVisible(rectangle));
        // The current tab was hidden, so the ribbon has to fall back to a permanent one, the
        // first.
        QCOMPARE(ribbon->CurrentTab(), 0);
    }

    void galleryButtonSelectsTool() {
        QToolButton* rectangle = FindToolButton(*frame_, "Add rectangle");
        QVERIFY(rectangle != nullptr);
        QVERIFY(!rectangle->icon().isNull());
        // The button sits on the Home tab, which is in front in a new window. A click on a hidden
        // button would test nothing.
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
        // All ten tools, in the view's codes.
        const int codes[] = {0, 2, 5, 9, 17, 33, 64, 128, 256, 65536};
        // Paired with the codes by position: "Add vortex" is 2, "Add stream line" is 5 and "Rake"
        // is 65536. A tool added to one array has to be added to the other at the same place, and
        // the loop's 10 raised.
        const char* names[] = {"Select",        "Add vortex",    "Add stream line", "Add streak line",
                               "Add path line", "Add time line", "Add rectangle",   "Add triangle",
                               "Add ellipse",   "Rake"};
        for (int i = 0; i < 10; ++i) {
            QToolButton* button = FindToolButton(*frame_, names[i]);
            QVERIFY2(button != nullptr, names[i]);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(frame_->View().GetCurrentTool(), codes[i]);
        }
    }

    void homeTabShowsAndSetsViewDefaults() {
        frame_->FirstUpdate();
        // The controls carry the command names as object names, so the strings must match letter
        // for letter, "LENGHT" included. A name that does not match gives nullptr.
        auto* steps = frame_->findChild<QLineEdit*>("ID_STREAMLINE_INTEGRATION_STEPS");
        auto* threshold = frame_->findChild<QLineEdit*>("ID_VORTEX_THRESHOLD");
        auto* stepLength = frame_->findChild<QLineEdit*>("ID_STREAMLINE_STEP_LENGHT");
        QVERIFY(steps != nullptr && threshold != nullptr && stepLength != nullptr);
        QCOMPARE(frame_->View().GetStreamlineLength(), 200);
        QCOMPARE(steps->text(), QString("200"));
        // The percentage is cut, not rounded: a threshold of 0.058 would read "5%".
        QCOMPARE(threshold->text(),
                 QString("%1%").arg(static_cast<int>(frame_->View().GetVortexThreshold() * 100.0f)));
        QCOMPARE(stepLength->text(), QString::asprintf("%.3f", static_cast<double>(frame_->View().GetStepLength())));

        Commit(steps, "150");
        QCOMPARE(frame_->View().GetStreamlineLength(), 150);
        Commit(steps, "abc");
        // Text without a number is read as 0 and taken; the edit does not go back to the 150 it
        // had before.
        QCOMPARE(frame_->View().GetStreamlineLength(), 0);
        Commit(threshold, "25%");
        // Compared with a small tolerance, since the value went through a text and a division by
        // 100.
        QVERIFY(std::fabs(frame_->View().GetVortexThreshold() - 0.25f) < 1e-6f);
        Commit(stepLength, "0.25");
        QVERIFY(std::fabs(frame_->View().GetStepLength() - 0.25f) < 1e-6f);

        auto* particles = frame_->findChild<QCheckBox*>("ID_RIBBON_STREAKLINES_AS_PARTICLES");
        QVERIFY(particles != nullptr);
        // The check compares with the state found here, so it holds whichever way the box starts.
        const bool before = frame_->View().GetStreakAsParticles();
        QCOMPARE(particles->isChecked(), before);
        // The click goes near the left edge, where the box is drawn. A check box can be wider than
        // the part that reacts to clicks, so its middle may miss.
        QTest::mouseClick(particles, Qt::LeftButton, Qt::NoModifier, QPoint(8, particles->height() / 2));
        QCOMPARE(frame_->View().GetStreakAsParticles(), !before);
        QCOMPARE(particles->isChecked(), !before);
    }

    void colorPaletteSetsNewObjectColour() {
        auto* button = frame_->findChild<CColorButton*>("ID_COL_STREAMLINE");
        QVERIFY(button != nullptr);
        QCOMPARE(button->Color(), QColor(Qt::black));
        // The palette: automatic, 10 theme colours, 50 tints and shades, 10 standard colours, More.
        QMenu* palette = button->Palette();
        QVERIFY(palette != nullptr);
        const QList<QPushButton*> entries = palette->findChildren<QPushButton*>();
        QStringList names;
        for (QPushButton* entry : entries) names << entry->toolTip();
        // 72 entries in all, counted as buttons below the menu.
        QCOMPARE(entries.size(), 1 + 10 + 50 + 10 + 1);
        for (const char* name : {"White, Background 1", "Red, Accent 2, Lighter 40%", "Black, Text 1, Lighter 5%",
                                 "Tan, Background 2, Darker 90%", "Purple", "Light Blue"})
            QVERIFY2(names.contains(name), name);

        // Found by its tool tip, which is how the palette names its colours; the last match is
        // taken.
        QPushButton* tint = nullptr;
        for (QPushButton* entry : entries)
            if (entry->toolTip() == "Red, Accent 2, Lighter 40%") tint = entry;
        QVERIFY(tint != nullptr);
        // The palette runs its own event loop while it is open: the tint is picked from inside it.
        bool picked = false;
        QTimer pick;
        connect(&pick, &QTimer::timeout, this, [&] {
            // The timer may fire before the menu is up, and a click on a hidden entry would be
            // lost, so it waits for both.
            if (!palette->isVisible() || !tint->isVisible()) return;
            // Stopped before the click: the click closes the palette, and another tick must not
            // pick a second time.
            pick.stop();
            QTest::mouseClick(tint, Qt::LeftButton);
            picked = true;
        });
        pick.start(20);
        // A way out if the pick does not happen: the menu closes after 5 seconds and the test
        // fails on picked, where it would otherwise hang in the menu's event loop.
        QTimer::singleShot(5000, palette, &QMenu::close);
        // The click returns only after the palette has closed, so both timers have to be running
        // by now.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picked, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!palette->isVisible(), 3000);
        // de9593, each byte x 0.003921569.
        const Color4 colour = frame_->View().GetCurrentColor();
        // 0xde is 222, and 222 x 0.003921569 is about 0.8706. The factor is 1/255 rounded, so the
        // expected value uses the same factor and not a division, which could differ in the last
        // bit.
        QCOMPARE(colour.r, 0xde * 0.003921569f);
        QCOMPARE(colour.g, 0x95 * 0.003921569f);
        QCOMPARE(colour.b, 0x93 * 0.003921569f);
        // Converted back for the button, the colour gives the same three bytes, so the way there
        // and back loses nothing.
        QCOMPARE(button->Color(), QColor(0xde, 0x95, 0x93));

        // "More..." opens the full chooser; it is modal, so it is answered from the event loop.
        bool answered = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            // The chooser is not open yet; the next tick looks again.
            if (dialog == nullptr) return;
            poll.stop();
            dialog->setCurrentColor(QColor(10, 200, 30));
            dialog->accept();
            answered = true;
        });
        // Started before the signal below, because the chooser holds up the code that opens it
        // until it is answered.
        poll.start(20);
        QPushButton* more = nullptr;
        for (QPushButton* entry : entries)
            if (entry->text() == "More...") more = entry;
        QVERIFY(more != nullptr);
        // The palette is closed, so the entry cannot be clicked with the mouse; its signal is sent
        // directly.
        emit more->clicked();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        QCOMPARE(frame_->View().GetCurrentColor().g, 200 * 0.003921569f);
        // Pixel (12, 12) is the middle of the 24 x 24 icon, so the button's picture has to show
        // the new colour too, not just its stored value.
        QCOMPARE(button->icon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(10, 200, 30));
    }

    void colourConversionsBothWays() {
        // The first row shows that the value is cut and not rounded: 0.5 x 255 = 127.5 gives 127.
        // The last row does the same with 0.999 x 255 = 254.7, which gives 254.
        const struct {
            Color4 rgba;
            QColor expected;
        } cases[] = {
            {{1.0f, 0.0f, 0.5f, 1.0f}, QColor(255, 0, 127)},
            {{0xde * 0.003921569f, 0x95 * 0.003921569f, 0x93 * 0.003921569f, 1.0f}, QColor(0xde, 0x95, 0x93)},
            // Past 1, the low byte of the truncated value: 1.5 x 255 = 382 -> 126.
            {{1.5f, 0.999f, 0.0f, 1.0f}, QColor(126, 254, 0)},
        };
        for (const auto& c : cases) QCOMPARE(RgbaToColor(c.rgba), c.expected);
        const Color4 back = ColorToRgba(QColor(0x00, 0x6f, 0xbd));
        // 0x6f is 111, and 111 x 0.003921569 is about 0.4353.
        QCOMPARE(back.g, 0x6f * 0.003921569f);
        // A QColor made from three channels is opaque, which comes out as an alpha of 1.
        QCOMPARE(back.a, 1.0f);
    }

    void viewListsAndSliders() {
        frame_->FirstUpdate();
        auto* modes = frame_->findChild<QComboBox*>("ID_DISPLAY_MODE");
        auto* detectors = frame_->findChild<QComboBox*>("ID_VORTEX_DETECTOR");
        QVERIFY(modes != nullptr && detectors != nullptr);
        QCOMPARE(modes->count(), 9);
        QCOMPARE(modes->itemText(8), QString("FTLE"));
        QCOMPARE(modes->itemData(8).toInt(), static_cast<int>(DM_FTLE));
        // The current item's data has to be the view's mode code, so the list shows the mode that
        // is in force.
        QCOMPARE(modes->itemData(modes->currentIndex()).toInt(), frame_->View().GetDisplayMode());
        QVERIFY(detectors->findText("Vorticity magnitude") >= 0);
        // The next mode, wrapping at the end: from 8 of 9 it goes to (8 + 1) % 9 = 0. It differs
        // from the current one, so the check below cannot pass without a change.
        const int other = (frame_->View().GetDisplayMode() + 1) % modes->count();
        modes->setCurrentIndex(other);
        // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so
        // the test sends it.
        emit modes->activated(other);
        QCOMPARE(frame_->View().GetDisplayMode(), other);

        auto* iso = frame_->findChild<QSlider*>("ID_SLIDER_ISO_VAL");
        QVERIFY(iso != nullptr);
        // The range is set first, because a slider clips a value to the range it has.
        iso->setRange(0, 500);
        iso->setValue(500);
        // The slider counts in tenths: position 500 is an iso value of 50.0, which the tool tip
        // shows with three decimals.
        QVERIFY(std::fabs(frame_->View().GetIsoValue() - 50.0f) < 1e-4f);
        QCOMPARE(iso->toolTip(), QString("50.000"));
        // A range that starts below zero has to arrive at the slider unchanged.
        frame_->SetIsoRange(-20, 80);
        QCOMPARE(iso->minimum(), -20);
        QCOMPARE(iso->maximum(), 80);

        auto* angle = frame_->findChild<QSlider*>("ID_COLOR_ANGLE");
        QVERIFY(angle != nullptr);
        QCOMPARE(angle->maximum(), 360);
        angle->setValue(90);
        QCOMPARE(frame_->View().GetColorAngle(), 90);

        auto* licWidth = frame_->findChild<QLineEdit*>("ID_RIBBON_LIC_WIDTH");
        auto* licKernel = frame_->findChild<QLineEdit*>("ID_RIBBON_LIC_K_HALFSIZE");
        QVERIFY(licWidth != nullptr && licKernel != nullptr);
        QCOMPARE(licKernel->text(), QString::number(frame_->View().GetLicState().kernelHalfSize));
        // The LIC edits are on the Advanced tab. It is brought to the front so that they are
        // visible and can take the focus for typing.
        frame_->Ribbon()->SetCurrentTab(frame_->Ribbon()->FindTab("Advanced"));
        QTRY_VERIFY_WITH_TIMEOUT(licWidth->isVisible(), 2000);
        Commit(licWidth, "77");
        QCOMPARE(frame_->View().GetLicState().width, 77);
        Commit(licKernel, "12");
        QCOMPARE(frame_->View().GetLicState().kernelHalfSize, 12);
    }

    void ftleSettingsReachTheViewAndTheStatusBarSaysWhenFramesRunOut() {
        OpenSwirl();  // frames 0 ... 2
        auto* duration = frame_->findChild<QLineEdit*>("ID_RIBBON_FTLE_DURATION");
        auto* backward = frame_->findChild<QCheckBox*>("ID_RIBBON_FTLE_BACKWARD");
        auto* modes = frame_->findChild<QComboBox*>("ID_DISPLAY_MODE");
        QVERIFY(duration != nullptr && backward != nullptr && modes != nullptr);
        // The control also carries its command id as a property, which has to match the constant.
        QCOMPARE(duration->property("commandId").toInt(), static_cast<int>(ID_RIBBON_FTLE_DURATION));
        // The view's defaults are in the ribbon.
        QCOMPARE(duration->text(), QString("10"));
        QVERIFY(!backward->isChecked());
        frame_->Ribbon()->SetCurrentTab(frame_->Ribbon()->FindTab("Advanced"));
        QTRY_VERIFY_WITH_TIMEOUT(duration->isVisible(), 2000);
        Commit(duration, "2");
        QCOMPARE(frame_->View().GetFtleState().duration, 2);
        // Below 1 the edit shows the bound the view took.
        Commit(duration, "0");
        QCOMPARE(frame_->View().GetFtleState().duration, 1);
        QCOMPARE(duration->text(), QString("1"));
        // Two frames are asked for again, which is what the messages further down refer to.
        Commit(duration, "2");

        // FTLE at frame 0 over the 2 frames that follow: nothing to say.
        frame_->statusBar()->clearMessage();
        // The entry is looked up by its mode code, so the test does not depend on its place in the
        // list.
        const int ftle = modes->findData(static_cast<int>(DM_FTLE));
        QVERIFY(ftle >= 0);
        modes->setCurrentIndex(ftle);
        emit modes->activated(ftle);
        QCOMPARE(frame_->View().GetDisplayMode(), static_cast<int>(DM_FTLE));
        // At frame 0 of 0 ... 2, frames 1 and 2 follow, which covers the duration of 2.
        QCOMPARE(frame_->statusBar()->currentMessage(), QString());
        // Kept for the comparison with the backward picture at the end.
        const QImage forward = frame_->ViewWidget()->grabFramebuffer();
        QVERIFY(CountColours(forward) > 3);
        // A frame on: only one frame follows, and the status bar says so.
        frame_->View().NextFrame();
        // At frame 1 only frame 2 is left, so 1 frame is used where 2 were asked for.
        QCOMPARE(frame_->statusBar()->currentMessage(), QString("FTLE over 1 frame, not 2: only 1 frame follows frame 1."));
        // Backward from frame 1: one frame precedes it.
        QTest::mouseClick(backward, Qt::LeftButton, Qt::NoModifier, QPoint(8, backward->height() / 2));
        QVERIFY(frame_->View().GetFtleState().backward);
        // Backward from frame 1 there is just frame 0, so the count stays 1 and the wording
        // changes to "precedes".
        QCOMPARE(frame_->statusBar()->currentMessage(), QString("FTLE over 1 frame, not 2: only 1 frame precedes frame 1."));
        // The picture is compared with the forward one from frame 0, so both the new frame and the
        // new direction are in the difference.
        QVERIFY(frame_->ViewWidget()->grabFramebuffer() != forward);
    }

    void editsBeyondTheirBoundsShowTheBoundAndTheObjectGetsIt() {
        OpenSwirl();
        auto* steps = frame_->findChild<QLineEdit*>("ID_STREAMLINE_INTEGRATION_STEPS");
        QVERIFY(steps != nullptr);
        // The largest 32-bit int still parses as a number, so what is tested is the bound and not
        // the handling of bad text.
        Commit(steps, "2147483647");
        QCOMPARE(steps->text(), QString::number(kMaxLineSteps));
        QCOMPARE(frame_->View().GetStreamlineLength(), kMaxLineSteps);

        frame_->Ribbon()->SetCurrentTab(frame_->Ribbon()->FindTab("Advanced"));
        const struct {
            const char* name;
            int bound;
            // A function and not a value, because the setting has to be read after the edit was
            // committed.
            std::function<int()> taken;
        } lic[] = {
            {"ID_RIBBON_LIC_WIDTH", kMaxLicSide, [this] { return frame_->View().GetLicState().width; }},
            {"ID_RIBBON_LIC_HEIGHT", kMaxLicSide, [this] { return frame_->View().GetLicState().height; }},
            {"ID_RIBBON_LIC_K_HALFSIZE", kMaxLicKernelHalfSize,
             [this] { return frame_->View().GetLicState().kernelHalfSize; }},
        };
        for (const auto& edit : lic) {
            auto* control = frame_->findChild<QLineEdit*>(edit.name);
            QVERIFY(control != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(control->isVisible(), 2000);
            Commit(control, "2147483647");
            // The edit has to show the bound as well, so that the user does not see a number the
            // view did not take.
            QCOMPARE(control->text(), QString::number(edit.bound));
            QCOMPARE(edit.taken(), edit.bound);
        }

        // A selected stream line's tab: the line takes the bound.
        auto line = std::make_shared<CStreamLine>(Vec2{1.5f, 1.2f}, 20, 0.0f, Color4{0.0f, 0.0f, 0.0f, 1.0f}, 0.5f);
        // Put straight into the document and not through the tool. It is the first object there,
        // hence index 0 below.
        frame_->Document().Objects().push_back(line);
        frame_->View().Select(0, false);
        auto* lineSteps = frame_->findChild<QLineEdit*>("ID_RIBBON_STREAMLINE_NUM_STEPS");
        QVERIFY(lineSteps != nullptr);
        // The selection brings up the line's tab, and its edit has to be visible before text can
        // be typed into it.
        QTRY_VERIFY_WITH_TIMEOUT(lineSteps->isVisible(), 2000);
        Commit(lineSteps, "2147483647");
        QCOMPARE(lineSteps->text(), QString::number(kMaxLineSteps));
        // The line started with 20 steps, so the bound found here came from the edit.
        QCOMPARE(line->Params().GetInt(ParamId::numSteps), kMaxLineSteps);
    }

    void aFieldCutShortOnDiskIsReloadedKeepingTheIllustration() {
        OpenSwirl();
        // Copied, since the document may replace its own path while it reloads.
        const std::string path = frame_->Document().GetFieldPath();
        std::string bytes;
        {
            // The inner block closes the reader before the file is cut short and written again.
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        PlaceRectangle();
        // Holding the shared pointer keeps the object alive, so the comparison below shows that
        // the very same object is still in the illustration and not an equal one.
        const DrawingObjectPtr rectangle = frame_->Document().Objects().front();
        // Kept for its address: the reload is recognised by the document handing out another
        // field. The old one must not be read through this pointer after that.
        const CAmiraVectorField2D* before = frame_->Document().GetField();
        QString asked;
        int questions = 0;
        // The hook returns the button the user would press. It also writes the full bytes back
        // first, so that the reload finds a complete file.
        CDialogHooks::Get().question = [&](QMessageBox& box) -> QAbstractButton* {
            ++questions;
            asked = box.text();
            // Whole again by the time the user answers.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            for (QAbstractButton* button : box.buttons())
                if (button->text() == "Reload") return button;
            return nullptr;
        };
        // Cut short under the mapping, then a repaint of the field image reads the lost pages.
        std::filesystem::resize_file(path, 64);
        // Marks the field as changed so that the repaint works the image out again from the file's
        // data; a finished image would not touch the lost pages.
        frame_->Document().SetFieldChanged(true);
        frame_->Repaint();
        // The question is waited for, since it may come from the event loop after the repaint.
        QTRY_COMPARE_WITH_TIMEOUT(questions, 1, 5000);
        QCOMPARE(asked, QString("The file \"swirl.am\" changed on disk while Kelvane was showing it. Reload it?"));
        QTRY_VERIFY_WITH_TIMEOUT(frame_->Document().GetField() != before, 2000);
        QVERIFY(!frame_->Document().GetField()->IsDamaged());
        QCOMPARE(frame_->Document().Objects().size(), std::size_t(1));
        QCOMPARE(frame_->Document().Objects().front(), rectangle);
        // The reloaded field reads as written: its first node is the swirl's.
        const Vec2 node = frame_->Document().GetField()->GetFrameNode(0, 0, 0);
        // Node (0, 0) of frame 0 has x = 0 - 12 = -12 and y = 0 - 8 = -8, so the swirl gives (-y,
        // x) = (8, -12).
        QCOMPARE(node.x, 8.0f);
        QCOMPARE(node.y, -12.0f);
        // Time for a second question to turn up, so that the count of 1 below means the user was
        // asked once.
        QTest::qWait(100);
        QCOMPARE(questions, 1);
    }

    void paintsOpenedFieldAndPlacesRectangle() {
        // A swirl, so that the direction colouring is far from white everywhere.
        CAmiraVectorField2D field;
        // The speed is taken from the distance to node (12, 8), and k adds a small drift, so that
        // the three frames differ.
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
        // Six copies are one more than the list holds. After them it reads 5, 4, 3, 2, 1, with the
        // first file and copy 0 pushed out.
        for (int i = 0; i < 6; ++i) {
            copies << dir_.filePath(QString("copy%1.am").arg(i));
            QVERIFY(QFile::copy(QString::fromStdString(am), copies.back()));
            QVERIFY2(frame_->OpenField(copies.back(), &error), qPrintable(error));
        }
        QVERIFY2(frame_->OpenField(copies[3], &error), qPrintable(error));
        // Opening copy 3 again moves it to the front and leaves no second entry: 3, 5, 4, 2, 1.
        QCOMPARE(frame_->RecentDocuments(), QStringList({copies[3], copies[5], copies[4], copies[2], copies[1]}));
        QVERIFY2(frame_->OpenField(QString::fromStdString(am), &error), qPrintable(error));
        frame_->FirstUpdate();
        QVERIFY(frame_->Document().GetField() != nullptr);
        QCOMPARE(frame_->Document().GetField()->Nx(), 24);

        CViewWidget* view = frame_->ViewWidget();
        QVERIFY(view != nullptr);
        // The view has no GL context until it was shown, and grabbing it before that gives no
        // field image.
        QTRY_VERIFY_WITH_TIMEOUT(view->isValid(), 10000);
        // The field fills most of the viewport: far more than the axis strips alone.
        const int area = view->width() * view->height();
        QTRY_VERIFY_WITH_TIMEOUT(CountNonWhite(view->grabFramebuffer()) > area / 4, 10000);
        // A plain fill would also pass the area check above, so many colours are asked for as
        // well.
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
        // The view works in device pixels, so the click's widget position goes through ToDevice()
        // first; on a scaled display the two differ.
        const Vec2 clicked = frame_->View().WindowToDomain(static_cast<float>(view->ToDevice(centre.x())),
                                                          static_cast<float>(view->ToDevice(centre.y())));
        // The left side of the box is where the click was. The smaller of the two sides is taken,
        // so the check holds for a box stored either way round. The tolerance of 0.05 is small
        // against the domain's width of 3.
        QVERIFY(std::fabs(std::min(box.left, box.right) - clicked.x) < 0.05f);

        // Saved and read back into another document: the same one object.
        const QString svg = dir_.filePath("out.svg");
        QVERIFY2(frame_->SaveAsSvg(svg, &error), qPrintable(error));
        // Saving clears the mark for unsaved changes, which is what lets the next steps go on
        // without a question.
        QVERIFY(!frame_->Document().IsModified());
        // A document of its own, so that the object counted below can come only from the file.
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
        // A file that is not there is refused before the illustration is touched; the count below
        // is still 1.
        QVERIFY(!frame_->OpenSvg(dir_.filePath("missing.svg"), &error));
        QCOMPARE(error, QString(kSvgUnableToOpen));
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
    }

    void displayModesEachPaintTheirOwnPicture() {
        OpenSwirl();
        CViewWidget* view = frame_->ViewWidget();
        auto* modes = frame_->findChild<QComboBox*>("ID_DISPLAY_MODE");
        QVERIFY(modes != nullptr);
        QList<QImage> pictures;
        for (int i = 0; i < modes->count(); ++i) {
            modes->setCurrentIndex(i);
            // setCurrentIndex() alone does not count as a choice by the user, so the signal that
            // does is sent as well.
            emit modes->activated(i);
            QCOMPARE(frame_->View().GetDisplayMode(), modes->itemData(i).toInt());
            pictures << view->grabFramebuffer();
            // A low bound, since some modes may use few colours; it still rules out an empty or
            // merely cleared view.
            QVERIFY2(CountColours(pictures.back()) > 3, qPrintable(modes->itemText(i)));
        }
        // Every mode changes the picture from the one before it.
        for (int i = 1; i < pictures.size(); ++i)
            QVERIFY2(pictures[i] != pictures[i - 1], qPrintable(modes->itemText(i)));
    }

    void frameNavigationAndPlayStates() {
        OpenSwirl();
        const CAmiraVectorField2D* field = frame_->Document().GetField();
        auto* frameEdit = frame_->findChild<QLineEdit*>("ID_RIBBON_GOTO_FRAME");
        QVERIFY(frameEdit != nullptr);
        // The checks inside return from the lambda and not from the test, but Qt Test still
        // records the failure.
        auto trigger = [&](int id) {
            QAction* action = frame_->Command(id);
            QVERIFY(action != nullptr);
            QCOMPARE(action->property("commandId").toInt(), id);
            action->trigger();
        };
        // The field has frames 0 ... 2. The steps below go to each end and one further, where the
        // frame has to stay put and not wrap around.
        trigger(ID_ANIM_END);
        QCOMPARE(field->GetCurrentFrame(), 2u);
        QCOMPARE(frameEdit->text(), QString("2"));
        trigger(ID_ANIM_NEXT);
        QCOMPARE(field->GetCurrentFrame(), 2u);
        trigger(ID_ANIM_PREV);
        QCOMPARE(field->GetCurrentFrame(), 1u);
        trigger(ID_ANIM_BEGINNING);
        QCOMPARE(field->GetCurrentFrame(), 0u);
        trigger(ID_ANIM_PREV);
        QCOMPARE(field->GetCurrentFrame(), 0u);
        // The frame edit: in range goes there; -1 and past the end are refused; text reads as 0.
        const struct {
            // What is typed; from is the frame set before it, and expected the frame after it. A
            // refused entry has from equal to expected, and an accepted one has them different, so
            // neither can pass by accident. "1x" is read up to the letter, as 1.
            const char* text;
            unsigned from;
            unsigned expected;
        } edits[] = {{"2", 0, 2}, {"-1", 1, 1}, {"3", 1, 1}, {"99", 2, 2}, {"abc", 2, 0}, {"1x", 0, 1}};
        for (const auto& edit : edits) {
            frame_->View().GotoFrame(edit.from);
            Commit(frameEdit, edit.text);
            QCOMPARE(field->GetCurrentFrame(), edit.expected);
        }

        QAction* play = frame_->Command(ID_ANIM_PLAY);
        QAction* reverse = frame_->Command(ID_ANIM_PLAY_REV);
        frame_->View().GotoFrame(0);
        trigger(ID_ANIM_PLAY);
        QVERIFY(play->isChecked() && !reverse->isChecked());
        // The 40 ms timer plays to the last frame and stays there, still playing.
        QTRY_COMPARE_WITH_TIMEOUT(field->GetCurrentFrame(), 2u, 5000);
        // 150 ms cover three ticks of the 40 ms timer, enough for a play that wraps around to be
        // seen.
        QTest::qWait(150);
        QCOMPARE(field->GetCurrentFrame(), 2u);
        // 1 stands for playing forward and 0 for standing still; reaching the last frame does not
        // stop the animation.
        QCOMPARE(frame_->View().GetAnimation(), 1);
        // Pressed while playing forward: the direction changes at once, without a stop in between,
        // and the two buttons swap.
        trigger(ID_ANIM_PLAY_REV);
        QVERIFY(!play->isChecked() && reverse->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(field->GetCurrentFrame(), 0u, 5000);
        // The same button again stops the play and releases both.
        trigger(ID_ANIM_PLAY_REV);
        QVERIFY(!play->isChecked() && !reverse->isChecked());
        QCOMPARE(frame_->View().GetAnimation(), 0);
        trigger(ID_ANIM_PLAY);
        trigger(ID_ANIM_PLAY);
        QCOMPARE(frame_->View().GetAnimation(), 0);
        QVERIFY(!play->isChecked());
        // Playing changes nothing the user made: closing asks nothing.
        QVERIFY(!frame_->Document().IsModified());
        // close() gives true only when the window accepts it, and no answer to a save prompt has
        // been prepared here.
        QVERIFY(frame_->close());
    }

    void exitAndDropAskToSaveAModifiedIllustration() {
        OpenSwirl();
        PlaceRectangle();
        QVERIFY(frame_->Document().IsModified());
        // Exit: Cancel keeps the window.
        QString question;
        // Prepared before close(), because the message box keeps close() from returning until it
        // is answered.
        auto answered = AnswerMessageBox(this, QMessageBox::Cancel, &question);
        QVERIFY(!frame_->close());
        QVERIFY(*answered);
        QCOMPARE(question, QString("Save changes to the illustration?"));
        QVERIFY(frame_->isVisible());

        // A dropped field: Cancel keeps everything, Discard opens it.
        CAmiraVectorField2D other;
        // 10 nodes wide against the swirl's 24, so Nx() shows whether the dropped file was opened.
        FillSeries(other, 10, 6, 2, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
        const QString dropped = dir_.filePath("dropped.am");
        QVERIFY(ExportAmiraMesh(other, dropped.toStdString(), 0, 2, {0.0f, 0.0f, 2.0f, 1.0f}, nullptr));
        auto drop = [&] {
            auto* mime = new QMimeData;
            mime->setUrls({QUrl::fromLocalFile(dropped)});
            CViewWidget* view = frame_->ViewWidget();
            const QPoint at = view->rect().center();
            // The drag has to be accepted first, as a real drop reaches a widget only after that.
            QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropEvent(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            // Delivered at once, with the save prompt inside it; when this returns, the drop has
            // been dealt with.
            QApplication::sendEvent(view, &dropEvent);
            // The events merely point to the mime data and do not own it, so it is deleted after
            // the last one was handled.
            delete mime;
        };
        // Each timer answers one box, so every drop needs a new one.
        answered = AnswerMessageBox(this, QMessageBox::Cancel);
        drop();
        QVERIFY(*answered);
        QCOMPARE(frame_->Document().GetField()->Nx(), 24);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        answered = AnswerMessageBox(this, QMessageBox::Discard);
        drop();
        QVERIFY(*answered);
        QCOMPARE(frame_->Document().GetField()->Nx(), 10);
        // An accepted drop goes into the recent list like a field opened from the menu.
        QCOMPARE(frame_->RecentDocuments().front(), dropped);
        // Nothing changed since: no question.
        QVERIFY(!frame_->Document().IsModified());
        QVERIFY(frame_->close());
    }

    void acceleratorsAndTheEditMenu() {
        const struct {
            // Each row holds the command and its shortcuts in the order the action has to list
            // them; the first is the one Qt shows beside a menu entry.
            int id;
            QList<QKeySequence> keys;
        } table[] = {
            {ID_FILE_NEW, {QKeySequence("Ctrl+N")}},
            {ID_FILE_OPEN, {QKeySequence("Ctrl+O")}},
            {ID_FILE_SAVE, {QKeySequence("Ctrl+S")}},
            {ID_EDIT_COPY, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
            {ID_EDIT_CUT, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
            {ID_EDIT_PASTE, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
            {ID_EDIT_SELECT_ALL, {QKeySequence("Ctrl+A")}},
            {ID_EDIT_UNDO, {QKeySequence("Ctrl+Z")}},
            {ID_EDIT_REDO, {QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}},
        };
        for (const auto& row : table) {
            QAction* action = frame_->Command(row.id);
            QVERIFY2(action != nullptr, qPrintable(QString::number(row.id)));
            QCOMPARE(action->shortcuts(), row.keys);
        }
        // The quick-access bar: New, Open, Save, Undo, Redo and a disabled print entry.
        auto* quick = frame_->Ribbon()->QuickAccessBar();
        QList<int> ids;
        for (QAction* action : quick->actions()) ids << action->property("commandId").toInt();
        // The ids have to match in order too, so the bar's layout is fixed by this list.
        QCOMPARE(ids, QList<int>({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO, ID_EDIT_REDO,
                                  ID_FILE_PRINT_DIRECT}));
        QVERIFY(!frame_->Command(ID_FILE_PRINT_DIRECT)->isEnabled());

        OpenSwirl();
        PlaceRectangle();
        // Moved away from the first click, so that the two rectangles do not lie on top of each
        // other.
        PlaceRectangle(QPoint(40, 30));
        frame_->View().ClearSelection();
        // Ctrl+A on the view selects both; Ctrl+C then Ctrl+V pastes two more.
        CViewWidget* view = frame_->ViewWidget();
        // Shortcuts work only in the active window, so the test activates it and waits until that
        // has happened.
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(frame_->View().GetSelection().size(), std::size_t{2});
        // The second shortcuts of Copy and Paste are used, Ctrl+Ins and Shift+Ins: the two
        // selected objects are copied, which makes 2 + 2 = 4.
        QTest::keyClick(view, Qt::Key_Insert, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{4});
        // Shift+Del is Cut. It takes two objects out, and 4 - 2 leaves 2.
        QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{2});
    }

    void browserListsObjectsAndSelectsThem() {
        OpenSwirl();
        PlaceRectangle();
        PlaceRectangle(QPoint(40, 30));
        CObjectBrowser* browser = frame_->Browser();
        QVERIFY(browser != nullptr);
        QCOMPARE(browser->List()->RowCount(), 2);
        QCOMPARE(browser->List()->RowText(0), QString("Rectangle"));
        // A placed object may still be selected, so the selection is emptied to give the clicks
        // below a known start.
        frame_->View().ClearSelection();
        QVERIFY(!browser->List()->IsRowSelected(0) && !browser->List()->IsRowSelected(1));
        // The click goes to the viewport, because that is the widget of a scrolling list which
        // receives the mouse events.
        QTest::mouseClick(browser->List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          browser->List()->RowRect(1).center());
        QCOMPARE(frame_->View().GetSelection().size(), std::size_t{1});
        QVERIFY(frame_->Document().Objects()[1]->IsSelected());
        QVERIFY(browser->List()->IsRowSelected(1));
        // With Ctrl the row joins the selection; the plain click above had made row 1 the only
        // one.
        QTest::mouseClick(browser->List()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          browser->List()->RowRect(0).center());
        QCOMPARE(frame_->View().GetSelection().size(), std::size_t{2});
        QVERIFY(browser->List()->IsRowSelected(0) && browser->List()->IsRowSelected(1));
        // A new illustration empties it.
        frame_->NewIllustration();
        QCOMPARE(browser->List()->RowCount(), 0);
    }

    void selectingAnObjectShowsItsTabAndEditsReachIt() {
        OpenSwirl();
        PlaceRectangle();
        PlaceRectangle(QPoint(60, 40));
        frame_->View().ClearSelection();
        CRibbon* ribbon = frame_->Ribbon();
        CObjectTabs* tabs = frame_->ObjectTabs();
        QVERIFY(tabs != nullptr);
        // The ribbon index is asked for by object type, so it holds wherever the object tabs were
        // added.
        const int rectangleTab = tabs->TabIndex(OT_RECTANGLE);
        QVERIFY(!ribbon->IsTabVisible(rectangleTab));
        frame_->View().SelectItem(0, false);
        QVERIFY(ribbon->IsTabVisible(rectangleTab));
        QCOMPARE(ribbon->CurrentTab(), rectangleTab);
        // Controls on an object's tab are looked up by the type and the command id. The cast gives
        // nullptr if the control is of another class.
        auto* width = qobject_cast<QLineEdit*>(tabs->Control(OT_RECTANGLE, 32813));
        QVERIFY(width != nullptr);
        const CDrawingObject& first = *frame_->Document().Objects()[0];
        // The edit shows the selected object's own value, with three decimals.
        QCOMPARE(width->text(), QString::asprintf("%.3f", static_cast<double>(first.GetParams()->GetFloat(ParamId::width))));
        // An edit reaches the selected object only.
        QTRY_VERIFY_WITH_TIMEOUT(width->isVisible(), 2000);
        Commit(width, "0.75");
        QCOMPARE(frame_->Document().Objects()[0]->GetParams()->GetFloat(ParamId::width), 0.75f);
        // The second rectangle was not selected, so its width must not have followed.
        QVERIFY(frame_->Document().Objects()[1]->GetParams()->GetFloat(ParamId::width) != 0.75f);
        QVERIFY(frame_->Document().IsModified());
        // Clicking empty space with the select tool hides the tab again.
        frame_->View().ClearSelection();
        frame_->HideObjectTabs();
        QVERIFY(!ribbon->IsTabVisible(rectangleTab));
        // With no object tab shown, no type is left for the tab's edits to work on.
        QCOMPARE(tabs->CurrentFillType(), static_cast<int>(OT_UNKNOWN));
    }

    void saveAndOpenThroughTheFileCommands() {
        CDialogHooks& hooks = CDialogHooks::Get();
        // The hook reads this through a reference, so each step sets the name the next dialog will
        // give. An empty name stands for Cancel.
        QString answer;
        QStringList filters;
        QStringList messages;
        hooks.fileDialog = [&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            return answer.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(answer)};
        };
        hooks.message = [&](QWidget*, QMessageBox::Icon, const QString& text) { messages << text; };
        // No field yet: ".AM" in capitals goes to the export, which asks for a field first.
        answer = dir_.filePath("part.AM");
        frame_->Command(ID_FILE_SAVE)->trigger();
        QCOMPARE(messages, QStringList({"Please open a mesh file first"}));
        // The refusal comes before the file is created, so no empty file is left behind.
        QVERIFY(!QFile::exists(answer));
        messages.clear();

        OpenSwirl();
        PlaceRectangle();
        PlaceRectangle(QPoint(50, 20));

        // Save: SVG or AmiraMesh by the name's ending.
        answer = dir_.filePath("picture.svg");
        frame_->Command(ID_FILE_SAVE)->trigger();
        // Both kinds are offered in one dialog, SVG first; the hook noted the filters when the
        // dialog came up.
        QCOMPARE(filters, QStringList({"Scalable Vector Graphics (*.svg)", "Amira mesh (*.am)"}));
        QVERIFY(QFile::exists(answer));
        QVERIFY(!frame_->Document().IsModified());
        QVERIFY(messages.isEmpty());
        // Cancelled: nothing happens.
        answer.clear();
        frame_->Command(ID_FILE_SAVE)->trigger();
        QVERIFY(messages.isEmpty());

        // The illustration was saved above and is unmodified, so New empties it without a prompt
        // that nobody would answer here.
        frame_->Command(ID_FILE_NEW)->trigger();
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{0});
        answer = dir_.filePath("picture.svg");
        frame_->Command(ID_FILE_OPEN_SVG)->trigger();
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{2});
        // An illustration goes into the same recent list as the fields do.
        QCOMPARE(frame_->RecentDocuments().front(), answer);

        // A broken SVG is refused with its reason and the illustration stays; so is a broken field.
        QFile broken(dir_.filePath("broken.svg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The tag is never closed, so this is not well-formed XML.
        broken.write("<svg");
        broken.close();
        answer = broken.fileName();
        frame_->Command(ID_FILE_OPEN_SVG)->trigger();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{2});
        // The same file once more, now handed to the field reader, which has to refuse it too.
        answer = broken.fileName();
        frame_->Command(ID_FILE_OPEN)->trigger();
        // One message from the SVG command and one from the field command.
        QCOMPARE(messages.size(), 2);
        // A refused field changes nothing: the field and the illustration stay.
        QVERIFY(frame_->Document().GetField() != nullptr);
        QCOMPARE(frame_->Document().GetField()->Nx(), 24);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{2});

    }

    // Open, Recent Documents and a drop, each with a file the reader refuses: after the save prompt
    // (answered Discard) and the message with the reason, the field, the illustration, the frame,
    // the title and the status bar are as before, and the view goes on working.
    void aRefusedOpenChangesNothing() {
        CAmiraVectorField2D small;
        FillSeries(small, 12, 8, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.5f}; });
        // Good when it went into the recent list, broken since.
        const QString recentFile = dir_.filePath("later-broken.am");
        QVERIFY(ExportAmiraMesh(small, recentFile.toStdString(), 0, 2, {0.0f, 0.0f, 3.0f, 2.0f}, nullptr));
        QString error;
        // This open puts the file into the recent list while it is still good; the route through
        // Recent Documents depends on that entry.
        QVERIFY2(frame_->OpenField(recentFile, &error), qPrintable(error));
        OpenSwirl();
        PlaceRectangle();
        PlaceRectangle(QPoint(40, 30));
        frame_->View().ClearSelection();
        // Frame 1 is neither the start nor the end, so a reset of the frame to 0 would show.
        frame_->View().GotoFrame(1);
        QVERIFY(frame_->Document().IsModified());
        const QString broken = dir_.filePath("broken.am");
        for (const QString& path : {broken, recentFile}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The header promises 40 x 40 x 9 nodes, and the file ends right after the data mark.
            // The reader gets past the signature and finds no data.
            file.write("# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n\ndefine Lattice 40 40 9\n\n@1\n");
        }
        QVERIFY(frame_->RecentDocuments().contains(recentFile));

        const CAmiraVectorField2D* field = frame_->Document().GetField();
        // A copy of the list with its shared pointers. Comparing it later shows the same objects
        // in the same order, but not whether something inside them changed.
        const ObjectList objects = frame_->Document().Objects();
        const QString title = frame_->windowTitle();
        const QString status = frame_->StatusText(0);
        // Worked out once and used for both texts, so that a difference can come only from the
        // document.
        const float scale = GetSvgScale(frame_->View().GetClientWidth(), frame_->Document());
        // The written text covers what the pointers cannot: an object changed in place would alter
        // it.
        const std::string svg = WriteSvgDocument(frame_->Document(), scale);
        QStringList messages;
        CDialogHooks::Get().message = [&](QWidget*, QMessageBox::Icon, const QString& text) { messages << text; };
        CDialogHooks::Get().fileDialog = [&](QFileDialog&) { return QList<QUrl>{QUrl::fromLocalFile(broken)}; };

        const struct {
            // Also the text printed when a check fails, to tell which of the three ways it was.
            const char* route;
            std::function<void()> open;
        } routes[] = {
            {"Open", [&] { frame_->Command(ID_FILE_OPEN)->trigger(); }},
            {"Recent Documents", [&] { RecentEntry(recentFile)->trigger(); }},
            {"drop", [&] { DropFile(broken); }},
        };
        for (const auto& route : routes) {
            messages.clear();
            // Prepared anew for each route. The prompt comes up every time, because a refused open
            // leaves the illustration modified.
            auto asked = AnswerMessageBox(this, QMessageBox::Discard);
            route.open();
            QVERIFY2(*asked, route.route);
            QCOMPARE(messages.size(), 1);
            QVERIFY2(!messages.front().isEmpty(), route.route);
            // Checked before field is read below: as long as the document still has this very
            // object, the pointer is good.
            QVERIFY2(frame_->Document().GetField() == field, route.route);
            QCOMPARE(field->GetCurrentFrame(), 1u);
            QVERIFY2(frame_->Document().Objects() == objects, route.route);
            // QCOMPARE on the whole text catches a moved, restyled or lost object alike.
            QCOMPARE(WriteSvgDocument(frame_->Document(), scale), svg);
            QVERIFY(frame_->Document().IsModified());
            QCOMPARE(frame_->windowTitle(), title);
            QCOMPARE(frame_->StatusText(0), status);
            QCOMPARE(frame_->findChild<QLineEdit*>("ID_RIBBON_GOTO_FRAME")->text(), QString("1"));
        }

        // The view still works: the pointer's position reaches the status bar, and Play plays.
        CViewWidget* view = frame_->ViewWidget();
        const QString where = frame_->StatusText(1);
        // Off the centre, where earlier clicks and drops took place, so that the pointer really
        // moves and the position shown has to change.
        QTest::mouseMove(view, view->rect().center() + QPoint(17, 11));
        QTRY_VERIFY_WITH_TIMEOUT(frame_->StatusText(1) != where, 2000);
        QVERIFY(frame_->StatusText(1).startsWith("X:"));
        frame_->Command(ID_ANIM_PLAY)->trigger();
        // From frame 1 the next one is 2, so a timer that still runs gets there quickly.
        QTRY_COMPARE_WITH_TIMEOUT(field->GetCurrentFrame(), 2u, 5000);
        // The second press stops the play, so the window is not closed in the middle of it.
        frame_->Command(ID_ANIM_PLAY)->trigger();
    }

    // Save with no field open: refused with the reason; the file keeps its bytes and the
    // illustration stays modified.
    void savingWithoutFieldRefusesAndKeepsTheFile() {
        // A separate document makes the SVG, since it needs a field to be saved and the window
        // must have none.
        CKelvaneDoc maker;
        const QString am = dir_.filePath("maker.am");
        CAmiraVectorField2D small;
        FillSeries(small, 12, 8, 2, {0.0f, 0.0f, 3.0f, 2.0f}, 1.0f, [](int, int, int) { return Vec2{1.0f, 0.5f}; });
        QVERIFY(ExportAmiraMesh(small, am.toStdString(), 0, 2, {0.0f, 0.0f, 3.0f, 2.0f}, nullptr));
        std::string reason;
        QVERIFY2(maker.OnOpenDocument(am.toStdString(), &reason), reason.c_str());
        maker.Objects().push_back(std::make_shared<CRectangle>(RectF{0.5f, 1.5f, 1.5f, 0.5f}, Color4{1, 0, 0, 1}, false));
        const QString svg = dir_.filePath("kept.svg");
        QVERIFY2(SaveSvg(maker, svg.toStdString(), 100.0f, &reason), reason.c_str());
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte at the end, so that a file written again with the same objects
        // but other text would be noticed.
        const QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(!bytes.isEmpty());

        QString error;
        QVERIFY2(frame_->OpenSvg(svg, &error), qPrintable(error));
        QCOMPARE(frame_->Document().GetField(), nullptr);
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
        // Opening leaves the illustration unmodified, so the mark is set by hand; otherwise the
        // check that it stays could not tell anything.
        frame_->Document().SetModified(true);
        QStringList messages;
        CDialogHooks::Get().message = [&](QWidget*, QMessageBox::Icon, const QString& text) { messages << text; };
        // Save is pointed at the existing file itself, so a save that empties the file before it
        // checks for a field would be caught.
        CDialogHooks::Get().fileDialog = [&](QFileDialog&) { return QList<QUrl>{QUrl::fromLocalFile(svg)}; };
        frame_->Command(ID_FILE_SAVE)->trigger();
        QCOMPARE(messages, QStringList{"The illustration could not be saved: no field is open."});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QVERIFY(frame_->Document().IsModified());
        QCOMPARE(frame_->Document().Objects().size(), std::size_t{1});
    }

    // The tool's preview is drawn only while the pointer is over the view.
    void toolPreviewLeavesWithThePointer() {
        OpenSwirl();
        frame_->View().SelectTool(TOOL_STREAM_LINE);
        CViewWidget* view = frame_->ViewWidget();
        // Moves are sent straight to the view and not through the pointer, whose own events could
        // fall between two grabs.
        auto move = [view](QPoint offset) { SendMove(view, view->rect().center() + offset); };
        QEvent leave(QEvent::Leave);
        // In and out once, so that both pictures without the pointer follow the same steps.
        move(QPoint(-23, 13));
        QApplication::sendEvent(view, &leave);
        // The reference picture: the tool is selected and the pointer is outside.
        const QImage without = view->grabFramebuffer();
        move(QPoint(31, 7));
        // Shows that the preview is drawn at all; without this the comparison below could pass
        // with no preview.
        QVERIFY(view->grabFramebuffer() != without);
        QApplication::sendEvent(view, &leave);
        QCOMPARE(view->grabFramebuffer(), without);
    }

    // An idle window paints nothing; every input the view takes and every command that reaches it
    // is followed by a repaint, without the timer's help.
    void idleWindowPaintsNothingAndEachChangeRepaints() {
        OpenSwirl();
        CViewWidget* view = frame_->ViewWidget();
        PaintCounter paints;
        view->installEventFilter(&paints);
        // Paints left over from opening the field are let through before the count starts.
        QTest::qWait(300);
        paints.count = 0;
        // Long enough for a timer that repaints regularly to be noticed: at 40 ms it would tick
        // some 15 times.
        QTest::qWait(600);
        QCOMPARE(paints.count, 0);

        auto* licWidth = frame_->findChild<QLineEdit*>("ID_RIBBON_LIC_WIDTH");
        auto* threshold = frame_->findChild<QLineEdit*>("ID_VORTEX_THRESHOLD");
        auto* detectors = frame_->findChild<QComboBox*>("ID_VORTEX_DETECTOR");
        auto* autoTrajectory = frame_->findChild<QCheckBox*>("ID_RIBBON_AUTOUPDATE_VORTEX_TRAJECTORY");
        QVERIFY(licWidth != nullptr && threshold != nullptr && detectors != nullptr && autoTrajectory != nullptr);
        const QPoint centre = view->rect().center();
        const struct {
            // Names the change in the failure text; make carries it out.
            const char* change;
            std::function<void()> make;
        } changes[] = {
            {"mouse move", [&] { SendMove(view, centre + QPoint(5, 5)); }},
            {"click", [&] { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(-60, -40)); }},
            {"wheel",
             [&] {
                 // An angle of 120 is one notch of an ordinary wheel. Ctrl is held, and the event
                 // is sent directly like the moves.
                 QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, 120),
                                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(view, &wheel);
             }},
            {"key", [&] { QTest::keyClick(view, Qt::Key_Escape); }},
            {"leave",
             [&] {
                 QEvent leave(QEvent::Leave);
                 QApplication::sendEvent(view, &leave);
             }},
            {"resize", [&] { frame_->resize(frame_->width() - 40, frame_->height() - 30); }},
            {"LIC width",
             [&] {
                 licWidth->setText("61");
                 // setText() does not emit editingFinished, so the signal that a commit by the
                 // user gives is sent by hand. This needs no focus and no visible edit, which
                 // could bring paints of their own.
                 emit licWidth->editingFinished();
             }},
            {"vortex threshold",
             [&] {
                 threshold->setText("40%");
                 emit threshold->editingFinished();
             }},
            {"vortex detector", [&] { emit detectors->activated(0); }},
            {"auto-update trajectory", [&] { autoTrajectory->click(); }},
        };
        for (const auto& change : changes) {
            // Paints caused by the change before have to be over, or they would be counted for
            // this one.
            QTest::qWait(100);
            paints.count = 0;
            change.make();
            // A repaint is posted and not done on the spot, so it is waited for; change.change
            // says which input went without one.
            QTRY_VERIFY2_WITH_TIMEOUT(paints.count > 0, change.change, 2000);
        }
    }

    void aboutAndManual() {
        CDialogHooks& hooks = CDialogHooks::Get();
        QString title, text;
        // Stands in for the dialog's own event loop: the title and labels are read, and the dialog
        // counts as accepted.
        hooks.exec = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            for (QLabel* label : dialog.findChildren<QLabel*>()) text += label->text() + "\n";
            return int(QDialog::Accepted);
        };
        frame_->Command(ID_APP_ABOUT)->trigger();
        QCOMPARE(title, QString("About Kelvane"));
        QVERIFY2(text.contains("Kelvane, Version 1.0"), qPrintable(text));
        QCOMPARE(frame_->Command(ID_BUTTON_MANUAL)->toolTip(), QString("Open the user manual."));

        // The manual: our own page by default, or the address the setting names.
        UrlCatcher catcher;
        // While a handler is set for a scheme, openUrl() calls the catcher and starts no program.
        // Both schemes are needed, the file for the default page and the other for the address
        // from the settings.
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        QDesktopServices::setUrlHandler("https", &catcher, "Open");
        frame_->Command(ID_BUTTON_MANUAL)->trigger();
        QCOMPARE(catcher.opened.size(), 1);
        QVERIFY2(catcher.opened.front().toLocalFile().endsWith("docs/manual.html"), qPrintable(catcher.opened.front().toString()));
        QVERIFY(QFile::exists(catcher.opened.front().toLocalFile()));
        QSettings("Local AppWizard-Generated Applications", "Kelvane").setValue("ManualUrl", "https://example.org/kelvane");
        frame_->Command(ID_BUTTON_MANUAL)->trigger();
        // Taken out at once, before any check can end the test early, since the settings are
        // shared with the tests that follow.
        QSettings("Local AppWizard-Generated Applications", "Kelvane").remove("ManualUrl");
        // The catcher is a local, so the handlers have to be removed before it goes out of scope.
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.opened.size(), 2);
        QCOMPARE(catcher.opened.back(), QUrl("https://example.org/kelvane"));
    }

    void aVortexTrajectoryIsEditedThroughTheSpeedLineTab() {
        OpenSwirl();
        // The swirl's centre, in domain units: a vortex of the vortex tool.
        frame_->View().SelectTool(TOOL_VORTEX);
        frame_->View().PlaceVortex({1.5f, 1.0f});
        // A reference to the document's own list, so the checks below see what the later steps do
        // to it.
        ObjectList& objects = frame_->Document().Objects();
        QCOMPARE(objects.size(), std::size_t{1});
        QCOMPARE(objects[0]->GetType(), static_cast<int>(OT_VORTEX));
        frame_->View().GotoFrame(2);
        // The selection brings up the vortex's tab, where the check box is.
        frame_->View().SelectItem(0, false);
        CObjectTabs* tabs = frame_->ObjectTabs();
        CRibbon* ribbon = frame_->Ribbon();
        QCOMPARE(ribbon->CurrentTab(), tabs->TabIndex(OT_VORTEX));
        // The trail does not exist yet, so there is nothing for the Speed line tab to edit.
        QVERIFY(!ribbon->IsTabVisible(tabs->TabIndex(OT_SPEED_LINE)));

        // Show trajectory: the vortex builds its trail and the Speed line tab comes up, active.
        auto* show = qobject_cast<QCheckBox*>(tabs->Control(OT_VORTEX, 32883));
        QVERIFY(show != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(show->isVisible(), 2000);
        // Near the left edge again, to hit the box itself.
        QTest::mouseClick(show, Qt::LeftButton, Qt::NoModifier, QPoint(6, show->height() / 2));
        QVERIFY(objects[0]->GetParams()->GetBool(ParamId::showTrajectory));
        // The trail is held as children of the vortex and not as further objects of the document.
        QVERIFY(!objects[0]->GetChildren().empty());
        QVERIFY(ribbon->IsTabVisible(tabs->TabIndex(OT_VORTEX)));
        QCOMPARE(ribbon->CurrentTab(), tabs->TabIndex(OT_SPEED_LINE));

        // Its edits reach the trail, not the vortex.
        const float vortexThickness = objects[0]->GetParams()->GetFloat(ParamId::thickness);
        auto* maxThickness = qobject_cast<QLineEdit*>(tabs->Control(OT_SPEED_LINE, 32955));
        QVERIFY(maxThickness != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(maxThickness->isVisible(), 2000);
        Commit(maxThickness, "7.5");
        // The list was found not to be empty above, so this loop checks at least one trail.
        for (const DrawingObjectPtr& trail : objects[0]->GetChildren()) {
            QCOMPARE(trail->GetType(), static_cast<int>(OT_SPEED_LINE));
            QCOMPARE(trail->GetParams()->GetFloat(ParamId::thickness), 7.5f);
        }
        QCOMPARE(objects[0]->GetParams()->GetFloat(ParamId::thickness), vortexThickness);
    }

private:
    // A small swirl of 3 frames, opened as a file, with the first update done.
    void OpenSwirl() {
        CAmiraVectorField2D field;
        // The drift grows with k in both components, 0.1 and 0.3 for each frame, so the pictures
        // and the swirl's centre change from frame to frame. Frame 0 is the pure rotation around
        // node (12, 8).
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
        // Waits for the GL context, so that callers can grab the view right away. A failure here
        // leaves this helper but not the calling test.
        QTRY_VERIFY_WITH_TIMEOUT(frame_->ViewWidget()->isValid(), 10000);
    }

    // A rectangle placed with a click at an offset from the view's centre.
    void PlaceRectangle(QPoint offset = QPoint()) {
        // Leaves the rectangle tool selected; a test that needs another tool has to select it
        // afterwards.
        frame_->View().SelectTool(TOOL_RECTANGLE);
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center() + offset;
        // The count is taken before the click, so the helper also works when objects are there
        // already.
        const std::size_t before = frame_->Document().Objects().size();
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(frame_->Document().Objects().size(), before + 1, 5000);
    }

    // The recent-documents entry for a file.
    QAction* RecentEntry(const QString& path) {
        // Compares the tool tip, which holds the full path. Returns nullptr when the file is not
        // in the list.
        for (QMenu* menu : frame_->findChildren<QMenu*>())
            if (menu->title() == "Recent Documents")
                for (QAction* action : menu->actions())
                    if (action->toolTip() == path) return action;
        return nullptr;
    }

    // A file dragged onto the view and dropped there.
    void DropFile(const QString& path) {
        // On the stack: both events are handled within sendEvent(), so the data outlives every
        // use.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        CViewWidget* view = frame_->ViewWidget();
        const QPoint at = view->rect().center();
        // Sent first, as in a real drag, though unlike in the drop test above its acceptance is
        // not checked here.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
    }

    // Declared before frame_, so it is destroyed after it: the window lets go of its files before
    // the folder is deleted.
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
};

int main(int argc, char** argv) {
    // Settings go to the test's own place, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Has to come before the QApplication, since some platforms need the default OpenGL format by
    // then.
    CKelvaneApp::PrepareSurfaceFormat();
    QApplication app(argc, argv);
    MainFrameTest test;
    // One object runs all tests, so dir_ is the same folder throughout. The result is the exit
    // code, 0 when nothing failed.
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
