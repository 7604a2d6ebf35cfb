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

    // The smallest diameter a handle is drawn and picked with, in device
    // pixels: a thin or zero-width curve still has handles a pointer can hit.
    static constexpr double kMinPixels = 9;

    // The circle with the current pen, at least `minDiameter` across (Plan
    // units); the painter must carry the view transform.
    void Draw(QPainter& g, double minDiameter = 0) const;
    // Whether the Plan point `cursor` picks the handle. The test measures from
    // the box's upper-left corner, not the centre, and allows the full
    // diameter: the reach the editing has always had, so it stays. Within
    // `minDiameter` / 2 of the handle's point counts too, however thin the
    // curve.
    bool Hit(PointD cursor, double minDiameter = 0) const;
    void SetRed(bool on) { red_ = on; }
    bool IsRed() const { return red_; }

    float left;
    float top;
    float d;  // diameter
    double w;

private:
    // The box and diameter as drawn and picked.
    void Effective(double minDiameter, double& l, double& t, double& dd) const;

    bool red_ = false;  // the pen: red over the hovered handle, else green
};
