#pragma once

#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"

class QPainter;
class Sline;
class ViewPort;

// The fillet tool: the user picks two straight lines of the Plan, then sets
// the radius with the pointer (the arc passes through it) or types it in the
// line panel. Both lines are cut back to the arc's touching points, a part of
// a line running on past the intersection becomes a line of its own, and a
// plain arc joins the touching points. States: 0 waiting for line 1, 1 for
// line 2, 2 for the radius.
class FilletLine : public BaseDraw {
public:
    FilletLine();
    // The pieces and the arc are handed over by GetProducedShapes; those
    // never handed over go with the tool.
    ~FilletLine() override;

    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    // Complete once both lines are picked: left then, it makes nothing.
    void Finish() override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    std::vector<Shape*> GetProducedShapes() override;

    // The line panel's radius OK, after it stored the typed radius.
    void ApplyTypedRadius();
    // Cuts the lines and makes the arc with the document's fillet radius;
    // refused with a message, nothing cut, when the arc or the cut lines
    // would leave the Plan's bounds.
    bool BuildFillet();
    // The refusal of a fillet beyond the Plan's bounds.
    static const char* const kBeyondPlanMessage;
    // The radius of the arc through `cursor` inside the corner, and its
    // centre; 0.001 outside the corner.
    double RadiusFromCursor(PointD cursor, PointD& centre) const;
    // The start and sweep of the arc from T1 to T2 about C, in the angles
    // the arc draws with: it runs the short way between them.
    void ArcAngles(double& start, double& sweep) const;

    Sline* line1 = nullptr;  // not owned: they stay in the Plan and change in place
    Sline* line2 = nullptr;
    PointD F1, F2;  // the picking clicks dropped onto line 1 and line 2
    PointD T1, T2;  // where the arc touches them
    PointD C;       // the arc's centre
    PointD I;       // where the lines meet
    double r = 0;   // the radius of the construction

private:
    // The corner: unit directions from I along each line towards its foot,
    // and whether it can be filleted (neither foot lies at I).
    bool Corner(PointD& u1, PointD& u2) const;
    // Cuts one line at its touching point, keeping the end on the corner's
    // side; a part beyond I becomes a new piece.
    void CutLine(Sline& line, PointD t, PointD u, double radius);

    std::vector<Shape*> produced_;
};

// The live fillet tool, or null: the line panel's typed radius reaches the
// tool through it.
FilletLine* FilletLineInstance();
