#pragma once

// Shows the core's message boxes as real dialogs over the active window. A
// text too tall for the screen scrolls inside its box, which stays on the
// screen with its buttons.
#include <QString>

namespace platform {
void InstallQtMessageBoxHandler();

// The text as the box shows it: long paths get break opportunities (a zero
// width space after each "/" and inside very long runs), so that the box
// wraps them instead of cutting off the file name at its right edge.
QString BreakableText(const QString& text);
}
