/*
 * Runs the stretch tool in two clicks. While iState is zero, the preview looks for a line and a
 * click picks it, saving its points, end nodes and modify flag before the first StretchEnd. After
 * that, the preview follows the cursor and the next click stretches to the snap point. Finish
 * restores the saved state when nothing was placed.
 */
#include "shapes/StretchLine.h"

#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"

void StretchLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (iState == 0) {
        FindLineAt(g, vp);
        return;
    }
    if (!line)
        return;
    line->StretchPreview(vp.cursorWorld);
    SnapForPlacing(g, vp);
}

void StretchLine::OnClick(const ViewPort& vp) {
    if (iState == 0) {
        Sline* picked = PickLine("Укажите прямую");
        if (!picked)
            return;
        line = picked;
        saved_ = Saved{line->points, line->nodeA, line->nodeB, line->bModify};
        line->StretchEnd(vp.cursorWorld, 0, std::nullopt);
        StartPlacing(false, LinePanel::Kind::Stretch);
        return;
    }
    if (!line)
        return;
    line->StretchEnd(vp.cursorWorld, 1, SnapPoint());
    // The stretch is kept, so Finish finds nothing to restore.
    saved_.reset();
    PlaceAndFreeKinds();
}

void StretchLine::Finish() {
    ModifLine::Finish();
    // ModifLine::Finish runs first; the restore follows only for a picked, unplaced line.
    if (placed || !line || !saved_)
        return;
    line->points = saved_->points;
    line->nodeA = saved_->nodeA;
    line->nodeB = saved_->nodeB;
    line->bModify = saved_->bModify;
    line->UpdateGeometry();
    saved_.reset();
}
