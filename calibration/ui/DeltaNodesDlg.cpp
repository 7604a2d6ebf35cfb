#include "calibration/ui/DeltaNodesDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "calibration/PairResiduals.h"
#include "calibration/ui/ResidualList.h"
#include "model/NumberFormat.h"

DeltaNodesDlg::DeltaNodesDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame) {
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

void DeltaNodesDlg::Refresh() {
    const PairResiduals pairs =
        list_->Fill(frame_.ShownPage(ViewId::LeftPhoto), frame_.ShownPage(ViewId::RightPhoto), 1.0);
    summary_->setText(
        QString::fromStdString("Суммарная погрешность\n" + FormatFixed(pairs.SumAbs(), 4)));
}

void DeltaNodesDlg::keyPressEvent(QKeyEvent* event) {
    // Enter hands the keyboard back to the view being worked in; Escape
    // hides the list as the close box does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ViewWidget* view = frame_.View(frame_.ActiveView())) {
            view->activateWindow();
            view->setFocus();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
