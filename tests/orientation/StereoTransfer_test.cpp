#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ShapeType.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/LineView.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/Reconstruction.h"
#include "orientation/SceneShell.h"
#include "orientation/StereoTransfer.h"
#include "platform/Numbers.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

struct RecordingShell : SceneShell {
    std::map<ViewId, std::string> readout;
    std::map<ViewId, bool> heights;
    std::map<ViewId, int> redraws;
    void SetCursorReadout(ViewId v, const std::string& text) override { readout[v] = text; }
    void ShowPointHeights(ViewId v, bool on) override { heights[v] = on; }
    void RedrawView(ViewId v) override { ++redraws[v]; }
};

std::vector<LineView*> Segments(const Manag& page, int number) {
    std::vector<LineView*> out;
    for (Shape* s : page.nodeList)
        if (auto* lv = dynamic_cast<LineView*>(s); lv && lv->nodeNumber == number)
            out.push_back(lv);
    return out;
}

// The scene's photos, each oriented by the pose pass, in one photo set; the
// pair shown in the photo views is chosen by the test.
class StereoTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDataInstance(&settings);
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterStereoShapes();
        previous_ = SetShellInstance(&shell);
        FrameState() = MainFrameState{};
        scene::Calibrate(model);
        cameras = scene::Cameras();
        photos = std::make_unique<PhotoSet>();
        plans = std::make_unique<PlanManagers>();
        for (Manag* p : photos->pages)
            delete p;
        photos->pages.clear();
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            auto page = scene::MakePage(model, cameras[i], 1.7, 1.7);
            std::string error;
            ASSERT_TRUE(ComputePagePose(model, *page, 1.7, 1.7, &error)) << error;
            page->pageNumber = static_cast<int>(i) + 1;
            photos->pages.push_back(page.release());
        }
        Show(0, 1);
    }
    void TearDown() override {
        plans.reset();
        photos.reset();
        SetShellInstance(previous_);
        FrameState() = MainFrameState{};
        SetProjectDataInstance(nullptr);
    }

    void Show(int left, int right) {
        leftCam = left;
        rightCam = right;
        photos->leftPos = std::next(photos->pages.begin(), left);
        photos->rightPos = std::next(photos->pages.begin(), right);
    }
    Manag& Page(int camera) { return **std::next(photos->pages.begin(), camera); }
    Manag& L() { return Page(leftCam); }
    Manag& R() { return Page(rightCam); }
    PointD Pixel(int camera, const cv::Point3d& p) {
        return scene::Pixel(model, cameras[camera], p);
    }

    // What a photo view does on a click in the stereo-point mode.
    MapNode* Place(bool onLeft, int number, PointD pixel) {
        Manag& page = onLeft ? L() : R();
        Manag& partner = onLeft ? R() : L();
        page.RemoveLineView(number);
        page.StartNewShape(ToolMode::MapNode);
        page.NumberPlacedNode(number, &partner.nodeList);
        ViewPort vp;
        vp.cursorWorld = pixel;
        page.currentTool->OnButtonDown(vp);
        page.EndCurrentTool();
        ProcessStereoNode(number);
        return page.FindMapNode(&partner.nodeList, number);
    }

    ShapeRegistry::Scope scope;
    ProjectData settings;
    RecordingShell shell;
    Shell* previous_ = nullptr;
    CameraModel model;
    std::vector<scene::TrueCamera> cameras;
    std::unique_ptr<PhotoSet> photos;
    std::unique_ptr<PlanManagers> plans;
    int leftCam = 0;
    int rightCam = 1;
};

// Camera-frame coordinates of a Plan point.
cv::Vec3d InCamera(const scene::TrueCamera& cam, const cv::Vec3d& x) {
    return cam.planToCamera * (x - cam.centre);
}

// The Plan point 10 m along camera a's ray through the stored pixel, the
// ray found by OpenCV's undistortion run to convergence.
cv::Point3d AlongRay(CameraModel& model, const scene::TrueCamera& a, PointD pixel) {
    model.UpdateCameraMatrix(a.width, a.height);
    model.UpdateDistortionMatrix();
    std::vector<cv::Point2d> in{{pixel.x, a.height - pixel.y}}, out;
    cv::undistortPoints(
        in, out, model.cameraMatrix, model.distortionMatrix, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-15));
    const cv::Vec3d d = cv::normalize(cv::Vec3d(out[0].x, out[0].y, 1.0));
    const cv::Vec3d x = a.centre + a.planToCamera.t() * d * 10.0;
    return {x[0], x[1], x[2]};
}

// The true epipolar curve on camera b's photo of the line from camera a's
// centre through p: the line's image in b's ideal (undistorted) plane is a
// straight line, sampled every 0.3 px and distorted by OpenCV's projection.
// Pixel lines meet the whole line, also behind either camera, so the whole
// image line counts. Runs of samples inside the picture, stored pixels (y up).
std::vector<std::vector<PointD>> TrueCurve(CameraModel& model, const scene::TrueCamera& a,
                                           const scene::TrueCamera& b, const cv::Point3d& p,
                                           double margin = 2) {
    const auto ideal = [&](const cv::Vec3d& x) {
        const cv::Vec3d c = InCamera(b, x);
        return cv::Vec2d(c[0] / c[2], c[1] / c[2]);
    };
    const cv::Vec3d pv(p);
    cv::Vec3d other = a.centre;
    if (std::abs(InCamera(b, other)[2]) < 1e-6)
        other = pv + (pv - a.centre);
    const cv::Vec2d q1 = ideal(pv);
    const cv::Vec2d dir = cv::normalize(ideal(other) - q1);
    std::vector<cv::Point3d> plane;
    for (double u = -3; u <= 3; u += 1e-4) {
        const cv::Vec2d q = q1 + dir * u;
        if (std::abs(q[0]) < 2 && std::abs(q[1]) < 2)
            plane.emplace_back(q[0], q[1], 1.0);
    }
    model.UpdateCameraMatrix(b.width, b.height);
    model.UpdateDistortionMatrix();
    std::vector<cv::Point2d> image;
    cv::projectPoints(plane, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), model.cameraMatrix,
                      model.distortionMatrix, image);
    std::vector<std::vector<PointD>> runs;
    bool inRun = false;
    for (const cv::Point2d& q : image) {
        const bool inside =
            q.x > -margin && q.x < b.width + margin && q.y > -margin && q.y < b.height + margin;
        if (inside && !inRun)
            runs.emplace_back();
        if (inside)
            runs.back().push_back(PointD{q.x, b.height - q.y});
        inRun = inside;
    }
    return runs;
}

double DistanceToCurve(const std::vector<std::vector<PointD>>& curve, PointD e) {
    const auto chord = [&](const PointD& a, const PointD& b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t =
            len2 > 0 ? std::clamp(((e.x - a.x) * dx + (e.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
        return std::hypot(a.x + t * dx - e.x, a.y + t * dy - e.y);
    };
    double best = std::numeric_limits<double>::infinity();
    for (const auto& run : curve) {
        // The nearest sample, then the chords on either side of it.
        std::size_t nearest = 0;
        double nearest2 = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < run.size(); ++i) {
            const double d2 =
                (run[i].x - e.x) * (run[i].x - e.x) + (run[i].y - e.y) * (run[i].y - e.y);
            if (d2 < nearest2) {
                nearest2 = d2;
                nearest = i;
            }
        }
        if (nearest > 0)
            best = std::min(best, chord(run[nearest - 1], run[nearest]));
        if (nearest + 1 < run.size())
            best = std::min(best, chord(run[nearest], run[nearest + 1]));
        best = std::min(best, std::sqrt(nearest2));
    }
    return best;
}

MapNode* FirstPlanNode(ManagPlan& plan, int number) {
    for (Shape* s : plan.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s); n && n->IsStereoPlanNode() && n->number == number)
            return n;
    return nullptr;
}

int CountPlanNodes(ManagPlan& plan, int number) {
    int count = 0;
    for (Shape* s : plan.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s); n && n->IsStereoPlanNode() && n->number == number)
            ++count;
    return count;
}

// The y of the curve where it crosses column x, or NaN.
double CurveYAtColumn(const std::vector<std::vector<PointD>>& curve, double x) {
    for (const auto& run : curve)
        for (std::size_t i = 0; i + 1 < run.size(); ++i)
            if ((run[i].x - x) * (run[i + 1].x - x) <= 0 && run[i].x != run[i + 1].x)
                return run[i].y +
                       (x - run[i].x) * (run[i + 1].y - run[i].y) / (run[i + 1].x - run[i].x);
    return std::nan("");
}

bool OnGrid(double v, double step) {
    const double k = std::round(v / step);
    return std::abs(v - k * step) < 1e-6;
}

}  // namespace

// Node 5 marked first on one photo, then on the other. In between the other
// photo shows the curve and the window waits for the partner; afterwards the
// point is on the Plan where the scene has it.
TEST_F(StereoTransferTest, PlacingOnePhotoThenTheOtherTracesThenPutsThePointOnThePlan) {
    settings.b3dcoord = true;
    settings.iRadio3d = 2;
    const cv::Point3d p = scene::Points()[2];
    for (const bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "left first" : "right first");
        const int n = leftFirst ? 5 : 6;
        Manag& first = leftFirst ? L() : R();
        Manag& other = leftFirst ? R() : L();
        shell.redraws.clear();
        shell.heights.clear();

        MapNode* a = Place(leftFirst, n, Pixel(leftFirst ? leftCam : rightCam, p));
        ASSERT_TRUE(a);
        EXPECT_TRUE(FrameState().stereoPending);
        const auto segments = Segments(other, n);
        EXPECT_GT(segments.size(), 50u);
        EXPECT_TRUE(Segments(first, n).empty());
        for (LineView* lv : segments) {
            EXPECT_EQ(lv->rc, 0);
            EXPECT_EQ(lv->gc, 255);
            EXPECT_EQ(lv->bc, 0);
            EXPECT_EQ(lv->pen.color().rgba(), 0xB400FF00u);
            EXPECT_FLOAT_EQ(static_cast<float>(lv->pen.widthF()), settings.dimWid);
        }
        EXPECT_EQ(shell.redraws[ViewId::LeftPhoto], 1);
        EXPECT_EQ(shell.redraws[ViewId::RightPhoto], 1);
        EXPECT_EQ(CountPlanNodes(plans->Plan(1), n), 0);

        MapNode* b = Place(!leftFirst, n, Pixel(leftFirst ? rightCam : leftCam, p));
        ASSERT_TRUE(b);
        EXPECT_FALSE(FrameState().stereoPending);
        EXPECT_TRUE(Segments(other, n).empty()) << "the view takes the curve away";
        EXPECT_EQ(a->delt, b->delt);
        EXPECT_EQ(a->base, b->base);
        EXPECT_LT(std::abs(a->delt), 1e-5);
        EXPECT_GT(a->base, 0.1);

        ASSERT_EQ(CountPlanNodes(plans->Plan(1), n), 1);
        MapNode* onPlan = FirstPlanNode(plans->Plan(1), n);
        MapNode* nL = leftFirst ? a : b;
        MapNode* nR = leftFirst ? b : a;
        EXPECT_EQ(onPlan->nodeA, nL);
        EXPECT_EQ(onPlan->nodeB, nR);
        EXPECT_EQ(onPlan->page1, 1);
        EXPECT_EQ(onPlan->page2, 2);
        EXPECT_NEAR(onPlan->X, p.x, 1e-4);
        EXPECT_NEAR(onPlan->Y, p.y, 1e-4);
        EXPECT_NEAR(onPlan->Z, p.z, 1e-4);
        EXPECT_EQ(shell.redraws[ViewId::Plan], 1);
        EXPECT_FALSE(shell.heights[ViewId::LeftPhoto]);
        EXPECT_TRUE(shell.heights[ViewId::RightPhoto]);
        EXPECT_FALSE(shell.heights[ViewId::Plan]);
    }
}

// The segments' ends are crossings of the true epipolar curve (the node's
// ray projected by OpenCV into the other camera, distortion and off-centre
// principal point included). A steep curve, one that leaves through both the
// bottom and the top edge, is walked row by row, any other column by column.
TEST_F(StereoTransferTest, TracedSegmentsLieOnTheTrueEpipolarCurve) {
    struct Case {
        int left, right;
        bool nodeOnLeft;
        int point;
        bool rows;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, true, 2, false, "onto a portrait photo"},
        {1, 2, true, 0, false, "from a portrait photo"},
        {0, 3, true, 2, true, "steep curve on the photo from above"},
        {3, 0, false, 2, true, "the same, node on the right photo"},
        {1, 0, false, 4, false, "node on the right photo, columns"},
        {0, 2, true, 0, false, "curve leaving through the top edge"},
    };
    double worst = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.left, c.right);
        const int nodeCam = c.nodeOnLeft ? c.left : c.right;
        const int traceCam = c.nodeOnLeft ? c.right : c.left;
        Manag& trace = c.nodeOnLeft ? R() : L();
        const cv::Point3d p = scene::Points()[c.point];
        MapNode* node = Place(c.nodeOnLeft, 7, Pixel(nodeCam, p));
        ASSERT_TRUE(node);

        const CurveSide side = c.nodeOnLeft ? CurveSide::OnRight : CurveSide::OnLeft;
        EXPECT_EQ(CurveCrossesBottom(*node, side) && CurveCrossesTop(*node, side), c.rows);

        const scene::TrueCamera& cam = cameras[traceCam];
        const auto curve = TrueCurve(model, cameras[nodeCam], cam, p);
        const auto segments = Segments(trace, 7);
        ASSERT_GT(segments.size(), 20u);
        for (LineView* lv : segments) {
            ASSERT_EQ(lv->points.size(), 2u);
            for (const DimPoint& e : lv->points) {
                const double d = DistanceToCurve(curve, PointD{e.x, e.y});
                EXPECT_LT(d, 0.01) << e.x << ", " << e.y;
                worst = std::max(worst, d);
                EXPECT_TRUE(c.rows ? OnGrid(e.y, cam.height / 100.0)
                                   : OnGrid(e.x, cam.width / 100.0))
                    << e.x << ", " << e.y;
                EXPECT_GE(c.rows ? e.x : e.y, -0.002);
                EXPECT_LE(c.rows ? e.x : e.y, (c.rows ? cam.width : cam.height) + 0.002);
            }
        }
        // Consecutive segments share their ends: one unbroken curve.
        for (std::size_t i = 1; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i]->points[0].x, segments[i - 1]->points[1].x);
            EXPECT_EQ(segments[i]->points[0].y, segments[i - 1]->points[1].y);
        }
        if (c.point == 0 && !c.rows && c.left == 0 && c.right == 2) {
            // Past the last column traced the curve runs just above the top
            // edge: the pair starting at the edge brackets it and is refused.
            const double nextX = segments.back()->points[1].x + cam.width / 100.0;
            const auto wide = TrueCurve(model, cameras[nodeCam], cam, p, 400);
            const double y = CurveYAtColumn(wide, nextX);
            EXPECT_GT(y, cam.height);
            EXPECT_LT(y, cam.height + cam.height / 40.0);
        }
        trace.RemoveLineViews();
        L().DeleteMapNode(&R().nodeList, 7);
        R().DeleteMapNode(&L().nodeList, 7);
    }
    RecordProperty("worstSegmentEndOffCurvePx", platform::FormatGeneral(worst, 6));
}

// A second point waiting on the same photo gets a grey curve; removing the
// curve of one number makes the next number's curve the green one.
TEST_F(StereoTransferTest, SecondCurveIsGreyUntilTheFirstIsRemoved) {
    const auto points = scene::Points();
    Place(true, 4, Pixel(0, points[2]));
    Place(true, 5, Pixel(0, points[4]));
    const auto fours = Segments(R(), 4);
    const auto fives = Segments(R(), 5);
    ASSERT_FALSE(fours.empty());
    ASSERT_FALSE(fives.empty());
    EXPECT_EQ(fours.front()->gc, 255);
    for (LineView* lv : fives) {
        EXPECT_EQ(lv->rc, 50);
        EXPECT_EQ(lv->gc, 50);
        EXPECT_EQ(lv->bc, 50);
        EXPECT_EQ(lv->pen.color().rgba(), 0xB4323232u);
    }
    EXPECT_TRUE(R().HasLineView());
    EXPECT_FALSE(L().HasLineView());

    R().RemoveLineView(4);
    EXPECT_TRUE(Segments(R(), 4).empty());
    ASSERT_EQ(Segments(R(), 5).size(), fives.size());
    for (LineView* lv : Segments(R(), 5)) {
        EXPECT_EQ(lv->gc, 255);
        EXPECT_EQ(lv->pen.color().rgba(), 0xB400FF00u);
    }
    EXPECT_NE(L().FindMapNode(&R().nodeList, 4), nullptr) << "the node stays";

    R().RemoveLineViews();
    EXPECT_FALSE(R().HasLineView());
    EXPECT_NE(R().FindOrientir(), nullptr);
}

// Nothing to draw, and the search ends: a curve that misses the picture,
// a partner photo without a pose (no probe gives a point), and two photos
// taken from one place (every skew is 0).
TEST_F(StereoTransferTest, CurveThatCrossesNoColumnGivesNoSegmentAndEnds) {
    // Along the ray of the bottom-right corner of photo 0, photo 1 sees nothing.
    const PointD corner{cameras[0].width - 5.0, 5.0};
    ASSERT_TRUE(
        TrueCurve(model, cameras[0], cameras[1], AlongRay(model, cameras[0], corner)).empty());
    Place(true, 1, corner);
    EXPECT_FALSE(R().HasLineView());
    EXPECT_TRUE(FrameState().stereoPending);

    const cv::Point3d p = scene::Points()[2];
    auto unposed = scene::MakePage(model, cameras[1], 1.7, 1.7);  // corners, no pose pass
    photos->pages.push_back(unposed.release());
    auto twin = scene::MakePage(model, cameras[0], 1.7, 1.7);
    ASSERT_TRUE(ComputePagePose(model, *twin, 1.7, 1.7, nullptr));
    photos->pages.push_back(twin.release());
    for (const int right : {4, 5}) {
        SCOPED_TRACE(right == 4 ? "no pose" : "same place");
        Show(0, right);
        Place(true, 2, Pixel(0, p));
        EXPECT_FALSE(R().HasLineView());
        EXPECT_FALSE(CurveCrossesBottom(*L().FindMapNode(&R().nodeList, 2), CurveSide::OnRight));
    }
}

// The search along one line, for skews given directly.
TEST(CrossingSearch, FindsTheSignChangeWithinAThousandthAndNothingElse) {
    const auto linear = [](double root) {
        return [root](double t) -> std::optional<double> { return t - root; };
    };
    struct Case {
        std::function<std::optional<double>(double)> skew;
        double extent;
        std::optional<double> expected;
        const char* what;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {linear(1234.5678), 3000, 1234.5678, "plain crossing"},
        {linear(1500), 3000, 1500, "crossing on a probe"},
        {linear(0.0004), 3000, 0.0004, "at the bottom edge"},
        {linear(2999.9), 3000, 2999.9, "just below the top edge"},
        {linear(3030), 3000, std::nullopt, "only the pair starting at the top edge brackets"},
        {linear(-5), 3000, std::nullopt, "below the picture"},
        {[](double) -> std::optional<double> { return 0.0; }, 3000, std::nullopt,
         "skew 0 everywhere"},
        {[](double) -> std::optional<double> { return std::nullopt; }, 3000, std::nullopt,
         "no point anywhere"},
        // The first pass brackets [75, 150]; inside it every probe is
        // undefined, so the bracket is lost on the next pass.
        {[nan](double t) -> std::optional<double> { return t <= 75    ? -1
                                                           : t >= 150 ? 1
                                                                      : nan; },
         3000, std::nullopt, "bracket lost to undefined skews"},
        {[](double t) -> std::optional<double> {
             if (t <= 75)
                 return -1.0;
             if (t >= 150)
                 return 1.0;
             return std::nullopt;
         },
         3000, std::nullopt, "bracket lost to probes without a point"},
        {linear(10), 0, std::nullopt, "empty picture"},
        {linear(10), nan, std::nullopt, "picture without a size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> found = FindCrossingOnLine(c.skew, c.extent);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_NEAR(*found, *c.expected, 0.0015);
        }
    }
}

TEST(CursorReadout, PageNumberThreeBlanksAndTheSkewToAMillimetre) {
    EXPECT_EQ(CursorReadoutText(3, 0.01234), "3   0.012");
    EXPECT_EQ(CursorReadoutText(12, -0.0456), "12   -0.046");
    EXPECT_EQ(CursorReadoutText(1, 2.0), "1   2.000");
}

// While node 5 waits on one photo, the cursor on the other reads out the skew
// of its ray against the node's: small at the partner, growing off the curve.
TEST_F(StereoTransferTest, CursorReadoutMeasuresTheCursorAgainstTheWaitingNode) {
    const cv::Point3d p = scene::Points()[2];
    const auto readoutValue = [&](ViewId v) {
        const std::string& text = shell.readout[v];
        const std::size_t blanks = text.find("   ");
        double value = std::nan("");
        platform::ParseDoublePrefix(text.substr(blanks + 3), value);
        return value;
    };
    const auto readoutPage = [&](ViewId v) {
        const std::string& text = shell.readout[v];
        return text.substr(0, text.find("   "));
    };

    ShowRightCursorReadout(Pixel(1, p), 5);
    EXPECT_TRUE(shell.readout.empty()) << "no node 5 waits on the left photo";

    auto* nL = new MapNode(Pixel(0, p), "5");
    nL->SetNumberAndPartner(5, &R().nodeList, 1);
    L().nodeList.Add(nL);
    ShowRightCursorReadout(Pixel(1, p), 5);
    EXPECT_EQ(readoutPage(ViewId::RightPhoto), "2");
    EXPECT_LT(std::abs(readoutValue(ViewId::RightPhoto)), 0.0015);
    const PointD off{Pixel(1, p).x, Pixel(1, p).y + 40};
    ShowRightCursorReadout(off, 5);
    const double skewOff = ReconstructStereoPoint(L(), R(), nL->position, off)->skew;
    EXPECT_GT(std::abs(skewOff), 0.01);
    EXPECT_EQ(shell.readout[ViewId::RightPhoto], CursorReadoutText(2, skewOff));
    EXPECT_EQ(shell.readout.count(ViewId::LeftPhoto), 0u);

    auto* nR = new MapNode(Pixel(1, p), "6");
    nR->SetNumberAndPartner(6, &L().nodeList, 2);
    R().nodeList.Add(nR);
    const PointD offLeft{Pixel(0, p).x - 40, Pixel(0, p).y};
    ShowLeftCursorReadout(offLeft, 6);
    EXPECT_EQ(readoutPage(ViewId::LeftPhoto), "1");
    EXPECT_GT(std::abs(readoutValue(ViewId::LeftPhoto)), 0.01);
    EXPECT_EQ(shell.readout[ViewId::LeftPhoto],
              CursorReadoutText(1, ReconstructStereoPoint(L(), R(), offLeft, nR->position)->skew));
}

// Dropping a dragged node solves its pair again: the Plan node moves and
// both photo nodes take the new discrepancy. A dropped mono point moves its
// Plan copy only.
TEST_F(StereoTransferTest, DroppedNodesMoveTheirPlanPoints) {
    const cv::Point3d p = scene::Points()[1];
    const cv::Point3d ground = scene::Points()[0];
    const PointD trueRight = Pixel(1, p);
    MapNode* nL = Place(true, 5, Pixel(0, p));
    MapNode* nR = Place(false, 5, PointD{trueRight.x + 6, trueRight.y - 4});
    ASSERT_TRUE(nL && nR);
    MapNode* onPlan = FirstPlanNode(plans->Plan(1), 5);
    ASSERT_TRUE(onPlan);
    EXPECT_GT(std::abs(nL->delt), 1e-4);
    EXPECT_GT(scene::Distance(Point3D{onPlan->X, onPlan->Y, onPlan->Z}, scene::ToPoint3D(p)), 1e-3);
    nR->ShowDelta(true);
    const std::string oldLabel = nR->label;

    auto* mono = new MapNodeMono;
    mono->position = Pixel(0, ground);
    mono->SetNumber(1);
    L().nodeList.Add(mono);
    plans->AddMonoNode(L(), Point3D{9, 9, 0}, 1, mono);
    auto* monoOnPlan = dynamic_cast<MapNodeMono*>(plans->FindPlanNode(L(), mono));
    ASSERT_TRUE(monoOnPlan);

    shell.redraws.clear();
    ViewPort vp;
    vp.cursorWorld = trueRight;
    nR->iState = 1;
    nR->OnEditClick(vp);
    EXPECT_EQ(nR->position, trueRight);
    EXPECT_NEAR(onPlan->X, p.x, 1e-4);
    EXPECT_NEAR(onPlan->Y, p.y, 1e-4);
    EXPECT_NEAR(onPlan->Z, p.z, 1e-4);
    EXPECT_LT(std::abs(nL->delt), 1e-5);
    EXPECT_EQ(nL->delt, nR->delt);
    EXPECT_EQ(nL->base, nR->base);
    EXPECT_EQ(nR->label, "5(" + FormatFixed(nR->delt, 3) + ")");
    EXPECT_NE(nR->label, oldLabel);
    EXPECT_EQ(shell.redraws[ViewId::LeftPhoto], 1) << "the partner's view";
    EXPECT_EQ(shell.redraws[ViewId::Plan], 1);
    EXPECT_EQ(monoOnPlan->X, 9) << "the mono point did not move";

    const double delt = nL->delt;
    vp.cursorWorld = Pixel(0, ground);
    mono->position = PointD{0, 0};
    mono->iState = 1;
    mono->OnEditClick(vp);
    EXPECT_NEAR(monoOnPlan->X, ground.x, 1e-4);
    EXPECT_NEAR(monoOnPlan->Y, ground.y, 1e-4);
    EXPECT_EQ(monoOnPlan->Z, 0);
    EXPECT_EQ(nL->delt, delt);
    EXPECT_NEAR(onPlan->X, p.x, 1e-4);

    // The pair shown the other way round from how its Plan node was made (a
    // document read makes it from the photo first in photo order).
    const cv::Point3d q = scene::Points()[4];
    auto* a = new MapNode(Pixel(0, q), "");
    a->SetNumberAndPartner(6, &R().nodeList, 1);
    L().nodeList.Add(a);
    auto* b = new MapNode(Pixel(1, q), "");
    b->SetNumberAndPartner(6, &L().nodeList, 2);
    R().nodeList.Add(b);
    plans->AddNodePair(R(), Point3D{9, 9, 9}, 6, 2, 1, b, a);
    MapNode* swapped = FirstPlanNode(plans->Plan(1), 6);
    ASSERT_TRUE(swapped);
    vp.cursorWorld = a->position;
    a->iState = 1;
    a->OnEditClick(vp);
    EXPECT_NEAR(swapped->X, q.x, 1e-4);
    EXPECT_NEAR(swapped->Z, q.z, 1e-4);
    EXPECT_NEAR(onPlan->X, p.x, 1e-4) << "the other pair stays";
}

// Where the photos give no point, nothing is guessed: a pair placed without
// one gets no Plan node, and dropped nodes keep their Plan places.
TEST_F(StereoTransferTest, WithoutAPointEverythingKeepsItsLastState) {
    const cv::Point3d p = scene::Points()[1];
    const cv::Point3d ground = scene::Points()[0];
    MapNode* nL = Place(true, 5, Pixel(0, p));
    MapNode* nR = Place(false, 5, Pixel(1, p));
    ASSERT_TRUE(nL && nR);
    MapNode* onPlan = FirstPlanNode(plans->Plan(1), 5);
    ASSERT_TRUE(onPlan);
    const Point3D before{onPlan->X, onPlan->Y, onPlan->Z};
    auto* mono = new MapNodeMono;
    mono->position = Pixel(0, ground);
    mono->SetNumber(1);
    L().nodeList.Add(mono);
    plans->AddMonoNode(L(), scene::ToPoint3D(ground), 1, mono);
    MapNode* monoOnPlan = plans->FindPlanNode(L(), mono);
    ASSERT_TRUE(monoOnPlan);

    // The left photo loses its measuring object: its pixels have no ray.
    Orientir* pose = L().FindOrientir();
    for (auto it = L().nodeList.begin(); it != L().nodeList.end(); ++it)
        if (*it == pose) {
            L().nodeList.Erase(it);
            break;
        }
    std::unique_ptr<Orientir> removed(pose);
    const double delt = nL->delt;
    ViewPort vp;
    vp.cursorWorld = PointD{nL->position.x + 30, nL->position.y};
    nL->iState = 1;
    nL->OnEditClick(vp);
    EXPECT_EQ(nL->delt, delt);
    EXPECT_EQ(nR->delt, delt);
    EXPECT_EQ(onPlan->X, before.x);
    EXPECT_EQ(onPlan->Y, before.y);
    EXPECT_EQ(onPlan->Z, before.z);
    mono->iState = 1;
    mono->OnEditClick(vp);
    EXPECT_NEAR(monoOnPlan->X, ground.x, 1e-4);

    Place(true, 6, Pixel(0, p));
    EXPECT_FALSE(R().HasLineView());
    Place(false, 6, Pixel(1, p));
    EXPECT_FALSE(FrameState().stereoPending) << "the pair is complete";
    EXPECT_EQ(R().FindMapNode(&L().nodeList, 6)->delt, -1.0);
    EXPECT_EQ(CountPlanNodes(plans->Plan(1), 6), 0);
}

// A segment is drawn in photo pixels, y up, see-through over the photo; the
// factory's empty segment draws nothing.
TEST(LineViewDrawing, SegmentIsDrawnYUpAndSeeThrough) {
    ShapeRegistry::Scope scope;
    RegisterStereoShapes();
    ProjectData settings;
    settings.dimWid = 4;
    SetProjectDataInstance(&settings);
    ViewPort vp;
    vp.SetMatrix(ViewPort::Matrix{1, 0, 0, 1, 0, 100});  // a photo 100 px high, unzoomed
    const auto paint = [&](Shape& s) {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter g(&image);
        s.Draw(g, vp);
        g.end();
        return image;
    };

    LineView segment(PointD{10, 20}, PointD{90, 20}, 3, false);
    const QImage drawn = paint(segment);
    const QColor mid = drawn.pixelColor(50, 80);  // y = 20 up from the bottom edge
    EXPECT_EQ(mid.green(), 255);
    EXPECT_GT(mid.red(), 60) << "white shows through";
    EXPECT_LT(mid.red(), 90);
    EXPECT_EQ(drawn.pixelColor(50, 20), QColor(Qt::white));

    std::unique_ptr<Shape> made(ShapeRegistry::Create(static_cast<int>(ShapeType::LineView)));
    ASSERT_TRUE(made);
    EXPECT_TRUE(ShapeRegistry::IsKind(*made, ShapeKind::LineView));
    EXPECT_EQ(static_cast<LineView&>(*made).nodeNumber, -1);
    EXPECT_EQ(static_cast<LineView&>(*made).pen.color().rgba(), 0xB4000000u);
    const QImage empty = paint(*made);
    EXPECT_EQ(empty.pixelColor(50, 80), QColor(Qt::white));
    EXPECT_EQ(made->Clone(), nullptr);
    SetProjectDataInstance(nullptr);
}

// A stereo point marked with either of its photos on the left gets the
// Plan node that reading the document makes of the same photo nodes: its
// photos in the order of the photo set, so the same label and the same
// pages for the records that find it, and the same point.
TEST_F(StereoTransferTest, APointMarkedEitherWayIsThePlanNodeTheDocumentReadMakes) {
    struct Case {
        int left, right;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {3, 1}};
    const std::vector<cv::Point3d> points = scene::Points();
    struct Marked {
        std::string label;
        int page1, page2;
        MapNode *first, *second;
        Point3D at;
        double delt;
    };
    std::vector<Marked> marked;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.left + 1) + " left, " + std::to_string(c.right + 1) +
                     " right");
        const int n = static_cast<int>(i) + 1;
        const cv::Point3d& p = points[i % points.size()];
        Show(c.left, c.right);
        MapNode* nL = Place(true, n, Pixel(c.left, p));
        MapNode* nR = Place(false, n, Pixel(c.right, p));
        ASSERT_TRUE(nL && nR);
        ASSERT_EQ(CountPlanNodes(plans->Plan(1), n), 1);
        const MapNode* onPlan = FirstPlanNode(plans->Plan(1), n);
        const bool leftFirst = c.left < c.right;
        const int lower = std::min(c.left, c.right) + 1, higher = std::max(c.left, c.right) + 1;
        EXPECT_EQ(onPlan->label, std::to_string(n) + "(" + std::to_string(lower) + "-" +
                                     std::to_string(higher) + ")");
        EXPECT_EQ(onPlan->page1, lower);
        EXPECT_EQ(onPlan->page2, higher);
        EXPECT_EQ(onPlan->nodeA, leftFirst ? nL : nR);
        EXPECT_EQ(onPlan->nodeB, leftFirst ? nR : nL);
        EXPECT_EQ(plans->Plan(1).FindNodeByNumber(n, lower, higher), onPlan);
        EXPECT_EQ(nL->delt, nR->delt);
        // The point is the one the photos give in the order they were shown.
        const std::optional<StereoPoint> shown =
            ReconstructStereoPoint(L(), R(), nL->position, nR->position);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(onPlan->X, shown->point.x, 1e-9);
        EXPECT_NEAR(onPlan->Y, shown->point.y, 1e-9);
        EXPECT_NEAR(onPlan->Z, shown->point.z, 1e-9);
        EXPECT_NEAR(nL->delt, shown->skew, 1e-9);
        marked.push_back({onPlan->label, onPlan->page1, onPlan->page2, onPlan->nodeA, onPlan->nodeB,
                          Point3D{onPlan->X, onPlan->Y, onPlan->Z}, nL->delt});
    }

    // The Plan made anew from the photo nodes, as a document read makes it.
    plans = std::make_unique<PlanManagers>();
    photos->AddAllPlanPoints();
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const Marked& m = marked[i];
        SCOPED_TRACE(m.label);
        const int n = static_cast<int>(i) + 1;
        ASSERT_EQ(CountPlanNodes(plans->Plan(1), n), 1);
        const MapNode* read = FirstPlanNode(plans->Plan(1), n);
        EXPECT_EQ(read->label, m.label);
        EXPECT_EQ(read->page1, m.page1);
        EXPECT_EQ(read->page2, m.page2);
        EXPECT_EQ(read->nodeA, m.first);
        EXPECT_EQ(read->nodeB, m.second);
        EXPECT_NEAR(read->X, m.at.x, 1e-9);
        EXPECT_NEAR(read->Y, m.at.y, 1e-9);
        EXPECT_NEAR(read->Z, m.at.z, 1e-9);
        EXPECT_NEAR(m.first->delt, m.delt, 1e-9);
    }
}
