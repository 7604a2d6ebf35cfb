#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <optional>
#include <string>

#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "shapes/Spline.h"
#include "shapes/SplinePanel.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr int kCurveCommand = 32798;

// The curve panel with the Plan view of a main window built by the test.
class SplinePanelTest : public PlanStage {
protected:
    SplineDlg* OpenPanel() {
        frame->Action(kCurveCommand)->trigger();
        return dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    }
    Spline* Building() { return SplineBeingBuilt(Plan()); }
    void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// The same stage on the program as it starts.
class CurvesThroughStartUp : public SplinePanelTest {
protected:
    void SetUp() override { StartThroughProgram({}); }
};

// The middle of the curve piece from b to c of a cardinal curve through
// a, b, c, d with tension t, worked out from the Bezier controls.
PointD MiddleOfPiece(PointD a, PointD b, PointD c, PointD d, double t) {
    return PointD{(b.x + c.x) / 2 + t / 8 * (c.x - a.x - d.x + b.x),
                  (b.y + c.y) / 2 + t / 8 * (c.y - a.y - d.y + b.y)};
}

PointD Place(const DimPoint& p) {
    return PointD{p.x, p.y};
}

}  // namespace

TEST_F(SplinePanelTest, ThePanelSetsTheCurveBeingDrawnAndTheCurveSettings) {
    ProjectData& data = frame->projectData;
    data.bSplineOpen = false;
    data.iSplineLineType = 1;
    data.lineWidth = 0.02;
    view->setFocus();  // the Plan view was the last one worked in
    QApplication::processEvents();
    SplineDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(SplineDlgInstance(), panel);
    EXPECT_EQ(FrameState().iMode, ToolMode::Spline);
    EXPECT_TRUE(FrameState().bModified);
    ASSERT_NE(Building(), nullptr);
    EXPECT_TRUE(Plan().placedShape->bPlan);
    EXPECT_EQ(panel->windowTitle(), "Сплайн");
    EXPECT_EQ(panel->finishButton->toolTip(), "Закончить сплайн и начать новый");
    EXPECT_EQ(panel->undoButton->toolTip(), "Отменить последнюю точку");
    EXPECT_EQ(panel->redoButton->toolTip(), "Вернуть предыдущую точку");
    EXPECT_EQ(panel->kindCombo->currentIndex(), 1) << "closed, as the settings say";
    EXPECT_FALSE(panel->OpenCurve());
    EXPECT_EQ(panel->dashCombo->currentText(), "прерывистая");
    EXPECT_EQ(panel->widthSpin->text(), "0.02");

    panel->kindCombo->setCurrentIndex(0);
    EXPECT_TRUE(data.bSplineOpen);
    EXPECT_TRUE(panel->OpenCurve());
    panel->dashCombo->setCurrentIndex(1);
    EXPECT_EQ(data.iSplineLineType, 3);
    EXPECT_EQ(Building()->dashType, 3);

    // The arrows: down stops at 0.01, up at a metre; a typed width is taken
    // by Enter and the next step starts from it.
    const struct {
        const char* typed;  // null: as shown
        int step;
        const char* shown;
    } steps[] = {
        {nullptr, -1, "0.01"}, {nullptr, -1, "0.01"},  {nullptr, 1, "0.02"},
        {"0.5", 1, "0.51"},    {"0.015", -1, "0.015"},
    };
    for (const auto& s : steps) {
        if (s.typed) {
            panel->widthEdit->setText(s.typed);
            QTest::keyClick(panel->widthSpin, Qt::Key_Return);
            EXPECT_TRUE(view->hasFocus()) << "Enter hands the keys to the Plan view";
            EXPECT_EQ(data.lineWidth, QString(s.typed).toDouble());
            EXPECT_EQ(Building()->picsPlan, data.lineWidth);
        }
        panel->widthSpin->stepBy(s.step);
        EXPECT_EQ(panel->widthSpin->text(), s.shown) << s.step;
        EXPECT_EQ(Building()->picsPlan, data.lineWidth);
    }
    EXPECT_DOUBLE_EQ(data.lineWidth, 0.015);

    panel->OnColorChosen(10, 20, 30);
    EXPECT_EQ(Building()->rc, 10);
    EXPECT_EQ(Building()->bc, 30);
    EXPECT_EQ(data.gSpline, 20);

    // Esc closes the panel and drops the curve being drawn.
    Click(1, 1);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(frame->DialogOf(CMainFrame::Dialog::Spline), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(Plan().bCreating);
    EXPECT_TRUE(Plan().drawList.empty());
    EXPECT_EQ(SplineDlgInstance(), nullptr);
}

// Curves clicked on the Plan view of the started program, their points
// taken back and restored from the panel, finished, edited, saved and
// read back on plan 1 and plan 3.
TEST_F(CurvesThroughStartUp, CurvesAreDrawnFinishedSavedAndReopenedOnTwoPlans) {
    const std::string dir = testenv::NewTempDir("curves");
    const std::string doc = dir + "/curves.mrv";
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(QString::fromStdString(dir + "/photo.png")));
    ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(dir + "/photo.png"));

    SplineDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ManagPlan& plan1 = Plan();
    const std::size_t undoBefore = plan1.UndoCount();
    Press(panel->finishButton);
    EXPECT_TRUE(plan1.drawList.empty()) << "no points, no curve";
    EXPECT_EQ(plan1.UndoCount(), undoBefore);

    // Away from the measuring object's corners, which points snap to.
    Click(2, 2);
    Click(3, 4);
    Click(6, 2);
    Click(8, 8);
    Press(panel->undoButton);
    Press(panel->undoButton);
    ASSERT_EQ(Building()->points.size(), 2u);
    Press(panel->redoButton);
    ASSERT_EQ(Building()->points.size(), 3u);
    Spline* first = Building();
    Press(panel->finishButton);
    ASSERT_EQ(plan1.drawList.size(), 1u);
    EXPECT_EQ(plan1.drawList.front(), first);
    EXPECT_EQ(first->number, 1);
    EXPECT_TRUE(first->bOpenSpline);
    EXPECT_EQ(plan1.UndoCount(), undoBefore + 1) << "a finished curve is an undo step";
    ASSERT_NE(Building(), nullptr) << "the next curve is started at once";
    EXPECT_TRUE(Building()->points.empty());
    const PointD p0 = Clicked(2, 2), p1 = Clicked(3, 4), p2 = Clicked(6, 2);
    EXPECT_EQ(Place(first->points[2]), p2);
    EXPECT_NEAR(
        first->Length(),
        (std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y)) * 1.05, 1e-9);

    // A closed one on the same plan takes the next number.
    panel->kindCombo->setCurrentIndex(1);
    Click(2, 6);
    Click(4, 8);
    Click(6, 6);
    Press(panel->finishButton);
    ASSERT_EQ(plan1.drawList.size(), 2u);
    auto* second = dynamic_cast<Spline*>(plan1.drawList.back());
    EXPECT_FALSE(second->bOpenSpline);
    EXPECT_EQ(second->number, 2);

    // Plan 3, with wider lines; closing the panel drops the unfinished curve.
    Click(9, 9);
    frame->Action(kCurveCommand)->trigger();
    EXPECT_EQ(frame->DialogOf(CMainFrame::Dialog::Spline), nullptr);
    EXPECT_EQ(plan1.drawList.size(), 2u);
    frame->plans.Show(3);
    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->kindCombo->currentIndex(), 1);
    for (int i = 0; i < 8; ++i)
        panel->widthSpin->stepBy(1);
    EXPECT_EQ(panel->widthSpin->text(), "0.1");
    Click(2, 2);
    Click(6, 2);
    Click(4, 6);
    Press(panel->finishButton);
    ManagPlan& plan3 = frame->plans.Plan(3);
    ASSERT_EQ(plan3.drawList.size(), 1u);
    auto* third = dynamic_cast<Spline*>(plan3.drawList.front());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->orientNumber, 3);
    EXPECT_EQ(third->number, 1);

    // The hover of the Move mode follows the closed curve as drawn.
    frame->OnMoveObject();
    // The panel had the focus; a click on the main window brings it back.
    frame->activateWindow();
    QApplication::processEvents();
    const PointD a = Place(third->points[0]), b = Place(third->points[1]),
                 c = Place(third->points[2]);
    const PointD drawn = MiddleOfPiece(a, b, c, a, 0.8);
    const PointD plain = MiddleOfPiece(a, b, c, a, 0.5);
    MoveTo(drawn.x, drawn.y);
    EXPECT_TRUE(third->bHover);
    MoveTo(plain.x, plain.y);
    EXPECT_FALSE(third->bHover);

    // A point moved by its handle, as an undo step.
    const std::size_t undo3 = plan3.UndoCount();
    Click(drawn.x, drawn.y);
    EXPECT_EQ(third->iState, 1);
    Click(c.x, c.y);
    EXPECT_EQ(third->iState, 2);
    Click(4, 7);
    EXPECT_EQ(third->iState, 0);
    EXPECT_EQ(Place(third->points[2]), Clicked(4, 7));
    EXPECT_EQ(plan3.UndoCount(), undo3 + 1);
    const std::vector<DimPoint> saved3 = third->points;
    const std::vector<DimPoint> saved1 = first->points;

    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {doc};
    frame->OnFileSave();
    ASSERT_EQ(dialogs.saves, 1);
    ASSERT_FALSE(FrameState().bModified);

    messages.Clear();
    StartThroughProgram({"mrv", QString::fromStdString(doc)});
    for (const std::string& text : messages.Texts())
        EXPECT_EQ(text.find("Spline"), std::string::npos) << text;
    ManagPlan& read1 = frame->plans.Plan(1);
    ManagPlan& read3 = frame->plans.Plan(3);
    ASSERT_EQ(read1.drawList.size(), 2u);
    ASSERT_EQ(read3.drawList.size(), 1u);
    auto* r1 = dynamic_cast<Spline*>(read1.drawList.front());
    auto* r2 = dynamic_cast<Spline*>(read1.drawList.back());
    auto* r3 = dynamic_cast<Spline*>(read3.drawList.front());
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_TRUE(r1->bOpenSpline);
    EXPECT_FALSE(r2->bOpenSpline);
    EXPECT_FALSE(r3->bOpenSpline);
    EXPECT_EQ(r2->number, 2);
    EXPECT_DOUBLE_EQ(r3->picsPlan, 0.1);
    auto samePoints = [](const std::vector<DimPoint>& got, const std::vector<DimPoint>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Six significant digits in the file.
            EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
        }
    };
    samePoints(r1->points, saved1);
    samePoints(r3->points, saved3);
}
