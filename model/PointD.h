#pragma once

// A 2-D point, y up (metres on the Plan, pixels on a photo page).
struct PointD {
    double x = 0;
    double y = 0;

    friend bool operator==(const PointD&, const PointD&) = default;
};
