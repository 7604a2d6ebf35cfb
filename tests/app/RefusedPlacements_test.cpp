#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "model/MapNodeMono.h"
#include "orientation/Orientir.h"
#include "orientation/Reconstruction.h"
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
