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
