#pragma once

#include <QDialog>

class DialogHost;

// A modeless dialog that goes with a tool of the main window: Esc and the
// close box end the tool through the mode reset, which runs the dialog's
// close routine and deletes it. Enter takes the typed fields and gives the
// keyboard back to the active view.
class ToolDialog : public QDialog {
    Q_OBJECT
public:
    explicit ToolDialog(DialogHost& host);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // What Enter takes from the fields; nothing by default.
    virtual void ReadFields() {}
    void CloseToolDialog();

    DialogHost& host_;
};
