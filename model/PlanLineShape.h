#pragma once

class MapNode;
class QPainter;
class Shape;
class ViewPort;

// What the Plan searches ask of the line-like classes of later folders.

// A shape whose two ends carry embedded markers that snap like nodes
// (straight lines, XY dimensions).
class EndMarkerHolder {
public:
    virtual ~EndMarkerHolder() = default;
    virtual MapNode& StartMarker() = 0;
    virtual MapNode& EndMarker() = 0;
};

// A shape found by its drawn outline (straight lines, curves).
class OutlineShape {
public:
    virtual ~OutlineShape() = default;
    // Tests the outline under the cursor; on a hit draws it highlighted,
    // remembers the hit and answers the shape, else null.
    virtual Shape* HitTestOutline(QPainter& g, const ViewPort& vp) = 0;
    // The shape when the last outline test hit it, else null.
    virtual Shape* HoveredOrNull() = 0;
};
