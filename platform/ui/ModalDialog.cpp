#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace platform {

int ExecModal(QDialog& dialog) {
    const QPointer<QWidget> from = QApplication::activeWindow();
    const int result = dialog.exec();
    // The closed dialog may still count as active until the window system
    // says otherwise.
    const QWidget* now = QApplication::activeWindow();
    if (from && from->isVisible() && (!now || now == &dialog || !now->isVisible()))
        from->activateWindow();
    return result;
}

}  // namespace platform
