#pragma once

#include <QTableWidget>

#include <vector>

// The point list of the stereo-point dialog: full-row selection, movable
// column headers, columns sized as fractions of the list's width, and cell
// colours that flag poor pairs (a large error, a short base) in red over
// alternating row backgrounds.
class CMyListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    // The error and base of each row that shows values; rows beyond them
    // have none.
    void SetResiduals(std::vector<double> errors, std::vector<double> bases);
    QColor OnGetCellTextColor(int row, int column) const;
    QColor OnGetCellBkColor(int row, int column) const;
    // Every cell takes the colours above.
    void ApplyCellColors();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeColumns();
    std::vector<double> errors_;
    std::vector<double> bases_;
};
