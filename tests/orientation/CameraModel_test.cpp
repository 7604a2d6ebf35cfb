#include <gtest/gtest.h>

#include <optional>

#include "orientation/CameraModel.h"

namespace {

void ExpectMatrix(const cv::Mat& m, const float (&expected)[3][3]) {
    ASSERT_EQ(m.type(), CV_32F);
    ASSERT_EQ(m.rows, 3);
    ASSERT_EQ(m.cols, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.at<float>(r, c), expected[r][c]) << "row " << r << " column " << c;
}

}  // namespace

TEST(CameraModel, NewObjectHoldsTheDefaultSimpleModelAndNoMatrices) {
    CameraModel model;
    EXPECT_EQ(model.focus, 0.006);
    EXPECT_EQ(model.diag, 0.007);
    EXPECT_EQ(model.xf, 0.0);
    EXPECT_EQ(model.yf, 0.0);
    EXPECT_EQ(model.xm, 0.0);
    EXPECT_EQ(model.ym, 0.0);
    EXPECT_EQ(model.distor, 4000.0);
    EXPECT_FALSE(model.calibMode);
    EXPECT_FALSE(model.simpleModelEdited);
    EXPECT_TRUE(model.cameraMatrix.empty());
    EXPECT_TRUE(model.distortionMatrix.empty());
}

TEST(CameraModel, CameraMatrixExchangesThePrincipalPointForPortraitPictures) {
    CameraModel model;
    model.fpix = 3284.52;
    model.cx = 2003.47;
    model.cy = 1491.86;
    const float f = static_cast<float>(model.fpix);
    const float cx = static_cast<float>(model.cx);
    const float cy = static_cast<float>(model.cy);
    const float landscape[3][3] = {{f, 0, cx}, {0, f, cy}, {0, 0, 1}};
    const float portrait[3][3] = {{f, 0, cy}, {0, f, cx}, {0, 0, 1}};

    struct Case {
        int width, height;
        bool portrait;
    };
    const Case cases[] = {
        {4000, 3000, false}, {3000, 3000, false},  // square: landscape form
        {3000, 4000, true},  {0, 0, false},        // page without a picture
        {2999, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        model.UpdateCameraMatrix(c.width, c.height);
        ExpectMatrix(model.cameraMatrix, c.portrait ? portrait : landscape);
    }

    // Each call builds a new matrix: one handed out earlier keeps its values.
    model.UpdateCameraMatrix(4000, 3000);
    const cv::Mat earlier = model.cameraMatrix;
    model.UpdateCameraMatrix(3000, 4000);
    ExpectMatrix(earlier, landscape);
    ExpectMatrix(model.cameraMatrix, portrait);
}

TEST(CameraModel, DistortionMatrixHoldsFloatsWithK3Last) {
    CameraModel model;
    model.k1 = 0.1;
    model.k2 = -0.2;
    model.k3 = 0.5;
    model.p1 = 0.003;
    model.p2 = -0.004;
    model.UpdateDistortionMatrix();
    const cv::Mat& d = model.distortionMatrix;
    ASSERT_EQ(d.type(), CV_32F);
    ASSERT_EQ(d.rows, 1);
    ASSERT_EQ(d.cols, 5);
    EXPECT_EQ(d.at<float>(0, 0), 0.1f);
    EXPECT_EQ(d.at<float>(0, 1), -0.2f);
    EXPECT_EQ(d.at<float>(0, 2), 0.003f);
    EXPECT_EQ(d.at<float>(0, 3), -0.004f);
    EXPECT_EQ(d.at<float>(0, 4), 0.5f);
    EXPECT_NE(static_cast<double>(d.at<float>(0, 0)), 0.1);  // the float, not the double
}

TEST(CameraModel, TakingADatabaseRecordBuildsTheLandscapeForm) {
    CameraModel model;
    CalibrationRecord r;
    r.width = 3000;  // a record of a portrait calibration still gets the landscape form
    r.height = 4000;
    r.cx = 1496.5;
    r.cy = 2012.25;
    r.fpix = 3300.75;
    r.k1 = 0.04;
    r.k2 = -0.12;
    r.k3 = 0.09;
    r.p1 = 0.0004;
    r.p2 = -0.0002;
    model.TakeCalibration(r);
    EXPECT_EQ(model.width, 3000);
    EXPECT_EQ(model.height, 4000);
    EXPECT_EQ(model.k3, 0.09);
    const float landscape[3][3] = {{3300.75f, 0, 1496.5f}, {0, 3300.75f, 2012.25f}, {0, 0, 1}};
    ExpectMatrix(model.cameraMatrix, landscape);
    ASSERT_EQ(model.distortionMatrix.cols, 5);
    EXPECT_EQ(model.distortionMatrix.at<float>(0, 2), 0.0004f);
    EXPECT_EQ(model.distortionMatrix.at<float>(0, 4), 0.09f);

    SimpleModelRecord s{0.0282, 0.018, 120, 4e-05, -3e-05, 1e-05, -2e-05};
    model.TakeSimpleModel(s);
    EXPECT_EQ(model.diag, 0.0282);
    EXPECT_EQ(model.focus, 0.018);
    EXPECT_EQ(model.nominalFocus, 0.018);
    EXPECT_EQ(model.distor, 120);
    EXPECT_EQ(model.xf, 4e-05);
    EXPECT_EQ(model.yf, -3e-05);
    EXPECT_EQ(model.xm, 1e-05);
    EXPECT_EQ(model.ym, -2e-05);
}

TEST(CameraModel, TheLiveObjectIsTheInstance) {
    std::optional<CameraModel> model;
    model.emplace();
    EXPECT_EQ(CameraModelInstance(), &*model);
    model.reset();
    EXPECT_EQ(CameraModelInstance(), nullptr);
}
