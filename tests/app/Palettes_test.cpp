#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMoveEvent>
#include <QTest>

#include <string>
#include <vector>

#include "app/ButtDlg.h"
#include "app/ButtDlg2.h"
#include "app/SubButtDlg.h"
#include "platform/FileDialog.h"
#include "shapes/MyText.h"
#include "shapes/TextDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/app/WindowGrab.h"

namespace {

// The palettes of the started program, clicked with the mouse.
class PalettesTest : public PlanStage {
protected:
    void SetUp() override {
        StartThroughProgram({});
        ASSERT_NE(frame->pButtDlg2, nullptr) << "the start-up makes the palettes";
        // Every new text is answered, so the text tool stays armed.
        previousText_ = SetTextDialogHandler([](const TextDialogRequest&) {
            return std::optional<TextDialogAnswer>(TextDialogAnswer{"Колодец"});
        });
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
    }
    void Press(QWidget* palette, int id) {
        auto* b = palette->findChild<PaletteButton*>(QString::number(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool Checked(QWidget* palette, int id) {
        auto* b = palette->findChild<PaletteButton*>(QString::number(id));
        return b && b->isChecked();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        // To the focused view; a dialog that had the keyboard gives it back.
        QWidget* w = QApplication::focusWidget();
        if (!w || w->window() != frame.get()) {
            QApplication::setActiveWindow(frame.get());
            w = view;
            w->setFocus();
        }
        QTest::keyClick(w, key, mods);
    }
    void TearDown() override {
        SetTextDialogHandler(previousText_);
        PlanStage::TearDown();
    }
    ButtDlg2& Groups() { return *frame->pButtDlg2; }
    int Mode() const { return FrameState().iMode; }

    TextDialogHandler previousText_;
};

struct SubCase {
    int group;
    int id;
    int mode;
    CMainFrame::Dialog dialog;  // Count: no dialog
    bool activatesPlan;         // besides what the command itself does
};

}  // namespace

TEST_F(PalettesTest, StartUpPlacesThePalettesOverThePlanView) {
    ButtDlg2& groups = Groups();
    EXPECT_TRUE(groups.isVisible());
    EXPECT_EQ(groups.parentWidget(), view);
    EXPECT_EQ(groups.geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(groups.height(), view->height());
    EXPECT_FALSE(frame->pButtDlg->isVisible());
    EXPECT_EQ(frame->PlanPaletteMargin(), groups.width());
    for (int g = 0; g < 4; ++g) {
        SubButtDlg* sub = frame->SubPalette(g);
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->isVisible());
        // Beside its group button.
        QWidget* button = groups.Button(ButtDlg2::kGroupIds[g]);
        EXPECT_EQ(sub->x(), groups.width());
        EXPECT_TRUE(sub->geometry().top() <= button->geometry().center().y() &&
                    button->geometry().center().y() <= sub->geometry().bottom());
    }
    // Every button shows a picture or a text and says what it does.
    std::vector<ToolPalette*> palettes = {frame->pButtDlg, &groups};
    for (int g = 0; g < 4; ++g)
        palettes.push_back(frame->SubPalette(g));
    for (ToolPalette* palette : palettes)
        for (int id : palette->ButtonIds()) {
            PaletteButton* b = palette->Button(id);
            EXPECT_FALSE(b->toolTip().isEmpty()) << id;
            EXPECT_TRUE(!b->icon().isNull() || !b->text().isEmpty()) << id;
        }
    EXPECT_EQ(groups.Button(10286)->toolTip(), QString::fromUtf8("Графические примитивы"));
    EXPECT_EQ(frame->pButtDlg5->Button(10279)->toolTip(),
              QString::fromUtf8("Угловой размер между прямыми"));
    EXPECT_EQ(groups.Button(ButtDlg2::kCraterId)->text(), QString::fromUtf8("Воронка"));
}

// The tools that came last are there and enabled: the car and fragment
// buttons.
TEST_F(PalettesTest, TheLastToolsAreEnabled) {
    const std::pair<ToolPalette*, int> tools[] = {
        {frame->pButtDlg4, 10295},
        {frame->pButtDlg4, 10278},
        {frame->pButtDlg, 1035},
    };
    for (const auto& [palette, id] : tools) {
        ASSERT_NE(palette->Button(id), nullptr) << id;
        EXPECT_TRUE(palette->Button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(frame->pButtDlg->Button(1011)->isEnabled());
    EXPECT_EQ(frame->pButtDlg->Button(1011)->toolTip(), QString::fromUtf8("Печать Плана"));
}

// The crater buttons open the crater wizard and the fragment buttons the
// fragment library; pressed again they close it.
TEST_F(PalettesTest, DialogButtonsOpenAndCloseTheirDialogs) {
    using D = CMainFrame::Dialog;
    struct Case {
        ToolPalette* palette;
        int id;
        D dialog;
    };
    const Case buttons[] = {{&Groups(), ButtDlg2::kCraterId, D::Voronka},
                            {frame->pButtDlg, 1127, D::Voronka},
                            {frame->pButtDlg4, 10278, D::FragSet},
                            {frame->pButtDlg, 1035, D::FragSet}};
    for (const auto& [palette, id, dialog] : buttons) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(palette->Button(id)->isEnabled());
        QTest::mouseClick(palette->Button(id), Qt::LeftButton);
        EXPECT_TRUE(frame->IsDialogOpen(dialog));
        QTest::mouseClick(palette->Button(id), Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame->IsDialogOpen(dialog));
    }
}

// Each sub-palette button arms its tool and stays pressed; pressed again it
// switches the tool off and is released, its group staying selected and its
// sub-palette shown.
TEST_F(PalettesTest, SubPaletteButtonsArmAndReleaseTheirTools) {
    using D = CMainFrame::Dialog;
    const SubCase cases[] = {
        {0, 10291, ToolMode::Sline, D::Parall, true},
        {0, 10277, ToolMode::Spline, D::Spline, false},
        {0, 10298, ToolMode::MyText, D::Count, true},
        {2, 10297, ToolMode::DimPlan, D::Count, false},
        {2, 10279, ToolMode::DimAngle, D::Count, false},
        {2, 10293, ToolMode::DimSpline, D::Count, false},
        {3, 10296, ToolMode::Delete, D::Count, false},
        {3, 10280, ToolMode::Move, D::Count, false},
        {3, 10294, ToolMode::ChangeParam, D::Count, false},
    };
    for (const SubCase& c : cases) {
        SCOPED_TRACE(c.id);
        SubButtDlg* sub = frame->SubPalette(c.group);
        const int groupId = ButtDlg2::kGroupIds[c.group];
        if (!Groups().IsSelected(groupId))
            Press(&Groups(), groupId);
        ASSERT_TRUE(sub->isVisible());
        FrameState().bModified = false;

        Press(sub, c.id);
        EXPECT_EQ(Mode(), c.mode);
        if (c.dialog != D::Count)
            EXPECT_TRUE(frame->IsDialogOpen(c.dialog));
        EXPECT_TRUE(sub->IsPressed(c.id));
        for (int other : sub->ButtonIds())
            if (other != c.id)
                EXPECT_FALSE(sub->IsPressed(other)) << other;
        if (c.activatesPlan)
            EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
        EXPECT_TRUE(Groups().IsSelected(groupId));

        Press(sub, c.id);
        EXPECT_EQ(Mode(), ToolMode::None);
        if (c.dialog != D::Count)
            EXPECT_FALSE(frame->IsDialogOpen(c.dialog));
        EXPECT_FALSE(sub->IsPressed(c.id));
        EXPECT_TRUE(sub->isVisible());
        EXPECT_TRUE(Groups().IsSelected(groupId));
        if (c.mode == ToolMode::Delete)
            EXPECT_TRUE(FrameState().bModified) << "leaving the delete mode";
    }
}

// The hidden palette's tool buttons: pressed while their tool runs, the
// others released; undo and redo have no pressed state.
TEST_F(PalettesTest, HiddenPaletteButtonsArmAndReleaseTheirTools) {
    const std::pair<int, int> cases[] = {
        {10180, ToolMode::Sline},       {1124, ToolMode::MyText}, {1125, ToolMode::DimPlan},
        {10218, ToolMode::DimAngle},    {10256, ToolMode::Move},  {10257, ToolMode::Delete},
        {10258, ToolMode::ChangeParam},
    };
    Key(Qt::Key_A);
    ButtDlg* all = frame->pButtDlg;
    ASSERT_TRUE(all->isVisible());
    for (const auto& [id, mode] : cases) {
        SCOPED_TRACE(id);
        Press(all, id);
        EXPECT_EQ(Mode(), mode);
        for (int other : all->ButtonIds())
            EXPECT_EQ(all->IsPressed(other), other == id) << other;
        Press(all, id);
        EXPECT_EQ(Mode(), ToolMode::None);
        EXPECT_FALSE(all->IsPressed(id));
    }
    // The menu's command of a pressed tool releases it.
    Press(all, 1125);
    frame->OnDimAngle();
    EXPECT_FALSE(all->IsPressed(1125));
    frame->ResetMode(false);
    EXPECT_FALSE(all->Button(ButtDlg::kUndoId)->isCheckable());
}

TEST_F(PalettesTest, GroupButtonsShowOneSubPaletteAtATime) {
    Press(&Groups(), 10286);
    EXPECT_TRUE(frame->pButtDlg3->isVisible());
    EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
    Press(frame->pButtDlg3, 10291);
    ASSERT_EQ(Mode(), ToolMode::Sline);

    // Another group: the running tool ends, the first sub-palette goes.
    Press(&Groups(), 10288);
    EXPECT_EQ(Mode(), ToolMode::None);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Parall));
    EXPECT_FALSE(frame->pButtDlg3->isVisible());
    EXPECT_FALSE(frame->pButtDlg3->IsPressed(10291));
    EXPECT_TRUE(frame->pButtDlg5->isVisible());
    for (int id : ButtDlg2::kGroupIds)
        EXPECT_EQ(Groups().IsSelected(id), id == 10288) << id;

    // The selected group again: deselected and hidden.
    Press(&Groups(), 10288);
    EXPECT_FALSE(Groups().AnyGroupSelected());
    EXPECT_FALSE(frame->pButtDlg5->isVisible());
}

// Within a sub-palette, a second tool takes over from the first.
TEST_F(PalettesTest, AnotherToolOfTheSamePaletteTakesOver) {
    Press(&Groups(), 10288);
    Press(frame->pButtDlg5, 10297);
    Press(frame->pButtDlg5, 10279);
    EXPECT_EQ(Mode(), ToolMode::DimAngle);
    EXPECT_FALSE(frame->pButtDlg5->IsPressed(10297));
    EXPECT_TRUE(frame->pButtDlg5->IsPressed(10279));
    EXPECT_TRUE(frame->pButtDlg5->isVisible());

    // A tool running from the menu is switched off by its button, which
    // then stays released.
    frame->ResetMode(false);
    frame->OnDimPlan();
    Press(frame->pButtDlg5, 10297);
    EXPECT_EQ(Mode(), ToolMode::None);
    EXPECT_FALSE(frame->pButtDlg5->IsPressed(10297));
}

// Esc in a sub-palette: the running tool ends and its button is released;
// the next Esc hides the sub-palettes and deselects the groups. The mode
// reset from the view behaves the same.
TEST_F(PalettesTest, EscapeEndsTheToolThenHidesTheSubPalette) {
    for (bool inPalette : {true, false}) {
        SCOPED_TRACE(inPalette);
        Press(&Groups(), 10289);
        Press(frame->pButtDlg6, 10280);
        ASSERT_EQ(Mode(), ToolMode::Move);
        QWidget* target = inPalette ? static_cast<QWidget*>(frame->pButtDlg6) : view;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(Mode(), ToolMode::None);
        EXPECT_FALSE(frame->pButtDlg6->IsPressed(10280));
        EXPECT_TRUE(frame->pButtDlg6->isVisible());
        EXPECT_TRUE(Groups().IsSelected(10289));
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(frame->pButtDlg6->isVisible());
        EXPECT_FALSE(Groups().AnyGroupSelected());
    }
    // Enter in a palette gives the keyboard back to the active view.
    frame->ActivateView(ViewId::RightPhoto);
    frame->pButtDlg6->setFocus();
    QTest::keyClick(frame->pButtDlg6, Qt::Key_Return);
    EXPECT_TRUE(frame->View(ViewId::RightPhoto)->hasFocus());
}

// Undo and redo of both palettes act on the Plan and mark the document
// modified, as Ctrl+Z and Ctrl+Y do.
TEST_F(PalettesTest, UndoAndRedoButtonsMarkTheDocumentModified) {
    const std::pair<ToolPalette*, std::pair<int, int>> palettes[] = {
        {&Groups(), {ButtDlg2::kUndoId, ButtDlg2::kRedoId}},
        {frame->pButtDlg, {ButtDlg::kUndoId, ButtDlg::kRedoId}},
    };
    DrawLine({1, 1}, {5, 5});
    const std::size_t drawn = Plan().drawList.size();
    ASSERT_GT(drawn, 0u);
    for (const auto& [palette, ids] : palettes) {
        palette->show();
        FrameState().bModified = false;
        Press(palette, ids.first);
        EXPECT_EQ(Plan().drawList.size(), drawn - 1);
        EXPECT_TRUE(FrameState().bModified);
        FrameState().bModified = false;
        Press(palette, ids.second);
        EXPECT_EQ(Plan().drawList.size(), drawn);
        EXPECT_TRUE(FrameState().bModified);
    }
}

TEST_F(PalettesTest, KeysSwitchThePalettesAndMovingTheWindowRestoresThem) {
    ButtDlg* all = frame->pButtDlg;
    SubButtDlg* primitives = frame->pButtDlg3;
    auto shown = [&] {
        return std::vector<bool>{all->isVisible(), Groups().isVisible(), primitives->isVisible()};
    };
    Key(Qt::Key_A);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    Key(Qt::Key_D);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    Key(Qt::Key_S);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false})) << "not with Ctrl";

    Key(Qt::Key_A);
    QMoveEvent moved(frame->pos() + QPoint(5, 5), frame->pos());
    QApplication::sendEvent(frame.get(), &moved);
    EXPECT_FALSE(all->isVisible());
    EXPECT_TRUE(Groups().isVisible());

    // A selected group keeps its sub-palette through the move.
    Press(&Groups(), 10288);
    QApplication::sendEvent(frame.get(), &moved);
    EXPECT_TRUE(frame->pButtDlg5->isVisible());
    EXPECT_EQ(frame->pButtDlg5->x(), Groups().width());
}

// The Plan fits right of the group palette, and the hidden palette follows
// the cursor's Plan point.
TEST_F(PalettesTest, FitLeavesThePaletteMarginAndTheHiddenPaletteReadsTheCursor) {
    DrawLine({0, 0}, {10, 10});
    view->FitToWindow();
    const int margin = frame->PlanPaletteMargin();
    ASSERT_GT(margin, 20);
    EXPECT_GE(At(0, 0).x(), margin);
    EXPECT_LE(At(10, 0).x(), view->width());

    frame->projectData.iZnak = 2;
    QTest::mouseMove(view, At(4, 3));
    EXPECT_EQ(frame->pButtDlg->CursorText().toStdString(),
              ViewWidget::PlanReadout(view->Port().cursorWorld, 2));
    EXPECT_NE(frame->pButtDlg->CursorText().indexOf(" X "), -1);
}

// Every key of the main window's table, pressed in a view of the started
// program; each event's own modifiers count.
TEST_F(PalettesTest, KeyTable) {
    ViewWidget* left = frame->View(ViewId::LeftPhoto);
    ProjectData& data = frame->projectData;

    // Esc ends the tool.
    frame->OnDimPlan();
    Key(Qt::Key_Escape);
    EXPECT_EQ(Mode(), ToolMode::None);

    // F fits the active view, then looks for point pairs for the focus
    // dialog (with or without Ctrl).
    DrawLine({0, 0}, {10, 10});
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier}}) {
        view->setFocus();
        view->Port().ZoomAt(240, PointD{10, 10});
        messages.Clear();
        Key(Qt::Key_F, mods);
        EXPECT_GE(At(0, 0).x(), frame->PlanPaletteMargin());
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      "Выберите снимки на которых указаны сходственные пары точек."});
    }

    // Ctrl+Z and Ctrl+Y undo and redo the Plan; Ctrl stays held from a
    // Ctrl+S before (which asks where to save the drawings; cancelled).
    view->setFocus();
    const std::size_t drawn = Plan().drawList.size();
    messages.Clear();
    std::vector<std::string> saveAsked;
    const platform::OpenFileHandler quiet =
        platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
            saveAsked.push_back(r.title);
            return std::optional<std::string>();
        });
    QTest::keyPress(view, Qt::Key_Control);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    platform::SetOpenFileHandler(quiet);
    EXPECT_EQ(saveAsked, std::vector<std::string>{"Сохранение файла"});
    EXPECT_TRUE(messages.Texts().empty());
    FrameState().bModified = false;
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Plan().drawList.size(), drawn - 1);
    EXPECT_TRUE(FrameState().bModified);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyRelease(view, Qt::Key_Control);
    EXPECT_EQ(Plan().drawList.size(), drawn);

    // Q, W, 1, 2 size the aiming marker only where it is shown.
    data.sightRadius = 25.0f;
    data.sightStretch = 1.0f;
    Key(Qt::Key_Q);
    EXPECT_FLOAT_EQ(data.sightRadius, 25.0f);
    frame->OnMoveObject();
    Key(Qt::Key_Q);
    EXPECT_FLOAT_EQ(data.sightRadius, 15.0f);
    Key(Qt::Key_Q);
    EXPECT_FLOAT_EQ(data.sightRadius, 15.0f);
    Key(Qt::Key_W);
    EXPECT_FLOAT_EQ(data.sightRadius, 25.0f);
    Key(Qt::Key_1);
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    EXPECT_NEAR(data.sightStretch, 0.98f, 1e-6);

    // Delete removes the Plan object picked for deletion.
    frame->ResetMode(false);
    frame->OnDeleteObject();
    Click(5, 5);
    const std::size_t before = Plan().drawList.size();
    Key(Qt::Key_Delete);
    EXPECT_EQ(Plan().drawList.size(), before - 1);
    frame->ResetMode(false);

    // Tab, F6 and Shift+F6 step through the views.
    left->setFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(frame->ActiveView(), ViewId::RightPhoto);
    Key(Qt::Key_F6);
    EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
    Key(Qt::Key_F6);
    EXPECT_EQ(frame->ActiveView(), ViewId::LeftPhoto);
    Key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(frame->ActiveView(), ViewId::Plan);

    // Arrows redraw the active view and change nothing.
    const ViewPort::Matrix fitted = view->Port().GetMatrix();
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        Key(k);
    EXPECT_EQ(Mode(), ToolMode::None);
    EXPECT_FLOAT_EQ(view->Port().GetMatrix().m11, fitted.m11);

    // Ctrl+K opens the camera-model tuning.
    Key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::Calib));
    frame->ResetMode(false);

    // Ctrl+O asks for a document; Ctrl+N clears the Plan.
    std::vector<std::string> asked;
    const platform::OpenFileHandler previous =
        platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
            asked.push_back(r.title);
            return std::optional<std::string>();
        });
    // The drawings are work: the question comes first, "Нет" lets them go.
    messages.Answer(platform::MsgResult::No);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked.size(), 1u);
    DrawLine({1, 1}, {2, 2});
    messages.Answer(platform::MsgResult::No);
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(Plan().drawList.empty());
    platform::SetOpenFileHandler(previous);

    // Plus and minus size the text being placed.
    frame->OnText();
    auto* text = dynamic_cast<MyText*>(Plan().newShapeTool.shape);
    ASSERT_NE(text, nullptr);
    const float height = text->shHeight;
    Key(Qt::Key_Minus);
    EXPECT_LT(text->shHeight, height);
    Key(Qt::Key_Plus);
    EXPECT_FLOAT_EQ(text->shHeight, height);
    frame->ResetMode(false);
}

// The cursor read-out at the Plan's top-left corner stays readable beside
// whichever palette stands there: the all-in-one palette of the A key is
// wider than the group palette and used to cover it.
TEST_F(PalettesTest, TheCursorReadoutStaysBesideThePaletteShown) {
    view->setFocus();
    QTest::mouseMove(view, At(4, 3));
    // The read-out's own colour in the band under the focus frame's edge.
    struct Ink {
        int count = 0;
        int left = -1;
    };
    auto readout = [&] {
        const QImage img = windowgrab::Shown(view);  // the palettes with it
        Ink ink;
        for (int y = 3; y < 22; ++y)
            for (int x = 0; x < img.width() / 2; ++x)
                if (QColor(img.pixel(x, y)) == QColor(255, 0, 128)) {
                    ++ink.count;
                    if (ink.left < 0 || x < ink.left)
                        ink.left = x;
                }
        return ink;
    };
    Key(Qt::Key_S);
    const Ink beside = readout();
    ASSERT_GT(beside.count, 20) << "the read-out is drawn";
    EXPECT_GE(beside.left, Groups().geometry().right());

    Key(Qt::Key_A);
    ASSERT_TRUE(frame->pButtDlg->isVisible());
    const Ink overAll = readout();
    EXPECT_GE(overAll.left, frame->pButtDlg->geometry().right()) << "right of the palette";
    // The whole text shows, as beside the group palette.
    EXPECT_NEAR(overAll.count, beside.count, beside.count / 5);
}
