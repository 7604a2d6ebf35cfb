#include "model/Orientir.h"
#include "model/PointMulti2.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/Settings.h"
#include "model/Geometry.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/NodeRef.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/StoredValues.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

constexpr const char* kCornerNames[4] = {"A", "B", "C", "D"};

// The centre of the circle through three points; none when they lie on a
// line or the computed centre is not equally far from all three.
std::optional<PointD> CircleThroughPoints(PointD a, PointD b, PointD c) {
    const double g = b.x * c.y + a.x * b.y + c.x * a.y - c.y * a.x - a.y * b.x - c.x * b.y;
    if (std::abs(g) < 1e-4)
        return std::nullopt;
    const double a2 = a.x * a.x + a.y * a.y;
    const double b2 = b.x * b.x + b.y * b.y;
    const double c2 = c.x * c.x + c.y * c.y;
    PointD m;
    m.y = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / (2 * g);
    // The perpendicular bisector of A-B, or of B-C when A-B is vertical.
    if (std::abs(a.x - b.x) < 1e-4)
        m.x = (c2 - b2 - 2 * m.y * (c.y - b.y)) / (2 * (c.x - b.x));
    else
        m.x = (b2 - a2 - 2 * m.y * (b.y - a.y)) / (2 * (b.x - a.x));
    const double ra = std::hypot(a.x - m.x, a.y - m.y);
    const double rb = std::hypot(b.x - m.x, b.y - m.y);
    const double rc = std::hypot(c.x - m.x, c.y - m.y);
    if (!(std::abs(ra - rb) <= 1e-4 && std::abs(rb - rc) <= 1e-4 && std::abs(ra - rc) <= 1e-4))
        return std::nullopt;
    return m;
}

int AngleQuadrant(double t) {
    if (0 <= t && t < 1.570796326794895)
        return 1;
    if (1.570796326794895 <= t && t < kPi)
        return 2;
    if (kPi <= t && t < 4.712388980384685)
        return 3;
    return 4;
}

// The counter-clockwise turn from a to b; equal angles give a full turn.
double AngleDiffCcw(double a, double b) {
    const int qa = AngleQuadrant(a), qb = AngleQuadrant(b);
    if (qa == qb)
        return a < b ? b - a : kTwoPi - (a - b);
    if (qa > qb)
        return kTwoPi - a + b;
    return b - a;
}

double Cross(PointD o, PointD a, PointD b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// How far p lies from the line through a and b (from a when they meet).
double DistanceFromLine(PointD p, PointD a, PointD b) {
    const double ab = std::hypot(b.x - a.x, b.y - a.y);
    if (!(ab > 0))
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs(Cross(a, b, p)) / ab;
}

// The segments a-b and c-d meet (touching counts).
bool SegmentsMeet(PointD a, PointD b, PointD c, PointD d) {
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d);
    const double d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return d1 * d2 <= 0 && d3 * d4 <= 0;
}

// A, B, C, D go round a simple quadrilateral counter-clockwise (y up): no
// two sides cross, and the area is on the left.
bool GoesRoundCounterClockwise(const std::vector<PointD>& p) {
    if (SegmentsMeet(p[0], p[1], p[2], p[3]) || SegmentsMeet(p[1], p[2], p[3], p[0]))
        return false;
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i)
        twiceArea += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
    return twiceArea > 0;
}

// Three corners in a row from `first` on, D followed by A.
std::string InARow(std::size_t first) {
    std::string out;
    for (std::size_t k = 0; k < 3; ++k)
        out += std::string(k ? ", " : "") + kCornerNames[(first + k) % 4];
    return out;
}

QPointF Drawn(const MapNode& n) {
    return QPointF(n.position.x, -n.position.y);
}

}  // namespace

// ---------------------------------------------------------------- construction

Orientir::Orientir() {
    corners.reserve(4);
    redoCorners.reserve(4);
    iLayer = 10;
}

Orientir::Orientir(PointD a, PointD b, PointD c, PointD d) : Orientir() {
    const PointD p[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        corners.emplace_back(p[i], kCornerNames[i]);
}

Orientir::Orientir(const Orientir& o)
    : Shape(o),
      corners(o.corners),
      redoCorners(o.redoCorners),
      minCorners(o.minCorners),
      sidePen(o.sidePen),
      sightPen(o.sightPen),
      baseSidePen(o.baseSidePen),
      monochrome(o.monochrome) {
    corners.reserve(4);
    redoCorners.reserve(4);
}

Shape* Orientir::Clone() const {
    return new Orientir(*this);
}

QPen Orientir::QtPen(const MapNode::NodePen& p) const {
    return draw::MakePen(p.color.Current(monochrome), p.width);
}

std::vector<PointD> Orientir::CornerPositions() const {
    std::vector<PointD> out;
    for (const MapNodeOrient& c : corners)
        out.push_back(c.position);
    return out;
}

// ---------------------------------------------------------------- placing

bool Orientir::IsCounterClockwise(const std::vector<PointD>& pts) {
    if (pts.size() < 3)
        return true;
    const auto centre = CircleThroughPoints(pts[0], pts[1], pts[2]);
    if (!centre)
        return true;
    const double ta = DirectionAngle(*centre, pts[0]);
    const double tb = DirectionAngle(*centre, pts[1]);
    const double tc = DirectionAngle(*centre, pts[2]);
    return AngleDiffCcw(ta, tb) < AngleDiffCcw(ta, tc);
}

// ---------------------------------------------------------------- the corner check

namespace {

// `v` along a side of `side` pixels of the room's photo.
bool WithinPhoto(const Orientir::CornerRoom& room, double v, double side) {
    if (!(room.width > 0 && room.height > 0))
        return std::abs(v) <= Orientir::CornerRoom::kAnyPhoto;
    const double margin = std::max(room.width, room.height);
    return v >= -margin && v <= side + margin;
}

}  // namespace

bool Orientir::CornerRoom::HoldsX(double x) const {
    return WithinPhoto(*this, x, width);
}

bool Orientir::CornerRoom::HoldsY(double y) const {
    return WithinPhoto(*this, y, height);
}

Orientir::CornerFault Orientir::CheckCorner(const std::vector<PointD>& pts, std::size_t index,
                                            const CornerRoom& room) {
    using Kind = CornerFault::Kind;
    CornerFault fault;
    const std::size_t n = std::min<std::size_t>(pts.size(), 4);
    if (index >= n)
        return fault;
    fault.corner = index;
    const PointD p = pts[index];
    if (!room.HoldsX(p.x) || !room.HoldsY(p.y)) {
        fault.kind = Kind::FarOutside;
        fault.axis = room.HoldsX(p.x) ? 'y' : 'x';
        fault.value = fault.axis == 'x' ? p.x : p.y;
        return fault;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (i != index && ViewPort::OnSpot(pts[i], p, room.reach)) {
            fault.kind = Kind::OnCorner;
            fault.other = i;
            return fault;
        }
    if (n < 3)
        return fault;
    // Three corners in a row, A B C first: the corner checked must stand off
    // the line through the other two, by what the pointer can tell apart.
    for (std::size_t first = 0; first < (n == 4 ? 4u : 1u); ++first) {
        const std::size_t t[3] = {first, (first + 1) % n, (first + 2) % n};
        if (t[0] != index && t[1] != index && t[2] != index)
            continue;
        PointD others[2];
        std::size_t k = 0;
        for (std::size_t c : t)
            if (c != index)
                others[k++] = pts[c];
        if (!(DistanceFromLine(p, others[0], others[1]) >= room.reach)) {
            fault.kind = Kind::OnLine;
            fault.other = first;
            return fault;
        }
    }
    if (index < 3 && !IsCounterClockwise({pts[0], pts[1], pts[2]})) {
        fault.kind = Kind::Clockwise;
        return fault;
    }
    if (n == 4 && !GoesRoundCounterClockwise({pts[0], pts[1], pts[2], pts[3]}))
        fault.kind = Kind::OutOfOrder;
    return fault;
}

std::string Orientir::CornerFault::Message() const {
    const std::string name = kCornerNames[corner];
    const std::string retry = "\nУкажите угол " + name + " в другом месте.";
    switch (kind) {
        case Kind::None:
            return {};
        case Kind::FarOutside:
            return "Угол " + name +
                   " мерного объекта указан далеко за краем снимка.\nУкажите угол " + name +
                   " на снимке.";
        case Kind::OnCorner:
            return "Угол " + name + " мерного объекта указан на месте угла " + kCornerNames[other] +
                   "." + retry;
        case Kind::OnLine:
            return "Углы " + InARow(other) +
                   " мерного объекта лежат на одной прямой: по ним положение камеры не "
                   "вычисляется." +
                   retry;
        case Kind::Clockwise:
            return kClockwiseMessage;
        case Kind::OutOfOrder:
            return "Углы A, B, C, D мерного объекта указаны не по порядку: они должны идти по "
                   "краю объекта один за другим против часовой стрелки, и стороны не должны "
                   "пересекаться." +
                   retry;
    }
    return {};
}

std::string Orientir::CornerFault::Words() const {
    const std::string name = kCornerNames[corner];
    switch (kind) {
        case Kind::None:
            return {};
        case Kind::FarOutside:
            return "угол " + name + ": координата " + axis + " «" +
                   platform::FormatGeneral(value, 6) + "» далеко за краем снимка";
        case Kind::OnCorner:
            return "угол " + name + ": на месте угла " + kCornerNames[other];
        case Kind::OnLine:
            return "угол " + name + ": углы " + InARow(other) + " на одной прямой";
        case Kind::Clockwise:
            return "угол " + name + ": углы A, B, C указаны по часовой стрелке";
        case Kind::OutOfOrder:
            return "угол " + name +
                   ": углы A, B, C, D указаны не по порядку обхода против часовой стрелки "
                   "(стороны пересекаются или идут по часовой стрелке)";
    }
    return {};
}

Orientir::CornerRoom Orientir::RoomAt(const ViewPort& vp) const {
    CornerRoom room;
    room.reach = vp.SpotReach();
    if (const Manag* page = ShellInstance().FindPageByOwnerList(owner); page && page->pagePicture) {
        room.width = page->pagePicture->imageWidth;
        room.height = page->pagePicture->imageHeight;
    }
    return room;
}

// ---------------------------------------------------------------- placing

void Orientir::OnClick(const ViewPort& vp) {
    if (corners.size() >= 4)
        return;
    // A corner the pose could not be computed with is refused at once; the
    // corners before it stay, but for a clockwise A, B, C: the user starts
    // again at A (or after the corners that cannot be taken back).
    std::vector<PointD> placed = CornerPositions();
    placed.push_back(vp.cursorWorld);
    if (const CornerFault fault = CheckCorner(placed, placed.size() - 1, RoomAt(vp))) {
        platform::ShowMessage(fault.Message(), platform::MsgButtons::Ok);
        if (fault.kind == CornerFault::Kind::Clockwise) {
            redoCorners.clear();
            while (corners.size() > minCorners)
                corners.pop_back();
        }
        return;
    }
    redoCorners.clear();
    corners.emplace_back(vp.cursorWorld, kCornerNames[corners.size()]);
    if (corners.size() == 4)
        ShellInstance().OnOrientirSet();
}

bool Orientir::UndoPoint() {
    if (corners.size() <= minCorners)
        return false;
    redoCorners.push_back(corners.back());
    corners.pop_back();
    return true;
}

bool Orientir::RedoPoint() {
    if (redoCorners.empty())
        return false;
    corners.push_back(redoCorners.back());
    redoCorners.pop_back();
    return true;
}

void Orientir::Finish() {
    if (corners.size() >= 4) {
        bComplete = true;
        for (int i = 0; i < 4; ++i)
            corners[i].Finish();
    } else {
        bComplete = false;
    }
}

void Orientir::CancelEdit() {
    Finish();
}

// ---------------------------------------------------------------- drawing

void Orientir::Draw(QPainter& g, const ViewPort& vp) {
    const ProjectSettings& pd = Settings();
    if (!pd.bShowOrient)
        return;
    if (corners.size() >= 4) {
        g.save();
        vp.ApplyTransform(g);
        const QPointF p[4] = {Drawn(corners[0]), Drawn(corners[1]), Drawn(corners[2]),
                              Drawn(corners[3])};
        {
            const draw::ScopedPen use(g, QtPen(sidePen));
            for (int i = 0; i < 4; ++i)
                g.drawLine(p[i], p[(i + 1) % 4]);
        }
        const Shell& shell = ShellInstance();
        const Manag* plan = shell.ShownPlan();
        const bool onPhoto = !(plan && owner == &plan->nodeList);
        if (onPhoto && pd.bVert) {
            const int side = shell.BaseSideOfPage(owner);
            if (side >= 1 && side <= 3) {
                static constexpr int kEnds[3][2] = {{0, 1}, {1, 2}, {2, 0}};
                const draw::ScopedPen use(g, QtPen(baseSidePen));
                g.drawLine(p[kEnds[side - 1][0]], p[kEnds[side - 1][1]]);
            }
        }
        g.restore();
    }
    for (MapNodeOrient& c : corners)
        c.Draw(g, vp);
}

void Orientir::DrawPreview(QPainter& g, const ViewPort& vp) {
    g.save();
    vp.ApplyTransform(g);
    const QPointF cursor(vp.cursorWorld.x, -vp.cursorWorld.y);
    const std::size_t n = corners.size();
    {
        const draw::ScopedPen use(g, QtPen(sidePen));
        if (n == 1) {
            g.drawLine(Drawn(corners[0]), cursor);
        } else if (n == 2) {
            g.drawLine(Drawn(corners[0]), Drawn(corners[1]));
            g.drawLine(Drawn(corners[0]), cursor);
            g.drawLine(Drawn(corners[1]), cursor);
        } else if (n == 3) {
            g.drawLine(Drawn(corners[0]), Drawn(corners[1]));
            g.drawLine(Drawn(corners[1]), Drawn(corners[2]));
            g.drawLine(Drawn(corners[0]), cursor);
            g.drawLine(Drawn(corners[2]), cursor);
        }
    }
    if (n >= 1 && n <= 3)
        for (MapNodeOrient& c : corners)
            c.Draw(g, vp);
    g.resetTransform();
    DrawCursorMarker(g, QtPen(sightPen), vp.cursorDevice);
    g.restore();
}

std::vector<PointD> Orientir::GetOutlinePoints() {
    return CornerPositions();
}

void Orientir::SetMonochrome(bool on) {
    monochrome = on;
    for (MapNodeOrient& c : corners)
        c.SetMonochrome(on);
}

// ---------------------------------------------------------------- hover and drag

bool Orientir::HitTest(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowOrient) {
        bHover = false;
        return false;
    }
    if (bPlan) {
        // Plan corners show their hover but are never dragged.
        for (MapNodeOrient& c : corners)
            c.HitTest(g, vp);
        bHover = false;
        return false;
    }
    for (MapNodeOrient& c : corners) {
        if (c.HitTest(g, vp)) {
            bHover = true;
            return true;
        }
    }
    bHover = false;
    return false;
}

void Orientir::OnEditClick(const ViewPort& vp) {
    if (!bHover && iState != 1)
        return;
    iState = 1;
    Shell& shell = ShellInstance();
    if (!shell.IsPhotoFitLocked(ViewId::LeftPhoto) || !shell.IsPhotoFitLocked(ViewId::RightPhoto)) {
        // From the first drag on the photos stay where they are, and the
        // discrepancies are listed while the corners move.
        shell.SetPhotoFitLock(ViewId::LeftPhoto, true);
        shell.SetPhotoFitLock(ViewId::RightPhoto, true);
        if (!shell.IsDeltaNodesDlgOpen())
            shell.OpenDeltaNodesDlg();
    }
    if (!Settings().bShowOrient)
        return;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (corners[i].iState != 1)
            continue;
        std::vector<PointD> moved = CornerPositions();
        moved[i] = vp.cursorWorld;
        if (const CornerFault fault = CheckCorner(moved, i, RoomAt(vp))) {
            platform::ShowMessage(fault.Message(), platform::MsgButtons::Ok);
            return;
        }
        break;
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i].OnEditClick(vp);
    if (!bHover)
        iState = 0;
}

bool Orientir::GetHoveredCorner(PointD& position, int& number) const {
    for (const MapNodeOrient& c : corners) {
        if (c.bHover) {
            position = c.position;
            number = c.number;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- corners

MapNodeOrient* Orientir::CornerById(int id) {
    if (id > -1 || id < -4)
        return nullptr;
    const std::size_t i = static_cast<std::size_t>(-id - 1);
    return i < corners.size() ? &corners[i] : nullptr;
}

MapNodeOrient* Orientir::ResolveCorner(const MapNode* node) {
    if (corners.size() < 4)
        return nullptr;
    for (int i = 0; i < 3; ++i)
        if (node == &corners[i])
            return &corners[i];
    return &corners[3];
}

void Orientir::SetCornerSize(float w) {
    for (MapNodeOrient& c : corners)
        c.SetSize(w);
}

void Orientir::MakePlanCorners() {
    if (corners.size() != 4)
        return;
    for (MapNodeOrient& c : corners)
        c.MarkAsPlanNode();
}

void Orientir::Rotate(double angle, PointD centre) {
    for (MapNodeOrient& c : corners)
        c.Rotate(angle, centre);
}

void Orientir::Translate(double dx, double dy, double dz) {
    for (MapNodeOrient& c : corners)
        c.Translate(dx, dy, dz);
}

void Orientir::RotateAboutX(double angle) {
    for (MapNodeOrient& c : corners)
        c.RotateAboutXAxis(angle);
}

void Orientir::RotateAboutY(double angle) {
    for (MapNodeOrient& c : corners)
        c.RotateAboutYAxis(angle);
}

void Orientir::BuildFromSides() {
    const Shell& shell = ShellInstance();
    switch (Settings().iMoType) {
        case 0:
            BuildSquare(shell.EnteredSideAB() / 2);
            break;
        case 1:
            BuildRectangle(shell.EnteredSideAB() / 2, shell.EnteredSideBC() / 2);
            break;
        default:
            break;
    }
}

void Orientir::BuildSquare(double a) {
    BuildRectangle(a, a);
}

void Orientir::BuildRectangle(double a, double b) {
    corners.clear();
    corners.emplace_back(PointD{-a, -b}, "A");
    corners.emplace_back(PointD{a, -b}, "B");
    corners.emplace_back(PointD{a, b}, "C");
    corners.emplace_back(PointD{-a, b}, "D");
}

void Orientir::SetCorners(PointD a, PointD b, PointD c, PointD d) {
    const PointD p[4] = {a, b, c, d};
    redoCorners.clear();
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == corners.size()) {
            corners.emplace_back(p[i], kCornerNames[i]);
            continue;
        }
        corners[i].iState = 0;
        corners[i].SetPoint3D(p[i].x, p[i].y, 0);
    }
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> Orientir::SaveXml(XmlDoc& xml) {
    // An object whose later corners are still to be marked keeps those it
    // has: its photo's points stay with it.
    if (corners.size() > 4 || !xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "Orientir");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto c = xml.AddElement(el, kCornerNames[i]);
        xml.AddValueFixed(c, "x", corners[i].position.x, 6);
        xml.AddValueFixed(c, "y", corners[i].position.y, 6);
    }
    return el;
}

Orientir* Orientir::LoadXml(const XmlDoc& xml, XmlRange element) {
    PointD p[4];
    for (int i = 0; i < 4; ++i) {
        const auto found = xml.FindChildren(element, kCornerNames[i]);
        if (found.empty())
            return nullptr;
        if (xml.ChildFinite(found.front(), "x", p[i].x) != XmlDoc::Stored::Read ||
            xml.ChildFinite(found.front(), "y", p[i].y) != XmlDoc::Stored::Read)
            return nullptr;
    }
    return new Orientir(p[0], p[1], p[2], p[3]);
}

Orientir* Orientir::LoadPageXml(const XmlDoc& xml, XmlRange element, double bound,
                                std::string& fault) {
    fault.clear();
    auto* o = new Orientir;
    for (int i = 0; i < 4; ++i) {
        const auto found = xml.FindChildren(element, kCornerNames[i]);
        if (found.empty())
            break;  // an object stored before it was finished
        PointD p;
        for (const char* axis : {"x", "y"}) {
            std::string text;
            double& v = axis[0] == 'x' ? p.x : p.y;
            const XmlDoc::Stored read = xml.ChildFinite(found.front(), axis, v, &text);
            if (read == XmlDoc::Stored::Read && std::abs(v) <= bound)
                continue;
            if (read == XmlDoc::Stored::Read)
                text = xml.ChildText(found.front(), axis, text) ? text : std::string();
            fault = std::string("угол ") + kCornerNames[i] + ": координата " + axis + " " +
                    (read == XmlDoc::Stored::Missing ? "отсутствует"
                                                     : QuotedStoredValue(text) + " не принята");
            break;
        }
        if (!fault.empty())
            break;
        o->corners.emplace_back(p, kCornerNames[i]);
    }
    return o;
}

// ---------------------------------------------------------------- registration

void RegisterOrientirShapes() {
    RegisterJoiningShapes();
    ShapeRegistry::RegisterCreator(ShapeType::Orientir, [] { return new Orientir; });
    ShapeRegistry::RegisterKind<Orientir>(ShapeKind::Orientir);
    ShapeRegistry::RegisterKind<MapNodeOrient>(ShapeKind::MapNodeOrient);
    ShapeRegistry::RegisterCopierWithSubclasses<Orientir>(CopyOrder::Orientir);
    ShapeRegistry::RegisterPageReader(
        "Orientir", [](const XmlDoc& xml, XmlRange element, const XmlReadContext&) -> Shape* {
            return Orientir::LoadXml(xml, element);
        });
}
