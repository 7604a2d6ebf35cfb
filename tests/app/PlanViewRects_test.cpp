#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/MessageBox.h"
#include "shapes/RectShape.h"
#include "tests/app/PlanStage.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

// A rectangle drawn on the Plan view of the started program by real clicks,
// undone and redone, saved and read back by a second start.
namespace {

class PlanViewRectTest : public PlanStage {
protected:
    // Each test starts the program itself.
    void SetUp() override {}
    void Start(const QStringList& arguments) { StartThroughProgram(arguments); }
    RectShape* OnlyRect() {
        if (Plan().drawList.size() != 1)
            return nullptr;
        return dynamic_cast<RectShape*>(Plan().drawList.front());
    }

    testenv::ScriptedFileDialogs dialogs;
};

}  // namespace

TEST_F(PlanViewRectTest, DrawnByClicksUndoneSavedAndReadBack) {
    Start({});
    frame->projectData.rRect = 40;
    frame->projectData.gRect = 160;
    frame->projectData.bRect = 90;

    // The rectangle mode armed as the line panel arms it.
    FrameState().iMode = ToolMode::RectShape;
    Plan().StartPlanShape(ToolMode::RectShape);
    Click(1, 1);
    Click(6, 1);  // one row of pixels: a level side
    Click(3, 4);
    RectShape* rect = OnlyRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->p1.x, 1, Pixel());
    EXPECT_NEAR(rect->p2.x, 6, Pixel());
    EXPECT_EQ(rect->p2.y, rect->p1.y);
    EXPECT_NEAR(rect->p3.y, 4, Pixel());
    EXPECT_EQ(rect->p3.x, rect->p2.x);
    EXPECT_EQ(rect->p4.x, rect->p1.x);
    EXPECT_EQ(rect->p4.y, rect->p3.y);
    EXPECT_EQ(rect->rc, 40);
    EXPECT_EQ(Plan().UndoCount(), 2u) << "the finished rectangle is an undo step";
    ASSERT_EQ(Plan().currentTool, &Plan().newShapeTool) << "the tool is armed again";
    auto* next = dynamic_cast<RectShape*>(Plan().newShapeTool.shape);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->toolState, 0);
    const std::vector<PointD> corners = rect->GetOutlinePoints();

    // A colour chosen while the next one is built goes to it.
    view->SetNewShapeColor(1, 2, 3);
    EXPECT_EQ(next->rc, 1);
    EXPECT_EQ(rect->rc, 40);

    // Hovered in the move mode.
    frame->OnMoveObject();
    MoveTo(3, 2);
    EXPECT_TRUE(rect->bHover);
    MoveTo(8, 8);
    EXPECT_FALSE(rect->bHover);
    frame->ResetMode(false);

    frame->OnUndo();
    EXPECT_TRUE(Plan().drawList.empty());
    frame->OnRedo();
    rect = OnlyRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetOutlinePoints(), corners);

    // A document needs a photo to be saved.
    const std::string dir = testenv::NewTempDir("rectangles");
    const std::string doc = dir + "/site.mrv";
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(QString::fromStdString(dir + "/photo.png")));
    ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(dir + "/photo.png"));
    dialogs.answers = {doc};
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(doc));

    Start({"mrv", QString::fromStdString(doc)});
    rect = OnlyRect();
    ASSERT_NE(rect, nullptr);
    const std::vector<PointD> read = rect->GetOutlinePoints();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Six significant digits in the file.
        EXPECT_NEAR(read[i].x, corners[i].x, 1e-5) << i;
        EXPECT_NEAR(read[i].y, corners[i].y, 1e-5) << i;
    }
    EXPECT_EQ(rect->rc, 40);
    EXPECT_EQ(rect->gc, 160);
    EXPECT_EQ(rect->bc, 90);
    EXPECT_EQ(rect->orientNumber, 1);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Deleted under the cursor in the delete mode.
    frame->OnDeleteObject();
    MoveTo(3, 2);
    frame->DeleteSelected();
    EXPECT_TRUE(Plan().drawList.empty());
}
