#pragma once

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/ShapeType.h"
#include "model/XmlDoc.h"

class BmpRect;
class Manag;
class MapNode;
class Shape;
class ShapeList;

// What a reader of a stored object needs besides its element: the manager
// whose text is being read (nodes are looked up there).
struct XmlReadContext {
    Manag* manager = nullptr;
};

// Class families the scene model asks about without knowing the classes
// (most live in later folders). AxialSline is a straight line of line type 3.
enum class ShapeKind {
    MapNode,
    MapNodeMono,
    MapNodeOrient,
    TsNode,
    Orientir,
    OrientLine,
    LineView,
    PointMulti2,
    BmpRect,
    BmpRectFrag,
    Voronka,
    Arc1,
    BaseDraw,
    ModifLine,
    ChangeParam,
    DimAngle,
    Sline,
    ThinSline,  // a straight line drawn one pixel wide (no band)
    AxialSline,
    Spline,
    DimLine,
    DimPlan,
    DimSpline,
    MyText,
    RectShape,
    CarFrag,
};

// Positions in the copy by class: the first matching entry decides.
enum class CopyOrder {
    Orientir = 1,
    MapNodeMono,
    TsNode,
    MapNode,
    DimLine,
    DimPlan,
    DimAngle,
    MyText,
    Voronka,
    Arc1,
    BmpRectFrag,
    CarFrag,
    RectShape,
    Sline,
    Spline,
    DimSpline,
    PointMulti2,
};

// Positions of the refresh that shapes restored by undo or redo get: every
// entry whose class matches runs, in this order.
enum class RefreshOrder { DimLine = 1, DimPlan, Sline, MyText, BmpRectFrag, CarFrag };

// Positions of the follow-up of the shapes attached to a node that moved.
enum class NodeFollowOrder { DimLine = 1, DimPlan, BmpRectFrag, Sline, MyText, CarFrag };

// Shape classes register here at start-up (and in tests),
// so the scene model can make, read, test and copy them without including them.
class ShapeRegistry {
public:
    using Creator = std::function<Shape*()>;
    using Reader = std::function<Shape*(const XmlDoc&, XmlRange, const XmlReadContext&)>;
    using Test = std::function<bool(const Shape&)>;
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

    // Family tests: a shape is of a kind when any test registered for it says so.
    template <class T>
    static void RegisterKind(ShapeKind kind) {
        RegisterKindTest(kind, [](const Shape& s) { return dynamic_cast<const T*>(&s) != nullptr; });
    }
    static void RegisterKindTest(ShapeKind kind, Test test);
    static bool IsKind(const Shape& shape, ShapeKind kind);

    // Copy by class. A class copied "with its subclasses" also copies them as
    // itself (a subclass matching its base); "exact" matches only the class.
    template <class T>
    static void RegisterCopierWithSubclasses(CopyOrder order) {
        RegisterCopier(order, [](const Shape& s) { return dynamic_cast<const T*>(&s) != nullptr; },
                       [](const Shape& s) -> Shape* { return new T(dynamic_cast<const T&>(s)); });
    }
    template <class T>
    static void RegisterCopierExact(CopyOrder order) {
        RegisterCopier(order, [](const Shape& s) { return typeid(s) == typeid(T); },
                       [](const Shape& s) -> Shape* { return new T(dynamic_cast<const T&>(s)); });
    }
    static void RegisterCopier(CopyOrder order, Test matches, Copier copier);
    // Null for classes no entry matches.
    static Shape* CloneByType(const Shape& shape);

    // The refresh of a restored shape: each function tests the class itself
    // and does nothing for others.
    static void RegisterRestoreRefresh(RefreshOrder order, std::function<void(Shape&)> refresh);
    static void RefreshRestored(Shape& shape);

    // Shapes attached to a node follow it: each function tests the class
    // and whether the shape hangs on the node, and does nothing otherwise.
    static void RegisterNodeFollow(NodeFollowOrder order,
                                   std::function<void(Shape&, MapNode&)> follow);
    static void FollowNode(Shape& shape, MapNode& node);
    // The same on a photo page (dimension lines re-lay and re-measure, texts
    // follow), in registration order.
    static void RegisterPhotoNodeFollow(std::function<void(Shape&, MapNode&)> follow);
    static void FollowNodeOnPhoto(Shape& shape, MapNode& node);

    // Class operations the orientation runs over whole lists: each function
    // tests the class and does nothing for others. The manager is the page
    // or plan that holds the shape.
    enum class Hook {
        MeasureOnPhoto,    // dimension lines on a photo measure again
        RefreshOnPlan,     // fragments follow, craters rebuild (first pass)
        MeasureOnPlan,     // XY dimensions and dimension lines measure again
    };
    static void RegisterHook(Hook hook, std::function<void(Shape&, Manag&)> fn);
    static void RunHook(Hook hook, Shape& shape, Manag& manager);

    // The node pointers a shape keeps (the Plan copy redirects them, the
    // deletion of a node tests them): nodeA and nodeB unless its class
    // registered others.
    static void RegisterNodeRefs(ShapeKind kind, std::function<std::vector<MapNode**>(Shape&)> refs);
    static std::vector<MapNode**> NodeRefs(Shape& shape);

    // Shapes that belong to another one of its list and leave it with it (a
    // curve's length labels); none unless a class registered some.
    static void RegisterDependents(std::function<std::vector<Shape*>(Shape&, ShapeList&)> of);
    static std::vector<Shape*> Dependents(Shape& shape, ShapeList& list);

    // A figure a shape read from a document shows of another shape of its
    // list (a curve's length label): the check measures it again where the
    // figure stored is not what it measures, and answers what changed in
    // the words of a read loss; empty when nothing did. One a kind.
    static void RegisterReadFigureCheck(ShapeKind kind,
                                        std::function<std::string(Shape&, ShapeList&)> check);
    static std::string CheckReadFigure(Shape& shape, ShapeList& list);
    // The same figure of a general plan's drawing, on a part's shape: the
    // part's copy `was` is taken anew as `now`; `own` are the general plan's
    // own drawings. Answers whether the figure changed. One a kind.
    static void RegisterFigureFollow(ShapeKind kind,
                                     std::function<bool(Shape&, const ShapeList& was,
                                                        const ShapeList& now, const ShapeList& own)>
                                         follow);
    static bool FollowFigure(Shape& shape, const ShapeList& was, const ShapeList& now,
                             const ShapeList& own);

    // Pictures a shape holds as parts (a car's pieces), which the document
    // stores beside the Plan like the Plan's own fragments; none for others.
    static void RegisterPictureParts(std::function<std::vector<BmpRect*>(Shape&)> parts);
    static std::vector<BmpRect*> PictureParts(Shape& shape);

    // Keeps the registrations made while it lives from outlasting it, so a
    // test's stand-in classes never leak into other tests.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        struct Saved;
        Saved* saved_;
    };
};
