#pragma once

// Shows the colour questions as a real colour dialog over the active window.
namespace platform {
void InstallQtColorDialogHandler();
}
