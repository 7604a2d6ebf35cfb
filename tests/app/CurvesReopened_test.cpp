// A width typed into the line and curve panels, and a curve drawn with it
// and labelled with its length, as a user does it in the started program;
// then saved and opened in a fresh program, which shows, exports and stores
// what was shown before.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ViewWidget.h"
#include "model/BmpRect.h"
#include "model/NumberFormat.h"
#include "platform/Cp1251.h"
#include "platform/ui/NumberEdit.h"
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

constexpr int kLineCommand = 32797;
constexpr int kCurveCommand = 32798;
constexpr int kCurveLengthCommand = 32810;

class CurvesReopened : public PlanStage {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("curves-reopened");
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    }

    QDialog* LinePanel() { return frame->DialogOf(CMainFrame::Dialog::Parall); }
    SplineDlg* CurvePanel() {
        return qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    }
    // The panel's width edit, typed over key by key in the panel's window.
    static void TypeInto(QLineEdit* edit, const char* text) {
        QApplication::setActiveWindow(edit->window());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    void CtrlKey(Qt::Key key) {
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        QTest::keyClick(view, key, Qt::ControlModifier);
        QApplication::processEvents();
    }
    savedfiles::DxfContent ExportDxf(const std::string& name) {
        return savedfiles::ExportDxf(*frame, folder + "/" + name);
    }
    template <class T>
    std::vector<T*> OnPlan() {
        std::vector<T*> out;
        for (Shape* s : Plan().drawList)
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }

    std::string folder;
};

}  // namespace

// Both panels take a typed width as the width of what is drawn next: with
// Enter, or by leaving the entry for the Plan; a text that is no width is
// refused on Enter with the same message in both, and the width stays.
TEST_F(CurvesReopened, BothPanelsTakeATypedWidthOrRefuseItAlike) {
    struct Panel {
        const char* name;
        std::function<QLineEdit*()> open;  // the command, then the panel's width edit
        std::function<double()> drawn;     // draws one shape; its width
    };
    const Panel panels[] = {
        {"line panel",
         [this] {
             frame->Action(kLineCommand)->trigger();
             return LinePanel() ? LinePanel()->findChild<QLineEdit*>("10210") : nullptr;
         },
         [this] {
             Click(1, 1);
             Click(4, 2);
             auto lines = OnPlan<Sline>();
             return lines.empty() ? -1.0 : lines.back()->picsPlan;
         }},
        {"curve panel",
         [this] {
             frame->Action(kCurveCommand)->trigger();
             return CurvePanel() ? CurvePanel()->widthEdit : nullptr;
         },
         [this] {
             Click(1, 1);
             Click(3, 2);
             Click(5, 1);
             QTest::mouseClick(CurvePanel()->finishButton, Qt::LeftButton);
             auto curves = OnPlan<Spline>();
             return curves.empty() ? -1.0 : curves.back()->picsPlan;
         }},
    };
    const std::string wide = numberedit::NamedMessage(
        "Толщина, м", numberedit::BeyondSceneMessage(numberedit::Length::PenWidth));
    const std::string noNumber = numberedit::NamedMessage("Толщина, м", numberedit::kNotANumber);
    const struct {
        const char* typed;
        bool enter;           // Enter; else the Plan is clicked straight away
        double width;         // of what is drawn next
        const char* refusal;  // null: taken
    } cases[] = {
        {"0.1", true, 0.1, nullptr},
        {"0,25", true, 0.25, nullptr},
        {"0.3", false, 0.3, nullptr},
        {"abc", true, 0.05, noNumber.c_str()},
        {"1e6", true, 0.05, wide.c_str()},
        {"abc", false, 0.05, nullptr},  // said on Enter or a step, not on leaving
    };
    for (const Panel& panel : panels)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(panel.name) + " <" + c.typed + ">" +
                         (c.enter ? " Enter" : ""));
            frame->ResetMode(false);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Plan().drawList.DeleteAll();
            frame->projectData.lineWidth = 0.05;
            QLineEdit* edit = panel.open();
            ASSERT_NE(edit, nullptr);
            messages.Clear();
            TypeInto(edit, c.typed);
            if (c.enter)
                QTest::keyClick(edit, Qt::Key_Return);
            // The user turns to the Plan: its window becomes the active one.
            QApplication::setActiveWindow(frame.get());
            if (c.refusal) {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.refusal});
                EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "kept for correction";
                messages.Clear();
            }
            EXPECT_DOUBLE_EQ(frame->projectData.lineWidth, c.width);
            EXPECT_DOUBLE_EQ(panel.drawn(), c.width);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
}

// A curve of a typed width, labelled with its length, saved with Ctrl+S and
// opened in a fresh program: the Plan shows the same, the DXF export is the
// same, the curve keeps its width and the label its text, and the document
// saved again holds the same streams.
TEST_F(CurvesReopened, ACurveOfATypedWidthAndItsLengthComeBackAsShown) {
    frame->Action(kCurveCommand)->trigger();
    ASSERT_NE(CurvePanel(), nullptr);
    TypeInto(CurvePanel()->widthEdit, "0.1");
    QTest::keyClick(CurvePanel()->widthEdit, Qt::Key_Return);
    for (PointD p : {PointD{2, 2}, PointD{3.5, 5}, PointD{6, 3}, PointD{8, 6}})
        Click(p.x, p.y);
    QTest::mouseClick(CurvePanel()->finishButton, Qt::LeftButton);
    frame->Action(kCurveCommand)->trigger();  // the panel closed again
    ASSERT_EQ(OnPlan<Spline>().size(), 1u);
    Spline* curve = OnPlan<Spline>().front();
    EXPECT_DOUBLE_EQ(curve->picsPlan, 0.1);

    frame->Action(kCurveLengthCommand)->trigger();
    Click(6, 3);
    Click(6.5, 8);
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_EQ(OnPlan<DimSpline>().size(), 1u);
    const std::string label = OnPlan<DimSpline>().front()->labelText;
    EXPECT_EQ(label, "L=" + FormatFixed(curve->Length(), 1));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const QImage shownBefore = ShownPlan();
    const savedfiles::DxfContent dxfBefore = ExportDxf("before.dxf");
    const std::string document = folder + "/кривая.mrv";
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        CtrlKey(Qt::Key_S);
        EXPECT_EQ(dialogs.saves, 1);
    }
    ASSERT_TRUE(std::filesystem::exists(document));
    const auto stored = savedfiles::Streams(document);
    const std::string plan = platform::Cp1251ToUtf8(stored.at("Plan"));
    EXPECT_EQ(savedfiles::ElementText(plan, "picsPlan"), "0.1");
    EXPECT_EQ(savedfiles::Occurrences(plan, "type=\"DimSpline\""), 1);

    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(OnPlan<Spline>().size(), 1u);
    ASSERT_EQ(OnPlan<DimSpline>().size(), 1u);
    EXPECT_DOUBLE_EQ(OnPlan<Spline>().front()->picsPlan, 0.1);
    EXPECT_EQ(OnPlan<DimSpline>().front()->labelText, label);
    const QImage shownAfter = ShownPlan();
    EXPECT_TRUE(windowgrab::DrawnAlike(shownBefore, shownAfter))
        << "the Plan shows what it showed before saving";
    EXPECT_EQ(ExportDxf("after.dxf"), dxfBefore);

    const std::string again = folder + "/снова.mrv";
    usermenu::SaveAs(*frame, again);
    savedfiles::ExpectSameStreams(stored, savedfiles::Streams(again));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
