#pragma once

// How a point of a later measuring-object series is brought into the frame of
// an earlier one: add (dx, dy, dz), then turn in the XY plane about (x, y) by
// dAngle (counter-clockwise).
struct StitchRecord {
    double x = 0, y = 0, z = 0;  // start of stitch line 1 on the Plan
    double dx = 0, dy = 0, dz = 0;
    double angle = 0;   // direction of line 1, [0, 2 pi)
    double dAngle = 0;  // direction of line 1 minus that of line 2
    int series1 = 0;
    int series2 = 0;
};
