#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fragments/CarFrag.h"
#include "fragments/ui/CarSetDlg.h"
#include "model/MainFrameState.h"
#include "model/ToolMode.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/fragments/ui/CarPlacing.h"

// Cars placed with the car dialog on the Plan of a measured scene, through
// the program as it starts; the document saved and opened by the program
// started anew.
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

    qint64 now = 100'000;
};

// "Рисование" -> "Параметрич. автомобиль", the anchor clicked on the car,
// "Установить фрагмент", then a double click on the Plan: the first click
// gives the anchor point, the second lands on the same spot and gives no
// direction, so it is not taken. The car keeps turning with the pointer and
// a click elsewhere places it. Saved and opened by the program started
// anew, the car is where it was shown: in the window, in the document, and
// the DXF export is the same.
TEST_F(CarOnSceneTest, ADoubleClickLeavesTheCarTurningUntilAClickElsewherePlacesIt) {
    ViewWidget* view = View(ViewId::Plan);
    view->clock = [this] { return now; };
    usermenu::Choose(*frame, "Рисование", 32808);
    auto* d = dynamic_cast<CarSetDlg*>(Dialog(D::CarSet));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    ASSERT_TRUE(CarFillsPreview(d->Preview()));
    const PointD anchor = ClickAnchor(d->Preview(), {0.85, 0.3});
    Press(d->placeButton);
    now += 1500;  // clicks count a second after the Plan took the focus
    ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    auto* car = dynamic_cast<CarFrag*>(Plan().placedShape);
    ASSERT_NE(car, nullptr);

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
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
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
    FitPlan();
    const std::vector<Shape*> cars = Plan().ListCarFrags();
    ASSERT_EQ(cars.size(), 1u);
    const auto* back = dynamic_cast<CarFrag*>(cars.front());
    ASSERT_NE(back, nullptr);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(back->Corners()[k].x, corners[k].x, 1e-4) << k;
        EXPECT_NEAR(back->Corners()[k].y, corners[k].y, 1e-4) << k;
    }
    // Where the car lies the window shows what it showed before saving; the
    // stored points keep six digits, so edges may shade a little otherwise.
    const QImage reopened = ShownPlan(aside);
    ASSERT_EQ(reopened.size(), shown.size());
    QRect where;
    for (PointD c : corners)
        where |= QRect(PlanPixel(c), QSize(1, 1));
    where = where.adjusted(-3, -3, 3, 3) & shown.rect();
    ASSERT_GT(where.width() * where.height(), 5000) << "the car is seen large";
    int differ = 0, drawn = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x) {
            differ += Apart(shown.pixelColor(x, y), reopened.pixelColor(x, y));
            drawn += shown.pixelColor(x, y) != QColor(Qt::white);
        }
    EXPECT_EQ(differ, 0) << "the Plan shows the car where it was";
    EXPECT_GT(drawn, where.width() * where.height() / 3) << "the car is drawn";
    const scenedoc::DxfContent exported = ExportDxf("после.dxf");
    EXPECT_TRUE(exported == dxf) << scenedoc::Describe(dxf) << "\n" << scenedoc::Describe(exported);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

}  // namespace
