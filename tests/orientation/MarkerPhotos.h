#pragma once

// Photos of ArUco markers lying on the ground, as a test camera takes them:
// rendered through OpenCV with anti-aliased edges and light noise, with the
// true corner positions beside them.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"

namespace markerphotos {

// The test camera: 800 x 600 pictures, no distortion, so that a marker on
// the ground maps into the photo by a plain homography.
constexpr int kWidth = 800, kHeight = 600;
constexpr double kFocal = 900, kCx = 400, kCy = 300;
inline const cv::Matx33d kK(kFocal, 0, kCx, 0, kFocal, kCy, 0, 0, 1);

inline void Calibrate(CameraModel& camera) {
    camera.width = kWidth;
    camera.height = kHeight;
    camera.fpix = kFocal;
    camera.cx = kCx;
    camera.cy = kCy;
}

// A camera standing at eye (Plan frame) and looking at target, the image's
// up direction towards `up`.
struct View {
    const char* name;
    cv::Vec3d eye, target, up;

    cv::Matx33d PlanToCamera() const {  // rows: camera x (right), y (down), z (forward)
        const cv::Vec3d z = cv::normalize(target - eye);
        const cv::Vec3d x = cv::normalize(z.cross(up));
        const cv::Vec3d y = z.cross(x);
        return {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]};
    }
};

// A marker lying on the ground (z = 0) of the Plan frame, its edges along x
// and y, its top edge (corners 0 and 1) towards +y.
struct Marker {
    int id;
    double x, y;  // centre
    double side;
};

// Marker corners 0..3 as OpenCV numbers them, in the Plan frame.
inline std::vector<cv::Point3d> MarkerCorners(const Marker& m, double scale = 1.0) {
    const double h = m.side / 2 * scale;
    return {
        {m.x - h, m.y + h, 0}, {m.x + h, m.y + h, 0}, {m.x + h, m.y - h, 0}, {m.x - h, m.y - h, 0}};
}

inline std::vector<cv::Point2d> Project(const View& v, const cv::Matx33d& k,
                                        const std::vector<cv::Point3d>& points) {
    const cv::Matx33d r = v.PlanToCamera();
    cv::Vec3d rvec;
    cv::Rodrigues(cv::Mat(r), rvec);
    const cv::Vec3d tvec = -(r * v.eye);
    std::vector<cv::Point2d> image;
    cv::projectPoints(points, rvec, tvec, k, cv::noArray(), image);
    return image;
}

// The supersampled photo is drawn at four times the size. Pixel centres
// stand at integers in both images: x_big = (x + 0.5) * 4 - 0.5.
constexpr int kSuper = 4;
inline cv::Matx33d SupersampledCamera() {
    return {kFocal * kSuper, 0, (kCx + 0.5) * kSuper - 0.5, 0, kFocal * kSuper,
            (kCy + 0.5) * kSuper - 0.5, 0, 0, 1};
}

// Textured ground filling the supersampled photo: smooth blotches of grey.
inline cv::Mat SupersampledGround(cv::RNG& rng) {
    cv::Mat coarse(kHeight / 12, kWidth / 12, CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, 40, 200);
    cv::Mat canvas;
    cv::resize(coarse, canvas, cv::Size(kWidth * kSuper, kHeight * kSuper), 0, 0, cv::INTER_CUBIC);
    return canvas;
}

// The supersampled photo averaged down to the camera's size (edges
// anti-aliased as a lens and sensor would make them), with light noise.
inline cv::Mat AveragedDown(const cv::Mat& canvas, cv::RNG& rng) {
    cv::Mat small;
    cv::resize(canvas, small, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
    cv::Mat noise(small.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2.0);
    small += noise;
    cv::Mat grey, photo;
    small.convertTo(grey, CV_8U);
    cv::cvtColor(grey, photo, cv::COLOR_GRAY2BGR);
    return photo;
}

// Root mean square distance of stored (y-up) corners A, B, C, D from the
// true image corners 3, 2, 1, 0.
inline double CornerRms(const Orientir& o, const std::vector<cv::Point2d>& truth) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d t = truth[3 - k];
        const PointD p = o.corners[k].position;
        sum += std::pow(p.x - t.x, 2) + std::pow(p.y - (kHeight - t.y), 2);
    }
    return std::sqrt(sum / 4);
}

struct RenderedPhoto {
    cv::Mat image;                                // BGR, y down
    std::vector<std::vector<cv::Point2d>> truth;  // per marker: corners 0..3, image frame
};

// The photo the test camera takes of the markers: OpenCV's marker pictures
// with a white margin, warped by the projection's homography onto a
// textured ground at four times the size, averaged down (so edges are
// anti-aliased as a lens and sensor would make them), with light noise.
inline RenderedPhoto Render(const View& view, const std::vector<Marker>& markers, int seed) {
    cv::RNG rng(static_cast<std::uint64_t>(seed) * 7919 + 17);
    cv::Mat canvas = SupersampledGround(rng);
    const cv::Size big = canvas.size();
    const cv::Matx33d kBig = SupersampledCamera();

    RenderedPhoto photo;
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    constexpr int kMarkerPixels = 480, kMargin = 120;  // margin: a quarter of the side
    for (const Marker& m : markers) {
        cv::Mat bits;
        cv::aruco::drawMarker(dictionary, m.id, kMarkerPixels, bits, 1);
        const int n = kMarkerPixels + 2 * kMargin;
        cv::Mat sheet(n, n, CV_32F, cv::Scalar(235));
        cv::Mat ink;
        bits.convertTo(ink, CV_32F, (235.0 - 25.0) / 255.0, 25.0);
        ink.copyTo(sheet(cv::Rect(kMargin, kMargin, kMarkerPixels, kMarkerPixels)));
        // The sheet's outer edges (pixel edges at -0.5 and n - 0.5) lie at 1.5
        // times the marker's side.
        const std::vector<cv::Point2d> outer = Project(view, kBig, MarkerCorners(m, 1.5));
        const std::vector<cv::Point2f> from = {
            {-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
        const std::vector<cv::Point2f> to(outer.begin(), outer.end());
        // Only the sheet's bounding box is warped: the whole picture is large.
        const cv::Rect box =
            (cv::boundingRect(to) + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(cv::Point(), big);
        const cv::Matx33d shift(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
        const cv::Mat h = cv::Mat(shift) * cv::getPerspectiveTransform(from, to);
        cv::Mat warped, cover;
        cv::warpPerspective(sheet, warped, h, box.size(), cv::INTER_LINEAR);
        cv::warpPerspective(cv::Mat(n, n, CV_32F, cv::Scalar(1)), cover, h, box.size(),
                            cv::INTER_LINEAR);
        cv::Mat ground = canvas(box);
        const cv::Mat blended = warped.mul(cover) + ground.mul(1 - cover);
        blended.copyTo(ground);
        const std::vector<cv::Point2d> truth = Project(view, kK, MarkerCorners(m));
        photo.truth.push_back(truth);
    }
    photo.image = AveragedDown(canvas, rng);
    return photo;
}

// The photo becomes the page's picture, as if read from a document.
inline void LoadPicture(Manag& page, const cv::Mat& image, const std::string& name) {
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".bmp", image, bytes));
    page.pagePicture->LoadFromStream(std::string(bytes.begin(), bytes.end()), name, name, name);
    page.name = name;
}

}  // namespace markerphotos
