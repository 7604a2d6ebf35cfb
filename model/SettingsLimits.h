#pragma once

#include "platform/Numbers.h"

// The values the settings sheet takes for the settings a document also
// stores: the document reader refuses the same values the sheet refuses.
namespace settingslimits {

// The height of the DXF texts, metres: above zero, within the scene.
inline constexpr double kDxfTextMin = 0;  // refused itself
inline constexpr double kDxfTextMax = platform::kSceneBoundMetres;
// The height of the measuring object's leg, metres.
inline constexpr double kLegMin = -platform::kSceneBoundMetres;
inline constexpr double kLegMax = platform::kSceneBoundMetres;

inline bool DxfTextHolds(double v) {
    return v > kDxfTextMin && v <= kDxfTextMax;
}
inline bool LegHolds(double v) {
    return v >= kLegMin && v <= kLegMax;
}

}  // namespace settingslimits
