#pragma once

#include <QIcon>

// The pictures of the palette buttons, drawn by the program itself on a
// 24 x 24 grid, so they stay sharp at any device-pixel ratio.
enum class PaletteIcon {
    Primitives,
    Fragments,
    Dimensions,
    Editing,
    Undo,
    Redo,
    Line,
    Spline,
    Text,
    Cars,
    Fragment,
    DimPlan,
    DimAngle,
    DimSpline,
    Delete,
    Move,
    ChangeParam,
    Colour,
    Print,
};

QIcon MakePaletteIcon(PaletteIcon icon);
