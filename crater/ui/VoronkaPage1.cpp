/*
 * Edits one soil layer: its height, a soil from a fixed list, the accepted explosive consumption
 * and the frozen flag. The members height, consumption and frozen hold the values; ReadEdits
 * copies the widgets into them and Refresh copies them back, so callers read before changing
 * values and refresh after. Choosing a soil resets the consumption to the middle of its range and
 * allows freezing only below kFirstUnfreezableSoil. SetLayer restores a stored layer without that
 * reset.
 */
#include "crater/ui/VoronkaPage1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

#include "crater/ui/CraterEdits.h"
#include "model/NumberFormat.h"

VoronkaPage1::VoronkaPage1(QWidget* parent) : QWidget(parent) {
    soilList = new QComboBox(this);
    soilList->setObjectName("10154");
    soilLabel = new QLabel(this);
    soilLabel->setObjectName("10158");
    soilLabel->setWordWrap(true);
    ReserveSoilTextRoom();
    heightEdit = new QLineEdit(this);
    heightEdit->setObjectName("10141");
    consumptionEdit = new QLineEdit(this);
    consumptionEdit->setObjectName("10163");
    frozenCheck = new QCheckBox(QStringLiteral("Мерзлый грунт"), this);
    frozenCheck->setObjectName("10147");

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Высота слоя, м"), this), 0, 0);
    layout->addWidget(heightEdit, 0, 1);
    layout->addWidget(soilList, 1, 0, 1, 2);
    layout->addWidget(soilLabel, 2, 0, 1, 2);
    auto* group =
        new QGroupBox(QStringLiteral("Удельный расход взрывчатого вещества, кг/м^3"), this);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Принятое значение, кг/м^3"), group), 0, 0);
    groupLayout->addWidget(consumptionEdit, 0, 1);
    layout->addWidget(group, 3, 0, 1, 2);
    layout->addWidget(frozenCheck, 4, 0, 1, 2);

    {
        // The list is filled with its signals blocked, so adding items does not run OnSoilChanged
        // before the values exist.
        const QSignalBlocker block(soilList);
        for (int i = 0; i < kSoilCount; ++i)
            soilList->addItem(QString::fromStdString(SoilName(i)));
        soilList->setCurrentIndex(0);
    }
    const SoilType* soil = FindSoil(0);
    // The starting consumption is the middle of soil 0's range; for example, 0.4 to 0.6 gives 0.5.
    consumption = (soil->min + soil->max) / 2;
    ShowSoilText();
    Refresh();
    // Connected last, so the setup above triggers no soil change.
    connect(soilList, &QComboBox::currentIndexChanged, this, [this] { OnSoilChanged(); });
}

namespace {

// The soil's name and its range of consumption; empty outside the table.
std::string SoilText(int index) {
    // An index outside the table, such as -1 from an empty list, gives an empty text.
    const SoilType* soil = FindSoil(index);
    return soil ? std::string(soil->name) + ": " + FormatFixed(soil->min, 2) + " - " +
                      FormatFixed(soil->max, 2) + " кг/м^3"
                : std::string();
}

}  // namespace

void VoronkaPage1::ShowSoilText() {
    soilText = SoilText(soilList->currentIndex());
}

void VoronkaPage1::ReserveSoilTextRoom() {
    // A window does not grow for a label that wraps onto more lines, so the
    // fields below it were squeezed: the label keeps from the start the
    // height the longest soil text needs at its narrowest.
    const int width = soilLabel->fontMetrics().averageCharWidth() * 48;
    soilLabel->setMinimumWidth(width);
    int height = 0;
    for (int i = 0; i < kSoilCount; ++i) {
        soilLabel->setText(QString::fromStdString(SoilText(i)));
        height = std::max(height, soilLabel->heightForWidth(width));
    }
    soilLabel->setMinimumHeight(height);
    soilLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void VoronkaPage1::OnSoilChanged() {
    // The typed height and frozen state are read first so that Refresh below keeps them; only the
    // consumption is replaced.
    ReadEdits();
    const SoilType* soil = FindSoil(soilList->currentIndex());
    if (!soil)
        return;
    ShowSoilText();
    consumption = (soil->min + soil->max) / 2;
    // Soils are ordered so that every index below kFirstUnfreezableSoil can freeze; leaving those
    // soils also clears frozen.
    const bool canFreeze = soilList->currentIndex() < kFirstUnfreezableSoil;
    if (!canFreeze)
        frozen = false;
    frozenCheck->setEnabled(canFreeze);
    Refresh();
}

void VoronkaPage1::ReadEdits() {
    crater_edits::Take(heightEdit, height);
    crater_edits::Take(consumptionEdit, consumption, crater_edits::kConsumption);
    frozen = frozenCheck->isChecked();
}

// Each field pairs an edit with the value it fills, its kind and the name its message uses; a
// disabled height edit is left out.
std::vector<numberedit::Field> VoronkaPage1::Fields() {
    std::vector<numberedit::Field> fields;
    if (heightEdit->isEnabled())  // the first layer's height is the rest of the depth
        fields.push_back({heightEdit, &height, crater_edits::kLength, crater_edits::kHeightName});
    fields.push_back({consumptionEdit, &consumption, crater_edits::kConsumption,
                      crater_edits::kConsumptionName});
    return fields;
}

bool VoronkaPage1::CheckEdits() {
    return typedfield::Take(Fields());
}

void VoronkaPage1::Refresh() {
    crater_edits::Show(heightEdit, height);
    crater_edits::Show(consumptionEdit, consumption);
    frozenCheck->setChecked(frozen);
    soilLabel->setText(QString::fromStdString(soilText));
}

CraterLayerInput VoronkaPage1::GetLayer() {
    ReadEdits();
    // The edits are read first, so typed text counts even if it has not been taken yet.
    return CraterLayerInput{height, consumption, soilList->currentIndex(), frozen};
}

void VoronkaPage1::SetLayer(double h, double q, int soil, bool isFrozen) {
    height = h;
    consumption = q;
    frozen = isFrozen;
    {
        const QSignalBlocker block(soilList);
        // An index not found in the table falls back to soil 0. Signals are blocked so the stored
        // consumption is not reset to the middle of the range.
        soilList->setCurrentIndex(FindSoil(soil) ? soil : 0);
    }
    ShowSoilText();
    Refresh();
}
