#pragma once
// The object browser: a docking pane at the left edge of the main frame listing every top-level
// drawing object of the document, one row per object in drawing order (first row drawn first).
// Each row shows a swatch of the object's colour and its type name; rows of selected objects are
// highlighted. The browser keeps no objects: it copies what it shows at every rebuild, which the
// frame triggers on each objects-changed notice. A left click reports the row (-1 below the last
// row) and whether Ctrl was held; the frame passes that on to the view's SelectItem.

#include <QDockWidget>
#include <QListView>
#include <QString>

#include <cstdint>

#include "KelvaneDoc.h"

class QFontMetrics;
class QToolBox;
class CObjectListModel;

// The row text of an object-type code; empty for codes the browser has no name for.
QString BrowserTypeName(int code);

// `text` as it fits into `width` pixels: whole, else the leading words that fit followed by an
// ellipsis; a first word too long by itself is cut within the word.
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width);

// The list of the browser: one column, no header, owner-drawn rows of one fixed height. Its own
// selection is set from the objects' selected flags at each rebuild; the keyboard moves only this
// highlight, never the view's selection.
class CListCtrlEx : public QListView {
    Q_OBJECT
public:
    // The highlight of selected rows.
    static constexpr std::uint32_t kHighlight = 0xFF9400u;  // RGB(0, 148, 255) as 0xBBGGRR

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Drops all rows, then (unless `objects` is null) adds one row per object in list order.
    void Rebuild(const ObjectList* objects);

    int RowCount() const;
    // The type name shown in a row.
    QString RowText(int row) const;
    // A row's colour as 0xBBGGRR (red in the low byte), as the object packs it.
    std::uint32_t RowColor(int row) const;
    // Whether the row is highlighted now.
    bool IsRowSelected(int row) const;
    // A row's rectangle in viewport coordinates (empty for a row that does not exist).
    QRect RowRect(int row) const;
    int RowHeight() const { return rowHeight_; }

signals:
    // A left click: the row under the pointer (-1 when none) and whether Ctrl was held.
    void rowClicked(int row, bool ctrl);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CObjectListModel* model_ = nullptr;
    int rowHeight_;
    // Set by a left press here, so that only a whole click counts (not the second half of a
    // double click, nor a release after a press elsewhere).
    bool leftPressed_ = false;
};

// The pane: caption "Shortcuts", one outlook-style page "Object browser" holding the list.
class CObjectBrowser : public QDockWidget {
    Q_OBJECT
public:
    // Width the frame gives the pane when it first docks it (QMainWindow::resizeDocks).
    static constexpr int kInitialWidth = 250;

    explicit CObjectBrowser(QWidget* parent = nullptr);

    // Receiver of the objects-changed notice; null empties the browser.
    void Rebuild(const ObjectList* objects);

    CListCtrlEx* List() const { return list_; }
    QString PageCaption() const;

    // The page-switch animation, from the per-user setting "OutlookAnimation" (default on).
    bool IsAnimationEnabled() const { return animation_; }
    // Stores the choice in the per-user setting as well.
    void SetAnimationEnabled(bool enabled);

signals:
    // A click in the list: row index (-1 when no row was hit) and whether Ctrl was held.
    void selectItem(int index, bool additive);

private:
    QToolBox* pages_ = nullptr;
    CListCtrlEx* list_ = nullptr;
    bool animation_ = true;
};
