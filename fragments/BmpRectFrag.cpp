/*
 * Keeps a picture fragment on the Plan as a rectangle of imageWidth by imageHeight laid along a
 * direction. Two recorded points, an anchor and a direction point, pass through ComputeBaseSegment
 * and SetReferenceSegment into the four corners that drawing and hit testing use. Placing takes
 * two clicks in OnClick. Editing takes three in OnEditClick: move the whole picture, pick a new
 * anchor, then a new direction, and CancelEdit can restore the copy taken at the first. Width and
 * height factors hold a thousand times the world size, and points bound to map nodes follow them
 * through FollowAnchorNodes.
 */
#include "fragments/BmpRectFrag.h"

#include <QPainter>

#include <cmath>
#include <cstdint>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/FragmentGeometry.h"
#include "model/DrawKit.h"
#include "model/EncodedPicture.h"
#include "model/Err.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/StrokePick.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "shapes/Sline.h"

using namespace fraggeo;

namespace {

// A zero or negative scale is taken as 1, so the millimetre conversions never divide by it.
double PlanScale() {
    const double s = ProjectDataInstance().planScale;
    return s > 0 ? s : 1.0;
}

}  // namespace

BmpRectFrag::BmpRectFrag() {
    iPick = -1;
    bCaption = false;
}

BmpRectFrag::BmpRectFrag(const BmpRectFrag& o)
    : BmpRectStream(o),
      widthFactor(o.widthFactor),
      heightFactor(o.heightFactor),
      anchorOffset(o.anchorOffset),
      pictureTitle(o.pictureTitle),
      fsc(o.fsc),
      stretchStep(o.stretchStep),
      dragPoint(o.dragPoint) {}

BmpRectFrag::~BmpRectFrag() = default;

// ---------------------------------------------------------------- geometry

bool BmpRectFrag::ComputeBaseSegment(PointD p0, PointD p1, PointD& s, PointD& e) const {
    // The picture's first corner lies back from the anchor p0 by fsc times anchorOffset, turned
    // into the frame of u. With u = (1, 0), anchorOffset (2, 3) and fsc 1, p0 (0, 0) gives s (-2,
    // -3) and e (8, -3). When there is no direction it returns false and leaves s and e untouched.
    const PointD u = Direction(p0, p1);
    if (u.x == 0 && u.y == 0)
        return false;
    const PointD o{-fsc * anchorOffset.x, -fsc * anchorOffset.y};
    s = {p0.x + o.x * u.x - o.y * u.y, p0.y + o.x * u.y + o.y * u.x};
    e = {s.x + 10 * u.x, s.y + 10 * u.y};
    return true;
}

void BmpRectFrag::SetReferenceSegment(PointD s, PointD e) {
    vecBeg = s;
    vecEnd = e;
    const PointD u = Direction(s, e);
    if (u.x == 0 && u.y == 0)
        return;
    // n is u turned a quarter counterclockwise. For u (1, 0), s (0, 0), width 4 and height 2 the
    // corners are (0, 0), (4, 0), (4, 2), (0, 2).
    const PointD n{-u.y, u.x};
    const double w = imageWidth, h = imageHeight;
    corners[0] = s;
    corners[1] = {s.x + w * u.x, s.y + w * u.y};
    corners[2] = {corners[1].x + h * n.x, corners[1].y + h * n.y};
    corners[3] = {s.x + h * n.x, s.y + h * n.y};
}

void BmpRectFrag::Place() {
    PointD s, e;
    if (points.size() >= 2 && ComputeBaseSegment(At(points[0]), At(points[1]), s, e))
        SetReferenceSegment(s, e);
}

// A width factor sets the width and scales the height with the picture's proportions, and a height
// factor then overrides the height. A 400 by 200 picture with width factor 2000 becomes 2 by 1;
// with height factor 1500 as well it becomes 2 by 1.5.
void BmpRectFrag::SizeFromFactors() {
    if (!picture_)
        return;
    const double w = picture_->Width(), h = picture_->Height();
    double W = w, H = h;
    if (widthFactor != kUnset && w > 0) {
        W = widthFactor / 1000;
        H = h * W / w;
    }
    if (heightFactor != kUnset)
        H = heightFactor / 1000;
    SetImageSize(W, H);
}

// ---------------------------------------------------------------- pictures

void BmpRectFrag::LoadPictureFromStream(std::shared_ptr<const std::string> bytes,
                                        const std::string& name, const DimPoint& p0,
                                        const DimPoint& p1) {
    static const std::string kNone;
    // The header is inspected before the bytes are moved into the loader, so a failed load can
    // still report the header's own problem; null bytes are inspected as empty.
    const EncodedPicture::Header header = EncodedPicture::Inspect(bytes ? *bytes : kNone);
    try {
        LoadFromStream(std::move(bytes), name, "", pictureTitle);
    } catch (const Err&) {
        throw Err(header.problem.empty() ? std::string("это не рисунок") : header.problem);
    }
    if (!picture_ || picture_->Width() <= 0 || picture_->Height() <= 0) {
        Release();
        throw Err("рисунок без размеров");
    }
    // A fragment shows no photo caption.
    bCaption = false;
    SizeFromFactors();
    redoPoints.clear();
    points = {p0, p1};
    Place();
    bComplete = true;
}

bool BmpRectFrag::DecodesWhole() {
    if (!picture_ || picture_->Failed())
        return false;
    // A large picture would hold up the interface while it decodes: it is
    // decoded in the background for the preview instead, and a failure is
    // told when it is drawn.
    constexpr std::int64_t kDecodeNowPixels = 4'000'000;
    // The product is taken in 64 bits so it cannot overflow int. For example, 3000 by 2000 is
    // 6,000,000 pixels, over the limit, so it only starts a background decode.
    if (std::int64_t(picture_->Width()) * picture_->Height() > kDecodeNowPixels) {
        picture_->Prefetch(8);
        return true;
    }
    return !picture_->Pixels(8).isNull();
}

bool BmpRectFrag::LoadPictureFile(const std::string& path) {
    if (!LoadFromFile(path))
        return false;
    bCaption = false;
    std::string title = FileNameOfPath(path);
    // The title is the file name without its last extension, so plan.v2.png gives plan.v2. A name
    // whose only dot leads it is kept whole.
    if (const auto dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.resize(dot);
    pictureTitle = title;
    SetImageSize(picture_->Width(), picture_->Height());
    SetReferenceSegment({0, 0}, {10, 0});
    bComplete = true;
    return true;
}

void BmpRectFrag::SetSizeMm(double lengthMm, double widthMm) {
    // Factors hold millimetres times the plan scale: at scale 500, 4 mm gives 2000, a world size
    // of 2. GetLengthMm and GetWidthMm undo this.
    widthFactor = lengthMm * PlanScale();
    heightFactor = widthMm * PlanScale();
    SetImageSize(widthFactor / 1000, heightFactor / 1000);
    SetReferenceSegment(vecBeg, vecEnd);
}

void BmpRectFrag::ScaleUp() {
    Stretch(true);
}

void BmpRectFrag::ScaleDown() {
    Stretch(false);
}

void BmpRectFrag::Stretch(bool up) {
    const ProjectData& pd = ProjectDataInstance();
    // A factor not set yet starts from the size shown, so a step stretches
    // the picture instead of collapsing it to a millimetre.
    if (widthFactor == kUnset)
        widthFactor = imageWidth * 1000;
    if (heightFactor == kUnset)
        heightFactor = imageHeight * 1000;
    auto step = [&](double& f) { f = up ? f * stretchStep : f / stretchStep; };
    // Only the axes switched on in the project data change; with both on, the picture keeps its
    // proportions.
    if (pd.iFragScaleX)
        step(widthFactor);
    if (pd.iFragScaleY)
        step(heightFactor);
    SetImageSize(widthFactor / 1000, heightFactor / 1000);
}

double BmpRectFrag::GetLengthMm() const {
    return widthFactor / PlanScale();
}

double BmpRectFrag::GetWidthMm() const {
    return heightFactor / PlanScale();
}

void BmpRectFrag::SetAnchorNode(const MapNode& node) {
    anchorOffset = node.position;
}

void BmpRectFrag::FollowAnchorNodes() {
    if (!nodeA && !nodeB)
        return;
    if (points.size() < 2)
        return;
    // With only nodeA, the direction point moves by the anchor's shift, so direction and length
    // stay: nodeA moving from (0, 0) to (5, 2) takes a free point (10, 0) to (15, 2). A node at
    // point 1 sets that point outright.
    if (nodeA) {
        const DimPoint r = RecordOf(*nodeA);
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

Shape* BmpRectFrag::Clone() const {
    auto* c = new BmpRectFrag(*this);
    // Resizes the copy as SizeFromFactors does, but an unset height factor is filled with the
    // derived height, so the clone keeps that height from then on.
    if (c->picture_ && c->picture_->Width() > 0 && c->picture_->Height() > 0) {
        const double w = c->picture_->Width(), h = c->picture_->Height();
        double W = w, H = h;
        if (widthFactor != kUnset) {
            W = widthFactor / 1000;
            H = h * W / w;
        }
        if (heightFactor != kUnset)
            H = heightFactor / 1000;
        else
            c->heightFactor = H * 1000;
        c->SetImageSize(W, H);
        c->SetReferenceSegment(vecBeg, vecEnd);
    }
    return c;
}

// ---------------------------------------------------------------- drawing

void BmpRectFrag::DrawCorners(QPainter& g) {
    // The picture's top-left, top-right and bottom-left corners, y negated.
    DrawPicture(g, QPointF(corners[3].x, -corners[3].y), QPointF(corners[2].x, -corners[2].y),
                QPointF(corners[0].x, -corners[0].y));
}

void BmpRectFrag::Snap(QPainter& g, const ViewPort& vp) {
    // The previous frame's snap is cleared first, so a click only takes a node found under the
    // cursor now.
    bSnap = false;
    snapNode = nullptr;
    g.save();
    SnapToNode(g, vp, true, true);
    g.restore();
}

void BmpRectFrag::Draw(QPainter& g, const ViewPort& vp) {
    if (!picture_)
        return;
    const PointD cursor = vp.cursorWorld;
    // State 1 moves the whole picture by the cursor's shift since the last frame; state 2 turns it
    // about its anchor toward the cursor.
    if (iState == 1) {
        Translate(cursor.x - dragPoint.x, cursor.y - dragPoint.y, 0);
        dragPoint = cursor;
    } else if (iState == 2 && !points.empty()) {
        PointD s, e;
        if (ComputeBaseSegment(At(points[0]), cursor, s, e))
            SetReferenceSegment(s, e);
    }
    g.save();
    vp.ApplyTransform(g);
    DrawCorners(g);
    g.restore();
    if (iState == 1 || iState == 2)
        Snap(g, vp);
}

void BmpRectFrag::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (!picture_)
        return;
    const PointD cursor = vp.cursorWorld;
    if (points.empty()) {
        // Hangs by its anchor from the cursor, unturned.
        const PointD s{cursor.x - fsc * anchorOffset.x, cursor.y - fsc * anchorOffset.y};
        SetReferenceSegment(s, {s.x + 100, s.y});
    } else {
        // After the first click, the picture turns about that anchor toward the cursor.
        PointD s, e;
        if (ComputeBaseSegment(At(points[0]), cursor, s, e))
            SetReferenceSegment(s, e);
    }
    g.save();
    vp.ApplyTransform(g);
    DrawCorners(g);
    g.restore();
    Snap(g, vp);
}

bool BmpRectFrag::HitTest(QPainter& g, const ViewPort& vp) {
    if (iState != 0)
        return false;
    bHover =
        picture_ && (PointInQuad(vp.cursorWorld, corners[0], corners[1], corners[2], corners[3]) ||
                     pick::NearCorners(corners.data(), 4, vp));
    if (bHover)
        DrawHoverOutline(g, vp, corners, ProjectDataInstance().dimWid);
    return bHover;
}

// ---------------------------------------------------------------- placing and moving

MapNode* BmpRectFrag::SnappedNode() const {
    return bSnap ? snapNode : nullptr;
}

DimPoint BmpRectFrag::ClickRecord(const ViewPort& vp) const {
    if (MapNode* node = SnappedNode())
        return RecordOf(*node);
    return Free(vp.cursorWorld);
}

void BmpRectFrag::OnClick(const ViewPort& vp) {
    if (bComplete || points.size() >= 2)
        return;
    const DimPoint r = ClickRecord(vp);
    if (points.empty()) {
        redoPoints.clear();
        points.push_back(r);
        nodeA = SnappedNode();
        if (ProjectDataInstance().iFragNoRotate) {
            // A fixed direction: the picture keeps its own orientation. The
            // direction point names no node, so it moves with the anchor.
            points.push_back(Free({r.x + 1, r.y}));
            nodeB = nullptr;
            bComplete = true;
            Place();
        }
        return;
    }
    // A second click that gives no direction from the anchor is refused with a message, and the
    // fragment waits for another.
    if (NoDirection(points[0], r)) {
        platform::ShowMessage(kNoDirectionText);
        return;
    }
    points.push_back(r);
    nodeB = SnappedNode();
    bComplete = true;
    Place();
}

void BmpRectFrag::OnEditClick(const ViewPort& vp) {
    MainFrameState& frame = FrameState();
    if (iState == 0) {
        // The first click starts an edit only on the hovered fragment and only when no other edit
        // holds bEditIdle. The backup taken here is what CancelEdit restores.
        if (!bHover || !picture_ || !frame.bEditIdle)
            return;
        editBackup = std::make_unique<BmpRectFrag>(*this);
        iState = 1;
        frame.bEditIdle = false;
        dragPoint = vp.cursorWorld;
        return;
    }
    const DimPoint r = ClickRecord(vp);
    if (iState == 1) {
        nodeA = SnappedNode();
        if (points.empty())
            points.push_back(r);
        else
            points[0] = r;
        // Unsigned distances: a click beyond the left or bottom edge puts the
        // picture on the far side of the point.
        anchorOffset = {DistanceToLine(At(r), corners[0], corners[3]),
                        DistanceToLine(At(r), corners[0], corners[1])};
        // With fsc back at 1, ComputeBaseSegment puts the first corner at these distances from the
        // new anchor. A click 2 right of the left edge and 3 above the bottom edge gives
        // anchorOffset (2, 3), so in state 2 the picture turns about that point.
        fsc = 1.0;
        iState = 2;
        return;
    }
    if (iState == 2) {
        if (!points.empty() && NoDirection(points[0], r)) {
            platform::ShowMessage(kNoDirectionText);
            return;
        }
        nodeB = SnappedNode();
        while (points.size() < 2)
            points.push_back(r);
        points[1] = r;
        // The edit is done: the backup is dropped, the plan refreshed and bEditIdle handed back
        // for the next edit.
        editBackup.reset();
        iState = 0;
        Place();
        RefreshPlan();
        frame.bEditIdle = true;
    }
}

void BmpRectFrag::CancelEdit() {
    if (!editBackup) {
        iState = 0;
        return;
    }
    // The whole fragment as it was: points, attached nodes, anchor offset,
    // size and corners.
    const std::unique_ptr<BmpRectFrag> b = std::move(editBackup);
    points = b->points;
    redoPoints = b->redoPoints;
    nodeA = b->nodeA;
    nodeB = b->nodeB;
    anchorOffset = b->anchorOffset;
    fsc = b->fsc;
    widthFactor = b->widthFactor;
    heightFactor = b->heightFactor;
    imageWidth = b->imageWidth;
    imageHeight = b->imageHeight;
    vecBeg = b->vecBeg;
    vecEnd = b->vecEnd;
    corners = b->corners;
    dragPoint = b->dragPoint;
    iState = 0;
}

void BmpRectFrag::Rotate(double angle, PointD centre) {
    // Points bound to nodes stay on their nodes; with both bound, nothing turns.
    if (nodeA && nodeB)
        return;
    for (std::size_t i = 0; i < points.size() && i < 2; ++i) {
        if ((i == 0 && nodeA) || (i == 1 && nodeB))
            continue;
        PointD p = At(points[i]);
        RotatePointAbout(p, centre, angle);
        // Only x and y are taken from the free record, so the point's other fields stay.
        const DimPoint held = Free(p);
        points[i].x = held.x;
        points[i].y = held.y;
    }
    Place();
}

void BmpRectFrag::Translate(double x, double y, double) {
    for (DimPoint& p : points) {
        p.x += x;
        p.y += y;
    }
    if (points.size() >= 2)
        Place();
    else
        SetReferenceSegment({vecBeg.x + x, vecBeg.y + y}, {vecEnd.x + x, vecEnd.y + y});
}

// ---------------------------------------------------------------- XML

void BmpRectFrag::WriteChildren(XmlDoc& xml, XmlDoc::Position el) {
    // Missing points are added to the fragment itself, so the file always holds a vecBeg and a
    // vecEnd. An empty fragment gets (0, 0) and (10, 0).
    if (points.empty()) {
        points.push_back(DimPoint{});
        points.push_back(DimPoint{10, 0, 0});
    }
    if (points.size() < 2)
        points.push_back(DimPoint{points[0].x + 10, points[0].y, 0});
    const double scale = PlanScale();
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueString(el, "name", streamName_);
    xml.AddValueFixed(el, "smx", anchorOffset.x, 10);
    xml.AddValueFixed(el, "smy", anchorOffset.y, 10);
    // Factors are written divided by the plan scale, as in GetLengthMm. An unset factor is written
    // as 1, which LoadXml reads back as unset.
    xml.AddValueDouble(el, "scale", widthFactor == kUnset ? 1.0 : widthFactor / scale);
    xml.AddValueDouble(el, "scaley", heightFactor == kUnset ? 1.0 : heightFactor / scale);
    xml.AddValueDouble(el, "fsc", fsc);
    // Ends on nodes are named as the nodes are now.
    const DimPoint p0 = nodeA ? RecordOf(*nodeA) : points[0];
    const DimPoint p1 = nodeB ? RecordOf(*nodeB) : points[1];
    p0.SaveXml(xml, xml.AddElement(el, "vecBeg"));
    p1.SaveXml(xml, xml.AddElement(el, "vecEnd"));
}

std::optional<XmlDoc::Position> BmpRectFrag::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    // Written as an Object element typed BmpRect under the root; SaveXmlElement writes the same
    // children into a BmpRect element under a given parent.
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "BmpRect");
    WriteChildren(xml, el);
    return el;
}

void BmpRectFrag::SaveXmlElement(XmlDoc& xml, XmlDoc::Position parent) {
    const auto el = xml.AddElement(parent, "BmpRect");
    xml.SetAttribute(el, "type", "BmpRect");
    WriteChildren(xml, el);
}

BmpRectFrag* BmpRectFrag::LoadXml(const XmlDoc& xml, XmlRange el, Manag* manager,
                                  DocStorage& storage) {
    std::string name;
    // An element without a name, a vecBeg or a vecEnd gives no fragment rather than an error.
    if (!xml.ChildText(el, "name", name))
        return nullptr;
    const auto begs = xml.FindChildren(el, "vecBeg");
    const auto ends = xml.FindChildren(el, "vecEnd");
    if (begs.empty() || ends.empty())
        return nullptr;
    double series = 1, scale = kUnset, scaley = kUnset, smx = 0, smy = 0, f = 1;
    const bool hasSeries = xml.ChildNumber(el, "orientNumber", series);
    const bool hasScale = xml.ChildNumber(el, "scale", scale);
    const bool hasScaleY = xml.ChildNumber(el, "scaley", scaley);
    xml.ChildNumber(el, "smx", smx);
    xml.ChildNumber(el, "smy", smy);
    const bool hasFsc = xml.ChildNumber(el, "fsc", f);

    // LoadPictureFromStream throws Err for bytes that are not a picture or have no size. The
    // unique_ptr then frees the fragment, and the plan reader prefixes the fragment's name.
    const DocStream stream = storage.OpenStream(name);
    auto frag = std::make_unique<BmpRectFrag>();
    const DimPoint p0 = DimPoint::LoadXml(xml, begs.front());
    const DimPoint p1 = DimPoint::LoadXml(xml, ends.front());
    // Nodes are looked up from the saved points before the picture is placed, so FollowAnchorNodes
    // can move the ends onto them.
    frag->nodeA = ResolveNodeIn(p0, manager);
    frag->nodeB = ResolveNodeIn(p1, manager);
    // 1 is "not set" in the file as in memory.
    if (hasScale && scale != kUnset)
        frag->widthFactor = scale * PlanScale();
    if (hasScaleY && scaley != kUnset)
        frag->heightFactor = scaley * PlanScale();
    if (hasFsc)
        frag->fsc = f;
    frag->anchorOffset = {smx, smy};
    frag->LoadPictureFromStream(stream.SharedBytes(), name, AnchorAsSaved(p0, frag->nodeA), p1);
    if (hasSeries)
        frag->orientNumber = static_cast<int>(series);
    frag->bPlan = true;
    // Ends found on their nodes sit exactly on them.
    frag->FollowAnchorNodes();
    return frag.release();
}

// ---------------------------------------------------------------- keys, registration

bool StepFragmentScale(ManagPlan& plan, int toolMode, bool plus) {
    // Steps the size only while the fragment tool is creating a fragment that is not yet complete
    // and fragment scaling is on. A false result means nothing was changed.
    if (toolMode != ToolMode::BmpRectFrag || !ProjectDataInstance().iFragScaling)
        return false;
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool)
        return false;
    auto* frag = dynamic_cast<BmpRectFrag*>(plan.newShapeTool.shape);
    if (!frag || frag->IsComplete())
        return false;
    if (plus)
        frag->ScaleUp();
    else
        frag->ScaleDown();
    return true;
}

void RegisterFragmentShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::BmpRectFrag, [] { return new BmpRectFrag; });
    ShapeRegistry::RegisterKind<BmpRectFrag>(ShapeKind::BmpRectFrag);
    ShapeRegistry::RegisterCopierExact<BmpRectFrag>(CopyOrder::BmpRectFrag);
    ShapeRegistry::RegisterPlanReader(
        "BmpRect", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            // The name is read before the load so an error can be prefixed with it; it is empty
            // when the element has none.
            std::string name;
            xml.ChildText(el, "name", name);
            try {
                return BmpRectFrag::LoadXml(xml, el, ctx.manager, ProjectDataInstance().docStorage);
            } catch (const Err& e) {
                throw Err("фрагмент \"" + name + "\": " + e.Message());
            }
        });
    // All three hooks re-seat bound ends through FollowAnchorNodes: after a restore, when one of
    // the fragment's own nodes is reported, and when the Plan refreshes.
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::BmpRectFrag, [](Shape& s) {
        if (auto* f = dynamic_cast<BmpRectFrag*>(&s))
            f->FollowAnchorNodes();
    });
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::BmpRectFrag, [](Shape& s, MapNode& node) {
        auto* f = dynamic_cast<BmpRectFrag*>(&s);
        if (f && (f->nodeA == &node || f->nodeB == &node))
            f->FollowAnchorNodes();
    });
    ShapeRegistry::RegisterHook(ShapeRegistry::Hook::RefreshOnPlan, [](Shape& s, Manag&) {
        if (auto* f = dynamic_cast<BmpRectFrag*>(&s))
            f->FollowAnchorNodes();
    });
}
