#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/MainFrameState.h"
#include "model/MapNodeMono.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "orientation/Reconstruction.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// Clicks that would put a point where no computation can use it are refused
// at the click, through the program as a user starts it: a corner of a
// measuring object on another corner's spot or on one line with two corners
// next to it, and a mono point whose ray never meets the ground ahead. What
// was placed before stays; the window, the DXF export and the reopened
// document agree.
namespace {

using D = CMainFrame::Dialog;

const char* const kSameSpotB =
    "Угол B мерного объекта указан на месте угла A.\nУкажите угол B в другом месте.";
const char* const kSameSpotC =
    "Угол C мерного объекта указан на месте угла B.\nУкажите угол C в другом месте.";
const char* const kSameSpotD =
    "Угол D мерного объекта указан на месте угла C.\nУкажите угол D в другом месте.";
std::string OnOneLine(const char* corners, const char* corner) {
    return std::string("Углы ") + corners +
           " мерного объекта лежат на одной прямой: по ним положение камеры не вычисляется.\n"
           "Укажите угол " +
           corner + " в другом месте.";
}

class RefusedPlacementsTest : public SceneDocumentTest {
protected:
    int Monos(const ShapeList& list) {
        int n = 0;
        for (Shape* s : list)
            n += dynamic_cast<MapNodeMono*>(s) != nullptr;
        return n;
    }
    QPoint Corner(int i) { return At(ViewId::LeftPhoto, kCorners[i]); }

    // The marker's corners A, B, C, D, counter-clockwise seen from above.
    const cv::Point3d kCorners[4] = {
        {-0.85, -0.85, 0}, {0.85, -0.85, 0}, {0.85, 0.85, 0}, {-0.85, 0.85, 0}};
    // Points on the ground both photos see, off the marker's sheet.
    const std::vector<cv::Point3d> kStereo{{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}};
};

}  // namespace

// The left photo's measuring object clicked by hand: each corner on the spot
// of one already placed, or making three corners in a row a line, is refused
// with its message, and the corners before it stay where they were. The
// object completed by the right clicks gives the photo its camera; the
// window, the DXF and the document opened again agree.
TEST_F(RefusedPlacementsTest, ACornerOnAnotherCornerOrOnOneLineIsRefusedAtTheClick) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    Manag* left = Page(ViewId::LeftPhoto);
    auto* placing = dynamic_cast<Orientir*>(left->newShapeTool.shape);
    ASSERT_NE(placing, nullptr);

    const QPoint a = Corner(0), b = Corner(1), c = Corner(2);
    struct Step {
        const char* what;
        QPoint click;
        std::string message;  // empty: taken
        std::size_t corners;  // placed after the click
    };
    const Step steps[] = {
        {"A", a, "", 1},
        {"B on A", a, kSameSpotB, 1},
        {"B", b, "", 2},
        {"C on B", b, kSameSpotC, 2},
        {"C on the line A-B, past B", b + (b - a), OnOneLine("A, B, C", "C"), 2},
        {"C", c, "", 3},
        {"D on C", c, kSameSpotD, 3},
        {"D on the line A-B, before A", a - (b - a), OnOneLine("D, A, B", "D"), 3},
        {"D on the line B-C, past C", c + (c - b), OnOneLine("B, C, D", "D"), 3},
        {"D", Corner(3), "", 4},
    };
    std::vector<PointD> kept;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        messages.Clear();
        twophotos::Click(*frame, ViewId::LeftPhoto, s.click);
        if (s.message.empty())
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        else
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{s.message});
        ASSERT_EQ(placing->corners.size(), s.corners);
        // The corners clicked before stay as they were.
        for (std::size_t i = 0; i < kept.size() && i < s.corners; ++i) {
            EXPECT_EQ(placing->corners[i].position.x, kept[i].x) << i;
            EXPECT_EQ(placing->corners[i].position.y, kept[i].y) << i;
        }
        kept = placing->CornerPositions();
    }
    // The fourth corner completed the object where the user clicked.
    EXPECT_EQ(left->FindOrientir(), placing);
    EXPECT_TRUE(placing->IsComplete());
    for (int i = 0; i < 4; ++i) {
        const PointD truth = scene::Pixel(*frame->camera, Shot(ViewId::LeftPhoto), kCorners[i]);
        EXPECT_NEAR(placing->corners[i].position.x, truth.x, 6) << i;
        EXPECT_NEAR(placing->corners[i].position.y, truth.y, 6) << i;
    }
    EXPECT_EQ(Control<QLabel>(D::Orient, "1054")->text(),
              QString::fromUtf8(" Мерн.объект установлен"));

    // The right photo's marker recognised, the dialog closed: the poses
    // are computed without a word.
    messages.Clear();
    Press(Control<QPushButton>(D::Orient, "10428"));
    CloseWithEsc(D::Orient);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const cv::Vec3d& eye = Shot(ViewId::LeftPhoto).centre;
    const Point3D standpoint{left->cameraPosition.x, left->cameraPosition.y,
                             left->cameraPosition.z};
    EXPECT_LT(std::hypot(standpoint.x - eye[0], standpoint.y - eye[1], standpoint.z - eye[2]),
              0.25);
    FitPlan();
    ASSERT_NO_FATAL_FAILURE(MarkStereo(kStereo));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const scenedoc::DxfContent shown = ExportDxf("shown.dxf");
    EXPECT_GE(Plan().nodeList.size(), kStereo.size());
    EXPECT_FALSE(shown.texts.empty());
    const std::string document = Save("corners.mrv");

    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Manag* reopened = PhotoNamed("left");
    ASSERT_NE(reopened, nullptr);
    const Orientir* back = reopened->FindOrientir();
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(back->corners[i].position.x, kept[i].x, 1e-6) << i;
        EXPECT_NEAR(back->corners[i].position.y, kept[i].y, 1e-6) << i;
    }
    EXPECT_NEAR(reopened->cameraPosition.x, standpoint.x, 1e-6);
    EXPECT_NEAR(reopened->cameraPosition.y, standpoint.y, 1e-6);
    EXPECT_NEAR(reopened->cameraPosition.z, standpoint.z, 1e-6);
    EXPECT_EQ(ExportDxf("reopened.dxf"), shown);
}

namespace {

// The left photo taken low, its upper part above the horizon.
class MonoAboveTheHorizonTest : public RefusedPlacementsTest {
protected:
    void SetUp() override {
        RefusedPlacementsTest::SetUp();
        if (HasFatalFailure())
            return;
        shots[0] = scene::LookAt("left", {-2.5, -5.5, 1.6}, {0.2, 0.1, 0.0}, {0, 0, 1},
                                 scenephotos::kWidth, scenephotos::kHeight);
        paths.clear();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed));
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }
};

}  // namespace

// "Установка Моно СТ": a click in the sky of a photo is refused with the
// reason, and nothing reaches the photo, the Plan or the DXF; the next click
// on the ground is taken as the next point. Saved and opened again, the
// document holds the points that were shown, none behind a camera.
TEST_F(MonoAboveTheHorizonTest, AMonoPointAboveTheHorizonIsRefusedAtTheClick) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    Manag* left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(Page(ViewId::LeftPhoto), left);
    const cv::Point3d ground[2] = {{1.0, -2.5, 0}, {-1.5, 1.5, 0}};
    for (const cv::Point3d& p : ground)
        ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p));
    ASSERT_NO_FATAL_FAILURE(MarkStereo({kStereo[0], kStereo[1]}));
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {ground[0]}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(Monos(left->nodeList), 1);
    ASSERT_EQ(Monos(Plan().nodeList), 1);
    const scenedoc::DxfContent before = ExportDxf("before.dxf");
    Save("before.mrv");

    // Photo pixels near the top edge look above the horizon; one just under
    // the horizon looks farther than any scene.
    const PointD sky{scenephotos::kWidth / 2.0, scenephotos::kHeight - 20.0};
    ASSERT_FALSE(MonoPointRefusal(*left, sky).empty());
    frame->Action(32816)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
    messages.Clear();
    twophotos::Click(*frame, ViewId::LeftPhoto, twophotos::Device(*frame, ViewId::LeftPhoto, sky));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{
                  "Моно точка не установлена: луч из фотокамеры через это место снимка не "
                  "встречает землю перед фотокамерой (место на линии горизонта или выше неё).\n"
                  "Укажите точку на земле."});
    EXPECT_EQ(Monos(left->nodeList), 1);
    EXPECT_EQ(Monos(Plan().nodeList), 1);
    CloseWithEsc(D::MapNodeMono);
    EXPECT_EQ(ExportDxf("refused.dxf"), before);

    // The next point on the ground is point 2.
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {ground[1]}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(Monos(left->nodeList), 2);
    EXPECT_NE(left->FindMapNodeMono(2), nullptr);
    const scenedoc::DxfContent shown = ExportDxf("shown.dxf");
    EXPECT_NE(shown, before);
    const std::string document = folder + "/after.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, document));

    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(Monos(left->nodeList), 2);
    EXPECT_EQ(Monos(frame->plans.Plan(1).nodeList), 2);
    // Every mono point of the Plan lies on the ground the photos show.
    for (Shape* s : frame->plans.Plan(1).nodeList)
        if (auto* mono = dynamic_cast<MapNodeMono*>(s)) {
            EXPECT_LT(std::abs(mono->position.x), 4) << mono->label;
            EXPECT_LT(std::abs(mono->position.y), 4) << mono->label;
        }
    EXPECT_EQ(ExportDxf("reopened.dxf"), shown);
}

namespace {

const char* const kAboveTheHorizon =
    "Моно точка не установлена: луч из фотокамеры через это место снимка не встречает землю "
    "перед фотокамерой (место на линии горизонта или выше неё).\nУкажите точку на земле.";

// The low left photo with two stereo points and mono points on the left
// photo, and the steps of moving them.
class MonoOffTheGroundTest : public MonoAboveTheHorizonTest {
protected:
    // The photos loaded and recognised, the stereo points and the mono
    // points at `monos` marked on the left photo.
    void Mark(const std::vector<cv::Point3d>& monos) {
        ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
        left = PhotoNamed("left");
        ASSERT_NE(left, nullptr);
        ASSERT_EQ(Page(ViewId::LeftPhoto), left);
        ASSERT_NO_FATAL_FAILURE(MarkStereo({kStereo[0], kStereo[1]}));
        ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, monos));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(Monos(left->nodeList), static_cast<int>(monos.size()));
    }
    // The pointer onto the pixel, the view painted (the hover is found
    // there), and a click.
    void PointAndClick(QPoint at) {
        ViewWidget* view = View(ViewId::LeftPhoto);
        QTest::mouseMove(view, at);
        view->repaint();
        twophotos::Click(*frame, ViewId::LeftPhoto, at);
        view->repaint();
    }
    QPoint PixelOf(PointD photoPixel) {
        return twophotos::Device(*frame, ViewId::LeftPhoto, photoPixel);
    }
    // "Редактирование → Изменить положение": the left photo's mono point
    // picked, then each drop clicked; the command chosen again ends it.
    void Move(int number, const std::vector<QPoint>& drops) {
        MapNodeMono* mono = left->FindMapNodeMono(number);
        ASSERT_NE(mono, nullptr);
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Редактирование", 32813));
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        PointAndClick(PixelOf(mono->position));
        for (const QPoint& at : drops)
            PointAndClick(at);
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Редактирование", 32813));
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    // The Plan copy of the left photo's mono point, null when it has none.
    MapNode* OnPlan(int number) {
        MapNodeMono* mono = left->FindMapNodeMono(number);
        return mono ? frame->plans.Plan(left->orientNumber).FindPlanNode(mono) : nullptr;
    }
    // How the Plan and the DXF name the left photo's mono point.
    std::string PlanLabel(int number) {
        return std::to_string(number) + "(" + std::to_string(left->pageNumber) + ")";
    }
    // Every label of the DXF lies within `reach` of the marker, where the
    // scene and its cameras are: none far behind a camera.
    static void ExpectOnTheScene(const std::map<std::string, std::vector<savedfiles::Place>>& dxf,
                                 double reach) {
        for (const auto& [label, places] : dxf)
            for (const savedfiles::Place& p : places) {
                EXPECT_LT(std::abs(p.x), reach) << label;
                EXPECT_LT(std::abs(p.y), reach) << label;
            }
    }
    std::map<std::string, std::vector<savedfiles::Place>> Labels(const std::string& name) {
        ExportDxf(name);
        return savedfiles::DxfLabels(folder + "/" + name);
    }

    Manag* left = nullptr;
    // A pixel near the top edge of the low photo: sky.
    const PointD kSky{scenephotos::kWidth / 2.0, scenephotos::kHeight - 20.0};
};

}  // namespace

// "Изменить положение": a mono point dropped in the sky is refused with the
// reason a click there gets, and stays where it was on the photo, on the
// Plan and in the DXF, however often it is tried; still picked, a drop on the
// ground takes it there. Saved and opened again, it stands where it was
// dropped, without a word.
TEST_F(MonoOffTheGroundTest, AMonoPointDroppedInTheSkyIsRefusedAndStays) {
    const cv::Point3d first{1.0, -2.5, 0}, second{-1.5, 1.5, 0};
    ASSERT_NO_FATAL_FAILURE(Mark({first}));
    const QPoint sky = PixelOf(kSky);
    struct Sequence {
        const char* what;
        std::vector<QPoint> drops;
        std::size_t refusals;
        std::optional<cv::Point3d> lands;  // none: stays where it was
    };
    const Sequence sequences[] = {
        {"dropped in the sky, the command ended", {sky}, 1, std::nullopt},
        {"dropped in the sky twice, then on the ground",
         {sky, sky, At(ViewId::LeftPhoto, second)},
         2,
         second},
    };
    int n = 0;
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        const std::string name = "sequence " + std::to_string(++n);
        MapNodeMono* mono = left->FindMapNodeMono(1);
        const PointD marked = mono->position;
        const MapNode* copy = OnPlan(1);
        ASSERT_NE(copy, nullptr);
        const Point3D placed{copy->X, copy->Y, copy->Z};
        const auto before = Labels(name + " before.dxf");
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Move(1, s.drops));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(s.refusals, kAboveTheHorizon));
        ASSERT_EQ(OnPlan(1), copy);
        const auto after = Labels(name + " after.dxf");
        if (!s.lands) {
            EXPECT_EQ(mono->position, marked);
            EXPECT_EQ(copy->X, placed.x);
            EXPECT_EQ(copy->Y, placed.y);
            EXPECT_EQ(after, before);
        } else {
            EXPECT_NEAR(copy->X, s.lands->x, 0.08);
            EXPECT_NEAR(copy->Y, s.lands->y, 0.08);
            EXPECT_EQ(copy->Z, 0);
            EXPECT_NE(after.at(PlanLabel(1)), before.at(PlanLabel(1)));
        }
        ExpectOnTheScene(after, 8);
    }
    const MapNode* copy = OnPlan(1);
    const Point3D shown{copy->X, copy->Y, copy->Z};
    const auto dxf = Labels("shown.dxf");
    const std::string document = folder + "/moved.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, document));

    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(OnPlan(1), nullptr);
    EXPECT_NEAR(OnPlan(1)->X, shown.x, 1e-6);
    EXPECT_NEAR(OnPlan(1)->Y, shown.y, 1e-6);
    savedfiles::ExpectSamePlaces(Labels("reopened.dxf"), dxf);
}

namespace {

// The streams of a document with the left photo's mono point `number`
// stored at `pixel`, as an earlier version let a drop in the sky store it.
std::map<std::string, std::string> WithMonoAt(std::map<std::string, std::string> streams,
                                              int number, PointD pixel) {
    const std::string object = "<Object type=\"MapNodeMono\">";
    for (auto& [name, bytes] : streams) {
        for (std::size_t at = bytes.find(object); at != std::string::npos;
             at = bytes.find(object, at + 1)) {
            if (savedfiles::ElementText(bytes, "number", at) != std::to_string(number))
                continue;
            for (auto [tag, value] : {std::pair{"x", pixel.x}, std::pair{"y", pixel.y}}) {
                const std::string open = std::string("<") + tag + ">";
                const std::size_t begin = bytes.find(open, bytes.find("<PointD>", at));
                const std::size_t end = bytes.find("</", begin);
                bytes.replace(begin + open.size(), end - begin - open.size(),
                              platform::FormatFixedPoint(value, 6, false));
            }
            return streams;
        }
    }
    ADD_FAILURE() << "no mono point " << number;
    return streams;
}

}  // namespace

// A document whose mono point is stored at a pixel of the sky: opening it
// names the point and why it is not on the Plan; the photo keeps it as
// stored, and neither the Plan, the DXF nor the document saved again puts it
// behind the camera. Dropped on the ground it comes onto the Plan, and so the
// document opens again without a word.
TEST_F(MonoOffTheGroundTest, AStoredMonoPointWithARisingRayIsNamedAndNotPlaced) {
    const cv::Point3d first{1.0, -2.5, 0}, second{-1.5, 1.5, 0};
    ASSERT_NO_FATAL_FAILURE(Mark({first, second}));
    const auto marked = Labels("marked.dxf");
    ASSERT_EQ(marked.count(PlanLabel(2)), 1u);
    const std::string document = Save("marked.mrv");
    const std::string sky = folder + "/sky.mrv";
    savedfiles::WriteStreams(sky, WithMonoAt(scenedoc::Streams(document), 2, kSky));

    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(sky)}));
    left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    const std::vector<std::string> texts = messages.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("моно точка " + PlanLabel(2) +
                            " не нанесена на план: луч из фотокамеры через её место на снимке "
                            "не встречает землю перед фотокамерой (место на линии горизонта "
                            "или выше неё); перенесите её на землю на снимке (Редактирование → "
                            "Изменить положение)"),
              std::string::npos)
        << texts[0];
    ASSERT_EQ(Monos(left->nodeList), 2);
    EXPECT_EQ(left->FindMapNodeMono(2)->position, kSky);
    EXPECT_EQ(OnPlan(2), nullptr);
    ASSERT_NE(OnPlan(1), nullptr);
    EXPECT_EQ(Monos(frame->plans.Plan(left->orientNumber).nodeList), 1);
    // The DXF is the one marked but for point 2.
    const auto shown = Labels("shown.dxf");
    auto expected = marked;
    expected.erase(PlanLabel(2));
    savedfiles::ExpectSamePlaces(shown, expected);
    ExpectOnTheScene(shown, 8);
    // Saved again, the point is kept as it was stored, and nothing else
    // changed.
    const std::string again = folder + "/again.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, again));
    savedfiles::ExpectSameStreams(scenedoc::Streams(sky), scenedoc::Streams(again));

    // Dropped on the ground, it is on the Plan where the ground is.
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Move(2, {At(ViewId::LeftPhoto, first + cv::Point3d(0.5, 1.0, 0))}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NE(OnPlan(2), nullptr);
    EXPECT_NEAR(OnPlan(2)->X, first.x + 0.5, 0.08);
    EXPECT_NEAR(OnPlan(2)->Y, first.y + 1.0, 0.08);
    const auto dropped = Labels("dropped.dxf");
    ASSERT_EQ(dropped.count(PlanLabel(2)), 1u);
    ExpectOnTheScene(dropped, 8);
    const std::string moved = folder + "/moved.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, moved));
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(moved)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(OnPlan(2), nullptr);
    savedfiles::ExpectSamePlaces(Labels("reopened.dxf"), dropped);
}

// Another camera chosen for the document puts a mono point far out on the
// ground above the horizon: no pose pass puts it behind the camera. The
// first pass that leaves it without ground names it, and its Plan point
// stays where it last stood; passes that leave it so say nothing more; the
// camera it has ground with brings it back. Opened again, the point is named
// as a stored one is and is not on the Plan, the rest as shown.
TEST_F(MonoOffTheGroundTest, AMonoPointAnotherCameraLeavesWithoutGroundIsNamedAndStays) {
    const cv::Vec3d eye = shots[0].centre;
    cv::Point2d along(0.2 - eye[0], 0.1 - eye[1]);
    along /= cv::norm(along);
    // 130 m ahead: some 20 photo pixels under the horizon.
    const cv::Point3d far{eye[0] + 130 * along.x, eye[1] + 130 * along.y, 0};
    ASSERT_NO_FATAL_FAILURE(Mark({{1.0, -2.5, 0}, far}));
    // The same camera with shorter focal lengths, which raise the horizon's
    // place on the photo.
    for (auto [serial, fpix] : {std::pair{"018", 1485.0}, std::pair{"019", 1450.0}}) {
        CalibrationRecord shorter = scenedoc::TestCamera();
        shorter.fpix = fpix;
        ASSERT_TRUE(
            start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel, serial, shorter));
    }
    const MapNode* copy = OnPlan(2);
    ASSERT_NE(copy, nullptr);
    const Point3D marked{copy->X, copy->Y, copy->Z};
    // A photo pixel there spans metres of ground.
    EXPECT_NEAR(marked.x, far.x, 0.15 * 130);
    EXPECT_NEAR(marked.y, far.y, 0.15 * 130);

    struct Step {
        const char* serial;
        bool named;     // the point is named in a message
        bool onGround;  // its Plan point is computed; otherwise it stays
    };
    const Step steps[] = {
        {"018", true, false},
        {"019", false, false},
        {scenedoc::kSerial, false, true},
        {"018", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.serial);
        const Point3D before{copy->X, copy->Y, copy->Z};
        const auto dxfBefore = Labels(std::string("before ") + s.serial + ".dxf");
        messages.Clear();
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        ChooseCamera(scenedoc::kMake, scenedoc::kModel, s.serial);
        CloseWithEsc(D::BmpPath);
        ASSERT_EQ(frame->projectData.nomer, s.serial);
        if (s.named)
            EXPECT_EQ(
                messages.Texts(),
                std::vector<std::string>{
                    "Положение моно точек на плане не вычисляется:\nмоно точка " + PlanLabel(2) +
                    " оставлена на плане на прежнем месте: луч из фотокамеры через её "
                    "место на снимке не встречает землю перед фотокамерой (место на линии "
                    "горизонта или выше неё).\nПеренесите их на землю на снимке "
                    "(Редактирование → Изменить положение)."});
        else
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(OnPlan(2), copy);
        const auto dxf = Labels(std::string("after ") + s.serial + ".dxf");
        if (s.onGround) {
            EXPECT_NEAR(copy->X, marked.x, 1e-9);
            EXPECT_NEAR(copy->Y, marked.y, 1e-9);
        } else {
            EXPECT_EQ(copy->X, before.x);
            EXPECT_EQ(copy->Y, before.y);
            EXPECT_EQ(copy->Z, before.z);
            EXPECT_EQ(dxf.at(PlanLabel(2)), dxfBefore.at(PlanLabel(2)));
        }
        ExpectOnTheScene(dxf, 150);
    }
    const auto shown = Labels("shown.dxf");
    const std::string document = folder + "/camera 018.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, document));

    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    left = PhotoNamed("left");
    ASSERT_NE(left, nullptr);
    const std::vector<std::string> texts = messages.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("моно точка " + PlanLabel(2) +
                            " не нанесена на план: луч из фотокамеры через её место на снимке не "
                            "встречает землю перед фотокамерой"),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(OnPlan(2), nullptr);
    auto expected = shown;
    expected.erase(PlanLabel(2));
    savedfiles::ExpectSamePlaces(Labels("reopened.dxf"), expected);
}
