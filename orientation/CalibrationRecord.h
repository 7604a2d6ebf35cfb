#pragma once

// A camera's full calibration as the camera database holds it. Sizes and
// focal length in pixels; the principal point in the image frame (x right,
// y down from the top-left corner).
struct CalibrationRecord {
    double width = 0;
    double height = 0;
    double cx = 0;
    double cy = 0;
    double fpix = 0;
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;
    double p1 = 0;
    double p2 = 0;
};
