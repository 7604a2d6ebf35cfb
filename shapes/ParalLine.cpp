#include "shapes/ParalLine.h"

#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"

ParalLine::ParalLine() = default;

// A copy never produced goes with the tool.
ParalLine::~ParalLine() = default;

void ParalLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (iState == 0) {
        FindLineAt(g, vp);
        return;
    }
    if (!copy)
        return;
    if (slide)
        copy->DrawSlidPreview(g, vp);
    else
        linepanel::ShowDistance(copy->DrawParallelPreview(g, vp));
    SnapForPlacing(g, vp);
}

void ParalLine::OnClick(const ViewPort& vp) {
    if (iState == 0) {
        auto* line = dynamic_cast<Sline*>(FindHoveredLine());
        if (!line) {
            platform::ShowMessage("Укажите прямую или сплайн");
            return;
        }
        iState = 1;
        copy.reset(UntiedCopy(*line));
        linepanel::EnableDistanceEdit(true);
        linepanel::EnableDistanceOk(true);
        linepanel::EnableKinds(true, false, false);
        return;
    }
    if (!copy)
        return;
    if (slide)
        copy->SlideThrough(vp.cursorWorld, SnapPoint());
    else
        copy->MoveParallelThrough(vp.cursorWorld, SnapPoint());
    Place();
    linepanel::EnableDistanceOk(false);
    linepanel::EnableKinds(true, true, true);
}

std::vector<Shape*> ParalLine::GetProducedShapes() {
    if (!copy)
        return {};
    return {copy.release()};
}

void ParalLine::ApplyTypedDistance(double distance, Shape* lastShape) {
    if (distance == 0) {
        slide = true;
        return;
    }
    if (!copy) {
        auto* last = dynamic_cast<Sline*>(lastShape);
        if (!last)
            return;
        copy.reset(UntiedCopy(*last));
        iState = 1;
    }
    copy->OffsetParallel(distance);
    Place();
    linepanel::EnableKinds(true, true, true);
}
