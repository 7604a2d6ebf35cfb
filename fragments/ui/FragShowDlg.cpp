#include "fragments/ui/FragShowDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <QWheelEvent>

#include "fragments/BmpRectFrag.h"
#include "model/EncodedPicture.h"
#include "model/PictureCache.h"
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

void FragShowDlg::Changed() {
    frame_ = QImage();
    paintsSinceChange_ = 0;
    decodesAtChange_ = EncodedPicture::DecodeCount();
    update();
}

bool FragShowDlg::Overflowing() const {
    // More decodes since the change than the cache holds images (or than the
    // preview has pictures), with room for what other views decode
    // meanwhile, means decoded pictures were pushed out of the cache and
    // asked for again.
    constexpr std::uint64_t kOthers = 64;
    const std::uint64_t decodes = EncodedPicture::DecodeCount() - decodesAtChange_;
    const std::uint64_t held =
        std::min<std::uint64_t>(manager_.DrawingList().size(), PictureCache::Instance().Count());
    return decodes > held + kOthers;
}

void FragShowDlg::SettleIfDecodingOn() {
    constexpr int kPaints = 2;
    if (capturing_ || ++paintsSinceChange_ < kPaints || !Overflowing())
        return;
    // Kept after this paint, outside of it.
    QTimer::singleShot(0, this, [this] {
        if (!frame_.isNull() || paintsSinceChange_ < kPaints)
            return;
        const qreal ratio = devicePixelRatioF();
        QImage frame(size() * ratio, QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
        capturing_ = true;
        render(&frame);
        capturing_ = false;
        frame_ = frame;
        update();
    });
}

bool FragShowDlg::LoadFragment(const std::string& path) {
    manager_.Clear();
    const bool read = manager_.LoadFragmentFile(path);
    // A file that gave nothing has been told; "choose a fragment" would be
    // a second message about the same choice.
    if (read)
        FitToWindow();
    Changed();
    loaded_ = true;
    return read;
}

bool FragShowDlg::PicturesShownHeld(QPainter& g) {
    g.save();
    g.setClipRect(QRect());
    manager_.PaintCopy(g, port_);
    g.restore();
    for (Shape* s : manager_.DrawingList())
        if (const auto* picture = dynamic_cast<const BmpRect*>(s);
            picture && !picture->ShownPixelsHeld())
            return false;
    return true;
}

bool FragShowDlg::FitToWindow() {
    if (manager_.IsEmpty()) {
        platform::ShowMessage("Укажите фрагмент из списка");
        return false;
    }
    port_.FitToBounds(manager_.Bounds(), 0);
    Changed();
    return true;
}

void FragShowDlg::Zoom(bool in) {
    port_.ZoomAt(in ? 120 : -120, lastCursor_);
    Changed();
}

BmpRectFrag* FragShowDlg::CloneAnchoredFragment() {
    return manager_.CloneFragmentWithAnchor();
}

void FragShowDlg::paintEvent(QPaintEvent*) {
    QPainter g(this);
    if (!frame_.isNull() && !capturing_) {
        g.drawImage(0, 0, frame_);
        return;
    }
    g.fillRect(rect(), Qt::white);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    if (loaded_ && !capturing_) {
        // A file just read is drawn once its pictures have landed at the size
        // shown: thousands of fragments take seconds to draw, and drawn from
        // the coarse images at hand they would all be drawn again as each
        // lands. Pictures that cannot all stay in the cache are drawn as
        // they come.
        if (!PicturesShownHeld(g) && !Overflowing())
            return;
        loaded_ = false;
    }
    manager_.PaintCopy(g, port_);
    ++shapePaints_;
    SettleIfDecodingOn();
}

void FragShowDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    port_.Resize(width(), height());
    if (!manager_.IsEmpty())
        port_.FitToBounds(manager_.Bounds(), 0);
    Changed();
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
    Changed();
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
        Changed();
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
