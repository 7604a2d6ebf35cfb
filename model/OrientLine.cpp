#include "model/OrientLine.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"

namespace {

// Stitch lines are always drawn yellow, whatever colour older files stored
// for them.
QPen MakeArrowPen() {
    return draw::MakePen(255, 255, 0, 255, 3.0 * Settings().dimWid);
}

PointD At(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// The device point of a photo point (y up), as the views draw it.
QPointF Device(const ViewPort& vp, PointD p) {
    PointD d{p.x, -p.y};
    vp.WorldToDevice(d);
    return QPointF(d.x, -d.y);
}

}  // namespace

OrientLine::OrientLine() {
    const ProjectSettings& pd = Settings();
    // Saved with the colour it is drawn in.
    rc = 255;
    gc = 255;
    bc = 0;
    wdt = pd.bLine1Pic ? -1 : pd.bandWidth;
    arrowPen = MakeArrowPen();
}

OrientLine::OrientLine(const OrientLine& o)
    : BaseDraw(o),
      bandCorners(o.bandCorners),
      bOutlineHover(o.bOutlineHover),
      wdt(o.wdt),
      arrowPen(o.arrowPen) {}

OrientLine::~OrientLine() = default;

bool OrientLine::IsStitchEnd(const MapNode* node) {
    return node && node->partnerList && node->number > 0 && !dynamic_cast<const MapNodeMono*>(node);
}

Shape* OrientLine::Clone() const {
    return new OrientLine(*this);
}

void OrientLine::SetColor(int r, int g, int b) {
    Shape::SetColor(r, g, b);
}

void OrientLine::DrawArrow(QPainter& g, const ViewPort& vp, PointD from, PointD to) const {
    const QPointF a = Device(vp, from), b = Device(vp, to);
    g.save();
    g.resetTransform();
    {
        const QPen pen = draw::DevicePen(arrowPen, vp.Transform());
        const draw::ScopedPen use(g, pen);
        g.drawLine(a, b);
        // The open head of the arrow at the end point.
        draw::DrawArrowCap(g, pen, b, a, 80.0 / 20.0, 140.0 / 20.0, false);
    }
    g.restore();
}

void OrientLine::Draw(QPainter& g, const ViewPort& vp) {
    if (iState == 1 || points.size() < 2)
        return;
    DrawArrow(g, vp, At(points[0]), At(points[1]));
}

bool OrientLine::HitTest(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowLine || iState != 0 || points.size() < 2) {
        bHover = bOutlineHover = false;
        return false;
    }
    // Picked by the arrow as it is drawn, in device pixels, with the few
    // pixels of slack every stroke has: the line is drawn on a photo, whose
    // pixels are no measure for a pen of the Plan's width.
    const QPointF a = Device(vp, At(points[0])), b = Device(vp, At(points[1]));
    QPainterPath segment(a);
    segment.lineTo(b);
    bOutlineHover = pick::NearStroke(segment, arrowPen.widthF(), {}, QTransform(),
                                     QPointF(vp.cursorDevice.x, vp.cursorDevice.y));
    if (bOutlineHover) {
        // Wider than the arrow drawn over it, so that it shows on both sides.
        const double drawn = std::max(arrowPen.widthF(), 1.0);
        g.save();
        g.resetTransform();
        {
            const draw::ScopedPen use(g, draw::MakePen(255, 0, 0, 255, std::max(2 * drawn, 3.0)));
            g.drawLine(a, b);
        }
        g.restore();
    }
    bHover = bOutlineHover;
    return bHover;
}

void OrientLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (points.size() == 1)
        DrawArrow(g, vp, At(points[0]), vp.cursorWorld);
    if (points.size() < 2)
        SnapToNode(g, vp, true, false);
}

void OrientLine::OnClick(const ViewPort&) {
    if (points.size() >= 2)
        return;
    if (points.empty() && owner && std::any_of(owner->begin(), owner->end(), [this](Shape* s) {
            return s != this && dynamic_cast<OrientLine*>(s) != nullptr;
        })) {
        platform::ShowMessage(kOneLinePerPhoto);
        return;
    }
    const char* const prompts[] = {kPromptFirst, kPromptSecond, kPromptThird};
    if (!bSnap || !IsStitchEnd(snapNode)) {
        platform::ShowMessage(prompts[points.size()]);
        return;
    }
    // A line from a point to itself has no direction to stitch by.
    if (points.size() == 1 && snapNode == nodeA) {
        platform::ShowMessage(kSamePoint);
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
    if (points.size() == 2) {
        bComplete = true;
        ShellInstance().OnStitchLineSet(owner);
    }
}

void OrientLine::Finish() {
    if (points.size() >= 2)
        bComplete = true;
}

void OrientLine::CancelEdit() {
    if (backup) {
        points = backup->points;
        redoPoints = backup->redoPoints;
        minPoints = backup->minPoints;
        backup.reset();
    }
    iState = 0;
}

std::vector<PointD> OrientLine::GetOutlinePoints() {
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
    if (Manag* partner = ShellInstance().FindPageByOwnerList(nodeA->partnerList))
        xml.AddValueInt(el, "zavodNumber", partner->pageNumber);
    xml.AddValueInt(el, "nodeNumber1", nodeA->number);
    xml.AddValueInt(el, "nodeNumber2", nodeB->number);
    return el;
}
