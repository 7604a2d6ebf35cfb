#include "shapes/ModifLine.h"

#include "model/DimPoint.h"
#include "model/ViewPort.h"
#include "shapes/Sline.h"

ModifLine::ModifLine() {
    bTool = true;
    iState = 0;
}

void ModifLine::Finish() {
    bComplete = placed;
}

void ModifLine::SnapForPlacing(QPainter& g, const ViewPort& vp) {
    bSnap = false;
    snapNode = nullptr;
    if (!SnapToNode(g, vp, true, false))
        SnapToSlineEnd(g, vp);
}

std::optional<PointD> ModifLine::SnapPoint() const {
    if (!bSnap)
        return std::nullopt;
    return snapPos;
}

Sline* ModifLine::UntiedCopy(const Sline& line) {
    auto* copy = new Sline(line);
    copy->nodeA = copy->nodeB = nullptr;
    for (DimPoint& p : copy->points)
        p.nodeNumber = DimPoint::kNone;
    copy->bModify = true;
    copy->outlineHover = false;
    return copy;
}

void ModifLine::Place() {
    placed = true;
    Finish();
}
