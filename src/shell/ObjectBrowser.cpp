#include "ObjectBrowser.h"

#include <QAbstractListModel>
#include <QAction>
#include <QFontMetrics>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QToolBox>

#include <utility>
#include <vector>

#include "ParamIds.h"
#include "ShellSettings.h"

namespace {

const char* const kAnimationKey = "OutlookAnimation";

// Where a row keeps its packed colour.
constexpr int kColorRole = Qt::UserRole;

QColor FromPacked(std::uint32_t packed) {
    return QColor(static_cast<int>(packed & 0xFFu), static_cast<int>((packed >> 8) & 0xFFu),
                  static_cast<int>((packed >> 16) & 0xFFu));
}

// A rectangle as the system draws one: filled with the brush and outlined with the pen over the
// pixels from (left, top) up to, not including, (right, bottom).
void DrawBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& fill) {
    if (right - left < 1 || bottom - top < 1) return;
    painter.setBrush(fill);
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

// Paints a row: highlight when selected, the colour swatch as high as the row, then the type name.
class CObjectRowDelegate : public QStyledItemDelegate {
public:
    CObjectRowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect& r = option.rect;
        const int left = r.left() + 1;
        const int top = r.top() + 1;
        const int right = r.left() + r.width();
        const int bottom = r.top() + r.height() - 1;
        const int side = bottom - top;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(Qt::black, 0));
        if (option.state & QStyle::State_Selected)
            DrawBox(*painter, left, top, right, bottom, FromPacked(CListCtrlEx::kHighlight));
        DrawBox(*painter, left, top, left + side - 1, bottom,
                FromPacked(index.data(kColorRole).value<std::uint32_t>()));

        const QRect textRect(left + side + 3, top, right - (left + side + 3), side);
        if (textRect.width() > 0) {
            painter->setPen(option.palette.color(QPalette::Text));
            painter->setFont(option.font);
            const QString text = ElideAtWord(index.data(Qt::DisplayRole).toString(), option.fontMetrics,
                                             textRect.width());
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        painter->restore();
    }

    // Narrow on purpose: the list stretches rows over its width and never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, rowHeight_}; }

private:
    int rowHeight_;
};

}  // namespace

// The rows of the list: type name and packed colour per object, copied so that no row points
// into the document.
class CObjectListModel : public QAbstractListModel {
public:
    struct Row {
        QString text;
        std::uint32_t color = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    void SetRows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<Row>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
        const Row& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return row.text;
        if (role == kColorRole) return QVariant::fromValue(row.color);
        return {};
    }

    // The single column's caption; the list shows no header.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Objects");
        return {};
    }

private:
    std::vector<Row> rows_;
};

QString BrowserTypeName(int code) {
    switch (code) {
    case OT_VORTEX:
    case OT_STREAM_LINE:
    case OT_STREAK_LINE:
    case OT_PATH_LINE:
    case OT_TIME_LINE:
    case OT_RECTANGLE:
    case OT_TRIANGLE:
    case OT_ELLIPSE:
    case OT_LINE:
    case OT_POINT:
    case OT_BSPLINE:
    case OT_ARROW:
    case OT_POLY_LINE:
    case OT_SPEED_LINE:
        return QString::fromStdString(ObjectTypeName(code));
    default:
        // The shared table names the abstract codes too ("Unknown", ...); a row shows none of them.
        return {};
    }
}

QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    for (qsizetype space = text.lastIndexOf(QLatin1Char(' ')); space > 0;
         space = text.lastIndexOf(QLatin1Char(' '), space - 1)) {
        const QString candidate = text.left(space).trimmed() + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QListView(parent), model_(new CObjectListModel(this)), rowHeight_(fontMetrics().height() + 6) {
    setModel(model_);
    setItemDelegate(new CObjectRowDelegate(rowHeight_, this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);  // one fixed row height keeps thousands of rows cheap to lay out
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setDragEnabled(false);
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::Rebuild(const ObjectList* objects) {
    std::vector<CObjectListModel::Row> rows;
    std::vector<std::pair<int, int>> selectedRuns;  // first and last row of each run of selected rows
    if (objects != nullptr) {
        rows.reserve(objects->size());
        for (const DrawingObjectPtr& object : *objects) {
            const int row = static_cast<int>(rows.size());
            rows.push_back({BrowserTypeName(object->GetType()), object->GetPackedColor()});
            if (!object->IsSelected()) continue;
            if (!selectedRuns.empty() && selectedRuns.back().second == row - 1)
                selectedRuns.back().second = row;
            else
                selectedRuns.emplace_back(row, row);
        }
    }
    model_->SetRows(std::move(rows));
    // Handed over as ranges in one call: a select per row would cost a signal each.
    QItemSelection selection;
    for (const auto& [first, last] : selectedRuns) selection.select(model_->index(first), model_->index(last));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int CListCtrlEx::RowCount() const { return model_->rowCount(); }

QString CListCtrlEx::RowText(int row) const { return model_->index(row).data(Qt::DisplayRole).toString(); }

std::uint32_t CListCtrlEx::RowColor(int row) const {
    return model_->index(row).data(kColorRole).value<std::uint32_t>();
}

bool CListCtrlEx::IsRowSelected(int row) const {
    const QModelIndex index = model_->index(row);
    return index.isValid() && selectionModel()->isSelected(index);
}

QRect CListCtrlEx::RowRect(int row) const { return visualRect(model_->index(row)); }

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !leftPressed_) return;
    leftPressed_ = false;
    // Raised last: the receiver selects in the view, which rebuilds this list on the spot.
    const QModelIndex index = indexAt(event->position().toPoint());
    emit rowClicked(index.isValid() ? index.row() : -1, (event->modifiers() & Qt::ControlModifier) != 0);
}

CObjectBrowser::CObjectBrowser(QWidget* parent) : QDockWidget(parent) {
    setWindowTitle(tr("Shortcuts"));
    setObjectName(QStringLiteral("objectBrowser"));
    // How the frame's list of panes names it (the dock would otherwise use its caption).
    toggleViewAction()->setText(tr("Outlook Bar"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    pages_ = new QToolBox(this);
    list_ = new CListCtrlEx(pages_);
    list_->setObjectName(QStringLiteral("objectList"));
    pages_->addItem(list_, tr("Object browser"));
    setWidget(pages_);

    const QSettings settings = ShellSettings();
    animation_ = settings.value(kAnimationKey, 1).toInt() != 0;

    connect(list_, &CListCtrlEx::rowClicked, this, &CObjectBrowser::selectItem);
}

void CObjectBrowser::Rebuild(const ObjectList* objects) { list_->Rebuild(objects); }

QString CObjectBrowser::PageCaption() const { return pages_->itemText(0); }

void CObjectBrowser::SetAnimationEnabled(bool enabled) {
    animation_ = enabled;
    QSettings settings = ShellSettings();
    settings.setValue(kAnimationKey, enabled ? 1 : 0);
}
