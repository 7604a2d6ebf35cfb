#include "crater/CraterCharge.h"

#include <array>
#include <cmath>
#include <iterator>

#include "model/NumberFormat.h"

namespace {

constexpr std::array<SoilType, kSoilCount> kSoils{{
    {"Свеженасыпанная рыхлая земля", 0.37, 0.47},
    {"Растительный грунт", 0.47, 0.81},
    {"Супесок", 0.8, 1.1},
    {"Суглинок", 0.97, 1.19},
    {"Песок плотный или влажный", 1.19, 1.27},
    {"Глина", 1.17, 1.28},
    {"Сыпучий песок", 1.51, 1.69},
    {"Крепкие глины, лесс, мел, гипс, туфы трещиноватые, плотная тяжелая пемза, конгломерат и "
     "брекчии на известковом цементе",
     1.28, 1.5},
    {"Песчанник на глинистом цементе, сланец глинистый, известняк, мергель, плотная карбоновая "
     "глина",
     1.28, 1.64},
    {"Песчанник на известковом цементе, доломит, изветняк, магнезит, крепкий мергель", 1.28, 1.78},
    {"Крепкие песчанники и известняки", 1.36, 2.0},
    {"Гранит, гранодиорит", 1.78, 2.28},
    {"Кварцит", 1.78, 2.0},
    {"Базальт, андезит", 1.78, 2.28},
    {"Порфирит", 2.0, 2.15},
    {"Бетон строительный", 2.0, 2.6},
    {"Железобетон(выбивание бетона)", 6.8, 6.8},
}};

// f(n): each step holds from the previous step's end (0 for the first) up
// to, not including, its own end. The values are the table's as printed.
struct Step {
    double end;
    double f;
};
constexpr Step kSteps[] = {
    {0.1, 0.33}, {0.15, 0.34}, {0.2, 0.35}, {0.25, 0.36}, {0.3, 0.37}, {0.35, 0.39},
    {0.4, 0.41}, {0.45, 0.43}, {0.5, 0.46}, {0.55, 0.49}, {0.6, 0.53}, {0.65, 0.57},
    {0.7, 0.61}, {0.75, 0.66}, {0.8, 0.72}, {0.85, 0.78}, {0.9, 0.84}, {0.95, 0.92},
    {1, 1},      {1.05, 1.09}, {1.1, 1.19}, {1.15, 1.29}, {1.2, 1.41}, {1.25, 1.54},
    {1.3, 1.67}, {1.35, 1.82}, {1.4, 1.98}, {1.45, 2.16}, {1.5, 2.35}, {1.55, 2.55},
    {1.6, 2.77}, {1.65, 3},    {1.7, 3.25}, {1.75, 3.52}, {1.8, 3.81}, {1.85, 4.12},
    {1.9, 4.45}, {1.95, 4.8},  {2, 5.17},   {2.05, 5.59}, {2.1, 5.99}, {2.15, 6.41},
    {2.2, 6.91}, {2.25, 7.42}, {2.3, 7.95}, {2.35, 8.51}, {2.4, 9.11}, {2.45, 9.74},
    {2.5, 10.4}, {2.55, 11.1}, {2.6, 11.8}, {2.65, 12.6}, {2.7, 13.4}, {2.75, 14.3},
    {2.8, 15.2}, {2.85, 16.1}, {2.9, 17.1}, {2.95, 18.1}, {3, 19.2},   {3.1, 21.5},
    {3.2, 24.1}, {3.3, 26.8},  {3.4, 29.8}, {3.5, 33},    {3.6, 36.5}, {3.7, 40.3},
    {3.8, 44.4}, {3.9, 48.8},  {4, 53.5},   {4.1, 56.6},  {4.2, 64},   {4.3, 69.8},
    {4.4, 76},   {4.5, 82.6},  {4.6, 89.6}, {4.7, 97.1},  {4.8, 105},  {4.9, 113},
    {5, 122},    {5.5, 175},   {6, 243},    {6.5, 330},   {7, 438},    {7.5, 571},
    {8, 732},    {8.5, 924},   {9, 1151},   {9.5, 1418},  {10, 1727},  {11, 2494},
    {12, 3483},  {13, 4747},   {14, 6315},  {15, 8233},   {16, 10548}, {17, 13369},
    {18, 16566}, {19, 20372},  {20, 24789},
};
static_assert(std::size(kSteps) == 99);

constexpr double kThirdOfPi = 1.0471975511965965;  // pi / 3
constexpr double kTwoPi = 6.28318530717958;

// W / H in percent, rounded half away from zero, within the slider's range.
int SliderPosition(double charge, double depth) {
    const double percent = charge / depth * 100;
    if (!std::isfinite(percent))
        return 0;
    const double rounded = std::round(percent);
    return rounded < 0 ? 0 : rounded > 100 ? 100 : static_cast<int>(rounded);
}

std::string WeightText(double c) {
    return "Вес сосредоточенного заряда: " + FormatFixed(c, 3) + " кг";
}

}  // namespace

const SoilType* FindSoil(int index) {
    return index >= 0 && index < kSoilCount ? &kSoils[static_cast<std::size_t>(index)] : nullptr;
}

std::string SoilName(int index) {
    const SoilType* soil = FindSoil(index);
    return soil ? soil->name : "";
}

std::optional<double> LookupCraterFunction(double n) {
    if (!(n >= 0))
        return std::nullopt;  // negative or NaN
    for (const Step& s : kSteps)
        if (n < s.end)
            return s.f;
    return std::nullopt;
}

CraterChargeResult ComputeCraterCharge(const CraterChargeInput& in) {
    const double R = in.radius, H = in.depth, W = in.charge;
    CraterChargeResult out;
    out.sliderPosition = SliderPosition(W, H);
    out.depthText = "Глубина заложения заряда: " + FormatFixed(W, 3) + " м.";

    const std::size_t count = in.layers.size();
    if (count == 0) {
        // A crater read without its layers: nothing to compute from.
        out.stopped = true;
        return out;
    }
    if (count == 1 && W > H) {
        out.stopped = true;
        out.message = std::string(kChargeTooDeepMessage);
        return out;
    }

    // Consumptions as the computation uses them: frozen ground takes more.
    std::vector<double> q(count);
    for (std::size_t i = 0; i < count; ++i) {
        const CraterLayerInput& l = in.layers[i];
        q[i] = l.frozen ? l.consumption * kFrozenFactor : l.consumption;
        out.layers.push_back(
            VoronkaLayer{l.soil, l.height, l.frozen ? q[i] / kFrozenFactor : q[i], l.frozen});
    }

    const std::optional<double> f = LookupCraterFunction(R / W);
    // Without f(n) (a charge too shallow for the crater's width) there is
    // no weight to compute; -1 marks it as no solution.
    double C = -1;
    bool chargeBelowLayers = true;
    if (count == 1) {
        if (W == 0)
            C = q[0] * 18 * R * R * R;
        else if (f)
            C = *f * q[0] * W * W * W;
    } else {
        // The top layer is cut so that the layers end at the charge.
        std::vector<double> t(count);
        double lower = 0;
        for (std::size_t i = 1; i < count; ++i) {
            t[i] = in.layers[i].height;
            lower += t[i];
        }
        t[0] = W - lower;
        chargeBelowLayers = t[0] > 0;
        // The consumption averaged with the depth of each layer's middle as weight.
        double M = 0, top = 0;
        for (std::size_t i = 0; i < count; ++i) {
            M += t[i] * q[i] * (top + t[i] / 2);
            top += t[i];
        }
        if (W != 0 && f) {
            const double qEff = M / (W * W * 0.5);
            C = *f * qEff * W * W * W;
        }
    }

    out.C = C;
    out.V = R * kThirdOfPi * R * H;
    out.P = R * kTwoPi;
    out.solved = C > 0 && chargeBelowLayers;
    out.resultText = out.solved ? WeightText(C) : std::string(kNoSolutionText);
    return out;
}
