#pragma once

#include "app/ProgressWindow.h"

// The small window that shows how far the loading of photos has come.
class LoadProcDlg : public ProgressWindow {
    Q_OBJECT
public:
    explicit LoadProcDlg(QWidget* parent);
};

// Shows a new progress window over the main window: centred across, just
// below the middle. The caller deletes it when the loading is over.
LoadProcDlg* ShowLoadProgress(QWidget* mainWindow);
