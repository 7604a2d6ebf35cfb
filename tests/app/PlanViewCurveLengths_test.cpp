#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/ButtDlg2.h"
#include "app/SubButtDlg.h"
#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "model/NumberFormat.h"
#include "shapes/DimSpline.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr int kCurveCommand = 32798;
constexpr int kCurveLengthCommand = 32810;

// The Plan view of the program as it starts, fitted to 10 x 10 metres.
class CurveLengthsThroughStartUp : public PlanStage {
protected:
    void SetUp() override { StartThroughProgram({}); }
    // A curve clicked through the curve panel and finished there; the panel
    // is closed again.
    Spline* DrawCurve(std::initializer_list<PointD> pts, bool open) {
        frame->Action(kCurveCommand)->trigger();
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        if (!panel)
            return nullptr;
        panel->kindCombo->setCurrentIndex(open ? 0 : 1);
        for (PointD p : pts)
            Click(p.x, p.y);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        auto* curve = dynamic_cast<Spline*>(Plan().drawList.back());
        frame->Action(kCurveCommand)->trigger();
        frame->activateWindow();
        QApplication::processEvents();
        return curve;
    }
    // The curve-length command, a pick on the curve and the label's place;
    // Esc ends the tool.
    DimSpline* Label(PointD pick, PointD label) {
        frame->Action(kCurveLengthCommand)->trigger();
        EXPECT_EQ(FrameState().iMode, ToolMode::DimSpline);
        Click(pick.x, pick.y);
        Click(label.x, label.y);
        auto* dim = dynamic_cast<DimSpline*>(Plan().drawList.back());
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
        return dim;
    }
    static std::vector<DimSpline*> LabelsOf(ManagPlan& plan) {
        std::vector<DimSpline*> out;
        for (Shape* s : plan.drawList)
            if (auto* d = dynamic_cast<DimSpline*>(s))
                out.push_back(d);
        return out;
    }
    // The middle of the label's drawn text.
    PointD OnText(const DimSpline& dim) {
        return PointD{dim.labelBox.center().x(), -(dim.labelBox.y() - dim.labelBox.height() / 2)};
    }
};

}  // namespace

// Curves drawn on plan 1 and plan 3 are labelled through the curve-length
// command, a label is moved, and the document is saved and opened again:
// the labels come back with their lengths as they were placed, keep them
// when their curves change and move with their plan.
TEST_F(CurveLengthsThroughStartUp, LabelsArePlacedMovedSavedAndReopenedOnTwoPlans) {
    const std::string dir = testenv::NewTempDir("curve-lengths");
    const std::string doc = dir + "/lengths.mrv";
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(QString::fromStdString(dir + "/photo.png")));
    ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(dir + "/photo.png"));

    // Plan 1: an open curve, labelled, the label then moved.
    Spline* open = DrawCurve({{2, 2}, {3, 4}, {6, 2}}, true);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->points.size(), 3u);
    messages.Clear();
    frame->Action(kCurveLengthCommand)->trigger();
    Click(8, 8);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите сплайн"});
    frame->Action(kCurveLengthCommand)->trigger();
    EXPECT_TRUE(LabelsOf(Plan()).empty());

    const std::size_t undoBefore = Plan().UndoCount();
    DimSpline* first = Label({3, 4}, {5, 6});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1) << "a placed label is an undo step";
    const double length1 = open->Length();
    EXPECT_EQ(first->length, length1);
    EXPECT_EQ(first->labelText, "L=" + FormatFixed(length1, 1));
    EXPECT_EQ(first->splNum, open->number);
    EXPECT_EQ((PointD{first->points[0].x, first->points[0].y}), Clicked(3, 4));
    EXPECT_EQ((PointD{first->points[1].x, first->points[1].y}), Clicked(5, 6));

    frame->OnMoveObject();
    view->repaint();
    const PointD text = OnText(*first);
    MoveTo(text.x, text.y);
    ASSERT_TRUE(first->bHover);
    Click(text.x, text.y);
    EXPECT_EQ(first->iState, 1);
    Click(7, 8);
    EXPECT_EQ(first->iState, 0);
    const PointD moved = Clicked(7, 8);
    EXPECT_EQ((PointD{first->points[1].x, first->points[1].y}), moved);
    EXPECT_EQ((PointD{first->points[0].x, first->points[0].y}), Clicked(3, 4));
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 2) << "a moved label is an undo step";
    frame->OnMoveObject();

    // Plan 3: a closed curve.
    frame->plans.Show(3);
    Spline* closed = DrawCurve({{2, 2}, {6, 2}, {4, 6}}, false);
    ASSERT_NE(closed, nullptr);
    DimSpline* third = Label({6, 2}, {7, 1});
    ASSERT_NE(third, nullptr);
    const double length3 = closed->Length();
    EXPECT_EQ(third->labelText, "L=" + FormatFixed(length3, 1));
    EXPECT_EQ(third->orientNumber, 3);
    const std::string shown1 = first->labelText, shown3 = third->labelText;

    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {doc};
    frame->OnFileSave();
    ASSERT_EQ(dialogs.saves, 1);
    ASSERT_FALSE(FrameState().bModified);

    messages.Clear();
    StartThroughProgram({"mrv", QString::fromStdString(doc)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::vector<DimSpline*> read1 = LabelsOf(frame->plans.Plan(1));
    const std::vector<DimSpline*> read3 = LabelsOf(frame->plans.Plan(3));
    ASSERT_EQ(read1.size(), 1u);
    ASSERT_EQ(read3.size(), 1u);
    // Six significant digits in the file.
    EXPECT_NEAR(read1[0]->length, length1, 1e-4);
    EXPECT_EQ(read1[0]->labelText, shown1);
    EXPECT_NEAR(read1[0]->points[1].x, moved.x, 1e-4);
    EXPECT_NEAR(read1[0]->points[1].y, moved.y, 1e-4);
    EXPECT_EQ(read3[0]->labelText, shown3);
    EXPECT_EQ(read3[0]->orientNumber, 3);

    // The label keeps its measure when a point of its curve is moved...
    frame->plans.Show(3);
    view->repaint();
    DimSpline* label3 = read3[0];
    auto* curve3 = dynamic_cast<Spline*>(frame->plans.Plan(3).drawList.front());
    ASSERT_NE(curve3, nullptr);
    const std::string kept = label3->labelText;
    frame->OnMoveObject();
    MoveTo(6, 2);
    ASSERT_TRUE(curve3->bHover);
    Click(6, 2);
    Click(6, 2);
    ASSERT_EQ(curve3->iState, 2);
    Click(9, 2);
    EXPECT_EQ(curve3->iState, 0);
    EXPECT_GT(curve3->Length(), length3 + 1);
    view->repaint();
    EXPECT_EQ(label3->labelText, kept);
    // ...and when the curve is deleted.
    frame->OnDeleteObject();
    MoveTo(2, 2);
    frame->DeleteSelected();
    EXPECT_TRUE(LabelsOf(frame->plans.Plan(3)).size() == 1u);
    EXPECT_EQ(frame->plans.Plan(3).drawList.size(), 1u) << "the curve is gone";
    view->repaint();
    EXPECT_EQ(label3->labelText, kept);

    // It goes with its plan.
    const DimPoint before0 = label3->points[0], before1 = label3->points[1];
    frame->plans.Plan(3).TranslatePlan(Point3D{1.5, -2, 0}, true);
    EXPECT_DOUBLE_EQ(label3->points[0].x, before0.x + 1.5);
    EXPECT_DOUBLE_EQ(label3->points[0].y, before0.y - 2);
    EXPECT_DOUBLE_EQ(label3->points[1].x, before1.x + 1.5);
    EXPECT_DOUBLE_EQ(label3->points[1].y, before1.y - 2);
}

namespace {

// Pixels of the Plan view, as the main window shows it, that are not white
// within four pixels of a device pixel of the view.
int MarkedAround(ViewWidget& view, QPoint device) {
    view.repaint();
    const QImage shot = windowgrab::Shown(&view);
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QPoint p = device + QPoint(dx, dy);
            n += shot.rect().contains(p) && QColor(shot.pixel(p)) != QColor(Qt::white);
        }
    return n;
}

}  // namespace

// "Рисование" -> "Длина криволин. линии" chosen from the menu bar and the
// palette's "Длина сплайна" both reach the tool, on a fresh start and while
// the tool is still armed from a label placed before: a curve hovered and
// clicked, then a place clicked, gives a label with its leader, stored as an
// undo step. The palette's pressed button still switches the tool off.
TEST_F(CurveLengthsThroughStartUp, TheMenuCommandAndThePaletteButtonBothReachTheTool) {
    using usermenu::Way;
    auto start = [&](Way way) {
        if (way == Way::Menu) {
            usermenu::Choose(*frame, "Рисование", kCurveLengthCommand);
        } else {
            if (!frame->pButtDlg5->isVisible())
                QTest::mouseClick(frame->pButtDlg2->Button(ButtDlg2::kGroupIds[2]), Qt::LeftButton);
            QTest::mouseClick(frame->pButtDlg5->Button(10293), Qt::LeftButton);
        }
    };
    const std::vector<usermenu::Route> cases = usermenu::Routes("a label");
    for (const usermenu::Route& c : cases) {
        SCOPED_TRACE(c.what);
        StartThroughProgram({});
        Spline* curve = DrawCurve({{2, 2}, {3, 4}, {6, 2}}, true);
        ASSERT_NE(curve, nullptr);
        if (c.before) {
            start(*c.before);
            Click(3, 4);
            Click(2, 6);
            ASSERT_EQ(LabelsOf(Plan()).size(), 1u);
        }
        messages.Clear();
        start(c.way);
        ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
        const std::size_t labels = LabelsOf(Plan()).size();
        const std::size_t undo = Plan().UndoCount();
        // The leader's middle: nothing is drawn there before.
        const QPoint middle = At(5.5, 5);
        MoveTo(9, 9);
        ASSERT_EQ(MarkedAround(*view, middle), 0);
        Click(6, 2);
        Click(5, 8);
        MoveTo(9, 9);
        const std::vector<DimSpline*> placed = LabelsOf(Plan());
        ASSERT_EQ(placed.size(), labels + 1);
        EXPECT_EQ(placed.back()->labelText, "L=" + FormatFixed(curve->Length(), 1));
        EXPECT_EQ(Plan().UndoCount(), undo + 1);
        EXPECT_GT(MarkedAround(*view, middle), 0) << "the leader is drawn";
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(FrameState().iMode, ToolMode::DimSpline) << "armed for the next curve";
    }
    // The palette's pressed button switches the tool off.
    ASSERT_TRUE(frame->pButtDlg5->Button(10293)->isChecked());
    QTest::mouseClick(frame->pButtDlg5->Button(10293), Qt::LeftButton);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
}
