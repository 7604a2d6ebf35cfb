#pragma once

#include <QTransform>

#include <array>
#include <string>

#include "model/PointD.h"

// The figure of a linear dimension: two measured points P0 and P1, a
// dimension line parallel to P0-P1 with an arrow at each end, two extension
// lines back to P0 and P1, and a label along the dimension line. Pure
// geometry, shared by every linear dimension; text sizes are passed in.

// Where the dimension line runs. Its side is kept as the sign of legZn with
// three conventions: positive means right of a vertical segment, above a
// horizontal one and below an oblique one (y up). The conventions are those
// of stored documents, so they stay.
struct DimLegs {
    double slope = 0;  // the segment's y = slope x + intercept, last computed
    double intercept = 0;
    double legDist = 0;  // length of each extension line
    double legZn = 0;    // side of the dimension line: only its sign counts
    PointD lineBeg;      // ends of the dimension line, in page coordinates
    PointD lineEnd;

    // From the click that places the dimension line. Vertical and
    // horizontal are told by exact comparison: a nearly vertical segment
    // takes the oblique rule with a large slope.
    void Compute(PointD p0, PointD p1, PointD click);
    // The measured points moved: the dimension line is put back at legDist on
    // the side legZn names.
    void Layout(PointD p0, PointD p1);
};

// The dimension line through `cursor` (preview and dragging): the feet of the
// perpendiculars from P0 and P1 on the parallel to P0-P1 through it.
void LegsThrough(PointD p0, PointD p1, PointD cursor, PointD& beg, PointD& end);

// The label box of a dimension line E0-E1, in label coordinates (y down):
// the anchor (top-left corner of the text before it is turned), the corners
// c1..c4 (top-right, top-left, bottom-left, bottom-right of the turned text)
// and the turning angle in degrees. The text lies just above the line (left
// of a vertical one) and always reads from left to right. `width` and
// `height` are those of the measured text; its middle 90 % is centred.
struct DimLabelBox {
    PointD anchor;
    std::array<PointD, 4> corners{};
    double angle = 0;

    bool Contains(PointD cursor) const;
};
DimLabelBox PlaceDimLabel(PointD e0, PointD e1, double width, double height);

// The transform that turns the text by -angle degrees about the anchor
// (label coordinates); the caller appends the view's matrix on the Plan.
QTransform DimLabelTurn(PointD anchor, double angle);

// An open arrowhead, in widths of the pen that draws the dimension line:
// the tip lies `tip` before the line end, the base `back` before it, and the
// base is 2 * halfWidth wide.
struct DimArrowCap {
    double tip;
    double back;
    double halfWidth;
};
// Dimension lines drawn through the view transform (the Plan, previews).
inline constexpr DimArrowCap kViewArrowCap{1, 8, 2};
// Photo dimension lines, drawn in device pixels with a pen 0.05 wide.
inline constexpr DimArrowCap kPhotoArrowCap{40, 320, 80};

// The label of a length: fixed with `decimals` decimals (no decimal point
// for 0), no unit; empty for a length that could not be measured.
std::string DimLengthLabel(double length, int decimals);
