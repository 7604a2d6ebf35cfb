/*
 * Tests Sline and SlineHide against the plan fixture. New lines are checked for taking ProjectData
 * settings, registry kinds and clones. Lines are drawn and dragged through the plan's tools, with
 * snapping to stereo nodes, single-photo nodes and other line ends. Picking is tested with dashes,
 * pen width and the line-visibility setting. Ends tied to nodes follow node moves, undo and
 * whole-plan moves, while tool moves untie them. Plan XML is read onto other series, where ends
 * are re-tied to that plan's nodes. Hidden lines are stored on a photo page. The helpers keep
 * photo nodes alive in fixture vectors and add lines the way a plan holds them: on drawList, owned
 * by nodeList, series 1.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/PlanSearch.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"
#include "shapes/Sline.h"
#include "shapes/SlineHide.h"

namespace {

DimPoint Free(double x, double y) {
    DimPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// A saved Plan text with its objects moved from series 1 to `series`.
std::string InSeries(std::string text, int series) {
    // The trailing '<' keeps a longer number such as 12 from matching. Moving on by to.size()
    // after each replacement stops a loop when series is 1 and the replacement equals the searched
    // text.
    const std::string from = "<orientNumber>1<";
    const std::string to = "<orientNumber>" + std::to_string(series) + "<";
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class SlineTest : public PlanShapeTest<> {
protected:
    // A stereo point of the Plan, made from the two photo nodes.
    MapNode* PlanNode(int number, double x, double y, double z = 0) {
        MapNode* first = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        MapNode* second = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        Plan().AddNodePair(Point3D{x, y, z}, number, 1, 2, first, second);
        return dynamic_cast<MapNode*>(Plan().nodeList.back());
    }
    // The single-photo node's own number is what a line end later stores as its nodeNumber.
    MapNodeMono* PhotoMono(int number) {
        auto& mono = photoMonos_.emplace_back(std::make_unique<MapNodeMono>());
        mono->number = number;
        return mono.get();
    }
    // The move goes through the plan's photo-node pair, keeping the node's height.
    void MoveNode(MapNode* node, double x, double y) {
        Plan().MoveNodePair(node->nodeA, node->nodeB, Point3D{x, y, node->Z});
    }
    Sline* AddLine(DimPoint a, DimPoint b) {
        auto* line = new Sline;
        line->SetEnds(a, b);
        line->orientNumber = 1;
        line->bPlan = true;
        Plan().drawList.Add(line);
        line->SetOwner(&Plan().nodeList);
        return line;
    }
    // One mouse move then a click through the plan's current tool.
    void MoveAndClick(double x, double y) {
        CursorAt(x, y);
        Plan().currentTool->PaintPass(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }

};

}  // namespace

TEST_F(SlineTest, NewLinesTakeTheCurrentSettingsAndCopiesKeepTheirNodes) {
    ProjectData& ls = ProjectDataInstance();
    ls.rLine = 10;
    ls.gLine = 20;
    ls.bLine = 30;
    ls.lineWidth = 0.05;
    ls.iLineType = 3;
    Sline thin;
    EXPECT_EQ(thin.rc, 10);
    EXPECT_EQ(thin.bc, 30);
    // bLine1Pic is not set here, so the thin width comes from the ProjectData state the fixture
    // starts with.
    EXPECT_EQ(thin.wdt, Sline::kThin);
    EXPECT_EQ(thin.picsPlan, 0.05);
    EXPECT_EQ(thin.dashType, 3);
    EXPECT_EQ(thin.iLayer, 50);
    EXPECT_EQ(thin.startMarker.number, DimPoint::kNone);
    EXPECT_EQ(thin.startMarker.GetLabel(), "-1000");

    ls.bLine1Pic = false;
    Sline band;
    // With bLine1Pic off, a new line takes the band width 0.1.
    EXPECT_EQ(band.wdt, 0.1);
    band.SetEnds(Free(0, 0), Free(4, 0));
    // A band line's outline is its band; a thin line's its ends.
    const auto outline = band.GetOutlinePoints();
    ASSERT_EQ(outline.size(), 4u);
    // The band runs 0.05 either side of the axis, half of wdt = 0.1.
    EXPECT_DOUBLE_EQ(outline[0].y, 0.05);
    EXPECT_DOUBLE_EQ(outline[3].y, -0.05);
    thin.SetEnds(Free(0, 0), Free(4, 0));
    EXPECT_EQ(thin.GetOutlinePoints().size(), 2u);

    SlineHide hidden;
    EXPECT_EQ(hidden.picsPlan, 30.0);
    EXPECT_EQ(hidden.iLayer, 0);

    MapNode* node = PlanNode(1, 1, 1);
    Sline* tied = AddLine(Free(1, 1), Free(3, 3));
    tied->nodeA = node;
    tied->iState = 1;
    // The clone points at the same node, not a copy of it, and starts in state 0 whatever the
    // source's edit state.
    std::unique_ptr<Shape> copy(tied->Clone());
    auto* c = dynamic_cast<Sline*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nodeA, node);
    EXPECT_EQ(c->iState, 0);
    EXPECT_EQ(c->Ends().e.x, 3);
    std::unique_ptr<Shape> hiddenCopy(hidden.Clone());
    EXPECT_NE(dynamic_cast<SlineHide*>(hiddenCopy.get()), nullptr);
}

TEST_F(SlineTest, RegistryKnowsTheLineFamilies) {
    std::unique_ptr<Shape> line(ShapeRegistry::Create(1));
    std::unique_ptr<Shape> hidden(ShapeRegistry::Create(32));
    ASSERT_NE(dynamic_cast<Sline*>(line.get()), nullptr);
    ASSERT_NE(dynamic_cast<SlineHide*>(hidden.get()), nullptr);
    // Kinds nest: a plain line counts as BaseDraw, and a hidden line counts as Sline.
    EXPECT_TRUE(ShapeRegistry::IsKind(*line, ShapeKind::BaseDraw));
    EXPECT_TRUE(ShapeRegistry::IsKind(*hidden, ShapeKind::Sline));
    EXPECT_TRUE(ShapeRegistry::IsKind(*line, ShapeKind::ThinSline));
    EXPECT_FALSE(ShapeRegistry::IsKind(*line, ShapeKind::AxialSline));
    // Setting the type to 3 and the width to 0.1 changes the line's kind from ThinSline to
    // AxialSline.
    static_cast<Sline*>(line.get())->dashType = 3;
    static_cast<Sline*>(line.get())->wdt = 0.1;
    EXPECT_TRUE(ShapeRegistry::IsKind(*line, ShapeKind::AxialSline));
    EXPECT_FALSE(ShapeRegistry::IsKind(*line, ShapeKind::ThinSline));
    // Copy by class takes a line exactly; a hidden line is not copied so.
    std::unique_ptr<Shape> copy(ShapeRegistry::CloneByType(*line));
    EXPECT_NE(dynamic_cast<Sline*>(copy.get()), nullptr);
    EXPECT_EQ(ShapeRegistry::CloneByType(*hidden), nullptr);
}

TEST_F(SlineTest, DrawnByClicksSnappingToNodesAndLineEnds) {
    MapNode* node = PlanNode(7, 1, 1);
    Plan().AddMonoNode(Point3D{-2, 1, 0}, 3, PhotoMono(4));
    // The single-photo node was added with number 3 and photo node number 4; both show up in the
    // end below.
    auto* mono = dynamic_cast<MapNodeMono*>(Plan().nodeList.back());
    AddLine(Free(-1, -2), Free(-3, -2));

    // From a stereo point to a free spot.
    Plan().StartNewShape(ToolMode::Sline);
    auto* line = dynamic_cast<Sline*>(Plan().newShapeTool.shape);
    ASSERT_NE(line, nullptr);
    // (1.03, 0.98) is 3 pixels from node 7 at 100 pixels a metre, so the first end snaps to it.
    MoveAndClick(1.03, 0.98);
    EXPECT_FALSE(line->IsComplete());
    MoveAndClick(2.5, 3);
    ASSERT_TRUE(line->IsComplete());
    Plan().EndCurrentTool();
    ASSERT_EQ(Plan().drawList.back(), line);
    EXPECT_EQ(line->nodeA, node);
    EXPECT_EQ(line->nodeB, nullptr);
    // The tied end takes node 7's place and pages 1 and 2, not the clicked spot.
    EXPECT_EQ(line->points[0], (DimPoint{1, 1, 0, 7, 1, 2, DimPoint::kNone}));
    EXPECT_EQ(line->points[1], Free(2.5, 3));
    EXPECT_EQ(line->endMarker.position, (PointD{2.5, 3}));

    // From a single-photo point to the end of another line: the end gives
    // its place only.
    Plan().StartNewShape(ToolMode::Sline);
    auto* second = dynamic_cast<Sline*>(Plan().newShapeTool.shape);
    MoveAndClick(-2.02, 1.01);
    MoveAndClick(-2.97, -2.04);
    Plan().EndCurrentTool();
    ASSERT_TRUE(second->IsComplete());
    // A single-photo end stores the photo node's number (4) as nodeNumber and the plan's number
    // for the node (3) as page3.
    EXPECT_EQ(second->points[0].nodeNumber, 4);
    EXPECT_EQ(second->points[0].page3, 3);
    EXPECT_EQ(second->nodeA, mono);
    // Snapping to another line's end copies only the place; nodeB stays null.
    EXPECT_EQ(second->points[1], Free(-3, -2));
    EXPECT_EQ(second->nodeB, nullptr);

    // Typed points: the second may not repeat the first.
    Plan().StartNewShape(ToolMode::Sline);
    Shape* typed = Plan().newShapeTool.shape;
    // A rejected typed point returns false, adds the expected message and leaves the shape
    // incomplete, so a third typed point can still finish it.
    EXPECT_TRUE(Plan().currentTool->OnTypedPoint(PointD{5, 5}));
    EXPECT_FALSE(Plan().currentTool->OnTypedPoint(PointD{5, 5}));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Введите другую координату"});
    EXPECT_FALSE(typed->IsComplete());
    EXPECT_TRUE(Plan().currentTool->OnTypedPoint(PointD{5, 6}));
    EXPECT_TRUE(typed->IsComplete());
    Plan().EndCurrentTool();
    // The count is four: the line added before the tool plus the three drawn here.
    EXPECT_EQ(Plan().drawList.size(), 4u);
}

TEST_F(SlineTest, HoveredAndDraggedThroughThePlanEditTool) {
    MapNode* node = PlanNode(2, 4, 1);
    Sline* line = AddLine(Free(0, 0), Free(2, 0));
    Plan().currentTool = &Plan().editPlanTool;
    FrameState().iMode = ToolMode::Move;
    const std::size_t undoBefore = Plan().UndoCount();

    // At 0.3 m off the axis the cursor is far outside the 0.02 pen plus the 3 pixel margin.
    CursorAt(1, 0.3);
    Plan().currentTool->PaintPass(g, vp);
    EXPECT_FALSE(line->bHover);
    // On the pen (0.02 wide, at least a pixel): picked near the end.
    MoveAndClick(1.6, 0.004);
    EXPECT_TRUE(line->bHover);
    EXPECT_EQ(FindHoveredSline(), line);
    EXPECT_EQ(line->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    // editStart false means the end being dragged is the end at (2, 0), the one nearer the click
    // at x 1.6.
    EXPECT_FALSE(line->editStart);

    // Dropped on a node: the end is tied to it.
    CursorAt(4.02, 1.03);
    // Draw is what decides the snap (bSnap) for the current cursor, so it must run before the
    // press that drops the end.
    line->Draw(g, vp);
    EXPECT_TRUE(line->bSnap);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(line->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_EQ(line->nodeB, node);
    EXPECT_EQ(line->points[1], (DimPoint{4, 1, 0, 2, 1, 2, DimPoint::kNone}));
    EXPECT_EQ(line->endMarker.position, (PointD{4, 1}));
    // The drop records exactly one undo step.
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1);

    // Dragged on to a free spot: untied.
    MoveAndClick(3.6, 0.9);
    ASSERT_EQ(line->iState, 1);
    CursorAt(5, -1);
    line->Draw(g, vp);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(line->nodeB, nullptr);
    EXPECT_EQ(line->points[1], Free(5, -1));

    // Leaving the tool mid-drag puts the ends back.
    MoveAndClick(0.5, -0.1);
    ASSERT_EQ(line->iState, 1);
    EXPECT_TRUE(line->editStart);
    CursorAt(-3, -3);
    line->Draw(g, vp);
    Plan().currentTool->Leave();
    EXPECT_EQ(line->iState, 0);
    EXPECT_EQ(line->points[0], Free(0, 0));
    EXPECT_EQ(line->startMarker.position, (PointD{0, 0}));
}

TEST_F(SlineTest, DashesGapsAndTheVisibilitySettingDecidePicking) {
    Sline* line = AddLine(Free(0, 0), Free(10, 0));
    line->picsPlan = 0.1;
    // Patterns are in pen widths, so with picsPlan 0.1 type 6's {5, 1} gives dash 0.5 and gap 0.1,
    // a period of 0.6. x 0.55 falls in the first gap and 0.65 in the second dash.
    line->dashType = 6;  // dash 0.5, gap 0.1
    auto hits = [&](double x, double y) {
        CursorAt(x, y);
        return line->HitTest(g, vp);
    };
    EXPECT_TRUE(hits(0.25, 0));
    EXPECT_TRUE(hits(0.25, 0.04));
    // Within three device pixels of the stroke's edge (100 pixels a metre).
    EXPECT_TRUE(hits(0.25, 0.079));
    EXPECT_FALSE(hits(0.25, 0.09));
    EXPECT_FALSE(hits(0.55, 0));
    EXPECT_TRUE(hits(0.65, 0));
    // Type 1's {3, 1} gives dash 0.3 and gap 0.1, so 0.35 lies in a gap.
    line->dashType = 1;  // dash 0.3, gap 0.1
    EXPECT_FALSE(hits(0.35, 0));
    EXPECT_TRUE(hits(0.25, 0));
    line->dashType = 0;
    EXPECT_TRUE(hits(0.55, 0));

    // Pen patterns by line type, in pen widths.
    EXPECT_TRUE(BaseDraw::DashPattern(0).isEmpty());
    EXPECT_EQ(BaseDraw::DashPattern(1), (QVector<qreal>{3, 1}));
    EXPECT_EQ(BaseDraw::DashPattern(3), (QVector<qreal>{3, 1, 1, 1}));
    EXPECT_EQ(BaseDraw::DashPattern(6), (QVector<qreal>{5, 1}));
    EXPECT_EQ(BaseDraw::DashPattern(9), (QVector<qreal>{5, 1}));

    // With bShowLine off, even a solid line is not picked, and OffsetParallel(1) leaves the start
    // where it was.
    ProjectDataInstance().bShowLine = false;
    EXPECT_FALSE(hits(0.55, 0));
    line->OffsetParallel(1);
    EXPECT_EQ(line->points[0].y, 0);
}

TEST_F(SlineTest, TiedEndsFollowTheirNodes) {
    MapNode* a = PlanNode(1, 0, 0);
    MapNode* b = PlanNode(2, 4, 0);
    Sline* tied = AddLine(a->GetPointRecord(), Free(2, 2));
    tied->nodeA = a;
    Sline* both = AddLine(a->GetPointRecord(), b->GetPointRecord());
    both->nodeA = a;
    both->nodeB = b;
    Sline* toolMade = AddLine(a->GetPointRecord(), Free(-2, 2));
    toolMade->nodeA = a;
    // A line with bModify set keeps its start when node a moves, unlike the other two tied lines.
    toolMade->bModify = true;

    MoveNode(a, 1, 0.5);
    EXPECT_EQ(tied->Ends().s, (PointD{1, 0.5}));
    EXPECT_EQ(tied->startMarker.position, (PointD{1, 0.5}));
    EXPECT_EQ(tied->Ends().e, (PointD{2, 2}));
    EXPECT_EQ(both->Ends().s, (PointD{1, 0.5}));
    EXPECT_EQ(toolMade->Ends().s, (PointD{0, 0}));
    MoveNode(b, 5, 1);
    EXPECT_EQ(both->Ends().e, (PointD{5, 1}));
    EXPECT_EQ(tied->Ends().s, (PointD{1, 0.5}));

    // Undo brings back a line where its node now is.
    Plan().SaveUndoPoint();
    Plan().drawList.DeleteAll();
    Plan().SaveUndoPoint();
    a->SetPoint3D(-1, -1, 0);
    Plan().Undo();
    ASSERT_EQ(Plan().drawList.size(), 3u);
    auto* restored = dynamic_cast<Sline*>(Plan().drawList.front());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Ends().s, (PointD{-1, -1}));
    EXPECT_EQ(restored->Ends().e, (PointD{2, 2}));

    // Moving the whole Plan moves only the free ends.
    Plan().TranslatePlan(Point3D{1, 1, 0}, false);
    EXPECT_EQ(restored->Ends().s, (PointD{0, 0}));  // with its node
    EXPECT_EQ(restored->Ends().e, (PointD{3, 3}));
    restored->nodeA = nullptr;
    // Once untied, a quarter turn about the origin maps (x, y) to (-y, x), so (3, 3) becomes (-3,
    // 3).
    restored->Rotate(3.14159265358979 / 2, PointD{0, 0});
    EXPECT_NEAR(restored->Ends().e.x, -3, 1e-12);
    EXPECT_NEAR(restored->Ends().e.y, 3, 1e-12);
}

TEST_F(SlineTest, ToolMovesLeaveTheNodes) {
    MapNode* a = PlanNode(1, 0, 0, 1.5);
    Sline* line = AddLine(a->GetPointRecord(), Free(4, 0));
    line->nodeA = a;
    DimPoint s, e;
    // The tied start takes its height 1.5 from node a; the free end has z 0.
    ASSERT_TRUE(line->GetEndPoints3D(s, e));
    EXPECT_EQ(s.z, 1.5);
    EXPECT_EQ(e.z, 0);

    // Shifting the line sideways unties the start: node number and nodeA are cleared and z drops
    // to 0, but the pages stay.
    line->OffsetParallel(0.5);
    EXPECT_EQ(line->Ends().s, (PointD{0, 0.5}));
    EXPECT_EQ(line->points[0].nodeNumber, DimPoint::kNone);
    EXPECT_EQ(line->points[0].page1, 1);  // the pages stay
    EXPECT_EQ(line->nodeA, nullptr);
    ASSERT_TRUE(line->GetEndPoints3D(s, e));
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(line->startMarker.position, (PointD{0, 0.5}));

    line->StretchEnd(PointD{3.5, 0.5}, 0, {});
    EXPECT_TRUE(line->bModify);
    // Stretching keeps the end on the line's direction: the line runs along y = 0.5, so (6, 9)
    // becomes (6, 0.5).
    line->StretchEnd(PointD{6, 9}, 1, {});
    EXPECT_EQ(line->Ends().e, (PointD{6, 0.5}));
    line->TurnPerpendicular(1, {});  // only in the tool's first state
    EXPECT_EQ(line->Ends().e, (PointD{6, 0.5}));
    // About the start (0, 0.5), the end 6 m to the right turns a quarter turn clockwise to (0,
    // -5.5), which makes the line vertical.
    line->TurnPerpendicular(0, PointD{0, 0.5});
    EXPECT_EQ(line->Ends().e, (PointD{0, -5.5}));
    EXPECT_TRUE(line->IsVertical());

    CursorAt(3, 0);
    // The preview returns the cursor's distance from the now vertical line x = 0, which is 3, and
    // does not move the line.
    EXPECT_EQ(line->DrawParallelPreview(g, vp), 3);
    EXPECT_EQ(line->Ends().s, (PointD{0, 0.5}));
}

TEST_F(SlineTest, PlanXmlRoundTripTiesTheEndsOnThePlanBeingRead) {
    // Each plan filled here gets a stereo node 3 (pages 1 and 2, height 0.5), a single-photo node
    // numbered 2 for photo node 5, and an Orientir square of side 1.7 whose corner (-0.85, -0.85)
    // line a ends on as corner -1.
    auto fill = [&](ManagPlan& plan) {
        photoNodes_.emplace_back(std::make_unique<MapNode>());
        plan.AddNodePair(Point3D{1, 2, 0.5}, 3, 1, 2, photoNodes_.back().get(), nullptr);
        plan.AddMonoNode(Point3D{-1, 4, 0}, 2, PhotoMono(5));
        plan.nodeList.Add(new Orientir(PointD{-0.85, -0.85}, PointD{0.85, -0.85},
                                       PointD{0.85, 0.85}, PointD{-0.85, 0.85}));
    };
    fill(Plan());
    Sline* a = AddLine(DimPoint{1, 2, 0, 3, 1, 2, DimPoint::kNone},
                       DimPoint{-0.85, -0.85, 0, -1, -1, -1, DimPoint::kNone});
    a->SetColor(200, 10, 30);
    a->picsPlan = 0.035;
    a->dashType = 3;
    Sline* b =
        AddLine(DimPoint{-1, 4, 0, 5, DimPoint::kNone, DimPoint::kNone, 2}, Free(12.345678, -0.25));
    b->bModify = true;
    XmlDoc xml;
    xml.CreateRoot("name");
    Plan().SaveShapesXml(xml);
    const std::string text = xml.Serialize();
    // The width is stored under picsPlan with its full value 0.035.
    EXPECT_NE(text.find("<Object type=\"Sline\">"), std::string::npos);
    EXPECT_NE(text.find("<picsPlan>0.035</picsPlan>"), std::string::npos);

    // Read onto plan 2 while plan 1 is shown: the nodes are plan 2's.
    ManagPlan& other = plans.Plan(2);
    fill(other);
    const std::string series2 = InSeries(text, 2);
    // The text read here is retagged to series 2 and read onto plan 2 while plan 1 stays the one
    // shown, so every tie must resolve among plan 2's own nodes.
    EXPECT_TRUE(other.ReadPlanXml(series2).empty());
    ASSERT_EQ(other.drawList.size(), 2u);
    auto* ra = dynamic_cast<Sline*>(other.drawList.front());
    auto* rb = dynamic_cast<Sline*>(other.drawList.back());
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->nodeA, other.FindNodeByNumber(3, 1, 2));
    ASSERT_NE(ra->nodeA, nullptr);
    EXPECT_EQ(ra->nodeB, static_cast<Orientir*>(other.nodeList.back())->CornerById(-1));
    ASSERT_NE(ra->nodeB, nullptr);
    EXPECT_EQ(rb->nodeA, other.FindMonoByNumber(5, 2));
    ASSERT_NE(rb->nodeA, nullptr);
    EXPECT_EQ(rb->nodeB, nullptr);
    EXPECT_EQ(ra->rc, 200);
    EXPECT_EQ(ra->dashType, 3);
    EXPECT_TRUE(rb->bModify);
    // The free end comes back as 12.3457, rounded to six significant digits by the text. Saving
    // again therefore reproduces series2 exactly.
    EXPECT_EQ(rb->Ends().e, (PointD{12.3457, -0.25}));
    EXPECT_EQ(ra->endMarker.position, (PointD{-0.85, -0.85}));

    XmlDoc again;
    again.CreateRoot("name");
    other.SaveShapesXml(again);
    EXPECT_EQ(again.Serialize(), series2);

    // Ends naming nodes this plan lacks come free at their stored places.
    ManagPlan& empty = plans.Plan(3);
    const std::string series3 = InSeries(text, 3);
    // Plan 3 has no nodes, so every end is read as free at its stored coordinates and nothing is
    // skipped.
    EXPECT_TRUE(empty.ReadPlanXml(series3).empty());
    ASSERT_EQ(empty.drawList.size(), 2u);
    auto* free = dynamic_cast<Sline*>(empty.drawList.front());
    EXPECT_EQ(free->nodeA, nullptr);
    EXPECT_EQ(free->Ends().s, (PointD{1, 2}));
}

TEST_F(SlineTest, IncompleteStoredLinesAreDroppedAndMissingValuesKeepDefaults) {
    ProjectDataInstance().rLine = 9;
    const std::string point =
        "<DimPoint>\n<x>1</x>\n<y>2</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n"
        "<page1>-1000</page1>\n<page2>-1000</page2>\n</DimPoint>\n";
    auto doc = [&](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
               "<Object type=\"Sline\">\n<orientNumber>1</orientNumber>\n" +
               body + "</Object>\n</name>\n";
    };
    const std::string beg = "<vecBeg>\n" + point + "</vecBeg>\n";
    const std::string end = "<vecEnd>\n" + point + "</vecEnd>\n";
    // A line without vecEnd, or without vecBeg, is reported once in the returned list and not
    // added.
    std::vector<std::string> skipped = Plan().ReadPlanXml(doc(beg));
    EXPECT_EQ(skipped.size(), 1u);
    skipped = Plan().ReadPlanXml(doc(end));
    EXPECT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(Plan().drawList.empty());

    // Colour only when all three parts are there.
    EXPECT_TRUE(Plan().ReadPlanXml(doc("<r>200</r>\n<g>100</g>\n" + beg + end)).empty());
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* line = dynamic_cast<Sline*>(Plan().drawList.front());
    EXPECT_EQ(line->rc, 9);
    EXPECT_EQ(line->picsPlan, 0.02);
    EXPECT_FALSE(line->bModify);
}

TEST_F(SlineTest, HiddenLinesRoundTripThroughAPhotoPage) {
    Manag page;
    page.pageNumber = 1;
    auto* node = new MapNode(PointD{100, 200}, "");
    node->number = 6;
    page.nodeList.Add(node);
    auto* hidden = new SlineHide;
    // The start names node 6 of the page and stands where that node is; the end is free.
    hidden->SetEnds(DimPoint{100, 200, 0, 6, DimPoint::kNone, DimPoint::kNone, DimPoint::kNone},
                    Free(350.5, 20));
    hidden->SetWidth(0.25);
    hidden->picsPlan = 12;
    page.nodeList.Add(hidden);
    XmlDoc xml;
    xml.CreateRoot("name");
    // A hidden line writes its stored width as wdt and picsPlan under the name picsHideLine.
    hidden->SaveXml(xml);
    const std::string text = xml.Serialize();
    EXPECT_NE(text.find("<wdt>0.25</wdt>"), std::string::npos);
    EXPECT_NE(text.find("<picsHideLine>12</picsHideLine>"), std::string::npos);
    EXPECT_EQ(text.find("picsPlan"), std::string::npos);

    page.xmlDoc.LoadString(text);
    std::vector<std::string> skipped;
    // Reading appends a new SlineHide to the page's nodeList and ties its start to node 6 again by
    // number.
    page.ReadPageLinesXml(&skipped);
    EXPECT_TRUE(skipped.empty());
    auto* read = dynamic_cast<SlineHide*>(page.nodeList.back());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read, hidden);
    EXPECT_EQ(read->wdt, 0.25);
    EXPECT_EQ(read->picsPlan, 12);
    EXPECT_EQ(read->nodeA, node);
    EXPECT_EQ(read->Ends().e, (PointD{350.5, 20}));
    XmlDoc again;
    again.CreateRoot("name");
    read->SaveXml(again);
    // Writing the read line gives back the same text, so every field written is read back
    // unchanged.
    EXPECT_EQ(again.Serialize(), text);

    // Never picked, edited or moved.
    CursorAt(200, 110);
    EXPECT_FALSE(read->HitTest(g, vp));
    EXPECT_EQ(read->HitTestOutline(g, vp), nullptr);
    // Translate leaves a hidden line's end where it was.
    read->Translate(5, 5, 0);
    EXPECT_EQ(read->Ends().e, (PointD{350.5, 20}));
}
