#pragma once

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BaseDraw.h"
#include "model/DimPoint.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"

class Manag;
class MapNode;
class ShapeList;
class QPainter;
class Spline;
class ViewPort;

// The length of a curve written on the Plan: an arrowed leader from the point
// where the curve was picked to a label "L=..." standing on an underline.
// The length is measured when the curve is picked and again whenever the
// curve changes shape; the leader stays where it was. points[0] is the pick
// point on the curve, points[1] the label point.
class DimSpline : public BaseDraw {
public:
    DimSpline();
    // The label, length, colour and node attachments; no edit backup.
    DimSpline(const DimSpline& other);
    ~DimSpline() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    // Only the drawn text is a target.
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    bool UndoPoint() override;
    bool RedoPoint() override;
    void Finish() override;
    void CancelEdit() override;
    bool IsComplete() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // The picked curve's length, label ("L=" and one decimal) and number.
    void Measure();
    // The length and label of `curve` as it is now: a label follows its
    // curve, so that what is shown is what a reopened document measures.
    void MeasureAgain(const Spline& curve);
    void SetLabel(const std::string& text);
    void SetPoints(const DimPoint& pick, const DimPoint& label);

    double length = 0;
    int splNum = -1;        // number of the measured curve; kept for the file only
    std::string labelText;  // UTF-8
    int toolState = 0;      // 0 waiting for the curve, 1 for the label point, 2 done
    bool monochrome = false;
    std::unique_ptr<DimSpline> backupCopy;  // while the label is being moved
    Spline* pickedSpline = nullptr;         // the curve under the cursor while picking
    PointD pickPoint;
    QRectF labelBox;      // the text as last drawn, drawing coordinates (y down)
    PointD underlineEnd;  // drawing coordinates

private:
    quint32 Argb() const;
    // The label standing on `q` (drawing coordinates) with its underline;
    // keeps its box.
    void DrawLabel(QPainter& g, QPointF q);
    // The arrowed leader from the pick point on the curve to `q`.
    void DrawLeader(QPainter& g, QPointF q) const;
    // The picked curve when it is still one of the shown plan's shapes.
    Spline* LivePickedSpline() const;
    // The record an end is saved with: its node's present one while the node
    // is still on the plan.
    DimPoint StoredEnd(const DimPoint& record, MapNode* node) const;
};

// The length labels of `curve` among the shapes of `list`, which go and come
// back with it: those measured on it, known by its number. Where curves of
// one number share a list (plans put together), a label is the nearest
// one's to the point where it was picked.
std::vector<DimSpline*> LengthLabelsOf(const Spline& curve, const ShapeList& list);

// The curve a length label measures: of the curves of its number in `list`,
// the one nearest to where the label was picked (as LengthLabelsOf pairs
// them); null when there is none.
const Spline* MeasuredCurveOf(const DimSpline& label, const ShapeList& list);

// A label read back whose length is not its curve's, to what the file keeps
// of both, or that has none, measures its curve again: answers what changed
// in words ("длина «99999» не совпадает с длиной ... — взята измеренная"),
// empty when nothing did.
std::string MeasureReadLabelAgain(DimSpline& label, const ShapeList& list);

// A label of the general plan that measured a curve of a part: the part's
// copy `was` taken anew as `now`, it measures the same curve there. `own` is
// the general plan's own drawing.
bool FollowRetakenCurve(DimSpline& label, const ShapeList& was, const ShapeList& now,
                        const ShapeList& own);

// Reads an "Object" of type "DimSpline"; null without both points. Ends that
// name nodes are looked up in `manager`.
DimSpline* LoadDimSplineXml(const XmlDoc& xml, XmlRange element, Manag* manager);
