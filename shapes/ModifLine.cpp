/*
 * Shared steps of the two-click line tools. PickLine finds the hovered straight line at the first
 * click. StartPlacing moves iState to 1 and sets the line panel. SnapForPlacing and SnapPoint give
 * the placing click's snap, and Place marks the result placed so that Finish reports the tool
 * complete.
 */
#include "shapes/ModifLine.h"

#include "model/DimPoint.h"
#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/Sline.h"

ModifLine::ModifLine() {
    bTool = true;
    iState = 0;
}

void ModifLine::Finish() {
    bComplete = placed;
}

Sline* ModifLine::PickLine(const char* refusal) {
    auto* line = dynamic_cast<Sline*>(FindHoveredLine());
    if (!line)
        platform::ShowMessage(refusal);
    return line;
}

void ModifLine::StartPlacing(bool distance, LinePanel::Kind kind) {
    iState = 1;
    linepanel::EnableDistanceEdit(distance);
    linepanel::EnableDistanceOk(distance);
    linepanel::EnableKinds(kind == LinePanel::Kind::Parallel,
                           kind == LinePanel::Kind::Perpendicular,
                           kind == LinePanel::Kind::Stretch);
}

void ModifLine::SnapForPlacing(QPainter& g, const ViewPort& vp) {
    bSnap = false;
    snapNode = nullptr;
    // A node snap wins; the line-end snap is tried only when no node was found.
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
    // Clearing both node pointers and every point's node number cuts the copy loose from the
    // original's nodes, so it neither follows them nor moves them.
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

void ModifLine::PlaceAndFreeKinds() {
    Place();
    linepanel::EnableKinds(true, true, true);
}
