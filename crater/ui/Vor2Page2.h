#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "crater/VoronkaLayer.h"

class QAbstractSpinBox;
class QLineEdit;
class QTabWidget;
class VoronkaDlg;
class VoronkaPage1;

// The second page of the crater wizard: the soil layers from the top down,
// one tab each, 1 to 10. The first layer takes what the others leave of the
// crater's depth.
class Vor2Page2 : public QWidget {
public:
    static constexpr int kMaxLayers = 10;

    Vor2Page2(VoronkaDlg& wizard, QWidget* parent);

    void AddLayerTab();
    void AddLayerTabWithValues(const VoronkaLayer& layer);
    void RemoveLastLayerTab();
    // One step of the up-down control: a negative delta adds a layer, a
    // positive one removes the last; one layer always remains.
    void OnLayerSpin(int delta);
    // The first layer's height becomes what the others leave of the accepted
    // depth; false (after telling the user) when that is nothing or less.
    bool UpdateFirstLayerHeight();
    // True (after telling the user) when a layer below the first has no height.
    bool HasZeroLayerHeight();
    // The crater's stored layers replace the tabs; a crater without any
    // keeps one layer of the whole depth.
    void LoadLayers(const std::vector<VoronkaLayer>& layers);

    int TabCount() const;
    VoronkaPage1* Layer(int index) const;
    // Brings a layer's tab to the front, leaving every value as it is.
    void ShowLayer(int index);
    // Every layer as its page holds it, top first; the first one's height is
    // the crater's depth less the others' as typed (a single layer's, the
    // whole depth).
    std::vector<CraterLayerInput> Layers() const;
    void Refresh();
    // Why "Далее>>" would not go on with these layers (the first one left no
    // height, or another one, `layer`, with none); empty when it would.
    static std::string HeightsProblem(const std::vector<CraterLayerInput>& layers, int& layer);

    int layerCount = 1;
    // The page is brought to the front to show a value the wizard refuses,
    // which the wizard names itself: it adds no word of its own then.
    bool quietShow = false;

    QTabWidget* tabs = nullptr;             // 10177
    QLineEdit* countEdit = nullptr;         // 10142
    QAbstractSpinBox* countSpin = nullptr;  // 10173

protected:
    void showEvent(QShowEvent* event) override;

private:
    VoronkaPage1* AppendTab();
    // The accepted depth less the heights typed for the lower layers,
    // rounded as the report writes it.
    double RestOfDepth() const;
    // The first layer's height edit follows the others as they are typed.
    void ShowRestOfDepth();
    void RemoveAllTabs();

    VoronkaDlg& wizard_;
};
