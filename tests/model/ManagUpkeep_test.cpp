/*
 * Exercises photo-page and plan upkeep: deleting mono and stereo points with renumbering and the
 * removal of dimensions that hang on them, the quarter-turn counter, the coordinate-list text,
 * stored point references resolving on the shown plan, reset, click selection and node-follow
 * hooks. The local Dim is a bare Shape registered as the DimLine kind, and the deletion tests
 * expect it to be removed together with its point. The fixture registers the node and
 * measuring-object shapes and swaps in a SceneShell for each test, then restores the previous one.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct Dim : Shape {
    std::vector<PointD> GetOutlinePoints() override { return {}; }
};

// Collects the labels of the MapNode entries in list order and skips any other shape, such as a
// Dim.
std::vector<std::string> Labels(Manag& page) {
    std::vector<std::string> out;
    for (Shape* s : page.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s)) out.push_back(n->label);
    return out;
}

class UpkeepTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        ShapeRegistry::RegisterKind<Dim>(ShapeKind::DimLine);
        previous_ = SetShellInstance(&shell_);
    }
    void TearDown() override { SetShellInstance(previous_); }
    ShapeRegistry::Scope scope;
    SceneShell shell_;
    Shell* previous_ = nullptr;
};

}  // namespace

TEST_F(UpkeepTest, DeletingAMonoPointRenumbersTheRest) {
    Manag page;
    page.pageNumber = 3;
    for (int i = 1; i <= 3; ++i) {
        auto* m = new MapNodeMono;
        m->SetNumber(i);
        page.nodeList.Add(m);
    }
    // Two lines in a row end at the point: both go in the same pass.
    for (bool atStart : {true, false}) {
        auto* dim = new Dim;
        (atStart ? dim->nodeA : dim->nodeB) = page.FindMapNodeMono(2);
        page.nodeList.Add(dim);
    }
    // The removed point comes back still holding its number, 2, while the former 3 is renumbered
    // to 2. An unknown number, 7, gives null.
    MapNodeMono* removed = page.DeleteMonoNode(2);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->number, 2) << "handed to the caller intact";
    EXPECT_EQ(Labels(page), (std::vector<std::string>{"1*", "2*"}));
    EXPECT_EQ(page.nodeList.size(), 2u) << "the dimension lines went with their point";
    EXPECT_EQ(page.DeleteMonoNode(7), nullptr);
}

TEST_F(UpkeepTest, DeletingAStereoPointRenumbersOnlyItsPair) {
    Manag p1, p2, p3;
    p1.pageNumber = 1;
    p2.pageNumber = 2;
    p3.pageNumber = 3;
    // Each node records its partner's list and page. Page p1 gets numbers 1 to 3 paired with p2
    // and numbers 1 to 2 paired with p3.
    auto add = [](Manag& page, Manag& partner, int n) {
        auto* node = new MapNode;
        node->SetNumberAndPartner(n, &partner.nodeList, page.pageNumber);
        node->partnerPage = partner.pageNumber;
        page.nodeList.Add(node);
    };
    for (int i = 1; i <= 3; ++i) add(p1, p2, i);
    for (int i = 1; i <= 2; ++i) add(p1, p3, i);
    // Deleting number 1 of the p2 pairing should shift that pairing's 2 and 3 down to 1 and 2 and
    // leave the p3 pairing alone.
    ASSERT_NE(p1.DeleteMapNode(&p2.nodeList, 1), nullptr);
    std::vector<std::pair<int, const ShapeList*>> left;
    for (Shape* s : p1.nodeList) {
        auto* n = static_cast<MapNode*>(s);
        left.emplace_back(n->number, n->partnerList);
    }
    EXPECT_EQ(left, (std::vector<std::pair<int, const ShapeList*>>{
                        {1, &p2.nodeList}, {2, &p2.nodeList}, {1, &p3.nodeList}, {2, &p3.nodeList}}));
    EXPECT_EQ(p1.DeleteMapNode(&p2.nodeList, 5), nullptr);
}

TEST_F(UpkeepTest, QuarterTurnsKeepTheirCountWithinThree) {
    Manag page;
    const std::string path = testenv::NewTempDir("turns") + "/p.png";
    QImage(40, 30, QImage::Format_RGB32).save(QString::fromStdString(path));
    ASSERT_TRUE(page.pagePicture->LoadFromFile(path));
    std::vector<int> counts;
    // Left turns count down and wrap from -3 back to 0. After five turns (an odd count) the
    // 40-by-30 picture is 30 wide, and one right turn takes the counter from -1 to 0.
    for (int i = 0; i < 5; ++i) {
        page.RotatePictureLeft();
        counts.push_back(page.rotCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{-1, -2, -3, 0, -1}));
    EXPECT_EQ(page.pagePicture->GetInfo().width, 30);
    page.RotatePictureRight();
    EXPECT_EQ(page.rotCount, 0);
}

TEST_F(UpkeepTest, CoordinateList) {
    Manag page;
    auto* m = new MapNode(PointD{12.5, 1234567}, "");
    m->number = 4;
    page.nodeList.Add(m);
    // The markers' section prints the number, a colon and x and y in the default stream format, so
    // 1234567 shows as 1.23457e+06. Once a measuring object exists, its corner section with lines
    // A, B and C comes first and ends with a blank line.
    EXPECT_EQ(page.WriteCoordinateList(), "   Координаты маркиров\n4 :   12.5   1.23457e+06\n");
    page.nodeList.Add(new Orientir(PointD{0, 0}, PointD{10, 0}, PointD{10, 10}, PointD{0, 10}));
    EXPECT_EQ(page.WriteCoordinateList(),
              "   Координаты опорных точек\nA :   0   0\nB :   10   0\nC :   10   10\n\n"
              "   Координаты маркиров\n4 :   12.5   1.23457e+06\n");
}

TEST_F(UpkeepTest, StoredReferencesResolveOnTheShownPlan) {
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);
    DimPoint corner;
    // Corner number -2 resolves to corners[1] of the measuring object on the shown plan, and to
    // null when there is none.
    corner.nodeNumber = -2;
    EXPECT_EQ(corner.ResolveNode(), nullptr) << "no measuring object";
    auto* o = new Orientir(PointD{0, 0}, PointD{10, 0}, PointD{10, 10}, PointD{0, 10});
    plan.nodeList.Add(o);
    EXPECT_EQ(corner.ResolveNode(), &o->corners[1]);
    MapNodeMono photoMono;
    photoMono.number = 3;
    plan.AddMonoNode(Point3D{1, 1, 0}, 5, &photoMono);
    plan.AddNodePair(Point3D{2, 2, 0}, 3, 1, 2, nullptr, nullptr);
    // Number 3 with both page values at -1000 is expected to resolve to the mono point of group 5;
    // number 3 with pages 1 and 2 is expected to resolve to the pair node.
    EXPECT_EQ(DimPoint({0, 0, 0, 3, -1000, -1000, 5}).ResolveNode(), plan.FindMonoByNumber(3, 5));
    EXPECT_EQ(DimPoint({0, 0, 0, 3, 1, 2, -1000}).ResolveNode(), plan.FindNodeByNumber(3, 1, 2));
    EXPECT_EQ(DimPoint{}.ResolveNode(), nullptr);
    plans.Show(2);
    EXPECT_EQ(corner.ResolveNode(), nullptr) << "another plan is shown";
}

TEST_F(UpkeepTest, ResetEmptiesEverythingButKeepsAPlansSeries) {
    // Reset is expected to empty both lists but keep the single saved undo point and the series
    // number 4. A page's Reset sets orientNumber to 1 and pageNumber to -1.
    ManagPlan plan(4);
    plan.drawList.Add(new Dim);
    plan.SaveUndoPoint();
    plan.AddNodePair(Point3D{}, 1, 1, 2, nullptr, nullptr);
    plan.Reset();
    EXPECT_TRUE(plan.nodeList.empty());
    EXPECT_TRUE(plan.drawList.empty());
    EXPECT_EQ(plan.UndoCount(), 1u);
    EXPECT_EQ(plan.orientNumber, 4);
    Manag page;
    page.orientNumber = 3;
    page.pageNumber = 2;
    page.Reset();
    EXPECT_EQ(page.orientNumber, 1);
    EXPECT_EQ(page.pageNumber, -1);
}

TEST_F(UpkeepTest, ClickSelectsTheNodeAndItsPair) {
    Manag page;
    page.pageNumber = 1;
    auto* n = new MapNode(PointD{100, 100}, "");
    n->number = 7;
    n->partnerPage = 2;
    n->ownPage = 1;
    page.nodeList.Add(n);
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(400, 400);
    // Selection copies the node's number, partner page and own page into the global frame state. A
    // click away from any node sets iSelNode to -2 and empties the list, and the state is reset at
    // the end because it is global.
    vp.SetCursorDevice(PointD{100, 300});  // world (100, 100)
    FrameState() = MainFrameState{};
    page.SelectNodeAt(vp);
    EXPECT_EQ(FrameState().iSelNode, 7);
    EXPECT_EQ(FrameState().iSelPage1, 2);
    EXPECT_EQ(FrameState().iSelPage2, 1);
    ASSERT_EQ(FrameState().listSelNodes.size(), 1u);
    vp.SetCursorDevice(PointD{5, 5});
    page.SelectNodeAt(vp);
    EXPECT_EQ(FrameState().iSelNode, -2);
    EXPECT_TRUE(FrameState().listSelNodes.empty());
    FrameState() = MainFrameState{};
}

// What hangs on a moved node is asked to follow it, on the node's own page.
TEST_F(UpkeepTest, DependantsOfAMovedNodeFollowIt) {
    Manag page;
    auto* node = new MapNode(PointD{1, 1}, "");
    page.nodeList.Add(node);
    auto* dim = new Dim;
    dim->nodeA = node;
    page.nodeList.Add(dim);
    std::vector<Shape*> followed;
    // The hook records every shape whose nodeA is the moved node. A null node is expected to call
    // no hook, so the count stays at 1.
    ShapeRegistry::RegisterPhotoNodeFollow([&](Shape& s, MapNode& n) {
        if (s.nodeA == &n) followed.push_back(&s);
    });
    page.RefreshNodeDependants(node);
    EXPECT_EQ(followed, std::vector<Shape*>{dim});
    page.RefreshNodeDependants(nullptr);
    EXPECT_EQ(followed.size(), 1u);
}
