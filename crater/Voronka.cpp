/*
 * Voronka is a crater shape built from five map nodes: four rim points picked in order, then the
 * bottom. Clicks fill the node slots through NodeRefs in pick order and record a point for each.
 * The fifth click ends the tool, saves an undo point and sends the geometry to the open wizard.
 * The crater draws its rim as a closed cardinal curve with a line from each rim point to the
 * bottom, and it stores the accepted charge results. It is saved and loaded as an XML Object
 * element whose node children n1 to n5 must all resolve.
 */
#include "crater/Voronka.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "crater/CraterCharge.h"
#include "crater/CraterWizard.h"
#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/Sline.h"

namespace {

constexpr const char* kNodeNames[] = {"n1", "n2", "n3", "n4", "n5"};

// World y points up and drawing y points down, so y is negated; the values also pass through
// float, which keeps about seven significant digits.
QPointF Drawing(PointD p) {
    return QPointF(static_cast<float>(p.x), static_cast<float>(-p.y));
}

QPainterPath Curve(const std::vector<PointD>& pts, double tension, bool closed) {
    std::vector<QPointF> drawn;
    drawn.reserve(pts.size());
    for (const PointD& p : pts)
        drawn.push_back(Drawing(p));
    return draw::CardinalCurve(drawn, tension, closed);
}

// Whether `at` (drawing space) is on or beside the stroke of `path` drawn
// `width` wide.
bool StrokeContains(const QPainterPath& path, double width, const ViewPort& vp, QPointF at) {
    return pick::NearStroke(path, width, {}, vp.Transform(), at);
}

}  // namespace

// ---------------------------------------------------------------- construction

Voronka::Voronka() {
    // The hover pen is 2.5 times the line width read from the settings at construction.
    const double width = Settings().lineWidth;
    penWidth = width;
    widePenWidth = 2.5 * width;
    iLayer = 50;
}

// The identity is copied too, so CraterHold and TakeChargeOf treat the copy as the same crater.
Voronka::Voronka(const Voronka& o)
    : Shape(o),
      rim3(o.rim3),
      rim4(o.rim4),
      bottom(o.bottom),
      bSetParam(o.bSetParam),
      rPrin(o.rPrin),
      hPrin(o.hPrin),
      layers(o.layers),
      glubina(o.glubina),
      number(o.number),
      penArgb(o.penArgb),
      penWidth(o.penWidth),
      widePenWidth(o.widePenWidth),
      monochrome(o.monochrome),
      identity_(o.identity_) {
    CopyPointState(o);
}

Voronka::~Voronka() = default;

std::uint64_t Voronka::NextIdentity() {
    // Starts at 1, so 0, which CraterHold holds when it holds nothing, never matches an identity
    // issued here.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

Shape* Voronka::Clone() const {
    return new Voronka(*this);
}

std::vector<MapNode*> Voronka::Nodes() const {
    // This order matches NodeRefs slot for slot, and OnClick and the XML names n1 to n5 index by
    // it; the last entry is the bottom.
    return {nodeA, nodeB, rim3, rim4, bottom};
}

bool Voronka::HasAllNodes() const {
    const std::vector<MapNode*> nodes = Nodes();
    return std::all_of(nodes.begin(), nodes.end(), [](MapNode* n) { return n != nullptr; });
}

std::vector<MapNode**> Voronka::NodeRefs() {
    return {&nodeA, &nodeB, &rim3, &rim4, &bottom};
}

std::vector<Point3D> Voronka::CollectNodePoints() const {
    std::vector<Point3D> out;
    // A missing node gives a default Point3D, so the wizard always gets five entries.
    for (MapNode* n : Nodes())
        out.push_back(n ? Point3D{n->X, n->Y, n->Z} : Point3D{});
    return out;
}

std::vector<PointD> Voronka::RimPoints() const {
    // Only the rim nodes set so far, in pick order, so while building there are fewer than four.
    std::vector<PointD> out;
    for (MapNode* n : {nodeA, nodeB, rim3, rim4})
        if (n)
            out.push_back(n->position);
    return out;
}

// ---------------------------------------------------------------- drawing

QPainterPath Voronka::RimPath(double tension) const {
    return Curve(RimPoints(), tension, true);
}

QPainterPath Voronka::SpokePath(PointD to) const {
    // One separate segment from each rim point to `to`, not a connected polyline.
    QPainterPath path;
    for (const PointD& p : RimPoints()) {
        path.moveTo(Drawing(p));
        path.lineTo(Drawing(to));
    }
    return path;
}

void Voronka::Stroke(QPainter& g, const ViewPort& vp, const QPainterPath& path,
                     double width) const {
    // Empty paths are skipped; in monochrome the stroke is opaque black whatever the crater's
    // colour, and the pen scope closes before restore.
    if (path.isEmpty())
        return;
    g.save();
    vp.ApplyTransform(g);
    {
        const draw::ScopedPen use(g, draw::MakePen(monochrome ? 0xFF000000u : penArgb, width));
        g.setBrush(Qt::NoBrush);
        g.drawPath(path);
    }
    g.restore();
}

void Voronka::Draw(QPainter& g, const ViewPort& vp) {
    if (!HasAllNodes())
        return;
    Stroke(g, vp, RimPath(kRimTension), penWidth);
    Stroke(g, vp, SpokePath(bottom->position), penWidth);
}

void Voronka::DrawPreview(QPainter& g, const ViewPort& vp) {
    std::vector<PointD> pts = RimPoints();
    const PointD cursor = vp.cursorWorld;
    // points counts the picked nodes. With one to three, the cursor is added: two points make a
    // straight line, three or four make an open curve at the default tension. With four, the
    // closed rim and lines to the cursor preview the bottom.
    switch (points.size()) {
        case 1:
        case 2:
        case 3:
            pts.push_back(cursor);
            if (pts.size() == 2) {
                QPainterPath line(Drawing(pts[0]));
                line.lineTo(Drawing(pts[1]));
                Stroke(g, vp, line, penWidth);
            } else {
                Stroke(g, vp, Curve(pts, draw::kDefaultTension, false), penWidth);
            }
            break;
        case 4:
            Stroke(g, vp, RimPath(kRimTension), penWidth);
            Stroke(g, vp, SpokePath(cursor), penWidth);
            break;
        default:
            break;
    }
    // Cleared before SnapToNode, so OnClick uses only a node found by this frame's search.
    bSnap = false;
    snapNode = nullptr;
    SnapToNode(g, vp, true, false);
}

// The rim as drawn (its own tension) and the lines to the bottom.
bool Voronka::HitTest(QPainter& g, const ViewPort& vp) {
    // Nothing is hit while iState is nonzero or a node is missing.
    if (iState != 0 || !HasAllNodes())
        return false;
    const QPointF at = Drawing(vp.cursorWorld);
    const QPainterPath rim = RimPath(kRimTension);
    const QPainterPath spokes = SpokePath(bottom->position);
    bHover = StrokeContains(rim, penWidth, vp, at) || StrokeContains(spokes, penWidth, vp, at);
    if (bHover) {
        Stroke(g, vp, rim, widePenWidth);
        Stroke(g, vp, spokes, widePenWidth);
    }
    return bHover;
}

std::vector<PointD> Voronka::GetOutlinePoints() {
    if (RimPoints().size() < 2)
        return {};
    // The box of the drawn curve, not of the rim points, because a cardinal curve can bulge past
    // its points.
    const QRectF box = RimPath(kRimTension).boundingRect();
    // Back from drawing space to the Plan's y up.
    const double left = box.left(), right = box.right();
    const double bottomY = -box.bottom(), topY = -box.top();
    return {PointD{left, bottomY}, PointD{right, bottomY}, PointD{right, topY}, PointD{left, topY}};
}

void Voronka::SetMonochrome(bool on) {
    // The widths are world units (metres): they stay what the screen shows.
    monochrome = on;
}

// ---------------------------------------------------------------- building

void Voronka::OnClick(const ViewPort&) {
    // A click with no snapped node, or with six or more points, asks for a point; with exactly
    // five the crater is complete and the click does nothing.
    if (points.size() >= 6 || !bSnap || !snapNode) {
        platform::ShowMessage("Укажите точку.");
        return;
    }
    if (points.size() == 5)
        return;
    MapNode* node = snapNode;
    // Each rim point and the bottom are different nodes: a node clicked
    // twice would put the bottom on the rim or fold the rim.
    const std::vector<MapNode*> taken = Nodes();
    // Only the slots filled so far are compared: on the third click, when points holds 2, that
    // means nodeA and nodeB.
    const auto end = taken.begin() + static_cast<std::ptrdiff_t>(points.size());
    if (std::find(taken.begin(), end, node) != end) {
        platform::ShowMessage("Эта точка уже выбрана для воронки. Укажите другую точку.");
        return;
    }
    DimPoint r;
    r.x = snapPos.x;
    r.y = snapPos.y;
    // The position comes from the snap and the height from the node.
    r.z = node->Z;
    r.nodeNumber = node->number;
    // A mono node keeps one photo page; other nodes keep two.
    if (auto* mono = dynamic_cast<MapNodeMono*>(node)) {
        r.page3 = mono->photoPage;
    } else {
        r.page1 = node->page1;
        r.page2 = node->page2;
    }
    const std::size_t c = points.size();
    *NodeRefs()[c] = node;
    // A new point discards the redo list.
    redoPoints.clear();
    points.push_back(r);
    CraterWizard* wizard = VoronkaDlgInstance();
    if (c == 0 && wizard)
        wizard->SetInfoText("Укажите соседнюю верхнюю точку воронки");
    if (c == 3 && wizard)
        wizard->SetInfoText("Укажите нижнюю точку воронки");
    // Only the fifth click, with c equal to 4, completes the outline.
    if (c < 4)
        return;
    bComplete = true;
    if (wizard)
        wizard->ClearCraterPrompt();
    if (PlanManagers* plans = PlanManagersInstance()) {
        Manag& plan = plans->Shown();
        // This happens only when this crater is the shown plan's new-shape tool. The undo point is
        // saved after the tool ends.
        if (plan.newShapeTool.shape == this) {
            plan.EndCurrentTool();
            plan.SaveUndoPoint();
        }
    }
    SendGeometryToDialog();
}

void Voronka::SendGeometryToDialog() {
    CraterWizard* wizard = VoronkaDlgInstance();
    if (!wizard)
        return;
    if (PlanManagers* plans = PlanManagersInstance())
        number = VoronkaIndex(plans->Shown(), this);
    wizard->ShowCraterGeometry(CollectNodePoints(), *this);
}

void Voronka::OnEditClick(const ViewPort&) {
    if (bHover && VoronkaDlgInstance())
        SendGeometryToDialog();
}

void Voronka::ApplyCharge(const CraterChargeInput& in, const CraterChargeResult& result) {
    // A stopped computation leaves every stored value unchanged.
    if (result.stopped)
        return;
    bSetParam = true;
    hPrin = in.depth;
    rPrin = in.radius;
    glubina = in.charge;
    layers = result.layers;
}

bool Voronka::TakeChargeOf(const Voronka& o) {
    // False when every charge field already matches; true after the fields are copied.
    if (bSetParam == o.bSetParam && rPrin == o.rPrin && hPrin == o.hPrin && glubina == o.glubina &&
        layers == o.layers)
        return false;
    bSetParam = o.bSetParam;
    rPrin = o.rPrin;
    hPrin = o.hPrin;
    glubina = o.glubina;
    layers = o.layers;
    return true;
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> Voronka::SaveXml(XmlDoc& xml) {
    // Not saved without a root or with a node missing, since loading needs all five nodes.
    if (!xml.HasRoot() || !HasAllNodes())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "Voronka");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    const std::vector<MapNode*> nodes = Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->GetPointRecord().SaveXml(xml, xml.AddElement(el, kNodeNames[i]));
    xml.AddValueBool(el, "bSetParam", bSetParam);
    // The charge values and layers are written only when set; the loader reads them only when
    // bSetParam is present.
    if (bSetParam) {
        xml.AddValueDouble(el, "rPrin", rPrin);
        xml.AddValueDouble(el, "hPrin", hPrin);
        xml.AddValueDouble(el, "glubina", glubina);
        for (const VoronkaLayer& l : layers) {
            const auto v = xml.AddElement(el, "vsloi");
            xml.AddValueInt(v, "icomb", l.icomb);
            xml.AddValueDouble(v, "z", l.z);
            xml.AddValueDouble(v, "k", l.k);
            xml.AddValueBool(v, "bMerz", l.bMerz);
        }
    }
    return el;
}

Voronka* LoadVoronkaXml(const XmlDoc& xml, XmlRange el, Manag* manager) {
    int series = 0;
    const bool hasSeries = xml.ChildInt(el, "orientNumber", series);
    MapNode* nodes[5] = {};
    for (int i = 0; i < 5; ++i) {
        const auto found = xml.FindChildren(el, kNodeNames[i]);
        // Each node name must occur exactly once. No match or several matches leave the slot
        // empty, and any empty slot makes the load return null.
        if (found.size() == 1)
            nodes[i] = ResolveNodeIn(DimPoint::LoadXml(xml, found.front()), manager);
    }
    double setParam = 0, r = 0, h = 0, w = 0;
    // Read as a number: any nonzero value means the charge was set.
    const bool hasSetParam = xml.ChildNumber(el, "bSetParam", setParam);
    std::vector<VoronkaLayer> layers;
    if (hasSetParam) {
        xml.ChildNumber(el, "rPrin", r);
        xml.ChildNumber(el, "hPrin", h);
        xml.ChildNumber(el, "glubina", w);
        for (const XmlRange& v : xml.FindChildren(el, "vsloi")) {
            VoronkaLayer l;
            double frozen = 0;
            xml.ChildInt(v, "icomb", l.icomb);
            xml.ChildNumber(v, "z", l.z);
            xml.ChildNumber(v, "k", l.k);
            xml.ChildNumber(v, "bMerz", frozen);
            l.bMerz = frozen != 0;
            layers.push_back(l);
        }
    }
    if (std::any_of(std::begin(nodes), std::end(nodes), [](MapNode* n) { return !n; }))
        return nullptr;
    auto crater = std::make_unique<Voronka>();
    if (hasSeries)
        crater->orientNumber = series;
    std::vector<MapNode**> refs = crater->NodeRefs();
    for (int i = 0; i < 5; ++i) {
        *refs[i] = nodes[i];
        // Each node's point record fills the point list, so the loaded crater looks as if all five
        // nodes had been clicked.
        crater->points.push_back(nodes[i]->GetPointRecord());
    }
    crater->bComplete = true;
    crater->bPlan = true;
    crater->bSetParam = setParam != 0;
    if (hasSetParam) {
        crater->rPrin = r;
        crater->hPrin = h;
        crater->glubina = w;
        crater->layers = std::move(layers);
    }
    // The caller owns the returned crater.
    return crater.release();
}

int VoronkaIndex(const Manag& plan, const Voronka* crater) {
    int index = 0;
    // Counts only craters, in draw order: with a line, a crater and a crater on the plan, the
    // second crater gets 2.
    for (const Shape* s : plan.drawList) {
        if (dynamic_cast<const Voronka*>(s)) {
            ++index;
            if (s == crater)
                return index;
        }
    }
    return 0;
}
