#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shapes/LineGeometry.h"

namespace {

const double kR2 = std::sqrt(2.0);

Segment Seg(double sx, double sy, double ex, double ey) {
    return {{sx, sy}, {ex, ey}};
}

void ExpectSegment(const Segment& got, const Segment& want, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(got.s.x, want.s.x, 1e-9);
    EXPECT_NEAR(got.s.y, want.s.y, 1e-9);
    EXPECT_NEAR(got.e.x, want.e.x, 1e-9);
    EXPECT_NEAR(got.e.y, want.e.y, 1e-9);
}

struct MoveCase {
    std::string name;
    Segment in;
    std::function<void(Segment&)> op;
    Segment want;
};

}  // namespace

TEST(LineGeometryTest, MovesOverVerticalHorizontalObliqueAndDegenerateSegments) {
    const std::vector<MoveCase> cases = {
        // Offset: up, or right for a vertical segment; oblique ends go to the
        // side above the line for d > 0.
        {"offset vertical", Seg(1, 0, 1, 3), [](Segment& s) { OffsetParallel(s, 0.5); },
         Seg(1.5, 0, 1.5, 3)},
        {"offset horizontal down", Seg(0, 2, 4, 2), [](Segment& s) { OffsetParallel(s, -1); },
         Seg(0, 1, 4, 1)},
        {"offset rising up", Seg(0, 0, 2, 2), [](Segment& s) { OffsetParallel(s, kR2); },
         Seg(-1, 1, 1, 3)},
        {"offset falling up", Seg(0, 0, 2, -2), [](Segment& s) { OffsetParallel(s, kR2); },
         Seg(1, 1, 3, -1)},
        {"offset falling down", Seg(0, 0, 2, -2), [](Segment& s) { OffsetParallel(s, -kR2); },
         Seg(-1, -1, 1, -3)},
        {"offset zero", Seg(0, 0, 2, 2), [](Segment& s) { OffsetParallel(s, 0); }, Seg(0, 0, 2, 2)},
        {"offset point", Seg(1, 1, 1, 1), [](Segment& s) { OffsetParallel(s, 2); },
         Seg(3, 1, 3, 1)},

        {"parallel through, vertical", Seg(1, 0, 1, 3),
         [](Segment& s) {
             MoveParallelThrough(s, {5, 7});
         },
         Seg(5, 0, 5, 3)},
        {"parallel through, horizontal", Seg(0, 2, 4, 2),
         [](Segment& s) {
             MoveParallelThrough(s, {5, 7});
         },
         Seg(0, 7, 4, 7)},
        {"parallel through, oblique", Seg(0, 0, 2, 2),
         [](Segment& s) {
             MoveParallelThrough(s, {0, 2});
         },
         Seg(-1, 1, 1, 3)},

        {"slide vertical", Seg(1, 0, 1, 4),
         [](Segment& s) {
             SlideThrough(s, {9, 10});
         },
         Seg(1, 8, 1, 12)},
        {"slide horizontal", Seg(0, 2, 4, 2),
         [](Segment& s) {
             SlideThrough(s, {10, 9});
         },
         Seg(8, 2, 12, 2)},
        {"slide oblique, larger x first", Seg(0, 0, 2, 2),
         [](Segment& s) {
             SlideThrough(s, {5, 3});
         },
         Seg(5, 5, 3, 3)},
        {"slide point", Seg(1, 1, 1, 1),
         [](Segment& s) {
             SlideThrough(s, {4, 6});
         },
         Seg(1, 6, 1, 6)},

        // Quarter turns about an end: the other end moves.
        {"turn horizontal about end", Seg(0, 0, 4, 0),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{4, 0});
         },
         Seg(4, 4, 4, 0)},
        {"turn horizontal about start", Seg(0, 0, 4, 0),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{0, 0});
         },
         Seg(0, 0, 0, -4)},
        {"turn vertical about end", Seg(0, 0, 0, 4),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{0, 4});
         },
         Seg(-4, 4, 0, 4)},
        {"turn vertical about start", Seg(0, 0, 0, 4),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{0, 0});
         },
         Seg(0, 0, 4, 0)},
        {"turn oblique about end", Seg(0, 0, 2, 2),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{2, 2});
         },
         Seg(0, 4, 2, 2)},
        {"turn oblique about start", Seg(0, 0, 2, 2),
         [](Segment& s) {
             TurnPerpendicular(s, PointD{0, 0});
         },
         Seg(0, 0, 2, -2)},
        // ... and about the middle.
        {"turn horizontal", Seg(0, 0, 4, 0), [](Segment& s) { TurnPerpendicular(s, {}); },
         Seg(2, 2, 2, -2)},
        {"turn vertical", Seg(0, 0, 0, 4), [](Segment& s) { TurnPerpendicular(s, {}); },
         Seg(2, 2, -2, 2)},
        {"turn oblique", Seg(0, 0, 2, 2), [](Segment& s) { TurnPerpendicular(s, {}); },
         Seg(2, 0, 0, 2)},
        {"turn point", Seg(1, 1, 1, 1), [](Segment& s) { TurnPerpendicular(s, {}); },
         Seg(1, 1, 1, 1)},

        // Stretch: the end nearer to the pick moves along the line.
        {"stretch oblique end", Seg(0, 0, 2, 2),
         [](Segment& s) {
             StretchRecord r;
             StretchEnd(s, r, {1.8, 1.9}, 0, {});
             StretchEnd(s, r, {4, 3}, 1, {});
         },
         Seg(0, 0, 3.5, 3.5)},
        {"stretch vertical start", Seg(1, 0, 1, 4),
         [](Segment& s) {
             StretchRecord r;
             StretchEnd(s, r, {1, 0.5}, 0, {});
             StretchEnd(s, r, {7, -2}, 1, {});
         },
         Seg(1, -2, 1, 4)},
        {"stretch horizontal to the snap", Seg(0, 2, 4, 2),
         [](Segment& s) {
             StretchRecord r;
             StretchEnd(s, r, {3, 2}, 0, {});
             StretchEnd(s, r, {5, 5}, 1, PointD{10, 99});
         },
         Seg(0, 2, 10, 2)},
        {"stretch preview keeps the picked line", Seg(0, 0, 2, 2),
         [](Segment& s) {
             StretchRecord r;
             StretchEnd(s, r, {0.1, 0.3}, 0, {});
             StretchPreview(s, r, {-1, -3});
         },
         Seg(-2, -2, 2, 2)},
    };
    for (const MoveCase& c : cases) {
        Segment s = c.in;
        c.op(s);
        ExpectSegment(s, c.want, c.name);
    }
}

TEST(LineGeometryTest, ParallelPreviewAndSignedDistance) {
    struct Case {
        Segment seg;
        PointD q;
        double distance;
        Segment parallel;
    };
    const std::vector<Case> cases = {
        {Seg(0, 0, 2, 2), {0, 2}, kR2, Seg(-1, 1, 1, 3)},
        {Seg(0, 0, 2, 2), {2, 0}, -kR2, Seg(1, -1, 3, 1)},
        {Seg(0, 2, 4, 2), {1, 5}, 3, Seg(0, 5, 4, 5)},
        {Seg(1, 0, 1, 3), {-1, 9}, -2, Seg(-1, 0, -1, 3)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ParallelDistance(c.seg, c.q), c.distance, 1e-12);
        ExpectSegment(ParallelThrough(c.seg, c.q), c.parallel, "parallel preview");
    }
}

TEST(LineGeometryTest, BandCornersLieAcrossEachEnd) {
    struct Case {
        std::string name;
        Segment seg;
        double width;
        BandCorners want;
    };
    const std::vector<Case> cases = {
        {"horizontal", Seg(0, 0, 4, 0), 0.2, {{0, 0.1}, {0, -0.1}, {4, 0.1}, {4, -0.1}}},
        {"vertical", Seg(1, 0, 1, 3), 0.2, {{1.1, 0}, {0.9, 0}, {1.1, 3}, {0.9, 3}}},
        {"oblique", Seg(0, 0, 1, 1), 2 * kR2, {{1, -1}, {-1, 1}, {2, 0}, {0, 2}}},
        {"point", Seg(2, 2, 2, 2), 1, {{2, 2.5}, {2, 1.5}, {2, 2.5}, {2, 1.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BandCorners got = ComputeBandCorners(c.seg.s, c.seg.e, c.width);
        const PointD g[4] = {got.c0, got.c1, got.c2, got.c3};
        const PointD w[4] = {c.want.c0, c.want.c1, c.want.c2, c.want.c3};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(g[i].x, w[i].x, 1e-12) << "corner " << i;
            EXPECT_NEAR(g[i].y, w[i].y, 1e-12) << "corner " << i;
        }
    }
}

TEST(LineGeometryTest, SixDecimalQuestions) {
    EXPECT_TRUE(EqualTo6Decimals(1.0, 1.0000004));
    EXPECT_FALSE(EqualTo6Decimals(1.0, 1.0000006));

    const Segment nearlyVertical = Seg(1, 0, 1.0000004, 5);
    const Segment vertical = Seg(3, 0, 3, 1);
    const Segment horizontal = Seg(0, 2, 5, 2);
    const Segment point = Seg(7, 7, 7, 7);
    EXPECT_TRUE(IsVertical(nearlyVertical));
    EXPECT_FALSE(IsHorizontal(nearlyVertical));
    EXPECT_TRUE(IsVertical(point));
    EXPECT_TRUE(IsHorizontal(point));

    struct Case {
        std::string name;
        Segment a, b;
        bool parallel;
    };
    const std::vector<Case> cases = {
        {"vertical, six-decimal vertical", nearlyVertical, vertical, true},
        {"vertical, horizontal", vertical, horizontal, false},
        {"two horizontals", horizontal, Seg(-3, -1, 8, -1), true},
        {"equal slopes", Seg(0, 0, 2, 1), Seg(5, 5, 9, 7), true},
        {"slopes equal to six decimals", Seg(0, 0, 2, 1), Seg(0, 0, 1, 0.5000004), true},
        {"slopes differing in the sixth decimal", Seg(0, 0, 2, 1), Seg(0, 0, 1, 0.500001), false},
        {"oblique, vertical", Seg(0, 0, 2, 1), vertical, false},
        {"point, vertical", point, vertical, true},
        {"point, horizontal", point, horizontal, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinesParallel(c.a, c.b), c.parallel) << c.name;
        EXPECT_EQ(LinesParallel(c.b, c.a), c.parallel) << c.name << " (swapped)";
    }

    double k, b;
    GetSlopeIntercept(Seg(1, 3, 3, 7), k, b);
    EXPECT_DOUBLE_EQ(k, 2);
    EXPECT_DOUBLE_EQ(b, 1);
}
