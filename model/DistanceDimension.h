#pragma once

// A dimension that measures the distance between its two end nodes (the
// shape's nodeA and nodeB). Lets the camera tuning find a Plan's dimension
// lines and read their lengths without knowing the drawing classes.
class DistanceDimension {
public:
    virtual ~DistanceDimension() = default;
    // The length last measured, in metres.
    virtual double MeasuredLength() const = 0;
};
