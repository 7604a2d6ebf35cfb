#pragma once

#include <algorithm>
#include <cmath>

#include "platform/Numbers.h"

// The values a stored setting may hold, declared once: the settings sheet's
// field takes exactly these, every step or computation that changes the
// setting (or derives it from another) keeps it within them, and the
// document reader refuses what lies outside. So whatever the window accepts
// is saved and read back silently.
namespace settingslimits {

struct Limit {
    double lo = 0;
    double hi = 0;
    bool aboveLo = false;  // lo itself refused
    bool whole = false;    // whole numbers only

    bool Holds(double v) const {
        return (aboveLo ? v > lo : v >= lo) && v <= hi && (!whole || v == std::floor(v));
    }
    // The nearest value held by a computed one (the lower bound taken as
    // included).
    double Clamp(double v) const { return std::clamp(v, lo, hi); }
};

// A flag stored as 0 or 1.
inline constexpr Limit kFlag{.lo = 0, .hi = 1, .whole = true};

// Decimals of the lengths on dimension lines.
inline constexpr Limit kDecimals{.lo = 1, .hi = 3, .whole = true};

// Node size on the photos, in photo pixels: from the smallest size the
// arrows step down to, up to a size far beyond any use.
inline constexpr Limit kPhotoNodeSize{.lo = 0.5, .hi = 1000};
// The dimension labels on the photos follow the node size there.
inline constexpr Limit kPhotoDimFont{.lo = 0, .hi = 1000, .aboveLo = true};

// Node size and dimension font on the Plan, metres. A millimetre is the
// least a Plan shows (the size derived from a small measuring object is
// rounded to it), and the arrows' step down from 0.003 ends there too.
inline constexpr Limit kPlanNodeSize{.lo = 0.001, .hi = 1000};
inline constexpr Limit kPlanDimFont{.lo = 0.001, .hi = 1000};
// The pen of dimension and epipolar lines, derived from the dimension font
// (kWidthPerFont times it) and held within its own range.
inline constexpr Limit kDimWidth{.lo = 0, .hi = 1000, .aboveLo = true};
inline constexpr float kWidthPerFont = 1.66f;

// A plan's turn about Z, degrees. Turns are brought back within one full
// turn (WrapDegrees), so that a user's 0..359 and the negative totals the
// axis dialog steps to are kept as they are.
inline constexpr Limit kPlanTurn{.lo = -360, .hi = 360};
// A plan's tilt about X or Y, stored in radians. Older documents may hold
// totals of several turns, which are kept; this program's steps keep a tilt
// within one turn.
inline constexpr Limit kPlanTilt{.lo = -360, .hi = 360};

// The height of the measuring object's leg, metres.
inline constexpr Limit kLeg{.lo = -platform::kSceneBoundMetres, .hi = platform::kSceneBoundMetres};
// The height of the DXF texts, metres: above zero, within the scene.
inline constexpr Limit kDxfText{.lo = 0, .hi = platform::kSceneBoundMetres, .aboveLo = true};

// A turn in degrees within one full turn of zero, by whole turns, its sign
// kept: 363 is 3, -361 is -1, 359 and -90 stay.
inline double WrapDegrees(double degrees) {
    const double r = std::fmod(degrees, 360.0);
    return r == 0 ? 0.0 : r;  // no -0
}

}  // namespace settingslimits
