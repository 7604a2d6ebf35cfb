#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/ContextHelp.h"
#include "host/DialogHelp.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/ShownTexts.h"
#include "tests/app/UserMenu.h"
#include "tests/orientation/MarkerPrints.h"

// The marker a user prints and lays down: found through the folder button
// of "Установка ориентира", printed, photographed from two sides, its
// printed side typed in, recognised by "Расп. квадрат", saved and opened
// anew.
namespace {

namespace fs = std::filesystem;

// The print lying on the ground, its marker's centre at the origin and its
// top edge towards +y, on a textured ground, as `cam` takes it.
cv::Mat PhotoOfPrint(CameraModel& truth, const scene::TrueCamera& cam,
                     const markerprints::Printed& print, const cv::Point2d& markerCentre,
                     int seed) {
    const double s = print.mmPerPixel / 1000;
    const double w = print.grey.cols, h = print.grey.rows;
    // The print's pixel edges -0.5 and w - 0.5 (h - 0.5) on the ground.
    auto ground = [&](double u, double v) {
        return cv::Point3d((u - markerCentre.x) * s, -(v - markerCentre.y) * s, 0);
    };
    const std::vector<cv::Point3d> corners{ground(-0.5, -0.5), ground(w - 0.5, -0.5),
                                           ground(w - 0.5, h - 0.5), ground(-0.5, h - 0.5)};
    const std::vector<cv::Point2d> image = scene::ProjectToImage(truth, cam, corners);
    const std::vector<cv::Point2f> from{{-0.5f, -0.5f},
                                        {float(w) - 0.5f, -0.5f},
                                        {float(w) - 0.5f, float(h) - 0.5f},
                                        {-0.5f, float(h) - 0.5f}};
    const std::vector<cv::Point2f> to(image.begin(), image.end());
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);

    cv::RNG rng(seed);
    cv::Mat coarse(cam.height / 25, cam.width / 25, CV_8U);
    rng.fill(coarse, cv::RNG::UNIFORM, 60, 190);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(cam.width, cam.height), 0, 0, cv::INTER_CUBIC);
    cv::Mat paper;
    print.grey.convertTo(paper, CV_8U, (235.0 - 25.0) / 255.0, 25.0);
    cv::warpPerspective(paper, photo, homography, photo.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    cv::Mat colour;
    cv::cvtColor(photo, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

class MarkerPicturesTest : public SceneDocumentTest {
protected:
    // The program started with the test camera in its database; no photos
    // yet: they are taken of the print.
    void SetUp() override {
        folder = testenv::NewTempDir("printed marker");
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }

    // "Установка ориентира" from the menu, its folder button clicked: the
    // folders the desktop was asked to open.
    std::vector<std::string> OpenMarkerFolder() {
        std::vector<std::string> opened;
        const platform::OpenHandler previous =
            platform::SetOpenWithDesktopHandler([&](const std::string& path) {
                opened.push_back(path);
                return true;
            });
        usermenu::Choose(*frame, "Обработка снимков", 32775);
        Press(Control<QPushButton>(D::Orient, "10481"));
        platform::SetOpenWithDesktopHandler(previous);
        return opened;
    }
};

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::u8path(dir)))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The folder button opens the installed folder of the marker pictures: a
// PDF and a PNG for A4 and for A3, named by the paper and the side. The
// page F1 opens in the dialog tells where they are and how one is printed
// and measured, naming the files that are there and the window's own
// controls.
TEST_F(MarkerPicturesTest, TheFolderButtonOpensThePicturesTheHelpDescribes) {
    const std::vector<std::string> opened = OpenMarkerFolder();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], platform::DataFolder() + "Aruco");
    ASSERT_TRUE(fs::is_directory(fs::u8path(opened[0])));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::vector<std::string> pictures = FilesIn(opened[0]);
    EXPECT_EQ(pictures, (std::vector<std::string>{"Маркер_A3_200мм.pdf", "Маркер_A3_200мм.png",
                                                  "Маркер_A4_140мм.pdf", "Маркер_A4_140мм.png"}));

    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(HelpPagePath(DialogHelpTopic(D::Orient)), bytes));
    const QString help = QString::fromUtf8(bytes);
    for (const std::string& name : pictures)
        if (name.ends_with(".pdf"))
            EXPECT_TRUE(help.contains(QString::fromStdString(name))) << name;
    const QRegularExpression file(QString::fromUtf8("Маркер_[^ ,.<«»]+\\.(pdf|png)"));
    for (auto it = file.globalMatch(help); it.hasNext();) {
        const std::string named = it.next().captured(0).toStdString();
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), named), pictures.end()) << named;
    }
    std::set<QString> shown;
    showntexts::Add(*frame, shown);
    showntexts::Add(*Dialog(D::Orient), shown);
    auto* kind = Control<QComboBox>(D::Orient, "10153");
    ASSERT_NE(kind, nullptr);
    for (int i = 0; i < kind->count(); ++i)
        shown.insert(kind->itemText(i));
    for (const char* name : {"Установка ориентира", "Расп. квадрат", "A --&gt; B", "Квадрат"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8("<span class=\"ui\">%1</span>").arg(name)))
            << name;
        QString text = QString::fromUtf8(name);
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        EXPECT_TRUE(shown.count(text)) << name;
    }
    CloseWithEsc(D::Orient);
}

// The A4 picture from that folder printed, laid down and photographed from
// two sides; its printed side, as the sheet states it, typed into "A --> B":
// "Расп. квадрат" sets the object on both photos, the cameras stand where
// they stood, and so they do in the document saved and opened anew.
TEST_F(MarkerPicturesTest, APhotographedPrintWithItsSideTypedInPlacesTheCameras) {
    const std::vector<std::string> opened = OpenMarkerFolder();
    ASSERT_EQ(opened.size(), 1u);
    CloseWithEsc(D::Orient);
    const std::string pdf = opened[0] + "/Маркер_A4_140мм.pdf";
    const markerprints::Printed print = markerprints::PrintFile(pdf);
    ASSERT_FALSE(print.grey.empty());
    const markerprints::FlatFind flat = markerprints::FindOnPrint(print.grey);
    ASSERT_EQ(flat.ids, std::vector<int>{0});
    // The side the sheet states, read as a user reads it.
    const QString words = QString::fromStdString(testenv::PdfPageText(pdf, 1)).simplified();
    const QRegularExpressionMatch stated =
        QRegularExpression(QString::fromUtf8("сторона чёрного квадрата равна (\\d+) мм"))
            .match(words);
    ASSERT_TRUE(stated.hasMatch()) << words.toStdString();
    const QString typed = QString::number(stated.captured(1).toInt() / 1000.0);
    ASSERT_EQ(typed, QStringLiteral("0.14"));

    shots = {scene::LookAt("left", {-0.45, -0.8, 0.75}, {0.02, 0.01, 0.0}, {0, 0, 1},
                           scenephotos::kWidth, scenephotos::kHeight),
             scene::LookAt("right", {0.55, -0.7, 0.8}, {-0.01, 0.02, 0.0}, {0, 0, 1},
                           scenephotos::kWidth, scenephotos::kHeight)};
    CameraModel truth;
    truth.TakeCalibration(scenephotos::TestCamera());
    paths.clear();
    int seed = 3;
    for (const scene::TrueCamera& cam : shots) {
        const std::string path = folder + "/" + cam.name + ".jpg";
        ASSERT_TRUE(cv::imwrite(
            path, PhotoOfPrint(truth, cam, print, markerprints::Centre(flat.corners[0]), seed++),
            {cv::IMWRITE_JPEG_QUALITY, 95}));
        paths.push_back(path);
    }
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    usermenu::Choose(*frame, "Обработка снимков", 32775);
    ASSERT_NO_FATAL_FAILURE(Type(Control<QLineEdit>(D::Orient, "1036"), typed.toUtf8().data()));
    QTest::keyClick(Control<QLineEdit>(D::Orient, "1036"), Qt::Key_Return);
    Press(Control<QPushButton>(D::Orient, "10428"));
    CloseWithEsc(D::Orient);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    auto expectCamerasInPlace = [&] {
        EXPECT_DOUBLE_EQ(frame->photoSet.dABi, 0.14);
        ASSERT_EQ(frame->photoSet.pages.size(), 2u);
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            const scene::TrueCamera& cam = Shot(v);
            SCOPED_TRACE(cam.name);
            ASSERT_NE(Page(v)->FindOrientir(), nullptr);
            const double distance = cv::norm(cam.centre);
            EXPECT_NEAR(Page(v)->cameraPosition.x, cam.centre[0], 0.005 * distance);
            EXPECT_NEAR(Page(v)->cameraPosition.y, cam.centre[1], 0.005 * distance);
            EXPECT_NEAR(Page(v)->cameraPosition.z, cam.centre[2], 0.005 * distance);
        }
    };
    expectCamerasInPlace();
    const std::string saved = folder + "/маркер.mrv";
    usermenu::SaveAs(*frame, saved);
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(saved)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    expectCamerasInPlace();
}
