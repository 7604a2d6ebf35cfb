#pragma once

#include "host/ToolDialog.h"

class CMainFrame;
class QLineEdit;

// "Вращение осей": turns the shown Plan about X, Y and Z in whole degrees,
// keeps the totals in the document settings (X and Y in radians, Z in
// degrees), puts the Plan nodes back where they were made, and puts back the
// tilts about X and Y that a new pose pass or a reopened document dropped.
class RotAxisDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit RotAxisDlg(CMainFrame& frame);

    // A click on a spin, as the spin reports it: a positive delta takes one
    // step off the angle, a negative one adds a step (the up arrow).
    void OnDeltaPosRotX(int delta);
    void OnDeltaPosRotY(int delta);
    void OnDeltaPosRotZ(int delta);
    // "Исходное положение".
    void OnResetPosition();
    // "Загрузить сохр.углы".
    void OnLoadSavedAngles();
    // Called by the mode reset that closes the dialog.
    void OnFinish() {}

    double step = 1.0;  // degrees per click
    double angleX = 0;  // degrees, as shown
    double angleY = 0;
    double angleZ = 0;

private:
    void LoadAngles();
    void ShowAngles();

    QLineEdit* editX_ = nullptr;  // 10334
    QLineEdit* editY_ = nullptr;  // 10336
    QLineEdit* editZ_ = nullptr;  // 10338

    CMainFrame& frame_;
};
