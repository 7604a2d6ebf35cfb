#include "model/ManagPlanSum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/SettingsLimits.h"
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
    TakeStaleParts();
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
    TakeIn(point, part, nullptr, nullptr, std::nullopt, 0);
}

void ManagPlanSum::TakeIn(PointD point, ManagPlan& part, const PointD* origin, const PlanTurn* turn,
                          std::optional<double> drawingsZ, double lift) {
    if (FindPart(part)) {
        platform::ShowMessage("элемент есть");
        return;
    }
    part.initPoint = point;
    auto entry = std::make_unique<PlanPart>();
    entry->source = &part;
    entry->turn = turn ? *turn : PlanTurn::OfPlan(part.orientNumber);
    entry->drawingsZ = drawingsZ ? *drawingsZ : entry->turn.z;
    entry->lift = lift;
    entry->copy =
        std::make_unique<ManagPlan>(part, origin, &entry->turn, entry->drawingsZ, entry->lift);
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
    const double lift = parts_.back()->lift;
    DropPart(parts_.end() - 1);
    ReplayPlacement(source, init, anchor, end, &turn, drawingsZ, lift);
}

void ManagPlanSum::ReplayPlacement(ManagPlan& part, PointD init, PointD anchor, PointD end,
                                   const PlanTurn* turn, std::optional<double> drawingsZ,
                                   double lift) {
    static const PointD kOwnOrigin{0, 0};
    TakeIn(init, part, &kOwnOrigin, turn, drawingsZ, lift);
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
    // Within one turn, as the document keeps it: turns to and fro would
    // otherwise add up past what it reads back.
    for (const auto& part : parts_)
        if (part->source == &source)
            part->drawingsZ = settingslimits::WrapDegrees(part->drawingsZ + z);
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
    // What a copy's making calls may search the general plan: no other
    // part is taken again meanwhile.
    struct Taking {
        bool& on;
        explicit Taking(bool& flag) : on(flag) { on = true; }
        ~Taking() { on = false; }
    } taking(retaking_);
    const std::ptrdiff_t index = it - parts_.begin();
    std::unique_ptr<ManagPlan> old = std::move((*it)->copy);
    const PointD init = old->initPoint, anchor = old->rotPoint, end = old->endPoint;
    const PlanTurn turn = (*it)->turn;
    const double drawingsZ = (*it)->drawingsZ;
    const double lift = (*it)->lift;
    DropPart(it);
    // The replayed placement ends the placing mode: the mode of whatever
    // asked for the retake (the user's tool) stays.
    const int mode = FrameState().iMode;
    ReplayPlacement(source, init, anchor, end, &turn, drawingsZ, lift);
    FrameState().iMode = mode;
    // Back to its place: the parts paint and are saved in the order they joined.
    std::rotate(parts_.begin() + index, parts_.end() - 1, parts_.end());
    // What the general plan measured on the part measures it as it is now,
    // as a reopened document does, in every step of its history too.
    const ShapeList& now = parts_[index]->copy->drawList;
    for (Shape* s : drawList)
        ShapeRegistry::FollowFigure(*s, old->drawList, now, drawList);
    UpdateStoredCopies(
        [&](Shape& s) { return ShapeRegistry::FollowFigure(s, old->drawList, now, drawList); });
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
    // A node is matched by the partial plan's node both copies were made
    // from, never by its place in the list or its number: a deletion
    // renumbers the points after it and shortens the list.
    std::unordered_map<std::uint64_t, MapNode*> freshOf;
    for (MapNode* n : NodesOf(fresh))
        if (n->madeFrom != 0)
            freshOf.emplace(n->madeFrom, n);
    const std::vector<MapNode*> from = NodesOf(old);
    const std::unordered_set<const MapNode*> oldNodes(from.begin(), from.end());
    bool stillUsed = false;
    // Moves the references and answers the nodes they now hang on.
    auto redirect = [&](Shape& s) {
        std::vector<MapNode*> moved;
        for (MapNode** ref : ShapeRegistry::NodeRefs(s)) {
            if (!*ref || !oldNodes.count(*ref))
                continue;
            const auto m = freshOf.find((*ref)->madeFrom);
            if ((*ref)->madeFrom != 0 && m != freshOf.end()) {
                *ref = m->second;
                moved.push_back(m->second);
            } else {
                stillUsed = true;
            }
        }
        return moved;
    };
    // The drawing follows its nodes where the fresh copy has them, as a
    // partial plan's drawing follows a node that moved.
    for (Shape* s : drawList)
        for (MapNode* node : redirect(*s))
            ShapeRegistry::FollowNode(*s, *node);
    // Stored copies follow their nodes when an undo or redo restores them.
    UpdateStoredCopies([&](Shape& s) { return !redirect(s).empty(); });
    return stillUsed;
}

void ManagPlanSum::MarkStale(const ManagPlan& source) {
    for (const auto& part : parts_)
        if (part->source == &source)
            part->stale = true;
}

void ManagPlanSum::TakeStaleParts() {
    if (state != kIdle || retaking_)
        return;
    std::vector<ManagPlan*> stale;
    for (const auto& part : parts_)
        if (part->stale)
            stale.push_back(part->source);
    for (ManagPlan* source : stale)
        RetakePart(*source);
}

void ManagPlanSum::SourceNodeGoes(const ManagPlan& source, const MapNode& node, bool withTexts) {
    for (const auto& part : parts_) {
        if (part->source != &source)
            continue;
        for (MapNode* n : NodesOf(*part->copy))
            if (n->madeFrom == node.identity)
                RemoveDependants(n, withTexts);
    }
}

int ManagPlanSum::CountGoingWithSourceNodes(const ManagPlan& source,
                                            const std::vector<MapNode*>& nodes,
                                            bool withTexts) const {
    std::unordered_set<std::uint64_t> identities;
    for (const MapNode* n : nodes)
        identities.insert(n->identity);
    std::vector<MapNode*> copies;
    for (const auto& part : parts_) {
        if (part->source != &source)
            continue;
        for (MapNode* n : NodesOf(*part->copy))
            if (identities.count(n->madeFrom))
                copies.push_back(n);
    }
    return static_cast<int>(std::count_if(drawList.begin(), drawList.end(), [&](Shape* s) {
        return std::any_of(copies.begin(), copies.end(),
                           [&](const MapNode* n) { return GoesWithNode(*s, n, withTexts); });
    }));
}

bool ManagPlanSum::HoldsNode(const MapNode* node) const {
    for (const auto& part : parts_) {
        const std::vector<MapNode*> nodes = NodesOf(*part->copy);
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return true;
    }
    return false;
}

int ManagPlanSum::SeriesHolding(const MapNode* node) const {
    for (const auto& part : parts_) {
        const std::vector<MapNode*> nodes = NodesOf(*part->copy);
        if (part->source && std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return part->source->orientNumber;
    }
    return DimPoint::kNone;
}

std::vector<int> ManagPlanSum::SeriesWithCorner(int id) const {
    std::vector<int> series;
    for (const auto& part : parts_) {
        if (!part->source)
            continue;
        for (Shape* s : part->copy->nodeList)
            if (auto* o = dynamic_cast<Orientir*>(s); o && o->CornerById(id)) {
                series.push_back(part->source->orientNumber);
                break;
            }
    }
    return series;
}

MapNode* ManagPlanSum::FindNodeByNumber(int number, int page1, int page2) const {
    MapNode* found = FindNodeOfParts(number, page1, page2);
    if (!found && storedPages)
        ++readMisses;
    return found;
}

MapNode* ManagPlanSum::FindNodeOfParts(int number, int page1, int page2) const {
    if (storedPages) {
        page1 = storedPages(page1);
        page2 = storedPages(page2);
        if (page1 == 0 || page2 == 0)
            return nullptr;
    }
    for (const auto& part : parts_)
        if (MapNode* n = part->copy->FindNodeByNumber(number, page1, page2))
            return n;
    return nullptr;
}

MapNodeMono* ManagPlanSum::FindMonoByNumber(int number, int page) const {
    MapNodeMono* found = nullptr;
    if (!storedPages || (page = storedPages(page)) != 0)
        for (const auto& part : parts_)
            if ((found = part->copy->FindMonoByNumber(number, page)))
                break;
    if (!found && storedPages)
        ++readMisses;
    return found;
}

MapNode* ManagPlanSum::FindCorner(int id, const PointD* near, int series) const {
    MapNode* found = FindCornerOfParts(id, near, series);
    if (!found && storedPages)
        ++readMisses;
    return found;
}

MapNode* ManagPlanSum::FindCornerOfParts(int id, const PointD* near, int series) const {
    if (series != DimPoint::kNone) {
        for (const auto& part : parts_) {
            if (!part->source || part->source->orientNumber != series)
                continue;
            for (Shape* s : part->copy->nodeList)
                if (auto* o = dynamic_cast<Orientir*>(s))
                    if (MapNode* corner = o->CornerById(id))
                        return corner;
        }
        return nullptr;
    }
    // A place that is no place names no corner.
    if (near && !(std::isfinite(near->x) && std::isfinite(near->y)))
        return nullptr;
    MapNode* best = nullptr;
    double bestDistance = 0;
    for (const auto& part : parts_) {
        for (Shape* s : part->copy->nodeList) {
            auto* o = dynamic_cast<Orientir*>(s);
            MapNode* corner = o ? o->CornerById(id) : nullptr;
            if (!corner)
                continue;
            // Without a place, a corner two parts have is no one corner.
            if (!near) {
                if (best) {
                    ++readAmbiguous;
                    return nullptr;
                }
                best = corner;
                break;
            }
            const double d = std::hypot(corner->position.x - near->x, corner->position.y - near->y);
            if (!(d <= kCornerReach))
                continue;
            if (!best || d < bestDistance) {
                best = corner;
                bestDistance = d;
            }
        }
    }
    return best;
}

const ManagPlanSum::PlanPart* ManagPlanSum::FindPart(const ManagPlan& source) const {
    for (const auto& p : parts_)
        if (p->source == &source)
            return p.get();
    return nullptr;
}

ShapeList& ManagPlanSum::GatherNodes() {
    TakeStaleParts();
    auto& out = mergedNodes_.entries();
    out.clear();
    for (const auto& part : parts_)
        out.insert(out.end(), part->copy->nodeList.begin(), part->copy->nodeList.end());
    return mergedNodes_;
}

ShapeList& ManagPlanSum::GatherShapes() {
    TakeStaleParts();
    auto& out = mergedShapes_.entries();
    out.clear();
    for (const auto& part : parts_)
        out.insert(out.end(), part->copy->drawList.begin(), part->copy->drawList.end());
    out.insert(out.end(), drawList.begin(), drawList.end());
    return mergedShapes_;
}
