#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QPen>

#include "model/BaseDraw.h"
#include "model/Point3D.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"
#include "orientation/StitchRecord.h"

class Manag;
class QPainter;
class ViewPort;

// A stitch line: drawn on a photo between two situation points that can also
// be found on a photo of another measuring object's series. Two such lines,
// one on each series, give the stitch that brings the later series into the
// earlier one's frame. Its ends are stereo points of the page (nodeA, nodeB);
// points[0] and points[1] are their photo positions (y up).
class OrientLine : public BaseDraw {
public:
    static constexpr const char* kPromptFirst =
        "Укажите первую сходственную точку для связывания мерных объектов.";
    static constexpr const char* kPromptSecond =
        "Укажите вторую сходственную точку для связывания мерных объектов.";
    static constexpr const char* kPromptThird =
        "Укажите третью сходственную точку для связывания мерных объектов.";

    OrientLine();
    // Tied to the same nodes; no edit backup.
    OrientLine(const OrientLine& other);
    ~OrientLine() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    bool UndoPoint() override { return UndoLastPoint(); }
    bool RedoPoint() override { return RedoLastPoint(); }
    void Finish() override;
    void CancelEdit() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // Both ends stand on situation points: only then can it be saved or
    // take part in a stitch.
    bool HasBothEnds() const { return points.size() >= 2 && nodeA && nodeB; }

    std::array<PointD, 4> bandCorners{};  // never computed here
    bool bOutlineHover = false;
    double wdt = -1;      // band width; -1: a thin line
    double penWidth = 0;  // hit test and highlight pens
    int dashType = 0;
    std::unique_ptr<OrientLine> backup;  // restored by CancelEdit
    QPen arrowPen;

private:
    void DrawArrow(QPainter& g, const ViewPort& vp, PointD from, PointD to) const;
};

// A stored "OrientLine" element of the page being read. Null when a required
// value is missing or either end names no situation point of the page: a
// line without its ends could be neither drawn, saved nor stitched.
OrientLine* LoadOrientLineXml(const XmlDoc& xml, XmlRange element, Manag* page);

// The record that maps line 2 (from2 -> to2) onto line 1 (from1 -> to1).
StitchRecord MakeStitchRecord(const Point3D& from1, const Point3D& to1, const Point3D& from2,
                              const Point3D& to2, int series1, int series2);
// A point of the record's second series in the first series' frame.
Point3D ApplyStitchRecord(const StitchRecord& record, Point3D p);

// A stitch line got its second point: the tool of the photo that holds it
// ends and, when both shown photos carry a line, the stitch is computed.
void OnStitchLineSet(const ShapeList* lineOwner);
// The stitch of the two highest series that carry a line, stored as the
// record of the higher series (replacing an earlier one) and applied to that
// series' Plan. False when there is nothing to stitch: fewer than two series
// with a complete line, or an end with no point on its Plan.
bool ComputeStitch();

// Registers the stitch line with the shape factory, the class tests, the copy
// by class and the page reader.
void RegisterStitchShapes();
