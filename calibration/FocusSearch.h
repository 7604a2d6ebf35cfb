#pragma once

#include <functional>

// The search of the focus dialog: about 100 foci across nominal ± 2.5 mm,
// each judged by the mean absolute residual it gives. The current focus is
// measured first and a focus tried replaces it only when strictly better, so
// a search that finds nothing better leaves the focus where it was.
struct FocusSearchResult {
    double focus = 0;   // the focus to keep, metres
    double mean = 0;    // its mean absolute residual
    double before = 0;  // the mean at the current focus
    bool improved = false;
    int tried = 0;  // foci tried besides the current one
};

// `meanAt` sets the focus, recomputes and answers the mean (not a number
// when there is nothing to compare, which never wins).
FocusSearchResult SearchFocus(double current, double nominal,
                              const std::function<double(double focus)>& meanAt);

// The distance between two foci tried.
double FocusSearchStep();
