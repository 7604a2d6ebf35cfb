/*
 * Base of the tool dialogs. Closing by Esc or the window button hides the dialog and resets the
 * frame's mode. Return or Enter gives focus back to the active view before ReadFields takes the
 * typed values.
 */
#include "app/ToolDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"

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

void ToolDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (ViewWidget* view = frame_.View(frame_.ActiveView())) {
        view->activateWindow();
        view->setFocus();
    }
    ReadFields();
    event->accept();
}
