#pragma once

#include "model/Point3D.h"

// The turn a partial plan stands at: a tilt about the X axis by x, then
// about the Y axis by y (radians), then a turn about the vertical axis by z
// (degrees), all through the origin of the measuring object. The document
// keeps one per partial plan (plan 1's as "xAngRot", "yAngRot", "zAngRot").
// Every Plan point measured from the photos (stereo and mono points, camera
// standpoints, the measuring object's corners) is shown turned by its plan's
// turn, so a Plan rebuilt from the photos, by a new pose pass or a reopened
// document, stands where the turns left it.
struct PlanTurn {
    double x = 0;  // radians
    double y = 0;  // radians
    double z = 0;  // degrees

    // The turn partial plan `series` stands at, from the document's settings.
    static PlanTurn OfPlan(int series);
    bool IsNone() const { return x == 0 && y == 0 && z == 0; }
    friend bool operator==(const PlanTurn&, const PlanTurn&) = default;

    // A measured point where the turned Plan shows it, and back.
    Point3D Apply(Point3D p) const;
    Point3D Undo(Point3D p) const;
};

// Where the Plan shows a point measured in the frame of a series' measuring
// object: brought into the first object's frame by the series' stitch (when
// there is one), then turned by the turn of the series' plan.
Point3D PlanPointOf(int series, Point3D measured);
