#pragma once
// The GL surface of the main window. It owns nothing but the surface: paint, resize, mouse, leave,
// wheel, key, timer, drop and context-menu events go to the toolkit-free view as device pixels and
// flags. Every event that reaches the view is followed by a repaint (coalesced by Qt); the timer
// repaints only when the view asks, so an idle window draws nothing.

#include <QOpenGLWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class CKelvaneView;

class CViewWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    // The view must outlive the widget.
    CViewWidget(CKelvaneView& view, QWidget* parent = nullptr);
    ~CViewWidget() override;

    // Event positions are logical; the view works in device pixels.
    int ToDevice(double logical) const;
    double ToLogical(int device) const;
    // Who opens dropped files (the window, which may ask to save first); without one the view does.
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
        dropHandler_ = std::move(handler);
    }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ReleaseGl();

    CKelvaneView& view_;
    QTimer timer_;
    bool created_ = false;
    std::function<void(const std::vector<std::string>&)> dropHandler_;
};
