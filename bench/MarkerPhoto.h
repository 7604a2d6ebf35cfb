// A synthetic camera photo with a marker in it, shared by the marker
// benchmarks.
#pragma once

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "orientation/CameraModel.h"

#include <cstdint>
#include <vector>

namespace bench {

// The calibration the marker photos are rendered for (6000 x 4000).
inline void TakeMarkerCamera(CameraModel& camera) {
    camera.width = 6000;
    camera.height = 4000;
    camera.fpix = 5200;
    camera.cx = 3010;
    camera.cy = 1990;
}

// A textured ground with a marker on a white sheet, seen at an angle that
// changes from photo to photo. The sheet's place suits a 6000 x 4000 photo
// and `seed` below 8.
inline cv::Mat RenderMarkerPhoto(int seed, int width, int height) {
    cv::RNG rng(std::uint64_t(seed) * 104729 + 3);
    cv::Mat coarse(height / 16, width / 16, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 30, 220);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);

    cv::Mat bits;
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 0, 800, bits,
                          1);
    cv::Mat sheet(1200, 1200, CV_8UC3, cv::Scalar(235, 235, 235));
    cv::Mat ink;
    cv::cvtColor(bits, ink, cv::COLOR_GRAY2BGR);
    ink.copyTo(sheet(cv::Rect(200, 200, 800, 800)));

    const double s = 500 + 70 * seed;  // the sheet's size in the photo
    const cv::Point2f c(float(1500 + 400 * seed), float(1200 + 200 * (seed % 4)));
    const float skew = float(0.25 * s * ((seed % 3) - 1));
    const std::vector<cv::Point2f> from = {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}};
    const std::vector<cv::Point2f> to = {
        c + cv::Point2f(float(-s / 2) + skew, float(-s / 2)),
        c + cv::Point2f(float(s / 2) + skew, float(-s / 2) + 0.1f * float(s)),
        c + cv::Point2f(float(s / 2), float(s / 2)),
        c + cv::Point2f(float(-s / 2), float(s / 2) - 0.05f * float(s))};
    cv::warpPerspective(sheet, photo, cv::getPerspectiveTransform(from, to), photo.size(),
                        cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::Mat noise(photo.size(), CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    photo += noise;
    return photo;
}

}  // namespace bench
