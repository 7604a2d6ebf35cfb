// Upkeep of a photo page's nodes: deletion with renumbering, selection,
// broadcasts over the node list, quarter turns, reset and the coordinate list.
#include <QPainter>

#include "model/Settings.h"
#include "model/BmpRect.h"
#include "model/DimPoint.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/Orientir.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "platform/Numbers.h"

namespace {

// Used by CountDimLinesAt and ApplyDimensionColor, which look at dimension lines only;
// RemoveDimLinesOf also takes the stitch line.
bool IsDimLine(const Shape* s) {
    return ShapeRegistry::IsKind(*s, ShapeKind::DimLine);
}

// The lines of a page that end at its nodes: dimension lines and the stitch
// line, which would otherwise keep pointing at a deleted node.
bool EndsAtNodes(const Shape* s) {
    return IsDimLine(s) || ShapeRegistry::IsKind(*s, ShapeKind::OrientLine);
}

// A null node matches no line, even one whose ends are both unset, so a lookup that found nothing
// removes nothing.
bool EndsAt(const Shape* s, const MapNode* node) {
    return node && (s->nodeA == node || s->nodeB == node);
}

// Takes the page's dimension and stitch lines ending at the node out of the list.
void RemoveDimLinesOf(Manag& page, const MapNode* node) {
    // Erase hands back the next position, so the iterator moves on only when a line stays; a line
    // is passed to Retire only after it has left the list.
    for (auto it = page.nodeList.begin(); it != page.nodeList.end();) {
        Shape* s = *it;
        if (!EndsAtNodes(s) || !EndsAt(s, node)) {
            ++it;
            continue;
        }
        it = page.nodeList.Erase(it);
        page.Retire(s);
    }
}

// Only the first entry equal to the shape is erased. The shape goes to Retire even when it was not
// in the list.
void Unlink(Manag& page, Shape* s) {
    for (auto it = page.nodeList.begin(); it != page.nodeList.end(); ++it) {
        if (*it == s) {
            page.nodeList.Erase(it);
            break;
        }
    }
    page.Retire(s);
}

// Numbers as a text stream writes them by default: six significant digits.
std::string Num(double v) {
    return platform::FormatGeneral(v, 6);
}

}  // namespace

// The lines ending at the node go before the node itself. Then every mono node numbered above it
// moves down by one: deleting 3 of 1..5 leaves 1, 2, 3, 4. Null when no mono node has the number;
// otherwise the node, now out of the list.
MapNodeMono* Manag::DeleteMonoNode(int number) {
    MapNodeMono* node = FindMapNodeMono(number);
    if (!node)
        return nullptr;
    RemoveDimLinesOf(*this, node);
    Unlink(*this, node);
    for (Shape* s : nodeList)
        if (auto* m = dynamic_cast<MapNodeMono*>(s); m && m->number > number)
            m->SetNumber(m->number - 1);
    return node;
}

// Counts dimension lines only, not the stitch line that RemoveDimLinesOf also takes; each match
// adds the bool as 1.
int Manag::CountDimLinesAt(const MapNode* node) const {
    int n = 0;
    for (Shape* s : nodeList)
        n += IsDimLine(s) && EndsAt(s, node);
    return n;
}

// Renumbering touches only paired nodes that share this partner list, not mono nodes, so each
// photo pair keeps its own sequence: deleting 2 of the pair's 1..4 turns 3 into 2 and 4 into 3
// through Renumber, which rebuilds each label.
MapNode* Manag::DeleteMapNode(ShapeList* partnerList, int number) {
    MapNode* node = FindMapNode(partnerList, number);
    if (!node)
        return nullptr;
    RemoveDimLinesOf(*this, node);
    Unlink(*this, node);
    for (Shape* s : nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        if (n && !dynamic_cast<MapNodeMono*>(n) && n->partnerList == partnerList &&
            n->number > number)
            n->Renumber(n->number - 1);
    }
    // The partner photo shows the curves of this page's unpaired points.
    if (partnerList)
        DropLineViewOf(*partnerList, number);
    return node;
}

void Manag::RefreshNodeDependants(MapNode* node) {
    if (!node)
        return;
    for (Shape* s : nodeList)
        ShapeRegistry::FollowNodeOnPhoto(*s, *node);
}

// Only MapNode shapes, subclasses included, are hit-tested; lines and other shapes in the list are
// passed over.
void Manag::HitTestNodes(QPainter& g, const ViewPort& vp) {
    for (Shape* s : nodeList)
        if (dynamic_cast<MapNode*>(s))
            s->HitTest(g, vp);
}

// A mono node under the cursor wins over a paired one. A mono pick records this page in iSelPage3
// and clears the pair pages. A paired pick shows its pair unless Ctrl is held, taking the
// partner's number from the page that owns the partner list or, failing that, from the stored
// partnerPage. A miss clears the node, the first page and the list. Every path redraws all views.
void Manag::SelectNodeAt(const ViewPort& vp) {
    Shell& shell = ShellInstance();
    MainFrameState& frame = FrameState();
    for (Shape* s : nodeList) {
        auto* m = dynamic_cast<MapNodeMono*>(s);
        if (m && m->TestHover(vp)) {
            frame.iSelNode = m->number;
            frame.iSelPage1 = NodeRef::kNone;
            frame.iSelPage2 = NodeRef::kNone;
            frame.iSelPage3 = pageNumber;
            shell.RedrawAllViews();
            return;
        }
    }
    for (Shape* s : nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        if (!n || dynamic_cast<MapNodeMono*>(n) || !n->TestHover(vp))
            continue;
        if (!frame.bCtrlDown) {
            const Manag* partner = shell.FindPageByOwnerList(n->partnerList);
            shell.ShowPair(pageNumber, partner ? partner->pageNumber : n->partnerPage);
        }
        frame.iSelNode = n->number;
        frame.iSelPage1 = n->partnerPage;
        frame.iSelPage2 = n->ownPage;
        frame.iSelPage3 = NodeRef::kNone;
        AddSelectedNodeFromNode(frame.listSelNodes, *n);
        shell.RedrawAllViews();
        return;
    }
    frame.iSelNode = NodeRef::kNone;
    frame.iSelPage1 = NodeRef::kNone;
    frame.listSelNodes.clear();
    shell.RedrawAllViews();
}

void Manag::SetMonochrome(bool on) {
    for (Shape* s : nodeList)
        s->SetMonochrome(on);
}

void Manag::UpdateLabels(bool on) {
    for (Shape* s : nodeList)
        s->UpdateLabel(on);
}

void Manag::ApplyDimensionColor() {
    const ProjectSettings& pd = Settings();
    for (Shape* s : nodeList)
        if (IsDimLine(s))
            s->SetColor(pd.rDimLine, pd.gDimLine, pd.bDimLine);
    ShellInstance().RedrawAllViews();
}

// Nodes take the size directly, measuring objects take it as their corner size, and the same value
// is kept as the dimension font's view size.
void Manag::SetNodeSize(float size) {
    for (Shape* s : nodeList) {
        if (auto* n = dynamic_cast<MapNode*>(s))
            n->SetSize(size);
        else if (auto* o = dynamic_cast<Orientir*>(s))
            o->SetCornerSize(size);
    }
    Settings().dimFontView = static_cast<double>(size);
}

void Manag::RotatePictureLeft() {
    // rotCount stays within -3..3: a fourth left quarter turn brings it back to 0, since four
    // quarter turns restore the picture, so a left turn followed by a right turn also returns it
    // to 0.
    pagePicture->TurnLeft();
    if (--rotCount == -4)
        rotCount = 0;
}

void Manag::RotatePictureRight() {
    // The mirror of the left turn: a fourth right quarter turn wraps 3 to 0.
    pagePicture->TurnRight();
    if (++rotCount == 4)
        rotCount = 0;
}

void Manag::Reset() {
    // Any tool other than the idle one is ended before the shapes go. Then both lists are deleted,
    // retired shapes are freed and the undo history is reset. A Plan page keeps its orientNumber;
    // a photo page goes back to 1.
    if (currentTool != &idleTool)
        EndCurrentTool();
    nodeList.DeleteAll();
    drawList.DeleteAll();
    FreeRetired();
    ResetUndo();
    pagePicture->Release();
    pageNumber = -1;
    if (!dynamic_cast<ManagPlan*>(this))
        orientNumber = 1;
    orientir = nullptr;
}

// The first three corners of the measuring object, as A, B and C, come first (fewer when it has
// fewer), then every MapNode of the list with its number and its Plan position, each value to six
// significant digits.
std::string Manag::WriteCoordinateList() const {
    std::string out;
    if (Orientir* o = const_cast<Manag*>(this)->FindOrientir()) {
        out += "   Координаты опорных точек\n";
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3 && i < static_cast<int>(o->corners.size()); ++i) {
            const PointD& p = o->corners[i].position;
            out += std::string(names[i]) + " :   " + Num(p.x) + "   " + Num(p.y) + "\n";
        }
        out += "\n";
    }
    out += "   Координаты маркиров\n";
    for (Shape* s : nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        if (!n)
            continue;
        out += std::to_string(n->number) + " :   " + Num(n->position.x) + "   " +
               Num(n->position.y) + "\n";
    }
    return out;
}

MapNode* DimPoint::ResolveNode() const {
    // Nodes are looked up in the plan now shown. The result is null when no plan is shown or
    // nodeNumber is kNone.
    Manag* shown = ShellInstance().ShownPlan();
    auto* plan = dynamic_cast<ManagPlan*>(shown);
    if (nodeNumber == kNone || !plan)
        return nullptr;
    // A negative number names a corner, looked up near the stored x, y within its series; page3 >
    // 0 marks a mono node; anything else is a paired node found by its two pages.
    if (nodeNumber < 0) {
        const PointD at{x, y};
        return plan->FindCorner(nodeNumber, &at, series);
    }
    if (page3 > 0)
        return plan->FindMonoByNumber(nodeNumber, page3);
    return plan->FindNodeByNumber(nodeNumber, page1, page2);
}
