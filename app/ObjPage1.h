#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "app/SettingsFields.h"

class CMainFrame;

// "Св-ва": decimals of the labels, node sizes on the photos and on the
// Plan, the Plan's dimension font and the Plan's rotation. The arrows step
// the values. Whatever uses a field (its arrows, Enter, leaving it, the
// sheet's close) takes the text typed into it first: a number within the
// field's range is taken as the document keeps it, any other text is
// refused with a message naming the field and its range, and the field
// shows the value kept again.
class ObjPage1 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage1(CMainFrame& frame);

    // The steps of the arrows: a positive delta lowers the value, a
    // negative one raises it. Each takes the typed text first (nothing is
    // stepped when a text is refused); each change is stored and shown at
    // once, and stays within the setting's range.
    void OnDecimalsSpin(int delta);
    void OnPhotoNodeFontSpin(int delta);
    void OnPlanNodeFontSpin(int delta);
    void OnPlanDimFontSpin(int delta);
    void OnPlanRotationSpin(int delta);

    // The text typed into every field, taken or refused with its message;
    // false when one was refused.
    bool TakeTyped();

    // The sheet closes: the typed text is taken, the decimals kept.
    void Store();

private:
    enum Field { kDecimals, kPhotoNode, kPlanNode, kDimFont, kRotation, kFieldCount };

    void ShowFields();
    // The text a field shows for the value in effect.
    QString Shown(Field field) const;
    // The typed value (in its range) applied; the refusal's words when it
    // cannot be, else nothing.
    std::string Apply(Field field, double value);
    void StepDimFont(int delta);
    void SetDecimals(int value);
    void SetPhotoNodeSize(double value);
    void SetPlanNodeSize(double value, bool raised);
    void SetDimFont(double value);
    // The shown partial plan turned to `z` degrees; false when the general
    // plan is shown, which is not turned.
    bool TurnPlanTo(double z);
    // Whether the Plan's node size and dimension font move together.
    bool PlanSizesTogether() const;

    CMainFrame& frame_;
    int decimals_ = 2;
    double photoNodeSize_ = 1;
    double planNodeSize_ = 0.01;
    double dimFont_ = 0.01;
    double rotation_ = 0;
    double rotationStep_ = 1.0;
    bool taking_ = false;  // a box shown while taking ends no second take
    std::array<settingsfields::SpinField, kFieldCount> fields_;
};
