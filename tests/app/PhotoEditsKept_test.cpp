#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "orientation/Reconstruction.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// What the user measured on a photo stays where it was put, and the Plan
// shown is the Plan the saved document opens with: a photo with marks on it
// keeps its orientation when a "90" button is pressed, and every point of a
// photo moves by two clicks in "Изменить положение", the views keeping their
// photos, the Plan following the two rays.
namespace {

namespace fs = std::filesystem;

// Where everything marked on the photos and computed on the Plan is: one
// entry a mark, photo pixels or Plan metres.
struct Place {
    double x = 0, y = 0, z = 0;
};
using Places = std::map<std::string, Place>;

void ExpectSamePlaces(const Places& expected, const Places& got, double tolerance) {
    scenedoc::ExpectSameNamedPlaces(expected, got,
                                    [tolerance](const std::string&) { return tolerance; });
}

class PhotoEditsKeptTest : public SceneDocumentTest {
protected:
    std::string NameOf(const Manag* page) {
        return page ? fs::path(page->pagePicture->GetFilePath()).stem().string() : "?";
    }
    Manag* PhotoNamed(const std::string& name) {
        for (Manag* page : frame->photoSet.pages)
            if (NameOf(page) == name)
                return page;
        ADD_FAILURE() << "no photo " << name;
        return nullptr;
    }
    Manag* PartnerOf(const MapNode& n) { return frame->photoSet.FindByOwnerList(n.partnerList); }

    // The photo marks by photo and kind, the Plan points by the photo marks
    // they are made of.
    Places Now() {
        Places places;
        for (Manag* page : frame->photoSet.pages) {
            const std::string photo = NameOf(page) + " ";
            for (Shape* s : page->nodeList) {
                if (auto* o = dynamic_cast<Orientir*>(s)) {
                    for (std::size_t i = 0; i < o->corners.size(); ++i)
                        places[photo + "corner " + std::to_string(i)] = {
                            o->corners[i].position.x, o->corners[i].position.y, 0};
                    continue;
                }
                auto* n = dynamic_cast<MapNode*>(s);
                if (!n)
                    continue;
                const std::string mark = photo + Kind(*n);
                places[mark] = {n->position.x, n->position.y, 0};
                if (MapNode* on = frame->plans.Plan(page->orientNumber).FindPlanNode(n))
                    places["plan of " + mark] = {on->X, on->Y, on->Z};
            }
        }
        return places;
    }
    std::string Kind(const MapNode& n) {
        if (dynamic_cast<const MapNodeMono*>(&n))
            return "mono " + std::to_string(n.number);
        return "stereo " + std::to_string(n.number) + " with " + NameOf(PartnerOf(n));
    }

    // The Plan point that the rays of a stereo point's two pixels give (the
    // midpoint of their common perpendicular), or where the ray of a mono
    // point meets the ground.
    Point3D FromRays(Manag& page, MapNode& n) {
        const std::optional<ViewRay> ray = PixelRay(*frame->camera, page, n.position);
        EXPECT_TRUE(ray.has_value());
        if (!ray)
            return {};
        if (dynamic_cast<MapNodeMono*>(&n)) {
            const double t = ray->camera.z / (ray->camera.z - ray->point.z);
            return {ray->camera.x + t * (ray->point.x - ray->camera.x),
                    ray->camera.y + t * (ray->point.y - ray->camera.y), 0};
        }
        Manag* partnerPage = PartnerOf(n);
        MapNode* partner =
            partnerPage ? partnerPage->FindMapNode(&page.nodeList, n.number) : nullptr;
        EXPECT_NE(partner, nullptr);
        if (!partner)
            return {};
        const std::optional<ViewRay> other =
            PixelRay(*frame->camera, *partnerPage, partner->position);
        EXPECT_TRUE(other.has_value());
        double skew = 0;
        const std::optional<Point3D> p =
            other ? ClosestPointOfRays(*ray, *other, skew) : std::nullopt;
        EXPECT_TRUE(p.has_value());
        return p.value_or(Point3D{});
    }
    void ExpectPlanOnRays(Manag& page, MapNode& n) {
        SCOPED_TRACE(NameOf(&page) + " " + Kind(n));
        MapNode* on = frame->plans.Plan(page.orientNumber).FindPlanNode(&n);
        ASSERT_NE(on, nullptr);
        const Point3D rays = FromRays(page, n);
        EXPECT_NEAR(on->X, rays.x, 1e-6);
        EXPECT_NEAR(on->Y, rays.y, 1e-6);
        EXPECT_NEAR(on->Z, rays.z, 1e-6);
    }

    // The mouse onto the pixel, the view painted (the hover is found in the
    // paint), and a click there in the view that has the keyboard.
    void HoverAndClick(ViewId v, QPoint at) {
        ViewWidget* view = View(v);
        if (!view->hasFocus())
            view->setFocus();
        QTest::mouseMove(view, at);
        view->repaint();
        twophotos::Click(*frame, v, at);
        view->repaint();
    }

    // The view as the window shows it, within the frame the view with the
    // keyboard has.
    QImage Inside(ViewWidget* view) {
        const QImage shown = windowgrab::SettledShown(view);
        return shown.copy(shown.rect().adjusted(3, 3, -3, -3));
    }

    std::string SaveAs(const std::string& name) {
        const std::string document = folder + "/" + name;
        usermenu::SaveAs(*frame, document);
        return document;
    }
    void Reopen(const std::string& document) {
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }

    const std::vector<cv::Point3d> kCandidates{
        {1.5, 1.0, 0}, {-2.0, -1.5, 0},  {2.0, -2.0, 0.3}, {-1.0, 2.0, 0}, {0.5, -2.5, 0},
        {3.0, 0.5, 0}, {-2.5, 0.5, 0.2}, {1.0, 2.5, 0},    {0.5, -1.0, 0}, {-1.0, 1.5, 0.4}};
};

}  // namespace

// ---------------------------------------------------------------- turning

TEST_F(PhotoEditsKeptTest, AMarkedPhotoKeepsItsTurnAndTheReopenedPlanIsTheShownOne) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    // Nothing marked yet: every button turns its photo.
    const char* const buttons[] = {"10412", "10413", "10414", "10415"};
    const int turned[] = {-1, 0, -1, 0};
    for (int i = 0; i < 4; ++i) {
        const ViewId v = i < 2 ? ViewId::LeftPhoto : ViewId::RightPhoto;
        const int width = Page(v)->pagePicture->GetInfo().width;
        Press(Control<QPushButton>(D::BmpPath, buttons[i]));
        EXPECT_EQ(Page(v)->rotCount, turned[i]) << buttons[i];
        EXPECT_EQ(Page(v)->pagePicture->GetInfo().height, width) << buttons[i];
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    CloseWithEsc(D::BmpPath);

    // The measuring object on both photos, stereo points, a mono point on
    // each photo.
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    ASSERT_NO_FATAL_FAILURE(MarkStereo({kCandidates[0], kCandidates[1], kCandidates[2]}));
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {kCandidates[3]}));
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::RightPhoto, {kCandidates[4]}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    const Places shown = Now();
    ASSERT_EQ(shown.size(), 2u * (4 + 3 + 1) + 2u * (3 + 1));
    const scenedoc::DxfContent dxf = ExportDxf("shown.dxf");

    // Each button now tells why the photo keeps its orientation, and
    // nothing changes: the picture, the marks on it, the Plan.
    frame->Action(32776)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    const QImage photos[] = {Inside(View(ViewId::LeftPhoto)), Inside(View(ViewId::RightPhoto))};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(buttons[i]);
        const ViewId v = i < 2 ? ViewId::LeftPhoto : ViewId::RightPhoto;
        const int width = Page(v)->pagePicture->GetInfo().width;
        Press(Control<QPushButton>(D::BmpPath, buttons[i]));
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text,
                  BmpPathDlg::TurnRefusal(Page(v)->pagePicture->GetFilePath()));
        EXPECT_EQ(messages.Messages()[0].icon, platform::MsgIcon::Warning);
        messages.Clear();
        EXPECT_EQ(Page(v)->rotCount, 0);
        EXPECT_EQ(Page(v)->pagePicture->GetInfo().width, width);
        ExpectSamePlaces(shown, Now(), 0);
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(Inside(View(k == 0 ? ViewId::LeftPhoto : ViewId::RightPhoto)) == photos[k])
                << "the photo and its marks are drawn as before";
    }
    EXPECT_EQ(BmpPathDlg::TurnRefusal("/снимки/a.jpg"),
              "Снимок\n/снимки/a.jpg\nне повернут: на нем уже отмечены мерный объект или "
              "точки.\n\nПосле поворота они оказались бы не на том, на чем их поставили, и План "
              "после сохранения изменился бы.\nПоворачивайте снимок до того, как отмечать на нем.");
    CloseWithEsc(D::BmpPath);
    EXPECT_TRUE(ExportDxf("after the buttons.dxf") == dxf);

    // Saved and opened by the program started anew: the same marks, the same
    // Plan and DXF, the photos unturned.
    const std::string document = SaveAs("turned.mrv");
    ASSERT_NO_FATAL_FAILURE(Reopen(document));
    ExpectSamePlaces(shown, Now(), 1e-6);
    for (Manag* page : frame->photoSet.pages)
        EXPECT_EQ(page->rotCount, 0);
    EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf) << scenedoc::Describe(dxf);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// A photo turned before anything is marked on it: its measuring object and
// points are marked on the turned picture, and the document opens with the
// turn, the marks and the Plan shown.
TEST_F(PhotoEditsKeptTest, APhotoTurnedBeforeMarkingReopensAsShown) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    Press(Control<QPushButton>(D::BmpPath, "10413"));
    ASSERT_EQ(Page(ViewId::LeftPhoto)->rotCount, 1);
    CloseWithEsc(D::BmpPath);
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    // Points where the views show ground, one pair and a mono point on the
    // turned photo.
    frame->Action(32774)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    const QPoint middle(View(ViewId::LeftPhoto)->width() / 2,
                        View(ViewId::LeftPhoto)->height() / 2);
    twophotos::Click(*frame, ViewId::LeftPhoto, middle);
    twophotos::Click(*frame, ViewId::RightPhoto, middle);
    CloseWithEsc(D::MapNode);
    frame->Action(32816)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
    twophotos::Click(*frame, ViewId::LeftPhoto, middle + QPoint(40, 30));
    CloseWithEsc(D::MapNodeMono);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    const Places shown = Now();
    ASSERT_EQ(shown.size(), 4u + 4u + 2u + 2u + 2u) << "corners, a pair and a mono point";
    const scenedoc::DxfContent dxf = ExportDxf("shown.dxf");

    ASSERT_NO_FATAL_FAILURE(Reopen(SaveAs("turned first.mrv")));
    ExpectSamePlaces(shown, Now(), 1e-6);
    EXPECT_EQ(PhotoNamed("left")->rotCount + PhotoNamed("right")->rotCount, 1);
    EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf) << scenedoc::Describe(dxf);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// ---------------------------------------------------------------- moving

namespace {

// Four photos: the pairs (left, right) and (third, fourth), three stereo
// points on each pair, a mono point on one photo of each.
class PointMoveTest : public PhotoEditsKeptTest {
protected:
    void SetUp() override {
        PhotoEditsKeptTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
    }
    // The pair's photos in the views, the one of the lower number on the
    // left unless asked otherwise.
    void ShowPair(char pair, bool higherLeft) {
        Manag* one = PhotoNamed(pair == 'A' ? "left" : "third");
        Manag* other = PhotoNamed(pair == 'A' ? "right" : "fourth");
        ASSERT_TRUE(one && other);
        if ((other->pageNumber < one->pageNumber) != higherLeft)
            std::swap(one, other);
        ASSERT_NO_FATAL_FAILURE(ShowPhotoPair(one, other));
    }
    void MarkPairs() {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        for (char pair : {'A', 'B'}) {
            ASSERT_NO_FATAL_FAILURE(ShowPair(pair, false));
            std::vector<cv::Point3d> points;
            for (const cv::Point3d& p : kCandidates)
                if (points.size() < 4u &&
                    scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p) &&
                    scene::InPicture(*frame->camera, Shot(ViewId::RightPhoto), p))
                    points.push_back(p);
            ASSERT_EQ(points.size(), 4u);
            ASSERT_NO_FATAL_FAILURE(MarkStereo({points[0], points[1], points[2]}));
            // The mono point on the left photo of A, on the right one of B.
            ASSERT_NO_FATAL_FAILURE(
                MarkMono(pair == 'A' ? ViewId::LeftPhoto : ViewId::RightPhoto, {points[3]}));
        }
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }
};

}  // namespace

// Every kind of point is moved twice: in the document as marked, the views
// stepped to each pair while the mode runs; then in the document reopened,
// the mode chosen with the pair already shown.
TEST_F(PointMoveTest, EveryPointOfEveryPhotoMovesByTwoClicksAndReopensWhereDropped) {
    ASSERT_NO_FATAL_FAILURE(MarkPairs());
    struct Case {
        char pair;
        bool higherLeft;
        ViewId view;
        bool mono;
        int number;
    };
    const ViewId L = ViewId::LeftPhoto, R = ViewId::RightPhoto;
    const Case cases[] = {
        {'A', false, L, false, 1}, {'A', false, R, false, 2}, {'A', true, L, false, 3},
        {'A', true, R, false, 1},  {'B', false, L, false, 2}, {'B', false, R, false, 3},
        {'B', true, L, false, 1},  {'B', true, R, false, 2},  {'A', false, L, true, 1},
        {'B', false, R, true, 1},
    };
    std::map<std::string, PointD> dropped;
    const auto moveEach = [&](bool modeFirst) {
        const auto chooseMove = [&](int expected) {
            frame->Action(32813)->trigger();  // "Редактирование" -> "Изменить положение"
            ASSERT_EQ(FrameState().iMode, expected);
        };
        if (modeFirst)
            ASSERT_NO_FATAL_FAILURE(chooseMove(ToolMode::Move));
        for (const Case& c : cases) {
            ASSERT_NO_FATAL_FAILURE(ShowPair(c.pair, c.higherLeft));
            if (!modeFirst)
                ASSERT_NO_FATAL_FAILURE(chooseMove(ToolMode::Move));
            Manag* left = Page(L);
            Manag* right = Page(R);
            Manag* page = Page(c.view);
            Manag* other = c.view == L ? right : left;
            MapNode* node = c.mono ? page->FindMapNodeMono(c.number)
                                   : page->FindMapNode(&other->nodeList, c.number);
            ASSERT_NE(node, nullptr);
            const std::string mark = NameOf(page) + " " + Kind(*node);
            SCOPED_TRACE(mark + (c.view == L ? ", left view" : ", right view"));
            const Places before = Now();
            const QPoint from = twophotos::Device(*frame, c.view, node->position);
            HoverAndClick(c.view, from);
            HoverAndClick(c.view, from + QPoint(9, -6));
            const PointD to = View(c.view)->Port().cursorWorld;
            EXPECT_NEAR(node->position.x, to.x, 1e-9) << "the point is dropped where clicked";
            EXPECT_NEAR(node->position.y, to.y, 1e-9);
            EXPECT_GT(std::hypot(to.x - before.at(mark).x, to.y - before.at(mark).y), 3.0);
            dropped[mark] = to;
            EXPECT_EQ(Page(L), left) << "the views keep their photos";
            EXPECT_EQ(Page(R), right);
            ExpectPlanOnRays(*page, *node);
            // Nothing else moved: on the photos, on the Plan.
            std::vector<std::string> moved{mark, "plan of " + mark};
            if (!c.mono) {
                const std::string partner =
                    NameOf(other) + " stereo " + std::to_string(c.number) + " with " + NameOf(page);
                moved.insert(moved.end(), {partner, "plan of " + partner});
            }
            Places now = Now(), was = before;
            for (const std::string& m : moved) {
                now.erase(m);
                was.erase(m);
            }
            ExpectSamePlaces(was, now, 0);
            if (!modeFirst)
                ASSERT_NO_FATAL_FAILURE(chooseMove(ToolMode::None));
        }
        if (modeFirst)
            ASSERT_NO_FATAL_FAILURE(chooseMove(ToolMode::None));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    };
    // Saved and opened by the program started anew: the points where they
    // were dropped, the Plan where it was shown, on the rays.
    const auto reopenedAsShown = [&](const std::string& name) {
        const Places shown = Now();
        const scenedoc::DxfContent dxf = ExportDxf(name + ".dxf");
        ASSERT_NO_FATAL_FAILURE(Reopen(SaveAs(name + ".mrv")));
        const Places reopened = Now();
        ExpectSamePlaces(shown, reopened, 1e-6);
        for (const auto& [mark, at] : dropped) {
            EXPECT_NEAR(reopened.at(mark).x, at.x, 1e-6) << mark;
            EXPECT_NEAR(reopened.at(mark).y, at.y, 1e-6) << mark;
        }
        for (Manag* page : frame->photoSet.pages)
            for (Shape* s : page->nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s); n && !dynamic_cast<MapNodeOrient*>(s))
                    ExpectPlanOnRays(*page, *n);
        EXPECT_TRUE(ExportDxf(name + " reopened.dxf") == dxf) << scenedoc::Describe(dxf);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    };

    {
        SCOPED_TRACE("as marked, the views stepped while moving");
        ASSERT_NO_FATAL_FAILURE(moveEach(true));
        ASSERT_NO_FATAL_FAILURE(reopenedAsShown("moved"));
    }
    {
        SCOPED_TRACE("reopened, the mode chosen for each pair shown");
        ASSERT_NO_FATAL_FAILURE(moveEach(false));
        ASSERT_NO_FATAL_FAILURE(reopenedAsShown("moved again"));
    }
}
