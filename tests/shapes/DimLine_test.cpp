/*
 * Checks DimLine measuring against a scene and against drawing. The scene tests use
 * DimLineSceneTest, a scene of stereo pairs, single-photo points and a measuring object with a
 * known truth for each point. They check that photo and Plan dimensions get true 3-D lengths once
 * poses exist, and that they follow a rescale, moved nodes, undo, redo and deletion. They also
 * check that the dimensions come back from Plan and photo-page XML with the same ends, legs and
 * labels. DimLineDrawTest draws one dimension on a photo page to check pixel-sized labels,
 * colours, hit testing and the show setting. Both fixtures change the global ProjectDataInstance,
 * which DimLineDrawTest resets before and after each test.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/DimLine.h"
#include "shapes/ShapesRegistration.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/shapes/DimScene.h"
#include "tests/support/TestEnvironment.h"

TEST_F(DimLineSceneTest, LengthsAreTheTrueDistancesAndFollowAPosePass) {
    // Drawn before any pose: the points have no place on the Plan yet.
    std::vector<std::pair<DimLine*, double>> photoDims;
    // Pairs each stereo point with the next one; the i + 1 < size bound keeps the loop empty for
    // fewer than two points.
    for (std::size_t i = 0; i + 1 < stereo.size(); ++i)
        photoDims.push_back({AddPhotoDim(first, stereo[i].node, stereo[i + 1].node),
                             Distance(stereo[i].truth, stereo[i + 1].truth)});
    // Mixed ends (single-photo to stereo, single-photo to single-photo) must measure through the
    // same path as stereo pairs.
    photoDims.push_back({AddPhotoDim(first, monos[0].node, stereo[1].node),
                         Distance(monos[0].truth, stereo[1].truth)});
    photoDims.push_back({AddPhotoDim(first, monos[0].node, monos[1].node),
                         Distance(monos[0].truth, monos[1].truth)});
    // Before PosePass nothing has a 3-D place, so a dimension has no length and its label is the
    // empty string.
    for (const auto& [dim, truth] : photoDims) {
        EXPECT_FALSE(dim->HasLength());
        EXPECT_EQ(dim->label, "");
    }

    // The pose pass places every point, and each dimension already drawn is measured then without
    // being touched.
    PosePass();
    std::vector<std::pair<DimLine*, DimLine*>> pairs;  // photo, Plan
    for (const auto& [dim, truth] : photoDims) {
        ASSERT_TRUE(dim->HasLength());
        EXPECT_NEAR(dim->length, truth, 1e-4);
        // The measured points are the photo pixels of the nodes.
        EXPECT_EQ(dim->points[0].x, dim->nodeA->position.x);
        EXPECT_EQ(dim->points[1].y, dim->nodeB->position.y);
        // A Plan dimension between the Plan counterparts of the same nodes must give the same
        // length and the same text, so the two surfaces never disagree.
        DimLine* onPlan = AddPlanDim(plans.Plan(1), PlanNodeOf(dim->nodeA), PlanNodeOf(dim->nodeB));
        EXPECT_NEAR(onPlan->length, truth, 1e-4);
        EXPECT_EQ(onPlan->label, dim->label) << "the same pair shows the same number";
        pairs.push_back({dim, onPlan});
    }

    // The measuring object twice as large: the whole scene doubles.
    photos->dABi = photos->dBCi = 2 * kSide;
    // Doubling both sides of the measuring object scales every solved point by two, so each length
    // doubles; the tolerance doubles with it.
    model.RecomputeOrientation(true);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double truth = 2 * photoDims[i].second;
        EXPECT_NEAR(pairs[i].first->length, truth, 2e-4);
        EXPECT_NEAR(pairs[i].second->length, truth, 2e-4);
        EXPECT_EQ(pairs[i].first->label, pairs[i].second->label);
        // The old label must not survive, which shows the text is rebuilt from the new length and
        // not kept.
        EXPECT_NE(pairs[i].first->label, Label(photoDims[i].second));
    }
}

TEST_F(DimLineSceneTest, CornersAndPointsWithoutAPlanPoint) {
    PosePass();
    Orientir* o = first->FindOrientir();
    ASSERT_NE(o, nullptr);
    MapNode* node = stereo[0].node;
    const Point3D truth = stereo[0].truth;
    // Corner ids -1, -2 and -3 have Plan counterparts; each corner lies at z = 0, so the length is
    // the 3-D distance from the corner to the point.
    for (int id : {-1, -2, -3}) {
        DimLine* dim = AddPhotoDim(first, o->CornerById(id), node);
        const Point3D corner = plans.Plan(1).GetOrientirCorner(id);
        EXPECT_EQ(corner.z, 0);
        // Corner A lies at (-side/2, -side/2) on the Plan.
        if (id == -1) {
            EXPECT_NEAR(corner.x, -kSide / 2, 1e-9);
            EXPECT_NEAR(corner.y, -kSide / 2, 1e-9);
        }
        EXPECT_NEAR(dim->length, Distance(corner, truth), 1e-4) << id;
    }
    // Corner D has no Plan counterpart to measure to; neither has a point
    // marked on one photo of a pair only.
    EXPECT_EQ(AddPhotoDim(first, o->CornerById(-4), node)->label, "");
    // Number 50 is partnered only with page 2's list, so the node is marked on one photo of a pair
    // and has no 3-D place.
    auto* lonely = new MapNode(PointD{100, 100}, "");
    lonely->SetNumberAndPartner(50, &Page(2)->nodeList, 0);
    first->nodeList.Add(lonely);
    DimLine* half = AddPhotoDim(first, lonely, node);
    // Without a place the dimension still keeps both end points for drawing, but it has no number.
    EXPECT_EQ(half->label, "");
    EXPECT_EQ(half->points.size(), 2u) << "it is still drawn between its points";
}

TEST_F(DimLineSceneTest, MovedNodesAndUndoRemeasure) {
    PosePass();
    ManagPlan& plan = plans.Plan(1);
    MapNode* a = stereo[0].node;
    MapNode* b = stereo[1].node;
    DimLine* photoDim = AddPhotoDim(first, a, b);
    DimLine* planDim = AddPlanDim(plan, PlanNodeOf(a), PlanNodeOf(b));
    // A click one unit to the right of the first end gives the Plan dimension legs, so the undo
    // check below can compare a laid-out line start.
    planDim->ComputeLegs(PointD{planDim->points[0].x + 1, planDim->points[0].y});
    // Undo history starts here, so the first undo step holds this one dimension as it was before
    // the move.
    plan.ResetUndo();
    const std::string before = planDim->label;

    // The pair is solved at a new place: the Plan dimension follows at once,
    // the photo dimension when its page refreshes what hangs on the node.
    MapNode* partner = second->FindMapNode(&first->nodeList, a->number);
    ASSERT_NE(partner, nullptr);
    const Point3D moved{stereo[0].truth.x + 0.5, stereo[0].truth.y, stereo[0].truth.z + 0.25};
    // MoveNodePair re-solves the pair at a new 3-D place; the Plan dimension is remeasured inside
    // that call.
    plans.MoveNodePair(*first, a, partner, moved);
    const double expected = Distance(moved, stereo[1].truth);
    EXPECT_NEAR(planDim->length, expected, 1e-4);
    EXPECT_NE(planDim->label, before);
    first->RefreshNodeDependants(a);
    EXPECT_EQ(photoDim->label, planDim->label);
    const PointD beg = planDim->legs.lineBeg;
    // The measured point takes the node's new x exactly, to 1e-12.
    EXPECT_NEAR(planDim->points[0].x, moved.x, 1e-12) << "the measured point follows the node";

    // Undo gives back the stored copy, measured again on the nodes as they are.
    auto* extra = AddPlanDim(plan, PlanNodeOf(b), PlanNodeOf(stereo[2].node));
    (void)extra;
    // Saving after extra is added makes the undo step go back from two dimensions to one.
    plan.SaveUndoPoint();
    // Records every message box text, so a restore that warned about a missing end would fail the
    // empty check below.
    platform::MessageRecorder messages;
    ASSERT_TRUE(plan.UndoCommand());
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* restored = dynamic_cast<DimLine*>(plan.drawList.front());
    ASSERT_NE(restored, nullptr);
    EXPECT_NEAR(restored->length, expected, 1e-4);
    // The restored copy lays its legs out on the moved nodes, so its line start equals the one
    // after the move, not the one stored before it.
    EXPECT_NEAR(restored->legs.lineBeg.x, beg.x, 1e-9);
    ASSERT_TRUE(plan.RedoCommand());
    ASSERT_EQ(plan.drawList.size(), 2u);
    for (Shape* s : plan.drawList)
        EXPECT_TRUE(dynamic_cast<DimLine*>(s)->HasLength());
    EXPECT_TRUE(messages.Texts().empty());

    // Deleting a point takes its dimensions along, on the Plan from every
    // undo step too.
    MapNode* planA = PlanNodeOf(a);
    // DeletePlanNodePair removes every Plan dimension standing on the deleted node; only extra,
    // which does not touch planA, stays.
    plans.DeletePlanNodePair(*first, a);
    ASSERT_EQ(plan.drawList.size(), 1u);
    EXPECT_NE(plan.drawList.front()->nodeA, planA);
    plan.Undo();
    EXPECT_EQ(plan.drawList.size(), 0u) << "the first step held only the removed dimension";

    // The page list holds nodes and photo dimensions alike, so deleting a drops it together with
    // photoDim, which hangs on it: two entries.
    const std::size_t count = first->nodeList.size();
    first->DeleteMapNode(&second->nodeList, a->number);
    EXPECT_EQ(first->nodeList.size(), count - 2);
}

TEST_F(DimLineSceneTest, PlanXmlRoundTripOnPlansOneAndThree) {
    PosePass();
    ManagPlan& one = plans.Plan(1);
    ManagPlan& three = plans.Plan(3);
    // Plan 3 belongs to another measuring object: two stereo points of
    // photos 4 and 5 and a single-photo point of photo 5.
    MapNode fa, fb, fc, fd;
    MapNodeMono fm;
    fm.SetNumber(2);
    // Numbers 1 and 2 are stereo points on photos 4 and 5; the out-parameters receive the photo
    // nodes the pair creates.
    three.AddNodePair(Point3D{1, 2, 0.5}, 1, 4, 5, &fa, &fb);
    three.AddNodePair(Point3D{3, -1, 0}, 2, 4, 5, &fc, &fd);
    three.AddMonoNode(Point3D{-2, 0.25, 0}, 5, &fm);
    MapNode* t1 = three.FindNodeByNumber(1, 4, 5);
    MapNode* t2 = three.FindNodeByNumber(2, 4, 5);
    MapNode* tm = three.FindMonoByNumber(2, 5);
    ASSERT_TRUE(t1 && t2 && tm);
    Orientir* o1 = Manag::FirstOrientir(one.nodeList);
    Orientir* o3 = Manag::FirstOrientir(three.nodeList);
    ASSERT_TRUE(o1 && o3);

    std::vector<DimLine*> made{
        AddPlanDim(one, PlanNodeOf(stereo[0].node), PlanNodeOf(stereo[1].node)),
        AddPlanDim(one, o1->CornerById(-2), PlanNodeOf(monos[0].node)),
        AddPlanDim(three, t1, tm),
        AddPlanDim(three, o3->CornerById(-3), t2),
    };
    // Even indices get legZn -2 and odd ones 1.5, with legDist 0.25, 0.5, 0.75, 1. So made[2] is
    // written with legDist 0.75, legZn -2, iLine 5 and rc 2, the values matched in the XML below.
    for (std::size_t i = 0; i < made.size(); ++i) {
        DimLine* d = made[i];
        d->legs.legDist = 0.25 * double(i + 1);
        d->legs.legZn = i % 2 ? 1.5 : -2;
        d->LayoutLegs();
        d->SetColor(int(i), 20, 30);
        d->iLine = int(i) + 3;
        ASSERT_TRUE(d->HasLength()) << i;
    }
    // Between t1 (1, 2, 0.5) and tm (-2, 0.25, 0) the differences are 3, 1.75 and 0.5, so the
    // length is sqrt(9 + 3.0625 + 0.25).
    EXPECT_EQ(made[2]->label, Label(std::sqrt(9 + 1.75 * 1.75 + 0.25)));
    struct Kept {
        MapNode* a;
        MapNode* b;
        double legDist, legZn;
        int r, line;
        std::string label;
        PointD beg;
    };
    std::vector<Kept> kept;
    for (DimLine* d : made)
        kept.push_back({d->nodeA, d->nodeB, d->legs.legDist, d->legs.legZn, d->rc, d->iLine,
                        d->label, d->legs.lineBeg});

    const std::string text = plans.BuildPlanXml();
    // End B is a single-photo point, so page1b and page2b are written as -1 and its photo goes
    // into managNumberb instead.
    EXPECT_NE(text.find("<Object type=\"DimLine\">\n<orientNumber>3</orientNumber>\n"
                        "<numbera>1</numbera>\n<numberb>2</numberb>\n<page1a>4</page1a>\n"
                        "<page2a>5</page2a>\n<page1b>-1</page1b>\n<page2b>-1</page2b>\n"
                        "<managNumberb>5</managNumberb>\n<legDist>0.75</legDist>\n"
                        "<legZn>-2</legZn>\n<iLine>5</iLine>\n<rc>2</rc>\n<gc>20</gc>\n"
                        "<bc>30</bc>\n</Object>"),
              std::string::npos)
        << text;

    one.drawList.DeleteAll();
    three.drawList.DeleteAll();
    platform::MessageRecorder messages;
    plans.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty());
    // Reading back puts two objects on each plan, in the same order as made: plan 1's before plan
    // 3's.
    ASSERT_EQ(one.drawList.size(), 2u);
    ASSERT_EQ(three.drawList.size(), 2u);
    std::vector<Shape*> read(one.drawList.begin(), one.drawList.end());
    read.insert(read.end(), three.drawList.begin(), three.drawList.end());
    for (std::size_t i = 0; i < read.size(); ++i) {
        auto* d = dynamic_cast<DimLine*>(read[i]);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nodeA, kept[i].a) << i;
        EXPECT_EQ(d->nodeB, kept[i].b) << i;
        EXPECT_EQ(d->legs.legDist, kept[i].legDist);
        EXPECT_EQ(d->legs.legZn, kept[i].legZn);
        EXPECT_EQ(d->rc, kept[i].r);
        EXPECT_EQ(d->iLine, kept[i].line);
        EXPECT_EQ(d->label, kept[i].label);
        EXPECT_TRUE(d->bPlan);
        EXPECT_EQ(d->points.size(), 2u);
        // Legs are rebuilt from legDist and legZn on the resolved nodes, so the line start matches
        // to 1e-12.
        EXPECT_NEAR(d->legs.lineBeg.x, kept[i].beg.x, 1e-12);
        EXPECT_NEAR(d->legs.lineBeg.y, kept[i].beg.y, 1e-12);
    }
}

TEST_F(DimLineSceneTest, PlanReaderSkipsWhatItCannotResolve) {
    PosePass();
    ManagPlan& three = plans.Plan(3);
    MapNode fa, fb, fc, fd;
    three.AddNodePair(Point3D{0, 0, 0}, 1, 4, 5, &fa, &fb);
    three.AddNodePair(Point3D{3, 4, 0}, 2, 4, 5, &fc, &fd);
    auto object = [](const std::string& body) {
        return "<Object type=\"DimLine\">\n<orientNumber>3</orientNumber>\n" + body + "</Object>\n";
    };
    const std::string pages =
        "<page1a>4</page1a>\n<page2a>5</page2a>\n<page1b>4</page1b>\n<page2b>5</page2b>\n";
    // Four objects in turn: one lacks end B, one lacks pages, one names node 7, which plan 3 does
    // not have, and the last is complete.
    const std::string text =
        "<name>\n" + object("<numbera>1</numbera>\n" + pages) +           // no end B
        object("<numbera>1</numbera>\n<numberb>2</numberb>\n") +          // no pages
        object("<numbera>1</numbera>\n<numberb>7</numberb>\n" + pages) +  // no node 7
        object("<numbera>1</numbera>\n<numberb>2</numberb>\n" + pages) + "</name>\n";
    platform::MessageRecorder messages;
    plans.ReadPlanXml(text);
    ASSERT_EQ(messages.Texts().size(), 1u);
    // Each named by its ends.
    for (const char* ends :
         {"точкой 1 и точкой 2", "точкой 1 и точкой 7", "точкой 1 и точкой без номера"})
        EXPECT_NE(
            messages.Texts()[0].find(std::string("\nплан мерного объекта 3: размер (XYZ) между ") +
                                     ends + ": нет точки или угла, на котором он стоял"),
            std::string::npos)
            << ends << "\n"
            << messages.Texts()[0];
    ASSERT_EQ(three.drawList.size(), 1u);
    auto* d = dynamic_cast<DimLine*>(three.drawList.front());
    ASSERT_NE(d, nullptr);
    // The only dimension read runs from (0, 0, 0) to (3, 4, 0), a 3-4-5 triangle.
    EXPECT_EQ(d->label, "5.000");
    // Without legs it is one arrowed line between its points.
    EXPECT_EQ(d->legs.legDist, 0);
    EXPECT_EQ(d->legs.lineBeg, (PointD{0, 0}));
    EXPECT_EQ(d->legs.lineEnd, (PointD{3, 4}));
    EXPECT_EQ(d->GetOutlinePoints(), (std::vector<PointD>{{0, 0}, {3, 4}}));
}

TEST_F(DimLineSceneTest, PhotoPageXmlRoundTrip) {
    PosePass();
    Orientir* o = first->FindOrientir();
    std::vector<DimLine*> made{
        AddPhotoDim(first, stereo[0].node, stereo[1].node),
        AddPhotoDim(first, o->CornerById(-1), monos[0].node),
        AddPhotoDim(first, monos[0].node, monos[1].node),
    };
    std::vector<std::string> labels;
    std::vector<std::pair<MapNode*, MapNode*>> ends;
    for (DimLine* d : made) {
        // A third point 40 right and 90 below the first end, used as the placing click, gives each
        // dimension legs that must survive the round trip.
        d->points.push_back(DimPoint{d->points[0].x + 40, d->points[0].y + 90});
        d->ComputeLegs(PointD{d->points[0].x + 40, d->points[0].y + 90});
        d->SetColor(5, 6, 7);
        labels.push_back(d->label);
        ends.push_back({d->nodeA, d->nodeB});
        ASSERT_TRUE(d->HasLength());
    }
    // The single-photo points here were never given their photo's number:
    // the dimensions name the page that holds them, and they come back as
    // themselves, not as the situation points of the same numbers.
    ASSERT_EQ(dynamic_cast<MapNodeMono*>(monos[0].node)->photoPage, -1);
    const std::string written = first->WritePageXml();
    for (DimLine* d : made) {
        // Each dimension is removed from the page list through its own stored list position before
        // it is deleted, so no dangling entry remains to be written again.
        first->nodeList.Erase(*d->listPos);
        delete d;
    }
    // One more object that names neither its photo nor a single-photo point.
    std::string text = written;
    // Inserted just before the closing tag, so it is read as one more object of the page.
    text.insert(
        text.rfind("</name>"),
        "<Object type=\"DimLine\">\n<numbera>1</numbera>\n<numberb>2</numberb>\n</Object>\n");
    first->xmlDoc.LoadString(text);
    std::vector<std::string> skipped;
    first->ReadPageLinesXml(&skipped);
    // Only the inserted object is skipped; the three written ones resolve back to their own nodes.
    EXPECT_EQ(skipped.size(), 1u);
    std::vector<DimLine*> read;
    for (Shape* s : first->nodeList)
        if (auto* d = dynamic_cast<DimLine*>(s))
            read.push_back(d);
    ASSERT_EQ(read.size(), made.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]->nodeA, ends[i].first) << i;
        EXPECT_EQ(read[i]->nodeB, ends[i].second) << i;
        EXPECT_EQ(read[i]->label, labels[i]) << i;
        EXPECT_EQ(read[i]->gc, 6);
        EXPECT_EQ(read[i]->penWidth, 0.05);
        EXPECT_FALSE(read[i]->bPlan);
        EXPECT_GT(read[i]->legs.legDist, 0);
    }
}

namespace {

// A photo page seen at a quarter of its pixels: device = (x / 4, 400 - y / 4).
class DimLineDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration and a fresh ProjectData make every test start from default settings, such
        // as the decimals and the show flag.
        RegisterNodeShapes();
        RegisterLineShapes();
        ProjectDataInstance() = ProjectData{};
        vp.InitMatrix();
        vp.Resize(800, 600);
        vp.SetMatrix(ViewPort::Matrix{0.25f, 0, 0, 0.25f, 0, 400});
        // The ends are 1000 pixels apart on a horizontal line, which is 250 device pixels at this
        // scale.
        dim.nodeA = &a;
        dim.nodeB = &b;
        dim.SetPenWidth(0.05);
        dim.LayoutLegs();
        // The dimension line 200 pixels above the points.
        dim.ComputeLegs(PointD{600, 300});
        // 12.345 is shown with the default decimals, giving "12.35".
        dim.SetLength(12.345);
        image.fill(Qt::black);
    }
    // Restores the globals so a changed setting does not leak into later tests.
    void TearDown() override { ProjectDataInstance() = ProjectData{}; }
    void CursorAtDevice(double x, double y) { vp.cursorDevice = PointD{x, y}; }

    ShapeRegistry::Scope scope;
    MapNode a{PointD{100, 100}, "1"};
    MapNode b{PointD{1100, 100}, "2"};
    DimLine dim;
    ViewPort vp;
    QImage image{800, 600, QImage::Format_ARGB32};
};

}  // namespace

TEST_F(DimLineDrawTest, PhotoDimensionDrawsInPixelsAndItsLabelAndLinesAreTargets) {
    EXPECT_EQ(dim.label, "12.35");
    EXPECT_EQ(dim.legs.lineBeg, (PointD{100, 300}));
    {
        QPainter g(&image);
        dim.Draw(g, vp);
    }
    // The line runs at device y 325 from x 25 to 275; the label sits on it.
    const DimLabelBox box = dim.labelBox;
    EXPECT_EQ(box.angle, 0);
    EXPECT_NEAR(box.corners[3].y, 325, 1e-3);
    const double height = box.corners[3].y - box.corners[0].y;
    EXPECT_GT(height, 15) << "18-pixel text at every zoom";
    // The label's top edge is centred on the line's middle, (25 + 275) / 2 = 150.
    EXPECT_NEAR((box.corners[0].x + box.corners[1].x) / 2, 150, 1e-3);
    EXPECT_EQ(QColor(image.pixel(60, 325)), QColor(252, 75, 217)) << "the dimension colour";

    QImage scratch(800, 600, QImage::Format_ARGB32);
    QPainter g(&scratch);
    // Half a label height above the line is inside the label box.
    CursorAtDevice(150, 325 - height / 2);
    EXPECT_TRUE(dim.HitTest(g, vp));
    CursorAtDevice(60, 325);  // on the dimension line, beside the label
    EXPECT_TRUE(dim.HitTest(g, vp));
    // A point 3 device pixels off the line still hits and 6 pixels off misses, so the pick
    // tolerance lies between the two.
    CursorAtDevice(60, 328);  // three pixels beside it
    EXPECT_TRUE(dim.HitTest(g, vp));
    CursorAtDevice(60, 331);
    EXPECT_FALSE(dim.HitTest(g, vp));
    // The label sits only above the line, so the same distance below hits nothing.
    CursorAtDevice(150, 325 + height / 2);  // below the line
    EXPECT_FALSE(dim.HitTest(g, vp));

    // Zoomed in twice: the label keeps its pixel size.
    vp.SetMatrix(ViewPort::Matrix{0.5f, 0, 0, 0.5f, 0, 400});
    // At twice the zoom the label box keeps its device height, so the text does not scale with the
    // view.
    dim.Draw(g, vp);
    EXPECT_NEAR(dim.labelBox.corners[3].y - dim.labelBox.corners[0].y, height, 1e-9);
}

TEST_F(DimLineDrawTest, PrintedInOneColourAndHiddenByTheSetting) {
    dim.SetMonochrome(true);
    {
        QPainter g(&image);
        dim.Draw(g, vp);
    }
    EXPECT_EQ(QColor(image.pixel(60, 325)), QColor(Qt::white)) << "white on a photo";
    dim.bPlan = true;
    image.fill(Qt::white);
    // With offset 150 the line at y 300 maps to 150 - 300 / 4 = 75.
    vp.SetMatrix(ViewPort::Matrix{0.25f, 0, 0, 0.25f, 0, 150});  // y 300 at device 75
    {
        QPainter g(&image);
        dim.Draw(g, vp);
    }
    EXPECT_EQ(QColor(image.pixel(60, 75)), QColor(Qt::black)) << "black on the Plan";
    dim.SetMonochrome(false);
    dim.bPlan = false;

    // Hidden dimensions neither draw, take hover nor start edits.
    ProjectDataInstance().bShowDimLine = false;
    vp.SetMatrix(ViewPort::Matrix{0.25f, 0, 0, 0.25f, 0, 400});
    image.fill(Qt::black);
    const QImage before = image;
    {
        QPainter g(&image);
        dim.Draw(g, vp);
        CursorAtDevice(150, 315);
        EXPECT_FALSE(dim.HitTest(g, vp));
    }
    EXPECT_EQ(image, before);
    dim.bHover = true;
    dim.OnEditClick(vp);
    EXPECT_EQ(dim.iState, 0);
}

TEST_F(DimLineDrawTest, DimensionColourSettingsReachTheirOwnSurface) {
    Manag page;
    auto* onPhoto = static_cast<DimLine*>(dim.Clone());
    page.nodeList.Add(onPhoto);
    // Photo pages take rDimLine and the Plan takes rDimLineP. Only the Plan also takes the dimWid
    // pen width, while the photo copy keeps 0.05.
    ProjectDataInstance().rDimLine = 1;
    ProjectDataInstance().rDimLineP = 9;
    page.ApplyDimensionColor();
    EXPECT_EQ(onPhoto->rc, 1);
    EXPECT_EQ(onPhoto->penWidth, 0.05) << "arrows keep their size";
    ManagPlan plan(1);
    auto* onPlan = new DimLine;
    onPlan->bPlan = true;
    plan.drawList.Add(onPlan);
    plan.ApplyDimensionColor();
    EXPECT_EQ(onPlan->rc, 9);
    EXPECT_EQ(onPlan->penWidth, ProjectDataInstance().dimWid);
}

TEST_F(DimLineDrawTest, PointsAboveEachOtherShowTheirHeightDifference) {
    // Two Plan points at the same place, 2.5 m apart in height.
    MapNode low{PointD{1, 2}, "1"}, high{PointD{1, 2}, "2"};
    for (MapNode* n : {&low, &high})
        n->MarkAsPlanNode();
    // Same x and y with heights 0.25 and 2.75 give a 3-D length of 2.75 - 0.25 = 2.5.
    low.SetPoint3D(1, 2, 0.25);
    high.SetPoint3D(1, 2, 2.75);
    DimLine onPlan;
    onPlan.bPlan = true;
    onPlan.nodeA = &low;
    onPlan.nodeB = &high;
    onPlan.MeasureOnPlan();
    EXPECT_EQ(onPlan.label, "2.50");
    onPlan.points.push_back(DimPoint{3, 3});
    onPlan.ComputeLegs(PointD{3, 3});
    onPlan.LayoutLegs();
    // With both ends at one place in the Plan the laid-out line has zero length.
    EXPECT_EQ(onPlan.legs.lineBeg, onPlan.legs.lineEnd) << "the dimension line shrinks to a point";
    vp.SetMatrix(ViewPort::Matrix{50, 0, 0, 50, 100, 300});
    QPainter g(&image);
    // Drawing a zero-length line must still give finite label corners, with no NaN from turning
    // the label along an empty direction.
    onPlan.Draw(g, vp);
    for (const PointD& c : onPlan.labelBox.corners)
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
}
