#include "platform/ColorDialog.h"

#include <utility>

namespace platform {
namespace {

ColorHandler& Handler() {
    static ColorHandler handler;
    return handler;
}

}  // namespace

std::optional<Rgb> AskColor(const Rgb& initial) {
    if (!Handler())
        return std::nullopt;
    return Handler()(initial);
}

ColorHandler SetColorHandler(ColorHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

bool HasColorHandler() {
    return static_cast<bool>(Handler());
}

}  // namespace platform
