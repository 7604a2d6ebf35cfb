#include "app/InputDuringWork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/MainFrame.h"

namespace {

bool IsBareModifier(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

// The widget an event goes to: events reach a window's platform window
// before its widgets, and are answered there, before the click gives a
// widget the focus.
QWidget* WidgetOf(QObject* receiver) {
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver);
    if (auto* window = qobject_cast<QWindow*>(receiver))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return w;
    return nullptr;
}

}  // namespace

InputDuringWork::InputDuringWork(CMainFrame& frame) : frame_(frame) {
    qApp->installEventFilter(this);
}

void InputDuringWork::WorkBegins() {
    modalBefore_ = QApplication::activeModalWidget();
}

void InputDuringWork::WorkEnds() {
    auto held = std::move(heldReleases_);
    heldReleases_.clear();
    for (auto& [receiver, event] : held)
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
}

bool InputDuringWork::AnswerRelease(QObject* watched, QEvent* event) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (refusedButtons_ & button) {
        // Also after the work: the widget never had the press.
        refusedButtons_ &= ~button;
        return true;
    }
    if (!frame_.Busy() || OpenedByTheWork(watched))
        return false;
    // The same event comes to the platform window first, then to its
    // widget: held at the first, it never reaches the second.
    heldReleases_.emplace_back(watched, event->clone());
    return true;
}

bool InputDuringWork::OpenedByTheWork(QObject* receiver) const {
    // Asked of every event during the work: the cheap answer first.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == modalBefore_)
        return false;
    for (const QWidget* w = WidgetOf(receiver); w; w = w->parentWidget())
        if (w == modal)
            return true;
    return false;
}

bool InputDuringWork::ClosesOnEsc(const QWidget* window) const {
    return window && (window == frame_.DialogOf(CMainFrame::Dialog::BmpPath) ||
                      window == frame_.DialogOf(CMainFrame::Dialog::Orient));
}

bool InputDuringWork::HoldClose(QObject* watched, QEvent* event) {
    // A close reaches the platform window of a window before its widget,
    // and is held there: Qt takes a second close of a window whose own close
    // is still running (the save its question started) for done, and would
    // destroy the platform window under the work, even when the save then
    // fails and the window is to stay. A close the program asks for comes
    // the same way, and while work runs it waits like the user's.
    QWidget* window = qobject_cast<QWindow*>(watched) ? WidgetOf(watched) : nullptr;
    if (!window) {
        if (!event->spontaneous() || !watched->isWidgetType())
            return false;
        window = static_cast<QWidget*>(watched);
    }
    if (!window->isWindow() || window->windowType() == Qt::Popup ||
        window->windowType() == Qt::ToolTip || OpenedByTheWork(window))
        return false;
    frame_.HoldClose(*window);
    event->ignore();
    return true;
}

bool InputDuringWork::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        return AnswerRelease(watched, event);
    if (!frame_.Busy())
        return false;
    bool press = false;
    switch (event->type()) {
        case QEvent::Close:
            return HoldClose(watched, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            press = true;
            break;
        case QEvent::KeyPress:
            press = !IsBareModifier(static_cast<QKeyEvent*>(event)->key());
            break;
        case QEvent::KeyRelease:
            // The program follows the modifiers held down (Ctrl with a
            // click): their release is no command.
            if (IsBareModifier(static_cast<QKeyEvent*>(event)->key()))
                return false;
            break;
        case QEvent::ShortcutOverride:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            break;
        default:
            return false;
    }
    if (OpenedByTheWork(watched))
        return false;
    // Accepted, the override keeps every shortcut (Ctrl+S, Ctrl+Z...) from
    // firing, the key press that follows is refused below, and neither goes
    // on to the parent widgets. A drag is not taken.
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                      event->type() == QEvent::Drop;
    event->setAccepted(!drag);
    if (!press)
        return true;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        QWidget* target = WidgetOf(watched);
        QWidget* window = target ? target->window() : nullptr;
        if (ClosesOnEsc(window)) {
            frame_.HoldClose(*window);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        refusedButtons_ |= static_cast<QMouseEvent*>(event)->button();
    frame_.RefusedWhileBusy();
    return true;
}
