#pragma once

#include "host/ToolDialog.h"

class CMainFrame;
class QLineEdit;

// "Вращение осей": turns the shown partial plan about X, Y and Z in whole
// degrees and keeps its totals in the document settings (X and Y in
// radians, Z in degrees). The totals are the plan's turn (PlanTurn), with
// which it is rebuilt from the photos, so each click turns the plan to the
// new totals and a reopened document shows it as it was. The other plans
// stay; the general plan is made of copies of the partial plans and is not
// turned.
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
    // "Загрузить сохр.углы": the fields show the stored angles, at which
    // the plan always stands; nothing is turned a second time.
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
    // True, after saying so, when the general plan is shown.
    bool RefusedOnGeneralPlan() const;
    // One click of a spin on `angle` (angleX, angleY or angleZ), counted
    // from the shown plan's turn, then the shown plan to the angles of the
    // fields; only a turn about Z moves the drawings.
    void StepAngle(double& angle, int delta, bool turnDrawings);

    QLineEdit* editX_ = nullptr;  // 10334
    QLineEdit* editY_ = nullptr;  // 10336
    QLineEdit* editZ_ = nullptr;  // 10338

    CMainFrame& frame_;
};
