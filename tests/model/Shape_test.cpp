#include <gtest/gtest.h>

#include <memory>

#include "model/Shape.h"
#include "model/ShapeRegistry.h"

namespace {

// A copyable shape that counts live instances, and one that refuses copies
// the way pictures and epipolar segments do.
struct Counted : Shape {
    static inline int live = 0;
    int tag = 0;
    explicit Counted(int t = 0) : tag(t) { ++live; }
    Counted(const Counted& o) : Shape(o), tag(o.tag) { ++live; }
    ~Counted() override { --live; }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    Shape* Clone() const override { return new Counted(*this); }
};

struct NoCopy : Counted {
    explicit NoCopy(int t = 0) : Counted(t) {}
    Shape* Clone() const override { return nullptr; }
};

int Tag(const Shape* s) { return static_cast<const Counted*>(s)->tag; }

std::vector<int> Tags(const ShapeList& list) {
    std::vector<int> tags;
    for (const Shape* s : list) tags.push_back(Tag(s));
    return tags;
}

class ShapeListTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(Counted::live, 0) << "a shape leaked or was freed twice"; }
};

}  // namespace

TEST_F(ShapeListTest, AddSetsOwnerAndEntryPushBackKeepsOwner) {
    ShapeList list, other;
    auto* a = new Counted(1);
    auto* b = new Counted(2);
    list.Add(a);
    b->SetOwner(&other);
    list.PushBack(b);
    EXPECT_EQ(a->owner, &list);
    EXPECT_EQ(b->owner, &other);
    ASSERT_TRUE(a->listPos && b->listPos);
    EXPECT_EQ(**a->listPos, a);
    // Erasing by the remembered entry unlinks without deleting.
    list.Erase(*a->listPos);
    EXPECT_EQ(Tags(list), std::vector<int>{2});
    EXPECT_EQ(Counted::live, 2);
    delete a;
    list.DeleteAll();
    EXPECT_TRUE(list.empty());
}

TEST_F(ShapeListTest, CopiesSkipClassesThatRefuseCloning) {
    ShapeList src;
    for (int i = 1; i <= 5; ++i) src.Add(i % 2 ? static_cast<Shape*>(new Counted(i)) : new NoCopy(i));
    src.front()->points.push_back(DimPoint{1, 2, 3});

    auto clone = src.CloneAll();
    EXPECT_EQ(Tags(*clone), (std::vector<int>{1, 3, 5}));
    for (Shape* s : *clone) {
        EXPECT_EQ(s->owner, clone.get());
        EXPECT_FALSE(s->listPos) << "no entry of the source list survives in a copy";
    }
    // Deep: changing the copy leaves the source alone.
    clone->front()->points[0].x = 99;
    EXPECT_EQ(src.front()->points[0].x, 1);

    ShapeList assigned;
    assigned.Add(new Counted(42));
    assigned = src;  // deletes its own shape first
    EXPECT_EQ(Tags(assigned), (std::vector<int>{1, 3, 5}));
    for (Shape* s : assigned) {
        EXPECT_EQ(s->owner, &src) << "clones keep the source's owner";
        EXPECT_FALSE(s->listPos);
    }

    assigned = assigned;  // self-assignment changes nothing
    EXPECT_EQ(Tags(assigned), (std::vector<int>{1, 3, 5}));

    clone->DeleteAll();
    assigned.DeleteAll();
    src.DeleteAll();
}

TEST_F(ShapeListTest, DestroyingAListLeavesItsShapes) {
    auto* a = new Counted(1);
    {
        ShapeList list;
        list.Add(a);
    }
    EXPECT_EQ(Counted::live, 1);
    delete a;

    // A discarded snapshot frees its copies through DeleteShapes.
    auto snapshot = std::make_unique<ShapeList>();
    snapshot->Add(new Counted(1));
    snapshot->Add(new Counted(2));
    snapshot->DeleteShapes();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(snapshot->size(), 2u);
}

TEST(Shape, UndoAndRedoOfPoints) {
    Counted s;
    s.minPoints = 1;
    for (int i = 0; i < 4; ++i) s.points.push_back(DimPoint{double(i), 0, 0});
    int undone = 0;
    while (s.UndoLastPoint()) ++undone;
    EXPECT_EQ(undone, 3);
    ASSERT_EQ(s.points.size(), 1u);
    EXPECT_FALSE(s.UndoLastPoint());  // at minPoints nothing changes
    EXPECT_EQ(s.redoPoints.size(), 3u);
    while (s.RedoLastPoint()) {
    }
    ASSERT_EQ(s.points.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.points[i].x, i);
    EXPECT_TRUE(s.redoPoints.empty());
    EXPECT_FALSE(s.RedoLastPoint());
    // The base slots themselves do nothing.
    EXPECT_FALSE(s.UndoPoint());
    EXPECT_FALSE(s.RedoPoint());
}

TEST(Shape, DefaultsAndPointStateCopy) {
    Counted a;
    EXPECT_EQ(a.orientNumber, 1);
    EXPECT_EQ(a.snapNumber, -1);
    EXPECT_EQ(a.iLine, -1);
    EXPECT_EQ(a.auxPoints.count, 1u);
    XmlDoc xml;
    xml.CreateRoot("name");
    EXPECT_FALSE(a.SaveXml(xml).has_value());
    EXPECT_EQ(xml.Lines().size(), 2u) << "the default writes nothing";

    a.iState = 1;
    a.Finish();
    EXPECT_EQ(a.iState, 0);
    EXPECT_FALSE(a.IsComplete());
    a.bComplete = true;
    EXPECT_TRUE(a.IsComplete());

    Counted src;
    src.bSnap = true;
    src.snapNumber = 7;
    src.points = {DimPoint{1, 2, 3}};
    src.orientNumber = 4;
    src.iLayer = 90;
    src.iPick = 100;
    src.rc = 200;
    src.iState = 1;
    src.bHover = true;
    Counted dst;
    dst.CopyPointState(src);
    EXPECT_TRUE(dst.bSnap);
    EXPECT_EQ(dst.snapNumber, 7);
    EXPECT_EQ(dst.points.size(), 1u);
    EXPECT_EQ(dst.orientNumber, 4);
    EXPECT_EQ(dst.iLayer, 90);
    EXPECT_EQ(dst.iPick, 0);
    EXPECT_EQ(dst.rc, 0);
    EXPECT_EQ(dst.iState, 0);
    EXPECT_FALSE(dst.bHover);

    // The copy constructor takes everything, owner and entry included.
    ShapeList list;
    list.Add(&src);
    Counted copy(src);
    EXPECT_EQ(copy.owner, &list);
    EXPECT_EQ(copy.iPick, 100);
    list.entries().clear();
}

TEST(ShapeRegistry, FactoryReadersAndCopiesByClass) {
    ShapeRegistry::Scope scope;
    ShapeRegistry::RegisterCreator(ShapeType::Sline, [] { return new Counted(11); });
    std::unique_ptr<Shape> made(ShapeRegistry::Create(1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Tag(made.get()), 11);
    for (int t : {2, 5, 33, 0, 99, -1}) EXPECT_EQ(ShapeRegistry::Create(t), nullptr) << t;

    ShapeRegistry::RegisterPlanReader("TestObj", [](const XmlDoc&, XmlRange, const XmlReadContext&) {
        return static_cast<Shape*>(new Counted(5));
    });
    ASSERT_NE(ShapeRegistry::PlanReader("TestObj"), nullptr);
    EXPECT_EQ(ShapeRegistry::PageReader("TestObj"), nullptr);
    XmlDoc xml;
    std::unique_ptr<Shape> read((*ShapeRegistry::PlanReader("TestObj"))(xml, XmlRange{}, {}));
    EXPECT_EQ(Tag(read.get()), 5);

    // A class registered with its subclasses copies them as itself; an exact
    // entry leaves subclasses out.
    ShapeRegistry::RegisterCopierWithSubclasses<Counted>(CopyOrder::MapNode);
    Counted c(8);
    NoCopy n(9);
    std::unique_ptr<Shape> byType(ShapeRegistry::CloneByType(c));
    ASSERT_NE(byType, nullptr);
    EXPECT_EQ(typeid(*byType), typeid(Counted));
    EXPECT_EQ(Tag(byType.get()), 8);
    std::unique_ptr<Shape> sub(ShapeRegistry::CloneByType(n));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(typeid(*sub), typeid(Counted)) << "copied as its base";
    // An earlier position wins.
    ShapeRegistry::RegisterCopierExact<NoCopy>(CopyOrder::Orientir);
    sub.reset(ShapeRegistry::CloneByType(n));
    EXPECT_EQ(typeid(*sub), typeid(NoCopy));

    ShapeRegistry::RegisterKind<NoCopy>(ShapeKind::LineView);
    EXPECT_TRUE(ShapeRegistry::IsKind(n, ShapeKind::LineView));
    EXPECT_FALSE(ShapeRegistry::IsKind(c, ShapeKind::LineView));
    EXPECT_FALSE(ShapeRegistry::IsKind(c, ShapeKind::Voronka)) << "nothing registered";
}

TEST(ShapeRegistry, ScopeForgetsWhatWasRegisteredInside) {
    {
        ShapeRegistry::Scope scope;
        ShapeRegistry::RegisterCreator(ShapeType::PointMulti2, [] { return new Counted(1); });
        std::unique_ptr<Shape> s(ShapeRegistry::Create(34));
        EXPECT_NE(s, nullptr);
    }
    EXPECT_EQ(ShapeRegistry::Create(34), nullptr);
}
