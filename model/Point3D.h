#pragma once

// A point of the Plan frame, metres.
struct Point3D {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const Point3D&, const Point3D&) = default;
};
