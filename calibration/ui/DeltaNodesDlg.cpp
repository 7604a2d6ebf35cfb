/*
 * Shows the residuals of the node pairs on the left and right photo pages the host shows, with
 * their total under the list. The constructor fills both once, and Refresh rebuilds them from the
 * pages shown at the time of the call. Enter sends the keyboard back to the active view.
 */
#include "calibration/ui/DeltaNodesDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "calibration/PairResiduals.h"
#include "calibration/ui/ResidualList.h"
#include "host/DialogHost.h"
#include "host/HostView.h"
#include "model/NumberFormat.h"

DeltaNodesDlg::DeltaNodesDlg(DialogHost& host) : QDialog(host.MainWindow()), host_(host) {
    setWindowTitle(QStringLiteral("Delta узлов"));
    list_ = new ResidualList(this);
    list_->setObjectName("10421");
    summary_ = new QLabel(this);
    summary_->setObjectName("10342");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(summary_);
    Refresh();
}

// Fill builds the rows and returns the pairs. The summary shows their SumAbs with four decimals.
void DeltaNodesDlg::Refresh() {
    const PairResiduals pairs =
        list_->Fill(host_.ShownPage(ViewId::LeftPhoto), host_.ShownPage(ViewId::RightPhoto), 1.0);
    summary_->setText(
        QString::fromStdString("Суммарная погрешность\n" + FormatFixed(pairs.SumAbs(), 4)));
}

void DeltaNodesDlg::keyPressEvent(QKeyEvent* event) {
    // Enter hands the keyboard back to the view being worked in; Escape
    // hides the list as the close box does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (HostView* view = host_.ViewOf(host_.ActiveView()))
            view->TakeFocus();
        // Accepting and returning keeps QDialog's own Enter handling from running.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
