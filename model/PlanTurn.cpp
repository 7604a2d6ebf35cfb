#include "model/PlanTurn.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/Settings.h"
#include "model/Shell.h"

namespace {

// One of the Plan's tilts and turn: the coordinates (u, v) of a point turned
// by `a` in their plane, a positive angle taking +u towards +v; about X they
// are (y, z), about Y (x, z), about Z (x, y). An angle of 0 leaves the point
// as it is, to the last bit.
void Turn(double& u, double& v, double a) {
    if (a == 0)
        return;
    const double c = std::cos(a), s = std::sin(a);
    const double turnedU = u * c - v * s, turnedV = u * s + v * c;
    u = turnedU;
    v = turnedV;
}

}  // namespace

PlanTurn PlanTurn::OfPlan(int series) {
    return Settings().PlanTurnOf(series);
}

Point3D PlanTurn::Apply(Point3D p) const {
    Turn(p.y, p.z, x);
    Turn(p.x, p.z, y);
    Turn(p.x, p.y, DegToRad(z));
    return p;
}

Point3D PlanTurn::Undo(Point3D p) const {
    Turn(p.x, p.y, -DegToRad(z));
    Turn(p.x, p.z, -y);
    Turn(p.y, p.z, -x);
    return p;
}

Point3D PlanPointOf(int series, Point3D measured) {
    return PlanTurn::OfPlan(series).Apply(ShellInstance().IntoFirstSeriesFrame(series, measured));
}
