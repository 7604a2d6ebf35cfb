#pragma once

#include "host/ToolDialog.h"
#include "shapes/LinePanel.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QAbstractSpinBox;
class Shape;

// The modeless panel "Построение линий": what the Plan's line tool does (eight
// kinds), a typed offset distance, typed X, Y of a new line's vertex, the
// fillet radius, the pen width, the line type and the line and rectangle
// colours. The line tools switch its controls while they work, through
// LinePanel, while it is open.
class ParallDlg : public ToolDialog, public LinePanel {
    Q_OBJECT
public:
    explicit ParallDlg(DialogHost& host);
    ~ParallDlg() override;

    // Run by the main window's mode reset, once.
    void OnFinish();

    // The kind buttons, 1..8 in the panel's order.
    void OnKind(int kind);
    void OnDistanceOk();
    void OnCoordinateOk();
    void OnRadiusOk();
    void OnRadiusKillFocus();
    // One step of the width spin: up adds 0.01 up to a metre, down takes
    // 0.01 off while the width is above 0.01 at two decimals.
    void OnWidthSpin(bool up);
    // The width entry left: a width it holds is taken, a wrong text kept
    // quietly.
    void OnWidthKillFocus();
    void OnLineTypeChanged();
    void OnLineColor();
    void OnRectangleColor();

    // --- what the line tools switch ---
    void EnableDistanceEdit(bool enable) override;
    void EnableDistanceOk(bool enable) override;
    void EnableKind(Kind kind, bool enable) override;
    void ShowDistance(double distance) override;
    void EnableRadius(bool enable) override;
    void ShowRadius(double radius) override;
    Typed TakeTypedDistance(double& distance) override;
    Typed TakeTypedRadius(double& radius) override;

    double distance = 0;
    double x = 0;
    double y = 0;
    double radius = 1.0;
    double width = 0;

protected:
    void ReadFields() override;

private:
    void OnInitDialog();
    // Every entry that can be typed in, all or none; false after a refusal.
    bool TakeEntries();
    // The panel's width becomes the width of new lines and of the one
    // being built.
    void UseWidth();
    void SelectKind(int kind);
    void EnableCoordinates(bool enable);
    void ShowValues();
    void ShowColors();
    // Asks for a colour starting from the stored one; a chosen colour goes
    // to the shape being built and into the stored one.
    void AskNewShapeColor(int& r, int& g, int& b);
    // The shape the Plan's creation tool is building, or null.
    Shape* ShapeBeingBuilt() const;

    QRadioButton* kinds_[8] = {};            // 10199 10200 10201 10202 10207 10216 10283 10358
    QLineEdit* distanceEdit_ = nullptr;      // 10195
    QPushButton* distanceOk_ = nullptr;      // 10196
    QLineEdit* xEdit_ = nullptr;             // 10203
    QLineEdit* yEdit_ = nullptr;             // 10204
    QPushButton* coordinateOk_ = nullptr;    // 1012
    QLineEdit* radiusEdit_ = nullptr;        // 10208
    QPushButton* radiusOk_ = nullptr;        // 10181
    QLineEdit* widthEdit_ = nullptr;         // 10210
    QAbstractSpinBox* widthSpin_ = nullptr;  // 10211
    QComboBox* lineType_ = nullptr;          // 10224
    QPushButton* lineColor_ = nullptr;       // 10402
    QPushButton* rectColor_ = nullptr;       // 10403
    bool finished_ = false;
    // Typed by the user and not used yet: the pointer's live value does not
    // overwrite it, and the next click, Enter or OK uses it.
    bool distanceTyped_ = false;
    bool coordinatesTyped_ = false;
    bool radiusTyped_ = false;
};
