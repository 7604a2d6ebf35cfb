#include "model/ManagPlan.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "model/Settings.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"
#include "model/Err.h"
#include "model/XmlDoc.h"
#include "platform/Numbers.h"

namespace {

bool Is(const Shape* s, ShapeKind k) {
    return ShapeRegistry::IsKind(*s, k);
}

MapNode* AsNode(Shape* s) {
    return dynamic_cast<MapNode*>(s);
}

// The first object of class T in the list that passes the test, or null.
template <class T, class Test>
T* First(const ShapeList& list, Test&& test) {
    for (Shape* s : list)
        if (auto* t = dynamic_cast<T*>(s); t && test(*t))
            return t;
    return nullptr;
}

// The Plan copy of a photo's single-photo point.
MapNodeMono* PlanCopyOf(const ShapeList& list, const MapNodeMono* photoMono) {
    return First<MapNodeMono>(list,
                              [&](const MapNodeMono& m) { return m.sourceNode == photoMono; });
}

// The standpoint of the photo whose page holds `pageList`.
TsNode* StandpointOf(const ShapeList& list, const ShapeList* pageList) {
    return First<TsNode>(list, [&](const TsNode& t) { return t.photoList == pageList; });
}

// Painting order: lowest layer first, list order among equals.
std::vector<Shape*> ByLayer(const ShapeList& list) {
    std::vector<Shape*> order(list.begin(), list.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const Shape* a, const Shape* b) { return a->iLayer < b->iLayer; });
    return order;
}

// The shape hangs on the node in the way that makes it a dependant: the ends
// of lines, XY dimensions, dimension lines, fragments and cars, the nodes of
// craters.
bool RefersTo(Shape& s, const MapNode* node, bool withTexts) {
    const bool counted = Is(&s, ShapeKind::DimLine) || Is(&s, ShapeKind::DimPlan) ||
                         Is(&s, ShapeKind::Sline) || Is(&s, ShapeKind::BmpRectFrag) ||
                         Is(&s, ShapeKind::Voronka) || Is(&s, ShapeKind::CarFrag) ||
                         (withTexts && Is(&s, ShapeKind::MyText));
    if (!counted)
        return false;
    for (MapNode** ref : ShapeRegistry::NodeRefs(s))
        if (*ref == node)
            return true;
    return false;
}

// The position a Plan node is put back to by "Исходное положение": where
// the program placed it, before any turn of the Plan.
void KeepAsInitial(MapNode& n) {
    n.initialX = n.X;
    n.initialY = n.Y;
    n.initialZ = n.Z;
}

// The corners of a measuring object of the series where the Plan shows
// them: the object as built from the entered sides, stitched and turned. The
// corners keep their objects; an object of another shape is built afresh.
void PlaceCorners(Orientir& o, int series) {
    Orientir measured;
    measured.BuildFromSides();
    if (measured.corners.empty())
        return;
    if (o.corners.size() != measured.corners.size()) {
        o.BuildFromSides();
        o.MakePlanCorners();
    }
    for (std::size_t i = 0; i < o.corners.size(); ++i) {
        const PointD m = measured.corners[i].position;
        const Point3D p = PlanPointOf(series, Point3D{m.x, m.y, 0});
        o.corners[i].SetPoint3D(p.x, p.y, p.z);
        KeepAsInitial(o.corners[i]);
    }
}

}  // namespace

ManagPlan::ManagPlan(int series) {
    ArmPlanTools();
    orientNumber = series;
}

void ManagPlan::ArmPlanTools() {
    for (Draw* tool : std::initializer_list<Draw*>{&idleTool, &newShapeTool, &editTool,
                                                   &editPlanTool, &editCraterTool})
        tool->list = &drawList;
    editPlanTool.nodeList = &nodeList;
    currentTool = &idleTool;
    bCreating = false;
    placedShape = nullptr;
}

ManagPlan::ManagPlan(const ManagPlan& source, const PointD* at, const PlanTurn* turn,
                     std::optional<double> drawingsZ, double lift)
    : Manag() {
    orientNumber = source.orientNumber;
    initPoint = source.initPoint;
    dragStarted = true;
    for (Shape* s : source.drawList) {
        if (Is(s, ShapeKind::PointMulti2) && !s->points.empty())
            origin = PointD{s->points.back().x, s->points.back().y};
    }
    if (at)
        origin = *at;
    for (Shape* s : source.drawList) {
        if (Shape* c = ShapeRegistry::CloneByType(*s)) {
            c->listPos.reset();
            drawList.PushBack(c);
            c->SetOwner(&nodeList);
        }
    }
    for (Shape* s : source.nodeList) {
        Shape* c = ShapeRegistry::CloneByType(*s);
        if (!c)
            continue;
        c->listPos.reset();
        nodeList.Add(c);
        if (auto* sourceNode = AsNode(s)) {
            auto* copyNode = AsNode(c);
            copyNode->madeFrom = sourceNode->identity;
            for (Shape* d : drawList)
                for (MapNode** ref : ShapeRegistry::NodeRefs(*d))
                    if (*ref == sourceNode)
                        *ref = copyNode;
        } else if (auto* so = dynamic_cast<Orientir*>(s); so && !so->corners.empty()) {
            auto* co = static_cast<Orientir*>(c);
            for (std::size_t i = 0; i < so->corners.size() && i < co->corners.size(); ++i) {
                co->corners[i].madeFrom = so->corners[i].identity;
                co->corners[i].series = orientNumber;
                for (Shape* d : drawList) {
                    if (Is(d, ShapeKind::Voronka))
                        continue;
                    if (d->nodeA == &so->corners[i])
                        d->nodeA = &co->corners[i];
                    if (d->nodeB == &so->corners[i])
                        d->nodeB = &co->corners[i];
                }
            }
        }
    }
    // The turn is about the origin of the source's frame: before the move.
    const PlanTurn sourceTurn = PlanTurn::OfPlan(orientNumber);
    if (turn && !(*turn == sourceTurn)) {
        TurnNodes(sourceTurn, *turn);
        RefreshAllDimensions();
    }
    const double shownZ = drawingsZ ? *drawingsZ : turn ? turn->z : sourceTurn.z;
    if (shownZ != sourceTurn.z)
        TurnDrawings(DegToRad(shownZ - sourceTurn.z));
    TranslatePlan(Point3D{-origin.x, -origin.y, lift}, true);
}

ManagPlan::~ManagPlan() = default;

void ManagPlan::DrawingChanged() {
    if (PlanManagers* plans = PlanManagersInstance())
        plans->DrawingChangedOn(*this);
}

void ManagPlan::ApplyDimensionColor() {
    const ProjectSettings& pd = Settings();
    for (Shape* s : drawList)
        if (Is(s, ShapeKind::DimLine) || Is(s, ShapeKind::DimPlan))
            s->SetColor(pd.rDimLineP, pd.gDimLineP, pd.bDimLineP);
    ShellInstance().RedrawAllViews();
}

void ManagPlan::SetNodeSize(float size) {
    for (Shape* s : nodeList) {
        if (auto* n = AsNode(s))
            n->SetSize(size);
        else if (auto* o = dynamic_cast<Orientir*>(s))
            o->SetCornerSize(size);
    }
}

void ManagPlan::PaintPlan(QPainter& g, const ViewPort& vp) {
    vp.ApplyTransform(g);
    currentTool->PaintPass(g, vp);
    for (Shape* s : ByLayer(drawList))
        s->Draw(g, vp);
    for (Shape* s : ByLayer(nodeList))
        s->Draw(g, vp);
}

void ManagPlan::DragPlan(PointD point) {
    if (!dragStarted) {
        dragStarted = true;
        lastDragPoint = point;
    }
    TranslatePlan(Point3D{point.x - lastDragPoint.x, point.y - lastDragPoint.y, 0}, false);
    lastDragPoint = point;
}

std::vector<Shape*> ManagPlan::ListBmpRectFrags() const {
    std::vector<Shape*> out;
    for (Shape* s : drawList)
        if (Is(s, ShapeKind::BmpRectFrag))
            out.push_back(s);
    return out;
}

std::vector<Shape*> ManagPlan::ListCarFrags() const {
    std::vector<Shape*> out;
    for (Shape* s : drawList)
        if (Is(s, ShapeKind::CarFrag))
            out.push_back(s);
    return out;
}

Shape* ManagPlan::LastShape() const {
    return drawList.empty() ? nullptr : drawList.back();
}

// ---------------------------------------------------------------- nodes

void ManagPlan::AddNodePair(Point3D p, int number, int page1, int page2, MapNode* first,
                            MapNode* second) {
    auto* node = dynamic_cast<MapNode*>(CreateShape(static_cast<int>(ShapeType::MapNode)));
    if (!node)
        return;
    node->SetNumberAndPair(number, page1, page2);
    node->SetPoint3D(p.x, p.y, p.z);
    node->initialX = p.x;
    node->initialY = p.y;
    node->initialZ = p.z;
    node->nodeA = first;
    node->nodeB = second;
    node->SetOwner(&nodeList);
    node->MarkAsPlanNode();
    if (first) {
        node->bShowNomer = first->bShowNomer;
        node->bShowInfo = first->bShowInfo;
        node->SetInfo(first->GetInfo());
    }
    nodeList.PushBack(node);
    // A drawing waiting for this point comes with it.
    TakeWaitingFor(*node);
}

void ManagPlan::AddMonoNode(Point3D p, int page, MapNodeMono* photoMono) {
    auto* node = new MapNodeMono;
    node->SetPoint3D(p.x, p.y, p.z);
    KeepAsInitial(*node);
    node->sourceNode = photoMono;
    node->SetNumberAndPage(photoMono ? photoMono->number : -1, page);
    node->SetOwner(&nodeList);
    node->MarkAsPlanNode();
    // The point's texts, which the document keeps with the photo's record.
    if (photoMono) {
        node->bShowNomer = photoMono->bShowNomer;
        node->bShowInfo = photoMono->bShowInfo;
        node->SetInfo(photoMono->GetInfo());
    }
    nodeList.PushBack(node);
    if (indexed_)
        monoIndex_.emplace(photoMono, node);
    TakeWaitingFor(*node);
}

void ManagPlan::IndexMoves(bool on) {
    indexed_ = on;
    pairIndex_.clear();
    monoIndex_.clear();
    if (!on)
        return;
    // The first node of each pair or source answers, as the list walk would.
    for (Shape* s : nodeList) {
        if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
            monoIndex_.emplace(m->sourceNode, m);
        } else if (auto* n = AsNode(s)) {
            pairIndex_.emplace(std::make_pair(n->nodeA, n->nodeB), n);
        }
    }
}

void ManagPlan::MoveNodePair(MapNode* first, MapNode* second, Point3D p) {
    if (indexed_) {
        auto it = pairIndex_.find({first, second});
        if (it != pairIndex_.end()) {
            it->second->SetPoint3D(p.x, p.y, p.z);
            RefreshShapesOfNode(it->second);
        }
        return;
    }
    for (Shape* s : nodeList) {
        auto* n = AsNode(s);
        if (n && n->nodeA == first && n->nodeB == second) {
            n->SetPoint3D(p.x, p.y, p.z);
            RefreshShapesOfNode(n);
            return;
        }
    }
}

bool ManagPlan::MoveMonoNode(MapNodeMono* photoMono, Point3D p) {
    MapNodeMono* m = nullptr;
    if (indexed_) {
        auto it = monoIndex_.find(photoMono);
        m = it == monoIndex_.end() ? nullptr : it->second;
    } else {
        m = PlanCopyOf(nodeList, photoMono);
    }
    if (!m)
        return false;
    m->SetPoint3D(p.x, p.y, p.z);
    RefreshShapesOfNode(m);
    return true;
}

MapNode* ManagPlan::FindPlanNode(MapNode* node) const {
    if (!node)
        return nullptr;
    if (node->bPlan)
        return node;
    for (Shape* s : nodeList) {
        if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
            if (m->sourceNode == node)
                return m;
        } else if (auto* n = AsNode(s)) {
            if (n->nodeA == node || n->nodeB == node)
                return n;
        }
    }
    return nullptr;
}

MapNode* ManagPlan::FindNodeByNumber(int number, int page1, int page2) const {
    MapNode* found = nullptr;
    for (Shape* s : nodeList) {
        auto* n = AsNode(s);
        if (n && n->number == number && n->page1 == page1 && n->page2 == page2) {
            found = n;
            break;
        }
    }
    if (lookups)
        lookups->push_back({PointLookup::Kind::Pair, number, page1, page2, 0, found != nullptr});
    return found;
}

MapNode* ManagPlan::FindCorner(int id, const PointD*, int) const {
    Orientir* o = FirstOrientir(nodeList);
    MapNode* found = o ? o->CornerById(id) : nullptr;
    if (lookups)
        lookups->push_back({PointLookup::Kind::Corner, id, 0, 0, 0, found != nullptr});
    return found;
}

MapNodeMono* ManagPlan::FindMonoByNumber(int number, int page) const {
    MapNodeMono* found = nullptr;
    for (Shape* s : nodeList) {
        auto* m = dynamic_cast<MapNodeMono*>(s);
        if (m && m->number == number && m->photoPage == page) {
            found = m;
            break;
        }
    }
    if (lookups)
        lookups->push_back({PointLookup::Kind::Mono, number, 0, 0, page, found != nullptr});
    return found;
}

// ---------------------------------------------------------------- waiting drawings

namespace {

// The elements of a stored drawing that hold a page number.
constexpr const char* kPageElements[] = {"page1",  "page2",        "page3",
                                         "page1a", "page2a",       "page1b",
                                         "page2b", "managNumbera", "managNumberb"};

// Each page number the text names, with its place: `at` its first
// character, `size` its length.
template <class Visit>
void ForEachPageNamed(const std::string& text, Visit&& visit) {
    for (const char* name : kPageElements) {
        const std::string open = std::string("<") + name + ">";
        for (std::size_t at = text.find(open); at != std::string::npos;
             at = text.find(open, at + 1)) {
            const std::size_t from = at + open.size();
            const std::size_t to = text.find('<', from);
            if (to == std::string::npos)
                break;
            double value = 0;
            if (platform::ParseFiniteNumber(text.substr(from, to - from), value) &&
                std::abs(value) < 1e9 && value == std::floor(value) && value > 0)
                visit(from, to - from, static_cast<int>(value));
        }
    }
}

}  // namespace

std::map<int, const Manag*> ManagPlan::PagesNamed(const std::string& text,
                                                  const std::function<const Manag*(int)>& pageOf) {
    std::map<int, const Manag*> pages;
    ForEachPageNamed(text, [&](std::size_t, std::size_t, int number) {
        if (const Manag* page = pageOf(number))
            pages[number] = page;
    });
    return pages;
}

std::string ManagPlan::TextWithPagesNow(const WaitingObject& object) {
    // Replaced from the end, so that the places found stay right.
    std::vector<std::tuple<std::size_t, std::size_t, int>> renamed;
    ForEachPageNamed(object.text, [&](std::size_t at, std::size_t size, int stored) {
        const auto it = object.pages.find(stored);
        if (it != object.pages.end() && it->second->pageNumber != stored)
            renamed.emplace_back(at, size, it->second->pageNumber);
    });
    std::sort(renamed.begin(), renamed.end());
    std::string text = object.text;
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it)
        text.replace(std::get<0>(*it), std::get<1>(*it), std::to_string(std::get<2>(*it)));
    return text;
}

void ManagPlan::AddWaitingObject(WaitingObject object, const std::vector<PointLookup>& looked) {
    // Keys made now stand on the page numbers of now.
    if (WaitingPagesRenumbered())
        waitingRescan_ = true;
    const auto it = waiting_.emplace_hint(waiting_.end(), nextWaitingId_++, Waiting{});
    it->second.object = std::move(object);
    for (const auto& [number, page] : it->second.object.pages) {
        auto [at, made] = waitingPages_.try_emplace(page, page->pageNumber, 0);
        ++at->second.second;
    }
    KeyWaiting(it, looked);
    nodesSeen_ = nodeList.size();
}

std::vector<std::string> ManagPlan::WaitingTextsNow() const {
    std::vector<std::string> texts;
    texts.reserve(waiting_.size());
    for (const auto& [id, w] : waiting_)
        texts.push_back(TextWithPagesNow(w.object));
    return texts;
}

void ManagPlan::KeyWaiting(WaitingMap::iterator it, const std::vector<PointLookup>& looked) {
    const std::uint64_t id = it->first;
    const std::uint32_t keying = ++it->second.keyed;
    waitingAnyNode_.erase(id);
    bool keyed = false;
    for (const PointLookup& l : looked) {
        if (l.found)
            continue;
        WaitKey key{l.kind, l.number, 0, 0};
        if (l.kind == PointLookup::Kind::Pair) {
            key.a = l.page1;
            key.b = l.page2;
        } else if (l.kind == PointLookup::Kind::Mono) {
            key.a = l.monoPage;
        } else {
            waitingCorners_.insert(l.number);
        }
        waitingByPoint_[key].push_back({id, keying});
        keyed = true;
    }
    // Not taken though every point was found: no point tells when it may
    // be, so every node tries it, as every node tried every drawing before.
    if (!keyed)
        waitingAnyNode_.insert(id);
}

void ManagPlan::ForgetWaiting(WaitingMap::iterator it) {
    for (const auto& [number, page] : it->second.object.pages) {
        const auto at = waitingPages_.find(page);
        if (at != waitingPages_.end() && --at->second.second <= 0)
            waitingPages_.erase(at);
    }
    waitingAnyNode_.erase(it->first);
    waiting_.erase(it);
    if (waiting_.empty()) {
        waitingByPoint_.clear();
        waitingCorners_.clear();
    }
}

bool ManagPlan::WaitingPagesRenumbered() const {
    return std::any_of(waitingPages_.begin(), waitingPages_.end(),
                       [](const auto& p) { return p.first->pageNumber != p.second.first; });
}

void ManagPlan::TakeWaitingFor(const MapNode& node) {
    if (waiting_.empty())
        return;
    // Nodes come and go, and change their numbers, by other ways too: then
    // every drawing is tried once, as the keys may name other nodes now.
    const bool othersChanged = nodeList.size() != nodesSeen_ + 1;
    nodesSeen_ = nodeList.size();
    if (othersChanged || waitingRescan_ || WaitingPagesRenumbered()) {
        RetryWaiting(nullptr);
        return;
    }
    std::vector<std::uint64_t> woken;
    auto wake = [&](const WaitKey& key) {
        const auto it = waitingByPoint_.find(key);
        if (it == waitingByPoint_.end())
            return;
        for (const WaitEntry& e : it->second) {
            const auto w = waiting_.find(e.id);
            if (w != waiting_.end() && w->second.keyed == e.keyed)
                woken.push_back(e.id);
        }
        waitingByPoint_.erase(it);
    };
    // The lookups a reader makes: any node by number and pair, a mono point
    // by number and page.
    wake({PointLookup::Kind::Pair, node.number, node.page1, node.page2});
    if (const auto* mono = dynamic_cast<const MapNodeMono*>(&node))
        wake({PointLookup::Kind::Mono, mono->number, mono->photoPage, 0});
    // A corner is not a node added: whether it is there now is asked.
    for (auto it = waitingCorners_.begin(); it != waitingCorners_.end();) {
        const int id = *it;
        if (!FindCorner(id, nullptr)) {
            ++it;
            continue;
        }
        it = waitingCorners_.erase(it);
        wake({PointLookup::Kind::Corner, id, 0, 0});
    }
    woken.insert(woken.end(), waitingAnyNode_.begin(), waitingAnyNode_.end());
    if (woken.empty())
        return;
    std::sort(woken.begin(), woken.end());
    woken.erase(std::unique(woken.begin(), woken.end()), woken.end());
    RetryWaiting(&woken);
}

int ManagPlan::TakeWaitingObjects() {
    return RetryWaiting(nullptr);
}

int ManagPlan::RetryWaiting(const std::vector<std::uint64_t>* ids) {
    if (!ids) {
        // Every drawing is keyed afresh, on the numbers of now.
        waitingByPoint_.clear();
        waitingCorners_.clear();
        waitingAnyNode_.clear();
        for (auto& [page, at] : waitingPages_)
            at.first = page->pageNumber;
        waitingRescan_ = false;
        nodesSeen_ = nodeList.size();
    }
    // In the order read, as the drawings were tried before.
    std::vector<WaitingMap::iterator> order;
    if (ids) {
        for (std::uint64_t id : *ids)
            if (const auto at = waiting_.find(id); at != waiting_.end())
                order.push_back(at);
    } else {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
            order.push_back(it);
    }
    int taken = 0;
    for (const auto it : order) {
        Shape* shape = nullptr;
        std::vector<PointLookup> looked;
        try {
            XmlDoc xml;
            xml.LoadString(TextWithPagesNow(it->second.object));
            const XmlRange el = xml.RootRange();
            std::string type;
            xml.AttributeValue(el, "type", type);
            const std::size_t before = drawList.size();
            lookups = &looked;
            std::string why;
            if (ReadPlanObject(xml, el, type, &why) && drawList.size() > before)
                shape = drawList.back();
        } catch (const Err&) {
        }
        lookups = nullptr;
        // Only every point it names found puts it where it was drawn.
        const bool whole =
            std::all_of(looked.begin(), looked.end(), [](const PointLookup& l) { return l.found; });
        if (shape && !whole) {
            drawList.Erase(std::prev(drawList.end()));
            delete shape;
            shape = nullptr;
        }
        if (!shape) {
            KeyWaiting(it, looked);
            continue;
        }
        ShapeRegistry::RunHook(ShapeRegistry::Hook::RefreshOnPlan, *shape, *this);
        ShapeRegistry::RunHook(ShapeRegistry::Hook::MeasureOnPlan, *shape, *this);
        AddToEveryStep(*shape);
        ForgetWaiting(it);
        ++taken;
    }
    return taken;
}

int ManagPlan::CountWaitingOfPhoto(const Manag& page) const {
    return static_cast<int>(std::count_if(waiting_.begin(), waiting_.end(), [&](const auto& w) {
        const auto& pages = w.second.object.pages;
        return std::any_of(pages.begin(), pages.end(),
                           [&](const auto& p) { return p.second == &page; });
    }));
}

void ManagPlan::DropWaitingOfPhoto(const Manag& page) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const auto& pages = it->second.object.pages;
        const bool names = std::any_of(pages.begin(), pages.end(),
                                       [&](const auto& p) { return p.second == &page; });
        if (names)
            ForgetWaiting(it++);
        else
            ++it;
    }
}

bool ManagPlan::IsNodeUsed(const MapNode* photoNode) const {
    for (Shape* s : nodeList) {
        auto* n = AsNode(s);
        if (n && !dynamic_cast<TsNode*>(n) && (n->nodeA == photoNode || n->nodeB == photoNode))
            return true;
    }
    return false;
}

Point3D ManagPlan::GetOrientirCorner(int id) const {
    Orientir* o = FirstOrientir(nodeList);
    MapNodeOrient* c = o ? o->CornerById(id) : nullptr;
    return c ? Point3D{c->position.x, c->position.y, 0} : Point3D{};
}

MapNode* ManagPlan::MapOrientirCorner(const MapNode* node) const {
    Orientir* o = FirstOrientir(nodeList);
    return o ? o->ResolveCorner(node) : nullptr;
}

void ManagPlan::RefreshShapesOfNode(MapNode* node) {
    if (!node)
        return;
    for (Shape* s : drawList)
        ShapeRegistry::FollowNode(*s, *node);
}

void ManagPlan::RemoveDependants(MapNode* node, bool withTexts) {
    bool taken = false;
    for (auto it = drawList.begin(); it != drawList.end();) {
        Shape* s = *it;
        if (!RefersTo(*s, node, withTexts)) {
            ++it;
            continue;
        }
        it = drawList.Erase(it);
        Retire(s);
        taken = true;
    }
    bool stripped = false;
    for (Snapshot& snapshot : undoHistory) {
        auto& shapes = snapshot.shapes;
        const std::size_t before = shapes.size();
        shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                    [&](const std::shared_ptr<StoredShape>& e) {
                                        return RefersTo(*e->copy, node, withTexts);
                                    }),
                     shapes.end());
        stripped = stripped || shapes.size() != before;
    }
    if (taken || stripped)
        ChangedByDeletion();
    // A step that only made a drawing now gone would change nothing: no
    // Ctrl+Z or Ctrl+Y may be spent on it. The later of two equal steps
    // goes, so a mark another history keeps of it names the earlier.
    if (stripped)
        for (auto it = undoHistory.begin();
             it != undoHistory.end() && std::next(it) != undoHistory.end();) {
            const auto next = std::next(it);
            if (next->shapes != it->shapes) {
                it = next;
                continue;
            }
            if (undoCurrent == next)
                undoCurrent = it;
            undoHistory.erase(next);
        }
    // What the general plan drew on this point goes with it, as this
    // plan's own drawing does.
    PlanManagers* plans = PlanManagersInstance();
    if (plans && plans->IsPartialPlan(*this))
        plans->General().SourceNodeGoes(*this, *node, withTexts);
}

void ManagPlan::ChangedByDeletion() {
    EndRedoByChange();
    // The general plan shows this plan's points: it changes with them.
    PlanManagers* plans = PlanManagersInstance();
    if (plans && plans->IsPartialPlan(*this) && plans->General().FindPart(*this))
        plans->General().EndRedoByChange();
}

void ManagPlan::DropPlanNode(MapNode* node) {
    RemoveDependants(node);
    nodeList.Erase(*node->listPos);
    Retire(node);
    ChangedByDeletion();
}

void ManagPlan::DeletePlanMonoNode(MapNodeMono* photoMono) {
    MapNodeMono* target = PlanCopyOf(nodeList, photoMono);
    // A point whose ray never met the ground has no copy, but the copies of
    // the photo's later points are numbered down all the same.
    if (!target && !photoMono)
        return;
    const int page = target ? target->photoPage : photoMono->photoPage;
    const int number = target ? target->number : photoMono->number;
    if (target)
        DropPlanNode(target);
    // Mono numbers count per photo: only the points of the same photo move
    // down, as they do on the photo itself.
    for (Shape* s : nodeList) {
        auto* m = dynamic_cast<MapNodeMono*>(s);
        if (m && m->photoPage == page && m->number > number) {
            m->SetNumberAndPage(m->number - 1, m->photoPage);
            NoteNodesChanged();
        }
    }
    ShellInstance().RedrawView(ViewId::Plan);
}

void ManagPlan::DeletePlanNodePair(MapNode* photoNode) {
    MapNode* target = First<MapNode>(nodeList, [&](const MapNode& n) {
        return !dynamic_cast<const MapNodeMono*>(&n) &&
               (n.nodeA == photoNode || n.nodeB == photoNode);
    });
    if (!target)
        return;
    DropPlanNode(target);
    for (Shape* s : nodeList) {
        auto* n = AsNode(s);
        if (n && !dynamic_cast<MapNodeMono*>(n) && !dynamic_cast<TsNode*>(n) &&
            n->page1 == target->page1 && n->page2 == target->page2 && n->number > target->number) {
            n->Renumber(n->number - 1);
            NoteNodesChanged();
        }
    }
    ShellInstance().RedrawView(ViewId::Plan);
}

std::vector<MapNode*> ManagPlan::PlanNodesOfPhoto(const ShapeList& pageList) const {
    std::vector<MapNode*> out;
    for (Shape* s : pageList)
        if (auto* n = dynamic_cast<MapNode*>(s))
            if (MapNode* planNode = FindPlanNode(n); planNode && planNode != n)
                out.push_back(planNode);
    if (TsNode* standpoint = StandpointOf(nodeList, &pageList))
        out.push_back(standpoint);
    return out;
}

int ManagPlan::CountDrawingsOfPhoto(const ShapeList& pageList) const {
    const std::vector<MapNode*> nodes = PlanNodesOfPhoto(pageList);
    return static_cast<int>(std::count_if(drawList.begin(), drawList.end(), [&](Shape* s) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const MapNode* n) { return RefersTo(*s, n, true); });
    }));
}

void ManagPlan::RemovePhotoPoints(const ShapeList& pageList) {
    std::vector<MapNode*> photoNodes;
    for (Shape* s : pageList)
        if (auto* n = dynamic_cast<MapNode*>(s))
            photoNodes.push_back(n);
    // Nothing drawn on the Plan may stay tied to a point of a photo that is
    // gone, texts included: a deleted point alone lets its texts stay.
    for (MapNode* planNode : PlanNodesOfPhoto(pageList))
        RemoveDependants(planNode, true);
    for (MapNode* n : photoNodes)
        if (!dynamic_cast<MapNodeMono*>(n))
            DeletePlanNodePair(n);
    // The last first, so that none of them is renumbered on the way.
    for (auto it = photoNodes.rbegin(); it != photoNodes.rend(); ++it)
        if (auto* m = dynamic_cast<MapNodeMono*>(*it))
            DeletePlanMonoNode(m);
}

bool ManagPlan::GoesWithNode(Shape& s, const MapNode* node, bool withTexts) {
    return RefersTo(s, node, withTexts);
}

void ManagPlan::UpdateCameraStandpoint(Manag& page) {
    TsNode* ts = StandpointOf(nodeList, &page.nodeList);
    const auto& c = page.cameraPosition;
    const bool made = !ts;
    if (made) {
        ts = dynamic_cast<TsNode*>(CreateShape(static_cast<int>(ShapeType::TsNode)));
        if (!ts)
            return;
        ts->SetLabel(std::to_string(ShellInstance().OrientedIndexOf(&page)));
        ts->SetOwner(&nodeList);
        ts->photoList = &page.nodeList;
    }
    // In the first object's frame and turned, as the points of its photo are.
    const Point3D at = PlanPointOf(orientNumber, Point3D{c.x, c.y, c.z});
    ts->SetPoint3D(at.x, at.y, at.z);
    ts->MarkAsPlanNode();
    if (made) {
        KeepAsInitial(*ts);
        nodeList.PushBack(ts);
    }
}

bool ManagPlan::HasStandpointOf(const Manag& page) const {
    return StandpointOf(nodeList, &page.nodeList) != nullptr;
}

void ManagPlan::RemoveCameraStandpoint(const ShapeList* pageList) {
    if (TsNode* t = StandpointOf(nodeList, pageList)) {
        nodeList.Erase(*t->listPos);
        Retire(t);
        ChangedByDeletion();
    }
}

void ManagPlan::RenumberCameraStandpoint(Manag& page) {
    if (TsNode* t = StandpointOf(nodeList, &page.nodeList)) {
        if (t->number != page.pageNumber)
            NoteNodesChanged();
        t->number = page.pageNumber;
        t->SetLabel(std::to_string(page.pageNumber));
    }
}

void ManagPlan::RenumberPlanNodes() {
    const Shell& shell = ShellInstance();
    for (Shape* s : nodeList) {
        if (dynamic_cast<TsNode*>(s))
            continue;
        if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
            if (m->sourceNode && m->sourceNode->owner)
                if (Manag* page = shell.FindPageByOwnerList(m->sourceNode->owner)) {
                    if (m->photoPage != page->pageNumber)
                        NoteNodesChanged();
                    m->SetNumberAndPage(m->number, page->pageNumber);
                }
            continue;
        }
        auto* n = AsNode(s);
        if (!n || !n->nodeA || !n->nodeB)
            continue;
        Manag* a = shell.FindPageByOwnerList(n->nodeA->owner);
        Manag* b = shell.FindPageByOwnerList(n->nodeB->owner);
        const int page1 = a ? a->pageNumber : n->page1, page2 = b ? b->pageNumber : n->page2;
        if (page1 != n->page1 || page2 != n->page2)
            NoteNodesChanged();
        n->SetNumberAndPair(n->number, page1, page2);
    }
}

void ManagPlan::HighlightStandpoints(int left, int right) {
    for (Shape* s : nodeList)
        if (auto* t = dynamic_cast<TsNode*>(s))
            t->highlight = (t->number == left || t->number == right) ? t->number : 0;
}

ShapeList& ManagPlan::SelectionNodes() {
    const Shell& shell = ShellInstance();
    if (shell.IsGeneralPlanShown())
        if (ShapeList* gathered = shell.GeneralPlanNodes())
            return *gathered;
    return nodeList;
}

void ManagPlan::HitTestPlanNodes(QPainter& g, const ViewPort& vp) {
    for (Shape* s : SelectionNodes())
        if (AsNode(s))
            s->HitTest(g, vp);
}

void ManagPlan::StartPlanShape(int shapeType) {
    StartNewShape(shapeType);
    if (bCreating && placedShape)
        placedShape->bPlan = true;
}

void ManagPlan::SelectPlanNodeAt(const ViewPort& vp) {
    Shell& shell = ShellInstance();
    MainFrameState& frame = FrameState();
    for (Shape* s : SelectionNodes()) {
        auto* m = dynamic_cast<MapNodeMono*>(s);
        if (m && m->TestHover(vp)) {
            shell.ShowPhotoNumber(m->photoPage);
            frame.iSelNode = m->number;
            frame.iSelPage1 = NodeRef::kNone;
            frame.iSelPage2 = NodeRef::kNone;
            frame.iSelPage3 = m->photoPage;
            shell.RedrawAllViews();
            return;
        }
    }
    for (Shape* s : SelectionNodes()) {
        auto* n = AsNode(s);
        if (!n || dynamic_cast<MapNodeMono*>(n) || !n->TestHover(vp))
            continue;
        if (auto* t = dynamic_cast<TsNode*>(n)) {
            const Manag* left = shell.ShownPage(ViewId::LeftPhoto);
            const Manag* right = shell.ShownPage(ViewId::RightPhoto);
            if (left && left->pageNumber == t->number)
                shell.ActivateView(ViewId::LeftPhoto);
            else if (right && right->pageNumber == t->number)
                shell.ActivateView(ViewId::RightPhoto);
            else
                shell.SelectPhoto(t->number - 1);
            return;
        }
        shell.ShowPair(n->page1, n->page2);
        const Manag* left = shell.ShownPage(ViewId::LeftPhoto);
        const Manag* right = shell.ShownPage(ViewId::RightPhoto);
        frame.iSelNode = n->number;
        frame.iSelPage1 = left ? left->pageNumber : NodeRef::kNone;
        frame.iSelPage2 = right ? right->pageNumber : NodeRef::kNone;
        frame.iSelPage3 = NodeRef::kNone;
        AddSelectedNode(frame.listSelNodes, frame.iSelNode, frame.iSelPage1, frame.iSelPage2);
        shell.RedrawAllViews();
        return;
    }
    frame.iSelNode = NodeRef::kNone;
    frame.iSelPage1 = NodeRef::kNone;
    frame.iSelPage3 = NodeRef::kNone;
    frame.listSelNodes.clear();
    shell.RedrawAllViews();
}

void ManagPlan::ApplyPlanNodeSize() {
    for (Shape* s : nodeList) {
        if (auto* o = dynamic_cast<Orientir*>(s)) {
            if (o->corners.size() == 4)
                o->MakePlanCorners();
        } else if (auto* n = AsNode(s)) {
            n->MarkAsPlanNode();
        }
    }
}

void ManagPlan::EnsureOrientir() {
    if (!ShellInstance().AnyOriented())
        return;
    if (FirstOrientir(nodeList))
        return;
    auto* o = dynamic_cast<Orientir*>(CreateShape(static_cast<int>(ShapeType::Orientir)));
    if (!o)
        return;
    o->BuildFromSides();
    o->SetOwner(&nodeList);
    o->MakePlanCorners();
    PlaceCorners(*o, orientNumber);
    nodeList.PushBack(o);
}

void ManagPlan::PlaceOrientir() {
    Orientir* o = FirstOrientir(nodeList);
    if (!o)
        return;
    PlaceCorners(*o, orientNumber);
    for (MapNodeOrient& c : o->corners)
        RefreshShapesOfNode(&c);
}

// ---------------------------------------------------------------- moving

template <class Move>
void ManagPlan::MovePlan(Move&& move, bool redraw) {
    // Every measuring object: a stitched plan also holds the other object's.
    for (Shape* s : nodeList) {
        if (auto* o = dynamic_cast<Orientir*>(s)) {
            move(*o);
            for (auto& c : o->corners)
                RefreshShapesOfNode(&c);
        }
    }
    for (Shape* s : nodeList) {
        if (auto* n = AsNode(s)) {
            move(*n);
            RefreshShapesOfNode(n);
        }
    }
    ShellInstance().RecomputeOrientation(false);
    for (Shape* s : drawList)
        move(*s);
    if (redraw)
        ShellInstance().RedrawView(ViewId::Plan);
}

void ManagPlan::TranslatePlan(Point3D v, bool redraw) {
    MovePlan([&](Shape& s) { s.Translate(v.x, v.y, v.z); }, redraw);
}

void ManagPlan::RotatePlan(double angle, PointD centre, bool redraw) {
    MovePlan([&](Shape& s) { s.Rotate(angle, centre); }, redraw);
}

// A tilt of the Plan: nodes and the measuring object's corners turn, what
// hangs on the nodes follows; drawings are not turned.
template <class TurnNode, class TurnOrientir>
void ManagPlan::Tilt(TurnNode&& turnNode, TurnOrientir&& turnOrientir) {
    for (Shape* s : nodeList)
        if (auto* n = AsNode(s))
            turnNode(*n);
    for (Shape* s : nodeList)
        if (auto* o = dynamic_cast<Orientir*>(s))
            turnOrientir(*o);
    for (Shape* s : nodeList)
        if (auto* n = AsNode(s))
            RefreshShapesOfNode(n);
    ShellInstance().RedrawView(ViewId::Plan);
}

void ManagPlan::RotateAboutXAxis(double angle) {
    Tilt([&](MapNode& n) { n.RotateAboutXAxis(angle); },
         [&](Orientir& o) { o.RotateAboutX(angle); });
}

void ManagPlan::RotateAboutYAxis(double angle) {
    Tilt([&](MapNode& n) { n.RotateAboutYAxis(angle); },
         [&](Orientir& o) { o.RotateAboutY(angle); });
}

void ManagPlan::TurnNodes(const PlanTurn& from, const PlanTurn& to) {
    if (from == to)
        return;
    auto turn = [&](MapNode& n) {
        const Point3D p = to.Apply(from.Undo(Point3D{n.X, n.Y, n.Z}));
        n.SetPoint3D(p.x, p.y, p.z);
        RefreshShapesOfNode(&n);
    };
    // Every measuring object: a plan read from an older document may hold two.
    for (Shape* s : nodeList) {
        if (auto* o = dynamic_cast<Orientir*>(s)) {
            for (MapNodeOrient& c : o->corners)
                turn(c);
        } else if (auto* n = AsNode(s)) {
            turn(*n);
        }
    }
    ShellInstance().RedrawView(ViewId::Plan);
}

void ManagPlan::TurnDrawings(double angle) {
    const PointD centre{0, 0};
    for (Shape* s : drawList)
        s->Rotate(angle, centre);
    UpdateStoredCopies([&](Shape& s) {
        s.Rotate(angle, centre);
        return true;
    });
}

void ManagPlan::RestoreOriginalPositions() {
    // Everything a turn moves: the nodes (stereo and mono points, camera
    // standpoints) and the measuring object's corners.
    for (Shape* s : nodeList) {
        if (auto* n = AsNode(s))
            n->SetPoint3D(n->initialX, n->initialY, n->initialZ);
        else if (auto* o = dynamic_cast<Orientir*>(s))
            for (MapNodeOrient& c : o->corners)
                c.SetPoint3D(c.initialX, c.initialY, c.initialZ);
    }
    Settings().SetPlanTurn(orientNumber, PlanTurn{});
    for (Shape* s : nodeList)
        if (auto* n = AsNode(s))
            RefreshShapesOfNode(n);
    ShellInstance().RedrawView(ViewId::Plan);
}
