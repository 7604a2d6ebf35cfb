#include "app/LoadProcDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

LoadProcDlg::LoadProcDlg(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Загрузка снимков"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    bar_->setObjectName("10411");
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(372);
    layout->addWidget(bar_);
    adjustSize();
    setFixedSize(size());
}

void LoadProcDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoadProcDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}

LoadProcDlg* ShowLoadProgress(QWidget* mainWindow) {
    auto* progress = new LoadProcDlg(mainWindow);
    const int w = progress->width(), h = progress->height();
    progress->move(mainWindow->mapToGlobal(
        QPoint(mainWindow->width() / 2 - w / 2, mainWindow->height() / 2 + h / 2)));
    progress->show();
    progress->raise();
    return progress;
}
