/*
 * Implements a straight Plan line between two recorded points, drawn with a pen and, unless wdt is
 * kThin, carried as a band with four corners. Clicks and typed coordinates go through AppendPoint.
 * Once there are two points, UpdateGeometry derives the corners and places the end markers, and it
 * reruns after each change of the ends. nodeA and nodeB tie ends to live nodes: following, moving
 * and saving respect them, and the loader resolves stored numbers back into them. An end drag
 * keeps a backup for cancelling, and the tool methods reshape the segment with free geometry
 * functions and then cut the ties.
 */
#include "shapes/Sline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "model/Settings.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"

namespace {

constexpr quint32 kHighlightRed = 0xFFFF0000;

// Negates y for painting, and the same flip is used for ends, previews and the cursor in the
// stroke test.
QPointF Drawing(PointD p) {
    return QPointF(p.x, -p.y);
}

PointD ToPoint(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// A new line's two markers start with no node number and count as Plan nodes; they get a place
// only in UpdateGeometry.
void InitMarker(MapNode& marker) {
    marker.number = DimPoint::kNone;
    marker.SetLabel("-1000");
    marker.MarkAsPlanNode();
}

// Both the position and the X/Y/Z fields are set, so either reading of the marker gives the end; Z
// is 0.
void PlaceMarker(MapNode& marker, PointD p) {
    marker.position = p;
    marker.X = p.x;
    marker.Y = p.y;
    marker.Z = 0;
}

}  // namespace

// ---------------------------------------------------------------- construction

Sline::Sline() {
    const ProjectSettings& ls = Settings();
    rc = ls.rLine;
    gc = ls.gLine;
    bc = ls.bLine;
    // bLine1Pic picks the thin line; otherwise the band takes the document's band width.
    wdt = ls.bLine1Pic ? kThin : ls.bandWidth;
    picsPlan = ls.lineWidth;
    dashType = ls.iLineType;
    iLayer = 50;
    InitMarker(startMarker);
    InitMarker(endMarker);
}

Sline::Sline(const Sline& o)
    : BaseDraw(o),
      EndMarkerHolder(),
      OutlineShape(),
      corners(o.corners),
      startMarker(o.startMarker),
      endMarker(o.endMarker),
      bModify(o.bModify),
      outlineHover(o.outlineHover),
      wdt(o.wdt),
      picsPlan(o.picsPlan),
      dashType(o.dashType) {
    // A copy starts idle: the drag, its backup and the stretch stay behind.
    iState = 0;
    bHover = false;
}

Sline::~Sline() = default;

Shape* Sline::Clone() const {
    return new Sline(*this);
}

void Sline::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

quint32 Sline::Argb() const {
    return draw::OpaqueArgb(rc, gc, bc);
}

QPen Sline::Pen() const {
    return LinePen(Argb(), picsPlan, dashType);
}

// Tolerates short lists: with one point both ends are that point, and with none both are a default
// PointD.
Segment Sline::Ends() const {
    Segment seg;
    if (!points.empty())
        seg.s = ToPoint(points[0]);
    seg.e = points.size() >= 2 ? ToPoint(points[1]) : seg.s;
    return seg;
}

void Sline::UpdateGeometry() {
    // With fewer than two points the corners and markers keep their old values.
    if (points.size() < 2)
        return;
    const Segment seg = Ends();
    corners = ComputeBandCorners(seg.s, seg.e, wdt);
    PlaceMarker(startMarker, seg.s);
    PlaceMarker(endMarker, seg.e);
}

void Sline::SetWidth(double w) {
    wdt = w;
    // Before the second point the new width only waits, and AppendPoint builds the corners with it
    // later.
    if (points.size() == 2)
        UpdateGeometry();
}

void Sline::ApplyFrameLineWidth() {
    picsPlan = Settings().lineWidth;
}

// Replaces both ends at once, drops any redo history, and leaves the line complete with fresh
// corners and markers.
void Sline::SetEnds(const DimPoint& start, const DimPoint& end) {
    points.clear();
    redoPoints.clear();
    points.push_back(start);
    points.push_back(end);
    bComplete = true;
    UpdateGeometry();
}

std::vector<PointD> Sline::GetOutlinePoints() {
    // Fewer than two points are given back as they are (none or one). A thin line gives its two
    // ends and a band gives its four corners.
    if (points.size() < 2) {
        std::vector<PointD> out;
        for (const DimPoint& p : points)
            out.push_back(ToPoint(p));
        return out;
    }
    if (wdt == kThin)
        return {ToPoint(points[0]), ToPoint(points[1])};
    return {corners.c0, corners.c1, corners.c2, corners.c3};
}

// ---------------------------------------------------------------- drawing

void Sline::DrawSegment(QPainter& g, const ViewPort& vp, PointD a, PointD b,
                        const QPen& pen) const {
    g.save();
    vp.ApplyTransform(g);
    {
        const draw::ScopedPen use(g, pen);
        g.drawLine(Drawing(a), Drawing(b));
    }
    g.restore();
}

void Sline::SnapForNextPoint(QPainter& g, const ViewPort& vp) {
    snapNode = nullptr;
    bSnap = false;
    // A node is preferred and another line's end is the fallback. Clearing first keeps a stale
    // snap from an earlier frame out of the next click.
    if (!SnapToNode(g, vp, true, false))
        SnapToSlineEnd(g, vp);
}

void Sline::Draw(QPainter& g, const ViewPort& vp) {
    if (points.size() < 2)
        return;
    // During an end drag the end not being dragged stays put and the other follows the cursor.
    // editStart true means the start is dragged, so points[1] is fixed. The corners follow the
    // cursor too, and snapping runs so the drop click can use it.
    if (iState == 1) {
        const PointD fixed = ToPoint(points[editStart ? 1 : 0]);
        corners = ComputeBandCorners(fixed, vp.cursorWorld, wdt);
        DrawSegment(g, vp, fixed, vp.cursorWorld, Pen());
        SnapForNextPoint(g, vp);
        return;
    }
    DrawSegment(g, vp, ToPoint(points[0]), ToPoint(points[1]), Pen());
}

void Sline::DrawPreview(QPainter& g, const ViewPort& vp) {
    // With no points yet, the width is reread from the settings each frame, so a change made
    // before the first click applies. With two points only snapping runs.
    if (points.empty()) {
        const ProjectSettings& ls = Settings();
        wdt = ls.bLine1Pic ? kThin : ls.bandWidth;
    } else if (points.size() == 1) {
        const PointD first = ToPoint(points[0]);
        corners = ComputeBandCorners(first, vp.cursorWorld, wdt);
        DrawSegment(g, vp, first, vp.cursorWorld, Pen());
    }
    SnapForNextPoint(g, vp);
}

void Sline::DrawHighlightIfThin(QPainter& g, const ViewPort& vp) {
    // Only thin lines get this red overlay, drawn at twice the pen width.
    if (wdt != kThin || points.size() < 2)
        return;
    DrawSegment(g, vp, ToPoint(points[0]), ToPoint(points[1]),
                draw::MakePen(kHighlightRed, 2 * picsPlan));
}

// ---------------------------------------------------------------- hit tests

Shape* Sline::HitTestOutline(QPainter& g, const ViewPort& vp) {
    // Cleared first so a miss, or a line of fewer than two points, leaves no stale hover. The
    // stroke test takes the pen width, the dash pattern and the view transform.
    outlineHover = false;
    if (points.size() < 2)
        return nullptr;
    const Segment seg = Ends();
    QPainterPath path(Drawing(seg.s));
    path.lineTo(Drawing(seg.e));
    if (!pick::NearStroke(path, picsPlan, DashPattern(dashType), vp.Transform(),
                          Drawing(vp.cursorWorld)))
        return nullptr;
    DrawSegment(g, vp, seg.s, seg.e, draw::MakePen(kHighlightRed, 2 * picsPlan));
    outlineHover = true;
    return this;
}

bool Sline::HitTest(QPainter& g, const ViewPort& vp) {
    // Lines hidden by the settings never hover. During a drag the answer is false, but bHover
    // keeps its last value.
    if (!Settings().bShowLine) {
        bHover = false;
        return false;
    }
    if (iState == 1)
        return false;
    bHover = HitTestOutline(g, vp) != nullptr;
    return bHover;
}

// ---------------------------------------------------------------- building

DimPoint Sline::RecordFromSnap(const ViewPort& vp) const {
    // z is always 0 here. A snap to a photo's mono node records its photo page in page3, and any
    // other node gives page1 and page2.
    DimPoint r;
    r.z = 0;
    if (!bSnap) {
        r.x = vp.cursorWorld.x;
        r.y = vp.cursorWorld.y;
        return r;
    }
    r.x = snapPos.x;
    r.y = snapPos.y;
    r.nodeNumber = snapNumber;
    // Another line's end (no node) gives only its place.
    if (!snapNode) {
        r.nodeNumber = DimPoint::kNone;
    } else if (auto* mono = dynamic_cast<MapNodeMono*>(snapNode)) {
        r.page3 = mono->photoPage;
    } else {
        r.page1 = snapNode->page1;
        r.page2 = snapNode->page2;
    }
    return r;
}

void Sline::OnClick(const ViewPort& vp) {
    // A complete line takes no more clicks.
    if (points.size() >= 2)
        return;
    const DimPoint r = RecordFromSnap(vp);
    // A line of one spot has no length to draw, hover or export: the first
    // point stays and waits for a second one elsewhere.
    if (points.size() == 1 && points[0].x == r.x && points[0].y == r.y) {
        platform::ShowMessage(
            "Линия строится по двум разным точкам, а вторая точка совпадает с первой. Укажите "
            "вторую точку линии в другом месте Плана.");
        return;
    }
    // The first click ties nodeA and the second ties nodeB. No snap, or a snap to another line's
    // end, leaves the end untied.
    MapNode* node = bSnap ? snapNode : nullptr;
    (points.empty() ? nodeA : nodeB) = node;
    AppendPoint(r);
}

bool Sline::AddTypedPoint(PointD p) {
    // A typed point ties no node. It is refused at the first point's exact spot, and false tells
    // the caller so.
    if (points.size() >= 2)
        return false;
    if (points.size() == 1 && points[0].x == p.x && points[0].y == p.y) {
        platform::ShowMessage("Введите другую координату");
        return false;
    }
    AppendPoint(DimPoint{p.x, p.y, 0});
    return true;
}

void Sline::AppendPoint(const DimPoint& r) {
    // A new point starts a fresh history, so redo is dropped.
    redoPoints.clear();
    points.push_back(r);
    Finish();
    if (points.size() == 2)
        UpdateGeometry();
}

void Sline::Finish() {
    bComplete = points.size() >= 2;
}

// ---------------------------------------------------------------- editing

void Sline::OnEditClick(const ViewPort& vp) {
    if (points.size() < 2)
        return;
    MainFrameState& frame = FrameState();
    if (iState == 0) {
        // An edit starts only on a hovered, shown line while the frame is idle; the frame is then
        // held busy until the drop.
        if (!bHover || !frame.bEditIdle || !Settings().bShowLine)
            return;
        iState = 1;
        const PointD c = vp.cursorWorld;
        const double toStart = std::hypot(c.x - points[0].x, c.y - points[0].y);
        const double toEnd = std::hypot(c.x - points[1].x, c.y - points[1].y);
        // The nearer end is dragged, and the start on a tie. For cursor (1,0), start (0,0) and end
        // (3,0), the distances are 1 against 2, so the start moves.
        editStart = toStart <= toEnd;
        frame.bEditIdle = false;
        // The backup holds the line as it was before the drag, for CancelEdit.
        backup.reset(new Sline(*this));
        return;
    }
    if (iState != 1)
        return;
    const DimPoint r = RecordFromSnap(vp);
    points[editStart ? 0 : 1] = r;
    // A drop on a node ties the end to it; anywhere else (another line's
    // end included) the end comes free, as its record says.
    (editStart ? nodeA : nodeB) = bSnap ? snapNode : nullptr;
    UpdateGeometry();
    // The drop ends the edit: the backup is discarded, the frame is idle again and the Plan is
    // refreshed.
    backup.reset();
    iState = 0;
    frame.bEditIdle = true;
    RefreshPlan();
}

void Sline::CancelEdit() {
    // Only points, redo points and minPoints come back; without a backup only the state resets.
    if (backup) {
        points = backup->points;
        redoPoints = backup->redoPoints;
        minPoints = backup->minPoints;
        backup.reset();
        UpdateGeometry();
    }
    iState = 0;
}

// ---------------------------------------------------------------- following and moving

void Sline::FollowNodes() {
    // A line reshaped by a tool (bModify) no longer follows. For tied ends only x and y are
    // copied, and node numbers are left untouched.
    if (bModify || points.size() < 2)
        return;
    if (nodeA) {
        points[0].x = nodeA->position.x;
        points[0].y = nodeA->position.y;
    }
    if (nodeB) {
        points[1].x = nodeB->position.x;
        points[1].y = nodeB->position.y;
    }
    UpdateGeometry();
}

bool Sline::GetEndPoints3D(DimPoint& start, DimPoint& end) const {
    if (points.size() < 2)
        return false;
    // A tied end takes the node's X, Y and Z; a free end keeps its recorded x and y with z 0.
    auto at = [](const DimPoint& record, const MapNode* node) {
        DimPoint p = record;
        if (node) {
            p.x = node->X;
            p.y = node->Y;
            p.z = node->Z;
        } else {
            p.z = 0;
        }
        return p;
    };
    start = at(points[0], nodeA);
    end = at(points[1], nodeB);
    return true;
}

void Sline::Rotate(double angle, PointD centre) {
    bool moved = false;
    for (int i = 0; i < 2 && i < static_cast<int>(points.size()); ++i) {
        // Tied ends stay because they move with their node; the corners are rebuilt only if a free
        // end moved.
        if ((i == 0 ? nodeA : nodeB) != nullptr)
            continue;
        PointD p = ToPoint(points[i]);
        RotatePointAbout(p, centre, angle);
        points[i].x = p.x;
        points[i].y = p.y;
        moved = true;
    }
    if (moved)
        UpdateGeometry();
}

void Sline::Translate(double dx, double dy, double) {
    bool moved = false;
    for (int i = 0; i < 2 && i < static_cast<int>(points.size()); ++i) {
        // Tied ends are skipped as in Rotate, and dz is ignored.
        if ((i == 0 ? nodeA : nodeB) != nullptr)
            continue;
        points[i].x += dx;
        points[i].y += dy;
        moved = true;
    }
    if (moved)
        UpdateGeometry();
}

// ---------------------------------------------------------------- tool geometry

void Sline::SetSegment(const Segment& seg) {
    // Needs two points. Corners and markers are not touched, which suits StretchPreview's
    // provisional ends.
    points[0].x = seg.s.x;
    points[0].y = seg.s.y;
    points[1].x = seg.e.x;
    points[1].y = seg.e.y;
}

void Sline::RefreshToolEdit(const Segment& seg) {
    SetSegment(seg);
    UpdateGeometry();
    // The records then name no node; the pointers go too, so that a moved
    // line is not drawn, exported or deleted as if it still sat on them.
    points[0].nodeNumber = DimPoint::kNone;
    points[1].nodeNumber = DimPoint::kNone;
    nodeA = nodeB = nullptr;
}

void Sline::OffsetParallel(double d) {
    // Does nothing while lines are hidden.
    if (!Settings().bShowLine || points.size() < 2)
        return;
    Segment seg = Ends();
    ::OffsetParallel(seg, d);
    RefreshToolEdit(seg);
}

void Sline::MoveParallelThrough(PointD cursor, const std::optional<PointD>& snap) {
    if (points.size() < 2)
        return;
    // A snap wins over the cursor.
    Segment seg = Ends();
    ::MoveParallelThrough(seg, snap ? *snap : cursor);
    RefreshToolEdit(seg);
}

void Sline::SlideThrough(PointD cursor, const std::optional<PointD>& snap) {
    if (points.size() < 2)
        return;
    Segment seg = Ends();
    ::SlideThrough(seg, snap ? *snap : cursor);
    RefreshToolEdit(seg);
}

void Sline::TurnPerpendicular(int state, const std::optional<PointD>& snap) {
    // Only state 0 turns the line, and PerpenLine calls it once when a line is picked.
    if (state != 0 || points.size() < 2)
        return;
    Segment seg = Ends();
    ::TurnPerpendicular(seg, snap);
    RefreshToolEdit(seg);
}

void Sline::StretchEnd(PointD cursor, int phase, const std::optional<PointD>& snap) {
    if (points.size() < 2)
        return;
    // bModify is set at every phase, so from the first call the line stops following nodes. Only
    // phase 1 writes the ends back, while stretch carries the state between calls.
    bModify = true;
    Segment seg = Ends();
    ::StretchEnd(seg, stretch, cursor, phase, snap);
    if (phase != 1)
        return;
    RefreshToolEdit(seg);
}

void Sline::StretchPreview(PointD cursor) {
    if (points.size() < 2)
        return;
    // The ends change for drawing only; ties, corners and markers stay as they were.
    Segment seg = Ends();
    ::StretchPreview(seg, stretch, cursor);
    SetSegment(seg);
}

double Sline::DrawParallelPreview(QPainter& g, const ViewPort& vp) {
    if (points.size() < 2)
        return 0;
    const Segment seg = Ends();
    const Segment parallel = ParallelThrough(seg, vp.cursorWorld);
    DrawSegment(g, vp, parallel.s, parallel.e, Pen());
    // The distance from the line to the cursor, rounded to three decimals; it is 0 for a line of
    // fewer than two points. The line itself is not changed.
    return RoundTo3Decimals(ParallelDistance(seg, vp.cursorWorld));
}

void Sline::DrawSlidPreview(QPainter& g, const ViewPort& vp) {
    if (points.size() < 2)
        return;
    Segment seg = Ends();
    ::SlideThrough(seg, vp.cursorWorld);
    DrawSegment(g, vp, seg.s, seg.e, Pen());
}

bool Sline::IsVertical() const {
    return ::IsVertical(Ends());
}

bool Sline::IsHorizontal() const {
    return ::IsHorizontal(Ends());
}

void Sline::GetSlopeIntercept(double& k, double& b) const {
    ::GetSlopeIntercept(Ends(), k, b);
}

bool LinesParallel(const Sline* a, const Sline* b) {
    // False when either line is null.
    return a && b && LinesParallel(a->Ends(), b->Ends());
}

// ---------------------------------------------------------------- XML

namespace {

// An end on a Plan node is named after the node as it is now: a photo
// deleted or the photos reordered since the line was drawn renumber the
// Plan's points. Photo nodes keep their numbers on their page.
DimPoint NamedAfterNode(DimPoint end, MapNode* node) {
    // Free ends and ends on photo-page nodes keep their record; x and y always stay as recorded.
    if (!node || !node->bPlan)
        return end;
    const DimPoint now = node->GetPointRecord();
    end.nodeNumber = now.nodeNumber;
    end.page1 = now.page1;
    end.page2 = now.page2;
    end.page3 = now.page3;
    end.series = now.series;
    return end;
}

}  // namespace

std::optional<XmlDoc::Position> Sline::SaveObject(XmlDoc& xml, const char* type,
                                                  const char* penName, bool withBand) const {
    // A line without two points writes nothing. penName names the pen width field and withBand
    // adds the band width; Sline writes picsPlan and no band.
    if (!xml.HasRoot() || points.size() < 2)
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", type);
    xml.AddValueInt(el, "orientNumber", orientNumber);
    if (withBand)
        xml.AddValueDouble(el, "wdt", wdt);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    xml.AddValueDouble(el, penName, picsPlan);
    xml.AddValueInt(el, "dashType", dashType);
    xml.AddValueBool(el, "bModify", bModify);
    NamedAfterNode(points[0], nodeA).SaveXml(xml, xml.AddElement(el, "vecBeg"));
    NamedAfterNode(points[1], nodeB).SaveXml(xml, xml.AddElement(el, "vecEnd"));
    return el;
}

std::optional<XmlDoc::Position> Sline::SaveXml(XmlDoc& xml) {
    return SaveObject(xml, "Sline", "picsPlan", false);
}

MapNode* ResolveNodeIn(const DimPoint& record, Manag* manager) {
    // Returns null when there is no manager or no node number. Negative numbers are corners: on a
    // Plan they are found by number, place and series, and elsewhere from the first Orientir in
    // nodeList, even when that Orientir has no such corner.
    const int n = record.nodeNumber;
    if (!manager || n == DimPoint::kNone)
        return nullptr;
    auto* plan = dynamic_cast<ManagPlan*>(manager);
    if (n < 0) {
        // The general plan holds the corners of several objects.
        if (plan) {
            const PointD at{record.x, record.y};
            return plan->FindCorner(n, &at, record.series);
        }
        for (Shape* s : manager->nodeList)
            if (auto* o = dynamic_cast<Orientir*>(s))
                return o->CornerById(n);
        return nullptr;
    }
    if (plan) {
        // page3 above 0 means a photo's mono node.
        if (record.page3 > 0)
            return plan->FindMonoByNumber(n, record.page3);
        return plan->FindNodeByNumber(n, record.page1, record.page2);
    }
    if (record.page3 > 0)
        return manager->FindMapNodeMono(n);
    return manager->FindNode(n);
}

bool Sline::LoadCommon(Sline& line, const XmlDoc& xml, XmlRange el, Manag* manager) {
    int series = 0, r = 0, g = 0, b = 0, dash = 0;
    double width = 0, modify = 0;
    const bool hasSeries = xml.ChildInt(el, "orientNumber", series);
    const bool hasR = xml.ChildInt(el, "r", r);
    const bool hasG = xml.ChildInt(el, "g", g);
    const bool hasB = xml.ChildInt(el, "b", b);
    const bool hasWidth = xml.ChildNumber(el, "picsPlan", width);
    const bool hasDash = xml.ChildInt(el, "dashType", dash);
    const bool hasModify = xml.ChildNumber(el, "bModify", modify);

    const auto begs = xml.FindChildren(el, "vecBeg");
    // Both ends are required. On false the line may already hold orientNumber and nodeA.
    if (begs.empty())
        return false;
    if (hasSeries)
        line.orientNumber = series;
    const DimPoint start = DimPoint::LoadXml(xml, begs.front());
    line.nodeA = ResolveNodeIn(start, manager);
    const auto ends = xml.FindChildren(el, "vecEnd");
    if (ends.empty())
        return false;
    const DimPoint end = DimPoint::LoadXml(xml, ends.front());
    line.nodeB = ResolveNodeIn(end, manager);
    // The colour is taken only when all three parts are present; otherwise the settings' line
    // colour stays.
    if (hasR && hasG && hasB)
        line.SetColor(r, g, b);
    if (hasWidth)
        line.picsPlan = width;
    if (hasDash)
        line.dashType = dash;
    // bModify is read as a number, and any non-zero value means true.
    if (hasModify)
        line.bModify = modify != 0;
    // SetEnds comes last: it builds the corners and markers from the loaded ends and marks the
    // line complete.
    line.SetEnds(start, end);
    return true;
}

Sline* LoadSlineXml(const XmlDoc& xml, XmlRange element, Manag* manager) {
    auto line = std::make_unique<Sline>();
    // On failure the unique_ptr deletes the half-read line and null is returned.
    if (!Sline::LoadCommon(*line, xml, element, manager))
        return nullptr;
    return line.release();
}
