#pragma once

#include <vector>

class Manag;

// The residuals ("delt") of the point pairs of the two photos shown in the
// photo views, as the calibration dialogs list them: the residuals are those
// of the right photo's nodes that have a partner on the left photo, in the
// right photo's list order; the list has as many rows as the larger of the
// two photos' pair counts.
struct PairResiduals {
    std::vector<double> delts;
    int rows = 0;

    // Over the residuals collected; rows beyond them (a point marked on the
    // left photo only) have nothing to add.
    double SumAbs() const;
    // The mean of the residuals collected; 0 with none.
    double MeanAbs() const;
};

// Null pages give no pairs.
PairResiduals CollectPairResiduals(const Manag* left, const Manag* right);
