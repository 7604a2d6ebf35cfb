#pragma once

class QWidget;

namespace platform {

// From now on every dialog and panel of the program lies wholly on the
// available area of its screen: when shown and whenever it grows. A window
// the user moves stays where the user put it; the main window, shown
// maximized, is the user's to size.
void KeepWindowsOnScreen();

// The window moved, and made smaller only where it is larger than the
// screen, so that its frame lies wholly on its screen's available area.
void FitOnScreen(QWidget& window);

}  // namespace platform
