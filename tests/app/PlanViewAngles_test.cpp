#include <gtest/gtest.h>

#include <QAction>

#include <cmath>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "shapes/Arc1.h"
#include "shapes/DimAngle.h"
#include "tests/app/PlanStage.h"

namespace {

// Degrees in [0, 360).
double Turn(double degrees) {
    double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360 : a;
}

double Gap(double a, double b) {
    const double d = Turn(a - b);
    return std::min(d, 360 - d);
}

// The angle dimension tool driven by real mouse events on the Plan view, offscreen.
class PlanViewAngleTest : public PlanStage {
protected:
    // The Plan point a click at (x, y) really lands on.
    PointD Landed(double x, double y) {
        const QPoint d = At(x, y);
        PointD p{static_cast<double>(d.x()), static_cast<double>(d.y())};
        view->Port().DeviceToWorld(p);
        return p;
    }
    Sline* AddLine(double x0, double y0, double x1, double y1) {
        auto* line = new Sline;
        line->SetEnds(DimPoint{x0, y0, 0}, DimPoint{x1, y1, 0});
        line->wdt = Sline::kThin;
        line->picsPlan = 0.1;  // wide enough to be picked at a rounded pixel
        line->orientNumber = frame->plans.Shown().orientNumber;
        line->bPlan = true;
        ManagPlan& plan = frame->plans.Shown();
        plan.drawList.Add(line);
        line->SetOwner(&plan.nodeList);
        return line;
    }
    std::vector<Arc1*> Arcs() {
        std::vector<Arc1*> out;
        for (Shape* s : frame->plans.Shown().drawList)
            if (auto* a = dynamic_cast<Arc1*>(s))
                out.push_back(a);
        return out;
    }
};

}  // namespace

// Each pair of clicked places gives the angle between the rays from the
// meeting point towards them: one quadrant, the opposite one and the
// supplementary angles, for level and upright lines and for oblique ones.
TEST_F(PlanViewAngleTest, ArcSpansTheAngleOfTheClickedPlaces) {
    QAction* menu = frame->Action(32809);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    menu->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimAngle);
    ManagPlan& plan = frame->plans.Shown();
    ASSERT_NE(dynamic_cast<DimAngle*>(plan.placedShape), nullptr);

    struct Pair {
        double x0, y0, x1, y1;  // a segment through (5, 5)
    };
    struct Case {
        Pair first, second;
        PointD click1, click2;  // on the lines, away from (5, 5)
        double angle;           // expected, degrees
    };
    const Pair level{1, 5, 9, 5}, upright{5, 1, 5, 9};
    // y = x/2 + 2.5 and y = 10 - x meet at (5, 5) at 108.43... degrees.
    const Pair gentle{1, 3, 9, 7}, falling{1, 9, 9, 1};
    const double obtuse = 135 - RadToDeg(std::atan(0.5));
    const Case cases[] = {
        {level, upright, {7, 5}, {5, 7}, 90},  // upper right
        {level, upright, {3, 5}, {5, 7}, 90},  // upper left
        {level, upright, {3, 5}, {5, 3}, 90},  // lower left
        {level, upright, {7, 5}, {5, 3}, 90},  // lower right
        {upright, level, {5, 3}, {7, 5}, 90},  // lines picked the other way round
        {gentle, falling, {7, 6}, {3, 7}, obtuse},
        {gentle, falling, {3, 4}, {7, 3}, obtuse},        // the opposite angle
        {gentle, falling, {7, 6}, {7, 3}, 180 - obtuse},  // supplementary
        {gentle, falling, {3, 4}, {3, 7}, 180 - obtuse},  // supplementary, opposite
        {falling, gentle, {3, 7}, {7, 6}, obtuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clicks (" << c.click1.x << ", " << c.click1.y << ") ("
                                        << c.click2.x << ", " << c.click2.y << ")");
        plan.drawList.DeleteAll();
        AddLine(c.first.x0, c.first.y0, c.first.x1, c.first.y1);
        AddLine(c.second.x0, c.second.y0, c.second.x1, c.second.y1);
        const std::size_t undo = plan.UndoCount();

        Click(c.click1.x, c.click1.y);
        Click(c.click2.x, c.click2.y);
        auto* tool = dynamic_cast<DimAngle*>(plan.placedShape);
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->iState, 2) << (messages.Texts().empty() ? "" : messages.Texts().back());
        Click(6.5, 6.0);
        const std::vector<Arc1*> arcs = Arcs();
        ASSERT_EQ(arcs.size(), 1u);
        const Arc1& arc = *arcs.front();
        EXPECT_NEAR(arc.centre.x, 5, 1e-9);
        EXPECT_NEAR(arc.centre.y, 5, 1e-9);
        EXPECT_NEAR(arc.sweep, c.angle, 1e-9);
        EXPECT_EQ(arc.label, FormatFixed(c.angle, 1) + "гр");
        EXPECT_TRUE(arc.bStrel);
        const PointD third = Landed(6.5, 6.0);
        EXPECT_NEAR(arc.radius, std::hypot(third.x - 5, third.y - 5), 1e-9);
        // Its ends lie on the rays towards the clicked places.
        const double toFirst = RadToDeg(DirectionAngle(PointD{5, 5}, c.click1));
        const double toSecond = RadToDeg(DirectionAngle(PointD{5, 5}, c.click2));
        const double from = 360 - arc.start, to = 360 - arc.start - arc.sweep;
        EXPECT_TRUE((Gap(from, toFirst) < 1e-6 && Gap(to, toSecond) < 1e-6) ||
                    (Gap(from, toSecond) < 1e-6 && Gap(to, toFirst) < 1e-6))
            << "start " << arc.start << " sweep " << arc.sweep;
        EXPECT_EQ(arc.orientNumber, plan.orientNumber);
        EXPECT_EQ(arc.rc, ProjectDataInstance().rDimLine);
        EXPECT_EQ(plan.UndoCount(), undo + 1) << "the dimension is an undo step";
        auto* next = dynamic_cast<DimAngle*>(plan.placedShape);
        ASSERT_NE(next, nullptr) << "armed again";
        EXPECT_EQ(next->iState, 0);
        EXPECT_TRUE(next->GetProducedShapes().empty());
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PlanViewAngleTest, ParallelSameAndMissingLinesAreRefused) {
    frame->OnDimAngle();
    ManagPlan& plan = frame->plans.Shown();
    AddLine(1, 3, 9, 7);
    AddLine(1, 4, 9, 8);  // parallel to the first
    AddLine(1, 9, 9, 1);
    // Slopes equal to six decimals count as parallel.
    AddLine(1, 1.5, 9, 5.5000000004);

    Click(8, 1);  // nothing there
    auto* tool = dynamic_cast<DimAngle*>(plan.placedShape);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->iState, 0);
    Click(7, 6);
    EXPECT_EQ(tool->iState, 1);
    Click(7, 6);    // the same line
    Click(7, 7);    // the parallel one
    Click(7, 4.5);  // almost parallel
    Click(8, 2.5);  // nothing
    EXPECT_EQ(tool->iState, 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                    "Укажите прямую", "Укажите вторую прямую",
                                    "Линии параллельны. Укажите другую прямую",
                                    "Линии параллельны. Укажите другую прямую", "Укажите прямую"}));
    EXPECT_TRUE(Arcs().empty());
    // The first line is kept: another line completes the tool.
    Click(3, 7);
    EXPECT_EQ(tool->iState, 2);
    // Leaving the mode before the third click makes nothing.
    frame->OnDimAngle();
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_TRUE(Arcs().empty());
}
