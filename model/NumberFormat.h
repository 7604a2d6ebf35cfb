#pragma once

#include <cstdint>
#include <string>

// Number texts for labels, table cells and dialog fields, and the two
// rounding helpers. All use "." as the decimal point whatever the locale.

// Fixed notation with `decimals` decimals, rounded as printf rounds; no
// decimal point when `decimals` is 0.
std::string FormatFixed(double value, int decimals);
// FormatFixed for the screen: a value that rounds to zero is shown without
// its sign ("0.000", never "-0.000"). Files keep FormatFixed's text.
std::string FormatShown(double value, int decimals);
// Signed decimal; `decimals` has no effect on an integer.
std::string FormatInt(int value, int decimals = 0);
std::string Int64ToText(std::int64_t value);

// The double nearest to the value as printf rounds it to 6 (3) decimals.
double RoundTo6Decimals(double value);
double RoundTo3Decimals(double value);
