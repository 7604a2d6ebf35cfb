#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/ProjectData.h"
#include "shapes/DimLayout.h"
#include "shapes/DimLine.h"

namespace {

constexpr double kEps = 1e-9;

void ExpectPoint(PointD actual, PointD expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
}

}  // namespace

TEST(DimLayoutTest, LegsFromThePlacingClick) {
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        PointD p0, p1, click;
        double legZn, legDist;
        PointD beg, end;
    } cases[] = {
        // Vertical: positive right of the segment.
        {"vertical, right", {1, 1}, {1, 4}, {3, 2}, 2, 2, {3, 1}, {3, 4}},
        {"vertical, left", {1, 1}, {1, 4}, {-1, 7}, -2, 2, {-1, 1}, {-1, 4}},
        // Horizontal: positive above.
        {"horizontal, below", {0, 0}, {4, 0}, {2, -1.5}, -1.5, 1.5, {0, -1.5}, {4, -1.5}},
        {"horizontal, above", {0, 0}, {4, 0}, {9, 0.5}, 0.5, 0.5, {0, 0.5}, {4, 0.5}},
        // Oblique: positive below the segment's line.
        {"rising, above", {0, 0}, {4, 4}, {0, 2}, -2, r2, {-1, 1}, {3, 5}},
        {"falling, below", {0, 4}, {4, 0}, {0, 0}, 4, 2 * r2, {-2, 2}, {2, -2}},
        // A click on the line through the points: no legs.
        {"on the line", {0, 0}, {2, 1}, {4, 2}, 0, 0, {0, 0}, {2, 1}},
    };
    for (const Case& c : cases) {
        DimLegs legs;
        legs.Compute(c.p0, c.p1, c.click);
        EXPECT_NEAR(legs.legZn, c.legZn, kEps) << c.name;
        EXPECT_NEAR(legs.legDist, c.legDist, kEps) << c.name;
        ExpectPoint(legs.lineBeg, c.beg, c.name);
        ExpectPoint(legs.lineEnd, c.end, c.name);
        // Laying out again at the same points puts the line where the click did.
        DimLegs again = legs;
        again.lineBeg = again.lineEnd = PointD{99, 99};
        again.Layout(c.p0, c.p1);
        ExpectPoint(again.lineBeg, c.beg, std::string(c.name) + " (laid out)");
        ExpectPoint(again.lineEnd, c.end, std::string(c.name) + " (laid out)");
    }
}

TEST(DimLayoutTest, LayoutKeepsTheSideWhilePointsMove) {
    // Above a rising segment (legZn negative); the end moves and the slope halves.
    DimLegs legs;
    legs.Compute(PointD{0, 0}, PointD{4, 4}, PointD{0, 2});
    legs.Layout(PointD{0, 0}, PointD{4, 2});
    const double d = std::sqrt(2.0) / std::sqrt(1.25);
    ExpectPoint(legs.lineBeg, PointD{-0.5 * d, d}, "start");
    ExpectPoint(legs.lineEnd, PointD{4 - 0.5 * d, 2 + d}, "end");
    EXPECT_NEAR(legs.slope, 0.5, kEps);

    // Below a falling segment (legZn positive) that becomes exactly
    // horizontal: the horizontal rule reads the same sign as "above".
    legs.Compute(PointD{0, 4}, PointD{4, 0}, PointD{0, 0});
    ASSERT_GT(legs.legZn, 0);
    legs.Layout(PointD{0, 4}, PointD{4, 4});
    const double dist = 2 * std::sqrt(2.0);
    ExpectPoint(legs.lineBeg, PointD{0, 4 + dist}, "horizontal start");
    ExpectPoint(legs.lineEnd, PointD{4, 4 + dist}, "horizontal end");
    EXPECT_EQ(legs.legZn, 4) << "the stored value is kept";

    // Without legs the line is the segment itself, wherever it went.
    DimLegs none;
    none.lineBeg = PointD{7, 7};
    none.Layout(PointD{1, 2}, PointD{3, 5});
    ExpectPoint(none.lineBeg, PointD{1, 2}, "no legs");
    ExpectPoint(none.lineEnd, PointD{3, 5}, "no legs");
}

TEST(DimLayoutTest, LabelPlaceAngleAndBox) {
    // Label coordinates are y down; text 40 wide, 12 high (w = 18).
    const double s = 18 / std::sqrt(2.0), h = 12 / std::sqrt(2.0);
    struct Case {
        const char* name;
        PointD e0, e1;
        double angle;
        PointD anchor, c1, c2, c3, c4;
        PointD inside, outside;
    } cases[] = {
        // clang-format off
        //  name           E0          E1      angle  anchor    c1        c2        c3        c4        inside    outside
        {"horizontal", {0, 10},  {100, 10},  0,  {32, -2}, {68, -2}, {32, -2}, {32, 10}, {68, 10}, {50, 5},  {50, 11}},
        {"vertical",   {10, 0},  {10, 100}, 90,  {-2, 68}, {-2, 68}, {-2, 32}, {10, 32}, {10, 68}, {5, 50},  {11, 50}},
        // Rising to the right on the screen: turned by h, label above.
        {"rising",     {0, 100}, {100, 0},  45,
         {50 - h - s, 50 - h + s}, {50 - h + s, 50 - h - s}, {50 - h - s, 50 - h + s},
         {50 - s, 50 + s}, {50 + s, 50 - s}, {47, 47}, {53, 53}},
        // Falling to the right: h + 180, still above and read left to right.
        {"falling",    {0, 0},   {100, 100}, 315,
         {50 + h - s, 50 - h - s}, {50 + h + s, 50 - h + s}, {50 + h - s, 50 - h - s},
         {50 - s, 50 - s}, {50 + s, 50 + s}, {53, 47}, {47, 53}},
        // clang-format on
    };
    for (const Case& c : cases) {
        for (bool swapped : {false, true}) {
            const std::string what = std::string(c.name) + (swapped ? " (ends swapped)" : "");
            const DimLabelBox box =
                swapped ? PlaceDimLabel(c.e1, c.e0, 40, 12) : PlaceDimLabel(c.e0, c.e1, 40, 12);
            EXPECT_NEAR(box.angle, c.angle, kEps) << what;
            ExpectPoint(box.anchor, c.anchor, what + " anchor");
            ExpectPoint(box.corners[0], c.c1, what + " c1");
            ExpectPoint(box.corners[1], c.c2, what + " c2");
            ExpectPoint(box.corners[2], c.c3, what + " c3");
            ExpectPoint(box.corners[3], c.c4, what + " c4");
            EXPECT_TRUE(box.Contains(c.inside)) << what;
            EXPECT_FALSE(box.Contains(c.outside)) << what;
        }
    }
}

TEST(DimLayoutTest, LabelTurnsAboutItsAnchor) {
    const PointD a{10, 20};
    // 90 degrees reads upwards on a y-down screen; 315 runs down to the right.
    const QTransform up = DimLabelTurn(a, 90);
    const QPointF u = up.map(QPointF(11, 20));
    EXPECT_NEAR(u.x(), 10, kEps);
    EXPECT_NEAR(u.y(), 19, kEps);
    const QPointF still = up.map(QPointF(10, 20));
    EXPECT_NEAR(still.x(), 10, kEps);
    EXPECT_NEAR(still.y(), 20, kEps);
    const QPointF down = DimLabelTurn(a, 315).map(QPointF(10 + std::sqrt(2.0), 20));
    EXPECT_NEAR(down.x(), 11, kEps);
    EXPECT_NEAR(down.y(), 21, kEps);
}

TEST(DimLayoutTest, LengthLabelsByDecimals) {
    const char* expected[] = {"12", "12.4", "12.40", "12.400"};
    const char* pi[] = {"3", "3.1", "3.14", "3.142"};
    const int saved = ProjectDataInstance().iZnak;
    for (int decimals = 0; decimals <= 3; ++decimals) {
        EXPECT_EQ(DimLengthLabel(12.4, decimals), expected[decimals]);
        ProjectDataInstance().iZnak = decimals;
        DimLine dim;
        dim.SetLength(3.14159);
        EXPECT_EQ(dim.label, pi[decimals]);
        EXPECT_TRUE(dim.HasLength());
        dim.SetLength(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(dim.label, "") << "no length, no number";
        EXPECT_FALSE(dim.HasLength());
    }
    ProjectDataInstance().iZnak = saved;
}
