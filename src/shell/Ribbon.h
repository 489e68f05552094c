#pragma once
// A ribbon of our own: a row of tabs on top and, under it, the active tab's panels side by side.
// Each panel groups a few controls above its caption; thin lines separate the panels. Contextual
// tabs are added hidden and drawn in their own colour when shown.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <vector>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QToolButton;

// One group of controls with its caption below.
class CRibbonPanel : public QWidget {
    Q_OBJECT
public:
    CRibbonPanel(const QString& caption, QWidget* parent);
    QString Caption() const { return caption_; }
    // The panel's controls go into this widget; its layout is the caller's to choose.
    QWidget* Body() const { return body_; }

private:
    QString caption_;
    QWidget* body_ = nullptr;
};

// The tab row: contextual tabs get a tinted background behind their coloured text.
class CRibbonTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit CRibbonTabBar(QWidget* parent) : QTabBar(parent) {}
    void SetContextual(int index, bool contextual);
    bool IsContextual(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<bool> contextual_;
};

class CRibbon : public QWidget {
    Q_OBJECT
public:
    // The colour of contextual tabs' text.
    static QColor ContextualColor() { return QColor(0xd0, 0x62, 0x00); }

    explicit CRibbon(QWidget* parent = nullptr);

    // Adds a tab and returns its index. A contextual tab starts hidden.
    int AddTab(const QString& title, bool contextual = false);
    // Adds a panel at the end of a tab's row.
    CRibbonPanel* AddPanel(int tab, const QString& caption);

    int TabCount() const;
    QString TabTitle(int tab) const;
    int FindTab(const QString& title) const;
    bool IsContextual(int tab) const;
    bool IsTabVisible(int tab) const;
    int CurrentTab() const;
    void SetCurrentTab(int tab);
    // Shows a contextual tab and, unless told otherwise, makes it the active one.
    void ShowContextTab(int tab, bool activate = true);
    void HideContextTab(int tab);
    // Hides every contextual tab; the active tab falls back to the first permanent one.
    void HideContextTabs();
    std::vector<CRibbonPanel*> Panels(int tab) const;
    CRibbonTabBar* TabBar() const { return tabs_; }

    // The application button left of the tabs opens this menu.
    void SetApplicationMenu(QMenu* menu);
    QToolButton* ApplicationButton() const { return appButton_; }
    // The small bar of frequent commands above the tabs.
    QToolBar* QuickAccessBar() const { return quickAccess_; }
    // An icon button at the right end of the tab row.
    QToolButton* AddCornerAction(QAction* action);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the pages to the current one and measures the tallest.
    void FitPages();
    void FitHeight();
    void ActivateFirstPermanentTab();

    CRibbonTabBar* tabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    int pageHeight_ = 0;
    QToolButton* appButton_ = nullptr;
    QToolBar* quickAccess_ = nullptr;
    QHBoxLayout* tabRow_ = nullptr;
    QStackedWidget* pages_ = nullptr;
};

// The ribbon's pictures, drawn rather than loaded.
enum class ERibbonGlyph {
    Select, Vortex, StreamLine, StreakLine, PathLine, TimeLine, Rectangle, Triangle, Ellipse, Rake,
    FirstFrame, PreviousFrame, ReversePlay, Play, NextFrame, LastFrame, Undo, Redo, Manual, About,
};
QIcon RibbonIcon(ERibbonGlyph glyph, int size = 24);
// A flat square of one colour, for a colour button.
QIcon ColorSwatchIcon(const QColor& color, int size = 16);
