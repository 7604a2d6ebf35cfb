#pragma once

// Shows the core's "open file" questions as a real file dialog over the
// active window.
namespace platform {
void InstallQtFileDialogHandler();
}
