#include "ViewWidget.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <string>
#include <vector>

#include "KelvaneView.h"

namespace {

int Flags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    int flags = IF_NONE;
    if (modifiers & Qt::ShiftModifier) flags |= IF_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= IF_CTRL;
    if (modifiers & Qt::AltModifier) flags |= IF_ALT;
    if (buttons & Qt::LeftButton) flags |= IF_LBUTTON;
    if (buttons & Qt::RightButton) flags |= IF_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= IF_MBUTTON;
    return flags;
}

int ViewKey(int key) {
    switch (key) {
        case Qt::Key_Escape: return VK_KEY_ESCAPE;
        case Qt::Key_Space: return VK_KEY_SPACE;
        case Qt::Key_Left: return VK_KEY_LEFT;
        case Qt::Key_Up: return VK_KEY_UP;
        case Qt::Key_Right: return VK_KEY_RIGHT;
        case Qt::Key_Down: return VK_KEY_DOWN;
        case Qt::Key_Delete: return VK_KEY_DELETE;
        default: return VK_KEY_OTHER;
    }
}

std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (mime == nullptr || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

}  // namespace

CViewWidget::CViewWidget(CKelvaneView& view, QWidget* parent) : QOpenGLWidget(parent), view_(view) {
    // Hover moves drive the object under construction.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMinimumSize(64, 64);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] { view_.OnTimer(); });
    timer_.start();
}

CViewWidget::~CViewWidget() {
    ReleaseGl();
    // The base class destroys the context after this destructor: its notice must not reach us.
    if (context() != nullptr) disconnect(context(), nullptr, this, nullptr);
}

void CViewWidget::ReleaseGl() {
    timer_.stop();
    if (!created_) return;
    created_ = false;
    // The view's GL objects belong to this widget's context: free them while it is current.
    makeCurrent();
    view_.OnDestroy();
    doneCurrent();
}

int CViewWidget::ToDevice(double logical) const {
    return static_cast<int>(std::lround(logical * devicePixelRatioF()));
}

double CViewWidget::ToLogical(int device) const { return static_cast<double>(device) / devicePixelRatioF(); }

void CViewWidget::initializeGL() {
    // Nothing legacy draws in a core profile; say so rather than show an empty window silently.
    if (context()->format().profile() == QSurfaceFormat::CoreProfile)
        qWarning("kelvane: the OpenGL context is a core profile; the view needs a compatibility profile");
    view_.OnCreate();
    created_ = true;
    // A context lost with its window (re-parenting, screen change) takes the view's objects along.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &CViewWidget::ReleaseGl,
            Qt::UniqueConnection);
}

void CViewWidget::resizeGL(int, int) {
    view_.Resize(ToDevice(width()), ToDevice(height()));
    update();
}

void CViewWidget::paintGL() {
    // Qt binds the widget's framebuffer object before this call; the view draws into whatever is bound.
    view_.Paint();
    // The paint may have read pages of the field's file that are gone from the disk.
    view_.CheckFieldDamage();
}

void CViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    view_.OnMouseMove(ToDevice(p.x()), ToDevice(p.y()), Flags(event->modifiers(), event->buttons()));
    update();
}

void CViewWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const int flags = Flags(event->modifiers(), event->buttons());
    if (event->button() == Qt::LeftButton) {
        view_.OnLButtonDown(ToDevice(p.x()), ToDevice(p.y()), flags);
    } else if (event->button() == Qt::RightButton) {
        view_.OnRButtonDown(ToDevice(p.x()), ToDevice(p.y()), flags);
    }
    update();
}

void CViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // The right button's release is Qt's context-menu event (contextMenuEvent), not forwarded here,
    // so the menu opens once.
    if (event->button() == Qt::LeftButton)
        view_.OnLButtonUp(ToDevice(p.x()), ToDevice(p.y()), Flags(event->modifiers(), event->buttons()));
    update();
}

void CViewWidget::leaveEvent(QEvent* event) {
    // The tool's preview follows the pointer only while it is over the view.
    view_.OnMouseLeave();
    update();
    QOpenGLWidget::leaveEvent(event);
}

void CViewWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    view_.OnMouseWheel(delta, Flags(event->modifiers(), Qt::NoButton));
    update();
    event->accept();
}

void CViewWidget::keyPressEvent(QKeyEvent* event) {
    const int key = ViewKey(event->key());
    if (key == VK_KEY_OTHER) {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    view_.OnKeyDown(key, Flags(event->modifiers(), Qt::NoButton));
    update();
}

void CViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    view_.OnContextMenu(ToDevice(event->pos().x()), ToDevice(event->pos().y()));
    update();
    event->accept();
}

void CViewWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (view_.AcceptsDrop(LocalPaths(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CViewWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (view_.AcceptsDrop(LocalPaths(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CViewWidget::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (!view_.AcceptsDrop(paths)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (dropHandler_) {
        dropHandler_(paths);
    } else {
        view_.OnDrop(paths);
    }
    update();
}
