/*
 * Builds a car outline from three stretched picture fragments and lets the user place, move, turn,
 * save and reload it on the Plan. The pieces come either from a template set (LoadTemplates) or
 * from a saved Plan (LoadXml), and ApplyDimensions then sizes them from the millimetre dimensions.
 * ComputeBaseSegment turns the anchor point and a direction point into a base segment, and
 * PlacePieces lays the four corners and the three pieces along it. Drawing, hit testing and
 * outlines all read that result. Editing runs on iState (0 idle, 1 moving, 2 turning), with
 * editBackup holding the place before the edit and the frame's bEditIdle flag required before a
 * move and cleared until it ends.
 */
#include "fragments/CarFrag.h"

#include <QPainter>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/FragmentGeometry.h"
#include "fragments/ManagS.h"
#include "model/DrawKit.h"
#include "model/Err.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/Settings.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/Sline.h"

using namespace fraggeo;

namespace {

// A deep copy made through the piece's own Clone, so a copied car owns pieces of its own; null
// stays null.
std::unique_ptr<BmpRectFrag> ClonePiece(const BmpRectFrag* piece) {
    if (!piece)
        return nullptr;
    return std::unique_ptr<BmpRectFrag>(static_cast<BmpRectFrag*>(piece->Clone()));
}

// The first fragment of a template file, or null when it cannot be read.
std::unique_ptr<BmpRectFrag> ReadPiece(const std::string& path) {
    ManagS manager;
    if (!manager.LoadFragmentFile(path))
        return nullptr;
    // The clone is taken before Clear empties the manager, so the returned piece must not need the
    // manager's fragments; a fragment keeps its own picture bytes.
    std::unique_ptr<BmpRectFrag> piece(manager.CloneFirstFragment());
    manager.Clear();
    return piece;
}

}  // namespace

// A new car has no templates, so it hits nothing and its preview draws nothing until LoadTemplates
// or LoadXml supplies pieces.
CarFrag::CarFrag() {
    iPick = -1;
    iLayer = 75;
}

// The pieces are cloned rather than shared, and editBackup is not copied, so a copy never starts
// inside a move of the original.
CarFrag::CarFrag(const CarFrag& o)
    : Shape(o),
      dlina(o.dlina),
      shirina(o.shirina),
      baza(o.baza),
      kapot(o.kapot),
      vid(o.vid),
      type(o.type),
      kyzov(o.kyzov),
      anchorOffset(o.anchorOffset),
      gap(o.gap),
      dragPoint(o.dragPoint),
      pered(ClonePiece(o.pered.get())),
      center(ClonePiece(o.center.get())),
      zad(ClonePiece(o.zad.get())),
      corners(o.corners),
      vecBeg(o.vecBeg),
      vecEnd(o.vecEnd),
      templatesLoaded(o.templatesLoaded),
      centreOffset(o.centreOffset),
      rearOffset(o.rearOffset),
      length(o.length),
      width(o.width) {
    if (templatesLoaded && pered && center && zad) {
        // The pieces' sizes come from the dimensions, their place from the
        // car's base segment.
        pered->SetSizeMm(kapot, shirina);
        center->SetSizeMm(baza, shirina);
        zad->SetSizeMm(dlina - baza - kapot, shirina);
        PlacePieces(vecBeg, vecEnd);
    }
}

CarFrag::~CarFrag() = default;

// Front, centre and rear in that order, skipping any that are missing; empty before templates
// load.
std::vector<BmpRect*> CarFrag::Pieces() const {
    std::vector<BmpRect*> out;
    for (BmpRectFrag* p : {pered.get(), center.get(), zad.get()})
        if (p)
            out.push_back(p);
    return out;
}

// ---------------------------------------------------------------- templates and sizes

bool CarFrag::LoadTemplates(const std::string& folder, int view, bool* told) {
    if (told)
        *told = false;
    // Only views 1 and 2 have templates; any other number returns false with told still false.
    if (view != 1 && view != 2)
        return false;
    const std::string n = std::to_string(view);
    const std::string paths[3] = {folder + "pered" + n + ".frag", folder + "center" + n + ".frag",
                                  folder + "zad" + n + ".frag"};
    // Missing templates are the caller's to tell; a piece that is there but
    // no fragment file (a folder, a FIFO, a dangling link) is told by its reader.
    for (const std::string& path : paths)
        if (std::error_code ec; !std::filesystem::exists(
                std::filesystem::symlink_status(std::filesystem::u8path(path), ec)))
            return false;
    // From here on every failure has been told: by the file reader, or below.
    if (told)
        *told = true;
    // Each piece is read only if the one before it was, so reading stops at the first bad file;
    // the car's own pieces stay untouched until all three pass.
    std::unique_ptr<BmpRectFrag> front = ReadPiece(paths[0]);
    std::unique_ptr<BmpRectFrag> middle = front ? ReadPiece(paths[1]) : nullptr;
    std::unique_ptr<BmpRectFrag> rear = middle ? ReadPiece(paths[2]) : nullptr;
    if (!rear)
        return false;
    // A piece of a fragment file may be up to a kilometre; no car is.
    const BmpRectFrag* pieces[3] = {front.get(), middle.get(), rear.get()};
    // Each length and width must lie in (0, kMaxSizeMm]; a zero, negative, NaN or oversized value
    // is reported with the file and the value, and the set is refused.
    for (int i = 0; i < 3; ++i) {
        const double sizes[2] = {pieces[i]->GetLengthMm(), pieces[i]->GetWidthMm()};
        const char* names[2] = {"длина", "ширина"};
        for (int k = 0; k < 2; ++k)
            if (!(sizes[k] > 0 && sizes[k] <= kMaxSizeMm)) {
                platform::ShowMessage(
                    "Шаблон автомобиля \"" + paths[i] + "\" поврежден: " + names[k] + " " +
                    platform::FormatGeneral(sizes[k], 10) + " мм (допустимо от 0 до 100000 мм).");
                return false;
            }
    }
    // Success clears told again, so told is true only beside a false return that was already
    // reported.
    if (told)
        *told = false;
    vid = view;
    pered = std::move(front);
    center = std::move(middle);
    zad = std::move(rear);
    // The dimensions come from the templates: a front 900 mm long, a centre of 2600 mm and a rear
    // of 1000 mm give kapot 900, baza 2600 and dlina 4500; the width is taken from the front piece
    // alone.
    kapot = pered->GetLengthMm();
    baza = center->GetLengthMm();
    dlina = kapot + baza + zad->GetLengthMm();
    shirina = pered->GetWidthMm();
    templatesLoaded = true;
    ApplyDimensions();
    return true;
}

// kapot may be 0, the other three must be positive. The last test keeps the rear length dlina −
// baza − kapot from going below zero: 4500, 1800, 2600, 900 passes with a 1000 mm rear, while baza
// 3700 with the same kapot needs 4600 and is refused.
bool CarFrag::DimensionsValid(double dlina, double shirina, double baza, double kapot) {
    // NaN fails every comparison, so it is refused too.
    for (double v : {dlina, shirina, baza})
        if (!(v > 0 && v <= kMaxSizeMm))
            return false;
    if (!(kapot >= 0 && kapot <= kMaxSizeMm))
        return false;
    return baza + kapot <= dlina;
}

bool CarFrag::SetDimensions(double l, double w, double b, double k) {
    if (!DimensionsValid(l, w, b, k)) {
        platform::ShowMessage("Некорректные размеры.");
        return false;
    }
    dlina = l;
    shirina = w;
    baza = b;
    kapot = k;
    // Dimensions set by hand also set type and kyzov to 1; this file only copies, saves and reads
    // them.
    type = 1;
    kyzov = 1;
    ApplyDimensions();
    return true;
}

void CarFrag::ApplyDimensions() {
    // Length and width are kept in metres even without pieces, since PlacePieces builds the
    // corners from them.
    length = dlina / 1000;
    width = shirina / 1000;
    if (!pered || !center || !zad)
        return;
    pered->SetSizeMm(kapot, shirina);
    center->SetSizeMm(baza, shirina);
    zad->SetSizeMm(dlina - baza - kapot, shirina);
    // The start of the centre and rear pieces along the car, each pulled back by the gap so
    // neighbours overlap; only LayoutPieces uses these offsets.
    centreOffset = pered->imageWidth - gap;
    rearOffset = centreOffset + center->imageWidth - gap;
    LayoutPieces({0, 0});
}

void CarFrag::LayoutPieces(PointD p) {
    if (!pered || !center || !zad)
        return;
    // Each piece's base segment runs 10 units along +x from its start; PlacePieces gives the same
    // pieces segments of other lengths, so the segment sets only the start and the heading. The
    // car's outline takes C0 and C3 from the front piece and C1 and C2 from the rear one.
    pered->SetReferenceSegment(p, {p.x + 10, p.y});
    center->SetReferenceSegment({p.x + centreOffset, p.y}, {p.x + centreOffset + 10, p.y});
    zad->SetReferenceSegment({p.x + rearOffset, p.y}, {p.x + rearOffset + 10, p.y});
    vecBeg = p;
    vecEnd = {p.x + 10, p.y};
    corners = {pered->corners[0], zad->corners[1], zad->corners[2], pered->corners[3]};
}

bool CarFrag::ComputeBaseSegment(PointD p0, PointD p1, PointD& s, PointD& e) const {
    // s is p0 moved back by the anchor offset in the car's frame: anchorOffset.x against the
    // heading u and anchorOffset.y against its left normal (−u.y, u.x); e lies 10·u beyond s. With
    // u = (1, 0), p0 = (5, 3) and anchorOffset (1, 0.5), s = (4, 2.5) and e = (14, 2.5). A zero u
    // computes nothing and returns false.
    const PointD u = Direction(p0, p1);
    if (u.x == 0 && u.y == 0)
        return false;
    const PointD o{-anchorOffset.x, -anchorOffset.y};
    s = {p0.x + o.x * u.x - o.y * u.y, p0.y + o.x * u.y + o.y * u.x};
    e = {s.x + 10 * u.x, s.y + 10 * u.y};
    return true;
}

void CarFrag::PlacePieces(PointD s, PointD e) {
    // The base segment is stored even when it has no direction, but then the corners and pieces
    // keep their last place.
    vecBeg = s;
    vecEnd = e;
    const PointD u = Direction(s, e);
    if (u.x == 0 && u.y == 0)
        return;
    const PointD n{-u.y, u.x};
    // The outline is a rectangle length metres along u and width metres along the left normal n,
    // starting at s.
    corners[0] = s;
    corners[1] = {s.x + length * u.x, s.y + length * u.y};
    corners[2] = {corners[1].x + width * n.x, corners[1].y + width * n.y};
    corners[3] = {s.x + width * n.x, s.y + width * n.y};
    if (!pered || !center || !zad)
        return;
    // The starts of the centre and rear in metres along the car, each seam overlapping by gap:
    // kapot 900 and baza 2600 give c = 0.9 − 0.005 = 0.895 and r = 3.5 − 0.01 = 3.49.
    const double c = kapot / 1000 - gap;
    const double r = (kapot + baza) / 1000 - 2 * gap;
    // All three pieces point at C1, which lies on the car's axis, so they share its heading
    // whatever their start.
    pered->SetReferenceSegment(corners[0], corners[1]);
    center->SetReferenceSegment({s.x + c * u.x, s.y + c * u.y}, corners[1]);
    zad->SetReferenceSegment({s.x + r * u.x, s.y + r * u.y}, corners[1]);
}

void CarFrag::Place() {
    PointD s, e;
    if (points.size() >= 2 && ComputeBaseSegment(At(points[0]), At(points[1]), s, e))
        PlacePieces(s, e);
}

void CarFrag::SetAnchorNode(const MapNode& node) {
    anchorOffset = node.position;
}

void CarFrag::FollowAnchorNodes() {
    // Nothing to do unless an end is attached and both points exist; attached ends take their
    // node's current record and the car is placed again.
    if ((!nodeA && !nodeB) || points.size() < 2)
        return;
    if (nodeA) {
        const DimPoint r = RecordOf(*nodeA);
        // A free direction point moves by the anchor's shift to keep the heading: an anchor going
        // from (0, 0) to (2, 1) takes a free point at (5, 0) to (7, 1).
        const double dx = r.x - points[0].x, dy = r.y - points[0].y;
        points[0] = r;
        if (!nodeB) {
            points[1].x += dx;
            points[1].y += dy;
        }
    }
    if (nodeB)
        points[1] = RecordOf(*nodeB);
    Place();
}

Shape* CarFrag::Clone() const {
    return new CarFrag(*this);
}

std::vector<PointD> CarFrag::GetOutlinePoints() {
    std::vector<PointD> out;
    for (BmpRectFrag* p : {pered.get(), center.get(), zad.get()})
        if (p)
            for (PointD q : p->GetOutlinePoints())
                out.push_back(q);
    return out;
}

// ---------------------------------------------------------------- drawing

void CarFrag::DrawPieces(QPainter& g, const ViewPort& vp) {
    for (BmpRectFrag* p : {pered.get(), center.get(), zad.get()})
        if (p)
            p->Draw(g, vp);
}

void CarFrag::Snap(QPainter& g, const ViewPort& vp) {
    // The snap state is cleared first so a node found in an earlier frame is not kept; save and
    // restore keep SnapToNode's painter changes out of later drawing.
    bSnap = false;
    snapNode = nullptr;
    g.save();
    SnapToNode(g, vp, true, true);
    g.restore();
}

void CarFrag::Draw(QPainter& g, const ViewPort& vp) {
    const PointD cursor = vp.cursorWorld;
    if (iState == 1) {
        // Moving: the car shifts by the cursor's travel since the last frame, and dragPoint then
        // takes the cursor for the next frame.
        Translate(cursor.x - dragPoint.x, cursor.y - dragPoint.y, 0);
        DrawPieces(g, vp);
        dragPoint = cursor;
        Snap(g, vp);
        return;
    }
    if (iState == 2 && !points.empty()) {
        PointD s, e;
        // Turning: the anchor stays at points[0] and the cursor gives the heading.
        if (ComputeBaseSegment(At(points[0]), cursor, s, e))
            PlacePieces(s, e);
        Snap(g, vp);
        DrawPieces(g, vp);
        return;
    }
    DrawPieces(g, vp);
}

void CarFrag::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (!templatesLoaded)
        return;
    const PointD cursor = vp.cursorWorld;
    PointD s, e;
    // Before the first click the car rides on the cursor facing +x; after it, the car hangs at the
    // anchor and turns towards the cursor.
    const bool placed = points.empty() ? ComputeBaseSegment(cursor, {cursor.x + 10, cursor.y}, s, e)
                                       : ComputeBaseSegment(At(points[0]), cursor, s, e);
    if (placed)
        PlacePieces(s, e);
    DrawPieces(g, vp);
    Snap(g, vp);
}

bool CarFrag::HitTest(QPainter& g, const ViewPort& vp) {
    // Only an idle car reports a hit, so it is never picked during its own move or turn. The
    // result stays in bHover, which OnEditClick requires to start a move.
    if (iState != 0)
        return false;
    bHover = templatesLoaded &&
             (PointInQuad(vp.cursorWorld, corners[0], corners[1], corners[2], corners[3]) ||
              pick::NearCorners(corners.data(), 4, vp));
    if (bHover)
        DrawHoverOutline(g, vp, corners, Settings().dimWid);
    return bHover;
}

// ---------------------------------------------------------------- placing and moving

MapNode* CarFrag::SnappedNode() const {
    return bSnap ? snapNode : nullptr;
}

DimPoint CarFrag::ClickRecord(const ViewPort& vp) const {
    // A snapped node gives its own record, otherwise the cursor position becomes a free point.
    if (MapNode* node = SnappedNode())
        return RecordOf(*node);
    return Free(vp.cursorWorld);
}

void CarFrag::OnClick(const ViewPort& vp) {
    // The first click sets the anchor and clears the redo list; the second sets the direction,
    // completes the car and places it. Later clicks are ignored.
    if (bComplete || points.size() >= 2)
        return;
    const DimPoint r = ClickRecord(vp);
    if (points.empty()) {
        redoPoints.clear();
        points.push_back(r);
        nodeA = SnappedNode();
        return;
    }
    // A second click that gives no direction from the anchor is refused with a message, and the
    // car waits for another click.
    if (NoDirection(points[0], r)) {
        platform::ShowMessage(kNoDirectionText);
        return;
    }
    points.push_back(r);
    nodeB = SnappedNode();
    bComplete = true;
    Place();
}

void CarFrag::OnEditClick(const ViewPort& vp) {
    MainFrameState& frame = FrameState();
    if (iState == 0) {
        // A move starts only on a hovered car with templates and only while bEditIdle is set;
        // clearing it holds the frame until the direction click or CancelEdit.
        if (!bHover || !templatesLoaded || !frame.bEditIdle)
            return;
        editBackup = Backup{points, nodeA, nodeB, anchorOffset, vecBeg, vecEnd};
        iState = 1;
        frame.bEditIdle = false;
        dragPoint = vp.cursorWorld;
        return;
    }
    // Edit clicks attach no node: the car keeps the ends it had.
    const DimPoint r = ClickRecord(vp);
    // The second edit click chooses the new anchor. The offset is measured on the car's current
    // outline: the distance from the front edge C0–C3 along the car, and from the base edge C0–C1
    // across it.
    if (iState == 1) {
        if (points.empty())
            points.push_back(r);
        else
            points[0] = r;
        anchorOffset = {DistanceToLine(At(r), corners[0], corners[3]),
                        DistanceToLine(At(r), corners[0], corners[1])};
        iState = 2;
        return;
    }
    if (iState == 2) {
        if (!points.empty() && NoDirection(points[0], r)) {
            platform::ShowMessage(kNoDirectionText);
            return;
        }
        // The third click fixes the direction; points is padded first so points[1] exists when the
        // car had only its anchor.
        while (points.size() < 2)
            points.push_back(r);
        points[1] = r;
        editBackup.reset();
        iState = 0;
        Place();
        RefreshPlan();
        frame.bEditIdle = true;
    }
}

void CarFrag::CancelEdit() {
    if (editBackup) {
        // The backup is copied out before reset destroys it; PlacePieces then puts the outline and
        // pieces back on the saved base segment.
        const Backup b = *editBackup;
        editBackup.reset();
        points = b.points;
        nodeA = b.nodeA;
        nodeB = b.nodeB;
        anchorOffset = b.anchorOffset;
        PlacePieces(b.s, b.e);
    }
    // bEditIdle is set again only when this car was moving or turning.
    if (iState != 0)
        FrameState().bEditIdle = true;
    iState = 0;
}

void CarFrag::Rotate(double angle, PointD centre) {
    // Only the two defining points turn; the car is then placed from them, so its heading turns by
    // the same angle.
    for (std::size_t i = 0; i < points.size() && i < 2; ++i) {
        PointD p = At(points[i]);
        RotatePointAbout(p, centre, angle);
        // A free end is held as stored.
        const bool onNode = (i == 0 ? nodeA : nodeB) != nullptr;
        // An end on a node keeps a plain x, y with z 0 and a free end goes through Free; only x
        // and y are written back into the stored point.
        const DimPoint held = onNode ? DimPoint{p.x, p.y, 0} : Free(p);
        points[i].x = held.x;
        points[i].y = held.y;
    }
    Place();
}

void CarFrag::Translate(double x, double y, double) {
    for (DimPoint& p : points) {
        p.x += x;
        p.y += y;
    }
    // z is ignored. With both points the car is placed from them again; otherwise the base segment
    // itself shifts, so a car with fewer points still moves.
    if (points.size() >= 2)
        Place();
    else
        PlacePieces({vecBeg.x + x, vecBeg.y + y}, {vecEnd.x + x, vecEnd.y + y});
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> CarFrag::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    // Writing needs two points, so missing ones are added to the car itself: none gives (0, 0) and
    // (10, 0), one gives a second point 10 units to its right.
    if (points.empty()) {
        points.push_back(DimPoint{});
        points.push_back(DimPoint{10, 0, 0});
    }
    if (points.size() < 2)
        points.push_back(DimPoint{points[0].x + 10, points[0].y, 0});
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "CarFrag");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueFixed(el, "smx", anchorOffset.x, 10);
    xml.AddValueFixed(el, "smy", anchorOffset.y, 10);
    xml.AddValueDouble(el, "dlina", dlina);
    xml.AddValueDouble(el, "shirina", shirina);
    xml.AddValueDouble(el, "baza", baza);
    xml.AddValueDouble(el, "kapot", kapot);
    xml.AddValueInt(el, "vid", vid);
    xml.AddValueInt(el, "type", type);
    xml.AddValueInt(el, "kyzov", kyzov);
    // Attached ends are written from their node's current record, so the file holds where the node
    // is now.
    const DimPoint p0 = nodeA ? RecordOf(*nodeA) : points[0];
    const DimPoint p1 = nodeB ? RecordOf(*nodeB) : points[1];
    p0.SaveXml(xml, xml.AddElement(el, "vecBeg"));
    p1.SaveXml(xml, xml.AddElement(el, "vecEnd"));
    const char* names[3] = {"pered", "center", "zad"};
    BmpRectFrag* pieces[3] = {pered.get(), center.get(), zad.get()};
    // A holder is written for each of the three names; it stays empty when that piece is missing.
    for (int i = 0; i < 3; ++i) {
        const auto holder = xml.AddElement(el, names[i]);
        if (pieces[i])
            pieces[i]->SaveXmlElement(xml, holder);
    }
    return el;
}

CarFrag* CarFrag::LoadXml(const XmlDoc& xml, XmlRange el, Manag* manager, DocStorage& storage) {
    const auto begs = xml.FindChildren(el, "vecBeg");
    const auto ends = xml.FindChildren(el, "vecEnd");
    if (begs.empty() || ends.empty())
        return nullptr;
    auto car = std::make_unique<CarFrag>();
    // Missing numbers keep these defaults: series 1, view 1, everything else 0; hasSeries records
    // whether orientNumber was present at all.
    double series = 1, l = 0, w = 0, b = 0, k = 0, view = 1, t = 0, body = 0, smx = 0, smy = 0;
    const bool hasSeries = xml.ChildNumber(el, "orientNumber", series);
    xml.ChildNumber(el, "dlina", l);
    xml.ChildNumber(el, "shirina", w);
    xml.ChildNumber(el, "baza", b);
    xml.ChildNumber(el, "kapot", k);
    xml.ChildNumber(el, "vid", view);
    xml.ChildNumber(el, "type", t);
    xml.ChildNumber(el, "kyzov", body);
    xml.ChildNumber(el, "smx", smx);
    xml.ChildNumber(el, "smy", smy);
    car->vid = static_cast<int>(view);
    car->type = static_cast<int>(t);
    car->kyzov = static_cast<int>(body);
    car->anchorOffset = {smx, smy};

    const DimPoint p0 = DimPoint::LoadXml(xml, begs.front());
    const DimPoint p1 = DimPoint::LoadXml(xml, ends.front());
    car->nodeA = ResolveNodeIn(p0, manager);
    car->nodeB = ResolveNodeIn(p1, manager);

    const char* names[3] = {"pered", "center", "zad"};
    const char* what[3] = {"передняя часть", "средняя часть", "задняя часть"};
    std::unique_ptr<BmpRectFrag>* pieces[3] = {&car->pered, &car->center, &car->zad};
    bool stored[3] = {};  // the piece's series
    for (int i = 0; i < 3; ++i) {
        const auto holders = xml.FindChildren(el, names[i]);
        const auto elements = holders.empty() ? std::vector<XmlRange>{}
                                              : xml.FindChildren(holders.front(), "BmpRect");
        if (elements.empty())
            throw Err(std::string("нет части \"") + what[i] + "\"");
        BmpRectFrag* piece = nullptr;
        // Checked before the piece's own reader runs, so the later loop can tell which pieces need
        // the car's series.
        stored[i] = !xml.FindChildren(elements.front(), "orientNumber").empty();
        try {
            // With no manager a piece can find no node; its errors are prefixed with the piece's
            // name.
            piece = BmpRectFrag::LoadXml(xml, elements.front(), nullptr, storage);
        } catch (const Err& e) {
            throw Err(std::string(what[i]) + ": " + e.Message());
        }
        if (!piece)
            throw Err(std::string("неполная ") + what[i]);
        // A piece hangs on no node; the car places it.
        piece->nodeA = piece->nodeB = nullptr;
        // The car owns each piece at once, so a later throw frees the pieces read so far together
        // with the car.
        pieces[i]->reset(piece);
    }
    // A car read back must not stop the reading with a message box: wrong
    // dimensions lose this car only, and say why.
    if (!DimensionsValid(l, w, b, k))
        throw Err("некорректные размеры");
    car->templatesLoaded = true;
    car->dlina = l;
    car->shirina = w;
    car->baza = b;
    car->kapot = k;
    // ApplyDimensions lays the car at the origin; Place then moves it to the saved points.
    car->ApplyDimensions();
    car->redoPoints.clear();
    car->points = {AnchorAsSaved(p0, car->nodeA), p1};
    car->bComplete = true;
    car->Place();
    if (hasSeries)
        car->orientNumber = static_cast<int>(series);
    // A piece stored without its series (or with one the reader set
    // aside) takes the car's.
    for (int i = 0; i < 3; ++i)
        if (!stored[i])
            (*pieces[i])->orientNumber = car->orientNumber;
    car->bPlan = true;
    // Ends on nodes move to where those nodes are now; ownership passes to the caller only after
    // every point that can throw.
    car->FollowAnchorNodes();
    return car.release();
}

// ---------------------------------------------------------------- registration

void RegisterCarShapes() {
    ShapeRegistry::RegisterKind<CarFrag>(ShapeKind::CarFrag);
    ShapeRegistry::RegisterCopierExact<CarFrag>(CopyOrder::CarFrag);
    ShapeRegistry::RegisterPlanReader(
        "CarFrag", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            try {
                return CarFrag::LoadXml(xml, el, ctx.manager, ProjectDataInstance().docStorage);
            } catch (const Err& e) {
                // Every error of a car gets this prefix, so the reader's message names the kind of
                // object.
                throw Err("автомобиль: " + e.Message());
            }
        });
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::CarFrag, [](Shape& s) {
        if (auto* c = dynamic_cast<CarFrag*>(&s))
            c->FollowAnchorNodes();
    });
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::CarFrag, [](Shape& s, MapNode& node) {
        auto* c = dynamic_cast<CarFrag*>(&s);
        // Only a car with an end on the moved node follows it.
        if (c && (c->nodeA == &node || c->nodeB == &node))
            c->FollowAnchorNodes();
    });
    ShapeRegistry::RegisterHook(ShapeRegistry::Hook::RefreshOnPlan, [](Shape& s, Manag&) {
        if (auto* c = dynamic_cast<CarFrag*>(&s))
            c->FollowAnchorNodes();
    });
    // Gives the car's pieces to the document's picture store; any other shape gives none.
    ShapeRegistry::RegisterPictureParts([](Shape& s) -> std::vector<BmpRect*> {
        if (auto* c = dynamic_cast<CarFrag*>(&s))
            return c->Pieces();
        return {};
    });
}
