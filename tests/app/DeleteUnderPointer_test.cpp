#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/CMyListCtrl.h"
#include "app/MapNodeDlg.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// "Редактирование" -> "Удалить объект": Delete takes what the user sees
// highlighted under the pointer, and nothing a view kept highlighted after
// the pointer left it. A photo point goes with its partner, its Plan point
// and its name, the points after it move down a number; the document saved
// and opened by the program started anew holds the same.
namespace {

// A situation point: its number, its page and partner page (a photo
// point of one photo: its page and 0), where it lies (photo pixels or Plan
// metres).
struct PointRecord {
    int number = 0;
    int page = 0;
    int partner = 0;
    double x = 0, y = 0;
};

void PrintTo(const PointRecord& p, std::ostream* os) {
    *os << "#" << p.number << " (" << p.page << "," << p.partner << ") at " << p.x << ", " << p.y;
}

// The situation points of the two photos and of the Plan, and the names.
struct ScenePoints {
    std::vector<PointRecord> left, right, plan;
    std::vector<std::string> names;
};

void PrintTo(const ScenePoints& s, std::ostream* os) {
    *os << "left " << ::testing::PrintToString(s.left) << "\nright "
        << ::testing::PrintToString(s.right) << "\nplan " << ::testing::PrintToString(s.plan)
        << "\nnames " << ::testing::PrintToString(s.names);
}

bool Same(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b, double tolerance) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].page != b[i].page || a[i].partner != b[i].partner ||
            std::abs(a[i].x - b[i].x) > tolerance || std::abs(a[i].y - b[i].y) > tolerance)
            return false;
    return true;
}

// Photo points to a hundredth of a pixel, Plan points to a millimetre.
bool Same(const ScenePoints& a, const ScenePoints& b) {
    return Same(a.left, b.left, 0.01) && Same(a.right, b.right, 0.01) &&
           Same(a.plan, b.plan, 0.001) && a.names == b.names;
}

std::vector<PointRecord> Sorted(std::vector<PointRecord> points) {
    std::sort(points.begin(), points.end(), [](const PointRecord& a, const PointRecord& b) {
        return std::tie(a.partner, a.page, a.number) < std::tie(b.partner, b.page, b.number);
    });
    return points;
}

class DeleteUnderPointerTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadPhotosAndRecognise();
        if (HasFatalFailure())
            return;
        MarkStereo({kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
        TypeNames({"Люк", "Забор", "Столб", "Опора"});
        MarkMono(ViewId::LeftPhoto, {kPoints[4], kPoints[5]});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    void TypeNames(const std::vector<std::string>& names) {
        frame->Action(32774)->trigger();
        auto* dialog = dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
        ASSERT_NE(dialog, nullptr);
        CMyListCtrl* list = dialog->PointList();
        for (std::size_t i = 0; i < names.size(); ++i) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(static_cast<int>(i), 0)).center());
            Type(Control<QLineEdit>(D::MapNode, "1093"), names[i].c_str());
        }
        CloseWithEsc(D::MapNode);
    }

    static std::vector<PointRecord> PhotoPoints(const Manag* page) {
        std::vector<PointRecord> out;
        for (Shape* s : page->nodeList) {
            auto* n = dynamic_cast<MapNode*>(s);
            if (!n || dynamic_cast<TsNode*>(n) || n->number < 1)
                continue;
            const bool mono = dynamic_cast<MapNodeMono*>(n) != nullptr;
            out.push_back({n->number, page->pageNumber, mono ? 0 : n->partnerPage, n->position.x,
                           n->position.y});
        }
        return Sorted(out);
    }
    ScenePoints Points() {
        ScenePoints s;
        s.left = PhotoPoints(Page(ViewId::LeftPhoto));
        s.right = PhotoPoints(Page(ViewId::RightPhoto));
        for (Shape* shape : Plan().nodeList) {
            auto* n = dynamic_cast<MapNode*>(shape);
            if (!n || dynamic_cast<TsNode*>(n))
                continue;
            if (auto* m = dynamic_cast<MapNodeMono*>(n))
                s.plan.push_back({m->number, m->photoPage, 0, m->X, m->Y});
            else if (n->page1 >= 1 && n->page2 >= 1)
                s.plan.push_back({n->number, n->page1, n->page2, n->X, n->Y});
        }
        s.plan = Sorted(s.plan);
        s.names = frame->projectData.vecInfo;
        return s;
    }

    // The pixels of a view, as the main window shows it, in a box around a
    // pixel of the view.
    QImage Around(ViewId v, QPoint at) {
        View(v)->repaint();
        return windowgrab::Shown(View(v)).copy(QRect(at - QPoint(12, 12), QSize(25, 25)));
    }
    static int Differing(const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // A key pressed in a view, which has the keyboard in the active window.
    void KeyIn(ViewId v, Qt::Key key) {
        QApplication::setActiveWindow(frame);
        View(v)->setFocus();
        QTest::keyClick(View(v), key);
        QApplication::processEvents();
    }
    // The pointer onto a view's pixel, as a mouse moves it: the view it
    // leaves and the one it enters learn of it.
    void PointerTo(ViewId v, QPoint at) {
        QTest::mouseMove(View(v), at + QPoint(1, 0));
        QTest::mouseMove(View(v), at);
        for (ViewId each : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            View(each)->repaint();
    }
    // A spot of the Plan view with nothing on it.
    QPoint EmptyPlanSpot() { return PlanPixel({3.5, -3.5}); }

    const std::vector<cv::Point3d> kPoints{{1.5, 1.0, 0},  {-2.0, -1.5, 0}, {2.0, -2.0, 0.3},
                                           {-1.0, 2.0, 0}, {0.5, -2.5, 0},  {-2.5, 0.5, 0}};
};

}  // namespace

// A photo point hovered in delete mode, then the pointer moved on, onto the
// Plan or the other photo: the highlight goes with the pointer, and Delete
// pressed then changes nothing, whichever point was hovered on whichever
// photo; the document saved and opened anew holds every point and name.
TEST_F(DeleteUnderPointerTest, APointThePointerLeftIsNoLongerHighlightedAndStays) {
    const ScenePoints before = Points();
    ASSERT_EQ(before.left.size(), 6u) << ::testing::PrintToString(before);
    ASSERT_EQ(before.right.size(), 4u);
    ASSERT_EQ(before.plan.size(), 6u);
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::Delete);

    const struct Case {
        ViewId photo;
        cv::Point3d point;
        ViewId then;
        ViewId keys;
        const char* what;
    } cases[] = {
        {ViewId::LeftPhoto, kPoints[1], ViewId::Plan, ViewId::Plan,
         "stereo point, left photo, to the Plan"},
        {ViewId::RightPhoto, kPoints[2], ViewId::Plan, ViewId::Plan,
         "stereo point, right photo, to the Plan"},
        {ViewId::LeftPhoto, kPoints[4], ViewId::Plan, ViewId::Plan, "one-photo point to the Plan"},
        {ViewId::LeftPhoto, kPoints[3], ViewId::RightPhoto, ViewId::Plan,
         "stereo point, left photo, to the right photo"},
        {ViewId::RightPhoto, kPoints[0], ViewId::Plan, ViewId::RightPhoto,
         "stereo point, right photo, to the Plan, the key in the right photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint point = At(c.photo, c.point);
        PointerTo(ViewId::Plan, EmptyPlanSpot());
        const QImage plain = Around(c.photo, point);
        PointerTo(c.photo, point);
        ASSERT_GT(Differing(Around(c.photo, point), plain), 0)
            << "the hovered point is highlighted";
        if (c.then == ViewId::Plan)
            PointerTo(ViewId::Plan, EmptyPlanSpot());
        else
            PointerTo(c.then, QPoint(3, 3));
        EXPECT_EQ(Differing(Around(c.photo, point), plain), 0)
            << "the highlight left with the pointer";
        KeyIn(c.keys, Qt::Key_Delete);
        EXPECT_TRUE(Same(Points(), before)) << ::testing::PrintToString(Points());
        EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Saved and opened by the program started anew: the photos, the Plan
    // and the names as they were.
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::None);
    const std::string document = Save("kept.mrv");
    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const ScenePoints reopened = Points();
    EXPECT_TRUE(Same(reopened, before)) << ::testing::PrintToString(reopened);
}

// The keyboard in the Plan, the pointer on a photo point: Delete takes that
// point, the one the user sees highlighted, with its partner, its Plan
// point and its name, and the later points move down a number. The
// document saved and opened anew holds the photos, the Plan and the names
// as they were shown.
TEST_F(DeleteUnderPointerTest, DeleteTakesThePhotoPointUnderThePointerWithItsPartnerAndPlanPoint) {
    const ScenePoints before = Points();
    ASSERT_EQ(before.plan.size(), 6u) << ::testing::PrintToString(before);
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::Delete);

    // Stereo point 2, on the right photo.
    PointerTo(ViewId::RightPhoto, At(ViewId::RightPhoto, kPoints[1]));
    PlanKey(Qt::Key_Delete);
    const ScenePoints stereoGone = Points();
    ScenePoints expected = before;
    auto dropStereo = [](std::vector<PointRecord>& points, int number) {
        std::vector<PointRecord> kept;
        for (PointRecord p : points) {
            if (p.partner == 0) {
                kept.push_back(p);
                continue;
            }
            if (p.number == number)
                continue;
            // The points after it move down: the next one takes its number
            // and keeps its own place.
            if (p.number > number)
                --p.number;
            kept.push_back(p);
        }
        points = Sorted(kept);
    };
    dropStereo(expected.left, 2);
    dropStereo(expected.right, 2);
    dropStereo(expected.plan, 2);
    expected.names = {"Люк", "Столб", "Опора"};
    EXPECT_TRUE(Same(stereoGone, expected)) << ::testing::PrintToString(stereoGone) << "\n\n"
                                            << ::testing::PrintToString(expected);

    // One-photo point 1, on the left photo.
    PointerTo(ViewId::LeftPhoto, At(ViewId::LeftPhoto, kPoints[4]));
    PlanKey(Qt::Key_Delete);
    const ScenePoints monoGone = Points();
    auto dropMono = [](std::vector<PointRecord>& points, int number) {
        std::vector<PointRecord> kept;
        for (PointRecord p : points) {
            if (p.partner == 0 && p.number == number)
                continue;
            if (p.partner == 0 && p.number > number)
                --p.number;
            kept.push_back(p);
        }
        points = Sorted(kept);
    };
    dropMono(expected.left, 1);
    dropMono(expected.plan, 1);
    EXPECT_TRUE(Same(monoGone, expected)) << ::testing::PrintToString(monoGone) << "\n\n"
                                          << ::testing::PrintToString(expected);
    usermenu::Choose(*frame, "Редактирование", 32812);
    ASSERT_EQ(FrameState().iMode, ToolMode::None);

    const std::string document = Save("deleted.mrv");
    const scenedoc::DxfContent shown = ExportDxf("before.dxf");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    const ScenePoints reopened = Points();
    EXPECT_TRUE(Same(reopened, monoGone)) << ::testing::PrintToString(reopened) << "\n\n"
                                          << ::testing::PrintToString(monoGone);
    const scenedoc::DxfContent exported = ExportDxf("after.dxf");
    EXPECT_TRUE(exported == shown) << scenedoc::Describe(exported);
}
