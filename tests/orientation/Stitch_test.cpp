#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ShapeType.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"
#include "orientation/LineView.h"
#include "orientation/OrientLine.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "orientation/StitchHistory.h"
#include "platform/MessageBox.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr double kPi = 3.14159265358979;

TEST(StitchRecordTest, MapsLineTwoOntoLineOne) {
    const StitchRecord r = MakeStitchRecord({0, 0, 0}, {1, 0, 0}, {5, 5, 1}, {5, 6, 1}, 1, 2);
    EXPECT_DOUBLE_EQ(r.x, 0);
    EXPECT_DOUBLE_EQ(r.y, 0);
    EXPECT_DOUBLE_EQ(r.z, 0);
    EXPECT_DOUBLE_EQ(r.dx, -5);
    EXPECT_DOUBLE_EQ(r.dy, -5);
    EXPECT_DOUBLE_EQ(r.dz, -1);
    EXPECT_DOUBLE_EQ(r.angle, 0);
    EXPECT_NEAR(r.dAngle, -kPi / 2, 1e-12);
    EXPECT_EQ(r.series1, 1);
    EXPECT_EQ(r.series2, 2);
    const Point3D p = ApplyStitchRecord(r, {5, 6, 1});
    EXPECT_NEAR(p.x, 1, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);
}

// Two measuring objects on the ground: the first at the origin (its frame is
// the world's), the second at kCentre2 turned by kTurn2. Two photos see each
// object; two points between them are seen by all four photos and carry the
// stitch lines.
class StitchSceneTest : public ::testing::Test {
protected:
    static constexpr double kSide = 1.7;
    static constexpr double kTurn2 = 35.0 * kPi / 180.0;
    const cv::Vec3d kCentre2{6.0, 2.0, 0.0};
    const cv::Point3d kStitchFrom{3.0, 0.6, 0.4};
    const cv::Point3d kStitchTo{3.4, 2.6, 0.0};

    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterStereoShapes();
        RegisterStitchShapes();
        RegisterPictureShapes();
        previous_ = SetShellInstance(&shell);
        ProjectDataInstance() = ProjectData{};
        FrameState() = MainFrameState{};
        scene::Calibrate(model);
        photos = std::make_unique<PhotoSet>();
        for (Manag* p : photos->pages)
            delete p;
        photos->pages.clear();
        const cv::Vec3d c2 = kCentre2;
        cameras = {
            scene::LookAt("one-south", {-2.0, -8.0, 6.0}, {1.2, 0.6, 0.0}, {0, 0, 1}, 4000, 3000),
            scene::LookAt("one-west", {-7.0, 4.0, 6.5}, {1.3, 0.8, 0.0}, {0, 0, 1}, 4000, 3000),
            scene::LookAt("two-south", c2 + cv::Vec3d(-1.0, -9.0, 6.0), {4.6, 1.5, 0.0}, {0, 0, 1},
                          4000, 3000),
            scene::LookAt("two-east", c2 + cv::Vec3d(7.0, 3.0, 6.5), {4.6, 1.6, 0.0}, {0, 0, 1},
                          4000, 3000),
        };
        for (std::size_t i = 0; i < cameras.size(); ++i)
            photos->pages.push_back(MakePage(cameras[i], i < 2 ? 1 : 2));
        photos->leftPos = photos->pages.begin();
        photos->rightPos = std::next(photos->pages.begin());
        photos->dABi = photos->dBCi = kSide;
    }
    void TearDown() override {
        photos.reset();
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
        FrameState() = MainFrameState{};
    }

    // Object 2's frame is the world turned by kTurn2 about kCentre2.
    cv::Point3d ToWorld(int series, const cv::Point3d& local) const {
        if (series == 1)
            return local;
        const double c = std::cos(kTurn2), s = std::sin(kTurn2);
        return {kCentre2[0] + c * local.x - s * local.y, kCentre2[1] + s * local.x + c * local.y,
                local.z};
    }

    Manag* MakePage(const scene::TrueCamera& cam, int series) {
        auto* page = new Manag;
        page->name = cam.name;
        EXPECT_TRUE(page->pagePicture->LoadFromFile(scene::PictureOfSize(cam.width, cam.height)));
        // The title names the photo also in a document read back.
        page->pagePicture->SetCaption(cam.name);
        const double h = kSide / 2;
        const cv::Point3d local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        PointD px[4];
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(scene::InPicture(model, cam, ToWorld(series, local[i]))) << cam.name;
            px[i] = scene::Pixel(model, cam, ToWorld(series, local[i]));
        }
        auto* o = new Orientir(px[0], px[1], px[2], px[3]);
        o->orientNumber = series;
        page->orientNumber = series;
        page->nodeList.Add(o);
        return page;
    }

    Manag* Page(const std::string& name) {
        for (Manag* p : photos->pages)
            if (p->pagePicture->GetTitle() == name)
                return p;
        return nullptr;
    }
    const scene::TrueCamera& Camera(const Manag* page) {
        for (const auto& c : cameras)
            if (c.name == page->name)
                return c;
        return cameras.front();
    }

    // Point k on both photos of a series, paired.
    void Mark(Manag* a, Manag* b, int k, const cv::Point3d& world) {
        ASSERT_TRUE(scene::InPicture(model, Camera(a), world)) << a->name << " " << k;
        ASSERT_TRUE(scene::InPicture(model, Camera(b), world)) << b->name << " " << k;
        auto* na = new MapNode(scene::Pixel(model, Camera(a), world), "");
        na->SetNumberAndPartner(k, &b->nodeList, 0);
        a->nodeList.Add(na);
        auto* nb = new MapNode(scene::Pixel(model, Camera(b), world), "");
        nb->SetNumberAndPartner(k, &a->nodeList, 0);
        b->nodeList.Add(nb);
        marked[{a->pagePicture->GetTitle(), k}] = world;
    }

    MapNode* PhotoNode(Manag* page, int number) {
        for (Shape* s : page->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s);
                n && n->partnerList && !dynamic_cast<MapNodeMono*>(n) && n->number == number)
                return n;
        return nullptr;
    }

    // Every point of both series, the stitch points numbered 1 and 2 on each.
    void MarkScene() {
        Manag *s1a = Page("one-south"), *s1b = Page("one-west");
        Manag *s2a = Page("two-south"), *s2b = Page("two-east");
        Mark(s1a, s1b, 1, kStitchFrom);
        Mark(s1a, s1b, 2, kStitchTo);
        Mark(s1a, s1b, 3, {0.8, -0.9, 0.7});
        Mark(s1a, s1b, 4, {-1.2, 1.4, 0.0});
        Mark(s2a, s2b, 1, kStitchFrom);
        Mark(s2a, s2b, 2, kStitchTo);
        Mark(s2a, s2b, 3, {6.4, 2.9, 0.6});
        Mark(s2a, s2b, 4, {5.2, 1.1, 0.0});
        Mark(s2a, s2b, 5, {7.1, 1.4, 1.1});
        // As a document read does: poses, then the Plan points.
        model.ComputePoses();
        photos->AddAllPlanPoints();
        plans.EnsureOrientirs();
        model.RecomputeOrientation(false);
    }

    OrientLine* PutLine(Manag* page, int from, int to) {
        auto* line = new OrientLine;
        line->orientNumber = page->orientNumber;
        for (int n : {from, to}) {
            MapNode* node = PhotoNode(page, n);
            (line->points.empty() ? line->nodeA : line->nodeB) = node;
            DimPoint p;
            p.x = node->position.x;
            p.y = node->position.y;
            line->points.push_back(p);
        }
        line->bComplete = true;
        page->nodeList.Add(line);
        return line;
    }

    // Largest distance of a series' Plan points from where they are in the world.
    double WorstError(int series) {
        double worst = 0;
        int seen = 0;
        for (const auto& [key, world] : marked) {
            Manag* page = Page(key.first);
            if (!page || page->orientNumber != series)
                continue;
            MapNode* planNode = plans.Plan(series).FindPlanNode(PhotoNode(page, key.second));
            EXPECT_NE(planNode, nullptr) << page->name << " " << key.second;
            if (!planNode)
                continue;
            ++seen;
            worst = std::max(worst, scene::Distance(Point3D{planNode->X, planNode->Y, planNode->Z},
                                                    scene::ToPoint3D(world)));
        }
        EXPECT_GT(seen, 0);
        return worst;
    }

    int OrientirCount(ManagPlan& plan) {
        int n = 0;
        for (Shape* s : plan.nodeList)
            n += dynamic_cast<Orientir*>(s) != nullptr;
        return n;
    }

    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    CameraModel model;
    std::unique_ptr<PhotoSet> photos;
    PlanManagers plans;
    std::vector<scene::TrueCamera> cameras;
    std::map<std::pair<std::string, int>, cv::Point3d> marked;  // by photo and number
    platform::MessageRecorder messages;
};

TEST_F(StitchSceneTest, SecondSeriesLandsInTheFirstSeriesFrame) {
    MarkScene();
    if (HasFatalFailure())
        return;
    EXPECT_LT(WorstError(1), 1e-4) << "series 1 is measured in the world's frame";
    EXPECT_GT(WorstError(2), 1.0) << "series 2 stands in its own object's frame";

    PutLine(Page("one-south"), 1, 2);
    PutLine(Page("two-south"), 1, 2);
    ASSERT_TRUE(ComputeStitch());
    ASSERT_EQ(photos->stitches.size(), 1u);
    EXPECT_EQ(photos->stitches[0].series1, 1);
    EXPECT_EQ(photos->stitches[0].series2, 2);
    EXPECT_NEAR(std::remainder(photos->stitches[0].dAngle - kTurn2, 2 * kPi), 0, 1e-5)
        << "object 2 is turned by kTurn2";
    EXPECT_LT(WorstError(2), 1e-4) << "moved at once";
    EXPECT_LT(WorstError(1), 1e-4);

    // Object 2 and the standpoints of its photos moved with its points, and
    // stay there when a new pose pass rebuilds the points through the record.
    auto object2AndStandpoints = [&](const char* when) {
        SCOPED_TRACE(when);
        Orientir* o = Manag::FirstOrientir(plans.Plan(2).nodeList);
        ASSERT_TRUE(o && o->corners.size() == 4);
        const double h = kSide / 2;
        const cv::Point3d local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(scene::Distance(Point3D{o->corners[i].X, o->corners[i].Y, o->corners[i].Z},
                                      scene::ToPoint3D(ToWorld(2, local[i]))),
                      1e-4)
                << "corner " << i;
        int standpoints = 0;
        for (Shape* s : plans.Plan(2).nodeList)
            if (auto* t = dynamic_cast<TsNode*>(s)) {
                const Manag* page = photos->FindByOwnerList(t->photoList);
                ASSERT_NE(page, nullptr);
                const cv::Vec3d centre = Camera(page).centre;
                EXPECT_LT(scene::Distance(Point3D{t->X, t->Y, t->Z},
                                          Point3D{centre[0], centre[1], centre[2]}),
                          1e-3)
                    << page->name;
                ++standpoints;
            }
        EXPECT_EQ(standpoints, 2);
    };
    object2AndStandpoints("stitched");
    // A new pose pass rebuilds the points through the stored record.
    plans.Show(2);
    model.RecomputeOrientation(true);
    EXPECT_LT(WorstError(2), 1e-4) << "rebuilt through the record";
    object2AndStandpoints("after a pose pass");

    // Computing again replaces the record and the moved measuring object.
    ASSERT_TRUE(ComputeStitch());
    EXPECT_EQ(photos->stitches.size(), 1u);
    EXPECT_EQ(OrientirCount(plans.Plan(2)), 1) << "its own, moved into the first frame";
    EXPECT_LT(WorstError(2), 1e-4) << "not moved a second time";
    EXPECT_TRUE(messages.Texts().empty());
}

// A document read shows the two photos that carry the stitch lines side by
// side and stitches again.
TEST_F(StitchSceneTest, ReadingADocumentShowsTheStitchPairAndStitchesAgain) {
    MarkScene();
    if (HasFatalFailure())
        return;
    PutLine(Page("one-west"), 1, 2);
    PutLine(Page("two-east"), 1, 2);
    ASSERT_TRUE(ComputeStitch());
    const std::string path = testenv::NewTempDir("stitch") + "/два объекта.mrv";
    ASSERT_TRUE(ProjectDataInstance().SaveDocument(path));
    photos->Clear();
    plans.ResetPlans();
    ProjectDataInstance().Clear();
    EXPECT_TRUE(photos->stitches.empty()) << "cleared with the document";

    ASSERT_TRUE(ProjectDataInstance().LoadDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(photos->stitches.size(), 1u);
    EXPECT_LT(WorstError(2), 1e-4);
    EXPECT_LT(WorstError(1), 1e-4);
    Manag* left = *photos->leftPos;
    Manag* right = *photos->rightPos;
    ASSERT_TRUE(left->FindOrientLine() && right->FindOrientLine());
    EXPECT_LT(left->pageNumber, right->pageNumber);
    EXPECT_NE(left->orientNumber, right->orientNumber);
}

// Each plan's turn is in its Plan points; the record is stored without
// them, as the reconstruction applies the turn after the stitch.
TEST_F(StitchSceneTest, StitchUnderAPlanTurnAgreesWithTheReconstruction) {
    ProjectDataInstance().zAngRot = 30;
    ProjectDataInstance().SetPlanTurn(2, PlanTurn{0.05, 0, -20});
    MarkScene();
    if (HasFatalFailure())
        return;
    PutLine(Page("one-south"), 1, 2);
    PutLine(Page("two-south"), 1, 2);
    ASSERT_TRUE(ComputeStitch());
    std::map<MapNode*, Point3D> moved;
    for (Shape* s : plans.Plan(2).nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s);
            n && n->IsStereoPlanNode() && !dynamic_cast<TsNode*>(n))
            moved[n] = Point3D{n->X, n->Y, n->Z};
    ASSERT_FALSE(moved.empty());
    photos->UpdatePlanPoints();
    for (const auto& [n, p] : moved)
        EXPECT_LT(scene::Distance(Point3D{n->X, n->Y, n->Z}, p), 1e-9) << n->number;
    EXPECT_LT(WorstError(2), 10) << "sanity";
}

// Placed in the general plan by its true placement (object 2's centre and
// heading), series 2 stands where the world has it, whatever point the plan
// was taken in at; so it does after saving and reopening, the placings
// written again unchanged.
TEST_F(StitchSceneTest, APlacedSeriesStandsOnItsTruePositionsAlsoAfterReopening) {
    MarkScene();
    if (HasFatalFailure())
        return;
    ProjectDataInstance().iMultiOrient = 2;
    const PointD anchor{kCentre2[0], kCentre2[1]};
    const PointD end{anchor.x + 2 * std::cos(kTurn2), anchor.y + 2 * std::sin(kTurn2)};
    // Largest distance of a series' nodes in the general plan from the world.
    auto worstPlaced = [&](int series) {
        const ManagPlanSum::PlanPart* part = plans.General().FindPart(plans.Plan(series));
        EXPECT_NE(part, nullptr) << series;
        double worst = 0;
        int seen = 0;
        for (const auto& [key, world] : marked) {
            Manag* page = Page(key.first);
            if (!part || !page || page->orientNumber != series)
                continue;
            MapNode* photoNode = PhotoNode(page, key.second);
            for (Shape* s : part->copy->nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s);
                    n && (n->nodeA == photoNode || n->nodeB == photoNode)) {
                    ++seen;
                    worst = std::max(
                        worst, scene::Distance(Point3D{n->X, n->Y, n->Z}, scene::ToPoint3D(world)));
                }
        }
        EXPECT_GT(seen, 0) << series;
        return worst;
    };
    const std::string folder = testenv::NewTempDir("placed");
    for (PointD init : {PointD{0, 0}, PointD{9, 0}, PointD{-3.5, 2.25}}) {
        SCOPED_TRACE("taken in at " + std::to_string(init.x) + ", " + std::to_string(init.y));
        plans.General().ClearParts();
        plans.General().ReplayPlacement(plans.Plan(1), init, {0, 0}, {1, 0});
        plans.General().ReplayPlacement(plans.Plan(2), init, anchor, end);
        EXPECT_LT(worstPlaced(1), 1e-4);
        EXPECT_LT(worstPlaced(2), 1e-4);

        const std::string path = folder + "/placed.mrv";
        ASSERT_TRUE(ProjectDataInstance().SaveDocument(path));
        const std::string placings = ProjectDataInstance().WriteCommonData();
        photos->Clear();
        plans.ResetPlans();
        ProjectDataInstance().Clear();
        ASSERT_TRUE(ProjectDataInstance().LoadDocument(path));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_TRUE(plans.IsGeneralPlanShown());
        EXPECT_LT(worstPlaced(1), 1e-4);
        EXPECT_LT(worstPlaced(2), 1e-4);
        // Saved again, the placings are taken from the replayed parts.
        ASSERT_TRUE(ProjectDataInstance().SaveDocument(folder + "/again.mrv"));
        EXPECT_EQ(ProjectDataInstance().WriteCommonData(), placings);
    }
}

TEST_F(StitchSceneTest, NothingToStitch) {
    MarkScene();
    if (HasFatalFailure())
        return;
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"one line only", [&] { PutLine(Page("one-south"), 1, 2); }},
        {"both lines on one series",
         [&] {
             PutLine(Page("one-south"), 1, 2);
             PutLine(Page("one-west"), 1, 2);
         }},
        {"an end without its node",
         [&] {
             PutLine(Page("one-south"), 1, 2);
             PutLine(Page("two-south"), 1, 2)->nodeB = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(ComputeStitch());
        EXPECT_TRUE(photos->stitches.empty());
        for (Manag* p : photos->pages)
            for (auto it = p->nodeList.begin(); it != p->nodeList.end();) {
                if (auto* line = dynamic_cast<OrientLine*>(*it)) {
                    it = p->nodeList.Erase(it);
                    delete line;
                } else {
                    ++it;
                }
            }
    }
}

// A stitch line never outlives a point it ends at.
TEST_F(StitchSceneTest, DeletingAnEndPointTakesTheLine) {
    MarkScene();
    if (HasFatalFailure())
        return;
    Manag* page = Page("one-south");
    PutLine(page, 1, 3);
    page->DeleteMapNode(&Page("one-west")->nodeList, 2);
    EXPECT_NE(page->FindOrientLine(), nullptr) << "not an end";
    page->DeleteMapNode(&Page("one-west")->nodeList, 1);
    EXPECT_EQ(page->FindOrientLine(), nullptr);
}

// A stitch line drawn, then taken back and brought back, and one deleted,
// then put back: each step stitches the series again from the lines left,
// so series 2 leaves the first frame with its line and returns with it.
// A step that can no longer be taken, its point deleted since, is dropped.
TEST_F(StitchSceneTest, StitchLineStepsRestitchTheSeries) {
    MarkScene();
    if (HasFatalFailure())
        return;
    StitchHistory& history = photos->stitchHistory;
    auto draw = [&](const char* photo) {
        Manag* page = Page(photo);
        history.LineDrawn(*page, *PutLine(page, 1, 2));
        ComputeStitch();
    };
    auto lines = [&] { return photos->PhotosWithStitchLine().size(); };
    auto stitched = [&] { return WorstError(2) < 1e-4; };
    draw("one-south");
    draw("two-south");
    ASSERT_TRUE(stitched());
    const std::vector<StitchRecord> record = photos->stitches;

    ASSERT_TRUE(history.UndoCommand());
    EXPECT_EQ(lines(), 1u);
    EXPECT_TRUE(photos->stitches.empty());
    EXPECT_GT(WorstError(2), 1.0) << "back in its own frame";
    EXPECT_LT(WorstError(1), 1e-4);
    ASSERT_TRUE(history.RedoCommand());
    EXPECT_EQ(lines(), 2u);
    EXPECT_TRUE(stitched());
    ASSERT_EQ(photos->stitches.size(), 1u);
    EXPECT_NEAR(photos->stitches[0].dAngle, record[0].dAngle, 1e-12);
    EXPECT_EQ(OrientirCount(plans.Plan(2)), 1);

    // Deleted as the delete tool deletes it, then put back.
    Manag* two = Page("two-south");
    const StitchHistory::PageLines before = StitchHistory::LinesOf(*two);
    ASSERT_EQ(before.size(), 1u);
    auto it = two->nodeList.begin();
    std::advance(it, before[0].second);
    two->nodeList.Erase(it);
    two->Retire(const_cast<OrientLine*>(before[0].first));
    ASSERT_TRUE(history.NoteDeleted(*two, before));
    Restitch();
    EXPECT_GT(WorstError(2), 1.0);
    ASSERT_TRUE(history.UndoCommand());
    EXPECT_TRUE(stitched());
    const StitchHistory::PageLines back = StitchHistory::LinesOf(*two);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second, before[0].second) << "at its place in the list";
    EXPECT_EQ(back[0].first->nodeA, before[0].first->nodeA);
    EXPECT_EQ(back[0].first->nodeB, before[0].first->nodeB);

    // Point 2 of one-south deleted: its line goes with it, and no step can
    // bring that line back or take it away again.
    Page("one-south")->DeleteMapNode(&Page("one-west")->nodeList, 2);
    ASSERT_EQ(Page("one-south")->FindOrientLine(), nullptr);
    EXPECT_TRUE(history.RedoCommand()) << "deleting the line on two-south again";
    EXPECT_EQ(two->FindOrientLine(), nullptr);
    EXPECT_TRUE(history.UndoCommand());
    EXPECT_NE(two->FindOrientLine(), nullptr);
    EXPECT_TRUE(history.UndoCommand()) << "taking back two-south's line";
    EXPECT_FALSE(history.UndoCommand()) << "one-south's line is gone with its point";
    EXPECT_EQ(history.UndoCount(), 0u);
    EXPECT_TRUE(messages.Texts().empty());
}

// Ctrl+Z and Ctrl+Y step whichever history holds the action to go: the
// latest done for undo, the earliest undone for redo, across the stitch
// lines (S) and the shown plan's actions (P). A new action in either history
// ends the redo of both: Ctrl+Y then has nothing to bring back (-) and says so.
TEST_F(StitchSceneTest, StitchStepsAndPlanActionsUndoInTheOrderTheyWereDone) {
    MarkScene();
    if (HasFatalFailure())
        return;
    StitchHistory& history = photos->stitchHistory;
    ManagPlan& plan = plans.Shown();
    struct Case {
        const char* steps;    // S a stitch line, P a plan action, u Ctrl+Z, r Ctrl+Y
        const char* stepped;  // for each u and r: the history that stepped
    };
    const Case cases[] = {
        {"SPuurr", "PSSP"},  {"PSuurr", "SPPS"},  {"SPSuuurrr", "SPSSPS"}, {"SuPr", "S-"},
        {"PuSur", "PSS"},    {"SSPuuu", "PSS"},   {"PuSr", "P-"},          {"SPuuPr", "PS-"},
        {"SPuuSrr", "PS--"}, {"PSuuSur", "SPSS"}, {"SPuSrr", "P--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        history.Clear();
        for (Manag* p : photos->pages)
            for (const auto& [line, at] : StitchHistory::LinesOf(*p)) {
                p->nodeList.Erase(*line->listPos);
                p->Retire(const_cast<OrientLine*>(line));
            }
        plan.ResetUndo();
        messages.Clear();
        const char* photosInTurn[] = {"one-south", "two-south", "one-west"};
        int drawn = 0;
        std::string stepped;
        std::vector<std::string> told;
        for (const char* step = c.steps; *step; ++step) {
            const std::size_t stitchAt = history.UndoCount();
            const std::size_t planAt =
                static_cast<std::size_t>(std::distance(plan.undoHistory.begin(), plan.undoCurrent));
            switch (*step) {
                case 'S': {
                    Manag* page = Page(photosInTurn[drawn++ % 3]);
                    history.LineDrawn(*page, *PutLine(page, 1, 2));
                    break;
                }
                case 'P':
                    plan.SaveUndoPoint();
                    break;
                case 'u':
                    if (!history.UndoCommand())
                        plan.UndoCommand();
                    break;
                case 'r':
                    if (!history.RedoCommand())
                        plan.RedoCommand();
                    break;
            }
            if (*step == 'u' || *step == 'r') {
                const std::size_t planNow = static_cast<std::size_t>(
                    std::distance(plan.undoHistory.begin(), plan.undoCurrent));
                const bool stitch = history.UndoCount() != stitchAt;
                stepped += stitch ? "S" : planNow != planAt ? "P" : "-";
                if (!stitch && planNow == planAt)
                    told.push_back(*step == 'u' ? "Нет действия для отмены."
                                                : "Нет действия для возврата.");
            }
        }
        EXPECT_EQ(stepped, c.stepped);
        EXPECT_EQ(messages.Texts(), told);
    }
}

// The reconstruction finds the record of series s at s - 2; a record for a
// later series leaves identity records before it.
TEST(PhotoSetStitchTest, OneRecordPerSeriesAtItsPlace) {
    PhotoSet set;
    StitchRecord three;
    three.dx = 3;
    set.SetStitch(3, three);
    ASSERT_EQ(set.stitches.size(), 2u);
    EXPECT_EQ(set.stitches[0].dx, 0);
    EXPECT_EQ(set.stitches[0].dAngle, 0);
    EXPECT_EQ(set.stitches[1].dx, 3);
    StitchRecord two;
    two.dx = 2;
    set.SetStitch(2, two);
    set.SetStitch(3, two);
    ASSERT_EQ(set.stitches.size(), 2u);
    EXPECT_EQ(set.stitches[0].dx, 2);
    EXPECT_EQ(set.stitches[1].dx, 2) << "replaced, not appended";
    set.SetStitch(1, three);
    EXPECT_EQ(set.stitches.size(), 2u) << "series 1 has no record";
}

}  // namespace

namespace {

// A complete stitch line on a photo from (x0, y) to (x1, y), photo pixels.
OrientLine LineAlong(double x0, double x1, double y) {
    OrientLine line;
    for (double x : {x0, x1}) {
        DimPoint p;
        p.x = x;
        p.y = y;
        line.points.push_back(p);
    }
    line.bComplete = true;
    return line;
}

}  // namespace

// A stitch line is drawn yellow. A new one is saved with that colour; one
// read from an older file keeps the colour the file gave it and is still
// drawn yellow, as it was where the file was made.
TEST(StitchLineColourTest, DrawnYellowAndSavedAsMadeOrRead) {
    auto yellowPixels = [](OrientLine& line) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        ViewPort port;
        port.Resize(100, 100);
        port.FitToBounds(RectD(0, -100, 100, 0), 0);
        QPainter painter(&image);
        line.Draw(painter, port);
        painter.end();
        int yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                yellow += image.pixel(x, y) == qRgb(255, 255, 0);
        return yellow;
    };
    for (bool fromOlderFile : {false, true}) {
        SCOPED_TRACE(fromOlderFile ? "read with 0, 0, 0" : "new");
        OrientLine line = LineAlong(10, 90, 50);
        if (fromOlderFile)
            line.SetColor(0, 0, 0);  // as the page reader gives a stored colour
        const std::array<int, 3> stored{line.rc, line.gc, line.bc};
        EXPECT_EQ(stored, (fromOlderFile ? std::array{0, 0, 0} : std::array{255, 255, 0}));
        EXPECT_EQ(line.arrowPen.color(), QColor(255, 255, 0));
        EXPECT_GT(yellowPixels(line), 50);
    }
}

// A stitch line on a photo is picked where it is drawn: on it and a couple of
// screen pixels beside it, whatever the photo's zoom, not farther; never
// while lines are hidden.
TEST(StitchLineHitTest, PickedWithinAFewScreenPixelsAtAnyZoom) {
    OrientLine line = LineAlong(1000, 3000, 1500);
    QImage image(800, 600, QImage::Format_RGB32);
    for (double photoWidth : {4000.0, 1600.0, 400.0}) {
        SCOPED_TRACE("a view showing " + std::to_string(photoWidth) + " photo pixels across");
        ViewPort port;
        port.Resize(800, 600);
        const double x0 = 2000 - photoWidth / 2;
        port.FitToBounds(
            RectD(x0, -1500 - photoWidth * 0.375, x0 + photoWidth, -1500 + photoWidth * 0.375), 0);
        PointD middle{2000, -1500};
        port.WorldToDevice(middle);
        const struct {
            double beside;  // device pixels above the line's middle
            bool shown;
            bool picked;
        } cases[] = {{0, true, true},
                     {2, true, true},
                     {-3, true, true},
                     {7, true, false},
                     {0, false, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.beside) + (c.shown ? "" : ", lines hidden"));
            Settings().bShowLine = c.shown;
            port.SetCursorDevice({middle.x, -middle.y - c.beside});
            QPainter painter(&image);
            EXPECT_EQ(line.HitTest(painter, port), c.picked);
            EXPECT_EQ(line.bHover, c.picked);
        }
    }
    Settings().bShowLine = true;
}
