/*
 * Holds and paints the circle over one curve control point: the constructor turns a Plan point and
 * pen width into a box in drawing coordinates, and Draw and Hit read that box, Draw widening it
 * through Effective to a least diameter.
 */
#include "shapes/CurveHandle.h"

#include <QPainter>

#include "model/DrawKit.h"

namespace {
constexpr quint32 kGreen = 0xFF00FF00;
constexpr quint32 kRed = 0xFFFF0000;
}  // namespace

// The diameter is 3.4 pen widths, so width 1 gives d 3.4 and a box corner at x - 1.7, -y - 1.7.
CurveHandle::CurveHandle(PointD p, double width)
    : d(static_cast<float>(2 * 1.7 * width)), w(width) {
    left = static_cast<float>(p.x - d / 2.0);
    top = static_cast<float>(-p.y - d / 2.0);
}

void CurveHandle::Effective(double minDiameter, double& l, double& t, double& dd) const {
    dd = d;
    l = left;
    t = top;
    if (minDiameter > dd) {
        // The box grows about the same centre: d 3.4 with a least of 9 moves the corner by -2.8.
        l += (dd - minDiameter) / 2;
        t += (dd - minDiameter) / 2;
        dd = minDiameter;
    }
}

void CurveHandle::Draw(QPainter& g, double minDiameter) const {
    double l = 0, t = 0, dd = 0;
    Effective(minDiameter, l, t, dd);
    const draw::ScopedPen use(g, draw::MakePen(red_ ? kRed : kGreen, 2 * 0.4 * w));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(l, t, dd, dd));
}

bool CurveHandle::Hit(PointD cursor, double minDiameter) const {
    const double dx = cursor.x - left;
    const double dy = -cursor.y - top;
    if (double(d) * d > dx * dx + dy * dy)
        return true;
    // However thin the curve, a pointer within the least size of the point
    // picks it.
    const double cx = cursor.x - (left + d / 2.0), cy = -cursor.y - (top + d / 2.0);
    return cx * cx + cy * cy <= minDiameter * minDiameter / 4;
}
