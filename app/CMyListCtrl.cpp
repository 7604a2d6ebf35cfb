/*
 * Shows the stereo-point table and colours it: SetResiduals stores each row's error and base, and
 * ApplyCellColors then asks OnGetCellTextColor for red or black and OnGetCellBkColor for the row
 * shade of every cell. Each resize gives the five columns fixed shares of the viewport's width.
 * Colours change only when ApplyCellColors runs, so it must follow SetResiduals and the filling of
 * rows.
 */
#include "app/CMyListCtrl.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <cmath>
#include <utility>

namespace {

// The shares add up to 1: a viewport 500 pixels wide gives columns of 60, 90, 100, 125 and 125.
constexpr double kColumnShares[] = {0.12, 0.18, 0.20, 0.25, 0.25};
constexpr double kMaxError = 0.1;  // metres: a larger error is suspect
constexpr double kMinBase = 0.15;  // a shorter base measures poorly

}  // namespace

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTableWidget(0, 5, parent) {
    setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("лев."), QStringLiteral("прав."),
                               QStringLiteral("база"), QStringLiteral("погр.")});
    for (int c = 0; c < columnCount(); ++c)
        horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsMovable(true);
    // With no stretching and no horizontal scroll bar, the shares alone fill the width.
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CMyListCtrl::SetResiduals(std::vector<double> errors, std::vector<double> bases) {
    errors_ = std::move(errors);
    bases_ = std::move(bases);
}

QColor CMyListCtrl::OnGetCellTextColor(int row, int column) const {
    const auto r = static_cast<std::size_t>(row);
    // The sign of the error does not count, so -0.12 is as red as 0.12; rows past the stored
    // vectors stay black.
    if (row >= 0 && column == 4 && r < errors_.size() && std::fabs(errors_[r]) > kMaxError)
        return QColor(255, 0, 0);
    if (row >= 0 && column == 3 && r < bases_.size() && bases_[r] < kMinBase)
        return QColor(255, 0, 0);
    return QColor(0, 0, 0);
}

QColor CMyListCtrl::OnGetCellBkColor(int row, int) const {
    // The list is not sorted by its headers, so no column gets the sorted shades.
    if (row % 2 == 1)
        return palette().color(QPalette::Base);
    return QColor(0xFD, 0xF1, 0xF9);
}

void CMyListCtrl::ApplyCellColors() {
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* cell = item(r, c);
            if (!cell) {
                // An empty cell gets an item so that its colours can show.
                cell = new QTableWidgetItem;
                setItem(r, c, cell);
            }
            cell->setForeground(OnGetCellTextColor(r, c));
            cell->setBackground(OnGetCellBkColor(r, c));
        }
    }
}

void CMyListCtrl::resizeEvent(QResizeEvent* event) {
    // The base handling runs first, so the viewport already has its new width.
    QTableWidget::resizeEvent(event);
    SizeColumns();
}

void CMyListCtrl::SizeColumns() {
    const int width = viewport()->width();
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, static_cast<int>(width * kColumnShares[c]));
}
