#pragma once

#include <list>
#include <vector>

#include "orientation/StitchRecord.h"

class Manag;
class ShapeList;

// The loaded photographs: one page (a Manag) each, in photo order, never
// fewer than two; which pages the left and right photo views show; the
// measuring object's sides; the stitch records; the order before and after
// the last renumbering.
class PhotoSet {
public:
    using Pages = std::list<Manag*>;

    PhotoSet();
    ~PhotoSet();
    PhotoSet(const PhotoSet&) = delete;
    PhotoSet& operator=(const PhotoSet&) = delete;

    // --- queries ---
    // 1-based position of the page among the pages with a measuring object; 0: none.
    int OrientedIndexOf(const Manag* page) const;
    bool AnyOriented() const;
    // The page whose node list this is, or null.
    Manag* FindByOwnerList(const ShapeList* list) const;
    Manag* FindByNumber(int pageNumber) const;

    Pages pages;  // owned
    Pages::iterator leftPos;
    Pages::iterator rightPos;
    std::vector<StitchRecord> stitches;
    double dAB = 1.7, dBC = 1.7, dCA = 1.7;     // sides of the last pose pass, metres
    double dABi = 1.7, dBCi = 1.7, dCAi = 1.7;  // sides as entered
    Pages orderBefore;
    Pages orderAfter;
    bool bSameOrder = true;
};

// The photo set of the main window; the last one constructed (null before).
PhotoSet* PhotoSetInstance();
