#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "platform/Cp1251.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

// A text typed and confirmed, or a curve's length measured, is drawn on the
// Plan at the pointer until a click places it. The status line says so, and
// a save (Ctrl+S), Esc or another command while it waits places it where it
// is shown instead of dropping it: the saved and reopened document holds it
// there.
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
