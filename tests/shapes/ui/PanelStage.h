#pragma once

// The program as the user starts it, with the line panel opened by the
// "Линия" command and the Plan view fitted to 10 x 10 metres: the stage of
// the line panel and fillet tests. Clicks are real mouse events, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/ColorDialog.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"
#include "shapes/ui/ParallDlg.h"

class PanelStage : public ::testing::Test {
protected:
    static constexpr int kLineCommand = 32797;

    void SetUp() override {
        previousColor = platform::SetColorHandler([this](const platform::Rgb&) {
            ++colorQuestions;
            std::optional<platform::Rgb> answer;
            if (!colorAnswers.empty()) {
                answer = colorAnswers.front();
                colorAnswers.pop_front();
            }
            return answer;
        });
        start = std::make_unique<StartUp>(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        frame = start->frame.get();
        frame->resize(1000, 800);
        frame->OnViewPlan();
        QApplication::processEvents();
        view = frame->View(ViewId::Plan);
        view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
        // Lines a few pixels wide, so that a pick rounded to a pixel hits.
        frame->projectData.lineWidth = 0.06;
    }
    void TearDown() override {
        start.reset();
        platform::SetColorHandler(previousColor);
        FrameState() = MainFrameState{};
    }

    // The "Линия" command as the menu gives it.
    void LineCommand() { frame->Action(kLineCommand)->trigger(); }
    ParallDlg* Panel() {
        return qobject_cast<ParallDlg*>(frame->DialogOf(CMainFrame::Dialog::Parall));
    }
    ParallDlg* OpenPanel() {
        LineCommand();
        ParallDlg* panel = Panel();
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    template <class W>
    W* Control(const char* id) {
        W* w = Panel() ? Panel()->findChild<W*>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // A click on a button; a radio is clicked on its round mark, since its
    // row may be wider than the mark and the text.
    void Press(const char* id) {
        QAbstractButton* button = Control<QAbstractButton>(id);
        const QPoint at = qobject_cast<QRadioButton*>(button) ? QPoint(8, button->height() / 2)
                                                              : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    void Type(const char* id, const std::string& text) {
        QLineEdit* edit = Control<QLineEdit>(id);
        edit->setText(QString::fromStdString(text));
    }
    // A kind button of the panel, 1..8.
    void Kind(int kind) {
        static const char* ids[] = {"10199", "10200", "10201", "10202",
                                    "10207", "10216", "10283", "10358"};
        Press(ids[kind - 1]);
    }
    // A line typed as two vertices with the "Новая линия" kind.
    Sline* TypeLine(PointD a, PointD b) {
        Kind(4);
        for (PointD p : {a, b}) {
            Type("10203", platform::FormatGeneral(p.x, 15));
            Type("10204", platform::FormatGeneral(p.y, 15));
            Press("1012");
        }
        return dynamic_cast<Sline*>(Plan().drawList.back());
    }

    ManagPlan& Plan() { return frame->plans.Shown(); }
    QPoint At(double x, double y) {
        PointD p{x, -y};
        view->Port().WorldToDevice(p);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)));
    }
    double Pixel() { return 1.0 / view->Port().GetMatrix().m11; }
    // Where a click at (x, y) lands in the world.
    PointD World(double x, double y) {
        QTest::mouseMove(view, At(x, y));
        return view->Port().cursorWorld;
    }
    void MoveTo(double x, double y) {
        // A move to where the pointer already is (the last test's last
        // click) sends no event: come from a pixel aside.
        QTest::mouseMove(view, At(x, y) + QPoint(1, 1));
        QTest::mouseMove(view, At(x, y));
        view->repaint();  // previews, hover and snapping run in the paint pass
    }
    void Click(double x, double y) {
        MoveTo(x, y);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(x, y));
        view->repaint();
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::deque<platform::Rgb> colorAnswers;  // then cancel
    int colorQuestions = 0;
    platform::ColorHandler previousColor;
    std::unique_ptr<StartUp> start;
    CMainFrame* frame = nullptr;
    ViewWidget* view = nullptr;
};
