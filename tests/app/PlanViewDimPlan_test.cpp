#include <QAction>

#include <cmath>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "shapes/DimPlan.h"
#include "tests/app/PlanStage.h"

namespace {

class PlanDimPlanTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        ProjectDataInstance().iZnak = 2;
        Plan().AddNodePair(Point3D{2, 2, 0.7}, 1, 1, 2, &fa, &fb);
        view->repaint();
    }
    // The command of the menu, as the user chooses it.
    void ChooseXYDimension() {
        QAction* command = frame->Action(32800);
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isEnabled());
        EXPECT_EQ(command->text(), QString::fromUtf8("Размер XY на Плане"));
        command->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimPlan);
    }
    DimPlan* LastDim() { return dynamic_cast<DimPlan*>(Plan().drawList.back()); }
    static std::string Label(double length) { return FormatFixed(length, 2) + "*"; }
    // The middle of a dimension's label box, in Plan coordinates.
    static PointD LabelMiddle(const DimPlan& d) {
        const auto& c = d.labelBox.corners;
        return PointD{(c[0].x + c[2].x) / 2, -(c[0].y + c[2].y) / 2};
    }

    MapNode fa, fb;  // the photo nodes of the Plan node
};

}  // namespace

TEST_F(PlanDimPlanTest, FromANodeToTheFootOnALineThenMovedByItsLabel) {
    Sline* line = DrawLine({6, 1}, {6, 9});
    ASSERT_NE(line, nullptr);
    const double lineX = line->points[0].x;
    ASSERT_EQ(line->points[1].x, lineX) << "a vertical line";
    ChooseXYDimension();
    const std::size_t undoSteps = Plan().UndoCount();

    Click(2, 2);    // the node
    Click(6, 4.5);  // on the line, away from its ends
    Click(4, 3.5);  // the dimension line goes through here
    ASSERT_EQ(Plan().drawList.size(), 2u);
    DimPlan* dim = LastDim();
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(messages.Texts().empty()) << "no click is refused";
    MapNode* node = Plan().FindNodeByNumber(1, 1, 2);
    EXPECT_EQ(dim->nodeA, node);
    EXPECT_EQ(dim->nodeB, nullptr);
    // The foot of the perpendicular: level with the node, on the line.
    EXPECT_EQ(dim->points[1].x, lineX);
    EXPECT_EQ(dim->points[1].y, 2);
    EXPECT_EQ(dim->label, Label(lineX - 2)) << "the XY distance, not the 3-D one";
    EXPECT_TRUE(dim->bPlan);
    EXPECT_EQ(dim->rc, ProjectDataInstance().rDimLineP);
    EXPECT_NEAR(dim->points[2].x, 4, 2 * Pixel());
    EXPECT_EQ(FrameState().iMode, ToolMode::DimPlan) << "the tool stays armed";
    EXPECT_EQ(Plan().UndoCount(), undoSteps + 1);

    // Picked by its label and put below the segment: only the dimension
    // line moves.
    frame->OnMoveObject();
    view->repaint();
    const PointD label = LabelMiddle(*dim);
    EXPECT_NEAR(label.y, 3.5, 0.3) << "the label lies on the dimension line";
    MoveTo(label.x, label.y);
    ASSERT_TRUE(dim->bHover);
    Click(label.x, label.y);
    EXPECT_EQ(dim->iState, 1);
    Click(3, 1);
    EXPECT_EQ(dim->iState, 0);
    EXPECT_NEAR(dim->points[2].y, 1, 2 * Pixel());
    EXPECT_EQ(dim->points[1].x, lineX);
    EXPECT_EQ(dim->label, Label(lineX - 2));
    EXPECT_EQ(Plan().UndoCount(), undoSteps + 2);
    view->repaint();
    EXPECT_LT(LabelMiddle(*dim).y, 1.5);
}

TEST_F(PlanDimPlanTest, EndsSnapToOtherDimensionsAndLineEndsAndFreePointsStay) {
    Sline* line = DrawLine({7, 6}, {9, 8});
    ASSERT_NE(line, nullptr);
    ChooseXYDimension();
    // A free dimension in empty space.
    Click(1, 7);
    Click(4, 8);
    Click(2, 9);
    DimPlan* free = LastDim();
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->nodeA, nullptr);
    EXPECT_NEAR(free->points[0].x, 1, Pixel());
    const DimPoint end = free->points[1];
    EXPECT_EQ(free->label, Label(std::hypot(end.x - free->points[0].x, end.y - free->points[0].y)));

    // From the free dimension's end to the line's end: both exactly.
    Click(4, 8);
    Click(7, 6);
    Click(5, 5);
    DimPlan* dim = LastDim();
    ASSERT_NE(dim, free);
    EXPECT_EQ(dim->points[0].x, end.x);
    EXPECT_EQ(dim->points[0].y, end.y);
    EXPECT_EQ(dim->points[1].x, line->points[0].x);
    EXPECT_EQ(dim->points[1].y, line->points[0].y);
    EXPECT_EQ(dim->nodeA, nullptr);
    EXPECT_EQ(dim->nodeB, nullptr);
    EXPECT_EQ(dim->label, Label(std::hypot(line->points[0].x - end.x, line->points[0].y - end.y)));

    // The node is still a node to snap to; the dimension then hangs on it.
    Click(2, 2);
    Click(4, 8);
    Click(1, 5);
    DimPlan* onNode = LastDim();
    ASSERT_NE(onNode, dim);
    EXPECT_NE(onNode->nodeA, nullptr);
    EXPECT_EQ(onNode->points[1].x, end.x);
    EXPECT_EQ(onNode->label, Label(std::hypot(end.x - 2, end.y - 2)));
    EXPECT_EQ(Plan().drawList.size(), 4u);
    EXPECT_TRUE(messages.Texts().empty());
}
