#pragma once

// Shows the core's message boxes as real dialogs over the active window.
namespace platform {
void InstallQtMessageBoxHandler();
}
