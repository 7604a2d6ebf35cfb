#include "app/SaveProcDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

SaveProcDlg::SaveProcDlg(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Сохранение файла"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(372);
    layout->addWidget(bar_);
    adjustSize();
    setFixedSize(size());
}

void SaveProcDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        if (parentWidget()) parentWidget()->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SaveProcDlg::closeEvent(QCloseEvent* event) { event->ignore(); }
