#pragma once

// The shape factory's codes. While a shape is being created the main frame's
// tool mode holds the same number.
enum class ShapeType : int {
    Sline = 1,
    MapNode = 3,
    MapNodeMono = 4,
    Orientir = 6,
    BmpRectFile = 8,
    BmpRectStream = 9,
    BmpRectFrag = 10,
    RectShape = 11,
    DimLine = 12,
    DimPlan = 13,
    DimAngle = 14,
    MyText = 17,
    TsNode = 18,
    Voronka = 19,
    ParalLine = 22,
    PerpenLine = 23,
    StretchLine = 24,
    FilletLine = 25,
    ChangeParam = 26,
    Spline = 27,
    DimSpline = 28,
    OrientLine = 30,
    LineView = 31,
    SlineHide = 32,
    PointMulti2 = 34,
};
