#pragma once

#include <QDialog>

class DialogHost;

// A modeless dialog that goes with a tool of the main window: Esc and the
// close box end the tool through the mode reset, which runs the dialog's
// close routine and deletes it, once the dialog has taken its typed fields.
// Enter takes the typed fields and gives the keyboard back to the active view.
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
    // What Esc and the close box take from the fields before the dialog
    // goes; false (after telling the user why) keeps it open for correction.
    virtual bool TakeFieldsBeforeClosing() { return true; }
    // False when the dialog stays open.
    bool CloseToolDialog();

    DialogHost& host_;
};
