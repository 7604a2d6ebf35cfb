#pragma once

// Two posed photos of the synthetic scene in the two photo views, and real
// clicks on the pixels where the cameras see a scene point: the stage of the
// stereo- and mono-point dialog tests.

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
#include "orientation/LineView.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/TestEnvironment.h"

class PointDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterStereoShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 900);
        frame->show();
        scene::Calibrate(*frame->camera);
        const std::vector<scene::TrueCamera> cameras = scene::Cameras();
        const std::string picture = testenv::NewTempDir("points") + "/blank.png";
        QImage img(4000, 3000, QImage::Format_RGB32);
        img.fill(Qt::gray);
        img.save(QString::fromStdString(picture));
        auto& pages = frame->photoSet.pages;
        for (Manag* p : pages)
            delete p;
        pages.clear();
        for (int i : {0, 2}) {  // two landscape photos from two sides
            auto page = scene::MakePage(*frame->camera, cameras[i], 1.7, 1.7);
            ASSERT_TRUE(page->pagePicture->LoadFromFile(picture));
            pages.push_back(page.release());
            used.push_back(cameras[i]);
        }
        frame->photoSet.leftPos = pages.begin();
        frame->photoSet.rightPos = std::next(pages.begin());
        frame->camera->ComputePoses();
        frame->photoSet.leftPos = pages.begin();
        frame->photoSet.rightPos = std::next(pages.begin());
        frame->SetDefaultLayout();
        QApplication::processEvents();
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            frame->FitToWindow(v);
    }
    void TearDown() override {
        frame.reset();
        FrameState() = MainFrameState{};
    }

    Manag* Page(ViewId v) { return frame->ShownPage(v); }
    Manag* Left() { return Page(ViewId::LeftPhoto); }
    Manag* Right() { return Page(ViewId::RightPhoto); }
    // The device pixel of a scene point on a photo view (clicks are whole pixels).
    QPoint At(ViewId v, const cv::Point3d& p) {
        const PointD px = scene::Pixel(*frame->camera, used[v == ViewId::LeftPhoto ? 0 : 1], p);
        PointD d{px.x, -px.y};
        frame->View(v)->Port().WorldToDevice(d);
        return QPoint(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(-d.y)));
    }
    // Clicks the scene point on a photo view; the first click on a view only
    // gives it the focus, as in the program.
    void Click(ViewId v, const cv::Point3d& p) {
        ViewWidget* view = frame->View(v);
        if (!view->hasFocus())
            view->setFocus();
        if (view->WillIgnoreNextClick())
            QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1, 1));
        const QPoint at = At(v, p);
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
    }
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
