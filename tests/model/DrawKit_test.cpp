#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/DrawKit.h"

namespace {

// A white device with the painter mapping drawing space by `scale` about
// device (ox, oy).
struct Canvas {
    QImage image;
    QPainter painter;

    Canvas(double scale, double ox = 200, double oy = 200, int w = 400, int h = 400)
        : image(w, h, QImage::Format_ARGB32) {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setTransform(QTransform(scale, 0, 0, scale, ox, oy));
    }
    QImage& Done() {
        painter.end();
        return image;
    }
};

bool Ink(const QImage& img, int x, int y) {
    return img.valid(x, y) && qGray(img.pixel(x, y)) < 128;
}

int InkInColumn(const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += Ink(img, x, y);
    return n;
}

// Smallest rectangle holding every inked pixel; null when there is none.
QRect InkBounds(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Ink(img, x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

double DistanceToPolyline(QPointF p, const std::vector<QPointF>& line) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], b = line[i + 1], ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0;
        const QPointF d = p - (a + t * ab);
        best = std::min(best, std::hypot(d.x(), d.y()));
    }
    return best;
}

bool HaveLiberation() {
    const QStringList families = QFontDatabase::families();
    return families.contains("Liberation Sans") && families.contains("Liberation Serif") &&
           families.contains("Liberation Mono");
}

}  // namespace

TEST(DrawKit, PenWidthIsInWorldUnits) {
    struct Case {
        double width;
        double scale;
        int pixels;
    } cases[] = {
        {0.1, 100, 10}, {0.1, 200, 20},
        {0.05, 100, 5}, {0.0, 100, 1},  // zero width still draws, one device pixel at any zoom
        {0.0, 400, 1},
    };
    for (const auto& c : cases) {
        Canvas cv(c.scale);
        cv.painter.setPen(draw::MakePen(0xFF000000u, c.width));
        cv.painter.drawLine(QPointF(-150 / c.scale, 0), QPointF(150 / c.scale, 0));
        EXPECT_NEAR(InkInColumn(cv.Done(), 200), c.pixels, 1)
            << "width " << c.width << " scale " << c.scale;
    }
}

TEST(DrawKit, PenColourKeepsAlpha) {
    struct Case {
        QPen pen;
        QRgb expected;  // over white
    } cases[] = {
        {draw::MakePen(0xFF0000FFu, 0.1), qRgb(0, 0, 255)},
        {draw::MakePen(0, 0, 255, 0.1), qRgb(0, 0, 255)},
        {draw::MakePen(0x80FF0000u, 0.1), qRgb(255, 127, 127)},
        {draw::MakePen(255, 0, 0, 128, 0.1), qRgb(255, 127, 127)},
    };
    for (const auto& c : cases) {
        Canvas cv(100);
        cv.painter.setPen(c.pen);
        cv.painter.drawLine(QPointF(-1, 0), QPointF(1, 0));
        const QRgb got = cv.Done().pixel(200, 200);
        EXPECT_NEAR(qRed(got), qRed(c.expected), 2) << std::hex << c.expected;
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2) << std::hex << c.expected;
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2) << std::hex << c.expected;
    }
}

TEST(DrawKit, SharpJoinsKeepTheirMiter) {
    // Arms meeting at 17 degrees: the miter reaches 3.4 pen widths past the
    // vertex, inside the original's limit of 10 (Qt's own limit of 2 cuts it).
    Canvas cv(100);
    cv.painter.setPen(draw::MakePen(0xFF000000u, 0.1));
    const QPointF arms[3] = {{-1, 0.3}, {1, 0}, {-1, -0.3}};
    cv.painter.drawPolyline(arms, 3);
    const QImage& img = cv.Done();
    EXPECT_TRUE(Ink(img, 300 + 28, 200));
    EXPECT_FALSE(Ink(img, 300 + 38, 200));
}

TEST(DrawKit, DashesLeaveGapsInPenWidths) {
    struct Case {
        draw::DashStyle style;
        std::vector<int> pattern;  // on, off, on, ... in pen widths
    } cases[] = {
        {draw::DashStyle::Solid, {1, 0}},
        {draw::DashStyle::Dash, {3, 1}},
        {draw::DashStyle::Dot, {1, 1}},
        {draw::DashStyle::DashDot, {3, 1, 1, 1}},
        {draw::DashStyle::DashDotDot, {3, 1, 1, 1, 1, 1}},
    };
    // 0.1 world units at zoom 100: each pattern unit is 10 px from device x 0.
    const double unitPx = 10;
    for (const auto& c : cases) {
        Canvas cv(100, 0, 200);
        cv.painter.setPen(draw::MakePen(0xFF000000u, 0.1, c.style));
        cv.painter.drawLine(QPointF(0, 0), QPointF(4, 0));
        const QImage& img = cv.Done();
        double x = 0;
        for (size_t i = 0; x < 390; i = (i + 1) % c.pattern.size()) {
            const double len = c.pattern[i] * unitPx;
            if (len == 0)
                continue;
            const int mid = int(x + len / 2);
            EXPECT_EQ(Ink(img, mid, 200), i % 2 == 0)
                << "style " << int(c.style) << " at x " << mid;
            x += len;
        }
    }
}

namespace {

// Colour of `argb` laid over `ground` at full coverage.
QRgb Over(quint32 argb, QRgb ground) {
    const double a = qAlpha(argb) / 255.0;
    auto mix = [a](int top, int below) { return int(std::lround(a * top + (1 - a) * below)); };
    return qRgb(mix(qRed(argb), qRed(ground)), mix(qGreen(argb), qGreen(ground)),
                mix(qBlue(argb), qBlue(ground)));
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

TEST(DrawKit, ScopedPenIsNeverThinnerThanOnePixel) {
    // A see-through green guide on a grey ground, as the epipolar curve lies
    // on a photo, through a smoothing painter. Widths are in world units.
    const quint32 green = 0xB400FF00u;
    const QRgb ground = qRgb(120, 120, 120);
    const QRgb expected = Over(green, ground);
    struct Case {
        double width;
        double scale;
        int pixels;  // across a horizontal line
    } cases[] = {
        {0.0166, 0.13, 1},  // a 6000-pixel photo fitted into a view
        {0.0166, 10, 1},    // a sixth of a pixel
        {0.09, 10, 1},      // just under a pixel
        {0.1, 10, 1},       // exactly a pixel
        {0.0, 0.13, 1},     // cosmetic
        {0.3, 10, 3},       // thick pens keep their width
        {0.1, 100, 10},
    };
    for (const auto& c : cases) {
        Canvas cv(c.scale);
        cv.image.fill(ground);
        cv.painter.setRenderHint(QPainter::Antialiasing);
        {
            const draw::ScopedPen use(cv.painter, draw::MakePen(green, c.width));
            // Horizontal, edges on pixel boundaries (device row 100 or 100.5
            // for an odd width), and a shallow slope below it.
            const double y = (c.pixels % 2 ? 99.5 : 100) / c.scale;
            cv.painter.drawLine(QPointF(-150.5 / c.scale, -y), QPointF(150.5 / c.scale, -y));
            cv.painter.drawLine(QPointF(-150 / c.scale, 20 / c.scale),
                                QPointF(150 / c.scale, 137 / c.scale));
        }
        const QImage& img = cv.Done();
        int coloured = 0, across = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const bool hit = Near(img.pixel(x, y), expected, 3);
                coloured += hit;
                across += hit && x == 200 && y < 200;
            }
        const std::string what =
            "width " + std::to_string(c.width) + " scale " + std::to_string(c.scale);
        EXPECT_EQ(across, c.pixels) << what;
        // Both lines are 300 columns long; a one-pixel line fills each column
        // once in the full colour, smoothing does not wash it out.
        if (c.pixels == 1)
            EXPECT_NEAR(coloured, 600, 8) << what;
        else
            EXPECT_GT(coloured, 600 * (c.pixels - 1)) << what;
    }
}

TEST(DrawKit, ScopedPenHairlineKeepsDashesAndRestoresThePainter) {
    Canvas cv(0.5, 0, 200);
    cv.painter.setRenderHint(QPainter::Antialiasing);
    const QPen before(Qt::red, 7);
    cv.painter.setPen(before);
    {
        const draw::ScopedPen use(cv.painter,
                                  draw::MakePen(0xFF000000u, 0.1, draw::DashStyle::Dash));
        EXPECT_TRUE(cv.painter.pen().isCosmetic());
        EXPECT_FALSE(cv.painter.testRenderHint(QPainter::Antialiasing));
        cv.painter.drawLine(QPointF(1, 1), QPointF(801, 1));
    }
    EXPECT_EQ(cv.painter.pen(), before);
    EXPECT_TRUE(cv.painter.testRenderHint(QPainter::Antialiasing));
    {
        // A pen wide enough on screen is left as it is, smoothing included.
        const QPen thick = draw::MakePen(0xFF000000u, 10);
        const draw::ScopedPen use(cv.painter, thick);
        EXPECT_EQ(cv.painter.pen(), thick);
        EXPECT_TRUE(cv.painter.testRenderHint(QPainter::Antialiasing));
    }
    // Dashes of three pixels and gaps of one along the hairline.
    const QImage& img = cv.Done();
    int inked = 0, runs = 0;
    for (int x = 0; x < 400; ++x) {
        inked += Ink(img, x, 200);
        runs += Ink(img, x, 200) && !Ink(img, x - 1, 200);
    }
    EXPECT_NEAR(inked, 300, 4);
    EXPECT_NEAR(runs, 100, 2);
}

TEST(DrawKit, WorldUpIsDeviceUp) {
    // World (0.5, +1) is handed to the painter as (0.5, -1).
    Canvas cv(100);
    cv.painter.setPen(draw::MakePen(0xFF000000u, 0.1));
    cv.painter.drawLine(QPointF(0.4, -1), QPointF(0.6, -1));
    const QRect ink = InkBounds(cv.Done());
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.center().x(), 250, 6);
    EXPECT_NEAR(ink.center().y(), 100, 6);
}

TEST(DrawKit, CardinalCurveControlPoints) {
    const std::vector<QPointF> pts = {{0, 0}, {1, 2}, {3, 1}};
    struct Case {
        bool closed;
        std::vector<QPointF> elements;  // move, then control, control, end per segment
    } cases[] = {
        {false,
         {{0, 0},
          {1.0 / 6, 2.0 / 6},
          {0.5, 11.0 / 6},
          {1, 2},
          {1.5, 13.0 / 6},
          {16.0 / 6, 7.0 / 6},
          {3, 1}}},
        {true,
         {{0, 0},
          {-2.0 / 6, 1.0 / 6},
          {0.5, 11.0 / 6},
          {1, 2},
          {1.5, 13.0 / 6},
          {19.0 / 6, 8.0 / 6},
          {3, 1},
          {17.0 / 6, 4.0 / 6},
          {2.0 / 6, -1.0 / 6},
          {0, 0}}},
    };
    for (const auto& c : cases) {
        const QPainterPath path = draw::CardinalCurve(pts, 0.5, c.closed);
        ASSERT_GE(path.elementCount(), int(c.elements.size())) << "closed " << c.closed;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            const QPainterPath::Element e = path.elementAt(int(i));
            EXPECT_NEAR(e.x, c.elements[i].x(), 1e-12) << "closed " << c.closed << " el " << i;
            EXPECT_NEAR(e.y, c.elements[i].y(), 1e-12) << "closed " << c.closed << " el " << i;
        }
        // Closing adds at most a zero-length line back to the start.
        for (int i = int(c.elements.size()); i < path.elementCount(); ++i) {
            EXPECT_EQ(QPointF(path.elementAt(i)), QPointF(0, 0));
        }
    }
}

TEST(DrawKit, CardinalCurvePassesThroughItsPoints) {
    const std::vector<QPointF> pts = {{0, 0}, {2, 3}, {5, -1}, {7, 4}, {4, 6}};
    for (bool closed : {false, true}) {
        for (double tension : {0.0, 0.5, 1.0}) {
            const QPainterPath path = draw::CardinalCurve(pts, tension, closed);
            std::vector<QPointF> onCurve;
            for (int i = 0; i < path.elementCount(); ++i) {
                const auto e = path.elementAt(i);
                if (e.type == QPainterPath::MoveToElement)
                    onCurve.push_back(e);
                if (e.type == QPainterPath::CurveToElement) {
                    onCurve.push_back(path.elementAt(i + 2));
                    i += 2;
                }
            }
            std::vector<QPointF> expected = pts;
            if (closed)
                expected.push_back(pts.front());
            EXPECT_EQ(onCurve, expected) << "closed " << closed << " tension " << tension;
        }
    }
}

TEST(DrawKit, CardinalCurveStraightCases) {
    // Tension 0 gives the polyline; two points give their segment at any tension.
    struct Case {
        std::vector<QPointF> pts;
        double tension;
        bool closed;
    } cases[] = {
        {{{0, 0}, {2, 3}, {5, -1}, {7, 4}}, 0.0, false},
        {{{0, 0}, {2, 3}, {5, -1}, {7, 4}}, 0.0, true},
        {{{1, 1}, {4, 5}}, 0.5, false},
        {{{1, 1}, {4, 5}}, 1.0, true},
    };
    for (const auto& c : cases) {
        const QPainterPath path = draw::CardinalCurve(c.pts, c.tension, c.closed);
        std::vector<QPointF> line = c.pts;
        if (c.closed)
            line.push_back(c.pts.front());
        for (int k = 0; k <= 200; ++k) {
            const QPointF p = path.pointAtPercent(k / 200.0);
            EXPECT_LT(DistanceToPolyline(p, line), 1e-6)
                << c.pts.size() << " points, closed " << c.closed << " at " << k;
        }
    }
    EXPECT_TRUE(draw::CardinalCurve({}, 0.5, false).isEmpty());
    EXPECT_TRUE(draw::CardinalCurve({{1, 1}}, 0.5, true).isEmpty());
}

TEST(DrawKit, ArrowCapTipOnLineEnd) {
    // Pen 0.05 world = 5 px at zoom 100; a 4 x 4 cap is 20 px long and 20 px wide.
    struct Case {
        QPointF dir;  // from the source point to the tip, drawing space
        bool filled;
        double clear;  // device pixels beyond the tip that stay white (an open V has a miter)
    } cases[] = {
        {{1, 0}, true, 3},  {{0, -1}, true, 3},  {{-1, 1}, true, 3},
        {{1, 0}, false, 8}, {{0, -1}, false, 8}, {{-1, 1}, false, 8},
    };
    const QPointF tip(0.3, -0.2);
    for (const auto& c : cases) {
        const QPointF along = c.dir / std::hypot(c.dir.x(), c.dir.y());
        const QPointF across(-along.y(), along.x());
        Canvas cv(100);
        // Dashes would break the open sides: caps are drawn undashed.
        const QPen pen = draw::MakePen(0xFF000000u, 0.05, draw::DashStyle::Dot);
        cv.painter.setPen(draw::MakePen(0xFFFF0000u, 0.01, draw::DashStyle::Dot));
        const QTransform before = cv.painter.transform();
        const QPointF base = draw::DrawArrowCap(cv.painter, pen, tip, tip - along, 4, 4, c.filled);
        EXPECT_EQ(cv.painter.pen().color(), QColor(0xFFFF0000u));
        EXPECT_EQ(cv.painter.transform(), before);
        const QPointF expectedBase = tip - along * 0.2;
        EXPECT_NEAR(base.x(), expectedBase.x(), 1e-12);
        EXPECT_NEAR(base.y(), expectedBase.y(), 1e-12);

        const QImage& img = cv.Done();
        auto inkAt = [&](double back, double side) {  // in device pixels from the tip
            const QPointF d = QPointF(230, 180) - along * back + across * side;
            return Ink(img, int(std::floor(d.x())), int(std::floor(d.y())));
        };
        const char* what = c.filled ? "filled" : "open";
        EXPECT_TRUE(inkAt(3, 0)) << what << " just behind the tip";
        EXPECT_FALSE(inkAt(-c.clear, 0)) << what << " beyond the tip";
        EXPECT_FALSE(inkAt(26, 0)) << what << " behind the base";
        EXPECT_FALSE(inkAt(15, 14)) << what << " outside the side";
        EXPECT_FALSE(inkAt(15, -14)) << what << " outside the side";
        EXPECT_TRUE(inkAt(18, 8)) << what << " near a base corner";
        EXPECT_TRUE(inkAt(18, -8)) << what << " near a base corner";
        EXPECT_EQ(inkAt(16, 0), c.filled) << what << " middle of the base";
    }
}

TEST(DrawKit, ArrowCapOfHairlineIsInDevicePixels) {
    for (double scale : {50.0, 400.0}) {
        Canvas cv(scale);
        const QPointF base = draw::DrawArrowCap(cv.painter, draw::MakePen(0xFF000000u, 0), {0, 0},
                                                {-1, 0}, 6, 6, true);
        EXPECT_NEAR(base.x() * scale, -6, 1e-9) << scale;
    }
}

TEST(DrawKit, FamilySubstitution) {
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"ARIAL", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"Arial Black", "Arial Black"},
        {"Tahoma", "Tahoma"},
        {"Шрифт", "Шрифт"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(draw::SubstituteFamily(c.from), c.to) << c.from;
}

TEST(DrawKit, FontsResolveToInstalledFamiliesWithStyles) {
    if (!HaveLiberation())
        GTEST_SKIP() << "Liberation fonts are not installed";
    struct Case {
        const char* family;
        int style;
        const char* resolved;
        bool bold, italic, underline;
    } cases[] = {
        {"Arial", draw::FontRegular, "Liberation Sans", false, false, false},
        {"Times New Roman", draw::FontBold, "Liberation Serif", true, false, false},
        {"Courier New", draw::FontItalic | draw::FontUnderline, "Liberation Mono", false, true,
         true},
        {"Arial", draw::FontBold | draw::FontItalic, "Liberation Sans", true, true, false},
    };
    for (const auto& c : cases) {
        const QFont f = draw::MakeFont(c.family, c.style);
        const QFontInfo info(f);
        EXPECT_EQ(info.family(), c.resolved) << c.family;
        EXPECT_EQ(info.bold(), c.bold) << c.family << " " << c.style;
        EXPECT_EQ(info.italic(), c.italic) << c.family << " " << c.style;
        EXPECT_EQ(f.underline(), c.underline) << c.family << " " << c.style;
        EXPECT_EQ(info.pixelSize(), draw::kReferencePixelSize);
    }
}

TEST(DrawKit, MeasureTextInWorldUnits) {
    if (!HaveLiberation())
        GTEST_SKIP() << "Liberation fonts are not installed";
    const draw::TextFont half{"Arial", 0.5, draw::FontRegular};
    const draw::TextFont one{"Arial", 1.0, draw::FontRegular};
    const QSizeF a = draw::MeasureText("Проба 12", half);
    const QSizeF b = draw::MeasureText("Проба 12", one);
    EXPECT_NEAR(b.width(), 2 * a.width(), 1e-3);
    EXPECT_NEAR(b.height(), 2 * a.height(), 1e-3);
    // Arial's line spacing is 2355/2048 em.
    EXPECT_NEAR(b.height(), 2355.0 / 2048, 0.01);
    // "H" advances 0.722 em; a sixth of an em is added at each end.
    EXPECT_NEAR(draw::MeasureText("H", one).width(), 0.722 + 1.0 / 3, 0.01);

    const QSizeF two = draw::MeasureText("Hello\nwide world", one);
    EXPECT_NEAR(two.height(), 2 * b.height(), 1e-6);
    EXPECT_EQ(draw::MeasureText("Hello\r\nwide world", one), two);
    EXPECT_NEAR(two.width(), draw::MeasureText("wide world", one).width(), 1e-6);

    EXPECT_GT(draw::MeasureText("Hello", {"Arial", 1.0, draw::FontBold}).width(),
              draw::MeasureText("Hello", one).width() + 0.05);
    EXPECT_EQ(draw::MeasureText("", one), QSizeF(0, 0));
}

TEST(DrawKit, DrawnTextFillsItsMeasuredBox) {
    if (!HaveLiberation())
        GTEST_SKIP() << "Liberation fonts are not installed";
    // "HgH" reaches from the cap height to the descender: about 0.9 em.
    struct Case {
        double em;
        double scale;
    } cases[] = {{0.5, 100}, {0.5, 200}, {0.05, 1000}, {46, 1}};
    for (const auto& c : cases) {
        const QPointF origin(-150 / c.scale, -100 / c.scale);  // device (50, 100)
        const draw::TextFont font{"Arial", c.em, draw::FontRegular};
        const double emPx = c.em * c.scale;

        Canvas cv(c.scale);
        const QTransform before = cv.painter.transform();
        cv.painter.setPen(QPen(Qt::red));
        draw::DrawText(cv.painter, "HgH", font, origin, 0xFF000000u);
        EXPECT_EQ(cv.painter.transform(), before);
        EXPECT_EQ(cv.painter.pen().color(), QColor(Qt::red));
        const QRect ink = InkBounds(cv.Done());
        ASSERT_FALSE(ink.isNull()) << c.em;

        const QSizeF box = draw::MeasureText("HgH", font) * c.scale;
        const QRectF boxPx(50, 100, box.width(), box.height());
        EXPECT_NEAR(ink.height(), 0.9 * emPx, 0.05 * emPx) << c.em << " " << c.scale;
        // The origin is the top-left of the box, not the baseline: H's top is
        // ascent - cap height below it (0.905 - 0.688 em). Ink starts a sixth of
        // an em plus H's side bearing (0.077 em) inside the box at each end.
        const double tol = 0.03 * emPx + 1;
        EXPECT_NEAR(ink.top() - boxPx.top(), 0.217 * emPx, tol) << c.em << " " << c.scale;
        EXPECT_NEAR(ink.left() - boxPx.left(), (1.0 / 6 + 0.077) * emPx, tol) << c.em;
        EXPECT_NEAR(boxPx.right() - ink.right(), (1.0 / 6 + 0.077) * emPx, tol) << c.em;
        EXPECT_LE(ink.bottom(), boxPx.bottom()) << c.em;
    }
}

TEST(DrawKit, UnderlineIsDrawn) {
    if (!HaveLiberation())
        GTEST_SKIP() << "Liberation fonts are not installed";
    // Below the baseline of "HHH" only an underline leaves ink.
    for (int style : {draw::FontRegular, draw::FontUnderline, draw::FontBold}) {
        Canvas cv(100);
        draw::DrawText(cv.painter, "HHH", {"Arial", 1.0, style}, {-1.5, -1}, 0xFF000000u);
        const QImage& img = cv.Done();
        const int baseline = 100 + int(90.5);
        int inkBelow = 0;
        for (int y = baseline + 3; y < baseline + 20; ++y)
            for (int x = 0; x < img.width(); ++x)
                inkBelow += Ink(img, x, y);
        EXPECT_EQ(inkBelow > 100, style == draw::FontUnderline) << style;
    }
}

TEST(DrawKit, ColorPairSwitchesForMonochromePrint) {
    const draw::ColorPair pair{0xFF00FF00u, 0xFF000000u};
    EXPECT_EQ(pair.Current(false), 0xFF00FF00u);
    EXPECT_EQ(pair.Current(true), 0xFF000000u);
}

// On screen, labels and arrowheads keep a legible size however far the view
// is zoomed out; without the screen scope (printing, pictures for files) the
// document's sizes hold, and a size already legible is left alone.
TEST(DrawKit, OnScreenLabelsAndArrowheadsKeepALegibleSize) {
    if (!HaveLiberation())
        GTEST_SKIP() << "Liberation fonts are not installed";
    const draw::TextFont set{"Arial", 0.2, draw::FontRegular};  // digits about 0.14 m tall
    for (bool screen : {false, true}) {
        for (double scale : {20.0, 200.0}) {
            SCOPED_TRACE(std::string(screen ? "screen " : "paper ") + std::to_string(scale));
            std::optional<draw::ScreenScope> scope;
            if (screen)
                scope.emplace();
            const double digits = 0.716 * 0.2 * scale;  // as set, in pixels
            {
                Canvas cv(scale, 20, 200);
                const draw::TextFont font = draw::LegibleFont(set, cv.painter.combinedTransform());
                draw::DrawText(cv.painter, "2047", font, {0, 0}, 0xFF000000u);
                const QRect ink = InkBounds(cv.Done());
                if (screen && digits < 9) {
                    EXPECT_GE(ink.height(), 9);
                    EXPECT_LE(ink.height(), 11);
                } else if (digits < 9) {
                    EXPECT_LT(ink.height(), 5) << "as small as set";
                } else {
                    EXPECT_NEAR(ink.height(), digits, 1.5);
                }
                EXPECT_EQ(draw::MeasureText("2047", font).height() >
                              draw::MeasureText("2047", set).height(),
                          screen && digits < 9)
                    << "the label's box follows the text drawn";
            }
            {
                // An arrowhead 4 x 4 pen widths of 0.05: 4 pixels long at 20.
                Canvas cv(scale, 200, 200);
                draw::DrawArrowCap(cv.painter, draw::MakePen(0xFF000000u, 0.05), {0, 0}, {-1, 0}, 4,
                                   4, true);
                const QRect ink = InkBounds(cv.Done());
                const double length = 4 * 0.05 * scale;
                // (a pixel may fall short of the ink threshold at the tip)
                EXPECT_NEAR(ink.width(), screen ? std::max(length, 6.0) : length, 1.0);
            }
        }
    }
    EXPECT_FALSE(draw::OnScreen()) << "the scope ends with its block";
}
