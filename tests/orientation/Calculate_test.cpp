#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "model/Manag.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "platform/Numbers.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

// For the recorded accuracies: "1.2e-06".
std::string Scientific(double v) {
    return platform::FormatGeneral(v, 2);
}

double MaxAbs(const cv::Matx33d& a, const cv::Matx33d& b) {
    double m = 0;
    for (int i = 0; i < 9; ++i)
        m = std::max(m, std::abs(a.val[i] - b.val[i]));
    return m;
}

cv::Matx33d RotationOf(const Orientir& o) {
    cv::Matx33d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = o.rotation[i][j];
    return r;
}

// Marks a pose no pass computed, to see that a failure leaves it alone.
void SetSentinelPose(Manag& page) {
    Orientir* o = page.FindOrientir();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o->rotation[i][j] = 10 * i + j;
    o->cameraPos[0] = 7;
    o->cameraPos[1] = 8;
    o->cameraPos[2] = 9;
    page.cameraPosition = {7, 8, 9};
}

void ExpectSentinelPose(Manag& page) {
    Orientir* o = page.FindOrientir();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(o->rotation[i][j], 10 * i + j);
    EXPECT_EQ(o->cameraPos[0], 7);
    EXPECT_EQ(o->cameraPos[1], 8);
    EXPECT_EQ(o->cameraPos[2], 9);
    EXPECT_EQ(page.cameraPosition.x, 7);
    EXPECT_EQ(page.cameraPosition.y, 8);
    EXPECT_EQ(page.cameraPosition.z, 9);
}

}  // namespace

// Poses from corners projected with an off-centre principal point and lens
// distortion, on landscape and portrait pictures, for a square and a
// rectangle: the distortion must be taken out once, and the portrait
// picture's exchanged principal point used throughout.
TEST(ComputePagePose, RecoversKnownCamerasOfASyntheticScene) {
    CameraModel model;
    scene::Calibrate(model);
    struct Sides {
        double ab, bc;
    };
    const Sides sides[] = {{1.7, 1.7}, {2.0, 1.2}};
    double worstPosition = 0, worstRotation = 0;
    for (const Sides& s : sides) {
        for (const scene::TrueCamera& cam : scene::Cameras()) {
            SCOPED_TRACE(cam.name + ", sides " + std::to_string(s.ab) + " x " +
                         std::to_string(s.bc));
            auto page = scene::MakePage(model, cam, s.ab, s.bc);
            std::string error = "unset";
            ASSERT_TRUE(ComputePagePose(model, *page, s.ab, s.bc, &error));
            EXPECT_EQ(error, "");

            const Orientir* o = page->FindOrientir();
            const Point3D found{page->cameraPosition.x, page->cameraPosition.y,
                                page->cameraPosition.z};
            const double dp =
                scene::Distance(found, Point3D{cam.centre[0], cam.centre[1], cam.centre[2]});
            const double dr = MaxAbs(RotationOf(*o), cam.planToCamera.t());
            EXPECT_LT(dp, 1e-5);
            EXPECT_LT(dr, 1e-6);
            worstPosition = std::max(worstPosition, dp);
            worstRotation = std::max(worstRotation, dr);
            EXPECT_EQ(o->cameraPos[0], page->cameraPosition.x);
            EXPECT_EQ(o->cameraPos[1], page->cameraPosition.y);
            EXPECT_EQ(o->cameraPos[2], page->cameraPosition.z);
            // The matrices were left describing this photo's picture.
            EXPECT_EQ(model.cameraMatrix.at<float>(0, 2),
                      static_cast<float>(cam.width < cam.height ? model.cy : model.cx));
        }
    }
    RecordProperty("worstCameraPositionError", Scientific(worstPosition));
    RecordProperty("worstRotationError", Scientific(worstRotation));
}

TEST(ComputePagePose, CameraStraightAboveLooksDown) {
    CameraModel model;
    scene::Calibrate(model);
    const scene::TrueCamera cam =
        scene::LookAt("above", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 4000, 3000);
    auto page = scene::MakePage(model, cam, 1.7, 1.7);
    ASSERT_TRUE(ComputePagePose(model, *page, 1.7, 1.7, nullptr));
    EXPECT_NEAR(page->cameraPosition.x, 0, 1e-6);
    EXPECT_NEAR(page->cameraPosition.y, 0, 1e-6);
    EXPECT_NEAR(page->cameraPosition.z, 10, 1e-6);
    // The viewing direction (third column) points down the Plan's z.
    const Orientir* o = page->FindOrientir();
    EXPECT_NEAR(o->rotation[0][2], 0, 1e-8);
    EXPECT_NEAR(o->rotation[1][2], 0, 1e-8);
    EXPECT_NEAR(o->rotation[2][2], -1, 1e-8);
}

TEST(ComputePagePose, FailuresLeaveThePoseAndAreReportedInRussian) {
    CameraModel model;
    scene::Calibrate(model);
    const scene::TrueCamera cam = scene::Cameras()[0];

    struct Case {
        const char* what;
        double ab, bc;
        double fpix;
        std::vector<PointD> corners;  // empty: those the camera sees
        std::string expected;         // a part of the message
    };
    const std::string degenerate = "углы мерного объекта совпадают или лежат на одной прямой";
    const Case cases[] = {
        {"side B-C zero", 1.7, 0.0, 3200, {}, kBadSidesMessage},
        {"side B-C negative", 1.7, -1.0, 3200, {}, kBadSidesMessage},
        {"side A-B zero", 0.0, 1.7, 3200, {}, kBadSidesMessage},
        {"side A-B negative", -1.7, 1.7, 3200, {}, kBadSidesMessage},
        {"side not a number", std::nan(""), 1.7, 3200, {}, kBadSidesMessage},
        {"side B-C infinite", 1.7, HUGE_VAL, 3200, {}, kBadSidesMessage},
        // Finite, but not as the single-precision number the solver takes.
        {"side A-B beyond a float", 1e300, 1.7, 3200, {}, kBadSidesMessage},
        // A side no measuring object has: the Plan would shrink to a point.
        {"side A-B of a micrometre", 1e-6, 1.7, 3200, {}, kBadSidesMessage},
        {"side B-C beyond a kilometre", 1.7, 1000.5, 3200, {}, kBadSidesMessage},
        {"no camera", 1.7, 1.7, 0, {}, kNoCameraMessage},
        {"one corner four times",
         1.7,
         1.7,
         3200,
         {{500, 500}, {500, 500}, {500, 500}, {500, 500}},
         degenerate},
        {"corners on a line",
         1.7,
         1.7,
         3200,
         {{100, 100}, {200, 200}, {300, 300}, {400, 400}},
         degenerate},
        {"two corners the same",
         1.7,
         1.7,
         3200,
         {{100, 100}, {900, 100}, {900, 100}, {100, 700}},
         degenerate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.fpix = c.fpix;
        auto page = scene::MakePage(model, cam, 1.7, 1.7);
        if (!c.corners.empty()) {
            Orientir* o = page->FindOrientir();
            for (int i = 0; i < 4; ++i)
                o->corners[i].position = c.corners[i];
        }
        SetSentinelPose(*page);
        std::string error;
        EXPECT_FALSE(ComputePagePose(model, *page, c.ab, c.bc, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        ExpectSentinelPose(*page);
    }
}

TEST(ComputePagePose, PageWithoutACompleteMeasuringObjectHasNoPoseAndNoMessage) {
    CameraModel model;
    scene::Calibrate(model);
    Manag bare;
    std::string error = "unset";
    EXPECT_FALSE(ComputePagePose(model, bare, 1.7, 1.7, &error));
    EXPECT_EQ(error, "");

    auto page = scene::MakePage(model, scene::Cameras()[0], 1.7, 1.7);
    page->FindOrientir()->corners.pop_back();
    error = "unset";
    EXPECT_FALSE(ComputePagePose(model, *page, 1.7, 1.7, &error));
    EXPECT_EQ(error, "");
}

TEST(Calculate, ObjectPointsAreCornersDCBAAndRefuseANonPositiveSide) {
    cv::Mat points;
    GetSingleMarkerObjectPoints2(2.0, 1.2, points);
    ASSERT_EQ(points.type(), CV_32FC3);
    ASSERT_EQ(points.rows, 4);
    ASSERT_EQ(points.cols, 1);
    const float h = static_cast<float>(1.2) / 2.f;
    const cv::Vec3f expected[4] = {{-1, h, 0}, {1, h, 0}, {1, -h, 0}, {-1, -h, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points.at<cv::Vec3f>(i), expected[i]) << "point " << i;

    struct Case {
        double ab, bc;
        const char* err;
    };
    const Case cases[] = {{1.7, 0, "dBC > 0"},
                          {1.7, -2, "dBC > 0"},
                          {0, 1.7, "dAB > 0"},
                          {-1, 1.7, "dAB > 0"},
                          {1.7, 1e-60, "dBC > 0"}};  // 0 as a float
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ab) + " x " + std::to_string(c.bc));
        try {
            GetSingleMarkerObjectPoints2(c.ab, c.bc, points);
            ADD_FAILURE() << "no error raised";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.code, cv::Error::StsAssert);
            EXPECT_EQ(e.err, c.err);
        }
    }
}
