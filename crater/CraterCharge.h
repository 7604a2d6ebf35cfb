#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crater/VoronkaLayer.h"

// The charge that made a crater, from its accepted radius and depth, the
// charge depth and the soil layers: a pure function, so the wizard only
// reads its fields, calls it and writes the result back.

// One row of the soil table: its name and the range of specific explosive
// consumption, kg/m^3.
struct SoilType {
    const char* name;
    double min;
    double max;
};

inline constexpr int kSoilCount = 17;
// Frozen ground is possible for the soils below this index only.
inline constexpr int kFirstUnfreezableSoil = 7;
// Frozen ground needs half as much explosive again.
inline constexpr double kFrozenFactor = 1.5;

// The soil of `index`, or null outside 0..16.
const SoilType* FindSoil(int index);
// The soil's name; empty outside 0..16.
std::string SoilName(int index);

// The crater function f(n) of n = R / W: a step table over [0, 20); none
// below 0, from 20 on and for NaN.
std::optional<double> LookupCraterFunction(double n);

// A layer as the wizard's layer page holds it; the consumption is the
// accepted value, without the frozen factor.
struct CraterLayerInput {
    double height = 0;
    double consumption = 0;
    int soil = 0;
    bool frozen = false;
    bool operator==(const CraterLayerInput&) const = default;
};

struct CraterChargeInput {
    double radius = 0;                     // accepted R, metres
    double depth = 0;                      // accepted H, metres
    double charge = 0;                     // charge depth W, metres
    std::vector<CraterLayerInput> layers;  // top first; the first one's height as page 2 set it
    bool operator==(const CraterChargeInput&) const = default;
};

struct CraterChargeResult {
    // Always set, also when the computation stops.
    int sliderPosition = 0;  // 0..100
    std::string depthText;

    // Set when the computation stopped before a result: nothing below is
    // meaningful, and the shown results and the crater keep their old
    // values. The message is for a message box; empty when none is due.
    bool stopped = false;
    std::string message;

    double C = 0;  // charge weight, kg; -1 when there is no solution to compute
    double V = 0;  // ejected volume, m^3
    double P = 0;  // perimeter, m
    // C is a solution: positive, and with several layers the charge lies
    // below the lower layers. Otherwise the text says there is none.
    bool solved = false;
    std::string resultText;
    std::vector<VoronkaLayer> layers;  // what the crater stores
};

inline constexpr std::string_view kChargeTooDeepMessage =
    "Глубина заложения заряда превышает высоту воронки. Измените величину глубины заложения "
    "заряда.";
inline constexpr std::string_view kNoSolutionText =
    "Вес сосредоточенного заряда: решение отсутствует.";

CraterChargeResult ComputeCraterCharge(const CraterChargeInput& in);
