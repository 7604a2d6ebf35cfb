#include "app/ToolDialog.h"

#include <QCloseEvent>

#include "app/MainFrame.h"

ToolDialog::ToolDialog(CMainFrame& frame) : QDialog(&frame), frame_(frame) {}

void ToolDialog::CloseToolDialog() {
    hide();
    frame_.ResetMode(false);
}

void ToolDialog::reject() {
    CloseToolDialog();
}

void ToolDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    CloseToolDialog();
}
