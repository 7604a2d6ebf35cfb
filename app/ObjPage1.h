#pragma once

#include <QWidget>

#include "app/SettingsFields.h"

class CMainFrame;

// "Св-ва": decimals of the labels, node sizes on the photos and on the
// Plan, the Plan's dimension font and the Plan's rotation. The arrows step
// the values; a typed value is taken when the field is left or Enter is
// pressed, if it lies in the field's range; any other text is refused with
// a message naming the range, and the field shows the kept value again.
class ObjPage1 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage1(CMainFrame& frame);

    // The steps of the arrows: a positive delta lowers the value, a
    // negative one raises it. Each change is stored and shown at once.
    void OnDecimalsSpin(int delta);
    void OnPhotoNodeFontSpin(int delta);
    void OnPlanNodeFontSpin(int delta);
    void OnPlanDimFontSpin(int delta);
    void OnPlanRotationSpin(int delta);

    // The sheet closes: the decimals are kept.
    void Store();

private:
    void ShowFields();
    void SetDecimals(int value);
    void SetPhotoNodeSize(float value);
    void SetPlanNodeSize(float value, bool raised);
    void SetDimFont(float value);
    void TurnPlan(double degrees);
    // Whether the Plan's node size and dimension font move together.
    bool PlanSizesTogether() const;
    const settingsfields::Range& RangeOf(const settingsfields::SpinField& field) const;
    void OnTyped(settingsfields::SpinField& field);

    CMainFrame& frame_;
    int decimals_ = 2;
    float photoNodeSize_ = 1;
    float planNodeSize_ = 0.01f;
    float dimFont_ = 0.01f;
    double rotation_ = 0;
    double rotationStep_ = 1.0;
    settingsfields::SpinField decimalsField_, photoNodeField_, planNodeField_, dimFontField_,
        rotationField_;
};
