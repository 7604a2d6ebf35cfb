// The epipolar curve segments a photo page shows while a point waits for its
// partner. They hang on nothing and are never copied, so they are freed on
// the spot.
#include <array>

#include "model/LineView.h"
#include "model/Manag.h"

void Manag::AddLineView(PointD from, PointD to, int number, bool grey) {
    nodeList.Add(new LineView(from, to, number, grey));
}

void Manag::RemoveLineViews() {
    for (auto it = nodeList.begin(); it != nodeList.end();) {
        if (auto* segment = dynamic_cast<LineView*>(*it)) {
            it = nodeList.Erase(it);
            delete segment;
        } else {
            ++it;
        }
    }
}

void Manag::RemoveLineView(int number) {
    for (auto it = nodeList.begin(); it != nodeList.end();) {
        auto* segment = dynamic_cast<LineView*>(*it);
        if (segment && segment->nodeNumber == number) {
            it = nodeList.Erase(it);
            delete segment;
        } else {
            ++it;
        }
    }
    for (Shape* s : nodeList)
        if (auto* segment = dynamic_cast<LineView*>(s);
            segment && segment->nodeNumber == number + 1)
            segment->SetColor(0, 255, 0);
}

bool Manag::HasLineView() const {
    for (Shape* s : nodeList)
        if (dynamic_cast<LineView*>(s))
            return true;
    return false;
}

void Manag::DropLineViewOf(ShapeList& partnerList, int number) {
    bool removed = false;
    std::array<int, 3> colour{};
    for (auto it = partnerList.begin(); it != partnerList.end();) {
        auto* segment = dynamic_cast<LineView*>(*it);
        if (segment && segment->nodeNumber == number) {
            removed = true;
            colour = {segment->rc, segment->gc, segment->bc};
            it = partnerList.Erase(it);
            delete segment;
        } else {
            ++it;
        }
    }
    for (Shape* s : partnerList) {
        auto* segment = dynamic_cast<LineView*>(s);
        if (!segment || segment->nodeNumber <= number)
            continue;
        --segment->nodeNumber;
        if (removed && segment->nodeNumber == number)
            segment->SetColor(colour[0], colour[1], colour[2]);
    }
}
