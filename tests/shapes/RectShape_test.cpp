/*
 * Exercises RectShape on a plan of the SceneShell fixture. Rectangles are drawn by driving the
 * plan's RectShape tool with cursor moves and clicks, then checked by their stored corners,
 * outline and painted pixels. Further tests cover hovering through HitTest, moving, turning and
 * cloning, and writing to and reading back from plan XML. The helpers share the fixture's plan,
 * painter g, view port vp and image. MoveAndClick only makes sense after StartPlanShape has made a
 * current tool, and PaintedPixels reads the image after a Draw through g.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/RectShape.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"
#include "shapes/Sline.h"

namespace {

// A corner that names no node: only x and y are set, and every other field keeps the DimPoint
// defaults, which the tests compare against whole.
DimPoint Free(double x, double y) {
    DimPoint p;
    p.x = x;
    p.y = y;
    return p;
}

PointD XY(const DimPoint& p) {
    return PointD{p.x, p.y};
}

class RectShapeTest : public PlanShapeTest<SceneShell> {
protected:
    // The photo node's unique_ptr stays in photoNodes_, so the photo node lives as long as the
    // fixture. The result is the plan's last node cast to MapNode, which is null if AddNodePair
    // appended something else.
    MapNode* PlanNode(ManagPlan& plan, int number, double x, double y) {
        MapNode* photo = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        plan.AddNodePair(Point3D{x, y, 0}, number, 1, 2, photo, nullptr);
        return dynamic_cast<MapNode*>(plan.nodeList.back());
    }
    // One mouse move then a click through the plan's current tool.
    void MoveAndClick(double x, double y) {
        // The paint pass runs before the press, so the tool has handled the cursor position first,
        // as a real move followed by a click would.
        CursorAt(x, y);
        Plan().currentTool->PaintPass(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }
    // Returns null when the tool's new shape is not a RectShape. Otherwise the shape must stay
    // incomplete after two clicks and be complete after the third, and EndCurrentTool hands it to
    // the plan's drawList.
    RectShape* Drawn(PointD a, PointD b, PointD c) {
        Plan().StartPlanShape(ToolMode::RectShape);
        auto* rect = dynamic_cast<RectShape*>(Plan().newShapeTool.shape);
        if (!rect)
            return nullptr;
        MoveAndClick(a.x, a.y);
        MoveAndClick(b.x, b.y);
        EXPECT_FALSE(rect->IsComplete());
        MoveAndClick(c.x, c.y);
        EXPECT_TRUE(rect->IsComplete());
        Plan().EndCurrentTool();
        return rect;
    }
    // How many pixels of the image a shape's Draw paints.
    int PaintedPixels(Shape& shape) {
        // Clearing to transparent first means only pixels painted by this Draw have a non-zero
        // alpha.
        image.fill(Qt::transparent);
        shape.Draw(g, vp);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) != 0;
        return n;
    }

};

}  // namespace

TEST_F(RectShapeTest, ThreeClicksGiveTheCornersOfARectangle) {
    ProjectDataInstance().rRect = 10;
    ProjectDataInstance().gRect = 120;
    ProjectDataInstance().bRect = 230;
    struct Case {
        PointD a, b, c, p3, p4;
        bool fills;
    };
    // Each far side is the first side moved by the part of a→c that is perpendicular to a→b. For
    // the oblique case, a→b is along (1,1) and a→c = (0,2) splits into (1,1) along it and (-1,1)
    // across it, so p3 = (2,2)+(-1,1) = (1,3) and p4 = (-1,1). A third click on the side's own
    // line gives no offset, so p3 = b and p4 = a, leaving an empty area that paints nothing.
    const Case cases[] = {
        {{0, 0}, {4, 0}, {1, 3}, {4, 3}, {0, 3}, true},   // level first side
        {{0, 0}, {0, 4}, {2, 1}, {2, 4}, {2, 0}, true},   // upright first side
        {{0, 0}, {2, 2}, {0, 2}, {1, 3}, {-1, 1}, true},  // oblique: parallel y = x + 2
        {{0, 0}, {4, 0}, {2, 0}, {4, 0}, {0, 0}, false},  // third click on the side's line
        {{1, 1}, {1, 1}, {3, 2}, {1, 2}, {1, 2}, false},  // two equal first clicks
    };
    for (const Case& c : cases) {
        RectShape* rect = Drawn(c.a, c.b, c.c);
        ASSERT_NE(rect, nullptr);
        ASSERT_EQ(Plan().drawList.back(), rect);
        EXPECT_EQ(rect->p1, Free(c.a.x, c.a.y));
        EXPECT_EQ(rect->p2, Free(c.b.x, c.b.y));
        EXPECT_EQ(XY(rect->p3), c.p3) << c.c.x << "," << c.c.y;
        EXPECT_EQ(XY(rect->p4), c.p4) << c.c.x << "," << c.c.y;
        EXPECT_EQ(rect->p3.nodeNumber, DimPoint::kNone);
        // The outline runs a, b, p3, p4 around the rectangle, so p3 lies beside b and p4 beside a.
        EXPECT_EQ(rect->GetOutlinePoints(), (std::vector<PointD>{c.a, c.b, c.p3, c.p4}));
        EXPECT_EQ((PaintedPixels(*rect) > 0), c.fills);
    }
    // The first rectangle drawn took the colour set in ProjectData above, when it was made.
    auto* first = dynamic_cast<RectShape*>(Plan().drawList.front());
    EXPECT_EQ(first->rc, 10);
    EXPECT_EQ(first->gc, 120);
    EXPECT_EQ(first->bc, 230);
    EXPECT_EQ(first->iLayer, 50);
    EXPECT_TRUE(first->bPlan);

    // Filled without an outline: the middle and a pixel just inside an edge
    // both have the fill colour.
    PaintedPixels(*first);  // 4 x 3 m from (0, 0): device x 400..800, y 0..300
    // Sampling at x 401 against x 398 checks that the fill reaches the edge and no outline or
    // spill is drawn beyond it.
    EXPECT_EQ(image.pixel(600, 150), qRgb(10, 120, 230));
    EXPECT_EQ(image.pixel(401, 150), qRgb(10, 120, 230));
    EXPECT_EQ(qAlpha(image.pixel(398, 150)), 0);

    // Leaving the tool before the third click discards the rectangle.
    const std::size_t kept = Plan().drawList.size();
    // Only two clicks are made, so the shape is never complete, and EndCurrentTool must not add it
    // to drawList.
    Plan().StartPlanShape(ToolMode::RectShape);
    MoveAndClick(1, 1);
    MoveAndClick(2, 1);
    Plan().EndCurrentTool();
    EXPECT_EQ(Plan().drawList.size(), kept);
}

TEST_F(RectShapeTest, ClicksSnapToNodesAndLineEnds) {
    PlanNode(Plan(), 7, 1, 1);
    PlanNode(Plan(), 8, 3, -1);
    auto* line = new Sline;
    // The line's start at (-1, -2) is a snap target even though it has no node.
    line->SetEnds(Free(-1, -2), Free(-3, -2));
    line->bPlan = true;
    Plan().drawList.Add(line);
    line->SetOwner(&Plan().nodeList);

    Plan().StartPlanShape(ToolMode::RectShape);
    auto* rect = dynamic_cast<RectShape*>(Plan().newShapeTool.shape);
    ASSERT_NE(rect, nullptr);
    MoveAndClick(1.03, 0.98);    // the node 7
    MoveAndClick(-0.98, -2.03);  // the line's start: a place, no node
    // The snapped corner copies node 7's record: its place (1, 1) and its pages 1 and 2, not the
    // clicked spot.
    EXPECT_EQ(rect->p1, (DimPoint{1, 1, 0, 7, 1, 2, DimPoint::kNone}));
    EXPECT_EQ(rect->p2, Free(-1, -2));

    // The preview follows the cursor; the click takes the node under it.
    CursorAt(3.02, -0.97);
    Plan().currentTool->PaintPass(g, vp);
    // Copies of the shape are used so that BuildFarSide on them cannot touch the rectangle under
    // the tool.
    RectShape fromCursor(*rect);
    fromCursor.BuildFarSide(PointD{3.02, -0.97});
    EXPECT_EQ(XY(rect->p3), XY(fromCursor.p3));
    Plan().currentTool->OnButtonDown(vp);
    ASSERT_TRUE(rect->IsComplete());
    RectShape fromNode(*rect);
    // Node 8 stands at (3, -1), so after the click the far side must be built from the node's
    // place rather than from the cursor's.
    fromNode.BuildFarSide(PointD{3, -1});
    EXPECT_EQ(XY(rect->p3), XY(fromNode.p3));
    EXPECT_EQ(XY(rect->p4), XY(fromNode.p4));
    EXPECT_EQ(rect->p3.nodeNumber, DimPoint::kNone) << "the far corners never name a node";
    EXPECT_EQ(rect->p4.nodeNumber, DimPoint::kNone);
}

TEST_F(RectShapeTest, HoverIsInsideOrWithinThreePixelsOfTheOutline) {
    RectShape level;
    level.p1 = Free(0, 0);
    level.p2 = Free(4, 0);
    level.p3 = Free(4, 3);
    level.p4 = Free(0, 3);
    RectShape turned;
    turned.p1 = Free(0, 0);
    turned.p2 = Free(2, 2);
    turned.p3 = Free(1, 3);
    turned.p4 = Free(-1, 1);
    // At 100 pixels a metre, 4.029 lies 2.9 pixels outside the right edge and 4.06 lies 6 pixels
    // outside. For the turned case, (-0.54, 0.46) is |x + y| / √2 ≈ 0.057 m, about 5.7 pixels,
    // from the edge along y = -x. The point (1.5, 1) lies below y = x and so falls outside the
    // turned rectangle.
    struct Case {
        RectShape* rect;
        PointD at;
        bool hover;
    } const cases[] = {
        // 100 pixels a metre: the outline and three pixels beside it count.
        {&level, {2, 1.5}, true},     {&level, {4, 1}, true},          {&level, {2, 0}, true},
        {&level, {4.029, 1}, true},   {&level, {4.06, 1}, false},      {&level, {2, -0.06}, false},
        {&level, {2, -1.5}, false},   {&turned, {0.5, 1.5}, true},     {&turned, {1.5, 1}, false},
        {&turned, {-0.5, 0.5}, true}, {&turned, {-0.54, 0.46}, false},
    };
    for (const Case& c : cases) {
        CursorAt(c.at.x, c.at.y);
        EXPECT_EQ(c.rect->HitTest(g, vp), c.hover) << c.at.x << "," << c.at.y;
        // HitTest also leaves its answer in bHover.
        EXPECT_EQ(c.rect->bHover, c.hover);
    }
    CursorAt(2, 1.5);
    level.iState = 1;
    EXPECT_FALSE(level.HitTest(g, vp)) << "no hover while edited";
}

TEST_F(RectShapeTest, TurnsMovesAndCopies) {
    RectShape rect;
    rect.p1 = DimPoint{0, 0, 0, 5, 1, 2, DimPoint::kNone};
    rect.p2 = Free(2, 0);
    rect.p3 = Free(2, 1);
    rect.p4 = Free(0, 1);
    rect.SetColor(1, 2, 3);
    // Only x and y are checked after Translate: (0, 0)-(2, 1) shifted by (1, -1).
    rect.Translate(1, -1, 7);
    EXPECT_EQ(rect.GetOutlinePoints(), (std::vector<PointD>{{1, -1}, {3, -1}, {3, 0}, {1, 0}}));
    // A half turn about (1, -1) maps (x, y) to (2 - x, -2 - y), so (3, 0) goes to (-1, -2). The
    // near-comparisons allow for the rounding of cos and sin at M_PI.
    rect.Rotate(M_PI, PointD{1, -1});
    const std::vector<PointD> turned{{1, -1}, {-1, -1}, {-1, -2}, {1, -2}};
    const std::vector<PointD> got = rect.GetOutlinePoints();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, turned[i].x, 1e-12);
        EXPECT_NEAR(got[i].y, turned[i].y, 1e-12);
    }
    EXPECT_EQ(rect.p1.nodeNumber, 5) << "the corner still names its node";

    // The clone is compared field by field, then changed, to show that later edits to it leave the
    // source rectangle untouched.
    std::unique_ptr<Shape> copy(ShapeRegistry::CloneByType(rect));
    auto* r = dynamic_cast<RectShape*>(copy.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetOutlinePoints(), rect.GetOutlinePoints());
    EXPECT_EQ(r->p1, rect.p1);
    EXPECT_EQ(r->bc, 3);
    r->SetColor(9, 9, 9);
    r->Translate(5, 5, 0);
    EXPECT_EQ(rect.bc, 3);
    EXPECT_NEAR(rect.p2.x, -1, 1e-12);
}

// Corners tied to nodes are put on the nodes of the plan being read, also
// when the nodes moved since the rectangle was drawn and when another plan
// is shown.
TEST_F(RectShapeTest, PlanXmlRoundTripOnPlansOneAndThree) {
    // Each rectangle ties p1 to node 3 of pages 1 and 2 at (1, 1). The other corners are free, and
    // only the red part differs between the two plans.
    auto draw = [&](ManagPlan& plan, int r) {
        auto* rect = new RectShape;
        rect->orientNumber = plan.orientNumber;
        rect->p1 = DimPoint{1, 1, 0, 3, 1, 2, DimPoint::kNone};
        rect->p2 = Free(5, 1);
        rect->p3 = Free(5, 3.25);
        rect->p4 = Free(1, 3.25);
        rect->SetColor(r, 20, 30);
        plan.drawList.Add(rect);
        rect->SetOwner(&plan.nodeList);
    };
    draw(plans.Plan(1), 100);
    draw(plans.Plan(3), 200);
    const std::string text = plans.BuildPlanXml();
    EXPECT_NE(text.find("<Object type=\"RectShape\">\n<orientNumber>3</orientNumber>\n<r>200</r>\n"
                        "<g>20</g>\n<b>30</b>\n<p1>\n<DimPoint>"),
              std::string::npos)
        << text;

    // Node 3 stands elsewhere on each plan of the reading document.
    PlanManagers read;
    read.Show(1);
    // On the reading side node 3 stands at a different place on each plan, and plan 1 is the one
    // shown while plan 3's objects are read.
    PlanNode(read.Plan(1), 3, 1.5, 0.5);
    PlanNode(read.Plan(3), 3, -2, 4);
    read.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty());
    for (int series : {1, 3}) {
        ASSERT_EQ(read.Plan(series).drawList.size(), 1u) << series;
        auto* rect = dynamic_cast<RectShape*>(read.Plan(series).drawList.front());
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->orientNumber, series);
        EXPECT_EQ(rect->rc, series == 1 ? 100 : 200);
        // p1 follows node 3 to where that node stands on the plan being read, and keeps its node
        // number.
        EXPECT_EQ(XY(rect->p1), series == 1 ? (PointD{1.5, 0.5}) : (PointD{-2, 4}));
        EXPECT_EQ(rect->p1.nodeNumber, 3);
        // Free corners come back at their stored places.
        EXPECT_EQ(XY(rect->p3), (PointD{5, 3.25}));
        EXPECT_TRUE(rect->bPlan);
    }

    // With the nodes where they were, the text comes back byte for byte.
    PlanManagers same;
    // With node 3 back at (1, 1) on both plans, nothing moves on reading, so writing must
    // reproduce the first text exactly.
    PlanNode(same.Plan(1), 3, 1, 1);
    PlanNode(same.Plan(3), 3, 1, 1);
    same.ReadPlanXml(text);
    EXPECT_EQ(same.BuildPlanXml(), text);
}

// Red and blue are missing from the text, so they must come from ProjectData, while green comes
// from the text.
TEST_F(RectShapeTest, ReaderKeepsDefaultsForAbsentValues) {
    ProjectDataInstance().rRect = 7;
    ProjectDataInstance().gRect = 8;
    ProjectDataInstance().bRect = 9;
    PlanNode(Plan(), 4, 6, 6);
    // The object has no orientNumber, no p2 and no p4, and p1 names node 4 on pages 1 and 5,
    // whereas PlanNode makes node 4 on pages 1 and 2.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
        "<Object type=\"RectShape\">\n<g>50</g>\n"
        "<p1>\n<DimPoint>\n<x>1</x>\n<y>2</y>\n<z>0</z>\n<nodeNumber>4</nodeNumber>\n"
        "<page1>1</page1>\n<page2>5</page2>\n</DimPoint>\n</p1>\n"
        "<p3>\n<DimPoint>\n<x>3</x>\n<y>4</y>\n<z>0</z>\n<nodeNumber>-1</nodeNumber>\n"
        "<page1>-1000</page1>\n<page2>-1000</page2>\n</DimPoint>\n</p3>\n"
        "</Object>\n</name>\n";
    EXPECT_TRUE(Plan().ReadPlanXml(text).empty());
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* rect = dynamic_cast<RectShape*>(Plan().drawList.front());
    ASSERT_NE(rect, nullptr);
    // With no orientNumber in the text, the rectangle takes series 1.
    EXPECT_EQ(rect->orientNumber, 1);
    EXPECT_EQ(rect->rc, 7);
    EXPECT_EQ(rect->gc, 50);
    EXPECT_EQ(rect->bc, 9);
    // Node 4 of pages 1 and 5 is not on the plan: the corner stays where stored.
    EXPECT_EQ(rect->p1, (DimPoint{1, 2, 0, 4, 1, 5, DimPoint::kNone}));
    // Absent corners keep the default DimPoint.
    EXPECT_EQ(rect->p2, Free(0, 0));
    EXPECT_EQ(rect->p3, (DimPoint{3, 4, 0, -1, DimPoint::kNone, DimPoint::kNone, DimPoint::kNone}));
    EXPECT_EQ(rect->p4, Free(0, 0));
}
