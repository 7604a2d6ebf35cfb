#pragma once

#include "host/ToolDialog.h"

class CMainFrame;
class QCheckBox;
class QPushButton;

// The small modeless dialog that goes with setting mono situation points:
// the aiming marker and the deletion of the last mono point of the photo in
// the active view.
class MapNodeMonoDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit MapNodeMonoDlg(CMainFrame& frame);
    ~MapNodeMonoDlg() override;

    void OnShowSight();
    void OnDeleteLastPoint();
    // Run by the main window's mode reset, once.
    void OnFinish();

    bool ShowSight() const;

private:
    void OnInitDialog();

    bool closing = false;
    QCheckBox* showSightCheck = nullptr;  // 10238
    QPushButton* deleteButton = nullptr;  // 10223

    CMainFrame& frame_;
};

// The open mono-point dialog, or null.
MapNodeMonoDlg* MapNodeMonoDlgInstance();
