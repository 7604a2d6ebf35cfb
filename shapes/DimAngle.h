#pragma once

#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"

class QPainter;
class Sline;
class ViewPort;

// The angle dimension tool: the user clicks two straight lines, then the
// place of the arc; it leaves an arrowed arc with the angle in degrees about
// the lines' meeting point. The arc spans the angle between the rays from
// there towards the two clicked places. States: 0 waiting for the first
// line, 1 for the second, 2 for the radius, 3 done.
class DimAngle : public BaseDraw {
public:
    DimAngle();
    // The arc made is handed over by GetProducedShapes, never deleted here.
    ~DimAngle() override;

    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void Finish() override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    std::vector<Shape*> GetProducedShapes() override { return result; }

    static PointD LineIntersection(const Sline& a, const Sline& b);
    void ComputeAngles(double& startOut, double& sweepOut) const;

    Sline* line1 = nullptr;  // not owned
    Sline* line2 = nullptr;  // not owned
    PointD C;                // where the lines meet
    PointD third;            // the click that set the radius
    PointD F1, F2;           // the clicks dropped onto line 1 and line 2
    double start = 0;
    double sweep = 0;
    std::vector<Shape*> result;
};

// The foot of the perpendicular from `p` onto the line.
PointD FootOnLine(const Sline& line, PointD p);

// Tells the user why `second` cannot be paired with `first` (the same line,
// or a parallel one) and answers true; false when the pair will do.
bool RefuseSecondLine(const Sline* first, const Sline* second);
