#include "model/NodeRef.h"

#include <QPainter>
#include <QPen>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"

void AddSelectedNode(NodeRefList& list, int number, int page1, int page2) {
    if (!FrameState().bCtrlDown)
        list.clear();
    list.push_back(NodeRef{number, page1, page2, NodeRef::kNone});
}

void AddSelectedNodeFromNode(NodeRefList& list, const MapNode& node) {
    AddSelectedNode(list, node.number, node.partnerPage, node.ownPage);
}

NodeRef* FindSelectedNode(NodeRefList& list, const MapNode& node) {
    return FindSelectedNode(list, node.number);
}

NodeRef* FindSelectedNode(NodeRefList& list, int number) {
    for (NodeRef& r : list)
        if (r.number == number)
            return &r;
    return nullptr;
}

void DrawCursorMarker(QPainter& g, const QPen& pen, PointD point) {
    const ProjectSettings& pd = Settings();
    const double r = pd.sightRadius, k = pd.sightStretch;
    g.save();
    {
        const draw::ScopedPen use(g, pen);
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(point.x - r * k, point.y - r, 2 * r * k, 2 * r));
    }
    g.restore();
}
