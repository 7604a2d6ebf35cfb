#include "fragments/ui/FragShowDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "fragments/BmpRectFrag.h"
#include "model/NumberFormat.h"
#include "platform/MessageBox.h"

FragShowDlg::FragShowDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("135");
    setMouseTracking(true);
    setMinimumSize(320, 240);
    port_.InitMatrix();
    port_.Resize(width(), height());
}

FragShowDlg::~FragShowDlg() {
    manager_.Clear();
}

bool FragShowDlg::LoadFragment(const std::string& path) {
    manager_.Clear();
    const bool read = manager_.LoadFragmentFile(path);
    FitToWindow();
    update();
    return read;
}

bool FragShowDlg::FitToWindow() {
    if (manager_.IsEmpty()) {
        platform::ShowMessage("Укажите фрагмент из списка");
        return false;
    }
    port_.FitToBounds(manager_.Bounds(), 0);
    update();
    return true;
}

void FragShowDlg::Zoom(bool in) {
    port_.ZoomAt(in ? 120 : -120, lastCursor_);
    update();
}

BmpRectFrag* FragShowDlg::CloneAnchoredFragment() {
    return manager_.CloneFragmentWithAnchor();
}

void FragShowDlg::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    manager_.PaintCopy(g, port_);
}

void FragShowDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    port_.Resize(width(), height());
    if (!manager_.IsEmpty())
        port_.FitToBounds(manager_.Bounds(), 0);
}

void FragShowDlg::mousePressEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        port_.dragRef = device;
        return;
    }
    if (event->button() != Qt::LeftButton || !manager_.HasPicture())
        return;
    port_.SetCursorDevice(device);
    manager_.ClickAnchor(port_.cursorWorld);
    update();
}

void FragShowDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = false;
        unsetCursor();
    }
}

void FragShowDlg::mouseMoveEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    lastCursor_ = device;
    if (panning_) {
        setCursor(Qt::ClosedHandCursor);
        port_.DragTo(device);
        update();
    }
    if (onCursorText) {
        PointD w = device;
        port_.DeviceToWorld(w);
        onCursorText("x:" + FormatFixed(w.x * 1000, 0) + "  y:" + FormatFixed(w.y * 1000, 0) +
                     " мм");
    }
}

void FragShowDlg::wheelEvent(QWheelEvent* event) {
    event->accept();
    // A turn with a key held is swallowed: it neither zooms nor scrolls.
    if (event->modifiers() != Qt::NoModifier)
        return;
    const int delta = event->angleDelta().y();
    if (delta != 0)
        Zoom(delta > 0);
}
