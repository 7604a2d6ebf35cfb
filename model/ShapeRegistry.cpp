#include "model/ShapeRegistry.h"

#include <map>
#include <unordered_map>

#include "model/Shape.h"

namespace {

struct Tables {
    std::map<int, ShapeRegistry::Creator> creators;
    std::map<std::string, ShapeRegistry::Reader> pageReaders;
    std::map<std::string, ShapeRegistry::Reader> planReaders;
    std::unordered_map<std::type_index, ShapeRegistry::Copier> copiers;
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

void ShapeRegistry::RegisterCopier(std::type_index type, Copier copier) {
    T().copiers[type] = std::move(copier);
}

Shape* ShapeRegistry::CloneByType(const Shape& shape) {
    auto it = T().copiers.find(typeid(shape));
    return it == T().copiers.end() ? nullptr : it->second(shape);
}
