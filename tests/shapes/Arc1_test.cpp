#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MapNode.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "shapes/Arc1.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"

namespace {

// The distance between two angles in degrees, the short way round.
double AngleGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class Arc1Test : public PlanShapeTest<> {
protected:
    Arc1* AddArc(PointD c, double r, double start, double sweep, bool arrows) {
        auto* arc = new Arc1(c, r, start, sweep, arrows);
        arc->bPlan = true;
        Plan().drawList.Add(arc);
        arc->SetOwner(&Plan().nodeList);
        return arc;
    }
    // A paint pass of the Move mode: the arcs draw, then the edit tool tests.
    void PaintAt(double x, double y) {
        CursorAt(x, y);
        for (Shape* s : Plan().drawList)
            s->Draw(g, vp);
        Plan().currentTool->PaintPass(g, vp);
    }

};

}  // namespace

TEST_F(Arc1Test, DimensionArcsAreLabelledAtTheirMiddle) {
    ProjectDataInstance().dimWid = 0.03f;
    Arc1 arc(PointD{1, 2}, 2, 270, 90, true);
    EXPECT_EQ(arc.label, "90.0гр");
    EXPECT_EQ(arc.labelValue, 90);
    EXPECT_EQ(arc.iLayer, 90);
    EXPECT_FLOAT_EQ(arc.penWidth, 0.03f);
    EXPECT_TRUE(arc.IsComplete());
    // From the Plan direction 90 clockwise to 0: the middle is at 45 degrees.
    EXPECT_NEAR(arc.labelPos.x, 1 + std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(arc.labelPos.y, 2 + std::sqrt(2.0), 1e-12);
    // The middle past a full turn comes back below 360.
    Arc1 late(PointD{0, 0}, 1, 350, 40, true);
    EXPECT_NEAR(late.labelPos.x, std::cos(DegToRad(-10)), 1e-12);
    EXPECT_NEAR(late.labelPos.y, std::sin(DegToRad(-10)), 1e-12);

    Arc1 plain(PointD{0, 0}, 1, 0, 90, false);
    EXPECT_TRUE(plain.label.empty());
    EXPECT_EQ(plain.iLayer, 50);
    plain.SetGeometry(PointD{0, 0}, 3, 0, 90);
    EXPECT_EQ(plain.iLayer, 90);
    EXPECT_NEAR(plain.labelPos.x, 3 * std::cos(DegToRad(-45)), 1e-12);

    plain.SetColorAndWidth(1, 2, 3, 0.5);
    std::unique_ptr<Shape> copy(plain.Clone());
    auto* c = dynamic_cast<Arc1*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->radius, 3);
    EXPECT_EQ(c->gc, 2);
    EXPECT_EQ(c->penWidth, 0.5);
    EXPECT_FALSE(c->bStrel);
    std::unique_ptr<Shape> byType(ShapeRegistry::CloneByType(arc));
    ASSERT_NE(dynamic_cast<Arc1*>(byType.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Arc1*>(byType.get())->label, "90.0гр");
    EXPECT_TRUE(ShapeRegistry::IsKind(arc, ShapeKind::Arc1));
}

TEST_F(Arc1Test, PlanXmlRoundTripAndReaderRules) {
    Arc1* dim = AddArc(PointD{1.5, -2.25}, 3.125, 37.5, 62.25, true);
    dim->SetColorAndWidth(10, 20, 30, 1.0);
    Arc1* plain = AddArc(PointD{-4, 7}, 0.75, 300, 120, false);
    plain->SetColorAndWidth(200, 0, 5, 0.035);
    XmlDoc xml;
    xml.CreateRoot("name");
    Plan().SaveShapesXml(xml);
    const std::string text = xml.Serialize();
    EXPECT_NE(text.find("<Object type=\"Arc1\">\n<orientNumber>1</orientNumber>\n<r>10</r>\n"
                        "<g>20</g>\n<b>30</b>\n<picsPlan>1</picsPlan>\n<cenx>1.5</cenx>\n"
                        "<ceny>-2.25</ceny>\n<rad>3.125</rad>\n<startAng>37.5</startAng>\n"
                        "<endAng>62.25</endAng>\n<bStrel>1</bStrel>\n</Object>"),
              std::string::npos)
        << text;

    ManagPlan& other = plans.Plan(2);
    other.orientNumber = 1;
    EXPECT_TRUE(other.ReadPlanXml(text).empty());
    ASSERT_EQ(other.drawList.size(), 2u);
    auto* a = dynamic_cast<Arc1*>(other.drawList.front());
    auto* b = dynamic_cast<Arc1*>(other.drawList.back());
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->bStrel);
    EXPECT_EQ(a->label, "62.2гр");
    EXPECT_EQ(a->centre, (PointD{1.5, -2.25}));
    EXPECT_EQ(a->start, 37.5);
    EXPECT_EQ(a->sweep, 62.25);
    EXPECT_EQ(a->bc, 30);
    EXPECT_TRUE(a->bPlan);
    EXPECT_FALSE(b->bStrel);
    EXPECT_EQ(b->penWidth, 0.035);
    EXPECT_EQ(b->rc, 200);
    XmlDoc again;
    again.CreateRoot("name");
    other.SaveShapesXml(again);
    EXPECT_EQ(again.Serialize(), text);

    const std::string required =
        "<r>1</r>\n<g>2</g>\n<b>3.7</b>\n<cenx>1</cenx>\n<ceny>2</ceny>\n<rad>3</rad>\n"
        "<startAng>10</startAng>\n<endAng>20</endAng>\n";
    auto doc = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
               "<Object type=\"Arc1\">\n" +
               body + "</Object>\n</name>\n";
    };
    // Without "bStrel" (older fillets): plain, the pen width cut to whole units;
    // without "orientNumber": series 1.
    ManagPlan& third = plans.Plan(3);
    third.orientNumber = 1;
    EXPECT_TRUE(third.ReadPlanXml(doc("<picsPlan>0.5</picsPlan>\n" + required)).empty());
    ASSERT_EQ(third.drawList.size(), 1u);
    auto* old = dynamic_cast<Arc1*>(third.drawList.front());
    EXPECT_FALSE(old->bStrel);
    EXPECT_EQ(old->penWidth, 0);
    EXPECT_EQ(old->bc, 3);
    EXPECT_EQ(old->orientNumber, 1);
    // Any required value missing: nothing.
    for (const char* name : {"<r>", "<cenx>", "<rad>", "<startAng>", "<endAng>"}) {
        std::string body = "<picsPlan>0.5</picsPlan>\n" + required;
        const std::size_t at = body.find(name);
        body.erase(at, body.find('\n', at) + 1 - at);
        EXPECT_EQ(third.ReadPlanXml(doc(body)).size(), 1u) << name;
    }
    EXPECT_EQ(third.ReadPlanXml(doc(required)).size(), 1u) << "no picsPlan";
    // Another series is left for its own plan.
    third.ReadPlanXml(doc(
        "<orientNumber>4</orientNumber>\n<picsPlan>1</picsPlan>\n<bStrel>0</bStrel>\n" + required));
    EXPECT_EQ(third.drawList.size(), 1u);
}

TEST_F(Arc1Test, TurnsAndMovesWithThePlan) {
    struct Case {
        double start, turnDegrees, startAfter;
    };
    const Case cases[] = {
        {0, 90, 270},    {90, 90, 0},    {180, 90, 90},   {270, 90, 180}, {360, 90, 270},
        {0, -90, 90},    {90, -90, 180}, {180, -90, 270}, {270, -90, 0},  {360, -90, 90},
        {0, 0, 0},       {360, 0, 0},    {45, 30, 15},    {10, 30, 340},  {300, -75, 15},
        {270, 450, 180}, {90, 180, 270},
    };
    for (const Case& c : cases) {
        Arc1 arc(PointD{2, 1}, 1.5, c.start, 60, true);
        const PointD startPoint = arc.PointAt(arc.start);
        const PointD label = arc.labelPos;
        const double turn = DegToRad(c.turnDegrees);
        arc.Rotate(turn, PointD{-1, 3});
        SCOPED_TRACE(testing::Message() << "start " << c.start << " turn " << c.turnDegrees);
        EXPECT_GE(arc.start, 0);
        EXPECT_LT(arc.start, 360);
        EXPECT_LT(AngleGap(arc.start, c.startAfter), 1e-9);
        EXPECT_EQ(arc.sweep, 60);
        EXPECT_EQ(arc.label, "60.0гр");
        PointD expect = PointD{2, 1};
        RotatePointAbout(expect, PointD{-1, 3}, turn);
        EXPECT_NEAR(arc.centre.x, expect.x, 1e-12);
        EXPECT_NEAR(arc.centre.y, expect.y, 1e-12);
        // The ends and the label turn with the Plan.
        PointD s = startPoint, l = label;
        RotatePointAbout(s, PointD{-1, 3}, turn);
        RotatePointAbout(l, PointD{-1, 3}, turn);
        EXPECT_NEAR(arc.PointAt(arc.start).x, s.x, 1e-9);
        EXPECT_NEAR(arc.PointAt(arc.start).y, s.y, 1e-9);
        EXPECT_NEAR(arc.labelPos.x, l.x, 1e-9);
        EXPECT_NEAR(arc.labelPos.y, l.y, 1e-9);

        arc.Translate(0.5, -2, 7);
        EXPECT_NEAR(arc.centre.x, expect.x + 0.5, 1e-12);
        EXPECT_NEAR(arc.centre.y, expect.y - 2, 1e-12);
        EXPECT_NEAR(arc.labelPos.y, l.y - 2, 1e-12);
        EXPECT_LT(AngleGap(arc.start, c.startAfter), 1e-9);
    }

    // A plan turned and turned back, and moved and moved back, gives its arcs back.
    const double starts[] = {0, 90, 180, 270, 360, 12.345678901};
    for (double s : starts)
        AddArc(PointD{s / 100, 1 - s / 50}, 0.5 + s / 360, s, 45, s > 100);
    std::vector<Arc1> before;
    for (Shape* sh : Plan().drawList)
        before.push_back(*dynamic_cast<Arc1*>(sh));
    Plan().RotatePlan(0.7, PointD{3, -2}, false);
    Plan().TranslatePlan(Point3D{4, 5, 0}, false);
    EXPECT_GT(std::abs(dynamic_cast<Arc1*>(Plan().drawList.front())->centre.x - before[0].centre.x),
              1);
    Plan().TranslatePlan(Point3D{-4, -5, 0}, false);
    Plan().RotatePlan(-0.7, PointD{3, -2}, false);
    std::size_t i = 0;
    for (Shape* sh : Plan().drawList) {
        const Arc1& now = *dynamic_cast<Arc1*>(sh);
        const Arc1& was = before[i++];
        EXPECT_NEAR(now.centre.x, was.centre.x, 1e-9);
        EXPECT_NEAR(now.centre.y, was.centre.y, 1e-9);
        EXPECT_NEAR(now.labelPos.x, was.labelPos.x, 1e-9);
        EXPECT_NEAR(now.labelPos.y, was.labelPos.y, 1e-9);
        EXPECT_LT(AngleGap(now.start, was.start), 1e-9) << was.start;
        EXPECT_EQ(now.sweep, was.sweep);
        EXPECT_EQ(now.radius, was.radius);
    }
}

TEST_F(Arc1Test, RadiusIsDraggedInMoveModeAndHoverOutlinesTheArc) {
    Plan().currentTool = &Plan().editPlanTool;
    FrameState().iMode = ToolMode::Move;
    // A plain fillet arc of the upper-right quarter about the origin.
    Arc1* arc = AddArc(PointD{0, 0}, 2, 270, 90, false);
    arc->SetColorAndWidth(0, 0, 0, 0.02);
    const std::size_t undoBefore = Plan().UndoCount();

    PaintAt(1, 1);
    EXPECT_FALSE(arc->bHover);
    const double r = 2 / std::sqrt(2.0);
    PaintAt(r, r);
    EXPECT_TRUE(arc->bHover);
    // The outline is drawn red where the arc lies.
    PointD d{r, -r};
    vp.WorldToDevice(d);
    EXPECT_EQ(image.pixel(int(std::lround(d.x)), int(std::lround(-d.y))), 0xFFFF0000u);
    PaintAt(-r, -r);  // the other side of the circle is not on the arc
    EXPECT_FALSE(arc->bHover);

    PaintAt(0.01, 2);
    ASSERT_TRUE(arc->bHover);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(arc->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    // While dragged it is never hovered and shows its radius as a dimension.
    PaintAt(0, 3);
    EXPECT_FALSE(arc->HitTest(g, vp));
    EXPECT_TRUE(arc->label.empty());
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(arc->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_DOUBLE_EQ(arc->radius, 3);
    EXPECT_FALSE(arc->bStrel);
    EXPECT_EQ(arc->iLayer, 90);
    EXPECT_EQ(Plan().UndoCount(), undoBefore + 1);

    // A dimension arc is picked by its label; hidden dimensions are inert.
    Arc1* dim = AddArc(PointD{-3, -3}, 1, 0, 90, true);
    PaintAt(dim->labelPos.x + 0.02, dim->labelPos.y - 0.02);
    EXPECT_TRUE(dim->bHover);
    EXPECT_GT(dim->c3.x, dim->c0.x);
    EXPECT_GT(dim->c3.y, dim->c0.y);
    ProjectDataInstance().bShowDimLine = false;
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(dim->iState, 0);
    ProjectDataInstance().bShowDimLine = true;
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_EQ(dim->iState, 1);
    CursorAt(-3, -1);
    Plan().currentTool->OnButtonDown(vp);
    EXPECT_DOUBLE_EQ(dim->radius, 2);
    EXPECT_NEAR(dim->labelPos.x, -3 + 2 * std::cos(DegToRad(-45)), 1e-12);
}
