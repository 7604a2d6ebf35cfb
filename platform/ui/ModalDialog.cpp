#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

namespace platform {
namespace {

// The program's main window: its shown top-level main window.
QWidget* ShownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

QWidget* WidgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// A window that had the keyboard and is hidden now gives it to the window it
// came from, else to the main window. One that had it not yet leaves it where
// it is, also when the system's handing it over is still on its way.
void GiveBack(QWidget& closed) {
    if (!closed.isWindow() || closed.windowType() == Qt::Popup ||
        closed.windowType() == Qt::ToolTip)
        return;
    // The system still names the window that had the keyboard while it
    // hides, though no window counts as active any more.
    const QWindow* handle = closed.windowHandle();
    QWindow* focus = QGuiApplication::focusWindow();
    if (!handle || !focus)
        return;
    if (focus != handle) {
        if (focus->isVisible())
            focus->requestActivate();
        return;
    }
    QWidget* back = closed.parentWidget() ? closed.parentWidget()->window() : nullptr;
    if (!back || !back->isVisible())
        back = ShownMainWindow();
    if (back && back != &closed)
        back->activateWindow();
}

// Watches the program's windows as they hide.
class KeyboardReturn : public QObject {
public:
    explicit KeyboardReturn(QObject* parent) : QObject(parent) {
        // A window closed so soon that the system hands it the keyboard only
        // afterwards gives it back then.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [](QWindow* now) {
            if (now && !now->isVisible())
                if (QWidget* closed = WidgetOf(now))
                    GiveBack(*closed);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window the system hides (minimised) keeps its place.
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType())
            GiveBack(*static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

QWidget* DialogOwner() {
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : ShownMainWindow();
}

void ReturnKeyboardOnClose() {
    static QPointer<KeyboardReturn> installed;
    if (installed || !qApp)
        return;
    installed = new KeyboardReturn(qApp);
    qApp->installEventFilter(installed);
}

int ExecModal(QDialog& dialog) {
    ReturnKeyboardOnClose();
    return dialog.exec();
}

}  // namespace platform
