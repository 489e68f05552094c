/*
 * Builds a ribbon widget out of a tool bar, a tab row and a scrolled stack of pages, and paints
 * the icons for its buttons. AddTab creates a tab and its page at the same index, and AddPanel
 * then fills the page's row, so one index addresses the tab, its page and its contextual flag. A
 * change of the current tab, from a click or from code, arrives through currentChanged, which
 * switches the page and measures again. FitPages stores the tallest page's height, from which
 * FitHeight sets the height of the scroll area. The icon half is independent of the widgets:
 * RibbonIcon picks a drawing function by the glyph's place in the enum.
 */
#include "Ribbon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStackedWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QStyleOptionTab>
#include <QToolBar>
#include <QToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

// --- panel ---

CRibbonPanel::CRibbonPanel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 1);
    column->setSpacing(1);
    body_ = new QWidget(this);
    // The body takes all the spare height and the caption none, so captions line up at the bottom
    // of panels of equal height.
    column->addWidget(body_, 1);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette palette = label->palette();
    // Without a colour group, setColor changes every group, so the caption looks greyed although
    // the label stays enabled.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
    column->addWidget(label, 0);
}

// --- tab row ---

void CRibbonTabBar::SetContextual(int index, bool contextual) {
    if (index < 0) return;
    // The flags are kept by tab index and grow on demand; skipped indices count as permanent. They
    // match the tabs only while tabs are appended, not moved or removed.
    if (static_cast<std::size_t>(index) >= contextual_.size()) contextual_.resize(static_cast<std::size_t>(index) + 1, false);
    contextual_[static_cast<std::size_t>(index)] = contextual;
    // An invalid colour gives the tab its default text colour back.
    setTabTextColor(index, contextual ? CRibbon::ContextualColor() : QColor());
    update();
}

// Indices without a stored flag, including the -1 of a bar with no current tab, count as not
// contextual.
bool CRibbonTabBar::IsContextual(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < contextual_.size() && contextual_[static_cast<std::size_t>(index)];
}

// The inner block ends its painter before the base class opens its own, as a widget can have only
// one active painter at a time.
void CRibbonTabBar::paintEvent(QPaintEvent* event) {
    {
        // The tint goes under the style's own drawing of the tabs.
        QPainter painter(this);
        QColor tint = CRibbon::ContextualColor();
        tint.setAlpha(48);
        for (int i = 0; i < count(); ++i)
            if (IsContextual(i) && isTabVisible(i)) painter.fillRect(tabRect(i).adjusted(1, 1, -1, 0), tint);
    }
    QTabBar::paintEvent(event);
}

// --- ribbon ---

CRibbon::CRibbon(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    quickAccess_ = new QToolBar(this);
    quickAccess_->setObjectName("quickAccessBar");
    quickAccess_->setIconSize(QSize(16, 16));
    quickAccess_->setMovable(false);
    quickAccess_->setFloatable(false);
    quickAccess_->setContentsMargins(0, 0, 0, 0);
    quickAccess_->setStyleSheet("QToolBar { border: none; spacing: 1px; padding: 0px 2px; }");
    column->addWidget(quickAccess_);

    auto* tabRowWidget = new QWidget(this);
    // AddCornerAction later finds the row's widget through this layout, so the layout has to stay
    // directly on that widget.
    tabRow_ = new QHBoxLayout(tabRowWidget);
    tabRow_->setContentsMargins(0, 0, 2, 0);
    tabRow_->setSpacing(2);
    appButton_ = new QToolButton(tabRowWidget);
    appButton_->setObjectName("applicationButton");
    appButton_->setText(tr("File"));
    appButton_->setPopupMode(QToolButton::InstantPopup);
    appButton_->setStyleSheet(
        "QToolButton { background: #2b5797; color: white; border: none; padding: 3px 16px; font-weight: bold; }"
        "QToolButton:hover { background: #3a6bb5; } QToolButton::menu-indicator { image: none; width: 0px; }");
    tabRow_->addWidget(appButton_, 0, Qt::AlignBottom);
    tabs_ = new CRibbonTabBar(tabRowWidget);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabRow_->addWidget(tabs_, 0, Qt::AlignBottom);
    // Corner buttons are added after this stretch, which pushes them to the right end.
    tabRow_->addStretch(1);
    // The pages scroll sideways in a window too narrow for them, rather than squeezing their
    // labels; only the current page counts for the width.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::StyledPanel);
    // The pages grow with the viewport but are not squeezed below their minimum size; from there
    // on the sideways bar takes over.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_ = new QStackedWidget(scroll_);
    scroll_->setWidget(pages_);
    column->addWidget(tabRowWidget);
    column->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Every tab switch ends here, so the methods below only set the tab bar's index and never
    // touch the page stack themselves.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        FitPages();
    });
}

int CRibbon::AddTab(const QString& title, bool contextual) {
    auto* page = new QWidget(pages_);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // This stretch must stay the last item of the row: it keeps the panels to the left, and
    // AddPanel counts back from it.
    row->addStretch(1);
    // The first addTab emits currentChanged before its page exists. The stack ignores that index
    // and makes the first page inserted current by itself, so the two still agree.
    const int index = tabs_->addTab(title);
    pages_->insertWidget(index, page);
    tabs_->SetContextual(index, contextual);
    if (contextual) tabs_->setTabVisible(index, false);
    return index;
}

// Returns null for an index without a page. The cast below relies on AddTab giving each page a
// QHBoxLayout.
CRibbonPanel* CRibbon::AddPanel(int tab, const QString& caption) {
    QWidget* page = pages_->widget(tab);
    if (page == nullptr) return nullptr;
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    // Before the closing stretch; a thin line before every panel but the first.
    int at = row->count() - 1;
    // Here `at` is the stretch's index. With one panel the row holds two items, so `at` is 1: the
    // line goes in at 1, the new panel at 2, and the stretch moves to 3.
    if (at > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(at++, line);
    }
    auto* panel = new CRibbonPanel(caption, page);
    row->insertWidget(at, panel);
    return panel;
}

void CRibbon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panels are filled after they are added: measure once everything is in.
    FitPages();
}

void CRibbon::FitPages() {
    pageHeight_ = 0;
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* page = pages_->widget(i);
        const bool current = i == pages_->currentIndex();
        // A page with the Ignored policy adds nothing to the stack's size, so a wide page in the
        // background cannot cause scrolling on a narrow one.
        page->setSizePolicy(current ? QSizePolicy::Minimum : QSizePolicy::Ignored,
                            current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        // All pages are measured, hidden ones too, so the ribbon keeps its height when the tab
        // changes.
        pageHeight_ = std::max(pageHeight_, page->sizeHint().height());
    }
    pages_->updateGeometry();
    FitHeight();
}

void CRibbon::FitHeight() {
    // Room for the tallest page, and for the sideways bar only while the current page needs it.
    QWidget* current = pages_->currentWidget();
    const int frames = 2 * scroll_->frameWidth();
    // The scroll area spans the whole ribbon, less its frame on both sides. With a 1-pixel frame
    // and a ribbon 800 wide, a page needing more than 798 gets the bar.
    const bool narrow = current != nullptr && current->minimumSizeHint().width() > width() - frames;
    scroll_->setFixedHeight(pageHeight_ + frames +
                            (narrow ? scroll_->horizontalScrollBar()->sizeHint().height() : 0));
}

// Setting the height may bring another resize, but the choice made in FitHeight depends on the
// width alone, so it settles. Page heights are not measured again here.
void CRibbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitHeight();
}

int CRibbon::TabCount() const { return tabs_->count(); }
QString CRibbon::TabTitle(int tab) const { return tabs_->tabText(tab); }

// The match is exact and case-sensitive, hidden tabs are found too, and of equal titles the first
// wins; -1 means none.
int CRibbon::FindTab(const QString& title) const {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i) == title) return i;
    return -1;
}

bool CRibbon::IsContextual(int tab) const { return tabs_->IsContextual(tab); }
bool CRibbon::IsTabVisible(int tab) const { return tab >= 0 && tab < tabs_->count() && tabs_->isTabVisible(tab); }
int CRibbon::CurrentTab() const { return tabs_->currentIndex(); }

// Hidden tabs and bad indices are ignored, so a hidden contextual tab has to be opened through
// ShowContextTab.
void CRibbon::SetCurrentTab(int tab) {
    if (IsTabVisible(tab)) tabs_->setCurrentIndex(tab);
}

void CRibbon::ShowContextTab(int tab, bool activate) {
    if (!IsContextual(tab)) return;
    tabs_->setTabVisible(tab, true);
    if (activate) tabs_->setCurrentIndex(tab);
    // The bar does not re-measure itself for tabs shown or hidden; it would scroll instead.
    tabs_->updateGeometry();
}

void CRibbon::HideContextTab(int tab) {
    if (!IsContextual(tab) || !tabs_->isTabVisible(tab)) return;
    // Read before hiding, because QTabBar moves the selection itself when its current tab is
    // hidden.
    const bool wasCurrent = tabs_->currentIndex() == tab;
    tabs_->setTabVisible(tab, false);
    tabs_->updateGeometry();
    if (!wasCurrent) return;
    ActivateFirstPermanentTab();
}

// Does nothing when every tab is contextual.
void CRibbon::ActivateFirstPermanentTab() {
    for (int i = 0; i < tabs_->count(); ++i)
        if (!IsContextual(i)) {
            tabs_->setCurrentIndex(i);
            return;
        }
}

// The button does not take ownership of the menu; the caller keeps it alive.
void CRibbon::SetApplicationMenu(QMenu* menu) { appButton_->setMenu(menu); }

QToolButton* CRibbon::AddCornerAction(QAction* action) {
    auto* button = new QToolButton(tabRow_->parentWidget());
    // The button takes its icon, text and enabled state from the action and follows later changes.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    tabRow_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void CRibbon::HideContextTabs() {
    // Taken before the loop, during which the bar may move the selection onto another contextual
    // tab that is hidden next.
    const bool wasContextual = IsContextual(tabs_->currentIndex());
    for (int i = 0; i < tabs_->count(); ++i)
        if (IsContextual(i)) tabs_->setTabVisible(i, false);
    tabs_->updateGeometry();
    if (!wasContextual) return;
    ActivateFirstPermanentTab();
}

std::vector<CRibbonPanel*> CRibbon::Panels(int tab) const {
    std::vector<CRibbonPanel*> panels;
    QWidget* page = pages_->widget(tab);
    if (page == nullptr) return panels;
    auto* row = page->layout();
    // The cast drops the separator lines and the stretch, whose item has no widget, leaving the
    // panels from left to right.
    for (int i = 0; i < row->count(); ++i)
        if (auto* panel = qobject_cast<CRibbonPanel*>(row->itemAt(i)->widget())) panels.push_back(panel);
    return panels;
}

// --- pictures ---

namespace {

// An arrow head at `tip`, pointing along `direction` (degrees, y down).
void ArrowHead(QPainter& p, QPointF tip, double degrees, double length) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double spread = 0.45;
    QPainterPath head;
    head.moveTo(tip);
    // The two back corners lie `length` from the tip, 0.45 radians (about 26 degrees) to either
    // side of the axis. At 0 degrees they sit 0.90 lengths behind the tip and 0.43 below and above
    // it.
    head.lineTo(tip - length * QPointF(std::cos(a - spread), std::sin(a - spread)));
    head.lineTo(tip - length * QPointF(std::cos(a + spread), std::sin(a + spread)));
    head.closeSubpath();
    // The head takes the pen's colour, so the caller must set the pen first.
    p.fillPath(head, p.pen().color());
}

// Coordinates are fractions of the icon's side `s`, so a glyph scales with it. The pen is s/14
// wide but at least 1: about 1.7 at size 24.
void DrawTool(QPainter& p, ERibbonGlyph glyph, double s) {
    const QColor ink(0x20, 0x40, 0x80);
    const QColor fill(0x9f, 0xc4, 0xea);
    p.setPen(QPen(ink, std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
        case ERibbonGlyph::Select: {
            // A mouse pointer.
            QPainterPath arrow;
            arrow.moveTo(0.30 * s, 0.12 * s);
            arrow.lineTo(0.30 * s, 0.80 * s);
            arrow.lineTo(0.46 * s, 0.64 * s);
            arrow.lineTo(0.58 * s, 0.90 * s);
            arrow.lineTo(0.68 * s, 0.85 * s);
            arrow.lineTo(0.56 * s, 0.60 * s);
            arrow.lineTo(0.78 * s, 0.60 * s);
            arrow.closeSubpath();
            p.fillPath(arrow, Qt::white);
            p.drawPath(arrow);
            break;
        }
        case ERibbonGlyph::Vortex: {
            // A spiral winding out from the centre, with the sense of rotation at its end.
            QPainterPath spiral;
            const QPointF c(0.5 * s, 0.5 * s);
            const int steps = 60;
            double angle = 0.0, radius = 0.0;
            for (int i = 0; i <= steps; ++i) {
                // The angle runs to 3 pi, one and a half turns, while the radius grows evenly to
                // 0.40 s. Both outlive the loop because the arrow head needs the last point, at
                // (0.10 s, 0.50 s).
                angle = 3.0 * std::numbers::pi * i / steps;
                radius = 0.40 * s * i / steps;
                const QPointF at = c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
                if (i == 0) spiral.moveTo(at); else spiral.lineTo(at);
            }
            p.drawPath(spiral);
            ArrowHead(p, c + QPointF(radius * std::cos(angle), radius * std::sin(angle)),
                      angle * 180.0 / std::numbers::pi + 90.0, 0.22 * s);
            break;
        }
        case ERibbonGlyph::StreamLine:
        case ERibbonGlyph::StreakLine:
        case ERibbonGlyph::PathLine: {
            QPainterPath line;
            line.moveTo(0.08 * s, 0.72 * s);
            line.cubicTo(0.35 * s, 0.10 * s, 0.60 * s, 0.95 * s, 0.86 * s, 0.30 * s);
            if (glyph == ERibbonGlyph::StreakLine) {
                // Particles along the line.
                p.setBrush(ink);
                // Seven dots from one end to the other. On a curve, equal percentages are not
                // equal distances, so the gaps vary.
                for (int i = 0; i <= 6; ++i) p.drawEllipse(line.pointAtPercent(i / 6.0), 0.05 * s, 0.05 * s);
                p.setBrush(Qt::NoBrush);
            } else {
                // The width is read back from the current pen, so the dashed line is as thick as
                // the solid one.
                if (glyph == ERibbonGlyph::PathLine) p.setPen(QPen(ink, p.pen().widthF(), Qt::DashLine, Qt::RoundCap));
                p.drawPath(line);
                p.setPen(QPen(ink, p.pen().widthF(), Qt::SolidLine, Qt::RoundCap));
                ArrowHead(p, QPointF(0.90 * s, 0.22 * s), -65.0, 0.25 * s);
            }
            break;
        }
        case ERibbonGlyph::TimeLine: {
            // A seeding line bent by the flow, with its ends marked.
            QPainterPath line;
            line.moveTo(0.15 * s, 0.15 * s);
            line.cubicTo(0.70 * s, 0.35 * s, 0.25 * s, 0.65 * s, 0.85 * s, 0.85 * s);
            p.drawPath(line);
            // The brush is set only after the curve is drawn, since drawPath would otherwise fill
            // the area the curve encloses.
            p.setBrush(fill);
            p.drawRect(QRectF(0.07 * s, 0.07 * s, 0.16 * s, 0.16 * s));
            p.drawRect(QRectF(0.77 * s, 0.77 * s, 0.16 * s, 0.16 * s));
            p.setBrush(Qt::NoBrush);
            break;
        }
        case ERibbonGlyph::Rectangle:
            p.setBrush(fill);
            p.drawRect(QRectF(0.12 * s, 0.25 * s, 0.76 * s, 0.50 * s));
            break;
        case ERibbonGlyph::Triangle: {
            const QPointF corners[] = {{0.50 * s, 0.14 * s}, {0.88 * s, 0.84 * s}, {0.12 * s, 0.84 * s}};
            p.setBrush(fill);
            p.drawPolygon(corners, 3);
            break;
        }
        case ERibbonGlyph::Ellipse:
            p.setBrush(fill);
            p.drawEllipse(QRectF(0.10 * s, 0.24 * s, 0.80 * s, 0.52 * s));
            break;
        case ERibbonGlyph::Rake: {
            // A seed segment on the left; from each of its seeds a line bends away downstream.
            const double top = 0.14 * s, bottom = 0.86 * s, x = 0.16 * s;
            for (int i = 0; i < 4; ++i) {
                // The four seeds sit at 0.14, 0.38, 0.62 and 0.86 of the side; the dots below
                // repeat this formula and are drawn last to cover the line starts.
                const double y = top + (bottom - top) * i / 3.0;
                QPainterPath line;
                line.moveTo(x, y);
                line.cubicTo(0.45 * s, y - 0.12 * s, 0.62 * s, y + 0.10 * s, 0.90 * s, y - 0.04 * s);
                p.drawPath(line);
            }
            p.drawLine(QPointF(x, top), QPointF(x, bottom));
            p.setBrush(fill);
            for (int i = 0; i < 4; ++i)
                p.drawEllipse(QPointF(x, top + (bottom - top) * i / 3.0), 0.07 * s, 0.07 * s);
            p.setBrush(Qt::NoBrush);
            break;
        }
        default: break;
    }
}

void DrawFrameGlyph(QPainter& p, ERibbonGlyph glyph, double s) {
    const QColor ink(0x1d, 0x6b, 0x2f);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    auto triangle = [&](double left, double right) {
        // Pointing right when left < right, left otherwise.
        const QPointF corners[] = {{left, 0.22 * s}, {right, 0.50 * s}, {left, 0.78 * s}};
        p.drawPolygon(corners, 3);
    };
    auto bar = [&](double x) { p.drawRect(QRectF(x, 0.22 * s, 0.10 * s, 0.56 * s)); };
    switch (glyph) {
        // The bar spans 0.18 to 0.28 and the triangle's tip stops at 0.30, leaving a narrow gap;
        // LastFrame mirrors this.
        case ERibbonGlyph::FirstFrame: bar(0.18 * s); triangle(0.78 * s, 0.30 * s); break;
        case ERibbonGlyph::PreviousFrame: triangle(0.55 * s, 0.15 * s); triangle(0.90 * s, 0.50 * s); break;
        case ERibbonGlyph::ReversePlay: triangle(0.78 * s, 0.22 * s); break;
        case ERibbonGlyph::Play: triangle(0.22 * s, 0.78 * s); break;
        case ERibbonGlyph::NextFrame: triangle(0.10 * s, 0.50 * s); triangle(0.45 * s, 0.85 * s); break;
        case ERibbonGlyph::LastFrame: triangle(0.22 * s, 0.70 * s); bar(0.72 * s); break;
        default: break;
    }
}

// A hooked arrow bending back to the left for undo; redo is its mirror image.
void DrawHistoryGlyph(QPainter& p, ERibbonGlyph glyph, double s) {
    const QColor ink(0x20, 0x40, 0x80);
    if (glyph == ERibbonGlyph::Redo) {
        // Together these map x to s - x, so the tip at 0.10 s lands at 0.90 s. The transform stays
        // on the painter, which is harmless only while each icon has its own.
        p.translate(s, 0.0);
        p.scale(-1.0, 1.0);
    }
    p.setPen(QPen(ink, std::max(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath hook;
    hook.moveTo(0.78 * s, 0.84 * s);
    hook.cubicTo(0.98 * s, 0.46 * s, 0.70 * s, 0.22 * s, 0.36 * s, 0.36 * s);
    p.drawPath(hook);
    // 157 degrees is the direction from the hook's end at (0.36, 0.36) to this tip, a step of
    // (-0.26, 0.11): left and slightly down.
    ArrowHead(p, QPointF(0.10 * s, 0.47 * s), 157.0, 0.36 * s);
}

}  // namespace

// A round badge with one letter: "?" for the manual, "i" for About.
void DrawBadge(QPainter& p, ERibbonGlyph glyph, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(glyph == ERibbonGlyph::Manual ? QColor(0x2b, 0x57, 0x97) : QColor(0x3a, 0x8f, 0xc8));
    p.drawEllipse(QRectF(0.06 * s, 0.06 * s, 0.88 * s, 0.88 * s));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(std::lround(0.68 * s)));
    p.setFont(font);
    // Text is drawn with the pen, which was switched off for the disc.
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, glyph == ERibbonGlyph::Manual ? "?" : "i");
}

QIcon RibbonIcon(ERibbonGlyph glyph, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ranges rely on the enum's order and are tested from its end. Undo and Redo also lie
    // above FirstFrame, so they must be caught before that test. A glyph added after About would
    // be drawn as a badge.
    if (glyph >= ERibbonGlyph::Manual) {
        DrawBadge(painter, glyph, size);
    } else if (glyph == ERibbonGlyph::Undo || glyph == ERibbonGlyph::Redo) {
        DrawHistoryGlyph(painter, glyph, size);
    } else if (glyph >= ERibbonGlyph::FirstFrame) {
        DrawFrameGlyph(painter, glyph, size);
    } else {
        DrawTool(painter, glyph, size);
    }
    painter.end();
    return QIcon(pixmap);
}

QIcon ColorSwatchIcon(const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // A one-pixel outline covers one pixel more than the given width and height, so 15 reaches the
    // last pixel of a 16-pixel icon.
    painter.drawRect(0, 0, size - 1, size - 1);
    painter.end();
    return QIcon(pixmap);
}
