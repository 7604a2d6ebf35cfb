#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/Manag.h"
#include "orientation/CameraModel.h"
#include "orientation/MZavod3.h"
#include "orientation/Orientir.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/orientation/MarkerPhotos.h"
#include "tests/orientation/MarkerPrints.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestEnvironment.h"

// The marker pictures installed for printing, as a user prints them: each
// shows the one marker "Расп. квадрат" looks for, black square of the side
// it states, with its white border, on the paper it is made for; and a photo
// of the printed sheet gives the measuring object and the camera's place
// when that side is typed in.
namespace {

using namespace markerphotos;
using namespace markerprints;

// The darkest pixel of the band around the black square that reaches
// `outward` pixels out from its edges, beginning `gap` pixels out (past the
// edge's own grey).
int DarkestAround(const cv::Mat& grey, const std::vector<cv::Point2f>& c, double gap,
                  double outward) {
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const cv::Point2f& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    int darkest = 255;
    for (int y = int(std::floor(y0 - outward)); y <= int(std::ceil(y1 + outward)); ++y)
        for (int x = int(std::floor(x0 - outward)); x <= int(std::ceil(x1 + outward)); ++x) {
            const bool inBand = x < x0 - gap || x > x1 + gap || y < y0 - gap || y > y1 + gap;
            if (!inBand)
                continue;
            if (x < 0 || y < 0 || x >= grey.cols || y >= grey.rows)
                return -1;  // the band leaves the picture: no full border
            darkest = std::min<int>(darkest, grey.at<uchar>(y, x));
        }
    return darkest;
}

std::string Simplified(const std::string& text) {
    return QString::fromStdString(text).simplified().toStdString();
}

}  // namespace

// Each picture, printed: one marker, marker 0 of the dictionary the
// recognition reads, upright, its black square of the side it states,
// within the paper's printable part, a white border of at least one cell
// around it; a PDF page is of its paper and says the side, and where it is
// typed, in words.
TEST(MarkerPictures, EachPrintsMarkerZeroAtItsStatedSideWithAWhiteBorder) {
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.file);
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::u8path(PathOf(p))));
        const Printed printed = Print(p);
        ASSERT_FALSE(printed.grey.empty());
        const FlatFind found = FindOnPrint(printed.grey);
        ASSERT_EQ(found.ids, std::vector<int>{0});
        const std::vector<cv::Point2f>& c = found.corners[0];
        EXPECT_NEAR(MeanSide(c) * printed.mmPerPixel, p.sideMm, 0.5);
        // Upright: corner 0 (top left as OpenCV numbers them) at the top left.
        EXPECT_NEAR(c[0].y, c[1].y, 1.0);
        EXPECT_NEAR(c[0].x, c[3].x, 1.0);
        EXPECT_LT(c[0].x, c[1].x);
        EXPECT_LT(c[0].y, c[3].y);

        const double cell = MeanSide(c) / 6;
        EXPECT_GE(DarkestAround(printed.grey, c, 2, cell - 1), 240) << "white border";

        const double widthMm = printed.grey.cols * printed.mmPerPixel;
        const double heightMm = printed.grey.rows * printed.mmPerPixel;
        if (IsPdf(p)) {
            EXPECT_NEAR(widthMm, p.paperWidthMm, 1.0);
            EXPECT_NEAR(heightMm, p.paperHeightMm, 1.0);
            EXPECT_NE(
                testenv::PdfInfo(PathOf(p), "Page size").find(std::string("(") + p.paper + ")"),
                std::string::npos);
            // The square and its border keep off a printer's unprintable edge.
            EXPECT_GT(c[0].x * printed.mmPerPixel - cell * printed.mmPerPixel, 8);
            EXPECT_LT(c[1].x * printed.mmPerPixel + cell * printed.mmPerPixel, widthMm - 8);
            EXPECT_GT(c[0].y * printed.mmPerPixel - cell * printed.mmPerPixel, 8);
            const std::string text = Simplified(testenv::PdfPageText(PathOf(p), 1));
            const std::string side = std::to_string(int(p.sideMm)) + " мм";
            EXPECT_NE(text.find("сторона чёрного квадрата равна " + side), std::string::npos)
                << text;
            EXPECT_NE(text.find("в поле «A --> B» окна «Установка ориентира»"), std::string::npos)
                << text;
        } else {
            // The picture is the marker and its border, for the paper's
            // printable part.
            EXPECT_LE(widthMm, p.paperWidthMm - 16);
            EXPECT_LE(heightMm, p.paperHeightMm - 16);
            EXPECT_GT(widthMm, p.paperWidthMm * 0.6);
        }
    }
}

namespace {

// The photo the test camera takes from `view` of the printed sheet lying on
// textured ground, the marker's centre at the Plan's origin and its top edge
// towards +y: the print warped by the projection's homography at four times
// the photo's size, averaged down, with light noise; ink and paper as a
// camera sees them.
cv::Mat PhotoOfSheet(const Printed& sheet, const cv::Point2d& markerCentre, const View& view,
                     int seed) {
    cv::RNG rng(static_cast<std::uint64_t>(seed) * 7919 + 5);
    cv::Mat canvas = SupersampledGround(rng);
    const cv::Size big = canvas.size();
    const cv::Matx33d kBig = SupersampledCamera();

    // Print pixel -> Plan metres -> camera -> big photo pixel.
    const double s = sheet.mmPerPixel / 1000;
    const cv::Matx33d toPlan(s, 0, -markerCentre.x * s, 0, -s, markerCentre.y * s, 0, 0, 1);
    const cv::Matx33d r = view.PlanToCamera();
    const cv::Vec3d t = -(r * view.eye);
    const cv::Matx33d groundToCamera(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0),
                                     r(2, 1), t[2]);
    const cv::Matx33d h = kBig * groundToCamera * toPlan;

    cv::Mat paper, warped, cover;
    sheet.grey.convertTo(paper, CV_32F, (235.0 - 25.0) / 255.0, 25.0);
    cv::warpPerspective(paper, warped, h, big, cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(sheet.grey.size(), CV_32F, cv::Scalar(1)), cover, h, big,
                        cv::INTER_LINEAR);
    canvas = warped.mul(cover) + canvas.mul(1 - cover);
    return AveragedDown(canvas, rng);
}

class PrintedMarkerPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        Calibrate(camera);
        previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageRequest& r) {
            said.push_back(r.text);
            return platform::MsgResult::Ok;
        });
    }
    void TearDown() override { platform::SetMessageBoxHandler(previousHandler); }

    CameraModel camera;
    std::vector<std::string> said;
    platform::MessageBoxHandler previousHandler;
};

}  // namespace

// A photo of each printed picture, from the front at a slant and from the
// side turned, about seven sides of the square away: with the stated side
// typed in, "Расп. квадрат" finds the object on the black square's corners
// and puts the camera where it stood.
TEST_F(PrintedMarkerPhotos, TheStatedSideGivesTheCameraItsPlace) {
    struct Slant {
        const char* name;
        cv::Vec3d eye, target, up;  // in sides of the black square
    };
    const Slant slants[] = {
        {"front, slanting", {0.4, -4.4, 5.6}, {0, 0, 0}, {0, 1, 0}},
        {"side, turned", {-4.5, -3.0, 4.2}, {0.1, 0.1, 0}, {-1, 1, 0}},
    };
    int seed = 0;
    for (const Picture& p : kPictures) {
        const Printed printed = Print(p);
        ASSERT_FALSE(printed.grey.empty()) << p.file;
        const FlatFind flat = FindOnPrint(printed.grey);
        ASSERT_EQ(flat.ids, std::vector<int>{0}) << p.file;
        const double trueSide = MeanSide(flat.corners[0]) * printed.mmPerPixel / 1000;
        const double statedSide = p.sideMm / 1000;
        for (const Slant& slant : slants) {
            SCOPED_TRACE(std::string(p.file) + ", " + slant.name);
            const View view{slant.name, slant.eye * trueSide, slant.target * trueSide, slant.up};
            Manag page;
            LoadPicture(page, PhotoOfSheet(printed, Centre(flat.corners[0]), view, ++seed),
                        "IMG_1.JPG");
            said.clear();
            RecognizeArucoMarkers({&page}, statedSide, 0);
            EXPECT_TRUE(said.empty()) << said.front();
            Orientir* o = page.FindOrientir();
            ASSERT_NE(o, nullptr);
            ASSERT_EQ(o->corners.size(), 4u);
            EXPECT_LT(CornerRms(*o, Project(view, kK, MarkerCorners({0, 0, 0, trueSide}))), 0.3);
            const double distance = cv::norm(view.eye);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(o->cameraPos[i], view.eye[i], 0.005 * distance) << i;
        }
    }
}
