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
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CMyListCtrl.h"
#include "app/MainFrame.h"
#include "app/MapNodeDlg.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/ScenePhotos.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestEnvironment.h"

namespace scenedoc {

using scenephotos::TestCamera;
inline const char* const kMake = "Сцена";
inline const char* const kModel = "СК-2";
inline const char* const kSerial = "017";
constexpr int kGroundSeed = 23;  // the texture of the ground in every photo

using savedfiles::Describe;
using savedfiles::DxfContent;
using savedfiles::Occurrences;
using savedfiles::ReadDxf;
using savedfiles::Streams;

// Two maps of named places (x, y, z) hold the same names, each coordinate
// within `tolerance(name)` of the other's.
template <class Places, class Tolerance>
void ExpectSameNamedPlaces(const Places& expected, const Places& got, Tolerance tolerance) {
    ASSERT_EQ(expected.size(), got.size());
    for (const auto& [name, at] : expected) {
        const auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name;
        const double within = tolerance(name);
        EXPECT_NEAR(it->second.x, at.x, within) << name;
        EXPECT_NEAR(it->second.y, at.y, within) << name;
        EXPECT_NEAR(it->second.z, at.z, within) << name;
    }
}

}  // namespace scenedoc

class SceneDocumentTest : public ScenePhotosTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("scene");
        shots = scenephotos::LeftAndRight();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed));
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }

    ManagPlan& Plan() { return frame->plans.Shown(); }
    QPoint At(ViewId v, const cv::Point3d& p) { return twophotos::At(*frame, v, Shot(v), p); }
    void Click(ViewId v, const cv::Point3d& p) { twophotos::Click(*frame, v, At(v, p)); }
    // Typed over the edit's text, key by key (Cyrillic too).
    void Type(QLineEdit* edit, const char* text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        testenv::ScriptedTextDialog::Type(edit, QString::fromUtf8(text));
    }
    // A key on the Plan view, which has the focus in the active main window.
    void PlanKey(Qt::Key key, Qt::KeyboardModifiers mods = {}) { Keys(key, mods, ViewId::Plan); }

    // "Загрузка снимков": the camera chosen, both photos loaded; then the
    // marker recognised in "Объект измерения". The Plan view shows the plan
    // of the photos, fitted to the scene.
    void LoadPhotosAndRecognise() {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }
    // The photos loaded and recognised, three stereo points marked: two on
    // the ground, one 0.3 m above it.
    void MeasureThreePoints() {
        ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
        ASSERT_NO_FATAL_FAILURE(MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}}));
    }
    void FitPlan() {
        frame->plans.Show(1);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        View(ViewId::Plan)->update();
    }

    // Two more photos of the marker, from behind it and from its side.
    // Taking photos sets up a camera of its own: the program is started
    // again to have its own.
    void TakeTwoMorePhotos() {
        shots.push_back(scene::LookAt("third", {1.0, 6.5, 6.0}, {0.0, -0.3, 0.0}, {0, 0, 1},
                                      scenephotos::kWidth, scenephotos::kHeight));
        shots.push_back(scene::LookAt("fourth", {-6.0, 2.5, 5.5}, {0.2, -0.2, 0.0}, {0, 0, 1},
                                      scenephotos::kWidth, scenephotos::kHeight));
        paths.clear();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed));
        ASSERT_NO_FATAL_FAILURE(Start({}));
    }

    // Four photos of the scene and the test camera in the database.
    void TakeFourPhotosWithCamera() {
        ASSERT_NO_FATAL_FAILURE(TakeTwoMorePhotos());
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }

    // The loaded photo taken as `name` ("left", "third" ...).
    Manag* PhotoNamed(const std::string& name) {
        for (Manag* page : frame->photoSet.pages)
            if (page->pagePicture->GetFilePath().find("/" + name + ".jpg") != std::string::npos)
                return page;
        ADD_FAILURE() << "no photo " << name;
        return nullptr;
    }
    void ShowPair(const char* left, const char* right) {
        ShowPhotoPair(PhotoNamed(left), PhotoNamed(right));
    }

    // "Установка Стерео СТ" from the menu, and a row of its list clicked.
    MapNodeDlg* OpenPointDialog() {
        frame->Action(32774)->trigger();
        return dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
    }
    void SelectRow(MapNodeDlg* dialog, int row) {
        CMyListCtrl* list = dialog->PointList();
        ASSERT_LT(row, list->rowCount());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 0)).center());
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

    // Points of one photo clicked in "Установка Моно СТ".
    void MarkMono(ViewId v, const std::vector<cv::Point3d>& points) {
        frame->Action(32816)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
        for (const cv::Point3d& p : points)
            Click(v, p);
        CloseWithEsc(D::MapNodeMono);
    }

    // The device pixel of a Plan point (y up).
    QPoint PlanPixel(PointD at) { return twophotos::Device(*frame, ViewId::Plan, at); }
    // The mouse moved onto a Plan point; hover and snapping run in the paint.
    void HoverPlan(PointD at) { HoverPlanPixel(PlanPixel(at)); }
    void HoverPlanPixel(QPoint at) {
        ViewWidget* view = View(ViewId::Plan);
        QTest::mouseMove(view, at + QPoint(1, 0));
        view->repaint();
        QTest::mouseMove(view, at);
        view->repaint();
    }
    // The main window as it shows the Plan, the pointer on an empty corner.
    // The program started anew lays out its window a little otherwise: the
    // Plan is drawn at the scale it was first grabbed at.
    QImage ShownPlanAtFirstScale() {
        if (!planScale)
            planScale = View(ViewId::Plan)->Port().GetMatrix();
        View(ViewId::Plan)->Port().SetMatrix(*planScale);
        QTest::mouseMove(View(ViewId::Plan), QPoint(3, 3));
        View(ViewId::Plan)->repaint();
        return windowgrab::Shown(View(ViewId::Plan));
    }
    std::optional<ViewPort::Matrix> planScale;

    // After "Установить фрагмент" the user turns to the Plan: the main window
    // comes back, and the clicks a second later place the picture.
    void TurnToThePlan() {
        QApplication::processEvents();
        QApplication::setActiveWindow(&*frame);
        clock.Pass(1000);
    }
    testenv::ManualClock clock;

    void ClickPlan(PointD at) { ClickPlanPixel(PlanPixel(at)); }
    // A click on a device pixel of the Plan view, the mouse moved onto it
    // first.
    void ClickPlanPixel(QPoint at) {
        HoverPlanPixel(at);
        QTest::mouseClick(View(ViewId::Plan), Qt::LeftButton, {}, at);
        View(ViewId::Plan)->repaint();
    }

    // "Рисование → Линия", "Новая линия", then two clicks on the Plan; the
    // panel is closed again.
    void DrawLine(PointD a, PointD b) {
        frame->Action(32797)->trigger();
        ASSERT_NO_FATAL_FAILURE(ChooseNewLine());
        ClickPlan(a);
        ClickPlan(b);
        CloseWithEsc(D::Parall);
    }

    // Two series of the four photos: "left" and "right" carry measuring
    // object 1, "third" and "fourth" object 2.
    void ShowSeries(int series) {
        if (series == 1)
            ShowPair("left", "right");
        else
            ShowPair("third", "fourth");
    }

    // The four photos loaded, the second pair made measuring object 2 and
    // every marker recognised: a partial plan per series.
    void LoadTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        frame->Action(32775)->trigger();
        ShowSeries(2);
        auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
        ASSERT_NE(number, nullptr);
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Up);
        Press(Control<QPushButton>(D::Orient, "10428"));
        CloseWithEsc(D::Orient);
        ASSERT_EQ(PhotoNamed("third")->orientNumber, 2);
    }

    // "Присоединить к общему плану": corner A of the series' object clicked
    // on its partial plan, then the anchor and the direction on the general
    // plan.
    void JoinSeries(int series, PointD at, PointD towards) {
        ShowSeries(series);
        frame->plans.Show(series);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        usermenu::Choose(*frame, "Вид", 32831);
        ASSERT_EQ(FrameState().iMode, ToolMode::PointMulti2);
        Orientir* object = Manag::FirstOrientir(frame->plans.Plan(series).nodeList);
        ASSERT_NE(object, nullptr);
        ClickPlan(object->corners[0].position);
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        ClickPlan(at);
        ClickPlan(towards);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    // The same for the photo's series, the anchor on the Plan node of its
    // stereo point 1.
    void JoinByPointOne(const char* photo, PointD at, PointD towards) {
        ShowPair(photo, std::string(photo) == "left" ? "right" : "fourth");
        FitPlan();
        usermenu::Choose(*frame, "Вид", 32831);
        ClickPlan(PlanNodeOf(photo, 1)->position);
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        ClickPlan(at);
        ClickPlan(towards);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    // The Plan node of a photo's stereo point, on the plan of its series.
    MapNode* PlanNodeOf(const char* photo, int number) {
        Manag* page = PhotoNamed(photo);
        return page ? frame->plans.Plan(page->orientNumber).FindPlanNode(page->FindNode(number))
                    : nullptr;
    }
    // The general plan shown, fitted to the scene and the cameras.
    void FitGeneral() {
        frame->plans.Show(0);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-9, -9, 9, 9), 0);
        View(ViewId::Plan)->update();
    }

    // Two points on the ground every photo sees, off the marker's sheet and
    // two metres apart at least: the ends of the stitch lines.
    std::vector<cv::Point3d> TwoTargetsEveryPhotoSees() {
        std::vector<cv::Point3d> common;
        for (double y = -3; y <= 3 && common.size() < 2; y += 0.5)
            for (double x = -3; x <= 3 && common.size() < 2; x += 0.5) {
                const cv::Point3d p{x, y, 0};
                bool seen = std::abs(x) > 1.2 || std::abs(y) > 1.2;
                for (const scene::TrueCamera& cam : shots)
                    seen = seen && scene::InPicture(*frame->camera, cam, p);
                if (seen && (common.empty() || cv::norm(p - common.front()) >= 2))
                    common.push_back(p);
            }
        return common;
    }

    // Points of the scene both photos of a pair see, off the marker's
    // sheet, away from `common` and from each other.
    std::vector<cv::Point3d> SeenByPair(const char* a, const char* b, std::size_t count,
                                        const std::vector<cv::Point3d>& common) {
        std::vector<cv::Point3d> out;
        std::vector<const scene::TrueCamera*> cams;
        for (const scene::TrueCamera& cam : shots)
            if (cam.name == a || cam.name == b)
                cams.push_back(&cam);
        EXPECT_EQ(cams.size(), 2u);
        for (double y = -2.5; y <= 2.5 && out.size() < count; y += 0.5)
            for (double x = -2.5; x <= 2.5 && out.size() < count; x += 0.5) {
                const cv::Point3d p{x, y, 0};
                bool seen = std::abs(x) > 1.2 || std::abs(y) > 1.2;
                for (const scene::TrueCamera* cam : cams)
                    seen = seen && scene::InPicture(*frame->camera, *cam, p);
                for (const cv::Point3d& q : common)
                    seen = seen && cv::norm(p - q) >= 1.5;
                for (const cv::Point3d& q : out)
                    seen = seen && cv::norm(p - q) >= 1.5;
                if (seen)
                    out.push_back(p);
            }
        EXPECT_EQ(out.size(), count);
        return out;
    }

    // The four photos loaded as two series (LoadTwoSeries); each pair gets
    // stereo points 1 and 2 on targets every photo sees (the stitch ends)
    // and 3, 4 of its own.
    void MarkTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
        common = TwoTargetsEveryPhotoSees();
        ASSERT_EQ(common.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(MarkStereoOnBothPairs());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    // Each pair of the two series gets stereo points 1 and 2 on `common`
    // and 3, 4 of its own.
    void MarkStereoOnBothPairs() {
        for (const auto& [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
            ShowPair(a, b);
            std::vector<cv::Point3d> points = common;
            for (const cv::Point3d& p : SeenByPair(a, b, 2, common))
                points.push_back(p);
            ASSERT_NO_FATAL_FAILURE(MarkStereo(points));
        }
    }
    std::vector<cv::Point3d> common;  // the targets every photo sees

    // The photo's stereo point clicked in its view where the view snaps
    // onto it.
    void ClickPoint(ViewId v, int number) {
        MapNode* node = Page(v)->FindNode(number);
        ASSERT_NE(node, nullptr) << number;
        ClickSpot(v, twophotos::Device(*frame, v, node->position));
    }
    void ClickSpot(ViewId v, QPoint at) {
        QTest::mouseMove(View(v), at);
        View(v)->repaint();  // the snap search runs in the paint pass
        twophotos::Click(*frame, v, at);
    }

    // "Вид → Линия связывания мерных объектов": on "left" from point 1 to
    // 2, on "third" from 2 to 1, so that the stitch turns series 2 right
    // round, far from where its own frame has it.
    void DrawStitch() {
        ShowPair("left", "third");
        usermenu::Choose(*frame, "Вид", 32830);
        ClickPoint(ViewId::LeftPhoto, 1);
        ClickPoint(ViewId::LeftPhoto, 2);
        ClickPoint(ViewId::RightPhoto, 2);
        ClickPoint(ViewId::RightPhoto, 1);
        frame->ResetMode(false);
        ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    }

    // "Снимки" on the toolbar, the photo's row clicked and "Удалить снимок"
    // pressed; the dialog stays open.
    void DeleteFromList(const std::string& path) {
        if (!frame->IsDialogOpen(D::BmpPath)) {
            auto* bar = frame->findChild<QToolBar*>("Standard");
            ASSERT_NE(bar, nullptr);
            QTest::mouseClick(bar->widgetForAction(frame->ToolAction(32776)), Qt::LeftButton);
            ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        }
        ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto(path));
    }
    // In the open "Снимки": the photo's row clicked, "Удалить снимок"
    // pressed.
    void DeleteListedPhoto(const std::string& path) {
        auto* list = Control<QTableWidget>(D::BmpPath, "10234");
        ASSERT_NE(list, nullptr);
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 1)->text().toStdString() == path)
                row = r;
        ASSERT_GE(row, 0) << path;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 1)).center());
        Press(Control<QPushButton>(D::BmpPath, "10233"));
    }

    // Ctrl+P, the boxes of "Печать" ticked as given (by the keyboard), the
    // printer set up, then OK.
    void PrintTicked(bool left, bool right, bool plan, bool colour) {
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        QApplication::processEvents();
        QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier);
        QApplication::processEvents();
        QDialog* dialog = Dialog(D::MyPrint);
        ASSERT_NE(dialog, nullptr);
        const std::pair<const char*, bool> boxes[] = {{"printLeft", left},
                                                      {"printRight", right},
                                                      {"printPlan", plan},
                                                      {"printColor", colour}};
        for (auto [name, on] : boxes) {
            auto* box = dialog->findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            if (box->isChecked() != on) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
            ASSERT_EQ(box->isChecked(), on) << name;
        }
        Press(dialog->findChild<QPushButton*>("printSetup"));
        Press(dialog->findChild<QPushButton*>("ok"));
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
        return savedfiles::ExportDxf(*frame, folder + "/" + name);
    }
    // The document's Plan stream as text.
    std::string PlanStream(const std::string& document) {
        return platform::Cp1251ToUtf8(scenedoc::Streams(document).at("Plan"));
    }
};

// The scene document's fixture with four photos: "left", "right", "third"
// and "fourth", and the test camera in the database.
class FourPhotosTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
    }
};
