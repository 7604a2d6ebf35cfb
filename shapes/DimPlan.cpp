/*
 * A dimension that lives only on the Plan. Its ends may be nodes, other lines' or dimensions'
 * ends, the foot of a perpendicular on a hovered straight line, or free points. Its length is the
 * Plan distance divided by planScale, and the label gets a trailing star. DrawPreview decides from
 * scratch what the next click will take; OnClick stores the point and, after the second one, runs
 * FollowNodes (LayoutLegs, then Measure); the third click fixes points[2], through which the
 * dimension line passes. Rotate and Translate move only the free points, because tied ends follow
 * their nodes. SaveXml writes three point records, which LoadDimPlanXml reads back.
 */
#include "shapes/DimPlan.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNodeMono.h"
#include "model/PlanSearch.h"
#include "model/Shell.h"
#include "model/ViewPort.h"
#include "shapes/Sline.h"

namespace {

// Label height per unit of the Plan's dimension size setting, world units.
constexpr double kLabelScale = 16;

PointD ToPoint(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// Negates y to turn world coordinates into drawing space.
PointD Drawing(PointD p) {
    return PointD{p.x, -p.y};
}

QPointF Q(PointD p) {
    return QPointF(p.x, p.y);
}

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The markers take the end's place with Z set to 0, so a snap to them lands on this dimension's
// ends.
void PlaceMarker(MapNode& marker, PointD p) {
    marker.position = p;
    marker.X = p.x;
    marker.Y = p.y;
    marker.Z = 0;
}

DimPoint FreeRecord(PointD p) {
    // Only x and y are set; the other fields keep their defaults, so no node is named.
    DimPoint r;
    r.x = p.x;
    r.y = p.y;
    return r;
}

// The foot of the perpendicular from p on the line through a0 and a1; the
// vertical and horizontal tests are exact, as everywhere in the dimensions.
PointD FootOnLine(PointD a0, PointD a1, PointD p) {
    if (a0.x == a1.x)
        return PointD{a0.x, p.y};
    if (a0.y == a1.y)
        return PointD{p.x, a0.y};
    // Worked example: a0(0,0), a1(2,2), p(2,0) give k = 1. The perpendicular is y = -x + 2, and it
    // meets y = x at (1,1).
    const double k = (a1.y - a0.y) / (a1.x - a0.x);
    return IntersectLines(k, a0.y - k * a0.x, -1 / k, p.y + p.x / k);
}

// The straight line `line` still lies on the shown Plan and was hovered at
// the last outline test.
const Sline* StillHoveredSline(const Shape* line) {
    // The pointer is matched by identity in the shown Plan's list, so a line that is deleted or
    // not shown gives null.
    ShapeList* shapes = ShownPlanShapes();
    if (!line || !shapes)
        return nullptr;
    for (Shape* s : *shapes) {
        if (s != line)
            continue;
        auto* sline = dynamic_cast<Sline*>(s);
        // A straight line needs at least two points for the foot to be taken.
        return sline && sline->HoveredOrNull() && sline->points.size() >= 2 ? sline : nullptr;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- construction

DimPlan::DimPlan() {
    const ProjectSettings& pd = Settings();
    // The Plan dimension colours from the settings.
    rc = pd.rDimLineP;
    gc = pd.gDimLineP;
    bc = pd.bDimLineP;
    // It lives on the Plan only; its markers snap there in world units.
    bPlan = true;
    endMarkerA.MarkAsPlanNode();
    endMarkerB.MarkAsPlanNode();
}

// A copy has fresh markers and no line under the cursor.
DimPlan::DimPlan(const DimPlan& o) : DimLine(o), EndMarkerHolder(), lineUnderCursor(nullptr) {}

DimPlan::~DimPlan() = default;

Shape* DimPlan::Clone() const {
    return new DimPlan(*this);
}

// ---------------------------------------------------------------- length and layout

void DimPlan::SetLength(double x) {
    DimLine::SetLength(x);
    // The star is added only to a measured length's label.
    if (HasLength())
        SetLabel(label + "*");
}

bool DimPlan::EndsOnPlan() const {
    if (points.size() < 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        const MapNode* node = i == 0 ? nodeA : nodeB;
        // A tied end must be a Plan node; a free end must carry no node number.
        if (node ? !node->bPlan : points[i].nodeNumber != DimPoint::kNone)
            return false;
    }
    return true;
}

void DimPlan::Measure() {
    if (points.size() < 2)
        return;
    const double scale = Settings().planScale;
    // A scale that is not positive, or is NaN, clears the length. Otherwise, for example, ends 50
    // apart at planScale 100 measure 0.5.
    if (!EndsOnPlan() || !(scale > 0)) {
        SetLength(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    SetLength(Distance(P0(), P1()) / scale);
}

void DimPlan::LayoutLegs() {
    if (points.size() < 2)
        return;
    // Each tied end is updated on its own; free ends keep their stored places.
    if (nodeA) {
        points[0].x = nodeA->position.x;
        points[0].y = nodeA->position.y;
    }
    if (nodeB) {
        points[1].x = nodeB->position.x;
        points[1].y = nodeB->position.y;
    }
    legs.Layout(P0(), P1());
    PlaceMarker(endMarkerA, P0());
    PlaceMarker(endMarkerB, P1());
}

void DimPlan::FollowNodes() {
    // The layout runs first, so Measure uses the current positions.
    LayoutLegs();
    Measure();
}

void DimPlan::SetPoints(const DimPoint& p0, const DimPoint& p1, const DimPoint& p2) {
    // Appends to the existing points and discards any redo.
    points.push_back(p0);
    points.push_back(p1);
    points.push_back(p2);
    redoPoints.clear();
}

// ---------------------------------------------------------------- drawing

void DimPlan::DrawWithThirdPoint(QPainter& g, const ViewPort& vp, PointD t) {
    const ProjectSettings& pd = Settings();
    // Works in drawing coordinates; t is given in drawing coordinates too.
    const PointD p0 = Drawing(P0()), p1 = Drawing(P1());
    PointD e0, e1;
    LegsThrough(p0, p1, t, e0, e1);

    const QTransform base = vp.Transform();
    const draw::TextFont font =
        draw::LegibleFont({"Arial", pd.dimFontPlan * kLabelScale, draw::FontRegular}, base);
    const QSizeF size = draw::MeasureText(label.empty() ? std::string("0") : label, font);
    const double w = size.width(), h = size.height();
    const QPen pen = draw::MakePen(Argb(), penWidth);

    g.save();
    g.setTransform(base);
    DrawArrowedLine(g, Q(e0), Q(e1), pen, kViewArrowCap);
    const draw::ScopedPen use(g, pen);
    g.drawLine(Q(e0), Q(p0));
    g.drawLine(Q(e1), Q(p1));
    drawnLines = QPainterPath(Q(p0));
    drawnLines.lineTo(Q(e0));
    drawnLines.lineTo(Q(e1));
    drawnLines.lineTo(Q(p1));
    const double span = Distance(e0, e1);
    // The label goes on the line only when the line is longer than the text is wide.
    if (span > w) {
        labelBox = PlaceDimLabel(e0, e1, w, h);
    } else {
        // The text is longer than the dimension line: it is centred on the
        // third point over a span as long as the line, and a leader joins
        // it to the line's nearer end.
        PointD s0 = t, s1 = t;
        // The vertical test uses the world ends and is exact.
        const bool vertical = P0().x == P1().x;
        if (vertical) {
            s0 = PointD{t.x, t.y - span / 2};
            s1 = PointD{t.x, t.y + span / 2};
        } else {
            const double k = (e1.y - e0.y) / (e1.x - e0.x);
            // Cuts the line's slope with a circle of radius half the span around t; with fewer
            // than two cuts, s0 and s1 both stay at t.
            const auto cut = IntersectLineCircle(k, e0.y - k * e0.x, t, span / 2);
            if (cut.size() >= 2) {
                s0 = cut[0];
                s1 = cut[1];
            }
        }
        // On a tie, e1 counts as the nearer end.
        const PointD nearEnd = Distance(e1, t) > Distance(e0, t) ? e0 : e1;
        PointD farSpan;
        if (vertical)
            farSpan = PointD{t.x, nearEnd.y > t.y ? t.y - span / 2 : t.y + span / 2};
        else
            farSpan = Distance(nearEnd, s1) > Distance(nearEnd, s0) ? s1 : s0;
        // The leader runs from the nearer end to the far end of the text span and is kept in
        // drawnLines for hit tests.
        g.drawLine(Q(nearEnd), Q(farSpan));
        drawnLines.moveTo(Q(nearEnd));
        drawnLines.lineTo(Q(farSpan));
        labelBox = PlaceDimLabel(s0, s1, w, h);
    }
    g.restore();

    if (label.empty())
        return;
    g.save();
    g.setTransform(DimLabelTurn(labelBox.anchor, labelBox.angle) * base);
    draw::DrawText(g, label, font, Q(labelBox.anchor), Argb());
    g.restore();
}

void DimPlan::DrawFollowingCursor(QPainter& g, const ViewPort& vp) {
    DrawWithThirdPoint(g, vp, vp.cursorDrawing);
}

void DimPlan::Draw(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowDimLine || points.size() < 2)
        return;
    // The line follows the cursor while the dimension is edited or before the third point exists.
    if (iState == 1 || points.size() < 3)
        DrawFollowingCursor(g, vp);
    else
        DrawWithThirdPoint(g, vp, Drawing(ToPoint(points[2])));
}

void DimPlan::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowDimLine)
        return;
    if (points.size() >= 2) {
        DrawFollowingCursor(g, vp);
        return;
    }
    // What the next click means is decided here, from scratch each time.
    bSnap = false;
    snapNode = nullptr;
    lineUnderCursor = nullptr;
    if (points.empty()) {
        if (!SnapToNode(g, vp, true, true) && !SnapToSlineEnd(g, vp))
            SnapToDimPlanEnd(g, vp);
        return;
    }
    // The running length from the first point to the cursor.
    const PointD a = Drawing(P0()), c = vp.cursorDrawing;
    const double scale = Settings().planScale;
    // A running length to the cursor in world units; it is NaN when the scale is not positive.
    SetLength(scale > 0 ? Distance(P0(), vp.cursorWorld) / scale
                        : std::numeric_limits<double>::quiet_NaN());
    const ProjectSettings& pd = Settings();
    const QTransform base = vp.Transform();
    const draw::TextFont font =
        draw::LegibleFont({"Arial", pd.dimFontPlan * kLabelScale, draw::FontRegular}, base);
    g.save();
    g.setTransform(base);
    DrawArrowedLine(g, Q(a), Q(c), draw::MakePen(Argb(), penWidth), kViewArrowCap);
    g.restore();
    if (!label.empty()) {
        const QSizeF size = draw::MeasureText(label, font);
        const DimLabelBox box = PlaceDimLabel(a, c, size.width(), size.height());
        g.save();
        g.setTransform(DimLabelTurn(box.anchor, box.angle) * base);
        draw::DrawText(g, label, font, Q(box.anchor), Argb());
        g.restore();
    }
    // For the second point, a hovered line is tried after node and line-end snaps and before
    // dimension ends.
    if (SnapToNode(g, vp, true, true) || SnapToSlineEnd(g, vp))
        return;
    if (Shape* line = FindLineAt(g, vp)) {
        lineUnderCursor = line;
        return;
    }
    SnapToDimPlanEnd(g, vp);
}

// ---------------------------------------------------------------- building and editing

void DimPlan::OnClick(const ViewPort& vp) {
    // A Plan dimension takes at most three points.
    if (!Settings().bShowDimLine || points.size() >= 3)
        return;
    if (points.size() == 2) {
        const PointD click = vp.cursorWorld;
        redoPoints.clear();
        points.push_back(FreeRecord(click));
        ComputeLegs(click);
        LayoutLegs();
        Finish();
        return;
    }
    const bool first = points.empty();
    DimPoint r = FreeRecord(vp.cursorWorld);
    MapNode* node = nullptr;
    // A node snap records the node number, plus the photo page in page3 for single-photo points or
    // the page pair for other nodes.
    if (bSnap && snapNode) {
        node = snapNode;
        r = FreeRecord(snapPos);
        r.nodeNumber = snapNode->number;
        if (auto* mono = dynamic_cast<MapNodeMono*>(snapNode)) {
            r.page3 = mono->photoPage;
        } else {
            r.page1 = snapNode->page1;
            r.page2 = snapNode->page2;
        }
    } else if (bSnap) {
        // Another line's or dimension's end gives only its place.
        r = FreeRecord(snapPos);
    } else if (const Sline* line = first ? nullptr : StillHoveredSline(lineUnderCursor)) {
        // The second end drops perpendicularly from the first point onto the hovered line, so the
        // perpendicular distance is measured.
        r = FreeRecord(FootOnLine(ToPoint(line->points[0]), ToPoint(line->points[1]), P0()));
    }
    (first ? nodeA : nodeB) = node;
    redoPoints.clear();
    points.push_back(r);
    // The snap state is cleared so that it cannot apply to the next click.
    bSnap = false;
    snapNode = nullptr;
    lineUnderCursor = nullptr;
    if (!first)
        FollowNodes();
}

void DimPlan::PlaceDimensionLine(PointD cursor) {
    // Only the dimension line moves: the ends and the length stay.
    points[2].x = cursor.x;
    points[2].y = cursor.y;
}

// ---------------------------------------------------------------- moving with the Plan

void DimPlan::Rotate(double angle, PointD centre) {
    bool moved = false;
    for (std::size_t i = 0; i < points.size() && i < 3; ++i) {
        // Tied ends are skipped because they follow their nodes; the third point always moves.
        if (i < 2 && (i == 0 ? nodeA : nodeB) != nullptr)
            continue;
        PointD p = ToPoint(points[i]);
        RotatePointAbout(p, centre, angle);
        points[i].x = p.x;
        points[i].y = p.y;
        // Only a moved end calls for a new layout and measure; the third point alone does not.
        moved = moved || i < 2;
    }
    // The attached ends may have moved before the free ones: the length is
    // taken again from where both ends are now.
    if (moved)
        FollowNodes();
}

// The third argument, a z shift, is not used.
void DimPlan::Translate(double dx, double dy, double) {
    bool moved = false;
    for (std::size_t i = 0; i < points.size() && i < 3; ++i) {
        if (i < 2 && (i == 0 ? nodeA : nodeB) != nullptr)
            continue;
        points[i].x += dx;
        points[i].y += dy;
        moved = moved || i < 2;
    }
    if (moved)
        FollowNodes();
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> DimPlan::SaveXml(XmlDoc& xml) {
    // Nothing is written before the third point exists.
    if (!xml.HasRoot() || points.size() < 3)
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "DimPlan");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "rc", rc);
    xml.AddValueInt(el, "gc", gc);
    xml.AddValueInt(el, "bc", bc);
    // A tied end is saved from its node's current record, and a free end from its stored point.
    const DimPoint beg = nodeA ? nodeA->GetPointRecord() : points[0];
    const DimPoint end = nodeB ? nodeB->GetPointRecord() : points[1];
    beg.SaveXml(xml, xml.AddElement(el, "vecBeg"));
    end.SaveXml(xml, xml.AddElement(el, "vecEnd"));
    points[2].SaveXml(xml, xml.AddElement(el, "real"));
    return el;
}

DimPlan* LoadDimPlanXml(const XmlDoc& xml, XmlRange el, Manag* plan) {
    int series = 1, r = 0, g = 0, b = 0;
    double dist = 0, zn = 0;
    // All optional values are read first; the first vecBeg and the first vecEnd are both required.
    const bool hasSeries = xml.ChildInt(el, "orientNumber", series);
    const bool olderForm = xml.ChildNumber(el, "legDist", dist) && xml.ChildNumber(el, "legZn", zn);
    const bool hasColour =
        xml.ChildInt(el, "rc", r) && xml.ChildInt(el, "gc", g) && xml.ChildInt(el, "bc", b);

    const auto begs = xml.FindChildren(el, "vecBeg");
    if (begs.empty())
        return nullptr;
    auto dim = std::make_unique<DimPlan>();
    if (hasSeries)
        dim->orientNumber = series;
    // Nodes are looked up on the Plan being read, whichever is shown.
    const DimPoint p0 = DimPoint::LoadXml(xml, begs.front());
    // Ends are resolved on the Plan given to the reader.
    dim->nodeA = ResolveNodeIn(p0, plan);
    const auto ends = xml.FindChildren(el, "vecEnd");
    if (ends.empty())
        return nullptr;
    const DimPoint p1 = DimPoint::LoadXml(xml, ends.front());
    dim->nodeB = ResolveNodeIn(p1, plan);
    if (hasColour)
        dim->SetColor(r, g, b);
    // The older form kept only the legs: its dimension line goes through the
    // middle of the ends. An object with neither (never written) gets the
    // same rather than losing its measurement.
    DimPoint p2 = FreeRecord(PointD{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2});
    const auto reals = xml.FindChildren(el, "real");
    // "real" is used only when the legs form is absent; for example, ends (0,0) and (10,4)
    // otherwise give (5,2).
    if (!olderForm && !reals.empty())
        p2 = DimPoint::LoadXml(xml, reals.front());
    dim->SetPoints(p0, p1, p2);
    // Lays out the figure and measures it before it is returned.
    dim->FollowNodes();
    return dim.release();
}
