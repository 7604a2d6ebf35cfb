#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/ButtDlg2.h"
#include "app/SubButtDlg.h"
#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "model/NumberFormat.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "shapes/DimSpline.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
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
// the labels come back with their lengths as they were placed, measure
// their curves again when they change and move with their plan.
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

    // The label measures its curve again when a point of it is moved, as
    // the document saved then and opened again measures it; where it was
    // picked stays.
    frame->plans.Show(3);
    view->repaint();
    DimSpline* label3 = read3[0];
    auto* curve3 = dynamic_cast<Spline*>(frame->plans.Plan(3).drawList.front());
    ASSERT_NE(curve3, nullptr);
    const DimPoint picked = label3->points[0];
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
    EXPECT_EQ(label3->length, curve3->Length());
    EXPECT_EQ(label3->labelText, "L=" + FormatFixed(curve3->Length(), 1));
    EXPECT_EQ(label3->points[0], picked);

    // It goes with its plan.
    const DimPoint before0 = label3->points[0], before1 = label3->points[1];
    frame->plans.Plan(3).TranslatePlan(Point3D{1.5, -2, 0}, true);
    EXPECT_DOUBLE_EQ(label3->points[0].x, before0.x + 1.5);
    EXPECT_DOUBLE_EQ(label3->points[0].y, before0.y - 2);
    EXPECT_DOUBLE_EQ(label3->points[1].x, before1.x + 1.5);
    EXPECT_DOUBLE_EQ(label3->points[1].y, before1.y - 2);

    // It leaves with its curve.
    frame->plans.Plan(3).TranslatePlan(Point3D{-1.5, 2, 0}, true);
    frame->OnDeleteObject();
    MoveTo(2, 2);
    frame->DeleteSelected();
    EXPECT_TRUE(frame->plans.Plan(3).drawList.empty()) << "the curve and its label are gone";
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

// "Завершить сплайн" stores a curve only once it has two points: before that
// it says why and keeps the point clicked, so that one more click and the
// button finish the curve. The document saved holds that curve alone, and
// the program started anew with it shows it.
TEST_F(CurveLengthsThroughStartUp, ACurveIsStoredOnlyWithTwoPoints) {
    const std::string dir = testenv::NewTempDir("two-points");
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(dir));
    frame->Action(kCurveCommand)->trigger();
    auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    ASSERT_NE(panel, nullptr);
    const QImage empty = ShownPlan();
    const std::size_t undoBefore = Plan().UndoCount();
    const struct {
        std::vector<PointD> clicks;  // then "Завершить сплайн"
        const char* said;            // null: nothing
        std::size_t stored;          // curves on the Plan afterwards
        std::size_t building;        // points of the curve being drawn afterwards
    } steps[] = {
        {{}, kCurveWithoutPointsText, 0, 0},     // no point yet
        {{{2, 2}}, kCurveOfOnePointText, 0, 1},  // one point
        {{}, kCurveOfOnePointText, 0, 1},        // the point is kept
        {{{6, 5}}, nullptr, 1, 0},               // the second point: stored
        {{{3, 8}}, kCurveOfOnePointText, 1, 1},  // the next curve, one point
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.clicks.size() << " click(s), then "
                                          << (step.said ? step.said : "stored"));
        messages.Clear();
        for (PointD p : step.clicks)
            Click(p.x, p.y);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        EXPECT_EQ(messages.Texts(),
                  step.said ? std::vector<std::string>{step.said} : std::vector<std::string>{});
        std::size_t curves = 0;
        for (Shape* s : Plan().drawList)
            curves += dynamic_cast<Spline*>(s) != nullptr;
        EXPECT_EQ(curves, Plan().drawList.size());
        EXPECT_EQ(curves, step.stored);
        EXPECT_EQ(Plan().UndoCount(), undoBefore + step.stored) << "only a stored curve is a step";
        ASSERT_NE(SplineBeingBuilt(Plan()), nullptr) << "the tool goes on";
        EXPECT_EQ(SplineBeingBuilt(Plan())->points.size(), step.building);
    }
    auto* curve = dynamic_cast<Spline*>(Plan().drawList.front());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->points.size(), 2u);
    EXPECT_EQ(curve->number, 1);
    frame->Action(kCurveCommand)->trigger();  // the unfinished curve is dropped
    EXPECT_EQ(Plan().drawList.size(), 1u);
    const QImage shown = ShownPlan();
    EXPECT_FALSE(windowgrab::DrawnAlike(shown, empty)) << "the stored curve is drawn";

    const std::string document = dir + "/две точки.mrv";
    usermenu::SaveAs(*frame, document);
    const std::string plan = platform::Cp1251ToUtf8(savedfiles::Streams(document).at("Plan"));
    EXPECT_EQ(savedfiles::Occurrences(plan, "type=\"Spline\""), 1) << plan;
    EXPECT_EQ(savedfiles::ElementText(plan, "vecSize"), "2") << plan;
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* read = dynamic_cast<Spline*>(Plan().drawList.front());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->points.size(), 2u);
    EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shown));
}

namespace {

// What of two labelled curves is on a plan: "A" and "B" the curves numbered
// 1 and 2, "a" and "b" the length labels measured on them; "-" for nothing.
std::string LabelledCurvesOn(ManagPlan& plan) {
    std::string out;
    for (const auto& [curve, label, number] : {std::tuple{'A', 'a', 1}, std::tuple{'B', 'b', 2}}) {
        int curves = 0, labels = 0;
        for (Shape* s : plan.drawList) {
            if (auto* c = dynamic_cast<Spline*>(s))
                curves += c->number == number;
            if (auto* d = dynamic_cast<DimSpline*>(s))
                labels += d->splNum == number;
        }
        out += std::string(static_cast<std::size_t>(curves), curve) +
               std::string(static_cast<std::size_t>(labels), label);
    }
    return out.empty() ? "-" : out;
}

}  // namespace

// Deleting a curve takes its length label off the Plan with it; Ctrl+Z
// brings both back and Ctrl+Y takes both again; a label deleted alone leaves
// its curve. After every step the main window shows just what is on the
// Plan, as it showed it before in that state, and the DXF export stays as
// it was; the document saved after the last step and opened by the program
// started anew shows and exports the same.
TEST_F(CurveLengthsThroughStartUp, ACurvesLengthLabelLeavesAndComesBackWithIt) {
    const std::string dir = testenv::NewTempDir("curve-labels");
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(dir));
    Spline* a = DrawCurve({{1, 6}, {3, 8}, {5, 6}}, true);
    Spline* b = DrawCurve({{1, 1}, {4, 3}, {6, 1}}, true);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->number, 1);
    ASSERT_EQ(b->number, 2);
    DimSpline* la = Label({3, 8}, {6.5, 8.5});
    DimSpline* lb = Label({4, 3}, {7, 4});
    ASSERT_TRUE(la && lb);
    ASSERT_EQ(la->splNum, 1);
    ASSERT_EQ(lb->splNum, 2);
    const std::map<int, std::string> texts{{1, la->labelText}, {2, lb->labelText}};
    ASSERT_NE(texts.at(1), texts.at(2));
    view->repaint();
    // Where each is seen and picked: a curve at its first point, a label on
    // its text (the whole text's box in Plan metres).
    const std::map<char, PointD> pickAt{
        {'A', {1, 6}}, {'a', OnText(*la)}, {'B', {1, 1}}, {'b', OnText(*lb)}};
    auto box = [](const DimSpline& d) {
        return RectD(d.labelBox.left(), -d.labelBox.bottom(), d.labelBox.right(),
                     -d.labelBox.top());
    };
    const std::map<char, RectD> seenIn{{'A', RectD(0.9, 5.9, 1.1, 6.1)},
                                       {'a', box(*la)},
                                       {'B', RectD(0.9, 0.9, 1.1, 1.1)},
                                       {'b', box(*lb)}};
    const std::string start = dir + "/две кривые.mrv";
    usermenu::SaveAs(*frame, start);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Pixels of the Plan as the window shows it inside the Plan rectangle.
    auto marked = [this](const QImage& shot, const RectD& r) {
        const QRect device =
            QRect(At(r.minX, r.maxY), At(r.maxX, r.minY)).normalized().adjusted(-1, -1, 1, 1);
        int n = 0;
        for (int y = device.top(); y <= device.bottom(); ++y)
            for (int x = device.left(); x <= device.right(); ++x)
                n += shot.valid(x, y) && QColor(shot.pixel(x, y)) != QColor(Qt::white);
        return n;
    };
    std::map<std::string, QImage> shownIn;  // the first grab of each state
    std::optional<savedfiles::DxfContent> exported;
    // The Plan, the window and the DXF export agree with `expected`.
    auto check = [&](const std::string& expected, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(LabelledCurvesOn(Plan()), expected);
        for (Shape* s : Plan().drawList)
            if (auto* d = dynamic_cast<DimSpline*>(s))
                EXPECT_EQ(d->labelText, texts.at(d->splNum));
        const QImage shot = ShownPlan();
        for (const auto& [what, r] : seenIn) {
            const bool on = expected.find(what) != std::string::npos;
            EXPECT_EQ(marked(shot, r) > 0, on) << what << (on ? " is not shown" : " is shown");
        }
        if (!shownIn.count(expected))
            shownIn[expected] = shot;
        else
            EXPECT_TRUE(windowgrab::DrawnAlike(shot, shownIn[expected]))
                << "drawn otherwise than before in this state";
        const savedfiles::DxfContent dxf = savedfiles::ExportDxf(*frame, dir + "/plan.dxf");
        if (!exported)
            exported = dxf;
        EXPECT_EQ(dxf, *exported) << savedfiles::Describe(dxf);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    };
    check("AaBb", "drawn");

    // Steps: "A", "B", "a" delete what is picked there with "Удалить
    // объект" and Delete, "z" is Ctrl+Z, "y" Ctrl+Y; after each step the
    // state it leaves.
    const struct {
        const char* steps;
        std::vector<std::string> states;
    } cases[] = {
        {"A", {"Bb"}},
        {"Azyz", {"Bb", "AaBb", "Bb", "AaBb"}},
        {"ABzz", {"Bb", "-", "Bb", "AaBb"}},
        {"ABzzyy", {"Bb", "-", "Bb", "AaBb", "Bb", "-"}},
        {"aA", {"ABb", "Bb"}},
        {"aAzyzz", {"ABb", "Bb", "ABb", "Bb", "ABb", "AaBb"}},
        {"BzA", {"Aa", "AaBb", "Bb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(start)}));
        check("AaBb", "opened");
        std::string state;
        for (std::size_t i = 0; c.steps[i]; ++i) {
            const char step = c.steps[i];
            if (step == 'z' || step == 'y') {
                QApplication::setActiveWindow(frame.get());
                view->setFocus();
                QTest::keyClick(view, step == 'z' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
            } else {
                usermenu::Choose(*frame, "Редактирование", 32812);
                ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
                const PointD at = pickAt.at(step);
                MoveTo(at.x, at.y);
                QApplication::setActiveWindow(frame.get());
                view->setFocus();
                QTest::keyClick(view, Qt::Key_Delete);
                usermenu::Choose(*frame, "Редактирование", 32812);
                ASSERT_EQ(FrameState().iMode, ToolMode::None);
            }
            state = c.states.at(i);
            check(state, std::string(c.steps, i + 1).c_str());
        }
        const std::string document = dir + "/" + c.steps + ".mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
        check(state, "reopened");
    }
}

namespace {

// The curves of the Plan's text as the document stores them: the points of
// each, with the count the curve announces checked against them.
// A stored number, read as the program reads it, whatever the locale.
double StoredNumber(const std::string& text) {
    double v = std::nan("");
    platform::ParseDoublePrefix(text, v);
    return v;
}

std::vector<std::vector<PointD>> StoredCurves(const std::string& planText) {
    std::vector<std::vector<PointD>> curves;
    const std::string open = "type=\"Spline\"";
    for (std::size_t at = planText.find(open); at != std::string::npos;
         at = planText.find(open, at + 1)) {
        const std::size_t end = planText.find("</Object>", at);
        std::vector<PointD> points;
        for (std::size_t p = planText.find("<x>", at); p != std::string::npos && p < end;
             p = planText.find("<x>", p + 1))
            points.push_back({StoredNumber(savedfiles::ElementText(planText, "x", p)),
                              StoredNumber(savedfiles::ElementText(planText, "y", p))});
        EXPECT_EQ(savedfiles::ElementText(planText, "vecSize", at), std::to_string(points.size()));
        curves.push_back(points);
    }
    return curves;
}

}  // namespace

// A curve whose points were all clicked on one spot is refused by "Завершить
// сплайн", saying why and keeping the points; Esc, the panel's close button
// and another command end the curve mode keeping a curve of two points
// apart, as "Завершить сплайн" does: an undo step, numbered, on the Plan and
// in the saved document, where the program started anew finds it. A curve
// without two points apart goes with the mode, as the help says.
TEST_F(CurveLengthsThroughStartUp, APointlessCurveIsRefusedAndLeavingTheModeKeepsARealOne) {
    const std::string dir = testenv::NewTempDir("curve-ends");
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(dir));
    auto curvesOnPlan = [this] {
        std::vector<Spline*> out;
        for (Shape* s : Plan().drawList)
            if (auto* c = dynamic_cast<Spline*>(s))
                out.push_back(c);
        return out;
    };
    auto panel = [this] {
        return dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    };

    // Two clicks on one spot, and the button: refused, the points kept.
    frame->Action(kCurveCommand)->trigger();
    ASSERT_NE(panel(), nullptr);
    const std::size_t undoBefore = Plan().UndoCount();
    Click(2, 2);
    Click(2, 2);
    messages.Clear();
    QTest::mouseClick(panel()->finishButton, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCurveOfOneSpotText});
    EXPECT_TRUE(curvesOnPlan().empty());
    EXPECT_EQ(Plan().UndoCount(), undoBefore);
    ASSERT_NE(SplineBeingBuilt(Plan()), nullptr);
    EXPECT_EQ(SplineBeingBuilt(Plan())->points.size(), 2u) << "the points stay";
    // The same spot once more changes nothing; a point elsewhere makes it a curve.
    Click(2, 2);
    messages.Clear();
    QTest::mouseClick(panel()->finishButton, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCurveOfOneSpotText});
    Click(4, 3);
    messages.Clear();
    QTest::mouseClick(panel()->finishButton, Qt::LeftButton);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(curvesOnPlan().size(), 1u);
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1);

    // Each way out of the curve mode, after the clicks given.
    struct Way {
        const char* name;
        std::vector<PointD> clicks;
        std::function<void()> leave;
        bool kept;
    };
    auto esc = [this] {
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
    };
    const Way ways[] = {
        {"Esc on the Plan", {{1, 6}, {3, 8}, {5, 6}}, esc, true},
        {"Esc in the panel",
         {{1, 1}, {2, 3}},
         [&] {
             QApplication::setActiveWindow(panel());
             QTest::keyClick(panel(), Qt::Key_Escape);
         },
         true},
        {"the panel's close button", {{6, 1}, {8, 2}}, [&] { panel()->close(); }, true},
        {"another command",
         {{6, 6}, {8, 8}},
         [this] { usermenu::Choose(*frame, "Рисование", 32797); },
         true},
        {"Esc after one point", {{7, 4}}, esc, false},
        {"Esc after two clicks on one spot", {{7, 4}, {7, 4}}, esc, false},
        {"Esc before any point", {}, esc, false},
    };
    // The points of every curve kept, as clicked.
    auto pointsOf = [](const Spline& curve) {
        std::vector<PointD> out;
        for (const DimPoint& p : curve.points)
            out.push_back({p.x, p.y});
        return out;
    };
    std::vector<std::vector<PointD>> expected{pointsOf(*curvesOnPlan().front())};
    EXPECT_EQ(expected.front().size(), 4u);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->Action(kCurveCommand)->trigger();
        ASSERT_NE(panel(), nullptr);
        const std::size_t curves = curvesOnPlan().size();
        const std::size_t undo = Plan().UndoCount();
        for (PointD p : way.clicks)
            Click(p.x, p.y);
        messages.Clear();
        way.leave();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_NE(FrameState().iMode, ToolMode::Spline) << "the curve mode ended";
        EXPECT_EQ(panel(), nullptr);
        ASSERT_EQ(curvesOnPlan().size(), curves + (way.kept ? 1 : 0));
        EXPECT_EQ(Plan().UndoCount(), undo + (way.kept ? 1 : 0)) << "one undo step";
        if (!way.kept)
            continue;
        Spline* kept = curvesOnPlan().back();
        EXPECT_EQ(kept->number, static_cast<int>(curves) + 1);
        ASSERT_EQ(kept->points.size(), way.clicks.size());
        for (std::size_t k = 0; k < way.clicks.size(); ++k) {
            const PointD at = Clicked(way.clicks[k].x, way.clicks[k].y);
            EXPECT_NEAR(kept->points[k].x, at.x, 1e-9);
            EXPECT_NEAR(kept->points[k].y, at.y, 1e-9);
        }
        expected.push_back(pointsOf(*kept));
    }
    frame->ResetMode(false);
    ASSERT_EQ(curvesOnPlan().size(), expected.size());

    // Ctrl+Z takes the last one kept, Ctrl+Y brings it back.
    const std::size_t all = curvesOnPlan().size();
    QApplication::setActiveWindow(frame.get());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(curvesOnPlan().size(), all - 1);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(curvesOnPlan().size(), all);
    const QImage shown = ShownPlan();

    // Saved and opened by the program started anew: the curves as clicked,
    // none of them on one spot.
    const std::string document = dir + "/кривые.mrv";
    usermenu::SaveAs(*frame, document);
    const std::string planText = platform::Cp1251ToUtf8(savedfiles::Streams(document).at("Plan"));
    const std::vector<std::vector<PointD>> stored = StoredCurves(planText);
    ASSERT_EQ(stored.size(), expected.size()) << planText;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(stored[i].size(), expected[i].size()) << i;
        for (std::size_t k = 0; k < expected[i].size(); ++k) {
            EXPECT_NEAR(stored[i][k].x, expected[i][k].x, 1e-4) << i << " " << k;
            EXPECT_NEAR(stored[i][k].y, expected[i][k].y, 1e-4) << i << " " << k;
        }
    }
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(curvesOnPlan().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(curvesOnPlan()[i]->points.size(), expected[i].size()) << i;
    EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shown));
}

namespace {

// The Plan as the sequences below read it: "A" and "B" the two lines,
// "c" then the count of its points for each curve joined, in drawing order;
// "-" for nothing.
std::string DrawnOn(ManagPlan& plan, PointD lineA) {
    std::string out;
    for (Shape* s : plan.drawList) {
        if (auto* line = dynamic_cast<Sline*>(s))
            out += std::abs(line->points.front().x - lineA.x) < 0.2 ? "A" : "B";
        else if (auto* curve = dynamic_cast<Spline*>(s))
            out.append(1, 'c').append(std::to_string(curve->points.size()));
    }
    return out.empty() ? "-" : out;
}

// Where the plan's history stands: its step and its last step (0 is the
// empty plan).
std::string HistoryOf(ManagPlan& plan) {
    const auto at = std::distance(plan.undoHistory.begin(), plan.undoCurrent);
    return std::to_string(at) + "/" + std::to_string(plan.undoHistory.size() - 1);
}

}  // namespace

// Ctrl+Z and Ctrl+Y while a curve is being drawn: the curve's clicks are the
// latest work, so Ctrl+Z takes its points back one by one before the Plan's
// history steps back; Ctrl+Y gives back what Ctrl+Z took, latest first. The
// curve stays being drawn throughout, the history is stepped as the user
// left it (a line taken back comes back, nothing is joined in between), and
// Esc then keeps the curve as one step. Every sequence starts from lines A
// and B drawn and B taken back; the document saved afterwards opens in the
// program started anew with what the Plan showed.
TEST_F(CurveLengthsThroughStartUp, UndoAndRedoDuringACurveKeepTheCurveAndTheRedo) {
    const PointD lineA[2] = {{1, 1}, {4, 2}}, lineB[2] = {{6, 1}, {9, 2}};
    const PointD clicks[] = {{2, 6}, {4, 8}, {6, 6}, {8, 8}};
    const PointD elsewhere{5, 4};
    const std::string nothingToRedo = "Нет действия для возврата.";
    const std::string nothingToUndo = "Нет действия для отмены.";
    struct Case {
        // c: the next click of the curve; e: a click elsewhere; Z, Y: Ctrl+Z,
        // Ctrl+Y; F: "Завершить сплайн".
        const char* keys;
        std::string plan;      // the Plan afterwards, the curve being drawn left out
        std::size_t building;  // points of the curve being drawn
        std::string history;   // the plan's history
        std::vector<std::string> said;
        std::string kept;  // the Plan after Esc, saved and reopened
    };
    const Case cases[] = {
        // Before any key: the line taken back waits for its redo.
        {"ccc", "A", 3, "1/2", {}, "Ac3"},
        {"cccY", "AB", 3, "2/2", {}, "ABc3"},
        {"cY", "AB", 1, "2/2", {}, "AB"},
        {"ccY", "AB", 2, "2/2", {}, "ABc2"},
        {"cccZ", "A", 2, "1/2", {}, "Ac2"},
        {"cccZY", "A", 3, "1/2", {}, "Ac3"},
        {"cccZYY", "AB", 3, "2/2", {}, "ABc3"},
        {"cZ", "A", 0, "1/2", {}, "A"},
        // Past the curve's first point: line A goes, and comes back first.
        {"ccZZZ", "-", 0, "0/2", {}, "-"},
        {"ccZZZY", "A", 0, "1/2", {}, "A"},
        {"ccZZZYYY", "A", 2, "1/2", {}, "Ac2"},
        {"ccZZZYYYY", "AB", 2, "2/2", {}, "ABc2"},
        {"ccZZZYYYYY", "AB", 2, "2/2", {nothingToRedo}, "ABc2"},
        {"ZZ", "-", 0, "0/2", {nothingToUndo}, "-"},
        // A click after Ctrl+Z: the point taken back is gone, the line not.
        {"cccZeY", "AB", 3, "2/2", {}, "ABc3"},
        // A curve finished is a step: Ctrl+Z takes it, Ctrl+Y brings it back,
        // and the line taken back before it is gone with its redo.
        {"ccFZ", "A", 0, "1/2", {}, "A"},
        {"ccFZY", "Ac2", 0, "2/2", {}, "Ac2"},
        {"ccFZYY", "Ac2", 0, "2/2", {nothingToRedo}, "Ac2"},
    };
    auto key = [this](Qt::Key k) {
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        QTest::keyClick(view, k, Qt::ControlModifier);
        QApplication::processEvents();
    };
    auto line = [this](const PointD (&ends)[2]) {
        frame->Action(32797)->trigger();
        Click(ends[0].x, ends[0].y);
        Click(ends[1].x, ends[1].y);
        frame->Action(32797)->trigger();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        const std::string dir = testenv::NewTempDir("curve-undo");
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(dir));
        line(lineA);
        line(lineB);
        key(Qt::Key_Z);
        ASSERT_EQ(DrawnOn(Plan(), lineA[0]), "A");
        ASSERT_EQ(HistoryOf(Plan()), "1/2");
        frame->Action(kCurveCommand)->trigger();
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        ASSERT_NE(panel, nullptr);
        messages.Clear();
        std::size_t next = 0;
        std::vector<PointD> expected;  // the points of the curve being drawn, as clicked
        for (const char* k = c.keys; *k; ++k) {
            switch (*k) {
                case 'c':
                    Click(clicks[next].x, clicks[next].y);
                    ++next;
                    break;
                case 'e':
                    Click(elsewhere.x, elsewhere.y);
                    break;
                case 'Z':
                    key(Qt::Key_Z);
                    break;
                case 'Y':
                    key(Qt::Key_Y);
                    break;
                case 'F':
                    QTest::mouseClick(panel->finishButton, Qt::LeftButton);
                    break;
            }
        }
        EXPECT_EQ(messages.Texts(), c.said);
        EXPECT_EQ(DrawnOn(Plan(), lineA[0]), c.plan);
        EXPECT_EQ(HistoryOf(Plan()), c.history);
        EXPECT_EQ(FrameState().iMode, ToolMode::Spline) << "the curve is still being drawn";
        ASSERT_EQ(frame->DialogOf(CMainFrame::Dialog::Spline), panel);
        Spline* building = SplineBeingBuilt(Plan());
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(building->points.size(), c.building);
        if (std::string(c.keys).find('e') != std::string::npos && !building->points.empty()) {
            const PointD at = Clicked(elsewhere.x, elsewhere.y);
            EXPECT_EQ(building->points.back().x, at.x) << "the click after Ctrl+Z stays last";
            EXPECT_EQ(building->points.back().y, at.y);
        }
        for (std::size_t i = 0; i + 1 < building->points.size(); ++i) {
            const PointD at = Clicked(clicks[i].x, clicks[i].y);
            EXPECT_EQ(building->points[i].x, at.x) << i;
            EXPECT_EQ(building->points[i].y, at.y) << i;
        }

        // Esc keeps a curve of two points as one step, as before.
        messages.Clear();
        QTest::keyClick(view, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_NE(FrameState().iMode, ToolMode::Spline);
        EXPECT_EQ(DrawnOn(Plan(), lineA[0]), c.kept);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const QImage shown = ShownPlan();
        const std::string document = dir + "/кривая.mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(DrawnOn(Plan(), lineA[0]), c.kept);
        EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shown));
    }
}
