#pragma once

#include "platform/Numbers.h"

// The range of a value that a field takes and a document stores, declared
// once: the field refuses what lies outside it, what is drawn from the value
// stays inside it, and the reader takes what it holds, so that everything the
// window accepts is saved and read back without a word.
struct ValueRange {
    double lo;
    double hi;
    const char* unit;  // after a number in a message ("м", "кг/м^3")

    constexpr bool Holds(double v) const { return v >= lo && v <= hi; }
};

namespace ranges {

// Places, distances and radii on the Plan, metres.
inline constexpr ValueRange kScene{-platform::kSceneBoundMetres, platform::kSceneBoundMetres, "м"};
// The pen of a line, curve or arc on the Plan, metres.
inline constexpr ValueRange kPenWidth{0, platform::kMaxPenWidthMetres, "м"};
// A crater's accepted radius, metres: a distance, never below 0.
inline constexpr ValueRange kCraterRadius{0, platform::kSceneBoundMetres, "м"};
// A soil layer's specific explosive consumption, kg/m^3 (the soil table
// runs from 0.37 to 6.8): an amount, never below 0.
inline constexpr ValueRange kConsumption{0, 100000, "кг/м^3"};
// A car's length, width, wheelbase and overhang, millimetres: no vehicle
// is longer, wider or higher.
inline constexpr ValueRange kCarSizeMm{0, 100000, "мм"};

}  // namespace ranges
