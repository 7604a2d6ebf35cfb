/*
 * Keeps the program's dialogs and tool windows wholly on the available area of their screen.
 * KeepWindowsOnScreen installs one application-wide filter. On each Show or Resize of a visible
 * top-level window other than a main window or a pop-up, the filter calls FitOnScreen. FitOnScreen
 * shrinks the window only where its frame exceeds that area, then moves it inside.
 */
#include "platform/ui/KeepOnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

bool IsProgramWindow(const QWidget& w) {
    // The main window is shown maximized, and after that sized by the user.
    if (!w.isWindow() || qobject_cast<const QMainWindow*>(&w))
        return false;
    switch (w.windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            return true;
        default:  // menus, tooltips, combo lists: Qt places those
            return false;
    }
}

class OnScreenFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Resize) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // `busy_` keeps the Resize sent by FitOnScreen's own resize from starting a second fit
            // inside the first.
            if (!busy_ && w->isVisible() && IsProgramWindow(*w)) {
                busy_ = true;
                FitOnScreen(*w);
                busy_ = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool busy_ = false;  // the fit's own resize
};

}  // namespace

void FitOnScreen(QWidget& window) {
    if (window.isMaximized() || window.isFullScreen())
        return;
    QRect frame = window.frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // This is the frame size minus the client size; resize takes client sizes, so a room 1000 wide
    // with a frame 10 wider allows a client 990 wide.
    const int frameWidth = frame.width() - window.width();
    const int frameHeight = frame.height() - window.height();
    if (frame.width() > room.width() || frame.height() > room.height()) {
        const QSize fitted = QSize(std::min(window.width(), room.width() - frameWidth),
                                   std::min(window.height(), room.height() - frameHeight))
                                 .expandedTo(window.minimumSize());
        if (fitted != window.size())
            window.resize(fitted);
        frame = window.frameGeometry();
    }
    QPoint at = frame.topLeft();
    // The window is pulled back by what hangs past the right and bottom edges, then clamped to the
    // left and top, so an oversized window keeps its top left on screen.
    at.rx() -= std::max(0, frame.right() - room.right());
    at.ry() -= std::max(0, frame.bottom() - room.bottom());
    at.rx() = std::max(at.x(), room.left());
    at.ry() = std::max(at.y(), room.top());
    if (at != frame.topLeft())
        window.move(at);
}

void KeepWindowsOnScreen() {
    // Repeat calls do nothing, and so does a call made before the application exists.
    static OnScreenFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new OnScreenFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace platform
