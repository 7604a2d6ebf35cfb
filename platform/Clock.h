#pragma once

#include <cstdint>
#include <functional>

// The program's clock for rules that count time between two user actions.
namespace platform {

// Milliseconds of a steady clock since the program started.
std::int64_t ElapsedMs();

// A test seam on purpose: tests set the time instead of waiting for it;
// the program sets no handler. An empty handler puts back the real clock. Returns the previous handler.
using ClockHandler = std::function<std::int64_t()>;
ClockHandler SetClockHandler(ClockHandler handler);

}  // namespace platform
