#pragma once

class QPainter;
class Shape;
class ShapeList;
class ViewPort;

// Searches over what the Plan view shows: the shown plan's lists, or the
// lists gathered from all parts while the general plan is shown.
ShapeList* ShownPlanNodes();
ShapeList* ShownPlanShapes();

// The first straight line (any band width) whose outline is under the
// cursor / was hit by the last outline test.
Shape* FindSlineAt(QPainter& g, const ViewPort& vp);
Shape* FindHoveredSline();
// The first thin straight line or curve; band lines are never found.
Shape* FindLineAt(QPainter& g, const ViewPort& vp);
Shape* FindHoveredLine();
Shape* FindSplineAt(QPainter& g, const ViewPort& vp);

// The order of the pick search: higher priority first.
bool ByPickPriority(const Shape* a, const Shape* b);
