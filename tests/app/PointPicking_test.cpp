#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// Points on one target: a click in "Изменить положение" picks one point
// only, and the drop moves only it, on the photo it was picked on, which
// stays in its view until then; a second point is refused only where its
// own pair (or its photo's mono points) already has one.
namespace {

namespace fs = std::filesystem;

constexpr int kMoveCommand = 32813;  // "Редактирование" -> "Изменить положение"
constexpr int kStereoCommand = 32774;  // "Установка Стерео СТ"
constexpr int kMonoCommand = 32816;    // "Установка Моно СТ"

using savedfiles::DxfLabels;
using savedfiles::Place;
using Places = std::map<std::string, Place>;

// The labels whose places differ between two exports by more than the
// last written digit (a reopened document computes its points again).
std::vector<std::string> ChangedLabels(const std::map<std::string, std::vector<Place>>& a,
                                       const std::map<std::string, std::vector<Place>>& b) {
    const auto alike = [](const std::vector<Place>& p, const std::vector<Place>& q) {
        if (p.size() != q.size())
            return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (std::abs(p[i].x - q[i].x) > 2e-6 || std::abs(p[i].y - q[i].y) > 2e-6 ||
                std::abs(p[i].z - q[i].z) > 2e-6)
                return false;
        return true;
    };
    std::vector<std::string> changed;
    for (const auto& [label, places] : a) {
        const auto it = b.find(label);
        if (it == b.end() || !alike(it->second, places))
            changed.push_back(label);
    }
    for (const auto& [label, places] : b)
        if (!a.count(label))
            changed.push_back(label);
    return changed;
}

class PointPickingTest : public FourPhotosTest {
protected:
    void SetUp() override {
        FourPhotosTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }

    std::string NameOf(const Manag* page) {
        return page ? fs::path(page->pagePicture->GetFilePath()).stem().string() : "?";
    }
    Manag* PartnerOf(const MapNode& n) { return frame->photoSet.FindByOwnerList(n.partnerList); }
    std::string Mark(const Manag* page, const MapNode& n) {
        if (dynamic_cast<const MapNodeMono*>(&n))
            return NameOf(page) + " mono " + std::to_string(n.number);
        return NameOf(page) + " stereo " + std::to_string(n.number) + " with " +
               NameOf(PartnerOf(n));
    }
    // Every mark on the photos, and the Plan point made of it.
    Places Now() {
        Places places;
        for (Manag* page : frame->photoSet.pages)
            for (Shape* s : page->nodeList) {
                if (auto* o = dynamic_cast<Orientir*>(s)) {
                    for (std::size_t i = 0; i < o->corners.size(); ++i)
                        places[NameOf(page) + " corner " + std::to_string(i)] = {
                            o->corners[i].position.x, o->corners[i].position.y, 0};
                    continue;
                }
                auto* n = dynamic_cast<MapNode*>(s);
                if (!n)
                    continue;
                places[Mark(page, *n)] = {n->position.x, n->position.y, 0};
                if (MapNode* on = frame->plans.Plan(page->orientNumber).FindPlanNode(n))
                    places["plan of " + Mark(page, *n)] = {on->X, on->Y, on->Z};
            }
        return places;
    }
    // The marks (and Plan points) that differ.
    static std::vector<std::string> Moved(const Places& before, const Places& after) {
        std::vector<std::string> moved;
        for (const auto& [mark, at] : after) {
            const auto it = before.find(mark);
            if (it == before.end() || !(it->second == at))
                moved.push_back(mark);
        }
        for (const auto& [mark, at] : before)
            if (!after.count(mark))
                moved.push_back(mark + " (gone)");
        std::sort(moved.begin(), moved.end());
        return moved;
    }
    std::string PlanLabel(Manag* page, MapNode& n) {
        MapNode* on = frame->plans.Plan(page->orientNumber).FindPlanNode(&n);
        EXPECT_NE(on, nullptr) << Mark(page, n);
        return on ? on->GetLabel() : std::string();
    }

    // The pointer onto the pixel, the view painted, and a click there.
    void PointAndClick(ViewId v, QPoint at) {
        ViewWidget* view = View(v);
        QTest::mouseMove(view, at);
        view->repaint();
        twophotos::Click(*frame, v, at);
        view->repaint();
    }
    QPoint PixelOf(ViewId v, const MapNode& n) { return twophotos::Device(*frame, v, n.position); }
    // Scene points every photo sees, apart from one another and off the
    // marker's sheet.
    std::vector<cv::Point3d> Targets(std::size_t count) {
        std::vector<cv::Point3d> out;
        for (double y = -2.6; y <= 2.6 && out.size() < count; y += 0.65)
            for (double x = -2.6; x <= 2.6 && out.size() < count; x += 0.65) {
                const cv::Point3d p{x, y, 0};
                bool seen = std::abs(x) > 1.3 || std::abs(y) > 1.3;
                for (const scene::TrueCamera& cam : shots)
                    seen = seen && scene::InPicture(*frame->camera, cam, p);
                if (seen)
                    out.push_back(p);
            }
        EXPECT_EQ(out.size(), count);
        return out;
    }
    void Zoom(ViewId v, QPoint at, int notches) {
        ViewWidget* view = View(v);
        QTest::mouseMove(view, at);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &e);
        }
        view->repaint();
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
    // Saved, the DXF exported; opened by the program started anew: the same
    // marks, the same Plan and the same DXF.
    void ExpectReopenedAsShown(const std::string& name) {
        const Places shown = Now();
        const std::string dxf = folder + "/" + name + ".dxf";
        ExportDxf(name + ".dxf");
        const auto labels = DxfLabels(dxf);
        ASSERT_NO_FATAL_FAILURE(Reopen(SaveAs(name + ".mrv")));
        const Places reopened = Now();
        ASSERT_EQ(reopened.size(), shown.size());
        for (const auto& [mark, at] : shown) {
            ASSERT_TRUE(reopened.count(mark)) << mark;
            EXPECT_NEAR(reopened.at(mark).x, at.x, 1e-6) << mark;
            EXPECT_NEAR(reopened.at(mark).y, at.y, 1e-6) << mark;
            EXPECT_NEAR(reopened.at(mark).z, at.z, 1e-6) << mark;
        }
        ExportDxf(name + " reopened.dxf");
        const auto again = DxfLabels(folder + "/" + name + " reopened.dxf");
        EXPECT_EQ(ChangedLabels(labels, again), std::vector<std::string>{});
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
};

}  // namespace

// A mono point put on a stereo point's target, a stereo point put on a mono
// point's target, and a mono point a few pixels beside a stereo point: each
// click of "Изменить положение" picks one of them (the nearest, the one
// drawn on top when both stand on one pixel), and only it moves, on the
// photo, on the Plan and in the DXF; saved and reopened, so it stays.
TEST_F(PointPickingTest, OneClickMovesOnePointOfThoseOnOneTarget) {
    const ViewId L = ViewId::LeftPhoto, R = ViewId::RightPhoto;
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    const std::vector<cv::Point3d> t = Targets(6);
    ASSERT_EQ(t.size(), 6u);
    Manag* left = Page(L);
    Manag* right = Page(R);

    // Stereo 1 on t0; mono 1 clicked on its pixel.
    ASSERT_NO_FATAL_FAILURE(MarkStereo({t[0]}));
    MapNode* stereo1 = left->FindMapNode(&right->nodeList, 1);
    ASSERT_NE(stereo1, nullptr);
    frame->Action(kMonoCommand)->trigger();
    PointAndClick(L, PixelOf(L, *stereo1));
    // Mono 2 on t1; then stereo 2 clicked on its pixel and on t1 of the
    // right photo.
    PointAndClick(L, At(L, t[1]));
    CloseWithEsc(D::MapNodeMono);
    MapNodeMono* mono1 = left->FindMapNodeMono(1);
    MapNodeMono* mono2 = left->FindMapNodeMono(2);
    ASSERT_TRUE(mono1 && mono2) << "a mono point on a stereo point's target is taken";
    EXPECT_EQ(mono1->position, stereo1->position);
    frame->Action(kStereoCommand)->trigger();
    PointAndClick(L, PixelOf(L, *mono2));
    PointAndClick(R, At(R, t[1]));
    // Stereo 3 on t2, and mono 3 four pixels beside it.
    PointAndClick(L, At(L, t[2]));
    PointAndClick(R, At(R, t[2]));
    CloseWithEsc(D::MapNode);
    MapNode* stereo2 = left->FindMapNode(&right->nodeList, 2);
    MapNode* stereo3 = left->FindMapNode(&right->nodeList, 3);
    ASSERT_TRUE(stereo2 && stereo3) << "a stereo point on a mono point's target is taken";
    EXPECT_EQ(stereo2->position, mono2->position);
    frame->Action(kMonoCommand)->trigger();
    PointAndClick(L, PixelOf(L, *stereo3) + QPoint(4, 0));
    CloseWithEsc(D::MapNodeMono);
    MapNodeMono* mono3 = left->FindMapNodeMono(3);
    ASSERT_NE(mono3, nullptr) << "a mono point beside a stereo point is taken";
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();

    struct Case {
        const char* what;
        QPoint pick;
        MapNode* expected;  // the one that moves
        MapNode* stays;     // the other one under the pointer
        QPoint to;
    } cases[] = {
        {"mono 1 on stereo 1's pixel: the mono point, drawn on top", PixelOf(L, *stereo1), mono1,
         stereo1, At(L, t[3])},
        {"stereo 2 on mono 2's pixel: the stereo point, drawn on top", PixelOf(L, *mono2), stereo2,
         mono2, At(L, t[4])},
        {"stereo 3 with mono 3 beside: the nearer one", PixelOf(L, *stereo3) + QPoint(1, 0),
         stereo3, mono3, At(L, t[5])},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case " + std::to_string(++caseNumber);
        const Places before = Now();
        ExportDxf(name + " before.dxf");
        const auto dxfBefore = DxfLabels(folder + "/" + name + " before.dxf");
        const Place stays = before.at(Mark(left, *c.stays));
        frame->Action(kMoveCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        PointAndClick(L, c.pick);
        PointAndClick(L, c.to);
        frame->Action(kMoveCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(Page(L), left);
        EXPECT_EQ(Page(R), right);

        const PointD dropped = View(L)->Port().cursorWorld;
        EXPECT_EQ(c.expected->position, dropped) << "the picked point is dropped where clicked";
        EXPECT_EQ(Now().at(Mark(left, *c.stays)), stays) << "the other point stays";
        // Only the picked mark and its Plan point moved, nothing else: on
        // the photos, on the Plan.
        const std::string mark = Mark(left, *c.expected);
        std::vector<std::string> expected{mark, "plan of " + mark};
        if (!dynamic_cast<MapNodeMono*>(c.expected)) {
            // The pair's Plan point, as its partner's too.
            MapNode* partner = right->FindMapNode(&left->nodeList, c.expected->number);
            ASSERT_NE(partner, nullptr);
            expected.push_back("plan of " + Mark(right, *partner));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Moved(before, Now()), expected);
        // The DXF: only the picked point's label stands elsewhere.
        ExportDxf(name + " after.dxf");
        EXPECT_EQ(ChangedLabels(dxfBefore, DxfLabels(folder + "/" + name + " after.dxf")),
                  std::vector<std::string>{PlanLabel(left, *c.expected)});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectReopenedAsShown("one target"));
}

namespace {

// Photo pixels a screen pixel of the view covers.
double PhotoPixelsPerScreenPixel(ViewWidget* view) {
    PointD a{0, 0}, b{100, 0};
    view->Port().DeviceToWorld(a);
    view->Port().DeviceToWorld(b);
    return std::hypot(b.x - a.x, b.y - a.y) / 100;
}

const char* const kZooms[] = {"fitted", "zoomed in", "zoomed out"};

}  // namespace

// A target marked in one pair of photos is marked in another pair, and a
// mono point goes beside a stereo point; a second point of the same pair
// (or a second mono point of the photo) on a point's spot is refused at
// every zoom, while zoomed in a click a few photo pixels off is a point of
// its own. Saved and reopened, every point taken is there.
TEST_F(PointPickingTest, ASecondPointIsRefusedOnlyOnItsOwnPairsSpotAtEveryZoom) {
    const ViewId L = ViewId::LeftPhoto, R = ViewId::RightPhoto;
    const std::vector<cv::Point3d> t = Targets(4);
    ASSERT_EQ(t.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    ASSERT_NO_FATAL_FAILURE(MarkStereo({t[0]}));
    Manag* left = Page(L);
    Manag* right = Page(R);
    MapNode* first = left->FindMapNode(&right->nodeList, 1);
    ASSERT_NE(first, nullptr);

    // Pair left-third, no points yet: its point 1 on the target of pair
    // left-right's point 1, clicked on that point's pixel.
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "third"));
    Manag* third = Page(R);
    frame->Action(kStereoCommand)->trigger();
    PointAndClick(L, PixelOf(L, *first));
    PointAndClick(R, At(R, t[0]));
    CloseWithEsc(D::MapNode);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    MapNode* second = left->FindMapNode(&third->nodeList, 1);
    ASSERT_NE(second, nullptr) << "a target of another pair is taken";
    EXPECT_EQ(second->position, first->position);
    MapNode* onPlan = frame->plans.Plan(left->orientNumber).FindPlanNode(second);
    ASSERT_NE(onPlan, nullptr);
    EXPECT_NEAR(onPlan->X, t[0].x, 0.08);
    EXPECT_NEAR(onPlan->Y, t[0].y, 0.08);

    // A mono point four screen pixels beside the stereo points.
    frame->Action(kMonoCommand)->trigger();
    PointAndClick(L, PixelOf(L, *second) + QPoint(4, 0));
    CloseWithEsc(D::MapNodeMono);
    MapNodeMono* mono = left->FindMapNodeMono(1);
    ASSERT_NE(mono, nullptr) << "a mono point beside a stereo point is taken";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const auto pointsOfPair = [&] {
        int n = 0;
        for (Shape* s : left->nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s);
                node && !dynamic_cast<MapNodeMono*>(s) && node->partnerList == &third->nodeList)
                ++n;
        return n;
    };
    const auto monoPoints = [&] {
        int n = 0;
        for (Shape* s : left->nodeList)
            n += dynamic_cast<MapNodeMono*>(s) != nullptr;
        return n;
    };
    // Each zoom: fitted, then zoomed in on the point until a screen pixel is
    // under half a photo pixel, then zoomed out beyond the fit.
    const auto zoomTo = [&](int zoom, const MapNode& on) {
        View(L)->FitToWindow();
        if (zoom == 1)
            for (int i = 0; i < 40 && PhotoPixelsPerScreenPixel(View(L)) > 0.5; ++i)
                Zoom(L, PixelOf(L, on), 1);
        if (zoom == 2)
            Zoom(L, PixelOf(L, on), -2);
        ASSERT_TRUE(View(L)->rect().contains(PixelOf(L, on)));
    };
    for (int zoom = 0; zoom < 3; ++zoom) {
        SCOPED_TRACE(kZooms[zoom]);
        frame->Action(kStereoCommand)->trigger();
        ASSERT_NO_FATAL_FAILURE(zoomTo(zoom, *second));
        const int before = pointsOfPair();
        messages.Clear();
        PointAndClick(L, PixelOf(L, *second));
        EXPECT_EQ(pointsOfPair(), before) << "a second point of the pair on its spot";
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      "На этом месте снимка уже стоит стереоточка 1. Укажите другое место."});
        if (zoom == 1) {
            // Six photo pixels off the point is another target.
            messages.Clear();
            const double step = PhotoPixelsPerScreenPixel(View(L));
            const QPoint off = PixelOf(L, *second) + QPoint(int(std::ceil(6 / step)), 0);
            PointAndClick(L, off);
            PointAndClick(R, At(R, t[1]));
            EXPECT_EQ(pointsOfPair(), before + 1) << "a point six photo pixels off is refused";
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
        CloseWithEsc(D::MapNode);

        frame->Action(kMonoCommand)->trigger();
        ASSERT_NO_FATAL_FAILURE(zoomTo(zoom, *mono));
        const int monos = monoPoints();
        messages.Clear();
        PointAndClick(L, PixelOf(L, *mono));
        EXPECT_EQ(monoPoints(), monos) << "a second mono point on its spot";
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      "На этом месте снимка уже стоит моно точка 1. Укажите другое место."});
        CloseWithEsc(D::MapNodeMono);
    }
    messages.Clear();
    View(L)->FitToWindow();
    ASSERT_NO_FATAL_FAILURE(ExpectReopenedAsShown("second pair"));
    EXPECT_EQ(Now().count("left stereo 1 with third"), 1u);
    EXPECT_EQ(Now().count("left stereo 2 with third"), 1u);
    EXPECT_EQ(Now().count("left stereo 1 with right"), 1u);
    EXPECT_EQ(Now().count("left mono 1"), 1u);
}

// "Изменить положение" on a photo whose pair is not shown: its partner comes
// into the other view, and the photo picked on stays in its view until the
// drop, which lands on it. A click on the other photo meanwhile moves
// nothing, and the user is told where the point waits.
TEST_F(PointPickingTest, ThePhotoPickedOnStaysInItsViewUntilTheDrop) {
    const ViewId L = ViewId::LeftPhoto, R = ViewId::RightPhoto;
    const std::vector<cv::Point3d> t = Targets(2);
    ASSERT_EQ(t.size(), 2u);
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        ASSERT_NO_FATAL_FAILURE(ShowPair(a, b));
        ASSERT_NO_FATAL_FAILURE(MarkStereo({t[0], t[1]}));
    }
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    struct Row {
        const char* what;
        const char* shownLeft;
        const char* shownRight;
        ViewId in;
        const char* picked;
        const char* partner;
        int number;
    } rows[] = {
        {"a point of the left view's photo, the right view showing another pair", "fourth", "left",
         L, "fourth", "third", 2},
        {"a point of the right view's photo, its partner not shown", "third", "left", R, "left",
         "right", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(ShowPair(row.shownLeft, row.shownRight));
        const ViewId other = row.in == L ? R : L;
        Manag* picked = PhotoNamed(row.picked);
        Manag* partner = PhotoNamed(row.partner);
        ASSERT_EQ(Page(row.in), picked);
        MapNode* node = picked->FindMapNode(&partner->nodeList, row.number);
        ASSERT_NE(node, nullptr);
        const Places before = Now();
        const std::string caption = View(row.in)->Caption();

        frame->Action(kMoveCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        const QPoint from = PixelOf(row.in, *node);
        PointAndClick(row.in, from);
        EXPECT_EQ(node->iState, 1) << "the click picked nothing";
        EXPECT_EQ(Page(row.in), picked) << "the photo picked on left its view";
        EXPECT_EQ(View(row.in)->Caption(), caption);
        EXPECT_EQ(Page(other), partner) << "the partner is shown beside";
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        // A click on the partner meanwhile: nothing moves, the user is told.
        PointAndClick(other, PixelOf(other, *partner->FindMapNode(&picked->nodeList,
                                                                  row.number == 1 ? 2 : 1)));
        const std::string photo = "снимке " + std::to_string(picked->pageNumber);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Стереоточка " + std::to_string(row.number) +
                                           " выбрана для перемещения на " + photo +
                                           ". Укажите её новое место на " + photo + "."});
        messages.Clear();
        EXPECT_EQ(Moved(before, Now()), std::vector<std::string>{});
        EXPECT_EQ(node->iState, 1) << "the pick was lost";

        // The drop beside where it was picked lands on the photo picked on.
        const QPoint to = from + QPoint(14, -9);
        PointAndClick(row.in, to);
        EXPECT_EQ(Page(row.in), picked);
        EXPECT_EQ(node->iState, 0) << "the click dropped nothing";
        EXPECT_EQ(node->position, View(row.in)->Port().cursorWorld);
        const std::string mark = Mark(picked, *node);
        std::vector<std::string> expected{
            mark, "plan of " + mark,
            "plan of " + Mark(partner, *partner->FindMapNode(&picked->nodeList, row.number))};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Moved(before, Now()), expected);
        frame->Action(kMoveCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // The user steps the photo picked on out of its view before the drop:
    // a click on the photo stepped to says where the point waits, and
    // stepped back, the drop lands on it.
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    Manag* picked = Page(L);
    MapNode* node = picked->FindMapNode(&Page(R)->nodeList, 2);
    ASSERT_NE(node, nullptr);
    const Places before = Now();
    frame->Action(kMoveCommand)->trigger();
    const QPoint from = PixelOf(L, *node);
    PointAndClick(L, from);
    ASSERT_EQ(node->iState, 1);
    Press(frame->pLeftSmallButtDlg->NextButton());
    ASSERT_NE(Page(L), picked);
    PointAndClick(L, QPoint(View(L)->width() / 2, View(L)->height() / 2));
    const std::string photo = "снимке " + std::to_string(picked->pageNumber);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Стереоточка 2 выбрана для перемещения на " + photo +
                                       ". Укажите её новое место на " + photo + "."});
    messages.Clear();
    EXPECT_EQ(Moved(before, Now()), std::vector<std::string>{});
    Press(frame->pLeftSmallButtDlg->PreviousButton());
    ASSERT_EQ(Page(L), picked);
    PointAndClick(L, from + QPoint(-11, 7));
    EXPECT_EQ(node->iState, 0);
    EXPECT_EQ(node->position, View(L)->Port().cursorWorld);
    frame->Action(kMoveCommand)->trigger();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NO_FATAL_FAILURE(ExpectReopenedAsShown("kept views"));
}
