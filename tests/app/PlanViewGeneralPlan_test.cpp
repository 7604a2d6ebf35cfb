#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "model/Geometry.h"
#include "model/ManagPlanSum.h"
#include "tests/app/PlanStage.h"

namespace {

class GeneralPlanTest : public PlanStage {
protected:
    // The shown partial plan joins the general plan by its marker at
    // `anchor`, then as far as `steps` clicks go (1: taken in, 2: anchored,
    // 3: turned).
    void Join(PointD anchor, PointD at, PointD towards, int steps = 3) {
        ASSERT_TRUE(view->StartJoiningPlan());
        Click(anchor.x, anchor.y);
        if (steps > 1)
            Click(at.x, at.y);
        if (steps > 2)
            Click(towards.x, towards.y);
    }
    ManagPlanSum& General() { return frame->plans.General(); }
};

}  // namespace

// Taken in twice, a plan is refused; a placing left by ending the mode is
// dropped, the placed part stays; the paint moves nothing.
TEST_F(GeneralPlanTest, RefusedTwiceAndDroppedWhenLeftUnfinished) {
    StartThroughProgram({"mrv"});
    frame->plans.Show(1);
    Sline* line = DrawLine({1, 1}, {4, 2});
    ASSERT_NE(line, nullptr);
    Join({1, 1}, {5, 5}, {5, 8});
    ASSERT_EQ(General().Parts().size(), 1u);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    const ManagPlan& copy = *General().Parts()[0]->copy;
    ASSERT_EQ(copy.drawList.size(), 1u);
    const DimPoint end = copy.drawList.front()->points[1];
    // The marker snaps to the line's start; the end keeps its offset from
    // it, turned to face the third click.
    const double dx = line->points[1].x - line->points[0].x;
    const double dy = line->points[1].y - line->points[0].y;
    const PointD at = Clicked(5, 5);
    const double a = DirectionAngle(at, Clicked(5, 8));
    EXPECT_NEAR(end.x, at.x + dx * std::cos(a) - dy * std::sin(a), 1e-9);
    EXPECT_NEAR(end.y, at.y + dx * std::sin(a) + dy * std::cos(a), 1e-9);
    EXPECT_TRUE(messages.Texts().empty());

    frame->plans.Show(1);
    Join({1, 1}, {0, 0}, {0, 0}, 1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"элемент есть"});
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_EQ(General().Parts().size(), 1u);

    frame->plans.Show(2);
    ASSERT_NE(DrawLine({2, 2}, {3, 2}), nullptr);
    Join({2, 2}, {7, 7}, {0, 0}, 2);
    EXPECT_EQ(FrameState().iMode, ToolMode::JoinAngle);
    ASSERT_EQ(General().Parts().size(), 2u);
    const ManagPlan& turning = *General().Parts()[1]->copy;
    MoveTo(7, 9);  // the part turns to face the cursor: its line now points up
    const DimPoint before = turning.drawList.front()->points[1];
    EXPECT_NEAR(before.x, Clicked(7, 7).x, 1e-9);
    EXPECT_GT(before.y, Clicked(7, 7).y);
    view->repaint();
    view->repaint();
    EXPECT_EQ(turning.drawList.front()->points[1], before) << "painting moves no part";
    frame->ResetMode(false);
    ASSERT_EQ(General().Parts().size(), 1u) << "the unfinished part is dropped";
    EXPECT_EQ(General().Parts()[0]->source, &frame->plans.Plan(1));
    EXPECT_EQ(General().state, ManagPlanSum::kIdle);
    EXPECT_EQ(messages.Texts().size(), 1u);
}
