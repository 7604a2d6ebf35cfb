#pragma once

#include <optional>
#include <string>
#include <vector>

#include "crater/CraterHold.h"
#include "crater/CraterWizard.h"
#include "host/ToolDialog.h"

class QPushButton;
class QStackedWidget;
class QWidget;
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
    // Run by the main window's mode reset, once: values typed since the last
    // computation are taken (Leaving::Ended), and from then on craters tell
    // the wizard nothing.
    void OnFinish();

    // How the wizard is left.
    enum class Leaving {
        Close,  // Esc, the close box: a refused value keeps the wizard open
        Save,   // a save: a refused value stops the save, the wizard stays open
        Ended,  // another command: the wizard goes, a refused value is told
    };
    // Values typed or chosen on the pages since the crater shown was last
    // computed (or shown, when it was not computed since) are computed now,
    // as "Отчет" computes them: the crater, and a document saved, hold what
    // the pages show. A value the wizard refuses is told, naming its field;
    // for Close and Save its page comes to the front with the field ready
    // for correction. False then, and the crater keeps what it held.
    bool TakePages(Leaving how);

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
    bool TakeFieldsBeforeClosing() override { return TakePages(Leaving::Close); }

private:
    // A value of the pages the wizard does not take: why, and where it is.
    struct Refusal {
        std::string message;
        int page = 1;
        int layer = -1;            // the layer's tab on page 2; -1: none
        QWidget* field = nullptr;  // where the correction is made
    };
    // The first typed text of the pages that is no value of its field.
    std::optional<Refusal> TypedRefusal();
    // What "Далее>>" or the computation would refuse of these values.
    std::optional<Refusal> ComputationRefusal(const CraterChargeInput& in);
    void Refuse(const Refusal& refusal, Leaving how);
    void ShowPage(int page);
    // The page shown with the buttons that lead on from it.
    void GoToPage(int page);
    void Release();
    void ShowLost();
    // Why "Далее>>" does not leave the first page without a crater.
    std::string NoCraterMessage() const;

    CraterHold crater_;
    bool lost_ = false;
    bool finished_ = false;
    int currentPage_ = 1;
    Vor2Page1* page1_ = nullptr;
    Vor2Page2* page2_ = nullptr;
    Vor2Page3* page3_ = nullptr;
};
