#pragma once

class QDialog;

namespace platform {

// Runs a modal dialog, then gives the keyboard back to the window that had
// it when the dialog opened: where no window manager hands it on, no window
// would be active after the dialog closed, and the main window's keys (F1,
// Delete, Ctrl+Z) would go nowhere until the user clicked into it. Returns
// the dialog's result.
int ExecModal(QDialog& dialog);

}  // namespace platform
