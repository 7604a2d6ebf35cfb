#include "orientation/CameraModel.h"

namespace {
CameraModel* g_instance = nullptr;
}

CameraModel* CameraModelInstance() {
    return g_instance;
}

CameraModel::CameraModel() {
    g_instance = this;
}

CameraModel::~CameraModel() {
    if (g_instance == this)
        g_instance = nullptr;
}

void CameraModel::UpdateDistortionMatrix() {
    // A new matrix each time: a header taken earlier keeps the old values.
    cv::Mat m(1, 5, CV_32F);
    m.at<float>(0, 0) = static_cast<float>(k1);
    m.at<float>(0, 1) = static_cast<float>(k2);
    m.at<float>(0, 2) = static_cast<float>(p1);
    m.at<float>(0, 3) = static_cast<float>(p2);
    m.at<float>(0, 4) = static_cast<float>(k3);
    distortionMatrix = m;
}

void CameraModel::UpdateCameraMatrix(int pictureWidth, int pictureHeight) {
    const bool portrait = pictureWidth < pictureHeight;
    const float f = static_cast<float>(fpix);
    const float u = static_cast<float>(portrait ? cy : cx);
    const float v = static_cast<float>(portrait ? cx : cy);
    cv::Mat m = (cv::Mat_<float>(3, 3) << f, 0, u, 0, f, v, 0, 0, 1);
    cameraMatrix = m;
}

void CameraModel::TakeCalibration(const CalibrationRecord& r) {
    width = r.width;
    height = r.height;
    cx = r.cx;
    cy = r.cy;
    fpix = r.fpix;
    k1 = r.k1;
    k2 = r.k2;
    k3 = r.k3;
    p1 = r.p1;
    p2 = r.p2;
    UpdateCameraMatrix(0, 0);
    UpdateDistortionMatrix();
}

void CameraModel::TakeSimpleModel(const SimpleModelRecord& r) {
    diag = r.diag;
    focus = r.f;
    nominalFocus = r.f;
    distor = r.distor;
    xf = r.xf;
    yf = r.yf;
    xm = r.xm;
    ym = r.ym;
}
