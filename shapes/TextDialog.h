#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Asking the user for a text of the Plan: its lettering, size, anchor
// position, leader and colour. The core asks through AskTextDialog; the
// interface installs a handler that shows the modal text dialog, and tests
// install one that answers from a script.
struct TextDialogRequest {
    // A new text takes its defaults from the document's text settings (and
    // the dialog stores the choices back there); an edited one shows its own.
    bool newText = true;
    std::string text;          // UTF-8, lines split at '\n'
    double size = 16;          // a value of the size list
    bool leader = false;       // frame and leader line
    int anchor = 1;            // 1..6
    std::uint32_t colref = 0;  // 0x00BBGGRR
};

struct TextDialogAnswer {
    std::string text;
    double size = 16;
    bool leader = false;
    int anchor = 1;
    std::uint32_t colref = 0;
};

// The answer, or nothing when the user cancelled.
using TextDialogHandler = std::function<std::optional<TextDialogAnswer>(const TextDialogRequest&)>;

// Nobody installed: nobody to ask, and the answer is a cancel.
std::optional<TextDialogAnswer> AskTextDialog(const TextDialogRequest& request);
// Installs a handler and returns the one it replaces.
TextDialogHandler SetTextDialogHandler(TextDialogHandler handler);
bool HasTextDialogHandler();
