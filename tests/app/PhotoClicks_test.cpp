#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ButtDlg2.h"
#include "app/SmallButtDlg.h"
#include "app/SubButtDlg.h"
#include "host/DialogHelp.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/OrientLine.h"
#include "model/Orientir.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "platform/FileIO.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/ShownTexts.h"
#include "tests/app/UserMenu.h"

// Where the user puts or picks points on a photo, every click on a photo
// acts on what is under it: on the photo that is not the active view too,
// after the stepping buttons, after a photo chosen in "Снимки" and after a
// window closed, however soon the click follows the pointer's arrival.
namespace {

using D = CMainFrame::Dialog;

// A left click as the window system gives it: the main window is activated
// first when another window has the keyboard; the pointer arrives and
// clicks at once, nothing painted in between.
void UserClick(QWidget* widget, QPoint at) {
    QWidget* window = widget->window();
    QApplication::processEvents();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

bool IsSituationPoint(const Shape* s) {
    auto* node = dynamic_cast<const MapNode*>(s);
    return node && node->number > 0 && !dynamic_cast<const TsNode*>(s) &&
           !dynamic_cast<const MapNodeOrient*>(s);
}

class PhotoClicksTest : public FourPhotosTest {
protected:
    // The four photos loaded; with `recognise`, the marker recognised on
    // each. Ground points every photo sees, apart, off the marker's sheet.
    void LoadFourPhotos(bool recognise) {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        if (recognise)
            ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        ground.clear();
        for (double y = -3.6; y <= 3.6; y += 0.24)
            for (double x = -3.6; x <= 3.6; x += 0.24) {
                const cv::Point3d p{x, y, 0};
                bool seen = std::abs(x) > 1.3 || std::abs(y) > 1.3;
                for (const scene::TrueCamera& cam : shots)
                    seen = seen && scene::InPicture(*frame->camera, cam, p);
                if (seen)
                    ground.push_back(p);
            }
        ASSERT_GE(ground.size(), 100u);
    }

    static ViewId Other(ViewId v) {
        return v == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto;
    }
    QAbstractButton* ToolButton(int command) {
        auto* bar = frame->findChild<QToolBar*>("Standard");
        return bar ? qobject_cast<QAbstractButton*>(
                         bar->widgetForAction(frame->ToolAction(command)))
                   : nullptr;
    }
    // The photo view made the active one by a click on an empty corner of
    // it, no tool running.
    void MakeActive(ViewId v) {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!View(v)->hasFocus() || QApplication::activeWindow() != frame)
            UserClick(View(v), QPoint(4, 4));
        ASSERT_TRUE(View(v)->hasFocus());
        ASSERT_EQ(frame->ActiveView(), v);
    }
    // The photo pixel (y up) under a device pixel of a view.
    PointD Under(ViewId v, QPoint at) {
        PointD p{double(at.x()), double(at.y())};
        View(v)->Port().DeviceToWorld(p);
        return p;
    }
    std::vector<MapNode*> Points(ViewId v, bool mono) {
        std::vector<MapNode*> out;
        for (Shape* s : Page(v)->nodeList)
            if (IsSituationPoint(s) && (dynamic_cast<MapNodeMono*>(s) != nullptr) == mono)
                out.push_back(static_cast<MapNode*>(s));
        return out;
    }
    // Whether a click on the scene point lands on the photo in the view,
    // clear of its edges, its stepping buttons and every mark on it.
    bool Clickable(ViewId v, const cv::Point3d& p) {
        if (!scene::InPicture(*frame->camera, Shot(v), p))
            return false;
        const QPoint at = At(v, p);
        if (!View(v)->rect().adjusted(12, 12, -12, -12).contains(at))
            return false;
        const SmallButtDlg* steps =
            v == ViewId::LeftPhoto ? frame->pLeftSmallButtDlg : frame->pRightSmallButtDlg;
        if (steps->geometry().adjusted(-12, -12, 12, 12).contains(at))
            return false;
        for (Shape* s : Page(v)->nodeList)
            if (dynamic_cast<MapNode*>(s) || dynamic_cast<Orientir*>(s))
                for (const PointD& mark : s->GetOutlinePoints())
                    if ((twophotos::Device(*frame, v, mark) - at).manhattanLength() < 20)
                        return false;
        return true;
    }
    // The next ground point free of marks on both photos shown, where a new
    // point goes; its pixel in the view.
    QPoint Free(ViewId v) {
        while (nextGround < ground.size()) {
            const cv::Point3d p = ground[nextGround++];
            if (Clickable(v, p) && Clickable(Other(v), p))
                return At(v, p);
        }
        ADD_FAILURE() << "out of ground points";
        return {};
    }
    QPoint PointPixel(ViewId v, int number) {
        MapNode* node = Page(v)->FindNode(number);
        EXPECT_NE(node, nullptr) << number;
        return node ? twophotos::Device(*frame, v, node->position) : QPoint();
    }
    Shape* Building(ViewId v) { return Page(v)->bCreating ? Page(v)->placedShape : nullptr; }

    // How a mode is started: from its menu or from its button.
    struct Way {
        const char* what;
        std::function<void()> start;
    };

    // What comes before the clicks; `beforeStart` runs before the command.
    struct Step {
        const char* what;
        bool beforeStart;
        std::function<void()> run;
    };
    std::vector<Step> Steps(bool modeHasWindow, D window) {
        std::vector<Step> steps = {
            {"nothing", true, [] {}},
            {"\">>\" of the left view", true,
             [this] { Press(frame->pLeftSmallButtDlg->NextButton()); }},
            {"\"<<\" of the right view", true,
             [this] { Press(frame->pRightSmallButtDlg->PreviousButton()); }},
            {"\">>\" of the right view while the mode runs", false,
             [this] { Press(frame->pRightSmallButtDlg->NextButton()); }},
            {"a photo chosen in Снимки", true,
             [this] {
                 QTest::mouseClick(ToolButton(32776), Qt::LeftButton);
                 auto* list = Control<QTableWidget>(D::BmpPath, "10234");
                 ASSERT_NE(list, nullptr);
                 ASSERT_EQ(list->rowCount(), 4);
                 QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                   list->visualItemRect(list->item(2, 1)).center());
                 CloseWithEsc(D::BmpPath);
             }},
            {"Св-ва opened and closed", true,
             [this] {
                 QTest::mouseClick(ToolButton(32786), Qt::LeftButton);
                 ASSERT_TRUE(frame->IsDialogOpen(D::Prop));
                 QTest::keyClick(Dialog(D::Prop), Qt::Key_Escape);
                 QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             }},
        };
        if (modeHasWindow)
            steps.push_back({"the mode's window clicked into", false, [this, window] {
                                 QDialog* dialog = Dialog(window);
                                 ASSERT_NE(dialog, nullptr);
                                 UserClick(dialog, QPoint(2, 2));
                             }});
        return steps;
    }

    // Every way, after every step, with each photo view active first: the
    // clicks of `clicks` on the active photo, then the other, then the first
    // again (each of the last two not the active view when clicked).
    void ForEveryRoute(const std::vector<Way>& ways, const std::vector<Step>& steps,
                       const std::function<void(ViewId first)>& clicks) {
        for (const Way& way : ways)
            for (const Step& step : steps)
                for (ViewId first : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
                    SCOPED_TRACE(std::string(way.what) + ", after " + step.what + ", " +
                                 (first == ViewId::LeftPhoto ? "left" : "right") +
                                 " photo active");
                    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
                    ASSERT_NO_FATAL_FAILURE(MakeActive(first));
                    if (step.beforeStart)
                        ASSERT_NO_FATAL_FAILURE(step.run());
                    ASSERT_NO_FATAL_FAILURE(way.start());
                    if (!step.beforeStart)
                        ASSERT_NO_FATAL_FAILURE(step.run());
                    // The clicks start on the photo the user sees framed, or
                    // on the one framed before a palette framed the Plan.
                    const ViewId active =
                        frame->ActiveView() == ViewId::Plan ? first : frame->ActiveView();
                    ASSERT_TRUE(active == ViewId::LeftPhoto || active == ViewId::RightPhoto);
                    clicks(active);
                    frame->ResetMode(false);
                    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    messages.Clear();
                }
    }

    std::vector<cv::Point3d> ground;
    std::size_t nextGround = 0;
};

}  // namespace

// "Установка Стерео СТ": every click puts its point where it is, on the
// photo clicked, also on the photo that was not the active view.
TEST_F(PhotoClicksTest, EveryClickInTheStereoModePutsItsPoint) {
    ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(true));
    const std::vector<Way> ways = {
        {"Обработка снимков → Установка Стерео СТ",
         [this] { usermenu::Choose(*frame, "Обработка снимков", 32774); }},
        {"the toolbar's Стерео СТ",
         [this] { QTest::mouseClick(ToolButton(32774), Qt::LeftButton); }},
    };
    ForEveryRoute(ways, Steps(true, D::MapNode), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::MapNode);
        // A pair: the point on the active photo, its partner on the other.
        for (ViewId v : {a, Other(a)}) {
            const std::size_t before = Points(v, false).size();
            const QPoint at = v == a ? Free(v) : At(v, ground[nextGround - 1]);
            UserClick(View(v), at);
            const std::vector<MapNode*> now = Points(v, false);
            ASSERT_EQ(now.size(), before + 1) << "the click placed nothing";
            EXPECT_EQ(now.back()->position.x, Under(v, at).x);
            EXPECT_EQ(now.back()->position.y, Under(v, at).y);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    });
}

// "Установка Моно СТ": the same for single-photo points.
TEST_F(PhotoClicksTest, EveryClickInTheMonoModePutsItsPoint) {
    ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(true));
    const std::vector<Way> ways = {
        {"Обработка снимков → Установка Моно СТ",
         [this] { usermenu::Choose(*frame, "Обработка снимков", 32816); }},
    };
    ForEveryRoute(ways, Steps(true, D::MapNodeMono), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::MapNodeMono);
        for (ViewId v : {a, Other(a), a}) {
            const std::size_t before = Points(v, true).size();
            const QPoint at = Free(v);
            UserClick(View(v), at);
            const std::vector<MapNode*> now = Points(v, true);
            ASSERT_EQ(now.size(), before + 1) << "the click placed nothing";
            EXPECT_EQ(now.back()->position.x, Under(v, at).x);
            EXPECT_EQ(now.back()->position.y, Under(v, at).y);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    });
}

namespace {

// The photos with two stereo points on each of them: the ends a stitch
// line, a dimension or a move picks.
class MarkedPhotoClicksTest : public PhotoClicksTest {
protected:
    void MarkTwoPointsOnEveryPhoto() {
        ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(true));
        for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
            ASSERT_NO_FATAL_FAILURE(ShowPair(a, b));
            usermenu::Choose(*frame, "Обработка снимков", 32774);
            for (int i = 0; i < 2; ++i) {
                const QPoint at = Free(ViewId::LeftPhoto);
                UserClick(View(ViewId::LeftPhoto), at);
                UserClick(View(ViewId::RightPhoto), At(ViewId::RightPhoto, ground[nextGround - 1]));
            }
            CloseWithEsc(D::MapNode);
        }
        for (Manag* page : frame->photoSet.pages)
            ASSERT_TRUE(page->FindNode(1) && page->FindNode(2));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    // The sub-palette's button, its group shown first.
    void PressPalette(int group, int id) {
        if (!frame->pButtDlg2->IsSelected(ButtDlg2::kGroupIds[group]))
            QTest::mouseClick(frame->pButtDlg2->Button(ButtDlg2::kGroupIds[group]), Qt::LeftButton);
        QWidget* button = frame->SubPalette(group)->Button(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

}  // namespace

// "Линия связывания мерных объектов": each click takes the stereo point it
// is on, on the photo clicked; the same point again is refused, as the help
// says.
TEST_F(MarkedPhotoClicksTest, EveryClickInTheStitchModeTakesThePointItIsOn) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    const std::vector<Way> ways = {
        {"Вид → Линия связывания мерных объектов",
         [this] { usermenu::Choose(*frame, "Вид", 32830); }},
    };
    ForEveryRoute(ways, Steps(false, D::Count), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::OrientLine);
        for (ViewId v : {a, Other(a)}) {
            UserClick(View(v), PointPixel(v, 2));
            auto* line = dynamic_cast<OrientLine*>(Building(v));
            ASSERT_NE(line, nullptr);
            ASSERT_EQ(line->points.size(), 1u) << "the click took nothing";
            EXPECT_EQ(line->nodeA, Page(v)->FindNode(2));
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        UserClick(View(a), PointPixel(a, 2));
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      "Эта точка уже выбрана для линии связывания. Укажите другую точку."});
    });
}

// "Установка размеров" on the photos: each click takes the point it is on.
TEST_F(MarkedPhotoClicksTest, EveryClickInTheDimensionModeTakesThePointItIsOn) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    const std::vector<Way> ways = {
        {"Обработка снимков → Установка размеров",
         [this] { usermenu::Choose(*frame, "Обработка снимков", 32777); }},
        {"the toolbar's Размер(XYZ)",
         [this] { QTest::mouseClick(ToolButton(32777), Qt::LeftButton); }},
    };
    ForEveryRoute(ways, Steps(false, D::Count), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
        const std::pair<ViewId, int> clicks[] = {{a, 1}, {Other(a), 1}, {a, 2}};
        std::size_t onA = 0;
        for (auto [v, number] : clicks) {
            UserClick(View(v), PointPixel(v, number));
            Shape* dimension = Building(v);
            ASSERT_NE(dimension, nullptr);
            const std::size_t expected = v == a ? ++onA : 1;
            ASSERT_EQ(dimension->points.size(), expected) << "the click took nothing";
            EXPECT_EQ(dimension->points.back().nodeNumber, number);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    });
}

// "Изменить положение" on the photos: a click picks the point it is on, the
// next click on that photo drops it where it is.
TEST_F(MarkedPhotoClicksTest, EveryClickInTheMoveModePicksOrDrops) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    const std::vector<Way> ways = {
        {"Редактирование → Изменить положение",
         [this] { usermenu::Choose(*frame, "Редактирование", 32813); }},
        {"the palette's Изменить объект", [this] { PressPalette(3, 10280); }},
    };
    ForEveryRoute(ways, Steps(false, D::Count), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        // Picked on the active photo, then on the other one; picking a point
        // of another pair brings its partner into the other view, and the
        // photo picked on stays in its view for the drop.
        for (ViewId v : {a, Other(a)}) {
            Manag* page = Page(v);
            MapNode* node = page->FindNode(1);
            ASSERT_NE(node, nullptr);
            UserClick(View(v), PointPixel(v, 1));
            EXPECT_EQ(node->iState, 1) << "the click picked nothing";
            ASSERT_EQ(Page(v), page) << "the photo picked on left its view";
            const QPoint to = Free(v);
            UserClick(View(v), to);
            EXPECT_EQ(node->iState, 0) << "the click dropped nothing";
            EXPECT_EQ(node->position.x, Under(v, to).x);
            EXPECT_EQ(node->position.y, Under(v, to).y);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    });
}

// "Установка ориентира" on photos without their measuring object: each
// click puts the corner it is on.
TEST_F(PhotoClicksTest, EveryClickOfTheMeasuringObjectPutsItsCorner) {
    ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(false));
    const std::vector<Way> ways = {
        {"Обработка снимков → Установка ориентира",
         [this] { usermenu::Choose(*frame, "Обработка снимков", 32775); }},
        {"the toolbar's Ориентир",
         [this] { QTest::mouseClick(ToolButton(32775), Qt::LeftButton); }},
    };
    ForEveryRoute(ways, Steps(true, D::Orient), [this](ViewId a) {
        ASSERT_EQ(FrameState().iMode, ToolMode::Orientir);
        std::size_t onA = 0;
        for (ViewId v : {a, Other(a), a}) {
            const QPoint at = Free(v);
            UserClick(View(v), at);
            auto* object = dynamic_cast<Orientir*>(Building(v));
            ASSERT_NE(object, nullptr);
            ASSERT_EQ(object->corners.size(), v == a ? ++onA : 1u) << "the click placed nothing";
            EXPECT_EQ(object->corners.back().position.x, Under(v, at).x);
            EXPECT_EQ(object->corners.back().position.y, Under(v, at).y);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        // Corners clicked outlive the dialog: taken back with "<<", they
        // leave the next route photos without an object.
        for (ViewId v : {a, Other(a)}) {
            for (int i = 0; i < 2; ++i)
                Press(Control<QPushButton>(D::Orient, v == ViewId::LeftPhoto ? "1027" : "10320"));
            auto* object = dynamic_cast<Orientir*>(Building(v));
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(object->corners.empty());
        }
    });
}

// Outside the point modes a click on the photo that is not the active view
// only makes it the active one; the stepping buttons are such a click
// themselves: after them the view takes its next click at once.
TEST_F(MarkedPhotoClicksTest, TheSteppingButtonsLeaveTheNextClickActing) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    struct Row {
        const char* what;
        ViewId view;
        bool next;
    } rows[] = {{"\">>\" of the left view", ViewId::LeftPhoto, true},
                {"\"<<\" of the left view", ViewId::LeftPhoto, false},
                {"\">>\" of the right view", ViewId::RightPhoto, true},
                {"\"<<\" of the right view", ViewId::RightPhoto, false}};
    for (const Row& row : rows)
        for (bool wasActive : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (wasActive ? ", the view active before" : ""));
            ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
            ASSERT_NO_FATAL_FAILURE(MakeActive(wasActive ? row.view : Other(row.view)));
            const SmallButtDlg* steps = row.view == ViewId::LeftPhoto ? frame->pLeftSmallButtDlg
                                                                      : frame->pRightSmallButtDlg;
            Press(row.next ? steps->NextButton() : steps->PreviousButton());
            EXPECT_EQ(frame->ActiveView(), row.view) << "the stepped view is the active one";
            EXPECT_FALSE(View(row.view)->WillIgnoreNextClick());
            // A click on a point of the photo stepped to selects it at once.
            FrameState().iSelNode = NodeRef::kNone;
            UserClick(View(row.view), PointPixel(row.view, 2));
            EXPECT_EQ(FrameState().iSelNode, 2) << "the first click was dropped";
        }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// A click takes what is under it, however soon after the pointer came: the
// snap of the last paint, at the pointer's last place, is not what it takes.
TEST_F(MarkedPhotoClicksTest, AQuickClickTakesThePointUnderIt) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::LeftPhoto));
    // The pointer rests on a point, the view painted; then it jumps to the
    // other point and clicks, nothing painted in between.
    const auto restOn = [this](ViewId v, QPoint at) {
        QTest::mouseMove(View(v), at);
        View(v)->repaint();
    };
    usermenu::Choose(*frame, "Вид", 32830);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        restOn(v, PointPixel(v, 1));
        UserClick(View(v), PointPixel(v, 2));
        restOn(v, PointPixel(v, 2));
        UserClick(View(v), PointPixel(v, 1));
        OrientLine* line = Page(v)->FindOrientLine();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->HasBothEnds());
        EXPECT_EQ(line->nodeA->number, 2);
        EXPECT_EQ(line->nodeB->number, 1);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    frame->ResetMode(false);

    // On the Plan: a line and a dimension between the Plan's points 1 and 2.
    ManagPlan& plan = Plan();
    MapNode* one = plan.FindNodeByNumber(1, Page(ViewId::LeftPhoto)->pageNumber,
                                         Page(ViewId::RightPhoto)->pageNumber);
    MapNode* two = plan.FindNodeByNumber(2, Page(ViewId::LeftPhoto)->pageNumber,
                                         Page(ViewId::RightPhoto)->pageNumber);
    ASSERT_TRUE(one && two);
    ViewWidget* view = View(ViewId::Plan);
    view->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
    const auto onPlan = [this, view](const MapNode* node) {
        QTest::mouseMove(view, PlanPixel(node->position));
        view->repaint();
    };
    struct Tool {
        const char* what;
        std::function<void()> start;
    } tools[] = {
        {"Рисование → Линия, Новая линия",
         [this] {
             usermenu::Choose(*frame, "Рисование", 32797);
             ChooseNewLine();
         }},
        {"Обработка снимков → Установка размеров",
         [this] { usermenu::Choose(*frame, "Обработка снимков", 32777); }},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.what);
        const std::size_t before = plan.drawList.size();
        ASSERT_NO_FATAL_FAILURE(tool.start());
        onPlan(one);
        UserClick(view, PlanPixel(two->position));
        onPlan(two);
        UserClick(view, PlanPixel(one->position));
        if (FrameState().iMode == ToolMode::DimLine)
            UserClick(view, PlanPixel({0.5, 3.0}));  // the dimension line's offset
        ASSERT_EQ(plan.drawList.size(), before + 1) << "nothing drawn";
        Shape* drawn = plan.drawList.back();
        ASSERT_GE(drawn->points.size(), 2u);
        EXPECT_EQ(drawn->points[0].nodeNumber, 2);
        EXPECT_EQ(drawn->points[1].nodeNumber, 1);
        EXPECT_EQ(drawn->points[0].x, two->position.x);
        EXPECT_EQ(drawn->points[1].y, one->position.y);
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// Two clicks on one spot make one thing: a point already marked on the photo
// is not marked again there, the user is told and the next click goes on;
// a straight line needs its second point elsewhere.
TEST_F(MarkedPhotoClicksTest, TwoClicksOnOneSpotMakeNoSecondPointAndNoLineOfOneSpot) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoPointsOnEveryPhoto());
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    const ViewId left = ViewId::LeftPhoto, right = ViewId::RightPhoto;

    // Stereo: the spot of the point just placed, then of a point of a pair.
    usermenu::Choose(*frame, "Обработка снимков", 32774);
    const QPoint at = Free(left);
    UserClick(View(left), at);
    ASSERT_EQ(Points(left, false).size(), 3u);
    const int placed = Points(left, false).back()->number;
    for (QPoint again : {at, PointPixel(left, 1)}) {
        messages.Clear();
        UserClick(View(left), again + QPoint(1, 1));
        EXPECT_EQ(Points(left, false).size(), 3u) << "a second point on one spot";
        const int number = again == at ? placed : 1;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                        "На этом месте снимка уже стоит стереоточка " +
                                        std::to_string(number) + ". Укажите другое место."});
    }
    // The partner still pairs with the point placed.
    UserClick(View(right), At(right, ground[nextGround - 1]));
    ASSERT_EQ(Points(right, false).size(), 3u);
    EXPECT_EQ(Points(right, false).back()->number, placed);
    EXPECT_NE(Plan().FindNodeByNumber(placed, Page(left)->pageNumber, Page(right)->pageNumber),
              nullptr);
    CloseWithEsc(D::MapNode);

    // Mono: the same on a mono point; a stereo point's target takes a mono
    // point too.
    messages.Clear();
    usermenu::Choose(*frame, "Обработка снимков", 32816);
    const QPoint mono = Free(right);
    UserClick(View(right), mono);
    ASSERT_EQ(Points(right, true).size(), 1u);
    UserClick(View(right), mono);
    EXPECT_EQ(Points(right, true).size(), 1u);
    UserClick(View(right), PointPixel(right, 2));
    EXPECT_EQ(Points(right, true).size(), 2u);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "На этом месте снимка уже стоит моно точка 1. Укажите другое место."}));
    CloseWithEsc(D::MapNodeMono);

    // "Линия": the second click on the first one's spot, and on the Plan
    // point the first one took, is refused; the first point stays.
    ViewWidget* view = View(ViewId::Plan);
    view->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
    MapNode* one = Plan().FindNodeByNumber(1, Page(left)->pageNumber, Page(right)->pageNumber);
    ASSERT_NE(one, nullptr);
    std::size_t lines = Plan().drawList.size();
    usermenu::Choose(*frame, "Рисование", 32797);
    ChooseNewLine();
    for (const std::pair<QPoint, QPoint> clicks :
         {std::pair{PlanPixel({3.0, 3.0}), PlanPixel({3.0, 3.0})},
          std::pair{PlanPixel(one->position), PlanPixel(one->position) + QPoint(2, 0)}}) {
        messages.Clear();
        UserClick(view, clicks.first);
        UserClick(view, clicks.second);
        EXPECT_EQ(Plan().drawList.size(), lines) << "a line of one spot";
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                        "Линия строится по двум разным точкам, а вторая точка "
                                        "совпадает с первой. Укажите вторую точку линии в "
                                        "другом месте Плана."});
        // The next click elsewhere ends the line from the first point.
        UserClick(view, PlanPixel({-3.0, 3.0}));
        ASSERT_EQ(Plan().drawList.size(), ++lines);
        const Shape* line = Plan().drawList.back();
        ASSERT_EQ(line->points.size(), 2u);
        if (clicks.first == PlanPixel(one->position))
            EXPECT_EQ(line->points[0].nodeNumber, 1);
        EXPECT_NE(line->points[0].x, line->points[1].x);
    }
    CloseWithEsc(D::Parall);
}

// Two measuring objects worked as the help pages say, one click for every
// step: the series given in "Установка ориентира", the stereo points of each
// pair clicked on one photo and then on the other (starting on either), the
// stitch line clicked on a photo of each series, first point then second.
// Saved and opened by the program started anew, every point stands where
// the scene has it, and each stitch line runs between the points clicked.
TEST_F(PhotoClicksTest, TwoSeriesWorkedClickByClickAsTheHelpSaysReopenAsTheScene) {
    ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(false));
    QTest::mouseClick(ToolButton(32775), Qt::LeftButton);  // "Ориентир"
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    ASSERT_NO_FATAL_FAILURE(ShowPair("third", "fourth"));
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    number->setValue(2);
    Press(Control<QPushButton>(D::Orient, "10428"));  // "Расп. квадрат"
    CloseWithEsc(D::Orient);
    ASSERT_EQ(PhotoNamed("third")->orientNumber, 2);
    ASSERT_EQ(PhotoNamed("left")->orientNumber, 1);

    // Three points of the ground, the first two the ends of the stitch lines.
    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "right"));
    std::vector<cv::Point3d> points;
    for (const cv::Point3d& p : ground)
        if (cv::norm(p) < 3 && (points.empty() || cv::norm(p - points.back()) > 1.5))
            if (points.size() < 3)
                points.push_back(p);
    ASSERT_EQ(points.size(), 3u);
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        SCOPED_TRACE(a);
        ASSERT_NO_FATAL_FAILURE(ShowPair(a, b));
        usermenu::Choose(*frame, "Обработка снимков", 32774);
        ASSERT_EQ(FrameState().iMode, ToolMode::MapNode);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Every other point is begun on the right photo.
            const ViewId first = i % 2 ? ViewId::RightPhoto : ViewId::LeftPhoto;
            UserClick(View(first), At(first, points[i]));
            UserClick(View(Other(first)), At(Other(first), points[i]));
        }
        CloseWithEsc(D::MapNode);
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            EXPECT_EQ(Points(v, false).size(), points.size());
    }
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    ASSERT_NO_FATAL_FAILURE(ShowPair("left", "third"));
    usermenu::Choose(*frame, "Вид", 32830);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        for (int end = 0; end < 2; ++end)
            UserClick(View(v), At(v, points[end]));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    frame->ResetMode(false);

    const std::string document = folder + "/два объекта по справке.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        SCOPED_TRACE(a);
        Manag* pa = PhotoNamed(a);
        Manag* pb = PhotoNamed(b);
        ASSERT_TRUE(pa && pb);
        ManagPlan& plan = frame->plans.Plan(pa->orientNumber);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            ASSERT_NE(pb->FindNode(n), nullptr) << n;
            MapNode* node = plan.FindPlanNode(pa->FindNode(n));
            ASSERT_NE(node, nullptr) << n;
            // Clicks are whole device pixels: a few centimetres on the ground.
            EXPECT_NEAR(node->position.x, points[i].x, 0.08) << n;
            EXPECT_NEAR(node->position.y, points[i].y, 0.08) << n;
        }
    }
    // Each photo's stitch line runs from the point of the first scene point
    // to that of the second.
    for (const char* photo : {"left", "third"}) {
        OrientLine* line = PhotoNamed(photo)->FindOrientLine();
        ASSERT_NE(line, nullptr) << photo;
        ASSERT_TRUE(line->HasBothEnds());
        EXPECT_EQ(line->nodeA->number, 1) << photo;
        EXPECT_EQ(line->nodeB->number, 2) << photo;
    }
}

// "Установка ориентира" opens where it leaves the photo views' stepping
// buttons, which the help sends the user to with the window open, free.
TEST_F(PhotoClicksTest, TheMeasuringObjectWindowLeavesTheSteppingButtonsFree) {
    ASSERT_NO_FATAL_FAILURE(LoadFourPhotos(false));
    for (QSize size : {QSize(1400, 900), QSize(1280, 1000), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        frame->resize(size);
        QApplication::processEvents();
        QTest::mouseClick(ToolButton(32775), Qt::LeftButton);
        QDialog* dialog = Dialog(D::Orient);
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        const QRect window = dialog->frameGeometry();
        EXPECT_TRUE(frame->frameGeometry().contains(window)) << "inside the main window";
        for (const SmallButtDlg* steps : {frame->pLeftSmallButtDlg, frame->pRightSmallButtDlg})
            for (const QToolButton* b : {steps->PreviousButton(), steps->NextButton()}) {
                const QRect button(b->mapToGlobal(QPoint(0, 0)), b->size());
                EXPECT_FALSE(window.intersects(button)) << b->text().toStdString();
            }
        CloseWithEsc(D::Orient);
    }
}

// The first steps' page tells how the photos are stepped, how a point on a
// photo is moved and how an object is deleted, in the names the window
// shows; no page sends the user above the views for the stepping buttons.
TEST_F(PhotoClicksTest, TheFirstStepsPageNamesTheSteppingAndEditingAsTheWindowShows) {
    std::set<QString> shown;
    showntexts::Add(*frame, shown);
    const auto page = [](const char* topic) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(HelpPagePath(topic), bytes)) << topic;
        return QString::fromUtf8(bytes);
    };
    const QString begin = page("begin.htm");
    for (const char* name : {"&lt;&lt;", "&gt;&gt;", "Редактирование", "Изменить положение",
                             "Удалить объект"}) {
        const QString span = QString::fromUtf8("<span class=\"ui\">%1</span>").arg(name);
        EXPECT_TRUE(begin.contains(span)) << name;
        QString text = QString::fromUtf8(name);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        EXPECT_TRUE(shown.count(text)) << name;
    }
    EXPECT_TRUE(begin.contains(QStringLiteral("Delete")));
    for (const char* topic : {"begin.htm", "MultiOrient.htm"})
        EXPECT_FALSE(page(topic).contains(QString::fromUtf8("над видами"))) << topic;
}
