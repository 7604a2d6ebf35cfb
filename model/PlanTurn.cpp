#include "model/PlanTurn.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/Settings.h"
#include "model/Shell.h"

namespace {

// The turns as the Plan's own tilts and turn make them: a positive angle
// takes +Y towards +Z about X, +X towards +Z about Y and +X towards +Y
// about Z. An angle of 0 leaves the point as it is, to the last bit.
void AboutX(Point3D& p, double a) {
    if (a == 0)
        return;
    const double c = std::cos(a), s = std::sin(a);
    const double y = p.y * c - p.z * s, z = p.y * s + p.z * c;
    p.y = y;
    p.z = z;
}

void AboutY(Point3D& p, double a) {
    if (a == 0)
        return;
    const double c = std::cos(a), s = std::sin(a);
    const double x = p.x * c - p.z * s, z = p.x * s + p.z * c;
    p.x = x;
    p.z = z;
}

void AboutZ(Point3D& p, double a) {
    if (a == 0)
        return;
    const double c = std::cos(a), s = std::sin(a);
    const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
    p.x = x;
    p.y = y;
}

}  // namespace

PlanTurn PlanTurn::OfDocument() {
    const ProjectSettings& pd = Settings();
    return PlanTurn{pd.xAngRot, pd.yAngRot, pd.zAngRot};
}

void PlanTurn::Store() const {
    ProjectSettings& pd = Settings();
    pd.xAngRot = x;
    pd.yAngRot = y;
    pd.zAngRot = z;
}

Point3D PlanTurn::Apply(Point3D p) const {
    AboutX(p, x);
    AboutY(p, y);
    AboutZ(p, z == 0 ? 0 : DegToRad(z));
    return p;
}

Point3D PlanTurn::Undo(Point3D p) const {
    AboutZ(p, z == 0 ? 0 : -DegToRad(z));
    AboutY(p, -y);
    AboutX(p, -x);
    return p;
}

Point3D PlanPointOf(int series, Point3D measured) {
    return PlanTurn::OfDocument().Apply(ShellInstance().IntoFirstSeriesFrame(series, measured));
}
