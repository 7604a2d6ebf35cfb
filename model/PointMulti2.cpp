#include "model/PointMulti2.h"

#include <QPainter>

#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"

void PointMulti2::DrawPreview(QPainter& g, const ViewPort& vp) {
    vp.ApplyTransform(g);
    bSnap = false;
    snapNode = nullptr;
    if (!SnapToNode(g, vp, true, false) && !SnapToSlineEnd(g, vp))
        SnapToDimPlanEnd(g, vp);
}

void PointMulti2::OnClick(const ViewPort& vp) {
    if (bSnap) {
        anchor = snapPos;
        if (snapNode) {
            anchorNumber = snapNode->number;
            if (auto* mono = dynamic_cast<MapNodeMono*>(snapNode)) {
                anchorPage3 = mono->photoPage;
            } else {
                anchorPage1 = snapNode->page1;
                anchorPage2 = snapNode->page2;
            }
        }
    } else {
        anchor = vp.cursorWorld;
    }
    // The plan copy finds its origin among the defining points.
    points = {DimPoint{anchor.x, anchor.y, 0}};
    bComplete = true;
}

void RegisterJoiningShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::PointMulti2, [] { return new PointMulti2; });
    ShapeRegistry::RegisterKind<PointMulti2>(ShapeKind::PointMulti2);
}
