#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

#include "model/BaseDraw.h"
#include "model/DimPoint.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"

class Manag;
class QPainter;
class ViewPort;

// A filled rectangle of the Plan, built from three clicks: the first two
// give one side (p1-p2), the third the opposite side's line; p3 and p4 are
// constructed so the figure is a rectangle. The corners run round the
// outline p1, p2, p3, p4. Drawn as a fill without outline.
class RectShape : public BaseDraw {
public:
    // Takes the fill colour from the document's current rectangle colour.
    RectShape();
    RectShape(const RectShape&) = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void Finish() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // p3 and p4 from a point of the line opposite the side p1-p2; only their
    // x and y change.
    void BuildFarSide(PointD c);

    int toolState = 0;  // 0 waiting for p1, 1 for p2, 2 for the third click, 3 done
    DimPoint p1, p2, p3, p4;

private:
    quint32 Argb() const;
    void FillOutline(QPainter& g, const ViewPort& vp) const;
    // The corner a click gives: the last snap or the cursor, with the node
    // it names when it snapped to one.
    DimPoint ClickedCorner(const ViewPort& vp) const;
};

// Reads an "Object" of type "RectShape"; never null. Corners that name a node
// of `manager` (the plan being read) are placed on it; colours absent from
// the element are the document's current rectangle colour.
RectShape* LoadRectShapeXml(const XmlDoc& xml, XmlRange element, Manag* manager);
