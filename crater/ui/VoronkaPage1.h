#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "platform/ui/NumberEdit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// One soil layer of the crater wizard: its height, soil type, accepted
// specific explosive consumption and frozen ground.
class VoronkaPage1 : public QWidget {
public:
    explicit VoronkaPage1(QWidget* parent);

    // A soil chosen: its range shown, the accepted consumption set to the
    // middle of it; frozen ground only for the soils that can freeze.
    void OnSoilChanged();
    // The layer after reading the edits; the consumption without the
    // frozen-ground factor, which the computation applies.
    CraterLayerInput GetLayer();
    // A stored layer shown as it was; the consumption is not recomputed.
    void SetLayer(double height, double consumption, int soil, bool frozen);
    void ReadEdits();
    // The edits as a step of the wizard takes them: all or none, a refused
    // text reported and kept for correction.
    bool CheckEdits();
    // The edits as their refusals name them; the first layer's height, which
    // is not typed, is none of them.
    std::vector<numberedit::Field> Fields();
    void Refresh();

    double height = 0;       // metres
    double consumption = 0;  // accepted, kg/m^3
    bool frozen = false;
    std::string soilText;

    QComboBox* soilList = nullptr;         // 10154
    QLabel* soilLabel = nullptr;           // 10158
    QLineEdit* heightEdit = nullptr;       // 10141
    QLineEdit* consumptionEdit = nullptr;  // 10163
    QCheckBox* frozenCheck = nullptr;      // 10147

private:
    void ShowSoilText();
    void ReserveSoilTextRoom();
};
