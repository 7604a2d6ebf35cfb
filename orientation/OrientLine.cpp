/*
 * Provides the two-point line that joins situation points shared by two photos, saves and reads it
 * as XML, and uses such lines to stitch one series' Plan onto another's. OnClick collects the two
 * ends, and only nodes that IsStitchEnd accepts are taken. The second end completes the line and
 * calls OnStitchLineSet, which ends the holding page's tool and runs ComputeStitch once both shown
 * photos hold a line. ComputeStitch resets the later series' stitch and keeps only the first
 * measuring object on that series' Plan. It then builds a StitchRecord from the Plan positions of
 * both lines' ends, stores it and moves the Plan. RegisterStitchShapes must run before the
 * registry can create lines or read them from a page.
 */
#include "orientation/OrientLine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <memory>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ShapeType.h"
#include "model/Shell.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"

namespace {

// Only a situation point marked on two photos has a Plan position that both
// series can name; single-photo points and corners are refused as ends.
bool IsStitchEnd(const MapNode* node) {
    return node && node->partnerList && node->number > 0 && !dynamic_cast<const MapNodeMono*>(node);
}

QPen MakeArrowPen() {
    return draw::MakePen(255, 255, 0, 255, 3.0 * Settings().dimWid);
}

PointD At(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// The device point of a photo point (y up), as the views draw it.
QPointF Device(const ViewPort& vp, PointD p) {
    // The photo point's y is negated before the viewport transform and the device y is negated
    // back. For example, (10, 20) enters WorldToDevice as (10, -20).
    PointD d{p.x, -p.y};
    vp.WorldToDevice(d);
    return QPointF(d.x, -d.y);
}

}  // namespace

OrientLine::OrientLine() {
    const ProjectSettings& pd = Settings();
    rc = pd.rLine;
    gc = pd.gLine;
    bc = pd.bLine;
    // A width of -1 marks the one-pixel line; GetOutlinePoints then returns the two ends instead
    // of bandCorners.
    wdt = pd.bLine1Pic ? -1 : pd.bandWidth;
    penWidth = pd.lineWidth;
    dashType = pd.iLineType;
    arrowPen = MakeArrowPen();
}

OrientLine::OrientLine(const OrientLine& o)
    : BaseDraw(o),
      bandCorners(o.bandCorners),
      bOutlineHover(o.bOutlineHover),
      wdt(o.wdt),
      penWidth(o.penWidth),
      dashType(o.dashType),
      arrowPen(o.arrowPen) {}

OrientLine::~OrientLine() = default;

Shape* OrientLine::Clone() const {
    return new OrientLine(*this);
}

void OrientLine::SetColor(int r, int g, int b) {
    Shape::SetColor(r, g, b);
}

void OrientLine::DrawArrow(QPainter& g, const ViewPort& vp, PointD from, PointD to) const {
    const QPointF a = Device(vp, from), b = Device(vp, to);
    // The points are already in device coordinates, so the painter's transform is cleared, and it
    // is restored afterwards so the caller's transform survives.
    g.save();
    g.resetTransform();
    {
        // The painter no longer applies the view's transform, so the arrow pen is adapted to it
        // here.
        const QPen pen = draw::DevicePen(arrowPen, vp.Transform());
        const draw::ScopedPen use(g, pen);
        g.drawLine(a, b);
        // The open head of the arrow at the end point.
        draw::DrawArrowCap(g, pen, b, a, 80.0 / 20.0, 140.0 / 20.0, false);
    }
    g.restore();
}

void OrientLine::Draw(QPainter& g, const ViewPort& vp) {
    // State 1 hides the line, and a line short of its second end draws nothing here (DrawPreview
    // draws the arrow to the cursor instead).
    if (iState == 1 || points.size() < 2)
        return;
    DrawArrow(g, vp, At(points[0]), At(points[1]));
}

bool OrientLine::HitTest(QPainter& g, const ViewPort& vp) {
    // The hover flag is cleared on every early exit, so a highlight cannot linger when lines are
    // hidden or the line is being edited.
    if (!Settings().bShowLine || iState != 0 || points.size() < 2) {
        bHover = false;
        return false;
    }
    // The hit area is the segment stroked with the line's own pen, so its width and dashes set how
    // close the cursor must come.
    QPainterPath segment(QPointF(points[0].x, points[0].y));
    segment.lineTo(points[1].x, points[1].y);
    QPainterPathStroker stroker(
        BaseDraw::LinePen(draw::OpaqueArgb(rc, gc, bc), penWidth, dashType));
    bOutlineHover =
        stroker.createStroke(segment).contains(QPointF(vp.cursorWorld.x, vp.cursorWorld.y));
    if (bOutlineHover) {
        g.save();
        g.setTransform(vp.Transform());
        {
            // The hovered line is overdrawn in red at twice the pen width.
            const draw::ScopedPen use(g, draw::MakePen(255, 0, 0, 255, 2 * penWidth));
            g.drawLine(QPointF(points[0].x, -points[0].y), QPointF(points[1].x, -points[1].y));
        }
        g.restore();
    }
    bHover = bOutlineHover;
    return bHover;
}

void OrientLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    // With one end placed, the arrow follows the cursor; snapping runs until both ends are set.
    if (points.size() == 1)
        DrawArrow(g, vp, At(points[0]), vp.cursorWorld);
    if (points.size() < 2)
        SnapToNode(g, vp, true, false);
}

void OrientLine::OnClick(const ViewPort&) {
    // A line with both ends ignores further clicks.
    if (points.size() >= 2)
        return;
    // The prompt index is the number of ends already placed, which is 0 or 1 at this point.
    const char* const prompts[] = {kPromptFirst, kPromptSecond, kPromptThird};
    // A click that is not snapped onto a valid stitch end only repeats the prompt and adds no
    // point.
    if (!bSnap || !IsStitchEnd(snapNode)) {
        platform::ShowMessage(prompts[points.size()]);
        return;
    }
    DimPoint r;
    r.x = snapPos.x;
    r.y = snapPos.y;
    r.z = 0;
    r.nodeNumber = snapNumber;
    r.page1 = snapNode->page1;
    r.page2 = snapNode->page2;
    (points.empty() ? nodeA : nodeB) = snapNode;
    redoPoints.clear();
    points.push_back(r);
    // The second end completes the line and immediately attempts a stitch.
    if (points.size() == 2) {
        bComplete = true;
        OnStitchLineSet(owner);
    }
}

void OrientLine::Finish() {
    if (points.size() >= 2)
        bComplete = true;
}

void OrientLine::CancelEdit() {
    // Without a backup, the points stay as they are and only the state is reset.
    if (backup) {
        points = backup->points;
        redoPoints = backup->redoPoints;
        minPoints = backup->minPoints;
        backup.reset();
    }
    iState = 0;
}

std::vector<PointD> OrientLine::GetOutlinePoints() {
    // When a band width is set, the outline is the band's corners; otherwise it is at most the
    // first two ends.
    if (wdt != -1)
        return {bandCorners.begin(), bandCorners.end()};
    std::vector<PointD> out;
    for (std::size_t i = 0; i < points.size() && i < 2; ++i)
        out.push_back(At(points[i]));
    return out;
}

std::optional<XmlDoc::Position> OrientLine::SaveXml(XmlDoc& xml) {
    // A line without both ends could not be read back.
    if (!xml.HasRoot() || !HasBothEnds())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "OrientLine");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    // zavodNumber is written only when the partner page is found, and LoadOrientLineXml refuses an
    // element without it.
    if (Manag* partner = ShellInstance().FindPageByOwnerList(nodeA->partnerList))
        xml.AddValueInt(el, "zavodNumber", partner->pageNumber);
    xml.AddValueInt(el, "nodeNumber1", nodeA->number);
    xml.AddValueInt(el, "nodeNumber2", nodeB->number);
    return el;
}

OrientLine* LoadOrientLineXml(const XmlDoc& xml, XmlRange el, Manag* page) {
    // Each of nodeNumber1, nodeNumber2 and zavodNumber is required; a missing one yields no line.
    double n1 = 0, n2 = 0, zavod = 0;
    if (!page || !xml.ChildNumber(el, "nodeNumber1", n1) ||
        !xml.ChildNumber(el, "nodeNumber2", n2) || !xml.ChildNumber(el, "zavodNumber", zavod))
        return nullptr;
    PhotoSet* photos = PhotoSetInstance();
    // The partner's number as saved, in today's numbering, as the points take it.
    Manag* partner =
        photos ? photos->FindByNumber(photos->TranslateSavedNumber(static_cast<int>(zavod)))
               : nullptr;
    if (!partner)
        return nullptr;
    // Returns the first node of this page with the number that is partnered with the partner
    // page's list and is a valid stitch end.
    auto endOf = [&](int number) -> MapNode* {
        for (Shape* s : page->nodeList) {
            auto* n = dynamic_cast<MapNode*>(s);
            if (n && n->number == number && n->partnerList == &partner->nodeList && IsStitchEnd(n))
                return n;
        }
        return nullptr;
    };
    MapNode* a = endOf(static_cast<int>(n1));
    MapNode* b = endOf(static_cast<int>(n2));
    if (!a || !b)
        return nullptr;
    auto line = std::make_unique<OrientLine>();
    double v = 0;
    // A missing orientNumber falls back to the page's series.
    line->orientNumber =
        xml.ChildNumber(el, "orientNumber", v) ? static_cast<int>(v) : page->orientNumber;
    line->nodeA = a;
    line->nodeB = b;
    // The points are rebuilt from the nodes' positions, with z set to 0, rather than read from the
    // file.
    for (MapNode* n : {a, b}) {
        DimPoint p;
        p.x = n->position.x;
        p.y = n->position.y;
        p.z = 0;
        line->redoPoints.clear();
        line->points.push_back(p);
    }
    double r = 0, g = 0, bl = 0;
    // The colour is set only when all three components are present; otherwise the constructor's
    // settings colour stays.
    if (xml.ChildNumber(el, "r", r) && xml.ChildNumber(el, "g", g) && xml.ChildNumber(el, "b", bl))
        line->SetColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(bl));
    line->bComplete = true;
    line->SetOwner(&page->nodeList);
    // The caller takes ownership of the new line.
    return line.release();
}

// ---------------------------------------------------------------- stitching

StitchRecord MakeStitchRecord(const Point3D& from1, const Point3D& to1, const Point3D& from2,
                              const Point3D& to2, int series1, int series2) {
    // The record is anchored at from1, and its shift takes from2 onto from1. For example, from1
    // (10, 0, 0) and from2 (2, 1, 0) give dx 8, dy -1 and dz 0.
    StitchRecord r;
    r.x = from1.x;
    r.y = from1.y;
    r.z = from1.z;
    r.dx = from1.x - from2.x;
    r.dy = from1.y - from2.y;
    r.dz = from1.z - from2.z;
    r.angle = DirectionAngle({from1.x, from1.y}, {to1.x, to1.y});
    r.dAngle = r.angle - DirectionAngle({from2.x, from2.y}, {to2.x, to2.y});
    r.series1 = series1;
    r.series2 = series2;
    return r;
}

Point3D ApplyStitchRecord(const StitchRecord& r, Point3D p) {
    // The shift comes before the rotation about the anchor: from2 lands on the anchor and stays
    // there whatever dAngle is. For example, (2, 1, 0) plus (8, -1, 0) gives (10, 0, 0).
    p.x += r.dx;
    p.y += r.dy;
    p.z += r.dz;
    RotatePoint3About(p.x, p.y, p.z, r.x, r.y, r.z, r.dAngle);
    return p;
}

void OnStitchLineSet(const ShapeList* lineOwner) {
    Shell& shell = ShellInstance();
    // The page that holds the line, whichever view has the focus: its tool
    // ends, so the line is in its list before the lines are looked up.
    Manag* holder = lineOwner ? shell.FindPageByOwnerList(lineOwner) : nullptr;
    if (!holder)
        holder = shell.ShownPage(shell.ActiveView());
    if (holder)
        holder->EndCurrentTool();
    Manag* left = shell.ShownPage(ViewId::LeftPhoto);
    Manag* right = shell.ShownPage(ViewId::RightPhoto);
    // A stitch needs a line on both the left and the right photo.
    if (left && right && left->FindOrientLine() && right->FindOrientLine())
        ComputeStitch();
}

bool ComputeStitch() {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    if (!photos || !plans)
        return false;
    const std::vector<Manag*> v = photos->PhotosWithStitchLine();
    if (v.size() < 2)
        return false;
    // The record is stored under series2, which must exceed series1 and index an existing Plan.
    // For example, series 0 and 2 pass, while two photos of one series are refused.
    Manag& page1 = *v[1];
    Manag& page2 = *v[0];
    // A stitch joins two different series; the record belongs to the later one.
    const int series1 = page1.orientNumber, series2 = page2.orientNumber;
    if (series2 <= series1 || series2 > PlanManagers::kCount - 1)
        return false;
    OrientLine* line1 = page1.FindOrientLine();
    OrientLine* line2 = page2.FindOrientLine();
    if (!line1 || !line2 || !line1->HasBothEnds() || !line2->HasBothEnds())
        return false;
    // Each line's points live on the Plan of its own series.
    ManagPlan* plan1 = plans->PlanOfPage(page1);
    ManagPlan* plan2 = plans->PlanOfPage(page2);
    auto ends = [](ManagPlan* plan, OrientLine* line, MapNode*& a, MapNode*& b) {
        a = plan ? plan->FindPlanNode(line->nodeA) : nullptr;
        b = plan ? plan->FindPlanNode(line->nodeB) : nullptr;
        return a && b;
    };
    MapNode *a1, *b1, *a2, *b2;
    if (!ends(plan1, line1, a1, b1) || !ends(plan2, line2, a2, b2))
        return false;

    // A new stitch replaces the series' old one: its Plan goes back to its
    // own frame first, and the old copy of its measuring object goes.
    photos->SetStitch(series2, StitchRecord{});
    photos->UpdatePlanPoints();
    // The first measuring object on the Plan is kept and every later one is deleted; Erase returns
    // the next iterator, so the loop does not advance after an erase.
    bool first = true;
    for (auto it = plan2->nodeList.begin(); it != plan2->nodeList.end();) {
        auto* o = dynamic_cast<Orientir*>(*it);
        if (o && !first) {
            it = plan2->nodeList.Erase(it);
            delete o;
            continue;
        }
        first = first && !o;
        ++it;
    }
    // The ends are looked up again after the reset and the deletions rather than reusing the
    // earlier pointers.
    if (!ends(plan1, line1, a1, b1) || !ends(plan2, line2, a2, b2))
        return false;

    auto at = [](const MapNode* n) { return Point3D{n->X, n->Y, n->Z}; };
    // The Plan positions carry the Plan's turn about Z, which the
    // reconstruction adds after the stitch: the stored record is taken
    // without it, the Plan is moved with it.
    const double turn = DegToRad(Settings().zAngRot);
    auto unturned = [&](Point3D p) {
        RotatePoint3About(p.x, p.y, p.z, 0, 0, 0, -turn);
        return p;
    };
    const StitchRecord onPlan = MakeStitchRecord(at(a1), at(b1), at(a2), at(b2), series1, series2);
    // Without a turn, both records would be equal, so the second computation is skipped.
    const StitchRecord record =
        turn == 0 ? onPlan
                  : MakeStitchRecord(unturned(at(a1)), unturned(at(b1)), unturned(at(a2)),
                                     unturned(at(b2)), series1, series2);
    photos->SetStitch(series2, record);
    // The Plan is moved by the record that includes the turn, while the stored record excludes it.
    plan2->ApplyStitch(onPlan);
    // Every node's dependent shapes are refreshed so they follow the moved nodes.
    for (Shape* s : plan2->nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s))
            plan2->RefreshShapesOfNode(n);
    ShellInstance().RedrawView(ViewId::Plan);
    return true;
}

void RegisterStitchShapes() {
    // The creator makes new lines by type, and both kinds are registered so that lookups by
    // OrientLine or by BaseDraw find the line.
    ShapeRegistry::RegisterCreator(ShapeType::OrientLine, [] { return new OrientLine; });
    ShapeRegistry::RegisterKind<OrientLine>(ShapeKind::OrientLine);
    ShapeRegistry::RegisterKind<OrientLine>(ShapeKind::BaseDraw);
    // Page elements named "OrientLine" are read onto the page in the read context's manager.
    ShapeRegistry::RegisterPageReader(
        "OrientLine", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadOrientLineXml(xml, el, ctx.manager);
        });
}
