#pragma once

#include <QTransform>

#include "model/PointD.h"
#include "model/RectD.h"

class QPainter;

// The world transform of one drawing surface. Three spaces meet here: world
// (y up), drawing space (world with y negated, what shapes hand the painter)
// and device pixels (y down). The matrix maps drawing space to device.
class ViewPort {
public:
    static constexpr double kZoomStep = 1.21381376;
    static constexpr double kPrintZoomStep = 1.0081;

    // The matrix in the drawing library's single precision, row-vector form:
    // (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y + dy).
    struct Matrix {
        float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    };

    ViewPort() = default;
    virtual ~ViewPort() = default;

    void InitMatrix();
    bool HasMatrix() const { return hasMatrix_; }
    const Matrix& GetMatrix() const { return matrix_; }
    // A test seam on purpose: tests draw at an exact scale and offset; the
    // program sets the matrix through the zoom, pan and fit operations.
    void SetMatrix(const Matrix& m) { matrix_ = m; }
    QTransform Transform() const;

    // Replaces the painter's world transform by the matrix.
    virtual void ApplyTransform(QPainter& painter) const;

    void DeviceToWorld(PointD& p) const;
    // Maps a drawing-space point through the matrix and negates the result's y.
    void WorldToDevice(PointD& p) const;

    // How near, in photo pixels, a click is to a marked spot to count as on
    // it: a few pixels of the photo, and never less than the pointer can
    // tell apart at the zoom of the view.
    static constexpr double kSpotPixels = 3.0;
    static constexpr double kSpotScreenPixels = 1.5;
    double SpotReach() const;
    // Two places within `reach` of each other along both axes.
    static bool OnSpot(PointD a, PointD b, double reach);

    void Translate(double dx, double dy);
    void DragTo(PointD device);
    void ZoomAt(int wheelDelta, PointD centre);
    void FitToBounds(const RectD& bounds, int leftMargin);

    // The view's client area was resized: zoom and pan are dropped.
    void Resize(double width, double height);
    // Mouse move: the cursor in all three spaces.
    void SetCursorDevice(PointD device);

    PointD cursorWorld;    // the point of a click
    PointD cursorDrawing;  // cursorWorld with y negated
    PointD cursorDevice;
    // False while the pointer is outside the view: the cursor above is where
    // it was last, and nothing lies under the pointer there.
    bool pointerInside = true;
    double viewWidth = 0;
    double viewHeight = 0;
    PointD dragRef;
    double zoomStep = kZoomStep;
    double lastZoomFactor = 1.0;
    PointD lastZoomCentre;

private:
    // Appends (multiplies on the right) the given double matrix, storing floats.
    void Append(double m11, double m12, double m21, double m22, double dx, double dy);

    Matrix matrix_;
    bool hasMatrix_ = false;
};
