#pragma once

#include <string>

#include "model/MapNode.h"

// One corner A, B, C or D of a measuring object, numbered -1..-4 so that
// dimension lines and snapping can name it. Dragging a corner on a photo
// changes the measuring object and so the whole orientation.
class MapNodeOrient : public MapNode {
public:
    MapNodeOrient(PointD p, const std::string& name);
    MapNodeOrient(const MapNodeOrient& other) = default;
    MapNodeOrient& operator=(const MapNodeOrient& other) = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    // Names the series too where it is set.
    DimPoint GetPointRecord() override;

    // On the general plan, the series of the partial plan whose copy holds
    // this corner: the objects of several series have corners of the same
    // number, and may stand anywhere, even on one another.
    int series = DimPoint::kNone;
};
