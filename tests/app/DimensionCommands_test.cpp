#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

#include "app/ButtDlg2.h"
#include "app/SubButtDlg.h"
#include "model/ToolMode.h"
#include "shapes/Arc1.h"
#include "shapes/DimPlan.h"
#include "shapes/DimSpline.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// "Рисование" -> "Размер XY на Плане", "Угол между линиями" and "Длина
// криволин. линии", chosen from the menu bar, and their buttons on the
// "Размеры" palette reach their tool on a fresh start and while the tool is
// still armed from a dimension placed before: the menu shows no running
// tool, so its command starts the tool afresh instead of switching it off.
namespace {

using usermenu::Way;

class DimensionCommandsThroughStartUp : public PlanStage {
protected:
    void SetUp() override { StartThroughProgram({}); }

public:
    // A thin line put on the Plan, wide enough to pick at a rounded pixel.
    void AddLine(PointD a, PointD b) {
        auto* line = new Sline;
        line->SetEnds(DimPoint{a.x, a.y, 0}, DimPoint{b.x, b.y, 0});
        line->wdt = Sline::kThin;
        line->picsPlan = 0.1;
        line->orientNumber = Plan().orientNumber;
        line->bPlan = true;
        Plan().drawList.Add(line);
        line->SetOwner(&Plan().nodeList);
        Plan().SaveUndoPoint();
    }
    // A curve clicked through the curve panel and finished there; the panel
    // is closed again.
    void DrawCurve(std::initializer_list<PointD> pts) {
        constexpr int kCurveCommand = 32798;
        frame->Action(kCurveCommand)->trigger();
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        ASSERT_NE(panel, nullptr);
        panel->kindCombo->setCurrentIndex(0);
        for (PointD p : pts)
            Click(p.x, p.y);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        frame->Action(kCurveCommand)->trigger();
        frame->activateWindow();
        QApplication::processEvents();
    }
    template <class T>
    std::size_t Count() {
        std::size_t n = 0;
        for (Shape* s : Plan().drawList)
            n += dynamic_cast<T*>(s) != nullptr;
        return n;
    }

protected:
    // The command chosen as a user chooses it: from the menu bar, or by its
    // button on the "Размеры" palette, opened first when it is not shown.
    void Start(Way way, int command, int button) {
        if (way == Way::Menu) {
            usermenu::Choose(*frame, "Рисование", command);
            return;
        }
        if (!frame->pButtDlg5->isVisible())
            QTest::mouseClick(frame->pButtDlg2->Button(ButtDlg2::kGroupIds[2]), Qt::LeftButton);
        ASSERT_TRUE(frame->pButtDlg5->isVisible());
        QTest::mouseClick(frame->pButtDlg5->Button(button), Qt::LeftButton);
    }
    // Pixels of the main window, as shown, that are not white within four
    // pixels of a Plan point, inside the Plan view.
    int MarkedAround(PointD at) {
        MoveTo(9, 9);
        const QImage shown = windowgrab::Shown(view);
        const QPoint centre = At(at.x, at.y);
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const QPoint p = centre + QPoint(dx, dy);
                n += shown.rect().contains(p) && QColor(shown.pixel(p)) != QColor(Qt::white);
            }
        return n;
    }
};

// One of the three tools: its menu command and palette button, what the
// Plan holds for it, the clicks of a dimension placed before and of the one
// placed then, and a point the latter draws on.
struct Tool {
    const char* name;
    int command;
    int button;
    int mode;
    std::function<void(DimensionCommandsThroughStartUp&)> stage;
    std::function<std::size_t(DimensionCommandsThroughStartUp&)> placed;
    std::vector<PointD> before, clicks;
    PointD drawsOn;
};

}  // namespace

TEST_F(DimensionCommandsThroughStartUp, TheMenuCommandsAndThePaletteButtonsReachTheirTools) {
    using T = DimensionCommandsThroughStartUp;
    const Tool tools[] = {
        {"Размер XY на Плане",
         32800,
         10297,
         ToolMode::DimPlan,
         [](T&) {},
         [](T& t) { return t.Count<DimPlan>(); },
         {{1, 7}, {4, 8}, {2, 9}},
         // The dimension line goes through the third click.
         {{1, 2}, {4, 3}, {2, 4}},
         {2, 4}},
        {"Угол между линиями",
         32809,
         10279,
         ToolMode::DimAngle,
         [](T& t) {
             t.AddLine({1, 5}, {9, 5});
             t.AddLine({5, 1}, {5, 9});
         },
         [](T& t) { return t.Count<Arc1>(); },
         {{7, 5}, {5, 7}, {6.5, 6}},
         // The arc goes through the third click, inside the angle.
         {{3, 5}, {5, 3}, {3.5, 4}},
         {3.5, 4}},
        {"Длина криволин. линии",
         32810,
         10293,
         ToolMode::DimSpline,
         [](T& t) {
             t.DrawCurve({{2, 2}, {3, 4}, {6, 2}});
         },
         [](T& t) { return t.Count<DimSpline>(); },
         {{3, 4}, {2, 6}},
         // The leader runs from the picked place to the label.
         {{6, 2}, {5, 8}},
         {5.5, 5}},
    };
    const std::vector<usermenu::Route> cases = usermenu::Routes("a dimension");
    for (const Tool& tool : tools) {
        for (const usermenu::Route& c : cases) {
            SCOPED_TRACE(std::string(tool.name) + ", " + c.what);
            StartThroughProgram({});
            tool.stage(*this);
            ASSERT_FALSE(HasFatalFailure());
            if (c.before) {
                Start(*c.before, tool.command, tool.button);
                for (PointD p : tool.before)
                    Click(p.x, p.y);
                ASSERT_EQ(tool.placed(*this), 1u);
                ASSERT_EQ(FrameState().iMode, tool.mode);
            }
            messages.Clear();
            Start(c.way, tool.command, tool.button);
            ASSERT_EQ(FrameState().iMode, tool.mode);
            const std::size_t placed = tool.placed(*this);
            const std::size_t undo = Plan().UndoCount();
            ASSERT_EQ(MarkedAround(tool.drawsOn), 0);
            for (PointD p : tool.clicks)
                Click(p.x, p.y);
            EXPECT_EQ(tool.placed(*this), placed + 1);
            EXPECT_EQ(Plan().UndoCount(), undo + 1) << "the dimension is an undo step";
            EXPECT_GT(MarkedAround(tool.drawsOn), 0) << "the dimension is drawn";
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(FrameState().iMode, tool.mode) << "armed for the next one";
        }
        // The palette's pressed button switches the tool off.
        ASSERT_TRUE(frame->pButtDlg5->Button(tool.button)->isChecked()) << tool.name;
        QTest::mouseClick(frame->pButtDlg5->Button(tool.button), Qt::LeftButton);
        EXPECT_EQ(FrameState().iMode, ToolMode::None) << tool.name;
    }
}
