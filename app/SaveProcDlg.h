#pragma once

#include "app/ProgressWindow.h"

// The small window that shows how far a document save has come.
class SaveProcDlg : public ProgressWindow {
    Q_OBJECT
public:
    explicit SaveProcDlg(QWidget* parent);

protected:
    // Enter and Esc give the keyboard back to the main window.
    void OnEnterOrEsc() override;
};
