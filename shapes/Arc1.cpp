/*
 * Draws and edits an arc of a circle on the Plan, either plain or as an angle dimension with
 * arrowheads at both ends and a label giving its sweep in degrees. Angles are stored in degrees,
 * measured clockwise from the world +x axis, whose y points up; PointAt and ArcPath turn them into
 * the y-negated drawing coordinates the painter uses. DrawPreview records the label's corner
 * points, which HitTest reads; HitTest in turn sets the hover flag that OnEditClick needs before a
 * click can start a radius drag (iState 1). During the drag, Draw shows a temporary dimension arc
 * following the cursor, and the next click fixes the radius. SaveXml and LoadArc1Xml store
 * geometry, colour and width, but not the label, which the constructor rebuilds from the sweep.
 */
#include "shapes/Arc1.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/NumberFormat.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"

namespace {

// Opaque red in ARGB, used for the hover highlight at twice the normal width.
constexpr quint32 kHighlightRed = 0xFFFF0000;
// A dimension arc gets layer 90 and a plain one 50; SetGeometry always moves the arc to 90.
constexpr int kLayerDimension = 90;
constexpr int kLayerPlain = 50;
// The open arrowhead at both ends: six pen widths across, ten long.
constexpr double kArrowWidth = 6;
constexpr double kArrowLength = 10;
// Label height in world units per unit of the dimension font setting.
constexpr double kLabelScale = 16;

// World points have y up and the painter works with y negated, so a world point (3, 4) is drawn at
// (3, -4).
QPointF Drawing(PointD p) {
    return QPointF(p.x, -p.y);
}

// Degrees in [0, 360).
double Normalised(double degrees) {
    // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330; a tiny negative
    // remainder can round to exactly 360 after the addition, which the last line maps to 0.
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

draw::TextFont LabelFont() {
    // The label height scales with the dimension font setting: a setting of 2 gives 32 world
    // units.
    return draw::TextFont{"Arial", Settings().dimFontPlan * kLabelScale, draw::FontRegular};
}

}  // namespace

Arc1::Arc1(PointD c, double r, double startAngle, double sweepAngle, bool arrows)
    : centre(c), radius(r), start(startAngle), sweep(sweepAngle), bStrel(arrows) {
    // Colour starts black and the pen takes the settings' dimension width; a dimension arc also
    // gets its label, the sweep to one decimal, placed at the arc's middle point.
    rc = gc = bc = 0;
    penWidth = Settings().dimWid;
    if (bStrel) {
        labelValue = sweep;
        SetLabel(FormatFixed(sweep, 1) + "гр");
        PlaceLabel();
    }
    iLayer = bStrel ? kLayerDimension : kLayerPlain;
    bComplete = true;
}

Shape* Arc1::Clone() const {
    auto* copy = new Arc1(centre, radius, start, sweep, bStrel);
    copy->SetColorAndWidth(rc, gc, bc, penWidth);
    copy->orientNumber = orientNumber;
    copy->bPlan = bPlan;
    copy->iLayer = iLayer;
    // The copy already has a label rebuilt from the sweep; these lines overwrite it and also copy
    // the label corners from the last DrawPreview, so the copy can be hit-tested before it is
    // drawn.
    if (bStrel) {
        copy->label = label;
        copy->labelValue = labelValue;
        copy->labelPos = labelPos;
        copy->c0 = c0;
        copy->c1 = c1;
        copy->c2 = c2;
        copy->c3 = c3;
    }
    return copy;
}

quint32 Arc1::Argb() const {
    return draw::OpaqueArgb(rc, gc, bc);
}

void Arc1::SetColorAndWidth(int r, int g, int b, double width) {
    penWidth = width;
    rc = r;
    gc = g;
    bc = b;
}

void Arc1::SetColor(int r, int g, int b) {
    SetColorAndWidth(r, g, b, penWidth);
}

void Arc1::SetLabel(const std::string& text) {
    label = text;
}

void Arc1::SetGeometry(PointD c, double r, double startAngle, double sweepAngle) {
    centre = c;
    radius = r;
    start = startAngle;
    sweep = sweepAngle;
    // Label placement and the switch to the dimension layer happen for plain arcs too; the label
    // text and labelValue are not touched.
    PlaceLabel();
    iLayer = kLayerDimension;
}

PointD Arc1::PointAt(double angle) const {
    // The drawing coordinates have y down, so the Plan direction is -angle.
    const double a = DegToRad(360 - angle);
    return PointD{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

void Arc1::PlaceLabel() {
    // Example: start 300 and sweep 120 give a middle angle of 360, wrapped to 0, so the label sits
    // on the +x side of the centre.
    double mid = start + sweep / 2;
    if (mid >= 360)
        mid -= 360;
    labelPos = PointAt(mid);
}

// ---------------------------------------------------------------- drawing

QPainterPath Arc1::ArcPath() const {
    // The square is in drawing coordinates, so its top edge is the negated world y of the circle's
    // top, -(cy + r).
    const QRectF square(centre.x - radius, -(centre.y + radius), 2 * radius, 2 * radius);
    // Qt counts angles the other way round in the same coordinates.
    QPainterPath path;
    // arcMoveTo starts the path on the arc itself, so no line is drawn from the path's origin to
    // the arc's start.
    path.arcMoveTo(square, -start);
    path.arcTo(square, -start, -sweep);
    return path;
}

void Arc1::DrawArc(QPainter& g, const ViewPort& vp, const QPen& pen) const {
    g.save();
    vp.ApplyTransform(g);
    {
        const draw::ScopedPen use(g, pen);
        g.setBrush(Qt::NoBrush);
        g.drawPath(ArcPath());
    }
    // Arrowheads are skipped for a zero radius or sweep, where the arc has no direction to follow.
    if (bStrel && radius > 0 && sweep != 0) {
        // Each head points along the arc, out of it.
        auto tangent = [&](double angle) {
            const double a = DegToRad(angle);
            // dir flips the tangent for a negative sweep, so the heads still follow the arc's
            // running direction.
            const double dir = sweep > 0 ? 1 : -1;
            return QPointF(-std::sin(a) * dir, std::cos(a) * dir);
        };
        const QPointF s = Drawing(PointAt(start));
        const QPointF e = Drawing(PointAt(start + sweep));
        draw::DrawArrowCap(g, pen, s, s + tangent(start), kArrowWidth, kArrowLength, false);
        // The end head uses the reversed tangent, so the two heads face opposite ways along the
        // arc.
        draw::DrawArrowCap(g, pen, e, e - tangent(start + sweep), kArrowWidth, kArrowLength, false);
    }
    g.restore();
}

void Arc1::DrawPreview(QPainter& g, const ViewPort& vp) {
    double width = penWidth;
    if (bStrel) {
        // A dimension arc ignores its own pen width and always uses the settings' dimension width.
        width = Settings().dimWid;
        const draw::TextFont font = draw::LegibleFont(LabelFont(), vp.Transform());
        const QPointF at = Drawing(labelPos);
        g.save();
        vp.ApplyTransform(g);
        draw::DrawText(g, label, font, at, Argb());
        g.restore();
        const QSizeF size = draw::MeasureText(label, font);
        // The corners are kept in drawing coordinates for HitTest: c0 and c1 along the anchor's
        // line, c2 and c3 one text height further; they hold their old values until the next
        // preview.
        c0 = PointD{at.x(), at.y()};
        c1 = PointD{at.x() + size.width(), at.y()};
        c2 = PointD{at.x(), at.y() + size.height()};
        c3 = PointD{at.x() + size.width(), at.y() + size.height()};
    }
    DrawArc(g, vp, draw::MakePen(Argb(), width));
}

void Arc1::Draw(QPainter& g, const ViewPort& vp) {
    if (iState != 1) {
        DrawPreview(g, vp);
        return;
    }
    // The radius follows the cursor, shown as a dimension even for a plain arc.
    const PointD c = vp.cursorWorld;
    // The temporary arc is built with arrows, so it shows the sweep label, and takes this arc's
    // colour; this arc is unchanged until the next click.
    Arc1 drag(centre, std::hypot(c.x - centre.x, c.y - centre.y), start, sweep, true);
    drag.SetColorAndWidth(rc, gc, bc, 1.0);
    drag.DrawPreview(g, vp);
}

bool Arc1::HitTest(QPainter& g, const ViewPort& vp) {
    // While dragging, the arc reports no hit and leaves bHover as it was.
    if (iState != 0)
        return false;
    const PointD cursor = vp.cursorDrawing;
    bool hit = false;
    if (bStrel) {
        // The label's box, or the arc with its arrows as drawn.
        const QPolygonF box{QPointF(c0.x, c0.y), QPointF(c1.x, c1.y), QPointF(c3.x, c3.y),
                            QPointF(c2.x, c2.y)};
        // The cursor counts as on the label if it is inside the quad or near its outline; the arc
        // is tested at the dimension width, matching how DrawPreview draws it.
        hit = PointInQuad(cursor, c2, c3, c1, c0) ||
              pick::NearOutline(box, vp.Transform(), QPointF(cursor.x, cursor.y)) ||
              pick::NearStroke(ArcPath(), Settings().dimWid, {}, vp.Transform(),
                               QPointF(cursor.x, cursor.y));
        if (hit) {
            g.save();
            vp.ApplyTransform(g);
            {
                const draw::ScopedPen use(g, draw::MakePen(kHighlightRed, 2 * Settings().dimWid));
                g.setBrush(Qt::NoBrush);
                const QPointF quad[4] = {QPointF(c0.x, c0.y), QPointF(c1.x, c1.y),
                                         QPointF(c3.x, c3.y), QPointF(c2.x, c2.y)};
                // Only the label box is outlined in red, whichever of the three tests matched.
                g.drawPolygon(quad, 4);
            }
            g.restore();
        }
    } else {
        hit =
            pick::NearStroke(ArcPath(), penWidth, {}, vp.Transform(), QPointF(cursor.x, cursor.y));
        if (hit)
            DrawArc(g, vp, draw::MakePen(kHighlightRed, 2 * penWidth));
    }
    // OnEditClick reads this flag, so the hover test must run before a click can start editing.
    bHover = hit;
    return hit;
}

// ---------------------------------------------------------------- editing

void Arc1::OnEditClick(const ViewPort& vp) {
    if (!Settings().bShowDimLine)
        return;
    MainFrameState& frame = FrameState();
    if (iState == 0) {
        // A click starts the drag only on the hovered arc and only while the shared frame flag is
        // set; the flag is cleared here and set back after the second click.
        if (!bHover || !frame.bEditIdle)
            return;
        iState = 1;
        frame.bEditIdle = false;
        return;
    }
    if (iState != 1)
        return;
    const PointD c = vp.cursorWorld;
    // The new radius is the cursor's distance from the fixed centre, while start and sweep stay,
    // so only the arc's size changes.
    SetGeometry(centre, std::hypot(c.x - centre.x, c.y - centre.y), start, sweep);
    iState = 0;
    RefreshPlan();
    frame.bEditIdle = true;
}

// ---------------------------------------------------------------- moving with the Plan

void Arc1::Rotate(double angle, PointD about) {
    // The angle is in radians, as RadToDeg below shows. Example: a quarter turn with start 30
    // gives 30 - 90 = -60, normalised to 300; the sweep is unchanged.
    RotatePointAbout(centre, about, angle);
    RotatePointAbout(labelPos, about, angle);
    // A counter-clockwise turn of the Plan lessens the clockwise start.
    start = Normalised(start - RadToDeg(angle));
}

// The third argument is ignored, and the start angle does not change under a shift.
void Arc1::Translate(double dx, double dy, double) {
    centre.x += dx;
    centre.y += dy;
    labelPos.x += dx;
    labelPos.y += dy;
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> Arc1::SaveXml(XmlDoc& xml) {
    // Without a root element, nothing is written and no position is returned.
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "Arc1");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    xml.AddValueDouble(el, "picsPlan", penWidth);
    xml.AddValueDouble(el, "cenx", centre.x);
    xml.AddValueDouble(el, "ceny", centre.y);
    xml.AddValueDouble(el, "rad", radius);
    xml.AddValueDouble(el, "startAng", start);
    // The sweep is stored under "endAng", and LoadArc1Xml reads that value back as the sweep.
    xml.AddValueDouble(el, "endAng", sweep);
    xml.AddValueBool(el, "bStrel", bStrel);
    return el;
}

Arc1* LoadArc1Xml(const XmlDoc& xml, XmlRange el) {
    int r = 0, g = 0, b = 0;
    double width = 0, cx = 0, cy = 0, rad = 0, startAng = 0, sweepAng = 0;
    // All nine values are required; if any one is missing, no arc is made and nullptr is returned.
    if (!xml.ChildNumber(el, "picsPlan", width) || !xml.ChildInt(el, "r", r) ||
        !xml.ChildInt(el, "g", g) || !xml.ChildInt(el, "b", b) ||
        !xml.ChildNumber(el, "cenx", cx) || !xml.ChildNumber(el, "ceny", cy) ||
        !xml.ChildNumber(el, "rad", rad) || !xml.ChildNumber(el, "startAng", startAng) ||
        !xml.ChildNumber(el, "endAng", sweepAng))
        return nullptr;
    double strel = 0;
    bool arrows = false;
    // The arrows flag is optional, and any nonzero value turns the arrows on.
    if (xml.ChildNumber(el, "bStrel", strel)) {
        arrows = strel != 0;
    } else {
        // Older files kept a fillet's pen width in whole units.
        width = std::trunc(width);
    }
    // The unique_ptr owns the arc until release hands it to the caller.
    auto arc = std::make_unique<Arc1>(PointD{cx, cy}, rad, startAng, sweepAng, arrows);
    arc->SetColorAndWidth(r, g, b, width);
    double series = 1;
    // orientNumber is set only when it is stored; otherwise the arc keeps the value it was
    // constructed with.
    if (xml.ChildNumber(el, "orientNumber", series))
        arc->orientNumber = static_cast<int>(series);
    return arc.release();
}
