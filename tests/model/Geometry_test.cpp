#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Geometry.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(Geometry, Constants) {
    EXPECT_EQ(kPi, 3.14159265358979);
    EXPECT_EQ(kTwoPi, 6.28318530717958);
    EXPECT_NE(kPi, M_PI);
}

TEST(Geometry, FileNameOfPath) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\фото\\IMG_0001.JPG", "IMG_0001.JPG"},
        {"/home/user/фото/IMG_0002.jpg", "IMG_0002.jpg"},
        {"IMG.jpg", "IMG.jpg"},
        {"C:\\folder\\", ""},
        {"", ""},
        {"mixed/a\\b.jpg", "b.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
}

TEST(Geometry, DisplayNameOfPath) {
    const std::string fifty(50, 'n');
    struct Case {
        std::string path, name;
    } cases[] = {
        {"C:\\photos\\a.jpg", "a.jpg"},
        {"C:/photos/a.jpg", "a.jpg"},
        {"/photos/" + fifty, fifty.substr(8)},
        {"C:\\photos\\", ""},
        {"", ""},
        {"Укажите путь", ""},
        {"abc.jpg", "bc.jpg"},  // the first character is never taken
        {"/фото/снимок.jpg", "снимок.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayNameOfPath(c.path), c.name) << c.path;
    // Forty-two Cyrillic characters are counted as characters, not bytes.
    std::string cyr;
    for (int i = 0; i < 45; ++i) cyr += "ж";
    std::string expect;
    for (int i = 0; i < 42; ++i) expect += "ж";
    EXPECT_EQ(DisplayNameOfPath("/" + cyr), expect);
}

TEST(Geometry, Sign) {
    EXPECT_EQ(Sign(2.5), 1);
    EXPECT_EQ(Sign(1e-300), 1);
    EXPECT_EQ(Sign(0), -1);
    EXPECT_EQ(Sign(-0.0), -1);
    EXPECT_EQ(Sign(-3), -1);
    EXPECT_EQ(Sign(kNaN), -1);
}

TEST(Geometry, AngleConversions) {
    EXPECT_EQ(RadToDeg(kPi), 180);
    EXPECT_EQ(DegToRad(180), kPi);
    EXPECT_EQ(RadToDeg(1.0), 1.0 * 180 / 3.14159265358979);
    EXPECT_EQ(DegToRad(90), 90 * 3.14159265358979 / 180);
    EXPECT_NEAR(RadToDeg(DegToRad(-37.5)), -37.5, 1e-12);
}

TEST(Geometry, IntersectLines) {
    PointD p = IntersectLines(1, 0, -1, 2);
    EXPECT_EQ(p, (PointD{1, 1}));
    p = IntersectLines(0.5, 1, 2, -2);
    EXPECT_DOUBLE_EQ(p.x, 2);
    EXPECT_DOUBLE_EQ(p.y, 2);
    // Parallel lines give no usable point.
    p = IntersectLines(1, 0, 1, 3);
    EXPECT_FALSE(std::isfinite(p.x));
    p = IntersectLines(1, 3, 1, 3);
    EXPECT_TRUE(std::isnan(p.x));
}

TEST(Geometry, IntersectLineCircle) {
    auto pts = IntersectLineCircle(0, 0, PointD{0, 0}, 1);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], (PointD{1, 0}));
    EXPECT_EQ(pts[1], (PointD{-1, 0}));

    // A sloped line through an offset circle: both points lie on both.
    const double k = 0.5, b = 1;
    const PointD c{2, 1.5};
    const double r = 3;
    pts = IntersectLineCircle(k, b, c, r);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_GT(pts[0].x, pts[1].x);
    for (const auto& p : pts) {
        EXPECT_NEAR(p.y, k * p.x + b, 1e-12);
        EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), r, 1e-12);
    }
    // Touching: one point twice; missing: NaN.
    pts = IntersectLineCircle(0, 1, PointD{0, 0}, 1);
    EXPECT_EQ(pts[0], pts[1]);
    EXPECT_EQ(pts[0], (PointD{0, 1}));
    pts = IntersectLineCircle(0, 5, PointD{0, 0}, 1);
    EXPECT_TRUE(std::isnan(pts[0].x) && std::isnan(pts[1].x));
    EXPECT_TRUE(std::isnan(pts[0].y) && std::isnan(pts[1].y));
}

TEST(Geometry, AngleBetween) {
    const PointD o{0, 0};
    EXPECT_DOUBLE_EQ(AngleBetween(o, {1, 0}, {0, 1}), std::acos(0.0));
    EXPECT_DOUBLE_EQ(AngleBetween(o, {1, 0}, {-1, 0}), std::acos(-1.0));
    EXPECT_DOUBLE_EQ(AngleBetween(o, {0, 1}, {1, 0}), std::acos(0.0));  // unsigned
    EXPECT_DOUBLE_EQ(AngleBetween({1, 1}, {2, 2}, {1, 5}), std::acos(std::sqrt(0.5)));
    EXPECT_TRUE(std::isnan(AngleBetween(o, o, {1, 0})));
    EXPECT_TRUE(std::isnan(AngleBetween(o, {1, 0}, o)));
}

TEST(Geometry, DirectionAngleInEveryQuadrant) {
    const PointD o{0, 0};
    struct Case {
        PointD from, to;
        double angle;
    } cases[] = {
        {o, {1, 0}, 0},
        {o, {0, 1}, 1.5707963267948966},
        {o, {-1, 0}, 3.141592653589787},
        {o, {0, -1}, 4.7123889803846835},
        {o, o, 0},
        {{5, 5}, {5, 5}, 0},
        {o, {1, 1}, std::acos(1 / std::sqrt(2.0))},
        {o, {-1, 1}, std::acos(-1 / std::sqrt(2.0))},
        {o, {-1, -1}, 6.28318530717958 - std::acos(-1 / std::sqrt(2.0))},
        {o, {1, -1}, 6.28318530717958 - std::acos(1 / std::sqrt(2.0))},
        {{10, -3}, {12, -3}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DirectionAngle(c.from, c.to), c.angle)
            << c.to.x << "," << c.to.y;
    }
    // Just below +x: just below 2 pi.
    double a = DirectionAngle(o, {1, -1e-3});
    EXPECT_LT(a, kTwoPi);
    EXPECT_GT(a, kTwoPi - 2e-3);
}

TEST(Geometry, RotatePointAbout) {
    PointD p{1, 0};
    RotatePointAbout(p, {0, 0}, kPi / 2);
    EXPECT_EQ(p.x, 1.6155445744325867e-15);
    EXPECT_EQ(p.y, 1);

    struct Case {
        PointD p, centre;
        double angle;
        PointD result;
    } cases[] = {
        {{2, 1}, {1, 1}, kPi, {0, 1}},
        {{1, 2}, {1, 1}, -kPi / 2, {2, 1}},
        {{3, 3}, {1, 1}, kPi / 4, {1, 1 + std::sqrt(8.0)}},
        {{0, -1}, {0, 0}, kTwoPi, {0, -1}},
        {{1, 1}, {1, 1}, 1.0, {1, 1}},  // the centre itself stays
    };
    for (const auto& c : cases) {
        PointD q = c.p;
        RotatePointAbout(q, c.centre, c.angle);
        EXPECT_NEAR(q.x, c.result.x, 1e-12);
        EXPECT_NEAR(q.y, c.result.y, 1e-12);
    }
}

TEST(Geometry, RotatePoint3About) {
    double x = 2, y = 0, z = 7;
    RotatePoint3About(x, y, z, 1, 0, 100, kPi / 2);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    EXPECT_EQ(z, 7);
    // Same x, y as the centre but another z: r is 0, the point stays in xy.
    x = 1, y = 0, z = 3;
    RotatePoint3About(x, y, z, 1, 0, 0, 1.0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 3);
}

TEST(Geometry, PointInQuad) {
    struct Case {
        PointD a, b, c, d, p;
        bool inside;
    } cases[] = {
        // D-A horizontal.
        {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {1, 1}, true},
        {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 1}, false},
        {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {1, 2}, false},
        {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {5, 1}, false},
        // D-A vertical.
        {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {3, 1}, true},
        {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {3, -1}, false},
        {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {4, 1}, false},
        // A square turned by 45 degrees, either way round.
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}, true},
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0.4, 0.4}, true},
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0.6, 0.6}, false},
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0.5, 0.5}, false},
        {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {-0.2, 0.1}, true},
        {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {-2, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInQuad(c.p, c.a, c.b, c.c, c.d), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(Geometry, AnsiToWide) {
    EXPECT_EQ(AnsiToWide("Кадр 1"), u"Кадр 1");
    EXPECT_EQ(AnsiToWide(std::string_view("ab\0cd", 5)), u"ab");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(AnsiToWide("😀"), u"😀");
}
