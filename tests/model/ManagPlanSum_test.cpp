#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/SettingsLimits.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/MyText.h"
#include "shapes/ShapesRegistration.h"

namespace {

std::vector<std::string> g_drawn;

// A drawing object that records its painting and moves with the plan.
struct Obj : Shape {
    std::string name;
    explicit Obj(std::string n, int layer = 0) : name(std::move(n)) { iLayer = layer; }
    void Draw(QPainter&, const ViewPort&) override { g_drawn.push_back(name); }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    void Translate(double x, double y, double) override {
        for (auto& p : points)
            p.x += x, p.y += y;
    }
    void Rotate(double a, PointD c) override {
        for (auto& p : points) {
            const double dx = p.x - c.x, dy = p.y - c.y;
            p.x = c.x + dx * std::cos(a) - dy * std::sin(a);
            p.y = c.y + dx * std::sin(a) + dy * std::cos(a);
        }
    }
    Shape* Clone() const override { return new Obj(*this); }
};

// The anchor marker as the copy sees it: its point is the origin.
struct Marker : Obj {
    using Obj::Obj;
    Shape* Clone() const override { return nullptr; }
};

struct Placement {
    PointD init, anchor, end;
};

// Where a point of a partial plan lands in the general plan when its point
// `from` is put on the anchor.
PointD Placed(PointD p, const Placement& m, PointD from = {0, 0}) {
    const double a = DirectionAngle(m.anchor, m.end);
    const double dx = p.x - from.x, dy = p.y - from.y;
    return {m.anchor.x + dx * std::cos(a) - dy * std::sin(a),
            m.anchor.y + dx * std::sin(a) + dy * std::cos(a)};
}

class ManagPlanSumTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        ShapeRegistry::RegisterKind<Marker>(ShapeKind::PointMulti2);
        ShapeRegistry::RegisterCopier(
            CopyOrder::Sline,
            [](const Shape& s) { return dynamic_cast<const Obj*>(&s) != nullptr; },
            [](const Shape& s) { return s.Clone(); });
        previous_ = SetShellInstance(&shell_);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
        vp.InitMatrix();
        vp.Resize(800, 600);
        g_drawn.clear();
    }
    void TearDown() override {
        SetShellInstance(previous_);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
    }
    MapNode* Node(ManagPlan& plan, int number, double x, double y) {
        plan.AddNodePair(Point3D{x, y, 0.5}, number, 1, 2, nullptr, nullptr);
        return dynamic_cast<MapNode*>(plan.nodeList.back());
    }
    Obj* Drawn(ManagPlan& plan, const std::string& name, PointD at, int layer = 0) {
        auto* o = new Obj(name, layer);
        o->points = {DimPoint{at.x, at.y, 0}};
        plan.drawList.Add(o);
        return o;
    }
    static void Replay(ManagPlanSum& general, ManagPlan& part, const Placement& m) {
        general.AddPartialPlan(m.init, part);
        general.FixAnchor(m.anchor);
        general.FixAngle(m.end);
    }
    // `count` stereo points on the plan, numbered from 1 along x, made from
    // the fixture's photo nodes; `page` stands for a photo of its series.
    std::vector<const MapNode*> StereoPoints(ManagPlan& plan, int count) {
        page.orientNumber = plan.orientNumber;
        photoA = std::vector<MapNode>(count);
        photoB = std::vector<MapNode>(count);
        std::vector<const MapNode*> made;
        for (int i = 0; i < count; ++i) {
            plan.AddNodePair(Point3D{double(i + 1), 0, 0}, i + 1, 1, 2, &photoA[i], &photoB[i]);
            made.push_back(dynamic_cast<MapNode*>(plan.nodeList.back()));
        }
        return made;
    }
    static MapNode* CopyNode(const ManagPlanSum& general, std::size_t part, int number) {
        for (Shape* s : general.Parts()[part]->copy->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->number == number)
                return n;
        return nullptr;
    }

    ShapeRegistry::Scope scope;
    Manag page;
    std::vector<MapNode> photoA, photoB;
    SceneShell shell_;
    Shell* previous_ = nullptr;
    platform::MessageRecorder messages;
    ViewPort vp;
    QImage image{20, 20, QImage::Format_ARGB32};
    QPainter g{&image};
};

}  // namespace

TEST_F(ManagPlanSumTest, ReplayedPlacementMovesThenTurnsAboutTheAnchor) {
    ManagPlan partial(1);
    Node(partial, 1, 1, 0);
    ManagPlanSum general;
    FrameState().iMode = ToolMode::JoinAngle;
    Replay(general, partial, {{0, 0}, {10, 5}, {10, 6}});

    ASSERT_EQ(general.Parts().size(), 1u);
    const ManagPlan& copy = *general.Parts()[0]->copy;
    MapNode* n = CopyNode(general, 0, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->position.x, 10, 1e-12);
    EXPECT_NEAR(n->position.y, 6, 1e-12);
    EXPECT_EQ(n->Z, 0.5) << "a turn about Z keeps the height";
    EXPECT_EQ(copy.rotAngle, std::acos(0.0));
    EXPECT_TRUE(copy.placed);
    EXPECT_EQ(copy.rotPoint, (PointD{10, 5}));
    EXPECT_EQ(copy.endPoint, (PointD{10, 6}));
    EXPECT_EQ(general.state, ManagPlanSum::kIdle);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    auto* source = dynamic_cast<MapNode*>(partial.nodeList.back());
    EXPECT_EQ(source->position, (PointD{1, 0})) << "the partial plan stays";
    EXPECT_TRUE(messages.Texts().empty());
}

// A stored placement puts the partial plan's origin on the anchor, whatever
// point it was taken in at and whether or not the plan still holds an
// anchor marker (a reopened plan never does).
TEST_F(ManagPlanSumTest, AReplayPutsThePlansOriginOnTheAnchorWhateverTheInitialPoint) {
    const Placement cases[] = {
        {{9, 0}, {9, 0}, {9 + std::sqrt(3.0), 1}},  // 30 degrees
        {{2, 1}, {5, 5}, {6, 5}},                   // no turn
        {{2, 1}, {-3, 4}, {-4, 3}},                 // 225 degrees
        {{-1.5, 0.25}, {0, 0}, {0, -2}},            // 270 degrees
    };
    for (bool withMarker : {false, true}) {
        for (const Placement& m : cases) {
            SCOPED_TRACE(std::string(withMarker ? "marker" : "no marker") + " at anchor " +
                         std::to_string(m.anchor.x) + ", " + std::to_string(m.anchor.y));
            ManagPlan partial(2);
            Node(partial, 1, 3, 4);
            Node(partial, 2, 0, 0);
            Drawn(partial, "line", {-1, 7});
            if (withMarker) {
                auto* marker = new Marker("marker");
                marker->points = {DimPoint{m.init.x, m.init.y, 0}};
                partial.drawList.Add(marker);
            }
            ManagPlanSum general;
            general.ReplayPlacement(partial, m.init, m.anchor, m.end);
            ASSERT_EQ(general.Parts().size(), 1u);
            EXPECT_EQ(partial.initPoint, m.init);
            for (auto [number, p] : {std::pair{1, PointD{3, 4}}, std::pair{2, PointD{0, 0}}}) {
                MapNode* n = CopyNode(general, 0, number);
                ASSERT_NE(n, nullptr);
                EXPECT_NEAR(n->position.x, Placed(p, m).x, 1e-12) << number;
                EXPECT_NEAR(n->position.y, Placed(p, m).y, 1e-12) << number;
            }
            const ManagPlan& copy = *general.Parts()[0]->copy;
            ASSERT_EQ(copy.drawList.size(), 1u) << "the marker is not copied";
            const DimPoint& line = copy.drawList.front()->points[0];
            EXPECT_NEAR(line.x, Placed({-1, 7}, m).x, 1e-12);
            EXPECT_NEAR(line.y, Placed({-1, 7}, m).y, 1e-12);
            EXPECT_EQ(copy.rotPoint, m.anchor);
            EXPECT_EQ(copy.endPoint, m.end);
        }
    }
}

// Placed by hand, the marker's point goes to the anchor; what the part keeps
// is the placement of the plan's origin, which a replay on the plan without
// its marker (as reopened) follows to the same place.
TEST_F(ManagPlanSumTest, APartPlacedByItsMarkerKeepsThePlacementAReplayRepeats) {
    const PointD marked{2.5, -1.25};
    const Placement m{marked, {8, 3}, {6, 7}};
    ManagPlan partial(2);
    Node(partial, 1, 3, 4);
    Node(partial, 2, marked.x, marked.y);
    Drawn(partial, "line", {-1, 7});
    auto* marker = new Marker("marker");
    marker->points = {DimPoint{marked.x, marked.y, 0}};
    partial.drawList.Add(marker);
    ManagPlanSum general;
    general.AddPartialPlan(marked, partial);
    general.FollowCursor({1, 1});
    general.FixAnchor(m.anchor);
    general.FollowCursor({0, 9});
    general.FixAngle(m.end);
    ASSERT_EQ(general.Parts().size(), 1u);
    const ManagPlan& copy = *general.Parts()[0]->copy;
    EXPECT_TRUE(copy.placed);
    EXPECT_EQ(copy.initPoint, marked);
    EXPECT_NEAR(copy.rotAngle, DirectionAngle(m.anchor, m.end), 1e-15);
    const PointD origin = Placed({0, 0}, m, marked);
    EXPECT_NEAR(copy.rotPoint.x, origin.x, 1e-12);
    EXPECT_NEAR(copy.rotPoint.y, origin.y, 1e-12);
    EXPECT_EQ(general.state, ManagPlanSum::kIdle);

    ManagPlan reopened(2);
    Node(reopened, 1, 3, 4);
    Node(reopened, 2, marked.x, marked.y);
    ManagPlanSum again;
    again.ReplayPlacement(reopened, copy.initPoint, copy.rotPoint, copy.endPoint);
    for (auto [number, p] : {std::pair{1, PointD{3, 4}}, std::pair{2, marked}}) {
        MapNode* placed = CopyNode(general, 0, number);
        MapNode* replayed = CopyNode(again, 0, number);
        ASSERT_TRUE(placed && replayed);
        EXPECT_NEAR(placed->position.x, Placed(p, m, marked).x, 1e-12) << number;
        EXPECT_NEAR(placed->position.y, Placed(p, m, marked).y, 1e-12) << number;
        EXPECT_EQ(replayed->position, placed->position) << number;
    }
    EXPECT_EQ(again.Parts()[0]->copy->rotAngle, copy.rotAngle);
    EXPECT_EQ(again.Parts()[0]->copy->endPoint, copy.endPoint);
}

TEST_F(ManagPlanSumTest, APlanTakenInTwiceIsRefusedAndTheStepsActOnTheLastPart) {
    ManagPlan one(1), two(2);
    Node(one, 1, 0, 0);
    Node(two, 1, 0, 0);
    ManagPlanSum general;
    Replay(general, one, {{0, 0}, {1, 1}, {2, 1}});
    Replay(general, two, {{0, 0}, {5, 5}, {6, 5}});
    Replay(general, one, {{0, 0}, {9, 9}, {9, 10}});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"элемент есть"});
    ASSERT_EQ(general.Parts().size(), 2u);
    EXPECT_EQ(general.Parts()[0]->source, &one);
    EXPECT_EQ(general.Parts()[0]->copy->rotPoint, (PointD{1, 1})) << "the first part stays";
    EXPECT_EQ(general.Parts()[1]->copy->rotPoint, (PointD{9, 9}));
    // Taken out, it may join again.
    general.RemovePart(one);
    general.RemovePart(one);  // no longer a part: nothing
    ASSERT_EQ(general.Parts().size(), 1u);
    Replay(general, one, {{0, 0}, {3, 3}, {4, 3}});
    EXPECT_EQ(general.Parts().size(), 2u);
    EXPECT_EQ(messages.Texts().size(), 1u);
    general.ClearParts();
    EXPECT_TRUE(general.Parts().empty());
}

TEST_F(ManagPlanSumTest, GatheredListsAndPaintOrder) {
    ManagPlanSum general;
    Drawn(general, "own", {0, 0}, 5);
    general.PaintPlan(g, vp);
    EXPECT_EQ(g_drawn, std::vector<std::string>{"own"}) << "no part: only the own drawing";

    ManagPlan one(1), two(2);
    MapNode* n1 = Node(one, 1, 0, 0);
    Drawn(one, "one high", {0, 0}, 9);
    Drawn(one, "one low", {0, 0}, 1);
    MapNode* n2 = Node(two, 1, 0, 0);
    Drawn(two, "two mid", {0, 0}, 5);
    Replay(general, one, {{0, 0}, {1, 1}, {2, 1}});
    Replay(general, two, {{0, 0}, {5, 5}, {6, 5}});

    std::vector<std::string> names;
    for (Shape* s : general.GatherShapes())
        names.push_back(static_cast<Obj*>(s)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"one high", "one low", "two mid", "own"}));
    const ShapeList& nodes = general.GatherNodes();
    ASSERT_EQ(nodes.size(), 2u) << "only the parts' nodes";
    EXPECT_EQ(nodes.front(), CopyNode(general, 0, 1));
    EXPECT_EQ(nodes.back(), CopyNode(general, 1, 1));
    EXPECT_NE(nodes.front(), n1);
    EXPECT_NE(nodes.back(), n2);
    // The copies' node entries are their own lists', not the gathered list's.
    EXPECT_EQ(*CopyNode(general, 0, 1)->listPos.value(), CopyNode(general, 0, 1));

    g_drawn.clear();
    general.PaintPlan(g, vp);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"one low", "two mid", "one high", "own"}))
        << "the parts merged by draw order, the own drawing after them";
}

// The part follows the cursor through the input; painting moves nothing.
TEST_F(ManagPlanSumTest, ThePartFollowsTheCursorAndPaintingChangesNothing) {
    ManagPlan partial(1);
    Node(partial, 1, 1, 0);
    ManagPlanSum general;
    general.AddPartialPlan({0, 0}, partial);
    EXPECT_EQ(general.state, ManagPlanSum::kPlacing);
    MapNode* n = CopyNode(general, 0, 1);
    general.FollowCursor({3, 3});
    EXPECT_NEAR(n->position.x, 4, 1e-12);
    general.FollowCursor({5, 2});
    EXPECT_NEAR(n->position.x, 6, 1e-12);
    EXPECT_NEAR(n->position.y, 2, 1e-12);
    vp.cursorWorld = PointD{-7, -7};
    general.PaintPlan(g, vp);
    general.PaintPlan(g, vp);
    EXPECT_NEAR(n->position.x, 6, 1e-12);
    general.FixAnchor({10, 5});
    EXPECT_EQ(general.state, ManagPlanSum::kTurning);
    EXPECT_NEAR(n->position.x, 11, 1e-12);
    general.FollowCursor({10, 9});  // faces up
    EXPECT_NEAR(n->position.x, 10, 1e-12);
    EXPECT_NEAR(n->position.y, 6, 1e-12);
    general.PaintPlan(g, vp);
    EXPECT_NEAR(n->position.y, 6, 1e-12);
    general.FixAngle({9, 5});  // faces left
    EXPECT_NEAR(n->position.x, 9, 1e-12);
    EXPECT_NEAR(n->position.y, 5, 1e-12);
    EXPECT_TRUE(general.Parts()[0]->copy->placed);
    general.FollowCursor({0, 0});
    EXPECT_NEAR(n->position.x, 9, 1e-12) << "a placed part no longer follows";
}

TEST_F(ManagPlanSumTest, AnUnfinishedPlacingIsDroppedAndAPlacedPartIsTakenInAgainInItsPlace) {
    ManagPlan one(1), two(2), three(3), four(4);
    for (ManagPlan* p : {&one, &two, &three, &four})
        Node(*p, 1, 1, 0);
    ManagPlanSum general;
    const Placement m{{0, 0}, {5, 5}, {5, 6}};
    Replay(general, one, {{0, 0}, {1, 1}, {2, 1}});
    Replay(general, two, m);
    Replay(general, three, {{0, 0}, {7, 7}, {8, 7}});

    // Being placed: no part can be taken in again meanwhile.
    general.AddPartialPlan({0, 0}, four);
    EXPECT_FALSE(general.RetakePart(two));
    general.CancelPlacing();
    EXPECT_EQ(general.state, ManagPlanSum::kIdle);
    ASSERT_EQ(general.Parts().size(), 3u) << "the unfinished part is dropped";
    general.CancelPlacing();
    EXPECT_EQ(general.Parts().size(), 3u) << "placed parts stay";

    // Plan two gained a point: its part shows it, placed as before, third still.
    Node(two, 2, 2, 0);
    FrameState().iMode = ToolMode::MapNode;
    EXPECT_TRUE(general.RetakePart(two));
    EXPECT_FALSE(general.RetakePart(four)) << "not a part";
    ASSERT_EQ(general.Parts().size(), 3u);
    EXPECT_EQ(general.Parts()[0]->source, &one);
    EXPECT_EQ(general.Parts()[1]->source, &two);
    EXPECT_EQ(general.Parts()[2]->source, &three);
    const ManagPlan& copy = *general.Parts()[1]->copy;
    EXPECT_TRUE(copy.placed);
    EXPECT_EQ(copy.rotPoint, m.anchor);
    EXPECT_EQ(copy.endPoint, m.end);
    MapNode* added = CopyNode(general, 1, 2);
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->position.x, Placed({2, 0}, m).x, 1e-12);
    EXPECT_NEAR(added->position.y, Placed({2, 0}, m).y, 1e-12);
    EXPECT_EQ(CopyNode(general, 2, 2), nullptr);
    EXPECT_TRUE(messages.Texts().empty());
}

// A part shows its plan at the turn the plan had when it joined: a later
// turn of the plan (a tilt and a turn about Z, its drawing turned with it)
// leaves the part where it was, also when the part is taken in again for a
// point marked meanwhile, or replayed with that turn as a reopened document
// replays it. Replayed without a turn, it shows the plan as it stands.
TEST_F(ManagPlanSumTest, APartKeepsTheTurnItsPlanJoinedAt) {
    ManagPlan two(2);
    Node(two, 1, 3, 4);
    Drawn(two, "line", {-1, 7});
    ManagPlanSum general;
    const Placement m{{0, 0}, {5, 5}, {5, 6}};
    Replay(general, two, m);
    ASSERT_EQ(general.Parts().size(), 1u);
    EXPECT_EQ(general.Parts()[0]->turn, PlanTurn{});

    const PlanTurn turned{0.1, 0, 25};
    ProjectDataInstance().SetPlanTurn(2, turned);
    two.TurnNodes(PlanTurn{}, turned);
    two.TurnDrawings(DegToRad(25));
    two.AddNodePair(turned.Apply(Point3D{2, 0, 0.5}), 2, 1, 2, nullptr, nullptr);
    ASSERT_TRUE(general.RetakePart(two));

    auto expectUnturned = [&](const ManagPlanSum& g, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(g.Parts().size(), 1u);
        EXPECT_EQ(g.Parts()[0]->turn, PlanTurn{});
        for (auto [number, p] : {std::pair{1, PointD{3, 4}}, std::pair{2, PointD{2, 0}}}) {
            MapNode* n = CopyNode(g, 0, number);
            ASSERT_NE(n, nullptr) << number;
            EXPECT_NEAR(n->position.x, Placed(p, m).x, 1e-12) << number;
            EXPECT_NEAR(n->position.y, Placed(p, m).y, 1e-12) << number;
            EXPECT_NEAR(n->Z, 0.5, 1e-12) << number;
        }
        const DimPoint& line = g.Parts()[0]->copy->drawList.front()->points[0];
        EXPECT_NEAR(line.x, Placed({-1, 7}, m).x, 1e-12);
        EXPECT_NEAR(line.y, Placed({-1, 7}, m).y, 1e-12);
    };
    expectUnturned(general, "taken in again");
    ManagPlanSum reopened;
    const PlanTurn none;
    reopened.ReplayPlacement(two, m.init, m.anchor, m.end, &none);
    expectUnturned(reopened, "replayed with the turn it joined at");

    ManagPlanSum asItStands;
    asItStands.ReplayPlacement(two, m.init, m.anchor, m.end);
    EXPECT_EQ(asItStands.Parts()[0]->turn, turned);
    const Point3D first = turned.Apply(Point3D{3, 4, 0.5});
    MapNode* n = CopyNode(asItStands, 0, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->position.x, Placed({first.x, first.y}, m).x, 1e-12);
    EXPECT_NEAR(n->position.y, Placed({first.x, first.y}, m).y, 1e-12);
    EXPECT_TRUE(messages.Texts().empty());
}

// The plan's nodes turned alone ("Исходное положение" after a turn about Z,
// which left the drawings turned): the part goes on showing the drawings
// where it did, when it is taken in again and when it is replayed as a
// reopened document replays it, with what the part keeps.
TEST_F(ManagPlanSumTest, APartKeepsItsDrawingsWhenThePlansNodesTurnAlone) {
    PlanManagers plans;
    ManagPlan& two = plans.Plan(2);
    Node(two, 1, 3, 4);
    Obj* line = Drawn(two, "line", {-1, 7});
    const Placement m{{0, 0}, {5, 5}, {5, 6}};
    Replay(plans.General(), two, m);
    auto drawingShown = [](const ManagPlanSum& g) {
        const DimPoint& p = g.Parts()[0]->copy->drawList.front()->points[0];
        return PointD{p.x, p.y};
    };
    const PointD shown = drawingShown(plans.General());
    EXPECT_NEAR(shown.x, Placed({-1, 7}, m).x, 1e-12);
    EXPECT_NEAR(shown.y, Placed({-1, 7}, m).y, 1e-12);

    plans.TurnPlan(2, PlanTurn{0, 0, 30}, true);
    plans.TurnPlan(2, PlanTurn{0.05, 0, 30}, false);
    plans.TurnPlan(2, PlanTurn{}, false);
    PointD left{-1, 7};
    RotatePointAbout(left, {0, 0}, DegToRad(30));
    ASSERT_NEAR(line->points[0].x, left.x, 1e-12) << "the plan's drawing stays turned";
    ASSERT_NEAR(line->points[0].y, left.y, 1e-12);
    ASSERT_EQ(PlanTurn::OfPlan(2), PlanTurn{});
    EXPECT_EQ(plans.General().Parts()[0]->turn, PlanTurn{});
    EXPECT_EQ(plans.General().Parts()[0]->drawingsZ, -30);

    auto expectAsShown = [&](const ManagPlanSum& g, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(g.Parts().size(), 1u);
        EXPECT_NEAR(drawingShown(g).x, shown.x, 1e-12);
        EXPECT_NEAR(drawingShown(g).y, shown.y, 1e-12);
        MapNode* n = CopyNode(g, 0, 1);
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(n->position.x, Placed({3, 4}, m).x, 1e-12);
        EXPECT_NEAR(n->position.y, Placed({3, 4}, m).y, 1e-12);
    };
    ASSERT_TRUE(plans.General().RetakePart(two));
    expectAsShown(plans.General(), "taken in again");
    ManagPlanSum reopened;
    const ManagPlanSum::PlanPart& kept = *plans.General().Parts()[0];
    reopened.ReplayPlacement(two, m.init, m.anchor, m.end, &kept.turn, kept.drawingsZ);
    expectAsShown(reopened, "replayed");
    EXPECT_TRUE(messages.Texts().empty());
}

// Turned about Z with its drawings and put back without them, again and
// again: the turn the part shows the drawings at stays within one turn, the
// range the document reads back, and the part shows them where it did.
TEST_F(ManagPlanSumTest, ThePartsDrawingTurnStaysWithinOneTurn) {
    PlanManagers plans;
    ManagPlan& two = plans.Plan(2);
    Node(two, 1, 3, 4);
    Drawn(two, "line", {-1, 7});
    const Placement m{{0, 0}, {5, 5}, {5, 6}};
    Replay(plans.General(), two, m);
    for (int i = 0; i < 3; ++i) {
        plans.TurnPlan(2, PlanTurn{0, 0, 300}, true);
        plans.TurnPlan(2, PlanTurn{}, false);
    }
    const double z = plans.General().Parts()[0]->drawingsZ;
    EXPECT_TRUE(settingslimits::kPlanTurn.Holds(z)) << z;
    EXPECT_NEAR(z, -900 + 720, 1e-9);
    ASSERT_TRUE(plans.General().RetakePart(two));
    const DimPoint& p = plans.General().Parts()[0]->copy->drawList.front()->points[0];
    EXPECT_NEAR(p.x, Placed({-1, 7}, m).x, 1e-9);
    EXPECT_NEAR(p.y, Placed({-1, 7}, m).y, 1e-9);
    EXPECT_TRUE(messages.Texts().empty());
}

// A joined plan's drawing changed (an object drawn, then the step undone and
// redone, each an action of its undo history): its part shows the drawing
// as it now is, placed as before, and the mode in use stays. The general
// plan's own drawing that hangs on a node of the part, and its copy in the
// general plan's history, hang on that node of the part as taken in again.
TEST_F(ManagPlanSumTest, APartShowsItsPlansDrawingAsItChangesAndTheGeneralPlansOwnStaysOnItsNode) {
    PlanManagers plans;
    ManagPlanSum& general = plans.General();
    ManagPlan& two = plans.Plan(2);
    Node(two, 1, 3, 4);
    Drawn(two, "line", {-1, 7});
    two.SaveUndoPoint();
    const Placement m{{0, 0}, {5, 5}, {5, 6}};
    Replay(general, two, m);
    auto* own = new Obj("own");
    own->points = {DimPoint{1, 1, 0}};
    own->nodeA = CopyNode(general, 0, 1);
    ASSERT_NE(own->nodeA, nullptr);
    general.drawList.Add(own);
    general.SaveUndoPoint();
    ASSERT_EQ(general.Parts()[0]->copy->drawList.size(), 1u);

    auto shown = [&]() {
        std::vector<std::string> names;
        for (Shape* s : general.Parts()[0]->copy->drawList)
            names.push_back(static_cast<Obj*>(s)->name);
        return names;
    };
    FrameState().iMode = ToolMode::Sline;
    Drawn(two, "second", {2, 2});
    two.SaveUndoPoint();
    EXPECT_EQ(shown(), (std::vector<std::string>{"line", "second"}));
    const DimPoint& second = general.Parts()[0]->copy->drawList.back()->points[0];
    EXPECT_NEAR(second.x, Placed({2, 2}, m).x, 1e-12);
    EXPECT_NEAR(second.y, Placed({2, 2}, m).y, 1e-12);
    EXPECT_EQ(FrameState().iMode, ToolMode::Sline) << "the mode in use stays";
    two.Undo();
    EXPECT_EQ(shown(), (std::vector<std::string>{"line"}));
    two.Redo();
    EXPECT_EQ(shown(), (std::vector<std::string>{"line", "second"}));
    // A point marked meanwhile lengthens the node list.
    Node(two, 2, 0, 0);
    ASSERT_TRUE(general.RetakePart(two));

    MapNode* node = CopyNode(general, 0, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(general.drawList.size(), 1u);
    EXPECT_EQ(general.drawList.front(), own) << "the general plan's own drawing stays";
    EXPECT_EQ(own->nodeA, node);
    general.Undo();
    EXPECT_TRUE(general.drawList.empty());
    general.Redo();
    ASSERT_EQ(general.drawList.size(), 1u);
    EXPECT_EQ(general.drawList.front()->nodeA, node) << "also as its history keeps it";
    EXPECT_EQ(shown(), (std::vector<std::string>{"line", "second"})) << "its own history alone";
    EXPECT_TRUE(messages.Texts().empty());
}

// The general plan's own drawing hangs on the partial plan's points through
// the copies: a deletion that renumbers the points after it, or shortens the
// node list, leaves each drawing on the point it was drawn on; a drawing on
// the deleted point goes with it, as on the partial plan; a moved point is
// followed.
TEST_F(ManagPlanSumTest, TheGeneralPlansOwnDrawingStaysOnItsPointsThroughDeletionsAndMoves) {
    // Straight lines here: they leave with a deleted point and follow a moved one.
    ShapeRegistry::RegisterKind<Obj>(ShapeKind::Sline);
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::Sline, [](Shape& s, MapNode& node) {
        for (int i = 0; i < 2 && i < int(s.points.size()); ++i)
            if ((i == 0 ? s.nodeA : s.nodeB) == &node) {
                s.points[i].x = node.position.x;
                s.points[i].y = node.position.y;
            }
    });
    PlanManagers plans;
    ManagPlanSum& general = plans.General();
    ManagPlan& two = plans.Plan(2);
    const std::vector<const MapNode*> source = StereoPoints(two, 6);
    const Placement m{{0, 0}, {10, 10}, {10, 20}};
    Replay(general, two, m);
    auto own = [&](const std::string& name, int a, int b) {
        auto* o = new Obj(name);
        o->nodeA = CopyNode(general, 0, a);
        o->nodeB = CopyNode(general, 0, b);
        o->points = {DimPoint{o->nodeA->position.x, o->nodeA->position.y, 0},
                     DimPoint{o->nodeB->position.x, o->nodeB->position.y, 0}};
        general.drawList.Add(o);
        general.SaveUndoPoint();
        return o;
    };
    Obj* far = own("4-5", 4, 5);
    Obj* last = own("5-6", 5, 6);
    Obj* first = own("1-3", 1, 3);
    // Which point of the partial plan a drawing's end stands for, and where.
    auto endsOn = [&](const Obj* o) {
        return std::vector<std::uint64_t>{o->nodeA->madeFrom, o->nodeB->madeFrom};
    };
    auto at = [&](const Obj* o, int end) {
        const MapNode* n = end == 0 ? o->nodeA : o->nodeB;
        const DimPoint& p = o->points[end];
        EXPECT_EQ(p.x, n->position.x) << o->name;
        EXPECT_EQ(p.y, n->position.y) << o->name;
        return n->position;
    };
    const PointD farStart = at(far, 0);

    plans.DeletePlanNodePair(page, &photoA[1]);  // point 2: 3..6 become 2..5
    ASSERT_EQ(general.drawList.size(), 3u);
    EXPECT_EQ(endsOn(far), (std::vector<std::uint64_t>{source[3]->identity, source[4]->identity}));
    EXPECT_EQ(far->nodeA->number, 3) << "the end names the point's number of today";
    EXPECT_EQ(far->nodeB->number, 4);
    EXPECT_EQ(at(far, 0), farStart);
    EXPECT_EQ(endsOn(first),
              (std::vector<std::uint64_t>{source[0]->identity, source[2]->identity}));
    EXPECT_EQ(endsOn(last), (std::vector<std::uint64_t>{source[4]->identity, source[5]->identity}));

    plans.DeletePlanNodePair(page, &photoA[4]);  // old point 5: both drawings on it go
    ASSERT_EQ(general.drawList.size(), 1u);
    EXPECT_EQ(general.drawList.front(), first);
    // The steps that made the two drawings are gone with them: one step
    // back reaches the empty plan, and no step brings them back.
    general.Undo();
    EXPECT_EQ(general.drawList.size(), 0u) << "no step brings back a drawing on the deleted point";
    general.Redo();
    ASSERT_EQ(general.drawList.size(), 1u);
    first = static_cast<Obj*>(general.drawList.front());
    EXPECT_EQ(endsOn(first),
              (std::vector<std::uint64_t>{source[0]->identity, source[2]->identity}));

    // Point 3 (old) moves on its photos: the drawing on it follows.
    two.MoveNodePair(&photoA[2], &photoB[2], Point3D{3, 4, 0});
    plans.RetakePartOf(two);
    EXPECT_NEAR(at(first, 1).x, Placed({3, 4}, m).x, 1e-12);
    EXPECT_NEAR(at(first, 1).y, Placed({3, 4}, m).y, 1e-12);
    EXPECT_TRUE(messages.Texts().empty());
}

// A drawing step on a joined plan costs the general plan nothing while it is
// not shown: its part is taken again when it is shown, and shows the step.
TEST_F(ManagPlanSumTest, ADrawingStepOnAJoinedPlanReachesTheGeneralPlanWhenItIsShown) {
    PlanManagers plans;
    ManagPlanSum& general = plans.General();
    ManagPlan& two = plans.Plan(2);
    Node(two, 1, 3, 4);
    Replay(general, two, {{0, 0}, {5, 5}, {5, 6}});
    const ManagPlan* taken = general.Parts()[0]->copy.get();
    plans.Show(2);
    Drawn(two, "line", {1, 1});
    two.SaveUndoPoint();
    const ManagPlanSum& asIs = general;
    EXPECT_EQ(asIs.Parts()[0]->copy.get(), taken) << "not taken again while another plan is shown";
    EXPECT_TRUE(asIs.Parts()[0]->stale);
    FrameState().iMode = ToolMode::Sline;
    plans.Show(0);
    EXPECT_FALSE(asIs.Parts()[0]->stale);
    EXPECT_EQ(asIs.Parts()[0]->copy->drawList.size(), 1u);
    EXPECT_EQ(FrameState().iMode, ToolMode::Sline) << "the mode in use stays";
    // Shown, every step reaches it at once.
    two.Undo();
    EXPECT_FALSE(asIs.Parts()[0]->stale);
    EXPECT_TRUE(asIs.Parts()[0]->copy->drawList.empty());
}

// A text on the general plan hangs on a point of a part, which is not on the
// general plan's own list: it keeps that point as the part is taken again
// and names it by its number of today when saved.
TEST_F(ManagPlanSumTest, ATextOnTheGeneralPlanKeepsAPointOfAPart) {
    RegisterTextShapes();
    PlanManagers plans;
    ManagPlanSum& general = plans.General();
    ManagPlan& two = plans.Plan(2);
    const MapNode* third = StereoPoints(two, 3).back();
    Replay(general, two, {{0, 0}, {10, 10}, {10, 20}});
    auto* text = new MyText;
    text->str = "т";
    general.drawList.Add(text);
    text->SetOwner(&general.nodeList);  // as a text the Plan's tool places
    text->nodeA = CopyNode(general, 0, 3);
    text->DimPoint1 = text->nodeA->GetPointRecord();
    text->FollowNodes();
    ASSERT_NE(text->nodeA, nullptr) << "a part's point is a point of the general plan";

    plans.DeletePlanNodePair(page, &photoA[0]);
    ASSERT_NE(text->nodeA, nullptr);
    EXPECT_EQ(text->nodeA->madeFrom, third->identity);
    XmlDoc xml;
    xml.CreateRoot("name");
    general.SaveShapesXml(xml);
    const std::string saved = xml.Serialize();
    EXPECT_NE(saved.find("<nodeNumber>2</nodeNumber>"), std::string::npos)
        << "named by its number of today\n"
        << saved;
}
