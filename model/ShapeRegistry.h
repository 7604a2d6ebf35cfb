#pragma once

#include <functional>
#include <string>
#include <typeindex>

#include "model/ShapeType.h"
#include "model/XmlDoc.h"

class Manag;
class Shape;

// What a reader of a stored object needs besides its element: the manager
// whose text is being read (nodes are looked up there).
struct XmlReadContext {
    Manag* manager = nullptr;
};

// The classes of the later folders register here at start-up (and in tests),
// so the scene model can make, read and copy them without including them.
class ShapeRegistry {
public:
    using Creator = std::function<Shape*()>;
    using Reader = std::function<Shape*(const XmlDoc&, XmlRange, const XmlReadContext&)>;
    using Copier = std::function<Shape*(const Shape&)>;

    // The factory: a new shape of the type's class, or null when none is registered.
    static void RegisterCreator(ShapeType type, Creator creator);
    static Shape* Create(int type);

    // Readers of "Object" elements by their "type" attribute, one table for
    // photo pages and one for the Plan; null when none is registered.
    static void RegisterPageReader(const std::string& typeName, Reader reader);
    static void RegisterPlanReader(const std::string& typeName, Reader reader);
    static const Reader* PageReader(const std::string& typeName);
    static const Reader* PlanReader(const std::string& typeName);

    // Copy by class (the copy constructor of the shape's dynamic class).
    template <class T>
    static void RegisterCopier() {
        RegisterCopier(typeid(T), [](const Shape& s) -> Shape* {
            return new T(static_cast<const T&>(s));
        });
    }
    static void RegisterCopier(std::type_index type, Copier copier);
    // Null for classes without a registered copier.
    static Shape* CloneByType(const Shape& shape);
};
