#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/MessageBox.h"
#include "model/MapNode.h"
#include "orientation/Orientir.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"

namespace {

// The Plan view driven by real mouse events, offscreen.
class PlanViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        frame->OnViewPlan();
        QApplication::processEvents();
        view = frame->View(ViewId::Plan);
        view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
    }
    void TearDown() override { frame.reset(); }

    QPoint At(double x, double y) {
        PointD p{x, -y};
        view->Port().WorldToDevice(p);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)));
    }
    // A pixel of this view in metres, for comparing rounded clicks.
    double Pixel() { return 1.0 / view->Port().GetMatrix().m11; }
    void MoveTo(QPoint p) {
        QTest::mouseMove(view, p);
        view->repaint();  // the hover test runs in the paint pass
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
    ViewWidget* view = nullptr;
};

}  // namespace

TEST_F(PlanViewTest, LinesAreDrawnHoveredAndDragged) {
    ManagPlan& plan = frame->plans.Shown();
    FrameState().iMode = ToolMode::Sline;
    plan.StartNewShape(ToolMode::Sline);
    plan.placedShape->bPlan = true;

    MoveTo(At(2, 3));
    QTest::mouseClick(view, Qt::LeftButton, {}, At(2, 3));
    // A level line: both clicks fall on one row of pixels.
    MoveTo(At(7, 3));
    QTest::mouseClick(view, Qt::LeftButton, {}, At(7, 3));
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
    MoveTo(At(6.5, 3));
    EXPECT_TRUE(line->bHover);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(6.5, 3));
    EXPECT_EQ(line->iState, 1);
    MoveTo(At(8, 1));
    QTest::mouseClick(view, Qt::LeftButton, {}, At(8, 1));
    EXPECT_EQ(line->iState, 0);
    EXPECT_NEAR(line->points[1].x, 8, Pixel());
    EXPECT_NEAR(line->points[1].y, 1, Pixel());
    EXPECT_NEAR(line->points[0].x, 2, Pixel()) << "the other end stays";

    // The wheel zooms about the cursor.
    const QPoint c = At(5, 5);
    MoveTo(c);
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
              (std::vector<std::string>(2, "Сит.точка не может быть установленна на План.")));
    FrameState().iMode = ToolMode::None;
}
