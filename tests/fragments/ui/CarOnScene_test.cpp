#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/FragmentGeometry.h"
#include "fragments/ui/CarSetDlg.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragShowDlg.h"
#include "model/MainFrameState.h"
#include "model/ToolMode.h"
#include "model/XmlDoc.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/fragments/ui/CarPlacing.h"

// Cars placed with the car dialog and fragments with the library on the Plan
// of a measured scene, through the program as it starts; the document saved
// and opened by the program started anew.
namespace {

using namespace carplacing;

// Two shades of a pixel that no rounding of a drawn edge gives.
bool Apart(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) > 40 || std::abs(a.green() - b.green()) > 40 ||
           std::abs(a.blue() - b.blue()) > 40;
}

class CarOnSceneTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        // Template files are opened under an exclusive lock: tests running
        // at the same time in other processes use copies of their own.
        qputenv("MRV_DATA_DIR", QByteArray::fromStdString(cartemplates::PrivateDataFolder()));
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadPhotosAndRecognise();
        if (HasFatalFailure())
            return;
        MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}});
        FitPlan();
    }
    void TearDown() override {
        SceneDocumentTest::TearDown();
        qunsetenv("MRV_DATA_DIR");
    }

    // The Plan point the view takes for a click on `at`: clicks are whole
    // pixels.
    PointD Clicked(PointD at) {
        const QPoint device = PlanPixel(at);
        PointD p{double(device.x()), double(device.y())};
        View(ViewId::Plan)->Port().DeviceToWorld(p);
        return p;
    }
    // The Plan as the window shows it after "Вид" -> "План", fitted to the
    // scene, with the pointer resting on `rest`.
    QImage ShownPlan(PointD rest) {
        usermenu::Choose(*frame, "Вид", 32773);
        FitPlan();
        HoverPlan(rest);
        return windowgrab::SettledShown(View(ViewId::Plan));
    }
    // The Plan point the view takes for a click on a device pixel.
    PointD WorldAt(QPoint device) {
        PointD p{double(device.x()), double(device.y())};
        View(ViewId::Plan)->Port().DeviceToWorld(p);
        return p;
    }
    // Wheel notches on the Plan with the pointer on `at`, which stays put.
    void ZoomPlanAt(PointD at, int notches) {
        ViewWidget* view = View(ViewId::Plan);
        HoverPlan(at);
        const QPointF device = PlanPixel(at);
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(device, view->mapToGlobal(device), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
    }
    // A click on the Plan after a button of a tool window activates the main
    // window first, and the Plan view takes the focus back, as here.
    void BackToTheMainWindow() {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        ASSERT_TRUE(QTest::qWaitFor([&] { return View(ViewId::Plan)->hasFocus(); }, 5000));
        // The clicks come a second after the focus, when they place.
        clock.Pass(1000);
    }
    // "Рисование" -> "Параметрич. автомобиль", the anchor clicked on the car,
    // "Установить фрагмент": the car the Plan places and its anchor.
    void StartPlacingCar(CarFrag*& car, PointD& anchor) {
        usermenu::Choose(*frame, "Рисование", 32808);
        auto* d = dynamic_cast<CarSetDlg*>(Dialog(D::CarSet));
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        ASSERT_TRUE(CarFillsPreview(d->Preview()));
        anchor = ClickAnchor(d->Preview(), {0.85, 0.3});
        Press(d->placeButton);
        ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        car = dynamic_cast<CarFrag*>(Plan().placedShape);
        ASSERT_NE(car, nullptr);
        TurnToThePlan();
    }
    static PointD Stored(PointD p) {
        return {XmlDoc::StoredDouble(p.x), XmlDoc::StoredDouble(p.y)};
    }
    // The points of the document's one object of `type` on its Plan.
    std::array<PointD, 2> StoredEnds(const std::string& document, const std::string& type) {
        const std::string plan = PlanStream(document);
        EXPECT_EQ(scenedoc::Occurrences(plan, "type=\"" + type + "\""), 1) << type;
        const std::size_t at = plan.find("type=\"" + type + "\"");
        std::array<PointD, 2> out{};
        for (int i = 0; i < 2; ++i) {
            const std::size_t point = plan.find(i == 0 ? "<vecBeg>" : "<vecEnd>", at);
            EXPECT_NE(point, std::string::npos);
            EXPECT_TRUE(
                platform::ParseDoublePrefix(savedfiles::ElementText(plan, "x", point), out[i].x));
            EXPECT_TRUE(
                platform::ParseDoublePrefix(savedfiles::ElementText(plan, "y", point), out[i].y));
        }
        return out;
    }
    // The Plan fitted to the scene as the window shows it before saving and
    // after the program started anew on the document: alike where the
    // outline lies, which covers more than `area` pixels, more than one in
    // `share` of them drawn.
    void ExpectShownAlike(const QImage& shown, const QImage& reopened,
                          const std::array<PointD, 4>& outline, int area = 500, int share = 10) {
        ASSERT_EQ(reopened.size(), shown.size());
        QRect where;
        for (PointD c : outline)
            where |= QRect(PlanPixel(c), QSize(1, 1));
        where = where.adjusted(-3, -3, 3, 3) & shown.rect();
        ASSERT_GT(where.width() * where.height(), area) << "the shape is seen";
        int differ = 0, drawn = 0;
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x) {
                differ += Apart(shown.pixelColor(x, y), reopened.pixelColor(x, y));
                drawn += shown.pixelColor(x, y) != QColor(Qt::white);
            }
        EXPECT_EQ(differ, 0) << "the Plan shows the shape where it was";
        EXPECT_GT(drawn, where.width() * where.height() / share) << "the shape is drawn";
    }
    static const std::array<PointD, 4>& Outline(const CarFrag& f) { return f.Corners(); }
    static const std::array<PointD, 4>& Outline(const BmpRectFrag& f) { return f.corners; }
    // The Plan shown with the pointer on `rest`, exported and saved as
    // `name`: the one object of `type` stores its two points as `held`; the
    // program started anew on the document lists one `Frag` on the Plan
    // with the same corners, shown where it was, and exports the same DXF.
    template <class Frag>
    void ExpectSavedAndReopenedAsShown(const std::string& name, const std::string& type,
                                       std::vector<Shape*> (ManagPlan::*listed)() const,
                                       const PointD (&held)[2],
                                       const std::array<PointD, 4>& corners, PointD rest) {
        const QImage shown = ShownPlan(rest);
        const scenedoc::DxfContent dxf = ExportDxf(name + " до.dxf");
        const std::string document = Save(name + ".mrv");
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::array<PointD, 2> stored = StoredEnds(document, type);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(stored[i].x, held[i].x) << i;
            EXPECT_EQ(stored[i].y, held[i].y) << i;
        }

        Start({"mrv", QString::fromStdString(document)});
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        const std::vector<Shape*> fragments = (Plan().*listed)();
        ASSERT_EQ(fragments.size(), 1u);
        const auto* back = dynamic_cast<Frag*>(fragments.front());
        ASSERT_NE(back, nullptr);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Outline(*back)[k].x, corners[k].x, 1e-9) << k;
            EXPECT_NEAR(Outline(*back)[k].y, corners[k].y, 1e-9) << k;
        }
        ExpectShownAlike(shown, ShownPlan(rest), corners);
        const scenedoc::DxfContent exported = ExportDxf(name + " после.dxf");
        EXPECT_TRUE(exported == dxf) << scenedoc::Describe(dxf) << "\n"
                                     << scenedoc::Describe(exported);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
};

// "Рисование" -> "Параметрич. автомобиль", the anchor clicked on the car,
// "Установить фрагмент", then a double click on the Plan: the first click
// gives the anchor point, the second lands on the same spot and gives no
// direction, so it is refused with its reason. The car keeps turning with the pointer and
// a click elsewhere places it. Saved and opened by the program started
// anew, the car is where it was shown: in the window, in the document, and
// the DXF export is the same.
TEST_F(CarOnSceneTest, ADoubleClickLeavesTheCarTurningUntilAClickElsewherePlacesIt) {
    ViewWidget* view = View(ViewId::Plan);
    CarFrag* car = nullptr;
    PointD anchor;
    ASSERT_NO_FATAL_FAILURE(StartPlacingCar(car, anchor));

    // Turned by the pointer first, then back on one spot for the double click.
    const PointD spot{-1, 2.5}, elsewhere{2.5, 3}, aside{3, -3.5};
    HoverPlan(spot);
    QTest::mouseClick(view, Qt::LeftButton, {}, PlanPixel(spot));
    view->repaint();
    HoverPlan(elsewhere);
    HoverPlan(spot);
    QTest::mouseClick(view, Qt::LeftButton, {}, PlanPixel(spot));
    QTest::mouseDClick(view, Qt::LeftButton, {}, PlanPixel(spot));
    QTest::mouseRelease(view, Qt::LeftButton, {}, PlanPixel(spot));
    view->repaint();
    // Each click on the anchor's spot is refused with its reason.
    ASSERT_FALSE(messages.Texts().empty());
    for (const std::string& text : messages.Texts())
        EXPECT_EQ(text, fraggeo::kNoDirectionText);
    messages.Clear();
    EXPECT_FALSE(car->IsComplete());
    EXPECT_EQ(car->points.size(), 1u);
    EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    EXPECT_TRUE(Plan().bCreating) << "the car still waits for its direction";
    EXPECT_TRUE(Plan().ListCarFrags().empty());
    HoverPlan(aside);
    ExpectHangsAt(*car, Clicked(spot), Clicked(aside));

    // A click elsewhere places it, turned towards that click.
    ClickPlan(elsewhere);
    ASSERT_TRUE(car->IsComplete());
    ASSERT_EQ(Plan().ListCarFrags().size(), 1u);
    EXPECT_EQ(Plan().ListCarFrags().front(), car);
    EXPECT_FALSE(Plan().bCreating) << "one car per placement";
    const PointD clicked[2] = {Clicked(spot), Clicked(elsewhere)};
    ExpectHangsAt(*car, clicked[0], clicked[1]);
    EXPECT_NEAR(car->anchorOffset.x, anchor.x, 1e-9);
    EXPECT_NEAR(car->anchorOffset.y, anchor.y, 1e-9);
    const std::array<PointD, 4> corners = car->Corners();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // What the user sees and exports, then saved with the two clicks.
    const QImage shown = ShownPlan(aside);
    const scenedoc::DxfContent dxf = ExportDxf("до.dxf");
    const std::string document = Save("машина.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string plan = PlanStream(document);
    ASSERT_EQ(scenedoc::Occurrences(plan, "type=\"CarFrag\""), 1);
    const std::size_t at = plan.find("type=\"CarFrag\"");
    for (int i = 0; i < 2; ++i) {
        const std::size_t point = plan.find(i == 0 ? "<vecBeg>" : "<vecEnd>", at);
        ASSERT_NE(point, std::string::npos);
        PointD stored{std::nan(""), std::nan("")};
        EXPECT_TRUE(
            platform::ParseDoublePrefix(savedfiles::ElementText(plan, "x", point), stored.x));
        EXPECT_TRUE(
            platform::ParseDoublePrefix(savedfiles::ElementText(plan, "y", point), stored.y));
        EXPECT_NEAR(stored.x, clicked[i].x, 1e-4);
        EXPECT_NEAR(stored.y, clicked[i].y, 1e-4);
    }

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Its window active, as it was when the clicks placed the car: the
    // focused Plan is framed and shows the pointer's place.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    view = View(ViewId::Plan);
    view->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
    FitPlan();
    const std::vector<Shape*> cars = Plan().ListCarFrags();
    ASSERT_EQ(cars.size(), 1u);
    const auto* back = dynamic_cast<CarFrag*>(cars.front());
    ASSERT_NE(back, nullptr);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(back->Corners()[k].x, corners[k].x, 1e-4) << k;
        EXPECT_NEAR(back->Corners()[k].y, corners[k].y, 1e-4) << k;
    }
    // Where the car lies the window shows what it showed before saving (the
    // car seen large); the stored points keep six digits, so edges may shade
    // a little otherwise.
    ASSERT_NO_FATAL_FAILURE(ExpectShownAlike(shown, ShownPlan(aside), corners, 5000, 3));
    const scenedoc::DxfContent exported = ExportDxf("после.dxf");
    EXPECT_TRUE(exported == dxf) << scenedoc::Describe(dxf) << "\n" << scenedoc::Describe(exported);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// At a deep zoom (55 wheel notches) two Plan clicks one screen pixel apart
// are one point to the document, which keeps six significant digits: the
// second is refused with its reason and the car waits for its direction. A
// click a little farther places it, its points held as they are stored, so
// that the direction shown is the one saved, though the unrounded clicks
// point elsewhere. Saved and opened by the program started anew, the car is
// where it was shown: on the Plan, in the document and in the DXF export.
TEST_F(CarOnSceneTest, AtADeepZoomTheCarIsSavedAsShownOrItsSecondClickIsRefused) {
    CarFrag* car = nullptr;
    PointD anchor;
    ASSERT_NO_FATAL_FAILURE(StartPlacingCar(car, anchor));

    const PointD spot{-1.2, 2.7}, rest{3, -3.5};
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    ZoomPlanAt(spot, 55);
    const QPoint base = PlanPixel(spot);
    // A pixel whose right neighbour is stored as the same point, and a pixel
    // a little farther whose stored direction is well off the clicked one.
    auto storedAlike = [&](QPoint a, QPoint b) {
        const PointD p = Stored(WorldAt(a)), q = Stored(WorldAt(b));
        return p.x == q.x && p.y == q.y;
    };
    auto turn = [](PointD a, PointD b) { return std::atan2(b.y - a.y, b.x - a.x); };
    std::optional<QPoint> first, third;
    for (int dx = 0; dx < 200 && !first; ++dx)
        if (storedAlike(base + QPoint(dx, 0), base + QPoint(dx + 1, 0)))
            first = base + QPoint(dx, 0);
    ASSERT_TRUE(first) << "a pair of pixels stored alike";
    for (int dx = 20; dx < 120 && !third; ++dx) {
        const QPoint q = *first + QPoint(dx, -dx / 3);
        const PointD a = WorldAt(*first), b = WorldAt(q);
        const double off =
            std::remainder(turn(Stored(a), Stored(b)) - turn(a, b), 2 * std::numbers::pi);
        if (!storedAlike(*first, q) && std::abs(off) > 0.1)
            third = q;
    }
    ASSERT_TRUE(third) << "a click whose stored direction differs from the clicked one";

    ClickPlanPixel(*first);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(car->points.size(), 1u) << "the first click after the button is taken";
    ClickPlanPixel(*first + QPoint(1, 0));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{fraggeo::kNoDirectionText});
    messages.Clear();
    EXPECT_FALSE(car->IsComplete());
    EXPECT_TRUE(Plan().bCreating) << "the car still waits for its direction";
    ClickPlanPixel(*third);
    ASSERT_TRUE(car->IsComplete());
    ASSERT_EQ(Plan().ListCarFrags().size(), 1u);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Hung on the stored points, turned the stored way.
    const PointD held[2] = {Stored(WorldAt(*first)), Stored(WorldAt(*third))};
    ExpectHangsAt(*car, held[0], held[1]);
    EXPECT_NEAR(std::remainder(turn(car->Corners()[0], car->Corners()[1]) - turn(held[0], held[1]),
                               2 * std::numbers::pi),
                0, 1e-9);
    const std::array<PointD, 4> corners = car->Corners();
    ExpectSavedAndReopenedAsShown<CarFrag>("глубоко", "CarFrag", &ManagPlan::ListCarFrags, held,
                                           corners, rest);
}

// "Рисование" -> "Фрагмент", a road sign chosen in the library, its anchor
// clicked in the preview, "Установить фрагмент", then at once the two Plan
// clicks the help describes: the first, which brings the focus back to the
// Plan, puts the anchor point, the second gives the direction, and the sign
// is placed. A click after that is not taken, and the status bar says why.
// Saved and opened by the program started anew, the sign is where it was
// shown: on the Plan, in the document and in the DXF export.
TEST_F(CarOnSceneTest, ARoadSignIsPlacedByTheTwoClicksTheHelpDescribes) {
    frame->projectData.iFragNoRotate = 0;
    usermenu::Choose(*frame, "Рисование", 32796);
    FragSetDlg* dlg = FragSetDlgInstance();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const QList<QTreeWidgetItem*> signs = dlg->tree->findItems(
        QStringLiteral("Уступите дорогу"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(signs.size(), 1);
    dlg->tree->setCurrentItem(signs.front());
    FragShowDlg* preview = dlg->Preview();
    const int area = preview->width() * preview->height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowgrab::Coloured(preview) > area / 10; }, 60000))
        << "the sign is shown in the preview";
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    ASSERT_NE(preview->Manager().AnchorNode(), nullptr);
    Press(dlg->placeButton);
    ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    auto* sign = dynamic_cast<BmpRectFrag*>(Plan().placedShape);
    ASSERT_NE(sign, nullptr);

    const PointD at{-1, 2.5}, towards{1.5, 3.5}, later{2.5, -2}, rest{3, -3.5};
    ASSERT_NO_FATAL_FAILURE(BackToTheMainWindow());
    ClickPlan(at);
    EXPECT_EQ(sign->points.size(), 1u) << "the first click puts the anchor point";
    ClickPlan(towards);
    ASSERT_TRUE(sign->IsComplete());
    ASSERT_EQ(Plan().ListBmpRectFrags().size(), 1u);
    EXPECT_FALSE(Plan().bCreating);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const PointD held[2] = {Stored(Clicked(at)), Stored(Clicked(towards))};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sign->points[i].x, held[i].x) << i;
        EXPECT_EQ(sign->points[i].y, held[i].y) << i;
    }
    const std::array<PointD, 4> corners = sign->corners;
    ClickPlan(later);
    EXPECT_EQ(Plan().ListBmpRectFrags().size(), 1u);
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), kPlacedText);

    ExpectSavedAndReopenedAsShown<BmpRectFrag>("знак", "BmpRect", &ManagPlan::ListBmpRectFrags,
                                               held, corners, rest);
}

}  // namespace
