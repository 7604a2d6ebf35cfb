#pragma once

#include <functional>
#include <memory>

class QPrinter;
class QSettings;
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

// The program's printer set-up before the user changes it: the system's
// default printer (with none, a PDF file still to be chosen), landscape.
// Nothing is printed on it; each print is a job of its own (PrintJob).
std::unique_ptr<QPrinter> NewPrinterSetup();

// The set-up kept in the user's profile and brought back from it at the
// next start: the printer or the PDF file, paper, orientation, margins,
// colour, copies and page order. A profile without one, or naming a printer
// the system no longer has, leaves the printer as it is.
void SavePrinterSetup(const QPrinter& printer, QSettings& profile);
void RestorePrinterSetup(QPrinter& printer, QSettings& profile);

// A test seam on purpose: with the system's printers hidden a new set-up
// starts as on a machine without a printer, so tests hold alike with and
// without one and never print on paper. Returns the previous value.
bool SetSystemPrintersHidden(bool hidden);

}  // namespace platform
