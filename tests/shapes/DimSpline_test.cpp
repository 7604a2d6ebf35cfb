#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/DimSpline.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"
#include "shapes/Spline.h"

namespace {

class DimSplineTest : public PlanShapeTest<> {
protected:
    // A paint pass (the shapes draw, then the current tool) and a click
    // through the plan's current tool.
    void PaintAt(double x, double y) {
        CursorAt(x, y);
        for (Shape* s : Plan().drawList)
            s->Draw(g, vp);
        Plan().currentTool->PaintPass(g, vp);
    }
    void MoveAndClick(double x, double y) {
        PaintAt(x, y);
        Plan().currentTool->OnButtonDown(vp);
    }
    Spline* AddCurve(std::initializer_list<PointD> pts, bool open, int number = 1) {
        auto* curve = new Spline;
        for (PointD p : pts)
            curve->points.push_back(DimPoint{p.x, p.y, 0});
        curve->bOpenSpline = open;
        curve->number = number;
        curve->RebuildHandles();
        curve->bPlan = true;
        Plan().drawList.Add(curve);
        curve->SetOwner(&Plan().nodeList);
        return curve;
    }
    // A label placed by the tool: the curve picked at `pick`, the label put
    // at `label`. Null when the tool made none.
    DimSpline* Place(PointD pick, PointD label) {
        FrameState().iMode = ToolMode::DimSpline;
        Plan().StartPlanShape(ToolMode::DimSpline);
        MoveAndClick(pick.x, pick.y);
        MoveAndClick(label.x, label.y);
        auto* dim = dynamic_cast<DimSpline*>(Plan().placedShape);
        if (!dim || !dim->IsComplete())
            return nullptr;
        Plan().EndCurrentTool();
        FrameState().iMode = ToolMode::None;
        return dynamic_cast<DimSpline*>(Plan().drawList.back());
    }
    std::string Saved() {
        XmlDoc xml;
        xml.CreateRoot("name");
        Plan().SaveShapesXml(xml);
        return xml.Serialize();
    }

};

}  // namespace

// The label names the length of the curve picked by the first click and
// stands at the second click, with the leader from the picked point.
TEST_F(DimSplineTest, TheToolLabelsThePickedCurveWithItsLength) {
    const struct {
        std::initializer_list<PointD> points;
        bool open;
        const char* label;
        double length;
    } cases[] = {
        {{{0, 0}, {3, 4}, {6, 0}}, true, "L=10.5", 10.5},
        {{{0, 0}, {3, 4}, {6, 0}}, false, "L=16.8", 16.8},
        // Two points: the plain distance, also for a closed curve.
        {{{0, 0}, {3, 4}}, false, "L=5.0", 5.0},
    };
    for (const auto& c : cases) {
        Plan().drawList.DeleteAll();
        ProjectDataInstance().rDimLine = 11;
        Spline* curve = AddCurve(c.points, c.open, 4);
        DimSpline* dim = Place({3, 4}, {1, -2});
        ASSERT_NE(dim, nullptr) << c.label;
        EXPECT_EQ(dim->labelText, c.label);
        EXPECT_NEAR(dim->length, c.length, 1e-12) << c.label;
        EXPECT_EQ(dim->length, curve->Length());
        EXPECT_EQ(dim->splNum, 4);
        EXPECT_EQ(dim->rc, 11) << "the dimension colour of new dimensions";
        ASSERT_EQ(dim->points.size(), 2u);
        EXPECT_EQ(dim->points[0].x, 3);
        EXPECT_EQ(dim->points[0].y, 4);
        EXPECT_EQ(dim->points[0].nodeNumber, DimPoint::kNone);
        EXPECT_EQ(dim->points[1].x, 1);
        EXPECT_EQ(dim->points[1].y, -2);
        EXPECT_TRUE(dim->bComplete);
        EXPECT_EQ(dim->iPick, 100);
        EXPECT_EQ(dim->iLayer, 90);
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// A first click beside every curve is refused and keeps the tool waiting;
// taking back the pick goes back to picking.
TEST_F(DimSplineTest, AClickBesideTheCurvesIsRefusedAndThePickCanBeTakenBack) {
    AddCurve({{0, 0}, {3, 4}, {6, 0}}, true);
    FrameState().iMode = ToolMode::DimSpline;
    Plan().StartPlanShape(ToolMode::DimSpline);
    auto* dim = dynamic_cast<DimSpline*>(Plan().placedShape);
    ASSERT_NE(dim, nullptr);
    MoveAndClick(-2, 3);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите сплайн"});
    EXPECT_EQ(dim->toolState, 0);
    EXPECT_TRUE(dim->points.empty());

    MoveAndClick(3, 4);
    EXPECT_EQ(dim->toolState, 1);
    dim->UndoPoint();
    EXPECT_EQ(dim->toolState, 0);
    PaintAt(1, 1);  // the label has no leader to follow any more
    dim->RedoPoint();
    EXPECT_EQ(dim->toolState, 1);
    MoveAndClick(1, -2);
    EXPECT_TRUE(dim->IsComplete());
    EXPECT_EQ(dim->labelText, "L=10.5");
    EXPECT_EQ(messages.Texts().size(), 1u);
}

// The drawn text is the target; the label moves with the cursor after an
// edit click and stays at the next, or goes back when the edit is left.
TEST_F(DimSplineTest, TheLabelIsMovedByItsText) {
    AddCurve({{0, 0}, {3, 4}, {6, 0}}, true);
    DimSpline* dim = Place({3, 4}, {1, -2});
    ASSERT_NE(dim, nullptr);
    Plan().SaveUndoPoint();
    const std::size_t undoBefore = Plan().UndoCount();
    FrameState().iMode = ToolMode::Move;
    Plan().currentTool = &Plan().editPlanTool;

    // The text stands on the label point, the underline reaches 95 % of it.
    PaintAt(0, 0);
    const double h = dim->labelBox.height(), w = dim->labelBox.width();
    ASSERT_GT(h, 0);
    EXPECT_DOUBLE_EQ(dim->labelBox.x(), 1);
    EXPECT_DOUBLE_EQ(dim->labelBox.y(), 2);
    EXPECT_DOUBLE_EQ(dim->underlineEnd.x, 1 + 0.95 * w);
    const struct {
        double x, y;
        bool hit;
    } probes[] = {
        {1 + w / 2, -2 + h / 2, true},    {1 + w / 2, -2 - h / 10, false},
        {1 - w / 10, -2 + h / 2, false},  {1 + w * 1.1, -2 + h / 2, false},
        {1 + w / 2, -2 + h * 1.1, false},
    };
    for (const auto& p : probes) {
        PaintAt(p.x, p.y);
        EXPECT_EQ(dim->bHover, p.hit) << p.x << " " << p.y;
    }

    // Moved, as an undo step.
    PaintAt(1 + w / 2, -2 + h / 2);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(dim->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    MoveAndClick(4, 1);
    EXPECT_EQ(dim->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_EQ(dim->points[1].x, 4);
    EXPECT_EQ(dim->points[1].y, 1);
    EXPECT_EQ(dim->points[0].x, 3) << "the leader stays on the curve";
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1);
    EXPECT_EQ(dim->labelText, "L=10.5");

    // Left in the middle: back where it was.
    MoveAndClick(4 + w / 2, 1 + h / 2);
    EXPECT_EQ(dim->iState, 1);
    Plan().currentTool->Leave();
    FrameState().bEditIdle = true;  // as the mode reset leaves it
    EXPECT_EQ(dim->iState, 0);
    EXPECT_EQ(dim->points[1].x, 4);
    EXPECT_EQ(dim->points[1].y, 1);

    // With dimension lines hidden the label is drawn but inert.
    ProjectDataInstance().bShowDimLine = false;
    image.fill(Qt::white);
    PaintAt(4 + w / 2, 1 + h / 2);
    EXPECT_FALSE(dim->bHover);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(dim->iState, 0);
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x)
        for (int y = 0; y < image.height() && !inked; ++y)
            inked = image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked);
}

// The label keeps the length measured when its curve was picked: editing a
// point of the curve or deleting the curve leaves it as it was.
TEST_F(DimSplineTest, TheLabelKeepsItsMeasureWhenTheCurveChanges) {
    Spline* curve = AddCurve({{0, 0}, {3, 4}, {6, 0}}, true);
    DimSpline* dim = Place({3, 4}, {1, -2});
    ASSERT_NE(dim, nullptr);
    curve->points[2] = DimPoint{9, 0, 0};
    curve->RebuildHandles();
    PaintAt(0, 0);
    EXPECT_EQ(dim->labelText, "L=10.5");
    Plan().drawList.Erase(*curve->listPos);
    delete curve;
    PaintAt(0, 0);
    EXPECT_EQ(dim->labelText, "L=10.5");
    EXPECT_EQ(dim->length, 10.5);
    EXPECT_EQ(dim->points[0].x, 3);
}

// Labels move and turn with their plan.
TEST_F(DimSplineTest, LabelsFollowTheirPlanWhenItMovesOrTurns) {
    AddCurve({{0, 0}, {3, 4}, {6, 0}}, true);
    DimSpline* dim = Place({3, 4}, {1, -2});
    ASSERT_NE(dim, nullptr);
    Plan().TranslatePlan(Point3D{10, 20, 0}, false);
    EXPECT_EQ(dim->points[0].x, 13);
    EXPECT_EQ(dim->points[0].y, 24);
    EXPECT_EQ(dim->points[1].x, 11);
    EXPECT_EQ(dim->points[1].y, 18);
    Plan().RotatePlan(std::acos(-1.0), PointD{13, 24}, false);
    EXPECT_NEAR(dim->points[0].x, 13, 1e-9);
    EXPECT_NEAR(dim->points[1].x, 15, 1e-9);
    EXPECT_NEAR(dim->points[1].y, 30, 1e-9);
    EXPECT_EQ(dim->labelText, "L=10.5");
}

// Saved with the measured length; read back with the label it was placed
// with. The undo snapshots copy it whole.
TEST_F(DimSplineTest, PlanXmlKeepsTheLengthAndReadsItWithTheSameLabel) {
    AddCurve({{0, 0}, {3, 4}, {6, 0}}, true, 2);
    DimSpline* dim = Place({3, 4}, {1, -2});
    ASSERT_NE(dim, nullptr);
    dim->SetColor(40, 50, 60);
    const std::string text = Saved();
    const std::string point0 =
        "<DimPoint>\n<x>3</x>\n<y>4</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n";
    EXPECT_NE(text.find("<Object type=\"DimSpline\">\n<orientNumber>1</orientNumber>\n"
                        "<length>10.5</length>\n<rc>40</rc>\n<gc>50</gc>\n<bc>60</bc>\n"
                        "<splNum>2</splNum>\n<vecBeg>\n" +
                        point0),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<vecEnd>\n<DimPoint>\n<x>1</x>\n<y>-2</y>\n"), std::string::npos);

    std::unique_ptr<Shape> copy(ShapeRegistry::CloneByType(*dim));
    auto* c = dynamic_cast<DimSpline*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->labelText, "L=10.5");
    EXPECT_EQ(c->points, dim->points);
    EXPECT_EQ(c->bc, 60);
    EXPECT_EQ(c->splNum, 2);
    EXPECT_EQ(c->iPick, 100);

    ManagPlan& other = plans.Plan(3);
    std::string series3 = text;
    for (std::size_t at; (at = series3.find("<orientNumber>1<")) != std::string::npos;)
        series3.replace(at, 16, "<orientNumber>3<");
    EXPECT_TRUE(other.ReadPlanXml(series3).empty());
    DimSpline* read = nullptr;
    for (Shape* s : other.drawList)
        if (auto* d = dynamic_cast<DimSpline*>(s))
            read = d;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->labelText, "L=10.5");
    EXPECT_EQ(read->length, 10.5);
    EXPECT_EQ(read->splNum, 2);
    EXPECT_EQ(read->gc, 50);
    EXPECT_EQ(read->orientNumber, 3);
    EXPECT_TRUE(read->IsComplete());
    EXPECT_EQ(read->nodeA, nullptr);
    EXPECT_EQ(read->points[1].y, -2);
}

// The file keeps a length to six significant digits; a label placed on a
// length that those digits round across a half reads as the file will.
TEST_F(DimSplineTest, APlacedLabelReadsBackTheSame) {
    for (double length : {123.44996, 0.04999996, 7.25}) {
        SCOPED_TRACE(length);
        Plan().drawList.DeleteAll();
        AddCurve({{0, 0}, {length, 0}}, true);
        DimSpline* dim = Place({length / 2, 0}, {1, -2});
        ASSERT_NE(dim, nullptr);
        const std::string placed = dim->labelText;
        const std::string text = Saved();
        Plan().drawList.DeleteAll();
        EXPECT_TRUE(Plan().ReadPlanXml(text).empty());
        DimSpline* read = nullptr;
        for (Shape* s : Plan().drawList)
            if (auto* d = dynamic_cast<DimSpline*>(s))
                read = d;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->labelText, placed);
    }
}

TEST_F(DimSplineTest, StoredLabelsWithoutBothPointsAreDroppedAndMissingValuesKeepDefaults) {
    ProjectDataInstance().rDimLine = 9;
    const std::string point =
        "<DimPoint>\n<x>1</x>\n<y>2</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n"
        "<page1>-1000</page1>\n<page2>-1000</page2>\n</DimPoint>\n";
    auto doc = [&](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
               "<Object type=\"DimSpline\">\n<orientNumber>1</orientNumber>\n" +
               body + "</Object>\n</name>\n";
    };
    const std::string beg = "<vecBeg>\n" + point + "</vecBeg>\n";
    const std::string end = "<vecEnd>\n" + point + "</vecEnd>\n";
    EXPECT_EQ(Plan().ReadPlanXml(doc("<length>3.456</length>\n" + beg)).size(), 1u);
    EXPECT_EQ(Plan().ReadPlanXml(doc("<length>3.456</length>\n" + end)).size(), 1u);
    EXPECT_TRUE(Plan().drawList.empty());

    const struct {
        std::string body;
        const char* label;
        int r;
    } cases[] = {
        {"<length>3.456</length>\n<rc>1</rc>\n<gc>2</gc>\n" + beg + end, "L=3.5", 9},
        {"<rc>1</rc>\n<gc>2</gc>\n<bc>3</bc>\n" + beg + end, "", 1},
    };
    for (const auto& c : cases) {
        Plan().drawList.DeleteAll();
        EXPECT_TRUE(Plan().ReadPlanXml(doc(c.body)).empty());
        ASSERT_EQ(Plan().drawList.size(), 1u);
        auto* dim = dynamic_cast<DimSpline*>(Plan().drawList.front());
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(dim->labelText, c.label);
        EXPECT_EQ(dim->rc, c.r);
        EXPECT_EQ(dim->splNum, -1);
        EXPECT_EQ(dim->points.size(), 2u);
    }
}
