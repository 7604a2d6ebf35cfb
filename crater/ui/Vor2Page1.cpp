/*
 * Builds the crater wizard's first page: buttons that start creating a crater on the Plan or
 * picking one there, and the accepted radius and depth edits beside labels for the computed
 * values. The page keeps its state in public fields (prompt, accepted values, computed texts), and
 * Refresh copies them into the widgets, so callers set the fields and then call Refresh. ReadEdits
 * takes the typed numbers without a word, while CheckEdits takes them through Fields and reports a
 * refused one.
 */
#include "crater/ui/Vor2Page1.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "crater/ui/CraterEdits.h"
#include "crater/ui/VoronkaDlg.h"
#include "host/DialogHost.h"
#include "host/HostView.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ToolMode.h"

Vor2Page1::Vor2Page1(VoronkaDlg& wizard, QWidget* parent) : QWidget(parent), wizard_(wizard) {
    infoLabel = new QLabel(this);
    infoLabel->setObjectName("10170");
    createButton = new QPushButton(QStringLiteral("Создать воронку"), this);
    createButton->setObjectName("1005");
    pickButton = new QPushButton(QStringLiteral("Выбрать на Плане"), this);
    pickButton->setObjectName("10171");
    // Neither button is made the default one that Enter would press.
    for (QPushButton* b : {createButton, pickButton})
        b->setAutoDefault(false);
    depthEdit = new QLineEdit(this);
    depthEdit->setObjectName("10182");
    radiusEdit = new QLineEdit(this);
    radiusEdit->setObjectName("10143");
    computedRadiusLabel = new QLabel(this);
    computedRadiusLabel->setObjectName("10184");
    computedDepthLabel = new QLabel(this);
    computedDepthLabel->setObjectName("10186");

    // The computed label spans both columns above the row with the accepted value's caption and
    // edit.
    auto group = [this](const QString& title, QLabel* computed, QLineEdit* accepted) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QGridLayout(box);
        l->addWidget(computed, 0, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Принятое значение, м"), box), 1, 0);
        l->addWidget(accepted, 1, 1);
        return box;
    };
    auto* layout = new QGridLayout(this);
    layout->addWidget(createButton, 0, 0);
    layout->addWidget(pickButton, 0, 1);
    layout->addWidget(infoLabel, 1, 0, 1, 2);
    layout->addWidget(group(QStringLiteral("Радиус воронки"), computedRadiusLabel, radiusEdit), 2,
                      0, 1, 2);
    layout->addWidget(group(QStringLiteral("Глубина воронки"), computedDepthLabel, depthEdit), 3, 0,
                      1, 2);
    layout->setRowStretch(4, 1);

    connect(createButton, &QPushButton::clicked, this, [this] { OnCreateCrater(); });
    connect(pickButton, &QPushButton::clicked, this, [this] { OnPickCraterOnPlan(); });
    // Shows the starting values: zero for both accepted values and the bare computed captions.
    Refresh();
}

void Vor2Page1::OnCreateCrater() {
    if (HostView* plan = wizard_.Host().ViewOf(ViewId::Plan))
        plan->StartCrater();
    // Both buttons stay off while the outline is being picked, until EnableCraterButtons turns
    // them on again.
    createButton->setEnabled(false);
    pickButton->setEnabled(false);
    infoText = "Укажите 1 верхнюю точку воронки";
    Refresh();
}

void Vor2Page1::OnPickCraterOnPlan() {
    ManagPlan& plan = wizard_.Host().Plans().Shown();
    // The running tool is ended before the Plan's crater edit tool takes its place and the frame
    // mode is set to picking a crater.
    plan.EndCurrentTool();
    plan.currentTool = &plan.editCraterTool;
    FrameState().iMode = ToolMode::PickVoronka;
    infoText = "Укажите воронку на Плане";
    Refresh();
}

void Vor2Page1::EnableCraterButtons() {
    createButton->setEnabled(true);
    pickButton->setEnabled(true);
    infoText.clear();
    Refresh();
}

void Vor2Page1::ReadEdits() {
    // A refused text leaves acceptedDepth or acceptedRadius as it was.
    crater_edits::Take(depthEdit, acceptedDepth);
    crater_edits::Take(radiusEdit, acceptedRadius, crater_edits::kRadius);
}

std::vector<numberedit::Field> Vor2Page1::Fields() {
    // Radius comes first, so a wrong radius is reported before the depth is looked at.
    return {{radiusEdit, &acceptedRadius, crater_edits::kRadius, crater_edits::kRadiusName},
            {depthEdit, &acceptedDepth, crater_edits::kLength, crater_edits::kDepthName}};
}

bool Vor2Page1::CheckEdits() {
    return typedfield::Take(Fields());
}

void Vor2Page1::Refresh() {
    infoLabel->setText(QString::fromStdString(infoText));
    // Show writes the stored values into the edits, so typed text not yet taken by ReadEdits is
    // replaced here.
    crater_edits::Show(depthEdit, acceptedDepth);
    crater_edits::Show(radiusEdit, acceptedRadius);
    computedRadiusLabel->setText(QString::fromStdString(computedRadiusText));
    computedDepthLabel->setText(QString::fromStdString(computedDepthText));
}
