#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "crater/CraterRegistration.h"
#include "crater/CraterWizard.h"
#include "crater/Voronka.h"
#include "model/DrawKit.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/XmlDoc.h"
#include "tests/app/PlanStage.h"

// A crater outlined on the Plan view by real clicks on its nodes.
namespace {

// Records what the crater tells the wizard.
struct RecordingWizard : CraterWizard {
    void SetInfoText(const std::string& text) override { prompts.push_back(text); }
    void ClearCraterPrompt() override { prompts.push_back("<cleared>"); }
    void ShowCraterGeometry(const std::vector<Point3D>& points, Voronka& crater) override {
        shown = points;
        shownCrater = &crater;
        ++geometryCalls;
    }
    std::vector<std::string> prompts;
    std::vector<Point3D> shown;
    Voronka* shownCrater = nullptr;
    int geometryCalls = 0;
};

QPainterPath Rim(const std::vector<Point3D>& pts, double tension) {
    std::vector<QPointF> drawn;
    for (int i = 0; i < 4; ++i)
        drawn.emplace_back(pts[i].x, -pts[i].y);
    return draw::CardinalCurve(drawn, tension, true);
}

class PlanViewCraterTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        RegisterCraterShapes();
        previous = SetVoronkaDlgInstance(&wizard);
        for (int i = 0; i < 5; ++i)
            Plan().AddNodePair(kNodes[i], i + 1, 1, 2, &photo[2 * i], &photo[2 * i + 1]);
        for (int i = 0; i < 5; ++i)
            nodes.push_back(Plan().FindNodeByNumber(i + 1, 1, 2));
    }
    void TearDown() override {
        SetVoronkaDlgInstance(previous);
        PlanStage::TearDown();
    }

    Voronka* Outline() {
        view->StartCrater();
        // Away first: a move to where the last test left the mouse is no move.
        MoveTo(0.5, 0.5);
        for (const Point3D& p : kNodes)
            Click(p.x, p.y);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
        return Plan().drawList.empty() ? nullptr : dynamic_cast<Voronka*>(Plan().drawList.back());
    }

    // An uneven rim, so that its two tensions give different boxes, and
    // the bottom inside.
    const std::vector<Point3D> kNodes{
        {2, 4, 0.1}, {4, 8, 0.2}, {8, 6, 0.15}, {6, 2, 0.05}, {5, 5, -1.6}};
    RecordingWizard wizard;
    CraterWizard* previous = nullptr;
    MapNode photo[10];  // the photo nodes the Plan nodes are made from
    std::vector<MapNode*> nodes;
};

}  // namespace

TEST_F(PlanViewCraterTest, OutlinedByItsNodes) {
    ASSERT_EQ(nodes.size(), 5u);
    view->StartCrater();
    EXPECT_EQ(FrameState().iMode, ToolMode::Voronka);
    Click(3.5, 2.5);  // beside every node
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите точку."});
    auto* building = dynamic_cast<Voronka*>(Plan().newShapeTool.shape);
    ASSERT_NE(building, nullptr);
    EXPECT_TRUE(building->points.empty());
    const std::size_t undo = Plan().UndoCount();

    for (const Point3D& p : kNodes)
        Click(p.x, p.y);
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(wizard.prompts,
              (std::vector<std::string>{"Укажите соседнюю верхнюю точку воронки",
                                        "Укажите нижнюю точку воронки", "<cleared>"}));
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* crater = dynamic_cast<Voronka*>(Plan().drawList.front());
    ASSERT_EQ(crater, building);
    EXPECT_EQ(crater->Nodes(), nodes);
    EXPECT_EQ(crater->points.size(), 5u);
    EXPECT_EQ(crater->points[4].nodeNumber, 5);
    EXPECT_EQ(crater->points[4].z, -1.6);
    EXPECT_EQ(Plan().UndoCount(), undo + 1) << "the finished crater is one undo step";
    EXPECT_EQ(Plan().currentTool, &Plan().idleTool);
    EXPECT_EQ(FrameState().iMode, ToolMode::Voronka);
    EXPECT_EQ(wizard.geometryCalls, 1);
    EXPECT_EQ(wizard.shownCrater, crater);
    EXPECT_EQ(crater->number, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wizard.shown[i].x, kNodes[i].x);
        EXPECT_EQ(wizard.shown[i].z, kNodes[i].z);
    }
    // A click after the fifth node reaches no crater.
    Click(kNodes[0].x, kNodes[0].y);
    EXPECT_EQ(Plan().drawList.size(), 1u);
}

// The rim is picked and boxed as it is drawn, with its own tension.
TEST_F(PlanViewCraterTest, PickedAndBoxedAlongTheRimAsDrawn) {
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    const QPainterPath drawn = Rim(kNodes, Voronka::kRimTension);
    const QPainterPath plain = Rim(kNodes, draw::kDefaultTension);

    const QRectF box = drawn.boundingRect();
    ASSERT_NE(box, plain.boundingRect());
    const std::vector<PointD> outline = crater->GetOutlinePoints();
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_NEAR(outline[0].x, box.left(), 1e-6);
    EXPECT_NEAR(outline[2].x, box.right(), 1e-6);
    EXPECT_NEAR(outline[0].y, -box.bottom(), 1e-6);
    EXPECT_NEAR(outline[2].y, -box.top(), 1e-6);

    // Halfway between rim nodes 1 and 2 the two tensions lie apart.
    const QPointF onDrawn = drawn.pointAtPercent(0.125);
    const QPointF onPlain = plain.pointAtPercent(0.125);
    ASSERT_GT(std::hypot(onDrawn.x() - onPlain.x(), onDrawn.y() - onPlain.y()), 6 * Pixel());

    FrameState().iMode = ToolMode::PickVoronka;
    Plan().currentTool = &Plan().editCraterTool;
    MoveTo(onPlain.x(), -onPlain.y());
    EXPECT_FALSE(crater->bHover);
    MoveTo(onDrawn.x(), -onDrawn.y());
    EXPECT_TRUE(crater->bHover);
    // The lines down to the bottom are picked too.
    MoveTo((kNodes[2].x + kNodes[4].x) / 2, (kNodes[2].y + kNodes[4].y) / 2);
    EXPECT_TRUE(crater->bHover);
    const int before = wizard.geometryCalls;
    QTest::mouseClick(view, Qt::LeftButton, {},
                      At((kNodes[2].x + kNodes[4].x) / 2, (kNodes[2].y + kNodes[4].y) / 2));
    EXPECT_EQ(wizard.geometryCalls, before + 1);
    FrameState().iMode = ToolMode::None;
    Plan().currentTool = &Plan().idleTool;

    // Deleting a node takes the crater with it.
    Plan().RemoveDependants(nodes[2]);
    EXPECT_TRUE(Plan().drawList.empty());
}

// Written and read back through the "Plan" stream: the parameters are kept
// and the nodes are found on the crater's own plan, whichever plan is shown.
TEST_F(PlanViewCraterTest, SavedAndReadOnItsOwnPlan) {
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    {
        const std::string text = frame->plans.BuildPlanXml();
        EXPECT_NE(text.find("<bSetParam>0</bSetParam>"), std::string::npos) << text;
        EXPECT_EQ(text.find("rPrin"), std::string::npos);
        EXPECT_EQ(text.find("vsloi"), std::string::npos);
    }
    const CraterChargeInput in{
        3.2, 2.1, 1.05, {{0.45, 1.225, 5, true}, {0.6, 0.97, 3, false}, {0.4, 2.03, 11, false}}};
    const CraterChargeResult result = ComputeCraterCharge(in);
    ASSERT_FALSE(result.stopped);
    crater->ApplyCharge(in, result);
    const std::string text = frame->plans.BuildPlanXml();

    ManagPlan& own = Plan();
    own.drawList.DeleteAll();
    frame->plans.Show(2);
    frame->plans.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_TRUE(frame->plans.Plan(2).drawList.empty());
    ASSERT_EQ(own.drawList.size(), 1u);
    auto* back = dynamic_cast<Voronka*>(own.drawList.front());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Nodes(), nodes);
    EXPECT_TRUE(back->bSetParam);
    EXPECT_EQ(back->rPrin, 3.2);
    EXPECT_EQ(back->hPrin, 2.1);
    EXPECT_EQ(back->glubina, 1.05);
    EXPECT_EQ(back->layers,
              (std::vector<VoronkaLayer>{
                  {5, 0.45, 1.225, true}, {3, 0.6, 0.97, false}, {11, 0.4, 2.03, false}}));

    // A crater whose node is gone is dropped.
    frame->plans.Show(1);
    own.drawList.DeleteAll();
    own.DeletePlanNodePair(&photo[8]);  // the bottom
    ASSERT_EQ(own.FindNodeByNumber(5, 1, 2), nullptr);
    frame->plans.ReadPlanXml(text);
    EXPECT_TRUE(own.drawList.empty());
}
