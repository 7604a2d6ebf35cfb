/*
 * Implements a measured point (node) that sits either on a photo page or on the Plan:
 * construction, labels built from its number and pages, pens sized from the node size, a 3D
 * position whose X and Y every setter here keeps equal to the 2D position, drawing, hover and
 * two-click drag editing, XML save and load, and registration of the node shape creators. A Plan
 * node (bPlan) is drawn and hit-tested in drawing space with y flipped, and a photo node in device
 * pixels after the viewport mapping. The first edit click on a hovered idle node picks it and sets
 * iState to 1; the next click drops it at the cursor and tells the shell.
 */
#include "model/MapNode.h"

#include <atomic>

#include <QPainter>
#include <QPen>

#include <cmath>
#include <limits>

#include "model/Settings.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/NumberFormat.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"

namespace {

// -1 for no page, the same value Init gives every page field that is not known.
int PageNumberOf(const Manag* page) {
    return page ? page->pageNumber : -1;
}

}  // namespace

// ---------------------------------------------------------------- construction

std::uint64_t MapNode::NextIdentity() {
    // One counter is shared by all nodes and is safe to call from any thread; the first call
    // returns 1 and each later call returns one more.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

MapNode::MapNode() {
    Init();
}

// Sets both position and X, Y from the point; Z starts at 0.
MapNode::MapNode(PointD p, const std::string& name) {
    Init();
    position = p;
    X = p.x;
    Y = p.y;
    Z = 0;
    label = name;
}

// The pens are reset before SetSize, so SetSize gives them their first-sizing widths (selected 3w,
// drag 2w). Numbers and pages start at -1 and delt at -1. Layer 5 is the unselected layer that
// Draw switches to 6 for a selected node.
void MapNode::Init() {
    bHover = false;
    iState = 0;
    dragPen.reset();
    selectedPen.reset();
    SetSize(static_cast<float>(Settings().nodeSize));
    position = PointD{};
    X = Y = Z = 0;
    initialX = initialY = initialZ = 0;
    delt = -1.0;
    base = 0;
    partnerList = nullptr;
    page1 = page2 = -1;
    number = -1;
    partnerPage = ownPage = -1;
    showDelta = false;
    bShowNomer = true;
    bShowInfo = false;
    labelBox = {};
    bComplete = true;
    iLayer = 5;
}

// The Shape base is default-built and the fields are then copied through the assignment, so fields
// the assignment leaves out, such as labelBox, bComplete, iLayer and orientNumber, are not taken
// from o.
MapNode::MapNode(const MapNode& o) : Shape() {
    *this = o;
}

// Self-assignment returns at once. The partner list and the line ends nodeA and nodeB are copied
// as pointers, so a copy points at the same list and nodes as o.
MapNode& MapNode::operator=(const MapNode& o) {
    if (this == &o)
        return *this;
    bHover = o.bHover;
    iState = o.iState;
    position = o.position;
    X = o.X;
    Y = o.Y;
    Z = o.Z;
    initialX = o.initialX;
    initialY = o.initialY;
    initialZ = o.initialZ;
    number = o.number;
    partnerPage = o.partnerPage;
    ownPage = o.ownPage;
    label = o.label;
    info = o.info;
    pointName = o.pointName;
    pen = o.pen;
    dragPen = o.dragPen;
    selectedPen = o.selectedPen;
    brush = o.brush;
    otherPairBrush = o.otherPairBrush;
    monochrome = o.monochrome;
    page1 = o.page1;
    page2 = o.page2;
    nodeA = o.nodeA;
    nodeB = o.nodeB;
    partnerList = o.partnerList;
    bPlan = o.bPlan;
    size = o.size;
    halfSize = o.halfSize;
    delt = o.delt;
    showDelta = o.showDelta;
    base = o.base;
    bShowNomer = o.bShowNomer;
    bShowInfo = o.bShowInfo;
    return *this;
}

Shape* MapNode::Clone() const {
    return new MapNode(*this);
}

// ---------------------------------------------------------------- texts

void MapNode::SetInfoAndPropagate(const std::string& text) {
    // The text is set first, so the shell's PropagateNodeFlags sees the new text.
    SetInfo(text);
    ShellInstance().PropagateNodeFlags(*this);
}

// Carriage returns are dropped and line feeds become spaces, so "a\r\nb" gives "a b": one space
// for each line break.
std::string MapNode::GetInfoOneLine() const {
    std::string out;
    out.reserve(info.size());
    for (char c : info) {
        if (c == '\r')
            continue;
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// ---------------------------------------------------------------- numbering and labels

void MapNode::SetNumberAndPair(int n, int p1, int p2) {
    // n = 7, p1 = 2, p2 = 5 gives the label "7(2-5)".
    number = n;
    page1 = p1;
    page2 = p2;
    label = FormatInt(n) + "(" + FormatInt(p1) + "-" + FormatInt(p2) + ")";
}

void MapNode::SetLabelNumberPartner() {
    // number 7 with partner page 3 gives "7 (3)", with a space before the parenthesis, unlike the
    // pair form.
    label = FormatInt(number) + " (" + FormatInt(partnerPage) + ")";
}

// The partner page is the number of the page whose list is `partner`; a null list, or one no page
// owns, gives -1.
void MapNode::SetNumberAndPartner(int n, ShapeList* partner, int own) {
    number = n;
    // A list that belongs to no page leaves the partner unknown.
    partnerPage = PageNumberOf(ShellInstance().FindPageByOwnerList(partner));
    ownPage = own;
    partnerList = partner;
    SetLabelNumberPartner();
}

// A node with either stereo page unset gets the number-and-partner label, such as "4 (3)"; a node
// with both pages set gets the pair form, such as "4(2-5)".
void MapNode::Renumber(int n) {
    number = n;
    if (page1 == -1 || page2 == -1)
        SetLabelNumberPartner();
    else
        SetNumberAndPair(n, page1, page2);
}

// A stereo Plan node shows its own coordinates, or its pair label when heights are off. Any other
// node shows its number and partner, or with heights on, the Z of its Plan node plus zMoLeg,
// written by FormatFixed with iZnak digits: number 4, Z 1.2 and zMoLeg 100 give "4(Z = 101.2…)".
void MapNode::UpdateLabel(bool showHeight) {
    const ProjectSettings& pd = Settings();
    if (IsStereoPlanNode()) {
        if (showHeight)
            label = CoordinateLabel(*this);
        else
            SetNumberAndPair(number, page1, page2);
        return;
    }
    if (!showHeight) {
        SetLabelNumberPartner();
        return;
    }
    // Without a Plan node there is no height to show: the label stays.
    if (const MapNode* planNode = ShellInstance().FindPlanNode(*this))
        label = FormatInt(number) + "(Z = " + FormatFixed(planNode->Z + pd.zMoLeg, pd.iZnak) + ")";
}

// The coordinates are those of `at`, while the number is this node's own, so a label can show
// another node's place.
std::string MapNode::CoordinateLabel(const MapNode& at) const {
    const int d = Settings().iZnak;
    return FormatInt(number) + "(" + FormatFixed(at.X, d) + ", " + FormatFixed(at.Y, d) + ", " +
           FormatFixed(at.Z, d) + ")";
}

// The flag is kept even for a stereo Plan node, whose label stays as it is. delt is shown to three
// digits; Init leaves it at -1 until it is set.
void MapNode::ShowDelta(bool on) {
    showDelta = on;
    if (IsStereoPlanNode())
        return;
    if (on)
        label = FormatInt(number) + "(" + FormatFixed(delt, 3) + ")";
    else
        SetLabelNumberPartner();
}

// ---------------------------------------------------------------- size and colour

void MapNode::SetSize(float w) {
    // halfSize is both the arm length of the cross and the half-width of the hover box: w = 1
    // gives 7. With w = 2, the first sizing gives a selected pen of 6 and a drag pen of 4; a later
    // SetSize, with both pens already set, gives 4 and 2.
    size = w;
    halfSize = 7.0 * w;
    pen.color.normal = kGreen;
    pen.width = w;
    // A node keeps thicker selected and drag pens from its first sizing
    // until its size is set again.
    selectedPen = NodePen{{kRed, kRed}, selectedPen ? 2.0 * w : 3.0 * w};
    dragPen = NodePen{{kGreen, kGreen}, dragPen ? double(w) : 2.0 * w};
    brush.normal = kGreen;
    otherPairBrush = draw::ColorPair{kOtherPairGreen, kOtherPairGreen};
}

void MapNode::MarkAsPlanNode() {
    // A Plan node takes the Plan node size setting in place of the photo one.
    bPlan = true;
    SetSize(static_cast<float>(Settings().nodeSizeP));
}

void MapNode::SetRedPen() {
    // The screen colour turns red at width 2; the print colour is kept.
    pen = NodePen{{kRed, pen.color.print}, 2.0};
}

void MapNode::SetMonochrome(bool on) {
    // Photo nodes print white on the picture, Plan nodes black on paper.
    const quint32 print = bPlan ? kBlack : kWhite;
    pen.color.print = print;
    brush.print = print;
    monochrome = on;
}

void MapNode::SetColor(int r, int g, int b) {
    // The screen pen and the brush take the colour, the pen at width 1; both print colours stay as
    // they were.
    const quint32 argb = draw::OpaqueArgb(r, g, b);
    pen = NodePen{{argb, pen.color.print}, 1.0};
    brush.normal = argb;
}

QPen MapNode::QtPen(const NodePen& p) const {
    return draw::MakePen(p.color.Current(monochrome), p.width);
}

// ---------------------------------------------------------------- geometry

void MapNode::SetPoint3D(double x, double y, double z) {
    // position is kept equal to X, Y, so drawing and hit tests follow the 3D point.
    X = x;
    Y = y;
    Z = z;
    position = PointD{x, y};
}

void MapNode::Translate(double dx, double dy, double dz) {
    X += dx;
    Y += dy;
    Z += dz;
    position.x += dx;
    position.y += dy;
}

void MapNode::Rotate(double angle, PointD centre) {
    // Turns about a vertical axis through the centre at height 0; RotatePoint3About updates X, Y
    // and Z in place, and position then follows X, Y.
    RotatePoint3About(X, Y, Z, centre.x, centre.y, 0, angle);
    position = PointD{X, Y};
}

void MapNode::RotateAboutPoint(double cx, double cy, double cz, double angle) {
    RotatePoint3About(X, Y, Z, cx, cy, cz, angle);
    position = PointD{X, Y};
}

// The tilts keep their own formula: r * cos without the centre added keeps
// the sign of a zero, which the saved coordinates show.
void MapNode::RotateAboutXAxis(double angle) {
    // A node at the origin is left as it is, since it has no direction to turn. Otherwise (Y, Z)
    // is taken in polar form, the angle is added in DirectionAngle's own unit, and X stays. Only
    // position.y follows, because position holds X and Y.
    if (X == 0 && Y == 0 && Z == 0)
        return;
    const double r = std::sqrt(Y * Y + Z * Z);
    const double phi = DirectionAngle(PointD{0, 0}, PointD{Y, Z}) + angle;
    Y = r * std::cos(phi);
    Z = r * std::sin(phi);
    position.y = Y;
}

void MapNode::RotateAboutYAxis(double angle) {
    if (X == 0 && Y == 0 && Z == 0)
        return;
    const double r = std::sqrt(X * X + Z * Z);
    const double phi = DirectionAngle(PointD{0, 0}, PointD{X, Z}) + angle;
    X = r * std::cos(phi);
    Z = r * std::sin(phi);
    position.x = X;
}

DimPoint MapNode::GetPointRecord() {
    // The Plan position with Z, the number and both stereo pages; series stays kNone.
    return DimPoint{position.x, position.y, Z, number, page1, page2, DimPoint::kNone};
}

std::vector<PointD> MapNode::GetOutlinePoints() {
    // Empty while nodes are hidden. Otherwise the position, then the label box corners with y
    // negated again, since DrawTexts measured them where y had been flipped.
    if (!Settings().bShowNode)
        return {};
    std::vector<PointD> out{position};
    for (const PointD& c : labelBox)
        out.push_back(PointD{c.x, -c.y});
    return out;
}

// ---------------------------------------------------------------- drawing

QPointF MapNode::PlaceForDrawing(QPainter& g, const ViewPort& vp) const {
    // A Plan node keeps the viewport transform and is placed in drawing space with y flipped. A
    // photo node is mapped to device pixels and the transform is dropped, so its cross keeps its
    // pixel size at any zoom.
    vp.ApplyTransform(g);
    if (bPlan)
        return QPointF(position.x, -position.y);
    PointD p{position.x, -position.y};
    vp.WorldToDevice(p);
    g.resetTransform();
    return QPointF(p.x, -p.y);
}

bool MapNode::IsSelected() const {
    // Only an entry without page3, so not a mono node, counts. A node missing a stereo page
    // matches when its partner and own pages equal the entry's pair in either order. A node with
    // both pages is selected only while those two pages are the shown left and right photos, in
    // either order.
    MainFrameState& fs = FrameState();
    const NodeRef* entry = FindSelectedNode(fs.listSelNodes, *this);
    if (!entry || entry->page3 != NodeRef::kNone)
        return false;
    if (page1 < 1 || page2 < 1)
        return (partnerPage == entry->page1 && ownPage == entry->page2) ||
               (partnerPage == entry->page2 && ownPage == entry->page1);
    const Shell& shell = ShellInstance();
    const int left = PageNumberOf(shell.ShownPage(ViewId::LeftPhoto));
    const int right = PageNumberOf(shell.ShownPage(ViewId::RightPhoto));
    return (page1 == left && page2 == right) || (page1 == right && page2 == left);
}

void MapNode::DrawCross(QPainter& g, QPointF at, const NodePen& centrePen) const {
    // Four black lines, s either side of each arm, give the cross a black outline; the two arms
    // are then drawn over them in the centre pen, each 2h long.
    const double x = at.x(), y = at.y(), s = size, h = halfSize;
    {
        const draw::ScopedPen use(g, draw::MakePen(kBlack, s));
        g.drawLine(QPointF(x - h, y + s), QPointF(x + h, y + s));
        g.drawLine(QPointF(x - h, y - s), QPointF(x + h, y - s));
        g.drawLine(QPointF(x + s, y - h), QPointF(x + s, y + h));
        g.drawLine(QPointF(x - s, y - h), QPointF(x - s, y + h));
    }
    const draw::ScopedPen use(g, QtPen(centrePen));
    g.drawLine(QPointF(x - h, y), QPointF(x + h, y));
    g.drawLine(QPointF(x, y - h), QPointF(x, y + h));
}

void MapNode::DrawTexts(QPainter& g, QPointF at, double fontSize, bool bold, quint32 argb) {
    const double h = halfSize;
    // The info text starts just right of the centre and 0.2h below it, the label 2.5h above it:
    // with h = 7 that is 17.5 up.
    const QPointF infoAt(at.x() + 0.1 * h, at.y() + 0.2 * h);
    const draw::TextFont asSet{"Arial", fontSize, bold ? draw::FontBold : draw::FontRegular};
    const draw::TextFont font = draw::LegibleFont(asSet, g.combinedTransform());
    // A label made larger for the screen grows upwards, clear of the cross.
    const double grown =
        draw::MeasureText("0", font).height() - draw::MeasureText("0", asSet).height();
    const QPointF labelAt(at.x() + 0.1 * h, at.y() - 2.5 * h - grown);
    // Boxes are measured in the legible font, the one actually drawn, so labelBox matches what
    // shows on screen.
    auto box = [&](const std::string& text, QPointF origin) {
        const QSizeF sz = draw::MeasureText(text, font);
        return QRectF(origin, sz);
    };
    auto setBox = [&](const QRectF& r) {
        labelBox = {PointD{r.left(), r.top()}, PointD{r.right(), r.top()},
                    PointD{r.left(), r.bottom()}, PointD{r.right(), r.bottom()}};
    };
    // With both texts, the box spans the two. With info only, the info takes the label's place
    // above the cross. With neither, the box is emptied and GetOutlinePoints gives just the
    // position.
    if (bShowNomer && bShowInfo) {
        draw::DrawText(g, label, font, labelAt, argb);
        draw::DrawText(g, info, font, infoAt, argb);
        const QRectF a = box(label, labelAt), b = box(info, infoAt);
        setBox(QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                      QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()))));
    } else if (bShowNomer) {
        draw::DrawText(g, label, font, labelAt, argb);
        setBox(box(label, labelAt));
    } else if (bShowInfo) {
        draw::DrawText(g, info, font, labelAt, argb);
        setBox(box(info, labelAt));
    } else {
        labelBox = {};
    }
}

void MapNode::Draw(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowNode)
        return;
    g.save();
    const QPointF at = PlaceForDrawing(g, vp);
    const bool selected = IsSelected();
    // The layer follows the selection on every paint, 6 when picked and 5 otherwise.
    iLayer = selected ? 6 : 5;
    // On paper without colour a picked node prints as every other one: the
    // red of a pick is the screen's.
    DrawCross(g, at, selected && selectedPen && !monochrome ? *selectedPen : pen);

    // A photo node of a pair other than the two photos shown gets a white
    // centre and a bold, paler label.
    bool otherPair = false;
    if (!bPlan) {
        const Shell& shell = ShellInstance();
        const Manag* left = shell.ShownPage(ViewId::LeftPhoto);
        const Manag* right = shell.ShownPage(ViewId::RightPhoto);
        const int ln = PageNumberOf(left), rn = PageNumberOf(right);
        // A node on the shown left photo belongs to another pair unless its own page is the left
        // one and its partner the right one; the right photo is checked the other way round.
        if (left && owner == &left->nodeList && !(ln == ownPage && rn == partnerPage))
            otherPair = true;
        if (right && owner == &right->nodeList && !(rn == ownPage && ln == partnerPage))
            otherPair = true;
        if (otherPair) {
            const double x = at.x(), y = at.y(), h = halfSize;
            const draw::ScopedPen use(g, draw::MakePen(kWhite, size));
            g.drawLine(QPointF(x - h, y), QPointF(x + h, y));
            g.drawLine(QPointF(x, y - h), QPointF(x, y + h));
        }
    }
    // Without colour every label of a page prints in the page's print
    // colour, those of another pair too.
    DrawTexts(g, at, 16.0 * size, otherPair,
              otherPair && !monochrome ? otherPairBrush.normal : brush.Current(monochrome));
    g.restore();
}

void MapNode::DrawPreview(QPainter& g, const ViewPort& vp) {
    // The cross and label are drawn in drawing space with the viewport transform, the label 3h
    // above the centre. The cursor marker is then drawn in device pixels with the drag pen, and
    // only when that pen is set.
    g.save();
    vp.ApplyTransform(g);
    const double x = position.x, y = position.y, h = halfSize;
    {
        const draw::ScopedPen use(g, QtPen(pen));
        g.drawLine(QPointF(x - h, -y), QPointF(x + h, -y));
        g.drawLine(QPointF(x, -y - h), QPointF(x, -y + h));
    }
    draw::DrawText(
        g, label,
        draw::LegibleFont({"Arial", 16.0 * size, draw::FontRegular}, g.combinedTransform()),
        QPointF(x + h, -y - 3 * h), kGreen);
    g.resetTransform();
    if (dragPen)
        DrawCursorMarker(g, QtPen(*dragPen), vp.cursorDevice);
    g.restore();
}

// ---------------------------------------------------------------- hover and drag

namespace {

// The node and the cursor where the hover test compares them: drawing space
// on the Plan, device pixels on a photo.
void HoverPoints(const MapNode& node, const ViewPort& vp, QPointF& n, QPointF& c) {
    if (node.bPlan) {
        n = QPointF(node.position.x, -node.position.y);
        c = QPointF(vp.cursorWorld.x, -vp.cursorWorld.y);
        return;
    }
    PointD p{node.position.x, -node.position.y};
    vp.WorldToDevice(p);
    n = QPointF(p.x, -p.y);
    c = QPointF(vp.cursorDevice.x, vp.cursorDevice.y);
}

bool Within(QPointF n, QPointF c, double h) {
    // A square test, not a circle, edges included: with h = 7 a cursor 7 across and 7 down from
    // the node still counts.
    return std::abs(c.x() - n.x()) <= h && std::abs(c.y() - n.y()) <= h;
}

}  // namespace

bool MapNode::TestHover(const ViewPort& vp) {
    if (!Settings().bShowNode)
        return false;
    QPointF n, c;
    HoverPoints(*this, vp, n, c);
    // bHover is kept for OnEditClick, which picks a node only when it is set.
    bHover = Within(n, c, halfSize);
    return bHover;
}

bool MapNode::HitTest(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowNode)
        return false;
    QPointF n, c;
    HoverPoints(*this, vp, n, c);
    const bool hovered = Within(n, c, halfSize);
    bHover = hovered;
    // The painter is touched only when there is a mark to draw: snapping
    // tests thousands of nodes on every mouse move.
    if (!(hovered && iState == 0) && !(iState == 1 && dragPen))
        return hovered;
    g.save();
    vp.ApplyTransform(g);
    // The red ring, of radius halfSize, marks an idle hovered node; a photo node drops the
    // transform because n is in device pixels.
    if (hovered && iState == 0) {
        if (!bPlan)
            g.resetTransform();
        const draw::ScopedPen use(g, draw::MakePen(kRed, 3.0 * size));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(n, halfSize, halfSize);
    }
    // While dragging, a line in the drag pen joins the node to the cursor, followed by the cursor
    // marker in device pixels.
    if (iState == 1 && dragPen) {
        if (!bPlan)
            g.resetTransform();
        {
            const draw::ScopedPen use(g, QtPen(*dragPen));
            g.drawLine(n, c);
        }
        g.resetTransform();
        DrawCursorMarker(g, QtPen(*dragPen), vp.cursorDevice);
    }
    g.restore();
    return hovered;
}

void MapNode::OnClick(const ViewPort& vp) {
    // The node goes to the cursor's world point at height 0 and is marked complete.
    position = vp.cursorWorld;
    X = position.x;
    Y = position.y;
    Z = 0;
    bComplete = true;
}

void MapNode::OnEditClick(const ViewPort& vp) {
    // Acts only while the frame is idle for editing and nodes are shown. A click on a hovered idle
    // node picks it, starts the drag and turns on delta labels on both shown photos. A click while
    // dragging drops the node, then has the shell update its stereo node on the Plan and the
    // deltas dialog. Any other click does nothing.
    MainFrameState& fs = FrameState();
    if (!fs.bEditIdle || !Settings().bShowNode)
        return;
    Shell& shell = ShellInstance();
    if (bHover && iState == 0) {
        // Picking a node of another pair brings its partner photo into the
        // other view; the photo picked on stays where it is, so the drop
        // lands on it. The pair is told by the partner's list, as the drop
        // finds the partner: the page numbers a node keeps may be those of an
        // earlier numbering of the photos.
        if (!bPlan && !fs.bCtrlDown) {
            for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
                const Manag* page = shell.ShownPage(v);
                if (!page || owner != &page->nodeList)
                    continue;
                const ViewId otherView =
                    v == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto;
                const Manag* beside = shell.ShownPage(otherView);
                if (!(beside && partnerList == &beside->nodeList))
                    if (Manag* partner = shell.FindPageByOwnerList(partnerList))
                        shell.ShowBeside(v, *partner);
                // Only the first view whose page owns this node is handled.
                break;
            }
        }
        fs.iSelNode = number;
        fs.iSelPage1 = partnerPage;
        fs.iSelPage2 = ownPage;
        fs.iSelPage3 = NodeRef::kNone;
        AddSelectedNodeFromNode(fs.listSelNodes, *this);
        shell.RedrawAllViews();
        iState = 1;
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            if (Manag* page = shell.ShownPage(v))
                page->SetShowDelta(true);
    } else if (iState == 1) {
        DropAtCursor(vp);
        shell.UpdateStereoNodeOnPlan(*this, owner);
        shell.RefreshDeltaNodesDlg();
    }
}

void MapNode::DropAtCursor(const ViewPort& vp) {
    // Ends the drag; Z goes back to 0, as when the node is first placed.
    iState = 0;
    position = vp.cursorWorld;
    X = position.x;
    Y = position.y;
    Z = 0;
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> MapNode::SaveXml(XmlDoc& xml) {
    // Nothing is written without a root. zavodNumber is written only when the partner list belongs
    // to a page, and LoadXml turns down a node without it.
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "MapNode");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "number", number);
    xml.AddValueInt(el, "page1", page1);
    xml.AddValueInt(el, "page2", page2);
    WriteDisplay(xml, el, *this);
    if (partnerList)
        if (const Manag* partner = ShellInstance().FindPageByOwnerList(partnerList))
            xml.AddValueInt(el, "zavodNumber", partner->pageNumber);
    WritePosition(xml, el, position);
    // A reader that knows only the document's list of names skips it.
    if (partnerList)
        xml.AddValueString(el, "pointName", pointName.value_or(std::string()));
    return el;
}

bool MapNode::ReadStoredNumber(const XmlDoc& xml, XmlRange el, const char* name, int& out) {
    double v;
    if (!xml.ChildNumber(el, name, v))
        return false;
    // Written this way, the test also turns down NaN, whose comparisons are all false. It keeps 1
    // up to 2^31 - 1, and a fraction is cut off: 3.7 reads as 3.
    if (!(v >= 1.0 && v < 2147483648.0))
        return false;
    out = static_cast<int>(v);
    return true;
}

bool MapNode::ReadPosition(const XmlDoc& xml, XmlRange el, PointD& out) {
    // Only the first PointD child is read; a missing or non-finite coordinate leaves `out`
    // untouched and gives false.
    const auto found = xml.FindChildren(el, "PointD");
    if (found.empty())
        return false;
    double x, y;
    if (!xml.ChildNumber(found.front(), "x", x) || !xml.ChildNumber(found.front(), "y", y))
        return false;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    out = PointD{x, y};
    return true;
}

void MapNode::WritePosition(XmlDoc& xml, XmlDoc::Position el, PointD p) {
    const auto pt = xml.AddElement(el, "PointD");
    xml.AddValueFixed(pt, "x", p.x, 6);
    xml.AddValueFixed(pt, "y", p.y, 6);
}

void MapNode::ReadDisplay(const XmlDoc& xml, XmlRange el, MapNode& node) {
    double v;
    // Each flag is read only when present, with any non-zero value meaning true; an absent one
    // leaves the node's value as it was.
    if (xml.ChildNumber(el, "bShowNomer", v))
        node.bShowNomer = v != 0;
    if (xml.ChildNumber(el, "bShowInfo", v))
        node.bShowInfo = v != 0;
    std::string text;
    if (xml.ChildText(el, "str2", text))
        node.SetInfo(text);
}

void MapNode::WriteDisplay(XmlDoc& xml, XmlDoc::Position el, const MapNode& node) {
    xml.AddValueBool(el, "bShowNomer", node.bShowNomer);
    xml.AddValueBool(el, "bShowInfo", node.bShowInfo);
    xml.AddValueString(el, "str2", node.info);
}

MapNode* MapNode::LoadXml(const XmlDoc& xml, XmlRange el, int ownPage,
                          const std::function<ShapeList*(int)>& partnerOf) {
    // Null when the number, the partner number or the position is missing or out of range, when
    // partnerOf is empty, or when it finds no list for that number.
    int n = 0, partnerNumber = 0;
    PointD p;
    if (!ReadStoredNumber(xml, el, "number", n) ||
        !ReadStoredNumber(xml, el, "zavodNumber", partnerNumber) || !ReadPosition(xml, el, p))
        return nullptr;
    ShapeList* partner = partnerOf ? partnerOf(partnerNumber) : nullptr;
    if (!partner)
        return nullptr;
    auto* node = new MapNode;
    // The partner page is found from the list through the shell, so the label shows the page's
    // number at the time of reading. Z starts at 0, and pointName is set only when stored.
    node->SetNumberAndPartner(n, partner, ownPage);
    node->SetPoint3D(p.x, p.y, 0);
    ReadDisplay(xml, el, *node);
    if (std::string name; xml.ChildText(el, "pointName", name))
        node->pointName = std::move(name);
    return node;
}

// ---------------------------------------------------------------- registration

void RegisterNodeShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::MapNode, [] { return new MapNode; });
    ShapeRegistry::RegisterCreator(ShapeType::MapNodeMono, [] { return new MapNodeMono; });
    ShapeRegistry::RegisterCreator(ShapeType::TsNode, [] { return new TsNode; });
    ShapeRegistry::RegisterKind<MapNode>(ShapeKind::MapNode);
    ShapeRegistry::RegisterKind<MapNodeMono>(ShapeKind::MapNodeMono);
    ShapeRegistry::RegisterKind<TsNode>(ShapeKind::TsNode);
    ShapeRegistry::RegisterCopierWithSubclasses<MapNodeMono>(CopyOrder::MapNodeMono);
    ShapeRegistry::RegisterCopierWithSubclasses<TsNode>(CopyOrder::TsNode);
    // A corner of the measuring object is copied as a plain node.
    ShapeRegistry::RegisterCopierWithSubclasses<MapNode>(CopyOrder::MapNode);
}
