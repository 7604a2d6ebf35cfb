#include "model/NodeRef.h"

#include <QPainter>
#include <QPen>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"

void AddSelectedNode(NodeRefList& list, int number, int page1, int page2) {
    if (!FrameState().bCtrlDown) list.clear();
    list.push_back(NodeRef{number, page1, page2, NodeRef::kNone});
}

NodeRef* FindSelectedNode(NodeRefList& list, int number) {
    for (NodeRef& r : list)
        if (r.number == number) return &r;
    return nullptr;
}

void DrawCursorMarker(QPainter& g, const QPen& pen, PointD point) {
    const ProjectData& pd = ProjectDataInstance();
    const double r = pd.sightRadius, k = pd.sightStretch;
    g.save();
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(point.x - r * k, point.y - r, 2 * r * k, 2 * r));
    g.restore();
}
