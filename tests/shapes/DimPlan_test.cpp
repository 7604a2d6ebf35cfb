#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "shapes/DimPlan.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/DimScene.h"

namespace {

double DistanceXY(const Point3D& a, const Point3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

DimPoint Free(double x, double y) {
    DimPoint r;
    r.x = x;
    r.y = y;
    return r;
}

// An XY dimension between two ends of a Plan, as three clicks leave it: an
// end is a node's record or, for a null node, the free point.
DimPlan* AddXY(ManagPlan& plan, MapNode* a, MapNode* b, DimPoint freeA = {}, DimPoint freeB = {}) {
    auto* d = new DimPlan;
    d->orientNumber = plan.orientNumber;
    d->nodeA = a;
    d->nodeB = b;
    const DimPoint p0 = a ? a->GetPointRecord() : freeA;
    const DimPoint p1 = b ? b->GetPointRecord() : freeB;
    d->SetPoints(p0, p1, Free((p0.x + p1.x) / 2 + 0.5, (p0.y + p1.y) / 2 + 0.5));
    plan.drawList.Add(d);
    d->SetOwner(&plan.nodeList);
    d->FollowNodes();
    return d;
}

class DimPlanSceneTest : public DimLineSceneTest {
protected:
    static std::string Label(double length) { return FormatFixed(length, 3) + "*"; }
};

}  // namespace

TEST_F(DimPlanSceneTest, XYLengthsAreTheTruthAndFollowAPosePassWithOtherSides) {
    PosePass();
    ManagPlan& plan = plans.Plan(1);
    Orientir* o = Manag::FirstOrientir(plan.nodeList);
    ASSERT_NE(o, nullptr);
    struct Case {
        DimPlan* dim;
        double truth;  // at the first sides
    };
    std::vector<Case> cases;
    bool heightsDiffer = false;
    for (std::size_t i = 0; i + 1 < stereo.size(); ++i) {
        const Point3D a = stereo[i].truth, b = stereo[i + 1].truth;
        heightsDiffer = heightsDiffer || std::abs(Distance(a, b) - DistanceXY(a, b)) > 1e-3;
        cases.push_back({AddXY(plan, PlanNodeOf(stereo[i].node), PlanNodeOf(stereo[i + 1].node)),
                         DistanceXY(a, b)});
    }
    ASSERT_TRUE(heightsDiffer) << "the scene must tell XY from 3-D lengths";
    cases.push_back({AddXY(plan, PlanNodeOf(monos[0].node), PlanNodeOf(stereo[1].node)),
                     DistanceXY(monos[0].truth, stereo[1].truth)});
    // Corner A of the measuring object lies at (-side/2, -side/2).
    const Point3D cornerA{-kSide / 2, -kSide / 2, 0};
    cases.push_back({AddXY(plan, o->CornerById(-1), PlanNodeOf(stereo[0].node)),
                     DistanceXY(cornerA, stereo[0].truth)});
    for (const Case& c : cases) {
        ASSERT_TRUE(c.dim->HasLength());
        EXPECT_NEAR(c.dim->length, c.truth, 1e-4);
        EXPECT_EQ(c.dim->label, Label(c.dim->length));
    }
    // A free end stays where it was put while the node end moves.
    const Point3D freePoint{0.75, -0.5, 0};
    DimPlan* half = AddXY(plan, PlanNodeOf(stereo[2].node), nullptr, {}, Free(0.75, -0.5));
    EXPECT_NEAR(half->length, DistanceXY(stereo[2].truth, freePoint), 1e-4);

    // The measuring object twice as large: the scene doubles, the free
    // point does not.
    std::vector<std::string> before;
    for (const Case& c : cases)
        before.push_back(c.dim->label);
    const std::string halfBefore = half->label;
    photos->dABi = photos->dBCi = 2 * kSide;
    model.RecomputeOrientation(true);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(cases[i].dim->length, 2 * cases[i].truth, 2e-4) << i;
        EXPECT_EQ(cases[i].dim->label, Label(cases[i].dim->length));
        EXPECT_NE(cases[i].dim->label, before[i]) << i;
        EXPECT_EQ(cases[i].dim->points[0].x, cases[i].dim->nodeA->position.x);
        EXPECT_EQ(cases[i].dim->endMarkerB.position, cases[i].dim->nodeB->position)
            << "other dimensions snap to where the end is now";
    }
    const Point3D doubled{2 * stereo[2].truth.x, 2 * stereo[2].truth.y, 0};
    EXPECT_NEAR(half->length, DistanceXY(doubled, freePoint), 2e-4);
    EXPECT_NE(half->label, halfBefore);
    EXPECT_EQ(half->points[1].x, 0.75);
}

TEST_F(DimPlanSceneTest, MovedNodesUndoAndDeletion) {
    PosePass();
    ManagPlan& plan = plans.Plan(1);
    MapNode* a = stereo[0].node;
    DimPlan* dim = AddXY(plan, PlanNodeOf(a), PlanNodeOf(stereo[1].node));
    plan.ResetUndo();

    MapNode* partner = second->FindMapNode(&first->nodeList, a->number);
    ASSERT_NE(partner, nullptr);
    const Point3D moved{stereo[0].truth.x + 0.5, stereo[0].truth.y - 0.25, 3};
    plans.MoveNodePair(*first, a, partner, moved);
    const double expected = DistanceXY(moved, stereo[1].truth);
    EXPECT_NEAR(dim->length, expected, 1e-4);

    // Undo gives back the copy stored before the move, measured on the nodes
    // as they are now.
    AddXY(plan, PlanNodeOf(stereo[1].node), PlanNodeOf(stereo[2].node));
    plan.SaveUndoPoint();
    platform::MessageRecorder messages;
    ASSERT_TRUE(plan.UndoCommand());
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* restored = dynamic_cast<DimPlan*>(plan.drawList.front());
    ASSERT_NE(restored, nullptr);
    EXPECT_NEAR(restored->length, expected, 1e-4);
    EXPECT_EQ(restored->label, Label(restored->length));
    ASSERT_TRUE(plan.RedoCommand());
    EXPECT_EQ(plan.drawList.size(), 2u);
    EXPECT_TRUE(messages.Texts().empty());

    // A deleted point takes its XY dimensions along, from the undo steps too.
    plans.DeletePlanNodePair(*first, a);
    ASSERT_EQ(plan.drawList.size(), 1u);
    plan.Undo();
    EXPECT_EQ(plan.drawList.size(), 0u);
}

TEST_F(DimPlanSceneTest, PlanXmlRoundTripOnPlansOneAndThree) {
    PosePass();
    ManagPlan& one = plans.Plan(1);
    ManagPlan& three = plans.Plan(3);
    MapNode fa, fb, fc, fd, ga, gb;
    MapNodeMono fm;
    fm.SetNumber(2);
    three.AddNodePair(Point3D{1, 2, 0.5}, 1, 4, 5, &fa, &fb);
    three.AddNodePair(Point3D{3, -1, 0}, 2, 4, 5, &fc, &fd);
    three.AddMonoNode(Point3D{-2, 0.25, 0}, 5, &fm);
    // Plan 1, which is shown, has a point of the same number and photos:
    // plan 3's dimensions must not take it.
    one.AddNodePair(Point3D{9, 9, 0}, 1, 4, 5, &ga, &gb);
    ASSERT_EQ(plans.ShownIndex(), 1);
    MapNode* t1 = three.FindNodeByNumber(1, 4, 5);
    MapNode* t2 = three.FindNodeByNumber(2, 4, 5);
    MapNode* tm = three.FindMonoByNumber(2, 5);
    ASSERT_TRUE(t1 && t2 && tm);
    Orientir* o1 = Manag::FirstOrientir(one.nodeList);
    Orientir* o3 = Manag::FirstOrientir(three.nodeList);
    ASSERT_TRUE(o1 && o3);

    std::vector<DimPlan*> made{
        AddXY(one, PlanNodeOf(stereo[0].node), PlanNodeOf(stereo[1].node)),
        AddXY(one, o1->CornerById(-2), PlanNodeOf(monos[0].node)),
        AddXY(one, PlanNodeOf(stereo[2].node), nullptr, {}, Free(0.125, -2.5)),
        AddXY(three, t1, tm),
        AddXY(three, nullptr, nullptr, Free(-1, 1), Free(2, 5)),
        AddXY(three, o3->CornerById(-3), t2),
    };
    struct Kept {
        MapNode* a;
        MapNode* b;
        std::string label;
        DimPoint third;
        DimPoint end;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < made.size(); ++i) {
        DimPlan* d = made[i];
        d->SetColor(int(i), 20, 30);
        d->points[2] = Free(0.5 * double(i), -1.25);
        ASSERT_TRUE(d->HasLength()) << i;
        kept.push_back({d->nodeA, d->nodeB, d->label, d->points[2], d->points[1]});
    }
    EXPECT_EQ(made[3]->label, Label(std::hypot(3, 1.75)));
    EXPECT_EQ(made[4]->label, "5.000*");

    const std::string text = plans.BuildPlanXml();
    EXPECT_NE(text.find("<Object type=\"DimPlan\">\n<orientNumber>3</orientNumber>\n"
                        "<rc>3</rc>\n<gc>20</gc>\n<bc>30</bc>\n<vecBeg>\n<DimPoint>\n<x>1</x>\n"
                        "<y>2</y>\n<z>0.5</z>\n<nodeNumber>1</nodeNumber>\n<page1>4</page1>\n"
                        "<page2>5</page2>\n</DimPoint>\n</vecBeg>\n<vecEnd>\n<DimPoint>\n"
                        "<x>-2</x>\n<y>0.25</y>\n<z>0</z>\n<nodeNumber>2</nodeNumber>\n"
                        "<page1>-1000</page1>\n<page2>-1000</page2>\n<page3>5</page3>\n"
                        "</DimPoint>\n</vecEnd>\n<real>\n<DimPoint>\n<x>1.5</x>\n<y>-1.25</y>\n"
                        "<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n<page1>-1000</page1>\n"
                        "<page2>-1000</page2>\n</DimPoint>\n</real>\n</Object>"),
              std::string::npos)
        << text;

    one.drawList.DeleteAll();
    three.drawList.DeleteAll();
    platform::MessageRecorder messages;
    plans.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(one.drawList.size(), 3u);
    ASSERT_EQ(three.drawList.size(), 3u);
    std::vector<Shape*> read(one.drawList.begin(), one.drawList.end());
    read.insert(read.end(), three.drawList.begin(), three.drawList.end());
    for (std::size_t i = 0; i < read.size(); ++i) {
        auto* d = dynamic_cast<DimPlan*>(read[i]);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nodeA, kept[i].a) << i;
        EXPECT_EQ(d->nodeB, kept[i].b) << i;
        EXPECT_EQ(d->label, kept[i].label) << i;
        EXPECT_EQ(d->points[2].x, kept[i].third.x) << i;
        EXPECT_EQ(d->points[2].y, kept[i].third.y) << i;
        EXPECT_EQ(d->points[1].x, kept[i].end.x) << i;
        EXPECT_EQ(d->rc, int(i));
        EXPECT_TRUE(d->bPlan);
        EXPECT_TRUE(d->IsComplete());
        EXPECT_EQ(d->legs.legDist, 0);
        EXPECT_EQ(d->endMarkerA.position, (PointD{d->points[0].x, d->points[0].y}));
    }
}

TEST_F(DimPlanSceneTest, ReaderFormsAndEndsWithoutAPlanPoint) {
    PosePass();
    ManagPlan& three = plans.Plan(3);
    MapNode fa, fb;
    three.AddNodePair(Point3D{0, 0, 2}, 1, 4, 5, &fa, &fb);
    auto point = [](const std::string& name, double x, double y, int number) {
        return "<" + name + ">\n<DimPoint>\n<x>" + FormatFixed(x, 1) + "</x>\n<y>" +
               FormatFixed(y, 1) + "</y>\n<z>0</z>\n<nodeNumber>" + std::to_string(number) +
               "</nodeNumber>\n<page1>4</page1>\n<page2>5</page2>\n</DimPoint>\n</" + name + ">\n";
    };
    auto object = [](const std::string& body) {
        return "<Object type=\"DimPlan\">\n<orientNumber>3</orientNumber>\n" + body + "</Object>\n";
    };
    const std::string text =
        "<name>\n" +
        // The older form: the dimension line through the middle of the ends.
        object("<legDist>0.4</legDist>\n<legZn>-1</legZn>\n" + point("vecBeg", 9, 9, 1) +
               point("vecEnd", 3, 4, -1000) + point("real", 7, 7, -1000)) +
        // Neither a third point nor legs: the middle as well.
        object(point("vecBeg", 0, 4, -1000) + point("vecEnd", 0, 0, -1000)) +
        // An end naming a point this Plan does not have: no number at all.
        object(point("vecBeg", 1, 1, 7) + point("vecEnd", 4, 5, -1000) +
               point("real", 2, 2, -1000)) +
        object(point("vecBeg", 0, 0, -1000)) +  // no second end
        "</name>\n";
    platform::MessageRecorder messages;
    plans.ReadPlanXml(text);
    ASSERT_EQ(messages.Texts().size(), 1u) << "the object without its second end is reported";
    ASSERT_EQ(three.drawList.size(), 3u);
    std::vector<DimPlan*> read;
    for (Shape* s : three.drawList)
        read.push_back(dynamic_cast<DimPlan*>(s));

    // Attached to node 1, at (0, 0) of this plan and not at its stored place.
    ASSERT_EQ(read[0]->nodeA, three.FindNodeByNumber(1, 4, 5));
    EXPECT_EQ(read[0]->label, "5.000*") << "an XY length: the height of node 1 does not count";
    EXPECT_EQ(read[0]->points[2].x, 6) << "the middle of the stored ends";
    EXPECT_EQ(read[0]->points[2].y, 6.5);
    EXPECT_EQ(read[0]->legs.legDist, 0) << "the old legs are not taken over";
    EXPECT_EQ(read[1]->label, "4.000*");
    EXPECT_EQ(read[1]->points[2].y, 2);
    EXPECT_EQ(read[2]->nodeA, nullptr);
    EXPECT_FALSE(read[2]->HasLength());
    EXPECT_EQ(read[2]->label, "");
    // It is still drawn and can be picked, moved or deleted.
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(200, 200);
    vp.SetMatrix(ViewPort::Matrix{20, 0, 0, 20, 20, 180});
    QPainter g(&image);
    read[2]->Draw(g, vp);
    EXPECT_NE(read[2]->labelBox.corners[0], read[2]->labelBox.corners[2]);
}

namespace {

// The Plan at 100 pixels a metre: device = (100 x, 500 - 100 y).
class DimPlanDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterLineShapes();
        ProjectDataInstance() = ProjectData{};
        vp.InitMatrix();
        vp.Resize(800, 600);
        vp.SetMatrix(ViewPort::Matrix{100, 0, 0, 100, 0, 500});
        image.fill(Qt::white);
    }
    void TearDown() override { ProjectDataInstance() = ProjectData{}; }
    void Place(DimPlan& d, PointD a, PointD b, PointD third) {
        d.SetPoints(Free(a.x, a.y), Free(b.x, b.y), Free(third.x, third.y));
        d.ComputeLegs(third);
        d.FollowNodes();
    }
    void Paint(DimPlan& d) {
        QPainter g(&image);
        d.Draw(g, vp);
    }
    // Whether something is drawn within two pixels of a Plan point.
    bool Inked(PointD p) {
        const int x = int(std::lround(100 * p.x)), y = int(std::lround(500 - 100 * p.y));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (QColor(image.pixel(x + dx, y + dy)) != QColor(Qt::white))
                    return true;
        return false;
    }
    // The middle of the label box, in Plan coordinates.
    static PointD LabelMiddle(const DimPlan& d) {
        const auto& c = d.labelBox.corners;
        return PointD{(c[0].x + c[2].x) / 2, -(c[0].y + c[2].y) / 2};
    }

    ShapeRegistry::Scope scope;
    ViewPort vp;
    QImage image{800, 600, QImage::Format_ARGB32};
};

}  // namespace

TEST_F(DimPlanDrawTest, LabelWithStarOrNoneAtAll) {
    DimPlan d;
    ProjectDataInstance().iZnak = 2;
    d.SetLength(2.346);
    EXPECT_EQ(d.label, "2.35*");
    ProjectDataInstance().iZnak = 0;
    d.SetLength(12.4);
    EXPECT_EQ(d.label, "12*");
    d.SetLength(std::numeric_limits<double>::infinity());
    EXPECT_EQ(d.label, "");
    ProjectDataInstance().planScale = 2;
    Place(d, {1, 1}, {7, 9}, {2, 3});
    EXPECT_EQ(d.label, "5*") << "lengths are divided by the Plan scale";
}

TEST_F(DimPlanDrawTest, LongAndShortDimensionLabels) {
    struct Case {
        const char* name;
        PointD a, b, third;
        PointD labelAt;    // middle of the label box, roughly
        PointD leaderInk;  // a point of the leader, if any
        bool leader;
    };
    const double h = 0.08;         // about half the label height above the line
    const double diag = h / 1.42;  // the same across a line at 45 degrees
    const Case cases[] = {
        // Long enough: the label sits on the middle of the dimension line.
        {"long horizontal", {1, 1}, {5, 1}, {2, 2}, {3, 2 + h}, {0.5, 2}, false},
        // Shorter than its text: centred on the third point, with a leader
        // from the nearer end of the dimension line.
        {"short horizontal", {1, 1}, {1.2, 1}, {3, 2}, {3, 2 + h}, {2, 2}, true},
        {"short vertical", {1, 1}, {1, 1.2}, {2, 4}, {2 - h, 4}, {2, 2.5}, true},
        // The third point lies on the dimension line's extension here.
        {"short oblique", {1, 1}, {1.1, 1.1}, {4, 1}, {4 - diag, 1 + diag}, {3.3, 0.3}, true},
    };
    for (const Case& c : cases) {
        image.fill(Qt::white);
        DimPlan d;
        Place(d, c.a, c.b, c.third);
        Paint(d);
        const PointD m = LabelMiddle(d);
        EXPECT_NEAR(m.x, c.labelAt.x, 0.05) << c.name;
        EXPECT_NEAR(m.y, c.labelAt.y, 0.05) << c.name;
        EXPECT_EQ(Inked(c.leaderInk), c.leader) << c.name;
        // The label and the drawn lines are targets (the leg reaches the
        // measured point), a spot ten pixels off the leg's end is not.
        QImage scratch(800, 600, QImage::Format_ARGB32);
        QPainter g(&scratch);
        vp.cursorDrawing = PointD{m.x, -m.y};
        EXPECT_TRUE(d.HitTest(g, vp)) << c.name;
        vp.cursorDrawing = PointD{c.a.x, -c.a.y};
        EXPECT_TRUE(d.HitTest(g, vp)) << c.name;
        vp.cursorDrawing = PointD{c.a.x - 0.1, -(c.a.y - 0.1)};
        EXPECT_FALSE(d.HitTest(g, vp)) << c.name;
    }
}

TEST_F(DimPlanDrawTest, HiddenByTheSetting) {
    ProjectDataInstance().bShowDimLine = false;
    DimPlan d;
    Place(d, {1, 1}, {5, 1}, {2, 2});
    const QImage before = image;
    Paint(d);
    EXPECT_EQ(image, before);
    QPainter g(&image);
    vp.cursorDrawing = PointD{3, -2.05};
    EXPECT_FALSE(d.HitTest(g, vp));
    d.bHover = true;
    d.OnEditClick(vp);
    EXPECT_EQ(d.iState, 0);
    DimPlan fresh;
    vp.cursorWorld = PointD{1, 1};
    fresh.OnClick(vp);
    EXPECT_TRUE(fresh.points.empty());
}

TEST_F(DimPlanDrawTest, PlanMovesTurnFreeEndsOnly) {
    MapNode node{PointD{0, 0}, "1"};
    node.MarkAsPlanNode();
    node.SetPoint3D(0, 0, 0);
    DimPlan d;
    d.nodeA = &node;
    Place(d, {0, 0}, {3, 0}, {1, 1});
    ASSERT_EQ(d.label, "3.00*");
    // The whole Plan moves: the node first, then the drawings.
    node.Translate(1, 2, 0);
    d.FollowNodes();
    d.Translate(1, 2, 0);
    EXPECT_EQ(d.points[1].x, 4);
    EXPECT_EQ(d.points[2].y, 3);
    EXPECT_EQ(d.points[0].x, 1) << "the attached end is where its node is";
    EXPECT_EQ(d.label, "3.00*");
    EXPECT_EQ(d.endMarkerB.position, (PointD{4, 2}));
    // Only the free end moves with a lone translation: measured again.
    d.Translate(1, 0, 0);
    EXPECT_EQ(d.label, "4.00*");
    d.Rotate(std::acos(-1.0) / 2, PointD{1, 2});
    EXPECT_NEAR(d.points[1].x, 1, 1e-12);
    EXPECT_NEAR(d.points[1].y, 6, 1e-12);
    EXPECT_EQ(d.label, "4.00*");
}
