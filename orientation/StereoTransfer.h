#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/PointD.h"

class MapNode;
class MapNodeMono;
class ShapeList;

// What follows the placing and the dragging of a situation point on the two
// photos the photo views show (L on the left, R on the right). Every
// reconstruction takes L's pixel first. Pixels are photo positions, y up.

// A stereo node of that number was just placed on L or R. With both nodes
// there the point is solved and put on the Plan; with one, its epipolar
// curve is traced on the other photo and the main window waits for the
// partner (stereo-pending).
void ProcessStereoNode(int number);

// A dragged photo node was dropped; ownerList is its page's node list. The
// pair is solved again and its Plan node moved; without a point (degenerate
// geometry) everything keeps its last state.
void UpdateStereoNodeOnPlan(MapNode& node, ShapeList* ownerList);
void UpdateMonoNodeOnPlan(MapNodeMono& node, ShapeList* ownerList);

// Mouse moves while a node of that number waits for its partner on the
// other photo: the view under the cursor reads out the skew distance between
// the waiting node's ray and the cursor's ray.
void ShowLeftCursorReadout(PointD cursor, int number);
void ShowRightCursorReadout(PointD cursor, int number);
// "3   0.012": the photo's number, three blanks, the skew in metres.
std::string CursorReadoutText(int pageNumber, double skew);

// Which photo holds the node whose curve is traced; the curve goes on the other.
enum class CurveSide : int {
    OnRight = 1,  // the node is on L
    OnLeft = 2,   // the node is on R
};

// Whether the node's epipolar curve crosses the bottom (top) edge of the
// trace photo, probed at a hundred steps along the edge.
bool CurveCrossesBottom(const MapNode& node, CurveSide side);
bool CurveCrossesTop(const MapNode& node, CurveSide side);

// Trace the node's curve on the other photo as segments numbered like the
// node: one crossing per column (row) at every hundredth of the picture's
// width (height), each found to a thousandth of a pixel and joined to the
// previous one. A column without a crossing adds nothing.
void TraceEpipolarByColumns(const MapNode& node, CurveSide side, bool grey);
void TraceEpipolarByRows(const MapNode& node, CurveSide side, bool grey);

// The crossing on one column (row) of the trace photo, for the skew along it
// at t = 0..extent: the first of 40 pairs whose skews differ in sign becomes
// the bracket of the next pass, until it is narrower than a thousandth of a
// pixel. A bracket must start below `extent`, so a crossing just beyond the
// picture's far edge does not count. None when the line holds no crossing,
// also when skews of none, 0 or not finite lose the bracket on the way.
std::optional<double> FindCrossingOnLine(const std::function<std::optional<double>(double)>& skewAt,
                                         double extent);
