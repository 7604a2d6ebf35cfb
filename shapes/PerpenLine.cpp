#include "shapes/PerpenLine.h"

#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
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
        auto* line = dynamic_cast<Sline*>(FindHoveredLine());
        if (!line) {
            platform::ShowMessage("Укажите прямую");
            return;
        }
        perpendicular.reset(UntiedCopy(*line));
        perpendicular->TurnPerpendicular(0, SnapPoint());
        iState = 1;
        linepanel::EnableDistanceEdit(false);
        linepanel::EnableDistanceOk(false);
        linepanel::EnableKinds(false, true, false);
        return;
    }
    if (!perpendicular)
        return;
    perpendicular->MoveParallelThrough(vp.cursorWorld, SnapPoint());
    Place();
    linepanel::EnableDistanceEdit(false);
    linepanel::EnableDistanceOk(false);
    linepanel::EnableKinds(true, true, true);
}

std::vector<Shape*> PerpenLine::GetProducedShapes() {
    if (!perpendicular)
        return {};
    return {perpendicular.release()};
}
