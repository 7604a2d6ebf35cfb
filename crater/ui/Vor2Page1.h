#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "platform/ui/NumberEdit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class VoronkaDlg;

// The first page of the crater wizard: the crater, created or picked on the
// Plan, its measured radius and depth and the accepted ones.
class Vor2Page1 : public QWidget {
public:
    Vor2Page1(VoronkaDlg& wizard, QWidget* parent);

    void OnCreateCrater();
    void OnPickCraterOnPlan();
    // The outline is complete: both buttons again, no prompt.
    void EnableCraterButtons();
    void ReadEdits();
    // The edits as "Далее" takes them: both or neither, a refused text
    // reported and kept for correction.
    bool CheckEdits();
    // The edits as their refusals name them, in the order they are checked.
    std::vector<numberedit::Field> Fields();
    void Refresh();

    std::string infoText;
    double acceptedDepth = 0;   // H, metres
    double acceptedRadius = 0;  // R, metres
    std::string computedRadiusText = "Расчетное значение:";
    std::string computedDepthText = "Расчетное значение:";

    QLabel* infoLabel = nullptr;            // 10170
    QPushButton* createButton = nullptr;    // 1005
    QPushButton* pickButton = nullptr;      // 10171
    QLineEdit* depthEdit = nullptr;         // 10182
    QLineEdit* radiusEdit = nullptr;        // 10143
    QLabel* computedRadiusLabel = nullptr;  // 10184
    QLabel* computedDepthLabel = nullptr;   // 10186

private:
    VoronkaDlg& wizard_;
};
