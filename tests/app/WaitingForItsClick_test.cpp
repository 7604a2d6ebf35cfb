#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "model/PlanManagers.h"
#include "platform/Cp1251.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

// A text typed and confirmed, or a curve's length measured, is drawn on the
// Plan at the pointer until a click places it. The status line says so, and
// a save (Ctrl+S), Esc or another command while it waits places it where it
// is shown instead of dropping it: the saved and reopened document holds it
// there. So is a placed text whose new words were confirmed in the move
// mode, and all of them go onto their own plan before a command shows
// another one.
namespace {

constexpr int kCurveCommand = 32798;
constexpr int kTextCommand = 32799;
constexpr int kCurveLengthCommand = 32810;
constexpr int kDimPlanCommand = 32800;

const char* const kTyped = "Столб №3 ₽";

class WaitingForItsClickTest : public PlanStage {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("waiting");
        StartThroughProgram({});
        LoadPlainPhoto(folder);
    }

    Spline* DrawCurve(std::initializer_list<PointD> pts) {
        usermenu::Choose(*frame, "Рисование", kCurveCommand);
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        if (!panel)
            return nullptr;
        panel->kindCombo->setCurrentIndex(0);
        for (PointD p : pts)
            Click(p.x, p.y);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        auto* curve = dynamic_cast<Spline*>(Plan().drawList.back());
        frame->Action(kCurveCommand)->trigger();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
        return curve;
    }

    std::string StatusLine() { return frame->statusBar()->currentMessage().toStdString(); }

    int Count(ManagPlan& plan, bool text) {
        int n = 0;
        for (Shape* s : plan.drawList)
            n +=
                text ? dynamic_cast<MyText*>(s) != nullptr : dynamic_cast<DimSpline*>(s) != nullptr;
        return n;
    }

    std::string folder;
};

enum class Object { Text, TextWithLeader, Label };
enum class Way { CtrlS, Esc, Command };

const char* Name(Object o) {
    switch (o) {
        case Object::Text:
            return "a text";
        case Object::TextWithLeader:
            return "a text whose leader end waits";
        default:
            return "a curve-length label";
    }
}
const char* Name(Way w) {
    switch (w) {
        case Way::CtrlS:
            return "Ctrl+S";
        case Way::Esc:
            return "Esc";
        default:
            return "Рисование → Размер XY на Плане";
    }
}

}  // namespace

TEST_F(WaitingForItsClickTest, WhatWaitsForItsClickIsPlacedWhereShownNeverDropped) {
    const PointD curveAt{3, 4};
    ASSERT_NE(DrawCurve({{2, 2}, curveAt, {6, 2}}), nullptr);
    const PointD shownAt{6.0, 7.0};
    const PointD anchorAt{5.0, 5.5};  // the text's own place when its leader end waits

    int file = 0;
    for (const Object object : {Object::Text, Object::TextWithLeader, Object::Label}) {
        for (const Way way : {Way::CtrlS, Way::Esc, Way::Command}) {
            const std::string what = std::string(Name(object)) + ", then " + Name(way);
            SCOPED_TRACE(what);
            const bool text = object != Object::Label;
            const int before = Count(Plan(), text);
            messages.Clear();
            testenv::ScriptedTextDialog dialog;
            if (text) {
                dialog.steps.push_back(testenv::ScriptedTextDialog::Fill(
                    QString::fromUtf8(kTyped), QStringLiteral("10"), 0,
                    object == Object::TextWithLeader));
                usermenu::Choose(*frame, "Рисование", kTextCommand);
                ASSERT_EQ(dialog.opened, 1);
                ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
                EXPECT_NE(StatusLine().find("Щелчок"), std::string::npos)
                    << "the status line says nothing of the click: " << StatusLine();
                if (object == Object::TextWithLeader) {
                    Click(anchorAt.x, anchorAt.y);
                    EXPECT_NE(StatusLine().find("выноск"), std::string::npos)
                        << "the status line says nothing of the leader: " << StatusLine();
                }
            } else {
                usermenu::Choose(*frame, "Рисование", kCurveLengthCommand);
                ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
                Click(curveAt.x, curveAt.y);
                EXPECT_NE(StatusLine().find("Щелчок"), std::string::npos)
                    << "the status line says nothing of the click: " << StatusLine();
            }
            ASSERT_EQ(Count(Plan(), text), before) << "placed before its click";
            MoveTo(shownAt.x, shownAt.y);
            const QImage shown = windowgrab::Shown(view);

            // Ctrl+S asks for a name only when the document has none yet.
            const std::string named = frame->projectData.docPath;
            const std::string fresh = folder + "/w" + std::to_string(file++) + ".mrv";
            const std::string document = way == Way::CtrlS && !named.empty() ? named : fresh;
            switch (way) {
                case Way::CtrlS: {
                    testenv::ScriptedFileDialogs files;
                    files.answers = {document};
                    QApplication::setActiveWindow(frame.get());
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
                    QApplication::processEvents();
                    EXPECT_EQ(files.saves, named.empty() ? 1 : 0);
                    EXPECT_TRUE(std::filesystem::exists(document)) << "Ctrl+S did not save";
                    break;
                }
                case Way::Esc:
                    QApplication::setActiveWindow(frame.get());
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_Escape);
                    break;
                case Way::Command:
                    usermenu::Choose(*frame, "Рисование", kDimPlanCommand);
                    EXPECT_EQ(FrameState().iMode, ToolMode::DimPlan);
                    break;
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            ASSERT_EQ(Count(Plan(), text), before + 1) << "dropped";
            Shape* placed = Plan().drawList.back();
            if (text) {
                auto* t = dynamic_cast<MyText*>(placed);
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->str, kTyped);
                const PointD at = object == Object::TextWithLeader ? anchorAt : shownAt;
                EXPECT_NEAR(t->DimPoint1.x, at.x, 2 * Pixel());
                EXPECT_NEAR(t->DimPoint1.y, at.y, 2 * Pixel());
                if (object == Object::TextWithLeader) {
                    EXPECT_NEAR(t->DimPoint2.x, shownAt.x, 2 * Pixel());
                    EXPECT_NEAR(t->DimPoint2.y, shownAt.y, 2 * Pixel());
                }
            } else {
                auto* d = dynamic_cast<DimSpline*>(placed);
                ASSERT_NE(d, nullptr);
                ASSERT_EQ(d->points.size(), 2u);
                EXPECT_NEAR(d->points[1].x, shownAt.x, 2 * Pixel());
                EXPECT_NEAR(d->points[1].y, shownAt.y, 2 * Pixel());
            }
            EXPECT_NE(StatusLine().find("поставлен"), std::string::npos)
                << "placed without a word: " << StatusLine();
            // Where it was shown waiting, there it stands: the window shows
            // the same picture (but for the few pixels where the label's
            // arrow meets its curve: placed, the label is painted last).
            frame->ResetMode(false);
            MoveTo(shownAt.x, shownAt.y);
            EXPECT_TRUE(windowgrab::DrawnAlike(shown, windowgrab::Shown(view), 8))
                << "it moved or went when placed";
            // One step of the plan's history: Ctrl+Z takes it back, Ctrl+Y
            // brings it again.
            if (way == Way::Esc) {
                QApplication::setActiveWindow(frame.get());
                view->setFocus();
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(Count(Plan(), text), before) << "Ctrl+Z did not take it back";
                QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
                EXPECT_EQ(Count(Plan(), text), before + 1) << "Ctrl+Y did not bring it again";
            }

            // Saved (by Ctrl+S itself, or now) and opened again in a fresh
            // program: it is there as placed.
            if (way != Way::CtrlS)
                usermenu::SaveAs(*frame, document);
            EXPECT_FALSE(FrameState().bModified);
            const std::string stream =
                platform::Cp1251ToUtf8(savedfiles::Streams(document).at("Plan"));
            EXPECT_EQ(savedfiles::Occurrences(stream, text ? "\"MyText\"" : "\"DimSpline\""),
                      before + 1);
            StartThroughProgram({"mrv", QString::fromStdString(document)});
            ASSERT_EQ(Count(Plan(), text), before + 1) << "not in the reopened document";
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
    }
}

// ---------------------------------------------------------------- on its own plan

namespace {

// What waits for its click, and on which plan.
enum class Waiter { NewText, EditedText, EditedOnGeneral, Label };
// What ends its mode or shows another plan while it waits.
enum class Command { Stereo, Photos, Join, Recognition, New, Open, Esc, SaveAs };

const char* Name(Waiter w) {
    switch (w) {
        case Waiter::NewText:
            return "a new text on partial plan 1";
        case Waiter::EditedText:
            return "«Метка2» edited on partial plan 1";
        case Waiter::EditedOnGeneral:
            return "«Метка1» edited on the general plan";
        default:
            return "a curve-length label on partial plan 1";
    }
}
const char* Name(Command c) {
    switch (c) {
        case Command::Stereo:
            return "Установка Стерео СТ";
        case Command::Photos:
            return "Загрузка снимков";
        case Command::Join:
            return "Присоединить к общему плану";
        case Command::Recognition:
            return "Установка ориентира, recognised";
        case Command::New:
            return "Новый, the work saved";
        case Command::Open:
            return "Открыть, the work saved";
        case Command::Esc:
            return "Esc";
        default:
            return "Сохранить как";
    }
}

constexpr Command kCommands[] = {Command::Stereo,      Command::Photos, Command::Join,
                                 Command::Recognition, Command::New,    Command::Open,
                                 Command::Esc,         Command::SaveAs};

// The "Object" elements of a Plan stream, in order.
std::vector<std::string> Objects(const std::string& stream) {
    std::vector<std::string> out;
    for (std::size_t at = stream.find("<Object"); at != std::string::npos;
         at = stream.find("<Object", at + 1)) {
        const std::size_t end = stream.find("</Object>", at);
        if (end == std::string::npos)
            break;
        out.push_back(stream.substr(at, end - at));
    }
    return out;
}

// What one list holds that the other does not (each element counted).
std::vector<std::string> Minus(std::vector<std::string> a, const std::vector<std::string>& b) {
    for (const std::string& s : b)
        if (auto it = std::find(a.begin(), a.end(), s); it != a.end())
            a.erase(it);
    return a;
}

}  // namespace

// Two series of the scene's four photos ("left" and "right" carry measuring
// object 1, "third" and "fourth" object 2), saved: partial plan 1 holds a
// curve and the text «Метка2» and has joined the general plan, which holds
// the text «Метка1» of its own.
class WaitingOnItsPlanTest : public FourPhotosTest {
protected:
    void SetUp() override {
        FourPhotosTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
        ShowPlanFitted(1);
        ASSERT_NO_FATAL_FAILURE(DrawCurve());
        ASSERT_NO_FATAL_FAILURE(PlaceText("Метка2", kPartialText));
        ASSERT_NO_FATAL_FAILURE(JoinSeries(1, {-1.0, -3.0}, {-1.0, -1.0}));
        ShowPlanFitted(0);
        ASSERT_NO_FATAL_FAILURE(PlaceText("Метка1", kGeneralText));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        base = Save("base.mrv");
    }

    static constexpr PointD kCurveAt{-2.0, 2.5};      // a point of the curve on plan 1
    static constexpr PointD kPartialText{1.5, 2.5};   // «Метка2»'s anchor on plan 1
    static constexpr PointD kGeneralText{2.5, -2.5};  // «Метка1»'s anchor on the general plan
    static constexpr PointD kShownAt{2.0, -1.5};      // where the pointer rests as it waits

    // The plan shown as the tests show it, fitted to 8 x 8 metres.
    void ShowPlanFitted(int plan) {
        frame->plans.Show(plan);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        View(ViewId::Plan)->update();
    }
    // "Рисование → Криволинейная линия", three clicks, "Завершить сплайн".
    void DrawCurve() {
        usermenu::Choose(*frame, "Рисование", kCurveCommand);
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        ASSERT_NE(panel, nullptr);
        panel->kindCombo->setCurrentIndex(0);
        for (PointD p : {PointD{-3.0, 1.0}, kCurveAt, PointD{-1.0, 1.0}})
            ClickPlan(p);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        CloseWithEsc(CMainFrame::Dialog::Spline);
    }
    // "Рисование → Текст", the words typed, OK, a click; the next text's
    // dialog cancelled.
    void PlaceText(const char* words, PointD at) {
        testenv::ScriptedTextDialog dialog;
        dialog.steps.push_back(testenv::ScriptedTextDialog::Fill(QString::fromUtf8(words),
                                                                 QStringLiteral("10"), 1, false));
        usermenu::Choose(*frame, "Рисование", kTextCommand);
        ClickPlan(at);
        ASSERT_EQ(dialog.opened, 2);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }

    static int PlanOf(Waiter w) { return w == Waiter::EditedOnGeneral ? 0 : 1; }
    static const char* WordsOf(Waiter w) {
        switch (w) {
            case Waiter::NewText:
                return "Столб";
            case Waiter::EditedText:
                return "Метка2Z9";
            case Waiter::EditedOnGeneral:
                return "Метка1Z9";
            default:
                return nullptr;
        }
    }

    // The text of the plan with these words; null when there is none.
    MyText* TextOn(int plan, const std::string& words) {
        for (Shape* s : frame->plans.Plan(plan).drawList)
            if (auto* t = dynamic_cast<MyText*>(s); t && t->str == words)
                return t;
        return nullptr;
    }
    std::vector<DimSpline*> LabelsOn(int plan) {
        std::vector<DimSpline*> out;
        for (Shape* s : frame->plans.Plan(plan).drawList)
            if (auto* d = dynamic_cast<DimSpline*>(s))
                out.push_back(d);
        return out;
    }
    // A plan where something still waits for a click, or a text still
    // being edited; empty when nothing waits anywhere.
    std::string WaitingAnywhere() {
        for (int i = 0; i < PlanManagers::kCount; ++i) {
            ManagPlan& plan = frame->plans.Plan(i);
            if (plan.bCreating && plan.newShapeTool.shape && !plan.newShapeTool.shape->IsComplete())
                return "plan " + std::to_string(i) + " builds a shape";
            for (Shape* s : plan.drawList)
                if (auto* t = dynamic_cast<MyText*>(s); t && t->iState != 0)
                    return "plan " + std::to_string(i) + " edits «" + t->str + "»";
        }
        return {};
    }

    // What waits is placed, on its own plan and where the pointer rested, with
    // its words; nothing else of the drawing changed.
    void ExpectPlaced(Waiter w, double pixel, const std::vector<std::string>& before,
                      const std::string& document) {
        const int plan = PlanOf(w);
        if (w == Waiter::Label) {
            const std::vector<DimSpline*> labels = LabelsOn(plan);
            ASSERT_EQ(labels.size(), 1u) << "no label on its plan";
            ASSERT_EQ(labels[0]->points.size(), 2u);
            EXPECT_NEAR(labels[0]->points[1].x, kShownAt.x, 2 * pixel);
            EXPECT_NEAR(labels[0]->points[1].y, kShownAt.y, 2 * pixel);
        } else {
            MyText* text = TextOn(plan, WordsOf(w));
            ASSERT_NE(text, nullptr) << "not on its plan with the words confirmed";
            EXPECT_NEAR(text->DimPoint1.x, kShownAt.x, 2 * pixel);
            EXPECT_NEAR(text->DimPoint1.y, kShownAt.y, 2 * pixel);
        }
        const std::vector<std::string> now = Objects(PlanStream(document));
        const std::vector<std::string> added = Minus(now, before);
        const std::vector<std::string> gone = Minus(before, now);
        ASSERT_EQ(added.size(), 1u) << "the file holds it once, and nothing else new";
        const std::string series = "<orientNumber>" + std::to_string(plan) + "</orientNumber>";
        EXPECT_NE(added[0].find(series), std::string::npos) << added[0];
        if (w == Waiter::Label) {
            EXPECT_NE(added[0].find("\"DimSpline\""), std::string::npos) << added[0];
        } else {
            EXPECT_NE(added[0].find(std::string("<str>") + WordsOf(w) + "</str>"),
                      std::string::npos)
                << added[0];
        }
        const bool edited = w == Waiter::EditedText || w == Waiter::EditedOnGeneral;
        ASSERT_EQ(gone.size(), edited ? 1u : 0u) << "the rest of the drawing changed";
        if (edited)
            EXPECT_NE(
                gone[0].find(w == Waiter::EditedText ? "<str>Метка2</str>" : "<str>Метка1</str>"),
                std::string::npos)
                << gone[0];
    }

    void RunCase(Waiter w, Command c, int n);

    std::string base;
};

void WaitingOnItsPlanTest::RunCase(Waiter w, Command c, int n) {
    SCOPED_TRACE(std::string(Name(w)) + ", then " + Name(c));
    const std::string document = folder + "/case" + std::to_string(n) + ".mrv";
    std::filesystem::copy_file(base, document, std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> before = Objects(PlanStream(document));
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    messages.Clear();
    // The photos of series 2 in both views, the plan of what waits on the Plan.
    ASSERT_NO_FATAL_FAILURE(ShowSeries(2));
    const int plan = PlanOf(w);
    ShowPlanFitted(plan);
    const double pixel = 1.0 / View(ViewId::Plan)->Port().GetMatrix().m11;

    testenv::ScriptedTextDialog dialog;
    switch (w) {
        case Waiter::NewText:
            dialog.steps.push_back(testenv::ScriptedTextDialog::Fill(
                QString::fromUtf8(WordsOf(w)), QStringLiteral("10"), 1, false));
            usermenu::Choose(*frame, "Рисование", kTextCommand);
            ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
            break;
        case Waiter::EditedText:
        case Waiter::EditedOnGeneral: {
            // The words typed over the old ones.
            dialog.steps.push_back(testenv::ScriptedTextDialog::Fill(
                QString::fromUtf8(WordsOf(w)), QStringLiteral("10"), 0, false));
            usermenu::Choose(*frame, "Редактирование", 32813);
            ASSERT_EQ(FrameState().iMode, ToolMode::Move);
            const PointD at = w == Waiter::EditedText ? kPartialText : kGeneralText;
            ClickPlan({at.x + 0.1, at.y - 0.1});  // inside the text, below its anchor
            ASSERT_EQ(dialog.opened, 1);
            break;
        }
        case Waiter::Label:
            usermenu::Choose(*frame, "Рисование", kCurveLengthCommand);
            ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
            ClickPlan(kCurveAt);
            ASSERT_TRUE(LabelsOn(plan).empty()) << "placed before its click";
            break;
    }
    HoverPlan(kShownAt);
    ASSERT_FALSE(WaitingAnywhere().empty()) << "nothing waits";

    switch (c) {
        case Command::Stereo:
            usermenu::Choose(*frame, "Обработка снимков", 32774);
            EXPECT_EQ(frame->plans.ShownIndex(), plan == 0 ? 0 : 2) << "the plan shown";
            CloseWithEsc(D::MapNode);
            break;
        case Command::Photos:
            usermenu::Choose(*frame, "Обработка снимков", 32776);
            CloseWithEsc(D::BmpPath);
            break;
        case Command::Join:
            usermenu::Choose(*frame, "Вид", 32831);
            EXPECT_EQ(frame->plans.ShownIndex(), 2) << "the plan shown";
            PlanKey(Qt::Key_Escape);
            break;
        case Command::Recognition:
            usermenu::Choose(*frame, "Обработка снимков", 32775);
            Press(Control<QPushButton>(D::Orient, "10428"));
            CloseWithEsc(D::Orient);
            break;
        case Command::New: {
            messages.Answer(platform::MsgResult::Yes);
            usermenu::Choose(*frame, "Файл", 57600);
            if (frame->IsDialogOpen(D::BmpPath))
                CloseWithEsc(D::BmpPath);
            break;
        }
        case Command::Open: {
            messages.Answer(platform::MsgResult::Yes);
            testenv::ScriptedFileDialogs files;
            files.answers = {document};
            usermenu::Choose(*frame, "Файл", 57601);
            EXPECT_EQ(files.opens, 1);
            break;
        }
        case Command::Esc:
            PlanKey(Qt::Key_Escape);
            break;
        case Command::SaveAs:
            usermenu::SaveAs(*frame, document);
            break;
    }
    EXPECT_EQ(WaitingAnywhere(), "");
    // The save question of New and Open is the one message.
    std::vector<std::string> said = messages.Texts();
    if (c == Command::New || c == Command::Open) {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), "Сохранить изменения в документе?");
        said.erase(said.begin());
    }
    EXPECT_TRUE(said.empty()) << said.front();
    messages.Clear();

    if (c == Command::Open)
        // The document the window shows now is the one just saved.
        ExpectPlaced(w, pixel, before, document);
    if (c != Command::New && c != Command::Open) {
        if (c != Command::SaveAs)
            usermenu::Choose(*frame, "Файл", 32779);
        EXPECT_FALSE(FrameState().bModified) << "not saved";
        // Where it was shown, with its words, on its plan; there as one step
        // of that plan's history.
        frame->plans.Show(plan);
        ExpectPlaced(w, pixel, before, document);
        const auto placedStep = frame->plans.Plan(plan).undoCurrent;
        PlanKey(Qt::Key_Z, Qt::ControlModifier);
        if (w == Waiter::Label)
            EXPECT_TRUE(LabelsOn(plan).empty()) << "Ctrl+Z did not take it back";
        else
            EXPECT_EQ(TextOn(plan, WordsOf(w)), nullptr) << "Ctrl+Z did not take it back";
        PlanKey(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(frame->plans.Plan(plan).undoCurrent == placedStep) << "Ctrl+Y";
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    // And so in the program started anew with the saved document.
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ExpectPlaced(w, pixel, before, document);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

TEST_F(WaitingOnItsPlanTest, ANewTextIsPlacedOnItsPlanBeforeAnyCommandSwitchesOrEndsIt) {
    int n = 0;
    for (const Command c : kCommands)
        ASSERT_NO_FATAL_FAILURE(RunCase(Waiter::NewText, c, n++));
}

TEST_F(WaitingOnItsPlanTest, AnEditedTextIsPlacedOnItsPlanWithItsNewWords) {
    int n = 0;
    for (const Waiter w : {Waiter::EditedText, Waiter::EditedOnGeneral})
        for (const Command c : kCommands)
            ASSERT_NO_FATAL_FAILURE(RunCase(w, c, n++));
}

TEST_F(WaitingOnItsPlanTest, ALengthLabelIsPlacedOnItsPlanBeforeAnyCommandSwitchesOrEndsIt) {
    int n = 0;
    for (const Command c : kCommands)
        ASSERT_NO_FATAL_FAILURE(RunCase(Waiter::Label, c, n++));
}

// A curve being drawn on partial plan 1 when «Установка Стерео СТ» shows
// plan 2 joins plan 1, as the curve mode's end joins it: nothing is left
// half drawn on a plan no longer shown.
TEST_F(WaitingOnItsPlanTest, ACurveBeingDrawnJoinsItsPlanWhenAnotherPlanIsShown) {
    const std::string document = folder + "/curve.mrv";
    std::filesystem::copy_file(base, document);
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ASSERT_NO_FATAL_FAILURE(ShowSeries(2));
    ShowPlanFitted(1);
    auto curves = [this] {
        int n = 0;
        for (Shape* s : frame->plans.Plan(1).drawList)
            n += dynamic_cast<Spline*>(s) != nullptr;
        return n;
    };
    ASSERT_EQ(curves(), 1);
    usermenu::Choose(*frame, "Рисование", kCurveCommand);
    for (PointD p : {PointD{1.0, -3.0}, PointD{3.0, -2.0}})
        ClickPlan(p);
    usermenu::Choose(*frame, "Обработка снимков", 32774);
    EXPECT_EQ(frame->plans.ShownIndex(), 2);
    EXPECT_EQ(curves(), 2) << "the curve did not join its plan";
    EXPECT_EQ(WaitingAnywhere(), "");
    CloseWithEsc(D::MapNode);
    usermenu::Choose(*frame, "Файл", 32779);
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_EQ(curves(), 2);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
