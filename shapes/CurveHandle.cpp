#include "shapes/CurveHandle.h"

#include <QPainter>

#include "model/DrawKit.h"

namespace {
constexpr quint32 kGreen = 0xFF00FF00;
constexpr quint32 kRed = 0xFFFF0000;
}  // namespace

CurveHandle::CurveHandle(PointD p, double width)
    : d(static_cast<float>(2 * 1.7 * width)), w(width) {
    left = static_cast<float>(p.x - d / 2.0);
    top = static_cast<float>(-p.y - d / 2.0);
}

void CurveHandle::Draw(QPainter& g) const {
    const draw::ScopedPen use(g, draw::MakePen(red_ ? kRed : kGreen, 2 * 0.4 * w));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(left, top, d, d));
}

bool CurveHandle::Hit(PointD cursor) const {
    const double dx = cursor.x - left;
    const double dy = -cursor.y - top;
    return double(d) * d > dx * dx + dy * dy;
}
