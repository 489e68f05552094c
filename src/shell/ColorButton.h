#pragma once
// The colour buttons of the ribbon: a button showing its colour that drops down one shared palette
// (an automatic entry, ten theme colours with five tints and shades each, ten standard colours and
// "More..." for the full chooser). Every colour carries its name as a tooltip.

#include <QColor>
#include <QString>
#include <QToolButton>

#include <array>
#include <vector>

#include "DrawingObjectParams.h"

struct CNamedColor {
    QColor color;
    QString name;
};

// The palette shared by all colour buttons, built once.
struct CColorPalette {
    std::vector<CNamedColor> main;      // 10 theme colours
    std::vector<CNamedColor> tints;     // 50, row by row (10 columns, 5 rows)
    std::vector<CNamedColor> standard;  // 10
    static const CColorPalette& Get();
};

// A ribbon colour as the objects keep it: each channel byte x (1/255), alpha 1.
Color4 ColorToRgba(const QColor& color);
// Back: each channel x 255 truncated, keeping its low 8 bits.
QColor RgbaToColor(const Color4& rgba);

class QMenu;

class CColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit CColorButton(const QString& label, QWidget* parent = nullptr);

    QColor Color() const { return color_; }
    // Shows a colour without raising colorChosen (used when filling from an object).
    void SetColor(const QColor& color);
    // The palette's popup (for tests and for the keyboard).
    QMenu* Palette() const { return menu_; }
    // What choosing a colour in the palette does: the button takes it and raises colorChosen.
    void Choose(const QColor& color);

signals:
    void colorChosen(const QColor& color);

private:
    void OpenMoreDialog();

    QColor color_ = Qt::black;
    QMenu* menu_ = nullptr;
};
