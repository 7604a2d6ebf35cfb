#include "platform/ui/QtPrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include <utility>

#include "platform/ui/ModalDialog.h"

namespace platform {
namespace {

PrinterHandler& Handler() {
    static PrinterHandler handler;
    return handler;
}

bool& PrintersHidden() {
    static bool hidden = false;
    return hidden;
}

}  // namespace

bool AskPrinter(QPrinter& printer, QWidget* parent) {
    if (Handler())
        return Handler()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return ExecModal(dialog) == QDialog::Accepted;
}

PrinterHandler SetPrinterHandler(PrinterHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

std::unique_ptr<QPrinter> NewPrinterSetup() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // What Qt makes of a machine without a printer.
    if (PrintersHidden())
        printer->setOutputFormat(QPrinter::PdfFormat);
    // Plans and photos are wider than tall.
    printer->setPageOrientation(QPageLayout::Landscape);
    return printer;
}

bool SetSystemPrintersHidden(bool hidden) {
    return std::exchange(PrintersHidden(), hidden);
}

}  // namespace platform
