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
#include "model/PlanSearch.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ParalLine.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"
#include "shapes/Spline.h"
#include "shapes/SplinePanel.h"

namespace {

class FixedPanel : public SplinePanel {
public:
    bool OpenCurve() const override { return open; }
    bool open = true;
};

class SplineTest : public PlanShapeTest<> {
protected:
    void TearDown() override {
        // The panel is a local of the test, so its instance pointer is cleared before the base
        // teardown, leaving nothing that points at a destroyed object.
        SetSplineDlgInstance(nullptr);
        PlanShapeTest::TearDown();
    }
    // One mouse move then a click through the plan's current tool.
    void MoveAndClick(double x, double y) {
        CursorAt(x, y);
        // The paint pass runs before the press because hover marks and the panel's open or closed
        // choice are taken during painting, and the press acts on them.
        Plan().currentTool->PaintPass(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }
    // A paint pass of the Move mode: the shapes draw, then the edit tool tests.
    void PaintAt(double x, double y) {
        CursorAt(x, y);
        for (Shape* s : Plan().drawList)
            s->Draw(g, vp);
        Plan().currentTool->PaintPass(g, vp);
    }
    Spline* AddCurve(std::initializer_list<PointD> pts, bool open) {
        auto* curve = new Spline;
        for (PointD p : pts)
            curve->points.push_back(DimPoint{p.x, p.y, 0});
        curve->bOpenSpline = open;
        // Handles are rebuilt after the points are filled so there is one handle per point, which
        // the edit tool and the handle checks rely on.
        curve->RebuildHandles();
        curve->bPlan = true;
        Plan().drawList.Add(curve);
        curve->SetOwner(&Plan().nodeList);
        return curve;
    }

};

// The middle of the curve piece from b to c of a cardinal curve through
// a, b, c, d with tension t, worked out from the Bezier controls.
PointD MiddleOfPiece(PointD a, PointD b, PointD c, PointD d, double t) {
    // The Bezier controls are b + t(c-a)/3 and c - t(d-b)/3, and the Bezier midpoint
    // (P0+3P1+3P2+P3)/8 reduces to this; for a(0,0), b(4,0), c(4,3), d(0,3) it gives (4.8, 1.5) at
    // t 0.8 and (4.5, 1.5) at t 0.5.
    return PointD{(b.x + c.x) / 2 + t / 8 * (c.x - a.x - d.x + b.x),
                  (b.y + c.y) / 2 + t / 8 * (c.y - a.y - d.y + b.y)};
}

}  // namespace

TEST_F(SplineTest, NewCurvesTakeTheCurveSettingsAndTheFactoryMakesThem) {
    ProjectData& ls = ProjectDataInstance();
    ls.rSpline = 10;
    ls.gSpline = 20;
    ls.bSpline = 30;
    ls.lineWidth = 0.05;
    ls.iSplineLineType = 3;
    // The factory takes colour, pen width and dash type from the project's curve settings; the
    // curve starts open, unnumbered (-1) and on layer 50.
    std::unique_ptr<Shape> made(ShapeRegistry::Create(static_cast<int>(ShapeType::Spline)));
    auto* curve = dynamic_cast<Spline*>(made.get());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->rc, 10);
    EXPECT_EQ(curve->bc, 30);
    EXPECT_EQ(curve->picsPlan, 0.05);
    EXPECT_EQ(curve->dashType, 3);
    EXPECT_TRUE(curve->bOpenSpline);
    EXPECT_EQ(curve->number, -1);
    EXPECT_EQ(curve->iLayer, 50);
    EXPECT_TRUE(ShapeRegistry::IsKind(*curve, ShapeKind::Spline));
    EXPECT_TRUE(ShapeRegistry::IsKind(*curve, ShapeKind::BaseDraw));

    curve->points = {DimPoint{1, 2, 0}, DimPoint{3, 4, 0}};
    curve->number = 7;
    curve->RebuildHandles();
    // The clone keeps points and number and rebuilds its handles, one per point.
    std::unique_ptr<Shape> copy(ShapeRegistry::CloneByType(*curve));
    auto* c = dynamic_cast<Spline*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->points, curve->points);
    EXPECT_EQ(c->number, 7);
    EXPECT_EQ(c->handles.size(), 2u);
}

TEST_F(SplineTest, LengthIsTheControlPolygonTimesOnePointZeroFive) {
    // With three or more points the length is the control polygon times 1.05: open
    // (0,0),(3,4),(6,0) gives 10 × 1.05 = 10.5, closed adds the 6 back to the start for 16 × 1.05
    // = 16.8. Two points give the plain distance with no closing piece, and one or no point gives
    // 0.
    const struct {
        std::vector<PointD> pts;
        bool open;
        double length;
    } cases[] = {
        {{{0, 0}, {3, 4}, {6, 0}}, true, 10.5},
        {{{0, 0}, {3, 4}, {6, 0}}, false, 16.8},
        {{{0, 0}, {3, 4}}, true, 5},  // two points: the plain distance
        {{{0, 0}, {3, 4}}, false, 5},
        {{{2, 2}}, true, 0},
        {{}, false, 0},
    };
    for (const auto& c : cases) {
        Spline curve;
        for (PointD p : c.pts)
            curve.points.push_back(DimPoint{p.x, p.y, 0});
        curve.bOpenSpline = c.open;
        EXPECT_NEAR(curve.Length(), c.length, 1e-12) << c.pts.size() << " points, open " << c.open;
    }
}

// Points come one click at a time; the panel decides open or closed while
// drawing; the last points go and come back; a new click ends the redo.
TEST_F(SplineTest, DrawnByClicksWithPointUndoAndRedo) {
    FixedPanel panel;
    SetSplineDlgInstance(&panel);
    Plan().StartPlanShape(ToolMode::Spline);
    auto* curve = dynamic_cast<Spline*>(Plan().placedShape);
    ASSERT_NE(curve, nullptr);
    MoveAndClick(0, 0);
    MoveAndClick(1, 1);
    MoveAndClick(2, 0);
    ASSERT_EQ(curve->points.size(), 3u);
    EXPECT_EQ(curve->points[1].x, 1);
    EXPECT_EQ(curve->points[1].nodeNumber, DimPoint::kNone);
    EXPECT_EQ(curve->handles.size(), 3u);
    EXPECT_FALSE(curve->IsComplete()) << "clicks never finish a curve";

    // Only a paint pass reads the panel, so the curve turns closed here without a click.
    panel.open = false;
    CursorAt(3, 3);
    Plan().currentTool->PaintPass(g, vp);
    EXPECT_FALSE(curve->bOpenSpline);

    // Undo takes points off one by one into the redo store, and each call returns false, including
    // the fourth on an empty curve.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Plan().currentTool->UndoPoint());
    EXPECT_TRUE(curve->points.empty()) << "down to no point";
    EXPECT_TRUE(curve->handles.empty());
    // Redo puts the points back in the order they were clicked, so after two redos point 1 is
    // again (1, 1).
    Plan().currentTool->RedoPoint();
    Plan().currentTool->RedoPoint();
    ASSERT_EQ(curve->points.size(), 2u);
    EXPECT_EQ(curve->points[1].x, 1) << "back in order";
    // A new click clears the redo store, so the redo that follows adds nothing and three points
    // remain.
    MoveAndClick(5, 5);
    EXPECT_TRUE(curve->redoPoints.empty());
    Plan().currentTool->RedoPoint();
    EXPECT_EQ(curve->points.size(), 3u);

    // Left unfinished, the curve is dropped.
    Plan().EndCurrentTool();
    EXPECT_TRUE(Plan().drawList.empty());
}

// A closed curve is drawn with tension 0.8, and the hit test follows that
// curve, not the one of the default tension 0.5.
TEST_F(SplineTest, HitTestFollowsTheCurveAsDrawn) {
    ProjectDataInstance().lineWidth = 0.02;
    const PointD a{0, 0}, b{4, 0}, c{4, 3}, d{0, 3};
    Spline* closed = AddCurve({a, b, c, d}, false);
    const PointD drawn = MiddleOfPiece(a, b, c, d, 0.8);
    const PointD defaultTension = MiddleOfPiece(a, b, c, d, 0.5);
    // The two candidate points are 0.3 apart, (4.8, 1.5) against (4.5, 1.5), so a hit at one and a
    // miss at the other tells the tensions apart.
    ASSERT_GT(std::hypot(drawn.x - defaultTension.x, drawn.y - defaultTension.y), 0.1);
    CursorAt(drawn.x, drawn.y);
    EXPECT_TRUE(closed->HitTest(g, vp));
    EXPECT_TRUE(closed->bHover);
    EXPECT_FALSE(closed->bOutlineHover) << "the hover test leaves the line tools' mark alone";
    CursorAt(defaultTension.x, defaultTension.y);
    EXPECT_FALSE(closed->HitTest(g, vp));

    // The closing piece, from the last point back to the first.
    const PointD closing = MiddleOfPiece(c, d, a, b, 0.8);
    CursorAt(closing.x, closing.y);
    EXPECT_TRUE(closed->HitTest(g, vp));

    // An open curve takes the default tension and has no closing piece.
    closed->bOpenSpline = true;
    CursorAt(defaultTension.x, defaultTension.y);
    EXPECT_TRUE(closed->HitTest(g, vp));
    CursorAt(closing.x, closing.y);
    EXPECT_FALSE(closed->HitTest(g, vp));

    // The line tools find curves by their outline.
    CursorAt(defaultTension.x, defaultTension.y);
    EXPECT_EQ(FindSplineAt(g, vp), closed);
    EXPECT_EQ(FindHoveredLine(), closed);
    EXPECT_TRUE(closed->bOutlineHover);
}

// Move mode: a click on the hovered curve shows its handles, a click on a
// handle picks the point, the next click drops it there as an undo step.
TEST_F(SplineTest, PointsAreEditedThroughTheirHandles) {
    Spline* curve = AddCurve({{0, 0}, {1, 1}, {2, 0}}, true);
    // A saved undo point first, so the later drop can be counted as exactly one more step.
    Plan().SaveUndoPoint();
    const std::size_t undoBefore = Plan().UndoCount();
    FrameState().iMode = ToolMode::Move;
    Plan().currentTool = &Plan().editPlanTool;

    PaintAt(1, 1);
    ASSERT_TRUE(curve->bHover);
    Plan().currentTool->OnButtonDown(vp);
    // iState goes 0 (idle), 1 (handles shown), 2 (point picked), and back to 0 once the point is
    // dropped.
    EXPECT_EQ(curve->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);

    // A click beside every handle is refused and changes nothing.
    PaintAt(1.5, 2.5);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Укажите точку для редактирования кривой."});
    EXPECT_EQ(curve->iState, 1);

    PaintAt(2, 0);
    // Only the handle under the cursor, that of point 2 at (2, 0), is drawn red.
    EXPECT_TRUE(curve->handles[2].IsRed());
    EXPECT_FALSE(curve->handles[0].IsRed());
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(curve->iState, 2);
    EXPECT_EQ(curve->pickedHandle, 2);

    PaintAt(3, -1);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(curve->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_EQ(curve->points[2].x, 3);
    EXPECT_EQ(curve->points[2].y, -1);
    // The handle is a square of side d centred on its point, so its left edge is x - d/2; it is
    // compared as float because the handle holds float edges.
    EXPECT_EQ(curve->handles[2].left, static_cast<float>(3 - curve->handles[2].d / 2.0));
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1);

    // Hidden dimension lines make curves inert.
    ProjectDataInstance().bShowDimLine = false;
    PaintAt(1, 1);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(curve->iState, 0);
}

// Curves move and turn with their plan.
TEST_F(SplineTest, CurvesFollowTheirPlanWhenItMovesOrTurns) {
    Spline* curve = AddCurve({{1, 0}, {2, 0}}, true);
    Plan().TranslatePlan(Point3D{10, 20, 0}, false);
    EXPECT_EQ(curve->points[0].x, 11);
    EXPECT_EQ(curve->points[1].y, 20);
    // Handle tops use the negated y, so y = 20 gives a top of -20 - d/2.
    EXPECT_EQ(curve->handles[0].top, static_cast<float>(-20 - curve->handles[0].d / 2.0));
    // A quarter turn about (11, 20) takes point 1 at (12, 20) to (11, 19) or (11, 21), depending
    // on the turn's sense, hence the absolute value.
    Plan().RotatePlan(std::acos(-1.0) / 2, PointD{11, 20}, false);
    EXPECT_NEAR(curve->points[1].x, 11, 1e-9);
    EXPECT_NEAR(std::abs(curve->points[1].y - 20), 1, 1e-9);
}

// The parallel tool copies a picked curve and moves the copy by the vector
// from the pick to the placing click.
TEST_F(SplineTest, TheParallelToolMovesACopyOfAPickedCurve) {
    Spline* curve = AddCurve({{0, 0}, {1, 1}, {2, 0}}, false);
    curve->number = 4;
    FrameState().iMode = ToolMode::ParalLine;
    Plan().StartPlanShape(ToolMode::ParalLine);
    MoveAndClick(1, 1);
    auto* tool = dynamic_cast<ParalLine*>(Plan().placedShape);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->curveCopy, nullptr);
    // The pick at (1, 1) and the placing click at (4, 3) give the vector (3, 2), so (0, 0) goes to
    // (3, 2) and (1, 1) to (4, 3); the copy stays closed.
    MoveAndClick(4, 3);
    ASSERT_TRUE(tool->IsComplete());
    Plan().EndCurrentTool();
    ASSERT_EQ(Plan().drawList.size(), 2u);
    auto* moved = dynamic_cast<Spline*>(Plan().drawList.back());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->points[0].x, 3);
    EXPECT_EQ(moved->points[1].y, 3);
    EXPECT_FALSE(moved->bOpenSpline);
    EXPECT_EQ(curve->points[0].x, 0) << "the picked curve stays";
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(SplineTest, PlanXmlRoundTripKeepsElevenPointsInOrder) {
    Spline* curve = AddCurve({}, false);
    for (int i = 0; i < 12; ++i)
        curve->points.push_back(DimPoint{i * 0.5, i * i * 0.125, 0});
    curve->SetColor(200, 10, 30);
    curve->picsPlan = 0.035;
    curve->dashType = 1;
    curve->number = 3;
    XmlDoc xml;
    xml.CreateRoot("name");
    Plan().SaveShapesXml(xml);
    const std::string text = xml.Serialize();
    // The fields are written in this fixed order, with orientNumber naming the plan's series and
    // vecSize giving the point count before the numbered point blocks.
    EXPECT_NE(text.find("<Object type=\"Spline\">\n<orientNumber>1</orientNumber>\n<r>200</r>\n"
                        "<g>10</g>\n<b>30</b>\n<picsPlan>0.035</picsPlan>\n"
                        "<bOpenSpline>0</bOpenSpline>\n<dashType>1</dashType>\n"
                        "<number>3</number>\n<vecSize>12</vecSize>\n<Points0>\n<DimPoint>"),
              std::string::npos)
        << text;

    ManagPlan& other = plans.Plan(2);
    std::string series2 = text;
    // The 16 characters are exactly "<orientNumber>1<", so only the series number changes, to 2.
    series2.replace(series2.find("<orientNumber>1<"), 16, "<orientNumber>2<");
    EXPECT_TRUE(other.ReadPlanXml(series2).empty());
    // Each plan takes only the objects of its own series, so plan 1 reads nothing from the series
    // 2 text and keeps its single curve.
    EXPECT_TRUE(Plan().ReadPlanXml(series2).empty());
    EXPECT_EQ(Plan().drawList.size(), 1u) << "another series is not taken";
    ASSERT_EQ(other.drawList.size(), 1u);
    auto* read = dynamic_cast<Spline*>(other.drawList.front());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->points.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read->points[i].x, i * 0.5) << i;
    // Reading rebuilds the handles, one per point, and saving plan 2 again gives back the read
    // text unchanged.
    EXPECT_EQ(read->handles.size(), 12u);
    XmlDoc again;
    again.CreateRoot("name");
    other.SaveShapesXml(again);
    EXPECT_EQ(again.Serialize(), series2);
}

TEST_F(SplineTest, StoredCurvesWithoutPointsAreDroppedAndMissingValuesKeepDefaults) {
    ProjectDataInstance().rSpline = 9;
    const std::string point =
        "<DimPoint>\n<x>1</x>\n<y>2</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n"
        "<page1>-1000</page1>\n<page2>-1000</page2>\n</DimPoint>\n";
    auto doc = [&](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
               "<Object type=\"Spline\">\n<orientNumber>1</orientNumber>\n" +
               body + "</Object>\n</name>\n";
    };
    const std::string p0 = "<Points0>\n" + point + "</Points0>\n";
    // A stored curve without vecSize, or with vecSize 0, yields one message and is not added to
    // the plan.
    EXPECT_EQ(Plan().ReadPlanXml(doc(p0)).size(), 1u) << "no vecSize";
    EXPECT_EQ(Plan().ReadPlanXml(doc("<vecSize>0</vecSize>\n")).size(), 1u);
    EXPECT_TRUE(Plan().drawList.empty());

    // Point 1 is missing and skipped; the colour keeps what is missing.
    EXPECT_TRUE(Plan()
                    .ReadPlanXml(doc("<g>100</g>\n<vecSize>3</vecSize>\n" + p0 + "<Points2>\n" +
                                     point + "</Points2>\n"))
                    .empty());
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* curve = dynamic_cast<Spline*>(Plan().drawList.front());
    EXPECT_EQ(curve->points.size(), 2u);
    EXPECT_EQ(curve->rc, 9);
    EXPECT_EQ(curve->gc, 100);
    EXPECT_TRUE(curve->bOpenSpline);
    EXPECT_EQ(curve->number, -1);
    EXPECT_EQ(curve->picsPlan, 0.02);
}
