#include <cmath>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "shapes/DimLine.h"
#include "tests/app/PlanStage.h"

namespace {

class PlanDimLineTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        ProjectDataInstance().iZnak = 2;
        Plan().AddNodePair(Point3D{2, 2, 0}, 1, 1, 2, &fa, &fb);
        Plan().AddNodePair(Point3D{6, 5, 1.2}, 2, 1, 2, &fc, &fd);
        view->repaint();
    }
    DimLine* LastDim() { return dynamic_cast<DimLine*>(Plan().drawList.back()); }
    // The middle of a dimension's label box, in Plan coordinates.
    PointD LabelMiddle(const DimLine& d) {
        const auto& c = d.labelBox.corners;
        const double x = (c[0].x + c[2].x) / 2, y = (c[0].y + c[2].y) / 2;
        return PointD{x, -y};
    }

    MapNode fa, fb, fc, fd;  // photo nodes the Plan nodes are made from
};

}  // namespace

TEST_F(PlanDimLineTest, ThreeClicksDimensionTwoNodesAndTheLineMoves) {
    frame->OnDimensions();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);

    // A click beside every node is refused and changes nothing.
    Click(8, 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "Укажите точку");

    Click(2, 2);
    Click(6, 5);
    EXPECT_TRUE(Plan().drawList.empty());
    // The dimension line goes through the third click, above the segment.
    Click(3, 5);
    ASSERT_EQ(Plan().drawList.size(), 1u);
    DimLine* dim = LastDim();
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->bPlan);
    EXPECT_EQ(dim->label, FormatFixed(std::sqrt(16 + 9 + 1.44), 2));
    const ProjectData& pd = ProjectDataInstance();
    EXPECT_EQ(dim->rc, pd.rDimLineP);
    EXPECT_LT(dim->legs.legZn, 0) << "above an oblique segment";
    EXPECT_GT(dim->legs.legDist, 0.5);
    EXPECT_EQ(FrameState().iMode, ToolMode::DimLine) << "the tool stays armed";
    const std::size_t undoSteps = Plan().UndoCount();

    // Picked by its label and dropped below the segment.
    frame->OnMoveObject();
    view->repaint();
    const PointD label = LabelMiddle(*dim);
    MoveTo(label.x, label.y);
    EXPECT_TRUE(dim->bHover);
    // Away from the label the line is no target.
    MoveTo((dim->legs.lineBeg.x + dim->legs.lineEnd.x) / 2 + 0.3,
           (dim->legs.lineBeg.y + dim->legs.lineEnd.y) / 2 - 0.3);
    EXPECT_FALSE(dim->bHover);
    Click(label.x, label.y);
    EXPECT_EQ(dim->iState, 1);
    Click(6, 2);
    EXPECT_EQ(dim->iState, 0);
    EXPECT_GT(dim->legs.legZn, 0);
    EXPECT_EQ(dim->points.size(), 3u);
    EXPECT_EQ(dim->label, FormatFixed(std::sqrt(16 + 9 + 1.44), 2)) << "the length stays";
    EXPECT_EQ(Plan().UndoCount(), undoSteps + 1);
}
