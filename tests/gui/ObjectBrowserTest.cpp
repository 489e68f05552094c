// The object browser on a real X display: one row per object in list order with its colour and
// type name, selected objects highlighted, clicks reported with row and Ctrl flag, rebuilds that
// follow the list (or empty it), and the per-user animation setting.

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMainWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Ellipsoid.h"
#include "ObjectBrowser.h"
#include "Rectangle.h"
#include "StreamLine.h"
#include "VortexObj.h"

namespace {

const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const QRgb kHighlightRgb = qRgb(0, 148, 255);

// An object of any type code, for codes no real class carries.
class CCodedObject : public CDrawingObject {
public:
    // The type code goes to the base class unchecked, so a test can make a row for a code such as
    // 7 that has no name. The bounds are fixed, as the rows depend on type, colour and selection
    // here, not on geometry.
    CCodedObject(int type, const Color4& color) : CDrawingObject(type, RectF{0, 0, 1, 1}, color) {}
    void Draw() override {}
    DrawingObjectPtr Clone() const override { return std::make_shared<CCodedObject>(GetType(), GetDrawColor()); }
};

DrawingObjectPtr Rect(const Color4& color) {
    return std::make_shared<CRectangle>(RectF{1, 1, 3, 2}, color, true);
}

DrawingObjectPtr Vortex(const Color4& color) {
    return std::make_shared<CVortexObj>(Vec2{5, 5}, 2.0f, 1.0f, 0.5f, 0.25f, color, 1.5f, VS_ELLIPTIC, 0);
}

// QImage::pixel returns alpha in the top byte. Masking it off leaves 0xRRGGBB, so whatever is
// compared with the result must be masked the same way, as qRgb sets alpha to 0xFF.
QRgb Pixel(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFFu; }

// Pixels clearly darker than the list's background: text strokes.
int DarkPixels(const QImage& image, const QRect& area) {
    int count = 0;
    // QRect::bottom() and right() are the last pixels inside the rectangle, hence the inclusive
    // bounds. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++count;
    return count;
}

// Where a view would take the click: without Ctrl only the clicked object stays selected, with Ctrl
// it toggles; -1 clears. Then it reports the change, which rebuilds the browser.
void ActLikeView(CObjectBrowser& browser, ObjectList& objects, int index, bool additive) {
    // A click below the rows clears everything even with Ctrl held, since index -1 names no object
    // to toggle.
    if (!additive || index < 0)
        for (const auto& object : objects) object->SetSelected(false);
    if (index >= 0) {
        // Rows follow list order, so the reported row is used directly as the list index.
        auto& object = objects[static_cast<std::size_t>(index)];
        // A plain click sets the flag rather than toggling it, so clicking the one selected row
        // again leaves it selected.
        object->SetSelected(additive ? !object->IsSelected() : true);
    }
    browser.Rebuild(&objects);
}

}  // namespace

// Qt Test runs the private slots as tests, in order of declaration, and feeds typeNames and clicks
// once per row of their _data slots. Each test builds its own browser, so a failure that leaves a
// test early does not disturb the next one.
class CObjectBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(settingsDir_.isValid());
        // setPath affects only QSettings objects created after it, so it belongs here, ahead of
        // every test. If the directory check above fails, the remaining tests are not run and the
        // user's own settings stay untouched.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }

    void pane() {
        CObjectBrowser browser;
        QCOMPARE(browser.windowTitle(), QString("Shortcuts"));
        QCOMPARE(browser.PageCaption(), QString("Object browser"));
        // QDockWidget names its toggle action after the window title, so this text differs from
        // "Shortcuts" only if the browser sets it itself. A later title change would overwrite it.
        QCOMPARE(browser.toggleViewAction()->text(), QString("Outlook Bar"));
        QVERIFY(browser.features() & QDockWidget::DockWidgetClosable);
        QCOMPARE(browser.List()->model()->headerData(0, Qt::Horizontal).toString(), QString("Objects"));
    }

    void typeNames_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        const std::pair<int, const char*> named[] = {
            {2, "Vortex"},      {5, "Stream line"}, {9, "Streak line"}, {17, "Path line"}, {33, "Time line"},
            {64, "Rectangle"},  {128, "Triangle"},  {256, "Ellipse"},   {512, "Line"},     {1024, "Point"},
            {2048, "B-Spline"}, {4096, "Arrow"},    {8192, "Poly line"}, {16384, "Speed line"},
        };
        for (const auto& [code, name] : named) QTest::addRow("%d", code) << code << QString(name);
        // Names belong to exact codes, not to bits: 3 is 2 + 1 and 65 is 64 + 1, yet neither may
        // borrow "Vortex" or "Rectangle". 32768 is the next power of two after the last named
        // code.
        for (int code : {0, 1, 3, 65, 32768, -1}) QTest::addRow("unnamed %d", code) << code << QString();
    }
    void typeNames() {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(BrowserTypeName(code), name);
    }

    // Two rectangles and a vortex, in list order; moving the vortex to the bottom of the stack
    // moves its row to the top.
    void rowsFollowListOrder() {
        CObjectBrowser browser;
        ObjectList objects{Rect(kRed), Rect(Color4{0.5f, 0.25f, 1.0f, 1.0f}), Vortex(kBlue),
                           std::make_shared<CCodedObject>(7, kGreen)};
        browser.Rebuild(&objects);
        CListCtrlEx* list = browser.List();
        QCOMPARE(list->RowCount(), 4);
        QCOMPARE(list->RowText(0), QString("Rectangle"));
        QCOMPARE(list->RowText(1), QString("Rectangle"));
        QCOMPARE(list->RowText(2), QString("Vortex"));
        // An unnamed type still gets its row, with empty text. Dropping it would shift later rows
        // away from their list indices.
        QCOMPARE(list->RowText(3), QString());
        // Red in the low byte; each channel times 255, truncated (127.5 -> 127, 63.75 -> 63).
        QCOMPARE(list->RowColor(0), 0x0000FFu);
        // From the low byte up: red 127 is 0x7F, green 63 is 0x3F, blue 255 is 0xFF. Rounding
        // instead of truncating would give 0xFF4080.
        QCOMPARE(list->RowColor(1), 0xFF3F7Fu);
        QCOMPARE(list->RowColor(2), 0xFF0000u);
        QCOMPARE(list->RowColor(3), 0x00FF00u);

        // Rotating the first three entries turns red, violet, vortex into vortex, red, violet; the
        // unnamed object stays last. The violet rectangle therefore moves from row 1 to row 2.
        std::rotate(objects.begin(), objects.begin() + 2, objects.begin() + 3);
        browser.Rebuild(&objects);
        QCOMPARE(list->RowText(0), QString("Vortex"));
        QCOMPARE(list->RowColor(0), 0xFF0000u);
        QCOMPARE(list->RowText(1), QString("Rectangle"));
        QCOMPARE(list->RowColor(2), 0xFF3F7Fu);
    }

    void selectionMirrorsFlags() {
        CObjectBrowser browser;
        ObjectList objects;
        for (int i = 0; i < 3000; ++i) {
            objects.push_back(i % 2 == 0 ? Rect(kRed) : Vortex(kBlue));
            // Every third row gives isolated highlights, and 100 to 109 adds a solid run. Together
            // they cover both single rows and adjoining ones, with 99 to 109 selected in one
            // piece.
            objects.back()->SetSelected(i % 3 == 0 || (i >= 100 && i < 110));
        }
        browser.Rebuild(&objects);
        CListCtrlEx* list = browser.List();
        QCOMPARE(list->RowCount(), 3000);
        for (int i = 0; i < 3000; ++i)
            QVERIFY2(list->IsRowSelected(i) == objects[static_cast<std::size_t>(i)]->IsSelected(), qPrintable(QString::number(i)));

        // A rebuild drops highlights whose objects are no longer selected.
        for (const auto& object : objects) object->SetSelected(false);
        objects[2999]->SetSelected(true);
        browser.Rebuild(&objects);
        // Rows 0 and 3 came from the every-third rule, 100 and 109 are the ends of the run, and
        // 2998 was never selected but adjoins the row that now is.
        for (int i : {0, 3, 100, 109, 2998}) QVERIFY(!list->IsRowSelected(i));
        QVERIFY(list->IsRowSelected(2999));
    }

    void rebuildWithNullEmpties() {
        CObjectBrowser browser;
        ObjectList objects{Rect(kRed), Vortex(kBlue)};
        // One row is highlighted before the list is emptied, so the check on the selection model
        // has something to lose.
        objects[1]->SetSelected(true);
        browser.Rebuild(&objects);
        QCOMPARE(browser.List()->RowCount(), 2);
        browser.Rebuild(nullptr);
        QCOMPARE(browser.List()->RowCount(), 0);
        QVERIFY(browser.List()->selectionModel()->selectedIndexes().isEmpty());
        // Filled again so that the empty list, like the null pointer, is tried on a browser that
        // has rows.
        browser.Rebuild(&objects);
        QCOMPARE(browser.List()->RowCount(), 2);
        const ObjectList empty;
        browser.Rebuild(&empty);
        QCOMPARE(browser.List()->RowCount(), 0);
    }

    // What the rows look like: the highlight colour over the selected row only, every swatch in
    // its object's colour, text beside the swatch, none for an unnamed type.
    void rowsPainted() {
        QMainWindow window;
        // The window is the parent and deletes the browser, so it is not freed here.
        auto* browser = new CObjectBrowser(&window);
        window.setCentralWidget(new QWidget(&window));
        window.addDockWidget(Qt::LeftDockWidgetArea, browser);
        window.resizeDocks({browser}, {CObjectBrowser::kInitialWidth}, Qt::Horizontal);
        window.resize(700, 400);
        ObjectList objects{Rect(kRed), Rect(kGreen), Vortex(kBlue), std::make_shared<CStreamLine>(Vec2{1, 1}, 10, 0.5f, Color4{1, 1, 0, 1}, 0.1f),
                           std::make_shared<CCodedObject>(7, Color4{1, 0, 1, 1})};
        objects[1]->SetSelected(true);
        objects[1]->SetColor(kGreen);  // selected objects draw in their selection colour
        browser->Rebuild(&objects);
        window.show();
        // The dock gets its final size only once the window is shown, so the width check and the
        // grab come after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(browser->width(), CObjectBrowser::kInitialWidth);

        CListCtrlEx* list = browser->List();
        // Only the viewport is grabbed, without header or frame, so that row rectangles can be
        // used as image positions.
        const QImage image = list->viewport()->grab().toImage();
        if (const char* keep = std::getenv("KELVANE_TEST_OUTPUT_DIR"))
            browser->grab().save(QString(keep) + "/browser.png");

        // Sampled in the bottom right corner, below the five rows, so the expected background
        // comes from the running style instead of a fixed colour.
        const QRgb background = Pixel(image, QPoint(image.width() - 3, image.height() - 3));
        // Red sits in the low byte, as in RowColor: 0x00FFFF is yellow and 0xFF00FF magenta.
        const std::uint32_t swatches[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
        for (int row = 0; row < 5; ++row) {
            const QRect r = list->RowRect(row);
            QCOMPARE(r.height(), list->RowHeight());
            QVERIFY(r.width() >= list->viewport()->width() - 1);  // rows span the list
            // The swatch is a square one pixel inside the row. For a row 18 pixels high the side
            // is 16, and the sample is taken 9 pixels from the left edge, in its middle.
            const int side = r.height() - 2;
            const QPoint swatch(r.left() + 1 + side / 2, r.center().y());
            const std::uint32_t c = swatches[row];
            QCOMPARE(Pixel(image, swatch), qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)) & 0xFFFFFFu);
            // Near the right end, clear of swatch and text, the pixel shows the bare row:
            // highlight for row 1, list background for the others.
            const QPoint clear(r.right() - 4, r.center().y());
            QCOMPARE(Pixel(image, clear), row == 1 ? kHighlightRgb & 0xFFFFFFu : background);
            // Starts to the right of the swatch, which must stay out of the count: magenta has a
            // grey value of 127, just under the limit of 128, and would pass for text in the
            // unnamed row.
            const QRect text(r.left() + side + 4, r.top() + 2, r.width() - side - 8, r.height() - 4);
            if (row == 4)
                QCOMPARE(DarkPixels(image, text), 0);
            else
                QVERIFY(DarkPixels(image, text) > 10);
        }
    }

    void clicks_data() {
        QTest::addColumn<int>("row");  // -1: below the last row
        QTest::addColumn<bool>("ctrl");
        QTest::addRow("row 0") << 0 << false;
        QTest::addRow("ctrl on row 2") << 2 << true;
        QTest::addRow("row 1") << 1 << false;
        QTest::addRow("below the rows") << -1 << false;
        QTest::addRow("ctrl below the rows") << -1 << true;
    }
    void clicks() {
        QFETCH(int, row);
        QFETCH(bool, ctrl);
        CObjectBrowser browser;
        browser.resize(250, 400);
        ObjectList objects{Rect(kRed), Rect(kGreen), Vortex(kBlue)};
        browser.Rebuild(&objects);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        CListCtrlEx* list = browser.List();
        // With no row to aim at, the point is three row heights below the centre of the last row.
        // The check that follows makes sure it is still inside the viewport, where the click is
        // delivered.
        const QPoint at = row >= 0 ? list->RowRect(row).center() : list->RowRect(2).center() + QPoint(0, 3 * list->RowHeight());
        QVERIFY(list->viewport()->rect().contains(at));

        // Attached before the right click, so that a signal from the wrong button would be
        // counted.
        QSignalSpy spy(&browser, &CObjectBrowser::selectItem);
        QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QCOMPARE(spy.count(), 0);  // only the left button selects
        QTest::mouseClick(list->viewport(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, at);
        QCOMPARE(spy.count(), 1);
        // A click below the rows must still be reported, as -1 and with its Ctrl flag, because the
        // receiver needs it to clear the selection.
        QCOMPARE(spy.at(0).at(0).toInt(), row);
        QCOMPARE(spy.at(0).at(1).toBool(), ctrl);
    }

    // The receiver rebuilds the list from inside the click; the highlight then shows the view's
    // selection, and Ctrl on a selected row takes it out.
    void clickRebuildsThroughView() {
        CObjectBrowser browser;
        browser.resize(250, 400);
        ObjectList objects{Rect(kRed), Rect(kGreen), Vortex(kBlue)};
        browser.Rebuild(&objects);
        // Sender and receiver live in one thread, so the lambda runs inside mouseClick and the
        // highlights can be read as soon as the click returns.
        connect(&browser, &CObjectBrowser::selectItem, &browser,
                [&](int index, bool additive) { ActLikeView(browser, objects, index, additive); });
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        CListCtrlEx* list = browser.List();
        // The row rectangle is looked up on every click, since the previous click rebuilt the
        // list.
        auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->RowRect(row).center());
        };
        // One character per row, top to bottom: "011" means rows 1 and 2 are highlighted.
        auto highlighted = [&] {
            QString rows;
            for (int i = 0; i < list->RowCount(); ++i) rows += list->IsRowSelected(i) ? '1' : '0';
            return rows;
        };

        click(1, Qt::NoModifier);
        QCOMPARE(highlighted(), QString("010"));
        click(2, Qt::ControlModifier);
        QCOMPARE(highlighted(), QString("011"));
        QVERIFY(objects[2]->IsSelected());
        click(1, Qt::ControlModifier);
        QCOMPARE(highlighted(), QString("001"));
        QVERIFY(!objects[1]->IsSelected());
        // A plain click replaces the selection: row 2 is dropped and row 0 alone remains.
        click(0, Qt::NoModifier);
        QCOMPARE(highlighted(), QString("100"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->RowRect(2).center() + QPoint(0, 3 * list->RowHeight()));
        QCOMPARE(highlighted(), QString("000"));
    }

    void elideAtWord() {
        // Widths are measured in the current font, so the limits below hold whatever font the
        // machine supplies.
        const QFontMetrics metrics(QApplication::font());
        const QString ellipsis(QChar(0x2026));
        const QString text("Stream line");
        // A width that fits exactly must not shorten the text.
        QCOMPARE(ElideAtWord(text, metrics, metrics.horizontalAdvance(text)), text);
        const QString firstWord = "Stream" + ellipsis;
        QCOMPARE(ElideAtWord(text, metrics, metrics.horizontalAdvance(firstWord) + 1), firstWord);
        // Too narrow for a whole word: cut inside it, still within the width.
        const int narrow = metrics.horizontalAdvance("Str" + ellipsis);
        const QString cut = ElideAtWord(text, metrics, narrow);
        // The first word with its ellipsis has 7 characters, so a shorter result shows that the
        // word itself was cut.
        QVERIFY2(cut.endsWith(ellipsis) && cut.size() < firstWord.size(), qPrintable(cut));
        QVERIFY(metrics.horizontalAdvance(cut) <= narrow);
    }

    void animationSetting() {
        // The same organisation and application names the browser stores under; initTestCase has
        // redirected the path to the temporary directory.
        QSettings settings("Local AppWizard-Generated Applications", "Kelvane");
        settings.remove("OutlookAnimation");
        // A new browser is made for each stored value, so the answer cannot be left over from an
        // earlier one.
        QVERIFY(CObjectBrowser().IsAnimationEnabled());  // default 1

        settings.setValue("OutlookAnimation", 0);
        QVERIFY(!CObjectBrowser().IsAnimationEnabled());
        settings.setValue("OutlookAnimation", 5);  // any non-zero value animates
        QVERIFY(CObjectBrowser().IsAnimationEnabled());

        CObjectBrowser browser;
        browser.SetAnimationEnabled(false);
        QVERIFY(!browser.IsAnimationEnabled());
        // sync writes pending changes and reloads those made elsewhere, so the value read next is
        // what the browser stored.
        settings.sync();
        QCOMPARE(settings.value("OutlookAnimation").toInt(), 0);
        QVERIFY(!CObjectBrowser().IsAnimationEnabled());
        browser.SetAnimationEnabled(true);
        settings.sync();
        // Enabling stores exactly 1; the 5 set earlier does not come back.
        QCOMPARE(settings.value("OutlookAnimation").toInt(), 1);
    }

private:
    // Removed together with the test object, after the last test has finished with the settings.
    QTemporaryDir settingsDir_;
};

// Creates the QApplication that widgets need, then the test object, and runs it. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(CObjectBrowserTest)
#include "ObjectBrowserTest.moc"
