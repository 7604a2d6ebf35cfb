#include "orientation/PhotoSet.h"

#include "model/Manag.h"

namespace {
PhotoSet* g_instance = nullptr;
}

PhotoSet* PhotoSetInstance() { return g_instance; }

PhotoSet::PhotoSet() {
    pages.push_back(new Manag);
    pages.push_back(new Manag);
    leftPos = pages.begin();
    rightPos = std::next(pages.begin());
    g_instance = this;
}

PhotoSet::~PhotoSet() {
    orderBefore.clear();
    orderAfter.clear();
    stitches.clear();
    for (Manag* page : pages) delete page;
    pages.clear();
    if (g_instance == this) g_instance = nullptr;
}

int PhotoSet::OrientedIndexOf(const Manag* page) const {
    int index = 0;
    for (Manag* p : pages) {
        if (!p->FindOrientir()) continue;
        ++index;
        if (p == page) return index;
    }
    return 0;
}

bool PhotoSet::AnyOriented() const {
    for (Manag* p : pages)
        if (p->FindOrientir()) return true;
    return false;
}

Manag* PhotoSet::FindByOwnerList(const ShapeList* list) const {
    for (Manag* p : pages)
        if (&p->nodeList == list) return p;
    return nullptr;
}

Manag* PhotoSet::FindByNumber(int pageNumber) const {
    for (Manag* p : pages)
        if (p->pageNumber == pageNumber) return p;
    return nullptr;
}
