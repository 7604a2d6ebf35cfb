#pragma once

// The program as a user starts it, with a measured scene: two photos of a
// textured ground with an ArUco marker, loaded through "Загрузка снимков"
// with their camera from the database, the marker recognised by the
// measuring-object dialog, stereo and mono points marked by clicks through
// their dialogs. Then saved, the program started anew with the document, the
// Plan exported to DXF and the document's streams read: the stage of the
// tests that check that what was shown before saving comes back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "document/DocStorage.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "orientation/CalibrationRecord.h"
#include "platform/Cp1251.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/app/TwoPhotos.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace scenedoc {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr double kSide = 1.7;  // the marker's side: the document's default side A-B
inline const char* const kMake = "Сцена";
inline const char* const kModel = "СК-2";
inline const char* const kSerial = "017";

inline CalibrationRecord TestCamera() {
    CalibrationRecord r;
    r.width = kWidth;
    r.height = kHeight;
    r.fpix = 1650;
    r.cx = 1003.2;
    r.cy = 744.9;
    return r;  // no distortion: the ground maps to the photo by a homography
}

// The ground as the camera sees it: a textured square of 8 x 8 m with the
// marker (side kSide) on a white sheet at the origin, its top edge towards +y.
inline cv::Mat RenderPhoto(CameraModel& model, const scene::TrueCamera& cam) {
    constexpr double kHalf = 4.0, kStep = 0.005;  // metres; metres per texture pixel
    const int n = static_cast<int>(std::lround(2 * kHalf / kStep));
    cv::RNG rng(23);
    cv::Mat coarse(n / 40, n / 40, CV_8U);
    rng.fill(coarse, cv::RNG::UNIFORM, 60, 190);
    cv::Mat ground;
    cv::resize(coarse, ground, cv::Size(n, n), 0, 0, cv::INTER_CUBIC);
    const int m = static_cast<int>(std::lround(kSide / kStep));
    const int margin = m / 4;
    const int origin = n / 2 - m / 2;
    ground(cv::Rect(origin - margin, origin - margin, m + 2 * margin, m + 2 * margin))
        .setTo(cv::Scalar(235));
    cv::Mat bits;
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 0, m, bits,
                          1);
    bits.copyTo(ground(cv::Rect(origin, origin, m, m)));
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
    return colour;
}

// The texts and the count of each entity of a DXF file.
struct DxfContent {
    std::multiset<std::string> texts;
    std::map<std::string, int> entities;
    bool operator==(const DxfContent& o) const {
        return texts == o.texts && entities == o.entities;
    }
};

inline DxfContent ReadDxf(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    std::vector<std::string> lines;
    std::istringstream in(platform::Cp1251ToUtf8(bytes));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    DxfContent out;
    bool entities = false, text = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::size_t start = lines[i].find_first_not_of(' ');
        const std::string code = start == std::string::npos ? "" : lines[i].substr(start);
        const std::string& value = lines[i + 1];
        if (code == "2" && value == "ENTITIES")
            entities = true;
        if (!entities)
            continue;
        if (code == "0") {
            text = value == "TEXT";
            if (value != "ENDSEC" && value != "EOF")
                ++out.entities[value];
        } else if (code == "1" && text) {
            out.texts.insert(value);
        }
    }
    return out;
}

inline std::string Describe(const DxfContent& dxf) {
    std::string out;
    for (const auto& [name, n] : dxf.entities)
        out += name + " " + std::to_string(n) + "; ";
    for (const std::string& t : dxf.texts)
        out += "\"" + t + "\" ";
    return out;
}

// Every stream of a compound file by name.
inline std::map<std::string, std::string> Streams(const std::string& path) {
    std::map<std::string, std::string> streams;
    DocStorage storage;
    storage.OpenStorage(path);
    for (const std::string& name : storage.StreamNames())
        streams[name] = storage.OpenStream(name).Bytes();
    storage.Release();
    return streams;
}

// How often `what` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace scenedoc

class SceneDocumentTest : public ::testing::Test {
protected:
    using D = CMainFrame::Dialog;

    void SetUp() override {
        folder = testenv::NewTempDir("scene");
        shots = {
            scene::LookAt("left", {-3.5, -6.0, 5.0}, {0.2, 0.1, 0.0}, {0, 0, 1}, scenedoc::kWidth,
                          scenedoc::kHeight),
            scene::LookAt("right", {4.5, -5.0, 5.5}, {-0.1, 0.2, 0.0}, {0, 0, 1}, scenedoc::kWidth,
                          scenedoc::kHeight),
        };
        CameraModel truth;
        truth.TakeCalibration(scenedoc::TestCamera());
        for (const scene::TrueCamera& cam : shots) {
            const std::string path = folder + "/" + cam.name + ".jpg";
            ASSERT_TRUE(cv::imwrite(path, scenedoc::RenderPhoto(truth, cam),
                                    {cv::IMWRITE_JPEG_QUALITY, 95}));
            paths.push_back(path);
        }
        Start({});
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }
    void TearDown() override {
        testenv::AnswerDialogsQuietly();
        start.reset();
        FrameState() = MainFrameState{};
    }

    // The program started anew, as a user starts it with these arguments.
    void Start(const QStringList& arguments) {
        start.reset();
        FrameState() = MainFrameState{};
        start.emplace(StartProgram(arguments));
        ASSERT_EQ(start->exitCode, 0);
        frame = start->frame.get();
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
    ManagPlan& Plan() { return frame->plans.Shown(); }
    // The camera that took the photo shown in the view, found by its file.
    const scene::TrueCamera& Shot(ViewId v) {
        const std::string file = Page(v)->pagePicture->GetFilePath();
        for (const scene::TrueCamera& cam : shots)
            if (file.find("/" + cam.name + ".jpg") != std::string::npos)
                return cam;
        ADD_FAILURE() << "no shot for " << file;
        return shots.front();
    }
    QPoint At(ViewId v, const cv::Point3d& p) { return twophotos::At(*frame, v, Shot(v), p); }
    void Click(ViewId v, const cv::Point3d& p) { twophotos::Click(*frame, v, At(v, p)); }
    void Press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void Choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        const int target = box->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
    }
    // Typed over the edit's text, key by key (Cyrillic too).
    void Type(QLineEdit* edit, const char* text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        testenv::ScriptedTextDialog::Type(edit, QString::fromUtf8(text));
    }
    void CloseWithEsc(D which) {
        QDialog* d = Dialog(which);
        ASSERT_NE(d, nullptr);
        QTest::keyClick(d, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame->IsDialogOpen(which));
    }
    // A key on the Plan view, which has the focus in the active main window.
    void PlanKey(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QApplication::setActiveWindow(frame);
        View(ViewId::Plan)->setFocus();
        QTest::keyClick(View(ViewId::Plan), key, mods);
        QApplication::processEvents();
    }

    // "Загрузка снимков": the camera chosen, both photos loaded; then the
    // marker recognised in "Объект измерения". The Plan view shows the plan
    // of the photos, fitted to the scene.
    void LoadPhotosAndRecognise() {
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        Choose(Control<QComboBox>(D::BmpPath, "1072"), QString::fromUtf8(scenedoc::kMake));
        Choose(Control<QComboBox>(D::BmpPath, "1073"), QString::fromUtf8(scenedoc::kModel));
        Choose(Control<QComboBox>(D::BmpPath, "1074"), QString::fromUtf8(scenedoc::kSerial));
        platform::SetOpenFileNamesHandler(
            [this](const platform::OpenFileRequest&) { return paths; });
        Press(Control<QPushButton>(D::BmpPath, "10416"));
        ASSERT_NE(Page(ViewId::LeftPhoto), nullptr);
        ASSERT_NE(Page(ViewId::RightPhoto), nullptr);
        CloseWithEsc(D::BmpPath);
        frame->Action(32775)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
        Press(Control<QPushButton>(D::Orient, "10428"));
        for (Manag* page : frame->photoSet.pages)
            ASSERT_NE(page->FindOrientir(), nullptr);
        CloseWithEsc(D::Orient);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }
    void FitPlan() {
        frame->plans.Show(1);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        View(ViewId::Plan)->update();
    }

    // Stereo points clicked on both photos in "Установка Стерео СТ".
    void MarkStereo(const std::vector<cv::Point3d>& points) {
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
        for (const cv::Point3d& p : points) {
            ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p));
            ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::RightPhoto), p));
            Click(ViewId::LeftPhoto, p);
            Click(ViewId::RightPhoto, p);
        }
        CloseWithEsc(D::MapNode);
    }

    // The device pixel of a Plan point (y up).
    QPoint PlanPixel(PointD at) {
        PointD d{at.x, -at.y};
        View(ViewId::Plan)->Port().WorldToDevice(d);
        return QPoint(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(-d.y)));
    }
    // The mouse moved onto a Plan point; hover and snapping run in the paint.
    void HoverPlan(PointD at) {
        ViewWidget* view = View(ViewId::Plan);
        QTest::mouseMove(view, PlanPixel(at) + QPoint(1, 0));
        view->repaint();
        QTest::mouseMove(view, PlanPixel(at));
        view->repaint();
    }
    void ClickPlan(PointD at) {
        HoverPlan(at);
        QTest::mouseClick(View(ViewId::Plan), Qt::LeftButton, {}, PlanPixel(at));
        View(ViewId::Plan)->repaint();
    }

    // Saved through "Сохранить" (asked for a name when the document has
    // none); the path.
    std::string Save(const std::string& name) {
        const std::string document = folder + "/" + name;
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        frame->OnFileSave();
        EXPECT_TRUE(std::filesystem::exists(document)) << document;
        EXPECT_FALSE(FrameState().bModified);
        return document;
    }
    // The shown Plan through "Экспорт в DXF".
    scenedoc::DxfContent ExportDxf(const std::string& name) {
        const std::string path = folder + "/" + name;
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {path};
        frame->Action(32788)->trigger();
        return scenedoc::ReadDxf(path);
    }
    // The document's Plan stream as text.
    std::string PlanStream(const std::string& document) {
        return platform::Cp1251ToUtf8(scenedoc::Streams(document).at("Plan"));
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string folder;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    std::vector<scene::TrueCamera> shots;
    std::vector<std::string> paths;
};
