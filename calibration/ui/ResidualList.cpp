/*
 * Fills and lays out a two-column table of point-pair residuals, with one row per collected pair,
 * and keeps both column widths proportional to the viewport as the list is resized.
 */
#include "calibration/ui/ResidualList.h"

#include <QHeaderView>
#include <QResizeEvent>

#include "model/NumberFormat.h"

ResidualList::ResidualList(QWidget* parent) : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("delt")});
    for (int c = 0; c < columnCount(); ++c)
        horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    SizeColumns();
}

PairResiduals ResidualList::Fill(const Manag* left, const Manag* right, double scale) {
    PairResiduals pairs = CollectPairResiduals(left, right);
    // Dropping to zero rows first deletes the old items, so no value from an earlier fill survives
    // in a reused row.
    setRowCount(0);
    setRowCount(pairs.rows);
    for (int i = 0; i < pairs.rows; ++i) {
        setItem(i, 0, new QTableWidgetItem(QString::fromStdString(FormatInt(i + 1))));
        const auto k = static_cast<std::size_t>(i);
        // The rows come from pairs.rows, which may exceed the number of residuals. Those extra
        // rows get an empty cell instead of reading past the vector.
        const QString delt = k < pairs.delts.size()
                                 ? QString::fromStdString(FormatShown(pairs.delts[k] * scale, 3))
                                 : QString();
        setItem(i, 1, new QTableWidgetItem(delt));
    }
    return pairs;
}

QString ResidualList::Cell(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void ResidualList::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The base handler runs first, so viewport() already has its new width when the columns are
    // sized.
    SizeColumns();
}

void ResidualList::SizeColumns() {
    const int width = viewport()->width();
    setColumnWidth(0, static_cast<int>(width * 0.18));
    setColumnWidth(1, static_cast<int>(width * 0.8));
}
