#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "model/ViewPort.h"

namespace {

ViewPort MakeView(double w, double h) {
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(w, h);
    return vp;
}

// The device point a world point is shown at.
PointD Device(const ViewPort& vp, PointD world) {
    PointD p{world.x, -world.y};
    vp.WorldToDevice(p);
    return PointD{p.x, -p.y};
}

bool Finite(const ViewPort::Matrix& m) {
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) &&
           std::isfinite(m.m22) && std::isfinite(m.dx) && std::isfinite(m.dy);
}

}  // namespace

TEST(ViewPort, StartsWithIdentityAndFlipsY) {
    ViewPort vp;
    EXPECT_FALSE(vp.HasMatrix());
    vp.InitMatrix();
    PointD p{10, 20};
    vp.DeviceToWorld(p);
    EXPECT_EQ(p, (PointD{10, -20}));
    EXPECT_EQ(vp.zoomStep, 1.21381376);
    EXPECT_EQ(vp.lastZoomFactor, 1.0);
}

TEST(ViewPort, DeviceWorldRoundTripsAtSeveralZoomsAndPans) {
    ViewPort vp = MakeView(800, 600);
    const PointD worlds[] = {{0, 0}, {1.5, -2.25}, {4000, 3000}, {-123.456, 789.012}};
    struct Step {
        int delta;
        PointD centre;
        PointD pan;
    } steps[] = {
        {120, {400, 300}, {0, 0}},    {120, {10, 590}, {35, -12}}, {-120, {799, 1}, {0, 0}},
        {120, {0, 0}, {-400, 250}},  {120, {200, 100}, {3, 4}},   {-120, {650, 20}, {0, 0}},
    };
    for (const auto& s : steps) {
        vp.ZoomAt(s.delta, s.centre);
        vp.Translate(s.pan.x, s.pan.y);
        for (PointD w : worlds) {
            PointD d = Device(vp, w);
            PointD back = d;
            vp.DeviceToWorld(back);
            const double tol = 1e-3 * (1 + std::fabs(w.x) + std::fabs(w.y));
            EXPECT_NEAR(back.x, w.x, tol);
            EXPECT_NEAR(back.y, w.y, tol);
        }
    }
}

TEST(ViewPort, ZoomKeepsItsCentreFixedAndUndoes) {
    ViewPort vp = MakeView(800, 600);
    vp.Translate(37, -15);
    const ViewPort::Matrix before = vp.GetMatrix();
    const PointD c{100, 100};
    PointD under = c;
    vp.DeviceToWorld(under);

    vp.ZoomAt(120, c);
    EXPECT_EQ(vp.lastZoomFactor, 1.21381376);
    PointD after = Device(vp, under);
    EXPECT_NEAR(after.x, c.x, 1e-3);
    EXPECT_NEAR(after.y, c.y, 1e-3);

    vp.ZoomAt(-120, c);
    EXPECT_EQ(vp.lastZoomFactor, 1 / 1.21381376);
    EXPECT_EQ(vp.lastZoomCentre, c);
    const ViewPort::Matrix& m = vp.GetMatrix();
    EXPECT_NEAR(m.m11, before.m11, 1e-6);
    EXPECT_NEAR(m.m22, before.m22, 1e-6);
    EXPECT_NEAR(m.dx, before.dx, 1e-4);
    EXPECT_NEAR(m.dy, before.dy, 1e-4);
    // A delta of zero, or one that is negative as a 16-bit number, zooms out.
    vp.ZoomAt(0, c);
    EXPECT_EQ(vp.lastZoomFactor, 1 / 1.21381376);
    vp.ZoomAt(0xFF88, c);  // -120 in 16 bits
    EXPECT_EQ(vp.lastZoomFactor, 1 / 1.21381376);
}

TEST(ViewPort, DragMovesWithTheCursor) {
    ViewPort vp = MakeView(800, 600);
    vp.dragRef = PointD{50, 50};
    const ViewPort::Matrix before = vp.GetMatrix();
    vp.DragTo(PointD{50, 50});
    EXPECT_EQ(vp.GetMatrix().dx, before.dx);
    EXPECT_EQ(vp.GetMatrix().dy, before.dy);

    PointD grabbed{50, 50};
    vp.DeviceToWorld(grabbed);
    vp.DragTo(PointD{60, 45});
    vp.DragTo(PointD{90, 20});
    PointD now = Device(vp, grabbed);
    EXPECT_NEAR(now.x, 90, 1e-4);
    EXPECT_NEAR(now.y, 20, 1e-4);
}

TEST(ViewPort, CursorInAllThreeSpaces) {
    ViewPort vp = MakeView(800, 600);
    vp.SetCursorDevice(PointD{100, 500});
    EXPECT_EQ(vp.cursorDevice, (PointD{100, 500}));
    EXPECT_EQ(vp.cursorWorld, (PointD{100, 100}));  // y up from the bottom edge
    EXPECT_EQ(vp.cursorDrawing, (PointD{100, -100}));
}

TEST(ViewPort, FitZoomsInByWholeStepsUntilJustInside) {
    // Bounds 100 x 50 in a 1000 x 800 view: the top-right corner leaves the
    // view at scale 10, so the fit ends on the last whole step below 10.
    for (double step : {ViewPort::kZoomStep, ViewPort::kPrintZoomStep}) {
        ViewPort vp = MakeView(1000, 800);
        vp.zoomStep = step;
        vp.FitToBounds(RectD(0, 0, 100, 50), 0);
        const double s = vp.GetMatrix().m11;
        const double power = std::log(s) / std::log(step);
        // The float matrix drifts a little over hundreds of print steps.
        EXPECT_NEAR(power, std::round(power), 1e-2) << "a whole power of the step";
        EXPECT_LT(s, 10);
        EXPECT_GE(s * step, 10 * (1 - 1e-6));
        PointD tr = Device(vp, PointD{100, 50});
        EXPECT_LT(tr.x, 1000);
        EXPECT_GT(tr.y, 0);
        PointD c = Device(vp, PointD{50, 25});
        EXPECT_NEAR(c.x, 500, 5e-2);
        EXPECT_NEAR(c.y, 400, 5e-2);
    }
}

TEST(ViewPort, FitZoomsOutForLargeBoundsAndHonoursTheMargin) {
    ViewPort vp = MakeView(1000, 800);
    vp.FitToBounds(RectD(-5000, -3000, 5000, 3000), 200);
    const double s = vp.GetMatrix().m11;
    EXPECT_LT(s, 1);
    PointD tr = Device(vp, PointD{5000, 3000});
    EXPECT_LE(tr.x, 1000);
    EXPECT_GE(tr.y, 0);
    PointD c = Device(vp, PointD{0, 0});
    EXPECT_NEAR(c.x, 600, 1e-2);  // shifted by half the margin
    EXPECT_NEAR(c.y, 400, 1e-2);
}

TEST(ViewPort, FitOfDegenerateBoundsNeitherHangsNorMakesNaN) {
    struct Case {
        RectD bounds;
        double w, h;
        int margin;
    } cases[] = {
        {RectD(5, 5, 5, 5), 800, 600, 0},        // one point
        {RectD(0, -10, 0, 10), 800, 600, 0},     // zero width
        {RectD(-10, 3, 10, 3), 800, 600, 0},     // zero height
        {RectD(0, 0, 10, 10), 100, 600, 400},    // narrower than the margin
        {RectD(0, 0, 10, 10), 0, 0, 0},          // not sized yet
        {RectD(-1e9, -1e9, 1e9, 1e9), 800, 600, 0},
    };
    for (const auto& c : cases) {
        ViewPort vp = MakeView(c.w, c.h);
        vp.FitToBounds(c.bounds, c.margin);
        EXPECT_TRUE(Finite(vp.GetMatrix()));
        PointD p{1, 1};
        vp.DeviceToWorld(p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // Without a matrix nothing happens.
    ViewPort bare;
    bare.viewWidth = 800;
    bare.viewHeight = 600;
    bare.FitToBounds(RectD(0, 0, 1, 1), 0);
    EXPECT_FALSE(bare.HasMatrix());
    EXPECT_EQ(bare.GetMatrix().m11, 1);
    EXPECT_EQ(bare.GetMatrix().dx, 0);
}

TEST(ViewPort, BadBoundsAreRefused) {
    try {
        RectD r(1, 0, 0, 1);
        FAIL();
    } catch (const Err& e) {
        EXPECT_EQ(e.Message(), "Incorrect max min values in RectD");
    }
    EXPECT_THROW(RectD(0, 1, 1, 0), Err);
    EXPECT_NO_THROW(RectD(0, 0, 0, 0));
}

TEST(ViewPort, PainterDrawsWorldUpwards) {
    // A world point above the origin lands above it on the device.
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    ViewPort vp = MakeView(200, 200);
    vp.Translate(100, -100);  // world origin at the device centre
    QPainter g(&img);
    vp.ApplyTransform(g);
    g.fillRect(QRectF(-5, -55, 10, 10), Qt::black);  // world (0, 50) in drawing space
    g.end();
    EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(100, 150), qRgb(255, 255, 255));
}
