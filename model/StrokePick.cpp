/*
 * Decides whether a click picks a drawn stroke or outline, measuring in device pixels. NearStroke
 * maps path and cursor to device space, drops far points by a box test, then builds the stroke
 * shape with the pen's dashes and tests it. NearOutline and NearCorners measure distance to a
 * closed corner polygon.
 */
#include "model/StrokePick.h"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ViewPort.h"

namespace pick {

namespace {

double SegmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2, 0.0, 1.0);
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

}  // namespace

double DistanceToEdges(const QPolygonF& polygon, QPointF p) {
    // An empty polygon is infinitely far; a single point is measured as a zero-length segment.
    double best = std::numeric_limits<double>::infinity();
    if (polygon.size() == 1)
        return SegmentDistance(p, polygon[0], polygon[0]);
    for (qsizetype i = 1; i < polygon.size(); ++i)
        best = std::min(best, SegmentDistance(p, polygon[i - 1], polygon[i]));
    return best;
}

bool NearStroke(const QPainterPath& path, double width, const QVector<qreal>& dashes,
                const QTransform& toDevice, QPointF at, double slack) {
    if (path.isEmpty())
        return false;
    // Everything in device pixels: the tolerance is a pixel count, and
    // curves flatten to a fraction of a pixel at any zoom.
    const QPainterPath device = toDevice.map(path);
    const QPointF p = toDevice.map(at);
    const QRectF reach =
        device.controlPointRect().adjusted(-slack - 1, -slack - 1, slack + 1, slack + 1);
    // The mean linear zoom: a scale of 2 on both axes has determinant 4, giving 2.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double drawn = std::max(std::abs(width) * scale, 1.0);
    if (!reach.adjusted(-drawn, -drawn, drawn, drawn).contains(p))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(drawn);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    if (!dashes.isEmpty()) {
        // The pattern counts in pen widths of the pen as set; a pen seen
        // wider than it is keeps the dash lengths of the set width.
        const double unit = width > 0 ? width * scale : 1.0;
        QVector<qreal> scaled = dashes;
        for (qreal& d : scaled)
            d *= unit / drawn;
        stroker.setDashPattern(scaled);
    }
    const QPainterPath stroke = stroker.createStroke(device);
    if (stroke.contains(p))
        return true;
    // Outside the stroke, each subpath's edges are checked against the slack.
    for (const QPolygonF& polygon : stroke.toSubpathPolygons())
        if (DistanceToEdges(polygon, p) <= slack)
            return true;
    return false;
}

bool NearOutline(const QPolygonF& corners, const QTransform& toDevice, QPointF at, double slack) {
    if (corners.isEmpty())
        return false;
    QPolygonF device = toDevice.map(corners);
    // Repeating the first corner adds the closing edge.
    device << device.front();
    return DistanceToEdges(device, toDevice.map(at)) <= slack;
}

bool NearCorners(const PointD* corners, int count, const ViewPort& vp, double slack) {
    QPolygonF outline;
    // Plan y points up, so it is negated for painter coordinates.
    for (int i = 0; i < count; ++i)
        outline << QPointF(corners[i].x, -corners[i].y);
    return NearOutline(outline, vp.Transform(), QPointF(vp.cursorWorld.x, -vp.cursorWorld.y),
                       slack);
}

}  // namespace pick
