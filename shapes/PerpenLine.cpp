/*
 * Runs the perpendicular tool in two steps. In state 0 the preview looks for a line and may hold
 * its end, and a click picks a line and keeps a copy turned perpendicular with the snap point. In
 * any other state the preview shows the copy moved parallel, with its distance, and a click moves
 * the copy through the cursor or snap and places it.
 */
#include "shapes/PerpenLine.h"

#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"

PerpenLine::PerpenLine() = default;

// A perpendicular never produced goes with the tool.
PerpenLine::~PerpenLine() = default;

void PerpenLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (iState == 0) {
        bSnap = false;
        snapNode = nullptr;
        // Over a line, its end may be held so that the perpendicular stands on it.
        if (FindLineAt(g, vp))
            SnapToSlineEnd(g, vp);
        return;
    }
    if (!perpendicular)
        return;
    linepanel::ShowDistance(perpendicular->DrawParallelPreview(g, vp));
    SnapForPlacing(g, vp);
}

void PerpenLine::OnClick(const ViewPort& vp) {
    if (iState == 0) {
        Sline* line = PickLine("Укажите прямую");
        if (!line)
            return;
        perpendicular.reset(UntiedCopy(*line));
        perpendicular->TurnPerpendicular(0, SnapPoint());
        StartPlacing(false, LinePanel::Kind::Perpendicular);
        return;
    }
    if (!perpendicular)
        return;
    perpendicular->MoveParallelThrough(vp.cursorWorld, SnapPoint());
    linepanel::EnableDistanceEdit(false);
    linepanel::EnableDistanceOk(false);
    PlaceAndFreeKinds();
}

std::vector<Shape*> PerpenLine::GetProducedShapes() {
    if (!perpendicular)
        return {};
    // release hands ownership over, so a second call returns an empty list.
    return {perpendicular.release()};
}
