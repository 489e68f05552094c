/*
 * A tool button that shows its current colour as its icon and opens a menu page of swatches for
 * picking another. The swatches, the Automatic entry and the colour dialog all end in Choose,
 * which stores the colour and emits colorChosen, while SetColor changes the button without a
 * signal. The palette is built once from constant tables and shared by the buttons. Two free
 * functions convert between QColor and the float colour type.
 */
#include "ColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>
#include <cstdint>

#include "Ribbon.h"

namespace {

constexpr int kBox = 24;
// Both the width of the grids and the length of the theme and standard tables, so a change here
// has to be matched by entries in the tables.
constexpr int kColumns = 10;

// Takes 0xRRGGBB: 0x1f497d becomes red 31, green 73, blue 125.
QColor Hex(unsigned rgb) { return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

// Yields 10 main colours, 50 tints (5 rows of 10) and 10 standard ones. A theme's rows and the
// suffix lists below are matched by index, so reordering one without the other would give the
// boxes wrong names.
CColorPalette BuildPalette() {
    struct Theme {
        const char* name;
        unsigned rgb;
        unsigned rows[5];
    };
    static const Theme themes[kColumns] = {
        {"White, Background 1", 0xffffff, {0xf2f2f2, 0xd7d7d7, 0xbebebe, 0xa3a3a3, 0x7e7e7e}},
        {"Black, Text 1", 0x000000, {0x7f7f7f, 0x595959, 0x414141, 0x2a2a2a, 0x141414}},
        {"Tan, Background 2", 0xeeece1, {0xd6d4ca, 0xb1b0a7, 0x767570, 0x3d3d3b, 0x1d1d1c}},
        {"Dark Blue, Text 2", 0x1f497d, {0xd2dae5, 0xa1b4c9, 0x738faf, 0x14395c, 0x112840}},
        {"Blue, Accent 1", 0x4f81bd, {0xd9e4f0, 0xb3cae2, 0x8fb1d5, 0x36608b, 0x26425e}},
        {"Red, Accent 2", 0xc0504d, {0xf4dbda, 0xe9b8b6, 0xde9593, 0x953f3c, 0x642c2b}},
        {"Olive Green, Accent 3", 0x9bbb59, {0xeaf1dd, 0xd5e2bc, 0xc0d59b, 0x728b47, 0x4d5d31}},
        {"Purple, Accent 4", 0x8064a2, {0xe5dfeb, 0xcbbfd7, 0xb1a0c5, 0x614c77, 0x433551}},
        {"Aqua, Accent 5", 0x4bacc6, {0xd8edf2, 0xb0dce7, 0x89cbda, 0x298092, 0x1f5663}},
        {"Orange, Accent 6", 0xf59646, {0xffeada, 0xffd4b5, 0xffbf91, 0xbe703b, 0x7e4d2a}},
    };
    static const char* const suffixWhite[5] = {"Darker 5%", "Darker 15%", "Darker 25%", "Darker 35%", "Darker 50%"};
    static const char* const suffixBlack[5] = {"Lighter 50%", "Lighter 35%", "Lighter 25%", "Lighter 15%",
                                               "Lighter 5%"};
    static const char* const suffixTan[5] = {"Darker 10%", "Darker 25%", "Darker 35%", "Darker 50%", "Darker 90%"};
    static const char* const suffixAccent[5] = {"Lighter 80%", "Lighter 60%", "Lighter 40%", "Darker 25%",
                                                "Darker 50%"};
    static const struct {
        const char* name;
        unsigned rgb;
    } standard[kColumns] = {
        {"Dark Red", 0xc80f12}, {"Red", 0xff1418},        {"Orange", 0xffbf28}, {"Yellow", 0xffff31},
        {"Light Green", 0x8acf57}, {"Green", 0x00af54},   {"Light Blue", 0x00aeee}, {"Blue", 0x006fbd},
        {"Black", 0x00245f},    {"Purple", 0x72329d},
    };

    CColorPalette palette;
    for (const Theme& theme : themes) palette.main.push_back({Hex(theme.rgb), QString::fromLatin1(theme.name)});
    // Row by row, so that the grid fills left to right as it is shown.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // The first three columns have suffix lists of their own and the rest share the accent
            // list. Column 4, row 0 is named "Blue, Accent 1, Lighter 80%".
            const char* const* suffixes = column == 0 ? suffixWhite
                                          : column == 1 ? suffixBlack
                                          : column == 2 ? suffixTan
                                                        : suffixAccent;
            palette.tints.push_back({Hex(themes[column].rows[row]),
                                     QString::fromLatin1(themes[column].name) + ", " + suffixes[row]});
        }
    for (const auto& colour : standard) palette.standard.push_back({Hex(colour.rgb), QString::fromLatin1(colour.name)});
    return palette;
}

// One box of the palette: a 24 x 24 square of its colour, framed, with its name as the tooltip.
class CSwatch : public QPushButton {
public:
    CSwatch(const CNamedColor& colour, QWidget* parent) : QPushButton(parent), colour_(colour.color) {
        setFixedSize(kBox, kBox);
        setToolTip(colour.name);
        setAccessibleName(colour.name);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }
    QColor Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In a 24 x 24 button the fill covers pixels 2 to 20. The one-pixel frame from drawRect
        // reaches one further right and down, to 21, which leaves two free pixels on every side.
        const QRect box = rect().adjusted(2, 2, -3, -3);
        painter.fillRect(box, colour_);
        // Keyboard focus gets the same orange frame as the mouse, so the box that a key press
        // would choose can be seen.
        painter.setPen(underMouse() || hasFocus() ? QColor(0xe0, 0x80, 0x20) : QColor(0xa0, 0xa0, 0xa0));
        painter.drawRect(box);
    }
    // The frame's colour depends on underMouse, so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent* event) override {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QPushButton::leaveEvent(event);
        update();
    }

private:
    QColor colour_;
};

QLabel* GroupCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("QLabel { background: #e8ecf2; color: #303846; font-weight: bold; padding: 2px 4px; }");
    return label;
}

}  // namespace

// The palette is built at the first call and lives until the program ends, so the reference may be
// kept.
const CColorPalette& CColorPalette::Get() {
    static const CColorPalette palette = BuildPalette();
    return palette;
}

// The factor is about 1/255, so a channel of 51 becomes about 0.2 and 255 becomes 1. The opacity
// of the QColor is dropped: the result is always opaque.
Color4 ColorToRgba(const QColor& color) {
    constexpr float kByte = 0.003921569f;
    return Color4{static_cast<float>(color.red()) * kByte, static_cast<float>(color.green()) * kByte,
                  static_cast<float>(color.blue()) * kByte, 1.0f};
}

QColor RgbaToColor(const Color4& rgba) {
    // Truncation to an integer, then its low byte: 1.0 gives 255, values past 1 wrap as they did.
    auto channel = [](float value) {
        // NaN and infinity have no integer value and converting them is undefined, so they count
        // as 0. The range test below does the same for finite values too large for 32 bits.
        if (!std::isfinite(value)) return 0;
        const double scaled = static_cast<double>(value) * 255.0;
        if (scaled >= 2147483647.0 || scaled <= -2147483648.0) return 0;
        // Going through unsigned gives negative values a defined low byte too: 0.5 gives 127, 2.0
        // gives 510 and so 254, and -0.5 gives -127 and so 129.
        return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xffu);
    };
    return QColor(channel(rgba.r), channel(rgba.g), channel(rgba.b));
}

CColorButton::CColorButton(const QString& label, QWidget* parent) : QToolButton(parent) {
    setText(label);
    setToolButtonStyle(label.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    // A press opens the menu at once; the button has no separate click action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    SetColor(Qt::black);

    menu_ = new QMenu(this);
    auto* page = new QWidget(menu_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    // The helper is used only inside this constructor and may capture by reference. The click
    // handlers it connects outlive the constructor, so they capture the button and the swatch by
    // value.
    auto addGrid = [&](const std::vector<CNamedColor>& colours) {
        auto* grid = new QGridLayout();
        grid->setSpacing(0);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto* swatch = new CSwatch(colours[i], page);
            // Filled row by row: index 23 lands in row 2, column 3.
            grid->addWidget(swatch, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
            connect(swatch, &QPushButton::clicked, this, [this, swatch] {
                // A click on a widget embedded in the menu doesn't close the menu by itself.
                // Closing it before Choose means that receivers of the signal run with the popup
                // already gone.
                menu_->close();
                Choose(swatch->Colour());
            });
        }
        column->addLayout(grid);
    };
    auto* automatic = new QPushButton(tr("Automatic"), page);
    automatic->setIcon(ColorSwatchIcon(Qt::black, 16));
    automatic->setFlat(true);
    automatic->setToolTip(tr("Automatic"));
    automatic->setStyleSheet("QPushButton { text-align: left; padding: 3px; }");
    connect(automatic, &QPushButton::clicked, this, [this] {
        menu_->close();
        Choose(Qt::black);
    });
    column->addWidget(automatic);
    const CColorPalette& palette = CColorPalette::Get();
    column->addWidget(GroupCaption(tr("Main colors"), page));
    addGrid(palette.main);
    column->addSpacing(3);
    addGrid(palette.tints);
    column->addWidget(GroupCaption(tr("Standard colors"), page));
    addGrid(palette.standard);
    auto* more = new QPushButton(tr("More..."), page);
    more->setFlat(true);
    more->setStyleSheet("QPushButton { text-align: left; padding: 3px; }");
    connect(more, &QPushButton::clicked, this, [this] {
        menu_->close();
        // The menu is closed first here too, so that the popup isn't open while the dialog runs.
        OpenMoreDialog();
    });
    column->addWidget(more);
    // A QMenu holds actions, not widgets; the widget action wraps the whole page as one entry and
    // takes ownership of it.
    auto* action = new QWidgetAction(menu_);
    action->setDefaultWidget(page);
    menu_->addAction(action);
    setMenu(menu_);
}

// Emits nothing, so code that sets the button to match a selection isn't mistaken for a choice by
// the user.
void CColorButton::SetColor(const QColor& color) {
    color_ = color;
    // The colour sits as a bar under the button's own picture: a square of it.
    setIcon(ColorSwatchIcon(color_, 24));
}

// The colour is stored before the signal, so a receiver that asks the button already gets the new
// one. Choosing the current colour again also emits.
void CColorButton::Choose(const QColor& color) {
    SetColor(color);
    emit colorChosen(color_);
}

void CColorButton::OpenMoreDialog() {
    // The dialog opens on the current colour and blocks until it is closed. Cancelling returns an
    // invalid colour, which leaves the button unchanged and sends no signal.
    const QColor chosen = QColorDialog::getColor(color_, this, tr("Colors"));
    if (chosen.isValid()) Choose(chosen);
}
