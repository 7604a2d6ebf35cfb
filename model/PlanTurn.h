#pragma once

#include "model/Point3D.h"

// The turn of the Plans that the document keeps: a tilt about the X axis by
// "xAngRot", then about the Y axis by "yAngRot" (radians), then a turn about
// the vertical axis by "zAngRot" (degrees), all through the origin of the
// measuring object. Every Plan point measured from the photos (stereo and
// mono points, camera standpoints, the measuring object's corners) is shown
// turned by it, so a Plan rebuilt from the photos, by a new pose pass or a
// reopened document, stands where the turns left it.
struct PlanTurn {
    double x = 0;  // radians
    double y = 0;  // radians
    double z = 0;  // degrees

    // The angles of the document's settings.
    static PlanTurn OfDocument();
    // Makes these the document's angles.
    void Store() const;
    bool IsNone() const { return x == 0 && y == 0 && z == 0; }
    friend bool operator==(const PlanTurn&, const PlanTurn&) = default;

    // A measured point where the turned Plan shows it, and back.
    Point3D Apply(Point3D p) const;
    Point3D Undo(Point3D p) const;
};

// Where the Plan shows a point measured in the frame of a series' measuring
// object: brought into the first object's frame by the series' stitch (when
// there is one), then turned by the document's angles.
Point3D PlanPointOf(int series, Point3D measured);
