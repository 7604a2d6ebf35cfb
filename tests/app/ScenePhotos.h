#pragma once

// Photos of a measured scene taken by a known camera: a textured ground with
// an ArUco marker at the origin. And the program as a user starts it, with
// the steps a user takes to load the photos through "Загрузка снимков": the
// stage of the tests that follow the user from the photos to the Plan and the
// saved document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/MainFrame.h"
#include "app/SmallButtDlg.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "orientation/CalibrationRecord.h"
#include "orientation/CameraModel.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tests/app/ProgramStart.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/ChooseByKeys.h"
#include "tests/support/TestEnvironment.h"

namespace scenephotos {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr double kSide = 1.7;  // the marker's side: the document's default side A-B

// The camera that takes the photos, as the camera database holds it.
inline CalibrationRecord TestCamera() {
    CalibrationRecord r;
    r.width = kWidth;
    r.height = kHeight;
    r.fpix = 1650;
    r.cx = 1003.2;
    r.cy = 744.9;
    return r;  // no distortion: the ground maps to the photo by a homography
}

// The marker seen from its left and from its right.
inline std::vector<scene::TrueCamera> LeftAndRight() {
    return {
        scene::LookAt("left", {-3.5, -6.0, 5.0}, {0.2, 0.1, 0.0}, {0, 0, 1}, kWidth, kHeight),
        scene::LookAt("right", {4.5, -5.0, 5.5}, {-0.1, 0.2, 0.0}, {0, 0, 1}, kWidth, kHeight),
    };
}

// The ground as the camera sees it: a textured square of 8 x 8 m, its
// texture drawn from `seed`, with the marker (of the side given) on a white
// sheet at the origin, the marker's top edge towards +y; the `dots` of the
// scene drawn as red spots.
inline cv::Mat RenderPhoto(CameraModel& model, const scene::TrueCamera& cam, int seed,
                           const std::vector<cv::Point3d>& dots = {}, double side = kSide) {
    constexpr double kHalf = 4.0, kStep = 0.005;  // metres; metres per texture pixel
    const int n = static_cast<int>(std::lround(2 * kHalf / kStep));
    cv::RNG rng(seed);
    cv::Mat coarse(n / 40, n / 40, CV_8U);
    rng.fill(coarse, cv::RNG::UNIFORM, 60, 190);
    cv::Mat ground;
    cv::resize(coarse, ground, cv::Size(n, n), 0, 0, cv::INTER_CUBIC);
    const int m = static_cast<int>(std::lround(side / kStep));
    const int margin = m / 4;
    const int origin = n / 2 - m / 2;  // pixel edge at x = -side / 2
    ground(cv::Rect(origin - margin, origin - margin, m + 2 * margin, m + 2 * margin))
        .setTo(cv::Scalar(235));
    cv::Mat bits;
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 0, m, bits,
                          1);
    bits.copyTo(ground(cv::Rect(origin, origin, m, m)));

    // Texture pixel edges -0.5 and n - 0.5 lie at -kHalf and kHalf; rows run
    // towards -y.
    const std::vector<cv::Point3d> corners{
        {-kHalf, kHalf, 0}, {kHalf, kHalf, 0}, {kHalf, -kHalf, 0}, {-kHalf, -kHalf, 0}};
    const std::vector<cv::Point2d> image = scene::ProjectToImage(model, cam, corners);
    const std::vector<cv::Point2f> from{
        {-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
    const std::vector<cv::Point2f> to(image.begin(), image.end());
    cv::Mat photo;
    cv::warpPerspective(ground, photo, cv::getPerspectiveTransform(from, to),
                        cv::Size(cam.width, cam.height), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(128));
    cv::Mat colour;
    cv::cvtColor(photo, colour, cv::COLOR_GRAY2BGR);
    if (!dots.empty())
        for (const cv::Point2d& p : scene::ProjectToImage(model, cam, dots))
            cv::circle(colour, p, 4, cv::Scalar(0, 0, 255), cv::FILLED);
    return colour;
}

}  // namespace scenephotos

// The photos of `shots` taken into `folder` (their files in `paths`), the
// program started as a user starts it, and the steps of its dialogs.
class ScenePhotosTest : public ::testing::Test {
protected:
    using D = CMainFrame::Dialog;
    using DotsOf = std::function<std::vector<cv::Point3d>(const scene::TrueCamera&)>;

    void TearDown() override {
        testenv::AnswerDialogsQuietly();
        start.reset();
        FrameState() = MainFrameState{};
    }

    // Every shot taken with the true camera, whatever the program knows yet,
    // on the ground drawn from `seed`, with the dots `dotsOf` gives for it
    // and a marker of the side given.
    void TakePhotos(int seed, const DotsOf& dotsOf = {}, double side = scenephotos::kSide) {
        CameraModel truth;
        truth.TakeCalibration(scenephotos::TestCamera());
        for (const scene::TrueCamera& cam : shots) {
            const std::string path = folder + "/" + cam.name + ".jpg";
            const std::vector<cv::Point3d> dots = dotsOf ? dotsOf(cam) : std::vector<cv::Point3d>{};
            ASSERT_TRUE(cv::imwrite(path, scenephotos::RenderPhoto(truth, cam, seed, dots, side),
                                    {cv::IMWRITE_JPEG_QUALITY, 95}));
            paths.push_back(path);
        }
    }

    // The program started anew, as a user starts it with these arguments.
    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, arguments));
        frame->activateWindow();
        QApplication::processEvents();
    }

    QDialog* Dialog(D which) { return frame->DialogOf(which); }
    template <class T>
    T* Control(D which, const char* id) {
        QDialog* d = Dialog(which);
        return d ? d->template findChild<T*>(QString::fromLatin1(id)) : nullptr;
    }
    ViewWidget* View(ViewId v) { return frame->View(v); }
    Manag* Page(ViewId v) { return frame->ShownPage(v); }
    // The camera that took the photo shown in the view, found by its file:
    // the program orders the photos by their direction.
    const scene::TrueCamera& Shot(ViewId v) {
        const std::string file = Page(v)->pagePicture->GetFilePath();
        for (const scene::TrueCamera& cam : shots)
            if (file.find("/" + cam.name + ".jpg") != std::string::npos)
                return cam;
        ADD_FAILURE() << "no shot for " << file;
        return shots.front();
    }
    void Press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void Choose(QComboBox* box, const QString& text) { testenv::ChooseByKeys(box, text); }
    void CloseWithEsc(D which) {
        QDialog* d = Dialog(which);
        ASSERT_NE(d, nullptr);
        QTest::keyClick(d, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame->IsDialogOpen(which));
    }
    // A key in the view, which has the focus in the active main window.
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers, ViewId in) {
        QApplication::setActiveWindow(frame);
        View(in)->setFocus();
        QTest::keyClick(View(in), key, modifiers);
        QApplication::processEvents();
    }
    // "Новая линия" in the open line panel, clicked as a user clicks it.
    void ChooseNewLine() {
        auto* kind = Control<QRadioButton>(D::Parall, "10202");
        ASSERT_NE(kind, nullptr);
        if (!kind->isChecked())
            QTest::mouseClick(kind, Qt::LeftButton, {}, QPoint(8, kind->height() / 2));
        ASSERT_TRUE(kind->isChecked());
    }

    // The camera chosen in "Загрузка снимков" by its make, model and serial
    // number.
    void ChooseCamera(const char* make, const char* model, const char* serial) {
        Choose(Control<QComboBox>(D::BmpPath, "1072"), QString::fromUtf8(make));
        Choose(Control<QComboBox>(D::BmpPath, "1073"), QString::fromUtf8(model));
        Choose(Control<QComboBox>(D::BmpPath, "1074"), QString::fromUtf8(serial));
    }
    // "Загрузка снимков": the camera chosen, then every photo loaded; the
    // dialog is left open.
    void LoadPhotosWithCamera(const char* make, const char* model, const char* serial) {
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        ChooseCamera(make, model, serial);
        platform::SetOpenFileNamesHandler(
            [this](const platform::OpenFileRequest&) { return paths; });
        Press(Control<QPushButton>(D::BmpPath, "10416"));
        ASSERT_NE(Page(ViewId::LeftPhoto), nullptr);
        ASSERT_NE(Page(ViewId::RightPhoto), nullptr);
    }

    // Both photo views step with their buttons to the pages asked for.
    void ShowPhotoPair(Manag* left, Manag* right) {
        ASSERT_TRUE(left && right && left != right);
        if (Page(ViewId::RightPhoto) == left)
            Press(frame->pRightSmallButtDlg->NextButton());
        for (int i = 0; i < 8 && Page(ViewId::LeftPhoto) != left; ++i)
            Press(frame->pLeftSmallButtDlg->NextButton());
        for (int i = 0; i < 8 && Page(ViewId::RightPhoto) != right; ++i)
            Press(frame->pRightSmallButtDlg->NextButton());
        ASSERT_EQ(Page(ViewId::LeftPhoto), left);
        ASSERT_EQ(Page(ViewId::RightPhoto), right);
    }

    // "Объект измерения": the marker recognised on every photo.
    void RecogniseMarkers() {
        frame->Action(32775)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
        Press(Control<QPushButton>(D::Orient, "10428"));
        for (Manag* page : frame->photoSet.pages)
            ASSERT_NE(page->FindOrientir(), nullptr);
        CloseWithEsc(D::Orient);
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string folder;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    std::vector<scene::TrueCamera> shots;
    std::vector<std::string> paths;
};
