#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "platform/ui/NumberEdit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class Voronka;
class VoronkaDlg;

// The third page of the crater wizard: the charge depth set with a slider,
// the charge computation and the report.
class Vor2Page3 : public QWidget {
public:
    Vor2Page3(VoronkaDlg& wizard, QWidget* parent);

    // The slider moved to `position` (0..100 of the crater's depth).
    void OnVScroll(int position);
    void OnSliderReleased();
    // A crater's stored charge depth, computed again.
    void SetChargeDepth(double depth);
    // The charge from the wizard's pages; results to this page, parameters
    // to the crater. Nothing happens without a crater still on its Plan, nor
    // after a typed value of the pages is refused (with a message naming
    // its field). False when no computation ran.
    bool OnCalculate();
    // The report of the crater shown; values typed since its computation
    // are computed first. With no crater, a refused value or no result,
    // nothing is written and the user is told why.
    void OnReport();
    // No results shown any more: `text` in their place; the report has
    // nothing to write until the next computation.
    void ClearResults(const std::string& text);
    void ReadEdits();
    // The typed charge depth taken, or refused with a message naming it.
    bool CheckEdits();
    std::vector<numberedit::Field> Fields();
    void Refresh();
    // Every typed value of the pages taken, or the first wrong one refused
    // naming its field; false then.
    bool CheckPages();
    // What the computation starts from, as the pages hold it.
    CraterChargeInput PagesInput();
    // A crater is shown: what the pages hold now is its own, computed or not.
    void NoteCraterShown();
    // The pages hold other values than the last computation of `crater`
    // took; than when it was shown, when it has not been computed since.
    bool ChangedSinceComputed(const Voronka& crater);

    double C = 0;  // charge weight, kg
    double V = 0;  // ejected volume, m^3
    double P = 0;  // perimeter, m
    double W = 0;  // charge depth, metres
    // The last computation gave a charge; without one the report says so.
    bool solved = false;
    std::string resultText;
    std::string depthText = "Глубина заложения заряда: 0 м";

    QLineEdit* chargeDepthEdit = nullptr;    // 10174, hidden
    QLabel* resultLabel = nullptr;           // 10176
    QSlider* slider = nullptr;               // 10172
    QLabel* depthLabel = nullptr;            // 10189
    QPushButton* calculateButton = nullptr;  // 1006, hidden
    QPushButton* reportButton = nullptr;     // 10178

private:
    void SetSlider(int position);

    VoronkaDlg& wizard_;
    bool settingSlider_ = false;
    // The crater (Voronka::Identity) whose computation C, V, P and the
    // result text hold, and what that computation started from; 0 when
    // none is shown.
    std::uint64_t resultsOf_ = 0;
    CraterChargeInput computedWith_;
    CraterChargeInput shownWith_;
};
