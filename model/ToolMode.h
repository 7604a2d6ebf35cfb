#pragma once

// The main frame's current tool mode. For creating modes the value equals the
// ShapeType of the shape being created.
namespace ToolMode {
enum : int {
    None = 0,
    Sline = 1,
    MapNode = 3,
    MapNodeMono = 4,
    Orientir = 6,
    CalibDialog = 7,
    BmpRectFrag = 10,
    RectShape = 11,
    DimLine = 12,
    DimPlan = 13,
    DimAngle = 14,
    Move = 15,
    Delete = 16,
    MyText = 17,
    Voronka = 19,
    PickVoronka = 20,
    PropDialog = 21,
    ParalLine = 22,
    PerpenLine = 23,
    StretchLine = 24,
    FilletLine = 25,
    ChangeParam = 26,
    Spline = 27,
    DimSpline = 28,
    CarDialog = 29,
    OrientLine = 30,
    // Joining a partial plan to the general plan: its anchor marker, then
    // the anchor and the direction on the general plan.
    PointMulti2 = 34,
    JoinAnchor = 35,
    JoinAngle = 36,
};
}  // namespace ToolMode
