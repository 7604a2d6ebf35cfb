#pragma once

// The older, simple camera model of the camera database: sensor diagonal,
// focus and offsets in metres, distortion as a plain number. Only the
// calibration dialogs use it.
struct SimpleModelRecord {
    double diag = 0;
    double f = 0;
    double distor = 0;
    double xf = 0;
    double yf = 0;
    double xm = 0;
    double ym = 0;
};
