#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "app/ZelmarApp.h"
#include "model/ManagPlan.h"
#include "shapes/Arc1.h"
#include "shapes/ChangeParam.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/support/ScriptedParamDialogs.h"

namespace {

constexpr int kChangeParamCommand = 32814;
const char* const kNoTarget = "Укажите объект для редактирования.";

template <class W>
W* Control(QWidget& dialog, const char* id) {
    W* w = dialog.findChild<W*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

struct LineLook {
    int r, g, b, layer, dash;
    double width;
};

LineLook LookOf(const Sline& line) {
    return {line.rc, line.gc, line.bc, line.iLayer, line.dashType, line.picsPlan};
}

void ExpectLook(const Sline& line, const LineLook& look, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(line.rc, look.r);
    EXPECT_EQ(line.gc, look.g);
    EXPECT_EQ(line.bc, look.b);
    EXPECT_EQ(line.iLayer, look.layer);
    EXPECT_EQ(line.dashType, look.dash);
    EXPECT_NEAR(line.picsPlan, look.width, 1e-12);
}

class ChangeParamPlanTest : public PlanStage {
protected:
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
    const LineLook after{10, 20, 30, before.layer + 1, BaseDraw::kDashDash, before.width + 0.02};
    ASSERT_NE(before.dash, after.dash);

    frame->Action(kChangeParamCommand)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
    ManagPlan& plan = Plan();
    const std::size_t undoSteps = plan.UndoCount();
    FrameState().bModified = false;  // as after a save with the tool armed

    Click(5, 8);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoTarget});
    EXPECT_TRUE(dialogs.objectsAsked.empty());

    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QComboBox>(d, "10225")->setCurrentIndex(2);
        return false;
    });
    Click(4, 3);
    ASSERT_EQ(dialogs.objectsAsked.size(), 1u);
    const ShapeParams& asked = dialogs.objectsAsked[0];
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
    EXPECT_EQ(plan.currentTool, &plan.newShapeTool);
    EXPECT_EQ(messages.Texts().size(), 1u) << "no new message";

    // A change of the draw order alone is a step of its own too.
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        Control<QAbstractSpinBox>(d, "10373")->stepUp();
        return true;
    });
    Click(4, 3);
    LineLook raised = after;
    raised.layer += 1;
    ExpectLook(*line, raised, "after the layer alone");
    EXPECT_EQ(plan.UndoCount(), undoSteps + 2);

    auto shown = [&] { return dynamic_cast<Sline*>(plan.drawList.front()); };
    frame->OnUndo();
    ASSERT_EQ(plan.drawList.size(), 1u);
    ExpectLook(*shown(), after, "after one undo");
    frame->OnUndo();
    ExpectLook(*shown(), before, "after two undos");
    frame->OnRedo();
    frame->OnRedo();
    ExpectLook(*shown(), raised, "after two redos");
}

// Anything but a line or curve is offered only its colour and layer.
TEST_F(ChangeParamPlanTest, OtherObjectsKeepTheirPen) {
    auto* arc = new Arc1(PointD{5, 5}, 2, 0, 90, false);
    arc->SetColorAndWidth(0, 0, 0, 0.2);
    Plan().drawList.PushBack(arc);
    arc->SetOwner(&Plan().nodeList);
    const int layer = arc->iLayer;

    frame->OnChangeParam();
    dialogs.objectSteps.push_back([](ParamDlg1& d) {
        EXPECT_FALSE(Control<QComboBox>(d, "10225")->isEnabled());
        EXPECT_FALSE(Control<QAbstractSpinBox>(d, "10228")->isEnabled());
        Control<QAbstractSpinBox>(d, "10373")->stepDown();
        d.OnColor(QColor(200, 0, 0));
        return true;
    });
    const double h = std::sqrt(2.0);  // the middle of the quarter arc
    Click(5 + h, 5 - h);
    ASSERT_EQ(dialogs.objectsAsked.size(), 1u);
    EXPECT_FALSE(dialogs.objectsAsked[0].lineMode);
    EXPECT_EQ(arc->rc, 200);
    EXPECT_EQ(arc->iLayer, layer - 1);
    EXPECT_DOUBLE_EQ(arc->penWidth, 0.2);
    EXPECT_TRUE(messages.Texts().empty());
}

namespace {

const cv::Point3d kPoint{0.4, 0.3, 1.8};

class ChangeParamPhotoTest : public TwoPhotosTest {
protected:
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
        return frame->plans.Plan(1).FindNodeByNumber(1, Left()->pageNumber, Right()->pageNumber);
    }
    // Pointer over the place, a paint (the tool looks there), then the click.
    void ClickWithPreview(ViewId v, QPoint at) {
        ViewWidget* view = frame->View(v);
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        if (view->WillIgnoreNextClick())
            view->ActOnNextClick();
        QTest::mouseMove(view, at);
        view->repaint();
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
    }
    QPoint OnPlan(const MapNode& node) {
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
    FrameState().bModified = false;
    dialogs.nodeSteps.push_back([](MapNodeInfoDlg& d) {
        Control<QCheckBox>(d, "10391")->setChecked(false);
        auto* text = Control<QTextEdit>(d, "10390");
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(text, &focus);
        text->setPlainText(QStringLiteral("столб освещения"));
        return true;
    });
    ClickWithPreview(ViewId::LeftPhoto, At(ViewId::LeftPhoto, kPoint));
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
    SetShapeParamsHandler({});
    SetNodeInfoHandler({});
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_TRUE(HasParamDialogHandlers());
    CMainFrame& frame = *start.frame;
    ViewWidget* view = frame.View(ViewId::Plan);
    // Fitted at the view's real size, clear of the palette at its left edge.
    QApplication::processEvents();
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
    EXPECT_EQ(seen, QStringList{"ParamDlg1"});
    EXPECT_EQ(line->dashType, BaseDraw::kDashDashDot);
    EXPECT_TRUE(messages.Texts().empty());

    start.frame.reset();
    testenv::AnswerDialogsQuietly();
}
