#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "app/ButtDlg2.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/ToolMode.h"
#include "shapes/Sline.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// Редактирование → Удалить объект: Delete goes on acting after Ctrl+Z,
// Ctrl+Y or the palette's undo brought an object back or took it again, on
// the object brought back and on another, until the mode is left.
namespace {

class DeleteAfterUndoTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
        ASSERT_NO_FATAL_FAILURE(DrawLine(kUpper[0], kUpper[1]));
        ASSERT_NO_FATAL_FAILURE(DrawLine(kLower[0], kLower[1]));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        // The window system's answers to the closed windows arrive.
        QApplication::processEvents();
    }

    // The key where the keyboard is: the focused widget of the active window.
    void UserKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* window = QApplication::activeWindow();
        ASSERT_TRUE(window && window->isVisible()) << "no window has the keyboard";
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
        QApplication::processEvents();
    }
    // The Plan's lines by their first point's y, to a tenth of a metre:
    // which of the two are drawn.
    std::vector<double> Lines() {
        std::vector<double> ys;
        for (Shape* s : Plan().drawList)
            if (dynamic_cast<Sline*>(s) && !s->points.empty())
                ys.push_back(std::round(s->points[0].y * 10) / 10);
        return ys;
    }
    // Delete with the pointer on the line, as a user points at it.
    void DeleteLine(const PointD (&line)[2]) {
        HoverPlan({(line[0].x + line[1].x) / 2, line[0].y});
        UserKey(Qt::Key_Delete);
    }
    // The stitch lines of the right photo.
    int StitchLines() {
        int n = 0;
        for (Shape* s : Page(ViewId::RightPhoto)->nodeList)
            n += dynamic_cast<OrientLine*>(s) != nullptr;
        return n;
    }

    const PointD kUpper[2] = {{-3.0, 3.2}, {3.0, 3.2}};
    const PointD kLower[2] = {{-3.0, -3.4}, {3.0, -3.4}};
    const std::vector<double> kBoth = {3.2, -3.4};
    const std::vector<double> kUpperOnly = {3.2};
    const std::vector<double> kLowerOnly = {-3.4};
};

}  // namespace

// Each row: an object deleted, the history stepped back (and forth), then
// Delete on the object brought back or on the other: it goes, the mode runs
// on.
TEST_F(DeleteAfterUndoTest, DeleteActsAfterEachUndoAndRedo) {
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
    ASSERT_EQ(Lines(), kBoth);
    ButtDlg2* palette = frame->pButtDlg2;
    ASSERT_NE(palette, nullptr);
    const auto undo = [this] { UserKey(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [this] { UserKey(Qt::Key_Y, Qt::ControlModifier); };
    const auto paletteUndo = [palette] {
        QTest::mouseClick(palette->Button(ButtDlg2::kUndoId), Qt::LeftButton);
    };

    DeleteLine(kUpper);
    ASSERT_EQ(Lines(), kLowerOnly) << "the first Delete";
    undo();
    ASSERT_EQ(Lines(), kBoth) << "Ctrl+Z brought it back";
    EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
    DeleteLine(kUpper);
    EXPECT_EQ(Lines(), kLowerOnly) << "Delete on the line brought back";
    undo();
    DeleteLine(kLower);
    EXPECT_EQ(Lines(), kUpperOnly) << "Delete on the other line after Ctrl+Z";
    undo();
    redo();
    EXPECT_EQ(Lines(), kUpperOnly) << "Ctrl+Y took it again";
    DeleteLine(kUpper);
    EXPECT_TRUE(Lines().empty()) << "Delete after Ctrl+Y";
    paletteUndo();
    EXPECT_EQ(Lines(), kUpperOnly) << "the palette's undo";
    DeleteLine(kUpper);
    EXPECT_TRUE(Lines().empty()) << "Delete after the palette's undo";
    undo();
    undo();
    EXPECT_EQ(Lines(), kBoth);
    EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The mode left by its menu command: Delete deletes nothing then.
    usermenu::Choose(*frame, "Редактирование", 32812);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    DeleteLine(kUpper);
    EXPECT_EQ(Lines(), kBoth);
}

// A stitch line deleted on a photo comes back with Ctrl+Z, which keeps
// its own history beside the Plan's; Delete then takes it again.
TEST_F(DeleteAfterUndoTest, DeleteActsOnAStitchLineBroughtBack) {
    const ViewId right = ViewId::RightPhoto;
    View(right)->setFocus();
    usermenu::Choose(*frame, "Вид", 32830);
    for (int n : {3, 2}) {
        const QPoint at = twophotos::Device(*frame, right, Page(right)->FindNode(n)->position);
        QTest::mouseMove(View(right), at);
        View(right)->repaint();
        QTest::mouseClick(View(right), Qt::LeftButton, {}, at);
    }
    ASSERT_EQ(StitchLines(), 1) << ::testing::PrintToString(messages.Texts());
    OrientLine* line = Page(right)->FindOrientLine();
    ASSERT_NE(line, nullptr);
    const QPoint a = twophotos::Device(*frame, right, line->nodeA->position);
    const QPoint b = twophotos::Device(*frame, right, line->nodeB->position);
    const QPoint middle = (a + b) / 2;
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
    const auto deleteStitch = [&] {
        QTest::mouseMove(View(right), middle + QPoint(1, 0));
        View(right)->repaint();
        QTest::mouseMove(View(right), middle);
        View(right)->repaint();
        UserKey(Qt::Key_Delete);
    };
    deleteStitch();
    ASSERT_EQ(StitchLines(), 0) << "the first Delete";
    UserKey(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(StitchLines(), 1) << "Ctrl+Z brought it back";
    EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
    deleteStitch();
    EXPECT_EQ(StitchLines(), 0) << "Delete on the line brought back";
    UserKey(Qt::Key_Z, Qt::ControlModifier);
    UserKey(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(StitchLines(), 0) << "Ctrl+Y took it again";
    UserKey(Qt::Key_Z, Qt::ControlModifier);
    deleteStitch();
    EXPECT_EQ(StitchLines(), 0) << "Delete after Ctrl+Y and Ctrl+Z";
    EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
}
