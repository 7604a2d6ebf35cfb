#include "crater/ui/Vor2Page2.h"

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <functional>

#include "crater/ui/CraterEdits.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "host/DialogHelp.h"
#include "model/NumberFormat.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

const char* const kLayersTooDeep = "Суммарный размер слоев превышает высоту воронки.";
const char* const kLayerOfNoHeight = "Высота одного из слоев равна нулю. Измените значение.";

// The arrows beside the layer count: up adds a layer, down removes one. The
// arrows step only through the page; the count itself is not typed.
class LayerSpin : public QAbstractSpinBox {
public:
    LayerSpin(QWidget* parent, std::function<void(int)> step)
        : QAbstractSpinBox(parent), step_(std::move(step)) {
        lineEdit()->setReadOnly(true);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    void stepBy(int steps) override { step_(-steps); }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> step_;
};

}  // namespace

Vor2Page2::Vor2Page2(VoronkaDlg& wizard, QWidget* parent) : QWidget(parent), wizard_(wizard) {
    tabs = new QTabWidget(this);
    tabs->setObjectName("10177");
    countEdit = new QLineEdit(this);
    countEdit->setObjectName("10142");
    countEdit->setReadOnly(true);
    countSpin = new LayerSpin(this, [this](int delta) { OnLayerSpin(delta); });
    countSpin->setObjectName("10173");
    countSpin->setFixedWidth(countSpin->sizeHint().height());

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Количество слоев:"), this), 0, 0);
    layout->addWidget(countEdit, 0, 1);
    layout->addWidget(countSpin, 0, 2);
    // How to describe the layers.
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName("1008");
    help->setFixedWidth(help->sizeHint().height());
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic("voronka3.htm"); });
    layout->addWidget(help, 0, 3);
    layout->addWidget(tabs, 1, 0, 1, 5);
    layout->setColumnStretch(4, 1);

    AddLayerTab();
    Refresh();
    connect(tabs, &QTabWidget::currentChanged, this, [this] { UpdateFirstLayerHeight(); });
}

int Vor2Page2::TabCount() const {
    return tabs->count();
}

VoronkaPage1* Vor2Page2::Layer(int index) const {
    return dynamic_cast<VoronkaPage1*>(tabs->widget(index));
}

void Vor2Page2::ShowLayer(int index) {
    // Not through the tab change, which would show the first layer's kept
    // values over what the user typed.
    const QSignalBlocker block(tabs);
    tabs->setCurrentIndex(index);
}

std::vector<CraterLayerInput> Vor2Page2::Layers() const {
    std::vector<CraterLayerInput> out;
    for (int i = 0; i < TabCount(); ++i)
        if (VoronkaPage1* page = Layer(i))
            out.push_back(page->GetLayer());
    // The first page's own value is only as fresh as its last showing.
    if (!out.empty())
        out[0].height = out.size() > 1 ? RestOfDepth() : wizard_.Page1()->acceptedDepth;
    return out;
}

double Vor2Page2::RestOfDepth() const {
    double rest = wizard_.Page1()->acceptedDepth;
    for (int i = 1; i < TabCount(); ++i) {
        double height = Layer(i)->height;
        crater_edits::Peek(Layer(i)->heightEdit, height);
        rest -= height;
    }
    // As the report and the document write it (6 - 4.9 - 1 is 0.1, not
    // 0.0999999999999996), so that the page, the report, the crater and the
    // file hold one value; what is left below a micrometre is nothing.
    double shown = rest;
    platform::ParseFiniteNumber(platform::FormatGeneral(RoundTo6Decimals(rest), 6), shown);
    return shown;
}

void Vor2Page2::ShowRestOfDepth() {
    VoronkaPage1* first = Layer(0);
    if (!first || TabCount() < 2)
        return;
    first->height = RestOfDepth();
    crater_edits::Show(first->heightEdit, first->height);
}

void Vor2Page2::Refresh() {
    countEdit->setText(QString::number(layerCount));
}

VoronkaPage1* Vor2Page2::AppendTab() {
    const int n = TabCount();
    auto* page = new VoronkaPage1(tabs);
    // The first layer's height follows from the others: it is not typed.
    page->heightEdit->setEnabled(n > 0);
    // Whichever tab is in front, the first one holds what the others leave.
    if (n > 0)
        connect(page->heightEdit, &QLineEdit::textChanged, this, [this] { ShowRestOfDepth(); });
    const QSignalBlocker block(tabs);
    tabs->addTab(page, QString::number(n + 1) + QStringLiteral(" слой"));
    return page;
}

void Vor2Page2::AddLayerTab() {
    VoronkaPage1* page = AppendTab();
    if (TabCount() >= 2) {
        const QSignalBlocker block(tabs);
        tabs->setCurrentWidget(page);
    }
}

void Vor2Page2::AddLayerTabWithValues(const VoronkaLayer& layer) {
    VoronkaPage1* page = AppendTab();
    page->SetLayer(layer.z, layer.k, layer.icomb, layer.bMerz);
    if (TabCount() >= 2) {
        const QSignalBlocker block(tabs);
        tabs->setCurrentWidget(page);
    }
}

void Vor2Page2::RemoveLastLayerTab() {
    const int n = TabCount();
    if (n < 2)
        return;
    QWidget* last = tabs->widget(n - 1);
    {
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(n - 2);
        tabs->removeTab(n - 1);
    }
    delete last;
}

void Vor2Page2::RemoveAllTabs() {
    const QSignalBlocker block(tabs);
    while (tabs->count() > 0) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        delete page;
    }
}

void Vor2Page2::OnLayerSpin(int delta) {
    if (delta > 0 && layerCount > 1) {
        RemoveLastLayerTab();
        UpdateFirstLayerHeight();
        --layerCount;
    } else if (delta < 0) {
        if (layerCount >= kMaxLayers) {
            platform::ShowMessage("Максимальное количество слоев - 10");
        } else {
            AddLayerTab();
            ++layerCount;
        }
    }
    Refresh();
}

bool Vor2Page2::UpdateFirstLayerHeight() {
    VoronkaPage1* first = Layer(0);
    if (!first)
        return true;
    const double H = wizard_.Page1()->acceptedDepth;
    const int n = TabCount();
    // Only the height, which is not typed, is shown anew: the layer's other
    // fields keep what the user typed or ticked.
    if (n < 2) {
        first->height = H;
        crater_edits::Show(first->heightEdit, first->height);
        return true;
    }
    for (int i = 0; i < n; ++i)
        Layer(i)->ReadEdits();
    // The first layer shows what the others leave of this depth, also when
    // that is nothing or less: never the rest of a depth no longer accepted.
    first->height = RestOfDepth();
    crater_edits::Show(first->heightEdit, first->height);
    if (first->height <= 0) {
        if (!quietShow)
            platform::ShowMessage(kLayersTooDeep);
        return false;
    }
    return true;
}

std::string Vor2Page2::HeightsProblem(const std::vector<CraterLayerInput>& layers, int& layer) {
    layer = -1;
    if (layers.size() < 2)
        return {};
    if (layers[0].height <= 0)
        return kLayersTooDeep;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        if (layers[i].height == 0) {
            layer = static_cast<int>(i);
            return kLayerOfNoHeight;
        }
    }
    return {};
}

bool Vor2Page2::HasZeroLayerHeight() {
    if (TabCount() < 2)
        return false;
    for (int i = 0; i < TabCount(); ++i) {
        VoronkaPage1* page = Layer(i);
        page->ReadEdits();
        if (page->height == 0) {
            platform::ShowMessage(kLayerOfNoHeight);
            return true;
        }
    }
    return false;
}

void Vor2Page2::LoadLayers(const std::vector<VoronkaLayer>& layers) {
    RemoveAllTabs();
    for (const VoronkaLayer& layer : layers)
        AddLayerTabWithValues(layer);
    // The computation and the report need a layer: a crater read without
    // its layers gets one of the whole depth.
    if (TabCount() == 0)
        AddLayerTabWithValues(VoronkaLayer{0, wizard_.Page1()->acceptedDepth,
                                           (FindSoil(0)->min + FindSoil(0)->max) / 2, false});
    layerCount = TabCount();
    Refresh();
}

void Vor2Page2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wizard_.Page1()->ReadEdits();
    if (VoronkaPage1* first = Layer(0))
        first->heightEdit->setEnabled(false);
    UpdateFirstLayerHeight();
}
