#pragma once

// Plan geometry shared by the picture fragments and the car outlines.

#include <QPainter>
#include <QPolygonF>
#include <QtGlobal>

#include <array>
#include <cmath>

#include "model/DimPoint.h"
#include "model/DrawKit.h"
#include "model/MapNode.h"
#include "model/PointD.h"
#include "model/ViewPort.h"

namespace fraggeo {

inline constexpr quint32 kHoverRed = 0xFFFF0000;

inline PointD At(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// A point that hangs on no node is held as the document stores it (six
// significant digits): two points a pixel apart at a deep zoom give the
// direction shown, the one saved and the one read back alike.
inline DimPoint Free(PointD p) {
    DimPoint r;
    r.x = XmlDoc::StoredDouble(p.x);
    r.y = XmlDoc::StoredDouble(p.y);
    return r;
}

// The node's place and identity, as the record of an end that hangs on it.
inline DimPoint RecordOf(MapNode& node) {
    DimPoint r = node.GetPointRecord();
    r.z = 0;
    return r;
}

// A document keeps an end's place to six significant digits. An anchor
// node read back where its end was stored stands where it stood when saved:
// the end takes the node's exact place, so that a free direction point,
// which follows the anchor node, does not move by the rounding.
inline DimPoint AnchorAsSaved(DimPoint end, MapNode* node) {
    if (!node)
        return end;
    const DimPoint r = RecordOf(*node);
    if (XmlDoc::StoredDouble(r.x) == XmlDoc::StoredDouble(end.x) &&
        XmlDoc::StoredDouble(r.y) == XmlDoc::StoredDouble(end.y)) {
        end.x = r.x;
        end.y = r.y;
    }
    return end;
}

inline int Sign(double v) {
    return v > 0 ? 1 : -1;
}

// The unit vector from a to b; along an axis it is exact, so that a picture
// lying square on the Plan has exactly square corners. (0, 0) for a == b.
inline PointD Direction(PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0)
        return {0, 0};
    if (dy == 0)
        return {double(Sign(dx)), 0};
    if (dx == 0)
        return {0, double(Sign(dy))};
    const double t = std::atan2(dy, dx);
    return {std::cos(t), std::sin(t)};
}

// A direction point on the anchor point, as the document stores them, gives
// no direction, and a picture or car hung by such a pair could not be stored
// as shown: the click is not taken, the user is told, and the placing waits
// for one elsewhere. A double click is two clicks on one spot.
inline constexpr const char* kNoDirectionText =
    "Эта точка совпадает с точкой привязки. Укажите другую точку.";

inline bool NoDirection(const DimPoint& anchor, const DimPoint& click) {
    return XmlDoc::StoredDouble(anchor.x) == XmlDoc::StoredDouble(click.x) &&
           XmlDoc::StoredDouble(anchor.y) == XmlDoc::StoredDouble(click.y);
}

// Distance of p from the line through a and b; the distance to a when they
// are one point.
inline double DistanceToLine(PointD p, PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// The hover outline round a placed picture's four corners, `width` wide.
inline void DrawHoverOutline(QPainter& g, const ViewPort& vp, const std::array<PointD, 4>& corners,
                             double width) {
    g.save();
    vp.ApplyTransform(g);
    const draw::ScopedPen pen(g, draw::MakePen(kHoverRed, width));
    g.setBrush(Qt::NoBrush);
    QPolygonF outline;
    for (int i = 0; i <= 4; ++i)
        outline << QPointF(corners[i % 4].x, -corners[i % 4].y);
    g.drawPolyline(outline);
    g.restore();
}

}  // namespace fraggeo
