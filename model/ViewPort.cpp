#include "model/ViewPort.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

void ViewPort::InitMatrix() {
    matrix_ = Matrix{};
    hasMatrix_ = true;
}

QTransform ViewPort::Transform() const {
    return QTransform(matrix_.m11, matrix_.m12, matrix_.m21, matrix_.m22, matrix_.dx, matrix_.dy);
}

void ViewPort::ApplyTransform(QPainter& painter) const {
    painter.resetTransform();
    painter.setWorldTransform(Transform());
}

void ViewPort::DeviceToWorld(PointD& p) const {
    const double a = matrix_.m11, b = matrix_.m12, c = matrix_.m21, d = matrix_.m22;
    const double det = a * d - b * c;
    if (det == 0) return;  // a singular matrix has no inverse; keep the point
    const double i11 = d / det, i12 = -b / det, i21 = -c / det, i22 = a / det;
    const double idx = -(matrix_.dx * i11 + matrix_.dy * i21);
    const double idy = -(matrix_.dx * i12 + matrix_.dy * i22);
    const double x = p.x, y = p.y;
    p.x = i11 * x + i21 * y + idx;
    p.y = -(i12 * x + i22 * y + idy);
}

double ViewPort::SpotReach() const {
    PointD a{0, 0}, b{kSpotScreenPixels, 0};
    DeviceToWorld(a);
    DeviceToWorld(b);
    return std::max(kSpotPixels, std::hypot(b.x - a.x, b.y - a.y));
}

bool ViewPort::OnSpot(PointD a, PointD b, double reach) {
    return std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach;
}

void ViewPort::WorldToDevice(PointD& p) const {
    const double x = p.x, y = p.y;
    p.x = matrix_.m11 * x + matrix_.m21 * y + matrix_.dx;
    p.y = -(matrix_.m12 * x + matrix_.m22 * y + matrix_.dy);
}

void ViewPort::Append(double m11, double m12, double m21, double m22, double dx, double dy) {
    // The appended matrix itself is held in floats first, as the drawing
    // library's matrices are.
    const float e11 = float(m11), e12 = float(m12), e21 = float(m21), e22 = float(m22);
    const float ex = float(dx), ey = float(dy);
    const Matrix& m = matrix_;
    Matrix r;
    r.m11 = float(double(m.m11) * e11 + double(m.m12) * e21);
    r.m12 = float(double(m.m11) * e12 + double(m.m12) * e22);
    r.m21 = float(double(m.m21) * e11 + double(m.m22) * e21);
    r.m22 = float(double(m.m21) * e12 + double(m.m22) * e22);
    r.dx = float(double(m.dx) * e11 + double(m.dy) * e21 + ex);
    r.dy = float(double(m.dx) * e12 + double(m.dy) * e22 + ey);
    matrix_ = r;
}

void ViewPort::Translate(double dx, double dy) { Append(1, 0, 0, 1, dx, dy); }

void ViewPort::DragTo(PointD device) {
    const double dx = device.x - dragRef.x, dy = device.y - dragRef.y;
    dragRef = device;
    Translate(dx, dy);
}

void ViewPort::ZoomAt(int wheelDelta, PointD centre) {
    lastZoomCentre = centre;
    const double f = static_cast<std::int16_t>(wheelDelta) > 0 ? zoomStep : 1.0 / zoomStep;
    lastZoomFactor = f;
    Append(f, 0, 0, f, -(f - 1) * centre.x, -(f - 1) * centre.y);
}

void ViewPort::FitToBounds(const RectD& bounds, int leftMargin) {
    if (!hasMatrix_) return;
    const double w = viewWidth, h = viewHeight;
    const PointD c{w / 2 + leftMargin / 2, h / 2};
    matrix_ = Matrix{};
    matrix_.dx = float(c.x - (bounds.minX + bounds.maxX) / 2);
    matrix_.dy = float(c.y + (bounds.minY + bounds.maxY) / 2);

    auto corner = [&] {
        PointD k{bounds.maxX, -bounds.maxY};
        WorldToDevice(k);
        k.y = -k.y;
        return k;
    };
    // Degenerate bounds or a view smaller than its margin would zoom without
    // end; the scale is kept within limits a float matrix holds comfortably.
    auto scaleOk = [&] {
        const double s = std::fabs(double(matrix_.m11));
        return s > 1e-9 && s < 1e9 && std::isfinite(matrix_.dx) && std::isfinite(matrix_.dy);
    };
    constexpr int kMaxSteps = 5000;
    const double left = bounds.minX + matrix_.dx, right = bounds.maxX + matrix_.dx;
    const double top = matrix_.dy - bounds.maxY, bottom = matrix_.dy - bounds.minY;
    if (left > 0 && right < w && top > 0 && bottom < h) {
        PointD k = corner();
        for (int i = 0; i < kMaxSteps && k.x < w && k.y > 0 && scaleOk(); ++i) {
            ZoomAt(120, c);
            k = corner();
        }
        ZoomAt(-120, c);
    } else {
        PointD k = corner();
        for (int i = 0; i < kMaxSteps && (k.x > w || k.y < 0) && scaleOk(); ++i) {
            ZoomAt(-120, c);
            k = corner();
        }
    }
}

void ViewPort::Resize(double width, double height) {
    viewWidth = width;
    viewHeight = height;
    matrix_ = Matrix{1, 0, 0, 1, 0, float(height)};
}

void ViewPort::SetCursorDevice(PointD device) {
    cursorDevice = device;
    PointD w = device;
    DeviceToWorld(w);
    cursorWorld = w;
    cursorDrawing = PointD{w.x, -w.y};
}
