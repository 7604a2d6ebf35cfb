#pragma once

#include <QPen>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "model/BaseDraw.h"
#include "model/DimPoint.h"
#include "model/MapNode.h"
#include "model/PlanLineShape.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"
#include "shapes/LineGeometry.h"

class Manag;
class QPainter;
class ViewPort;

// The straight line of the Plan: two ends, each free or tied to a Plan node,
// drawn with a colour, a pen width in world units and a line type. Its ends
// carry embedded markers so that other lines can snap to them. The start is
// points[0] (tied to nodeA), the end points[1] (tied to nodeB).
class Sline : public BaseDraw, public EndMarkerHolder, public OutlineShape {
public:
    static constexpr double kThin = -1;  // wdt of a line without a band

    // Takes colour, widths and line type from the document's current line
    // settings (rLine, gLine, bLine, bLine1Pic, bandWidth, lineWidth, iLineType).
    Sline();
    // Tied to the same nodes; no drag in progress, no backup.
    Sline(const Sline& other);
    ~Sline() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    bool AddTypedPoint(PointD p) override;
    bool UndoPoint() override { return UndoLastPoint(); }
    bool RedoPoint() override { return RedoLastPoint(); }
    void Finish() override;
    void CancelEdit() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // --- what the Plan's searches and snapping ask ---
    MapNode& StartMarker() override { return startMarker; }
    MapNode& EndMarker() override { return endMarker; }
    Shape* HitTestOutline(QPainter& g, const ViewPort& vp) override;
    Shape* HoveredOrNull() override { return outlineHover ? this : nullptr; }
    // The red highlight of a hit, for thin lines only.
    void DrawHighlightIfThin(QPainter& g, const ViewPort& vp);

    // Tied ends move to their nodes; lines the tools made or changed stay.
    void FollowNodes();
    // The ends in 3-D: a tied end at its node's X, Y, Z, a free end at its
    // point with z = 0. False without two ends.
    bool GetEndPoints3D(DimPoint& start, DimPoint& end) const;
    // The line being built takes the current pen width.
    void ApplyFrameLineWidth();
    void SetWidth(double w);
    void SetEnds(const DimPoint& start, const DimPoint& end);
    Segment Ends() const;

    // --- the line tools' geometry (see LineGeometry.h) ---
    // Each move ends with RefreshToolEdit. The tools mark the lines they make
    // or change (bModify); StretchEnd marks its line itself.
    void OffsetParallel(double d);
    void MoveParallelThrough(PointD cursor, const std::optional<PointD>& snap);
    void SlideThrough(PointD cursor, const std::optional<PointD>& snap);
    void TurnPerpendicular(int state, const std::optional<PointD>& snap);
    // After a tool moved the line: the new ends, markers, corners, and the
    // ends no longer name or hang on nodes.
    void RefreshToolEdit(const Segment& seg);
    void StretchEnd(PointD cursor, int phase, const std::optional<PointD>& snap);
    // The picked line follows the pointer; no refresh.
    void StretchPreview(PointD cursor);
    // Draws the parallel through the cursor and answers its signed distance
    // to the line, rounded to 3 decimals, for the line panel to show.
    double DrawParallelPreview(QPainter& g, const ViewPort& vp);
    void DrawSlidPreview(QPainter& g, const ViewPort& vp);
    bool IsVertical() const;
    bool IsHorizontal() const;
    void GetSlopeIntercept(double& k, double& b) const;

    // Band corners and markers after the ends changed.
    void UpdateGeometry();

    // Reads an element of either stored line kind into `line`; false without
    // both ends. Stored ends are tied to the nodes they name in `manager`.
    static bool LoadCommon(Sline& line, const XmlDoc& xml, XmlRange el, Manag* manager);

    BandCorners corners;
    MapNode startMarker;
    MapNode endMarker;
    bool bModify = false;       // made or changed by a line tool: the ends no longer follow nodes
    bool outlineHover = false;  // result of the last outline test
    double wdt = kThin;         // band width, or kThin
    bool editStart = false;     // while an end is dragged: true for the start
    double picsPlan = 0.02;     // pen width in world units
    int dashType = 0;           // see BaseDraw
    std::unique_ptr<Sline> backup;  // the line as it was when a drag started
    StretchRecord stretch;

protected:
    quint32 Argb() const;
    QPen Pen() const;
    // A segment of Plan points, drawn at (x, -y) under the view transform.
    void DrawSegment(QPainter& g, const ViewPort& vp, PointD a, PointD b, const QPen& pen) const;
    // The snap of the next point: a node first, else another line's end.
    void SnapForNextPoint(QPainter& g, const ViewPort& vp);
    // The record a click or a drop makes: the last snap, or the cursor.
    DimPoint RecordFromSnap(const ViewPort& vp) const;
    // A point clicked or typed while the line is built.
    void AppendPoint(const DimPoint& r);
    void SetSegment(const Segment& seg);
    // The "Object" element of either stored line kind: they differ in the
    // type, the name of the pen width and whether the band width is kept.
    std::optional<XmlDoc::Position> SaveObject(XmlDoc& xml, const char* type, const char* penName,
                                               bool withBand) const;
};

// The node a stored end names, looked up in the manager being read (a Plan
// or a photo page); null for none.
MapNode* ResolveNodeIn(const DimPoint& record, Manag* manager);

// Reads an "Object" of type "Sline"; null without both ends.
Sline* LoadSlineXml(const XmlDoc& xml, XmlRange element, Manag* manager);

bool LinesParallel(const Sline* a, const Sline* b);
