#pragma once

// Two posed photos of the synthetic scene in the two photo views, and real
// clicks on the pixels where the cameras see a scene point: the stage of the
// photo-view and point-dialog tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "orientation/CalibrationRecord.h"
#include "orientation/CameraModel.h"
#include "orientation/LineView.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/TestEnvironment.h"

namespace twophotos {

// Replaces the frame's photos by plain grey photos of the scene taken by
// `cameras` (each picture of its camera's size), posed, the first two shown
// and fitted in the photo views; `used` gets the cameras in that order.
inline void StageCameras(CMainFrame& frame, std::vector<scene::TrueCamera>& used,
                         const std::vector<scene::TrueCamera>& cameras) {
    scene::Calibrate(*frame.camera);
    const std::string dir = testenv::NewTempDir("photos");
    auto& pages = frame.photoSet.pages;
    for (Manag* p : pages)
        delete p;
    pages.clear();
    used.clear();
    for (const scene::TrueCamera& camera : cameras) {
        const std::string picture = dir + "/blank" + std::to_string(camera.width) + "x" +
                                    std::to_string(camera.height) + ".png";
        QImage img(camera.width, camera.height, QImage::Format_RGB32);
        img.fill(Qt::gray);
        ASSERT_TRUE(img.save(QString::fromStdString(picture)));
        auto page = scene::MakePage(*frame.camera, camera, 1.7, 1.7);
        ASSERT_TRUE(page->pagePicture->LoadFromFile(picture));
        pages.push_back(page.release());
        used.push_back(camera);
    }
    frame.photoSet.leftPos = pages.begin();
    frame.photoSet.rightPos = std::next(pages.begin());
    frame.camera->ComputePoses();
    frame.photoSet.leftPos = pages.begin();
    frame.photoSet.rightPos = std::next(pages.begin());
    frame.SetDefaultLayout();
    QApplication::processEvents();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        frame.FitToWindow(v);
}

// A camera model's calibration as the camera database holds it: the staged
// photos' camera, under a name the document keeps, is found again by the
// program started anew.
inline CalibrationRecord RecordOf(const CameraModel& m) {
    return {.width = m.width,
            .height = m.height,
            .cx = m.cx,
            .cy = m.cy,
            .fpix = m.fpix,
            .k1 = m.k1,
            .k2 = m.k2,
            .k3 = m.k3,
            .p1 = m.p1,
            .p2 = m.p2};
}

// Two landscape photos of the scene taken from two sides.
inline void Stage(CMainFrame& frame, std::vector<scene::TrueCamera>& used) {
    const std::vector<scene::TrueCamera> cameras = scene::Cameras();
    StageCameras(frame, used, {cameras[0], cameras[2]});
}

// The device pixel of a photo pixel (y up, as pages keep them); clicks are
// whole pixels.
inline QPoint Device(CMainFrame& frame, ViewId v, PointD photoPixel) {
    PointD d{photoPixel.x, -photoPixel.y};
    frame.View(v)->Port().WorldToDevice(d);
    return QPoint(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(-d.y)));
}

// The device pixel where the camera sees a scene point.
inline QPoint At(CMainFrame& frame, ViewId v, const scene::TrueCamera& camera,
                 const cv::Point3d& p) {
    return Device(frame, v, scene::Pixel(*frame.camera, camera, p));
}

// A real click on a photo view. A click into the main window while a dialog
// is active activates it, and the first click on a view that has not the
// focus only gives it the focus, as in the program.
inline void Click(CMainFrame& frame, ViewId v, QPoint at) {
    ViewWidget* view = frame.View(v);
    if (QApplication::activeWindow() != &frame) {
        QApplication::setActiveWindow(&frame);
        QApplication::processEvents();
    }
    if (!view->hasFocus())
        view->setFocus();
    if (view->WillIgnoreNextClick())
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
}

}  // namespace twophotos

// A main window with the two photos staged.
class TwoPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterStereoShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 900);
        frame->show();
        twophotos::Stage(*frame, used);
    }
    void TearDown() override {
        frame.reset();
        FrameState() = MainFrameState{};
    }

    Manag* Page(ViewId v) { return frame->ShownPage(v); }
    Manag* Left() { return Page(ViewId::LeftPhoto); }
    Manag* Right() { return Page(ViewId::RightPhoto); }
    QPoint At(ViewId v, const cv::Point3d& p) {
        return twophotos::At(*frame, v, used[v == ViewId::LeftPhoto ? 0 : 1], p);
    }
    void Click(ViewId v, const cv::Point3d& p) { twophotos::Click(*frame, v, At(v, p)); }
    void ClickPair(const cv::Point3d& p) {
        Click(ViewId::LeftPhoto, p);
        Click(ViewId::RightPhoto, p);
    }
    // Stereo nodes of a photo paired with the other shown photo.
    int Pairs(Manag* page) {
        Manag* other = page == Left() ? Right() : Left();
        std::vector<double> e, b;
        return page->CollectPairResiduals(&other->nodeList, e, b);
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
    std::vector<scene::TrueCamera> used;
};
