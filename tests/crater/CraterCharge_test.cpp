/*
 * Checks the crater charge computation against worked examples whose expected values are written
 * out as formulas. The soil table supplies the consumption constants, LookupCraterFunction gives
 * f(n) for n = radius / depth, and ComputeCraterCharge combines them with the layers into the
 * weight C and its printed text. The same call also returns the volume, perimeter, slider position
 * and depth text, and says whether it stopped or found no solution.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "model/NumberFormat.h"

namespace {

// Each constant is the midpoint of a soil's consumption range; SoilTable checks that this equals
// the table's own midpoint exactly.
constexpr double kClay = 1.225;    // "Глина": (1.17 + 1.28) / 2
constexpr double kGranite = 2.03;  // "Гранит, гранодиорит": (1.78 + 2.28) / 2

// The text ComputeCraterCharge prints for a solved weight, with the digits already rounded to
// three places.
std::string Weight(const char* digits) {
    return std::string("Вес сосредоточенного заряда: ") + digits + " кг";
}

CraterChargeInput Input(double r, double h, double w, std::vector<CraterLayerInput> layers) {
    return CraterChargeInput{r, h, w, std::move(layers)};
}

}  // namespace

TEST(SoilTable, NamesAndConsumptionRanges) {
    EXPECT_EQ(SoilName(0), "Свеженасыпанная рыхлая земля");
    EXPECT_EQ(SoilName(5), "Глина");
    EXPECT_EQ(SoilName(16), "Железобетон(выбивание бетона)");
    // Soil indices 0 to 16 have names; an index outside that range gives an empty name.
    EXPECT_EQ(SoilName(-1), "");
    EXPECT_EQ(SoilName(17), "");
    const SoilType* clay = FindSoil(5);
    ASSERT_NE(clay, nullptr);
    EXPECT_EQ((clay->min + clay->max) / 2, kClay);
    EXPECT_EQ((FindSoil(11)->min + FindSoil(11)->max) / 2, kGranite);
    EXPECT_EQ(FormatFixed(clay->min, 2) + " - " + FormatFixed(clay->max, 2), "1.17 - 1.28");
}

// f(n) at both sides of the table's steps: each step includes its start and
// excludes its end; there is no value outside [0, 20).
TEST(CraterFunction, StepEdges) {
    // The largest double below 1, so the step ending at 1 is tested at its very last value.
    const double below = std::nextafter(1.0, 0.0);
    const struct {
        double n;
        std::optional<double> f;
    } cases[] = {
        {0, 0.33},
        {0.0999, 0.33},
        {0.1, 0.34},
        {0.95, 1},
        {below, 1},
        {1, 1.09},
        {1.6, 3},
        {2.999, 19.2},
        {3, 21.5},
        {3.05, 21.5},
        {4, 56.6},
        {4.999, 122},
        {5, 175},
        {5.49, 175},
        {9.999, 1727},
        {10, 2494},
        {10.5, 2494},
        {18.5, 20372},
        {19, 24789},
        {std::nextafter(20.0, 0.0), 24789},
        {20, std::nullopt},
        {1e9, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-1e-12, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(LookupCraterFunction(c.n), c.f);
    }
}

// The worked examples: every printed digit, and the values the crater keeps.
TEST(CraterCharge, OneLayer) {
    // Radius 3, crater height 2, charge depth 1, one clay layer covering the whole height.
    const CraterChargeResult r = ComputeCraterCharge(Input(3, 2, 1, {{2, kClay, 5, false}}));
    ASSERT_FALSE(r.stopped);
    // n = 3 / 1 = 3 gives f = 21.5, so C = 21.5 * 1.225 * 1³ = 26.3375, printed as 26.338.
    EXPECT_EQ(r.C, 21.5 * kClay * 1 * 1 * 1);
    EXPECT_EQ(r.resultText, Weight("26.338"));
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(FormatFixed(r.V, 3), "18.850");
    EXPECT_EQ(FormatFixed(r.P, 3), "18.850");
    // Volume pi * 3² * 2 / 3 and perimeter 2 * pi * 3 are both 6 * pi, about 18.850.
    EXPECT_NEAR(r.V, 6 * M_PI, 1e-12);
    EXPECT_NEAR(r.P, 6 * M_PI, 1e-12);
    // Charge depth over crater height in percent: 1 / 2 * 100 = 50.
    EXPECT_EQ(r.sliderPosition, 50);
    EXPECT_EQ(r.depthText, "Глубина заложения заряда: 1.000 м.");
    EXPECT_EQ(r.layers, (std::vector<VoronkaLayer>{{5, 2, kClay, false}}));

    const CraterChargeResult frozen = ComputeCraterCharge(Input(3, 2, 1, {{2, kClay, 5, true}}));
    // Frozen soil multiplies consumption by 1.5: 21.5 * 1.8375 = 39.50625.
    EXPECT_EQ(frozen.C, 21.5 * (kClay * 1.5));
    EXPECT_EQ(frozen.resultText, Weight("39.506"));
    ASSERT_EQ(frozen.layers.size(), 1u);
    EXPECT_EQ(FormatFixed(frozen.layers[0].k, 6), "1.225000") << "kept without the factor";
    EXPECT_TRUE(frozen.layers[0].bMerz);

    // The charge at the surface: the weight from the radius alone.
    const CraterChargeResult surface = ComputeCraterCharge(Input(3, 2, 0, {{2, kClay, 5, false}}));
    // With the charge at depth 0, the formula uses 18 * R³ times the consumption: 1.225 * 18 * 27
    // = 595.35.
    EXPECT_EQ(surface.C, kClay * 18 * 3 * 3 * 3);
    EXPECT_EQ(surface.resultText, Weight("595.350"));
    EXPECT_EQ(surface.sliderPosition, 0);
    EXPECT_EQ(surface.depthText, "Глубина заложения заряда: 0.000 м.");
}

TEST(CraterCharge, OneLayerChargeBelowTheCraterStops) {
    // A charge at 2.5 lies below the crater's height of 2, so nothing is computed.
    const CraterChargeResult r = ComputeCraterCharge(Input(3, 2, 2.5, {{2, kClay, 5, false}}));
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, kChargeTooDeepMessage);
    EXPECT_TRUE(r.layers.empty());
    EXPECT_TRUE(r.resultText.empty()) << "no result is shown for it";
    // 2.5 / 2 * 100 = 125, held to the slider's top of 100.
    EXPECT_EQ(r.sliderPosition, 100);
    EXPECT_EQ(r.depthText, "Глубина заложения заряда: 2.500 м.");

    // No layers also stops, but with no message.
    const CraterChargeResult none = ComputeCraterCharge(Input(3, 2, 1, {}));
    EXPECT_TRUE(none.stopped);
    EXPECT_TRUE(none.message.empty());
}

TEST(CraterCharge, SeveralLayers) {
    // Heights 1.5 (cut to 0.5 at the charge) and 0.5: the deeper layer weighs more.
    const CraterChargeResult two =
        ComputeCraterCharge(Input(3, 2, 1, {{1.5, kClay, 5, false}, {0.5, kGranite, 11, false}}));
    ASSERT_FALSE(two.stopped);
    // Each layer's thickness down to the charge, times its consumption, times the depth of its
    // middle. This gives 0.153125 + 0.76125 = 0.914375. Dividing by W² / 2 = 0.5 gives 1.82875,
    // and * 21.5 gives 39.318.
    const double m = 0.5 * kClay * (0 + 0.5 / 2) + 0.5 * kGranite * (0.5 + 0.5 / 2);
    EXPECT_EQ(two.C, 21.5 * (m / (1 * 1 * 0.5)) * 1 * 1 * 1);
    EXPECT_EQ(two.resultText, Weight("39.318"));
    EXPECT_EQ(FormatFixed(two.V, 3), "18.850");
    EXPECT_EQ(two.layers,
              (std::vector<VoronkaLayer>{{5, 1.5, kClay, false}, {11, 0.5, kGranite, false}}))
        << "the heights as set, not as cut";

    // Three layers, the middle one frozen, R / W = 2.5.
    const CraterChargeResult three = ComputeCraterCharge(
        Input(5, 3, 2, {{1, kClay, 5, false}, {0.6, 0.97, 3, true}, {0.4, kGranite, 11, false}}));
    // The first layer is cut so that the layers sum to the charge depth: 2 - 1 = 1.
    const double t0 = 2 - (0.6 + 0.4);
    const double q1 = 0.97 * 1.5;
    const double m3 = t0 * kClay * (0 + t0 / 2) + 0.6 * q1 * (t0 + 0.6 / 2) +
                      0.4 * kGranite * (t0 + 0.6 + 0.4 / 2);
    // n = 5 / 2 = 2.5 gives f = 11.1. Then m3 = 3.209, 3.209 / 2 * 11.1 * 2³ = 142.4796, printed
    // as 142.480.
    EXPECT_EQ(three.C, 11.1 * (m3 / (2 * 2 * 0.5)) * 2 * 2 * 2);
    EXPECT_EQ(three.resultText, Weight("142.480"));
    // 2 / 3 * 100 = 66.67, rounded to 67.
    EXPECT_EQ(three.sliderPosition, 67);
    EXPECT_EQ(three.depthText, "Глубина заложения заряда: 2.000 м.");
    EXPECT_EQ(three.layers[1].bMerz, true);
    // The frozen layer keeps its consumption without the factor of 1.5.
    EXPECT_EQ(FormatFixed(three.layers[1].k, 6), "0.970000");
}

// No solution is ever printed as a weight.
TEST(CraterCharge, NoSolution) {
    const struct {
        const char* what;
        CraterChargeInput in;
        // Where C is NaN the weight is not compared. Otherwise it is the value C takes when there
        // is no solution: -1 in most cases, 0 with no radius.
        double c;  // NaN: whatever it is
    } cases[] = {
        {"two layers, charge at the surface",
         Input(3, 2, 0, {{2, kClay, 5, false}, {0.5, kClay, 5, false}}), -1},
        {"charge above the lower layer",
         Input(3, 2, 1, {{0.8, kClay, 5, false}, {1.2, kClay, 5, false}}),
         std::numeric_limits<double>::quiet_NaN()},
        {"charge at the lower layer's top",
         Input(3, 2, 1, {{1, kClay, 5, false}, {1, kClay, 5, false}}),
         std::numeric_limits<double>::quiet_NaN()},
        {"one layer, n = 20", Input(20, 2, 1, {{2, kClay, 5, false}}), -1},
        {"one layer, n far beyond the table", Input(30, 2, 0.01, {{2, kClay, 5, false}}), -1},
        {"two layers, n = 20", Input(20, 2, 1, {{1, kClay, 5, false}, {0.5, kClay, 5, false}}), -1},
        {"one layer, no radius, charge at the surface", Input(0, 2, 0, {{2, kClay, 5, false}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CraterChargeResult r = ComputeCraterCharge(c.in);
        EXPECT_FALSE(r.stopped);
        EXPECT_FALSE(r.solved);
        EXPECT_EQ(r.resultText, kNoSolutionText);
        if (!std::isnan(c.c))
            EXPECT_EQ(r.C, c.c);
        // Volume and perimeter do not depend on the charge.
        EXPECT_EQ(r.P, c.in.radius * 6.28318530717958);
        // The result keeps every input layer even when no weight is found.
        EXPECT_EQ(r.layers.size(), c.in.layers.size());
    }
}

// Just inside the table's last step, and at its first.
TEST(CraterCharge, TableEdgesThroughTheComputation) {
    // n = 19.99 falls in the last step, f = 24789: 24789 * 1.225 = 30366.525.
    const CraterChargeResult wide = ComputeCraterCharge(Input(19.99, 2, 1, {{2, kClay, 5, false}}));
    EXPECT_EQ(wide.C, 24789 * kClay);
    EXPECT_EQ(wide.resultText, Weight("30366.525"));
    const CraterChargeResult narrow =
        ComputeCraterCharge(Input(0.05, 2, 1, {{2, kClay, 5, false}}));
    // n = 0.05 falls in the first step, f = 0.33: 0.33 * 1.225 = 0.40425, printed as 0.404.
    EXPECT_EQ(narrow.C, 0.33 * kClay);
    EXPECT_EQ(narrow.resultText, Weight("0.404"));
}

// Halves of the slider round away from zero; the slider holds 0..100.
TEST(CraterCharge, SliderPosition) {
    const struct {
        double w, h;
        int position;
    } cases[] = {{0.125, 1, 13}, {0.124, 1, 12}, {1.5, 3, 50}, {0, 0, 0}, {1, 0, 0}, {3, 2, 100}};
    // 0.125 / 1 gives 12.5, which rounds up to 13, while 12.4 rounds to 12. A zero height gives 0,
    // and 150 is held to 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(ComputeCraterCharge(Input(3, c.h, c.w, {{c.h, kClay, 5, false}})).sliderPosition,
                  c.position);
    }
}

// A Russian locale would print a decimal comma through printf.
TEST(CraterCharge, TextsIgnoreTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no Russian locale on this machine";
    const CraterChargeResult r = ComputeCraterCharge(Input(3, 2, 1, {{2, kClay, 5, false}}));
    // The old locale is restored before the checks, so later tests never run under the Russian
    // one.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(r.resultText, Weight("26.338"));
    EXPECT_EQ(r.depthText, "Глубина заложения заряда: 1.000 м.");
}
