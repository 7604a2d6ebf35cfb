#pragma once

class QDialog;
class QWidget;

namespace platform {

// Where no window manager hands the keyboard on, a window that closes while it
// has the keyboard leaves it to no window: the main window's keys (Ctrl+S, F1,
// Delete, Ctrl+Z) would go nowhere until the user clicked into it. Once this
// is installed, every window of the program that closes with the keyboard (a
// dialog, modal or not, a message box, a file dialog) gives it back, whichever
// way it closes (its buttons, Esc, Return, the window's close button, or the
// program closing it): to the window it came from while that is shown, else
// to the main window. Menus and other pop-ups give it back themselves.
// Installing it again changes nothing.
void ReturnKeyboardOnClose();

// The window a dialog opened now belongs to: the active window, else the main
// window. A dialog that belonged to none could go behind the main window it
// blocks, and every click and key there would go nowhere with nothing shown.
QWidget* DialogOwner();

// Runs a modal dialog, the keyboard given back when it closes (above).
// Returns the dialog's result.
int ExecModal(QDialog& dialog);

}  // namespace platform
