#pragma once

#include <functional>
#include <optional>

// Asking the user for a colour. The core and the panels ask through
// AskColor; the interface installs a handler that shows a real colour
// dialog, and tests install one that answers from a script.
namespace platform {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

// The chosen colour, or nothing when the user cancelled. `initial` is the
// colour the dialog starts from.
using ColorHandler = std::function<std::optional<Rgb>(const Rgb& initial)>;

// With no handler there is nobody to ask and the answer is a cancel.
std::optional<Rgb> AskColor(const Rgb& initial);

// Installs a handler and returns the one it replaces.
ColorHandler SetColorHandler(ColorHandler handler);
bool HasColorHandler();

}  // namespace platform
