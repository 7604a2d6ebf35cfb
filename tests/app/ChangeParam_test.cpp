/*
 * Tests the tool that edits an object's drawing parameters: straight lines and an arc on the plan,
 * point descriptions shared between two photos and the plan, the real dialogs at program start-up,
 * and curves through undo, redo, save and reopen. Fixtures build a plan, a stereo pair or a
 * started program. Scripted dialogs stand in for the parameter and node dialogs: each recorded
 * `objectsAsked` or `nodesAsked` entry shows what a dialog was offered. Each queued step edits the
 * dialog's controls and returns true for OK or false for Cancel. Each click with the tool armed
 * uses up one queued step.
 */
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ZelmarApp.h"
#include "model/ManagPlan.h"
#include "shapes/Arc1.h"
#include "shapes/ChangeParam.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "platform/Cp1251.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedParamDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Command id that arms the editing tool; tests reach it through the frame's action or the user
// menu rather than calling the handler.
constexpr int kChangeParamCommand = 32814;
// Message for a click with the tool armed that hits no object; the first test checks it is the
// only text recorded.
const char* const kNoTarget = "Укажите объект для редактирования.";

template <class W>
W* Control(QWidget& dialog, const char* id) {
    // A missing control fails the test with its id, but null is still returned and callers
    // dereference it at once, so every id used must exist in the dialog.
    W* w = dialog.findChild<W*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Pen colour, layer, dash type and width of a line, taken before and after an edit and compared as
// a whole by ExpectLook.
struct LineLook {
    int r, g, b, layer, dash;
    double width;
};

LineLook LookOf(const Sline& line) {
    return {line.rc, line.gc, line.bc, line.iLayer, line.dashType, line.picsPlan};
}

void ExpectLook(const Sline& line, const LineLook& look, const char* when) {
    // Names the stage in any failure below, since one test checks the same line after Cancel, OK,
    // undo and redo.
    SCOPED_TRACE(when);
    EXPECT_EQ(line.rc, look.r);
    EXPECT_EQ(line.gc, look.g);
    EXPECT_EQ(line.bc, look.b);
    EXPECT_EQ(line.iLayer, look.layer);
    EXPECT_EQ(line.dashType, look.dash);
    // Width is reached by spin-box steps on a double, so it is compared within a tolerance rather
    // than exactly.
    EXPECT_NEAR(line.picsPlan, look.width, 1e-12);
}

class ChangeParamPlanTest : public PlanStage {
protected:
    // Answers the parameter dialogs in place of the real ones and records what each one was
    // offered.
    testenv::ScriptedParamDialogs dialogs;
};

}  // namespace

// Chosen from the menu, the tool edits the line under the pointer. OK is one
// undo step and marks the document changed; Cancel leaves everything alone;
// the tool stays armed.
TEST_F(ChangeParamPlanTest, LineParametersChangeAsOneUndoStep) {
    Sline* line = DrawLine({2, 3}, {7, 3});
    ASSERT_NE(line, nullptr);
    const LineLook before = LookOf(*line);
    // Expected result of the OK step below: colour 10,20,30, one layer up, index 2 giving
    // kDashDash, and one width step of 0.02.
    const LineLook after{10, 20, 30, before.layer + 1, BaseDraw::kDashDash, before.width + 0.02};
    // If the line were already dashed, the dash check after OK would pass with no change made.
    ASSERT_NE(before.dash, after.dash);

    frame->Action(kChangeParamCommand)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
    ManagPlan& plan = Plan();
    const std::size_t undoSteps = plan.UndoCount();
    // Cleared so the checks below see only what the Cancel and OK steps do to the flag.
    FrameState().bModified = false;  // as after a save with the tool armed

    // (5,8) is away from the line along y = 3, so only the no-target message comes and no dialog
    // opens.
    Click(5, 8);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoTarget});
    EXPECT_TRUE(dialogs.objectsAsked.empty());

    // The first step changes the type and then cancels; the line, history and modified flag must
    // stay as they were.
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QComboBox>(d, "10225")->setCurrentIndex(2);
        return false;
    });
    Click(4, 3);
    ASSERT_EQ(dialogs.objectsAsked.size(), 1u);
    const ShapeParams& asked = dialogs.objectsAsked[0];
    // lineMode true means the type and width controls are offered; the arc test shows them
    // disabled when it is false.
    EXPECT_TRUE(asked.lineMode);
    EXPECT_EQ(asked.dashType, before.dash);
    EXPECT_EQ(asked.layer, before.layer);
    EXPECT_DOUBLE_EQ(asked.width, before.width);
    EXPECT_EQ((std::vector<int>{asked.r, asked.g, asked.b}),
              (std::vector<int>{before.r, before.g, before.b}));
    ExpectLook(*line, before, "after Cancel");
    EXPECT_EQ(plan.UndoCount(), undoSteps);
    EXPECT_FALSE(FrameState().bModified);

    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QComboBox>(d, "10225")->setCurrentIndex(2);  // "прерывистая"
        Control<QAbstractSpinBox>(d, "10228")->stepUp();
        Control<QAbstractSpinBox>(d, "10373")->stepUp();
        d.OnColor(QColor(10, 20, 30));
        return true;
    });
    Click(4, 3);
    ExpectLook(*line, after, "after OK");
    EXPECT_EQ(plan.UndoCount(), undoSteps + 1);
    EXPECT_TRUE(FrameState().bModified);
    EXPECT_EQ(FrameState().iMode, ToolMode::ChangeParam);
    // The plan goes back to its new-shape tool after the edit while the frame's mode stays
    // ChangeParam, so the next click edits again.
    EXPECT_EQ(plan.currentTool, &plan.newShapeTool);
    // Still only the message from the empty click at the start.
    EXPECT_EQ(messages.Texts().size(), 1u) << "no new message";

    // A change of the draw order alone is a step of its own too.
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QAbstractSpinBox>(d, "10373")->stepUp();
        return true;
    });
    Click(4, 3);
    // A layer change alone gives its own undo step: after plus one layer.
    LineLook raised = after;
    raised.layer += 1;
    ExpectLook(*line, raised, "after the layer alone");
    EXPECT_EQ(plan.UndoCount(), undoSteps + 2);

    // The line is looked up again in the draw list after each undo or redo rather than through
    // `line`, so the checks follow the object the list holds.
    auto shown = [&] { return dynamic_cast<Sline*>(plan.drawList.front()); };
    frame->OnUndo();
    ASSERT_EQ(plan.drawList.size(), 1u);
    ExpectLook(*shown(), after, "after one undo");
    // Two undos go back past both OK steps to the original look; two redos give the layer-raised
    // look again.
    frame->OnUndo();
    ExpectLook(*shown(), before, "after two undos");
    frame->OnRedo();
    frame->OnRedo();
    ExpectLook(*shown(), raised, "after two redos");
}

// Anything but a line or curve is offered only its colour and layer.
TEST_F(ChangeParamPlanTest, OtherObjectsKeepTheirPen) {
    // A quarter arc of radius 2 about (5,5), drawn black with pen 0.2, added by hand to the plan's
    // draw list.
    auto* arc = new Arc1(PointD{5, 5}, 2, 0, 90, false);
    arc->SetColorAndWidth(0, 0, 0, 0.2);
    Plan().drawList.PushBack(arc);
    arc->SetOwner(&Plan().nodeList);
    const int layer = arc->iLayer;

    // Armed by calling the handler directly, unlike the menu action in the line test.
    frame->OnChangeParam();
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        // With lineMode false the type and width controls are disabled; only the layer and colour
        // are changed.
        EXPECT_FALSE(Control<QComboBox>(d, "10225")->isEnabled());
        EXPECT_FALSE(Control<QAbstractSpinBox>(d, "10228")->isEnabled());
        Control<QAbstractSpinBox>(d, "10373")->stepDown();
        d.OnColor(QColor(200, 0, 0));
        return true;
    });
    // 2·cos 45° = √2, so (5+√2, 5−√2) is the point on the arc at 45°.
    const double h = std::sqrt(2.0);  // the middle of the quarter arc
    Click(5 + h, 5 - h);
    ASSERT_EQ(dialogs.objectsAsked.size(), 1u);
    EXPECT_FALSE(dialogs.objectsAsked[0].lineMode);
    EXPECT_EQ(arc->rc, 200);
    EXPECT_EQ(arc->iLayer, layer - 1);
    // The arc's pen width stays 0.2 after OK.
    EXPECT_DOUBLE_EQ(arc->penWidth, 0.2);
    EXPECT_TRUE(messages.Texts().empty());
}

namespace {

// World point photographed on both images; clicking its pair makes point 1.
const cv::Point3d kPoint{0.4, 0.3, 1.8};

class ChangeParamPhotoTest : public TwoPhotosTest {
protected:
    // Enters stereo-point mode, clicks kPoint on both photos and leaves the mode, giving one pair
    // and a matching plan node. The plan view is fitted to −2..2 with no margin so OnPlan can
    // place the node in pixels.
    void SetUp() override {
        TwoPhotosTest::SetUp();
        RegisterLineShapes();
        frame->OnStereoPoints();
        ClickPair(kPoint);
        frame->OnStereoPoints();
        ASSERT_EQ(Pairs(Left()), 1);
        ASSERT_NE(PlanNode(), nullptr);
        frame->View(ViewId::Plan)->Port().FitToBounds(RectD(-2, -2, 2, 2), 0);
    }
    MapNode* Node(Manag* page) { return page->FindNode(1); }
    MapNode* PlanNode() {
        // The plan node is found by point number 1 together with both photos' page numbers.
        return frame->plans.Plan(1).FindNodeByNumber(1, Left()->pageNumber, Right()->pageNumber);
    }
    // Pointer over the place, a paint (the tool looks there), then the click.
    void ClickWithPreview(ViewId v, QPoint at) {
        ViewWidget* view = frame->View(v);
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        // A view set to ignore its next click is told to act on it, so the test's click is not
        // swallowed.
        if (view->WillIgnoreNextClick())
            view->ActOnNextClick();
        QTest::mouseMove(view, at);
        view->repaint();
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
    }
    QPoint OnPlan(const MapNode& node) {
        // y is negated before and after WorldToDevice and the result is rounded to whole pixels,
        // as the start-up test's `at` lambda does.
        PointD p{node.X, -node.Y};
        frame->View(ViewId::Plan)->Port().WorldToDevice(p);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)));
    }

    testenv::ScriptedParamDialogs dialogs;
};

}  // namespace

// A point's description typed on one photo reaches its partner and its Plan
// node; one typed on the Plan reaches both photos. The text counts as shown
// once typed into, and the document as changed.
TEST_F(ChangeParamPhotoTest, NodeDescriptionsReachEveryCopy) {
    frame->Action(kChangeParamCommand)->trigger();
    // Cleared so only the description edit below can set it.
    FrameState().bModified = false;
    dialogs.nodeSteps.push_back([](MapNodeInfoDlg& d) {
        // Unchecked here, and every copy is then expected to have bShowNomer false; the Plan step
        // checks it again to set it true.
        Control<QCheckBox>(d, "10391")->setChecked(false);
        auto* text = Control<QTextEdit>(d, "10390");
        // A focus-in is sent before the text is set, and each copy is then expected to have
        // bShowInfo true.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(text, &focus);
        text->setPlainText(QStringLiteral("столб освещения"));
        return true;
    });
    ClickWithPreview(ViewId::LeftPhoto, At(ViewId::LeftPhoto, kPoint));
    // Only the left photo's node is offered, and no object dialog opens for the point.
    ASSERT_EQ(dialogs.nodesAsked, std::vector<MapNode*>{Node(Left())});
    EXPECT_TRUE(dialogs.objectsAsked.empty());
    for (MapNode* n : {Node(Left()), Node(Right()), PlanNode()}) {
        SCOPED_TRACE(n->label);
        EXPECT_EQ(n->GetInfo(), "столб освещения");
        EXPECT_TRUE(n->bShowInfo);
        EXPECT_FALSE(n->bShowNomer);
    }
    EXPECT_TRUE(FrameState().bModified);

    dialogs.nodeSteps.push_back([](MapNodeInfoDlg& d) {
        EXPECT_FALSE(Control<QCheckBox>(d, "10391")->isChecked());
        Control<QCheckBox>(d, "10391")->setChecked(true);
        Control<QTextEdit>(d, "10390")->setPlainText(QStringLiteral("опора"));
        return true;
    });
    // The click on the Plan node carries the new text back to both photos.
    ClickWithPreview(ViewId::Plan, OnPlan(*PlanNode()));
    ASSERT_EQ(dialogs.nodesAsked.size(), 2u);
    EXPECT_EQ(dialogs.nodesAsked[1], PlanNode());
    for (MapNode* n : {Node(Left()), Node(Right()), PlanNode()}) {
        SCOPED_TRACE(n->label);
        EXPECT_EQ(n->GetInfo(), "опора");
        EXPECT_TRUE(n->bShowNomer);
    }

    // Cancel leaves the point as it was.
    dialogs.nodeSteps.push_back([](MapNodeInfoDlg& d) {
        Control<QTextEdit>(d, "10390")->setPlainText(QStringLiteral("другое"));
        return false;
    });
    FrameState().bModified = false;
    // Cancelled on the right photo: its text stays «опора» and the modified flag stays cleared.
    ClickWithPreview(ViewId::RightPhoto, At(ViewId::RightPhoto, kPoint));
    ASSERT_EQ(dialogs.nodesAsked.size(), 3u);
    EXPECT_EQ(dialogs.nodesAsked[2], Node(Right()));
    EXPECT_EQ(Node(Right())->GetInfo(), "опора");
    EXPECT_FALSE(FrameState().bModified);
    EXPECT_TRUE(messages.Texts().empty());
}

// The program's own start-up makes the tool open the real dialogs.
TEST(ChangeParamStartUp, TheCommandOpensTheRealDialogs) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    // Both handlers are cleared first, so HasParamDialogHandlers below can only be true if
    // start-up installed them itself.
    SetShapeParamsHandler({});
    SetNodeInfoHandler({});
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_TRUE(HasParamDialogHandlers());
    CMainFrame& frame = *start.frame;
    ViewWidget* view = frame.View(ViewId::Plan);
    // Fitted at the view's real size, clear of the palette at its left edge.
    QApplication::processEvents();
    // Fitted after processEvents so the view has its real size, with the palette's margin at the
    // left.
    view->Port().FitToBounds(RectD(0, 0, 10, 10), frame.PlanPaletteMargin());
    auto at = [&](double x, double y) {
        PointD p{x, -y};
        view->Port().WorldToDevice(p);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)));
    };
    auto click = [&](double x, double y) {
        QTest::mouseMove(view, at(x, y));
        view->repaint();
        QTest::mouseClick(view, Qt::LeftButton, {}, at(x, y));
    };
    ManagPlan& plan = frame.plans.Shown();
    // A straight line is drawn by two clicks in Sline mode and then ended.
    FrameState().iMode = ToolMode::Sline;
    plan.StartPlanShape(ToolMode::Sline);
    click(2, 3);
    click(7, 3);
    plan.EndCurrentTool();
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* line = dynamic_cast<Sline*>(plan.drawList.front());
    ASSERT_NE(line, nullptr);

    // The dialog that comes up gets "осевая" and OK.
    QStringList seen;
    // Every 20 ms the timer looks for a modal widget, records its class, chooses index 1 and
    // clicks OK; the modal dialog's own event loop keeps the timer firing during the click.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen << modal->metaObject()->className();
        if (auto* combo = modal->findChild<QComboBox*>("10225"))
            combo->setCurrentIndex(1);
        if (auto* box = modal->findChild<QDialogButtonBox*>())
            box->button(QDialogButtonBox::Ok)->click();
    });
    answer.start(20);
    frame.Action(kChangeParamCommand)->trigger();
    click(4, 3);
    answer.stop();
    // Exactly one dialog came up, of class ParamDlg1.
    EXPECT_EQ(seen, QStringList{"ParamDlg1"});
    // Index 1 gives kDashDashDot, as in the curve test.
    EXPECT_EQ(line->dashType, BaseDraw::kDashDashDot);
    EXPECT_TRUE(messages.Texts().empty());

    start.frame.reset();
    testenv::AnswerDialogsQuietly();
}

namespace {

// Command id of the curve tool in the «Рисование» menu.
constexpr int kCurveCommand = 32798;

// A curve drawn as a user draws one, edited through the menu's command, on
// the program as it starts.
class ChangeParamCurveTest : public PlanStage {
protected:
    void SetUp() override {
        // A fresh temporary folder per test, the program started by its real start-up, then a
        // plain photo loaded.
        folder = testenv::NewTempDir("change-param-curve");
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    }
    // "Рисование" -> "Криволинейная линия", four clicks, "Завершить сплайн".
    Spline* DrawCurve() {
        usermenu::Choose(*frame, "Рисование", kCurveCommand);
        // The curve's panel is needed for its finish button; without it no curve is drawn and null
        // is returned.
        auto* panel = qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return nullptr;
        for (PointD p : kCurvePoints)
            Click(p.x, p.y);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        return Curve();
    }
    Spline* Curve() {
        // Returns the first Spline in the draw list, or null; it is looked up each time because
        // undo, redo and reopening may change what the list holds.
        for (Shape* s : Plan().drawList)
            if (auto* curve = dynamic_cast<Spline*>(s))
                return curve;
        return nullptr;
    }
    void ArmTool() {
        // The command is chosen only when the tool is not already armed.
        if (FrameState().iMode != ToolMode::ChangeParam)
            usermenu::Choose(*frame, "Редактирование", kChangeParamCommand);
        ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
    }
    // Clicks at the second of the points given when the curve was drawn.
    void ClickCurve() { Click(kCurvePoints[1].x, kCurvePoints[1].y); }

    static constexpr PointD kCurvePoints[] = {{2, 2}, {3.5, 5}, {6, 3}, {8, 6}};
    std::string folder;
    testenv::ScriptedParamDialogs dialogs;
};

struct CurveLook {
    double width;
    int dash;
};

void ExpectCurve(const Spline* curve, CurveLook look, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(curve, nullptr);
    EXPECT_DOUBLE_EQ(curve->picsPlan, look.width);
    EXPECT_EQ(curve->dashType, look.dash);
    // The curve must have one edit handle per point, and each handle's w must equal the pen width.
    ASSERT_EQ(curve->handles.size(), curve->points.size());
    for (const CurveHandle& h : curve->handles)
        EXPECT_DOUBLE_EQ(h.w, look.width) << "the edit handles are sized by the pen";
}

}  // namespace

// A curve is offered its pen width and line type as a straight line is; OK
// takes both as one undo step, which the history takes back and gives again,
// and a save opened in a fresh program keeps them.
TEST_F(ChangeParamCurveTest, ACurvesWidthAndTypeChangeUndoAndComeBack) {
    // The project defaults give a newly drawn curve its width 0.05 and solid type.
    frame->projectData.lineWidth = 0.05;
    frame->projectData.iSplineLineType = BaseDraw::kDashSolid;
    Spline* curve = DrawCurve();
    const CurveLook before{0.05, BaseDraw::kDashSolid};
    ExpectCurve(curve, before, "as drawn");
    ArmTool();
    ManagPlan& plan = Plan();
    const std::size_t steps = plan.UndoCount();

    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        auto* combo = Control<QComboBox>(d, "10225");
        auto* width = Control<QAbstractSpinBox>(d, "10228");
        EXPECT_TRUE(combo->isEnabled());
        EXPECT_TRUE(width->isEnabled());
        EXPECT_EQ(combo->currentText(), QStringLiteral("сплошная"));
        EXPECT_EQ(width->text(), QStringLiteral("0.05"));
        combo->setCurrentIndex(1);  // "осевая"
        width->stepUp();
        width->stepUp();
        return true;
    });
    ClickCurve();
    ASSERT_EQ(dialogs.objectsAsked.size(), 1u);
    EXPECT_TRUE(dialogs.objectsAsked[0].lineMode);
    // Two width steps of 0.02 from 0.05 give 0.09; index 1 gives kDashDashDot.
    const CurveLook after{0.05 + 2 * 0.02, BaseDraw::kDashDashDot};
    ExpectCurve(Curve(), after, "after OK");
    EXPECT_EQ(plan.UndoCount(), steps + 1);
    EXPECT_TRUE(FrameState().bModified);

    frame->OnUndo();
    ExpectCurve(Curve(), before, "after undo");
    frame->OnRedo();
    ExpectCurve(Curve(), after, "after redo");

    const std::string document = folder + "/кривая.mrv";
    usermenu::SaveAs(*frame, document);
    // The plan stream is stored in CP1251 and decoded before its dashType element is read.
    const std::string planXml = platform::Cp1251ToUtf8(savedfiles::Streams(document).at("Plan"));
    EXPECT_EQ(savedfiles::ElementText(planXml, "dashType"), "3");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // A new program opens the saved file, and the curve keeps both new values.
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    ExpectCurve(Curve(), after, "reopened");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// OK on what the user left as it was, or brought back to it, changes
// nothing: no history step (so none that undoes nothing, and the redo
// stays), and a saved document stays saved.
TEST_F(ChangeParamCurveTest, OkWithNothingChangedIsNoStep) {
    frame->projectData.lineWidth = 0.05;
    // Drawn dashed, which combo index 2 also gives, so the "same type" case below changes nothing.
    frame->projectData.iSplineLineType = BaseDraw::kDashDash;
    ASSERT_NE(DrawCurve(), nullptr);
    const CurveLook drawn{0.05, BaseDraw::kDashDash};
    const int r = Curve()->rc, g = Curve()->gc, b = Curve()->bc, layer = Curve()->iLayer;
    // A step to undo, and then to redo: the first line type.
    ArmTool();
    // Index 0 sets solid; the undo after it leaves a redo waiting, and the file is then saved.
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QComboBox>(d, "10225")->setCurrentIndex(0);
        return true;
    });
    ClickCurve();
    ASSERT_EQ(Curve()->dashType, BaseDraw::kDashSolid);
    frame->OnUndo();
    ExpectCurve(Curve(), drawn, "undone");
    usermenu::SaveAs(*frame, folder + "/кривая.mrv");
    ArmTool();
    FrameState().bModified = false;  // as a save with the tool armed leaves it

    ManagPlan& plan = Plan();
    // History size, history position and action count are taken once; each no-change OK below must
    // leave all three as they are.
    const std::size_t steps = plan.UndoCount(), position = plan.HistoryPosition();
    const std::uint64_t actions = plan.NewActions();
    const struct {
        const char* what;
        std::function<void(ParamDlg1&)> act;
    } cases[] = {
        {"untouched", [](ParamDlg1&) {}},
        {"the same type chosen again",
         [](ParamDlg1& d) { Control<QComboBox>(d, "10225")->setCurrentIndex(2); }},
        {"width up and down",
         [](ParamDlg1& d) {
             auto* width = Control<QAbstractSpinBox>(d, "10228");
             // Three steps up and three down bring the width back to 0.05.
             for (int i = 0; i < 3; ++i)
                 width->stepUp();
             for (int i = 0; i < 3; ++i)
                 width->stepDown();
         }},
        {"layer up and down",
         [](ParamDlg1& d) {
             Control<QAbstractSpinBox>(d, "10373")->stepUp();
             Control<QAbstractSpinBox>(d, "10373")->stepDown();
         }},
        {"the same colour chosen",
         [r, g, b](ParamDlg1& d) { d.OnColor(QColor(r, g, b)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
        // The step runs inside ClickCurve in the same loop pass that pushes it, and uses `c` from
        // that pass.
        dialogs.objectSteps.push_back([&c](ParamDlg1& d) {
            c.act(d);
            return true;
        });
        ClickCurve();
        // An empty queue shows the dialog opened and took the step.
        ASSERT_TRUE(dialogs.objectSteps.empty()) << "the dialog came up";
        ExpectCurve(Curve(), drawn, "after OK");
        EXPECT_EQ((std::vector<int>{Curve()->rc, Curve()->gc, Curve()->bc, Curve()->iLayer}),
                  (std::vector<int>{r, g, b, layer}));
        EXPECT_EQ(plan.UndoCount(), steps);
        EXPECT_EQ(plan.HistoryPosition(), position);
        EXPECT_EQ(plan.NewActions(), actions);
        EXPECT_FALSE(FrameState().bModified);
    }
    frame->OnRedo();
    // A redo still reapplies the solid type, so the no-change OKs did not clear the redo.
    EXPECT_EQ(Curve()->dashType, BaseDraw::kDashSolid) << "the redo was kept";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
