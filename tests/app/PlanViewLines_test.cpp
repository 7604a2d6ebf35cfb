#include <gtest/gtest.h>

#include <QStatusBar>

#include "model/MapNode.h"
#include "tests/app/PlanStage.h"

// The Plan view driven by real mouse events, offscreen.
using PlanViewTest = PlanStage;

TEST_F(PlanViewTest, LinesAreDrawnHoveredAndDragged) {
    ManagPlan& plan = frame->plans.Shown();
    FrameState().iMode = ToolMode::Sline;
    plan.StartNewShape(ToolMode::Sline);
    plan.placedShape->bPlan = true;

    Click(2, 3);
    // A level line: both clicks fall on one row of pixels.
    Click(7, 3);
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* line = dynamic_cast<Sline*>(plan.drawList.front());
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->points[0].x, 2, Pixel());
    EXPECT_NEAR(line->points[1].x, 7, Pixel());
    EXPECT_EQ(line->points[1].y, line->points[0].y);
    EXPECT_EQ(plan.UndoCount(), 2u) << "the finished line is an undo step";
    EXPECT_EQ(plan.currentTool, &plan.newShapeTool) << "the line tool is armed again";

    // Move mode: the line under the cursor is hovered; a click picks up its
    // nearer end, the next drops it.
    frame->OnMoveObject();
    MoveTo(6.5, 3);
    EXPECT_TRUE(line->bHover);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(6.5, 3));
    EXPECT_EQ(line->iState, 1);
    Click(8, 1);
    EXPECT_EQ(line->iState, 0);
    EXPECT_NEAR(line->points[1].x, 8, Pixel());
    EXPECT_NEAR(line->points[1].y, 1, Pixel());
    EXPECT_NEAR(line->points[0].x, 2, Pixel()) << "the other end stays";

    // The wheel zooms about the cursor.
    const QPoint c = At(5, 5);
    MoveTo(5, 5);
    PointD before = view->Port().cursorWorld;
    QWheelEvent wheel(QPointF(c), view->mapToGlobal(QPointF(c)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    PointD after{static_cast<double>(c.x()), static_cast<double>(c.y())};
    view->Port().DeviceToWorld(after);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
}

TEST_F(PlanViewTest, SituationPointsAreRefusedOnThePlan) {
    for (int mode : {ToolMode::MapNode, ToolMode::MapNodeMono}) {
        FrameState().iMode = mode;
        QTest::mouseClick(view, Qt::LeftButton, {}, At(5, 5));
    }
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>(2, "Сит.точка не может быть установлена на План.")));
    FrameState().iMode = ToolMode::None;
}

namespace {

// A stand-in for a picture fragment: complete after one click.
class FakeFragment : public Shape {
public:
    void OnClick(const ViewPort& vp) override {
        DimPoint p;
        p.x = vp.cursorDrawing.x;
        p.y = vp.cursorDrawing.y;
        points.push_back(p);
    }
    bool IsComplete() override { return !points.empty(); }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
};

class NotAPicture : public FakeFragment {};

}  // namespace

// The Plan takes the focus when a picture is to be placed; a click within
// a second of that does not place it, one after that second does. Once the
// picture is placed the tool stays off, and a further click is not taken
// and says so in the status bar.
TEST_F(PlanViewTest, PicturePlacementWaitsASecondAfterThePlanTakesTheFocus) {
    ShapeRegistry::RegisterKindTest(
        ShapeKind::BmpRectFrag, [](const Shape& s) { return typeid(s) == typeid(FakeFragment); });
    frame->View(ViewId::LeftPhoto)->setFocus();
    QApplication::processEvents();

    auto* other = new NotAPicture;  // not a picture: not taken
    EXPECT_FALSE(view->StartPlacingPicture(other));
    delete other;

    auto* picture = new FakeFragment;
    picture->points.push_back(DimPoint{});  // stale points are dropped
    ASSERT_TRUE(view->StartPlacingPicture(picture));
    QApplication::processEvents();
    ManagPlan& plan = frame->plans.Shown();
    EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    EXPECT_TRUE(picture->points.empty());
    EXPECT_TRUE(view->hasFocus());

    QTest::mouseClick(view, Qt::LeftButton, {}, At(4, 4));
    EXPECT_TRUE(picture->points.empty()) << "the click that came with the focus";
    EXPECT_TRUE(plan.bCreating);
    clock.Pass(999);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(4, 4));
    EXPECT_TRUE(picture->points.empty()) << "a click within the second";
    clock.Pass(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(4, 4));
    ASSERT_EQ(picture->points.size(), 1u);
    EXPECT_FALSE(plan.bCreating);  // one picture per placement
    EXPECT_EQ(plan.currentTool, &plan.idleTool);
    EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, At(6, 6));
    EXPECT_EQ(picture->points.size(), 1u);
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), kPlacedText);
    FrameState() = MainFrameState{};
}

// A line typed as coordinates is finished as one undo step, as a clicked
// one is, and the tool is armed again; the colour goes to the line being
// drawn.
TEST_F(PlanViewTest, TypedLinePointsColourAndLeavingTheTool) {
    ManagPlan& plan = frame->plans.Shown();
    FrameState().iMode = ToolMode::Sline;
    plan.StartNewShape(ToolMode::Sline);
    plan.placedShape->bPlan = true;
    const std::size_t undoPoints = plan.UndoCount();

    view->SetNewShapeColor(10, 20, 30);
    Shape* first = plan.placedShape;
    EXPECT_EQ(first->rc, 10);
    EXPECT_EQ(first->bc, 30);
    view->AddTypedLinePoint(PointD{1, 2});
    view->AddTypedLinePoint(PointD{4, 6});
    ASSERT_EQ(plan.drawList.size(), 1u);
    EXPECT_EQ(plan.drawList.front(), first);
    EXPECT_EQ(plan.UndoCount(), undoPoints + 1) << "the typed line is an undo step";
    ASSERT_TRUE(plan.bCreating);
    EXPECT_NE(plan.placedShape, first) << "a new line is started";
    EXPECT_TRUE(plan.placedShape->bPlan);

    // Outside the line mode a typed point and a colour do nothing.
    FrameState().iMode = ToolMode::DimPlan;
    view->AddTypedLinePoint(PointD{7, 7});
    view->SetNewShapeColor(1, 1, 1);
    EXPECT_EQ(plan.placedShape->rc, 0);
    EXPECT_TRUE(plan.placedShape->points.empty());

    view->LeaveCurrentTool();
    EXPECT_FALSE(plan.bCreating);
    EXPECT_EQ(plan.currentTool, &plan.idleTool);
    EXPECT_EQ(plan.drawList.size(), 1u) << "the unfinished line is dropped";
    FrameState() = MainFrameState{};
}
