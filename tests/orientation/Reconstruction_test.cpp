#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Manag.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "platform/Numbers.h"
#include "orientation/PhotoSet.h"
#include "orientation/Reconstruction.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

// For the recorded accuracies: "1.2e-06".
std::string Scientific(double v) {
    return platform::FormatGeneral(v, 2);
}

void ExpectNear(const Point3D& found, const Point3D& expected, double tol) {
    EXPECT_NEAR(found.x, expected.x, tol);
    EXPECT_NEAR(found.y, expected.y, tol);
    EXPECT_NEAR(found.z, expected.z, tol);
}

// The scene's photos, each oriented from its measuring object by the pose
// pass: the reconstructions below see what the program would.
class ReconstructionScene : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDataInstance(&settings);
        scene::Calibrate(model);
        cameras = scene::Cameras();
        for (const scene::TrueCamera& cam : cameras) {
            pages.push_back(scene::MakePage(model, cam, 1.7, 1.7));
            std::string error;
            ASSERT_TRUE(ComputePagePose(model, *pages.back(), 1.7, 1.7, &error)) << error;
        }
        for (const cv::Point3d& p : scene::Points())
            for (const scene::TrueCamera& cam : cameras)
                ASSERT_TRUE(scene::InPicture(model, cam, p)) << cam.name;
    }
    void TearDown() override { SetProjectDataInstance(nullptr); }

    PointD Pixel(std::size_t camera, const cv::Point3d& p) {
        return scene::Pixel(model, cameras[camera], p);
    }

    ProjectData settings;
    CameraModel model;
    std::vector<scene::TrueCamera> cameras;
    std::vector<std::unique_ptr<Manag>> pages;
};

}  // namespace

// Every pair of photos (landscape and portrait, off-centre principal point,
// distortion) puts every point where it is; the rays meet.
TEST_F(ReconstructionScene, StereoPointsOfEveryPairMatchTheScene) {
    double worst = 0;
    for (std::size_t a = 0; a < pages.size(); ++a) {
        for (std::size_t b = 0; b < pages.size(); ++b) {
            if (a == b)
                continue;
            for (const cv::Point3d& p : scene::Points()) {
                SCOPED_TRACE(cameras[a].name + " + " + cameras[b].name);
                const auto r =
                    ReconstructStereoPoint(*pages[a], *pages[b], Pixel(a, p), Pixel(b, p));
                ASSERT_TRUE(r);
                ExpectNear(r->point, scene::ToPoint3D(p), 1e-5);
                EXPECT_LT(std::abs(r->skew), 1e-5);
                worst = std::max(worst, scene::Distance(r->point, scene::ToPoint3D(p)));
            }
        }
    }
    RecordProperty("worstStereoPointError", Scientific(worst));
}

TEST_F(ReconstructionScene, MonoPointsOnTheGroundMatchTheScene) {
    double worst = 0;
    for (std::size_t c = 0; c < pages.size(); ++c) {
        for (const cv::Point3d& p : scene::Points()) {
            if (p.z != 0)
                continue;
            SCOPED_TRACE(cameras[c].name);
            const auto r = ReconstructMonoPoint(*pages[c], Pixel(c, p));
            ASSERT_TRUE(r);
            ExpectNear(*r, scene::ToPoint3D(p), 1e-5);
            EXPECT_EQ(r->z, 0);
            worst = std::max(worst, scene::Distance(*r, scene::ToPoint3D(p)));
        }
    }
    RecordProperty("worstMonoPointError", Scientific(worst));
}

// The skew is a triple product of the camera offset and both directions:
// giving the photos in the other order changes two of its factors' signs,
// so it keeps its sign. The sign tells on which side of the epipolar line
// the partner pixel lies.
TEST_F(ReconstructionScene, SkewSignTellsTheSideOfTheEpipolarLineNotThePhotoOrder) {
    const cv::Point3d p = scene::Points()[2];
    const PointD onA = Pixel(0, p);
    const PointD onB = Pixel(1, p);
    double skews[2] = {};
    for (int side = 0; side < 2; ++side) {
        const PointD off{onB.x + (side == 0 ? 4 : -4), onB.y};
        const auto ab = ReconstructStereoPoint(*pages[0], *pages[1], onA, off);
        const auto ba = ReconstructStereoPoint(*pages[1], *pages[0], off, onA);
        ASSERT_TRUE(ab && ba);
        EXPECT_GT(std::abs(ab->skew), 1e-3);
        EXPECT_NEAR(ab->skew, ba->skew, 1e-12);
        ExpectNear(ab->point, ba->point, 1e-9);
        EXPECT_NEAR(ab->measure, ba->measure, 1e-12);
        skews[side] = ab->skew;
    }
    EXPECT_LT(skews[0] * skews[1], 0);
}

// The measure of a stereo point is taken from the photos' camera positions.
TEST_F(ReconstructionScene, StereoMeasureComesFromTheCameraPositions) {
    const cv::Point3d p = scene::Points()[1];
    const auto r = ReconstructStereoPoint(*pages[0], *pages[2], Pixel(0, p), Pixel(2, p));
    ASSERT_TRUE(r);
    const cv::Vec3d ua = cv::normalize(cameras[0].centre - cv::Vec3d(p));
    const cv::Vec3d ub = cv::normalize(cameras[2].centre - cv::Vec3d(p));
    EXPECT_NEAR(r->measure, cv::norm(ua - ub), 1e-6);
}

// A ground location measured as a stereo point and as a mono point lands on
// the same Plan place, whatever the Plan's turn and series.
TEST_F(ReconstructionScene, StereoAndMonoPointsOfOneLocationCoincideOnEveryPlan) {
    PhotoSet photoSet;
    StitchRecord rec;
    rec.x = 1.5;
    rec.y = -0.5;
    rec.z = 0.25;
    rec.dx = 3.0;
    rec.dy = -2.0;
    rec.dz = 0.4;
    rec.dAngle = 0.6;
    const auto stitched = [&](Point3D p) {
        p.x += rec.dx;
        p.y += rec.dy;
        p.z += rec.dz;
        const double x = p.x - rec.x, y = p.y - rec.y;
        return Point3D{rec.x + x * std::cos(rec.dAngle) - y * std::sin(rec.dAngle),
                       rec.y + x * std::sin(rec.dAngle) + y * std::cos(rec.dAngle), p.z};
    };
    const auto turned = [](Point3D p, double degrees) {
        const double a = degrees * 3.14159265358979 / 180;
        return Point3D{p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a),
                       p.z};
    };
    struct Case {
        double zAngRot;
        int turned;  // the partial plan turned by it
        int series;
        int records;  // stitch records held by the photo set
        bool stitch;  // the record applies
    };
    const Case cases[] = {
        {0, 1, 1, 1, false}, {90, 1, 1, 1, false},  {0, 1, 2, 1, true},  {0, 1, 2, 0, false},
        {30, 2, 2, 1, true}, {-125, 2, 2, 1, true}, {0, 1, 3, 1, false}, {0, 1, 3, 2, true},
        {90, 1, 2, 1, true}, {40, 2, 1, 1, false},  {15, 3, 3, 2, true},
    };
    const cv::Point3d ground{0.85, -0.85, 0.0};
    const cv::Point3d above{-1.7, 2.4, 0.9};
    for (const Case& c : cases) {
        SCOPED_TRACE("zAngRot " + std::to_string(c.zAngRot) + " of plan " +
                     std::to_string(c.turned) + ", series " + std::to_string(c.series) +
                     ", records " + std::to_string(c.records));
        // Only the turn of the photos' own plan applies.
        for (int plan = 1; plan <= 6; ++plan)
            settings.SetPlanTurn(plan, PlanTurn{0, 0, plan == c.turned ? c.zAngRot : 0});
        photoSet.stitches.assign(c.records, rec);
        if (c.records == 2)
            photoSet.stitches[0].dx = 100;  // series 3 must use the second record
        for (auto& page : pages)
            page->orientNumber = c.series;

        for (const cv::Point3d& p : {ground, above}) {
            Point3D expected = scene::ToPoint3D(p);
            if (c.stitch)
                expected = stitched(expected);
            if (c.turned == c.series)
                expected = turned(expected, c.zAngRot);
            const auto stereo =
                ReconstructStereoPoint(*pages[0], *pages[1], Pixel(0, p), Pixel(1, p));
            ASSERT_TRUE(stereo);
            ExpectNear(stereo->point, expected, 1e-5);
            if (p.z != 0)
                continue;
            const auto mono = ReconstructMonoPoint(*pages[2], Pixel(2, p));
            ASSERT_TRUE(mono);
            ExpectNear(*mono, expected, 1e-5);
            ExpectNear(*mono, stereo->point, 2e-5);
        }
    }
}

// Photos of different series are not brought together by a stitch record.
TEST_F(ReconstructionScene, PhotosOfDifferentSeriesAreNotStitched) {
    PhotoSet photoSet;
    StitchRecord rec;
    rec.dx = 5;
    photoSet.stitches = {rec, rec};
    pages[0]->orientNumber = 2;
    pages[1]->orientNumber = 3;
    const cv::Point3d p = scene::Points()[0];
    const auto r = ReconstructStereoPoint(*pages[0], *pages[1], Pixel(0, p), Pixel(1, p));
    ASSERT_TRUE(r);
    ExpectNear(r->point, scene::ToPoint3D(p), 1e-5);
}

TEST_F(ReconstructionScene, PhotoWithoutPoseGivesNoPoint) {
    const cv::Point3d p = scene::Points()[0];
    Manag bare;
    bare.pagePicture->SetImageSize(4000, 3000);
    auto unposed = scene::MakePage(model, cameras[1], 1.7, 1.7);  // corners, no pass yet
    for (Manag* page : {&bare, unposed.get()}) {
        EXPECT_FALSE(ReconstructMonoPoint(*page, Pixel(1, p)));
        EXPECT_FALSE(ReconstructStereoPoint(*pages[0], *page, Pixel(0, p), Pixel(1, p)));
        EXPECT_FALSE(ReconstructStereoPoint(*page, *pages[0], Pixel(1, p), Pixel(0, p)));
    }
}

TEST(PlanRotation, TurnsEveryPointAlsoWithAZeroCoordinate) {
    ProjectData settings;
    SetProjectDataInstance(&settings);
    struct Case {
        double angle;
        Point3D in, out;
    };
    const Case cases[] = {
        {90, {1, 2, 3}, {-2, 1, 3}}, {90, {0, 2, 3}, {-2, 0, 3}},   {90, {2, 0, 0}, {0, 2, 0}},
        {90, {1, 2, 0}, {-2, 1, 0}}, {-90, {0, -4, 1}, {-4, 0, 1}}, {180, {1, 2, 3}, {-1, -2, 3}},
        {90, {0, 0, 5}, {0, 0, 5}},  {0, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + ": " + std::to_string(c.in.x) + ", " +
                     std::to_string(c.in.y) + ", " + std::to_string(c.in.z));
        settings.zAngRot = c.angle;
        Point3D p = c.in;
        ApplyPlanRotation(p, 1);
        ExpectNear(p, c.out, 1e-12);
    }
    SetProjectDataInstance(nullptr);
}

TEST(SeriesTransform, AppliesTheRecordOfTheSeriesOnlyWhenItExists) {
    Point3D p{1, 2, 3};
    ApplySeriesTransform(p, 2);  // no photo set at all
    ExpectNear(p, {1, 2, 3}, 0);

    PhotoSet photoSet;
    StitchRecord first, second;
    first.dx = 1;
    first.dy = 1;
    first.dz = -1;
    first.x = 2;
    first.y = 3;
    first.dAngle = 3.14159265358979 / 2;
    second.dz = 7;
    photoSet.stitches = {first, second};
    struct Case {
        int series;
        Point3D out;
    };
    // Series 2: (1, 2, 3) + (1, 1, -1) = (2, 3, 2), which is the centre.
    // Series 3: only dz of the second record.
    const Case cases[] = {
        {0, {1, 2, 3}}, {1, {1, 2, 3}}, {2, {2, 3, 2}}, {3, {1, 2, 10}}, {4, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.series);
        Point3D q{1, 2, 3};
        ApplySeriesTransform(q, c.series);
        ExpectNear(q, c.out, 1e-12);
    }
    Point3D q{2, 2, 0};  // + (1, 1, -1) = (3, 3, -1): one to the right of the centre
    ApplySeriesTransform(q, 2);
    ExpectNear(q, {2, 4, -1}, 1e-12);
}

TEST(IntersectionAngleMeasure, IsTheChordOfTheUnitViewingDirections) {
    const Point3D p{1, 2, 3};
    const auto at = [&](double x, double y, double z) {
        return Point3D{p.x + x, p.y + y, p.z + z};
    };
    struct Case {
        const char* what;
        Point3D a, b;
        double measure;
    };
    const Case cases[] = {
        {"right angle", at(5, 0, 0), at(0, 7, 0), std::sqrt(2.0)},
        {"right angle, nearer second", at(0, 0, 9), at(0, 2, 0), std::sqrt(2.0)},
        {"same side", at(2, 1, 2), at(4, 2, 4), 0},
        {"same side, nearer second", at(4, 2, 4), at(2, 1, 2), 0},
        {"opposite sides", at(2, 1, 2), at(-4, -2, -4), 2},
        {"sixty degrees, equal distances", at(3, 0, 0), at(1.5, 1.5 * std::sqrt(3.0), 0), 1},
        {"point at a camera", p, at(1, 1, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(IntersectionAngleMeasure(c.a, c.b, p), c.measure, 1e-12);
    }
}

TEST(ClosestPointOfRays, DegenerateRaysGiveTheCommonPointOrNoPoint) {
    const auto ray = [](Point3D camera, Point3D through) {
        return ViewRay{
            through, camera, {camera.x - through.x, camera.y - through.y, camera.z - through.z}};
    };
    const Point3D x{2, -1, 1};
    double skew = 99;

    // Lines that meet exactly: the common point, skew 0.
    auto p = ClosestPointOfRays(ray({0, 0, 10}, x), ray({8, 3, 4}, x), skew);
    ASSERT_TRUE(p);
    EXPECT_EQ(skew, 0);
    ExpectNear(*p, x, 1e-12);

    // Both cameras at one place: the lines meet there.
    skew = 99;
    p = ClosestPointOfRays(ray({1, 2, 3}, {4, 0, 0}), ray({1, 2, 3}, {-3, 5, 0}), skew);
    ASSERT_TRUE(p);
    EXPECT_EQ(skew, 0);
    ExpectNear(*p, {1, 2, 3}, 1e-12);

    // Rays passing each other: the midpoint of the common perpendicular.
    p = ClosestPointOfRays(ray({0, 0, 0}, {1, 0, 0}), ray({0, 1, 2}, {0, 1, 5}), skew);
    ASSERT_TRUE(p);
    ExpectNear(*p, {0, 0.5, 0}, 1e-12);
    EXPECT_NEAR(std::abs(skew), 1, 1e-12);
    // A level ray is no special case.
    p = ClosestPointOfRays(ray({0, 0, 1}, {5, 0, 1}), ray({2, 1, 5}, {2, 1, 3}), skew);
    ASSERT_TRUE(p);
    ExpectNear(*p, {2, 0.5, 1}, 1e-12);

    // Parallel lines and a ray without direction: no point, skew untouched.
    skew = 99;
    EXPECT_FALSE(ClosestPointOfRays(ray({0, 0, 10}, {1, 2, 3}), ray({5, 0, 10}, {7, 4, -4}), skew));
    EXPECT_FALSE(ClosestPointOfRays(ray({0, 0, 10}, {0, 0, 10}), ray({5, 0, 10}, {7, 4, 6}), skew));
    EXPECT_EQ(skew, 99);
}

// A level camera: the ray of its principal point runs parallel to the ground,
// a ray above the horizon meets it only behind the camera, and one a hair
// under the horizon beyond any scene: none of them gives a point.
TEST(ReconstructMonoPoint, OnlyARayThatMeetsTheGroundAheadGivesAPoint) {
    ProjectData settings;
    SetProjectDataInstance(&settings);
    CameraModel model;
    model.width = 4000;
    model.height = 3000;
    model.fpix = 3200;
    model.cx = 2050.5;
    model.cy = 1460.5;
    Manag page;
    page.pagePicture->SetImageSize(4000, 3000);
    auto* o = new Orientir({0, 0}, {1, 0}, {1, 1}, {0, 1});
    page.nodeList.Add(o);
    // Looking along +x: camera right = -y, down = -z, forward = +x.
    const double r[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o->rotation[i][j] = r[i][j];
    o->cameraPos[2] = 1.5;

    EXPECT_FALSE(ReconstructMonoPoint(page, {2050.5, 3000 - 1460.5}));
    EXPECT_FALSE(ReconstructMonoPoint(page, {2050.5, 3000 - 1460.5 + 100}));
    EXPECT_FALSE(ReconstructMonoPoint(page, {2050.5, 3000 - 1460.5 - 0.01}));
    const auto ahead = ReconstructMonoPoint(page, {2050.5 + 100, 3000 - 1460.5 - 100});
    ASSERT_TRUE(ahead);
    ExpectNear(*ahead, {48, -1.5, 0}, 1e-9);

    // Two photos of that camera from two places see parallel rays.
    Manag other;
    other.pagePicture->SetImageSize(4000, 3000);
    auto* o2 = new Orientir(*o);
    std::copy(&r[0][0], &r[0][0] + 9, &o2->rotation[0][0]);
    o2->cameraPos[1] = 2;
    other.nodeList.Add(o2);
    EXPECT_FALSE(
        ReconstructStereoPoint(page, other, {2050.5, 3000 - 1460.5}, {2050.5, 3000 - 1460.5}));
    SetProjectDataInstance(nullptr);
}

// A mono point is refused where its ray does not meet the ground ahead of
// the camera: on the horizon, above it, and so near it that the ground is
// met beyond any scene; below the horizon it is taken.
TEST(MonoPointRefusal, OnlyRaysThatMeetTheGroundAheadAreTaken) {
    ProjectData settings;
    SetProjectDataInstance(&settings);
    CameraModel model;
    model.width = 4000;
    model.height = 3000;
    model.fpix = 3200;
    model.cx = 2050.5;
    model.cy = 1460.5;
    Manag page;
    page.pagePicture->SetImageSize(4000, 3000);
    auto* o = new Orientir({0, 0}, {1, 0}, {1, 1}, {0, 1});
    page.nodeList.Add(o);
    // A level camera 1.5 m above the ground looking along +x.
    const double r[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o->rotation[i][j] = r[i][j];
    o->cameraPos[2] = 1.5;
    const double horizon = 3000 - 1460.5;  // photo pixels, y up
    struct Case {
        const char* what;
        double y;
        const char* says;  // a part of the refusal; null: taken
    };
    const Case cases[] = {
        {"on the horizon", horizon, "не встречает землю перед фотокамерой"},
        {"above it", horizon + 100, "не встречает землю перед фотокамерой"},
        {"0.01 px under it: 480 km away", horizon - 0.01, "дальше 100 км"},
        {"0.1 px under it: 48 km away", horizon - 0.1, nullptr},
        {"100 px under it: 48 m away", horizon - 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = MonoPointRefusal(page, {2050.5, c.y});
        if (c.says)
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        else
            EXPECT_EQ(why, "");
    }
    // A page without a measuring object, or with one never posed, has
    // nothing to tell by.
    Manag bare;
    bare.pagePicture->SetImageSize(4000, 3000);
    EXPECT_EQ(MonoPointRefusal(bare, {2050.5, horizon + 100}), "");
    Manag unposed;
    unposed.pagePicture->SetImageSize(4000, 3000);
    unposed.nodeList.Add(new Orientir({0, 0}, {1, 0}, {1, 1}, {0, 1}));
    EXPECT_EQ(CutMonoRay(unposed, {2050.5, horizon + 100}), MonoCut::NoRay);
    EXPECT_EQ(MonoPointRefusal(unposed, {2050.5, horizon + 100}), "");
    SetProjectDataInstance(nullptr);
}
