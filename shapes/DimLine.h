#pragma once

#include <QPainterPath>

#include <QPointF>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DistanceDimension.h"
#include "model/MapNode.h"
#include "model/Point3D.h"
#include "model/PointD.h"
#include "model/Shape.h"
#include "model/XmlDoc.h"
#include "shapes/DimLayout.h"

class Manag;
class ManagPlan;
class QPainter;
class QPen;
class ViewPort;

// The distance dimension: the length between two marked points (situation
// points, single-photo points, corners of the measuring object), always
// measured in 3-D on the Plan, so the same pair shows the same number on a
// photo and on the Plan. It lives in a photo page's list (drawn in device
// pixels) or in a Plan's drawing list (drawn through the view transform),
// ends at nodeA and nodeB and follows them. points[0] and points[1] are the
// measured points in page coordinates; points[2] the click that placed the
// dimension line (a dimension read from a document has none).
//
// A length that cannot be measured (an end with no point on the Plan yet)
// shows no label rather than an old or made-up number.
class DimLine : public Shape, public DistanceDimension {
public:
    DimLine();
    // Tied to the same nodes; no edit in progress, no backup.
    DimLine(const DimLine& other);
    ~DimLine() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    // Only the label is a target.
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    bool UndoPoint() override { return UndoLastPoint(); }
    bool RedoPoint() override { return RedoLastPoint(); }
    void Finish() override;
    void CancelEdit() override;
    bool IsComplete() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // --- the length ---
    // A non-finite length clears the label.
    void SetLength(double x);
    void SetLabel(const std::string& text);
    bool HasLength() const;
    double MeasuredLength() const override { return length; }
    // The 3-D distance of the two nodes' X, Y, Z (after undo and redo on the Plan).
    void MeasureOnPlan();
    // The 3-D distance of the ends' points on the Plan of this dimension's
    // own series, whichever plan is shown.
    void MeasureOnPhoto();
    // The point on the Plan an end stands for, in metres: its own X, Y, Z for
    // a Plan node, the Plan node made from a photo node, (x, y, 0) of the
    // Plan's corner A, B or C. None where there is no such point: a photo
    // node not reconstructed yet, corner D, a Plan without its measuring object.
    std::optional<Point3D> EndOnPlan(const MapNode* node) const;

    // --- pens ---
    void RebuildPens();
    void SetPenWidth(double w);

    // --- layout ---
    void ComputeLegs(PointD click);
    // The points a moved dimension needs, and the move itself: the edit
    // click puts the dimension line through the cursor.
    virtual std::size_t EditedPoints() const { return 2; }
    virtual void PlaceDimensionLine(PointD cursor);
    // The measured points follow the nodes, then the dimension line is put
    // back on its side.
    virtual void LayoutLegs();

    MapNode endMarkerA;  // snap targets at the ends, for dimensions with free ends
    MapNode endMarkerB;
    double penWidth = 0;  // world units on the Plan, 0.05 on a photo
    bool monochrome = false;
    double length = 0;
    std::string label;
    DimLegs legs;
    DimLabelBox labelBox;             // placed at the last drawing, in label coordinates
    QPainterPath drawnLines;          // the lines of the last drawing, in label coordinates
    std::unique_ptr<DimLine> backup;  // the dimension as it was when an edit started

protected:
    // A line with an open arrowhead at each end, the tips set back from the
    // ends as the cap's shape says.
    static void DrawArrowedLine(QPainter& g, QPointF a, QPointF b, const QPen& pen,
                                const DimArrowCap& cap);
    quint32 Argb() const;
    PointD P0() const;
    PointD P1() const;
    // The figure with its dimension line from `beg` to `end`: through the view
    // transform on the Plan, in device pixels on a photo. Without legs the
    // line runs from P0 to P1 and the label sits on `beg`-`end`.
    void DrawFigure(QPainter& g, const ViewPort& vp, PointD beg, PointD end, bool legsShown);
    void DrawOnPlan(QPainter& g, const ViewPort& vp);
    void DrawOnPhoto(QPainter& g, const ViewPort& vp);
    // The record of the node the preview snapped to.
    DimPoint SnapRecord() const;
    // The Plan this dimension's photo page belongs to, or null.
    ManagPlan* OwnPlan() const;
};

// Readers of a stored "DimLine" object: on a photo page (its ends resolved
// among the page's nodes) and on a Plan (among the Plan's own nodes). Null
// when a required value is missing or an end cannot be found.
DimLine* LoadDimLinePageXml(const XmlDoc& xml, XmlRange element, Manag* page);
DimLine* LoadDimLinePlanXml(const XmlDoc& xml, XmlRange element, Manag* plan);

// Registers the distance dimension with the shape factory, the class tests,
// the copy by class, both readers and the follow-ups after undo, node moves
// and orientation passes.
void RegisterDimensionShapes();
