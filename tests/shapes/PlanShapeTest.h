#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"

// The Plan view has the focus, so finished edits store undo points.
class PlanFocusShell : public SceneShell {
public:
    ViewId ActiveView() const override { return ViewId::Plan; }
};

// The Plan shapes' tests: the shapes registered for the test only, the shell
// installed, the settings fresh, plan 1 shown in a view of 100 pixels a metre
// with the Plan's origin in the middle, messages recorded and an image to
// paint on.
template <class ShellKind = PlanFocusShell>
class PlanShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        previous_ = SetShellInstance(&shell);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
        plans.Show(1);
        vp.InitMatrix();
        vp.Resize(800, 600);
        vp.SetMatrix(ViewPort::Matrix{100, 0, 0, 100, 400, 300});
    }
    void TearDown() override {
        SetShellInstance(previous_);
        FrameState() = MainFrameState{};
        ProjectDataInstance() = ProjectData{};
    }
    // The pointer at a Plan point (metres, y up).
    void CursorAt(double x, double y) {
        vp.cursorWorld = PointD{x, y};
        vp.cursorDrawing = PointD{x, -y};
        PointD d{x, -y};
        vp.WorldToDevice(d);
        vp.cursorDevice = PointD{d.x, -d.y};
    }
    ManagPlan& Plan() { return plans.Plan(1); }

    ShapeRegistry::Scope scope;
    ShellKind shell;
    Shell* previous_ = nullptr;
    // The photo nodes the Plan's points are made from; they outlive the plans.
    std::vector<std::unique_ptr<MapNode>> photoNodes_;
    std::vector<std::unique_ptr<MapNodeMono>> photoMonos_;
    PlanManagers plans;
    platform::MessageRecorder messages;
    ViewPort vp;
    QImage image{800, 600, QImage::Format_ARGB32};
    QPainter g{&image};
};
