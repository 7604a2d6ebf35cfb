#pragma once

#include <QPen>

#include "model/PointD.h"

class QPainter;
class ViewPort;

// The circle drawn over one control point of a curve being edited. It is
// kept in drawing coordinates (y negated) as the box of the circle.
class CurveHandle {
public:
    // A handle over the Plan point `p` for a curve drawn `w` wide.
    CurveHandle(PointD p, double w);

    // The circle with the current pen; the painter must carry the view transform.
    void Draw(QPainter& g) const;
    // Whether the Plan point `cursor` picks the handle. The test measures from
    // the box's upper-left corner, not the centre, and allows the full
    // diameter: the reach the editing has always had, so it stays.
    bool Hit(PointD cursor) const;
    void SetRed(bool on) { red_ = on; }
    bool IsRed() const { return red_; }

    float left;
    float top;
    float d;  // diameter
    double w;

private:
    bool red_ = false;  // the pen: red over the hovered handle, else green
};
