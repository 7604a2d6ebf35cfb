#include "model/LineView.h"

#include <QPainter>
#include <QPointF>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/ShapeRegistry.h"
#include "model/ShapeType.h"
#include "model/ViewPort.h"

LineView::LineView() {
    LineView::SetColor(0, 0, 0);
}

LineView::LineView(PointD from, PointD to, int number, bool grey) {
    if (grey)
        LineView::SetColor(50, 50, 50);
    else
        LineView::SetColor(0, 255, 0);
    DimPoint a, b;
    a.x = from.x;
    a.y = from.y;
    b.x = to.x;
    b.y = to.y;
    points = {a, b};
    nodeNumber = number;
}

void LineView::Draw(QPainter& g, const ViewPort& vp) {
    if (points.size() != 2)
        return;
    g.save();
    vp.ApplyTransform(g);
    {
        const draw::ScopedPen use(g, pen);
        // Single precision, as the segment was always drawn.
        g.drawLine(QPointF(static_cast<float>(points[0].x), static_cast<float>(-points[0].y)),
                   QPointF(static_cast<float>(points[1].x), static_cast<float>(-points[1].y)));
    }
    g.restore();
}

void LineView::SetColor(int r, int g, int b) {
    Shape::SetColor(r, g, b);
    pen = draw::MakePen(r, g, b, kAlpha, Settings().dimWid);
}

void RegisterStereoShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::LineView, [] { return new LineView; });
    ShapeRegistry::RegisterKind<LineView>(ShapeKind::LineView);
    ShapeRegistry::RegisterKind<LineView>(ShapeKind::BaseDraw);
}
