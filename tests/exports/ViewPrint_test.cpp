#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "exports/ViewPrint.h"
#include "model/ViewPort.h"

namespace {

// A port of a window of the given size, as a view has it.
ViewPort WindowPort(double width, double height) {
    ViewPort port;
    port.InitMatrix();
    port.Resize(width, height);
    return port;
}

// The device point of a world point (y up).
PointD Device(const ViewPort& port, PointD world) {
    PointD p{world.x, -world.y};
    port.WorldToDevice(p);
    return {p.x, -p.y};
}

struct FitCase {
    const char* name;
    RectD bounds;
    viewprint::PageSize page;
};

// The drawing is zoomed in whole fine steps from its fit in the window to
// the largest size that fits the page, and its top-left corner lies 3 units
// in from the page's corner.
TEST(ViewPrint, DrawingTakesTheLargestWholeStepThatFitsThePage) {
    const FitCase cases[] = {
        {"small drawing, wide page", RectD(0, 0, 20, 10), {1100, 760}},
        {"small drawing, tall page", RectD(-5, -5, 5, 15), {760, 1100}},
        {"drawing larger than the page", RectD(0, 0, 40, 30), {300, 200}},
        {"page of the window's size", RectD(0, 0, 10, 10), {790, 590}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPort port = WindowPort(800, 600);
        viewprint::Prepare(port, c.bounds, PointD{c.bounds.minX, c.bounds.maxY});
        const double fitted = port.GetMatrix().m11;
        const PointD corner = Device(port, {c.bounds.minX, c.bounds.maxY});
        EXPECT_NEAR(corner.x, 0, 0.01);
        EXPECT_NEAR(corner.y, 0, 0.01);

        viewprint::FitToPage(port, c.bounds, c.page);
        const viewprint::PageSize drawn = viewprint::DrawingSize(port, c.bounds);
        EXPECT_LT(drawn.width, c.page.width);
        EXPECT_LT(drawn.height, c.page.height);
        // One more step would not fit.
        const double next = ViewPort::kPrintZoomStep;
        EXPECT_TRUE(drawn.width * next >= c.page.width || drawn.height * next >= c.page.height);
        // Whole steps from the fit in the window.
        const double steps = std::log(port.GetMatrix().m11 / fitted) / std::log(next);
        EXPECT_NEAR(steps, std::round(steps), 0.01);
        const PointD moved = Device(port, {c.bounds.minX, c.bounds.maxY});
        EXPECT_NEAR(moved.x, viewprint::kMargin, 0.01);  // float matrix
        EXPECT_NEAR(moved.y, viewprint::kMargin, 0.01);
    }
}

// Page units become device pixels at the device's resolution, also for
// what is drawn after the transform was reset (labels in device pixels).
TEST(ViewPrint, PageUnitsLandAtTheirMillimetresOnTheDevice) {
    const int dpi = 200;
    const double perUnit = dpi / 25.4 / viewprint::kUnitsPerMm;
    viewprint::Page page;
    page.size = {380, 190};  // 100 x 50 mm
    page.devicePerUnit = perUnit;
    QImage image(static_cast<int>(std::ceil(page.size.width * perUnit)) + 4,
                 static_cast<int>(std::ceil(page.size.height * perUnit)) + 4, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        viewprint::PaintPage(painter, page, [](QPainter& g) {
            g.setTransform(QTransform::fromScale(2, 2));
            g.fillRect(QRectF(19, 19, 38, 19), Qt::black);  // 38..114 x 38..76 units
            g.resetTransform();
            g.fillRect(QRectF(190, 114, 38, 38), Qt::blue);  // 50..60 x 30..40 mm
        });
    }
    auto mm = [&](double millimetres) {
        return static_cast<int>(std::lround(millimetres * dpi / 25.4));
    };
    // The page is white up to its edge, and the device beyond it untouched.
    EXPECT_EQ(image.pixel(mm(1), mm(1)), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(mm(99), mm(49)), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(mm(100) + 2, mm(25)), QColor(Qt::gray).rgb());
    // The black box spans 10..30 x 10..20 mm.
    for (auto [x, y, black] : {std::tuple{10.3, 10.3, true},
                               {29.7, 19.7, true},
                               {9.7, 15.0, false},
                               {30.3, 15.0, false},
                               {20.0, 20.3, false}})
        EXPECT_EQ(image.pixel(mm(x), mm(y)) == qRgb(0, 0, 0), black) << x << " " << y;
    for (auto [x, y, blue] : {std::tuple{50.3, 30.3, true},
                              {59.7, 39.7, true},
                              {49.7, 35.0, false},
                              {60.3, 35.0, false}})
        EXPECT_EQ(image.pixel(mm(x), mm(y)) == qRgb(0, 0, 255), blue) << x << " " << y;
}

}  // namespace
