#pragma once

#include <QTableWidget>

#include "calibration/PairResiduals.h"

class Manag;

// The residual list of the calibration dialogs: columns "№" and "delt",
// full-row selection, movable column headers, the columns 0.18 and 0.8 of
// the list's width. Each dialog shows the residuals in its own unit and
// writes its own summary from what Fill answers.
class ResidualList : public QTableWidget {
    Q_OBJECT
public:
    explicit ResidualList(QWidget* parent = nullptr);

    // Empties the list and fills it with the pairs of the two photos: row i
    // shows its place i + 1 and residual i x scale with 3 decimals; rows
    // without a collected residual show no value.
    PairResiduals Fill(const Manag* left, const Manag* right, double scale);
    QString Cell(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeColumns();
};
