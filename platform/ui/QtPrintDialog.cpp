#include "platform/ui/QtPrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace platform {
namespace {

PrinterHandler& Handler() {
    static PrinterHandler handler;
    return handler;
}

}  // namespace

bool AskPrinter(QPrinter& printer, QWidget* parent) {
    if (Handler())
        return Handler()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

PrinterHandler SetPrinterHandler(PrinterHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
