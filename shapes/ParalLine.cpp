/*
 * Runs the parallel tool on ModifLine's two clicks. The first click copies a hovered spline into
 * curveCopy, or a straight line, untied from its nodes, into copy. The second click places that
 * copy through the snapped point or the pointer, or at a typed distance. GetProducedShapes then
 * hands the one copy over. DrawPreview shows the pick hover in state 0 and the moved, slid or
 * parallel preview afterwards.
 */
#include "shapes/ParalLine.h"

#include "model/PlanSearch.h"
#include "platform/MessageBox.h"
#include "shapes/LineGeometry.h"
#include "model/ViewPort.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"
#include "shapes/Spline.h"

// Shown whenever a placed or offset segment fails WithinScene.
const char* const ParalLine::kBeyondPlanMessage =
    "Параллельная линия на этом расстоянии выходит за пределы Плана (±100 км) и не будет "
    "сохранена. Введите меньшее расстояние.";

ParalLine::ParalLine() = default;

// A copy never produced goes with the tool.
ParalLine::~ParalLine() = default;

void ParalLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    // State 0 only looks for a line under the pointer.
    if (iState == 0) {
        FindLineAt(g, vp);
        return;
    }
    if (curveCopy) {
        curveCopy->DrawShifted(g, vp);
        SnapForPlacing(g, vp);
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
        // Splines are tried before PickLine so that a curve is not refused. shiftOrigin records
        // the pick point as the start of the move vector.
        if (auto* curve = dynamic_cast<Spline*>(FindHoveredLine())) {
            curveCopy = std::make_unique<Spline>(*curve);
            curveCopy->bHover = curveCopy->bOutlineHover = false;
            curveCopy->shiftOrigin = vp.cursorWorld;
            StartPlacing(false, LinePanel::Kind::Parallel);
            return;
        }
        Sline* line = PickLine("Укажите прямую или сплайн");
        if (!line)
            return;
        copy.reset(UntiedCopy(*line));
        StartPlacing(true, LinePanel::Kind::Parallel);
        return;
    }
    if (curveCopy) {
        // The curve moves by the vector from shiftOrigin to the snap or the pointer.
        curveCopy->Shift(vp, SnapPoint());
        linepanel::EnableDistanceOk(false);
        PlaceAndFreeKinds();
        return;
    }
    if (!copy)
        return;
    // A distance typed and not yet used places the copy, not the pointer.
    double typed = 0;
    // Refused leaves the tool waiting. Taken with a non-zero distance places by offset instead of
    // at the pointer. Taken with zero switches slide mode on and lets this click place.
    switch (linepanel::TakeTypedDistance(typed)) {
        case LinePanel::Typed::Refused:
            return;
        case LinePanel::Typed::Taken:
            if (typed != 0) {
                if (PlaceAtDistance(typed))
                    linepanel::EnableDistanceOk(false);
                // After a refused offset the tool keeps waiting for another click or distance.
                return;
            }
            slide = true;
            break;
        case LinePanel::Typed::None:
            break;
    }
    Segment seg = copy->Ends();
    const std::optional<PointD> snap = SnapPoint();
    if (slide)
        ::SlideThrough(seg, snap ? *snap : vp.cursorWorld);
    else
        ::MoveParallelThrough(seg, snap ? *snap : vp.cursorWorld);
    // The bounds check runs on the segment before the copy changes, so a refusal leaves the copy
    // as picked.
    if (!WithinScene(seg)) {
        platform::ShowMessage(kBeyondPlanMessage);
        return;
    }
    // A copy of a line without both ends stays as it is.
    if (copy->points.size() >= 2)
        copy->RefreshToolEdit(seg);
    linepanel::EnableDistanceOk(false);
    PlaceAndFreeKinds();
}

std::vector<Shape*> ParalLine::GetProducedShapes() {
    // release() hands ownership out, so a second call returns nothing; at most one of the two
    // copies is set.
    if (copy)
        return {copy.release()};
    if (curveCopy)
        return {curveCopy.release()};
    return {};
}

void ParalLine::ApplyTypedDistance(double distance, Shape* lastShape) {
    // Zero only switches slide mode on, even with nothing picked.
    if (distance == 0) {
        slide = true;
        return;
    }
    // A picked curve is only moved, never offset.
    if (curveCopy)
        return;
    // With nothing picked, the last shape is copied as if picked, and the tool moves to state 1
    // without StartPlacing.
    if (!copy) {
        auto* last = dynamic_cast<Sline*>(lastShape);
        if (!last)
            return;
        copy.reset(UntiedCopy(*last));
        iState = 1;
    }
    PlaceAtDistance(distance);
}

bool ParalLine::PlaceAtDistance(double distance) {
    // Offsetting a copy of the ends first checks the bounds without changing the copy.
    Segment seg = copy->Ends();
    ::OffsetParallel(seg, distance);
    if (!WithinScene(seg)) {
        platform::ShowMessage(kBeyondPlanMessage);
        return false;
    }
    copy->OffsetParallel(distance);
    PlaceAndFreeKinds();
    return true;
}
