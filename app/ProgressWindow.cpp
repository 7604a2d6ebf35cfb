#include "app/ProgressWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(QWidget* parent, const QString& title)
    : QDialog(parent), bar_(new QProgressBar(this)) {
    setWindowTitle(title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(372);
    layout->addWidget(bar_);
    adjustSize();
    setFixedSize(size());
}

void ProgressWindow::ShowOver(QWidget* mainWindow) {
    const int w = width(), h = height();
    move(mainWindow->mapToGlobal(
        QPoint(mainWindow->width() / 2 - w / 2, mainWindow->height() / 2 + h / 2)));
    show();
    raise();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        OnEnterOrEsc();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}
