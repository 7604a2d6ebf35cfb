/*
 * Exercises the plan manager: painting order, node pairs and mono points with renumbering,
 * measuring-object corners and camera standpoints, routing node work to a series' plan, snapping,
 * pick search and copying. The test shapes derive from Obj, which records its name in g_drawn when
 * drawn and hovers near its first point; the subclasses differ only in dynamic type, so registered
 * kinds, copiers and follow hooks can tell them apart. The fixture registers these kinds, installs
 * a SceneShell and resets the global frame state and project data both before and after each test,
 * so no test can rely on another's leftovers.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanLineShape.h"
#include "model/PlanManagers.h"
#include "model/PlanSearch.h"
#include "model/ShapeRegistry.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"

namespace {

// Cleared in SetUp; Draw appends to it, so a test can compare the exact painting order.
std::vector<std::string> g_drawn;

// A drawing object that records its painting and hovers within 0.05 m of
// its first point.
struct Obj : Shape {
    std::string name;
    // Layer defaults to 50 and pick priority to 0; the pick-search cases raise the priority to 100
    // for a dimension and lower it to -1 for a picture.
    explicit Obj(std::string n = {}, int layer = 50, int pick = 0) : name(std::move(n)) {
        iLayer = layer;
        iPick = pick;
    }
    void Draw(QPainter&, const ViewPort&) override { g_drawn.push_back(name); }
    bool HitTest(QPainter&, const ViewPort& vp) override {
        // A shape with no points never hovers; with point (1,1) and the cursor at (1,1) the
        // distance is 0, which is under 0.05, so it hovers.
        bHover = !points.empty() && std::hypot(points[0].x - vp.cursorWorld.x,
                                               points[0].y - vp.cursorWorld.y) < 0.05;
        return bHover;
    }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    void Translate(double x, double y, double) override {
        for (auto& p : points) p.x += x, p.y += y;
    }
    Shape* Clone() const override { return new Obj(*this); }
};
// Each subclass overrides Clone, so a copied shape keeps its dynamic type instead of turning into
// a plain Obj.
struct Dim : Obj {
    using Obj::Obj;
    Shape* Clone() const override { return new Dim(*this); }
};
struct Text : Obj {
    using Obj::Obj;
    Shape* Clone() const override { return new Text(*this); }
};
struct Crater : Obj {
    using Obj::Obj;
    Shape* Clone() const override { return new Crater(*this); }
};
// A straight line with snappable end markers.
struct Line : Obj, EndMarkerHolder {
    MapNode start, end;
    // Both end markers get number -1000 and are flagged as plan nodes; the snapping test expects
    // -1000 as the snap number after snapping to an end.
    Line(PointD a, PointD b) : Obj("line") {
        start.position = a;
        end.position = b;
        start.number = end.number = -1000;
        start.MarkAsPlanNode();
        end.MarkAsPlanNode();
    }
    MapNode& StartMarker() override { return start; }
    MapNode& EndMarker() override { return end; }
    Shape* Clone() const override { return new Line(*this); }
};
struct Anchor : Obj {
    using Obj::Obj;
    // Returns no clone; the copy test expects the anchor to be left out of the copied drawing
    // list.
    Shape* Clone() const override { return nullptr; }
};

// Adds a pair with no photo nodes and returns the last entry of nodeList, which is the new node
// only if AddNodePair appends; the result is null if that entry is not a MapNode.
MapNode* PlanNode(ManagPlan& plan, int number, double x, double y, int p1 = 1, int p2 = 2) {
    plan.AddNodePair(Point3D{x, y, 0}, number, p1, p2, nullptr, nullptr);
    return dynamic_cast<MapNode*>(plan.nodeList.back());
}

class ManagPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        ShapeRegistry::RegisterKind<Dim>(ShapeKind::DimLine);
        ShapeRegistry::RegisterKind<Text>(ShapeKind::MyText);
        ShapeRegistry::RegisterKind<Crater>(ShapeKind::Voronka);
        ShapeRegistry::RegisterKind<Line>(ShapeKind::Sline);
        ShapeRegistry::RegisterKind<Anchor>(ShapeKind::PointMulti2);
        // One copier for each order; it accepts any Obj-derived shape and copies it with Clone.
        for (auto order : {CopyOrder::DimLine, CopyOrder::MyText, CopyOrder::Sline})
            ShapeRegistry::RegisterCopier(
                order, [](const Shape& s) { return dynamic_cast<const Obj*>(&s) != nullptr; },
                [](const Shape& s) { return s.Clone(); });
        // When a Dim ends at the moved node, its points are set to two and each point's x takes
        // the X of the matching end node, or 0 if that end is unset.
        ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::DimLine, [](Shape& s, MapNode& n) {
            if (dynamic_cast<Dim*>(&s) && (s.nodeA == &n || s.nodeB == &n)) {
                s.points.resize(2);
                s.points[0].x = s.nodeA ? s.nodeA->X : 0;
                s.points[1].x = s.nodeB ? s.nodeB->X : 0;
            }
        });
        // The previous shell is kept so TearDown can restore it.
        previous_ = SetShellInstance(&shell_);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
        vp.InitMatrix();
        vp.Resize(800, 600);
        vp.Translate(400, -300);
        g_drawn.clear();
    }
    void TearDown() override {
        SetShellInstance(previous_);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
    }
    // World y is mirrored for the device transform and mirrored back afterwards; CursorAt(3, 2)
    // gives cursorWorld (3, 2) and cursorDrawing (3, -2).
    void CursorAt(double x, double y) {
        vp.cursorWorld = PointD{x, y};
        PointD d{x, -y};
        vp.WorldToDevice(d);
        vp.cursorDevice = PointD{d.x, -d.y};
        vp.cursorDrawing = PointD{x, -y};
    }

    ShapeRegistry::Scope scope;
    SceneShell shell_;
    Shell* previous_ = nullptr;
    ViewPort vp;
    QImage image{20, 20, QImage::Format_ARGB32};
    // The painter only gives the draw and hit-test calls a device; Obj ignores it.
    QPainter g{&image};
};

}  // namespace

// Shapes with equal layers keep their insertion order, so line comes before line2. The node list
// is painted after the whole drawing list, even though its layer of 5 is the lowest.
TEST_F(ManagPlanTest, PaintsByLayerThenNodes) {
    ManagPlan plan(1);
    plan.drawList.Add(new Obj("text", 100));
    plan.drawList.Add(new Obj("line", 50));
    plan.drawList.Add(new Obj("dim", 90));
    plan.drawList.Add(new Obj("line2", 50));
    plan.nodeList.Add(new Obj("node", 5));
    plan.PaintPlan(g, vp);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"line", "line2", "dim", "text", "node"}));
}

TEST_F(ManagPlanTest, PlanToolsWorkOnTheDrawingList) {
    ManagPlan plan(3);
    EXPECT_EQ(plan.orientNumber, 3);
    EXPECT_EQ(plan.newShapeTool.list, &plan.drawList);
    EXPECT_EQ(plan.editPlanTool.list, &plan.drawList);
    EXPECT_EQ(plan.editPlanTool.nodeList, &plan.nodeList);
    EXPECT_EQ(plan.LastShape(), nullptr);
}

// Two nodes share number 1 and differ only by their pages. The order of the pages matters: (3, 1)
// does not find the node made with (1, 3).
TEST_F(ManagPlanTest, NodesAreFoundByNumberAndPair) {
    ManagPlan plan(1);
    MapNode* a = PlanNode(plan, 1, 0, 0, 1, 2);
    MapNode* b = PlanNode(plan, 1, 5, 5, 1, 3);
    EXPECT_EQ(plan.FindNodeByNumber(1, 1, 3), b);
    EXPECT_EQ(plan.FindNodeByNumber(1, 3, 1), nullptr);
    EXPECT_EQ(plan.FindNodeByNumber(1, 1, 2), a);
    EXPECT_TRUE(a->bPlan);
    EXPECT_EQ(a->initialX, 0);
    EXPECT_EQ(b->label, "1(1-3)");
    EXPECT_EQ(plan.FindPlanNode(b), b) << "a Plan node answers itself";
}

// Numbers 1 to 4 sit on pages 1-2, and a separate number 3 sits on pages 2-3. Deleting node 2
// through its photo node photoB[2] should turn 3 and 4 into 2 and 3, while the 2-3 pair keeps its
// 3. The page pair is encoded as page1*10+page2, so 12 or 23.
TEST_F(ManagPlanTest, DeletingAPairRenumbersOnlyItsPair) {
    ManagPlan plan(1);
    MapNode photoA[5], photoB[5];
    for (int i = 1; i <= 4; ++i)
        plan.AddNodePair(Point3D{double(i), 0, 0}, i, 1, 2, &photoA[i], &photoB[i]);
    plan.AddNodePair(Point3D{9, 9, 0}, 3, 2, 3, &photoA[0], &photoB[0]);
    // One dimension hangs on node 2 by its start and the other by its end, so both kinds of link
    // are removed.
    for (bool atStart : {true, false}) {
        auto* dim = new Dim("dim");
        (atStart ? dim->nodeA : dim->nodeB) = plan.FindNodeByNumber(2, 1, 2);
        plan.drawList.Add(dim);
    }
    // The first snapshot holds both dimensions; the second holds them and the text. The three
    // undos below check that the deletion also reached the stored snapshots.
    plan.SaveUndoPoint();
    auto* text = new Text("text");
    text->nodeA = plan.FindNodeByNumber(2, 1, 2);
    plan.drawList.Add(text);
    plan.SaveUndoPoint();

    plan.DeletePlanNodePair(&photoB[2]);
    std::vector<std::pair<int, int>> left;
    for (Shape* s : plan.nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        left.emplace_back(n->number, n->page1 * 10 + n->page2);
    }
    EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{1, 12}, {2, 12}, {3, 12}, {3, 23}}));
    // Both dimensions left with their node, from the list and every snapshot; the text stays.
    ASSERT_EQ(plan.drawList.size(), 1u);
    EXPECT_EQ(plan.drawList.front(), text);
    for (int i = 0; i < 3; ++i) {
        plan.Undo();
        for (Shape* s : plan.drawList) EXPECT_EQ(dynamic_cast<Dim*>(s), nullptr);
    }
}

// The second argument of AddMonoNode and FindMonoByNumber is the same value, 4 or 7, and it groups
// the points. Deleting photo1's point should renumber only group 4.
TEST_F(ManagPlanTest, MonoPointsAreAddedMovedAndDeleted) {
    ManagPlan plan(1);
    MapNodeMono photo1, photo2, otherPhoto;
    photo1.number = 1;
    photo2.number = 2;
    otherPhoto.number = 2;
    plan.AddMonoNode(Point3D{1, 1, 0}, 4, &photo1);
    plan.AddMonoNode(Point3D{2, 2, 0}, 4, &photo2);
    plan.AddMonoNode(Point3D{5, 5, 0}, 7, &otherPhoto);
    EXPECT_EQ(plan.FindMonoByNumber(2, 4)->X, 2);
    plan.MoveMonoNode(&photo2, Point3D{3, 4, 0});
    EXPECT_EQ(plan.FindPlanNode(&photo2)->position, (PointD{3, 4}));
    plan.DeletePlanMonoNode(&photo1);
    ASSERT_EQ(plan.nodeList.size(), 2u);
    EXPECT_EQ(plan.FindMonoByNumber(1, 4)->sourceNode, &photo2) << "renumbered down";
    EXPECT_EQ(plan.FindMonoByNumber(1, 4)->GetLabel(), "1(4)") << "a Plan copy's label";
    ASSERT_NE(plan.FindMonoByNumber(2, 7), nullptr) << "another photo's points keep their numbers";
    EXPECT_EQ(plan.FindMonoByNumber(2, 7)->sourceNode, &otherPhoto);
}

// Index -4 gives corner D, (-1, 1); a positive index, or a plan without a measuring object, gives
// the zero point.
TEST_F(ManagPlanTest, CornersAndStandpoints) {
    ManagPlan plan(1);
    EXPECT_EQ(plan.GetOrientirCorner(-4), Point3D{}) << "no measuring object";
    auto* o = new Orientir(PointD{-1, -1}, PointD{1, -1}, PointD{1, 1}, PointD{-1, 1});
    plan.nodeList.Add(o);
    EXPECT_EQ(plan.GetOrientirCorner(-4), (Point3D{-1, 1, 0}));
    EXPECT_EQ(plan.GetOrientirCorner(5), Point3D{});

    // With zAngRot at 90, the camera at (3, 0) is expected at (0, 3) on the plan, while Z = 10
    // carries over unchanged.
    ProjectDataInstance().zAngRot = 90;
    Manag page;
    page.cameraPosition = {3, 0, 10};
    plan.UpdateCameraStandpoint(page);
    auto* ts = dynamic_cast<TsNode*>(plan.nodeList.back());
    ASSERT_NE(ts, nullptr);
    EXPECT_NEAR(ts->X, 0, 1e-12);
    EXPECT_NEAR(ts->Y, 3, 1e-12);
    EXPECT_EQ(ts->Z, 10);
    EXPECT_EQ(ts->photoList, &page.nodeList);
    page.pageNumber = 4;
    plan.RenumberCameraStandpoint(page);
    EXPECT_EQ(ts->number, 4);
    plan.HighlightStandpoints(1, 4);
    EXPECT_EQ(ts->highlight, 4);
    // The standpoint is found by the photo's node list, the same list that UpdateCameraStandpoint
    // stored in photoList.
    plan.RemoveCameraStandpoint(&page.nodeList);
    EXPECT_EQ(dynamic_cast<TsNode*>(plan.nodeList.back()), nullptr);
}

// A PhotoSet must exist for EnsureOrientirs to see its first page. Two calls in a row are expected
// to leave exactly one measuring object on each plan from 1 to kCount-1, with plan-flagged
// corners.
TEST_F(ManagPlanTest, EnsureOrientirAddsOneOnlyWhenAPhotoIsOriented) {
    PhotoSet photos;
    PlanManagers plans;
    plans.EnsureOrientirs();
    EXPECT_TRUE(plans.Plan(1).nodeList.empty()) << "no photo has a measuring object";
    photos.pages.front()->nodeList.Add(
        new Orientir(PointD{0, 0}, PointD{10, 0}, PointD{10, 10}, PointD{0, 10}));
    plans.EnsureOrientirs();
    plans.EnsureOrientirs();
    for (int i = 1; i < PlanManagers::kCount; ++i) {
        ASSERT_EQ(plans.Plan(i).nodeList.size(), 1u) << i;
        auto* o = dynamic_cast<Orientir*>(plans.Plan(i).nodeList.front());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->corners.size(), 4u);
        EXPECT_TRUE(o->corners[0].bPlan);
    }
}

// A photo's Plan nodes live on the plan of its series, whichever plan is shown.
TEST_F(ManagPlanTest, NodeOperationsFollowThePhotosSeries) {
    // Plan 1 is shown throughout, yet page 2's nodes are expected on plan 2, because the page's
    // orientNumber picks the plan.
    PlanManagers plans;
    plans.Show(1);
    Manag page1, page2;
    page1.orientNumber = 1;
    page2.orientNumber = 2;
    MapNode a1, b1, a2, b2;
    plans.AddNodePair(page1, Point3D{1, 0, 0}, 1, 1, 2, &a1, &b1);
    plans.AddNodePair(page2, Point3D{2, 0, 0}, 1, 3, 4, &a2, &b2);
    EXPECT_EQ(plans.Plan(1).nodeList.size(), 1u);
    ASSERT_EQ(plans.Plan(2).nodeList.size(), 1u);
    plans.MoveNodePair(page2, &a2, &b2, Point3D{7, 7, 1});
    EXPECT_EQ(plans.FindPlanNode(page2, &a2)->X, 7);
    EXPECT_TRUE(plans.IsNodeUsed(page2, &b2));
    EXPECT_FALSE(plans.IsNodeUsed(page1, &b2));
    plans.DeletePlanNodePair(page2, &a2);
    EXPECT_TRUE(plans.Plan(2).nodeList.empty());
    EXPECT_EQ(plans.Plan(1).nodeList.size(), 1u);
    // The loop checks that orientNumber 9 added a node to none of the plans.
    page2.orientNumber = 9;  // not a series: nothing happens
    plans.AddNodePair(page2, Point3D{}, 1, 1, 2, &a2, &b2);
    for (int i = 0; i < PlanManagers::kCount; ++i)
        EXPECT_LE(plans.Plan(i).nodeList.size(), 1u);
}

// Two nodes share (0, 0), and the snap is expected to pick the earlier one. Corner B of the
// measuring object snaps with number -2, and the line's end at (6, 6) can only be reached through
// SnapToSlineEnd.
TEST_F(ManagPlanTest, SnapToNodesCornersAndLineEnds) {
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);
    MapNode* first = PlanNode(plan, 1, 0, 0);
    PlanNode(plan, 2, 0, 0);  // the same place, later in the list
    plan.nodeList.Add(new Orientir(PointD{2, 2}, PointD{3, 2}, PointD{3, 3}, PointD{2, 3}));
    static_cast<Orientir*>(plan.nodeList.back())->MakePlanCorners();
    auto* line = new Line(PointD{5, 5}, PointD{6, 6});
    plan.drawList.Add(line);

    Obj drawing("new");
    drawing.bPlan = true;
    drawing.SetOwner(&plan.nodeList);

    CursorAt(0, 0);
    drawing.snapNumber = 77;
    // With snapping switched off, the call fails and leaves the earlier snapNumber of 77
    // untouched.
    EXPECT_FALSE(drawing.SnapToNode(g, vp, false, false));
    EXPECT_EQ(drawing.snapNumber, 77) << "disabled: nothing changes";
    ASSERT_TRUE(drawing.SnapToNode(g, vp, true, false));
    EXPECT_EQ(drawing.snapNode, first);
    EXPECT_EQ(drawing.snapNumber, 1);
    EXPECT_EQ(drawing.snapPage1, 1);
    EXPECT_EQ(drawing.snapPage2, 2);

    CursorAt(3, 2);  // corner B
    ASSERT_TRUE(drawing.SnapToNode(g, vp, true, false));
    EXPECT_EQ(drawing.snapNumber, -2);
    EXPECT_EQ(drawing.snapPos, (PointD{3, 2}));

    CursorAt(6, 6);
    // A failed node snap also clears bSnap, and so does the failed line-end snap at (9, 9).
    EXPECT_FALSE(drawing.SnapToNode(g, vp, true, false));
    EXPECT_FALSE(drawing.bSnap);
    ASSERT_TRUE(drawing.SnapToSlineEnd(g, vp));
    EXPECT_EQ(drawing.snapPos, (PointD{6, 6}));
    EXPECT_EQ(drawing.snapNumber, -1000);
    EXPECT_FALSE(drawing.SnapToDimPlanEnd(g, vp)) << "no XY dimension on the Plan";
    CursorAt(9, 9);
    EXPECT_FALSE(drawing.SnapToSlineEnd(g, vp));
    EXPECT_FALSE(drawing.bSnap);
}

// Each case puts every shape's point at (1, 1), under the cursor. A higher pick priority wins,
// equal priorities go to the earlier shape, and a crater is never returned, even when it is the
// only shape there.
TEST_F(ManagPlanTest, PickSearchPrefersDimensionsAndSkipsCraters) {
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);
    struct Case {
        std::vector<std::pair<std::string, int>> shapes;  // name, pick priority
        std::string found;
    } cases[] = {
        {{{"line", 0}, {"dim", 100}}, "dim"},
        {{{"picture", -1}, {"text", 0}}, "text"},
        {{{"line", 0}, {"line2", 0}}, "line"},
        {{{"crater", 0}}, ""},
        {{{"crater", 0}, {"picture", -1}}, "picture"},
    };
    for (const auto& c : cases) {
        plan.drawList.DeleteAll();
        for (const auto& [name, pick] : c.shapes) {
            Obj* s = name == "crater" ? new Crater(name, 50, pick) : new Obj(name, 50, pick);
            s->points = {DimPoint{1, 1, 0}};
            plan.drawList.Add(s);
        }
        Obj tool("tool");
        tool.SetOwner(&plan.nodeList);
        CursorAt(1, 1);
        Shape* hit = tool.FindShapeAt(g, vp);
        EXPECT_EQ(hit ? static_cast<Obj*>(hit)->name : "", c.found);
    }
    // Off the shown Plan the priority pass does not run.
    ShapeList other;
    Obj tool("tool");
    tool.SetOwner(&other);
    EXPECT_EQ(tool.FindShapeAt(g, vp), nullptr);
    plan.drawList.DeleteAll();
}

// Copying takes the anchor's first point (3, 4) as the origin and subtracts it from everything.
// Node (5, 6) becomes (2, 2), corner B (4, 4) becomes (1, 0), and the dimension's links are moved
// to the copy's own node and corner.
TEST_F(ManagPlanTest, CopyMovesTheAnchorToTheOriginAndRelinksNodes) {
    ManagPlan source(2);
    MapNode* n = PlanNode(source, 1, 5, 6);
    auto* o = new Orientir(PointD{3, 4}, PointD{4, 4}, PointD{4, 5}, PointD{3, 5});
    source.nodeList.Add(o);
    o->MakePlanCorners();
    auto* anchor = new Anchor("anchor");
    anchor->points = {DimPoint{3, 4, 0}};
    source.drawList.Add(anchor);
    auto* dim = new Dim("dim");
    dim->nodeA = n;
    dim->nodeB = &o->corners[1];
    source.drawList.Add(dim);

    ManagPlan copy(source);
    EXPECT_EQ(copy.orientNumber, 2);
    EXPECT_EQ(copy.origin, (PointD{3, 4}));
    ASSERT_EQ(copy.nodeList.size(), 2u);
    auto* cn = dynamic_cast<MapNode*>(copy.nodeList.front());
    EXPECT_NEAR(cn->X, 2, 1e-12);
    EXPECT_NEAR(cn->Y, 2, 1e-12);
    auto* co = dynamic_cast<Orientir*>(copy.nodeList.back());
    ASSERT_NE(co, nullptr);
    EXPECT_NEAR(co->corners[1].position.x, 1, 1e-12);
    EXPECT_NEAR(co->corners[1].position.y, 0, 1e-12);
    ASSERT_EQ(copy.drawList.size(), 1u) << "the anchor marker is not copied";
    Shape* cd = copy.drawList.front();
    EXPECT_EQ(cd->nodeA, cn) << "the dimension ends at the copy's node";
    EXPECT_EQ(cd->nodeB, &co->corners[1]) << "and at the copy's corner B";
    EXPECT_EQ(n->X, 5) << "the source stays";
    // The first drag continues from the origin.
    copy.DragPlan(PointD{1, 1});
    EXPECT_NEAR(cn->X, 3, 1e-12);
}
