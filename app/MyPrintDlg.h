#pragma once

#include "host/ToolDialog.h"

class CMainFrame;
class QCheckBox;

// "Печать": which views to print (left photo, right photo, Plan), in colour
// or in print style. The choices are the document's; OK stores them and
// starts the printing run.
class MyPrintDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit MyPrintDlg(CMainFrame& frame);

    // The mode reset closes the dialog without keeping its boxes.
    void OnFinish() {}

private:
    void OnClickedOk();
    void OnPrintSetup();
    void OnPrintVisibility();

    QCheckBox* left_ = nullptr;
    QCheckBox* right_ = nullptr;
    QCheckBox* plan_ = nullptr;
    QCheckBox* colour_ = nullptr;

    CMainFrame& frame_;
};
