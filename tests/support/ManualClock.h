#pragma once

// The program's clock held still by a test, which moves it on by hand: a rule
// that counts time is tested without waiting for it.

#include <cstdint>

#include "platform/Clock.h"

namespace testenv {

class ManualClock {
public:
    ManualClock() : now_(platform::ElapsedMs()) {
        previous_ = platform::SetClockHandler([this] { return now_; });
    }
    ~ManualClock() { platform::SetClockHandler(previous_); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Pass(std::int64_t ms) { now_ += ms; }
    std::int64_t Now() const { return now_; }

private:
    std::int64_t now_;
    platform::ClockHandler previous_;
};

}  // namespace testenv
