#pragma once

#include "host/ToolDialog.h"
#include "shapes/SplinePanel.h"

class QAbstractSpinBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The curve panel that goes with the curve tool: open or closed, line type,
// width and colour of new curves, the last point taken back or restored, and
// the curve finished. Its settings are the document's curve settings.
class SplineDlg : public ToolDialog, public SplinePanel {
    Q_OBJECT
public:
    explicit SplineDlg(DialogHost& host);
    ~SplineDlg() override;

    bool OpenCurve() const override { return openCurve_; }

    void OnKindChanged(int index);
    void OnDashChanged(int index);
    // One step of the width's arrows: up (positive) widens by 0.01 up to a
    // metre, down narrows by 0.01 while the width, to two decimals, is above
    // 0.01. The step starts from what the edit shows, typed or not; a width
    // that is no number or beyond a metre is refused.
    void OnWidthStep(int steps);
    // The edit left: a width it holds is taken, a wrong text kept quietly.
    void OnWidthLeft();
    void OnUndoPoint();
    void OnRedoPoint();
    void OnFinishCurve();
    // The colour the colour button's dialog chose.
    void OnColorChosen(int r, int g, int b);
    // Run by the main window's mode reset, once: from then on the curves
    // ask the panel nothing.
    void OnFinish();

    QComboBox* kindCombo = nullptr;         // 10299
    QComboBox* dashCombo = nullptr;         // 10301
    QAbstractSpinBox* widthSpin = nullptr;  // 10303 with its arrows 10304
    QLineEdit* widthEdit = nullptr;         // the spin's edit
    QPushButton* finishButton = nullptr;    // 10307
    QPushButton* undoButton = nullptr;      // 10305
    QPushButton* redoButton = nullptr;      // 10306
    QPushButton* colorButton = nullptr;     // 10404

protected:
    // Enter: the typed width is taken, as the arrows take it.
    void ReadFields() override;

private:
    // The panel's width becomes the width of new curves and of the one
    // being drawn.
    void UseWidth();
    void OnInitDialog();
    void ShowWidth();
    void ShowColor(int r, int g, int b);
    void RedrawPlan();

    bool openCurve_ = true;
    double width_ = 0;
};
