/*
 * Draws, places, edits and stores a text shape. AskText fills the text from the dialog; OnClick
 * then records the anchor and, with a leader, the leader end, with clickState counting the clicks.
 * Editing from the move mode runs through iState: OnEditClick on a hovered text opens the dialog,
 * keeps a backup and sets state 1, later clicks take the anchor and then the leader end through
 * TakeEditEnd, and FinishEdit or CancelEdit close the edit. DrawTextAt recomputes textBox and
 * boxCorners on every draw, and HitTest and GetOutlinePoints read them. EditedTextInstance points
 * at the text under edit, so the size keys can reach it.
 */
#include "shapes/MyText.h"

#include <QPainter>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/Shell.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "shapes/Sline.h"
#include "shapes/TextDialog.h"

namespace {

constexpr quint32 kHoverRed = 0xFFFF0000;

// Flips y, because Plan coordinates have y up and drawing coordinates have y down: (3, 5) becomes
// (3, -5).
QPointF Drawing(PointD p) {
    return QPointF(p.x, -p.y);
}

PointD At(const DimPoint& d) {
    return PointD{d.x, d.y};
}

// Packs the channels as 0x00BBGGRR, the layout colref keeps: (255, 128, 0) gives 0x000080FF.
std::uint32_t ColorRefOf(int r, int g, int b) {
    return std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) |
           (std::uint32_t(b & 0xFF) << 16);
}

// The node's place and identity, as a record of an end that hangs on it.
DimPoint RecordOf(MapNode& node) {
    DimPoint r = node.GetPointRecord();
    // The z of each record placed by this file is forced to 0.
    r.z = 0;
    return r;
}

// The place of a record whose node is gone.
DimPoint Unnamed(const DimPoint& r) {
    // Builds a fresh record from x, y and z alone, so any other field of the old record takes its
    // default.
    return DimPoint{r.x, r.y, r.z};
}

}  // namespace

MyText*& EditedTextInstance() {
    // The destructor and FinishEdit clear this pointer when it points at their own text.
    static MyText* text = nullptr;
    return text;
}

const std::vector<double>& MyText::KeySizes() {
    // Kept in ascending order, because StepSize searches it forward for + and backward for -.
    static const std::vector<double> sizes{1,  2,  3,  4,  6,  8,  10, 12, 14, 16, 18,
                                           20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40};
    return sizes;
}

// ---------------------------------------------------------------- construction

MyText::MyText() {
    iLayer = 100;
    // Colour 0 is black in 0x00BBGGRR; SetColorRef also takes the pen width from the settings.
    SetColorRef(0);
}

MyText::MyText(const MyText& other) : Shape(other) {
    // Runs after Shape's copy and copies every MyText field except backupCopy, so a clone carries
    // no pending edit.
    CopyPointState(other);
    CopyFields(other);
}

MyText& MyText::operator=(const MyText& other) {
    if (this != &other) {
        CopyPointState(other);
        CopyFields(other);
    }
    return *this;
}

MyText::~MyText() {
    // A text deleted while under edit must not leave the size keys pointing at it.
    if (EditedTextInstance() == this)
        EditedTextInstance() = nullptr;
}

// backupCopy is left out, since it belongs only to this object's own edit.
void MyText::CopyFields(const MyText& o) {
    nodeA = o.nodeA;
    nodeB = o.nodeB;
    iState = o.iState;
    bHover = o.bHover;
    DimPoint1 = o.DimPoint1;
    DimPoint2 = o.DimPoint2;
    shHeight = o.shHeight;
    str = o.str;
    textBox = o.textBox;
    iRadio = o.iRadio;
    bVinLine = o.bVinLine;
    textOrigin = o.textOrigin;
    clickState = o.clickState;
    boxCorners = o.boxCorners;
    colref = o.colref;
    penWidth = o.penWidth;
    bTextEntered = o.bTextEntered;
}

Shape* MyText::Clone() const {
    return new MyText(*this);
}

void MyText::SetColor(int r, int g, int b) {
    SetColorRef(ColorRefOf(r, g, b));
}

void MyText::SetColorRef(std::uint32_t colorRef) {
    colref = colorRef;
    // The pen width is refreshed from the dimension width setting each time the colour is set.
    penWidth = Settings().dimWid;
}

void MyText::SetTextProps(const std::string& text, float height, bool leader, int anchor,
                          std::uint32_t colorRef) {
    SetColorRef(colorRef);
    bVinLine = leader;
    iRadio = anchor;
    shHeight = height;
    str = text;
}

std::uint32_t MyText::Argb() const {
    // Reorders the channels to 0xAARRGGBB with full alpha: colref 0x000080FF gives 0xFFFF8000.
    const std::uint32_t r = colref & 0xFF, g = (colref >> 8) & 0xFF, b = (colref >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------- layout and drawing

MyText::Layout MyText::LayoutAt(PointD anchor, double w, double h, int anchorPosition) {
    // Positions 1 and 0 put the anchor at the top-left of the box, 2 at the top-right, 3 at the
    // bottom-left, 4 at the bottom-right, 5 at the top-centre and 6 at the bottom-centre. For
    // example, anchor (10, 20) with w 4, h 2 and position 4 gives x 6, y 22, so the box starts at
    // (6, -22) and its bottom-right corner is (10, -20), the anchor flipped.
    double x = anchor.x, y = anchor.y;
    switch (anchorPosition) {
        case 2:
            x -= w;
            break;
        case 3:
            y += h;
            break;
        case 4:
            x -= w;
            y += h;
            break;
        case 5:
            x -= w / 2;
            break;
        case 6:
            x -= w / 2;
            y += h;
            break;
        default:
            break;
    }
    return Layout{QPointF(x, -y), QRectF(x, -y, w, h)};
}

void MyText::DrawTextAt(QPainter& g, PointD anchor, bool frame) {
    const draw::TextFont font{"Arial", shHeight, draw::FontRegular};
    // Measured again on every draw, so a changed string, height or anchor moves the box at once.
    const QSizeF size = draw::MeasureText(str, font);
    const Layout layout = LayoutAt(anchor, size.width(), size.height(), iRadio);
    textOrigin = layout.origin;
    textBox = layout.box;
    const QRectF& b = textBox;
    // Stored as top-left, top-right, bottom-left, bottom-right in drawing y. HitTest reads [0] and
    // [3], and GetOutlinePoints flips them back to Plan y.
    boxCorners = {PointD{b.left(), b.top()}, PointD{b.left() + b.width(), b.top()},
                  PointD{b.left(), b.top() + b.height()},
                  PointD{b.left() + b.width(), b.top() + b.height()}};
    draw::DrawText(g, str, font, textOrigin, Argb());
    if (frame) {
        const draw::ScopedPen pen(g, draw::MakePen(Argb(), penWidth));
        g.setBrush(Qt::NoBrush);
        g.drawRect(textBox);
    }
}

void MyText::DrawLeader(QPainter& g, PointD from, PointD to) const {
    const draw::ScopedPen pen(g, draw::MakePen(Argb(), penWidth));
    g.drawLine(Drawing(from), Drawing(to));
}

void MyText::Snap(QPainter& g, const ViewPort& vp) {
    // Clears the last snap first, so a stale node is never taken. The save and restore keep any
    // pen the snap routines set from reaching the text drawing.
    bSnap = false;
    snapNode = nullptr;
    g.save();
    if (!SnapToNode(g, vp, true, true))
        SnapToSlineEnd(g, vp);
    g.restore();
}

void MyText::Draw(QPainter& g, const ViewPort& vp) {
    // With text hidden nothing is drawn, and the box from the last draw stays as it was.
    if (!Settings().bShowText)
        return;
    // States 1 and 2 are an edit under way, where an end follows the pointer and snaps.
    if (iState == 1 || iState == 2)
        Snap(g, vp);
    g.save();
    vp.ApplyTransform(g);
    const PointD cursor = vp.cursorWorld;
    // In state 1 the whole text moves with the pointer while its leader still ends at DimPoint2.
    // In state 2 the text stays framed at DimPoint1 and its leader runs to the pointer.
    if (iState == 1) {
        DrawTextAt(g, cursor, bVinLine);
        if (bVinLine)
            DrawLeader(g, cursor, At(DimPoint2));
    } else if (iState == 2) {
        DrawTextAt(g, At(DimPoint1), true);
        DrawLeader(g, cursor, At(DimPoint1));
    } else {
        DrawTextAt(g, At(DimPoint1), bVinLine);
        if (bVinLine)
            DrawLeader(g, At(DimPoint2), At(DimPoint1));
    }
    g.restore();
}

void MyText::DrawPreview(QPainter& g, const ViewPort& vp) {
    // Until AskText succeeds there is nothing to show.
    if (!bTextEntered)
        return;
    Snap(g, vp);
    g.save();
    vp.ApplyTransform(g);
    // With clickState 0 the text follows the pointer. With clickState 1 it sits at the anchor and
    // its leader runs to the pointer.
    if (clickState == 0) {
        DrawTextAt(g, vp.cursorWorld, bVinLine);
    } else {
        DrawTextAt(g, At(DimPoint1), bVinLine);
        if (bVinLine)
            DrawLeader(g, vp.cursorWorld, At(DimPoint1));
    }
    g.restore();
}

bool MyText::HitTest(QPainter& g, const ViewPort& vp) {
    // Only a text at rest can be hovered, so a text under its own edit is never hit.
    if (iState != 0)
        return false;
    const PointD c = vp.cursorDrawing;
    const PointD& tl = boxCorners[0];
    const PointD& br = boxCorners[3];
    // The test uses strict inequalities in drawing coordinates, the same y-down space as
    // boxCorners, so a pointer exactly on the frame is not a hit.
    bHover = c.x > tl.x && c.x < br.x && c.y > tl.y && c.y < br.y;
    if (bHover) {
        g.save();
        vp.ApplyTransform(g);
        {
            // The hover frame is drawn red, at twice the pen width.
            const draw::ScopedPen pen(g, draw::MakePen(kHoverRed, 2 * penWidth));
            g.setBrush(Qt::NoBrush);
            g.drawRect(QRectF(tl.x, tl.y, br.x - tl.x, br.y - tl.y));
        }
        g.restore();
    }
    return bHover;
}

// ---------------------------------------------------------------- placing

MapNode* MyText::SnappedNode() const {
    // A node is returned only while bSnap says the last snap held.
    return bSnap ? snapNode : nullptr;
}

DimPoint MyText::ClickRecord(const ViewPort& vp) const {
    DimPoint r;
    // The order of preference is a snapped node, then a snapped position without a node, then the
    // raw cursor.
    if (MapNode* node = SnappedNode()) {
        r = RecordOf(*node);
    } else if (bSnap) {
        // Another line's end gives only its place.
        r.x = snapPos.x;
        r.y = snapPos.y;
    } else {
        r.x = vp.cursorWorld.x;
        r.y = vp.cursorWorld.y;
    }
    r.z = 0;
    return r;
}

void MyText::OnClick(const ViewPort& vp) {
    // A completed text ignores further clicks.
    if (bComplete)
        return;
    const DimPoint r = ClickRecord(vp);
    // Without a leader, one click finishes the text. With a leader, a second click takes the
    // leader end into DimPoint2 and nodeB.
    if (clickState == 0) {
        nodeA = SnappedNode();
        DimPoint1 = r;
        if (bVinLine)
            clickState = 1;
        else
            bComplete = true;
    } else {
        nodeB = SnappedNode();
        DimPoint2 = r;
        bComplete = true;
    }
}

bool MyText::AskText() {
    ProjectSettings& pd = Settings();
    TextDialogRequest request;
    request.newText = true;
    // The dialog opens with the document's last size, leader, anchor and colour.
    request.size = pd.textSize;
    request.leader = pd.bTextLeader;
    request.anchor = pd.iTextAnchor;
    request.colref = ColorRefOf(pd.rText, pd.gText, pd.bText);
    const std::optional<TextDialogAnswer> answer = AskTextDialog(request);
    if (!answer) {
        // Ends the text tool, which discards this text.
        ShellInstance().ResetMode(false);
        return false;
    }
    // The choices of a new text are the defaults of the next one.
    pd.textSize = static_cast<float>(answer->size);
    pd.iTextAnchor = answer->anchor;
    pd.bTextLeader = answer->leader;
    // Unpacks colref back into the settings' separate channels, the reverse of ColorRefOf.
    pd.rText = int(answer->colref & 0xFF);
    pd.gText = int((answer->colref >> 8) & 0xFF);
    pd.bText = int((answer->colref >> 16) & 0xFF);
    bTextEntered = true;
    // Switching to the Plan view in text mode lets the following clicks place this text.
    ShellInstance().ActivateView(ViewId::Plan);
    FrameState().iMode = ToolMode::MyText;
    // The dialog size becomes the Plan height: size 16 gives 16 x 0.0625 = 1.
    SetTextProps(answer->text, static_cast<float>(answer->size * kSizeToHeight), answer->leader,
                 pd.iTextAnchor, answer->colref);
    return true;
}

void MyText::StepSize(bool plus) {
    ProjectSettings& pd = Settings();
    const float current = pd.textSize;
    const std::vector<double>& sizes = KeySizes();
    // When no listed size lies beyond the current one, the size stays: + at 40 leaves 40.
    double next = current;
    // From a size off the list (the dialog's 0.5, an old document's) the
    // keys go to the nearest listed size in their direction.
    if (plus) {
        // The comparison is in float. For example, 5 with + finds 6 and with - finds 4, and 0.5
        // with + finds 1.
        for (double s : sizes)
            if (static_cast<float>(s) > current) {
                next = s;
                break;
            }
    } else {
        for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
            if (static_cast<float>(*it) < current) {
                next = *it;
                break;
            }
    }
    pd.textSize = static_cast<float>(next);
    // The document size and this text's height change together.
    shHeight = static_cast<float>(next * kSizeToHeight);
}

// ---------------------------------------------------------------- editing

void MyText::OnEditClick(const ViewPort& vp) {
    // Hidden texts cannot be edited.
    if (!Settings().bShowText)
        return;
    MainFrameState& frame = FrameState();
    if (bHover && iState == 0) {
        // A hovered text opens only when no other edit holds bEditIdle.
        if (!frame.bEditIdle)
            return;
        TextDialogRequest request;
        request.newText = false;
        request.text = str;
        // Multiplying by 16 turns the Plan height back into the dialog size, the inverse of
        // kSizeToHeight.
        request.size = shHeight * 16.0;
        request.leader = bVinLine;
        request.anchor = iRadio;
        request.colref = colref;
        const std::optional<TextDialogAnswer> answer = AskTextDialog(request);
        // A cancel leaves the text as it was and the edit slot free.
        if (!answer) {
            iState = 0;
            frame.bEditIdle = true;
            return;
        }
        // The backup is taken before the new properties are set, so CancelEdit can bring the old
        // ones back.
        backupCopy = std::make_unique<MyText>(*this);
        Settings().textSize = static_cast<float>(answer->size);
        SetTextProps(answer->text, static_cast<float>(answer->size * kSizeToHeight), answer->leader,
                     answer->anchor, answer->colref);
        // In state 1 the anchor follows the pointer. Clearing bEditIdle blocks other edits, and
        // the instance pointer lets the size keys reach this text.
        iState = 1;
        frame.bEditIdle = false;
        EditedTextInstance() = this;
        return;
    }
    if (iState != 1 && iState != 2)
        return;
    // Read before TakeEditEnd, which stores into the end of the current state.
    const bool anchorPlaced = iState == 1;
    TakeEditEnd(vp);
    // With a leader, the anchor click leads to state 2 for the leader end, and from then on the
    // size keys no longer reach this text.
    if (anchorPlaced && bVinLine) {
        iState = 2;
        EditedTextInstance() = nullptr;
        return;
    }
    FinishEdit();
    RefreshPlan();
}

bool MyText::EndEditWhereShown(const ViewPort& vp) {
    if (!backupCopy || (iState != 1 && iState != 2))
        return false;
    // Takes the end of the current state at the pointer or its snap, then closes the edit.
    TakeEditEnd(vp);
    FinishEdit();
    return true;
}

void MyText::TakeEditEnd(const ViewPort& vp) {
    // A node keeps its whole identity, the photo of a single-photo point
    // included, so the end is found again after saving.
    const DimPoint r = ClickRecord(vp);
    if (iState == 1) {
        nodeA = SnappedNode();
        DimPoint1 = r;
    } else {
        nodeB = SnappedNode();
        DimPoint2 = r;
    }
}

void MyText::FinishEdit() {
    iState = 0;
    // Dropping the backup makes the new properties final, so CancelEdit has nothing left to
    // restore.
    backupCopy.reset();
    FrameState().bEditIdle = true;
    if (EditedTextInstance() == this)
        EditedTextInstance() = nullptr;
}

void MyText::CancelEdit() {
    if (!backupCopy)
        return;
    // The backup is moved out first, so backupCopy ends empty and CopyFields reads from a separate
    // object.
    std::unique_ptr<MyText> backup = std::move(backupCopy);
    CopyFields(*backup);
    iState = 0;
}

// ---------------------------------------------------------------- following and moving

bool MyText::Holds(const MapNode* node) const {
    // A text without an owner counts every node as held.
    return !owner || ListHoldsNode(*owner, node);
}

DimPoint MyText::StoredEnd(const DimPoint& record, MapNode* node) const {
    if (!node)
        return record;
    // With no node, the record is kept as it is. With a node still held, the node's current record
    // is used, so any renumbering shows. With a deleted node, only the place is kept.
    return Holds(node) ? RecordOf(*node) : Unnamed(record);
}

void MyText::FollowNodes() {
    // A deleted node lets its end go where it was.
    for (auto [node, record] : {std::pair{&nodeA, &DimPoint1}, std::pair{&nodeB, &DimPoint2}}) {
        if (*node)
            *record = StoredEnd(*record, *node);
        // An end whose node was deleted is cut loose, so later saves, moves and rotations treat it
        // as free.
        if (*node && !Holds(*node))
            *node = nullptr;
    }
}

void MyText::Rotate(double angle, PointD centre) {
    for (auto [point, node] : {std::pair{&DimPoint1, nodeA}, std::pair{&DimPoint2, nodeB}}) {
        // Tied ends are skipped, because they go where their nodes go.
        if (node)
            continue;
        PointD p = At(*point);
        RotatePointAbout(p, centre, angle);
        point->x = p.x;
        point->y = p.y;
    }
}

// Free ends move with their plan (joining partial plans moves them); tied
// ends follow their nodes.
void MyText::Translate(double dx, double dy, double) {
    for (auto [point, node] : {std::pair{&DimPoint1, nodeA}, std::pair{&DimPoint2, nodeB}}) {
        if (node)
            continue;
        point->x += dx;
        point->y += dy;
    }
}

std::vector<PointD> MyText::GetOutlinePoints() {
    std::vector<PointD> out;
    // The leader end comes first when present, then the anchor, then the four box corners flipped
    // back to Plan y.
    if (bVinLine)
        out.push_back(At(DimPoint2));
    out.push_back(At(DimPoint1));
    for (const PointD& c : boxCorners)
        out.push_back(PointD{c.x, -c.y});
    return out;
}

// ---------------------------------------------------------------- XML

std::optional<XmlDoc::Position> MyText::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "MyText");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueCString(el, "str", str);
    xml.AddValueFloat(el, "shHeight", shHeight);
    xml.AddValueInt(el, "iRadio", iRadio);
    xml.AddValueBool(el, "bVinLine", bVinLine);
    xml.AddValueUnsigned(el, "colref", colref);
    // Nodes renumbered or deleted since the ends were placed are named as
    // they are now.
    StoredEnd(DimPoint1, nodeA).SaveXml(xml, xml.AddElement(el, "DimPoint1"));
    // DimPoint2 is written only with a leader, as the loader reads it only then.
    if (bVinLine)
        StoredEnd(DimPoint2, nodeB).SaveXml(xml, xml.AddElement(el, "DimPoint2"));
    return el;
}

MyText* LoadMyTextXml(const XmlDoc& xml, XmlRange el, Manag* manager) {
    // series defaults to 1 when orientNumber is absent, and bVinLine absent means no leader.
    double series = 1, height = 0, radio = 0, leader = 0, colour = 0;
    std::string text;
    const bool hasSeries = xml.ChildNumber(el, "orientNumber", series);
    const bool hasHeight = xml.ChildNumber(el, "shHeight", height);
    const bool hasRadio = xml.ChildNumber(el, "iRadio", radio);
    xml.ChildNumber(el, "bVinLine", leader);
    const bool hasColour = xml.ChildNumber(el, "colref", colour);
    const bool hasText = xml.ChildText(el, "str", text);
    // Documents older than the version number kept dialog sizes.
    if (hasHeight && Settings().progVersion == -1)
        height *= MyText::kSizeToHeight;

    auto t = std::make_unique<MyText>();
    if (hasSeries)
        t->orientNumber = static_cast<int>(series);
    // Loads the record, or a default one when the element is missing, and looks up its node in
    // manager.
    auto readEnd = [&](const char* name, DimPoint& record, MapNode*& node) {
        const auto found = xml.FindChildren(el, name);
        record = found.empty() ? DimPoint{} : DimPoint::LoadXml(xml, found.front());
        node = ResolveNodeIn(record, manager);
    };
    readEnd("DimPoint1", t->DimPoint1, t->nodeA);
    if (leader != 0)
        readEnd("DimPoint2", t->DimPoint2, t->nodeB);
    // The required values are checked after the ends are read; a missing one discards the whole
    // text through the unique_ptr.
    if (!hasText || !hasHeight || !hasRadio || !hasColour)
        return nullptr;
    t->SetTextProps(text, static_cast<float>(height), leader != 0, static_cast<int>(radio),
                    static_cast<std::uint32_t>(colour));
    // Ends found on their nodes sit exactly on them, not on the stored digits.
    t->FollowNodes();
    // A loaded text is complete, so clicks never place it again.
    t->bComplete = true;
    return t.release();
}

// ---------------------------------------------------------------- commands

bool StartText(ManagPlan& plan) {
    plan.StartPlanShape(ToolMode::MyText);
    // A text exists only when StartPlanShape left the plan creating with a MyText as the placed
    // shape.
    auto* text = plan.bCreating ? dynamic_cast<MyText*>(plan.placedShape) : nullptr;
    // After a cancel, AskText has already reset the mode, so false is returned without touching
    // the text.
    return text && text->AskText();
}

bool StepTextSize(ManagPlan& plan, int toolMode, bool plus) {
    MyText* text = nullptr;
    // In text mode the tool's shape steps. In move mode the text under edit steps, which
    // EditedTextInstance holds only until its anchor is placed.
    if (toolMode == ToolMode::MyText && plan.bCreating)
        text = dynamic_cast<MyText*>(plan.newShapeTool.shape);
    else if (toolMode == ToolMode::Move)
        text = EditedTextInstance();
    if (!text)
        return false;
    text->StepSize(plus);
    return true;
}
