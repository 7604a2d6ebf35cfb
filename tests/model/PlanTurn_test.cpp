#include <gtest/gtest.h>

#include <cmath>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MapNode.h"
#include "model/PlanTurn.h"

namespace {

constexpr double kPi = 3.14159265358979;

// The document's turn is the Plan's own tilts about X, then Y, then its turn
// about Z, each as the Plan's single-axis operations make it; Undo goes back.
TEST(PlanTurn, TiltsThenTurnAsThePlanOperationsMakeThem) {
    const Point3D points[] = {{1, 2, 3}, {-4.5, 0.25, 0}, {0, 0, 7}, {3.3, -2.2, 1.1}};
    const PlanTurn turns[] = {
        {0.1, 0, 0}, {0, -0.3, 0}, {0, 0, 30}, {3 * kPi / 180, 0, 5}, {0.2, -0.15, 271.5}};
    for (const PlanTurn& t : turns) {
        SCOPED_TRACE(std::to_string(t.x) + " " + std::to_string(t.y) + " " + std::to_string(t.z));
        for (const Point3D& p : points) {
            MapNode n;
            n.SetPoint3D(p.x, p.y, p.z);
            n.RotateAboutXAxis(t.x);
            n.RotateAboutYAxis(t.y);
            n.RotateAboutPoint(0, 0, 0, DegToRad(t.z));
            const Point3D got = t.Apply(p);
            EXPECT_NEAR(got.x, n.X, 1e-12);
            EXPECT_NEAR(got.y, n.Y, 1e-12);
            EXPECT_NEAR(got.z, n.Z, 1e-12);
            const Point3D back = t.Undo(got);
            EXPECT_NEAR(back.x, p.x, 1e-12);
            EXPECT_NEAR(back.y, p.y, 1e-12);
            EXPECT_NEAR(back.z, p.z, 1e-12);
        }
    }
    // No turn leaves a point as it is, to the last bit.
    const Point3D p{0.1, -0.2, 0.3};
    EXPECT_EQ(PlanTurn{}.Apply(p), p);
    EXPECT_EQ(PlanTurn{}.Undo(p), p);
}

// Each partial plan keeps a turn of its own; plan 1's is the document's
// "xAngRot", "yAngRot" and "zAngRot"; the general plan and series out of
// range have none and take none.
TEST(PlanTurn, EachPartialPlanKeepsItsOwn) {
    ProjectData& pd = ProjectDataInstance();
    pd = ProjectData{};
    for (int series = 0; series <= 7; ++series)
        EXPECT_TRUE(PlanTurn::OfPlan(series).IsNone()) << series;
    pd.SetPlanTurn(1, PlanTurn{0.5, -0.25, 12});
    pd.SetPlanTurn(2, PlanTurn{0, 0, 5});
    pd.SetPlanTurn(6, PlanTurn{0.1, 0, -3});
    pd.SetPlanTurn(0, PlanTurn{1, 1, 1});
    pd.SetPlanTurn(7, PlanTurn{1, 1, 1});
    EXPECT_EQ(pd.xAngRot, 0.5);
    EXPECT_EQ(pd.yAngRot, -0.25);
    EXPECT_EQ(pd.zAngRot, 12) << "degrees";
    const PlanTurn expected[] = {{}, {0.5, -0.25, 12}, {0, 0, 5}, {}, {}, {}, {0.1, 0, -3}, {}};
    for (int series = 0; series <= 7; ++series)
        EXPECT_EQ(PlanTurn::OfPlan(series), expected[series]) << series;
    pd = ProjectData{};
}

}  // namespace
