#include <QCheckBox>
#include <QPushButton>

#include "app/MapNodeDlg.h"
#include "app/MapNodeMonoDlg.h"
#include "model/ManagPlan.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/ToolMode.h"
#include "tests/app/TwoPhotos.h"

namespace {

const cv::Point3d kGround[] = {{0.85, -0.85, 0}, {-0.5, 0.6, 0}, {0.2, 0.9, 0}};

class MapNodeMonoDlgTest : public TwoPhotosTest {
protected:
    MapNodeMonoDlg* Open() {
        frame->Action(32816)->trigger();
        MapNodeMonoDlg* dlg = MapNodeMonoDlgInstance();
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    QPushButton* DeleteButton() {
        auto* b = MapNodeMonoDlgInstance()->findChild<QPushButton*>("10223");
        EXPECT_NE(b, nullptr);
        return b;
    }
    int PlanMonos() {
        int n = 0;
        for (Shape* s : frame->plans.Plan(1).nodeList)
            n += dynamic_cast<MapNodeMono*>(s) != nullptr;
        return n;
    }
};

}  // namespace

TEST_F(MapNodeMonoDlgTest, OpensInMonoModeAndTheCommandClosesIt) {
    MapNodeMonoDlg* dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Установка моно СТ"));
    EXPECT_EQ(FrameState().iMode, ToolMode::MapNodeMono);
    EXPECT_EQ(DeleteButton()->text(), QString::fromUtf8("Удалить последнюю ситуац.точку"));
    frame->OnMonoPoints();
    EXPECT_EQ(MapNodeMonoDlgInstance(), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
}

// The button removes the last mono point of the active photo with its Plan
// point (from the plan of the photo's series, whichever plan is shown),
// leaves the stereo points alone, and says so when nothing is left; with the
// Plan view active it only asks for a photo.
TEST_F(MapNodeMonoDlgTest, DeletesTheLastMonoPointsOfTheActivePhoto) {
    frame->OnStereoPoints();
    ClickPair({0.4, 0.3, 1.8});
    ASSERT_NE(frame->plans.Plan(1).FindNodeByNumber(1, Left()->pageNumber, Right()->pageNumber),
              nullptr);
    Open();
    EXPECT_EQ(MapNodeDlgInstance(), nullptr) << "one point dialog at a time";
    for (const cv::Point3d& p : kGround)
        Click(ViewId::LeftPhoto, p);
    ASSERT_EQ(Left()->CountMonoNodes(), 3);
    ASSERT_EQ(PlanMonos(), 3);
    MapNodeMono* second = Left()->FindMapNodeMono(2);

    frame->ActivateView(ViewId::Plan);
    DeleteButton()->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выберите снимок для удаления узла."});
    EXPECT_EQ(Left()->CountMonoNodes(), 3);
    EXPECT_EQ(PlanMonos(), 3);

    messages.Clear();
    frame->plans.Show(0);
    frame->ActivateView(ViewId::LeftPhoto);
    DeleteButton()->click();
    EXPECT_EQ(Left()->CountMonoNodes(), 2);
    EXPECT_EQ(Left()->FindMapNodeMono(3), nullptr);
    EXPECT_EQ(Left()->FindMapNodeMono(2), second);
    EXPECT_EQ(PlanMonos(), 2);
    EXPECT_EQ(frame->plans.Plan(1).FindMonoByNumber(3, Left()->pageNumber), nullptr);
    DeleteButton()->click();
    DeleteButton()->click();
    EXPECT_EQ(Left()->CountMonoNodes(), 0);
    EXPECT_EQ(PlanMonos(), 0);
    EXPECT_TRUE(messages.Texts().empty());
    DeleteButton()->click();
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Нет сит.точек для удаления на данном снимке."});

    EXPECT_EQ(Pairs(Left()), 1);
    EXPECT_EQ(Pairs(Right()), 1);
    EXPECT_NE(frame->plans.Plan(1).FindNodeByNumber(1, Left()->pageNumber, Right()->pageNumber),
              nullptr);
}

// Ticking the sight stores the choice in the document at once and shows the
// marker in mono mode; closing stores it again.
TEST_F(MapNodeMonoDlgTest, ShowSightIsStoredAtOnce) {
    frame->projectData.bShowSight = false;
    MapNodeMonoDlg* dlg = Open();
    auto* check = dlg->findChild<QCheckBox*>("10238");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QString::fromUtf8("Показать прицел"));
    EXPECT_FALSE(check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(frame->projectData.bShowSight);
    EXPECT_TRUE(frame->SightShown(ToolMode::MapNodeMono));
    EXPECT_FALSE(frame->SightShown(ToolMode::MapNode));
    check->click();
    EXPECT_FALSE(frame->projectData.bShowSight);
    check->click();

    FrameState().iSelNode = 4;
    FrameState().iSelPage3 = 1;
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_EQ(MapNodeMonoDlgInstance(), nullptr);
    EXPECT_TRUE(frame->projectData.bShowSight);
    EXPECT_FALSE(frame->SightShown(ToolMode::MapNodeMono));
    EXPECT_EQ(FrameState().iSelNode, NodeRef::kNone);
    EXPECT_EQ(FrameState().iSelPage3, NodeRef::kNone);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);

    // Opened again, the box shows the stored choice.
    dlg = Open();
    EXPECT_TRUE(dlg->findChild<QCheckBox*>("10238")->isChecked());
}

// The photo last clicked stays the active view while the dialog has the
// focus, so the button deletes on that photo.
TEST_F(MapNodeMonoDlgTest, TheButtonActsOnThePhotoLastClicked) {
    MapNodeMonoDlg* dlg = Open();
    dlg->show();
    QApplication::processEvents();
    QApplication::setActiveWindow(frame.get());  // the user clicks into the main window
    Click(ViewId::LeftPhoto, kGround[0]);
    Click(ViewId::RightPhoto, kGround[0]);
    ASSERT_EQ(Left()->CountMonoNodes(), 1);
    ASSERT_EQ(Right()->CountMonoNodes(), 1);
    QApplication::setActiveWindow(dlg);
    DeleteButton()->setFocus();
    ASSERT_FALSE(frame->View(ViewId::RightPhoto)->hasFocus());
    EXPECT_EQ(frame->ActiveView(), ViewId::RightPhoto);
    QTest::mouseClick(DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Right()->CountMonoNodes(), 0);
    EXPECT_EQ(Left()->CountMonoNodes(), 1);
}
