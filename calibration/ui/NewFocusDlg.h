#pragma once

#include "host/ToolDialog.h"

class CameraModel;
class QLabel;
class ResidualList;
class TrackBar;

// "Уточнение фокуса объектива": the simple model's focus on a slider in
// micrometres, the residuals of the shown photo pair in millimetres, back to
// the nominal focus, and a search for the focus with the smallest mean
// residual around the nominal one, which keeps the current focus unless a
// focus tried is strictly better.
class NewFocusDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit NewFocusDlg(DialogHost& host);

    TrackBar* Slider() const { return slider_; }
    QLabel* FocusLabel() const { return focusLabel_; }
    ResidualList* List() const { return list_; }
    QLabel* Summary() const { return summary_; }

    void RefreshResiduals();
    // The mean absolute residual of the shown pair in thousandths; not a
    // number when the photos share no pair, so that no focus is preferred.
    double MeanAbsResidual() const;

    void OnDefaultFocus();
    void OnRefineFocus();

private:
    void OnInitDialog();
    void OnVScroll();
    void OnFocusReleased();
    // The slider's range around the current focus, and its position.
    void CentreSlider();
    void SetFocusLabel();

    CameraModel& camera_;
    TrackBar* slider_ = nullptr;
    QLabel* focusLabel_ = nullptr;
    ResidualList* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
