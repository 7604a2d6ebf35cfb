#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/PlanStage.h"

// The line and curve panels of the started program open beside the Plan's
// top-right corner, inside the main window, clear of the drawing's middle,
// and come back where the user moved them.
namespace {

class ToolPanelPlaceTest : public PlanStage {
protected:
    void SetUp() override {
        StartThroughProgram({});
        // A window of a common desktop size.
        frame->resize(1400, 1000);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(ToolPanelPlaceTest, LineAndCurvePanelsOpenAtThePlansTopRightAndKeepWhereTheUserPutsThem) {
    struct Case {
        const char* name;
        std::function<void()> toggle;  // the menu command, which opens and closes
        CMainFrame::Dialog which;
    };
    const std::vector<Case> cases = {
        {"line panel", [&] { frame->OnLine(); }, CMainFrame::Dialog::Parall},
        {"curve panel", [&] { frame->OnSpline(); }, CMainFrame::Dialog::Spline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.toggle();
        QApplication::processEvents();
        QDialog* panel = frame->DialogOf(c.which);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        const QRect r = panel->frameGeometry();
        const QRect plan(view->mapToGlobal(QPoint(0, 0)), view->size());
        EXPECT_TRUE(frame->frameGeometry().contains(r)) << "inside the main window";
        EXPECT_LE(std::abs(r.right() - plan.right()), 16) << "at the Plan's right edge";
        EXPECT_LE(std::abs(r.top() - plan.top()), 16) << "at the Plan's top";
        EXPECT_FALSE(r.contains(plan.center())) << "the drawing's middle stays clear";

        // Moved by the user, closed and opened again: where the user left it.
        const QPoint moved = r.topLeft() + QPoint(-150, 40);
        panel->move(moved);
        c.toggle();
        ASSERT_FALSE(frame->IsDialogOpen(c.which));
        c.toggle();
        QApplication::processEvents();
        ASSERT_NE(frame->DialogOf(c.which), nullptr);
        EXPECT_EQ(frame->DialogOf(c.which)->pos(), moved);
        c.toggle();
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}
