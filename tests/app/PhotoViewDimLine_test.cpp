/*
 * Checks that a dimension line drawn on one photo between two stereo points measures the distance
 * between their Plan points in space, not on the picture. The fixture adds the line shapes to the
 * two-photo setup, and its clicks move the mouse and repaint first, so the tool's snapping has run
 * before each click lands.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/ToolMode.h"
#include "shapes/DimLine.h"
#include "shapes/ShapesRegistration.h"
#include "tests/app/TwoPhotos.h"

namespace {

class PhotoDimLineTest : public TwoPhotosTest {
protected:
    void SetUp() override {
        TwoPhotosTest::SetUp();
        RegisterLineShapes();
    }
    // A click after a paint pass at the place, where the tools snap.
    void ClickAfterPaint(ViewId v, QPoint at) {
        QTest::mouseMove(frame->View(v), at);
        frame->View(v)->repaint();
        twophotos::Click(*frame, v, at);
    }
    MapNode* LeftNode(int number) {
        for (Shape* s : Left()->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->number == number && n->bShowNomer)
                return n;
        return nullptr;
    }
};

}  // namespace

TEST_F(PhotoDimLineTest, DimensionBetweenStereoPointsOnAPhotoShowsTheirPlanDistance) {
    const cv::Point3d p{0.4, 0.3, 1.8}, q{2.1, -1.3, 0.0};
    FrameState().iMode = ToolMode::MapNode;
    ClickPair(p);
    ClickPair(q);
    ManagPlan& plan = frame->plans.Plan(1);
    // Plan point of stereo number 1 for this pair of photos, looked up by both photos' page
    // numbers.
    MapNode* a = plan.FindNodeByNumber(1, Left()->pageNumber, Right()->pageNumber);
    MapNode* b = plan.FindNodeByNumber(2, Left()->pageNumber, Right()->pageNumber);
    ASSERT_TRUE(a && b);
    FrameState().iMode = ToolMode::None;

    frame->OnDimensions();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
    ClickAfterPaint(ViewId::LeftPhoto, At(ViewId::LeftPhoto, p));
    ClickAfterPaint(ViewId::LeftPhoto, At(ViewId::LeftPhoto, q));
    // The third click places the line itself, away from both points.
    ClickAfterPaint(ViewId::LeftPhoto, At(ViewId::LeftPhoto, cv::Point3d{1.5, 0.8, 0.0}));
    EXPECT_TRUE(messages.Texts().empty());
    DimLine* dim = nullptr;
    for (Shape* s : Left()->nodeList)
        if (auto* d = dynamic_cast<DimLine*>(s))
            dim = d;
    ASSERT_NE(dim, nullptr);
    EXPECT_FALSE(dim->bPlan);
    EXPECT_EQ(dim->penWidth, 0.05);
    const double planDistance =
        std::sqrt((a->X - b->X) * (a->X - b->X) + (a->Y - b->Y) * (a->Y - b->Y) +
                  (a->Z - b->Z) * (a->Z - b->Z));
    EXPECT_NEAR(dim->length, planDistance, 1e-12);
    EXPECT_EQ(dim->label, FormatFixed(planDistance, ProjectDataInstance().iZnak));
    // Clicks are whole device pixels, several photo pixels here.
    EXPECT_NEAR(dim->length, std::sqrt(1.7 * 1.7 + 1.6 * 1.6 + 1.8 * 1.8), 0.1);
    EXPECT_GT(dim->legs.legDist, 0);
    EXPECT_EQ(FrameState().iMode, ToolMode::DimLine) << "the tool stays armed";
}
