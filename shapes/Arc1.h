#pragma once

#include <QPainterPath>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"

class QPainter;
class ViewPort;

// A circular arc of the Plan, made by the angle dimension (with arrows and
// a label in degrees) and by the fillet tool (plain). Angles are those of the
// drawing coordinates (x, -y): the arc starts at the Plan direction
// 360 - start (counter-clockwise from +x) and runs clockwise, as seen on the
// Plan, through the sweep.
class Arc1 : public BaseDraw {
public:
    Arc1(PointD centre, double radius, double start, double sweep, bool arrows);

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    void SetColorAndWidth(int r, int g, int b, double width);
    // A new radius or place moves the label with the arc; the arc is then
    // drawn with the dimensions.
    void SetGeometry(PointD centre, double radius, double start, double sweep);
    void SetLabel(const std::string& text);
    // The label sits on the arc at its middle.
    void PlaceLabel();
    void DrawArc(QPainter& g, const ViewPort& vp, const QPen& pen) const;
    // The arc as drawn, in drawing space.
    QPainterPath ArcPath() const;
    // The end of the arc at `angle` degrees (drawing convention), in Plan
    // coordinates.
    PointD PointAt(double angle) const;

    PointD centre;
    double radius = 0;
    double penWidth = 0;
    // Doubles rather than the stored floats: a Plan turned and turned back
    // must give its arcs back unchanged.
    double start = 0;
    double sweep = 0;
    bool bStrel = false;  // arrows at both ends and a label
    std::string label;
    double labelValue = 0;
    PointD labelPos;  // Plan coordinates
    // The label's box in drawing coordinates: top-left, top-right,
    // bottom-left, bottom-right.
    PointD c0, c1, c2, c3;

private:
    quint32 Argb() const;
};

// Reads an "Object" of type "Arc1"; null unless every value it needs is there.
Arc1* LoadArc1Xml(const XmlDoc& xml, XmlRange element);
