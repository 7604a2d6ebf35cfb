#pragma once

#include <string>
#include <vector>

#include "crater/CraterHold.h"
#include "crater/CraterWizard.h"
#include "host/ToolDialog.h"

class QPushButton;
class QStackedWidget;
class Vor2Page1;
class Vor2Page2;
class Vor2Page3;
struct CraterChargeInput;
struct CraterChargeResult;

// "Расчет воронки": the crater wizard. Three pages moved through with
// "<<Назад" and "Далее>>": the crater and its accepted radius and depth, the
// soil layers, the charge depth with the computation and the report. The
// crater it works on is held by identity, so a crater undone or deleted
// meanwhile is never written to, and one an undo or redo puts back is
// followed again.
class VoronkaDlg : public ToolDialog, public CraterWizard {
    Q_OBJECT
public:
    explicit VoronkaDlg(DialogHost& host);
    ~VoronkaDlg() override;

    void OnNext();
    void OnBack();
    // Run by the main window's mode reset, once: from then on craters tell
    // the wizard nothing.
    void OnFinish();

    // What the crater tells the wizard.
    void SetInfoText(const std::string& text) override;
    void ClearCraterPrompt() override;
    void ShowCraterGeometry(const std::vector<Point3D>& points, Voronka& crater) override;

    // The crater shown, while it is on its Plan; else null, and the wizard
    // says that it has lost it.
    Voronka* Crater();
    // The crater shown last has left the Plan and none has been shown since.
    bool LostCrater() const { return lost_; }
    // After an undo or redo step on the Plan: the wizard says so when its
    // crater has left the Plan, and shows it again when it is back.
    void FollowCrater();
    // A computation stored in the crater shown, so that it stays with the
    // crater through undo and redo.
    void StoreCharge(const CraterChargeInput& in, const CraterChargeResult& result);
    DialogHost& Host() const { return host_; }
    Vor2Page1* Page1() const { return page1_; }
    Vor2Page2* Page2() const { return page2_; }
    Vor2Page3* Page3() const { return page3_; }
    int CurrentPage() const { return currentPage_; }

    double computedDepth = 0;   // metres, from the crater's nodes
    double computedRadius = 0;  // metres, from the crater's nodes

    QStackedWidget* pages = nullptr;
    QPushButton* backButton = nullptr;  // 10169
    QPushButton* nextButton = nullptr;  // 10116

protected:
    void ReadFields() override;

private:
    void ShowPage(int page);
    void ShowLost();
    // Why "Далее>>" does not leave the first page without a crater.
    std::string NoCraterMessage() const;

    CraterHold crater_;
    bool lost_ = false;
    int currentPage_ = 1;
    Vor2Page1* page1_ = nullptr;
    Vor2Page2* page2_ = nullptr;
    Vor2Page3* page3_ = nullptr;
};
