#include <gtest/gtest.h>

#include <limits>

#include <QImage>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/MainFrameState.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/TsNode.h"
#include "orientation/Calculate.h"
#include "orientation/PhotoSet.h"
#include "orientation/Reconstruction.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/TestEnvironment.h"

namespace {

class PosePassTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        previous_ = SetShellInstance(&shell);
        ProjectDataInstance() = ProjectData{};
        scene::Calibrate(model);
        photos = std::make_unique<PhotoSet>();
        for (Manag* p : photos->pages)
            delete p;
        photos->pages.clear();
        cameras = scene::Cameras();
        cameras.pop_back();  // three cameras from three sides
        for (const auto& cam : cameras) {
            auto page = scene::MakePage(model, cam, kSide, kSide);
            ASSERT_TRUE(
                page->pagePicture->LoadFromFile(scene::PictureOfSize(cam.width, cam.height)));
            photos->pages.push_back(page.release());
        }
        photos->leftPos = photos->pages.begin();
        photos->rightPos = std::next(photos->pages.begin());
        photos->dABi = photos->dBCi = kSide;
    }
    void TearDown() override {
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
    }
    Manag* Page(int i) { return *std::next(photos->pages.begin(), i); }

    // Marks every point both photos see as stereo point k on pages a and b.
    void MarkPairs(int a, int b) {
        Manag* pa = Page(a);
        Manag* pb = Page(b);
        int k = 0;
        for (const auto& p : scene::Points()) {
            if (!scene::InPicture(model, cameras[a], p) || !scene::InPicture(model, cameras[b], p))
                continue;
            ++k;
            auto* na = new MapNode(scene::Pixel(model, cameras[a], p), "");
            na->SetNumberAndPartner(k, &pb->nodeList, 0);
            pa->nodeList.Add(na);
            auto* nb = new MapNode(scene::Pixel(model, cameras[b], p), "");
            nb->SetNumberAndPartner(k, &pa->nodeList, 0);
            pb->nodeList.Add(nb);
            truth[{pa, k}] = scene::ToPoint3D(p);
        }
    }

    static constexpr double kSide = 1.7;
    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    CameraModel model;
    std::unique_ptr<PhotoSet> photos;
    PlanManagers plans;
    std::vector<scene::TrueCamera> cameras;
    std::map<std::pair<Manag*, int>, Point3D> truth;
};

}  // namespace

TEST_F(PosePassTest, PosesPointsStandpointsAndNumbering) {
    MarkPairs(0, 1);
    MarkPairs(1, 2);
    // Mono points on the ground, on the first photo.
    Manag* first = Page(0);
    std::vector<std::pair<MapNodeMono*, Point3D>> monos;
    int m = 0;
    for (const auto& p : scene::Points()) {
        if (p.z != 0 || !scene::InPicture(model, cameras[0], p)) continue;
        auto* mono = new MapNodeMono;
        mono->SetNumber(++m);
        mono->position = scene::Pixel(model, cameras[0], p);
        first->nodeList.Add(mono);
        monos.emplace_back(mono, scene::ToPoint3D(p));
    }
    ASSERT_GT(truth.size(), 6u);
    ASSERT_GT(monos.size(), 2u);

    // As a document read does: poses, then the Plan points, then a recompute.
    model.ComputePoses();
    photos->AddAllPlanPoints();
    model.RecomputeOrientation(true);

    ManagPlan& plan = plans.Plan(1);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        Manag* page = nullptr;
        for (Manag* p : photos->pages)
            if (p->name == cameras[i].name) page = p;
        ASSERT_NE(page, nullptr);
        const auto& c = page->cameraPosition;
        EXPECT_NEAR(c.x, cameras[i].centre[0], 1e-4) << cameras[i].name;
        EXPECT_NEAR(c.y, cameras[i].centre[1], 1e-4);
        EXPECT_NEAR(c.z, cameras[i].centre[2], 1e-4);
        // Its standpoint on the Plan, numbered like the photo.
        TsNode* ts = nullptr;
        for (Shape* s : plan.nodeList)
            if (auto* t = dynamic_cast<TsNode*>(s); t && t->photoList == &page->nodeList) ts = t;
        ASSERT_NE(ts, nullptr);
        EXPECT_NEAR(ts->X, c.x, 1e-9);
        EXPECT_EQ(ts->number, page->pageNumber);
    }
    // Numbered by the cameras' direction, counter-clockwise from +Y: south-west
    // (139 degrees), east (259) and north, just east of +Y (354).
    std::vector<std::string> order;
    for (Manag* p : photos->pages) order.push_back(p->name);
    EXPECT_EQ(order, (std::vector<std::string>{"south-west", "east, portrait", "north"}));

    int checked = 0;
    for (const auto& [key, expected] : truth) {
        Manag* page = key.first;
        MapNode* photoNode = nullptr;
        for (Shape* s : page->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && !dynamic_cast<MapNodeMono*>(n) && n->number == key.second && !photoNode)
                photoNode = n;
        ASSERT_NE(photoNode, nullptr);
        MapNode* planNode = plan.FindPlanNode(photoNode);
        ASSERT_NE(planNode, nullptr) << key.second;
        EXPECT_LT(scene::Distance(Point3D{planNode->X, planNode->Y, planNode->Z}, expected), 1e-4);
        EXPECT_LT(std::abs(photoNode->delt), 1e-3) << "the rays meet";
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(truth.size()));
    for (const auto& [mono, expected] : monos) {
        MapNode* planMono = plan.FindPlanNode(mono);
        ASSERT_NE(planMono, nullptr);
        EXPECT_LT(scene::Distance(Point3D{planMono->X, planMono->Y, planMono->Z}, expected), 1e-4);
    }
}

TEST_F(PosePassTest, BadSidesAreReportedAndChangeNothing) {
    platform::MessageRecorder messages;
    photos->dABi = 0;
    for (Manag* p : photos->pages) p->pageNumber = 7;
    model.ComputePoses();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], kBadSidesMessage);
    for (Manag* p : photos->pages) EXPECT_EQ(p->pageNumber, 7) << "no renumbering";
}

TEST_F(PosePassTest, NoCameraNoPass) {
    platform::MessageRecorder messages;
    model.fpix = 0;
    model.ComputePoses();
    EXPECT_TRUE(messages.Texts().empty());
    for (Manag* p : photos->pages) EXPECT_EQ(p->cameraPosition.z, 0);
}

// Sizes or a focal length no camera has count as no camera at all.
TEST_F(PosePassTest, NoPassWithoutAUsableMatrix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fpix, width, height;
    };
    const Case cases[] = {{inf, 4000, 3000}, {nan, 4000, 3000}, {3200, inf, 3000},
                          {3200, 4000, 0},   {3200, 4000, nan}, {3200, -4000, 3000}};
    for (const Case& c : cases) {
        model.fpix = c.fpix;
        model.width = c.width;
        model.height = c.height;
        EXPECT_FALSE(HasCalibration(model)) << c.fpix << " " << c.width << " " << c.height;
        model.ComputePoses();
        for (Manag* p : photos->pages)
            EXPECT_EQ(p->cameraPosition.z, 0);
    }
    model.fpix = 3200;
    model.width = 4000;
    model.height = 3000;
    EXPECT_TRUE(HasCalibration(model));
}

// A mono point whose ray misses the ground ahead (a pixel far above the
// picture looks into the sky) has no place on the Plan, on any path: read,
// it is named and gets no Plan point; a pose pass that finds it off the
// ground keeps its Plan point where the ray last met the ground and names it
// once, when it goes off (a pass that tells nothing leaves that to the next
// one); back on the ground it follows. Deleted without a Plan point, the
// later points' Plan points are numbered down all the same.
TEST_F(PosePassTest, AMonoPointOffTheGroundIsNamedOnceAndNeverPlacedBehindTheCamera) {
    Manag* first = Page(0);
    std::vector<cv::Point3d> ground;
    for (const auto& p : scene::Points())
        if (p.z == 0 && scene::InPicture(model, cameras[0], p) && ground.size() < 2)
            ground.push_back(p);
    ASSERT_EQ(ground.size(), 2u);
    // As a document is read: the poses, then the points.
    platform::MessageRecorder messages;
    model.ComputePoses();
    const PointD onGround = scene::Pixel(model, cameras[0], ground[1]);
    // The first pixel above the picture, straight up from the second point,
    // that looks into the sky.
    PointD sky = onGround;
    while (CutMonoRay(*first, sky) != MonoCut::NotAhead && sky.y < 1e5)
        sky.y += 50;
    ASSERT_EQ(CutMonoRay(*first, sky), MonoCut::NotAhead);
    MapNodeMono* monos[2];
    for (int i = 0; i < 2; ++i) {
        monos[i] = new MapNodeMono;
        monos[i]->SetNumber(i + 1);
        monos[i]->position = i == 0 ? scene::Pixel(model, cameras[0], ground[i]) : sky;
        first->nodeList.Add(monos[i]);
    }
    const std::string name = "моно точка 2(" + std::to_string(first->pageNumber) + ")";
    const std::string why =
        ": луч из фотокамеры через её место на снимке не встречает землю перед фотокамерой "
        "(место на линии горизонта или выше неё)";
    const std::string named = "Положение моно точек на плане не вычисляется:\n" + name +
                              " оставлена на плане на прежнем месте" + why +
                              ".\nПеренесите их на землю на снимке (Редактирование → Изменить "
                              "положение).";
    ManagPlan& plan = plans.Plan(1);
    const auto planPoint = [&](int i) -> MapNode* { return plan.FindPlanNode(monos[i]); };

    // Read: named by the reading, no Plan point.
    std::vector<std::string> read;
    photos->AddAllPlanPoints([&](const Manag& page, const std::vector<std::string>& lines) {
        EXPECT_EQ(&page, first);
        read.insert(read.end(), lines.begin(), lines.end());
    });
    EXPECT_EQ(read, std::vector<std::string>{name + " не нанесена на план" + why});
    ASSERT_NE(planPoint(0), nullptr);
    EXPECT_EQ(planPoint(1), nullptr);

    struct Step {
        const char* what;
        int moved;                    // the point given a new pixel, -1: none
        std::optional<PointD> pixel;  // none: the sky
        bool redraw;                  // the pass is one the user sees
        std::vector<std::string> said;
        std::optional<cv::Point3d> at[2];  // where the Plan points stand; none: none
    };
    const Step steps[] = {
        {"a pass: told by the reading already", -1, {}, true, {}, {ground[0], std::nullopt}},
        {"onto the ground: a Plan point", 1, onGround, true, {}, {ground[0], ground[1]}},
        {"into the sky: named, kept", 1, std::nullopt, true, {named}, {ground[0], ground[1]}},
        {"a pass: nothing more", -1, {}, true, {}, {ground[0], ground[1]}},
        {"onto the ground again", 1, onGround, true, {}, {ground[0], ground[1]}},
        {"into the sky while nothing is told", 1, std::nullopt, false, {}, {ground[0], ground[1]}},
        {"the next pass that tells", -1, {}, true, {named}, {ground[0], ground[1]}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::optional<Point3D> before[2] = {
            planPoint(0) ? std::optional<Point3D>(Point3D{planPoint(0)->X, planPoint(0)->Y, 0})
                         : std::nullopt,
            planPoint(1) ? std::optional<Point3D>(Point3D{planPoint(1)->X, planPoint(1)->Y, 0})
                         : std::nullopt};
        if (s.moved >= 0)
            monos[s.moved]->position = s.pixel.value_or(sky);
        FrameState().bRedraw = s.redraw;
        messages.Clear();
        model.ComputePoses();
        FrameState().bRedraw = true;
        EXPECT_EQ(messages.Texts(), s.said);
        for (int i = 0; i < 2; ++i) {
            MapNode* p = planPoint(i);
            ASSERT_EQ(p != nullptr, s.at[i].has_value()) << i;
            if (!p)
                continue;
            // Off the ground it stays exactly where it was.
            if (monos[i]->position == sky && before[i]) {
                EXPECT_EQ(p->X, before[i]->x) << i;
                EXPECT_EQ(p->Y, before[i]->y) << i;
            }
            EXPECT_LT(scene::Distance(Point3D{p->X, p->Y, p->Z}, scene::ToPoint3D(*s.at[i])), 1e-4)
                << i;
        }
    }

    // Point 1 deleted while its ray misses the ground: point 2's Plan point
    // reads 1 as the photo's does.
    monos[0]->position = sky;
    model.ComputePoses();
    monos[1]->position = onGround;
    model.ComputePoses();
    MapNode* second = planPoint(1);
    ASSERT_NE(second, nullptr);
    const int before = static_cast<int>(plan.nodeList.size());
    MapNodeMono* removed = first->DeleteMonoNode(1);
    ASSERT_EQ(removed, monos[0]);
    plans.DeletePlanMonoNode(*first, removed);
    EXPECT_EQ(static_cast<int>(plan.nodeList.size()), before - 1);
    EXPECT_EQ(monos[1]->number, 1);
    EXPECT_EQ(second->number, 1);
    EXPECT_EQ(second->GetLabel(), "1(" + std::to_string(first->pageNumber) + ")");
}
