#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "crater/CraterRegistration.h"
#include "crater/Voronka.h"
#include "model/DrawKit.h"
#include "model/MapNode.h"
#include "shapes/Arc1.h"
#include "shapes/DimPlan.h"
#include "shapes/RectShape.h"
#include "shapes/Spline.h"
#include "tests/app/PlanStage.h"
#include "tests/app/WindowGrab.h"

// Every kind of stroke on the Plan is picked by a click a few device pixels
// beside what is drawn, at any zoom: the distances are measured in the
// grabbed picture of the view, the pick is a real double-click of the delete
// tool.
namespace {

// A spot on a shape's stroke (Plan, y up) and the direction (Plan) in which
// to walk away from it without meeting another part of the shape.
struct Spot {
    PointD at;
    PointD away;
};

struct Kind {
    const char* name;
    // Builds the shape on the shown Plan and answers it with its spot.
    std::function<std::pair<Shape*, Spot>()> build;
};

class PlanViewPickingTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        StartThroughProgram({});
        RegisterCraterShapes();
    }

    template <class T>
    T* Add(T* shape) {
        shape->bPlan = true;
        Plan().drawList.Add(shape);
        shape->SetOwner(&Plan().nodeList);
        return shape;
    }

    // Darkness of a pixel on the white Plan.
    static int Ink(QRgb c) { return 255 - std::min({qRed(c), qGreen(c), qBlue(c)}); }

    // The device point where a click lands (clicks are whole pixels).
    QPoint Device(PointD world) { return At(world.x, world.y); }

    struct Measured {
        double toSolid;  // to the centre of the nearest pixel at least half inked
        double toAny;    // to the nearest pixel with any ink at all
    };
    // Distances in device pixels from a click point to the stroke as drawn,
    // within a window round the spot.
    static Measured Measure(const QImage& img, QPoint click, QPoint centre) {
        constexpr int kWindow = 24;
        int full = 0;
        for (int y = centre.y() - kWindow; y <= centre.y() + kWindow; ++y)
            for (int x = centre.x() - kWindow; x <= centre.x() + kWindow; ++x)
                if (img.valid(x, y))
                    full = std::max(full, Ink(img.pixel(x, y)));
        Measured m{std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
        for (int y = centre.y() - kWindow; y <= centre.y() + kWindow; ++y) {
            for (int x = centre.x() - kWindow; x <= centre.x() + kWindow; ++x) {
                if (!img.valid(x, y))
                    continue;
                const int ink = Ink(img.pixel(x, y));
                if (ink >= 16) {
                    const double dx = std::max({x - click.x(), 0, click.x() - (x + 1)});
                    const double dy = std::max({y - click.y(), 0, click.y() - (y + 1)});
                    m.toAny = std::min(m.toAny, std::hypot(dx, dy));
                }
                if (2 * ink >= full)
                    m.toSolid =
                        std::min(m.toSolid, std::hypot(x + 0.5 - click.x(), y + 0.5 - click.y()));
            }
        }
        return m;
    }

    bool Present(Shape* s) {
        return std::find(Plan().drawList.begin(), Plan().drawList.end(), s) !=
               Plan().drawList.end();
    }
    void DoubleClickAt(QPoint p) {
        QTest::mouseMove(view, p);
        view->repaint();  // the delete tool's hover runs in the paint pass
        QTest::mouseDClick(view, Qt::LeftButton, {}, p);
    }

    MapNode photo[10];
};

}  // namespace

TEST_F(PlanViewPickingTest, ClickThreePixelsBesideAnyStrokePicksItSixPixelsBesideDoesNot) {
    const std::vector<Kind> kinds = {
        {"line",
         [&] {
             auto* line = Add(new Sline);
             line->SetEnds(Free(2, 5), Free(8, 5));
             return std::pair<Shape*, Spot>{line, {{5, 5}, {0, -1}}};
         }},
        {"curve",
         [&] {
             auto* curve = Add(new Spline);
             for (PointD p : {PointD{2, 3}, PointD{5, 6}, PointD{8, 3}})
                 curve->points.push_back(DimPoint{p.x, p.y, 0});
             curve->bOpenSpline = true;
             curve->RebuildHandles();
             return std::pair<Shape*, Spot>{curve, {{5, 6}, {0, 1}}};
         }},
        {"arc",
         [&] {
             auto* arc = Add(new Arc1(PointD{5, 5}, 2, 30, 120, false));
             const QPointF mid = arc->ArcPath().pointAtPercent(0.5);
             const PointD at{mid.x(), -mid.y()};
             return std::pair<Shape*, Spot>{arc, {at, {(at.x - 5) / 2, (at.y - 5) / 2}}};
         }},
        {"dimension line",
         [&] {
             auto* dim = Add(new DimPlan);
             dim->SetPoints(Free(1, 4), Free(9, 4), Free(5, 5));
             dim->ComputeLegs(PointD{5, 5});
             dim->FollowNodes();
             return std::pair<Shape*, Spot>{dim, {{3, 5}, {0, 1}}};
         }},
        {"crater rim",
         [&] {
             const Point3D pts[5] = {{3, 5, 0}, {5, 8, 0}, {7, 5, 0}, {5, 2, 0}, {5, 5, -1}};
             auto* crater = Add(new Voronka);
             std::vector<MapNode**> refs = crater->NodeRefs();
             for (int i = 0; i < 5; ++i) {
                 Plan().AddNodePair(pts[i], i + 1, 1, 2, &photo[2 * i], &photo[2 * i + 1]);
                 *refs[i] = Plan().FindNodeByNumber(i + 1, 1, 2);
             }
             std::vector<QPointF> rim;
             for (int i = 0; i < 4; ++i)
                 rim.emplace_back(pts[i].x, -pts[i].y);
             const QPointF on =
                 draw::CardinalCurve(rim, Voronka::kRimTension, true).pointAtPercent(0.125);
             const PointD at{on.x(), -on.y()};
             return std::pair<Shape*, Spot>{crater, {at, {at.x - 5, at.y - 5}}};
         }},
        {"outline",
         [&] {
             auto* rect = Add(new RectShape);
             rect->p1 = Free(2, 3);
             rect->p2 = Free(8, 3);
             rect->p3 = Free(8, 7);
             rect->p4 = Free(2, 7);
             return std::pair<Shape*, Spot>{rect, {{5, 7}, {0, 1}}};
         }},
    };
    // Fitted, zoomed in on the spot and zoomed far out.
    const double zoomBoxes[] = {10, 3, 60};

    for (const Kind& kind : kinds) {
        for (double box : zoomBoxes) {
            SCOPED_TRACE(std::string(kind.name) + ", a view " + std::to_string(box) + " m wide");
            frame->OnDeleteObject();
            ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
            Plan().drawList.DeleteAll();
            Plan().nodeList.DeleteAll();
            auto [shape, spot] = kind.build();
            view->Port().FitToBounds(RectD(spot.at.x - box / 2, spot.at.y - box / 2,
                                           spot.at.x + box / 2, spot.at.y + box / 2),
                                     0);
            const QPoint centre = Device(spot.at);
            const double len = std::hypot(spot.away.x, spot.away.y);
            const double nx = spot.away.x / len, ny = -spot.away.y / len;  // device, y down
            // Nothing hovered while the picture is taken (two moves: a move
            // to where the mouse already is is no move).
            const QPoint clear(int(centre.x() + 60 * nx), int(centre.y() + 60 * ny));
            QTest::mouseMove(view, clear + QPoint(1, 1));
            QTest::mouseMove(view, clear);
            const QImage img = windowgrab::Shown(view);

            // Walk away from the stroke pixel by pixel, measuring in the picture.
            // From inside the stroke outwards: the last point within three
            // pixels of solid ink, then the first six pixels clear of any ink.
            QPoint hit(-1, -1), miss(-1, -1);
            Measured atHit{};
            for (double s = -8; s < 24; s += 0.25) {
                const QPoint c(int(std::lround(centre.x() + s * nx)),
                               int(std::lround(centre.y() + s * ny)));
                const Measured m = Measure(img, c, centre);
                if (m.toSolid <= 3) {
                    hit = c;
                    atHit = m;
                } else if (hit != QPoint(-1, -1) && m.toAny >= 6) {
                    miss = c;
                    break;
                }
            }
            ASSERT_NE(hit, QPoint(-1, -1)) << "the stroke is not drawn at its spot";
            ASSERT_NE(miss, QPoint(-1, -1));
            EXPECT_GE(atHit.toAny, 1) << "the click lies beside the stroke, not on it";

            DoubleClickAt(miss);
            EXPECT_TRUE(Present(shape)) << "six pixels beside picks nothing";
            DoubleClickAt(hit);
            EXPECT_FALSE(Present(shape)) << "three pixels beside picks it";
            frame->OnDeleteObject();  // the tool off again
        }
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}
