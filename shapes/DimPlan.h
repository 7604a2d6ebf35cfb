#pragma once

#include <optional>
#include <vector>

#include "model/DimPoint.h"
#include "model/PlanLineShape.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"
#include "shapes/DimLine.h"

class Manag;
class QPainter;
class ViewPort;

// The XY dimension of the Plan: the distance in the Plan's plane between two
// points of the drawing, each a node (the end follows it), another line's or
// XY dimension's end, a free click, or the foot of the perpendicular from the
// first point on a straight line (those stay where they were put). Its label
// ends in "*" to tell it from the 3-D distance of DimLine. points[2] is the
// place of the dimension line, which is drawn through it; the legs of
// DimLine only serve as its outline. Its end markers stand on its ends so
// other dimensions and lines snap to them.
//
// An end that names a node this Plan does not have (a damaged or foreign
// document) has no place to measure from: such a dimension shows no length.
class DimPlan : public DimLine, public EndMarkerHolder {
public:
    DimPlan();
    DimPlan(const DimPlan& other);
    ~DimPlan() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    std::size_t EditedPoints() const override { return 3; }
    void PlaceDimensionLine(PointD cursor) override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;

    MapNode& StartMarker() override { return endMarkerA; }
    MapNode& EndMarker() override { return endMarkerB; }

    // The label is the length with "*"; a non-finite length clears it.
    void SetLength(double x);
    // Attached ends move to their nodes; the length is measured again.
    void FollowNodes();
    // Attached ends take their nodes' places, the legs are put back on
    // their side and the end markers onto the ends.
    void LayoutLegs() override;
    // The two ends and the place of the dimension line, as new points.
    void SetPoints(const DimPoint& p0, const DimPoint& p1, const DimPoint& p2);
    // Both ends have a place on this Plan: attached to a Plan node, or free
    // without naming a node.
    bool EndsOnPlan() const;

protected:
    // The figure with its dimension line through `third` (drawing
    // coordinates, y down). A label longer than the dimension line sits on
    // a span of the line's length centred on `third`, with a leader from
    // the nearer end of the dimension line.
    void DrawWithThirdPoint(QPainter& g, const ViewPort& vp, PointD third);
    void DrawFollowingCursor(QPainter& g, const ViewPort& vp);
    // The 2-D length of the ends in Plan units.
    void Measure();

    // The straight line the last preview of the second point found under
    // the cursor; only compared, never followed unless still on the Plan.
    const Shape* lineUnderCursor = nullptr;
};

// Reads an "Object" of type "DimPlan"; its nodes are looked up on `plan`, the
// Plan being read. Null without both ends.
DimPlan* LoadDimPlanXml(const XmlDoc& xml, XmlRange element, Manag* plan);
