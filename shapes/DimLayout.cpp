#include "shapes/DimLayout.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/NumberFormat.h"

namespace {

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The foot of the perpendicular from p on the line y = k x + m (k not 0).
PointD FootOn(double k, double m, PointD p) {
    return IntersectLines(k, m, -1 / k, p.y + p.x / k);
}

}  // namespace

void DimLegs::Compute(PointD p0, PointD p1, PointD q) {
    if (p0.x == p1.x) {
        legZn = q.x - p0.x;
        lineBeg = PointD{q.x, p0.y};
        lineEnd = PointD{q.x, p1.y};
        legDist = std::abs(q.x - p0.x);
        return;
    }
    if (p0.y == p1.y) {
        legZn = q.y - p0.y;
        lineBeg = PointD{p0.x, q.y};
        lineEnd = PointD{p1.x, q.y};
        legDist = std::abs(q.y - p0.y);
        return;
    }
    slope = (p1.y - p0.y) / (p1.x - p0.x);
    intercept = p0.y - slope * p0.x;
    const double through = q.y - slope * q.x;
    lineBeg = FootOn(slope, through, p0);
    lineEnd = FootOn(slope, through, p1);
    legZn = (slope * lineBeg.x + intercept) - lineBeg.y;
    legDist = Distance(p0, lineBeg);
}

void DimLegs::Layout(PointD p0, PointD p1) {
    // Without legs the dimension line is the segment itself; the label is
    // placed from these ends, which must never be left from other points.
    if (!(legDist > 0)) {
        lineBeg = p0;
        lineEnd = p1;
        return;
    }
    const int s = Sign(legZn);
    if (p0.x == p1.x) {
        lineBeg = PointD{p0.x + s * legDist, p0.y};
        lineEnd = PointD{p0.x + s * legDist, p1.y};
        return;
    }
    if (p0.y == p1.y) {
        lineBeg = PointD{p0.x, p0.y + s * legDist};
        lineEnd = PointD{p1.x, p1.y + s * legDist};
        return;
    }
    slope = (p1.y - p0.y) / (p1.x - p0.x);
    intercept = p0.y - slope * p0.x;
    auto onSide = [&](PointD p, PointD& out) {
        // The later of the two candidates wins when both match; neither
        // matching leaves the end where it was.
        for (const PointD& c : IntersectLineCircle(-1 / slope, p.y + p.x / slope, p, legDist))
            if (Sign(slope * c.x + intercept - c.y) == s)
                out = c;
    };
    onSide(p0, lineBeg);
    onSide(p1, lineEnd);
}

void LegsThrough(PointD p0, PointD p1, PointD cursor, PointD& beg, PointD& end) {
    DimLegs legs;
    legs.Compute(p0, p1, cursor);
    beg = legs.lineBeg;
    end = legs.lineEnd;
}

bool DimLabelBox::Contains(PointD cursor) const {
    return PointInQuad(cursor, corners[0], corners[1], corners[2], corners[3]);
}

DimLabelBox PlaceDimLabel(PointD e0, PointD e1, double width, double height) {
    const double w = 0.45 * width;
    const double h = height;
    const PointD m{(e0.x + e1.x) / 2, (e0.y + e1.y) / 2};
    DimLabelBox box;
    if (e0.y == e1.y) {
        box.anchor = PointD{m.x - w, m.y - h};
        box.corners = {PointD{m.x + w, m.y - h}, PointD{m.x - w, m.y - h}, PointD{m.x - w, m.y},
                       PointD{m.x + w, m.y}};
        box.angle = 0;
        return box;
    }
    if (e0.x == e1.x) {
        box.anchor = PointD{m.x - h, m.y + w};
        box.corners = {PointD{m.x - h, m.y + w}, PointD{m.x - h, m.y - w}, PointD{m.x, m.y - w},
                       PointD{m.x, m.y + w}};
        box.angle = 90;
        return box;
    }
    // V is the lower end on the screen, O the other.
    const PointD v = e0.y > e1.y ? e0 : e1;
    const PointD o = e0.y > e1.y ? e1 : e0;
    const double turn = RadToDeg(AngleBetween(v, PointD{v.x + 1, v.y}, o));
    box.angle = turn > 90 ? turn + 180 : turn;
    const double k = (e1.y - e0.y) / (e1.x - e0.x);
    // Across the line through M: the point on the side above the line.
    const auto across = IntersectLineCircle(-1 / k, m.y + m.x / k, m, h);
    const PointD f = turn > 90 ? across[0] : across[1];
    const auto top = IntersectLineCircle(k, f.y - k * f.x, f, w);
    const auto bottom = IntersectLineCircle(k, m.y - k * m.x, m, w);
    box.corners = {top[0], top[1], bottom[1], bottom[0]};
    box.anchor = top[1];
    return box;
}

QTransform DimLabelTurn(PointD anchor, double angle) {
    QTransform turn;
    turn.rotate(-angle);
    return QTransform::fromTranslate(-anchor.x, -anchor.y) * turn *
           QTransform::fromTranslate(anchor.x, anchor.y);
}

std::string DimLengthLabel(double length, int decimals) {
    if (!std::isfinite(length))
        return {};
    return FormatFixed(length, decimals);
}
