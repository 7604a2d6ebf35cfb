/*
 * Measures the 3-D distance between two marked nodes through the points they stand for on the
 * Plan, and draws it as a dimension line with arrowheads, optional legs and a turned label, either
 * through the view transform on the Plan or in device pixels on a photo. The first two clicks snap
 * nodeA and then nodeB. The second click measures at once: EndOnPlan resolves each end, SetLength
 * builds the label, and LayoutLegs copies the node positions into points. The third click places
 * the dimension line and finishes. Drawing stores drawnLines and labelBox, and HitTest reads them,
 * so a hover test reflects the last drawing. The two readers rebuild ends from stored numbers and
 * then measure, and the registration makes undo, node moves and orientation passes measure again.
 */
#include "shapes/DimLine.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "orientation/MapNodeOrient.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"

namespace {

// Layer and pick values given to iLayer and iPick in the constructor.
constexpr int kLayerDimension = 90;
constexpr int kPickDimension = 100;
// Photo dimensions are drawn in device pixels with this pen width; it also
// scales their arrowheads.
constexpr double kPhotoPenWidth = 0.05;
// Label heights per unit of the size settings: world units on the Plan,
// pixels on a photo.
constexpr double kPlanLabelScale = 16;
constexpr double kPhotoLabelScale = 18;
constexpr quint32 kBlack = 0xFF000000;
constexpr quint32 kWhite = 0xFFFFFFFF;

// Quiet NaN stands for an unmeasured length; SetLength and HasLength recognise it with
// std::isfinite.
constexpr double kNoLength = std::numeric_limits<double>::quiet_NaN();

PointD ToPoint(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// Converts without flipping y; callers flip into drawing space before this.
QPointF Q(PointD p) {
    return QPointF(p.x, p.y);
}

// Corners are told apart from every other node only by their dynamic type, MapNodeOrient.
bool IsCorner(const MapNode* node) {
    return dynamic_cast<const MapNodeOrient*>(node) != nullptr;
}

// Both end markers start unnumbered, with the same fixed label.
void InitMarker(MapNode& marker) {
    marker.number = DimPoint::kNone;
    marker.SetLabel("-1000");
}

}  // namespace

// ---------------------------------------------------------------- construction

// A line with an open arrowhead at each end, the tips set back from the ends
// as the cap's shape says.
void DimLine::DrawArrowedLine(QPainter& g, QPointF a, QPointF b, const QPen& pen,
                              const DimArrowCap& cap) {
    {
        // The scoped pen holds only for the shaft; the arrowheads get the pen passed to them
        // explicitly.
        const draw::ScopedPen use(g, pen);
        g.drawLine(a, b);
    }
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // A zero-length line has no direction, and dividing by len would give NaN, so it is drawn
    // without heads.
    if (len == 0)
        return;
    const QPointF along = d / len;
    // The setback scales with the pen: for example, a cap tip of 4 with a 0.05 pen sets each tip
    // 0.2 in from its end.
    const double tip = cap.tip * pen.widthF();
    // The head's size comes from the cap alone: its width is twice halfWidth and its length is
    // back minus tip.
    const double width = 2 * cap.halfWidth, height = cap.back - cap.tip;
    // Each head sits at its inset tip and is aimed using the opposite end of the line.
    draw::DrawArrowCap(g, pen, b - along * tip, a, width, height, false);
    draw::DrawArrowCap(g, pen, a + along * tip, b, width, height, false);
}

// Colour and width come from the project settings; a NaN length keeps the label empty until both
// ends are measured.
DimLine::DimLine() {
    const ProjectSettings& pd = Settings();
    rc = pd.rDimLine;
    gc = pd.gDimLine;
    bc = pd.bDimLine;
    penWidth = pd.dimWid;
    iPick = kPickDimension;
    snapNumber = -1;
    iLayer = kLayerDimension;
    length = kNoLength;
    InitMarker(endMarkerA);
    InitMarker(endMarkerB);
}

// Neither drawnLines nor backup is copied: drawnLines is rebuilt on the copy's first draw, and its
// backup stays empty.
DimLine::DimLine(const DimLine& o)
    : Shape(o),
      endMarkerA(o.endMarkerA),
      endMarkerB(o.endMarkerB),
      penWidth(o.penWidth),
      monochrome(o.monochrome),
      length(o.length),
      label(o.label),
      legs(o.legs),
      labelBox(o.labelBox) {
    // A copy starts idle: the edit and its backup stay behind.
    iState = 0;
    // The copy is not highlighted until its own hit test runs.
    bHover = false;
}

DimLine::~DimLine() = default;

Shape* DimLine::Clone() const {
    // Returns an owning raw pointer; OnEditClick takes it into backup.
    return new DimLine(*this);
}

// ---------------------------------------------------------------- colour and pens

quint32 DimLine::Argb() const {
    // In monochrome mode rc, gc and bc are ignored: the dimension is black on the Plan and white
    // on a photo.
    if (monochrome)
        return bPlan ? kBlack : kWhite;
    return draw::OpaqueArgb(rc, gc, bc);
}

void DimLine::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

void DimLine::RebuildPens() {
    // Only the width is reset from the settings; the colour is left as it is.
    penWidth = Settings().dimWid;
}

void DimLine::SetPenWidth(double w) {
    penWidth = w;
}

void DimLine::SetMonochrome(bool on) {
    monochrome = on;
}

// ---------------------------------------------------------------- length

void DimLine::SetLength(double x) {
    // Infinity and NaN are both stored as quiet NaN, so HasLength turns false; the label is built
    // with the project's iZnak setting.
    length = std::isfinite(x) ? x : kNoLength;
    SetLabel(DimLengthLabel(length, Settings().iZnak));
}

void DimLine::SetLabel(const std::string& text) {
    label = text;
}

bool DimLine::HasLength() const {
    return std::isfinite(length);
}

ManagPlan* DimLine::OwnPlan() const {
    // Finds the page whose list owns this dimension, then that page's plan; either one missing
    // gives null.
    PlanManagers* plans = PlanManagersInstance();
    Manag* page = ShellInstance().FindPageByOwnerList(owner);
    return plans && page ? plans->PlanOfPage(*page) : nullptr;
}

std::optional<Point3D> DimLine::EndOnPlan(const MapNode* node) const {
    if (!node)
        return std::nullopt;
    // Corner ends resolve on the Plan differently from ordinary nodes.
    if (IsCorner(node)) {
        // Corner D is not a reference point of the Plan.
        if (node->number < -3 || node->number > -1)
            return std::nullopt;
        // A corner already on the Plan gives its own position, with z set to 0.
        if (node->bPlan)
            return Point3D{node->position.x, node->position.y, 0};
        ManagPlan* plan = OwnPlan();
        // The plan must hold a measuring object among its nodes before a corner can be asked of
        // it.
        if (!plan || !Manag::FirstOrientir(plan->nodeList))
            return std::nullopt;
        return plan->GetOrientirCorner(node->number);
    }
    // A Plan node carries its own X, Y and Z.
    if (node->bPlan)
        return Point3D{node->X, node->Y, node->Z};
    // A photo node: the Plan node made from it, on the plan of this
    // dimension's own series.
    ManagPlan* plan = OwnPlan();
    // FindPlanNode takes a non-const node, hence the cast.
    const MapNode* planNode = plan ? plan->FindPlanNode(const_cast<MapNode*>(node)) : nullptr;
    if (!planNode)
        return std::nullopt;
    return Point3D{planNode->X, planNode->Y, planNode->Z};
}

void DimLine::MeasureOnPhoto() {
    // Without both nodes nothing changes, not even the label.
    if (!nodeA || !nodeB)
        return;
    const std::optional<Point3D> a = EndOnPlan(nodeA);
    const std::optional<Point3D> b = EndOnPlan(nodeB);
    // Both ends must resolve, or the length becomes NaN and the label clears. For example,
    // A(0,0,0) and B(3,4,12) give sqrt(9+16+144) = 13.
    if (a && b)
        SetLength(std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) +
                            (a->z - b->z) * (a->z - b->z)));
    else
        SetLength(kNoLength);
    // The layout runs even when no length was measured, so the lines still follow the nodes.
    LayoutLegs();
}

void DimLine::MeasureOnPlan() {
    // On the Plan every end is its own Plan point; the same rule serves.
    MeasureOnPhoto();
}

// ---------------------------------------------------------------- layout

PointD DimLine::P0() const {
    // With no points P0 is a default point; with one point P1 falls back to P0, so the figure
    // collapses to that point.
    return points.empty() ? PointD{} : ToPoint(points[0]);
}

PointD DimLine::P1() const {
    return points.size() < 2 ? P0() : ToPoint(points[1]);
}

void DimLine::ComputeLegs(PointD click) {
    // The click can only decide the side and distance of the dimension line once both measured
    // points exist.
    if (points.size() < 2)
        return;
    legs.Compute(P0(), P1(), click);
}

void DimLine::LayoutLegs() {
    if (nodeA && nodeB) {
        // The first layout copies the nodes' full records; later layouts update only x and y, so
        // the numbers, pages and any third point stay.
        if (points.empty()) {
            points.push_back(nodeA->GetPointRecord());
            points.push_back(nodeB->GetPointRecord());
        } else if (points.size() >= 2) {
            points[0].x = nodeA->position.x;
            points[0].y = nodeA->position.y;
            points[1].x = nodeB->position.x;
            points[1].y = nodeB->position.y;
        }
    }
    // legs places the dimension line again for the current measured points.
    if (points.size() >= 2)
        legs.Layout(P0(), P1());
}

// ---------------------------------------------------------------- drawing

void DimLine::DrawFigure(QPainter& g, const ViewPort& vp, PointD beg, PointD end, bool legsShown) {
    const ProjectSettings& pd = Settings();
    // Label coordinates: drawing space on the Plan, device pixels on a photo.
    auto toLabel = [&](PointD p) {
        PointD d{p.x, -p.y};
        if (bPlan)
            return d;
        vp.WorldToDevice(d);
        return PointD{d.x, -d.y};
    };
    // On a photo the painter uses the identity transform, because toLabel already gives device
    // pixels.
    const QTransform base = bPlan ? vp.Transform() : QTransform();
    // The photo pen has a fixed width in pixels; the Plan pen uses penWidth in world units.
    const double width = bPlan ? penWidth : kPhotoPenWidth;
    const DimArrowCap& cap = bPlan ? kViewArrowCap : kPhotoArrowCap;
    const QPen pen = draw::MakePen(Argb(), width);
    const PointD b = toLabel(beg), e = toLabel(end);

    g.save();
    g.setTransform(base);
    // Rebuilt on every draw, because HitTest tests the cursor against this path.
    drawnLines = QPainterPath();
    // With legs, the arrowed line runs from b to e and each leg joins an end of it to its measured
    // point. The path records P0, b, e, P1 in that order.
    if (legsShown) {
        DrawArrowedLine(g, Q(b), Q(e), pen, cap);
        const draw::ScopedPen use(g, pen);
        g.drawLine(Q(b), Q(toLabel(P0())));
        g.drawLine(Q(e), Q(toLabel(P1())));
        drawnLines.moveTo(Q(toLabel(P0())));
        drawnLines.lineTo(Q(b));
        drawnLines.lineTo(Q(e));
        drawnLines.lineTo(Q(toLabel(P1())));
    } else {
        // Without legs, the arrows span the measured points directly, while the label is still
        // placed on b to e.
        DrawArrowedLine(g, Q(toLabel(P0())), Q(toLabel(P1())), pen, cap);
        drawnLines.moveTo(Q(toLabel(P0())));
        drawnLines.lineTo(Q(toLabel(P1())));
    }
    g.restore();

    // The font size comes from the settings for each mode; LegibleFont also gets the view
    // transform used for drawing.
    const draw::TextFont font = draw::LegibleFont(
        {"Arial", bPlan ? pd.dimFontPlan * kPlanLabelScale : pd.dimFontView * kPhotoLabelScale,
         draw::FontRegular},
        base);
    // A dimension without a length shows no number; its box stays a target,
    // so it can still be moved or deleted.
    const QSizeF size = draw::MeasureText(label.empty() ? std::string("0") : label, font);
    labelBox = PlaceDimLabel(b, e, size.width(), size.height());
    if (label.empty())
        return;
    g.save();
    // The turn about the anchor is applied before the view transform, so the text follows the
    // line's angle in label coordinates.
    g.setTransform(DimLabelTurn(labelBox.anchor, labelBox.angle) * base);
    draw::DrawText(g, label, font, Q(labelBox.anchor), Argb());
    g.restore();
}

void DimLine::DrawOnPlan(QPainter& g, const ViewPort& vp) {
    // While the dimension is being edited, the dimension line passes through the cursor with its
    // legs shown.
    if (iState == 1) {
        PointD beg, end;
        LegsThrough(P0(), P1(), vp.cursorWorld, beg, end);
        DrawFigure(g, vp, beg, end, true);
        return;
    }
    // Legs are shown only for a positive legDist; otherwise the line joins the measured points.
    DrawFigure(g, vp, legs.lineBeg, legs.lineEnd, legs.legDist > 0);
}

void DimLine::DrawOnPhoto(QPainter& g, const ViewPort& vp) {
    // The same path serves photos, because DrawFigure branches on bPlan.
    DrawOnPlan(g, vp);
}

void DimLine::Draw(QPainter& g, const ViewPort& vp) {
    // Nothing is drawn while dimensions are hidden or fewer than two ends exist.
    if (!Settings().bShowDimLine || points.size() < 2)
        return;
    if (bPlan)
        DrawOnPlan(g, vp);
    else
        DrawOnPhoto(g, vp);
}

void DimLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowDimLine)
        return;
    // With one point, a rubber line runs from it to the cursor through the view transform.
    if (points.size() == 1) {
        g.save();
        g.setTransform(vp.Transform());
        const PointD a = P0(), c = vp.cursorWorld;
        DrawArrowedLine(g, QPointF(a.x, -a.y), QPointF(c.x, -c.y), draw::MakePen(Argb(), penWidth),
                        kViewArrowCap);
        g.restore();
    }
    // Until both ends exist, each preview looks for a node to snap to for the next click.
    if (points.size() < 2) {
        SnapToNode(g, vp, true, false);
        return;
    }
    PointD beg, end;
    // With both ends in place, the dimension line follows the cursor.
    LegsThrough(P0(), P1(), vp.cursorWorld, beg, end);
    DrawFigure(g, vp, beg, end, true);
}

// ---------------------------------------------------------------- hover and editing

bool DimLine::HitTest(QPainter& g, const ViewPort& vp) {
    // During an edit, or before the figure exists, nothing is hovered, so the click goes to
    // placing the line.
    if (!Settings().bShowDimLine || iState == 1 || points.size() < 2) {
        bHover = false;
        return false;
    }
    // The label, or the drawn lines with a few pixels beside them.
    const PointD cursor = bPlan ? vp.cursorDrawing : vp.cursorDevice;
    const QTransform toDevice = bPlan ? vp.Transform() : QTransform();
    const QPolygonF box{Q(labelBox.corners[0]), Q(labelBox.corners[1]), Q(labelBox.corners[2]),
                        Q(labelBox.corners[3])};
    // The dimension is hovered when the cursor is inside the label box, near its outline, or near
    // any drawn line.
    bHover =
        labelBox.Contains(cursor) || pick::NearOutline(box, toDevice, Q(cursor)) ||
        pick::NearStroke(drawnLines, bPlan ? penWidth : kPhotoPenWidth, {}, toDevice, Q(cursor));
    // The hovered dimension is marked by outlining its label box.
    if (bHover) {
        g.save();
        g.setTransform(bPlan ? vp.Transform() : QTransform());
        {
            const draw::ScopedPen use(g, draw::MakePen(Argb(), bPlan ? penWidth : kPhotoPenWidth));
            g.setBrush(Qt::NoBrush);
            const auto& c = labelBox.corners;
            const QPointF quad[4] = {Q(c[0]), Q(c[1]), Q(c[2]), Q(c[3])};
            g.drawPolygon(quad, 4);
        }
        g.restore();
    }
    return bHover;
}

DimPoint DimLine::SnapRecord() const {
    // Built from the last snap: its position, node number and pages, with z set to 0.
    DimPoint r;
    r.x = snapPos.x;
    r.y = snapPos.y;
    r.z = 0;
    r.nodeNumber = snapNumber;
    r.page1 = snapPage1;
    r.page2 = snapPage2;
    return r;
}

// The first two clicks snap the ends and the third places the dimension line; any later click is
// ignored.
void DimLine::OnClick(const ViewPort& vp) {
    const ProjectSettings& pd = Settings();
    if (!pd.bShowDimLine)
        return;
    // On the Plan each click switches the colour to the Plan dimension colours from the settings.
    if (bPlan)
        SetColor(pd.rDimLineP, pd.gDimLineP, pd.bDimLineP);
    if (points.size() < 2) {
        // A click without a snapped node adds nothing and only shows a message.
        if (!bSnap || !snapNode) {
            platform::ShowMessage("Укажите точку");
            return;
        }
        const bool first = points.empty();
        (first ? nodeA : nodeB) = snapNode;
        // Adding a point makes the redo history stale.
        redoPoints.clear();
        points.push_back(SnapRecord());
        // The first photo point sets the photo pen width; the second point measures at once, so
        // the preview can show the length.
        if (first) {
            if (!bPlan)
                SetPenWidth(kPhotoPenWidth);
        } else if (bPlan) {
            MeasureOnPlan();
        } else {
            MeasureOnPhoto();
        }
        return;
    }
    if (points.size() != 2)
        return;
    // The third point is free, not snapped, and is stored in world coordinates.
    const PointD click = vp.cursorWorld;
    DimPoint r;
    r.x = click.x;
    r.y = click.y;
    redoPoints.clear();
    points.push_back(r);
    ComputeLegs(click);
    LayoutLegs();
    // With three points, Finish marks the dimension complete.
    Finish();
}

void DimLine::OnEditClick(const ViewPort& vp) {
    // EditedPoints lets subclasses require more points before an edit can start.
    if (!Settings().bShowDimLine || points.size() < EditedPoints())
        return;
    MainFrameState& frame = FrameState();
    // The first click on a hovered dimension starts the edit and keeps a backup; the second places
    // the line, drops the backup and refreshes the Plan.
    if (iState == 0) {
        if (!bHover)
            return;
        iState = 1;
        backup.reset(static_cast<DimLine*>(Clone()));
        // bEditIdle stays false for as long as the edit is open.
        frame.bEditIdle = false;
        return;
    }
    if (iState != 1)
        return;
    // Virtual, so subclasses decide what the placing click changes.
    PlaceDimensionLine(vp.cursorWorld);
    iState = 0;
    backup.reset();
    RefreshPlan();
    frame.bEditIdle = true;
}

void DimLine::PlaceDimensionLine(PointD cursor) {
    // Only the dimension line moves; the measured points stay.
    ComputeLegs(cursor);
}

void DimLine::CancelEdit() {
    // Only the point lists and minPoints come back from the backup; without a backup the edit
    // state is simply reset.
    if (backup) {
        points = backup->points;
        redoPoints = backup->redoPoints;
        minPoints = backup->minPoints;
        backup.reset();
    }
    iState = 0;
}

void DimLine::Finish() {
    iState = 0;
    // Complete only once the third, placing point exists.
    bComplete = points.size() > 2;
}

bool DimLine::IsComplete() {
    return points.size() > 2;
}

std::vector<PointD> DimLine::GetOutlinePoints() {
    // The outline is the dimension line's two ends from the legs.
    return {legs.lineBeg, legs.lineEnd};
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> DimLine::SaveXml(XmlDoc& xml) {
    // Nothing is written unless there is a root and both ends are tied. The placing click is not
    // written; legDist and legZn stand for it.
    if (!xml.HasRoot() || !nodeA || !nodeB)
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "DimLine");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "numbera", nodeA->number);
    xml.AddValueInt(el, "numberb", nodeB->number);
    xml.AddValueInt(el, "page1a", nodeA->page1);
    xml.AddValueInt(el, "page2a", nodeA->page2);
    xml.AddValueInt(el, "page1b", nodeB->page1);
    xml.AddValueInt(el, "page2b", nodeB->page2);
    const Shell& shell = ShellInstance();
    // zavodNumber comes from nodeA's page, or else from this dimension's own page; it is left out
    // if neither is found.
    Manag* page = shell.FindPageByOwnerList(nodeA->owner);
    if (!page)
        page = shell.FindPageByOwnerList(owner);
    if (page)
        xml.AddValueInt(el, "zavodNumber", page->pageNumber);
    // A single-photo point names its photo: the page that holds it, or for
    // a Plan copy the photo it was made on.
    auto monoPage = [&](const MapNode* node, const char* name) {
        // Written only for single-photo ends.
        auto* m = dynamic_cast<const MapNodeMono*>(node);
        if (!m)
            return;
        const Manag* holder = shell.FindPageByOwnerList(m->owner);
        xml.AddValueInt(el, name, holder ? holder->pageNumber : m->photoPage);
    };
    monoPage(nodeA, "managNumbera");
    monoPage(nodeB, "managNumberb");
    // A corner on the general plan names its series: the objects of
    // several series have corners of the same number.
    auto cornerSeries = [&](MapNode* node, const char* name) {
        const DimPoint r = node->GetPointRecord();
        // A series is written only for a record with a negative node number and a positive series.
        if (r.nodeNumber < 0 && r.series > 0)
            xml.AddValueInt(el, name, r.series);
    };
    cornerSeries(nodeA, "seriesa");
    cornerSeries(nodeB, "seriesb");
    // The reader restores these two values only together.
    xml.AddValueDouble(el, "legDist", legs.legDist);
    xml.AddValueDouble(el, "legZn", legs.legZn);
    xml.AddValueInt(el, "iLine", iLine);
    xml.AddValueInt(el, "rc", rc);
    xml.AddValueInt(el, "gc", gc);
    xml.AddValueInt(el, "bc", bc);
    return el;
}

namespace {

// The values both readers take when present.
void ReadLegsAndColour(const XmlDoc& xml, XmlRange el, DimLine& dim) {
    // Each group is all or nothing: legs need both values and colour needs all three.
    double dist = 0, zn = 0;
    if (xml.ChildNumber(el, "legDist", dist) && xml.ChildNumber(el, "legZn", zn)) {
        dim.legs.legDist = dist;
        dim.legs.legZn = zn;
    }
    int r = 0, g = 0, b = 0;
    if (xml.ChildInt(el, "rc", r) && xml.ChildInt(el, "gc", g) && xml.ChildInt(el, "bc", b))
        dim.SetColor(r, g, b);
}

// An end on a photo page: a single-photo point, a situation point (of its
// stored pair first) or a corner of the page's measuring object.
MapNode* PageEnd(const XmlDoc& xml, XmlRange el, Manag& page, const char* numberName,
                 const char* pageName, const char* page1Name, const char* page2Name) {
    // A number of zero or less is a corner on the page's measuring object. When a photo key is
    // present, the end is a single-photo point; otherwise the stored pair is tried, and then the
    // list.
    int number = 0, mono = 0;
    if (!xml.ChildInt(el, numberName, number))
        return nullptr;
    if (number <= 0) {
        Orientir* o = page.FindOrientir();
        return o ? o->CornerById(number) : nullptr;
    }
    // Only single-photo points carry the key; one stored without a photo
    // number must not fall to the situation point of the same number.
    if (xml.ChildInt(el, pageName, mono))
        return page.FindMapNodeMono(number);
    int p1 = 0, p2 = 0;
    // The pair lookup needs both pages positive, and it rejects a corner found that way.
    if (xml.ChildInt(el, page1Name, p1) && xml.ChildInt(el, page2Name, p2) && p1 > 0 && p2 > 0)
        if (MapNode* n = page.FindNodeOfPair(number, p1, p2); n && !IsCorner(n))
            return n;
    // The fallback takes the first situation node of that number in list order, skipping
    // single-photo points and corners.
    for (Shape* s : page.nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        if (n && !dynamic_cast<MapNodeMono*>(n) && !IsCorner(n) && n->number == number)
            return n;
    }
    return nullptr;
}

// Whether the end is a corner stored without its series, as older files
// have it.
bool CornerWithoutSeries(const XmlDoc& xml, XmlRange el, const char* numberName,
                         const char* seriesName) {
    int number = 0, series = 0;
    // True for a negative number stored with no series key.
    return xml.ChildInt(el, numberName, number) && number < 0 &&
           !xml.ChildInt(el, seriesName, series);
}

// An end on a Plan: its corner, its single-photo point or its stereo point.
// A corner stored without its series that the measuring objects of several
// series of the general plan have is taken on the series of `other`, the
// drawing's other end, when that is one of them; else it is not found.
MapNode* PlanEnd(const XmlDoc& xml, XmlRange el, ManagPlan& plan, const char* numberName,
                 const char* pageName, const char* page1Name, const char* page2Name,
                 const char* seriesName, const MapNode* other = nullptr) {
    int number = 0, mono = 0, p1 = DimPoint::kNone, p2 = DimPoint::kNone;
    if (!xml.ChildInt(el, numberName, number))
        return nullptr;
    // On a Plan only negative numbers are corners; zero goes to the single-photo or pair lookup.
    if (number < 0) {
        int series = DimPoint::kNone;
        if (xml.ChildInt(el, seriesName, series))
            return series > 0 ? plan.FindCorner(number, nullptr, series) : nullptr;
        if (const auto* general = dynamic_cast<const ManagPlanSum*>(&plan)) {
            const std::vector<int> held = general->SeriesWithCorner(number);
            const int near = other ? general->SeriesHolding(other) : DimPoint::kNone;
            // A series is guessed only when more than one series has the corner and the other
            // end's series is among them; the guess is recorded in readGuessedSeries.
            if (held.size() > 1 && std::find(held.begin(), held.end(), near) != held.end()) {
                general->readGuessedSeries = near;
                return plan.FindCorner(number, nullptr, near);
            }
        }
        // In every other case the series stays kNone for the lookup.
        return plan.FindCorner(number, nullptr, series);
    }
    // A single-photo end needs a positive photo key.
    if (xml.ChildInt(el, pageName, mono) && mono > 0)
        return plan.FindMonoByNumber(number, mono);
    // Missing pages stay kNone.
    xml.ChildInt(el, page1Name, p1);
    xml.ChildInt(el, page2Name, p2);
    return plan.FindNodeByNumber(number, p1, p2);
}

}  // namespace

DimLine* LoadDimLinePageXml(const XmlDoc& xml, XmlRange el, Manag* page) {
    int v = 0;
    // Both end numbers are required, and so is either zavodNumber or managNumbera.
    if (!page || !xml.ChildInt(el, "numbera", v) || !xml.ChildInt(el, "numberb", v) ||
        !(xml.ChildInt(el, "zavodNumber", v) || xml.ChildInt(el, "managNumbera", v)))
        return nullptr;
    // The dimension comes from the registered creator; the unique_ptr frees it on every early
    // return.
    std::unique_ptr<DimLine> dim(
        dynamic_cast<DimLine*>(Manag::CreateShape(static_cast<int>(ShapeType::DimLine))));
    if (!dim)
        return nullptr;
    dim->nodeA = PageEnd(xml, el, *page, "numbera", "managNumbera", "page1a", "page2a");
    dim->nodeB = PageEnd(xml, el, *page, "numberb", "managNumberb", "page1b", "page2b");
    if (!dim->nodeA || !dim->nodeB)
        return nullptr;
    // orientNumber is taken from the page, not from the stored value.
    dim->orientNumber = page->orientNumber;
    dim->SetOwner(&page->nodeList);
    ReadLegsAndColour(xml, el, *dim);
    // Measuring needs the owner already set, because OwnPlan finds the page through it; the photo
    // pen width is set afterwards.
    dim->MeasureOnPhoto();
    dim->SetPenWidth(kPhotoPenWidth);
    return dim.release();
}

DimLine* LoadDimLinePlanXml(const XmlDoc& xml, XmlRange el, Manag* manager) {
    auto* plan = dynamic_cast<ManagPlan*>(manager);
    int v = 0;
    // Both ends need either a full page pair or a photo key each.
    const bool pairs = xml.ChildInt(el, "page1a", v) && xml.ChildInt(el, "page2a", v) &&
                       xml.ChildInt(el, "page1b", v) && xml.ChildInt(el, "page2b", v);
    const bool monos = xml.ChildInt(el, "managNumbera", v) && xml.ChildInt(el, "managNumberb", v);
    if (!plan || !xml.ChildInt(el, "numbera", v) || !xml.ChildInt(el, "numberb", v) ||
        !(pairs || monos))
        return nullptr;
    auto dim = std::make_unique<DimLine>();
    // A missing orientNumber counts as 1; a value that differs from the plan's rejects the object.
    int series = 1;
    xml.ChildInt(el, "orientNumber", series);
    dim->orientNumber = series;
    if (series != plan->orientNumber)
        return nullptr;
    // An end that names its place fully is found first: it tells which
    // measuring object a corner without its series is on.
    const bool looseA = CornerWithoutSeries(xml, el, "numbera", "seriesa");
    const bool looseB = CornerWithoutSeries(xml, el, "numberb", "seriesb");
    auto endA = [&] {
        dim->nodeA = PlanEnd(xml, el, *plan, "numbera", "managNumbera", "page1a", "page2a",
                             "seriesa", dim->nodeB);
    };
    auto endB = [&] {
        dim->nodeB = PlanEnd(xml, el, *plan, "numberb", "managNumberb", "page1b", "page2b",
                             "seriesb", dim->nodeA);
    };
    // When only A is a loose corner, B is found first so that A's guess can use B's series. If
    // both are loose, the first end found has no partner, and it guesses nothing.
    if (looseA && !looseB) {
        endB();
        endA();
    } else {
        endA();
        endB();
    }
    if (!dim->nodeA || !dim->nodeB)
        return nullptr;
    ReadLegsAndColour(xml, el, *dim);
    int line = 0;
    if (xml.ChildInt(el, "iLine", line))
        dim->iLine = line;
    // bPlan is set before measuring, so EndOnPlan treats the ends as Plan nodes where they are.
    dim->bPlan = true;
    dim->SetOwner(&plan->nodeList);
    dim->MeasureOnPhoto();
    return dim.release();
}

// ---------------------------------------------------------------- registration

namespace {

// Dimensions of subclasses register their own follow-ups.
DimLine* AsDimLine(Shape& s) {
    // The exact type test leaves subclasses out, because they register their own follow-ups.
    return typeid(s) == typeid(DimLine) ? static_cast<DimLine*>(&s) : nullptr;
}

void FollowIfEnd(Shape& s, MapNode& node) {
    DimLine* dim = AsDimLine(s);
    // Measures again only when the moved node is one of its ends.
    if (dim && (dim->nodeA == &node || dim->nodeB == &node))
        dim->MeasureOnPhoto();
}

}  // namespace

void RegisterDimensionShapes() {
    // Wires up the creator, the class test, the copier, both readers, the refresh after undo, the
    // node follow-ups and the two orientation hooks.
    ShapeRegistry::RegisterCreator(ShapeType::DimLine, [] { return new DimLine; });
    ShapeRegistry::RegisterKindTest(ShapeKind::DimLine,
                                    [](const Shape& s) { return typeid(s) == typeid(DimLine); });
    ShapeRegistry::RegisterCopierExact<DimLine>(CopyOrder::DimLine);
    ShapeRegistry::RegisterPageReader(
        "DimLine", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadDimLinePageXml(xml, el, ctx.manager);
        });
    ShapeRegistry::RegisterPlanReader(
        "DimLine", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadDimLinePlanXml(xml, el, ctx.manager);
        });
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::DimLine, [](Shape& s) {
        if (DimLine* dim = AsDimLine(s))
            dim->MeasureOnPlan();
    });
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::DimLine, FollowIfEnd);
    ShapeRegistry::RegisterPhotoNodeFollow(FollowIfEnd);
    ShapeRegistry::RegisterHook(ShapeRegistry::Hook::MeasureOnPhoto, [](Shape& s, Manag&) {
        if (DimLine* dim = AsDimLine(s))
            dim->MeasureOnPhoto();
    });
    ShapeRegistry::RegisterHook(ShapeRegistry::Hook::MeasureOnPlan, [](Shape& s, Manag&) {
        if (DimLine* dim = AsDimLine(s))
            dim->MeasureOnPlan();
    });
}
