#include "platform/Clock.h"

#include <chrono>
#include <utility>

namespace platform {
namespace {

ClockHandler& Handler() {
    static ClockHandler handler;
    return handler;
}

std::int64_t RealElapsedMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace

std::int64_t ElapsedMs() {
    if (const ClockHandler& handler = Handler())
        return handler();
    return RealElapsedMs();
}

ClockHandler SetClockHandler(ClockHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
