#pragma once

#include <string>

#include "orientation/CalibrationRecord.h"

// What the new-camera dialog holds for the camera it adds: its name and the
// calibration in pixels. The imports of a calibration report change only the
// values the report names.
struct CalibMrvValues {
    std::string make;
    std::string model;
    std::string serial;
    int width = 0;
    int height = 0;
    double focus = 0;  // stored as the record's fpix
    double cx = 0;
    double cy = 0;
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;
    double p1 = 0;
    double p2 = 0;

    bool operator==(const CalibMrvValues&) const = default;
};

// The calibration the values describe, for the range checks.
inline CalibrationRecord RecordOf(const CalibMrvValues& v) {
    CalibrationRecord r;
    r.width = v.width;
    r.height = v.height;
    r.fpix = v.focus;
    r.cx = v.cx;
    r.cy = v.cy;
    r.k1 = v.k1;
    r.k2 = v.k2;
    r.k3 = v.k3;
    r.p1 = v.p1;
    r.p2 = v.p2;
    return r;
}
