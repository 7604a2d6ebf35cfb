#include "model/ShapeRegistry.h"

#include <map>
#include <vector>

#include "model/Shape.h"

namespace {

struct CopyEntry {
    ShapeRegistry::Test matches;
    ShapeRegistry::Copier copier;
};

struct Tables {
    std::map<int, ShapeRegistry::Creator> creators;
    std::map<std::string, ShapeRegistry::Reader> pageReaders;
    std::map<std::string, ShapeRegistry::Reader> planReaders;
    std::map<ShapeKind, std::vector<ShapeRegistry::Test>> kinds;
    std::map<CopyOrder, CopyEntry> copiers;  // ordered: the first match decides
    std::map<RefreshOrder, std::function<void(Shape&)>> refreshers;
    std::map<NodeFollowOrder, std::function<void(Shape&, MapNode&)>> followers;
    std::vector<std::function<void(Shape&, MapNode&)>> photoFollowers;
    std::vector<std::pair<ShapeKind, std::function<std::vector<MapNode**>(Shape&)>>> nodeRefs;
    std::multimap<ShapeRegistry::Hook, std::function<void(Shape&, Manag&)>> hooks;
    std::vector<std::function<std::vector<BmpRect*>(Shape&)>> pictureParts;
    std::vector<std::function<std::vector<Shape*>(Shape&, ShapeList&)>> dependents;
    std::map<ShapeKind, std::function<std::string(Shape&, ShapeList&)>> figureChecks;
    std::map<ShapeKind,
             std::function<bool(Shape&, const ShapeList&, const ShapeList&, const ShapeList&)>>
        figureFollows;
};

Tables& T() {
    static Tables tables;
    return tables;
}

const ShapeRegistry::Reader* Find(const std::map<std::string, ShapeRegistry::Reader>& m,
                                  const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

}  // namespace

void ShapeRegistry::RegisterCreator(ShapeType type, Creator creator) {
    T().creators[static_cast<int>(type)] = std::move(creator);
}

Shape* ShapeRegistry::Create(int type) {
    auto it = T().creators.find(type);
    return it == T().creators.end() ? nullptr : it->second();
}

void ShapeRegistry::RegisterPageReader(const std::string& typeName, Reader reader) {
    T().pageReaders[typeName] = std::move(reader);
}

void ShapeRegistry::RegisterPlanReader(const std::string& typeName, Reader reader) {
    T().planReaders[typeName] = std::move(reader);
}

const ShapeRegistry::Reader* ShapeRegistry::PageReader(const std::string& typeName) {
    return Find(T().pageReaders, typeName);
}

const ShapeRegistry::Reader* ShapeRegistry::PlanReader(const std::string& typeName) {
    return Find(T().planReaders, typeName);
}

void ShapeRegistry::RegisterKindTest(ShapeKind kind, Test test) {
    T().kinds[kind].push_back(std::move(test));
}

bool ShapeRegistry::IsKind(const Shape& shape, ShapeKind kind) {
    auto it = T().kinds.find(kind);
    if (it == T().kinds.end()) return false;
    for (const auto& test : it->second)
        if (test(shape)) return true;
    return false;
}

void ShapeRegistry::RegisterCopier(CopyOrder order, Test matches, Copier copier) {
    T().copiers[order] = CopyEntry{std::move(matches), std::move(copier)};
}

Shape* ShapeRegistry::CloneByType(const Shape& shape) {
    for (const auto& [order, entry] : T().copiers)
        if (entry.matches(shape)) return entry.copier(shape);
    return nullptr;
}

void ShapeRegistry::RegisterRestoreRefresh(RefreshOrder order,
                                           std::function<void(Shape&)> refresh) {
    T().refreshers[order] = std::move(refresh);
}

void ShapeRegistry::RefreshRestored(Shape& shape) {
    for (const auto& [order, refresh] : T().refreshers) refresh(shape);
}

void ShapeRegistry::RegisterNodeFollow(NodeFollowOrder order,
                                       std::function<void(Shape&, MapNode&)> follow) {
    T().followers[order] = std::move(follow);
}

void ShapeRegistry::FollowNode(Shape& shape, MapNode& node) {
    for (const auto& [order, follow] : T().followers) follow(shape, node);
}

void ShapeRegistry::RegisterPhotoNodeFollow(std::function<void(Shape&, MapNode&)> follow) {
    T().photoFollowers.push_back(std::move(follow));
}

void ShapeRegistry::FollowNodeOnPhoto(Shape& shape, MapNode& node) {
    for (const auto& follow : T().photoFollowers) follow(shape, node);
}

void ShapeRegistry::RegisterNodeRefs(ShapeKind kind,
                                     std::function<std::vector<MapNode**>(Shape&)> refs) {
    T().nodeRefs.emplace_back(kind, std::move(refs));
}

void ShapeRegistry::RegisterPictureParts(std::function<std::vector<BmpRect*>(Shape&)> parts) {
    T().pictureParts.push_back(std::move(parts));
}

std::vector<BmpRect*> ShapeRegistry::PictureParts(Shape& shape) {
    std::vector<BmpRect*> out;
    for (const auto& parts : T().pictureParts) {
        std::vector<BmpRect*> some = parts(shape);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

void ShapeRegistry::RegisterReadFigureCheck(ShapeKind kind,
                                            std::function<std::string(Shape&, ShapeList&)> check) {
    T().figureChecks[kind] = std::move(check);
}

std::string ShapeRegistry::CheckReadFigure(Shape& shape, ShapeList& list) {
    for (const auto& [kind, check] : T().figureChecks)
        if (IsKind(shape, kind))
            return check(shape, list);
    return {};
}

void ShapeRegistry::RegisterFigureFollow(
    ShapeKind kind,
    std::function<bool(Shape&, const ShapeList&, const ShapeList&, const ShapeList&)> follow) {
    T().figureFollows[kind] = std::move(follow);
}

bool ShapeRegistry::FollowFigure(Shape& shape, const ShapeList& was, const ShapeList& now,
                                 const ShapeList& own) {
    for (const auto& [kind, follow] : T().figureFollows)
        if (IsKind(shape, kind))
            return follow(shape, was, now, own);
    return false;
}

void ShapeRegistry::RegisterDependents(std::function<std::vector<Shape*>(Shape&, ShapeList&)> of) {
    T().dependents.push_back(std::move(of));
}

std::vector<Shape*> ShapeRegistry::Dependents(Shape& shape, ShapeList& list) {
    std::vector<Shape*> out;
    for (const auto& of : T().dependents) {
        std::vector<Shape*> some = of(shape, list);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

std::vector<MapNode**> ShapeRegistry::NodeRefs(Shape& shape) {
    for (const auto& [kind, refs] : T().nodeRefs)
        if (IsKind(shape, kind)) return refs(shape);
    return {&shape.nodeA, &shape.nodeB};
}

void ShapeRegistry::RegisterHook(Hook hook, std::function<void(Shape&, Manag&)> fn) {
    T().hooks.emplace(hook, std::move(fn));
}

void ShapeRegistry::RunHook(Hook hook, Shape& shape, Manag& manager) {
    auto [from, to] = T().hooks.equal_range(hook);
    for (auto it = from; it != to; ++it) it->second(shape, manager);
}

struct ShapeRegistry::Scope::Saved {
    Tables tables;
};

ShapeRegistry::Scope::Scope() : saved_(new Saved{T()}) {}

ShapeRegistry::Scope::~Scope() {
    T() = std::move(saved_->tables);
    delete saved_;
}
