// The page manager's queries over its nodes and measuring object.
#include "model/Manag.h"

#include <algorithm>

#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/OrientLine.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/Shell.h"

namespace {

MapNode* AsMapNode(Shape* s) {
    return dynamic_cast<MapNode*>(s);
}

// Corners A, B, C of the page's measuring object answer -1, -2, -3; D is
// not found by number (an ordinary node numbered -4 is).
MapNode* FirstThreeCorners(const ShapeList& list, int number) {
    if (number > -1 || number < -3)
        return nullptr;
    Orientir* o = Manag::FirstOrientir(list);
    return o ? o->CornerById(number) : nullptr;
}

}  // namespace

Orientir* Manag::FirstOrientir(const ShapeList& list) {
    for (Shape* s : list)
        if (auto* o = dynamic_cast<Orientir*>(s))
            return o;
    return nullptr;
}

Orientir* Manag::FindOrientir() {
    // A measuring object no longer in the list must not be answered later.
    orientir = FirstOrientir(nodeList);
    return orientir;
}

OrientLine* Manag::FindOrientLine() {
    for (Shape* s : nodeList)
        if (auto* line = dynamic_cast<OrientLine*>(s))
            return line;
    return nullptr;
}

void Manag::NumberPlacedNode(int number, ShapeList* partnerList) {
    if (MapNode* node = placedShape ? AsMapNode(placedShape) : nullptr)
        node->SetNumberAndPartner(number, partnerList, ShellInstance().OrientedIndexOf(this));
}

void Manag::NumberPlacedMonoNode(int number) {
    if (auto* node = dynamic_cast<MapNodeMono*>(placedShape)) {
        node->SetNumber(number);
        node->photoPage = pageNumber;
    }
}

void Manag::ClearShapes() {
    nodeList.DeleteAll();
    orientir = nullptr;
    bOrientChange = false;
}

int Manag::CountMapNodes() const {
    int n = 0;
    for (Shape* s : nodeList)
        n += AsMapNode(s) != nullptr;
    return n;
}

int Manag::CountMonoNodes() const {
    int n = 0;
    for (Shape* s : nodeList)
        n += dynamic_cast<MapNodeMono*>(s) != nullptr;
    return n;
}

int Manag::NextStereoNumber(Manag& other) const {
    int highest = 0, waiting = 0;
    for (Shape* s : other.nodeList) {
        const MapNode* node = AsMapNode(s);
        if (!node || node->partnerList != &nodeList)
            continue;
        highest = std::max(highest, node->number);
        if (!FindMapNode(&other.nodeList, node->number) && (waiting == 0 || node->number < waiting))
            waiting = node->number;
    }
    if (waiting > 0)
        return waiting;
    for (Shape* s : nodeList)
        if (const MapNode* node = AsMapNode(s); node && node->partnerList == &other.nodeList)
            highest = std::max(highest, node->number);
    return highest + 1;
}

int Manag::NextMonoNumber() const {
    int highest = 0;
    for (Shape* s : nodeList)
        if (auto* node = dynamic_cast<MapNodeMono*>(s))
            highest = std::max(highest, node->number);
    return highest + 1;
}

int Manag::CollectPairResiduals(ShapeList* partnerList, std::vector<double>& delts,
                                std::vector<double>& bases) const {
    delts.clear();
    bases.clear();
    for (Shape* s : nodeList) {
        const MapNode* node = AsMapNode(s);
        if (!node || node->partnerList != partnerList)
            continue;
        delts.push_back(node->delt);
        bases.push_back(node->base);
    }
    return static_cast<int>(delts.size());
}

MapNode* Manag::FindMapNode(ShapeList* partnerList, int number) const {
    for (Shape* s : nodeList) {
        MapNode* node = AsMapNode(s);
        if (node && node->partnerList == partnerList && node->number == number)
            return node;
    }
    return nullptr;
}

bool Manag::HasMapNode() const {
    return CountMapNodes() > 0;
}

MapNode* Manag::FindNode(int number) const {
    if (number >= -3 && number <= -1)
        return FirstThreeCorners(nodeList, number);
    for (Shape* s : nodeList) {
        MapNode* node = AsMapNode(s);
        if (node && node->number == number)
            return node;
    }
    return nullptr;
}

MapNodeMono* Manag::FindMapNodeMono(int number) const {
    for (Shape* s : nodeList) {
        auto* node = dynamic_cast<MapNodeMono*>(s);
        if (node && node->number == number)
            return node;
    }
    return nullptr;
}

MapNode* Manag::FindNodeOfPair(int number, int page1, int page2) const {
    if (number >= -3 && number <= -1)
        return FirstThreeCorners(nodeList, number);
    for (Shape* s : nodeList) {
        MapNode* node = AsMapNode(s);
        if (node && node->number == number && node->page1 == page1 && node->page2 == page2)
            return node;
    }
    return nullptr;
}

void Manag::SetShowDelta(bool on) {
    for (Shape* s : nodeList)
        if (MapNode* node = AsMapNode(s))
            node->ShowDelta(on);
}
