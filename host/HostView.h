#pragma once

#include "model/PointD.h"

class Shape;

// A view of the main window as the feature dialogs touch it: focus, repaint
// and the Plan's creation tools that a dialog drives.
class HostView {
public:
    virtual ~HostView() = default;

    // The view's window becomes active and the view takes the keyboard.
    virtual void TakeFocus() = 0;
    // A repaint of the view is queued.
    virtual void Repaint() = 0;

    // A picture fragment or a car outline to place with the next click;
    // false when the shape is not taken.
    virtual bool StartPlacingPicture(Shape* shape) = 0;
    // The shape under construction is left.
    virtual void LeaveCurrentTool() = 0;
    // The line panel: a point typed as coordinates, the colour of the shape
    // being drawn, the typed offset of a parallel, the typed fillet radius.
    virtual void AddTypedLinePoint(PointD point) = 0;
    virtual void SetNewShapeColor(int r, int g, int b) = 0;
    virtual void ApplyTypedDistance(double distance) = 0;
    virtual void ApplyTypedRadius() = 0;
    // The curve panel's "Завершить сплайн".
    virtual void FinishSpline() = 0;
    // The crater wizard's crater is placed with the next clicks.
    virtual void StartCrater() = 0;
};
