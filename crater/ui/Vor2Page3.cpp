#include "crater/ui/Vor2Page3.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "crater/CraterCharge.h"
#include "crater/CraterReport.h"
#include "crater/Voronka.h"
#include "crater/ui/CraterEdits.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "crater/ui/VoronkaReportDlg.h"
#include "host/DialogHost.h"
#include "model/NumberFormat.h"
#include "orientation/PhotoSet.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

namespace {

std::string DepthText(double w) {
    return "Глубина заложения заряда: " + FormatFixed(w, 3) + " м.";
}

}  // namespace

Vor2Page3::Vor2Page3(VoronkaDlg& wizard, QWidget* parent) : QWidget(parent), wizard_(wizard) {
    chargeDepthEdit = new QLineEdit(this);
    chargeDepthEdit->setObjectName("10174");
    chargeDepthEdit->hide();
    resultLabel = new QLabel(this);
    resultLabel->setObjectName("10176");
    resultLabel->setWordWrap(true);
    slider = new QSlider(Qt::Vertical, this);
    slider->setObjectName("10172");
    slider->setRange(0, 100);
    slider->setTickPosition(QSlider::NoTicks);
    // The charge goes down into the ground as the slider goes down.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    depthLabel = new QLabel(this);
    depthLabel->setObjectName("10189");
    calculateButton = new QPushButton(QStringLiteral("Расчет"), this);
    calculateButton->setObjectName("1006");
    calculateButton->hide();
    reportButton = new QPushButton(QStringLiteral("Отчет"), this);
    reportButton->setObjectName("10178");
    for (QPushButton* b : {calculateButton, reportButton})
        b->setAutoDefault(false);
    auto* picture = new QLabel(this);
    const QPixmap section(QString::fromStdString(platform::DataFolder() + "voronka1.jpg"));
    if (!section.isNull())
        picture->setPixmap(section.scaledToWidth(300, Qt::SmoothTransformation));

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0);
    layout->addWidget(slider, 0, 1);
    layout->addWidget(depthLabel, 1, 0, 1, 2);
    layout->addWidget(resultLabel, 2, 0, 1, 2);
    layout->addWidget(reportButton, 3, 0, 1, 2, Qt::AlignLeft);

    connect(slider, &QSlider::valueChanged, this, [this](int p) {
        if (!settingSlider_)
            OnVScroll(p);
    });
    connect(slider, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
    connect(calculateButton, &QPushButton::clicked, this, [this] { OnCalculate(); });
    connect(reportButton, &QPushButton::clicked, this, [this] { OnReport(); });
    Refresh();
}

void Vor2Page3::SetSlider(int position) {
    settingSlider_ = true;
    slider->setValue(position);
    settingSlider_ = false;
}

void Vor2Page3::ReadEdits() {
    crater_edits::Take(chargeDepthEdit, W);
}

std::vector<numberedit::Field> Vor2Page3::Fields() {
    return {{chargeDepthEdit, &W, crater_edits::kLength, crater_edits::kChargeDepthName}};
}

bool Vor2Page3::CheckEdits() {
    return typedfield::Take(Fields());
}

void Vor2Page3::Refresh() {
    crater_edits::Show(chargeDepthEdit, W);
    resultLabel->setText(QString::fromStdString(resultText));
    depthLabel->setText(QString::fromStdString(depthText));
}

void Vor2Page3::OnVScroll(int position) {
    W = position / 100.0 * wizard_.Page1()->acceptedDepth;
    depthText = DepthText(W);
    Refresh();
    OnCalculate();
}

void Vor2Page3::OnSliderReleased() {
    ReadEdits();
    W = slider->value() / 100.0 * wizard_.Page1()->acceptedDepth;
    Refresh();
    OnCalculate();
}

void Vor2Page3::SetChargeDepth(double depth) {
    W = depth;
    Refresh();
    OnCalculate();
}

bool Vor2Page3::CheckPages() {
    if (!wizard_.Page1()->CheckEdits())
        return false;
    for (int i = 0; i < wizard_.Page2()->TabCount(); ++i)
        if (!wizard_.Page2()->Layer(i)->CheckEdits())
            return false;
    return CheckEdits();
}

CraterChargeInput Vor2Page3::PagesInput() {
    const Vor2Page1* page1 = wizard_.Page1();
    // A charge at the surface (and a crater of no depth, where every slider
    // position is the surface) is computed like any other depth: the
    // crater keeps what this page shows.
    return CraterChargeInput{page1->acceptedRadius, page1->acceptedDepth, W,
                             wizard_.Page2()->Layers()};
}

void Vor2Page3::NoteCraterShown() {
    shownWith_ = PagesInput();
}

bool Vor2Page3::ChangedSinceComputed(const Voronka& crater) {
    return !(PagesInput() == (crater.Identity() == resultsOf_ ? computedWith_ : shownWith_));
}

bool Vor2Page3::OnCalculate() {
    Voronka* crater = wizard_.Crater();
    if (!crater)
        return false;
    // Every value as typed, or nothing computed: never an older one in its place.
    if (!CheckPages())
        return false;
    const CraterChargeInput in = PagesInput();
    const CraterChargeResult result = ComputeCraterCharge(in);
    SetSlider(result.sliderPosition);
    depthText = result.depthText;
    if (result.stopped) {
        // The earlier results belong to another depth: they are not shown
        // beside this one, nor reported under it. The crater keeps them.
        ClearResults("");
        if (!result.message.empty())
            platform::ShowMessage(result.message);
        return true;
    }
    C = result.C;
    V = result.V;
    P = result.P;
    solved = result.solved;
    resultText = result.resultText;
    resultsOf_ = crater->Identity();
    computedWith_ = in;
    Refresh();
    wizard_.StoreCharge(in, result);
    return true;
}

void Vor2Page3::ClearResults(const std::string& text) {
    C = V = P = 0;
    solved = false;
    resultText = text;
    resultsOf_ = 0;
    computedWith_ = {};
    Refresh();
}

void Vor2Page3::OnReport() {
    // A report under one crater's number must hold that crater's values: the
    // results here may be another crater's (undone meanwhile, or shown
    // before this one was picked), or none at all after a stopped computation.
    Voronka* crater = wizard_.Crater();
    if (!crater) {
        platform::ShowMessage(wizard_.LostCrater()
                                  ? "Воронки больше нет на Плане: отчет не составлен. Создайте "
                                    "или выберите воронку."
                                  : "Воронка не выбрана: отчет не составлен. Создайте или "
                                    "выберите воронку.");
        return;
    }
    // What the pages show is what is reported: values typed since the
    // computation are computed first.
    if (!CheckPages())
        return;
    if (crater->Identity() == resultsOf_ && ChangedSinceComputed(*crater) && !OnCalculate())
        return;
    if (crater->Identity() != resultsOf_) {
        platform::ShowMessage("Для воронки №" + FormatInt(crater->number) +
                              " расчет не выполнен: отчет не составлен.");
        return;
    }
    // Every value as the computation took it, none read anew from the pages.
    CraterReportInput in;
    in.number = crater->number;
    in.photos = QString::fromStdU16String(wizard_.Host().Photos().DescribeWide()).toStdString();
    in.computedRadius = wizard_.computedRadius;
    in.computedDepth = wizard_.computedDepth;
    in.acceptedRadius = computedWith_.radius;
    in.acceptedDepth = computedWith_.depth;
    for (const CraterLayerInput& l : computedWith_.layers)
        in.layers.push_back(CraterReportLayer{SoilName(l.soil), l.height, l.consumption, l.frozen});
    in.charge = C;
    in.solved = solved;
    in.chargeDepth = computedWith_.charge;
    in.volume = V;
    in.perimeter = P;
    ShowCraterReport(in, &wizard_);
}
