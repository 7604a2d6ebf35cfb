#pragma once

// A car as the user places it: the car dialog's preview seen fitted, the
// anchor clicked on the car, and where the placed car hangs on the Plan.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTest>

#include <cmath>

#include "fragments/CarFrag.h"
#include "fragments/ui/CarSetDlg.h"
#include "model/MapNode.h"
#include "model/PointD.h"
#include "tests/app/WindowGrab.h"

namespace carplacing {

// The car covers at least a quarter of its preview, once its pictures have
// been decoded.
inline bool CarFillsPreview(CarPreview* preview) {
    const int area = preview->width() * preview->height();
    return QTest::qWaitFor([&] { return windowgrab::Coloured(preview) >= area / 4; }, 10000);
}

// A real click in the preview on a point of the car (metres from its front
// left corner); the anchor the preview took.
inline PointD ClickAnchor(CarPreview* preview, PointD onCar) {
    PointD device{onCar.x, -onCar.y};
    preview->Port().WorldToDevice(device);
    const QPoint at(static_cast<int>(std::lround(device.x)),
                    static_cast<int>(std::lround(-device.y)));
    QTest::mouseClick(preview, Qt::LeftButton, {}, at);
    MapNode* node = preview->Manager().AnchorNode();
    EXPECT_NE(node, nullptr);
    return node ? node->position : PointD{};
}

// Where the car's anchor and axis are on the Plan, from its outline.
struct Hang {
    PointD anchor, axis;
    double length, width;
};

inline Hang HangOf(const CarFrag& car) {
    const auto& c = car.Corners();
    const double l = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y);
    const double w = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
    const PointD u{(c[1].x - c[0].x) / l, (c[1].y - c[0].y) / l};
    const PointD n{(c[3].x - c[0].x) / w, (c[3].y - c[0].y) / w};
    const PointD o = car.anchorOffset;
    return {{c[0].x + o.x * u.x + o.y * n.x, c[0].y + o.x * u.y + o.y * n.y}, u, l, w};
}

// The car hangs by its anchor on the clicked point, runs towards the second
// click and has its real size: all within a millimetre.
inline void ExpectHangsAt(const CarFrag& car, PointD p0, PointD p1) {
    const Hang h = HangOf(car);
    EXPECT_NEAR(h.anchor.x, p0.x, 1e-3);
    EXPECT_NEAR(h.anchor.y, p0.y, 1e-3);
    const double d = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const PointD t{(p1.x - p0.x) / d, (p1.y - p0.y) / d};
    // Turned off the clicked direction, the far end would move this far.
    EXPECT_LT(std::hypot(h.axis.x - t.x, h.axis.y - t.y) * h.length, 1e-3);
    EXPECT_NEAR(h.length, car.dlina / 1000, 1e-6);
    EXPECT_NEAR(h.width, car.shirina / 1000, 1e-6);
}

}  // namespace carplacing
