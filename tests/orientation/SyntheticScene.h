#pragma once

// A scene made for the orientation tests: a measuring object on the ground,
// cameras of known pose, and photo pixels made by projecting through the
// program's own camera matrices with OpenCV, stored y up as pages keep them.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <QImage>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/Point3D.h"
#include "model/PointD.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "tests/support/TestEnvironment.h"

namespace scene {

// A camera of the scene: where it stands and how it is turned.
struct TrueCamera {
    std::string name;
    cv::Matx33d planToCamera;  // rows: the camera's x (right), y (down), z (forward)
    cv::Vec3d centre;          // in the Plan frame
    int width = 0;             // the photo's picture, pixels
    int height = 0;
};

inline TrueCamera LookAt(std::string name, cv::Vec3d eye, cv::Vec3d target, cv::Vec3d up, int width,
                         int height) {
    const cv::Vec3d z = cv::normalize(target - eye);
    const cv::Vec3d x = cv::normalize(z.cross(up));
    const cv::Vec3d y = z.cross(x);
    TrueCamera c;
    c.name = std::move(name);
    c.planToCamera = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
    c.centre = eye;
    c.width = width;
    c.height = height;
    return c;
}

// A calibrated camera with its principal point well off the picture's centre
// and noticeable radial and tangential distortion.
inline void Calibrate(CameraModel& model) {
    model.width = 4000;
    model.height = 3000;
    model.fpix = 3200.0;
    model.cx = 2050.3;
    model.cy = 1460.7;
    model.k1 = -0.06;
    model.k2 = 0.02;
    model.k3 = 0.001;
    model.p1 = 3e-4;
    model.p2 = -2e-4;
}

// Image positions (x right, y down) of the points on the camera's picture,
// through the model's matrices for that picture.
inline std::vector<cv::Point2d> ProjectToImage(CameraModel& model, const TrueCamera& cam,
                                               const std::vector<cv::Point3d>& points) {
    model.UpdateCameraMatrix(cam.width, cam.height);
    model.UpdateDistortionMatrix();
    cv::Vec3d rvec;
    cv::Rodrigues(cv::Mat(cam.planToCamera), rvec);
    const cv::Vec3d tvec = -(cam.planToCamera * cam.centre);
    std::vector<cv::Point2d> image;
    cv::projectPoints(points, rvec, tvec, model.cameraMatrix, model.distortionMatrix, image);
    return image;
}

// The stored (y-up) pixel of a point on the camera's photo.
inline PointD Pixel(CameraModel& model, const TrueCamera& cam, const cv::Point3d& p) {
    const cv::Point2d q = ProjectToImage(model, cam, {p})[0];
    return PointD{q.x, cam.height - q.y};
}

inline bool InPicture(CameraModel& model, const TrueCamera& cam, const cv::Point3d& p) {
    const cv::Vec3d c = cam.planToCamera * (cv::Vec3d(p) - cam.centre);
    const PointD px = Pixel(model, cam, p);
    return c[2] > 0 && px.x > 0 && px.x < cam.width && px.y > 0 && px.y < cam.height;
}

// A photo page of the camera: a picture of its size and the measuring object
// (sides ab x bc on the ground, centred on the origin) with its corners
// A, B, C, D where the camera sees them. No pose yet.
inline std::unique_ptr<Manag> MakePage(CameraModel& model, const TrueCamera& cam, double ab,
                                       double bc) {
    auto page = std::make_unique<Manag>();
    page->name = cam.name;
    page->pagePicture->SetImageSize(cam.width, cam.height);
    const std::vector<cv::Point3d> corners{
        {-ab / 2, -bc / 2, 0}, {ab / 2, -bc / 2, 0}, {ab / 2, bc / 2, 0}, {-ab / 2, bc / 2, 0}};
    PointD px[4];
    for (int i = 0; i < 4; ++i)
        px[i] = Pixel(model, cam, corners[i]);
    page->nodeList.Add(new Orientir(px[0], px[1], px[2], px[3]));
    return page;
}

inline Point3D ToPoint3D(const cv::Point3d& p) {
    return Point3D{p.x, p.y, p.z};
}

inline double Distance(const Point3D& a, const Point3D& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// The cameras of the scene: two landscape photos and one portrait photo from
// three sides, and one landscape photo straight from above.
// A blank picture file of the camera's size, made once per size, so the
// pose pass sees a photo.
inline std::string PictureOfSize(int w, int h) {
    static std::map<std::pair<int, int>, std::string> made;
    auto& path = made[{w, h}];
    if (path.empty()) {
        path = testenv::NewTempDir("scene") + "/blank.png";
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        img.save(QString::fromStdString(path));
    }
    return path;
}

inline std::vector<TrueCamera> Cameras() {
    return {
        LookAt("south-west", {-6.0, -7.0, 4.5}, {0.3, 0.2, 0.5}, {0, 0, 1}, 4000, 3000),
        LookAt("east, portrait", {8.0, -1.5, 3.0}, {0.0, 0.0, 0.6}, {0, 0, 1}, 3000, 4000),
        LookAt("north", {1.0, 9.0, 6.5}, {0.0, 0.0, 0.0}, {0, 0, 1}, 4000, 3000),
        LookAt("above", {0.0, 0.0, 10.0}, {0.0, 0.0, 0.0}, {0, 1, 0}, 4000, 3000),
    };
}

// Points of the scene: on the ground (z = 0) and above it.
inline std::vector<cv::Point3d> Points() {
    return {{2.1, -1.3, 0.0}, {-1.7, 2.4, 0.9},  {0.4, 0.3, 1.8},   {-2.5, -2.0, 0.35},
            {2.6, 1.5, 1.2},  {0.0, 2.0, 0.0},   {-0.9, -0.6, 0.0}, {1.25, 2.75, 0.0},
            {-3.0, 0.5, 0.0}, {0.85, -0.85, 0.0}};
}

}  // namespace scene
