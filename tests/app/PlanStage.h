#pragma once

// The Plan view of a shown main window, driven by real mouse events
// offscreen, with the world fitted to 10 x 10 metres: the stage of the Plan
// view tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ManualClock.h"

// A point record on the Plan that names no node.
inline DimPoint Free(double x, double y) {
    DimPoint r;
    r.x = x;
    r.y = y;
    return r;
}

class PlanStage : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        FrameState() = MainFrameState{};
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        frame->OnViewPlan();
        QApplication::processEvents();
        view = frame->View(ViewId::Plan);
        view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
    }
    void TearDown() override {
        frame.reset();
        FrameState() = MainFrameState{};
    }
    // The same stage on the program as it starts with these arguments.
    void StartThroughProgram(const QStringList& arguments) {
        frame.reset();
        FrameState() = MainFrameState{};
        start.emplace(StartProgram(arguments));
        ASSERT_EQ(start->exitCode, 0);
        frame = std::move(start->frame);
        frame->OnViewPlan();
        QApplication::processEvents();
        view = frame->View(ViewId::Plan);
        view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
    }

    // After "Установить фрагмент" the user turns to the Plan: the main window
    // comes back, and the clicks a second later place the picture.
    void TurnToThePlan() {
        QApplication::processEvents();
        QApplication::setActiveWindow(frame.get());
        clock.Pass(1000);
    }
    testenv::ManualClock clock;

    // A plain photo, written into the folder, on the first page: a document
    // is worth saving once it holds one.
    void LoadPlainPhoto(const std::string& folder) {
        const std::string photo = folder + "/photo.png";
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString(photo)));
        ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(photo));
    }

    ManagPlan& Plan() { return frame->plans.Shown(); }
    // The device pixel of a Plan point (y up); clicks are whole pixels.
    QPoint At(double x, double y) {
        PointD p{x, -y};
        view->Port().WorldToDevice(p);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)));
    }
    // The Plan point of a click, as the view took it.
    PointD Clicked(double x, double y) {
        PointD p{static_cast<double>(At(x, y).x()), static_cast<double>(At(x, y).y())};
        view->Port().DeviceToWorld(p);
        return p;
    }
    // A pixel of this view in metres, for comparing rounded clicks.
    double Pixel() { return 1.0 / view->Port().GetMatrix().m11; }
    void MoveTo(double x, double y) {
        QTest::mouseMove(view, At(x, y));
        view->repaint();  // previews, hover and snapping run in the paint pass
    }
    void Click(double x, double y) {
        MoveTo(x, y);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(x, y));
    }
    // The Plan view as the main window shows it after the Plan command,
    // active, fitted to 10 x 10 metres, the pointer resting on an empty
    // corner: the same picture for the same Plan in any program state.
    QImage ShownPlan() {
        frame->OnViewPlan();
        QApplication::setActiveWindow(frame.get());
        view->setFocus();
        QApplication::processEvents();
        view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
        MoveTo(9.4, 0.6);  // the pointer may already rest where it goes
        MoveTo(9.5, 0.5);
        return windowgrab::Shown(view);
    }
    // A line drawn by two clicks with the line tool; the tool is left
    // afterwards.
    Sline* DrawLine(PointD a, PointD b) {
        FrameState().iMode = ToolMode::Sline;
        Plan().StartPlanShape(ToolMode::Sline);
        Click(a.x, a.y);
        view->repaint();
        Click(b.x, b.y);
        view->repaint();
        Plan().EndCurrentTool();
        return dynamic_cast<Sline*>(Plan().drawList.back());
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
    ViewWidget* view = nullptr;
    std::optional<StartUp> start;  // when started through the program
};
