#pragma once

#include <QPainterPath>
#include <QPen>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "model/BaseDraw.h"
#include "model/PlanLineShape.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"
#include "shapes/CurveHandle.h"

class Manag;
class QPainter;
class ViewPort;

// A smooth line of the Plan through the points the user clicks, drawn as a
// cardinal curve, open or closed. The points never name nodes; only their x
// and y are used. A curve is finished only from the curve panel.
class Spline : public BaseDraw, public OutlineShape {
public:
    // Tension of a closed curve; open curves take draw::kDefaultTension.
    static constexpr double kClosedTension = 0.8;

    // Takes colour, width and line type from the current curve settings
    // (rSpline, gSpline, bSpline, lineWidth, iSplineLineType).
    Spline();
    Spline(const Spline& other);
    ~Spline() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    bool UndoPoint() override;
    bool RedoPoint() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    Shape* HitTestOutline(QPainter& g, const ViewPort& vp) override;
    Shape* HoveredOrNull() override { return bOutlineHover ? this : nullptr; }

    // The curve being built takes the current pen width; its handles stay.
    void ApplyFrameLineWidth();
    // The measured length: the polygon through the points (closed back to
    // the first for a closed curve) times 1.05; two points give their plain
    // distance.
    double Length() const;
    // How far a Plan point lies from the curve as drawn, in metres.
    double DistanceTo(PointD p) const;

    // The parallel tool's copy: drawn, then moved, by the vector from
    // shiftOrigin to the cursor (or to `target`).
    void DrawShifted(QPainter& g, const ViewPort& vp);
    void Shift(const ViewPort& vp, const std::optional<PointD>& target);

    // Handles of the edit: one per point, built with the pen width.
    void RebuildHandles();
    void DrawHandles(QPainter& g, const ViewPort& vp) const;
    // The first handle under the cursor turns red, those before it green.
    bool HoverHandle(const ViewPort& vp);
    bool PickHandle(const ViewPort& vp, int& index) const;

    // The curve as drawn, in drawing coordinates; empty below two points.
    QPainterPath Path(const std::vector<PointD>& pts) const;

    bool bOpenSpline = true;
    int dashType = 0;  // see BaseDraw
    double picsPlan = 0.02;
    int number = -1;  // set when the curve is finished
    PointD shiftOrigin;
    std::vector<CurveHandle> handles;
    int pickedHandle = 0;
    bool bOutlineHover = false;

private:
    quint32 Argb() const;
    QPen Pen() const;
    std::vector<PointD> ControlPoints() const;
    // Whether the cursor is on the curve as drawn; a hit is drawn red.
    bool TestOutline(QPainter& g, const ViewPort& vp) const;
    // The path drawn with `pen` under the view transform.
    void StrokePath(QPainter& g, const ViewPort& vp, const QPainterPath& path,
                    const QPen& pen) const;
};

// Reads an "Object" of type "Spline"; null without points.
Spline* LoadSplineXml(const XmlDoc& xml, XmlRange element);

// The curve the plan's creation tool is building, or null.
Spline* SplineBeingBuilt(Manag& plan);
// 1 + the highest number of the plan's curves, 1 when there is none.
int NextSplineNumber(const Manag& plan);
// The curve being built takes the current pen width / curve line type; the
// Plan is redrawn.
void ApplyLineWidthToNewSpline(Manag& plan);
void ApplyDashToNewSpline(Manag& plan);
