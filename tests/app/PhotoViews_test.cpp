#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QRectF>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/MainFrame.h"
#include "app/SmallButtDlg.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/PictureCache.h"
#include "model/TsNode.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "orientation/LineView.h"
#include "orientation/MapNodeOrient.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Two photos of the synthetic scene in the two photo views, posed, and real
// clicks on the pixels where the cameras see a point.
class PhotoViewsTest : public TwoPhotosTest {
protected:
    const scene::TrueCamera& CameraOf(ViewId v) { return used[v == ViewId::LeftPhoto ? 0 : 1]; }
    const std::vector<scene::TrueCamera> cameras = scene::Cameras();

    // Places a stereo point on the left photo and checks that its epipolar
    // curve shows on the right photo as an unbroken line of its colour laid
    // over what was there: at least one pixel of every column or row it spans.
    void ExpectEpipolarCurveSeen(const cv::Point3d& p) {
        ViewWidget* view = frame->View(ViewId::RightPhoto);
        const QImage before = windowgrab::SettledShown(view);
        FrameState().iMode = ToolMode::MapNode;
        Click(ViewId::LeftPhoto, p);
        QColor colour;
        QRectF span;
        for (Shape* s : Right()->nodeList) {
            auto* lv = dynamic_cast<LineView*>(s);
            if (!lv)
                continue;
            colour = lv->pen.color();
            for (const DimPoint& end : lv->points) {
                const QPoint d = twophotos::Device(*frame, ViewId::RightPhoto, {end.x, end.y});
                span |= QRectF(d, QSizeF(1, 1));
            }
        }
        ASSERT_TRUE(colour.isValid()) << "the epipolar curve is traced";
        span &= QRectF(view->rect());
        const QImage after = windowgrab::SettledShown(view);
        ASSERT_EQ(after.size(), before.size());
        const double a = colour.alphaF();
        auto near = [a](int top, int below, int got) {
            return std::abs(a * top + (1 - a) * below - got) <= 4;
        };
        int n = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb was = before.pixel(x, y), is = after.pixel(x, y);
                n += was != is && near(colour.red(), qRed(was), qRed(is)) &&
                     near(colour.green(), qGreen(was), qGreen(is)) &&
                     near(colour.blue(), qBlue(was), qBlue(is));
            }
        const double length = std::max(span.width(), span.height());
        EXPECT_GT(length, 250) << "the curve crosses the photo";
        EXPECT_GE(n, 0.95 * length);
    }
};

}  // namespace

TEST_F(PhotoViewsTest, StereoPointClickedOnBothPhotosGoesOnThePlan) {
    const cv::Point3d p{0.4, 0.3, 1.8};
    FrameState().iMode = ToolMode::MapNode;
    Click(ViewId::LeftPhoto, p);
    EXPECT_TRUE(FrameState().stereoPending);
    EXPECT_TRUE(Page(ViewId::RightPhoto)->HasLineView()) << "the epipolar curve is traced";
    QTest::mouseMove(frame->View(ViewId::RightPhoto), At(ViewId::RightPhoto, p));
    EXPECT_FALSE(frame->View(ViewId::RightPhoto)->readout.empty());
    Click(ViewId::RightPhoto, p);
    EXPECT_FALSE(FrameState().stereoPending);

    MapNode* planNode = frame->plans.Plan(1).FindNodeByNumber(
        1, Page(ViewId::LeftPhoto)->pageNumber, Page(ViewId::RightPhoto)->pageNumber);
    ASSERT_NE(planNode, nullptr);
    // A click is a whole device pixel; a device pixel is several photo pixels here.
    const double tolerance = 0.05;
    EXPECT_NEAR(planNode->X, p.x, tolerance);
    EXPECT_NEAR(planNode->Y, p.y, tolerance);
    EXPECT_NEAR(planNode->Z, p.z, tolerance);
}

// The curve's pen is a small part of a photo pixel, and a photo pixel a small
// part of a device pixel at fit zoom: still the curve must be seen whole.
TEST_F(PhotoViewsTest, EpipolarCurveIsSeenAtFitZoom) {
    ASSERT_LT(frame->View(ViewId::RightPhoto)->Port().Transform().m11(), 0.2);
    ExpectEpipolarCurveSeen({0.4, 0.3, 1.8});
}

TEST_F(PhotoViewsTest, EpipolarCurveIsSeenOnPortraitPhotos) {
    const scene::TrueCamera south =
        scene::LookAt("south, portrait", {1.5, -8.5, 3.5}, {0.0, 0.0, 0.6}, {0, 0, 1}, 3000, 4000);
    twophotos::StageCameras(*frame, used, {cameras[1], south});
    ASSERT_EQ(Right()->pagePicture->imageHeight, 4000);
    ASSERT_LT(frame->View(ViewId::RightPhoto)->Port().Transform().m11(), 0.2);
    ExpectEpipolarCurveSeen({0.4, 0.3, 1.8});
}

TEST_F(PhotoViewsTest, MonoPointAndRefusals) {
    const cv::Point3d ground{0.85, -0.85, 0};
    FrameState().iMode = ToolMode::MapNodeMono;
    Click(ViewId::LeftPhoto, ground);
    ASSERT_EQ(Page(ViewId::LeftPhoto)->CountMonoNodes(), 1);
    MapNode* mono = frame->plans.Plan(1).FindMonoByNumber(1, Page(ViewId::LeftPhoto)->pageNumber);
    ASSERT_NE(mono, nullptr);
    EXPECT_NEAR(mono->X, ground.x, 0.05);
    EXPECT_NEAR(mono->Y, ground.y, 0.05);

    // A photo without a measuring object refuses points.
    Manag* left = Page(ViewId::LeftPhoto);
    left->nodeList.DeleteAll();
    Click(ViewId::LeftPhoto, ground);
    EXPECT_EQ(messages.Texts().back(), "Установите мерный объект на снимок");
}

TEST_F(PhotoViewsTest, UndoAndRedoKeysMarkTheDocumentModified) {
    FrameState().bModified = false;
    QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(FrameState().bModified);
    FrameState().bModified = false;
    QTest::keyClick(frame.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(FrameState().bModified);
}

TEST(PhotoCaption, NumberAndMeasuringObject) {
    struct Case {
        int page, orient, multi;
        std::string text;
    };
    for (const Case& c : {Case{3, 2, 2, "3(м.о.№2)"}, Case{3, 2, 1, "3"},
                          Case{1, 1, 6, "1(м.о.№1)"}, Case{0, 2, 2, ""}, Case{-1, 1, 1, ""}}) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ViewWidget::PageCaption(c.page, c.orient, c.multi), c.text);
    }
}

// Showing a page sets its caption, clears the selected node and highlights the
// standpoints of both shown photos on the Plan; clearing the document clears it.
TEST_F(PhotoViewsTest, ShowingAPageSetsItsCaptionAndHighlightsStandpoints) {
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    left->pageNumber = 4;
    left->orientNumber = 2;
    right->pageNumber = 5;
    frame->projectData.iMultiOrient = 2;
    std::vector<TsNode*> standpoints;
    for (int n : {4, 5, 6}) {
        auto* t = new TsNode;
        t->number = n;
        frame->plans.Shown().nodeList.Add(t);
        standpoints.push_back(t);
    }
    FrameState().iSelNode = 7;
    FrameState().iSelPage1 = 4;

    frame->ShowPage(ViewId::LeftPhoto, left);
    EXPECT_EQ(frame->View(ViewId::LeftPhoto)->Caption(), "4(м.о.№2)");
    EXPECT_EQ(FrameState().iSelNode, NodeRef::kNone);
    EXPECT_EQ(FrameState().iSelPage1, NodeRef::kNone);
    EXPECT_EQ(standpoints[0]->highlight, 4);
    EXPECT_EQ(standpoints[1]->highlight, 5);
    EXPECT_EQ(standpoints[2]->highlight, 0);

    frame->projectData.iMultiOrient = 1;
    frame->ShowPage(ViewId::RightPhoto, right);
    EXPECT_EQ(frame->View(ViewId::RightPhoto)->Caption(), "5");

    frame->ClearDocument();
    EXPECT_EQ(frame->View(ViewId::LeftPhoto)->Caption(), "");
    EXPECT_EQ(frame->View(ViewId::RightPhoto)->Caption(), "");
}

namespace {

void SendWheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The world point under a device pixel, as the view itself finds it.
PointD WorldUnder(ViewWidget* v, QPoint at) {
    SendMouse(v, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    return v->Port().cursorWorld;
}

}  // namespace

// In every view: the wheel zooms about the cursor, the middle button drags
// the picture with the cursor, and fitting brings back the fitted view.
TEST_F(PhotoViewsTest, ZoomAboutTheCursorPanAndFit) {
    for (ViewId id : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan}) {
        SCOPED_TRACE(static_cast<int>(id));
        ViewWidget* v = frame->View(id);
        if (id == ViewId::Plan)
            v->FitToWindow();
        const ViewPort::Matrix fitted = v->Port().GetMatrix();
        const double scale = std::fabs(double(fitted.m11));
        // A pixel of the view in world units, for the tolerances.
        const double pixel = 1.0 / scale;

        const QPoint cursor(v->width() / 3, v->height() / 4);
        const PointD before = WorldUnder(v, cursor);
        SendWheel(v, cursor, 120);
        EXPECT_GT(std::fabs(double(v->Port().GetMatrix().m11)), scale * 1.01);
        const PointD after = WorldUnder(v, cursor);
        EXPECT_NEAR(after.x, before.x, 0.01 * pixel);
        EXPECT_NEAR(after.y, before.y, 0.01 * pixel);
        SendWheel(v, cursor, -120);
        SendWheel(v, cursor, -120);
        EXPECT_LT(std::fabs(double(v->Port().GetMatrix().m11)), scale * 0.99);
        EXPECT_NEAR(WorldUnder(v, cursor).x, before.x, 0.01 * pixel);

        const QPoint from(v->width() / 2, v->height() / 2), to = from + QPoint(37, -21);
        const PointD grabbed = WorldUnder(v, from);
        SendMouse(v, QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
        SendMouse(v, QEvent::MouseMove, from + QPoint(10, 5), Qt::NoButton, Qt::MiddleButton);
        SendMouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton);
        SendMouse(v, QEvent::MouseButtonRelease, to, Qt::MiddleButton, Qt::NoButton);
        const double zoomed = 1.0 / std::fabs(double(v->Port().GetMatrix().m11));
        const PointD dropped = WorldUnder(v, to);
        EXPECT_NEAR(dropped.x, grabbed.x, 0.01 * zoomed);
        EXPECT_NEAR(dropped.y, grabbed.y, 0.01 * zoomed);
        // The drag is over: moving on leaves the picture where it is.
        const ViewPort::Matrix released = v->Port().GetMatrix();
        WorldUnder(v, to + QPoint(50, 50));
        EXPECT_EQ(v->Port().GetMatrix().dx, released.dx);

        v->FitToWindow();
        const ViewPort::Matrix refitted = v->Port().GetMatrix();
        EXPECT_FLOAT_EQ(refitted.m11, fitted.m11);
        EXPECT_NEAR(refitted.dx, fitted.dx, 1e-3);
        EXPECT_NEAR(refitted.dy, fitted.dy, 1e-3);
    }
}

TEST(PlanViewTexts, ReadoutAndTitle) {
    EXPECT_EQ(ViewWidget::PlanReadout(PointD{12.3456, -0.5}, 2), " X 12.35\n Y -0.50");
    EXPECT_EQ(ViewWidget::PlanReadout(PointD{0, 7}, 3), " X 0.000\n Y 7.000");
    EXPECT_EQ(ViewWidget::PlanTitle(0, 2), "Общий план ");
    EXPECT_EQ(ViewWidget::PlanTitle(3, 6), "Мерн.объект №3");
    EXPECT_EQ(ViewWidget::PlanTitle(1, 1), "");
}

// A right-button release opens the "Вид" menu at the cursor in every view.
TEST_F(PhotoViewsTest, RightButtonOpensTheViewMenu) {
    QMenu* menu = frame->ViewMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Вид"));
    for (ViewId id : {ViewId::LeftPhoto, ViewId::Plan}) {
        ViewWidget* v = frame->View(id);
        const QPoint at(40, 30);
        QTest::mouseClick(v, Qt::RightButton, {}, at);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->pos(), v->mapToGlobal(at));
        menu->hide();
    }
}

// The stepping panels sit in the photo views' bottom-right corners and step
// only when there is a third photo to step to.
TEST_F(PhotoViewsTest, SteppingPanelsShowTheNextPhoto) {
    SmallButtDlg* left = frame->pLeftSmallButtDlg;
    ASSERT_NE(left, nullptr);
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    EXPECT_EQ(left->geometry().bottomRight(), view->rect().bottomRight());
    EXPECT_EQ(left->NextButton()->toolTip(), QStringLiteral("Следующий снимок"));
    EXPECT_EQ(left->PreviousButton()->text(), QStringLiteral("<<"));
    frame->photoSet.UpdateNavigationButtons();
    EXPECT_FALSE(left->NextButton()->isEnabled());

    auto& pages = frame->photoSet.pages;
    auto third = scene::MakePage(*frame->camera, cameras[1], 1.7, 1.7);
    pages.push_back(third.release());
    int n = 1;
    for (Manag* p : pages)
        p->pageNumber = n++;
    frame->photoSet.UpdateNavigationButtons();
    ASSERT_TRUE(left->NextButton()->isEnabled());
    ASSERT_TRUE(frame->pRightSmallButtDlg->PreviousButton()->isEnabled());

    Manag* before = Page(ViewId::LeftPhoto);
    QTest::mouseClick(left->NextButton(), Qt::LeftButton);
    Manag* after = Page(ViewId::LeftPhoto);
    EXPECT_NE(after, before);
    EXPECT_EQ(view->Caption(), std::to_string(after->pageNumber));

    view->resize(view->width() - 50, view->height() - 20);
    EXPECT_EQ(left->geometry().bottomRight(), view->rect().bottomRight());
}

// Single keys in the views: Esc leaves the tool, Q/W/1/2 size the aiming
// marker only while points are set, F fits, Tab steps through the views.
TEST_F(PhotoViewsTest, SingleKeyCommands) {
    ViewWidget* left = frame->View(ViewId::LeftPhoto);
    left->setFocus();
    ProjectData& data = frame->projectData;
    data.sightRadius = 30.0f;
    data.sightStretch = 1.0f;

    FrameState().iMode = ToolMode::None;
    QTest::keyClick(left, Qt::Key_W);
    EXPECT_FLOAT_EQ(data.sightRadius, 30.0f);

    FrameState().iMode = ToolMode::MapNode;
    QTest::keyClick(left, Qt::Key_W);
    EXPECT_FLOAT_EQ(data.sightRadius, 40.0f);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(left, Qt::Key_Q);
    EXPECT_FLOAT_EQ(data.sightRadius, 20.0f);  // never below a step from 20
    QTest::keyClick(left, Qt::Key_2);
    QTest::keyClick(left, Qt::Key_2);
    QTest::keyClick(left, Qt::Key_1);
    EXPECT_NEAR(data.sightStretch, 1.02f, 1e-6);

    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);

    const ViewPort::Matrix fitted = left->Port().GetMatrix();
    left->Port().ZoomAt(120, PointD{10, 10});
    QTest::keyClick(left, Qt::Key_F);
    EXPECT_FLOAT_EQ(left->Port().GetMatrix().m11, fitted.m11);

    QTest::keyClick(left, Qt::Key_Tab);
    ViewWidget* right = frame->View(ViewId::RightPhoto);
    EXPECT_EQ(frame->ActiveView(), ViewId::RightPhoto);
    EXPECT_FALSE(right->WillIgnoreNextClick());
    QTest::keyClick(right, Qt::Key_Tab);
    EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
    QTest::keyClick(frame->View(ViewId::Plan), Qt::Key_Tab);
    EXPECT_EQ(frame->ActiveView(), ViewId::LeftPhoto);
}

// Moving the mouse over a photo repaints it from the scaled image already made.
TEST_F(PhotoViewsTest, MouseMovesRepaintWithoutDecodingAgain) {
    ViewWidget* v = frame->View(ViewId::LeftPhoto);
    QImage canvas = windowgrab::SettledShown(v);  // the first paint may start a decode
    PictureCache& cache = PictureCache::Instance();
    const auto misses = cache.Misses();
    for (int i = 0; i < 20; ++i) {
        SendMouse(v, QEvent::MouseMove, QPoint(50 + 7 * i, 40 + 3 * i), Qt::NoButton, Qt::NoButton);
        canvas = windowgrab::Shown(v);
    }
    EXPECT_EQ(cache.Misses(), misses);
    // The photo (plain grey) is what was painted there.
    int grey = 0;
    for (int y = 0; y < canvas.height(); y += 4)
        for (int x = 0; x < canvas.width(); x += 4)
            grey += canvas.pixelColor(x, y) == QColor(Qt::gray);
    EXPECT_GT(grey, canvas.width() * canvas.height() / 16 / 4);
}

// Every tool that puts a point on a photo takes it only on the picture: a
// click beside it places nothing and says so in the status bar, the same in
// every mode; the same click on the picture places the point.
TEST_F(PhotoViewsTest, PointsAreTakenOnlyOnThePicture) {
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    // Zoomed out about the middle, so there is ground on every side of the photo.
    ASSERT_TRUE(Left()->pagePicture->ContainsPoint(WorldUnder(view, view->rect().center())));
    for (int notch = 0; notch < 2; ++notch)
        SendWheel(view, view->rect().center(), -120);
    const int w = view->width(), h = view->height();
    const QPoint beside[] = {{4, h / 2}, {w / 2, 4}, {w - 4, h / 2}, {w / 2, h - 4}};
    for (QPoint at : beside)
        ASSERT_FALSE(Left()->pagePicture->ContainsPoint(WorldUnder(view, at)))
            << at.x() << "," << at.y();
    // A spot of the picture for each mode: a marked spot takes no second point.
    const QPoint spots[] = {At(ViewId::LeftPhoto, {0.85, -0.85, 0}),
                            At(ViewId::LeftPhoto, {0.4, 0.3, 0}),
                            At(ViewId::LeftPhoto, {-0.5, -0.4, 0})};

    // What the left photo holds: its shapes and the points of the one in the making.
    const auto placed = [this] {
        Manag* p = Left();
        std::size_t n = p->nodeList.size() + p->drawList.size();
        if (p->bCreating && p->placedShape)
            n += p->placedShape->GetOutlinePoints().size();
        return n;
    };
    struct Case {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"stereo point", [] { FrameState().iMode = ToolMode::MapNode; }},
        {"mono point", [] { FrameState().iMode = ToolMode::MapNodeMono; }},
        {"measuring-object corner", [this] { frame->ArmMeasuringObject(ViewId::LeftPhoto); }},
    };
    QStatusBar* status = frame->statusBar();
    int spot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint on = spots[spot++];
        ASSERT_TRUE(Left()->pagePicture->ContainsPoint(WorldUnder(view, on)));
        frame->ResetMode(false);
        c.start();
        const std::size_t before = placed();
        for (QPoint at : beside) {
            status->clearMessage();
            twophotos::Click(*frame, ViewId::LeftPhoto, at);
            EXPECT_EQ(placed(), before);
            EXPECT_EQ(status->currentMessage(), QStringLiteral("Точка вне снимка"));
        }
        status->clearMessage();
        twophotos::Click(*frame, ViewId::LeftPhoto, on);
        EXPECT_GT(placed(), before) << "on the picture the point is taken";
        EXPECT_TRUE(status->currentMessage().isEmpty());
    }
    EXPECT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());
}
