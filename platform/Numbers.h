#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Number text for files and labels, independent of the process locale: Qt sets
// the locale from the environment at start, and a Russian one would turn every
// decimal point written by printf into a comma.
namespace platform {

// As printf "%.*g": at most `precision` significant digits, trailing zeros
// dropped, exponent form for exponents below -4 or from `precision` up.
std::string FormatGeneral(double value, int precision);

// As printf "%.*f", or "%#.*f" when `alwaysPoint` is set (a decimal point
// even with no decimals).
std::string FormatFixedPoint(double value, int decimals, bool alwaysPoint);

std::string FormatInteger(std::int64_t value);
std::string FormatUnsigned(std::uint64_t value);

// Reads one number from the start of the text as a C-locale input stream
// would: leading white space is skipped, then the longest prefix that forms a
// decimal number (sign, digits, one '.', exponent) is converted. Returns false,
// leaving `value` alone, when no number starts the text. `used`, when given,
// receives the count of bytes consumed.
bool ParseDoublePrefix(std::string_view text, double& value, std::size_t* used = nullptr);

// The whole text (white space around it aside) one decimal number that a
// double holds as a finite value: "nan", "inf", "", "abc", "1e" and "1e400"
// are refused, leaving `value` alone. What a stored value must be before it
// is taken; ParseDoublePrefix would read "1e" as 1 and "abc" as nothing.
bool ParseFiniteNumber(std::string_view text, double& value);

// How far from the origin a coordinate, distance or radius of a scene may
// lie: 100 km. No scene is that large, and one point that far would shrink
// every other object to nothing when the Plan is fitted to the window.
inline constexpr double kSceneBoundMetres = 100000;

// The widest pen a line or curve of the Plan is drawn with, in metres: wide
// enough for any marking on a road, and far short of a band that covers the
// scene it documents.
inline constexpr double kMaxPenWidthMetres = 1;

}  // namespace platform
