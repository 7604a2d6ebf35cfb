#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/Shell.h"
#include "orientation/CameraModel.h"
#include "orientation/Calculate.h"
#include "orientation/MZavod3.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"
#include "tests/orientation/MarkerPhotos.h"

namespace {

using namespace markerphotos;

std::vector<Orientir*> OrientirsOf(Manag& page) {
    std::vector<Orientir*> found;
    for (Shape* s : page.nodeList)
        if (auto* o = dynamic_cast<Orientir*>(s))
            found.push_back(o);
    return found;
}

// Twice the signed area of A, B, C, D: positive when they run counter-clockwise.
double SignedArea2(const std::vector<PointD>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PointD& u = p[i];
        const PointD& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// The shell and the message boxes write into one log, so that the order of
// messages, progress and redraws can be compared as a whole.
struct LoggingShell : Shell {
    std::vector<std::string>* log = nullptr;
    void RedrawAllViews() override { log->push_back("redraw"); }
    void PumpOneMessage() override { log->push_back("pump"); }
    void SetRecognitionProgressRange(int range) override {
        log->push_back("range " + std::to_string(range));
    }
    void SetRecognitionProgressPosition(int position) override {
        log->push_back("position " + std::to_string(position));
    }
    void PumpWhileWaiting() override { log->push_back("wait"); }
};

// The log without the progress: what the pass showed and pumped, photo by
// photo.
std::vector<std::string> WithoutProgress(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.rfind("position ", 0) != 0 && entry != "wait")
            out.push_back(entry);
    return out;
}

// The progress positions of the log, in order.
std::vector<int> Positions(const std::vector<std::string>& log) {
    std::vector<int> out;
    for (const std::string& entry : log)
        if (entry.rfind("position ", 0) == 0)
            out.push_back(std::stoi(entry.substr(9)));
    return out;
}

class MarkerRecognition : public ::testing::Test {
protected:
    void SetUp() override {
        Calibrate(camera);
        shell.log = &log;
        previousShell = SetShellInstance(&shell);
        previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageRequest& r) {
            EXPECT_EQ(r.buttons, platform::MsgButtons::Ok);
            log.push_back("message " + r.text);
            return platform::MsgResult::Ok;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(previousHandler);
        SetShellInstance(previousShell);
    }

    CameraModel camera;
    std::vector<std::string> log;
    LoggingShell shell;
    Shell* previousShell = nullptr;
    platform::MessageBoxHandler previousHandler;
};

const View kFront{"front", {0, 0, 3}, {0, 0, 0}, {0, 1, 0}};

// Views of a 0.5 m marker from 1.8 m to 6 m, straight on and up to about 60
// degrees off, turned about the line of sight.
const View kViews[] = {
    kFront,
    {"oblique", {0.2, -2.2, 2.8}, {0, 0, 0}, {0, 1, 0}},
    {"far and turned", {2.2, -3.0, 4.6}, {0.1, 0.1, 0}, {-1, 1, 0}},
    {"steep", {-0.4, -3.6, 2.0}, {0, 0.1, 0}, {0.3, 1, 0}},
    {"near", {0.3, -0.6, 1.8}, {0.05, 0, 0}, {1, 0.2, 0}},
    {"upside down", {-1.5, 1.8, 3.2}, {0, 0, 0}, {0, -1, 0}},
};
constexpr double kSide = 0.5;

}  // namespace

// Rendered photos at several distances and angles: the pass finds marker 0
// on each, with corners within 0.25 px RMS of the truth, A, B, C, D
// counter-clockwise on the y-up photo, and a pose that puts the camera where
// it stood.
TEST_F(MarkerRecognition, FindsTheMarkerAccuratelyOnRenderedPhotos) {
    PhotoSet photoSet;
    photoSet.dABi = kSide;
    while (photoSet.pages.size() < std::size(kViews))
        photoSet.pages.push_back(new Manag);
    std::vector<RenderedPhoto> photos;
    auto page = photoSet.pages.begin();
    for (const View& v : kViews) {
        photos.push_back(Render(v, {{0, 0, 0, kSide}}, int(photos.size())));
        LoadPicture(**page++, photos.back().image, v.name);
    }

    RecognizeArucoMarkers(photoSet.pages);

    page = photoSet.pages.begin();
    for (std::size_t i = 0; i < std::size(kViews); ++i, ++page) {
        const View& v = kViews[i];
        SCOPED_TRACE(v.name);
        const std::vector<Orientir*> found = OrientirsOf(**page);
        ASSERT_EQ(found.size(), 1u);
        const Orientir& o = *found[0];
        ASSERT_EQ(o.corners.size(), 4u);
        EXPECT_LT(CornerRms(o, photos[i].truth[0]), 0.25);

        const std::vector<PointD> abcd = o.CornerPositions();
        EXPECT_TRUE(Orientir::IsCounterClockwise(abcd));
        EXPECT_GT(SignedArea2(abcd), 0);

        // The pose: camera position and orientation as the camera stood.
        const double distance = cv::norm(v.eye);
        EXPECT_NEAR(o.cameraPos[0], v.eye[0], 0.01 * distance);
        EXPECT_NEAR(o.cameraPos[1], v.eye[1], 0.01 * distance);
        EXPECT_NEAR(o.cameraPos[2], v.eye[2], 0.01 * distance);
        EXPECT_EQ((*page)->cameraPosition.x, o.cameraPos[0]);
        EXPECT_EQ((*page)->cameraPosition.y, o.cameraPos[1]);
        EXPECT_EQ((*page)->cameraPosition.z, o.cameraPos[2]);
        const cv::Matx33d cameraToPlan = v.PlanToCamera().t();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(o.rotation[r][c], cameraToPlan(r, c), 0.01) << r << ", " << c;
    }
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& s) { return s.rfind("message", 0) == 0; }),
              0);

    // Seen upright from the front: A bottom-left, B bottom-right, C top-right,
    // D top-left on the y-up photo.
    const std::vector<PointD> p = OrientirsOf(*photoSet.pages.front())[0]->CornerPositions();
    EXPECT_LT(p[0].x, p[1].x);
    EXPECT_LT(p[1].y, p[2].y);
    EXPECT_GT(p[2].x, p[3].x);
    EXPECT_GT(p[3].y, p[0].y);
}

// Each refinement, measured on its own over the rendered views: without bias
// (OpenCV 4.6's AprilTag corners come half a pixel off) and close to the
// truth.
TEST_F(MarkerRecognition, RefinementsAreUnbiased) {
    struct Case {
        MarkerRefinement refinement;
        const char* name;
        double maxRms;
    };
    const Case cases[] = {{MarkerRefinement::AprilTag, "AprilTag", 0.25},
                          {MarkerRefinement::Subpix, "subpixel", 0.3}};
    std::vector<RenderedPhoto> photos;
    for (const View& v : kViews)
        photos.push_back(Render(v, {{0, 0, 0, kSide}}, int(photos.size())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double sum = 0, dx = 0, dy = 0;
        int n = 0;
        for (const RenderedPhoto& photo : photos) {
            std::vector<std::vector<cv::Point2f>> corners;
            std::vector<int> ids;
            ASSERT_EQ(DetectMarkers(photo.image, c.refinement, corners, ids), "");
            ASSERT_EQ(ids, std::vector<int>{0});
            for (int k = 0; k < 4; ++k) {
                const cv::Point2d d = cv::Point2d(corners[0][k]) - photo.truth[0][k];
                sum += d.dot(d);
                dx += d.x;
                dy += d.y;
                ++n;
            }
        }
        EXPECT_LT(std::sqrt(sum / n), c.maxRms);
        EXPECT_LT(std::abs(dx / n), 0.15);
        EXPECT_LT(std::abs(dy / n), 0.15);
    }
}

// Messages, pumps and redraws, photo by photo, whatever the number of photos
// searched at the same time; the progress, four steps a photo, never goes
// back, shows each photo done once its result is shown, and ends full.
TEST_F(MarkerRecognition, ReportsEachPhotoInOrder) {
    const RenderedPhoto zero = Render(kFront, {{0, 0, 0, kSide}}, 1);
    const RenderedPhoto seven = Render(kFront, {{7, 0, 0, kSide}}, 2);
    const RenderedPhoto sevenAndZero =
        Render(kFront, {{7, -0.45, 0.1, 0.4}, {0, 0.45, -0.1, 0.4}}, 3);

    enum class Kind { Zero, Seven, SevenAndZero, NoPicture, AlreadyMeasured };
    struct Scenario {
        const char* name;
        std::vector<Kind> photos;
        std::vector<std::string> log;
    };
    const std::string notFound = std::string("message IMG_3.JPG") + kMarkerNotFoundSuffix;
    const Scenario scenarios[] = {
        {"second photo without a picture",
         {Kind::Zero, Kind::NoPicture, Kind::Zero},
         {"range 8",                 //
          "redraw", "pump", "pump",  //
          "redraw", "pump", "pump"}},
        {"every case",
         {Kind::SevenAndZero, Kind::NoPicture, Kind::Seven, Kind::AlreadyMeasured, Kind::Zero},
         {"range 16",                //
          "redraw", "pump", "pump",  // 7 and 0: 0 used
          notFound, "pump", "pump",  // 7 alone
          "pump", "pump",            // measured before: skipped
          "redraw", "pump", "pump"}},
    };
    for (const Scenario& s : scenarios) {
        for (int workers : {1, 2, 8}) {
            SCOPED_TRACE(std::string(s.name) + ", workers " + std::to_string(workers));
            log.clear();
            std::vector<std::unique_ptr<Manag>> pages;
            std::list<Manag*> list;
            Orientir* before = nullptr;
            for (Kind k : s.photos) {
                pages.push_back(std::make_unique<Manag>());
                Manag& page = *pages.back();
                const std::string name = "IMG_" + std::to_string(pages.size()) + ".JPG";
                page.name = name;
                if (k == Kind::Seven)
                    LoadPicture(page, seven.image, name);
                else if (k == Kind::SevenAndZero)
                    LoadPicture(page, sevenAndZero.image, name);
                else if (k != Kind::NoPicture)
                    LoadPicture(page, zero.image, name);
                if (k == Kind::AlreadyMeasured) {
                    before = new Orientir({1, 1}, {2, 1}, {2, 2}, {1, 2});
                    page.nodeList.Add(before);
                }
                list.push_back(&page);
            }

            RecognizeArucoMarkers(list, kSide, workers);

            EXPECT_EQ(WithoutProgress(log), s.log);
            const std::vector<int> positions = Positions(log);
            ASSERT_FALSE(positions.empty());
            EXPECT_EQ(positions.front(), 0);
            EXPECT_EQ(positions.back(), std::stoi(s.log.front().substr(6))) << "full";
            EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()))
                << ::testing::PrintToString(positions);
            // Each photo shown done: after its second pump the position
            // counts its four steps and those of the photos before it.
            int done = 0, pumps = 0;
            for (std::size_t i = 0; i < log.size(); ++i) {
                if (log[i] != "pump" || ++pumps % 2 != 0)
                    continue;
                done += 4;
                int last = -1;
                for (std::size_t j = 0; j < i; ++j)
                    if (log[j].rfind("position ", 0) == 0)
                        last = std::stoi(log[j].substr(9));
                EXPECT_GE(last, done) << "photo " << done / 3;
            }
            for (std::size_t i = 0; i < s.photos.size(); ++i) {
                const std::vector<Orientir*> found = OrientirsOf(*pages[i]);
                switch (s.photos[i]) {
                    case Kind::Zero:
                        ASSERT_EQ(found.size(), 1u);
                        EXPECT_LT(CornerRms(*found[0], zero.truth[0]), 0.25);
                        break;
                    case Kind::SevenAndZero:
                        ASSERT_EQ(found.size(), 1u);
                        EXPECT_LT(CornerRms(*found[0], sevenAndZero.truth[1]), 0.25);
                        break;
                    case Kind::Seven:
                    case Kind::NoPicture:
                        EXPECT_TRUE(found.empty());
                        break;
                    case Kind::AlreadyMeasured:
                        ASSERT_EQ(found.size(), 1u);
                        EXPECT_EQ(found[0], before);
                        EXPECT_EQ(found[0]->corners[0].position.x, 1);
                        break;
                }
            }
        }
    }
}

// A side that is not a positive length is refused before anything is
// detected: one message, no progress, no measuring object.
TEST_F(MarkerRecognition, RefusesASideThatIsNotPositive) {
    const RenderedPhoto zero = Render(kFront, {{0, 0, 0, kSide}}, 1);
    Manag page;
    LoadPicture(page, zero.image, "IMG_1.JPG");
    const double sides[] = {0.0, -1.7, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e-60 /* 0 as a float */};
    for (double side : sides) {
        SCOPED_TRACE(side);
        log.clear();
        RecognizeArucoMarkers({&page}, side, 0);
        EXPECT_EQ(log, std::vector<std::string>{std::string("message ") + kBadMarkerSideMessage});
        EXPECT_TRUE(OrientirsOf(page).empty());
    }
}

// A camera whose matrix cannot give a pose (no focal length, sizes that are
// not finite positive numbers) is refused before anything is detected: the
// marker would be "found" with a meaningless pose.
TEST_F(MarkerRecognition, RefusesACameraWithoutAUsableMatrix) {
    const RenderedPhoto photo = Render(kFront, {{0, 0, 0, kSide}}, 1);
    Manag page;
    LoadPicture(page, photo.image, "IMG_1.JPG");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fpix, width, height;
    };
    const Case cases[] = {{0, 800, 600}, {-900, 800, 600}, {nan, 800, 600}, {inf, 800, 600},
                          {900, 0, 600}, {900, 800, 0},    {900, nan, 600}, {900, 800, -600}};
    const Case sound{camera.fpix, camera.width, camera.height};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fpix) + " " + std::to_string(c.width) + " " +
                     std::to_string(c.height));
        camera.fpix = c.fpix;
        camera.width = c.width;
        camera.height = c.height;
        log.clear();
        RecognizeArucoMarkers({&page}, kSide, 0);
        EXPECT_EQ(log, std::vector<std::string>{std::string("message ") + kNoCameraMessage});
        EXPECT_TRUE(OrientirsOf(page).empty());
    }
    camera.fpix = sound.fpix;
    camera.width = sound.width;
    camera.height = sound.height;
    log.clear();
    RecognizeArucoMarkers({&page}, kSide, 0);
    EXPECT_EQ(OrientirsOf(page).size(), 1u) << "the same photo with the camera mended";
}

// An OpenCV error in a detection is reported and the search goes on with
// the retry; no marker follows from it.
TEST(FindMarkerZero, ReportsTheErrorsOfBothDetections) {
    const MarkerSearch search = FindMarkerZero(cv::Mat());
    EXPECT_FALSE(search.found);
    ASSERT_EQ(search.errors.size(), 2u);
    for (const std::string& e : search.errors)
        EXPECT_NE(e.find("empty"), std::string::npos) << e;
}

namespace {

// The photo turned a quarter clockwise, as a camera held upright takes it,
// with its true corners.
RenderedPhoto Portrait(const RenderedPhoto& landscape) {
    RenderedPhoto photo;
    cv::rotate(landscape.image, photo.image, cv::ROTATE_90_CLOCKWISE);
    const double h = landscape.image.rows;
    for (const std::vector<cv::Point2d>& marker : landscape.truth) {
        photo.truth.emplace_back();
        for (const cv::Point2d& p : marker)
            photo.truth.back().push_back({h - 1 - p.y, p.x});
    }
    return photo;
}

// Whether a detection on a half-size copy of the photo shows marker 0.
bool HalfSizeShowsMarkerZero(const cv::Mat& image) {
    cv::Mat grey, half;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, half, cv::Size(image.cols / 2, image.rows / 2), 0, 0, cv::INTER_AREA);
    for (MarkerRefinement refinement : {MarkerRefinement::AprilTag, MarkerRefinement::Subpix}) {
        std::vector<std::vector<cv::Point2f>> corners;
        std::vector<int> ids;
        EXPECT_EQ(DetectMarkers(half, refinement, corners, ids), "");
        if (std::find(ids.begin(), ids.end(), 0) != ids.end())
            return true;
    }
    return false;
}

}  // namespace

// The search of a half-size copy refined on a full-resolution crop finds what
// the search of the whole picture finds, with the same corners; where the
// copy shows no marker 0 the whole picture is searched.
TEST(FindMarkerZero, ReducedThenCropFindsWhatTheFullSearchFinds) {
    struct Case {
        const char* name;
        RenderedPhoto photo;
        bool halfSizeShowsIt;  // whether the crop is used or the whole picture searched
        int truth;             // index of marker 0 among the rendered ones; -1: none
    };
    const View oblique = kViews[1];
    const Case cases[] = {
        {"front", Render(kFront, {{0, 0, 0, kSide}}, 11), true, 0},
        {"far and turned", Render(kViews[2], {{0, 0, 0, kSide}}, 12), true, 0},
        {"at the edge", Render(kFront, {{0, 1.15, 0.81, 0.3}}, 13), true, 0},
        {"beside marker 7", Render(kFront, {{7, -0.45, 0.1, 0.4}, {0, 0.45, -0.1, 0.4}}, 14), true,
         1},
        {"small and far", Render(oblique, {{0, 0.3, 0.2, 0.06}}, 15), false, 0},
        {"small and far, beside a large marker 7",
         Render(oblique, {{7, -0.5, 0, 0.4}, {0, 0.5, 0.3, 0.06}}, 16), false, 1},
        {"no marker", Render(kFront, {}, 17), false, -1},
        {"portrait", Portrait(Render(oblique, {{0, 0, 0, kSide}}, 18)), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(HalfSizeShowsMarkerZero(c.photo.image), c.halfSizeShowsIt);
        const MarkerSearch full = FindMarkerZero(c.photo.image, MarkerSearchScale::Full);
        const MarkerSearch reduced =
            FindMarkerZero(c.photo.image, MarkerSearchScale::ReducedThenCrop);
        EXPECT_TRUE(full.errors.empty());
        EXPECT_TRUE(reduced.errors.empty());
        ASSERT_EQ(full.found, c.truth >= 0);
        ASSERT_EQ(reduced.found, full.found);
        // The pass hands over the picture in grey: the same search exactly.
        cv::Mat grey;
        cv::cvtColor(c.photo.image, grey, cv::COLOR_BGR2GRAY);
        for (MarkerSearchScale scale :
             {MarkerSearchScale::Full, MarkerSearchScale::ReducedThenCrop}) {
            const MarkerSearch& colour = scale == MarkerSearchScale::Full ? full : reduced;
            const MarkerSearch fromGrey = FindMarkerZero(grey, scale);
            EXPECT_EQ(fromGrey.found, colour.found);
            EXPECT_EQ(fromGrey.corners, colour.corners);
            EXPECT_EQ(fromGrey.errors, colour.errors);
        }
        if (!full.found)
            continue;
        ASSERT_EQ(reduced.corners.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(cv::norm(reduced.corners[k] - full.corners[k]), 0.05) << k;
            // Marker 0 where it was rendered (the small one's corners are
            // coarse whichever way it is searched).
            EXPECT_LT(cv::norm(cv::Point2d(reduced.corners[k]) - c.photo.truth[c.truth][k]), 3)
                << k;
        }
    }
}

TEST(KeepMarkerZero, KeepsOnlyTheFirstMarkerZeroAmongSeveral) {
    using Corners = std::vector<std::vector<cv::Point2f>>;
    auto cornersFor = [](const std::vector<int>& ids) {
        Corners c;
        for (std::size_t i = 0; i < ids.size(); ++i)
            c.push_back(std::vector<cv::Point2f>(4, cv::Point2f(float(i), float(ids[i]))));
        return c;
    };
    struct Case {
        std::vector<int> ids;
        std::vector<int> keptIds;
        std::vector<int> keptPositions;  // which input entries remain
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{0}, {0}, {0}},
        {{7}, {7}, {0}},  // one marker of another id stays: the caller refuses it
        {{7, 0}, {0}, {1}},
        {{0, 7}, {0}, {0}},
        {{3, 0, 5, 0}, {0}, {1}},
        {{3, 5}, {3, 5}, {0, 1}},  // none is 0: both stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        std::vector<int> ids = c.ids;
        Corners corners = cornersFor(ids);
        KeepMarkerZero(ids, corners);
        EXPECT_EQ(ids, c.keptIds);
        ASSERT_EQ(corners.size(), c.keptPositions.size());
        for (std::size_t i = 0; i < corners.size(); ++i)
            EXPECT_EQ(corners[i][0].x, float(c.keptPositions[i]));
    }
}

TEST(MarkerObjectPoints, AreTheCornersOfTheSquareAndRefuseANonPositiveSide) {
    cv::Mat points;
    GetSingleMarkerObjectPoints1(0.5f, points);
    ASSERT_EQ(points.type(), CV_32FC3);
    ASSERT_EQ(points.size(), cv::Size(1, 4));
    const cv::Vec3f expected[] = {
        {-0.25f, 0.25f, 0}, {0.25f, 0.25f, 0}, {0.25f, -0.25f, 0}, {-0.25f, -0.25f, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points.at<cv::Vec3f>(i), expected[i]) << i;

    const std::vector<std::vector<cv::Point2f>> corners = {
        {{100, 100}, {200, 100}, {200, 200}, {100, 200}}};
    for (float side : {0.f, -1.f}) {
        SCOPED_TRACE(side);
        try {
            GetSingleMarkerObjectPoints1(side, points);
            ADD_FAILURE() << "no error";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.err, "markerLength > 0");
            EXPECT_EQ(e.code, cv::Error::StsAssert);
        }
        cv::Mat rvecs, tvecs;
        EXPECT_THROW(
            EstimatePoseSingleMarkers1(corners, side, cv::Mat(kK), cv::noArray(), rvecs, tvecs),
            cv::Exception);
    }
}
