#pragma once

#include <functional>

class QPrinter;
class QWidget;

// Asking the user where and how to print. The program shows the print
// dialog; tests install a handler that chooses a PDF file or cancels, so
// nothing waits for a click.
namespace platform {

// Sets up the printer; false when the user cancelled.
using PrinterHandler = std::function<bool(QPrinter& printer, QWidget* parent)>;

bool AskPrinter(QPrinter& printer, QWidget* parent);

// A test seam on purpose: tests install a handler (a PDF file, or cancel);
// the program installs none, and then the print dialog asks. Returns the
// handler it replaces.
PrinterHandler SetPrinterHandler(PrinterHandler handler);

}  // namespace platform
