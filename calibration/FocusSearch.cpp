#include "calibration/FocusSearch.h"

namespace {
constexpr double kHalfRange = 0.0025;  // metres each side of the nominal focus
constexpr int kSteps = 100;
}  // namespace

double FocusSearchStep() {
    return 2 * kHalfRange / kSteps;
}

FocusSearchResult SearchFocus(double current, double nominal,
                              const std::function<double(double)>& meanAt) {
    FocusSearchResult r;
    r.focus = current;
    r.before = r.mean = meanAt(current);
    const double lo = nominal - kHalfRange;
    const double hi = nominal + kHalfRange;
    const double step = (hi - lo) / kSteps;
    // Accumulated as the steps go: 100 or 101 foci are tried.
    for (double f = lo; f < hi; f += step) {
        const double e = meanAt(f);
        ++r.tried;
        // A NaN never compares less, nor does anything compare less than one.
        if (e < r.mean) {
            r.mean = e;
            r.focus = f;
            r.improved = true;
        }
    }
    return r;
}
