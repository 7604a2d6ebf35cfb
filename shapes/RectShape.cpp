/*
 * Builds, draws, hit-tests, moves and stores a filled rectangle of the Plan. OnClick steps
 * toolState from 0 to 3, taking p1 and p2 from ClickedCorner. On the third click it hands the snap
 * or cursor to BuildFarSide, which derives p3 and p4, and Finish then marks the shape complete.
 * DrawPreview draws the rubber side or the provisional rectangle from the bare cursor, then clears
 * and redoes the snap so the next click finds it. The loader rebuilds the colour and corners and
 * moves corners that name a Plan node onto that node.
 */
#include "shapes/RectShape.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <memory>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"

namespace {

constexpr quint32 kHighlightRed = 0xFFFF0000;
constexpr int kLayer = 50;
constexpr double kRubberWidth = 0.01;  // the first side's preview, in Plan units

// Negates y for painting; the drawn corners, the rubber line's cursor end and the hit test's
// cursor all go through the same flip, so they line up.
QPointF Drawing(const DimPoint& p) {
    return QPointF(p.x, -p.y);
}

PointD Plain(const DimPoint& p) {
    return PointD{p.x, p.y};
}

void SetXY(DimPoint& p, PointD v) {
    p.x = v.x;
    p.y = v.y;
}

}  // namespace

RectShape::RectShape() {
    const ProjectSettings& settings = Settings();
    rc = settings.rRect;
    gc = settings.gRect;
    bc = settings.bRect;
    iLayer = kLayer;
}

Shape* RectShape::Clone() const {
    return new RectShape(*this);
}

quint32 RectShape::Argb() const {
    return draw::OpaqueArgb(rc, gc, bc);
}

void RectShape::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

std::vector<PointD> RectShape::GetOutlinePoints() {
    return {Plain(p1), Plain(p2), Plain(p3), Plain(p4)};
}

// ---------------------------------------------------------------- geometry

void RectShape::BuildFarSide(PointD c) {
    // Exact comparisons: only a side drawn exactly level or upright takes the
    // short roads, so that the slopes below are finite and non-zero.
    if (p1.y != p2.y && p1.x != p2.x) {
        // m is the slope of p1-p2 and k the slope of its normal. through is the intercept of the
        // line of slope m through c, and each far corner lies where that line meets the normal
        // through p2 or p1. For p1 (0,0), p2 (2,2) and c (0,2): m is 1, k is -1 and through is 2,
        // giving p3 (1,3) and p4 (-1,1).
        const double m = (p2.y - p1.y) / (p2.x - p1.x);
        const double k = -1 / m;
        const double through = c.y - m * c.x;
        SetXY(p3, IntersectLines(m, through, k, p2.y - k * p2.x));
        SetXY(p4, IntersectLines(m, through, k, p1.y - k * p1.x));
    } else if (p1.y == p2.y) {
        // Level; two equal clicks also come here and put all four corners on
        // one upright line.
        SetXY(p3, PointD{p2.x, c.y});
        SetXY(p4, PointD{p1.x, c.y});
    } else {
        // The side is upright, so the far side is the upright line through c. For p1 (0,0), p2
        // (0,3) and c (4,1): p3 is (4,3) and p4 is (4,0).
        SetXY(p3, PointD{c.x, p2.y});
        SetXY(p4, PointD{c.x, p1.y});
    }
}

// ---------------------------------------------------------------- building

DimPoint RectShape::ClickedCorner(const ViewPort& vp) const {
    DimPoint p;
    // Without a snap only x and y are set; the rest keeps DimPoint's defaults.
    if (!bSnap) {
        p.x = vp.cursorWorld.x;
        p.y = vp.cursorWorld.y;
        return p;
    }
    p.x = snapPos.x;
    p.y = snapPos.y;
    p.nodeNumber = snapNumber;
    // Another line's end is only a place; its marker names no node.
    if (snapNode) {
        p.page1 = snapNode->page1;
        p.page2 = snapNode->page2;
    }
    return p;
}

void RectShape::OnClick(const ViewPort& vp) {
    switch (toolState) {
        case 0:
            p1 = ClickedCorner(vp);
            toolState = 1;
            break;
        case 1:
            p2 = ClickedCorner(vp);
            toolState = 2;
            break;
        case 2:
            // toolState must already be 3 when Finish runs, because Finish reads it to set
            // bComplete.
            toolState = 3;
            BuildFarSide(bSnap ? snapPos : vp.cursorWorld);
            Finish();
            break;
        default:
            break;
    }
}

void RectShape::Finish() {
    bComplete = toolState == 3;
}

// ---------------------------------------------------------------- drawing

void RectShape::FillOutline(QPainter& g, const ViewPort& vp) const {
    QPainterPath path;
    path.moveTo(Drawing(p1));
    path.lineTo(Drawing(p2));
    path.lineTo(Drawing(p3));
    path.lineTo(Drawing(p4));
    path.closeSubpath();
    g.save();
    vp.ApplyTransform(g);
    g.fillPath(path, QColor::fromRgba(Argb()));
    g.restore();
}

void RectShape::Draw(QPainter& g, const ViewPort& vp) {
    FillOutline(g, vp);
}

void RectShape::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (toolState == 1) {
        g.save();
        vp.ApplyTransform(g);
        {
            const draw::ScopedPen use(g, draw::MakePen(Argb(), kRubberWidth));
            g.drawLine(Drawing(p1), QPointF(vp.cursorWorld.x, -vp.cursorWorld.y));
        }
        g.restore();
    } else if (toolState == 2) {
        // The preview follows the cursor itself; the click takes the snap.
        BuildFarSide(vp.cursorWorld);
        FillOutline(g, vp);
    }
    // The snap is cleared and sought again on every preview, so a click uses what the last preview
    // found; a node wins over another line's end.
    snapNode = nullptr;
    bSnap = false;
    if (!SnapToNode(g, vp, true, false))
        SnapToSlineEnd(g, vp);
}

bool RectShape::HitTest(QPainter& g, const ViewPort& vp) {
    // Only an idle shape hovers. Hover counts the inside of the quadrilateral as well as a stroke
    // near its outline.
    if (iState != 0)
        return false;
    const QPolygonF outline{Drawing(p1), Drawing(p2), Drawing(p3), Drawing(p4)};
    bHover =
        PointInQuad(vp.cursorWorld, Plain(p1), Plain(p2), Plain(p3), Plain(p4)) ||
        pick::NearOutline(outline, vp.Transform(), QPointF(vp.cursorWorld.x, -vp.cursorWorld.y));
    if (bHover) {
        const QPointF quad[4] = {Drawing(p1), Drawing(p2), Drawing(p3), Drawing(p4)};
        g.save();
        vp.ApplyTransform(g);
        {
            // The highlight is an unfilled outline twice the dimension width, since the rectangle
            // itself is drawn without one.
            const draw::ScopedPen use(g, draw::MakePen(kHighlightRed, 2 * Settings().dimWid));
            g.setBrush(Qt::NoBrush);
            g.drawPolygon(quad, 4);
        }
        g.restore();
    }
    return bHover;
}

// ---------------------------------------------------------------- moving with the Plan

void RectShape::Rotate(double angle, PointD centre) {
    // Only x and y turn; node numbers and pages stay as recorded.
    for (DimPoint* p : {&p1, &p2, &p3, &p4}) {
        PointD v = Plain(*p);
        RotatePointAbout(v, centre, angle);
        SetXY(*p, v);
    }
}

// The z offset is ignored.
void RectShape::Translate(double dx, double dy, double) {
    for (DimPoint* p : {&p1, &p2, &p3, &p4}) {
        p->x += dx;
        p->y += dy;
    }
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> RectShape::SaveXml(XmlDoc& xml) {
    // Without a root nothing is written and no position comes back. The layer is not stored, so a
    // loaded rectangle takes the constructor's layer.
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "RectShape");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    p1.SaveXml(xml, xml.AddElement(el, "p1"));
    p2.SaveXml(xml, xml.AddElement(el, "p2"));
    p3.SaveXml(xml, xml.AddElement(el, "p3"));
    p4.SaveXml(xml, xml.AddElement(el, "p4"));
    return el;
}

RectShape* LoadRectShapeXml(const XmlDoc& xml, XmlRange el, Manag* manager) {
    auto rect = std::make_unique<RectShape>();
    int series = 0;
    if (xml.ChildInt(el, "orientNumber", series))
        rect->orientNumber = series;
    // Older writers always stored the colour; without it the rectangle takes
    // the current one, as a new rectangle does.
    int r = rect->rc, g = rect->gc, b = rect->bc;
    xml.ChildInt(el, "r", r);
    xml.ChildInt(el, "g", g);
    xml.ChildInt(el, "b", b);
    rect->SetColor(r, g, b);

    // The cast is null for a manager that is not a Plan; then the corners keep their stored
    // places.
    auto* plan = dynamic_cast<ManagPlan*>(manager);
    DimPoint* corners[4] = {&rect->p1, &rect->p2, &rect->p3, &rect->p4};
    const char* names[4] = {"p1", "p2", "p3", "p4"};
    for (int i = 0; i < 4; ++i) {
        const auto found = xml.FindChildren(el, names[i]);
        if (found.empty())
            continue;  // (0, 0), naming no node
        DimPoint p = DimPoint::LoadXml(xml, found.front());
        // A corner clicked on a node goes where that node is now.
        if (p.nodeNumber > 0 && plan)
            if (MapNode* node = plan->FindNodeByNumber(p.nodeNumber, p.page1, p.page2))
                SetXY(p, node->position);
        *corners[i] = p;
    }
    return rect.release();
}
