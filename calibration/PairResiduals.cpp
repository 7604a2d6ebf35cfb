/*
 * Turns the two shown photo pages into one residual list: each page is asked for its pairs against
 * the other page's nodes, and the totals come from the residuals that are kept.
 */
#include "calibration/PairResiduals.h"

#include <algorithm>
#include <cmath>

#include "model/Manag.h"

double PairResiduals::SumAbs() const {
    double sum = 0.0;
    for (double d : delts)
        sum += std::fabs(d);
    return sum;
}

double PairResiduals::MeanAbs() const {
    // The empty check keeps a list with no residuals at 0 instead of dividing by zero; residuals
    // {1, -3} give a sum of 4 and a mean of 2.
    return delts.empty() ? 0.0 : SumAbs() / static_cast<double>(delts.size());
}

PairResiduals CollectPairResiduals(const Manag* left, const Manag* right) {
    PairResiduals result;
    if (!left || !right)
        return result;
    std::vector<double> bases;
    // The second call empties the vectors again: the right photo's residuals stay.
    const int a =
        left->CollectPairResiduals(const_cast<ShapeList*>(&right->nodeList), result.delts, bases);
    const int b =
        right->CollectPairResiduals(const_cast<ShapeList*>(&left->nodeList), result.delts, bases);
    result.rows = std::max(a, b);
    return result;
}
