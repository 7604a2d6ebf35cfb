/*
 * Runs the three-page crater wizard. A stacked widget holds the pages, and the back and next
 * buttons move currentPage_ between 1 and 3, checking the page being left. crater_ holds the
 * crater being worked on, and Crater, FollowCrater and ShowLost keep lost_, the title and the
 * pages in step with whether that crater is still on the Plan. When the wizard is left, TakePages
 * checks every typed field, then the computation's inputs, and only then recomputes through page
 * 3; Refuse reports a refusal and, for Close and Save, brings its field forward.
 */
#include "crater/ui/VoronkaDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "crater/CraterCharge.h"
#include "crater/Voronka.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/Vor2Page3.h"
#include "crater/ui/VoronkaPage1.h"
#include "host/DialogHost.h"
#include "model/NumberFormat.h"
#include "platform/MessageBox.h"
#include "platform/ui/NumberEdit.h"

namespace {

const QString kCaption = QStringLiteral("Расчет воронки");

// Straight-line distance between two points, used for the depth and radius taken from the crater's
// nodes.
double Distance(const Point3D& a, const Point3D& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

}  // namespace

// Pages are added in order, so page n sits at stack index n - 1, which ShowPage relies on. The
// buttons are not auto-default, so a focused button does not become the dialog's default for
// Enter. The dialog registers itself as the instance only after every page exists.
VoronkaDlg::VoronkaDlg(DialogHost& host) : ToolDialog(host) {
    setWindowTitle(kCaption);
    pages = new QStackedWidget(this);
    pages->setObjectName("10168");
    page1_ = new Vor2Page1(*this, pages);
    page2_ = new Vor2Page2(*this, pages);
    page3_ = new Vor2Page3(*this, pages);
    for (QWidget* page : {static_cast<QWidget*>(page1_), static_cast<QWidget*>(page2_),
                          static_cast<QWidget*>(page3_)})
        pages->addWidget(page);
    backButton = new QPushButton(QStringLiteral("<<Назад"), this);
    backButton->setObjectName("10169");
    nextButton = new QPushButton(QStringLiteral("Далее>>"), this);
    nextButton->setObjectName("10116");
    for (QPushButton* b : {backButton, nextButton})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(backButton);
    buttons->addWidget(nextButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);

    connect(backButton, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { OnNext(); });
    ShowPage(1);
    backButton->setEnabled(false);
    SetVoronkaDlgInstance(this);
}

VoronkaDlg::~VoronkaDlg() {
    Release();
}

// The global instance is cleared only while it still points here, so a newer wizard registered
// meanwhile stays set; then the held crater is let go.
void VoronkaDlg::Release() {
    if (VoronkaDlgInstance() == this)
        SetVoronkaDlgInstance(nullptr);
    crater_.Release();
}

// finished_ makes the pages be taken once, however often this runs; Release runs every time.
void VoronkaDlg::OnFinish() {
    if (!finished_) {
        finished_ = true;
        TakePages(Leaving::Ended);
    }
    Release();
}

// Pages are numbered from 1 and stack indices from 0: page 2 is index 1. The buttons are left as
// they are.
void VoronkaDlg::ShowPage(int page) {
    currentPage_ = page;
    pages->setCurrentIndex(page - 1);
}

void VoronkaDlg::GoToPage(int page) {
    // Page 2 shown only to point at a value: the wizard says what is wrong.
    page2_->quietShow = true;
    ShowPage(page);
    page2_->quietShow = false;
    // Back is enabled only after page 1 and next only before page 3; for page 3, back is on and
    // next is off.
    backButton->setEnabled(page > 1);
    nextButton->setEnabled(page < 3);
}

// Page 1 is checked first, then each layer tab of page 2 in order, then page 3, and the first
// refused field is returned with its place; for example, a bad text on the third tab gives page 2,
// layer 2.
std::optional<VoronkaDlg::Refusal> VoronkaDlg::TypedRefusal() {
    // A refusal points into its list of fields: each list outlives its use.
    using numberedit::FieldRefusal;
    const std::vector<numberedit::Field> page1 = page1_->Fields();
    if (std::optional<FieldRefusal> r = numberedit::FirstRefusal(page1))
        return Refusal{std::move(r->message), 1, -1, r->field->edit};
    for (int i = 0; i < page2_->TabCount(); ++i) {
        const std::vector<numberedit::Field> layer = page2_->Layer(i)->Fields();
        if (std::optional<FieldRefusal> r = numberedit::FirstRefusal(layer))
            return Refusal{std::move(r->message), 2, i, r->field->edit};
    }
    // The charge depth's edit is hidden: it is set with the slider.
    if (std::optional<FieldRefusal> r = numberedit::FirstRefusal(page3_->Fields()))
        return Refusal{std::move(r->message), 3, -1, page3_->slider};
    return std::nullopt;
}

// The layer heights are checked without computing; HeightsProblem leaves layer at -1 when no
// single tab is at fault, and then no field is named.
std::optional<VoronkaDlg::Refusal> VoronkaDlg::ComputationRefusal(const CraterChargeInput& in) {
    int layer = -1;
    const std::string heights = Vor2Page2::HeightsProblem(in.layers, layer);
    if (!heights.empty())
        return Refusal{
            heights, 2, layer,
            layer >= 0 ? page2_->Layer(layer)->heightEdit : static_cast<QWidget*>(nullptr)};
    // Computed here only to learn whether it would stop; the result is not stored.
    const CraterChargeResult result = ComputeCraterCharge(in);
    if (result.stopped && !result.message.empty())
        return Refusal{result.message, 3, -1, page3_->slider};
    return std::nullopt;
}

void VoronkaDlg::Refuse(const Refusal& refusal, Leaving how) {
    // When the wizard ends it goes anyway, so the refusal is only reported and nothing is brought
    // forward.
    if (how == Leaving::Ended) {
        platform::ShowMessage(refusal.message +
                              "\nЗначения, введенные в окне «Расчет воронки», не приняты.");
        return;
    }
    if (refusal.page != currentPage_)
        GoToPage(refusal.page);
    if (refusal.layer >= 0)
        page2_->ShowLayer(refusal.layer);
    platform::ShowMessage(how == Leaving::Save ? refusal.message + "\nДокумент не сохранен."
                                               : refusal.message);
    // As a refused field keeps its text: selected, under the keyboard.
    if (refusal.field) {
        refusal.field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(refusal.field))
            edit->selectAll();
    }
}

// Typed text is checked first, then CheckPages turns it into the pages' values. If page 3 finds no
// change since the crater was computed, the crater keeps what it has; otherwise the computation's
// own refusals are checked, and OnCalculate's result is returned last.
bool VoronkaDlg::TakePages(Leaving how) {
    // Without a crater on the Plan the pages' values belong to nothing that
    // is kept; the wizard already says it has none.
    Voronka* crater = crater_.Holds() ? crater_.Get() : nullptr;
    if (!crater)
        return true;
    if (const std::optional<Refusal> refusal = TypedRefusal()) {
        Refuse(*refusal, how);
        return false;
    }
    // Every text is a value now: taken without a word.
    page3_->CheckPages();
    if (!page3_->ChangedSinceComputed(*crater))
        return true;
    if (const std::optional<Refusal> refusal = ComputationRefusal(page3_->PagesInput())) {
        Refuse(*refusal, how);
        return false;
    }
    return page3_->OnCalculate();
}

// Page 1 needs its edits taken and a crater held. Page 2 needs every tab's edits taken, showing
// the first tab that fails, and the heights passing the two checks before page 3 is computed and
// shown. On page 3 nothing happens.
void VoronkaDlg::OnNext() {
    if (currentPage_ == 1) {
        if (!page1_->CheckEdits())
            return;
        // The charge is computed for a crater and kept in it: without one
        // the next pages would lead to nothing.
        if (!Crater()) {
            platform::ShowMessage(NoCraterMessage());
            return;
        }
        ShowPage(2);
        backButton->setEnabled(true);
    } else if (currentPage_ == 2) {
        for (int i = 0; i < page2_->TabCount(); ++i) {
            if (!page2_->Layer(i)->CheckEdits()) {
                page2_->ShowLayer(i);
                return;
            }
        }
        // Either check failing keeps the wizard on page 2.
        if (!page2_->UpdateFirstLayerHeight() || page2_->HasZeroLayerHeight())
            return;
        page3_->OnCalculate();
        ShowPage(3);
        nextButton->setEnabled(false);
    }
}

// On page 1 there is nowhere back to go, so nothing happens.
void VoronkaDlg::OnBack() {
    if (currentPage_ == 3) {
        ShowPage(2);
        nextButton->setEnabled(true);
    } else if (currentPage_ == 2) {
        ShowPage(1);
        backButton->setEnabled(false);
    }
}

void VoronkaDlg::ReadFields() {
    // Enter takes every typed value, or refuses the first wrong one naming
    // its field; none is replaced by the value it had.
    page3_->CheckPages();
}

void VoronkaDlg::SetInfoText(const std::string& text) {
    page1_->infoText = text;
    page1_->Refresh();
}

void VoronkaDlg::ClearCraterPrompt() {
    SetInfoText("");
    page1_->EnableCraterButtons();
}

// No crater held gives null quietly. A crater held but no longer on its Plan gives null and is
// marked lost.
Voronka* VoronkaDlg::Crater() {
    if (!crater_.Holds())
        return nullptr;
    Voronka* crater = crater_.Get();
    if (!crater)
        ShowLost();
    return crater;
}

// The checks run in order: an unfinished outline comes first, then a crater lost from the Plan,
// then none chosen.
std::string VoronkaDlg::NoCraterMessage() const {
    // "Создать воронку" pressed, the outline not finished.
    if (!page1_->createButton->isEnabled())
        return "Воронка не достроена: укажите на Плане все ее точки.";
    if (lost_)
        return "Воронки больше нет на Плане. Создайте или выберите воронку.";
    return "Воронка не выбрана. Создайте воронку или выберите ее на Плане.";
}

void VoronkaDlg::ShowLost() {
    lost_ = true;
    setWindowTitle(kCaption);
    SetInfoText("Воронки больше нет на Плане. Создайте или выберите воронку.");
    page3_->ClearResults("Воронки больше нет на Плане: расчет не выполнен.");
}

// With nothing held there is nothing to follow, and a present crater that was never lost needs
// nothing. Only a crater that comes back after being lost has its prompts cleared and its geometry
// sent again.
void VoronkaDlg::FollowCrater() {
    if (!crater_.Holds())
        return;
    Voronka* crater = crater_.Get();
    if (!crater) {
        ShowLost();
        return;
    }
    if (!lost_)
        return;
    // Back on the Plan with what it held when it left: shown as when picked.
    SetInfoText("");
    page3_->ClearResults("");
    crater->SendGeometryToDialog();
}

void VoronkaDlg::StoreCharge(const CraterChargeInput& in, const CraterChargeResult& result) {
    crater_.ApplyCharge(in, result);
}

// Needs at least five nodes. The centre is the mean of the midpoints of nodes 0–2 and 1–3, the
// depth is the distance from node 4 to it, and the radius is a quarter of the sum of those two
// spans. For example, spans of 10 m and 6 m give (10 + 6) * 0.25 = 4 m.
void VoronkaDlg::ShowCraterGeometry(const std::vector<Point3D>& p, Voronka& crater) {
    if (p.size() < 5)
        return;
    crater_.Hold(host_.Plans(), crater);
    lost_ = false;
    setWindowTitle(QStringLiteral("Воронка №") + QString::fromStdString(FormatInt(crater.number)));
    const Point3D centre{((p[1].x + p[3].x) / 2 + (p[0].x + p[2].x) / 2) / 2,
                         ((p[1].y + p[3].y) / 2 + (p[0].y + p[2].y) / 2) / 2,
                         ((p[1].z + p[3].z) / 2 + (p[0].z + p[2].z) / 2) / 2};
    computedDepth = Distance(p[4], centre);
    computedRadius = (Distance(p[2], p[0]) + Distance(p[1], p[3])) * 0.25;
    // A crater with bSetParam keeps its stored accepted values; otherwise the computed ones,
    // rounded to three decimals, are proposed.
    if (crater.bSetParam) {
        page1_->acceptedDepth = crater.hPrin;
        page1_->acceptedRadius = crater.rPrin;
    } else {
        page1_->acceptedDepth = RoundTo3Decimals(computedDepth);
        page1_->acceptedRadius = RoundTo3Decimals(computedRadius);
    }
    page1_->computedRadiusText = "Расчетное значение:   " + FormatFixed(computedRadius, 3) + " м.";
    page1_->computedDepthText = "Расчетное значение:   " + FormatFixed(computedDepth, 3) + " м.";
    page1_->Refresh();
    // Layers and charge depth are loaded only from a crater that has them set; otherwise pages 2
    // and 3 keep what they held.
    if (crater.bSetParam) {
        page2_->LoadLayers(crater.layers);
        page3_->SetChargeDepth(crater.glubina);
    }
    page3_->NoteCraterShown();
}
