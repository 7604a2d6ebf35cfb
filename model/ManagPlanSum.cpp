#include "model/ManagPlanSum.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"

namespace {

// Painting order: lowest layer first, list order among equals.
void SortByLayer(std::vector<Shape*>& shapes) {
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Shape* a, const Shape* b) { return a->iLayer < b->iLayer; });
}

}  // namespace

ManagPlanSum::ManagPlanSum() : ManagPlan(0) {}

ManagPlanSum::~ManagPlanSum() {
    mergedNodes_.entries().clear();
    mergedShapes_.entries().clear();
    parts_.clear();
    retiredCopies_.clear();
}

void ManagPlanSum::PaintPlan(QPainter& g, const ViewPort& vp) {
    std::vector<Shape*> nodes, shapes;
    for (const auto& part : parts_) {
        nodes.insert(nodes.end(), part->copy->nodeList.begin(), part->copy->nodeList.end());
        shapes.insert(shapes.end(), part->copy->drawList.begin(), part->copy->drawList.end());
    }
    vp.ApplyTransform(g);
    currentTool->PaintPass(g, vp);
    SortByLayer(shapes);
    for (Shape* s : shapes)
        s->Draw(g, vp);
    std::vector<Shape*> own(drawList.begin(), drawList.end());
    SortByLayer(own);
    for (Shape* s : own)
        s->Draw(g, vp);
    for (Shape* s : nodes)
        s->Draw(g, vp);
    if (state != kIdle && !parts_.empty())
        parts_.back()->copy->PaintPlan(g, vp);
}

void ManagPlanSum::AddPartialPlan(PointD point, ManagPlan& part) {
    TakeIn(point, part, nullptr, nullptr, std::nullopt);
}

void ManagPlanSum::TakeIn(PointD point, ManagPlan& part, const PointD* origin, const PlanTurn* turn,
                          std::optional<double> drawingsZ) {
    if (FindPart(part)) {
        platform::ShowMessage("элемент есть");
        return;
    }
    part.initPoint = point;
    auto entry = std::make_unique<PlanPart>();
    entry->source = &part;
    entry->turn = turn ? *turn : PlanTurn::OfPlan(part.orientNumber);
    entry->drawingsZ = drawingsZ ? *drawingsZ : entry->turn.z;
    entry->copy = std::make_unique<ManagPlan>(part, origin, &entry->turn, entry->drawingsZ);
    entry->copy->lastDragPoint = PointD{0, 0};
    entry->copy->dragStarted = true;
    parts_.push_back(std::move(entry));
    state = kPlacing;
}

void ManagPlanSum::FixAnchor(PointD point) {
    if (parts_.empty())
        return;
    ManagPlan& copy = *parts_.back()->copy;
    lastAngle = 0;
    pivot = point;
    copy.rotPoint = point;
    copy.DragPlan(point);
    state = kTurning;
}

void ManagPlanSum::FixAngle(PointD point) {
    if (parts_.empty())
        return;
    ManagPlan& copy = *parts_.back()->copy;
    TurnLastPart(point);
    copy.rotAngle = lastAngle;
    copy.placed = true;
    copy.endPoint = point;
    state = kIdle;
    FrameState().iMode = ToolMode::None;
    const PointD o = copy.origin;
    if (o.x == 0 && o.y == 0)
        return;
    // Placed by its anchor marker, which is never saved: the placement is
    // kept as that of the plan's origin, where the turn took it, so that
    // the part replayed on reopening (here or by another copy of the
    // program) stands where it was placed. The part is taken in afresh by
    // that placement, so the open document already shows the reopened one.
    const double c = std::cos(lastAngle), s = std::sin(lastAngle);
    const PointD turned{c * o.x - s * o.y, s * o.x + c * o.y};
    const PointD anchor{copy.rotPoint.x - turned.x, copy.rotPoint.y - turned.y};
    const PointD end{point.x - turned.x, point.y - turned.y};
    const PointD init = copy.initPoint;
    ManagPlan& source = *parts_.back()->source;
    const PlanTurn turn = parts_.back()->turn;
    const double drawingsZ = parts_.back()->drawingsZ;
    DropPart(parts_.end() - 1);
    ReplayPlacement(source, init, anchor, end, &turn, drawingsZ);
}

void ManagPlanSum::ReplayPlacement(ManagPlan& part, PointD init, PointD anchor, PointD end,
                                   const PlanTurn* turn, std::optional<double> drawingsZ) {
    static const PointD kOwnOrigin{0, 0};
    TakeIn(init, part, &kOwnOrigin, turn, drawingsZ);
    FixAnchor(anchor);
    FixAngle(end);
}

void ManagPlanSum::TurnLastPart(PointD towards) {
    const double a = DirectionAngle(pivot, towards);
    parts_.back()->copy->RotatePlan(a - lastAngle, pivot, false);
    lastAngle = a;
}

void ManagPlanSum::FollowCursor(PointD point) {
    if (parts_.empty())
        return;
    if (state == kPlacing)
        parts_.back()->copy->DragPlan(point);
    else if (state == kTurning)
        TurnLastPart(point);
}

void ManagPlanSum::CancelPlacing() {
    if (state == kIdle)
        return;
    state = kIdle;
    if (!parts_.empty() && !parts_.back()->copy->placed)
        DropPart(parts_.end() - 1);
}

void ManagPlanSum::DropPart(std::vector<std::unique_ptr<PlanPart>>::iterator part) {
    // The gathered lists would name the copy's shapes after they are gone.
    mergedNodes_.entries().clear();
    mergedShapes_.entries().clear();
    parts_.erase(part);
}

void ManagPlanSum::NodesTurnedWithoutDrawings(const ManagPlan& source, double z) {
    for (const auto& part : parts_)
        if (part->source == &source)
            part->drawingsZ += z;
}

void ManagPlanSum::RemovePart(const ManagPlan& source) {
    auto it = std::find_if(parts_.begin(), parts_.end(),
                           [&](const auto& p) { return p->source == &source; });
    if (it != parts_.end())
        DropPart(it);
}

void ManagPlanSum::ClearParts() {
    mergedNodes_.entries().clear();
    mergedShapes_.entries().clear();
    parts_.clear();
    retiredCopies_.clear();
    state = kIdle;
}

bool ManagPlanSum::RetakePart(ManagPlan& source) {
    if (state != kIdle)
        return false;
    auto it = std::find_if(parts_.begin(), parts_.end(),
                           [&](const auto& p) { return p->source == &source; });
    if (it == parts_.end() || !(*it)->copy->placed)
        return false;
    const std::ptrdiff_t index = it - parts_.begin();
    std::unique_ptr<ManagPlan> old = std::move((*it)->copy);
    const PointD init = old->initPoint, anchor = old->rotPoint, end = old->endPoint;
    const PlanTurn turn = (*it)->turn;
    const double drawingsZ = (*it)->drawingsZ;
    DropPart(it);
    ReplayPlacement(source, init, anchor, end, &turn, drawingsZ);
    // Back to its place: the parts paint and are saved in the order they joined.
    std::rotate(parts_.begin() + index, parts_.end() - 1, parts_.end());
    if (MoveNodeRefs(*old, *parts_[index]->copy))
        retiredCopies_.push_back(std::move(old));
    return true;
}

namespace {

// The nodes of a copy, measuring-object corners included, in list order.
std::vector<MapNode*> NodesOf(ManagPlan& copy) {
    std::vector<MapNode*> nodes;
    for (Shape* s : copy.nodeList) {
        if (auto* n = dynamic_cast<MapNode*>(s))
            nodes.push_back(n);
        else if (auto* o = dynamic_cast<Orientir*>(s))
            for (MapNode& corner : o->corners)
                nodes.push_back(&corner);
    }
    return nodes;
}

}  // namespace

bool ManagPlanSum::MoveNodeRefs(ManagPlan& old, ManagPlan& fresh) {
    // Both copies are made from the plan's node list in its order, which a
    // new point only lengthens: the same place is the same node.
    const std::vector<MapNode*> from = NodesOf(old), to = NodesOf(fresh);
    std::unordered_map<const MapNode*, MapNode*> same;
    std::unordered_set<const MapNode*> oldNodes(from.begin(), from.end());
    for (std::size_t i = 0; i < from.size(); ++i)
        if (i < to.size() && typeid(*from[i]) == typeid(*to[i]) &&
            from[i]->number == to[i]->number && from[i]->page1 == to[i]->page1 &&
            from[i]->page2 == to[i]->page2)
            same[from[i]] = to[i];
    bool stillUsed = false;
    auto redirect = [&](Shape& s) {
        bool changed = false;
        for (MapNode** ref : ShapeRegistry::NodeRefs(s)) {
            if (!oldNodes.count(*ref))
                continue;
            if (auto m = same.find(*ref); m != same.end()) {
                *ref = m->second;
                changed = true;
            } else {
                stillUsed = true;
            }
        }
        return changed;
    };
    for (Shape* s : drawList)
        redirect(*s);
    UpdateStoredCopies(redirect);
    return stillUsed;
}

const ManagPlanSum::PlanPart* ManagPlanSum::FindPart(const ManagPlan& source) const {
    for (const auto& p : parts_)
        if (p->source == &source)
            return p.get();
    return nullptr;
}

ShapeList& ManagPlanSum::GatherNodes() {
    auto& out = mergedNodes_.entries();
    out.clear();
    for (const auto& part : parts_)
        out.insert(out.end(), part->copy->nodeList.begin(), part->copy->nodeList.end());
    return mergedNodes_;
}

ShapeList& ManagPlanSum::GatherShapes() {
    auto& out = mergedShapes_.entries();
    out.clear();
    for (const auto& part : parts_)
        out.insert(out.end(), part->copy->drawList.begin(), part->copy->drawList.end());
    out.insert(out.end(), drawList.begin(), drawList.end());
    return mergedShapes_;
}
