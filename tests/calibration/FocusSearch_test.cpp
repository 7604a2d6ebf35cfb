/*
 * Checks that SearchFocus measures the residual at the current focus first, then tries 101 foci
 * spread around the nominal one, and moves only to a focus whose residual is strictly lower. Scene
 * stands in for the camera: its residual rises by 1000 per unit of focus away from a chosen true
 * focus, so the best focus on the grid is known in advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calibration/FocusSearch.h"

namespace {

// A scene whose residuals grow with the distance from its true focus, as a
// camera whose focal length followed the focus would give them.
struct Scene {
    double trueFocus;
    std::vector<double> asked;
    // Records each focus before answering, so the test can check that the current focus is asked
    // first.
    double operator()(double f) {
        asked.push_back(f);
        return 1000.0 * std::fabs(f - trueFocus) + 0.25;
    }
};

TEST(FocusSearch, FindsTheTrueFocusInsideTheRangeAndKeepsTheFocusOtherwise) {
    const double nominal = 0.006;
    const double step = FocusSearchStep();
    struct Case {
        const char* name;
        double current;
        double trueFocus;
        bool improved;
    };
    // Outside the range the focus stays when the current one beats every step: from 0.0088, with
    // the true focus at 0.0105, the residual is 1.95, while a step near 0.0085 still gives about
    // 2.25.
    const Case cases[] = {
        {"between two steps", nominal, 0.0071234, true},
        {"near the lower end", 0.0081, 0.00352, true},
        {"near the upper end", nominal, 0.00848, true},
        {"from outside the range", 0.0095, 0.0049, true},
        {"already there", 0.0054321, 0.0054321, false},
        {"outside, at the current focus", 0.0092, 0.0092, false},
        {"outside, nearer than every step", 0.0088, 0.0105, false},
        {"below, nearer than every step", 0.0033, 0.0010, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{c.trueFocus, {}};
        // std::ref hands over the scene itself, so scene.asked holds the calls afterwards even if
        // the search copies the callable it is given.
        const FocusSearchResult r = SearchFocus(c.current, nominal, std::ref(scene));
        ASSERT_FALSE(scene.asked.empty());
        EXPECT_EQ(scene.asked.front(), c.current) << "the current focus is measured first";
        EXPECT_EQ(r.tried, 101) << "the accumulated steps also reach just below the end";
        EXPECT_EQ(r.improved, c.improved);
        EXPECT_DOUBLE_EQ(r.before, 1000.0 * std::fabs(c.current - c.trueFocus) + 0.25);
        if (c.improved) {
            EXPECT_LE(std::fabs(r.focus - c.trueFocus), step / 2 + 1e-12);
            EXPECT_LT(r.mean, r.before);
        } else {
            EXPECT_EQ(r.focus, c.current);
            EXPECT_EQ(r.mean, r.before);
        }
    }
}

TEST(FocusSearch, EqualOrUnknownResidualsKeepTheFocus) {
    // A focus that changes nothing, and photos without pairs.
    for (double value : {1.5, std::numeric_limits<double>::quiet_NaN()}) {
        int calls = 0;
        const FocusSearchResult r = SearchFocus(0.0052, 0.0052, [&](double) {
            ++calls;
            return value;
        });
        EXPECT_FALSE(r.improved);
        EXPECT_EQ(r.focus, 0.0052);
        // One call for the current focus, plus one for each focus tried; an equal residual or a
        // NaN never counts as lower.
        EXPECT_EQ(calls, r.tried + 1);
    }
    // Of two equally good foci the first one tried stays.
    const FocusSearchResult r =
        SearchFocus(0.009, 0.006, [](double f) { return f < 0.005 ? 1.0 : 2.0; });
    EXPECT_TRUE(r.improved);
    EXPECT_DOUBLE_EQ(r.focus, 0.006 - 0.0025);
}

}  // namespace
