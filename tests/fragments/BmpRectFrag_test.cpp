/*
 * Tests placing, stretching, following, moving, copying and loading of picture fragments and a car
 * on the shown plan. Helpers hang a shape on the plan's new-shape tool as waiting to be placed,
 * then drive the current tool with cursor moves, paint passes and button presses in the order the
 * Plan view uses. Plan nodes are made and moved in pairs through AddNodePair and MoveNodePair, so
 * shapes hanging on them update. Project settings such as no-rotate and scaling live in
 * ProjectDataInstance and are set per case before a shape is started.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/FragmentGeometry.h"
#include "fragments/ManagS.h"
#include "model/EncodedPicture.h"
#include "model/Err.h"
#include "platform/FileIO.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/model/CraftedPictures.h"
#include "tests/shapes/PlanShapeTest.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Tolerance for sizes and anchor offsets.
constexpr double kEps = 1e-9;

// A picture of w x h pixels in one colour, as PNG bytes.
std::shared_ptr<const std::string> Png(int w, int h, QRgb colour = 0xFF2060C0) {
    // One colour fills the whole image; the PNG bytes are shared so a fragment can keep the same
    // buffer.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return std::make_shared<const std::string>(crafted::Encoded(image, "PNG"));
}

// Only x and y are set; these points are the two reference points passed to LoadPictureFromStream.
DimPoint At(double x, double y) {
    DimPoint p;
    p.x = x;
    p.y = y;
    return p;
}

void ExpectPoint(PointD got, PointD want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

class FragmentTest : public PlanShapeTest<> {
protected:
    // The base SetUp runs first so the plan, port and messages exist before picture and fragment
    // shapes are registered.
    void SetUp() override {
        PlanShapeTest::SetUp();
        RegisterPictureShapes();
        RegisterFragmentShapes();
    }
    // A fragment of a 200 x 100 picture, 4 m long (height 2 m by proportion),
    // hanging by `anchor`, waiting to be placed on the shown plan as the Plan
    // view starts it.
    BmpRectFrag* StartPlacing(PointD anchor, double fsc = 1.0) {
        auto* f = new BmpRectFrag;
        // With widthFactor 4000 a 200 x 100 picture is 4 m wide and, by proportion, 2 m high.
        f->widthFactor = 4000;
        f->LoadPictureFromStream(Png(200, 100), "sign.png*1", At(0, 0), At(10, 0));
        f->anchorOffset = anchor;
        f->fsc = fsc;
        // Cleared so the placement clicks start from no points and the shape counts as incomplete.
        f->points.clear();
        f->bComplete = false;
        WaitOnPlan(f);
        return f;
    }
    // The shape hangs on the cursor of the shown plan, as the Plan view
    // starts placing it.
    void WaitOnPlan(Shape* s) {
        // The shape takes the shown plan's orientation number, so it is placed and stored on that
        // plan.
        s->orientNumber = Plan().orientNumber;
        s->bPlan = true;
        // Cars use this mode too; StepFragmentScale is called with the same mode.
        FrameState().iMode = ToolMode::BmpRectFrag;
        Plan().placedShape = s;
        Plan().newShapeTool.shape = s;
        Plan().currentTool = &Plan().newShapeTool;
        Plan().bCreating = true;
        s->SetOwner(&Plan().nodeList);
    }
    // A sedan 4 m long waiting to be placed on the shown plan, hanging by
    // its front left corner.
    CarFrag* StartPlacingCar() {
        // Car shapes are registered here only, since the fixture's SetUp registers pictures and
        // fragments alone.
        RegisterCarShapes();
        auto* car = new CarFrag;
        EXPECT_TRUE(car->LoadTemplates(cartemplates::PrivateCopy() + "легковые/седан/", 1));
        // The first dimension is the length in mm; the later tests see C0 to C1 as 4 m.
        EXPECT_TRUE(car->SetDimensions(4000, 1800, 2500, 800));
        WaitOnPlan(car);
        return car;
    }
    // One mouse move (the paint pass previews and snaps) then a click.
    void MoveAndClick(double x, double y) {
        CursorAt(x, y);
        // The paint pass comes first because it previews and snaps; the click then takes the
        // snapped position, as after a real mouse move.
        Plan().currentTool->PaintPass(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }
    // With the Move tool: one mouse move (the paint pass hovers and the
    // shapes follow) then a click.
    void HoverAndClick(double x, double y) {
        CursorAt(x, y);
        Plan().currentTool->PaintPass(g, vp);
        // In the Move tool the shapes follow the cursor when drawn, so they are drawn before the
        // click.
        for (Shape* s : Plan().drawList)
            s->Draw(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }
    MapNode* PlanNode(int number, double x, double y) {
        // The two photo nodes are kept alive in photoNodes_ and recorded in pairs_ by number, so
        // MoveNode and DeletePlanNodePair can address the pair later. The plan node AddNodePair
        // adds is the last in nodeList.
        MapNode* first = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        MapNode* second = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        Plan().AddNodePair(Point3D{x, y, 0}, number, 1, 2, first, second);
        pairs_[number] = {first, second};
        return dynamic_cast<MapNode*>(Plan().nodeList.back());
    }
    void MoveNode(int number, double x, double y) {
        Plan().MoveNodePair(pairs_[number].first, pairs_[number].second, Point3D{x, y, 0});
    }
    // Places the waiting fragment: anchor click, then direction click unless
    // one click is enough.
    BmpRectFrag* Place(PointD p0, std::optional<PointD> p1) {
        auto* f = dynamic_cast<BmpRectFrag*>(Plan().placedShape);
        MoveAndClick(p0.x, p0.y);
        if (p1)
            MoveAndClick(p1->x, p1->y);
        // Only a complete fragment ends the tool; an incomplete one stays waiting for its next
        // click.
        if (f->IsComplete())
            Plan().EndCurrentTool();
        return f;
    }
    std::map<int, std::pair<MapNode*, MapNode*>> pairs_;
};

// ---------------------------------------------------------------- placing

TEST_F(FragmentTest, PlacingPutsTheAnchorOnTheClickAndTurnsTowardsTheSecond) {
    struct Case {
        const char* what;
        PointD anchor;
        double fsc;
        bool noRotate;
        PointD p0;
        std::optional<PointD> p1;
        std::array<PointD, 4> corners;
    };
    // r places the diagonal case: along (1, 1), C1 is 4 m out at (4r, 4r) and C3 is 2 m to the
    // left at (-2r, 2r).
    const double r = std::sqrt(0.5);
    // Corners follow from the anchor offset turned into the direction. With centre anchor (2, 1)
    // clicked at (0, 0) along +y, the picture's x axis is (0, 1) and its y axis is (-1, 0). C0 is
    // then (0, 0) - 2*(0, 1) - 1*(-1, 0) = (1, -2). With fsc 2 only the offset doubles to (2, 1):
    // from (5, 5) C0 is (3, 4), and the size stays 4 x 2.
    const std::vector<Case> cases = {
        {"corner anchor along +x",
         {0, 0},
         1,
         false,
         {1, 1},
         PointD{3, 1},
         {{{1, 1}, {5, 1}, {5, 3}, {1, 3}}}},
        {"centre anchor along +y",
         {2, 1},
         1,
         false,
         {0, 0},
         PointD{0, 2},
         {{{1, -2}, {1, 2}, {-1, 2}, {-1, -2}}}},
        {"along -x: upside down, not mirrored",
         {0, 0},
         1,
         false,
         {0, 0},
         PointD{-1, 0},
         {{{0, 0}, {-4, 0}, {-4, -2}, {0, -2}}}},
        {"diagonal",
         {0, 0},
         1,
         false,
         {0, 0},
         PointD{1, 1},
         {{{0, 0}, {4 * r, 4 * r}, {4 * r - 2 * r, 4 * r + 2 * r}, {-2 * r, 2 * r}}}},
        {"anchor offset scaled by fsc",
         {1, 0.5},
         2,
         false,
         {5, 5},
         PointD{6, 5},
         {{{3, 4}, {7, 4}, {7, 6}, {3, 6}}}},
        {"fixed direction: one click",
         {2, 1},
         1,
         true,
         {-1, -1},
         std::nullopt,
         {{{-3, -2}, {1, -2}, {1, 0}, {-3, 0}}}},
    };
    for (const Case& c : cases) {
        // Project data outlives each case, so the setting is written every time.
        ProjectDataInstance().iFragNoRotate = c.noRotate ? 1 : 0;
        BmpRectFrag* f = StartPlacing(c.anchor, c.fsc);
        Place(c.p0, c.p1);
        ASSERT_TRUE(f->IsComplete()) << c.what;
        ASSERT_EQ(Plan().drawList.back(), f) << c.what;
        for (int i = 0; i < 4; ++i)
            ExpectPoint(f->corners[i], c.corners[i],
                        std::string(c.what) + ", corner " + std::to_string(i));
        // With no plan node under it, the first point is the click itself, unsnapped.
        EXPECT_EQ(f->points[0].x, c.p0.x) << c.what;
        // No plan nodes exist in this test, so the fragment hangs on none.
        EXPECT_EQ(f->nodeA, nullptr) << c.what;
    }
}

// A click on the spot of the anchor point gives no direction, and a picture
// or car hung by two equal points could only be stored somewhere else than
// shown: the click is not taken and says why, whether it places the shape or
// turns it in a move, on a free spot, on the node the anchor hangs on, or a
// hair beside it where the document's six digits store the same point. The
// next click elsewhere gives the direction.
TEST_F(FragmentTest, AClickOnTheAnchorsSpotIsNotTakenTheNextOneElsewhereIs) {
    // Node 1 at (2, 2) serves the cases that click on a node.
    PlanNode(1, 2, 2);
    struct Case {
        const char* what;
        bool car;
        PointD spot;   // the anchor click
        PointD again;  // then one on the same spot, as stored
    };
    const Case cases[] = {{"fragment on a free spot", false, {1, 1}, {1, 1}},
                          {"fragment on a node", false, {2, 2}, {2, 2}},
                          {"fragment a hair beside", false, {1, 1}, {1 + 3e-7, 1 - 2e-7}},
                          {"car on a free spot", true, {1, 1}, {1, 1}},
                          {"car on a node", true, {2, 2}, {2, 2}},
                          {"car a hair beside", true, {1, 1}, {1 - 4e-7, 1 + 1e-7}}};
    const std::vector<std::string> refused{fraggeo::kNoDirectionText};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape* s = c.car ? static_cast<Shape*>(StartPlacingCar()) : StartPlacing({0, 0});
        auto outline = [&] {  // C0 and C1
            if (auto* car = dynamic_cast<CarFrag*>(s))
                return std::array<PointD, 2>{car->Corners()[0], car->Corners()[1]};
            const auto* f = static_cast<BmpRectFrag*>(s);
            return std::array<PointD, 2>{f->corners[0], f->corners[1]};
        };
        MoveAndClick(c.spot.x, c.spot.y);
        EXPECT_TRUE(messages.Texts().empty());
        // Equal coordinates mean a second press with no paint pass between, as in a double click.
        // Otherwise the cursor moves by less than the stored six digits can tell apart.
        if (c.again.x == c.spot.x && c.again.y == c.spot.y)
            Plan().currentTool->OnButtonDown(vp);  // a double click: no move between
        else
            MoveAndClick(c.again.x, c.again.y);
        // Refused: one message, still a single point, the shape incomplete and the plan still
        // creating.
        EXPECT_EQ(messages.Texts(), refused);
        messages.Clear();
        EXPECT_FALSE(s->IsComplete());
        EXPECT_EQ(s->points.size(), 1u);
        EXPECT_TRUE(Plan().bCreating);
        // Three units up gives the +y direction, so C1 lies 4 m above the spot for both the
        // fragment and the car.
        MoveAndClick(c.spot.x, c.spot.y + 3);
        ASSERT_TRUE(s->IsComplete());
        Plan().EndCurrentTool();
        ExpectPoint(outline()[0], c.spot, "anchored on the spot");
        ExpectPoint(outline()[1], {c.spot.x, c.spot.y + 4}, "turned up the Plan");

        // Moved: the new anchor, the same spot again, then the direction.
        FrameState().iMode = ToolMode::Move;
        Plan().currentTool = &Plan().editPlanTool;
        // The shape's width lies to the left of its direction, so (spot.x - 0.5, spot.y + 1) falls
        // inside it: iState goes to 1 when grabbed and to 2 once a new anchor is set.
        HoverAndClick(c.spot.x - 0.5, c.spot.y + 1);  // on the shape: the move starts
        ASSERT_EQ(s->iState, 1);
        HoverAndClick(5, 5);
        ASSERT_EQ(s->iState, 2);
        // The same offset from (5, 5) that again has from spot, so this is the same stored point
        // as the new anchor.
        HoverAndClick(5 + c.again.x - c.spot.x, 5 + c.again.y - c.spot.y);
        EXPECT_EQ(s->iState, 2) << "still turning";
        EXPECT_EQ(messages.Texts(), refused);
        messages.Clear();
        // The edit stays busy until the direction is given.
        EXPECT_FALSE(FrameState().bEditIdle);
        // From (5, 5) to (9, 5) is +x, so C1 ends 4 m to the right of C0.
        HoverAndClick(9, 5);
        EXPECT_EQ(s->iState, 0);
        EXPECT_TRUE(FrameState().bEditIdle);
        const std::array<PointD, 2> moved = outline();
        EXPECT_NEAR(moved[1].y - moved[0].y, 0, 1e-9) << "turned along +x";
        EXPECT_NEAR(moved[1].x - moved[0].x, 4, 1e-9);
        // Each case starts from an empty draw list and the idle tool.
        Plan().drawList.DeleteAll();
        Plan().currentTool = &Plan().idleTool;
    }
}

TEST_F(FragmentTest, ThePreviewHangsByItsAnchorThenTurnsAboutTheFirstClick) {
    BmpRectFrag* f = StartPlacing({2, 1});
    // Before the first click the preview hangs unturned by anchor (2, 1), so C0 is (5 - 2, 5 - 1)
    // = (3, 4) and C2 is (7, 6).
    CursorAt(5, 5);
    Plan().currentTool->PaintPass(g, vp);
    ExpectPoint(f->corners[0], {3, 4}, "unturned at the cursor");
    ExpectPoint(f->corners[2], {7, 6}, "unturned at the cursor");
    MoveAndClick(5, 5);
    CursorAt(5, 9);
    Plan().currentTool->PaintPass(g, vp);
    // After the click at (5, 5) with the cursor at (5, 9), the direction is +y. C0 = (5, 5) -
    // 2*(0, 1) - 1*(-1, 0) = (6, 3), and C1 = C0 + 4*(0, 1) = (6, 7).
    ExpectPoint(f->corners[0], {6, 3}, "turned towards the cursor");
    ExpectPoint(f->corners[1], {6, 7}, "turned towards the cursor");
    EXPECT_FALSE(f->IsComplete());
}

TEST_F(FragmentTest, PlusAndMinusStretchOnlyTheAllowedDirectionsWhileScalingIsOn) {
    struct Case {
        const char* what;
        int scaling, x, y;
        int steps;  // + for plus presses, - for minus
        double width, height;
    };
    // Each press multiplies the allowed sides by s and each minus press divides them, from 4 x 2.
    const double s = BmpRectFrag::kStretchStep;
    const std::vector<Case> cases = {
        {"both", 1, 1, 1, 3, 4 * s * s * s, 2 * s * s * s},
        {"X only stretches", 1, 1, 0, 2, 4 * s * s, 2},
        {"Y only", 1, 0, 1, -2, 4, 2 / s / s},
        {"scaling off", 0, 1, 1, 5, 4, 2},
    };
    for (const Case& c : cases) {
        ProjectData& pd = ProjectDataInstance();
        pd.iFragScaling = c.scaling;
        pd.iFragScaleX = c.x;
        pd.iFragScaleY = c.y;
        BmpRectFrag* f = StartPlacing({0, 0});
        for (int i = 0; i < std::abs(c.steps); ++i)
            StepFragmentScale(Plan(), ToolMode::BmpRectFrag, c.steps > 0);
        EXPECT_NEAR(f->imageWidth, c.width, kEps) << c.what;
        EXPECT_NEAR(f->imageHeight, c.height, kEps) << c.what;
        // The length in mm follows the stretched width: width times 1000.
        EXPECT_NEAR(f->GetLengthMm(), c.width * 1000, 1e-6) << c.what;
        Place({0, 0}, PointD{1, 0});
        // Placed at the origin along +x, C2 sits at (width, height).
        ExpectPoint(f->corners[2], {c.width, c.height}, c.what);
        // A placed fragment no longer scales.
        EXPECT_FALSE(StepFragmentScale(Plan(), ToolMode::BmpRectFrag, true)) << c.what;
    }
}

// ---------------------------------------------------------------- following

TEST_F(FragmentTest, FragmentsFollowTheNodesTheyHangOn) {
    struct Case {
        const char* what;
        bool noRotate;
        PointD p0;
        std::optional<PointD> p1;       // the direction click, unless fixed
        PointD moveTo;                  // node 1 at (0, 0) moves here
        std::array<PointD, 2> corners;  // C0, C1 afterwards
    };
    // With the anchor on node 1 and a free direction, moving the node to (2, 3) only shifts the
    // fragment, giving C1 (6, 3). When the direction click hit node 2 at (2, 2), moving node 1 to
    // (2, 0) turns the fragment to +y, giving C1 (2, 4).
    const std::vector<Case> cases = {
        {"anchor on node, free direction: keeps its direction",
         false,
         {0, 0},
         PointD{5, 0},
         {2, 3},
         {{{2, 3}, {6, 3}}}},
        {"fixed direction follows unturned",
         true,
         {0, 0},
         std::nullopt,
         {-1, 4},
         {{{-1, 4}, {3, 4}}}},
        {"both on nodes: turns with them", false, {0, 0}, PointD{2, 2}, {2, 0}, {{{2, 0}, {2, 4}}}},
        {"on no node: stays", false, {10, 10}, PointD{15, 10}, {2, 3}, {{{10, 10}, {14, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shapes, nodes and recorded pairs are cleared so each case starts with only nodes 1 and
        // 2.
        Plan().drawList.DeleteAll();
        Plan().nodeList.DeleteAll();
        pairs_.clear();
        ProjectDataInstance().iFragNoRotate = c.noRotate ? 1 : 0;
        PlanNode(1, 0, 0);
        PlanNode(2, 2, 2);
        BmpRectFrag* f = StartPlacing({0, 0});
        Place(c.p0, c.p1);
        // Only the cases clicked at x 0 are on node 1.
        const bool onNode = c.p0.x == 0;
        EXPECT_EQ(f->nodeA != nullptr, onNode);
        if (onNode)
            EXPECT_EQ(f->points[0].nodeNumber, 1);
        // nodeB is set only when the direction click hit node 2, at x 2.
        EXPECT_EQ(f->nodeB != nullptr, c.p1 && c.p1->x == 2);
        MoveNode(1, c.moveTo.x, c.moveTo.y);
        ExpectPoint(f->corners[0], c.corners[0], "C0");
        ExpectPoint(f->corners[1], c.corners[1], "C1");
    }
}

TEST_F(FragmentTest, UndoGivesBackAFragmentThatFollowsItsNode) {
    PlanNode(1, 0, 0);
    BmpRectFrag* f = StartPlacing({0, 0});
    MoveAndClick(0, 0);
    MoveAndClick(5, 0);
    Plan().EndCurrentTool();
    // An undo point with the fragment, then one without it, so Undo returns to the fragment.
    Plan().SaveUndoPoint();
    Plan().drawList.DeleteAll();
    Plan().SaveUndoPoint();
    Plan().Undo();
    ASSERT_EQ(Plan().ListBmpRectFrags().size(), 1u);
    auto* back = dynamic_cast<BmpRectFrag*>(Plan().ListBmpRectFrags().front());
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->HasPicture());
    // The restored fragment hangs on the plan's own node 1 again, so it moves with it.
    EXPECT_EQ(back->nodeA, Plan().FindNodeByNumber(1, 1, 2));
    MoveNode(1, 1, 1);
    ExpectPoint(back->corners[0], {1, 1}, "the restored copy follows");
}

// ---------------------------------------------------------------- moving

TEST_F(FragmentTest, MovingSetsANewAnchorAndDirectionAndCancelRestoresEverything) {
    PlanNode(1, 0, 0);
    PlanNode(2, 6, 6);
    BmpRectFrag* f = StartPlacing({0, 0});
    MoveAndClick(0, 0);
    MoveAndClick(5, 0);
    Plan().EndCurrentTool();
    // Copied before the move so every field can be compared after the cancel.
    const BmpRectFrag before(*f);

    FrameState().iMode = ToolMode::Move;
    Plan().currentTool = &Plan().editPlanTool;
    // The placed picture spans 0..4 by 0..2, so (1, 1) is inside it.
    HoverAndClick(1, 1);  // inside the picture: the move starts
    ASSERT_EQ(f->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    // Dragged by (5, 5) from a point (1, 1) inside the picture: the new
    // anchor on node 2 is that point of the picture.
    HoverAndClick(6, 6);
    ASSERT_EQ(f->iState, 2);
    // Released on node 2 at (6, 6), the new anchor snaps to that node.
    EXPECT_EQ(f->nodeA, Plan().FindNodeByNumber(2, 1, 2));
    EXPECT_NEAR(f->anchorOffset.x, 1, kEps);
    EXPECT_NEAR(f->anchorOffset.y, 1, kEps);
    CursorAt(6, 10);
    for (Shape* s : Plan().drawList)
        s->Draw(g, vp);  // turning towards the cursor

    // Cancel: the whole fragment as it was.
    f->CancelEdit();
    EXPECT_EQ(f->iState, 0);
    EXPECT_EQ(f->points, before.points);
    EXPECT_EQ(f->nodeA, before.nodeA);
    EXPECT_EQ(f->nodeB, before.nodeB);
    EXPECT_EQ(f->anchorOffset.x, before.anchorOffset.x);
    EXPECT_EQ(f->anchorOffset.y, before.anchorOffset.y);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->corners[i].x, before.corners[i].x) << i;
        EXPECT_EQ(f->corners[i].y, before.corners[i].y) << i;
    }
    EXPECT_EQ(f->editBackup, nullptr);

    // Done again to the end: turned towards (6, 10) about node 2, the
    // picture's point (1, 1) on the node.
    FrameState().bEditIdle = true;
    HoverAndClick(1, 1);
    HoverAndClick(6, 6);
    HoverAndClick(6, 10);
    EXPECT_EQ(f->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    // Direction (6, 6) to (6, 10) is +y with offset (1, 1). C0 = (6, 6) - 1*(0, 1) - 1*(-1, 0) =
    // (7, 5) and C1 = (7, 9). C3 = C0 + 2*(-1, 0) = (5, 5).
    ExpectPoint(f->corners[0], {7, 5}, "C0");
    ExpectPoint(f->corners[1], {7, 9}, "C1 up");
    ExpectPoint(f->corners[3], {5, 5}, "C3 to the left");
}

TEST_F(FragmentTest, AMoveClickBesideTheLeftEdgeStillGivesAPositiveOffset) {
    BmpRectFrag* f = StartPlacing({0, 0});
    MoveAndClick(0, 0);
    MoveAndClick(1, 0);
    Plan().EndCurrentTool();
    // Hover is set directly so OnEditClick starts the move without a paint pass.
    f->bHover = true;
    f->OnEditClick(vp);
    CursorAt(-1, 0.5);  // one metre left of the picture
    f->OnEditClick(vp);
    EXPECT_NEAR(f->anchorOffset.x, 1, kEps);
    EXPECT_NEAR(f->anchorOffset.y, 0.5, kEps);
}

// ---------------------------------------------------------------- copies

TEST_F(FragmentTest, ACopyIsAlwaysANewFragmentThatOutlivesItsSource) {
    const std::string dir = testenv::NewTempDir("frag-clone");
    const std::string path = dir + "/знак.png";
    ASSERT_TRUE(platform::WriteFileAtomic(path, *Png(30, 10)));
    // Both a file-loaded and a stream-loaded picture must be copied.
    for (bool fromFile : {true, false}) {
        auto source = std::make_unique<BmpRectFrag>();
        if (fromFile)
            ASSERT_TRUE(source->LoadPictureFile(path));
        else
            source->LoadPictureFromStream(Png(30, 10), "x*1", At(0, 0), At(10, 0));
        source->widthFactor = 3000;
        std::unique_ptr<Shape> copy(source->Clone());
        ASSERT_NE(copy.get(), source.get()) << fromFile;
        auto* c = dynamic_cast<BmpRectFrag*>(copy.get());
        ASSERT_NE(c, nullptr);
        // The source is destroyed before the checks, so the copy must hold its picture by itself.
        source.reset();
        ASSERT_TRUE(c->HasPicture());
        EXPECT_FALSE(c->GetPictureBytes().empty());
        // 30 x 10 pixels at widthFactor 3000 give 3 m by 1 m, and heightFactor 1000.
        EXPECT_NEAR(c->imageWidth, 3, kEps);
        EXPECT_NEAR(c->imageHeight, 1, kEps);
        EXPECT_NEAR(c->heightFactor, 1000, 1e-9) << "a copy's height is always set";
    }
}

TEST_F(FragmentTest, AFactorOfExactlyOneMeansNotSet) {
    BmpRectFrag f;
    f.widthFactor = 1.0;
    f.LoadPictureFromStream(Png(30, 10), "x*1", At(0, 0), At(10, 0));
    // With a factor of 1.0 the size stays in pixels, 30 x 10; SetSizeMm(500, 100) then sets 0.5 x
    // 0.1.
    EXPECT_EQ(f.imageWidth, 30);
    EXPECT_EQ(f.imageHeight, 10);
    f.SetSizeMm(500, 100);
    EXPECT_NEAR(f.imageWidth, 0.5, kEps);
    EXPECT_NEAR(f.imageHeight, 0.1, kEps);
    PointD s{7, 7}, e{7, 7};
    // Equal points yield false and leave both outputs as they were.
    EXPECT_FALSE(f.ComputeBaseSegment({1, 1}, {1, 1}, s, e)) << "equal points compute nothing";
    ExpectPoint(s, {7, 7}, "untouched");
}

// ---------------------------------------------------------------- bad pictures

TEST_F(FragmentTest, BytesThatAreNoSoundPictureAreRefusedInRussian) {
    // The bytes are plain text, a PNG claiming 60000 x 60000 pixels, and nothing at all.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no picture", "это просто текст, а не рисунок"},
        {"huge", crafted::PngClaiming(60000, 60000)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : cases) {
        BmpRectFrag f;
        try {
            f.LoadPictureFromStream(std::make_shared<const std::string>(bytes), "x*1", At(0, 0),
                                    At(10, 0));
            ADD_FAILURE() << what << ": taken";
        } catch (const Err& e) {
            EXPECT_FALSE(e.Message().empty()) << what;
            // The message must not contain "Failed", so a library's English text never reaches the
            // user.
            EXPECT_EQ(e.Message().find("Failed"), std::string::npos) << what << ": " << e.Message();
        }
        // After a refusal the fragment keeps no picture.
        EXPECT_FALSE(f.HasPicture()) << what;
    }
}

// A car placed on two nodes follows them and goes with a deleted one; it
// never keeps a node that is gone.
TEST_F(FragmentTest, ACarOnNodesFollowsThemAndGoesWithADeletedNode) {
    PlanNode(1, 0, 0);
    PlanNode(2, 0, 5);
    CarFrag* car = StartPlacingCar();
    ASSERT_FALSE(HasFailure());
    // Clicked on nodes 1 and 2, the car points +y and its 4 m length puts C1 at (0, 4).
    MoveAndClick(0, 0);
    MoveAndClick(0, 5);
    ASSERT_TRUE(car->IsComplete());
    Plan().EndCurrentTool();
    ASSERT_NE(car->nodeA, nullptr);
    ASSERT_NE(car->nodeB, nullptr);
    ExpectPoint(car->Corners()[1], {0, 4}, "C1 up the Plan");

    // Node 2 moved to (5, 0) turns the car to +x, putting C1 at (4, 0).
    MoveNode(2, 5, 0);
    ExpectPoint(car->Corners()[1], {4, 0}, "C1 turned with the node");
    ASSERT_EQ(Plan().ListCarFrags().size(), 1u);
    // Deleting node 1's pair removes the car with it.
    Plan().DeletePlanNodePair(pairs_[1].first);
    EXPECT_TRUE(Plan().ListCarFrags().empty());
}

}  // namespace
