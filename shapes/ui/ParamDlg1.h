#pragma once

#include <QDialog>

#include <string>

#include "shapes/ParamDialogs.h"

class QAbstractSpinBox;
class QColor;
class QComboBox;
class QLabel;
class QPushButton;

// "Параметры": the colour and draw order of an object and, for straight
// lines and curves, the pen width and line type. Modal; the tool that opens
// it reads Result() after OK.
class ParamDlg1 : public QDialog {
    Q_OBJECT
public:
    explicit ParamDlg1(const ShapeParams& params, QWidget* parent = nullptr);
    ~ParamDlg1() override;

    // The values as the dialog holds them; after OK, the user's choice.
    const ShapeParams& Result() const { return params_; }

    // One step of the spin arrows: positive up, negative down. The width
    // moves by 0.02, never below what one step down from 0.02 leaves nor above
    // a metre; the layer moves by 1 without bounds.
    void OnWidthSpin(int steps);
    void OnLayerSpin(int steps);
    void OnColor(const QColor& color);
    void OnOkClicked();

private:
    class SpinEdit;
    void OnInitDialog();
    void ShowValues();
    void ShowColor();
    // The typed width and layer; false (after telling the user) when one is
    // not a number, or the width is beyond a metre.
    bool TakeEdits();

    ShapeParams params_;
    QPushButton* colorButton_ = nullptr;  // 10406
    QLabel* typeLabel_ = nullptr;         // 10229
    QComboBox* typeCombo_ = nullptr;      // 10225
    QLabel* widthLabel_ = nullptr;        // 10230
    SpinEdit* widthEdit_ = nullptr;       // 10228 with its spin 10212
    std::string shownWidth_;              // the width as last shown
    SpinEdit* layerEdit_ = nullptr;       // 10373 with its spin 10437
};
