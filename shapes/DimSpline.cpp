#include "shapes/DimSpline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/PlanSearch.h"
#include "model/Shell.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/DimLayout.h"
#include "shapes/Sline.h"
#include "shapes/Spline.h"

namespace {

constexpr int kLayerDimension = 90;
constexpr int kPickDimension = 100;
// Label height per unit of the Plan's dimension-label size setting.
constexpr double kLabelScale = 16;
// The underline stops short of the text's end.
constexpr double kUnderlineShare = 0.95;
constexpr quint32 kBlack = 0xFF000000;

QPointF Drawing(const DimPoint& p) {
    return QPointF(p.x, -p.y);
}

draw::TextFont LabelFont() {
    return draw::TextFont{"Arial", Settings().dimFontPlan * kLabelScale, draw::FontRegular};
}

}  // namespace

// ---------------------------------------------------------------- construction

DimSpline::DimSpline() {
    const ProjectSettings& pd = Settings();
    rc = pd.rDimLine;
    gc = pd.gDimLine;
    bc = pd.bDimLine;
    iPick = kPickDimension;
    iLayer = kLayerDimension;
}

DimSpline::DimSpline(const DimSpline& o) : BaseDraw() {
    CopyPointState(o);
    iPick = o.iPick;
    bHover = o.bHover;
    iState = o.iState;
    rc = o.rc;
    gc = o.gc;
    bc = o.bc;
    nodeA = o.nodeA;
    nodeB = o.nodeB;
    length = o.length;
    splNum = o.splNum;
    labelText = o.labelText;
    toolState = o.toolState;
    monochrome = o.monochrome;
    labelBox = o.labelBox;
    underlineEnd = o.underlineEnd;
}

DimSpline::~DimSpline() = default;

Shape* DimSpline::Clone() const {
    return new DimSpline(*this);
}

void DimSpline::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

void DimSpline::SetMonochrome(bool on) {
    monochrome = on;
}

quint32 DimSpline::Argb() const {
    if (monochrome)
        return kBlack;
    return kBlack | (quint32(rc & 0xFF) << 16) | (quint32(gc & 0xFF) << 8) | quint32(bc & 0xFF);
}

void DimSpline::SetLabel(const std::string& text) {
    labelText = text;
}

void DimSpline::SetPoints(const DimPoint& pick, const DimPoint& label) {
    redoPoints.clear();
    points.push_back(pick);
    redoPoints.clear();
    points.push_back(label);
}

// ---------------------------------------------------------------- drawing

void DimSpline::DrawLabel(QPainter& g, QPointF q) {
    // The painter holds the view transform here.
    const draw::TextFont font = draw::LegibleFont(LabelFont(), g.combinedTransform());
    const QSizeF size = draw::MeasureText(labelText, font);
    labelBox = QRectF(q, size);
    // The text stands on the label point.
    draw::DrawText(g, labelText, font, QPointF(q.x(), q.y() - size.height()), Argb());
    const draw::ScopedPen pen(g, draw::MakePen(Argb(), Settings().dimWid));
    g.drawLine(q, QPointF(q.x() + kUnderlineShare * size.width(), q.y()));
}

void DimSpline::DrawLeader(QPainter& g, QPointF q) const {
    if (points.empty())
        return;
    const QPen pen = draw::MakePen(Argb(), Settings().dimWid);
    const QPointF p0 = Drawing(points[0]);
    {
        const draw::ScopedPen use(g, pen);
        g.drawLine(p0, q);
    }
    // The arrowhead sits on the curve, pointing at it.
    const QPointF d = q - p0;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return;
    const DimArrowCap& cap = kViewArrowCap;
    draw::DrawArrowCap(g, pen, p0 + d / len * (cap.tip * pen.widthF()), q, 2 * cap.halfWidth,
                       cap.back - cap.tip, false);
}

void DimSpline::DrawPreview(QPainter& g, const ViewPort& vp) {
    g.save();
    vp.ApplyTransform(g);
    if (toolState == 0) {
        pickedSpline = dynamic_cast<Spline*>(FindSplineAt(g, vp));
        pickPoint = vp.cursorWorld;
    } else if (toolState == 1 && !points.empty()) {
        const QPointF q(vp.cursorWorld.x, -vp.cursorWorld.y);
        DrawLabel(g, q);
        DrawLeader(g, q);
    }
    g.restore();
}

void DimSpline::Draw(QPainter& g, const ViewPort& vp) {
    if (points.size() < 2)
        return;
    g.save();
    vp.ApplyTransform(g);
    if (iState == 1) {
        const QPointF q(vp.cursorWorld.x, -vp.cursorWorld.y);
        DrawLabel(g, q);
        DrawLeader(g, q);
    } else {
        const QPointF q = Drawing(points[1]);
        DrawLeader(g, q);
        DrawLabel(g, q);
        underlineEnd = PointD{q.x() + kUnderlineShare * labelBox.width(), q.y()};
    }
    g.restore();
}

bool DimSpline::HitTest(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowDimLine) {
        bHover = false;
        return false;
    }
    const PointD c = vp.cursorDrawing;
    const QRectF& b = labelBox;
    bHover = b.x() < c.x && c.x < b.x() + b.width() && b.y() - b.height() < c.y && c.y < b.y();
    if (bHover && iState == 0) {
        g.save();
        vp.ApplyTransform(g);
        {
            const draw::ScopedPen pen(g, draw::MakePen(Argb(), Settings().dimWid));
            g.setBrush(Qt::NoBrush);
            g.drawRect(QRectF(b.x(), b.y() - b.height(), b.width(), b.height()));
        }
        g.restore();
    }
    return bHover;
}

// ---------------------------------------------------------------- placing

Spline* DimSpline::LivePickedSpline() const {
    ShapeList* shapes = ShownPlanShapes();
    if (!pickedSpline || !shapes)
        return nullptr;
    return std::find(shapes->begin(), shapes->end(), pickedSpline) != shapes->end() ? pickedSpline
                                                                                    : nullptr;
}

namespace {

// One label for a length, placed or read back: the length as the document
// keeps it (six significant digits), with one decimal, so that the label
// reads the same once the document is opened again.
std::string LengthLabel(double length) {
    double kept = length;
    platform::ParseDoublePrefix(platform::FormatGeneral(length, 6), kept);
    return "L=" + FormatFixed(kept, 1);
}

}  // namespace

void DimSpline::Measure() {
    const Spline* curve = LivePickedSpline();
    if (!curve)
        return;
    MeasureAgain(*curve);
    splNum = curve->number;
}

void DimSpline::MeasureAgain(const Spline& curve) {
    length = curve.Length();
    SetLabel(LengthLabel(length));
}

void DimSpline::OnClick(const ViewPort& vp) {
    if (toolState == 0) {
        if (!LivePickedSpline()) {
            platform::ShowMessage("Укажите сплайн");
            return;
        }
        toolState = 1;
        DimPoint pick;
        pick.x = pickPoint.x;
        pick.y = pickPoint.y;
        pick.z = 0;
        redoPoints.clear();
        points.push_back(pick);
        Measure();
        return;
    }
    if (toolState == 1) {
        DimPoint label;
        label.x = vp.cursorWorld.x;
        label.y = vp.cursorWorld.y;
        label.z = 0;
        redoPoints.clear();
        points.push_back(label);
        toolState = 2;
        Finish();
    }
}

// Taking back the pick point goes back to picking a curve; bringing it back
// brings its measurement with it.
bool DimSpline::UndoPoint() {
    const bool undone = UndoLastPoint();
    if (toolState == 1 && points.empty())
        toolState = 0;
    return undone;
}

bool DimSpline::RedoPoint() {
    const bool redone = RedoLastPoint();
    if (toolState == 0 && points.size() == 1)
        toolState = 1;
    return redone;
}

void DimSpline::Finish() {
    bComplete = toolState == 2;
}

bool DimSpline::IsComplete() {
    return points.size() > 1;
}

// ---------------------------------------------------------------- moving the label

void DimSpline::OnEditClick(const ViewPort& vp) {
    if (!Settings().bShowDimLine)
        return;
    MainFrameState& frame = FrameState();
    if (iState == 0) {
        if (!bHover)
            return;
        iState = 1;
        backupCopy = std::make_unique<DimSpline>(*this);
        frame.bEditIdle = false;
        return;
    }
    if (iState == 1 && points.size() > 1) {
        points[1].x = vp.cursorWorld.x;
        points[1].y = vp.cursorWorld.y;
        iState = 0;
        backupCopy.reset();
        RefreshPlan();
        frame.bEditIdle = true;
    }
}

void DimSpline::CancelEdit() {
    if (!backupCopy)
        return;
    const std::unique_ptr<DimSpline> backup = std::move(backupCopy);
    points = backup->points;
    redoPoints = backup->redoPoints;
    minPoints = backup->minPoints;
    iState = 0;
}

std::vector<PointD> DimSpline::GetOutlinePoints() {
    std::vector<PointD> out;
    for (const DimPoint& p : points)
        out.push_back(PointD{p.x, p.y});
    out.push_back(PointD{underlineEnd.x, -underlineEnd.y});
    return out;
}

void DimSpline::Rotate(double angle, PointD centre) {
    for (DimPoint& d : points) {
        PointD p{d.x, d.y};
        RotatePointAbout(p, centre, angle);
        d.x = p.x;
        d.y = p.y;
    }
}

// The label goes with its plan when the plan is moved into the general plan.
void DimSpline::Translate(double dx, double dy, double) {
    for (DimPoint& d : points) {
        d.x += dx;
        d.y += dy;
    }
}

// ---------------------------------------------------------------- XML

DimPoint DimSpline::StoredEnd(const DimPoint& record, MapNode* node) const {
    if (!node || !owner)
        return record;
    // A node deleted since the file was read no longer names the end.
    return ListHoldsNode(*owner, node) ? node->GetPointRecord() : record;
}

std::optional<XmlDoc::Position> DimSpline::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot() || points.size() < 2)
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "DimSpline");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueDouble(el, "length", length);
    xml.AddValueInt(el, "rc", rc);
    xml.AddValueInt(el, "gc", gc);
    xml.AddValueInt(el, "bc", bc);
    xml.AddValueInt(el, "splNum", splNum);
    StoredEnd(points[0], nodeA).SaveXml(xml, xml.AddElement(el, "vecBeg"));
    StoredEnd(points[1], nodeB).SaveXml(xml, xml.AddElement(el, "vecEnd"));
    return el;
}

DimSpline* LoadDimSplineXml(const XmlDoc& xml, XmlRange el, Manag* manager) {
    int series = 1, r = 0, g = 0, b = 0, num = -1;
    double len = 0;
    const bool hasSeries = xml.ChildInt(el, "orientNumber", series);
    const bool hasLength = xml.ChildNumber(el, "length", len);
    const bool hasR = xml.ChildInt(el, "rc", r);
    const bool hasG = xml.ChildInt(el, "gc", g);
    const bool hasB = xml.ChildInt(el, "bc", b);
    const bool hasNumber = xml.ChildInt(el, "splNum", num);

    const auto beg = xml.FindChildren(el, "vecBeg");
    if (beg.empty())
        return nullptr;
    auto dim = std::make_unique<DimSpline>();
    if (hasSeries)
        dim->orientNumber = series;
    const DimPoint p0 = DimPoint::LoadXml(xml, beg.front());
    dim->nodeA = ResolveNodeIn(p0, manager);
    const auto end = xml.FindChildren(el, "vecEnd");
    if (end.empty())
        return nullptr;
    const DimPoint p1 = DimPoint::LoadXml(xml, end.front());
    dim->nodeB = ResolveNodeIn(p1, manager);

    if (hasR && hasG && hasB)
        dim->SetColor(r, g, b);
    dim->SetPoints(p0, p1);
    if (hasNumber)
        dim->splNum = num;
    if (hasLength) {
        dim->length = len;
        dim->SetLabel(LengthLabel(len));
    }
    dim->toolState = 2;
    dim->bComplete = true;
    return dim.release();
}

namespace {

// Half a unit of the last of the six significant digits the file keeps.
double StoredHalfUnit(double v) {
    if (v == 0 || !std::isfinite(v))
        return 0;
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(v))) - 5);
}

// Whether `stored`, read back, is the length of the curve read back, to
// what the file keeps: the length's six digits, and each of the curve's
// points, which counts in at most two chords of the length.
bool AgreesWithCurve(double stored, const Spline& curve) {
    const double measured = curve.Length();
    // A length that is not finite is kept as it is: it agrees with no curve.
    const double kept = std::isfinite(stored) ? XmlDoc::StoredDouble(stored) : stored;
    double slack = 0;
    for (const DimPoint& p : curve.points)
        slack += StoredHalfUnit(p.x) + StoredHalfUnit(p.y);
    slack = 2 * 1.05 * slack + StoredHalfUnit(kept) + 1e-9 * std::max(1.0, measured);
    return std::abs(kept - measured) <= slack;
}

// Of the curves of the label's number in `list` that pass `test`, the
// nearest to where the label was picked; null when there is none.
template <class Test>
const Spline* NearestOfItsNumber(const DimSpline& label, const ShapeList& list, Test&& test) {
    if (label.points.empty())
        return nullptr;
    const PointD pick{label.points[0].x, label.points[0].y};
    const Spline* nearest = nullptr;
    double best = 0;
    for (const Shape* s : list) {
        const auto* c = dynamic_cast<const Spline*>(s);
        if (!c || c->number != label.splNum || !test(*c))
            continue;
        const double d = c->DistanceTo(pick);
        if (!nearest || d < best) {
            nearest = c;
            best = d;
        }
    }
    return nearest;
}

// The curve of the label's number whose length the label says.
const Spline* CurveItSays(const DimSpline& label, const ShapeList& list) {
    return NearestOfItsNumber(label, list,
                              [&](const Spline& c) { return AgreesWithCurve(label.length, c); });
}

// A length in a message: six significant digits, a decimal comma, metres.
std::string MetresInWords(double v) {
    std::string text = platform::FormatGeneral(v, 6);
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " м";
}

}  // namespace

const Spline* MeasuredCurveOf(const DimSpline& label, const ShapeList& list) {
    return NearestOfItsNumber(label, list, [](const Spline&) { return true; });
}

std::string MeasureReadLabelAgain(DimSpline& label, const ShapeList& list) {
    // A label read without its length has no text. One on the general plan
    // may have measured a part's curve of its number, which the general
    // plan shows with its own: any of them it agrees with is its curve.
    const bool stored = !label.labelText.empty();
    if (stored && CurveItSays(label, list))
        return {};
    const Spline* curve = MeasuredCurveOf(label, list);
    if (!curve)
        return {};
    const std::string was = platform::FormatGeneral(label.length, 6);
    label.MeasureAgain(*curve);
    const std::string ofCurve = "криволинейной линии №" + std::to_string(curve->number) + " (" +
                                MetresInWords(label.length) + ")";
    if (!stored)
        return "нет длины — взята длина " + ofCurve;
    return "длина «" + was + "» не совпадает с длиной " + ofCurve + " — взята измеренная";
}

bool FollowRetakenCurve(DimSpline& label, const ShapeList& was, const ShapeList& now,
                        const ShapeList& own) {
    // Measured on the general plan's own curve, or on none of the part's.
    if (label.labelText.empty() || CurveItSays(label, own) || !CurveItSays(label, was))
        return false;
    const Spline* curve = MeasuredCurveOf(label, now);
    if (!curve || curve->Length() == label.length)
        return false;
    label.MeasureAgain(*curve);
    return true;
}

std::vector<DimSpline*> LengthLabelsOf(const Spline& curve, const ShapeList& list) {
    std::vector<const Spline*> namesakes;
    for (const Shape* s : list)
        if (const auto* other = dynamic_cast<const Spline*>(s);
            other && other->number == curve.number)
            namesakes.push_back(other);
    std::vector<DimSpline*> labels;
    for (Shape* s : list) {
        auto* label = dynamic_cast<DimSpline*>(s);
        if (!label || label->splNum != curve.number || label->points.empty())
            continue;
        const PointD pick{label->points[0].x, label->points[0].y};
        const Spline* nearest = nullptr;
        double best = 0;
        for (const Spline* c : namesakes) {
            const double d = c->DistanceTo(pick);
            if (!nearest || d < best) {
                nearest = c;
                best = d;
            }
        }
        if (nearest == &curve)
            labels.push_back(label);
    }
    return labels;
}
