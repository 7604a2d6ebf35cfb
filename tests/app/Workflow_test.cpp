#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <QPrinter>
#include <QProcess>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/BmpPathDlg.h"
#include "app/MainFrame.h"
#include "app/TextDlg.h"
#include "app/PropDlg.h"
#include "app/SmallButtDlg.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/Vor2Page3.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "crater/CraterCharge.h"
#include "crater/Voronka.h"
#include "exports/PixelExport.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Geometry.h"
#include "model/ManagPlanSum.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "model/TsNode.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "orientation/MZavod3.h"
#include "orientation/MapNodeOrient.h"
#include "orientation/OrientLine.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "orientation/PointMulti2.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/ColorDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtPrintDialog.h"
#include "model/NumberFormat.h"
#include "model/Settings.h"
#include "shapes/Arc1.h"
#include "shapes/DimLine.h"
#include "shapes/DimPlan.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"
#include "shapes/TextDialog.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/ScenePhotos.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

// The main road of the program, as a user walks it: load two photos and
// choose their camera, set the measuring object, mark a stereo and a mono
// point, see them on the Plan, save and reopen.
namespace {

using savedfiles::DxfContent;
using savedfiles::ElementText;
using savedfiles::ExpectSameStreams;
using savedfiles::ReadDxf;
using savedfiles::Streams;
using scenephotos::kHeight;
using scenephotos::kSide;
using scenephotos::kWidth;
using scenephotos::TestCamera;
const char* const kMake = "Тестовая";
const char* const kModel = "ТК-1";
const char* const kSerial = "001";
constexpr int kGroundSeed = 11;  // the texture of the ground in every photo

class WorkflowTest : public ScenePhotosTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("workflow");

        shots = scenephotos::LeftAndRight();
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (test.find("ThreePhotos") != std::string::npos ||
            test.find("TwoMeasuringObjects") != std::string::npos)
            shots.push_back(scene::LookAt("third", {1.0, 6.5, 6.0}, {0.0, -0.3, 0.0}, {0, 0, 1},
                                          kWidth, kHeight));
        if (test.find("TwoMeasuringObjects") != std::string::npos)
            shots.push_back(scene::LookAt("fourth", {-6.0, 2.5, 5.5}, {0.2, -0.2, 0.0}, {0, 0, 1},
                                          kWidth, kHeight));
        // A second marker lies elsewhere, turned: its two photos are taken
        // in its own frame, where the program measures them.
        if (test.find("SecondObjectElsewhere") != std::string::npos) {
            secondElsewhere = true;
            for (const auto& [name, eye] : {std::pair{"third", cv::Vec3d{3.5, -5.0, 6.0}},
                                            std::pair{"fourth", cv::Vec3d{10.5, 5.5, 6.0}}})
                shots.push_back(scene::LookAt(name, cv::Vec3d(InSecondFrame(cv::Point3d(eye))),
                                              cv::Vec3d(InSecondFrame({4.8, 0.9, 0.0})), {0, 0, 1},
                                              kWidth, kHeight));
        }
        // The points of the scene drawn as dots.
        ASSERT_NO_FATAL_FAILURE(TakePhotos(kGroundSeed, [this](const scene::TrueCamera& cam) {
            std::vector<cv::Point3d> dots{kStereo, kMono};
            if (secondElsewhere)
                dots = {kStereo, kMono, kStitchFrom, kStitchTo};
            for (cv::Point3d& dot : dots)
                dot = Local(cam, dot);
            return dots;
        }));

        // The program as it starts, with the seeded camera database and the
        // camera of these photos added to it. The text tests see the text
        // dialog the start-up gives, not the quiet one of the tests.
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .find("Text") != std::string::npos)
            SetTextDialogHandler({});
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(kMake, kModel, kSerial, TestCamera()));
    }

    QPoint At(ViewId v, const cv::Point3d& p) {
        return twophotos::At(*frame, v, Shot(v), Local(Shot(v), p));
    }
    // A point of the scene in the frame of the marker the camera's photo was
    // measured on: the second marker's for its photos, else the scene's.
    cv::Point3d Local(const scene::TrueCamera& cam, const cv::Point3d& p) const {
        return secondElsewhere && (cam.name == "third" || cam.name == "fourth") ? InSecondFrame(p)
                                                                                : p;
    }
    static cv::Point3d InSecondFrame(const cv::Point3d& p) {
        const double c = std::cos(-kSecondTurn), s = std::sin(-kSecondTurn);
        const double x = p.x - kSecondX, y = p.y - kSecondY;
        return {c * x - s * y, s * x + c * y, p.z};
    }
    // How far on the ground one device pixel of the view reaches at the point.
    double DevicePixelOnGround(ViewId v, const cv::Point3d& p) {
        const double photoPixels = 1.0 / View(v)->Port().GetMatrix().m11;
        const double distance = cv::norm(cv::Vec3d(p) - Shot(v).centre);
        return photoPixels * distance / TestCamera().fpix;
    }
    void ClickAt(ViewId v, QPoint at) { twophotos::Click(*frame, v, at); }
    void Click(ViewId v, const cv::Point3d& p) { ClickAt(v, At(v, p)); }
    // In the open "Загрузка снимков": the photo's row clicked, then the
    // button that deletes it. A photo with points asks first: the question
    // (into `question` when given) is taken off the record, its "Да" (the
    // recorder's first button) given.
    void DeleteListedPhoto(const std::string& file, std::string* question = nullptr);
    // R on the Plan view opens the axis-turn dialog.
    void OpenAxisTurn() {
        View(ViewId::Plan)->setFocus();
        QTest::keyClick(View(ViewId::Plan), Qt::Key_R);
        QApplication::processEvents();
        ASSERT_TRUE(frame->IsDialogOpen(D::RotAxis));
    }
    // An angle of the axis-turn dialog stepped by its arrows: up for a
    // positive count of clicks, down for a negative one.
    void StepAngle(const char* id, int clicks) {
        auto* arrows = Control<QAbstractSpinBox>(D::RotAxis, id);
        ASSERT_NE(arrows, nullptr) << id;
        for (int i = 0; i < std::abs(clicks); ++i)
            clicks > 0 ? arrows->stepUp() : arrows->stepDown();
    }
    // The stitch tool from the menu, with the photos of the two markers shown.
    void StitchTool() {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
        usermenu::Choose(*frame, "Вид", 32830);
        ASSERT_EQ(FrameState().iMode, ToolMode::OrientLine);
    }
    // The points of the photo in the view clicked in turn, each where the
    // view snaps onto it: a line from the first to the second.
    void ClickPoints(ViewId v, std::vector<int> numbers) {
        for (int n : numbers) {
            MapNode* node = Page(v)->FindNode(n);
            ASSERT_NE(node, nullptr);
            const QPoint at = twophotos::Device(*frame, v, node->position);
            QTest::mouseMove(View(v), at);
            View(v)->repaint();  // the snap search runs in the paint pass
            ClickAt(v, at);
        }
    }
    // The partial plan of two photos shown as a user shows it: the join
    // command shows the plan of the left photo, Esc leaves it shown.
    void ShowPlanOfPhotos(const std::string& left, const std::string& right) {
        ShowPhotoPair(PhotoNamed(left), PhotoNamed(right));
        frame->Action(32831)->trigger();
        QTest::keyClick(View(ViewId::Plan), Qt::Key_Escape);
    }

    // "Рисование → Линия", the panel moved off the Plan as a user moves it,
    // "Новая линия", then two clicks on the Plan.
    void DrawLine(PointD a, PointD b);
    void LoadPhotosAndChooseCamera();
    void MarkPoints();
    // The photos loaded, their marker recognised, then the points marked.
    void RecogniseAndMarkPoints() {
        LoadPhotosAndChooseCamera();
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        MarkPoints();
    }
    void MarkPointsAndCheckThePlan();
    void CheckThePlan();
    void TextsKeepTheirNodes(int planIndex);
    void PosePhotosOfMeasuringObjectTwo();
    // Four photos, of the scene's marker (left, right) and of the second
    // one (third, fourth, measuring object 2), posed by recognition; the two
    // stitch points marked on each pair as stereo points and a mono point on
    // a photo of each, the stitch points joined by stitch lines through the
    // program, both partial plans joined to the general plan by clicks.
    // Without `stitch` no stitch line is drawn; with `lines`, a line with
    // free ends is drawn on each partial plan before it joins.
    void StitchAndJoinSecondObject(bool stitch = true, bool lines = false);
    Manag* PhotoNamed(const std::string& name);
    // With the stitch line tool on: a line from point 1 to point 2 on each
    // shown photo, each end clicked where the view snaps it onto its point.
    void ClickStitchLines();
    // Photos posed and points marked, the partial Plan shown: three corners of
    // the measuring object, the mono point and the stereo point, the nodes a
    // crater is outlined on. Empty after a failure.
    std::vector<MapNode*> CraterNodes() {
        RecogniseAndMarkPoints();
        if (HasFatalFailure())
            return {};
        frame->plans.Show(series);
        ManagPlan& plan = frame->plans.Plan(series);
        Manag* left = Page(ViewId::LeftPhoto);
        Manag* right = Page(ViewId::RightPhoto);
        MapNode* stereo = plan.FindNodeByNumber(1, left->pageNumber, right->pageNumber);
        MapNodeMono* mono = plan.FindMonoByNumber(1, left->pageNumber);
        Orientir* object = nullptr;
        for (Shape* s : plan.nodeList)
            if (auto* o = dynamic_cast<Orientir*>(s))
                object = o;
        if (!stereo || !mono || !object || object->corners.size() != 4) {
            ADD_FAILURE() << "the crater's nodes are not all on the Plan";
            return {};
        }
        return {&object->corners[0], &object->corners[1], &object->corners[2], mono, stereo};
    }
    // Saves the document under `name` in the test folder through the save
    // command, then closes the program and starts it anew with the document
    // on its command line; the messages before the restart are returned.
    std::vector<std::string> SaveAndRestart(const std::string& name) {
        const std::string document = folder + "/" + name;
        platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
            return std::optional<std::string>(document);
        });
        frame->OnFileSave();
        EXPECT_TRUE(std::filesystem::exists(document));
        const std::vector<std::string> seen = messages.Texts();
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)});
        return seen;
    }
    // "Файл" -> "Сохранить как" answered with `document`, then the program
    // started anew with it on its command line; neither says anything.
    void SaveAsAndRestart(const std::string& document) {
        usermenu::SaveAs(*frame, document);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    cv::Point3d stereoExpected, monoExpected;
    double clickReach = 0;
    double poseTolerance = 0.01;  // metres
    const cv::Point3d kStereo{0.9, -1.2, 0.6};
    const cv::Point3d kMono{-1.5, 0.8, 0.0};
    // Seen on the photos of both markers: the ends of the stitch lines.
    const cv::Point3d kStitchFrom{2.2, 0.0, 0.5};
    const cv::Point3d kStitchTo{2.6, 1.8, 0.0};
    static constexpr double kSecondX = 6.0, kSecondY = 1.0;  // the second marker's centre
    static constexpr double kSecondTurn = 35 * 3.14159265358979 / 180;
    bool secondElsewhere = false;
    int series = 1;  // the measuring object of the photos, and so their plan
};

}  // namespace

namespace {

using D = CMainFrame::Dialog;

// The ray of the true camera through a photo pixel (y up).
struct Ray {
    cv::Vec3d origin, direction;
};

Ray RayThrough(const scene::TrueCamera& cam, PointD pixel) {
    const CalibrationRecord k = TestCamera();
    const cv::Vec3d inCamera((pixel.x - k.cx) / k.fpix, (cam.height - pixel.y - k.cy) / k.fpix, 1);
    return {cam.centre, cv::normalize(cam.planToCamera.t() * inCamera)};
}

cv::Point3d OnGround(const Ray& r) {
    const double t = -r.origin[2] / r.direction[2];
    return cv::Point3d(r.origin + t * r.direction);
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The middle of the shortest segment between two rays.
cv::Point3d Closest(const Ray& a, const Ray& b) {
    const cv::Vec3d w = a.origin - b.origin;
    const double aa = a.direction.dot(a.direction), ab = a.direction.dot(b.direction),
                 bb = b.direction.dot(b.direction), aw = a.direction.dot(w),
                 bw = b.direction.dot(w);
    const double den = aa * bb - ab * ab;
    const double s = (ab * bw - bb * aw) / den, t = (aa * bw - ab * aw) / den;
    return cv::Point3d((a.origin + s * a.direction + b.origin + t * b.direction) * 0.5);
}

}  // namespace

void WorkflowTest::DeleteListedPhoto(const std::string& file, std::string* question) {
    auto* list = Control<QTableWidget>(D::BmpPath, "10234");
    ASSERT_NE(list, nullptr);
    int row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (FileName(list->item(r, 1)->text().toStdString()) == file)
            row = r;
    ASSERT_GE(row, 0) << file;
    const std::string path = list->item(row, 1)->text().toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row, 1)).center());
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Press(Control<QPushButton>(D::BmpPath, "10233"));
    const std::vector<platform::MessageRequest> asked = messages.Messages();
    if (asked.empty())
        return;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("Удалить снимок\n" + path + "?\n", 0), 0u) << asked[0].text;
    EXPECT_EQ(asked[0].buttons, platform::MsgButtons::YesNo);
    if (question)
        *question = asked[0].text;
    messages.Clear();
}

void WorkflowTest::LoadPhotosAndChooseCamera() {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosWithCamera(kMake, kModel, kSerial));
    EXPECT_TRUE(Page(ViewId::LeftPhoto)->pagePicture->HasPicture());
    EXPECT_TRUE(Page(ViewId::RightPhoto)->pagePicture->HasPicture());
    EXPECT_EQ(frame->photoSet.pages.size(), paths.size());
    CloseWithEsc(D::BmpPath);
    EXPECT_TRUE(messages.Messages().empty()) << "the photos fit the camera's calibration";
    EXPECT_EQ(frame->camera->fpix, TestCamera().fpix);
    EXPECT_EQ(frame->camera->cx, TestCamera().cx);
    EXPECT_EQ(frame->projectData.marka, kMake);
}

// Marks the stereo point on both photos and the mono point on the left one
// through their dialogs, then checks the Plan.
void WorkflowTest::MarkPoints() {
    frame->Action(32774)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    const QPoint stereoLeft = At(ViewId::LeftPhoto, kStereo);
    const QPoint stereoRight = At(ViewId::RightPhoto, kStereo);
    ClickAt(ViewId::LeftPhoto, stereoLeft);
    ClickAt(ViewId::RightPhoto, stereoRight);
    CloseWithEsc(D::MapNode);

    frame->Action(32816)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
    const QPoint monoLeft = At(ViewId::LeftPhoto, kMono);
    ClickAt(ViewId::LeftPhoto, monoLeft);
    CloseWithEsc(D::MapNodeMono);

    // Where the true cameras put the clicked device pixels: what is left is
    // the rounding of a click to a pixel, plus the measuring object's error.
    auto photoPixel = [&](ViewId v, QPoint at) {
        PointD p{double(at.x()), double(at.y())};
        View(v)->Port().DeviceToWorld(p);  // gives the y-up photo pixel
        return p;
    };
    stereoExpected =
        Closest(RayThrough(Shot(ViewId::LeftPhoto), photoPixel(ViewId::LeftPhoto, stereoLeft)),
                RayThrough(Shot(ViewId::RightPhoto), photoPixel(ViewId::RightPhoto, stereoRight)));
    monoExpected =
        OnGround(RayThrough(Shot(ViewId::LeftPhoto), photoPixel(ViewId::LeftPhoto, monoLeft)));
    clickReach = std::max({DevicePixelOnGround(ViewId::LeftPhoto, kStereo),
                           DevicePixelOnGround(ViewId::RightPhoto, kStereo),
                           DevicePixelOnGround(ViewId::LeftPhoto, kMono)});
    CheckThePlan();
}

// The points, then the document saved, reopened and checked again.
void WorkflowTest::MarkPointsAndCheckThePlan() {
    MarkPoints();
    if (HasFatalFailure())
        return;
    const std::string document = folder + "/scene.mrv";
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(document); });
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    EXPECT_FALSE(FrameState().bModified);
    frame->OnFileOpen();
    EXPECT_EQ(frame->projectData.docPath, document);
    SCOPED_TRACE("after reopening");
    EXPECT_EQ(frame->photoSet.pages.size(), 2u);
    EXPECT_EQ(frame->projectData.marka, kMake);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        ASSERT_NE(Page(v), nullptr);
        EXPECT_TRUE(Page(v)->pagePicture->HasPicture());
        EXPECT_NE(Page(v)->FindOrientir(), nullptr);
    }
    CheckThePlan();
}

void WorkflowTest::CheckThePlan() {
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    ASSERT_TRUE(left && right);
    ManagPlan& plan = frame->plans.Plan(series);
    MapNode* stereo = plan.FindNodeByNumber(1, left->pageNumber, right->pageNumber);
    MapNodeMono* mono = plan.FindMonoByNumber(1, left->pageNumber);
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(mono, nullptr);
    const cv::Point3d got[] = {{stereo->X, stereo->Y, stereo->Z}, {mono->X, mono->Y, mono->Z}};
    const cv::Point3d expected[] = {stereoExpected, monoExpected};
    const cv::Point3d truth[] = {kStereo, kMono};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "stereo point" : "mono point");
        EXPECT_LT(cv::norm(got[i] - expected[i]), poseTolerance);
        // A click can be half a device pixel off on each photo.
        EXPECT_LT(cv::norm(got[i] - truth[i]), poseTolerance + 2 * clickReach);
    }
}

TEST_F(WorkflowTest, RecognisedMarkerThenStereoAndMonoPoints) {
    LoadPhotosAndChooseCamera();
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    Press(Control<QPushButton>(D::Orient, "10428"));
    EXPECT_TRUE(messages.Messages().empty());
    ASSERT_NE(Page(ViewId::LeftPhoto)->FindOrientir(), nullptr);
    ASSERT_NE(Page(ViewId::RightPhoto)->FindOrientir(), nullptr);
    CloseWithEsc(D::Orient);
    MarkPointsAndCheckThePlan();
}

TEST_F(WorkflowTest, ClickedCornersThenStereoAndMonoPoints) {
    LoadPhotosAndChooseCamera();
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    const double h = kSide / 2;
    const cv::Point3d a{-h, -h, 0}, b{h, -h, 0}, c{h, h, 0}, d{-h, h, 0};
    // Clockwise corners are refused at the third one and start again.
    Click(ViewId::LeftPhoto, a);
    Click(ViewId::LeftPhoto, d);
    Click(ViewId::LeftPhoto, c);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, Orientir::kClockwiseMessage);
    EXPECT_EQ(Page(ViewId::LeftPhoto)->FindOrientir(), nullptr);
    messages.Clear();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        for (const cv::Point3d& corner : {a, b, c, d})
            Click(v, corner);
    EXPECT_TRUE(messages.Messages().empty());
    ASSERT_NE(Page(ViewId::LeftPhoto)->FindOrientir(), nullptr);
    ASSERT_NE(Page(ViewId::RightPhoto)->FindOrientir(), nullptr);
    CloseWithEsc(D::Orient);
    // The corners themselves are whole device pixels: the pose carries that
    // rounding into every point.
    poseTolerance = 0.01 + 2 * DevicePixelOnGround(ViewId::LeftPhoto, a);
    MarkPointsAndCheckThePlan();
}

// Mono point labels keep their number through "Изменить положение" (a
// stereo point dragged, which shows the discrepancies of the photos' stereo
// points), the modes after it and the program started anew with the saved
// document: the photo node reads "1*", its Plan copy "1(" its photo ")".
TEST_F(WorkflowTest, MonoPointLabelsKeepTheirNumberThroughMovingAndReopening) {
    RecogniseAndMarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    auto labels = [this](const char* when) {
        SCOPED_TRACE(when);
        Manag* left = Page(ViewId::LeftPhoto);
        ASSERT_NE(left, nullptr);
        MapNodeMono* photo = left->FindMapNodeMono(1);
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->GetLabel(), "1*");
        MapNodeMono* copy = frame->plans.Plan(series).FindMonoByNumber(1, left->pageNumber);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetLabel(), "1(" + std::to_string(left->pageNumber) + ")");
        EXPECT_EQ(copy->sourceNode, photo);
    };
    labels("marked");

    frame->Action(32813)->trigger();  // "Редактирование" -> "Изменить положение"
    ASSERT_EQ(FrameState().iMode, ToolMode::Move);
    const QPoint stereo = At(ViewId::LeftPhoto, kStereo);
    auto hoverAndClick = [this](QPoint at) {
        ViewWidget* view = View(ViewId::LeftPhoto);
        QTest::mouseMove(view, at);
        view->repaint();  // the hover is found in the paint pass
        ClickAt(ViewId::LeftPhoto, at);
    };
    hoverAndClick(stereo);  // picked up: the discrepancies show
    Manag* left = Page(ViewId::LeftPhoto);
    bool deltas = false;
    for (Shape* s : left->nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s); n && !dynamic_cast<MapNodeMono*>(n))
            deltas = deltas || n->showDelta;
    EXPECT_TRUE(deltas) << "the stereo point was picked up";
    labels("a stereo point picked up");
    hoverAndClick(stereo + QPoint(2, 1));  // dropped
    labels("a stereo point dropped");
    frame->Action(32813)->trigger();  // the mode left
    ASSERT_EQ(FrameState().iMode, ToolMode::None);
    labels("after moving");
    frame->Action(32774)->trigger();  // a later mode
    CloseWithEsc(D::MapNode);
    labels("after the stereo point dialog");

    const std::vector<std::string> seen = SaveAndRestart("labels.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    frame->plans.Show(series);
    labels("reopened");
    frame->Action(32813)->trigger();
    frame->Action(32813)->trigger();
    labels("reopened, moving mode entered and left");
    EXPECT_TRUE(messages.Texts() == seen);
}

// ---------------------------------------------------------------- a new process

// Reopening in a new process: the program starts as a user starts it, with
// the document on its command line, so nothing the first process set up
// can stand in for what the start-up must wire.
namespace {

std::string Number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Every stored and computed point of the open document, one per line, in a
// text another process can hand back. Lines of the photos start with "photo",
// those computed on the Plans with "plan".
std::string Snapshot(CMainFrame& frame) {
    std::ostringstream out;
    int index = 0;
    for (Manag* page : frame.photoSet.pages) {
        const std::string at = "photo " + std::to_string(++index) + " ";
        out << at << "page " << page->pagePicture->GetFilePath() << " " << page->pageNumber << " "
            << page->orientNumber << "\n";
        for (Shape* s : page->nodeList) {
            if (auto* o = dynamic_cast<Orientir*>(s)) {
                for (const MapNodeOrient& c : o->corners)
                    out << at << "corner " << Number(c.position.x) << " " << Number(c.position.y)
                        << "\n";
            } else if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
                out << at << "mono " << m->number << " " << Number(m->position.x) << " "
                    << Number(m->position.y) << "\n";
            } else if (auto* n = dynamic_cast<MapNode*>(s)) {
                const Manag* partner = frame.photoSet.FindByOwnerList(n->partnerList);
                out << at << "stereo " << n->number << " " << (partner ? partner->pageNumber : 0)
                    << " " << Number(n->position.x) << " " << Number(n->position.y) << "\n";
            }
        }
    }
    for (int i = 0; i < PlanManagers::kCount; ++i) {
        const std::string at = "plan " + std::to_string(i) + " ";
        for (Shape* s : frame.plans.Plan(i).nodeList) {
            auto* n = dynamic_cast<MapNode*>(s);
            if (!n || dynamic_cast<MapNodeOrient*>(s))
                continue;
            const char* kind = dynamic_cast<TsNode*>(s)        ? "standpoint"
                               : dynamic_cast<MapNodeMono*>(s) ? "mono"
                                                               : "node";
            out << at << kind << " " << n->number << " " << n->page1 << " " << n->page2 << " "
                << Number(n->X) << " " << Number(n->Y) << " " << Number(n->Z) << "\n";
        }
    }
    for (const std::string& name : frame.projectData.vecInfo)
        out << "name " << name << "\n";
    return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a snapshot that start with `prefix`.
std::vector<std::string> Only(const std::string& snapshot, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : Lines(snapshot))
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

// Snapshots agree: the same lines, numbers within the tolerance.
void ExpectSame(const std::vector<std::string>& expected, const std::vector<std::string>& got,
                double tolerance = 1e-9) {
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::istringstream a(expected[i]), b(got[i]);
        std::string x, y;
        bool same = true;
        while (a >> x) {
            if (!(b >> y)) {
                same = false;
                break;
            }
            double u, v;
            const auto ru = std::from_chars(x.data(), x.data() + x.size(), u);
            const auto rv = std::from_chars(y.data(), y.data() + y.size(), v);
            const bool numbers = ru.ec == std::errc{} && ru.ptr == x.data() + x.size() &&
                                 rv.ec == std::errc{} && rv.ptr == y.data() + y.size();
            if (numbers ? !(std::abs(u - v) <= tolerance) : x != y)
                same = false;
        }
        if (b >> y)
            same = false;
        EXPECT_TRUE(same) << "expected: " << expected[i] << "\n     got: " << got[i];
    }
}

constexpr const char* kChildDocument = "MRV_REOPEN_DOCUMENT";
constexpr const char* kChildDataHome = "MRV_REOPEN_DATA_HOME";
constexpr const char* kChildResave = "MRV_REOPEN_RESAVE";
constexpr const char* kChildReport = "MRV_REOPEN_REPORT";

// What the new process reports: its messages and snapshots, in sections.
struct ChildReport {
    std::map<std::string, std::vector<std::string>> messages;
    std::map<std::string, std::string> snapshots;
};

ChildReport RunChild(const std::string& document, const std::string& dataHome,
                     const std::string& resave) {
    const std::string report = testenv::NewTempDir("report") + "/report.txt";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildDocument, QString::fromStdString(document));
    env.insert(kChildDataHome, QString::fromStdString(dataHome));
    env.insert(kChildResave, QString::fromStdString(resave));
    env.insert(kChildReport, QString::fromStdString(report));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ReopenInNewProcess.OpenedFromCommandLineAndMenu"});
    EXPECT_TRUE(child.waitForFinished(180000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    ChildReport result;
    std::string text;
    EXPECT_TRUE(platform::ReadFileBytes(report, text)) << output.toStdString();
    std::string section;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("== ", 0) == 0)
            section = line.substr(3);
        else if (line.rfind("message ", 0) == 0)
            result.messages[section].push_back(line.substr(8));
        else
            result.snapshots[section] += line + "\n";
    }
    return result;
}

}  // namespace

// The second half, run only in the process the tests below start.
TEST(ReopenInNewProcess, OpenedFromCommandLineAndMenu) {
    const char* document = std::getenv(kChildDocument);
    if (!document)
        GTEST_SKIP() << "started by the reopening tests in a process of its own";
    setenv("XDG_DATA_HOME", std::getenv(kChildDataHome), 1);
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string report;
    auto section = [&](const std::string& name, CMainFrame* frame) {
        report += "== " + name + "\n";
        for (std::string text : messages.Texts()) {
            std::replace(text.begin(), text.end(), '\n', '|');
            report += "message " + text + "\n";
        }
        messages.Clear();
        if (frame)
            report += Snapshot(*frame);
    };
    StartUp start = StartProgram({"mrv", QString::fromStdString(document)});
    ASSERT_EQ(start.exitCode, 0);
    CMainFrame* frame = start.frame.get();
    section("command line", frame);

    const std::string path = document;
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(path); });
    frame->OnFileOpen();
    section("open", frame);

    const std::string resave = std::getenv(kChildResave);
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(resave); });
    frame->OnFileSaveAs();
    testenv::AnswerDialogsQuietly();
    section("saved", nullptr);
    ASSERT_TRUE(platform::WriteFileAtomic(std::getenv(kChildReport), report));
}

TEST_F(WorkflowTest, ThreePhotosReopenInANewProcessWithEverythingKept) {
    LoadPhotosAndChooseCamera();
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    MarkPoints();
    frame->projectData.vecInfo = {"Опора №1"};
    ASSERT_TRUE(messages.Messages().empty());

    const std::string document = folder + "/scene.mrv";
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(document); });
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    const std::string marked = Snapshot(*frame);
    // The document keeps photo pixels to six decimals, so what any process
    // reads back is compared with what this one reads back.
    frame->OnFileOpen();
    testenv::AnswerDialogsQuietly();
    EXPECT_TRUE(messages.Messages().empty());
    const std::string before = Snapshot(*frame);
    ExpectSame(Lines(marked), Lines(before), 1e-5);
    ASSERT_EQ(Only(before, "plan 1 standpoint").size(), 3u) << before;
    ASSERT_EQ(Only(before, "plan 1 node").size(), 1u) << before;
    ASSERT_EQ(Only(before, "plan 1 mono").size(), 1u) << before;
    const std::map<std::string, std::string> saved = Streams(document);

    {
        SCOPED_TRACE("the camera is in the user's database");
        const std::string resave = folder + "/resaved.mrv";
        const ChildReport child = RunChild(document, testenv::TempHome() + "/.local/share", resave);
        for (const char* section : {"command line", "open", "saved"}) {
            SCOPED_TRACE(section);
            EXPECT_TRUE(child.messages.count(section) == 0 || child.messages.at(section).empty())
                << child.messages.at(section).front();
        }
        ExpectSame(Lines(before), Lines(child.snapshots.at("command line")));
        ExpectSame(Lines(before), Lines(child.snapshots.at("open")));
        ExpectSameStreams(saved, Streams(resave));
    }
    {
        SCOPED_TRACE("a colleague's machine without the camera");
        const std::string resave = folder + "/elsewhere.mrv";
        const ChildReport child = RunChild(document, testenv::NewTempDir("elsewhere"), resave);
        const std::vector<std::string> once{
            "Фотоаппарат с данными параметрами в базе не обнаружен."};
        for (const char* section : {"command line", "open"}) {
            SCOPED_TRACE(section);
            EXPECT_EQ(child.messages.at(section), once);
            // Nothing can be measured without the camera, but every point
            // marked on the photos and every name is still there.
            ExpectSame(Only(before, "photo"), Only(child.snapshots.at(section), "photo"));
            ExpectSame(Only(before, "name"), Only(child.snapshots.at(section), "name"));
        }
        EXPECT_TRUE(child.messages.count("saved") == 0 || child.messages.at("saved").empty());
        ExpectSameStreams(saved, Streams(resave));
    }
}

// ---------------------------------------------------------------- texts

namespace {

// The device pixel of a Plan point (y up); clicks are whole pixels.
QPoint PlanPixel(CMainFrame& frame, PointD at) {
    return twophotos::Device(frame, ViewId::Plan, at);
}

// A real click on the Plan view at a Plan point, after the move that lets
// the previews snap.
void ClickPlan(CMainFrame& frame, PointD at) {
    ViewWidget* view = frame.View(ViewId::Plan);
    const QPoint device = PlanPixel(frame, at);
    QTest::mouseMove(view, device);
    view->repaint();
    QTest::mouseMove(view, device);
    view->repaint();
    QTest::mouseClick(view, Qt::LeftButton, {}, device);
    view->repaint();
}

// How many pixels of the colour the Plan view, as the shown main window
// has it, shows within seven pixels of a Plan point.
int PlanPixelsAround(CMainFrame& frame, PointD at, QRgb colour) {
    ViewWidget* plan = frame.View(ViewId::Plan);
    plan->repaint();
    const QImage shown = windowgrab::Shown(plan);
    const QPoint centre = PlanPixel(frame, at);
    int n = 0;
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -7; dx <= 7; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            n += shown.valid(p) && shown.pixel(p) == colour;
        }
    return n;
}

MyText* OnlyText(ManagPlan& plan) {
    MyText* found = nullptr;
    int count = 0;
    for (Shape* s : plan.drawList)
        if (auto* t = dynamic_cast<MyText*>(s)) {
            found = t;
            ++count;
        }
    EXPECT_EQ(count, 1);
    return found;
}

}  // namespace

void WorkflowTest::DrawLine(PointD a, PointD b) {
    if (!frame->IsDialogOpen(D::Parall)) {
        frame->Action(32797)->trigger();
        QDialog* panel = Dialog(D::Parall);
        ASSERT_NE(panel, nullptr);
        panel->move(frame->geometry().right() - panel->frameGeometry().width(), 0);
        QApplication::processEvents();
        ASSERT_FALSE(panel->frameGeometry().intersects(
            QRect(View(ViewId::Plan)->mapToGlobal(QPoint(0, 0)), View(ViewId::Plan)->size())));
    }
    ASSERT_NO_FATAL_FAILURE(ChooseNewLine());
    ClickPlan(*frame, a);
    ClickPlan(*frame, b);
}

// A text placed through the text command, the real dialog and clicks on the
// Plan, sized with + and -, then edited onto other nodes; saved, and found on
// the same nodes by the program started anew with the document.
void WorkflowTest::TextsKeepTheirNodes(int planIndex) {
    ASSERT_TRUE(HasTextDialogHandler()) << "the start-up installs the text dialog";
    series = planIndex;
    LoadPhotosAndChooseCamera();
    if (series != 1) {
        for (Manag* page : frame->photoSet.pages)
            page->orientNumber = series;
        frame->projectData.iMultiOrient = 2;
    }
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    MarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    frame->plans.Show(series);
    ManagPlan& plan = frame->plans.Plan(series);
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    MapNode* stereo = plan.FindNodeByNumber(1, left->pageNumber, right->pageNumber);
    MapNodeMono* mono = plan.FindMonoByNumber(1, left->pageNumber);
    ASSERT_TRUE(stereo && mono);
    ViewWidget* planView = View(ViewId::Plan);
    planView->Port().FitToBounds(RectD(-3, -3, 3, 3), 0);
    auto key = [&](Qt::Key k) { QTest::keyClick(planView, k); };

    using Script = testenv::ScriptedTextDialog;
    Script dialog(false);
    dialog.steps = {Script::Fill("Опора", "8", 3, true)};
    frame->Action(32799)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
    key(Qt::Key_Plus);  // 8 -> 10
    ClickPlan(*frame, stereo->position);
    ClickPlan(*frame, PointD{2, 2});
    EXPECT_EQ(dialog.opened, 2) << "the next text is asked for at once";
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    MyText* text = OnlyText(plan);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->nodeA, stereo);
    EXPECT_EQ(text->nodeB, nullptr);
    EXPECT_FLOAT_EQ(text->shHeight, 10 * 0.0625f);

    // Edited: the anchor onto the mono point, the leader end onto the stereo point.
    frame->OnMoveObject();
    planView->repaint();
    const PointD middle{(text->boxCorners[0].x + text->boxCorners[3].x) / 2,
                        -(text->boxCorners[0].y + text->boxCorners[3].y) / 2};
    dialog.steps = {Script::Fill("Опора №1", "12", 4, true)};
    ClickPlan(*frame, middle);
    ASSERT_EQ(text->iState, 1);
    key(Qt::Key_Plus);
    key(Qt::Key_Plus);
    key(Qt::Key_Minus);  // 12 -> 14 -> 16 -> 14
    ClickPlan(*frame, mono->position);
    ClickPlan(*frame, stereo->position);
    EXPECT_EQ(text->iState, 0);
    ASSERT_EQ(text->nodeA, mono);
    ASSERT_EQ(text->nodeB, stereo);
    EXPECT_EQ(text->DimPoint1.page3, left->pageNumber);
    const std::string str = text->str;
    const float height = text->shHeight;
    EXPECT_EQ(str, "Опора №1");
    EXPECT_FLOAT_EQ(height, 14 * 0.0625f);
    frame->OnMoveObject();

    const std::vector<std::string> seen = SaveAndRestart("texts.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    ManagPlan& reopened = frame->plans.Plan(series);
    MyText* back = OnlyText(reopened);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->str, str);
    EXPECT_FLOAT_EQ(back->shHeight, height);
    EXPECT_EQ(back->iRadio, 4);
    EXPECT_TRUE(back->bVinLine);
    auto* backMono = dynamic_cast<MapNodeMono*>(back->nodeA);
    ASSERT_NE(backMono, nullptr) << "the anchor is on the mono point again";
    EXPECT_EQ(backMono->number, 1);
    ASSERT_NE(back->nodeB, nullptr);
    EXPECT_EQ(dynamic_cast<MapNodeMono*>(back->nodeB), nullptr);
    EXPECT_EQ(back->nodeB->number, 1);
    EXPECT_EQ(back->DimPoint1.x, backMono->position.x);
    EXPECT_EQ(back->DimPoint2.y, back->nodeB->position.y);
    for (int i = 0; i < PlanManagers::kCount; ++i) {
        if (i == series)
            continue;
        for (Shape* s : frame->plans.Plan(i).drawList)
            EXPECT_EQ(dynamic_cast<MyText*>(s), nullptr) << "plan " << i;
    }
}

namespace {

// How a photo view shows its photo: its zoom, and whether the whole photo
// lies in the view at the largest whole wheel step that keeps it there.
struct PhotoFit {
    double zoom = 0;
    bool whole = false;
    bool largest = false;
};

PhotoFit FitOf(CMainFrame& frame, ViewId v) {
    ViewWidget* view = frame.View(v);
    Manag* page = frame.ShownPage(v);
    PhotoFit fit;
    if (!page)
        return fit;
    fit.zoom = view->Port().GetMatrix().m11;
    QRectF shown;
    for (const PointD& c : page->pagePicture->GetOutlinePoints())
        shown |= QRectF(view->Port().Transform().map(QPointF(c.x, -c.y)), QSizeF(1e-6, 1e-6));
    fit.whole = QRectF(view->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown);
    const double fill = std::max(shown.width() / view->width(), shown.height() / view->height());
    fit.largest = fill * 1.21381376 >= 1;
    return fit;
}

}  // namespace

// A photo is shown as it was fitted when it was loaded: after stepping to
// the next photo and back, whatever points it holds, after the layout
// commands and in a program started anew with the document; a view that a
// layout makes small shows its photo fitted too, not a corner of it at
// full size.
TEST_F(WorkflowTest, ThreePhotosStayFittedThroughSteppingLayoutsAndReopening) {
    LoadPhotosAndChooseCamera();
    const ViewId photos[] = {ViewId::LeftPhoto, ViewId::RightPhoto};
    std::map<ViewId, double> loaded;
    for (ViewId v : photos) {
        const PhotoFit fit = FitOf(*frame, v);
        EXPECT_TRUE(fit.whole && fit.largest) << int(v);
        loaded[v] = fit.zoom;
    }
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    MarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    auto expectAsLoaded = [&](const char* when) {
        SCOPED_TRACE(when);
        for (ViewId v : photos) {
            const PhotoFit fit = FitOf(*frame, v);
            EXPECT_FLOAT_EQ(fit.zoom, loaded[v]) << int(v);
            EXPECT_TRUE(fit.whole) << int(v);
        }
    };
    expectAsLoaded("points marked");

    // Zoomed in with the wheel at a corner away from the points (as one
    // does to click closely), then stepped to the next photo and back, or
    // fitted by "Под разм.окна": the photo is fitted as it was loaded.
    auto zoomIn = [&](ViewId v) {
        ViewWidget* view = View(v);
        const QPoint corner(view->width() - 5, 5);
        QTest::mouseMove(view, corner);
        for (int notch = 0; notch < 4; ++notch) {
            QWheelEvent wheel(corner, view->mapToGlobal(corner), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        ASSERT_GT(FitOf(*frame, v).zoom, 2 * loaded[v]);
        windowgrab::Shown(view);  // painted at that zoom
    };
    const std::pair<ViewId, SmallButtDlg*> panels[] = {
        {ViewId::LeftPhoto, frame->pLeftSmallButtDlg},
        {ViewId::RightPhoto, frame->pRightSmallButtDlg}};
    for (auto [v, panel] : panels) {
        SCOPED_TRACE(int(v));
        ASSERT_TRUE(panel->NextButton()->isEnabled());
        zoomIn(v);
        QTest::mouseClick(panel->NextButton(), Qt::LeftButton);
        expectAsLoaded("stepped to the next photo");
        zoomIn(v);
        QTest::mouseClick(panel->PreviousButton(), Qt::LeftButton);
        expectAsLoaded("stepped back to the photo with the points");
        zoomIn(v);
        frame->ActivateView(v);
        frame->Action(32778)->trigger();
        expectAsLoaded("Под разм.окна");
    }

    // "1 снимок", "2 снимок", "План": each view shows its photo whole,
    // however small; "1-2-3 Вид" brings back the fit of the loading.
    for (int layout : {32771, 32772, 32773}) {
        SCOPED_TRACE(layout);
        frame->Action(layout)->trigger();
        QApplication::processEvents();
        for (ViewId v : photos) {
            if (frame->View(v)->width() < 2 || frame->View(v)->height() < 2)
                continue;
            const PhotoFit fit = FitOf(*frame, v);
            EXPECT_TRUE(fit.whole && fit.largest) << int(v) << " zoom " << fit.zoom;
        }
        frame->Action(32803)->trigger();
        QApplication::processEvents();
        expectAsLoaded("1-2-3 Вид");
    }

    SaveAndRestart("fitted.mrv");
    QApplication::processEvents();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    expectAsLoaded("reopened");
}

TEST_F(WorkflowTest, TextOnPlanOneKeepsItsNodesThroughReopening) {
    TextsKeepTheirNodes(1);
}

TEST_F(WorkflowTest, TextOnPlanThreeKeepsItsNodesThroughReopening) {
    TextsKeepTheirNodes(3);
}

// ---------------------------------------------------------------- deleting a photo

namespace {

template <class T>
std::vector<T*> ShapesOf(const ShapeList& list) {
    std::vector<T*> out;
    for (Shape* s : list)
        if (auto* t = dynamic_cast<T*>(s))
            out.push_back(t);
    return out;
}

}  // namespace

// Deleting a photo in "Загрузка снимков" takes off the Plan at once all the
// photo gave it: its stereo and mono points, its standpoint, and the
// dimensions, lines and texts tied to them. The other photos' points stay,
// numbered after their photos. The Plan as drawn, the DXF export and the
// document reopened by the program started anew agree.
TEST_F(WorkflowTest, DeletingOneOfThreePhotosTakesItsPointsDimensionsAndTextsOffThePlan) {
    LoadPhotosAndChooseCamera();
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    MarkPoints();  // stereo point 1 on both shown photos, mono point 1 on the left one
    ASSERT_FALSE(HasFatalFailure());
    Manag* gone = Page(ViewId::LeftPhoto);
    Manag* kept = Page(ViewId::RightPhoto);
    const std::string gonePath = gone->pagePicture->GetFilePath();
    frame->Action(32816)->trigger();
    Click(ViewId::LeftPhoto, {0.5, 1.5, 0});
    Click(ViewId::LeftPhoto, {-0.4, -1.5, 0});
    Click(ViewId::RightPhoto, {1.6, 0.6, 0});
    CloseWithEsc(D::MapNodeMono);
    ASSERT_EQ(gone->CountMonoNodes(), 3);
    ASSERT_EQ(kept->CountMonoNodes(), 1);

    frame->plans.Show(series);
    ManagPlan& plan = frame->plans.Plan(series);
    MapNode* stereo = plan.FindNodeByNumber(1, gone->pageNumber, kept->pageNumber);
    std::vector<MapNodeMono*> goneMonos;
    for (int n = 1; n <= 3; ++n)
        goneMonos.push_back(plan.FindMonoByNumber(n, gone->pageNumber));
    MapNodeMono* keptMono = plan.FindMonoByNumber(1, kept->pageNumber);
    const std::vector<Orientir*> objects = ShapesOf<Orientir>(plan.nodeList);
    ASSERT_TRUE(stereo && goneMonos[0] && goneMonos[1] && goneMonos[2] && keptMono);
    ASSERT_TRUE(objects.size() == 1 && objects[0]->corners.size() == 4);
    const MapNode* corners[] = {&objects[0]->corners[0], &objects[0]->corners[1],
                                &objects[0]->corners[2]};
    ASSERT_EQ(ShapesOf<TsNode>(plan.nodeList).size(), 3u);

    ViewWidget* planView = View(ViewId::Plan);
    planView->Port().FitToBounds(RectD(-3, -3, 3, 3), 0);
    QApplication::setActiveWindow(frame);
    planView->setFocus();
    // Two dimensions, each finished by a click beside its nodes.
    frame->OnDimensions();
    for (auto [a, b] : {std::pair<const MapNode*, const MapNode*>{goneMonos[1], stereo},
                        std::pair<const MapNode*, const MapNode*>{keptMono, corners[0]}}) {
        ClickPlan(*frame, a->position);
        ClickPlan(*frame, b->position);
        ClickPlan(*frame, PointD{(a->position.x + b->position.x) / 2 + 0.3,
                                 (a->position.y + b->position.y) / 2 + 0.3});
    }
    frame->OnDimensions();
    // Two lines, each from a point to a corner of the measuring object.
    for (auto [a, b] : {std::pair<const MapNode*, const MapNode*>{goneMonos[0], corners[1]},
                        std::pair<const MapNode*, const MapNode*>{keptMono, corners[2]}}) {
        FrameState().iMode = ToolMode::Sline;
        plan.StartPlanShape(ToolMode::Sline);
        ClickPlan(*frame, a->position);
        ClickPlan(*frame, b->position);
        plan.EndCurrentTool();
    }
    FrameState().iMode = ToolMode::None;
    // Two texts, each anchored on a point.
    using Script = testenv::ScriptedTextDialog;
    for (auto [at, words] : {std::pair<const MapNode*, const char*>{goneMonos[2], "Люк"},
                             std::pair<const MapNode*, const char*>{keptMono, "Опора"}}) {
        Script dialog(false);
        dialog.steps = {Script::Fill(QString::fromUtf8(words), "8", 1, false)};
        frame->Action(32799)->trigger();
        ClickPlan(*frame, at->position);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    const std::vector<DimLine*> dims = ShapesOf<DimLine>(plan.drawList);
    const std::vector<Sline*> lines = ShapesOf<Sline>(plan.drawList);
    const std::vector<MyText*> texts = ShapesOf<MyText>(plan.drawList);
    ASSERT_EQ(dims.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(plan.drawList.size(), 6u);
    EXPECT_TRUE(dims[1]->nodeA == keptMono && dims[1]->nodeB == corners[0]);
    EXPECT_TRUE(lines[1]->nodeA == keptMono && lines[1]->nodeB == corners[2]);
    EXPECT_EQ(texts[0]->nodeA, goneMonos[2]);
    EXPECT_EQ(texts[1]->nodeA, keptMono);
    ASSERT_TRUE(messages.Texts().empty());

    // The cyan crosses of the mono points as the Plan view shows them.
    auto cyanAround = [&](PointD at) { return PlanPixelsAround(*frame, at, MapNodeMono::kCyan); };
    std::vector<PointD> goneAt;
    for (MapNodeMono* m : goneMonos) {
        goneAt.push_back(m->position);
        ASSERT_GT(cyanAround(m->position), 0);
    }

    // Asked first: its stereo point and three mono points go, and the
    // dimension, the line and the text on them.
    const int gonePoints = gone->CountMapNodes();
    ASSERT_EQ(gonePoints, 4);
    frame->Action(32776)->trigger();
    std::string question;
    ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto(FileName(gonePath), &question));
    EXPECT_EQ(question, BmpPathDlg::DeletionQuestion(gonePath, gonePoints, 3));
    CloseWithEsc(D::BmpPath);
    ASSERT_EQ(frame->photoSet.pages.size(), 2u);
    ASSERT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
    EXPECT_TRUE(messages.Texts().empty());

    // What the Plan holds and shows at once, and what the DXF export writes.
    const std::string keptLabel = "1(" + std::to_string(kept->pageNumber) + ")";
    auto expectPlan = [&](ManagPlan& p, const char* when) {
        SCOPED_TRACE(when);
        const std::vector<MapNodeMono*> monos = ShapesOf<MapNodeMono>(p.nodeList);
        ASSERT_EQ(monos.size(), 1u);
        EXPECT_EQ(monos[0]->GetLabel(), keptLabel);
        EXPECT_EQ(monos[0]->number, 1);
        int pairs = 0;
        for (MapNode* n : ShapesOf<MapNode>(p.nodeList))
            pairs += !dynamic_cast<MapNodeMono*>(n) && !dynamic_cast<TsNode*>(n);
        EXPECT_EQ(pairs, 0) << "the stereo point had one of its photos deleted";
        std::vector<int> standpoints;
        for (TsNode* t : ShapesOf<TsNode>(p.nodeList))
            standpoints.push_back(t->number);
        std::sort(standpoints.begin(), standpoints.end());
        EXPECT_EQ(standpoints, (std::vector<int>{1, 2}));
        ASSERT_EQ(p.drawList.size(), 3u);
        const std::vector<DimLine*> d = ShapesOf<DimLine>(p.drawList);
        const std::vector<Sline*> l = ShapesOf<Sline>(p.drawList);
        const std::vector<MyText*> t = ShapesOf<MyText>(p.drawList);
        ASSERT_TRUE(d.size() == 1 && l.size() == 1 && t.size() == 1);
        EXPECT_EQ(d[0]->nodeA, monos[0]);
        EXPECT_EQ(l[0]->nodeA, monos[0]);
        EXPECT_EQ(t[0]->nodeA, monos[0]);
        EXPECT_EQ(t[0]->str, "Опора");

        const std::string dxf = folder + "/plan.dxf";
        testenv::ScriptedFileDialogs files;
        files.answers = {dxf};
        frame->Action(32788)->trigger();
        const DxfContent content = ReadDxf(dxf);
        EXPECT_EQ(content.texts,
                  (std::multiset<std::string>{"A", "B", "C", "TC1", "TC2", keptLabel}));
        EXPECT_EQ(content.entities.at("LINE"), 3 + 1) << "the object's sides and the kept line";
        EXPECT_EQ(content.entities.at("POINT"), 3 + 3) << "three nodes, three corners";
    };
    expectPlan(plan, "deleted");
    EXPECT_EQ(keptMono->GetLabel(), keptLabel);
    for (const PointD& at : goneAt)
        EXPECT_EQ(cyanAround(at), 0) << "no mono point drawn where one of the photo was";
    ASSERT_EQ(FrameState().iMode, ToolMode::None);

    const std::vector<std::string> seen = SaveAndRestart("deleted.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    frame->plans.Show(series);
    ASSERT_EQ(frame->photoSet.pages.size(), 2u);
    kept = frame->photoSet.pages.front()->FindMapNodeMono(1) ? frame->photoSet.pages.front()
                                                             : frame->photoSet.pages.back();
    ASSERT_EQ(kept->CountMonoNodes(), 1);
    expectPlan(frame->plans.Plan(series), "reopened");
    EXPECT_EQ(messages.Texts(), seen);
}

// ---------------------------------------------------------------- a crater

// A crater outlined on the Plan by real clicks on three corners of the
// measuring object, the mono point and the stereo point, its charge
// computed; saved, and found with its nodes and parameters by the program
// started anew with the document.
TEST_F(WorkflowTest, CraterKeepsItsNodesAndParametersThroughReopening) {
    const std::vector<MapNode*> picked = CraterNodes();
    ASSERT_EQ(picked.size(), 5u);
    ManagPlan& plan = frame->plans.Plan(series);
    View(ViewId::Plan)->Port().FitToBounds(RectD(-3, -3, 3, 3), 0);
    View(ViewId::Plan)->StartCrater();
    for (MapNode* node : picked)
        ClickPlan(*frame, node->position);
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* crater = dynamic_cast<Voronka*>(plan.drawList.front());
    ASSERT_NE(crater, nullptr);
    ASSERT_EQ(crater->Nodes(), picked);
    const CraterChargeInput in{2.5, 1.25, 0.75, {{0.5, 1.225, 5, true}, {0.25, 2.03, 11, false}}};
    crater->ApplyCharge(in, ComputeCraterCharge(in));
    const std::vector<VoronkaLayer> layers = crater->layers;
    ASSERT_EQ(layers.size(), 2u);
    const int monoPage = static_cast<MapNodeMono*>(picked[3])->photoPage;
    const std::pair<int, int> pair{picked[4]->page1, picked[4]->page2};

    const std::vector<std::string> seen = SaveAndRestart("crater.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    ManagPlan& reopened = frame->plans.Plan(series);
    ASSERT_EQ(reopened.drawList.size(), 1u);
    auto* back = dynamic_cast<Voronka*>(reopened.drawList.front());
    ASSERT_NE(back, nullptr);
    const std::vector<MapNode*> nodes = back->Nodes();
    Orientir* reopenedObject = nullptr;
    for (Shape* s : reopened.nodeList)
        if (auto* o = dynamic_cast<Orientir*>(s))
            reopenedObject = o;
    ASSERT_TRUE(reopenedObject && reopenedObject->corners.size() == 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nodes[i], &reopenedObject->corners[i]) << "corner " << i;
    EXPECT_EQ(nodes[3], reopened.FindMonoByNumber(1, monoPage)) << "the mono point again";
    EXPECT_EQ(nodes[4], reopened.FindNodeByNumber(1, pair.first, pair.second));
    EXPECT_NE(nodes[4], nullptr);
    EXPECT_TRUE(back->bSetParam);
    EXPECT_EQ(back->rPrin, 2.5);
    EXPECT_EQ(back->hPrin, 1.25);
    EXPECT_EQ(back->glubina, 0.75);
    EXPECT_EQ(back->layers, layers);
}

// Ctrl+S while the crater wizard is open saves what the wizard shows: the
// slider moved to the surface after a first save, the document saved again
// with the keys of the main window, and the program started anew with it
// shows and keeps the charge at the surface (one layer: 18 q R^3).
TEST_F(WorkflowTest, CtrlSWithTheCraterWizardOpenSavesWhatItShows) {
    const std::vector<MapNode*> picked = CraterNodes();
    ASSERT_EQ(picked.size(), 5u);
    const PointD spoke{(picked[3]->position.x + picked[4]->position.x) / 2,
                       (picked[3]->position.y + picked[4]->position.y) / 2};
    const std::string document = folder + "/surface.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    ViewWidget* plan = View(ViewId::Plan);
    auto keys = [&](int key) {
        QApplication::setActiveWindow(frame);
        plan->setFocus();
        QTest::keyClick(plan, static_cast<Qt::Key>(key), Qt::ControlModifier);
    };
    auto openWizard = [&] {
        plan->Port().FitToBounds(RectD(-3, -3, 3, 3), 0);
        keys(Qt::Key_H);
        return dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
    };
    auto slide = [](VoronkaDlg* wizard, int position) {
        QSlider* slider = wizard->Page3()->slider;
        slider->setFocus();
        for (int guard = 0; slider->value() != position && guard < 200; ++guard)
            QTest::keyClick(slider, slider->value() < position ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(slider->value(), position);
    };
    auto result = [](VoronkaDlg* wizard) {
        return wizard->Page3()->resultLabel->text().toStdString();
    };

    VoronkaDlg* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->createButton);
    for (MapNode* node : picked)
        ClickPlan(*frame, node->position);
    auto* crater = dynamic_cast<Voronka*>(frame->plans.Plan(series).drawList.back());
    ASSERT_NE(crater, nullptr);
    for (auto [edit, text] : {std::pair{wizard->Page1()->radiusEdit, "2.5"},
                              std::pair{wizard->Page1()->depthEdit, "1.25"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    Press(wizard->nextButton);
    Choose(wizard->Page2()->Layer(0)->soilList, QString::fromUtf8("Глина"));
    Press(wizard->nextButton);
    slide(wizard, 60);
    ASSERT_EQ(crater->glubina, 0.75);
    keys(Qt::Key_S);
    ASSERT_TRUE(std::filesystem::exists(document));
    ASSERT_FALSE(FrameState().bModified);

    // The crater picked again in a new wizard, its charge moved to the surface.
    wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->pickButton);
    ClickPlan(*frame, spoke);
    ASSERT_EQ(wizard->Page3()->slider->value(), 60);
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    slide(wizard, 0);
    const std::string shown = result(wizard);
    EXPECT_EQ(shown, "Вес сосредоточенного заряда: 344.531 кг");  // 18 * 1.225 * 2.5^3
    EXPECT_EQ(wizard->Page3()->depthLabel->text(), "Глубина заложения заряда: 0.000 м.");
    keys(Qt::Key_S);
    EXPECT_FALSE(FrameState().bModified);
    const std::vector<std::string> seen = messages.Texts();
    EXPECT_TRUE(seen.empty());

    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    plan = View(ViewId::Plan);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    frame->plans.Show(series);
    ASSERT_EQ(frame->plans.Plan(series).drawList.size(), 1u);
    auto* back = dynamic_cast<Voronka*>(frame->plans.Plan(series).drawList.front());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->glubina, 0);
    EXPECT_EQ(back->rPrin, 2.5);
    EXPECT_EQ(back->hPrin, 1.25);
    EXPECT_EQ(back->layers, (std::vector<VoronkaLayer>{{5, 1.25, 1.225, false}}));
    wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->pickButton);
    ClickPlan(*frame, spoke);
    EXPECT_EQ(wizard->Page3()->slider->value(), 0);
    EXPECT_EQ(result(wizard), shown);
    EXPECT_FALSE(FrameState().bModified);
}

// ---------------------------------------------------------------- notes and exports

// Notes typed in Cyrillic into the notes window of a new document, which
// starts from the installed template, come back in the program started anew
// with the saved document.
TEST_F(WorkflowTest, NotesKeepTheirCyrillicTextThroughReopening) {
    LoadPhotosAndChooseCamera();
    ASSERT_FALSE(HasFatalFailure());
    std::string installed;
    ASSERT_TRUE(platform::ReadFileBytes(platform::DataFolder() + "report.txt", installed));
    const QString shownTemplate = QString::fromStdString(LoadNotesTemplate());
    ASSERT_FALSE(shownTemplate.isEmpty()) << "the start-up gave the user the template";

    frame->Action(32782)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Text));
    QTextEdit* edit = Control<QTextEdit>(D::Text, "1100");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), shownTemplate);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    const QString typed = QString::fromUtf8("Перекрёсток ул. Садовой; «ёлка» № 5\nЖурнал: ЭЮЯ эюя");
    for (const QString& line : typed.split('\n')) {
        testenv::ScriptedTextDialog::Type(edit, line);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    const std::string expected = (shownTemplate + typed + "\n").toStdString();
    ASSERT_EQ(edit->toPlainText().toStdString(), expected);

    // The save closes the window first, so the text goes with the document.
    const std::vector<std::string> seen = SaveAndRestart("notes.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(frame->projectData.notes, expected);
    frame->Action(32782)->trigger();
    edit = Control<QTextEdit>(D::Text, "1100");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText().toStdString(), expected);
}

// The pixel-coordinate command writes the blocks of the two shown photos and
// leaves the mode, the open dialogs and the modified flag as they were.
TEST_F(WorkflowTest, PixelCoordinatesOfTheShownPhotos) {
    LoadPhotosAndChooseCamera();
    frame->Action(32775)->trigger();
    Press(Control<QPushButton>(D::Orient, "10428"));
    ASSERT_TRUE(Page(ViewId::LeftPhoto)->FindOrientir());
    const std::string path = folder + "/пиксели.txt";
    platform::OpenFileRequest asked;
    platform::SetOpenFileHandler([&](const platform::OpenFileRequest& request) {
        asked = request;
        return std::optional<std::string>(path);
    });
    FrameState().bModified = false;
    const int mode = FrameState().iMode;
    frame->Action(32790)->trigger();
    EXPECT_EQ(asked.title, "Сохранить файл");
    EXPECT_TRUE(frame->IsDialogOpen(D::Orient)) << "no mode reset";
    EXPECT_EQ(FrameState().iMode, mode);
    EXPECT_FALSE(FrameState().bModified);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    const std::string text = platform::Cp1251ToUtf8(bytes);
    EXPECT_EQ(text, BuildPixelCoordinates(Page(ViewId::LeftPhoto), Page(ViewId::RightPhoto)));
    EXPECT_EQ(text.rfind("Первый снимок\r\n   Координаты опорных точек\r\nA :   ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\r\n\r\nВторой снимок\r\n   Координаты опорных точек\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(messages.Texts().empty());
}

// ---------------------------------------------------------------- the general plan

namespace {

// The Plan point the view takes for a click at `at` (clicks are whole pixels).
PointD PlanClickPoint(CMainFrame& frame, PointD at) {
    const QPoint device = PlanPixel(frame, at);
    PointD p{static_cast<double>(device.x()), static_cast<double>(device.y())};
    frame.View(ViewId::Plan)->Port().DeviceToWorld(p);
    return p;
}

// Where a point of a partial plan lies in the general plan, by the placement
// of its part: the plan's origin on the anchor point, turned about it.
PointD Placed(PointD p, const ManagPlan& copy) {
    const double a = copy.rotAngle;
    return {copy.rotPoint.x + p.x * std::cos(a) - p.y * std::sin(a),
            copy.rotPoint.y + p.x * std::sin(a) + p.y * std::cos(a)};
}

// Every node and measuring-object corner of the part's copy lies where its
// placement puts the same point of the partial plan.
void ExpectPlacedAsItsPlan(const ManagPlanSum::PlanPart& part, double tolerance) {
    const ManagPlan& copy = *part.copy;
    std::vector<PointD> from, to;
    auto collect = [](const ManagPlan& plan, std::vector<PointD>& out) {
        for (Shape* s : plan.nodeList) {
            if (auto* n = dynamic_cast<MapNode*>(s))
                out.push_back(n->position);
            else if (auto* o = dynamic_cast<Orientir*>(s))
                for (const MapNodeOrient& c : o->corners)
                    out.push_back(c.position);
        }
        for (Shape* s : plan.drawList)
            if (auto* line = dynamic_cast<Sline*>(s))
                for (const DimPoint& p : line->points)
                    out.push_back(PointD{p.x, p.y});
    };
    collect(*part.source, from);
    collect(copy, to);
    ASSERT_EQ(from.size(), to.size());
    ASSERT_FALSE(from.empty());
    for (std::size_t i = 0; i < from.size(); ++i) {
        const PointD want = Placed(from[i], copy);
        EXPECT_NEAR(to[i].x, want.x, tolerance) << "point " << i;
        EXPECT_NEAR(to[i].y, want.y, tolerance) << "point " << i;
    }
}

// The shown partial plan joins the general plan by real clicks: its anchor
// marker on `anchor` (which snaps), then the anchor and the direction on the
// general plan. Answers the two points the view took for these clicks.
std::pair<PointD, PointD> JoinShownPlan(CMainFrame& frame, PointD anchor, PointD at,
                                        PointD towards) {
    ViewWidget* view = frame.View(ViewId::Plan);
    EXPECT_TRUE(view->StartJoiningPlan());
    EXPECT_EQ(FrameState().iMode, ToolMode::PointMulti2);
    ClickPlan(frame, anchor);
    EXPECT_TRUE(frame.plans.IsGeneralPlanShown());
    EXPECT_EQ(FrameState().iMode, ToolMode::JoinAnchor);
    const PointD fixed = PlanClickPoint(frame, at);
    ClickPlan(frame, at);
    EXPECT_EQ(FrameState().iMode, ToolMode::JoinAngle);
    const PointD direction = PlanClickPoint(frame, towards);
    ClickPlan(frame, towards);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    return {fixed, direction};
}

}  // namespace

// The photos taken as those of measuring object 2 of a document with two,
// posed on it.
void WorkflowTest::PosePhotosOfMeasuringObjectTwo() {
    series = 2;
    LoadPhotosAndChooseCamera();
    for (Manag* page : frame->photoSet.pages)
        page->orientNumber = series;
    frame->projectData.iMultiOrient = 2;
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
}

// Plan 1 holds a line, plan 2 the points of the photos of measuring object 2;
// both join the general plan through the Plan view and keep their places
// when the document is saved and opened by the program started anew.
TEST_F(WorkflowTest, JoinedPlansKeepTheirPlacesThroughReopening) {
    PosePhotosOfMeasuringObjectTwo();
    MarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    ManagPlan& one = frame->plans.Plan(1);
    ManagPlan& two = frame->plans.Plan(2);
    ViewWidget* planView = View(ViewId::Plan);
    planView->Port().FitToBounds(RectD(-6, -6, 6, 6), 0);

    frame->plans.Show(1);
    FrameState().iMode = ToolMode::Sline;
    one.StartPlanShape(ToolMode::Sline);
    ClickPlan(*frame, PointD{-2, -1});
    ClickPlan(*frame, PointD{1.5, 2});
    one.EndCurrentTool();
    FrameState().iMode = ToolMode::None;
    ASSERT_EQ(one.drawList.size(), 1u);
    auto* line = dynamic_cast<Sline*>(one.drawList.front());
    ASSERT_TRUE(line && line->points.size() == 2);
    const PointD lineStart{line->points[0].x, line->points[0].y};

    const auto [at1, towards1] = JoinShownPlan(*frame, lineStart, {3, -2}, {1, 0.5});
    auto* marker1 = dynamic_cast<PointMulti2*>(one.drawList.back());
    ASSERT_NE(marker1, nullptr) << "the marker stays on the partial plan";
    EXPECT_EQ(marker1->anchor, lineStart) << "snapped to the line's start";

    frame->plans.Show(2);
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    MapNode* stereo = two.FindNodeByNumber(1, left->pageNumber, right->pageNumber);
    ASSERT_NE(stereo, nullptr);
    const PointD stereoAt = stereo->position;
    const auto [at2, towards2] = JoinShownPlan(*frame, stereoAt, {-3, 3}, {-5, 1});
    auto* marker2 = dynamic_cast<PointMulti2*>(two.drawList.back());
    ASSERT_NE(marker2, nullptr);
    EXPECT_EQ(marker2->anchor, stereoAt) << "snapped to the stereo point";
    EXPECT_EQ(marker2->anchorNumber, 1);
    EXPECT_EQ(marker2->anchorPage1, left->pageNumber);
    EXPECT_EQ(marker2->anchorPage2, right->pageNumber);

    ManagPlanSum& general = frame->plans.General();
    ASSERT_EQ(general.Parts().size(), 2u);
    const struct {
        ManagPlan* source;
        PointD anchor, at, towards;
    } expected[] = {{&one, lineStart, at1, towards1}, {&two, stereoAt, at2, towards2}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("part " + std::to_string(k + 1));
        const ManagPlanSum::PlanPart& part = *general.Parts()[k];
        EXPECT_EQ(part.source, expected[k].source);
        const ManagPlan& copy = *part.copy;
        EXPECT_TRUE(copy.placed);
        EXPECT_EQ(copy.initPoint, expected[k].anchor);
        // The marker's point lands on the anchor click, turned to face the
        // direction click; the part keeps the placement of its plan's origin.
        EXPECT_NEAR(copy.rotAngle, DirectionAngle(expected[k].at, expected[k].towards), 1e-12);
        const PointD marked = Placed(expected[k].anchor, copy);
        EXPECT_NEAR(marked.x, expected[k].at.x, 1e-9);
        EXPECT_NEAR(marked.y, expected[k].at.y, 1e-9);
        ExpectPlacedAsItsPlan(part, 1e-9);
    }
    // The anchor point itself lands on the anchor click.
    MapNode* placedStereo = nullptr;
    for (Shape* s : general.Parts()[1]->copy->nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s);
            n && n->nodeA == stereo->nodeA && n->number == 1 && !dynamic_cast<MapNodeMono*>(n))
            placedStereo = n;
    ASSERT_NE(placedStereo, nullptr);
    EXPECT_NEAR(placedStereo->position.x, at2.x, 1e-9);
    EXPECT_NEAR(placedStereo->position.y, at2.y, 1e-9);
    std::vector<std::array<double, 7>> placings;
    for (const auto& part : general.Parts()) {
        const ManagPlan& c = *part->copy;
        placings.push_back({c.initPoint.x, c.initPoint.y, c.rotPoint.x, c.rotPoint.y, c.endPoint.x,
                            c.endPoint.y, c.rotAngle});
    }
    ASSERT_TRUE(messages.Messages().empty());

    const std::vector<std::string> seen = SaveAndRestart("joined.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
    ManagPlanSum& reopened = frame->plans.General();
    ASSERT_EQ(reopened.Parts().size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("reopened part " + std::to_string(k + 1));
        const ManagPlanSum::PlanPart& part = *reopened.Parts()[k];
        EXPECT_EQ(part.source, &frame->plans.Plan(k + 1));
        const ManagPlan& c = *part.copy;
        EXPECT_TRUE(c.placed);
        const std::array<double, 7> back{c.initPoint.x, c.initPoint.y, c.rotPoint.x, c.rotPoint.y,
                                         c.endPoint.x,  c.endPoint.y,  c.rotAngle};
        EXPECT_EQ(back, placings[k]) << "every digit of the placing";
        ExpectPlacedAsItsPlan(part, 1e-9);
    }
}

// A stereo point marked after plan 2 joined the general plan shows there
// too, placed as the plan was; the stereo tool stays armed.
TEST_F(WorkflowTest, APointMarkedAfterJoiningShowsOnTheGeneralPlan) {
    PosePhotosOfMeasuringObjectTwo();
    ManagPlan& two = frame->plans.Plan(2);
    Orientir* object = Manag::FirstOrientir(two.nodeList);
    ASSERT_TRUE(object && object->corners.size() == 4);
    const PointD cornerB = object->corners[1].position;
    View(ViewId::Plan)->Port().FitToBounds(RectD(-6, -6, 6, 6), 0);
    frame->plans.Show(2);
    JoinShownPlan(*frame, cornerB, {2, 2}, {2, 5});
    ManagPlanSum& general = frame->plans.General();
    ASSERT_EQ(general.Parts().size(), 1u);
    EXPECT_EQ(general.Parts()[0]->copy->initPoint, cornerB) << "snapped to corner B";
    const std::size_t nodesBefore = general.Parts()[0]->copy->nodeList.size();

    frame->Action(32774)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    ClickAt(ViewId::LeftPhoto, At(ViewId::LeftPhoto, kStereo));
    ClickAt(ViewId::RightPhoto, At(ViewId::RightPhoto, kStereo));
    EXPECT_EQ(FrameState().iMode, ToolMode::MapNode) << "the next stereo point may follow";
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    MapNode* stereo = two.FindNodeByNumber(1, left->pageNumber, right->pageNumber);
    ASSERT_NE(stereo, nullptr);
    ASSERT_EQ(general.Parts().size(), 1u);
    const ManagPlanSum::PlanPart& part = *general.Parts()[0];
    EXPECT_EQ(part.source, &two);
    EXPECT_TRUE(part.copy->placed);
    EXPECT_EQ(part.copy->initPoint, cornerB) << "placed as before";
    EXPECT_EQ(part.copy->nodeList.size(), nodesBefore + 1);
    ExpectPlacedAsItsPlan(part, 1e-9);
    CloseWithEsc(D::MapNode);
    EXPECT_TRUE(messages.Messages().empty());
}

// ---------------------------------------------------------------- two measuring objects

namespace {

// The nodes and corners of every part of the general plan, one line each,
// sorted by what names them (kind, number, photo pair): the order of a node
// list and the photos' numbers change when a document is read.
std::string GeneralSnapshot(CMainFrame& frame) {
    std::string out;
    int k = 0;
    for (const auto& part : frame.plans.General().Parts()) {
        const std::string at = "part " + std::to_string(++k) + " ";
        const ManagPlan& c = *part->copy;
        out += at + "plan " + std::to_string(part->source->orientNumber) + " " +
               Number(c.rotPoint.x) + " " + Number(c.rotPoint.y) + " " + Number(c.endPoint.x) +
               " " + Number(c.endPoint.y) + " " + Number(c.rotAngle) + "\n";
        std::vector<std::string> lines;
        int objects = 0;
        for (Shape* s : c.nodeList) {
            if (auto* o = dynamic_cast<Orientir*>(s)) {
                ++objects;
                int i = 0;
                for (const MapNodeOrient& corner : o->corners)
                    lines.push_back(at + "corner " + std::to_string(objects) + "." +
                                    std::to_string(++i) + " " + Number(corner.X) + " " +
                                    Number(corner.Y) + "\n");
            } else if (auto* n = dynamic_cast<MapNode*>(s)) {
                const char* kind = dynamic_cast<TsNode*>(s)        ? "standpoint"
                                   : dynamic_cast<MapNodeMono*>(s) ? "mono"
                                                                   : "node";
                // The photos by their files, in file order: the pages are
                // numbered afresh when the document is read.
                auto file = [&](const ShapeList* list) {
                    const Manag* page = frame.photoSet.FindByOwnerList(list);
                    const std::string path = page ? page->pagePicture->GetFilePath() : "-";
                    return path.substr(path.rfind('/') + 1);
                };
                std::vector<std::string> files;
                if (auto* t = dynamic_cast<TsNode*>(s))
                    files.push_back(file(t->photoList));
                for (const MapNode* end : {n->nodeA, n->nodeB})
                    if (end)
                        files.push_back(file(end->owner));
                std::sort(files.begin(), files.end());
                std::string pair;
                for (const std::string& f : files)
                    pair += " " + f;
                // A standpoint is named by its photo alone.
                const std::string number =
                    dynamic_cast<TsNode*>(s) ? std::string() : " " + std::to_string(n->number);
                lines.push_back(at + kind + number + pair + " " + Number(n->X) + " " +
                                Number(n->Y) + " " + Number(n->Z) + "\n");
            }
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines)
            out += line;
    }
    return out;
}

// The POINT entities of a DXF file: x, y, z.
std::vector<cv::Point3d> DxfPoints(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(bytes.substr(from, at - from));
    std::vector<cv::Point3d> out;
    auto number = [](const std::string& text) {
        double v = NAN;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    for (std::size_t i = 0; i + 9 < lines.size(); i += 2)
        if (lines[i + 1] == "POINT")
            out.emplace_back(number(lines[i + 5]), number(lines[i + 7]), number(lines[i + 9]));
    return out;
}

// What the DXF export writes as points for these nodes: each node at its
// Plan position and height, corners A, B and C of each measuring object on
// the ground.
std::vector<cv::Point3d> DxfPointsOf(const ShapeList& nodes) {
    std::vector<cv::Point3d> out;
    for (Shape* s : nodes) {
        if (auto* n = dynamic_cast<MapNode*>(s))
            out.emplace_back(n->position.x, n->position.y, n->Z);
        else if (auto* o = dynamic_cast<Orientir*>(s))
            for (int i = 0; i < 3; ++i)
                out.emplace_back(o->corners[i].position.x, o->corners[i].position.y, 0);
    }
    return out;
}

// The shown plan through the export command: the points of the file.
std::vector<cv::Point3d> ExportShownPlan(CMainFrame& frame, const std::string& path) {
    platform::SetOpenFileHandler(
        [path](const platform::OpenFileRequest&) { return std::optional<std::string>(path); });
    frame.Action(32788)->trigger();
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return DxfPoints(bytes);
}

// Records which plan the Plan view showed at each of its paints.
class PaintedPlans : public QObject {
public:
    PaintedPlans(QWidget* view, PlanManagers& plans) : plans_(plans) {
        view->installEventFilter(this);
    }
    std::vector<int> shown;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            shown.push_back(plans_.ShownIndex());
        return false;
    }

private:
    PlanManagers& plans_;
};

}  // namespace

// From four photos to a general plan through the program alone: the photos
// of the second measuring object get its number in the measuring-object
// dialog, both series are measured, stitch lines join them and both partial
// plans join the general plan by clicks. The DXF export of the general plan
// holds every node; the document reopens with every node where it was and
// is saved again byte for byte.
TEST_F(WorkflowTest, TwoMeasuringObjectsFromPhotosToAGeneralPlan) {
    LoadPhotosAndChooseCamera();
    ASSERT_FALSE(HasFatalFailure());

    // The third and fourth photos are those of measuring object 2.
    ShowPhotoPair(PhotoNamed("third"), PhotoNamed("fourth"));
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->value(), 1);
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(number->value(), 2);
    EXPECT_EQ(PhotoNamed("third")->orientNumber, 2);
    EXPECT_EQ(PhotoNamed("fourth")->orientNumber, 2);
    EXPECT_EQ(PhotoNamed("left")->orientNumber, 1);
    EXPECT_EQ(frame->projectData.iMultiOrient, 2);
    Press(Control<QPushButton>(D::Orient, "10428"));
    for (Manag* page : frame->photoSet.pages)
        ASSERT_NE(page->FindOrientir(), nullptr) << page->pagePicture->GetFilePath();
    CloseWithEsc(D::Orient);
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // Two stereo points on each pair: the rendered dots.
    const cv::Point3d dots[] = {kStereo, kMono};
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        SCOPED_TRACE(a);
        ShowPhotoPair(PhotoNamed(a), PhotoNamed(b));
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
        for (const cv::Point3d& dot : dots) {
            ClickAt(ViewId::LeftPhoto, At(ViewId::LeftPhoto, dot));
            ClickAt(ViewId::RightPhoto, At(ViewId::RightPhoto, dot));
        }
        CloseWithEsc(D::MapNode);
        const int series = Page(ViewId::LeftPhoto)->orientNumber;
        int stereo = 0;
        for (Shape* s : frame->plans.Plan(series).nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->IsStereoPlanNode())
                ++stereo;
        EXPECT_EQ(stereo, 2) << "plan " << series;
    }
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // Stitch lines from point 1 to point 2 on a photo of each object.
    ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
    frame->Action(32830)->trigger();
    EXPECT_EQ(FrameState().iMode, ToolMode::OrientLine);
    ASSERT_NO_FATAL_FAILURE(ClickStitchLines());
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    EXPECT_EQ(frame->photoSet.stitches[0].series2, 2);
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // Each partial plan joins the general plan: its marker on its point 1,
    // then the anchor and the direction clicked on the general plan.
    ViewWidget* planView = View(ViewId::Plan);
    planView->Port().FitToBounds(RectD(-6, -6, 6, 6), 0);
    const struct {
        const char* photo;
        PointD at, towards;
    } joins[] = {{"left", {2, 1}, {5, 1.5}}, {"third", {-2, 2}, {-2, 5}}};
    for (const auto& join : joins) {
        SCOPED_TRACE(join.photo);
        ShowPhotoPair(PhotoNamed(join.photo),
                      PhotoNamed(std::string(join.photo) == "left" ? "right" : "fourth"));
        frame->Action(32831)->trigger();
        EXPECT_EQ(FrameState().iMode, ToolMode::PointMulti2);
        const int series = Page(ViewId::LeftPhoto)->orientNumber;
        EXPECT_EQ(frame->plans.ShownIndex(), series);
        Manag* left = Page(ViewId::LeftPhoto);
        MapNode* point1 = nullptr;
        // The Plan node names the shown photos in the order of their numbers.
        for (Shape* s : frame->plans.Plan(series).nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s);
                n && n->IsStereoPlanNode() && n->number == 1 &&
                (n->page1 == left->pageNumber || n->page2 == left->pageNumber))
                point1 = n;
        ASSERT_NE(point1, nullptr);
        ClickPlan(*frame, point1->position);
        EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
        ClickPlan(*frame, join.at);
        ClickPlan(*frame, join.towards);
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
    }
    ManagPlanSum& general = frame->plans.General();
    ASSERT_EQ(general.Parts().size(), 2u);
    for (const auto& part : general.Parts())
        ExpectPlacedAsItsPlan(*part, 1e-9);
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // The DXF of the general plan: a point for every node of both parts and
    // for corners A, B, C of both measuring objects.
    const std::vector<cv::Point3d> written = ExportShownPlan(*frame, folder + "/общий план.dxf");
    const std::vector<cv::Point3d> shown = DxfPointsOf(general.GatherNodes());
    EXPECT_EQ(written.size(), shown.size());
    EXPECT_GE(shown.size(), 2u * (2 + 2 + 3)) << "points, standpoints and corners of both parts";
    for (const cv::Point3d& p : shown) {
        double nearest = INFINITY;
        for (const cv::Point3d& q : written)
            nearest = std::min(nearest, cv::norm(p - q));
        EXPECT_LT(nearest, 1e-4) << p;  // six significant digits
    }
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // Saved and opened by the program started anew; the photos' pixels are
    // kept to six decimals, so the reopened nodes are compared with the
    // ones reopened once more.
    const std::string placedHere = GeneralSnapshot(*frame);
    const std::vector<std::string> seen = SaveAndRestart("два объекта.mrv");
    ASSERT_TRUE(seen.empty()) << seen.front();
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
    const std::string reopened = GeneralSnapshot(*frame);
    ExpectSame(Lines(placedHere), Lines(reopened), 1e-4);
    const std::string document = folder + "/два объекта.mrv";
    const std::map<std::string, std::string> saved = Streams(document);

    // Opened from the menu in the running program: the Plan is painted
    // showing the general plan without anything else asking for it.
    QApplication::processEvents();
    PaintedPlans painted(View(ViewId::Plan), frame->plans);
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(document); });
    frame->OnFileOpen();
    QApplication::processEvents();
    ASSERT_FALSE(painted.shown.empty());
    EXPECT_EQ(painted.shown.back(), 0) << "the general plan is painted";
    ExpectSame(Lines(reopened), Lines(GeneralSnapshot(*frame)));

    // Saved again under another name: every stream byte for byte; opened in
    // a new program, every node where it was.
    const std::string again = folder + "/ещё раз.mrv";
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(again); });
    frame->OnFileSaveAs();
    ExpectSameStreams(saved, Streams(again));
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(again)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectSame(Lines(reopened), Lines(GeneralSnapshot(*frame)));
}

// ---------------------------------------------------------------- the settings sheet

// Every setting of the sheet changed through its control, on oriented
// photos; the document saved and opened by the program started anew has
// them all, and the reopened views show the node sizes and discrepancies.
TEST_F(WorkflowTest, SettingsSheetChangesSurviveSavingAndReopening) {
    LoadPhotosAndChooseCamera();
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());

    frame->Action(32786)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Prop));
    auto* sheet = static_cast<PropDlg*>(Dialog(D::Prop));
    auto control = [&](const char* name) {
        QWidget* w = sheet->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    };
    // Boxes by the keyboard: the middle of a wide box lies beside its text.
    auto click = [&](int tab, const char* name) {
        sheet->Tabs()->setCurrentIndex(tab);
        QWidget* w = control(name);
        if (!w)
            return;
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Space);
        } else {
            QTest::mouseClick(w, Qt::LeftButton);
        }
    };
    auto type = [&](int tab, const char* name, const char* text) {
        sheet->Tabs()->setCurrentIndex(tab);
        auto* edit = qobject_cast<QLineEdit*>(control(name));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    const double nodeSizeP = frame->projectData.nodeSizeP;
    click(0, "decimalsUp");       // 2 -> 3
    click(0, "photoNodeSizeUp");  // 1 -> 1.1
    // The Plan's node size was taken from the measuring object: the
    // dimension font does not move with it.
    ASSERT_NE(frame->projectData.nodeSizeP, frame->projectData.dimFontPlan);
    type(0, "planNodeSize", "0.05");
    click(0, "planDimFontUp");     // 0.01 -> 0.012
    click(0, "planRotationDown");  // 0 -> 359
    for (const char* box :
         {"showTsNode", "showNode", "showOrient", "showDimLine", "showText", "showLine"})
        click(1, box);
    click(1, "show3d");
    click(1, "heightsOnPlan");
    type(1, "legHeight", "0.4");
    click(1, "legHeightOk");
    click(1, "showDelta");
    type(2, "dxfText", "0.6");
    std::vector<platform::Rgb> colours{{1, 2, 3}, {4, 5, 6}};
    const auto previous = platform::SetColorHandler([&](const platform::Rgb&) {
        const platform::Rgb c = colours.front();
        colours.erase(colours.begin());
        return std::optional<platform::Rgb>(c);
    });
    click(3, "photoDimColor");
    click(3, "planDimColor");
    platform::SetColorHandler(previous);
    sheet->Tabs()->setCurrentIndex(2);
    CloseWithEsc(D::Prop);
    EXPECT_NE(frame->projectData.nodeSizeP, nodeSizeP);

    const std::vector<std::string> seen = SaveAndRestart("settings.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    const ProjectData& d = frame->projectData;
    EXPECT_EQ(d.iZnak, 3);
    EXPECT_FLOAT_EQ(float(d.nodeSize), 1.1f);
    EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.05f);
    EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.012f);
    EXPECT_FLOAT_EQ(d.dimWid, 0.012f * 1.66f);
    EXPECT_EQ(d.zAngRot, 359);
    for (bool shown :
         {d.bShowTsNode, d.bShowNode, d.bShowOrient, d.bShowDimLine, d.bShowText, d.bShowLine})
        EXPECT_FALSE(shown);
    EXPECT_TRUE(d.b3dcoord);
    EXPECT_EQ(d.iRadio3d, 3);
    EXPECT_EQ(d.zMoLeg, 0.4);
    EXPECT_TRUE(d.bDeltaNode);
    EXPECT_EQ(d.dxfText, 0.6);
    EXPECT_EQ(std::tuple(d.rDimLine, d.gDimLine, d.bDimLine), std::tuple(1, 2, 3));
    EXPECT_EQ(std::tuple(d.rDimLineP, d.gDimLineP, d.bDimLineP), std::tuple(4, 5, 6));
    EXPECT_EQ(d.iPageTab1, 2);

    // The reopened views: the Plan's corners at the Plan node size, the
    // photo nodes showing their discrepancies.
    int corners = 0;
    for (Shape* s : frame->plans.Plan(series).nodeList)
        if (auto* o = dynamic_cast<Orientir*>(s))
            for (MapNode& c : o->corners) {
                ++corners;
                EXPECT_FLOAT_EQ(float(c.size), 0.05f);
            }
    EXPECT_GT(corners, 0);
    frame->Action(32786)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Prop));
    EXPECT_EQ(static_cast<PropDlg*>(Dialog(D::Prop))->Tabs()->currentIndex(), 2);
}

// The crater wizard of the program as it starts: Ctrl+H, "Создать воронку"
// and clicks on five nodes, the accepted radius and depth typed, two layers
// described and the charge depth set with the slider. Saved and opened by
// the program started anew, the crater keeps what the wizard stored, and
// picking it in the new program's wizard shows it all again.
TEST_F(WorkflowTest, CraterWizardParametersSurviveReopening) {
    const std::vector<MapNode*> picked = CraterNodes();
    ASSERT_EQ(picked.size(), 5u);
    ManagPlan& plan = frame->plans.Plan(series);
    const MapNode* mono = picked[3];
    const MapNode* stereo = picked[4];
    // On a spoke of the crater, away from the rim.
    const PointD spoke{(mono->position.x + stereo->position.x) / 2,
                       (mono->position.y + stereo->position.y) / 2};

    auto openWizard = [this] {
        ViewWidget* view = View(ViewId::Plan);
        view->Port().FitToBounds(RectD(-3, -3, 3, 3), 0);
        QApplication::setActiveWindow(frame);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
        return dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
    };
    auto type = [](QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };
    VoronkaDlg* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->createButton);
    for (MapNode* node : picked)
        ClickPlan(*frame, node->position);
    ASSERT_EQ(plan.drawList.size(), 1u);
    auto* crater = dynamic_cast<Voronka*>(plan.drawList.front());
    ASSERT_NE(crater, nullptr);
    ASSERT_EQ(crater->Nodes(), picked);
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");

    type(wizard->Page1()->radiusEdit, "2.5");
    type(wizard->Page1()->depthEdit, "1.25");
    Press(wizard->nextButton);
    Vor2Page2* layers = wizard->Page2();
    layers->countSpin->setFocus();
    QTest::keyClick(layers->countSpin, Qt::Key_Up);
    ASSERT_EQ(layers->TabCount(), 2);
    type(layers->Layer(1)->heightEdit, "0.25");
    Choose(layers->Layer(1)->soilList, QString::fromUtf8("Гранит, гранодиорит"));
    layers->tabs->setCurrentIndex(0);
    Choose(layers->Layer(0)->soilList, QString::fromUtf8("Глина"));
    layers->Layer(0)->frozenCheck->setFocus();
    QTest::keyClick(layers->Layer(0)->frozenCheck, Qt::Key_Space);
    ASSERT_TRUE(layers->Layer(0)->frozenCheck->isChecked());
    Press(wizard->nextButton);
    QSlider* slider = wizard->Page3()->slider;
    slider->setFocus();
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(slider, Qt::Key_Down);
    ASSERT_EQ(slider->value(), 60);
    const std::string result = wizard->Page3()->resultLabel->text().toStdString();
    EXPECT_EQ(result.find("Вес сосредоточенного заряда: "), 0u) << result;
    const std::vector<VoronkaLayer> stored{{5, 1.0, 1.225, true}, {11, 0.25, 2.03, false}};
    EXPECT_TRUE(crater->bSetParam);
    EXPECT_EQ(crater->rPrin, 2.5);
    EXPECT_EQ(crater->hPrin, 1.25);
    EXPECT_EQ(crater->glubina, 0.75);
    EXPECT_EQ(crater->layers, stored);

    const std::vector<std::string> seen = SaveAndRestart("wizard-crater.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    frame->plans.Show(series);
    ManagPlan& reopened = frame->plans.Plan(series);
    ASSERT_EQ(reopened.drawList.size(), 1u);
    auto* back = dynamic_cast<Voronka*>(reopened.drawList.front());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->bSetParam);
    EXPECT_EQ(back->rPrin, 2.5);
    EXPECT_EQ(back->hPrin, 1.25);
    EXPECT_EQ(back->glubina, 0.75);
    EXPECT_EQ(back->layers, stored);

    wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->pickButton);
    ClickPlan(*frame, spoke);
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
    EXPECT_EQ(wizard->Page1()->radiusEdit->text(), "2.5");
    EXPECT_EQ(wizard->Page1()->depthEdit->text(), "1.25");
    ASSERT_EQ(wizard->Page2()->TabCount(), 2);
    EXPECT_TRUE(wizard->Page2()->Layer(0)->frozenCheck->isChecked());
    EXPECT_EQ(wizard->Page2()->Layer(1)->soilList->currentIndex(), 11);
    EXPECT_EQ(wizard->Page3()->slider->value(), 60);
    EXPECT_EQ(wizard->Page3()->resultLabel->text().toStdString(), result);
    EXPECT_EQ(back->layers, stored) << "computed again, stored the same";
    EXPECT_EQ(messages.Texts(), seen);
}

// ---------------------------------------------------------------- the photo list

namespace {

using Rows = std::vector<std::string>;

// The rows of the open "Загрузка снимков" as "number file", after checking
// them against the rest of the window: the rows follow the photo order and
// are numbered from 1, and a photo numbered by its direction has the number
// there that the caption of a photo view showing it and its standpoint on
// the Plan have (a photo not yet numbered has no caption).
Rows ListedAsShown(CMainFrame& frame, const char* when) {
    SCOPED_TRACE(when);
    QDialog* dialog = frame.DialogOf(CMainFrame::Dialog::BmpPath);
    auto* list = dialog ? dialog->findChild<QTableWidget*>("10234") : nullptr;
    if (!list) {
        ADD_FAILURE() << "the photo list is not open";
        return {};
    }
    std::vector<const Manag*> photos;
    for (const Manag* page : frame.photoSet.pages)
        if (page->pagePicture->HasPicture())
            photos.push_back(page);
    EXPECT_EQ(list->rowCount(), static_cast<int>(photos.size()));
    std::map<const Manag*, std::string> numberOf;
    Rows lines;
    for (int r = 0; r < list->rowCount() && r < static_cast<int>(photos.size()); ++r) {
        const std::string number = list->item(r, 0)->text().toStdString();
        const std::string path = list->item(r, 1)->text().toStdString();
        EXPECT_EQ(path, photos[r]->pagePicture->GetFilePath()) << "row " << r + 1;
        EXPECT_EQ(number, std::to_string(r + 1));
        numberOf[photos[r]] = photos[r]->pageNumber >= 1 ? number : "";
        lines.push_back(number + " " + FileName(path));
    }
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        const Manag* page = frame.ShownPage(v);
        if (!page || !numberOf.count(page)) {
            ADD_FAILURE() << "a photo view shows an unlisted photo";
            continue;
        }
        EXPECT_EQ(frame.View(v)->Caption(), numberOf[page])
            << (v == ViewId::LeftPhoto ? "left" : "right") << " view, "
            << FileName(page->pagePicture->GetFilePath());
    }
    for (const TsNode* standpoint : ShapesOf<TsNode>(frame.plans.Plan(1).nodeList)) {
        const Manag* page = frame.photoSet.FindByOwnerList(standpoint->photoList);
        if (!page || !numberOf.count(page)) {
            ADD_FAILURE() << "a standpoint of an unlisted photo";
            continue;
        }
        EXPECT_EQ(standpoint->GetLabel(), numberOf[page])
            << "standpoint of " << FileName(page->pagePicture->GetFilePath());
    }
    return lines;
}

}  // namespace

// Photos loaded in another order than their cameras stand around the scene,
// all in one selection or the middle one later: "Загрузка снимков" lists them
// in the photo order, numbered from 1 as the photo views and the Plan's
// standpoints number them, right after loading, once the photos are
// numbered by their directions, after more are loaded and after the program
// is started anew with the saved document.
TEST_F(WorkflowTest, ThreePhotosAreListedInTheOrderAndWithTheNumbersTheViewsAndThePlanShow) {
    const std::string left = paths[0], right = paths[1], third = paths[2];
    const Rows numbered{"1 left.jpg", "2 right.jpg", "3 third.jpg"};
    // "Загрузка снимков" from its menu, the files chosen in one selection.
    auto load = [&](const std::vector<std::string>& files, bool chooseCamera) {
        usermenu::Choose(*frame, "Обработка снимков", 32776);
        if (chooseCamera)
            ChooseCamera(kMake, kModel, kSerial);
        platform::SetOpenFileNamesHandler(
            [files](const platform::OpenFileRequest&) { return files; });
        Press(Control<QPushButton>(D::BmpPath, "10416"));
        return ListedAsShown(*frame, "right after loading");
    };
    // The markers recognised on every photo; closing the dialog numbers the
    // photos by their directions.
    auto orient = [&] {
        usermenu::Choose(*frame, "Обработка снимков", 32775);
        Press(Control<QPushButton>(D::Orient, "10428"));
        CloseWithEsc(D::Orient);
    };
    auto listed = [&](const char* when) {
        usermenu::Choose(*frame, "Обработка снимков", 32776);
        const Rows lines = ListedAsShown(*frame, when);
        CloseWithEsc(D::BmpPath);
        return lines;
    };

    EXPECT_EQ(load({right, third, left}, true), (Rows{"1 right.jpg", "2 third.jpg", "3 left.jpg"}));
    CloseWithEsc(D::BmpPath);
    orient();
    EXPECT_EQ(listed("numbered"), numbered);
    std::vector<std::string> seen = SaveAndRestart("one-go.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(listed("reopened"), numbered);
    EXPECT_EQ(messages.Texts(), seen);

    // The program started afresh: the outer two photos first, the middle one
    // later, loaded while the list shows the other two numbered.
    ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, {}));
    EXPECT_EQ(load({third, left}, true), (Rows{"1 third.jpg", "2 left.jpg"}));
    CloseWithEsc(D::BmpPath);
    orient();
    EXPECT_EQ(listed("two numbered"), (Rows{"1 left.jpg", "2 third.jpg"}));
    EXPECT_EQ(load({right}, false), (Rows{"1 left.jpg", "2 third.jpg", "3 right.jpg"}));
    CloseWithEsc(D::BmpPath);
    orient();
    usermenu::Choose(*frame, "Обработка снимков", 32776);
    EXPECT_EQ(ListedAsShown(*frame, "three numbered"), numbered);
    // A click on the third row shows that photo, under its number (the
    // views kept the photos they showed through the numbering, so it may
    // be in view already).
    auto* list = Control<QTableWidget>(D::BmpPath, "10234");
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2, 1)).center());
    int showing = 0;
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (FileName(Page(v)->pagePicture->GetFilePath()) == "third.jpg") {
            ++showing;
            EXPECT_EQ(View(v)->Caption(), "3");
        }
    EXPECT_EQ(showing, 1);
    EXPECT_EQ(ListedAsShown(*frame, "third photo shown"), numbered);
    CloseWithEsc(D::BmpPath);
    seen = SaveAndRestart("later.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(listed("reopened"), numbered);
    EXPECT_EQ(messages.Texts(), seen);
    EXPECT_TRUE(seen.empty()) << seen.front();
}

// ---------------------------------------------------------------- the Plan in view

// The Plan stays in view when "Загрузка снимков" lays the window out anew
// and a photo is deleted there: the mono point is drawn where it lies, and
// the cursor over it reads its Plan coordinates. So it does in the program
// started anew with the saved document.
TEST_F(WorkflowTest, ThreePhotosOneDeletedThePlanStaysInView) {
    LoadPhotosAndChooseCamera();
    usermenu::Choose(*frame, "Обработка снимков", 32775);
    Press(Control<QPushButton>(D::Orient, "10428"));
    CloseWithEsc(D::Orient);
    MarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    MapNodeMono* mono =
        frame->plans.Plan(series).FindMonoByNumber(1, Page(ViewId::LeftPhoto)->pageNumber);
    ASSERT_NE(mono, nullptr);
    const PointD monoAt = mono->position;
    ViewWidget* planView = View(ViewId::Plan);
    auto expectInView = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GT(PlanPixelsAround(*frame, monoAt, MapNodeMono::kCyan), 0)
            << "the mono point is drawn where it lies";
        // The cursor over the point reads the point's Plan coordinates.
        const QPoint device = PlanPixel(*frame, monoAt);
        ASSERT_TRUE(planView->rect().contains(device));
        QTest::mouseMove(planView, device);
        const double pixel = 1.0 / planView->Port().GetMatrix().m11;
        EXPECT_NEAR(planView->Port().cursorWorld.x, monoAt.x, pixel);
        EXPECT_NEAR(planView->Port().cursorWorld.y, monoAt.y, pixel);
    };

    usermenu::Choose(*frame, "Вид", 32773);  // the Plan large
    expectInView("the Plan enlarged");
    // "Снимки" on the toolbar: the dialog lays the window out as at start.
    auto* photosButton =
        frame->findChild<QToolBar*>("Standard")->widgetForAction(frame->ToolAction(32776));
    ASSERT_NE(photosButton, nullptr);
    QTest::mouseClick(photosButton, Qt::LeftButton);
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto("third.jpg"));
    ASSERT_EQ(frame->photoSet.pages.size(), 2u);
    expectInView("a photo deleted");
    CloseWithEsc(D::BmpPath);
    expectInView("the dialog closed");

    const std::vector<std::string> seen = SaveAndRestart("deleted.mrv");
    ASSERT_TRUE(start && start->exitCode == 0);
    planView = View(ViewId::Plan);
    QApplication::processEvents();
    expectInView("reopened");
    usermenu::Choose(*frame, "Вид", 32771);  // the first photo large, the Plan small
    usermenu::Choose(*frame, "Вид", 32803);  // "1-2-3 Вид"
    expectInView("reopened, laid out anew");
    EXPECT_EQ(messages.Texts(), seen);
    EXPECT_TRUE(seen.empty()) << seen.front();
}

// ---------------------------------------------------------------- turns and stitches

namespace {

// Every node, standpoint, mono point and measuring-object corner of a plan,
// one line each (kind, number, the photos by their files, X, Y, Z), sorted:
// node lists are read back in another order and the photos renumbered.
std::string PlanSnapshot(CMainFrame& frame, const ShapeList& nodes) {
    auto file = [&](const ShapeList* list) {
        const Manag* page = frame.photoSet.FindByOwnerList(list);
        const std::string path = page ? page->pagePicture->GetFilePath() : "-";
        return path.substr(path.rfind('/') + 1);
    };
    auto at = [](double x, double y, double z) {
        return " " + Number(x) + " " + Number(y) + " " + Number(z) + "\n";
    };
    std::vector<std::string> lines;
    int objects = 0;
    for (Shape* s : nodes) {
        if (auto* o = dynamic_cast<Orientir*>(s)) {
            ++objects;
            for (std::size_t i = 0; i < o->corners.size(); ++i) {
                const MapNodeOrient& c = o->corners[i];
                lines.push_back("corner " + std::to_string(objects) + "." + std::to_string(i + 1) +
                                at(c.X, c.Y, c.Z));
            }
        } else if (auto* t = dynamic_cast<TsNode*>(s)) {
            lines.push_back("standpoint " + file(t->photoList) + at(t->X, t->Y, t->Z));
        } else if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
            lines.push_back("mono " + std::to_string(m->number) + " " +
                            file(m->sourceNode ? m->sourceNode->owner : nullptr) +
                            at(m->X, m->Y, m->Z));
        } else if (auto* n = dynamic_cast<MapNode*>(s)) {
            std::vector<std::string> pair{file(n->nodeA ? n->nodeA->owner : nullptr),
                                          file(n->nodeB ? n->nodeB->owner : nullptr)};
            std::sort(pair.begin(), pair.end());
            lines.push_back("stereo " + std::to_string(n->number) + " " + pair[0] + " " + pair[1] +
                            at(n->X, n->Y, n->Z));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

// How many lines of a snapshot start with the word.
int Count(const std::string& snapshot, const std::string& kind) {
    return static_cast<int>(Only(snapshot, kind + " ").size());
}

// The largest move of any point between two snapshots of the same points.
double LargestMove(const std::string& from, const std::string& to) {
    const std::vector<std::string> a = Lines(from), b = Lines(to);
    EXPECT_EQ(a.size(), b.size());
    double worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        auto xyz = [](const std::string& line) {
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string w; in >> w;)
                words.push_back(w);
            cv::Point3d p;
            const std::size_t k = words.size();
            std::from_chars(words[k - 3].data(), words[k - 3].data() + words[k - 3].size(), p.x);
            std::from_chars(words[k - 2].data(), words[k - 2].data() + words[k - 2].size(), p.y);
            std::from_chars(words[k - 1].data(), words[k - 1].data() + words[k - 1].size(), p.z);
            return p;
        };
        worst = std::max(worst, cv::norm(xyz(a[i]) - xyz(b[i])));
    }
    return worst;
}

// The same points, in any order, each the nearest of `got` to its expected
// point passes `same`.
void ExpectSamePoints(std::vector<cv::Point3d> expected, std::vector<cv::Point3d> got,
                      const std::function<bool(const cv::Point3d&, const cv::Point3d&)>& same) {
    ASSERT_EQ(expected.size(), got.size());
    for (const cv::Point3d& p : expected) {
        auto nearest = std::min_element(got.begin(), got.end(), [&](const auto& a, const auto& b) {
            return cv::norm(a - p) < cv::norm(b - p);
        });
        ASSERT_NE(nearest, got.end());
        EXPECT_TRUE(same(p, *nearest)) << p << " is not in the file; the nearest is " << *nearest;
        got.erase(nearest);
    }
}

// The same points, in any order, each within the tolerance.
void ExpectSamePoints(std::vector<cv::Point3d> expected, std::vector<cv::Point3d> got,
                      double tolerance) {
    ExpectSamePoints(
        std::move(expected), std::move(got),
        [&](const cv::Point3d& a, const cv::Point3d& b) { return cv::norm(a - b) <= tolerance; });
}

// The largest coordinate of either point: the scale the file keeps both to.
double PointScale(const cv::Point3d& a, const cv::Point3d& b) {
    return std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z), std::abs(b.x), std::abs(b.y),
                     std::abs(b.z)});
}

// Two DXF exports of the same points, the second after the document was
// reopened: the same points, each coordinate as six significant digits of
// the same point write it.
void ExpectSameExportedPoints(std::vector<cv::Point3d> expected, std::vector<cv::Point3d> got) {
    ExpectSamePoints(
        std::move(expected), std::move(got), [](const cv::Point3d& a, const cv::Point3d& b) {
            const double scale = PointScale(a, b);
            return savedfiles::WrittenAlike(a.x, b.x, scale) &&
                   savedfiles::WrittenAlike(a.y, b.y, scale) &&
                   savedfiles::WrittenAlike(a.z, b.z, scale);
        });
}

// The measuring objects of a node list.
std::vector<const Orientir*> ObjectsOf(const ShapeList& nodes) {
    std::vector<const Orientir*> out;
    for (Shape* s : nodes)
        if (auto* o = dynamic_cast<const Orientir*>(s))
            out.push_back(o);
    return out;
}

}  // namespace

Manag* WorkflowTest::PhotoNamed(const std::string& name) {
    for (Manag* page : frame->photoSet.pages)
        if (page->pagePicture->GetFilePath().find("/" + name + ".jpg") != std::string::npos)
            return page;
    ADD_FAILURE() << "no photo " << name;
    return nullptr;
}

void WorkflowTest::ClickStitchLines() {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        ASSERT_NO_FATAL_FAILURE(ClickPoints(v, {1, 2}));
        ASSERT_NE(Page(v)->FindOrientLine(), nullptr);
    }
}

void WorkflowTest::StitchAndJoinSecondObject(bool stitch, bool lines) {
    LoadPhotosAndChooseCamera();
    ASSERT_FALSE(HasFatalFailure());
    // The third and fourth photos are those of measuring object 2.
    ShowPhotoPair(PhotoNamed("third"), PhotoNamed("fourth"));
    frame->Action(32775)->trigger();
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up);
    ASSERT_EQ(PhotoNamed("third")->orientNumber, 2);
    ASSERT_EQ(PhotoNamed("fourth")->orientNumber, 2);
    Press(Control<QPushButton>(D::Orient, "10428"));
    for (Manag* page : frame->photoSet.pages)
        ASSERT_NE(page->FindOrientir(), nullptr) << page->pagePicture->GetFilePath();
    CloseWithEsc(D::Orient);
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // The stitch points on each pair: stereo points 1 and 2.
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        SCOPED_TRACE(a);
        ShowPhotoPair(PhotoNamed(a), PhotoNamed(b));
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
        for (const cv::Point3d& dot : {kStitchFrom, kStitchTo}) {
            ClickAt(ViewId::LeftPhoto, At(ViewId::LeftPhoto, dot));
            ClickAt(ViewId::RightPhoto, At(ViewId::RightPhoto, dot));
        }
        CloseWithEsc(D::MapNode);
    }
    // A mono point on a photo of each object: on the left view of the first
    // pair, on the right view of the second (the left one does not see it).
    for (auto [a, b, view] : {std::tuple{"left", "right", ViewId::LeftPhoto},
                              std::tuple{"third", "fourth", ViewId::RightPhoto}}) {
        SCOPED_TRACE(a);
        ShowPhotoPair(PhotoNamed(a), PhotoNamed(b));
        frame->Action(32816)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
        ClickAt(view, At(view, kMono));
        CloseWithEsc(D::MapNodeMono);
        ASSERT_NE(Page(view)->FindMapNodeMono(1), nullptr);
    }
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();

    // "Линия связывания мерных объектов" from point 1 to point 2 on a photo
    // of each object.
    if (stitch) {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
        frame->Action(32830)->trigger();
        ASSERT_NO_FATAL_FAILURE(ClickStitchLines());
        ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
        ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();
    }

    // Both partial plans join the general plan where they stand: the marker
    // on point 1, the anchor on the same place, the direction along +x.
    View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 10, 6), 0);
    if (lines) {
        // Clear of every node of either plan, in its own frame.
        for (auto [a, b, from, to] :
             {std::tuple{"left", "right", PointD{-3.2, -1.6}, PointD{-2.0, -3.1}},
              std::tuple{"third", "fourth", PointD{1.0, -2.5}, PointD{2.5, -1.0}}}) {
            SCOPED_TRACE(a);
            ShowPlanOfPhotos(a, b);
            ASSERT_NO_FATAL_FAILURE(DrawLine(from, to));
            CloseWithEsc(D::Parall);
        }
    }
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        SCOPED_TRACE(a);
        ShowPhotoPair(PhotoNamed(a), PhotoNamed(b));
        frame->Action(32831)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::PointMulti2);
        const int series = Page(ViewId::LeftPhoto)->orientNumber;
        MapNode* point1 =
            frame->plans.Plan(series).FindPlanNode(Page(ViewId::LeftPhoto)->FindNode(1));
        ASSERT_NE(point1, nullptr);
        const PointD p = point1->position;
        ClickPlan(*frame, p);
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        ClickPlan(*frame, p);
        ClickPlan(*frame, PointD{p.x + 2, p.y});
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().front();
}

// A Plan with stereo and mono points turned through the axis-rotation
// dialog (X 3, Z 5) is saved and reopened by the program started anew: every
// node, standpoint, mono point and corner stands where it was shown and
// exported, the dialog shows the angles it stands at, and "Загрузить
// сохр.углы" does not turn it a second time.
TEST_F(WorkflowTest, TurnedPlanReopensWhereItWasShownAndExported) {
    RecogniseAndMarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    const std::string unturned = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
    ASSERT_EQ(Count(unturned, "stereo"), 1) << unturned;
    ASSERT_EQ(Count(unturned, "mono"), 1);
    ASSERT_EQ(Count(unturned, "standpoint"), 2);
    ASSERT_EQ(Count(unturned, "corner"), 4);

    auto field = [&](const char* id) {
        auto* edit = Control<QLineEdit>(D::RotAxis, id);
        return edit ? edit->text().toStdString() : std::string("?");
    };
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    StepAngle("10335", 3);
    StepAngle("10339", 5);
    EXPECT_EQ(field("10334"), "3");
    EXPECT_EQ(field("10338"), "5");
    CloseWithEsc(D::RotAxis);
    const std::string shown = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
    EXPECT_GT(LargestMove(unturned, shown), 0.1) << "the Plan turned";
    const std::vector<cv::Point3d> exported = ExportShownPlan(*frame, folder + "/повёрнут.dxf");
    ExpectSamePoints(DxfPointsOf(frame->plans.Plan(1).nodeList), exported, 1e-4);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::vector<std::string> seen = SaveAndRestart("повёрнут.mrv");
    ASSERT_TRUE(seen.empty()) << seen.front();
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    const std::string reopened = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
    ExpectSame(Lines(shown), Lines(reopened), 1e-6);
    ExpectSamePoints(exported, ExportShownPlan(*frame, folder + "/открыт.dxf"), 1e-4);

    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    EXPECT_EQ(field("10334"), "3");
    EXPECT_EQ(field("10336"), "0");
    EXPECT_EQ(field("10338"), "5");
    Press(Control<QPushButton>(D::RotAxis, "10340"));  // "Загрузить сохр.углы"
    ExpectSame(Lines(shown), Lines(PlanSnapshot(*frame, frame->plans.Plan(1).nodeList)), 1e-6);
    EXPECT_EQ(field("10334"), "3");
    EXPECT_EQ(field("10338"), "5");
    CloseWithEsc(D::RotAxis);
    EXPECT_NEAR(frame->projectData.xAngRot, 3 * 3.14159265358979 / 180, 1e-15);
    EXPECT_EQ(frame->projectData.zAngRot, 5);

    // Saved again as it was read: every stream byte for byte.
    const std::string document = folder + "/повёрнут.mrv", again = folder + "/ещё раз.mrv";
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(again); });
    frame->OnFileSaveAs();
    ExpectSameStreams(Streams(document), Streams(again));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// With two measuring objects the general plan is shown after reopening; a
// turn asked of it is refused with a message and changes nothing, on the
// screen, in the export or in the document. A turn of partial plan 2 (a
// tilt and a turn) turns that plan alone: partial plan 1 and the general
// plan stay as shown, and plan 1's dialog shows no turn. Saved and reopened
// anew, every plan stands as it was shown and exported.
TEST_F(WorkflowTest, GeneralPlanOfSecondObjectElsewhereIsNotTurnedAndTurnsReopenAsShown) {
    StitchAndJoinSecondObject();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SaveAndRestart("два объекта.mrv").empty());
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    auto planOf = [&](int i) { return PlanSnapshot(*frame, frame->plans.Plan(i).nodeList); };
    const std::string general = GeneralSnapshot(*frame);
    const std::string partial[] = {"", planOf(1), planOf(2)};
    for (int i : {1, 2}) {
        SCOPED_TRACE("plan " + std::to_string(i));
        EXPECT_EQ(Count(partial[i], "stereo"), 2) << partial[i];
        EXPECT_EQ(Count(partial[i], "mono"), 1);
        EXPECT_EQ(Count(partial[i], "standpoint"), 2);
        EXPECT_EQ(Count(partial[i], "corner"), 4);
    }
    const std::vector<cv::Point3d> exported = ExportShownPlan(*frame, folder + "/общий.dxf");
    ExpectSamePoints(DxfPointsOf(frame->plans.General().GatherNodes()), exported, 1e-4);

    ClickPlan(*frame, PointD{-3.5, 5.5});
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    StepAngle("10339", 5);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(5, kGeneralPlanNotTurned));
    EXPECT_EQ(Control<QLineEdit>(D::RotAxis, "10338")->text(), "0");
    EXPECT_EQ(frame->projectData.zAngRot, 0);
    CloseWithEsc(D::RotAxis);
    ExpectSame(Lines(general + partial[1] + partial[2]),
               Lines(GeneralSnapshot(*frame) + planOf(1) + planOf(2)), 0);
    ExpectSamePoints(exported, ExportShownPlan(*frame, folder + "/общий 2.dxf"), 0);
    messages.Clear();

    auto fields = [&] {
        std::string shown;
        for (const char* id : {"10334", "10336", "10338"})
            shown += Control<QLineEdit>(D::RotAxis, id)->text().toStdString() + " ";
        return shown;
    };
    // Partial plan 2 tilted by 2 degrees about X and turned by 5 about Z.
    ShowPlanOfPhotos("third", "fourth");
    ASSERT_EQ(frame->plans.ShownIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    StepAngle("10335", 2);
    StepAngle("10339", 5);
    EXPECT_EQ(fields(), "2 0 5 ");
    CloseWithEsc(D::RotAxis);
    const std::string two = planOf(2);
    EXPECT_GT(LargestMove(partial[2], two), 0.1) << "plan 2 turned";
    EXPECT_EQ(frame->projectData.zAngRot, 0) << "plan 1's turn";
    EXPECT_EQ(frame->projectData.xAngRot, 0);
    ExpectSame(Lines(partial[1]), Lines(planOf(1)), 0);
    ExpectSame(Lines(general), Lines(GeneralSnapshot(*frame)), 0);
    ExpectPlacedAsItsPlan(*frame->plans.General().Parts()[0], 1e-9);
    const std::vector<cv::Point3d> twoExported = ExportShownPlan(*frame, folder + "/план 2.dxf");
    ExpectSamePoints(DxfPointsOf(frame->plans.Plan(2).nodeList), twoExported, 1e-4);

    // Partial plan 1 shown: not turned, and its dialog says so.
    ShowPlanOfPhotos("left", "right");
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    EXPECT_EQ(fields(), "0 0 0 ");
    CloseWithEsc(D::RotAxis);
    const std::vector<cv::Point3d> oneExported = ExportShownPlan(*frame, folder + "/план 1.dxf");
    ExpectSamePoints(DxfPointsOf(frame->plans.Plan(1).nodeList), oneExported, 1e-4);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // "Сохранить как", opened by the program started anew.
    const std::string document = folder + "/повёрнут частный.mrv";
    ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(document));
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    ExpectSame(Lines(general + partial[1] + two),
               Lines(GeneralSnapshot(*frame) + planOf(1) + planOf(2)), 1e-6);
    ExpectSameExportedPoints(exported, ExportShownPlan(*frame, folder + "/общий 3.dxf"));
    ShowPlanOfPhotos("third", "fourth");
    ASSERT_EQ(frame->plans.ShownIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    EXPECT_EQ(fields(), "2 0 5 ");
    CloseWithEsc(D::RotAxis);
    ExpectSameExportedPoints(twoExported, ExportShownPlan(*frame, folder + "/план 2 открыт.dxf"));
    ShowPlanOfPhotos("left", "right");
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    EXPECT_EQ(fields(), "0 0 0 ");
    CloseWithEsc(D::RotAxis);
    ExpectSameExportedPoints(oneExported, ExportShownPlan(*frame, folder + "/план 1 открыт.dxf"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The document keeps plan 1's turn as the document's, plan 2's of its
    // own, and the turn the general plan shows plan 2 at with its placing.
    const std::string common = Streams(document).at("commonData");
    EXPECT_EQ(ElementText(common, "zAngRot"), "0");
    const std::string own = ElementText(common, "angRot2");
    EXPECT_EQ(ElementText(own, "zAngRot"), "5");
    const std::string tilt = ElementText(own, "xAngRot");
    double x = NAN;
    std::from_chars(tilt.data(), tilt.data() + tilt.size(), x);
    EXPECT_NEAR(x, 2 * 3.14159265358979 / 180, 1e-16) << tilt;
    EXPECT_EQ(ElementText(ElementText(common, "multiMo2"), "zAngRot"), "0");
    EXPECT_EQ(ElementText(ElementText(common, "multiMo1"), "zAngRot"), "");
}

// ---------------------------------------------------------------- turns and undo

namespace {

// One step of a case of drawing, turning and undoing on the Plan:
//   L  a line drawn by two clicks, its ends free
//   N  a line from the stereo point to the mono point, its ends snapped on them
//   X  X up 3 degrees    Y  Y down 2 degrees    (R, the spin's arrows, Esc)
//   Z  Z up 10 degrees   W  Z down 4 degrees
//   u, r  Ctrl+Z, Ctrl+Y on the Plan view
struct TurnUndoCase {
    const char* name;
    const char* steps;
};
void PrintTo(const TurnUndoCase& c, std::ostream* os) {
    *os << c.name << " " << c.steps;
}

const TurnUndoCase kTurnUndoCases[] = {
    {"LineTurnedThenUndoneAndRedone", "LZur"},
    {"TurnsBetweenDrawings", "LZNWuurr"},
    {"TiltsAndTurnsBetweenSteps", "NXLYZuZrr"},
    {"UndoneLineComesBackAfterSeveralTurns", "LuZWZrr"},
    {"NewLineAfterAnUndoUnderATurn", "LNZuLZuuurrr"},
    {"NothingToUndoAfterTurns", "ZuLXuZr"},
};

// Free ends of the lines drawn, taken in turn: clear of the nodes and of
// each other, whatever the turns.
const std::pair<PointD, PointD> kFreeLines[] = {
    {{1.9, 2.4}, {3.1, 1.2}}, {{-3.2, -1.6}, {-2.0, -3.1}}, {{-2.6, 2.9}, {-3.4, 1.5}}};

struct Seg {
    PointD a, b;
};

class PlanTurnUndoTest : public WorkflowTest, public ::testing::WithParamInterface<TurnUndoCase> {
protected:
    // A line the user drew: where its ends were and the Z angle of the plan
    // then, or that they are snapped on the stereo and the mono point.
    struct Drawn {
        PointD a, b;
        double z = 0;
        bool onNodes = false;
    };

    MapNode* Stereo() {
        return frame->plans.Plan(1).FindNodeByNumber(1, Page(ViewId::LeftPhoto)->pageNumber,
                                                     Page(ViewId::RightPhoto)->pageNumber);
    }
    MapNodeMono* Mono() {
        return frame->plans.Plan(1).FindMonoByNumber(1, Page(ViewId::LeftPhoto)->pageNumber);
    }
    std::vector<Sline*> ShownLines() {
        std::vector<Sline*> out;
        for (Shape* s : frame->plans.Plan(1).drawList)
            if (auto* line = dynamic_cast<Sline*>(s))
                out.push_back(line);
        return out;
    }
    // Where the lines of the current state must be: free ends turned about
    // the origin with every turn about Z since they were drawn, snapped ends
    // on their nodes.
    std::vector<Seg> Expected() {
        std::vector<Seg> out;
        for (int id : history[current]) {
            const Drawn& d = drawn[id];
            if (d.onNodes) {
                out.push_back({Stereo()->position, Mono()->position});
                continue;
            }
            const double a = DegToRad(z - d.z), c = std::cos(a), s = std::sin(a);
            auto turned = [&](PointD p) { return PointD{c * p.x - s * p.y, s * p.x + c * p.y}; };
            out.push_back({turned(d.a), turned(d.b)});
        }
        return out;
    }
    void ExpectLinesAsDrawn() {
        const std::vector<Sline*> lines = ShownLines();
        const std::vector<Seg> expected = Expected();
        ASSERT_EQ(lines.size(), expected.size());
        ASSERT_EQ(lines.size(), frame->plans.Plan(1).drawList.size()) << "lines alone";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1));
            const Drawn& d = drawn[history[current][i]];
            ASSERT_EQ(lines[i]->points.size(), 2u);
            EXPECT_EQ(lines[i]->nodeA, d.onNodes ? Stereo() : nullptr);
            EXPECT_EQ(lines[i]->nodeB, d.onNodes ? static_cast<MapNode*>(Mono()) : nullptr);
            for (int end = 0; end < 2; ++end) {
                const PointD want = end == 0 ? expected[i].a : expected[i].b;
                EXPECT_NEAR(lines[i]->points[end].x, want.x, 1e-9) << "end " << end;
                EXPECT_NEAR(lines[i]->points[end].y, want.y, 1e-9) << "end " << end;
            }
        }
    }
    void Step(char step);

    std::vector<Drawn> drawn;
    // Every state the user made, as the lines it holds, and where undo and
    // redo stand.
    std::vector<std::vector<int>> history{{}};
    std::size_t current = 0;
    std::vector<std::string> expectedMessages;
    double z = 0;  // the plan's angle about Z, degrees
    int freeLines = 0;
};

void PlanTurnUndoTest::Step(char step) {
    SCOPED_TRACE(std::string("step ") + step);
    const std::string nodes = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
    if (step == 'u' || step == 'r') {
        const bool undo = step == 'u';
        Keys(undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
        if (undo ? current == 0 : current + 1 == history.size())
            expectedMessages.push_back(undo ? "Нет действия для отмены."
                                            : "Нет действия для возврата.");
        else
            current = undo ? current - 1 : current + 1;
        ExpectSame(Lines(nodes), Lines(PlanSnapshot(*frame, frame->plans.Plan(1).nodeList)), 0);
    } else if (step == 'L' || step == 'N') {
        Drawn d;
        d.z = z;
        d.onNodes = step == 'N';
        if (d.onNodes) {
            d.a = Stereo()->position;
            d.b = Mono()->position;
        } else {
            std::tie(d.a, d.b) = kFreeLines[freeLines++ % std::size(kFreeLines)];
            d.a = PlanClickPoint(*frame, d.a);
            d.b = PlanClickPoint(*frame, d.b);
        }
        ASSERT_NO_FATAL_FAILURE(DrawLine(d.a, d.b));
        drawn.push_back(d);
        history.resize(current + 1);
        history.push_back(history[current]);
        history.back().push_back(static_cast<int>(drawn.size()) - 1);
        current = history.size() - 1;
    } else {
        const struct {
            char step;
            const char* spin;
            int clicks;
        } turns[] = {{'X', "10335", 3}, {'Y', "10337", -2}, {'Z', "10339", 10}, {'W', "10339", -4}};
        const auto* t = std::find_if(std::begin(turns), std::end(turns),
                                     [&](const auto& t) { return t.step == step; });
        ASSERT_NE(t, std::end(turns));
        ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
        StepAngle(t->spin, t->clicks);
        CloseWithEsc(D::RotAxis);
        if (t->spin == std::string("10339"))
            z += t->clicks;
        EXPECT_GT(LargestMove(nodes, PlanSnapshot(*frame, frame->plans.Plan(1).nodeList)), 0.01)
            << "the nodes turned";
    }
    ExpectLinesAsDrawn();
    EXPECT_EQ(messages.Texts(), expectedMessages);
}

// The LINE entities of a DXF file: the ends, x, y and z each.
std::vector<std::array<double, 6>> DxfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(bytes.substr(from, at - from));
    auto code = [](const std::string& text) {
        int v = -1;
        const std::size_t start = text.find_first_not_of(' ');
        if (start != std::string::npos)
            std::from_chars(text.data() + start, text.data() + text.size(), v);
        return v;
    };
    std::vector<std::array<double, 6>> out;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (code(lines[i]) != 0 || lines[i + 1] != "LINE")
            continue;
        std::array<double, 6> ends{};
        ends.fill(NAN);
        for (std::size_t k = i + 2; k + 1 < lines.size() && code(lines[k]) != 0; k += 2) {
            static const int kCodes[6] = {10, 20, 30, 11, 21, 31};
            const int* slot = std::find(std::begin(kCodes), std::end(kCodes), code(lines[k]));
            if (slot != std::end(kCodes))
                std::from_chars(lines[k + 1].data(), lines[k + 1].data() + lines[k + 1].size(),
                                ends[slot - kCodes]);
        }
        out.push_back(ends);
    }
    return out;
}

}  // namespace

// Lines with free ends and lines on nodes, turns of the Plan about X, Y and
// Z and Ctrl+Z / Ctrl+Y in any order: every state brought back shows the
// lines where the turns since they were drawn put them, relative to the
// nodes, and never moves a node. Saved and opened by the program started
// anew, the nodes, the lines and the DXF export are those shown before.
TEST_P(PlanTurnUndoTest, DrawingsStayWithTheNodesThroughTurnsUndoAndRedo) {
    RecogniseAndMarkPoints();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
    ASSERT_TRUE(Stereo() && Mono());
    for (const char* s = GetParam().steps; *s; ++s) {
        Step(*s);
        ASSERT_FALSE(HasFatalFailure());
    }

    const std::string nodes = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
    std::vector<Seg> shown;
    std::vector<bool> onNodes;
    for (Sline* line : ShownLines()) {
        shown.push_back(
            {{line->points[0].x, line->points[0].y}, {line->points[1].x, line->points[1].y}});
        onNodes.push_back(line->nodeA != nullptr);
    }
    const std::string dxf = folder + "/повороты.dxf";
    const std::vector<cv::Point3d> points = ExportShownPlan(*frame, dxf);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(dxf, bytes));
    const auto dxfLines = DxfLines(bytes);
    ExpectSamePoints(DxfPointsOf(frame->plans.Plan(1).nodeList), points, 1e-4);
    ASSERT_EQ(dxfLines.size(), 3 + shown.size()) << "the measuring object's sides, then the lines";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& e = dxfLines[3 + i];
        EXPECT_NEAR(e[0], shown[i].a.x, 1e-4);
        EXPECT_NEAR(e[1], shown[i].a.y, 1e-4);
        EXPECT_NEAR(e[3], shown[i].b.x, 1e-4);
        EXPECT_NEAR(e[4], shown[i].b.y, 1e-4);
    }

    const std::vector<std::string> seen = SaveAndRestart("повороты.mrv");
    EXPECT_EQ(seen, expectedMessages) << "saving says nothing";
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_EQ(messages.Texts(), seen) << "the document opens without a message";
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    ExpectSame(Lines(nodes), Lines(PlanSnapshot(*frame, frame->plans.Plan(1).nodeList)), 1e-6);
    const std::vector<Sline*> reopened = ShownLines();
    ASSERT_EQ(reopened.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("reopened line " + std::to_string(i + 1));
        EXPECT_EQ(reopened[i]->nodeA != nullptr, onNodes[i]);
        EXPECT_EQ(reopened[i]->nodeB != nullptr, onNodes[i]);
        // The document keeps six significant digits.
        EXPECT_NEAR(reopened[i]->points[0].x, shown[i].a.x, 1e-5);
        EXPECT_NEAR(reopened[i]->points[0].y, shown[i].a.y, 1e-5);
        EXPECT_NEAR(reopened[i]->points[1].x, shown[i].b.x, 1e-5);
        EXPECT_NEAR(reopened[i]->points[1].y, shown[i].b.y, 1e-5);
    }
    const std::string again = folder + "/открыт.dxf";
    ExpectSameExportedPoints(points, ExportShownPlan(*frame, again));
    std::string reread;
    ASSERT_TRUE(platform::ReadFileBytes(again, reread));
    const auto linesAgain = DxfLines(reread);
    ASSERT_EQ(linesAgain.size(), dxfLines.size());
    for (std::size_t i = 0; i < dxfLines.size(); ++i)
        for (int k = 0; k < 6; ++k) {
            const int end = k / 3 * 3;
            const double scale =
                PointScale({linesAgain[i][end], linesAgain[i][end + 1], linesAgain[i][end + 2]},
                           {dxfLines[i][end], dxfLines[i][end + 1], dxfLines[i][end + 2]});
            EXPECT_TRUE(savedfiles::WrittenAlike(linesAgain[i][k], dxfLines[i][k], scale))
                << "DXF line " << i << ": " << linesAgain[i][k] << " against " << dxfLines[i][k];
        }
    EXPECT_EQ(ElementText(Streams(folder + "/повороты.mrv").at("commonData"), "zAngRot"),
              Number(z));
    EXPECT_EQ(messages.Texts(), seen);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PlanTurnUndoTest, ::testing::ValuesIn(kTurnUndoCases),
                         [](const ::testing::TestParamInfo<TurnUndoCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The middle of a measuring object's four corners.
PointD CentreOf(const Orientir& o) {
    PointD c{0, 0};
    for (const MapNodeOrient& corner : o.corners) {
        c.x += corner.position.x / o.corners.size();
        c.y += corner.position.y / o.corners.size();
    }
    return c;
}

}  // namespace

// The second marker, recognised on the photos of measuring object 2 and
// stitched to the first by stitch lines, appears once, where the stitch puts
// it: on partial plan 2 and in the general plan and its export. The stitch
// lines are drawn and saved in one colour, the measuring object is saved
// with its page's series. Saved and opened anew, the plans, the general
// plan's export and the stored document agree with what was shown.
TEST_F(WorkflowTest, StitchedSecondObjectElsewhereAppearsOnceAndIsSavedAsDrawn) {
    StitchAndJoinSecondObject();
    ASSERT_FALSE(HasFatalFailure());
    auto objects = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto one = ObjectsOf(frame->plans.Plan(1).nodeList);
        const auto two = ObjectsOf(frame->plans.Plan(2).nodeList);
        ASSERT_EQ(one.size(), 1u);
        ASSERT_EQ(two.size(), 1u) << "one measuring object on plan 2";
        ASSERT_EQ(two[0]->corners.size(), 4u);
        const PointD first = CentreOf(*one[0]), second = CentreOf(*two[0]);
        EXPECT_NEAR(first.x, 0, 1e-9);
        EXPECT_NEAR(first.y, 0, 1e-9);
        // Where the second marker lies, as far as the poses tell.
        EXPECT_NEAR(second.x, kSecondX, 0.05);
        EXPECT_NEAR(second.y, kSecondY, 0.05);
        const double heading =
            DirectionAngle(two[0]->corners[0].position, two[0]->corners[1].position);
        EXPECT_NEAR(std::remainder(heading - kSecondTurn, 2 * 3.14159265358979), 0, 0.02);
        EXPECT_EQ(ObjectsOf(frame->plans.General().GatherNodes()).size(), 2u);
    };
    objects("stitched");

    // The stitch lines are drawn in the colour they keep: yellow on the photo.
    ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        OrientLine* line = Page(v)->FindOrientLine();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ((std::array{line->rc, line->gc, line->bc}), (std::array{255, 255, 0}));
        EXPECT_EQ(line->arrowPen.color(), QColor(255, 255, 0));
    }
    {
        QApplication::processEvents();
        const QImage shown =
            windowgrab::SettledShown(View(ViewId::LeftPhoto)).convertToFormat(QImage::Format_RGB32);
        OrientLine* line = Page(ViewId::LeftPhoto)->FindOrientLine();
        const PointD middle{(line->points[0].x + line->points[1].x) / 2,
                            (line->points[0].y + line->points[1].y) / 2};
        const QPoint at = twophotos::Device(*frame, ViewId::LeftPhoto, middle);
        int yellow = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor c = shown.pixelColor(at + QPoint(dx, dy));
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 90;
            }
        EXPECT_GT(yellow, 0) << "the stitch line is yellow in the window";
    }

    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    const std::string general = GeneralSnapshot(*frame);
    const std::string two = PlanSnapshot(*frame, frame->plans.Plan(2).nodeList);
    const std::vector<cv::Point3d> exported = ExportShownPlan(*frame, folder + "/сшиты.dxf");
    ExpectSamePoints(DxfPointsOf(frame->plans.General().GatherNodes()), exported, 1e-4);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    ASSERT_TRUE(SaveAndRestart("сшиты.mrv").empty());
    ASSERT_TRUE(start && start->exitCode == 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    objects("reopened");
    for (Manag* page : frame->photoSet.pages) {
        if (Orientir* o = page->FindOrientir()) {
            EXPECT_EQ(o->orientNumber, page->orientNumber) << page->pagePicture->GetFilePath();
        }
    }
    ExpectSame(Lines(general), Lines(GeneralSnapshot(*frame)), 1e-6);
    ExpectSame(Lines(two), Lines(PlanSnapshot(*frame, frame->plans.Plan(2).nodeList)), 1e-6);
    ExpectSamePoints(exported, ExportShownPlan(*frame, folder + "/открыт.dxf"), 1e-4);

    // The stored pages: each measuring object with its page's series, each
    // stitch line with the colour it is drawn in.
    int series2 = 0, lines = 0;
    for (const auto& [name, bytes] : Streams(folder + "/сшиты.mrv")) {
        if (name.rfind("xml", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::string page = ElementText(bytes, "orientNumber", bytes.find("<BmpRect>"));
        const std::size_t object = bytes.find("\"Orientir\"");
        ASSERT_NE(object, std::string::npos);
        EXPECT_EQ(ElementText(bytes, "orientNumber", object), page);
        series2 += page == "2";
        if (const std::size_t line = bytes.find("\"OrientLine\""); line != std::string::npos) {
            ++lines;
            EXPECT_EQ(ElementText(bytes, "r", line) + " " + ElementText(bytes, "g", line) + " " +
                          ElementText(bytes, "b", line),
                      "255 255 0");
        }
    }
    EXPECT_EQ(series2, 2);
    EXPECT_EQ(lines, 2);
}

// ---------------------------------------------------------------- stitch lines corrected

namespace {

// The stitch lines of the photos, one line each, sorted: the photo's file,
// its series and the points the line runs from and to.
std::string StitchLinesShown(CMainFrame& frame) {
    std::vector<std::string> lines;
    for (Manag* page : frame.photoSet.pages)
        for (Shape* s : page->nodeList)
            if (auto* line = dynamic_cast<OrientLine*>(s))
                lines.push_back(FileName(page->pagePicture->GetFilePath()) + " " +
                                std::to_string(page->orientNumber) + " " +
                                std::to_string(line->nodeA->number) + ">" +
                                std::to_string(line->nodeB->number) + "\n");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

// The same, as the photo streams of a saved document hold them.
std::string StitchLinesStored(const std::map<std::string, std::string>& streams) {
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : streams) {
        if (name.rfind("xml", 0) != 0)
            continue;
        const std::string file = FileName(ElementText(bytes, "filePath"));
        for (std::size_t at = bytes.find("\"OrientLine\""); at != std::string::npos;
             at = bytes.find("\"OrientLine\"", at + 1))
            lines.push_back(file + " " + ElementText(bytes, "orientNumber", at) + " " +
                            ElementText(bytes, "nodeNumber1", at) + ">" +
                            ElementText(bytes, "nodeNumber2", at) + "\n");
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

// The streams of a saved document with the stitch lines left out of the
// photo streams and, unless asked, the Plan stream left out.
std::map<std::string, std::string> WithoutStitchLines(std::map<std::string, std::string> streams,
                                                      bool keepPlan) {
    if (!keepPlan)
        streams.erase("Plan");
    for (auto& [name, bytes] : streams) {
        if (name.rfind("xml", 0) != 0)
            continue;
        for (std::size_t at;
             (at = bytes.find("<Object type=\"OrientLine\">")) != std::string::npos;) {
            const std::size_t end = bytes.find("</Object>", at);
            bytes.erase(at, end == std::string::npos ? std::string::npos : end + 10 - at);
        }
    }
    return streams;
}

// The stitch records, one line each.
std::string StitchRecords(CMainFrame& frame) {
    std::string out;
    for (const StitchRecord& r : frame.photoSet.stitches)
        out += "record " + std::to_string(r.series1) + " " + std::to_string(r.series2) + " " +
               Number(r.x) + " " + Number(r.y) + " " + Number(r.z) + " " + Number(r.dx) + " " +
               Number(r.dy) + " " + Number(r.dz) + " " + Number(r.angle) + " " + Number(r.dAngle) +
               "\n";
    return out;
}

}  // namespace

// Stitch lines drawn the wrong way round (point 1 to 2 on a photo of the
// first marker, 2 to 1 on one of the second) turn the second series half
// round. Through the program alone, a table of what a user then does: Ctrl+Z
// takes a line back and Ctrl+Y brings it back, the series placed again as
// before; "Удалить объект" highlights the line under the pointer and Delete
// takes it, the series back where it was before that stitch, and Ctrl+Z
// puts it back; a line drawn right then places the series where its marker
// lies; a Plan line drawn between is undone in its turn; a line's second
// end on its first point is refused with its reason and the next point ends
// it; a new action in either history after an undo ends every redo. After
// every step the partial plans, the general plan and the records agree with
// the lines; each sequence is saved and opened anew, and the plans, the
// export of the general plan and the stored pages agree with what was shown.
TEST_F(WorkflowTest, StitchLinesOfSecondObjectElsewhereAreUndoneDeletedAndRedrawn) {
    StitchAndJoinSecondObject(false);
    ASSERT_FALSE(HasFatalFailure());
    const std::string base = folder + "/без линий.mrv";
    ASSERT_TRUE(SaveAndRestart("без линий.mrv").empty());
    ASSERT_TRUE(start && start->exitCode == 0);
    const auto baseStreams = Streams(base);
    const std::string own = PlanSnapshot(*frame, frame->plans.Plan(2).nodeList);
    // Plan 2 as each pair of lines stitches it, when first seen.
    std::map<std::string, std::string> stitchedBy;

    enum class Series2 { Own, Wrong, Right };
    enum class Act {
        DrawWrong,
        DrawLeft21,
        DrawThird12,
        DrawThirdFromItself,
        HalfDrawn,
        Undo,
        Redo,
        DeleteLeft,
        DeleteThird,
        DeletePoint,
        DeletePointInList,
        DeletePhoto,
        PlanLine
    };
    struct Step {
        Act act;
        Series2 then;
        std::vector<const char*> lines;  // the stitch lines afterwards
        int planLines = 0;               // straight lines on the general plan
        const char* message = nullptr;
    };
    // Point 2 of the third photo starts its line T21: deleting it asks first.
    const Manag* third = PhotoNamed("third");
    ASSERT_NE(third, nullptr);
    const std::string endQuestion =
        "Точка 2 - конец линии связывания мерных объектов.\nБудет удалена линия связывания "
        "мерных объектов на снимке " +
        std::to_string(third->pageNumber) + "(м.о.№" + std::to_string(third->orientNumber) +
        "), точки 2 - 1.\nМерный объект №2 со всеми своими точками и объектами Плана на них "
        "сместится на своем частном плане; на общем плане он останется на месте.\nОтменить "
        "удаление будет нельзя.\n\nУдалить точку?";
    const char* const L12 = "left.jpg 1 1>2\n";
    const char* const L21 = "left.jpg 1 2>1\n";
    const char* const T12 = "third.jpg 2 1>2\n";
    const char* const T21 = "third.jpg 2 2>1\n";
    const struct Sequence {
        const char* what;
        std::vector<Step> steps;
        bool pointsKept = true;
    } sequences[] = {
        {"undone and redone",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::Undo, Series2::Own, {L12}},
          {Act::Undo, Series2::Own, {}},
          {Act::Undo, Series2::Own, {}, 0, "Нет действия для отмены."},
          {Act::Redo, Series2::Own, {L12}},
          {Act::Redo, Series2::Wrong, {L12, T21}},
          {Act::Redo, Series2::Wrong, {L12, T21}, 0, "Нет действия для возврата."}}},
        {"the wrong line deleted, put back, deleted again and drawn right",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::DeleteThird, Series2::Own, {L12}},
          {Act::Undo, Series2::Wrong, {L12, T21}},
          {Act::Redo, Series2::Own, {L12}},
          {Act::DrawThird12, Series2::Right, {L12, T12}}}},
        {"the other line deleted and drawn the other way",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::DeleteLeft, Series2::Own, {T21}},
          {Act::DrawLeft21, Series2::Right, {L21, T21}},
          {Act::Undo, Series2::Own, {T21}},
          {Act::Redo, Series2::Right, {L21, T21}}}},
        {"a line half drawn abandoned by Ctrl+Z, which takes the last line back",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::HalfDrawn, Series2::Wrong, {L12, T21}},
          {Act::Undo, Series2::Own, {L12}},
          {Act::Redo, Series2::Wrong, {L12, T21}}}},
        {"undone, then drawn right: nothing to redo",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::Undo, Series2::Own, {L12}},
          {Act::DrawThird12, Series2::Right, {L12, T12}},
          {Act::Redo, Series2::Right, {L12, T12}, 0, "Нет действия для возврата."},
          {Act::Undo, Series2::Own, {L12}}}},
        {"a Plan line between",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::PlanLine, Series2::Wrong, {L12, T21}, 1},
          {Act::Undo, Series2::Wrong, {L12, T21}, 0},
          {Act::Undo, Series2::Own, {L12}, 0},
          {Act::Redo, Series2::Wrong, {L12, T21}, 0},
          {Act::Redo, Series2::Wrong, {L12, T21}, 1},
          {Act::DeleteThird, Series2::Own, {L12}, 1},
          {Act::Undo, Series2::Wrong, {L12, T21}, 1}}},
        {"a line from a point to itself refused, the next point taken",
         {{Act::DrawThirdFromItself, Series2::Right, {L12, T12}, 0, OrientLine::kSamePoint},
          {Act::Undo, Series2::Own, {L12}},
          {Act::Redo, Series2::Right, {L12, T12}}}},
        {"a Plan line after an undone stitch line ends its redo",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::Undo, Series2::Own, {L12}},
          {Act::PlanLine, Series2::Own, {L12}, 1},
          {Act::Redo, Series2::Own, {L12}, 1, "Нет действия для возврата."},
          {Act::Undo, Series2::Own, {L12}, 0},
          {Act::Undo, Series2::Own, {}, 0}}},
        {"a stitch line after an undone Plan line ends its redo",
         {{Act::PlanLine, Series2::Own, {}, 1},
          {Act::Undo, Series2::Own, {}, 0},
          {Act::DrawWrong, Series2::Wrong, {L12, T21}, 0},
          {Act::Redo, Series2::Wrong, {L12, T21}, 0, "Нет действия для возврата."},
          {Act::Undo, Series2::Own, {L12}, 0}}},
        {"both histories undone, then a new stitch line ends both redos",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::PlanLine, Series2::Wrong, {L12, T21}, 1},
          {Act::Undo, Series2::Wrong, {L12, T21}, 0},
          {Act::Undo, Series2::Own, {L12}, 0},
          {Act::DrawThird12, Series2::Right, {L12, T12}, 0},
          {Act::Redo, Series2::Right, {L12, T12}, 0, "Нет действия для возврата."}}},
        {"the point a line ends at deleted, and the line with it",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::DeletePoint, Series2::Own, {L12}, 0, endQuestion.c_str()},
          {Act::Undo, Series2::Own, {}},
          {Act::Redo, Series2::Own, {L12}}},
         false},
        {"the point a line ends at deleted in the point list",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::DeletePointInList, Series2::Own, {L12}, 0, endQuestion.c_str()}},
         false},
        {"the photo of a line deleted",
         {{Act::DrawWrong, Series2::Wrong, {L12, T21}},
          {Act::DeletePhoto, Series2::Own, {L12}},
          {Act::Undo, Series2::Own, {}}},
         false},
    };

    ViewWidget* planView = nullptr;
    // Red of the highlight within three pixels of the line's middle, as the
    // main window shows the view.
    auto redAround = [&](ViewId v, QPoint middle) {
        View(v)->repaint();
        const QImage shown = windowgrab::Shown(View(v)).convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor c = shown.pixelColor(middle + QPoint(dx, dy));
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    };
    // "Удалить объект", the pointer two pixels beside the middle of the
    // view's stitch line, which lights up red, and Delete.
    auto deleteLine = [&](ViewId v) {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
        usermenu::Choose(*frame, "Редактирование", 32812);
        ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
        OrientLine* line = Page(v)->FindOrientLine();
        ASSERT_NE(line, nullptr);
        const QPoint a = twophotos::Device(*frame, v, {line->points[0].x, line->points[0].y});
        const QPoint b = twophotos::Device(*frame, v, {line->points[1].x, line->points[1].y});
        const QPoint middle = (a + b) / 2;
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        ASSERT_GT(length, 20) << "the line is long enough on the screen to aim at";
        const QPoint beside =
            middle + QPoint(static_cast<int>(std::lround(-2 * (b.y() - a.y()) / length)),
                            static_cast<int>(std::lround(2 * (b.x() - a.x()) / length)));
        QTest::mouseMove(View(v), QPoint(5, 5));
        const int before = redAround(v, middle);
        QTest::mouseMove(View(v), beside + QPoint(1, 0));
        QTest::mouseMove(View(v), beside);
        EXPECT_GE(redAround(v, middle) - before, 8) << "the hovered line is highlighted";
        EXPECT_TRUE(line->bHover);
        Keys(Qt::Key_Delete, {}, v);
    };
    auto planLines = [&] {
        int n = 0;
        for (Shape* s : frame->plans.General().drawList)
            n += dynamic_cast<Sline*>(s) != nullptr;
        return n;
    };
    auto heading = [](const Orientir& o) {
        return DirectionAngle(o.corners[0].position, o.corners[1].position);
    };
    // "Удалить объект", the pointer on point 2 of the third photo, Delete:
    // the point goes from both its photos and the Plan.
    auto deletePoint = [&] {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("third"));
        usermenu::Choose(*frame, "Редактирование", 32812);
        MapNode* node = Page(ViewId::RightPhoto)->FindNode(2);
        ASSERT_NE(node, nullptr);
        const QPoint at = twophotos::Device(*frame, ViewId::RightPhoto, node->position);
        QTest::mouseMove(View(ViewId::RightPhoto), at + QPoint(1, 0));
        QTest::mouseMove(View(ViewId::RightPhoto), at);
        View(ViewId::RightPhoto)->repaint();
        ASSERT_TRUE(node->bHover);
        Keys(Qt::Key_Delete, {}, ViewId::RightPhoto);
        ASSERT_EQ(PhotoNamed("third")->FindNode(2), nullptr);
    };
    bool pointsKept = true;
    bool halfDrawn = false;
    auto check = [&](const Step& step) {
        std::string lines;
        for (const char* l : step.lines)
            lines += l;
        EXPECT_EQ(StitchLinesShown(*frame), lines);
        EXPECT_EQ(planLines(), step.planLines);
        const std::string two = PlanSnapshot(*frame, frame->plans.Plan(2).nodeList);
        const auto objects = ObjectsOf(frame->plans.Plan(2).nodeList);
        ASSERT_EQ(objects.size(), 1u);
        const PointD centre = CentreOf(*objects[0]);
        const double turn =
            std::remainder(heading(*objects[0]) - kSecondTurn, 2 * 3.14159265358979);
        switch (step.then) {
            case Series2::Own:
                // Back where its own marker puts it.
                ExpectSame(Only(own, "corner "), Only(two, "corner "), 1e-6);
                if (pointsKept)
                    ExpectSame(Lines(own), Lines(two), 1e-6);
                EXPECT_EQ(StitchRecords(*frame), "");
                break;
            case Series2::Wrong:
                EXPECT_GT(std::abs(turn), 2.5) << "turned about half round";
                EXPECT_GT(std::hypot(centre.x - kSecondX, centre.y - kSecondY), 1.0);
                break;
            case Series2::Right:
                EXPECT_NEAR(turn, 0, 0.02);
                EXPECT_NEAR(centre.x, kSecondX, 0.05);
                EXPECT_NEAR(centre.y, kSecondY, 0.05);
                break;
        }
        if (step.then != Series2::Own) {
            // Placed again as before by the same lines.
            const std::string& before = stitchedBy.emplace(lines, two).first->second;
            ExpectSame(Lines(before), Lines(two), 1e-6);
            ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
            EXPECT_EQ(frame->photoSet.stitches[0].series2, 2);
        }
        // The general plan shows the partial plans as they now stand.
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        for (const auto& part : frame->plans.General().Parts())
            ExpectPlacedAsItsPlan(*part, 1e-9);
        const std::vector<std::string> expected =
            step.message ? std::vector<std::string>{step.message} : std::vector<std::string>{};
        EXPECT_EQ(messages.Texts(), expected);
        messages.Clear();
    };

    int k = 0;
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(base)}));
        frame->activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        ExpectSame(Lines(own), Lines(PlanSnapshot(*frame, frame->plans.Plan(2).nodeList)), 1e-9);
        planView = View(ViewId::Plan);
        planView->Port().FitToBounds(RectD(-4, -4, 10, 6), 0);
        messages.Clear();
        pointsKept = sequence.pointsKept;
        int index = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE("step " + std::to_string(++index));
            switch (step.act) {
                case Act::DrawWrong:
                    ASSERT_NO_FATAL_FAILURE(StitchTool());
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::LeftPhoto, {1, 2}));
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {2, 1}));
                    break;
                case Act::DrawLeft21:
                    ASSERT_NO_FATAL_FAILURE(StitchTool());
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::LeftPhoto, {2, 1}));
                    break;
                case Act::DrawThird12:
                    ASSERT_NO_FATAL_FAILURE(StitchTool());
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {1, 2}));
                    break;
                case Act::DrawThirdFromItself:
                    // Point 1 twice: the second click is refused, the line
                    // waits for its end, and point 2 ends it.
                    ASSERT_NO_FATAL_FAILURE(StitchTool());
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::LeftPhoto, {1, 2}));
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {1, 1}));
                    EXPECT_EQ(StitchLinesShown(*frame), L12);
                    EXPECT_EQ(FrameState().iMode, ToolMode::OrientLine);
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {2}));
                    break;
                case Act::HalfDrawn:
                    // On a photo without a line: one with a line takes no other.
                    ShowPhotoPair(PhotoNamed("left"), PhotoNamed("fourth"));
                    usermenu::Choose(*frame, "Вид", 32830);
                    ASSERT_EQ(FrameState().iMode, ToolMode::OrientLine);
                    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {1}));
                    halfDrawn = true;
                    break;
                case Act::Undo:
                    Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::LeftPhoto);
                    if (std::exchange(halfDrawn, false)) {
                        EXPECT_EQ(FrameState().iMode, ToolMode::None) << "the mode ended";
                        for (Manag* page : frame->photoSet.pages)
                            EXPECT_EQ(page->currentTool, &page->idleTool);
                    }
                    break;
                case Act::Redo:
                    Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::LeftPhoto);
                    break;
                case Act::DeleteLeft:
                    ASSERT_NO_FATAL_FAILURE(deleteLine(ViewId::LeftPhoto));
                    break;
                case Act::DeleteThird:
                    ASSERT_NO_FATAL_FAILURE(deleteLine(ViewId::RightPhoto));
                    break;
                case Act::DeletePoint:
                    ASSERT_NO_FATAL_FAILURE(deletePoint());
                    break;
                case Act::DeletePointInList: {
                    // "Установка Стерео СТ" on the photos of point 2, its row
                    // chosen and "Удалить точку".
                    ShowPhotoPair(PhotoNamed("third"), PhotoNamed("fourth"));
                    frame->Action(32774)->trigger();
                    auto* list = Control<QTableWidget>(D::MapNode, "1042");
                    ASSERT_NE(list, nullptr);
                    ASSERT_GE(list->rowCount(), 2);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(1, 0)).center());
                    Press(Control<QPushButton>(D::MapNode, "1010"));
                    CloseWithEsc(D::MapNode);
                    ASSERT_EQ(PhotoNamed("third")->FindNode(2), nullptr);
                    break;
                }
                case Act::DeletePhoto:
                    frame->Action(32776)->trigger();
                    ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto("third.jpg"));
                    CloseWithEsc(D::BmpPath);
                    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
                    break;
                case Act::PlanLine:
                    usermenu::Choose(*frame, "Рисование", 32797);
                    ClickPlan(*frame, {-3.5, -3.5});
                    ClickPlan(*frame, {-2.0, -3.0});
                    QTest::keyClick(planView, Qt::Key_Escape);
                    break;
            }
            ASSERT_NO_FATAL_FAILURE(check(step));
        }

        // Saved and opened by the program started anew.
        const std::string name = "последовательность " + std::to_string(++k);
        const std::string shownLines = StitchLinesShown(*frame), records = StitchRecords(*frame);
        const std::string one = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
        const std::string two = PlanSnapshot(*frame, frame->plans.Plan(2).nodeList);
        const std::string general = GeneralSnapshot(*frame);
        const std::vector<cv::Point3d> exported =
            ExportShownPlan(*frame, folder + "/" + name + ".dxf");
        const DxfContent dxf = ReadDxf(folder + "/" + name + ".dxf");
        const std::string document = folder + "/" + name + ".mrv";
        ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(document));
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        EXPECT_EQ(StitchLinesShown(*frame), shownLines);
        ExpectSame(Lines(records), Lines(StitchRecords(*frame)), 1e-9);
        ExpectSame(Lines(one), Lines(PlanSnapshot(*frame, frame->plans.Plan(1).nodeList)), 1e-6);
        ExpectSame(Lines(two), Lines(PlanSnapshot(*frame, frame->plans.Plan(2).nodeList)), 1e-6);
        ExpectSame(Lines(general), Lines(GeneralSnapshot(*frame)), 1e-6);
        const std::string again = folder + "/" + name + " открыт.dxf";
        ExpectSamePoints(exported, ExportShownPlan(*frame, again), 1e-4);
        // The labels name the photos by number, which a document read
        // after a photo was deleted numbers afresh.
        const bool photoDeleted =
            std::any_of(sequence.steps.begin(), sequence.steps.end(),
                        [](const Step& s) { return s.act == Act::DeletePhoto; });
        const DxfContent reread = ReadDxf(again);
        EXPECT_EQ(reread.entities, dxf.entities);
        if (!photoDeleted) {
            EXPECT_EQ(reread.texts, dxf.texts) << savedfiles::Describe(dxf) << "\n"
                                               << savedfiles::Describe(reread);
        }
        // The stored pages hold the lines shown, and apart from them (and
        // the Plan line) the document is the one the sequence started from.
        const auto streams = Streams(document);
        EXPECT_EQ(StitchLinesStored(streams), shownLines);
        const bool planLine = planLines() > 0;
        // A stitch in effect for series 2, joined before it, placed that
        // part anew so that the general plan shows it where it was: its
        // stored placement is the one thing more that changes.
        const bool stitched = std::any_of(frame->photoSet.stitches.begin(),
                                          frame->photoSet.stitches.end(),
                                          [](const StitchRecord& r) { return r.series2 == 2; });
        auto placementOfTwoLeftOut = [&](std::map<std::string, std::string> kept) {
            if (!stitched)
                return kept;
            std::string& common = kept["commonData"];
            const std::size_t from = common.find("<multiMo2>");
            const std::size_t to = common.find("</multiMo2>");
            if (from != std::string::npos && to != std::string::npos)
                common.erase(from, to - from);
            return kept;
        };
        if (sequence.pointsKept)
            ExpectSameStreams(placementOfTwoLeftOut(WithoutStitchLines(baseStreams, !planLine)),
                              placementOfTwoLeftOut(WithoutStitchLines(streams, !planLine)));
    }
}

// Partial plan 2 turned by the user, then stitched by lines drawn the wrong
// way round: Ctrl+Z takes the lines back and plan 2 returns to its own frame
// at the turn the user gave it, Ctrl+Y places it again as before. Saved and
// opened anew, every plan and the general plan's export are as shown, and
// plan 2 keeps its turn.
TEST_F(WorkflowTest, StitchOnATurnedPlanOfSecondObjectElsewhereIsUndoneAndReopensAsShown) {
    StitchAndJoinSecondObject(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SaveAndRestart("без линий.mrv").empty());
    ASSERT_TRUE(start && start->exitCode == 0);
    auto planOf = [&](int i) { return PlanSnapshot(*frame, frame->plans.Plan(i).nodeList); };
    const std::string before = planOf(2);

    ShowPlanOfPhotos("third", "fourth");
    ASSERT_EQ(frame->plans.ShownIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    StepAngle("10339", 5);
    CloseWithEsc(D::RotAxis);
    const std::string own = planOf(2), one = planOf(1);
    ASSERT_GT(LargestMove(before, own), 0.1) << "plan 2 turned";

    ASSERT_NO_FATAL_FAILURE(StitchTool());
    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::LeftPhoto, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(ClickPoints(ViewId::RightPhoto, {2, 1}));
    const std::string stitched = planOf(2);
    ASSERT_GT(LargestMove(own, stitched), 1.0) << "plan 2 placed by the lines";
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);

    for (int i = 0; i < 2; ++i)
        Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::LeftPhoto);
    ExpectSame(Lines(own), Lines(planOf(2)), 1e-6);
    EXPECT_TRUE(frame->photoSet.stitches.empty());
    for (int i = 0; i < 2; ++i)
        Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::LeftPhoto);
    ExpectSame(Lines(stitched), Lines(planOf(2)), 1e-6);
    ExpectSame(Lines(one), Lines(planOf(1)), 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    ShowPlanOfPhotos("left", "right");
    frame->plans.Show(0);
    const std::string general = GeneralSnapshot(*frame);
    const std::vector<cv::Point3d> exported = ExportShownPlan(*frame, folder + "/общий.dxf");
    const std::string document = folder + "/повёрнут и сшит.mrv";
    ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(document));
    ExpectSame(Lines(one + stitched + general), Lines(planOf(1) + planOf(2) + GeneralSnapshot(*frame)),
               1e-6);
    frame->plans.Show(0);
    ExpectSameExportedPoints(exported, ExportShownPlan(*frame, folder + "/общий открыт.dxf"));
    ShowPlanOfPhotos("third", "fourth");
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    EXPECT_EQ(Control<QLineEdit>(D::RotAxis, "10338")->text(), "5");
    CloseWithEsc(D::RotAxis);
    EXPECT_EQ(StitchLinesShown(*frame), "left.jpg 1 1>2\nthird.jpg 2 2>1\n");
}

// ---------------------------------------------------------------- the general plan as it was shown

namespace {

// One step of a case, on a document whose partial plans, each with a line
// with free ends, joined the general plan unstitched:
//   1, 2  partial plan 1 or 2 shown (the join command, then Esc)
//   Z  Z up 30 degrees   W  Z down 10   X  X up 3   Y  Y down 2   (R, the arrows, Esc)
//   O  "Исходное положение" (R, the button, Esc)
//   P  a stereo point marked on the photos of plan 1
//   m  that point picked up on the left photo and dropped a little off
//      ("Изменить положение")
//   d  that point deleted ("Удалить точку" of the stereo point dialog)
//   o  a mono point marked on the left photo of plan 1
//   n  a mono point there moved as m does
//   e  the last mono point of the left photo deleted ("Удалить последнюю
//      ситуац.точку" of the mono point dialog)
//   F  the right photo of plan 1 deleted with its points
//   S  the stitch lines drawn, point 1 to point 2 on a photo of each object
//   U, V  Ctrl+Z, Ctrl+Y twice in the left photo view: the stitch lines
//         taken back, brought back
//   u, r  Ctrl+Z, Ctrl+Y on the Plan view
//   L  a line with free ends drawn on the shown plan
//   M  the first end of its last line dragged off ("Изменить положение")
//   D  its last line deleted under the pointer ("Удалить объект", Delete)
struct GeneralPlanCase {
    const char* name;
    const char* steps;
    // What the placings of plans 1 and 2 keep as "zAngDraw" ("" for none).
    const char* drawingsZ[2];
};
void PrintTo(const GeneralPlanCase& c, std::ostream* os) {
    *os << c.name << " " << c.steps;
}

const GeneralPlanCase kGeneralPlanCases[] = {
    {"ResetAfterATurnAboutZ", "1ZO", {"-30", ""}},
    {"TurnAboutZ", "1Z", {"", ""}},
    {"TiltsThenReset", "1XYO", {"", ""}},
    {"TurnTiltAndResetThenAPoint", "1ZXOP", {"-30", ""}},
    {"APointThenTurnsAndAReset", "1PWOZ", {"10", ""}},
    {"UndoAndRedoAroundAReset", "1ZuOr", {"-30", ""}},
    {"PlanTwoTurnedAndResetThenStitched", "2ZOS", {"", "-30"}},
    {"PlanTwoStitchedThenUnstitchedAndStitchedAgain", "2XZOSUV", {"", "-30"}},
    {"ALineDrawnMovedAndDeleted", "1LMD", {"", ""}},
    {"DrawnAndDeletedLinesUndoneAndRedone", "1LDuuru", {"", ""}},
    {"DrawnOnATurnedPlanMovedUndoneThenReset", "2ZLMuO", {"", "-30"}},
    {"ALineUndoneAroundAPointThenStitched", "1LuPrS", {"", ""}},
    {"APointMovedOnAPhoto", "1Pm", {"", ""}},
    {"APointDeleted", "1Pd", {"", ""}},
    {"APointMovedThenDeletedThenStitched", "1LPmdS", {"", ""}},
    {"APointOnATurnedPlanMovedAndDeleted", "1ZPmWd", {"", ""}},
    {"AMonoPointMarkedMovedAndDeleted", "1one", {"", ""}},
    {"APhotoDeletedWithItsPoints", "1PoF", {"", ""}},
};

// The nodes of a plan by what names them (kind, number, photo pair), one
// line each, sorted.
std::string NodeNames(const ManagPlan& plan) {
    std::vector<std::string> names;
    for (Shape* s : plan.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s)) {
            const char* kind = dynamic_cast<TsNode*>(s)        ? "standpoint"
                               : dynamic_cast<MapNodeMono*>(s) ? "mono"
                                                               : "node";
            names.push_back(std::string(kind) + " " + std::to_string(n->number) + " " +
                            std::to_string(n->page1) + " " + std::to_string(n->page2) + "\n");
        }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
        out += name;
    return out;
}

// The lines of a plan, one line each: where its two ends are, or where
// `place` puts them.
std::string LinesOf(const ManagPlan& plan, const std::string& at,
                    const std::function<PointD(PointD)>& place = {}) {
    std::string out;
    for (Shape* s : plan.drawList)
        if (auto* line = dynamic_cast<Sline*>(s); line && line->points.size() == 2) {
            PointD a{line->points[0].x, line->points[0].y}, b{line->points[1].x, line->points[1].y};
            if (place) {
                a = place(a);
                b = place(b);
            }
            out += at + "line " + Number(a.x) + " " + Number(a.y) + " " + Number(b.x) + " " +
                   Number(b.y) + "\n";
        }
    return out;
}

// Where the general plan is to show the lines of its partial plans: each
// plan's lines as they are now, turned from the plan's turn about Z to the
// one its part shows its drawings at, then placed as the part was: the
// plan's origin on the anchor, its x axis towards the end point.
std::string PlacedLines(CMainFrame& frame) {
    std::string out;
    int k = 0;
    for (const auto& part : frame.plans.General().Parts()) {
        const ManagPlan& copy = *part->copy;
        const int series = part->source->orientNumber;
        const PointD anchor = copy.rotPoint;
        const double a = std::atan2(copy.endPoint.y - anchor.y, copy.endPoint.x - anchor.x) +
                         DegToRad(part->drawingsZ - PlanTurn::OfPlan(series).z);
        const double c = std::cos(a), s = std::sin(a);
        out += LinesOf(
            *part->source, "part " + std::to_string(++k) + " plan " + std::to_string(series) + " ",
            [&](PointD p) {
                return PointD{anchor.x + c * p.x - s * p.y, anchor.y + s * p.x + c * p.y};
            });
    }
    return out;
}

// The lines of every part of the general plan.
std::string GeneralLines(CMainFrame& frame) {
    std::string out;
    int k = 0;
    for (const auto& part : frame.plans.General().Parts())
        out += LinesOf(*part->copy, "part " + std::to_string(++k) + " plan " +
                                        std::to_string(part->source->orientNumber) + " ");
    return out;
}

// The steps of the cases above, shared with the drawings test below.
class GeneralPlanSteps : public WorkflowTest {
protected:
    // What the user does for one step of a case.
    void Act(char step);
    // The step done, then what the general plan shows checked and the
    // document saved as shown.
    void Step(char step);
    // The nodes of the partial plans and of the general plan's parts.
    std::string Nodes() {
        std::string out = GeneralSnapshot(*frame);
        for (int i : {1, 2})
            out += PlanSnapshot(*frame, frame->plans.Plan(i).nodeList);
        return out;
    }
    // The lines of the general plan's parts and of the partial plans.
    std::string AllLines() {
        std::string out = GeneralLines(*frame);
        for (int i : {1, 2})
            out += LinesOf(frame->plans.Plan(i), "plan " + std::to_string(i) + " ");
        return out;
    }

    // The last line of the shown plan.
    Sline* LastLine() {
        Sline* last = nullptr;
        for (Shape* s : frame->plans.Shown().drawList)
            if (auto* line = dynamic_cast<Sline*>(s))
                last = line;
        return last;
    }
    // The pointer moved onto a Plan point; the hover is found in the paint.
    void HoverPlan(PointD at) {
        ViewWidget* view = View(ViewId::Plan);
        QTest::mouseMove(view, PlanPixel(*frame, at) + QPoint(1, 0));
        view->repaint();
        QTest::mouseMove(view, PlanPixel(*frame, at));
        view->repaint();
    }

    std::string joinedLines;  // the general plan's lines as last shown
    // After each step: the document saved as shown, and the general plan's
    // lines and nodes it showed.
    struct SavedStep {
        std::string document, lines, nodes;
    };
    std::vector<SavedStep> savedSteps;
};

void GeneralPlanSteps::Act(char step) {
    const std::string general = GeneralSnapshot(*frame);
    const struct {
        char step;
        const char* spin;
        int clicks;
    } turns[] = {{'Z', "10339", 30}, {'W', "10339", -10}, {'X', "10335", 3}, {'Y', "10337", -2}};
    const auto* turn = std::find_if(std::begin(turns), std::end(turns),
                                    [&](const auto& t) { return t.step == step; });
    if (turn != std::end(turns)) {
        ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
        StepAngle(turn->spin, turn->clicks);
        CloseWithEsc(D::RotAxis);
    } else if (step == '1' || step == '2') {
        ShowPlanOfPhotos(step == '1' ? "left" : "third", step == '1' ? "right" : "fourth");
        ASSERT_EQ(frame->plans.ShownIndex(), step - '0');
    } else if (step == 'O') {
        ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
        Press(Control<QPushButton>(D::RotAxis, "10341"));
        CloseWithEsc(D::RotAxis);
    } else if (step == 'P') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
        Click(ViewId::LeftPhoto, kStereo);
        Click(ViewId::RightPhoto, kStereo);
        CloseWithEsc(D::MapNode);
        EXPECT_EQ(Count(GeneralSnapshot(*frame), "part 1 node"), Count(general, "part 1 node") + 1)
            << "the point shows on the general plan";
    } else if (step == 'o') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        frame->Action(32816)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
        // Beside the mono points already there: a marked spot takes no second one.
        const int monos = PhotoNamed("left")->CountMonoNodes();
        twophotos::Click(*frame, ViewId::LeftPhoto,
                         At(ViewId::LeftPhoto, kMono) + QPoint(0, 24 * monos));
        CloseWithEsc(D::MapNodeMono);
        EXPECT_EQ(Count(GeneralSnapshot(*frame), "part 1 mono"), Count(general, "part 1 mono") + 1)
            << "the point shows on the general plan";
    } else if (step == 'e') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        const int monos = PhotoNamed("left")->CountMonoNodes();
        ASSERT_GE(monos, 1);
        frame->Action(32816)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
        frame->ActivateView(ViewId::LeftPhoto);  // the last mono point of the left photo
        auto* remove = Control<QPushButton>(D::MapNodeMono, "10223");
        ASSERT_NE(remove, nullptr);
        remove->click();
        CloseWithEsc(D::MapNodeMono);
        EXPECT_EQ(PhotoNamed("left")->CountMonoNodes(), monos - 1) << "the point went";
    } else if (step == 'F') {
        frame->Action(32776)->trigger();
        ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto("right.jpg"));
        CloseWithEsc(D::BmpPath);
        EXPECT_EQ(frame->photoSet.pages.size(), 3u);
    } else if (step == 'm' || step == 'n') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        const std::string nodes = PlanSnapshot(*frame, frame->plans.Plan(1).nodeList);
        frame->Action(32813)->trigger();  // "Редактирование" -> "Изменить положение"
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        const QPoint at = At(ViewId::LeftPhoto, step == 'm' ? kStereo : kMono);
        for (QPoint to : {at, at + QPoint(3, 2)}) {  // picked up, dropped
            ViewWidget* view = View(ViewId::LeftPhoto);
            QTest::mouseMove(view, to);
            view->repaint();  // the hover is found in the paint pass
            ClickAt(ViewId::LeftPhoto, to);
        }
        frame->Action(32813)->trigger();
        EXPECT_NE(PlanSnapshot(*frame, frame->plans.Plan(1).nodeList), nodes)
            << "the point moved on its plan";
    } else if (step == 'd') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        frame->Action(32774)->trigger();
        auto* list = Control<QTableWidget>(D::MapNode, "1042");
        ASSERT_NE(list, nullptr);
        const int rows = list->rowCount();
        ASSERT_GE(rows, 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(rows - 1, 0)).center());
        Press(Control<QPushButton>(D::MapNode, "1010"));  // "Удалить точку"
        CloseWithEsc(D::MapNode);
        EXPECT_EQ(PhotoNamed("left")->FindNode(rows), nullptr) << "the point went";
    } else if (step == 'S') {
        ASSERT_NO_FATAL_FAILURE(StitchTool());
        ASSERT_NO_FATAL_FAILURE(ClickStitchLines());
        EXPECT_EQ(frame->photoSet.stitches.size(), 1u);
    } else if (step == 'U' || step == 'V') {
        for (int i = 0; i < 2; ++i)
            Keys(step == 'U' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier, ViewId::LeftPhoto);
        EXPECT_EQ(frame->photoSet.stitches.size(), step == 'U' ? 0u : 1u);
    } else if (step == 'u' || step == 'r') {
        Keys(step == 'u' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
    } else if (step == 'L') {
        const bool one = frame->plans.ShownIndex() == 1;
        const PointD a = one ? PointD{-3.4, -0.7} : PointD{1.6, -3.2};
        const PointD b = one ? PointD{-2.3, -0.4} : PointD{2.9, -2.4};
        ASSERT_NO_FATAL_FAILURE(DrawLine(PlanClickPoint(*frame, a), PlanClickPoint(*frame, b)));
        CloseWithEsc(D::Parall);
        ASSERT_NE(LastLine(), nullptr);
        EXPECT_TRUE(!LastLine()->nodeA && !LastLine()->nodeB) << "free ends";
    } else if (step == 'M') {
        Sline* line = LastLine();
        ASSERT_NE(line, nullptr);
        const PointD a{line->points[0].x, line->points[0].y};
        const PointD b{line->points[1].x, line->points[1].y};
        frame->Action(32813)->trigger();  // "Редактирование" -> "Изменить положение"
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        // The window active and the Plan view in focus, as a click on it leaves them.
        QApplication::setActiveWindow(frame);
        View(ViewId::Plan)->setFocus();
        ClickPlan(*frame, PlanClickPoint(*frame, {a.x + (b.x - a.x) / 10, a.y + (b.y - a.y) / 10}));
        ClickPlan(*frame, PlanClickPoint(*frame, {a.x + 0.4, a.y + 0.3}));
        frame->Action(32813)->trigger();
        ASSERT_EQ(LastLine(), line);
        EXPECT_GT(std::hypot(line->points[0].x - a.x, line->points[0].y - a.y), 0.3)
            << "the end moved";
        EXPECT_TRUE(!line->nodeA && !line->nodeB) << "free ends";
    } else if (step == 'D') {
        Sline* line = LastLine();
        ASSERT_NE(line, nullptr);
        const std::size_t count = frame->plans.Shown().drawList.size();
        frame->Action(32812)->trigger();  // "Редактирование" -> "Удалить объект"
        ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
        HoverPlan(PlanClickPoint(*frame, {(line->points[0].x + line->points[1].x) / 2,
                                          (line->points[0].y + line->points[1].y) / 2}));
        Keys(Qt::Key_Delete, {}, ViewId::Plan);
        frame->Action(32812)->trigger();
        EXPECT_EQ(frame->plans.Shown().drawList.size(), count - 1) << "the line went";
    } else {
        FAIL() << "no such step";
    }
}

void GeneralPlanSteps::Step(char step) {
    SCOPED_TRACE(std::string("step ") + step);
    const std::string general = GeneralSnapshot(*frame);
    ASSERT_NO_FATAL_FAILURE(Act(step));
    // Whatever happens to its plans, the general plan shows their drawings
    // as they are now, placed where the plans joined, and turned as they
    // were when the plans joined; its nodes move only when a plan is taken
    // in again for a point or a stitch (for a drawing, by rounding alone).
    const bool drawing = std::strchr("LMDur", step) != nullptr;
    ExpectSame(Lines(PlacedLines(*frame)), Lines(GeneralLines(*frame)), 1e-9);
    // A stitch drawn or taken back after the join keeps the series' points
    // where the general plan shows them: its part is placed anew, and the
    // drawings of its plan go where the plan shows them beside its points.
    const bool restitched = std::strchr("SUV", step) != nullptr;
    if (!drawing && !restitched)
        ExpectSame(Lines(joinedLines), Lines(GeneralLines(*frame)), 1e-9);
    // The nodes of each part are those of its plan as it is now.
    for (const auto& part : frame->plans.General().Parts())
        ExpectSame(Lines(NodeNames(*part->source)), Lines(NodeNames(*part->copy)), 0);
    if (!std::strchr("PSUVmdoneF", step))
        ExpectSame(Lines(general), Lines(GeneralSnapshot(*frame)), drawing ? 1e-9 : 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    joinedLines = GeneralLines(*frame);
    // As shown now, for a program started anew with it.
    const std::string saved = folder + "/шаг " + std::to_string(savedSteps.size() + 1) + ".mrv";
    usermenu::SaveAs(*frame, saved);
    savedSteps.push_back({saved, GeneralLines(*frame), GeneralSnapshot(*frame)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

class GeneralPlanReopenTest : public GeneralPlanSteps,
                              public ::testing::WithParamInterface<GeneralPlanCase> {};

}  // namespace

// Two partial plans, each with a line, joined the general plan; then turns
// about Z, tilts, "Исходное положение", stereo and mono points marked, moved
// and deleted on the photos, a photo deleted with its points, the series
// stitched, unstitched and stitched again, Ctrl+Z and Ctrl+Y, lines drawn,
// moved and deleted on a joined plan, in the orders of the table. The
// general plan shows the plans' lines and nodes as they are, where the plans joined,
// as the program started anew with the document saved after any step does.
// Saved through "Сохранить как" and opened by the program started anew, the
// general plan, the partial plans and the export of the general plan are as
// shown before saving, and the document saves again byte for byte.
TEST_P(GeneralPlanReopenTest, GeneralPlanOfSecondObjectElsewhereReopensAsShown) {
    StitchAndJoinSecondObject(false, true);
    ASSERT_FALSE(HasFatalFailure());
    joinedLines = GeneralLines(*frame);
    ASSERT_EQ(Lines(joinedLines).size(), 2u) << joinedLines;
    for (const char* s = GetParam().steps; *s; ++s) {
        Step(*s);
        ASSERT_FALSE(HasFatalFailure());
    }

    frame->plans.Show(0);
    frame->RedrawView(ViewId::Plan);
    const std::string nodes = Nodes(), lines = AllLines();
    const std::string dxf = folder + "/общий.dxf";
    const std::vector<cv::Point3d> points = ExportShownPlan(*frame, dxf);
    ExpectSamePoints(DxfPointsOf(frame->plans.General().GatherNodes()), points, 1e-4);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(dxf, bytes));
    const auto dxfLines = DxfLines(bytes);
    for (const std::string& line : Lines(GeneralLines(*frame))) {
        std::istringstream in(line.substr(line.find("line ") + 5));
        double x0, y0, x1, y1;
        in >> x0 >> y0 >> x1 >> y1;
        auto same = [&](const std::array<double, 6>& e) {
            return std::abs(e[0] - x0) < 1e-4 && std::abs(e[1] - y0) < 1e-4 &&
                   std::abs(e[3] - x1) < 1e-4 && std::abs(e[4] - y1) < 1e-4;
        };
        EXPECT_TRUE(std::any_of(dxfLines.begin(), dxfLines.end(), same))
            << line << " is not exported";
    }

    const std::string document = folder + "/общий план.mrv";
    ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(document));
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    ExpectSame(Lines(nodes), Lines(Nodes()), 1e-6);
    // The document keeps six significant digits of a drawing.
    ExpectSame(Lines(lines), Lines(AllLines()), 1e-5);
    ExpectSame(Lines(joinedLines), Lines(GeneralLines(*frame)), 1e-5);
    ExpectSame(Lines(PlacedLines(*frame)), Lines(GeneralLines(*frame)), 1e-5);
    const std::string again = folder + "/открыт.dxf";
    ExpectSameExportedPoints(points, ExportShownPlan(*frame, again));
    ASSERT_TRUE(platform::ReadFileBytes(again, bytes));
    const auto linesAgain = DxfLines(bytes);
    ASSERT_EQ(linesAgain.size(), dxfLines.size());
    // Rounded twice: to the document's six significant digits, then to the
    // export's five decimals.
    for (std::size_t i = 0; i < dxfLines.size(); ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(linesAgain[i][k], dxfLines[i][k], 2e-5) << "DXF line " << i;

    // Each placing keeps the turn about Z the general plan shows its plan's
    // drawings at where it is not the turn of the plan's nodes.
    const std::string common = Streams(document).at("commonData");
    for (int k : {1, 2})
        EXPECT_EQ(ElementText(ElementText(common, "multiMo" + std::to_string(k)), "zAngDraw"),
                  GetParam().drawingsZ[k - 1])
            << "plan " << k;
    const std::string resaved = folder + "/ещё раз.mrv";
    usermenu::SaveAs(*frame, resaved);
    ExpectSameStreams(Streams(document), Streams(resaved));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // After every step, the general plan was shown as the program started
    // anew with the document saved then shows it.
    for (const SavedStep& saved : savedSteps) {
        SCOPED_TRACE(saved.document);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(saved.document)}));
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        ExpectSame(Lines(saved.lines), Lines(GeneralLines(*frame)), 1e-5);
        ExpectSame(Lines(saved.nodes), Lines(GeneralSnapshot(*frame)), 1e-6);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, GeneralPlanReopenTest, ::testing::ValuesIn(kGeneralPlanCases),
                         [](const ::testing::TestParamInfo<GeneralPlanCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The kinds of drawing made on the general plan, in the order they are drawn:
// each is one step of the general plan's undo history.
enum Kind { kCurve, kLength, kLine1, kLine2, kAngle, kXY, kDimLine, kText, kKinds };
const char* const kKindNames[kKinds] = {"curve", "curve length", "line 1",         "line 2",
                                        "angle", "XY dimension", "dimension line", "text"};

// One step of a case of the drawings test, on the document of the reopen
// test with five stereo points on the photos of plan 1 (1, 2 the stitch
// points, 3 the stereo point of the 'P' step, 4 and 5 two more), the
// general plan shown and one drawing of each kind drawn on it. Besides the
// steps of that test (of which Z W X Y O m d F S U V 1 2 serve here):
//   a  stereo point 1 of plan 1 deleted (the first row of "Стерео СТ")
//   c  its middle row deleted
//   A  one more stereo point marked on the photos of plan 1
//   G  the general plan shown again
//   z, y  Ctrl+Z, Ctrl+Y on the Plan view showing the general plan
struct DrawingsCase {
    const char* name;
    const char* steps;
};
void PrintTo(const DrawingsCase& c, std::ostream* os) {
    *os << c.name << " " << c.steps;
}

const DrawingsCase kDrawingsCases[] = {
    // The XY dimension between points 4 and 5 keeps its figure when point 1
    // goes, and is saved with their new numbers; the dimension line on
    // point 3 stays, the one of plan 1 too.
    {"FirstPointDeleted", "a"},
    // Point 3 goes: the dimension line on it goes in the same step, the XY
    // dimension between points 4 and 5 keeps its figure and is saved as
    // between 3 and 4; the document reopens without a word.
    {"MiddlePointDeleted", "c"},
    // Point 3 goes: the lines and dimension lines on it go, on either plan;
    // the texts stay where they were; then the last point takes the XY
    // dimensions and the second line.
    {"MiddleThenLastPointDeleted", "cd"},
    // The text and the dimension line taken back, point 3 moved on a photo,
    // then brought back: they come back on the point where it is now.
    {"DrawingsUndoneAroundAMoveAndRedone", "zzmyy"},
    // A turn, "Исходное положение" and a new point on a shown partial plan.
    {"TurnResetAndAPointAdded", "1ZOAG"},
    // Tilts, then the middle point deleted and its text taken back and brought back.
    {"TiltsThenMiddlePointDeletedUndoneAndRedone", "1XYOGczy"},
    // The series stitched, which moves plan 2's points under the drawings
    // between the series, unstitched and stitched again.
    {"StitchedUnstitchedAndStitchedAgain", "SUV"},
    // A photo of plan 1 deleted takes every point of plan 1 and what hangs
    // on them, the text too.
    {"PhotoDeleted", "F"},
    // The middle point deleted first: its text is left in place and stays
    // when the photo goes.
    {"MiddlePointThenPhotoDeleted", "mcF"},
};

// Where a drawing's end hangs: the scene point it was drawn on.
struct ScenePoint {
    const char* name;
    int series;      // the measuring object of its photos
    cv::Point3d at;  // in the scene
    int number = 0;  // its number on its photos now; 0 once deleted
    bool moved = false;
};

class GeneralPlanDrawingsTest : public GeneralPlanSteps,
                                public ::testing::WithParamInterface<DrawingsCase> {
protected:
    // Setting up: the points marked, the reference drawings on plan 1 and
    // the drawings of every kind on the general plan.
    void Prepare();
    // One step of the case, then the checks after it.
    void DrawingStep(char step);
    // The drawings of the general plan and those of plan 1 are as the rules
    // say, each on its scene point with its figure; the window and the DXF
    // export of the general plan show the same. Leaves the plan shown as
    // it was.
    void CheckDrawings(const std::string& when);
    // "Файл → Печать" of the Plan into a PDF file: the page shows every figure.
    void CheckPrintedFigures(const std::string& pdf);

    // The node of plan `series` made from the scene point's photo nodes,
    // null once it is deleted.
    MapNode* SourceOf(int point);
    // The general plan's node copied from it, null when it has none.
    MapNode* CopyOf(int point);
    MapNode* CopyOfNode(const MapNode* source);
    // The general plan is shown, as after the join.
    void ShowGeneral() {
        frame->plans.Show(0);
        frame->RedrawView(ViewId::Plan);
        QApplication::processEvents();
    }
    // Tools on the shown plan, by the menu and real clicks.
    void DrawXY(PointD a, PointD b, PointD through);
    void DrawDimLine(PointD a, PointD b, PointD through);
    void DrawAngle(PointD onFirst, PointD onSecond, PointD at);
    void DrawText(PointD anchor, PointD at);
    void DrawCurve(const std::vector<PointD>& through);
    void DrawLength(PointD pick, PointD at);
    void DrawLineOn(PointD a, PointD b) {
        ASSERT_NO_FATAL_FAILURE(DrawLine(a, b));
        CloseWithEsc(D::Parall);
    }
    void EndTool() {
        QApplication::setActiveWindow(frame);
        View(ViewId::Plan)->setFocus();
        QTest::keyClick(View(ViewId::Plan), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
    }
    // Deletes the stereo point of plan 1's photos in this row of "Стерео СТ".
    void DeleteRow(int row);
    // The point `index` deleted: the drawings that hang on it as lines and
    // dimensions go, on either plan, and a text is left where it is; the
    // points after it are numbered one less.
    void PointGoes(int index, bool withTexts);

    // The shapes of a kind among the general plan's own, or plan 1's.
    template <class T>
    std::vector<T*> OfKind(ManagPlan& plan) {
        std::vector<T*> out;
        for (Shape* s : plan.drawList)
            if (auto* t = dynamic_cast<T*>(s); t && typeid(*s) == typeid(T))
                out.push_back(t);
        return out;
    }

    std::vector<ScenePoint> points;
    // The points each drawing of the general plan hangs on (indices into
    // `points`), and what a drawing left without its point keeps.
    std::array<std::vector<int>, kKinds> on;
    std::optional<PointD> textLeftAt;  // the text's anchor once its point went
    std::string angleLabel;            // the angle as drawn
    std::vector<PointD> curveDrawn;    // the curve's points as drawn
    // The general plan's undo history as the user made it: the drawings
    // each state holds; `state` the one shown.
    std::vector<std::set<int>> history;
    std::size_t state = 0;
    // The reference drawings on plan 1 still there, by kind (line 1 stands
    // for its line, XY, dimension line, text).
    std::set<int> reference;
    // How near a drawing's end lies to its point: exactly, until the
    // document's six significant digits are read back.
    double placeTolerance = 1e-9;
};

MapNode* GeneralPlanDrawingsTest::SourceOf(int point) {
    const ScenePoint& p = points[point];
    if (p.number == 0)
        return nullptr;
    Manag* photo = PhotoNamed(p.series == 1 ? "left" : "third");
    MapNode* photoNode = photo ? photo->FindNode(p.number) : nullptr;
    return photoNode ? frame->plans.Plan(p.series).FindPlanNode(photoNode) : nullptr;
}

MapNode* GeneralPlanDrawingsTest::CopyOfNode(const MapNode* source) {
    if (!source)
        return nullptr;
    for (const auto& part : frame->plans.General().Parts())
        for (Shape* s : part->copy->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->madeFrom == source->identity)
                return n;
    return nullptr;
}

MapNode* GeneralPlanDrawingsTest::CopyOf(int point) {
    return CopyOfNode(SourceOf(point));
}

void GeneralPlanDrawingsTest::DrawXY(PointD a, PointD b, PointD through) {
    usermenu::Choose(*frame, "Рисование", 32800);
    ASSERT_EQ(FrameState().iMode, ToolMode::DimPlan);
    for (PointD p : {a, b, through})
        ClickPlan(*frame, p);
    EndTool();
}

void GeneralPlanDrawingsTest::DrawDimLine(PointD a, PointD b, PointD through) {
    usermenu::Choose(*frame, "Обработка снимков", 32777);  // "Установка размеров"
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
    for (PointD p : {a, b, through})
        ClickPlan(*frame, p);
    usermenu::Choose(*frame, "Обработка снимков", 32777);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
}

void GeneralPlanDrawingsTest::DrawAngle(PointD onFirst, PointD onSecond, PointD at) {
    usermenu::Choose(*frame, "Рисование", 32809);
    ASSERT_EQ(FrameState().iMode, ToolMode::DimAngle);
    for (PointD p : {onFirst, onSecond, at})
        ClickPlan(*frame, p);
    EndTool();
}

void GeneralPlanDrawingsTest::DrawText(PointD anchor, PointD at) {
    testenv::ScriptedTextDialog dialog;
    dialog.steps = {testenv::ScriptedTextDialog::Fill("Опора", "8", 3, true)};
    usermenu::Choose(*frame, "Рисование", 32799);
    ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
    ClickPlan(*frame, anchor);
    ClickPlan(*frame, at);
    EXPECT_EQ(dialog.opened, 2) << "the next text is asked for at once, and cancelled";
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
}

void GeneralPlanDrawingsTest::DrawCurve(const std::vector<PointD>& through) {
    usermenu::Choose(*frame, "Рисование", 32798);
    auto* panel = dynamic_cast<SplineDlg*>(Dialog(D::Spline));
    ASSERT_NE(panel, nullptr);
    panel->move(frame->geometry().right() - panel->frameGeometry().width(), 0);
    QApplication::processEvents();
    panel->kindCombo->setCurrentIndex(0);  // open
    for (PointD p : through)
        ClickPlan(*frame, p);
    QTest::mouseClick(panel->finishButton, Qt::LeftButton);
    usermenu::Choose(*frame, "Рисование", 32798);
    frame->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
}

void GeneralPlanDrawingsTest::DrawLength(PointD pick, PointD at) {
    usermenu::Choose(*frame, "Рисование", 32810);
    ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
    ClickPlan(*frame, pick);
    ClickPlan(*frame, at);
    EndTool();
}

void GeneralPlanDrawingsTest::DeleteRow(int row) {
    ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
    frame->Action(32774)->trigger();
    auto* list = Control<QTableWidget>(D::MapNode, "1042");
    ASSERT_NE(list, nullptr);
    ASSERT_LT(row, list->rowCount());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row, 0)).center());
    Press(Control<QPushButton>(D::MapNode, "1010"));  // "Удалить точку"
    CloseWithEsc(D::MapNode);
}

void GeneralPlanDrawingsTest::PointGoes(int index, bool withTexts) {
    ScenePoint& gone = points[index];
    for (ScenePoint& p : points)
        if (&p != &gone && p.series == gone.series && p.number > gone.number)
            --p.number;
    gone.number = 0;
    auto leaves = [&](int kind) {
        if (kind == kText && !withTexts)
            return false;
        return std::find(on[kind].begin(), on[kind].end(), index) != on[kind].end();
    };
    for (std::set<int>& s : history)
        for (int kind = 0; kind < kKinds; ++kind)
            if (leaves(kind))
                s.erase(kind);
    for (int kind = 0; kind < kKinds; ++kind)
        if (leaves(kind))
            on[kind].clear();  // nothing of that kind hangs on the point any more
    // The reference drawings of plan 1: a line on 3 and 4, the XY dimension
    // on 4 and 5, the dimension line on 3 and 5, the text on 3.
    const std::map<int, std::vector<int>> referenceOn{
        {kLine1, {2, 3}}, {kXY, {3, 4}}, {kDimLine, {2, 4}}, {kText, {2}}};
    for (const auto& [kind, ends] : referenceOn)
        if ((kind != kText || withTexts) &&
            std::find(ends.begin(), ends.end(), index) != ends.end())
            reference.erase(kind);
}

}  // namespace

void GeneralPlanDrawingsTest::Prepare() {
    StitchAndJoinSecondObject(false, false);
    ASSERT_FALSE(HasFatalFailure());
    // Points 1 and 2 of either plan, the stitch points, and three more on
    // the photos of plan 1.
    points = {{"1 of plan 1", 1, kStitchFrom, 1},     {"2 of plan 1", 1, kStitchTo, 2},
              {"3 of plan 1", 1, kStereo, 0},         {"4 of plan 1", 1, {-2.0, -2.3, 0.0}, 0},
              {"5 of plan 1", 1, {1.0, 3.0, 0.4}, 0}, {"1 of plan 2", 2, kStitchFrom, 1},
              {"2 of plan 2", 2, kStitchTo, 2}};
    ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
    frame->Action(32774)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    for (int i : {2, 3, 4}) {
        Click(ViewId::LeftPhoto, points[i].at);
        Click(ViewId::RightPhoto, points[i].at);
        points[i].number = i + 1;
    }
    CloseWithEsc(D::MapNode);
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        ASSERT_NE(SourceOf(i), nullptr) << points[i].name;

    // The reference drawings, on plan 1 itself: a line from point 3 to 4,
    // the XY dimension of 4 and 5, the dimension line of 3 and 5, a text on 3.
    ShowPlanOfPhotos("left", "right");
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    View(ViewId::Plan)->Port().FitToBounds(RectD(-5, -4, 5, 5), 0);
    auto at = [&](int i) { return SourceOf(i)->position; };
    // Beside the middle of a and b, `by` metres to the right of a -> b.
    auto beside = [](PointD a, PointD b, double by) {
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        return PointD{(a.x + b.x) / 2 + by * (b.y - a.y) / l,
                      (a.y + b.y) / 2 - by * (b.x - a.x) / l};
    };
    ASSERT_NO_FATAL_FAILURE(DrawLineOn(at(2), at(3)));
    ASSERT_NO_FATAL_FAILURE(DrawXY(at(3), at(4), beside(at(3), at(4), -1.2)));
    ASSERT_NO_FATAL_FAILURE(DrawDimLine(at(2), at(4), beside(at(2), at(4), 0.7)));
    ASSERT_NO_FATAL_FAILURE(DrawText(at(2), {at(2).x + 1.2, at(2).y - 1.0}));
    reference = {kLine1, kXY, kDimLine, kText};
    {
        ManagPlan& plan = frame->plans.Plan(1);
        ASSERT_EQ(OfKind<Sline>(plan).size(), 1u);
        ASSERT_EQ(OfKind<DimPlan>(plan).size(), 1u);
        ASSERT_EQ(OfKind<DimLine>(plan).size(), 1u);
        ASSERT_EQ(OfKind<MyText>(plan).size(), 1u);
        EXPECT_EQ(OfKind<Sline>(plan)[0]->nodeA, SourceOf(2));
        EXPECT_EQ(OfKind<DimPlan>(plan)[0]->nodeB, SourceOf(4));
        EXPECT_EQ(OfKind<DimLine>(plan)[0]->nodeA, SourceOf(2));
        EXPECT_EQ(OfKind<MyText>(plan)[0]->nodeA, SourceOf(2));
    }

    // On the general plan: a curve through points 1 and 2 of plan 1 and
    // point 5, its length; a line from point 3 of plan 1 to point 2 of
    // plan 2, one from point 5 to point 1 of plan 2, the angle between
    // them; the XY dimension of points 4 and 5 of plan 1; the dimension
    // line from point 3 of plan 1 to point 1 of plan 2; a text on point 3.
    ShowGeneral();
    View(ViewId::Plan)->Port().FitToBounds(RectD(-5, -4, 5, 5), 0);
    auto copy = [&](int i) { return CopyOf(i)->position; };
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        ASSERT_NE(CopyOf(i), nullptr) << points[i].name;
    auto along = [&](int i, int k, double t) {
        const PointD a = copy(i), b = copy(k);
        return PointD{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    ManagPlanSum& general = frame->plans.General();
    const std::size_t undoBefore = general.UndoCount();
    ASSERT_NO_FATAL_FAILURE(DrawCurve({copy(0), copy(1), copy(4)}));
    ASSERT_EQ(OfKind<Spline>(general).size(), 1u);
    // The curve picked between points 1 and 2, where it runs.
    const Spline& curve = *OfKind<Spline>(general)[0];
    PointD pick = along(0, 1, 0.5);
    for (double dx = -0.3; dx <= 0.3; dx += 0.01)
        for (double dy = -0.3; dy <= 0.3; dy += 0.01) {
            const PointD p =
                PlanClickPoint(*frame, {along(0, 1, 0.5).x + dx, along(0, 1, 0.5).y + dy});
            if (curve.DistanceTo(p) < curve.DistanceTo(pick))
                pick = p;
        }
    ASSERT_NO_FATAL_FAILURE(DrawLength(pick, {copy(0).x + 1.5, copy(0).y + 0.6}));
    ASSERT_NO_FATAL_FAILURE(DrawLineOn(copy(2), copy(6)));
    ASSERT_NO_FATAL_FAILURE(DrawLineOn(copy(4), copy(5)));
    const PointD onFirst = along(2, 6, 0.65), onSecond = along(4, 5, 0.3);
    ASSERT_NO_FATAL_FAILURE(
        DrawAngle(onFirst, onSecond, {(onFirst.x + onSecond.x) / 2, (onFirst.y + onSecond.y) / 2}));
    ASSERT_NO_FATAL_FAILURE(DrawXY(copy(3), copy(4), beside(copy(3), copy(4), 1.9)));
    ASSERT_NO_FATAL_FAILURE(DrawDimLine(copy(2), copy(5), beside(copy(2), copy(5), 0.8)));
    ASSERT_NO_FATAL_FAILURE(DrawText(copy(2), {copy(2).x + 1.4, copy(2).y - 1.3}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    on[kLine1] = {2, 6};
    on[kLine2] = {4, 5};
    on[kXY] = {3, 4};
    on[kDimLine] = {2, 5};
    on[kText] = {2};
    ASSERT_EQ(OfKind<Spline>(general).size(), 1u);
    ASSERT_EQ(OfKind<DimSpline>(general).size(), 1u);
    ASSERT_EQ(OfKind<Sline>(general).size(), 2u);
    ASSERT_EQ(OfKind<Arc1>(general).size(), 1u) << "the angle";
    ASSERT_EQ(OfKind<DimPlan>(general).size(), 1u);
    ASSERT_EQ(OfKind<DimLine>(general).size(), 1u);
    ASSERT_EQ(OfKind<MyText>(general).size(), 1u);
    EXPECT_EQ(general.UndoCount(), undoBefore + kKinds) << "one step a drawing";
    angleLabel = OfKind<Arc1>(general)[0]->label;
    for (const DimPoint& p : OfKind<Spline>(general)[0]->points)
        curveDrawn.push_back({p.x, p.y});
    history.clear();
    for (int k = 0; k <= kKinds; ++k) {
        std::set<int> s;
        for (int i = 0; i < k; ++i)
            s.insert(i);
        history.push_back(s);
    }
    state = kKinds;
}

void GeneralPlanDrawingsTest::DrawingStep(char step) {
    SCOPED_TRACE(std::string("step ") + step);
    // Where the text's point is, should it go now.
    std::optional<PointD> textWas;
    if (!on[kText].empty())
        if (const MapNode* n = CopyOf(on[kText][0]))
            textWas = n->position;
    if (step == 'a' || step == 'c' || step == 'd') {
        // The stereo points of plan 1's photos, by their numbers.
        std::map<int, int> byNumber;
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
            if (points[i].series == 1 && points[i].number > 0)
                byNumber[points[i].number] = i;
        const int count = static_cast<int>(byNumber.size());
        ASSERT_GE(count, 1);
        const int number = step == 'a' ? 1 : step == 'c' ? (count + 1) / 2 : count;
        ASSERT_EQ(byNumber.count(number), 1u);
        const int target = byNumber[number];
        ASSERT_NO_FATAL_FAILURE(DeleteRow(number - 1));
        // Drawings on the point go with it: at most one question, on that
        // point, answered by its first button, "Да".
        EXPECT_LE(messages.Messages().size(), 1u);
        for (const platform::MessageRequest& m : messages.Messages()) {
            EXPECT_EQ(m.buttons, platform::MsgButtons::YesNo);
            EXPECT_EQ(m.text.rfind("Удаляется точка " + std::to_string(number) + ".\n", 0), 0u)
                << m.text;
        }
        messages.Clear();
        EXPECT_EQ(PhotoNamed("left")->FindNode(count), nullptr) << "one point went";
        PointGoes(target, false);
        if (textWas && !on[kText].empty() && on[kText][0] == target)
            textLeftAt = textWas;
    } else if (step == 'A') {
        ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
        const cv::Point3d extra{-2.6, 0.6, 0.2};
        Click(ViewId::LeftPhoto, extra);
        Click(ViewId::RightPhoto, extra);
        CloseWithEsc(D::MapNode);
        int count = 0;
        for (const ScenePoint& p : points)
            count += p.series == 1 && p.number > 0;
        points.push_back({"added to plan 1", 1, extra, count + 1});
        ASSERT_NE(SourceOf(static_cast<int>(points.size()) - 1), nullptr);
    } else if (step == 'G') {
        ShowGeneral();
    } else if (step == 'z' || step == 'y') {
        ShowGeneral();
        Keys(step == 'z' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
        if (step == 'z' && state > 0)
            --state;
        else if (step == 'y' && state + 1 < history.size())
            ++state;
    } else if (step == 'F') {
        ASSERT_NO_FATAL_FAILURE(Act(step));
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
            if (points[i].series == 1 && points[i].number > 0)
                PointGoes(i, true);
    } else {
        ASSERT_NO_FATAL_FAILURE(Act(step));
        if (step == 'm')
            points[2].moved = true;
    }
    ASSERT_NO_FATAL_FAILURE(CheckDrawings(std::string("after ") + step));
}

namespace {

// Whether the grabbed view shows anything but the background within `reach`
// pixels of a device point.
bool InkAround(const QImage& shown, QPoint at, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (shown.valid(p) && QColor(shown.pixel(p)) != QColor(Qt::white))
                return true;
        }
    return false;
}

bool Near(PointD a, PointD b, double tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

PointD PlaceOf(const DimPoint& p) {
    return {p.x, p.y};
}

}  // namespace

void GeneralPlanDrawingsTest::CheckDrawings(const std::string& when) {
    SCOPED_TRACE(when);
    const int shown = frame->plans.ShownIndex();
    ShowGeneral();
    ManagPlanSum& general = frame->plans.General();
    const std::set<int>& present = history[state];
    const int decimals = frame->projectData.iZnak;
    const double scale = Settings().planScale;
    auto has = [&](int kind) { return present.count(kind) > 0; };

    // Every point still there is the scene point it was marked on, and the
    // general plan's copy of it names it.
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const ScenePoint& p = points[i];
        if (p.number == 0)
            continue;
        SCOPED_TRACE(p.name);
        MapNode* source = SourceOf(i);
        ASSERT_NE(source, nullptr) << "the point is on its plan";
        MapNode* copy = CopyOfNode(source);
        ASSERT_NE(copy, nullptr) << "the point is on the general plan";
        EXPECT_EQ(copy->number, source->number);
        EXPECT_EQ(copy->page1, source->page1);
        EXPECT_EQ(copy->page2, source->page2);
        if (!p.moved && PlanTurn::OfPlan(p.series) == PlanTurn{}) {
            // A stitch takes plan 2 into the scene's frame.
            const cv::Point3d want =
                p.series == 2 && frame->photoSet.stitches.empty() ? InSecondFrame(p.at) : p.at;
            EXPECT_NEAR(source->X, want.x, 0.05);
            EXPECT_NEAR(source->Y, want.y, 0.05);
            EXPECT_NEAR(source->Z, want.z, 0.05);
        }
    }
    // The general plan's copy of a point, and whether its part shows plan 1
    // at the turn plan 1 stands at now.
    auto copyOn = [&](int kind, int end) { return CopyOf(on[kind][end]); };
    bool partAsPlan = false;
    for (const auto& part : general.Parts())
        if (part->source == &frame->plans.Plan(1))
            partAsPlan = part->turn == PlanTurn::OfPlan(1);

    const auto curves = OfKind<Spline>(general);
    const auto lengths = OfKind<DimSpline>(general);
    const auto lines = OfKind<Sline>(general);
    const auto angles = OfKind<Arc1>(general);
    const auto xys = OfKind<DimPlan>(general);
    const auto dims = OfKind<DimLine>(general);
    const auto texts = OfKind<MyText>(general);
    const bool counted[] = {curves.size() == std::size_t(has(kCurve)),
                            lengths.size() == std::size_t(has(kLength)),
                            lines.size() == std::size_t(has(kLine1) + has(kLine2)),
                            angles.size() == std::size_t(has(kAngle)),
                            xys.size() == std::size_t(has(kXY)),
                            dims.size() == std::size_t(has(kDimLine)),
                            texts.size() == std::size_t(has(kText))};
    const char* const countedKinds[] = {"curves", "lengths",    "lines", "angles",
                                        "XY",     "dim. lines", "texts"};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(counted[i]) << "the general plan has " << countedKinds[i]
                                << " it should not, or "
                                << "lacks some";
    if (std::find(std::begin(counted), std::end(counted), false) != std::end(counted))
        return;

    // The curve stays as drawn, as on a partial plan, and its length label
    // gives its length.
    if (has(kCurve)) {
        ASSERT_EQ(curves[0]->points.size(), curveDrawn.size());
        for (std::size_t i = 0; i < curveDrawn.size(); ++i)
            EXPECT_TRUE(Near(PlaceOf(curves[0]->points[i]), curveDrawn[i], 1e-5))
                << "curve point " << i;
        if (has(kLength))
            EXPECT_EQ(lengths[0]->labelText, "L=" + FormatFixed(curves[0]->Length(), 1));
    }
    if (has(kAngle))
        EXPECT_EQ(angles[0]->label, angleLabel);
    // The lines end on the points they were drawn on.
    for (int kind : {kLine1, kLine2}) {
        if (!has(kind))
            continue;
        SCOPED_TRACE(kKindNames[kind]);
        MapNode* a = copyOn(kind, 0);
        MapNode* b = copyOn(kind, 1);
        ASSERT_TRUE(a && b);
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const Sline* l) { return l->nodeA == a; });
        ASSERT_NE(it, lines.end()) << "the line hangs on the copy of its point";
        const Sline& line = **it;
        EXPECT_EQ(line.nodeB, b);
        EXPECT_TRUE(Near(PlaceOf(line.points[0]), a->position, placeTolerance));
        EXPECT_TRUE(Near(PlaceOf(line.points[1]), b->position, placeTolerance));
    }
    // The XY dimension measures its points as they stand now.
    if (has(kXY)) {
        SCOPED_TRACE("XY dimension");
        MapNode* a = copyOn(kXY, 0);
        MapNode* b = copyOn(kXY, 1);
        ASSERT_TRUE(a && b);
        const DimPlan& dim = *xys[0];
        EXPECT_EQ(dim.nodeA, a);
        EXPECT_EQ(dim.nodeB, b);
        EXPECT_TRUE(Near(PlaceOf(dim.points[0]), a->position, placeTolerance));
        EXPECT_TRUE(Near(PlaceOf(dim.points[1]), b->position, placeTolerance));
        const double d = std::hypot(a->position.x - b->position.x, a->position.y - b->position.y);
        EXPECT_EQ(dim.label, FormatFixed(d / scale, decimals) + "*");
        // Both on plan 1: the figure of plan 1's own points.
        if (partAsPlan) {
            const MapNode* sa = SourceOf(on[kXY][0]);
            const MapNode* sb = SourceOf(on[kXY][1]);
            EXPECT_NEAR(
                d, std::hypot(sa->position.x - sb->position.x, sa->position.y - sb->position.y),
                1e-6);
        }
    }
    if (has(kDimLine)) {
        SCOPED_TRACE("dimension line");
        MapNode* a = copyOn(kDimLine, 0);
        MapNode* b = copyOn(kDimLine, 1);
        ASSERT_TRUE(a && b);
        const DimLine& dim = *dims[0];
        EXPECT_EQ(dim.nodeA, a);
        EXPECT_EQ(dim.nodeB, b);
        EXPECT_TRUE(Near(PlaceOf(dim.points[0]), a->position, placeTolerance));
        EXPECT_TRUE(Near(PlaceOf(dim.points[1]), b->position, placeTolerance));
        EXPECT_EQ(dim.label, FormatFixed(std::sqrt((a->X - b->X) * (a->X - b->X) +
                                                   (a->Y - b->Y) * (a->Y - b->Y) +
                                                   (a->Z - b->Z) * (a->Z - b->Z)),
                                         decimals));
    }
    // A text on its point while the point is there; left where it was once
    // the point went.
    if (has(kText)) {
        SCOPED_TRACE("text");
        const MyText& text = *texts[0];
        EXPECT_EQ(text.str, "Опора");
        if (points[on[kText][0]].number > 0) {
            MapNode* a = copyOn(kText, 0);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(text.nodeA, a);
            EXPECT_TRUE(Near(PlaceOf(text.DimPoint1), a->position, placeTolerance));
        } else {
            ASSERT_TRUE(textLeftAt.has_value());
            EXPECT_TRUE(Near(PlaceOf(text.DimPoint1), *textLeftAt, 1e-5));
        }
    }

    // Plan 1 treats its own drawings on the same points alike.
    {
        SCOPED_TRACE("plan 1");
        ManagPlan& plan = frame->plans.Plan(1);
        const auto ownLines = OfKind<Sline>(plan);
        const auto ownXys = OfKind<DimPlan>(plan);
        const auto ownDims = OfKind<DimLine>(plan);
        const auto ownTexts = OfKind<MyText>(plan);
        EXPECT_EQ(ownLines.size(), reference.count(kLine1));
        EXPECT_EQ(ownXys.size(), reference.count(kXY));
        EXPECT_EQ(ownDims.size(), reference.count(kDimLine));
        EXPECT_EQ(ownTexts.size(), reference.count(kText));
        if (ownLines.size() == 1) {
            EXPECT_EQ(ownLines[0]->nodeA, SourceOf(2));
            EXPECT_EQ(ownLines[0]->nodeB, SourceOf(3));
        }
        if (ownXys.size() == 1) {
            const MapNode* a = SourceOf(3);
            const MapNode* b = SourceOf(4);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(ownXys[0]->nodeA, a);
            EXPECT_EQ(ownXys[0]->nodeB, b);
            EXPECT_EQ(ownXys[0]->label, FormatFixed(std::hypot(a->position.x - b->position.x,
                                                               a->position.y - b->position.y) /
                                                        scale,
                                                    decimals) +
                                            "*");
        }
        if (ownDims.size() == 1) {
            EXPECT_EQ(ownDims[0]->nodeA, SourceOf(2));
            EXPECT_EQ(ownDims[0]->nodeB, SourceOf(4));
        }
        if (ownTexts.size() == 1 && points[2].number > 0)
            EXPECT_EQ(ownTexts[0]->nodeA, SourceOf(2));
    }

    // The window shows the lines and the dimensions' figures where they are.
    ViewWidget* view = View(ViewId::Plan);
    view->repaint();
    const QImage grabbed = windowgrab::Shown(view);
    for (const Sline* line : lines)
        EXPECT_TRUE(InkAround(grabbed,
                              PlanPixel(*frame, {(line->points[0].x + line->points[1].x) / 2,
                                                 (line->points[0].y + line->points[1].y) / 2}),
                              2))
            << "the line is shown";
    for (const DimLine* dim : std::vector<const DimLine*>{xys.empty() ? nullptr : xys[0],
                                                          dims.empty() ? nullptr : dims[0]}) {
        if (!dim)
            continue;
        const auto& c = dim->labelBox.corners;
        EXPECT_TRUE(InkAround(
            grabbed, PlanPixel(*frame, {(c[0].x + c[2].x) / 2, -(c[0].y + c[2].y) / 2}), 3))
            << "the figure " << dim->label << " is shown";
    }

    // The DXF export of the general plan: its points, and every line shown,
    // each end on its point at its height.
    const std::string dxf = folder + "/общий план.dxf";
    const std::vector<cv::Point3d> exported = ExportShownPlan(*frame, dxf);
    ExpectSamePoints(DxfPointsOf(general.GatherNodes()), exported, 1e-4);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(dxf, bytes));
    const auto dxfLines = DxfLines(bytes);
    std::size_t shownLines = 0, objects = 0;
    for (Shape* s : general.GatherShapes())
        if (auto* line = dynamic_cast<Sline*>(s); line && line->points.size() == 2)
            ++shownLines;
    for (Shape* s : general.GatherNodes())
        objects += dynamic_cast<Orientir*>(s) != nullptr;
    EXPECT_EQ(dxfLines.size(), shownLines + 3 * objects);
    for (const Sline* line : lines) {
        const cv::Point3d ends[2] = {
            {line->nodeA->position.x, line->nodeA->position.y, line->nodeA->Z},
            {line->nodeB->position.x, line->nodeB->position.y, line->nodeB->Z}};
        auto same = [&](const std::array<double, 6>& e) {
            const cv::Point3d s{e[0], e[1], e[2]}, t{e[3], e[4], e[5]};
            return (cv::norm(s - ends[0]) < 1e-4 && cv::norm(t - ends[1]) < 1e-4) ||
                   (cv::norm(s - ends[1]) < 1e-4 && cv::norm(t - ends[0]) < 1e-4);
        };
        EXPECT_TRUE(std::any_of(dxfLines.begin(), dxfLines.end(), same))
            << "the line from " << ends[0] << " to " << ends[1] << " is not exported";
    }
    // The dimensions and the text hang on exported points.
    for (const MapNode* n : std::vector<const MapNode*>{
             xys.empty() ? nullptr : xys[0]->nodeA, xys.empty() ? nullptr : xys[0]->nodeB,
             dims.empty() ? nullptr : dims[0]->nodeA, dims.empty() ? nullptr : dims[0]->nodeB,
             texts.empty() || points[on[kText][0]].number == 0 ? nullptr : texts[0]->nodeA}) {
        if (!n)
            continue;
        const cv::Point3d p{n->position.x, n->position.y, n->Z};
        EXPECT_TRUE(std::any_of(exported.begin(), exported.end(),
                                [&](const cv::Point3d& e) { return cv::norm(e - p) < 1e-4; }))
            << p << " is not exported";
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    if (shown != 0) {
        frame->plans.Show(shown);
        frame->RedrawView(ViewId::Plan);
    }
}

void GeneralPlanDrawingsTest::CheckPrintedFigures(const std::string& pdf) {
    SCOPED_TRACE(pdf);
    ShowGeneral();
    const bool hidden = platform::SetSystemPrintersHidden(true);
    const platform::PrinterHandler previous =
        platform::SetPrinterHandler([pdf](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    QApplication::processEvents();
    QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier);  // "Файл → Печать"
    QApplication::processEvents();
    ASSERT_TRUE(frame->IsDialogOpen(D::MyPrint));
    for (auto [name, on] : {std::pair{"printLeft", false}, std::pair{"printRight", false},
                            std::pair{"printPlan", true}, std::pair{"printColor", true}}) {
        auto* box = Control<QCheckBox>(D::MyPrint, name);
        ASSERT_NE(box, nullptr) << name;
        if (box->isChecked() != on) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
    }
    Press(Control<QPushButton>(D::MyPrint, "printSetup"));
    Press(Control<QPushButton>(D::MyPrint, "ok"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetPrinterHandler(previous);
    platform::SetSystemPrintersHidden(hidden);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(testenv::PdfPages(pdf), 1);
    // The page's text in the order it is written, without the gaps
    // pdftotext reads between the letters of a figure.
    std::string page;
    for (char c : testenv::CommandOutput("pdftotext -raw '" + pdf + "' - 2>/dev/null"))
        if (!std::strchr(" \t\r\n\f", c))
            page += c;
    ManagPlanSum& general = frame->plans.General();
    std::vector<std::string> figures;
    for (const DimPlan* d : OfKind<DimPlan>(general))
        figures.push_back(d->label);
    for (const DimLine* d : OfKind<DimLine>(general))
        figures.push_back(d->label);
    for (const Arc1* a : OfKind<Arc1>(general))
        figures.push_back(a->label);
    for (const DimSpline* d : OfKind<DimSpline>(general))
        figures.push_back(d->labelText);
    for (const MyText* t : OfKind<MyText>(general))
        figures.push_back(t->str);
    for (const std::string& figure : figures)
        EXPECT_NE(page.find(figure), std::string::npos) << figure << " is not printed: " << page;
}

// Two partial plans joined the general plan unstitched, five stereo points
// on plan 1's photos; the general plan shown and drawn on through the tools
// and clicks on its points: a curve with its length, two lines between the
// plans and the angle between them, the XY dimension of two points of plan
// 1, a dimension line between the plans, a text on a point; plan 1 has its
// own line, XY dimension, dimension line and text on the same points. Then
// the steps of the case: after each, every drawing hangs on the point of the
// scene it was drawn on, where that point is now, and shows the figure of
// its points as they are now; a drawing on a deleted point goes in the same
// step exactly when plan 1's own of its kind goes, a text stays where it
// was; the window and the DXF export of the general plan show the same. The
// printed page shows the figures; saved with "Сохранить как" and opened by
// the program started anew, every drawing is on its point with its figure,
// stored under the points' numbers of the day, and nothing is said.
TEST_P(GeneralPlanDrawingsTest, DrawingsOnSecondObjectElsewhereStayOnTheirPoints) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(CheckDrawings("drawn"));
    for (const char* s = GetParam().steps; *s; ++s) {
        DrawingStep(*s);
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_NO_FATAL_FAILURE(CheckPrintedFigures(folder + "/план.pdf"));

    // What the general plan shows: its drawings' places and figures.
    auto shownNow = [&] {
        std::vector<std::string> out;
        for (Shape* s : frame->plans.General().drawList) {
            std::string line = typeid(*s).name();
            // A dimension line keeps its ends and where its line runs.
            auto* d = dynamic_cast<DimLine*>(s);
            const std::size_t ends = d && !dynamic_cast<DimPlan*>(s) ? 2 : s->points.size();
            for (std::size_t i = 0; i < ends && i < s->points.size(); ++i)
                line += " " + Number(s->points[i].x) + " " + Number(s->points[i].y);
            if (d)
                line += " figure " + d->label;
            if (d && !dynamic_cast<DimPlan*>(s))
                line += " " + Number(d->legs.legDist) + " " + Number(d->legs.legZn > 0 ? 1 : -1);
            if (auto* a = dynamic_cast<Arc1*>(s))
                line += " figure " + a->label;
            if (auto* d = dynamic_cast<DimSpline*>(s))
                line += " figure " + d->labelText;
            if (auto* t = dynamic_cast<MyText*>(s))
                line += " " + t->str + " " + Number(t->DimPoint1.x) + " " + Number(t->DimPoint1.y);
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = shownNow();
    const std::string document = folder + "/чертёж.mrv";
    ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(document));
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    placeTolerance = 1e-5;

    // The XY dimension is stored under its points' numbers of the day.
    const std::string plan = Streams(document).at("Plan");
    int general = 0;
    for (std::size_t at = 0; (at = plan.find("type=\"DimPlan\"", at)) != std::string::npos; ++at) {
        const std::string object = plan.substr(at, plan.find("</Object>", at) - at);
        if (ElementText(object, "orientNumber") != "0")
            continue;
        ++general;
        const std::size_t second = object.find("</nodeNumber>") + 1;
        EXPECT_EQ(ElementText(object, "nodeNumber"), std::to_string(points[on[kXY][0]].number));
        EXPECT_EQ(ElementText(object, "nodeNumber", second),
                  std::to_string(points[on[kXY][1]].number));
    }
    EXPECT_EQ(general, int(history[state].count(kXY)));

    ASSERT_NO_FATAL_FAILURE(CheckDrawings("reopened"));
    // The document keeps six significant digits.
    ExpectSame(before, shownNow(), 1e-5);
    ASSERT_NO_FATAL_FAILURE(CheckPrintedFigures(folder + "/открыт.pdf"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

INSTANTIATE_TEST_SUITE_P(Sequences, GeneralPlanDrawingsTest, ::testing::ValuesIn(kDrawingsCases),
                         [](const ::testing::TestParamInfo<DrawingsCase>& info) {
                             return std::string(info.param.name);
                         });

// The axis dialog left open while the shown partial plan changes under it
// (the plans shown in turn): each click turns the plan on screen from its
// own angles and the fields show them, so each plan keeps its own turn, and
// a tilt of a plan leaves its turn about Z and its drawings as they are.
// Saved and opened by the program started anew, each plan stands as shown
// and the dialog shows its angles.
TEST_F(WorkflowTest, AxisDialogLeftOpenTurnsEachPlanOfSecondObjectElsewhereFromItsOwnAngles) {
    StitchAndJoinSecondObject(false, true);
    ASSERT_FALSE(HasFatalFailure());
    auto fields = [&] {
        std::string shown;
        for (const char* id : {"10334", "10336", "10338"})
            shown += Control<QLineEdit>(D::RotAxis, id)->text().toStdString() + " ";
        return shown;
    };
    auto show = [&](int plan) {
        frame->plans.Show(plan);
        frame->RedrawView(ViewId::Plan);
        QApplication::processEvents();
    };
    auto linesOf = [&](int plan) { return LinesOf(frame->plans.Plan(plan), ""); };
    ShowPlanOfPhotos("left", "right");
    ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
    StepAngle("10339", 4);
    const std::string twoDrawn = linesOf(2);
    show(2);
    StepAngle("10335", 2);
    EXPECT_EQ(fields(), "2 0 0 ");
    EXPECT_EQ(PlanTurn::OfPlan(2), (PlanTurn{DegToRad(2), 0, 0}));
    // A tilt leaves the drawings.
    ExpectSame(Lines(twoDrawn), Lines(linesOf(2)), 0);
    StepAngle("10339", -3);
    const std::string oneDrawn = linesOf(1);
    show(1);
    StepAngle("10337", 1);
    EXPECT_EQ(fields(), "0 1 4 ");
    ExpectSame(Lines(oneDrawn), Lines(linesOf(1)), 0);
    EXPECT_EQ(PlanTurn::OfPlan(1), (PlanTurn{0, DegToRad(1), 4}));
    EXPECT_EQ(PlanTurn::OfPlan(2), (PlanTurn{DegToRad(2), 0, -3}));
    // Plan 2's line turned by its own turn about Z alone.
    const std::vector<std::string> before = Lines(twoDrawn), after = Lines(linesOf(2));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::istringstream was(before[i].substr(5)), now(after[i].substr(5));
        double w[4], n[4];
        was >> w[0] >> w[1] >> w[2] >> w[3];
        now >> n[0] >> n[1] >> n[2] >> n[3];
        for (int end : {0, 2}) {
            PointD p{w[end], w[end + 1]};
            RotatePointAbout(p, {0, 0}, DegToRad(-3));
            EXPECT_NEAR(n[end], p.x, 1e-9) << after[i];
            EXPECT_NEAR(n[end + 1], p.y, 1e-9) << after[i];
        }
    }
    CloseWithEsc(D::RotAxis);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    frame->plans.Show(0);
    const std::string nodes = GeneralSnapshot(*frame) +
                              PlanSnapshot(*frame, frame->plans.Plan(1).nodeList) +
                              PlanSnapshot(*frame, frame->plans.Plan(2).nodeList);
    const std::string lines = GeneralLines(*frame) + linesOf(1) + linesOf(2);
    ASSERT_NO_FATAL_FAILURE(SaveAsAndRestart(folder + "/оси.mrv"));
    ExpectSame(Lines(nodes),
               Lines(GeneralSnapshot(*frame) + PlanSnapshot(*frame, frame->plans.Plan(1).nodeList) +
                     PlanSnapshot(*frame, frame->plans.Plan(2).nodeList)),
               1e-6);
    ExpectSame(Lines(lines), Lines(GeneralLines(*frame) + linesOf(1) + linesOf(2)), 1e-5);
    for (auto [a, b, angles] :
         {std::tuple{"left", "right", "0 1 4 "}, std::tuple{"third", "fourth", "2 0 -3 "}}) {
        SCOPED_TRACE(a);
        ShowPlanOfPhotos(a, b);
        ASSERT_NO_FATAL_FAILURE(OpenAxisTurn());
        EXPECT_EQ(fields(), angles);
        CloseWithEsc(D::RotAxis);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
