#include "shapes/Spline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/PlanSearch.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/DimSpline.h"
#include "shapes/SplinePanel.h"

namespace {

constexpr quint32 kRed = 0xFFFF0000;

QPointF Drawing(PointD p) {
    return QPointF(static_cast<float>(p.x), static_cast<float>(-p.y));
}

// A straight segment, the closed preview's shape while it has one point.
QPainterPath Segment(PointD a, PointD b) {
    QPainterPath path(Drawing(a));
    path.lineTo(Drawing(b));
    return path;
}

}  // namespace

// ---------------------------------------------------------------- construction

Spline::Spline() {
    const ProjectSettings& ls = Settings();
    rc = ls.rSpline;
    gc = ls.gSpline;
    bc = ls.bSpline;
    picsPlan = ls.lineWidth;
    dashType = ls.iSplineLineType;
    iLayer = 50;
}

Spline::Spline(const Spline& o)
    : BaseDraw(o),
      OutlineShape(),
      bOpenSpline(o.bOpenSpline),
      dashType(o.dashType),
      picsPlan(o.picsPlan),
      number(o.number),
      shiftOrigin(o.shiftOrigin),
      handles(o.handles),
      pickedHandle(o.pickedHandle) {
    for (CurveHandle& h : handles)
        h.SetRed(false);
}

Spline::~Spline() = default;

Shape* Spline::Clone() const {
    return new Spline(*this);
}

void Spline::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

quint32 Spline::Argb() const {
    return draw::OpaqueArgb(rc, gc, bc);
}

QPen Spline::Pen() const {
    return LinePen(Argb(), picsPlan, dashType);
}

void Spline::ApplyFrameLineWidth() {
    picsPlan = Settings().lineWidth;
}

std::vector<PointD> Spline::ControlPoints() const {
    std::vector<PointD> out;
    out.reserve(points.size());
    for (const DimPoint& p : points)
        out.push_back(PointD{p.x, p.y});
    return out;
}

std::vector<PointD> Spline::GetOutlinePoints() {
    return ControlPoints();
}

// ---------------------------------------------------------------- drawing

QPainterPath Spline::Path(const std::vector<PointD>& pts) const {
    std::vector<QPointF> drawn;
    drawn.reserve(pts.size());
    for (const PointD& p : pts)
        drawn.push_back(Drawing(p));
    if (bOpenSpline)
        return draw::CardinalCurve(drawn, draw::kDefaultTension, false);
    return draw::CardinalCurve(drawn, kClosedTension, true);
}

void Spline::StrokePath(QPainter& g, const ViewPort& vp, const QPainterPath& path,
                        const QPen& pen) const {
    if (path.isEmpty())
        return;
    g.save();
    vp.ApplyTransform(g);
    {
        const draw::ScopedPen use(g, pen);
        g.setBrush(Qt::NoBrush);
        g.drawPath(path);
    }
    g.restore();
}

void Spline::Draw(QPainter& g, const ViewPort& vp) {
    std::vector<PointD> pts = ControlPoints();
    if (iState == 2) {
        if (pickedHandle >= 0 && pickedHandle < static_cast<int>(pts.size()))
            pts[pickedHandle] = vp.cursorWorld;
        DrawHandles(g, vp);
    }
    StrokePath(g, vp, Path(pts), Pen());
    if (iState == 1) {
        DrawHandles(g, vp);
        HoverHandle(vp);
    }
}

void Spline::DrawPreview(QPainter& g, const ViewPort& vp) {
    bSnap = false;
    snapNode = nullptr;
    SnapToNode(g, vp, true, false);
    if (const SplinePanel* panel = SplineDlgInstance())
        bOpenSpline = panel->OpenCurve();
    if (points.empty())
        return;
    const std::vector<PointD> pts = ControlPoints();
    std::vector<PointD> withCursor = pts;
    withCursor.push_back(vp.cursorWorld);
    // The committed part shows as a thin red line over the curve.
    const QPen thin = draw::MakePen(kRed, static_cast<float>(Settings().lineWidth) * 0.25);
    if (!bOpenSpline && pts.size() == 1) {
        const QPainterPath segment = Segment(pts[0], vp.cursorWorld);
        StrokePath(g, vp, segment, Pen());
        StrokePath(g, vp, segment, thin);
        return;
    }
    StrokePath(g, vp, Path(withCursor), Pen());
    StrokePath(g, vp, Path(pts), thin);
}

void Spline::DrawShifted(QPainter& g, const ViewPort& vp) {
    std::vector<PointD> pts = ControlPoints();
    for (PointD& p : pts) {
        p.x += vp.cursorWorld.x - shiftOrigin.x;
        p.y += vp.cursorWorld.y - shiftOrigin.y;
    }
    StrokePath(g, vp, Path(pts), Pen());
}

void Spline::Shift(const ViewPort& vp, const std::optional<PointD>& target) {
    const PointD to = target ? *target : vp.cursorWorld;
    for (DimPoint& p : points) {
        p.x += to.x - shiftOrigin.x;
        p.y += to.y - shiftOrigin.y;
    }
    RebuildHandles();
}

// ---------------------------------------------------------------- hit tests

bool Spline::TestOutline(QPainter& g, const ViewPort& vp) const {
    // The curve as it is drawn: a closed one with its own tension.
    const QPainterPath path = Path(ControlPoints());
    if (path.isEmpty() || !pick::NearStroke(path, picsPlan, BaseDraw::DashPattern(dashType),
                                            vp.Transform(), Drawing(vp.cursorWorld)))
        return false;
    StrokePath(g, vp, path, draw::MakePen(kRed, static_cast<float>(2 * picsPlan)));
    return true;
}

Shape* Spline::HitTestOutline(QPainter& g, const ViewPort& vp) {
    bOutlineHover = TestOutline(g, vp);
    return bOutlineHover ? this : nullptr;
}

bool Spline::HitTest(QPainter& g, const ViewPort& vp) {
    bHover = TestOutline(g, vp);
    return bHover;
}

// ---------------------------------------------------------------- building

void Spline::OnClick(const ViewPort& vp) {
    DimPoint r;
    const PointD at = bSnap ? snapPos : vp.cursorWorld;
    r.x = at.x;
    r.y = at.y;
    r.z = 0;
    redoPoints.clear();
    points.push_back(r);
    RebuildHandles();
}

bool Spline::UndoPoint() {
    if (points.size() > minPoints) {
        redoPoints.push_back(points.back());
        points.pop_back();
    }
    RebuildHandles();
    return false;
}

bool Spline::RedoPoint() {
    if (!redoPoints.empty()) {
        points.push_back(redoPoints.back());
        redoPoints.pop_back();
    }
    RebuildHandles();
    return false;
}

// ---------------------------------------------------------------- handles and editing

void Spline::RebuildHandles() {
    handles.clear();
    handles.reserve(points.size());
    for (const DimPoint& p : points)
        handles.emplace_back(PointD{p.x, p.y}, picsPlan);
}

namespace {

// The Plan length of CurveHandle::kMinPixels device pixels at the view's zoom.
double HandleMinimum(const ViewPort& vp) {
    PointD a{0, 0}, b{CurveHandle::kMinPixels, 0};
    vp.DeviceToWorld(a);
    vp.DeviceToWorld(b);
    return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

void Spline::DrawHandles(QPainter& g, const ViewPort& vp) const {
    const double least = HandleMinimum(vp);
    g.save();
    vp.ApplyTransform(g);
    for (const CurveHandle& h : handles)
        h.Draw(g, least);
    g.restore();
}

bool Spline::HoverHandle(const ViewPort& vp) {
    const double least = HandleMinimum(vp);
    for (CurveHandle& h : handles) {
        if (h.Hit(vp.cursorWorld, least)) {
            h.SetRed(true);
            return true;
        }
        h.SetRed(false);
    }
    return false;
}

bool Spline::PickHandle(const ViewPort& vp, int& index) const {
    const double least = HandleMinimum(vp);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i].Hit(vp.cursorWorld, least)) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void Spline::OnEditClick(const ViewPort& vp) {
    if (!Settings().bShowDimLine)
        return;
    MainFrameState& frame = FrameState();
    switch (iState) {
        case 0:
            if (bHover) {
                iState = 1;
                frame.bEditIdle = false;
            }
            return;
        case 1: {
            int index = 0;
            if (PickHandle(vp, index)) {
                iState = 2;
                pickedHandle = index;
            } else {
                platform::ShowMessage("Укажите точку для редактирования кривой.");
            }
            return;
        }
        case 2:
            iState = 0;
            if (pickedHandle >= 0 && pickedHandle < static_cast<int>(points.size())) {
                points[pickedHandle].x = vp.cursorWorld.x;
                points[pickedHandle].y = vp.cursorWorld.y;
            }
            // Its length labels say its length, as a reopened document
            // measures them.
            if (ShapeList* shapes = ShownPlanShapes())
                for (DimSpline* label : LengthLabelsOf(*this, *shapes))
                    label->MeasureAgain(*this);
            RebuildHandles();
            RefreshPlan();
            frame.bEditIdle = true;
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- measuring and moving

double Spline::Length() const {
    const std::size_t n = points.size();
    auto dist = [&](std::size_t a, std::size_t b) {
        return std::hypot(points[b].x - points[a].x, points[b].y - points[a].y);
    };
    if (n == 2)
        return dist(0, 1);
    double sum = 0;
    for (std::size_t i = 1; i < n; ++i)
        sum += dist(i - 1, i);
    if (!bOpenSpline && n > 2)
        sum += dist(n - 1, 0);
    return sum * 1.05;
}

double Spline::DistanceTo(PointD p) const {
    const std::vector<PointD> pts = ControlPoints();
    if (pts.empty())
        return std::numeric_limits<double>::infinity();
    if (pts.size() == 1)
        return std::hypot(p.x - pts[0].x, p.y - pts[0].y);
    // Flattened in millimetres: a curve of a few metres would otherwise be
    // cut into chords far off its drawn line.
    const QTransform mm = QTransform::fromScale(1000, 1000);
    double best = std::numeric_limits<double>::infinity();
    for (const QPolygonF& part : Path(pts).toSubpathPolygons(mm))
        best = std::min(best, pick::DistanceToEdges(part, mm.map(Drawing(p))));
    return best / 1000;
}

void Spline::Rotate(double angle, PointD centre) {
    for (DimPoint& d : points) {
        PointD p{d.x, d.y};
        RotatePointAbout(p, centre, angle);
        d.x = p.x;
        d.y = p.y;
    }
    RebuildHandles();
}

// Curves go with their plan when it is moved into the general plan.
void Spline::Translate(double dx, double dy, double) {
    for (DimPoint& d : points) {
        d.x += dx;
        d.y += dy;
    }
    RebuildHandles();
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> Spline::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "Spline");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    xml.AddValueDouble(el, "picsPlan", picsPlan);
    xml.AddValueBool(el, "bOpenSpline", bOpenSpline);
    xml.AddValueInt(el, "dashType", dashType);
    xml.AddValueInt(el, "number", number);
    xml.AddValueSize(el, "vecSize", points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].SaveXml(xml, xml.AddElement(el, "Points" + std::to_string(i)));
    return el;
}

Spline* LoadSplineXml(const XmlDoc& xml, XmlRange el) {
    int series = 0, r = 0, g = 0, b = 0, open = 1, size = 0, dash = 0, num = -1;
    double width = 0;
    const bool hasSeries = xml.ChildInt(el, "orientNumber", series);
    const bool hasWidth = xml.ChildNumber(el, "picsPlan", width);
    const bool hasR = xml.ChildInt(el, "r", r);
    const bool hasG = xml.ChildInt(el, "g", g);
    const bool hasB = xml.ChildInt(el, "b", b);
    const bool hasOpen = xml.ChildInt(el, "bOpenSpline", open);
    const bool hasSize = xml.ChildInt(el, "vecSize", size);
    const bool hasDash = xml.ChildInt(el, "dashType", dash);
    const bool hasNumber = xml.ChildInt(el, "number", num);
    if (!hasSize || size < 1)
        return nullptr;
    auto curve = std::make_unique<Spline>();
    if (hasSeries)
        curve->orientNumber = series;
    // Every point takes at least two tokens: a damaged count cannot make the
    // search run on past the element.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size),
                                                    el.end > el.start ? el.end - el.start : 0);
    // Each point element found by its number in one pass over the curve: a
    // search by name for each would read the curve once per point.
    std::vector<XmlRange> byNumber(count, XmlRange{0, 0});
    for (const XmlDoc::Child& child : xml.Children(el)) {
        const std::string_view name = child.name;
        if (name.size() <= 6 || name.size() > 16 || name.substr(0, 6) != "Points")
            continue;
        std::size_t n = 0;
        bool digits = true;
        for (char c : name.substr(6))
            digits = digits && c >= '0' && c <= '9' && ((n = n * 10 + (c - '0')), true);
        if (digits && n < count && byNumber[n].end == 0)
            byNumber[n] = child.range;
    }
    curve->points.reserve(count);
    for (const XmlRange& point : byNumber)
        if (point.end != 0)
            curve->points.push_back(DimPoint::LoadXml(xml, point));
    if (hasWidth)
        curve->picsPlan = width;
    if (hasR)
        curve->rc = r;
    if (hasG)
        curve->gc = g;
    if (hasB)
        curve->bc = b;
    if (hasOpen)
        curve->bOpenSpline = open != 0;
    if (hasDash)
        curve->dashType = dash;
    if (hasNumber)
        curve->number = num;
    curve->RebuildHandles();
    return curve.release();
}

// ---------------------------------------------------------------- the plan's curves

Spline* SplineBeingBuilt(Manag& plan) {
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool)
        return nullptr;
    return dynamic_cast<Spline*>(plan.newShapeTool.shape);
}

int NextSplineNumber(const Manag& plan) {
    int highest = 0;
    bool any = false;
    for (const Shape* s : plan.drawList) {
        if (const auto* curve = dynamic_cast<const Spline*>(s)) {
            highest = any ? std::max(highest, curve->number) : curve->number;
            any = true;
        }
    }
    return any ? highest + 1 : 1;
}

void ApplyLineWidthToNewSpline(Manag& plan) {
    if (Spline* curve = SplineBeingBuilt(plan))
        curve->ApplyFrameLineWidth();
    ShellInstance().RedrawView(ViewId::Plan);
}

void ApplyDashToNewSpline(Manag& plan) {
    if (Spline* curve = SplineBeingBuilt(plan))
        curve->dashType = Settings().iSplineLineType;
    ShellInstance().RedrawView(ViewId::Plan);
}
