#include "host/ToolDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "host/DialogHost.h"
#include "host/HostView.h"

ToolDialog::ToolDialog(DialogHost& host) : QDialog(host.MainWindow()), host_(host) {}

bool ToolDialog::CloseToolDialog() {
    if (!TakeFieldsBeforeClosing())
        return false;
    hide();
    host_.ResetMode(false);
    return true;
}

void ToolDialog::reject() {
    CloseToolDialog();
}

void ToolDialog::closeEvent(QCloseEvent* event) {
    if (CloseToolDialog())
        event->accept();
    else
        event->ignore();
}

void ToolDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (HostView* view = host_.ViewOf(host_.ActiveView()))
        view->TakeFocus();
    ReadFields();
    event->accept();
}
