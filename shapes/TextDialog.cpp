/*
 * Keeps one function-local handler, created on first use. AskTextDialog runs a copy of it, or
 * answers a cancel when it is empty, and SetTextDialogHandler swaps in a new one.
 */
#include "shapes/TextDialog.h"

#include <utility>

namespace {

TextDialogHandler& Handler() {
    static TextDialogHandler handler;
    return handler;
}

}  // namespace

std::optional<TextDialogAnswer> AskTextDialog(const TextDialogRequest& request) {
    // A copy: the handler may replace itself while it runs.
    const TextDialogHandler handler = Handler();
    if (!handler)
        return std::nullopt;
    return handler(request);
}

TextDialogHandler SetTextDialogHandler(TextDialogHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

bool HasTextDialogHandler() {
    return static_cast<bool>(Handler());
}
