#include "orientation/Calculate.h"

#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/Orientir.h"
#include "orientation/CalibrationLimits.h"
#include "orientation/CameraModel.h"

namespace {

// Three consecutive corners on one line (or two of them the same) leave the
// pose undetermined; solvePnP would still answer, with a meaningless pose.
bool IsDegenerateQuad(const std::vector<cv::Point2f>& p) {
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
        const cv::Point2d e1 = b - a, e2 = c - b;
        const double cross = e1.x * e2.y - e1.y * e2.x;
        if (!(std::abs(cross) > 1e-6 * std::hypot(e1.x, e1.y) * std::hypot(e2.x, e2.y)))
            return true;
    }
    return false;
}

std::string FailurePrefix(const Manag& page) {
    std::string s = "Положение камеры не вычислено";
    const std::string name = page.PhotoName();
    if (!name.empty())
        s += " (фотография \"" + name + "\")";
    return s + ": ";
}

bool AllFinite(const cv::Mat& m) {
    return cv::checkRange(m);
}

}  // namespace

void GetSingleMarkerObjectPoints2(double dAB, double dBC, cv::OutputArray objPoints) {
    const float w = static_cast<float>(dAB);
    const float h = static_cast<float>(dBC);
    if (!(h > 0))
        cv::error(cv::Error::StsAssert, "dBC > 0", "GetSingleMarkerObjectPoints2", "Calculate",
                  __LINE__);
    // A side A->B of 0 makes solvePnP fail and a negative one mirrors the
    // object, which gives a pose below the ground without any error.
    if (!(w > 0))
        cv::error(cv::Error::StsAssert, "dAB > 0", "GetSingleMarkerObjectPoints2", "Calculate",
                  __LINE__);
    objPoints.create(4, 1, CV_32FC3);
    cv::Mat m = objPoints.getMat();
    m.ptr<cv::Vec3f>(0)[0] = cv::Vec3f(-w / 2.f, h / 2.f, 0);
    m.ptr<cv::Vec3f>(0)[1] = cv::Vec3f(w / 2.f, h / 2.f, 0);
    m.ptr<cv::Vec3f>(0)[2] = cv::Vec3f(w / 2.f, -h / 2.f, 0);
    m.ptr<cv::Vec3f>(0)[3] = cv::Vec3f(-w / 2.f, -h / 2.f, 0);
}

void EstimatePoseSingleMarkers2(cv::InputArrayOfArrays corners, double dAB, double dBC,
                                cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                                cv::OutputArray rvecs, cv::OutputArray tvecs,
                                cv::OutputArray objPoints) {
    cv::Mat markerObjPoints;
    GetSingleMarkerObjectPoints2(dAB, dBC, markerObjPoints);
    SolvePosesOfCornerSets(markerObjPoints, corners, cameraMatrix, distCoeffs, rvecs, tvecs,
                           objPoints);
}

void SolvePosesOfCornerSets(const cv::Mat& objectPoints, cv::InputArrayOfArrays corners,
                            cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                            cv::OutputArray rvecs, cv::OutputArray tvecs,
                            cv::OutputArray objPoints) {
    const int n = static_cast<int>(corners.total());
    rvecs.create(n, 1, CV_64FC3);
    tvecs.create(n, 1, CV_64FC3);
    cv::Mat r = rvecs.getMat(), t = tvecs.getMat();
    for (int i = 0; i < n; ++i)
        cv::solvePnP(objectPoints, corners.getMat(i), cameraMatrix, distCoeffs,
                     r.at<cv::Vec3d>(i), t.at<cv::Vec3d>(i), false, cv::SOLVEPNP_ITERATIVE);
    if (objPoints.needed())
        objectPoints.convertTo(objPoints, -1);
}

void MakePoseMatrix(cv::InputArray rvec, cv::InputArray tvec, cv::OutputArray pose) {
    cv::Mat r;
    cv::Rodrigues(rvec, r);
    cv::Mat t = tvec.getMat();
    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
    r.copyTo(m(cv::Rect(0, 0, 3, 3)));
    for (int i = 0; i < 3; ++i)
        m.at<double>(i, 3) = t.at<double>(i);
    m.copyTo(pose);
}

void StorePose(const cv::Mat& cameraToPlan, Orientir& orientir, Manag& page) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            orientir.rotation[r][c] = cameraToPlan.at<double>(r, c);
    for (int i = 0; i < 3; ++i)
        orientir.cameraPos[i] = cameraToPlan.at<double>(i, 3);
    page.cameraPosition.x = orientir.cameraPos[0];
    page.cameraPosition.y = orientir.cameraPos[1];
    page.cameraPosition.z = orientir.cameraPos[2];
}

cv::Size PagePictureSize(const Manag& page) {
    if (!page.pagePicture)
        return {0, 0};
    const BmpRect::Info info = page.pagePicture->GetInfo();
    return {info.width, info.height};
}

CalibrationRecord CalibrationOf(const CameraModel& camera) {
    CalibrationRecord r;
    r.width = camera.width;
    r.height = camera.height;
    r.cx = camera.cx;
    r.cy = camera.cy;
    r.fpix = camera.fpix;
    r.k1 = camera.k1;
    r.k2 = camera.k2;
    r.k3 = camera.k3;
    r.p1 = camera.p1;
    r.p2 = camera.p2;
    return r;
}

bool HasCalibration(const CameraModel& camera) {
    // A value no lens has gives a matrix with no meaningful pose (a focal
    // length beyond float turns every corner into one point).
    return CalibrationFault(CalibrationOf(camera)).empty();
}

bool SideUsable(double side) {
    return side >= kMinSideMetres && side <= kMaxSideMetres;
}

bool SidesUsable(double dAB, double dBC) {
    return SideUsable(dAB) && SideUsable(dBC);
}

namespace {

// The pose of the page's measuring object (camera frame -> Plan frame), or
// false and why not (empty for a page without a complete object).
bool SolvePagePose(CameraModel& camera, const Manag& page, double dAB, double dBC, cv::Mat& pose,
                   std::string& error) {
    auto fail = [&](std::string text) {
        error = std::move(text);
        return false;
    };
    error.clear();
    Orientir* orientir = const_cast<Manag&>(page).FindOrientir();
    if (!orientir || orientir->corners.size() < 4)
        return false;
    if (!HasCalibration(camera))
        return fail(kNoCameraMessage);
    if (!SidesUsable(dAB, dBC))
        return fail(kBadSidesMessage);

    const cv::Size size = PagePictureSize(page);
    const int h = size.height;
    std::vector<cv::Point2f> imagePoints;
    for (int i = 0; i < 4; ++i) {
        const PointD p = orientir->corners[i].position;
        imagePoints.emplace_back(static_cast<float>(p.x), static_cast<float>(h - p.y));
    }
    camera.UpdateCameraMatrix(size.width, size.height);
    camera.UpdateDistortionMatrix();

    try {
        if (IsDegenerateQuad(imagePoints))
            return fail(FailurePrefix(page) +
                        "углы мерного объекта совпадают или лежат на одной прямой.");
        std::vector<cv::Point2f> ideal;
        cv::undistortPoints(imagePoints, ideal, camera.cameraMatrix, camera.distortionMatrix,
                            cv::noArray(), camera.cameraMatrix);
        // The corners are apart on the photo: what brings them together is
        // the camera's focal length and distortion.
        if (IsDegenerateQuad(ideal))
            return fail(FailurePrefix(page) +
                        "с фокусом и дисторсией фотокамеры углы мерного объекта сходятся в "
                        "точку или на одну прямую: калибровка не подходит к снимку.");
        // D, C, B, A: the order of the object points.
        const std::vector<std::vector<cv::Point2f>> sets{{ideal[3], ideal[2], ideal[1], ideal[0]}};
        cv::Mat rvecs, tvecs;
        // The corners are ideal pixels already: solvePnP gets no distortion,
        // or the lens would be taken out a second time.
        EstimatePoseSingleMarkers2(sets, dAB, dBC, camera.cameraMatrix, cv::noArray(), rvecs,
                                   tvecs);
        const cv::Vec3d rv = rvecs.at<cv::Vec3d>(0), tv = tvecs.at<cv::Vec3d>(0);
        cv::Mat m;
        MakePoseMatrix(cv::Mat(rv), cv::Mat(tv), m);
        pose = m.inv(cv::DECOMP_LU);
    } catch (const cv::Exception& e) {
        if (!(static_cast<float>(dAB) > 0) || !(static_cast<float>(dBC) > 0))
            return fail(kBadSidesMessage);
        return fail(FailurePrefix(page) + "ошибка OpenCV: " + e.err);
    }
    if (!AllFinite(pose))
        return fail(FailurePrefix(page) +
                    "по углам мерного объекта положение камеры не определяется.");
    return true;
}

}  // namespace

bool ComputePagePose(CameraModel& camera, Manag& page, double dAB, double dBC, std::string* error) {
    cv::Mat pose;
    std::string why;
    const bool solved = SolvePagePose(camera, page, dAB, dBC, pose, why);
    if (error)
        *error = why;
    if (!solved)
        return false;
    StorePose(pose, *page.FindOrientir(), page);
    return true;
}

bool CheckPagePose(CameraModel& camera, const Manag& page, double dAB, double dBC,
                   std::string* error) {
    cv::Mat pose;
    std::string why;
    const bool solved = SolvePagePose(camera, page, dAB, dBC, pose, why);
    if (error)
        *error = why;
    return solved;
}
