#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/ui/CarSetDlg.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/ToolMode.h"
#include "platform/FileDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/WindowGrab.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/fragments/ui/AnchorMark.h"
#include "tests/fragments/ui/CarPlacing.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace carplacing;

// The car dialog on the program as it starts: opened by its palette button,
// filled in like the user does, placing cars on the Plan.
class CarSetDlgTest : public PlanStage {
protected:
    void SetUp() override {
        const std::string data = cartemplates::PrivateDataFolder();
        qputenv("MRV_DATA_DIR", QByteArray::fromStdString(data));
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
    }
    void TearDown() override {
        platform::SetOpenFileHandler(nullptr);
        PlanStage::TearDown();
        start.reset();
        qunsetenv("MRV_DATA_DIR");
    }
    CarSetDlg* Open() {
        frame->PaletteCommand(10295)();
        QApplication::processEvents();
        return dynamic_cast<CarSetDlg*>(frame->DialogOf(CMainFrame::Dialog::CarSet));
    }
    void Type(CarSetDlg* d, double length, double width, double base, double overhang) {
        d->lengthEdit->setText(QString::number(length));
        d->widthEdit->setText(QString::number(width));
        d->baseEdit->setText(QString::number(base));
        d->overhangEdit->setText(QString::number(overhang));
    }
    void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    // The anchor click in the preview at a point of the car (metres from
    // its front left corner), then "Установить фрагмент" and two Plan clicks.
    CarFrag* Place(CarSetDlg* d, PointD anchor, PointD p0, PointD p1) {
        CarPreview* preview = d->Preview();
        PointD device{anchor.x, -anchor.y};
        preview->Port().WorldToDevice(device);
        QTest::mouseClick(preview, Qt::LeftButton, {},
                          QPoint(static_cast<int>(device.x), static_cast<int>(-device.y)));
        return PlaceByClicks(d, p0, p1);
    }
    // "Установить фрагмент" with the anchor already marked, and two Plan clicks.
    CarFrag* PlaceByClicks(CarSetDlg* d, PointD p0, PointD p1) {
        QTest::mouseClick(d->placeButton, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        TurnToThePlan();
        Click(p0.x, p0.y);
        Click(p1.x, p1.y);
        const auto cars = Plan().ListCarFrags();
        return cars.empty() ? nullptr : dynamic_cast<CarFrag*>(cars.back());
    }
};

TEST_F(CarSetDlgTest, TheDialogsSizesGiveThePieceScalesOrAreRefused) {
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::CarDialog);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(d->classText, "легковые");
    EXPECT_EQ(d->bodyText, "седан");
    EXPECT_EQ(d->widthLabel->text(), QString::fromUtf8("Ширина по зеркалам, мм"));
    struct Case {
        double length, width, base, overhang;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {4100, 1700, 2424, 651, true},  {5000, 2100, 3000, 1000, true},
        {4000, 1800, 3000, 1000, true}, {4000, 1800, 3000, 1001, false},
        {4000, 0, 3000, 500, false},    {0, 1800, 3000, 500, false},
        {3900, 1750, 2500, 0, true},
    };
    ProjectData& pd = frame->projectData;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.base));
        messages.Clear();
        CarFrag* car = d->Preview()->Manager().FindCar();
        ASSERT_NE(car, nullptr);
        const double frontBefore = car->Front()->widthFactor;
        Type(d, c.length, c.width, c.base, c.overhang);
        QTest::mouseClick(d->applyButton, Qt::LeftButton);
        // Remembered for the next opening, also when refused.
        EXPECT_TRUE(pd.bCarSizes);
        EXPECT_EQ(pd.carSizes[0], c.length);
        EXPECT_EQ(pd.carSizes[1], c.width);
        EXPECT_EQ(pd.carSizes[4], c.base);
        EXPECT_EQ(pd.carSizes[5], c.overhang);
        if (!c.accepted) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Некорректные размеры."});
            EXPECT_EQ(car->Front()->widthFactor, frontBefore);
            continue;
        }
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_DOUBLE_EQ(car->Front()->widthFactor, c.overhang);
        EXPECT_DOUBLE_EQ(car->Centre()->widthFactor, c.base);
        EXPECT_DOUBLE_EQ(car->Rear()->widthFactor, c.length - c.base - c.overhang);
        EXPECT_DOUBLE_EQ(car->Front()->heightFactor, c.width);
        EXPECT_DOUBLE_EQ(car->Rear()->heightFactor, c.width);
    }

    // The class "грузовые" with "джип" chosen takes the one truck body.
    Choose(d->bodyCombo, 3);
    EXPECT_EQ(d->bodyText, "джип");
    Choose(d->classCombo, 1);
    EXPECT_EQ(d->bodyText, "2-х осн.борт");
    EXPECT_EQ(d->bodyCombo->count(), 1);
    EXPECT_EQ(pd.iCarClass, 1);
    EXPECT_EQ(pd.iCarBody, 0);
    // The dialog wrote the width edit, so the side view keeps the width.
    Choose(d->viewCombo, 1);
    EXPECT_EQ(d->widthLabel->text(), QString::fromUtf8("Высота, мм"));
    EXPECT_TRUE(d->widthTyped);
    EXPECT_EQ(d->Preview()->Manager().FindCar()->vid, 2);
    messages.Clear();

    // A second choice closes it; the next opening shows and applies the
    // sizes applied last, refused ones with their message again.
    frame->PaletteCommand(10295)();
    QApplication::processEvents();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::CarSet));
    d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lengthEdit->text(), "3900");
    EXPECT_DOUBLE_EQ(d->Preview()->Manager().FindCar()->baza, 2500);
    EXPECT_TRUE(messages.Texts().empty());
    Type(d, 4000, 1800, 3000, 1001);
    QTest::mouseClick(d->applyButton, Qt::LeftButton);
    messages.Clear();
    frame->PaletteCommand(10295)();
    QApplication::processEvents();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Некорректные размеры."});
}

TEST_F(CarSetDlgTest, PlacingWithoutAnAnchorAsksForOne) {
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->placeButton, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите точку привязки на фрагменте"});
    EXPECT_EQ(FrameState().iMode, ToolMode::CarDialog);
}

// Without the templates the dialog says so and keeps its values.
TEST_F(CarSetDlgTest, MissingTemplatesAreToldAndTheValuesStay) {
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    const QString length = d->lengthEdit->text();
    const std::string empty = testenv::NewTempDir("notemplates");
    const QByteArray data = qgetenv("MRV_DATA_DIR");
    qputenv("MRV_DATA_DIR", QByteArray::fromStdString(empty));
    Choose(d->bodyCombo, 1);
    qputenv("MRV_DATA_DIR", data);
    EXPECT_EQ(
        messages.Texts(),
        std::vector<std::string>{"Не обнаружены шаблоны автомобилей. Переустановите программу."});
    EXPECT_EQ(d->lengthEdit->text(), length);
    EXPECT_NE(d->Preview()->Manager().FindCar(), nullptr) << "the preview keeps its car";
}

TEST_F(CarSetDlgTest, CarsOnTwoPlansAreSavedAndReopenedByTheProgram) {
    const std::string dir = testenv::NewTempDir("cars");
    std::vector<scene::TrueCamera> used;
    twophotos::Stage(*frame, used);
    frame->plans.Show(1);
    view->update();
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    Type(d, 4400, 1800, 2600, 850);
    QTest::mouseClick(d->applyButton, Qt::LeftButton);
    CarFrag* first = Place(d, {0.85, 0.9}, {3, 3}, {3, 8});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsComplete());
    EXPECT_DOUBLE_EQ(first->dlina, 4400);
    // Turned to +y, the car runs up the Plan from near the clicked point.
    EXPECT_NEAR(first->Corners()[1].y - first->Corners()[0].y, 4.4, 1e-9);
    const int firstPlan = Plan().orientNumber;

    // The side view of a truck on another plan.
    frame->plans.Show(firstPlan + 1);
    view->update();
    ASSERT_EQ(Plan().orientNumber, firstPlan + 1);
    FrameState().iMode = ToolMode::CarDialog;
    Choose(d->classCombo, 1);
    Choose(d->viewCombo, 1);
    CarFrag* second = Place(d, {1.0, 0.2}, {2, 2}, {7, 2});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->vid, 2);
    const double truckLength = second->dlina;

    const std::string document = dir + "/машины.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    frame->plans.Show(1);
    FrameState().bModified = true;
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    const std::vector<std::string> before = messages.Texts();
    EXPECT_TRUE(before.empty()) << before.front();

    frame.reset();
    start.reset();
    FrameState() = MainFrameState{};
    StartThroughProgram({"mrv", QString::fromStdString(document)});
    EXPECT_EQ(messages.Texts(), before) << "the document opens without a message";
    const auto a = frame->plans.Plan(firstPlan).ListCarFrags();
    const auto b = frame->plans.Plan(firstPlan + 1).ListCarFrags();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    const auto* car1 = dynamic_cast<CarFrag*>(a.front());
    const auto* car2 = dynamic_cast<CarFrag*>(b.front());
    EXPECT_DOUBLE_EQ(car1->dlina, 4400);
    EXPECT_DOUBLE_EQ(car1->baza, 2600);
    EXPECT_EQ(car1->vid, 1);
    EXPECT_EQ(car2->vid, 2);
    EXPECT_DOUBLE_EQ(car2->dlina, truckLength);
    EXPECT_NEAR(car1->Corners()[1].y - car1->Corners()[0].y, 4.4, 1e-6);
}

}  // namespace

namespace {

// The user's path: open the dialog, see the car, click its anchor, place it
// by two clicks on the Plan, twice, and find both cars again after reopening.
TEST_F(CarSetDlgTest, ACarPlacedByTwoClicksHangsWhereClickedAndComesBack) {
    const std::string dir = testenv::NewTempDir("placedcars");
    std::vector<scene::TrueCamera> used;
    twophotos::Stage(*frame, used);
    frame->plans.Show(1);
    view->Port().FitToBounds(RectD(0, 0, 10, 10), 0);
    DrawLine({0, 0}, {10, 0});  // the site the car is placed on
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    CarPreview* preview = d->Preview();
    EXPECT_TRUE(CarFillsPreview(preview)) << "the preview opens fitted to the car";
    // Every body in both views is seen fitted as it is chosen.
    for (int klass : {1, 0}) {
        Choose(d->classCombo, klass);
        for (int body = d->bodyCombo->count() - 1; body >= 0; --body)
            for (int viewIndex : {1, 0}) {
                Choose(d->bodyCombo, body);
                Choose(d->viewCombo, viewIndex);
                SCOPED_TRACE(d->bodyText + " " + std::to_string(viewIndex));
                EXPECT_TRUE(CarFillsPreview(preview));
            }
    }
    ASSERT_EQ(d->bodyText, "седан");
    ASSERT_EQ(d->Preview()->Manager().FindCar()->vid, 1);

    Type(d, 4400, 1800, 2600, 850);
    QTest::mouseClick(d->applyButton, Qt::LeftButton);
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(5, 5), preview->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &wheel);
    }
    QTest::mouseClick(d->fitButton, Qt::LeftButton);
    EXPECT_TRUE(CarFillsPreview(preview)) << "\"Под разм.окна\" fits the car again";

    // The anchor: a point on the car's right front wheel, as the user sees
    // it. In a document the Plan's nodes may be half a metre large; the mark
    // stays a small cross on the picture.
    frame->projectData.nodeSizeP = 0.5;
    // Settled grabs: a decode landing between them would count as the mark.
    const QImage unmarked = windowgrab::SettledShown(preview);
    const PointD anchor = ClickAnchor(preview, {0.85, 0.3});
    PointD clicked{anchor.x, -anchor.y};
    preview->Port().WorldToDevice(clicked);
    const anchormark::Change mark =
        anchormark::Between(unmarked, windowgrab::SettledShown(preview),
                            QPoint(static_cast<int>(std::lround(clicked.x)),
                                   static_cast<int>(std::lround(-clicked.y))));
    EXPECT_GE(mark.pixels, 8);
    EXPECT_LE(mark.farthest, ManagS::kAnchorMarkArm + 2);
    const double previewPixel = 1.0 / preview->Port().GetMatrix().m11;
    EXPECT_LT(previewPixel, 0.02) << "the car is seen large enough to pick a point";
    EXPECT_NEAR(anchor.x, 0.85, previewPixel);
    EXPECT_NEAR(anchor.y, 0.3, previewPixel);

    CarFrag* first = PlaceByClicks(d, {3, 4}, {6, 7});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsComplete());
    ExpectHangsAt(*first, Clicked(3, 4), Clicked(6, 7));
    EXPECT_NEAR(first->anchorOffset.x, anchor.x, 1e-9);
    EXPECT_NEAR(first->anchorOffset.y, anchor.y, 1e-9);

    // A second car, laid the other way.
    CarFrag* second = PlaceByClicks(d, {8, 2}, {8, -3});
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ASSERT_EQ(Plan().ListCarFrags().size(), 2u);
    ExpectHangsAt(*second, Clicked(8, 2), Clicked(8, -3));
    ExpectHangsAt(*first, Clicked(3, 4), Clicked(6, 7));

    // "Под разм.окна" shows the site and both cars at a sane scale: all of
    // them inside the view, which spans little more than the Plan holds.
    frame->Action(32778)->trigger();
    view->repaint();
    for (CarFrag* car : {first, second})
        for (PointD c : car->Corners()) {
            const QPoint at = At(c.x, c.y);
            EXPECT_TRUE(view->rect().contains(at)) << c.x << " " << c.y;
        }
    const RectD bounds = Plan().EstimateBounds();
    EXPECT_LT(view->width() * Pixel(),
              3 * std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY));
    // Drawn where it hangs, once its pictures are decoded.
    const Hang h = HangOf(*first);
    const QPoint middle = At(h.anchor.x + h.axis.x * 1.5, h.anchor.y + h.axis.y * 1.5);
    auto drawnThere = [&] {
        const QImage shot = windowgrab::Shown(view);
        int coloured = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                coloured += shot.pixelColor(middle + QPoint(dx, dy)) != QColor(Qt::white);
        return coloured > 25;
    };
    EXPECT_TRUE(QTest::qWaitFor(drawnThere, 10000)) << "the car is drawn on the Plan";

    const std::string document = dir + "/две машины.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    FrameState().bModified = true;
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(document)));
    EXPECT_TRUE(messages.Texts().empty());

    std::array<PointD, 4> before[2] = {first->Corners(), second->Corners()};
    frame.reset();
    start.reset();
    FrameState() = MainFrameState{};
    StartThroughProgram({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << "the document opens without a message";
    const auto cars = Plan().ListCarFrags();
    ASSERT_EQ(cars.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto* car = dynamic_cast<CarFrag*>(cars[i]);
        ASSERT_NE(car, nullptr);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(car->Corners()[k].x, before[i][k].x, 1e-3);
            EXPECT_NEAR(car->Corners()[k].y, before[i][k].y, 1e-3);
        }
    }
}

}  // namespace

// A size typed without "Применить" is the size of the car placed, by
// "Установить фрагмент" or by Enter; a text that is no size is refused
// naming its field and its range, and no car waits to be placed.
TEST_F(CarSetDlgTest, TheCarPlacedHasTheSizesTypedOrTheFieldIsNamed) {
    struct Case {
        const char* typed;    // into "Длина, мм", over the template's length
        double length;        // of the placed car, millimetres
        std::string message;  // the refusal, or empty
    };
    const Case cases[] = {
        {"9000", 9000, ""},
        {"6123,456789", 6123.46, ""},  // as the document keeps it
        {"abc", 0, "«Длина, мм»: введите число."},
        {"200000", 0, "«Длина, мм»: введите число от 0 до 100000 мм."},
        {"-1", 0, "«Длина, мм»: введите число от 0 до 100000 мм."},
    };
    const struct Way {
        const char* name;
        std::function<void(CarSetDlg*)> use;  // after the typing; then the placing clicks
    } ways[] = {
        {"Установить фрагмент",
         [](CarSetDlg* d) { QTest::mouseClick(d->placeButton, Qt::LeftButton); }},
        {"Enter, then Установить фрагмент",
         [](CarSetDlg* d) {
             QTest::keyClick(d->lengthEdit, Qt::Key_Return);
             QTest::mouseClick(d->placeButton, Qt::LeftButton);
         }},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + " <" + c.typed + ">");
            frame->ResetMode(false);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CarSetDlg* d = Open();
            ASSERT_NE(d, nullptr);
            // The anchor marked on the car in the preview.
            CarPreview* preview = d->Preview();
            PointD device{0.85, -0.3};
            preview->Port().WorldToDevice(device);
            QTest::mouseClick(preview, Qt::LeftButton, {},
                              QPoint(static_cast<int>(device.x), static_cast<int>(-device.y)));
            const std::size_t cars = Plan().ListCarFrags().size();
            messages.Clear();
            QApplication::setActiveWindow(d);
            d->lengthEdit->setFocus();
            d->lengthEdit->selectAll();
            QTest::keyClicks(d->lengthEdit, QString::fromUtf8(c.typed));
            way.use(d);
            QApplication::processEvents();
            if (!c.message.empty()) {
                ASSERT_FALSE(messages.Texts().empty());
                EXPECT_EQ(messages.Texts().front(), c.message);
                EXPECT_NE(FrameState().iMode, ToolMode::BmpRectFrag) << "no car waits";
                EXPECT_EQ(d->lengthEdit->text(), QString::fromUtf8(c.typed));
                continue;
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
            TurnToThePlan();
            Click(2, 2);
            Click(8, 2);
            const auto placed = Plan().ListCarFrags();
            ASSERT_EQ(placed.size(), cars + 1);
            auto* car = dynamic_cast<CarFrag*>(placed.back());
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(car->dlina, c.length);
            EXPECT_NEAR(HangOf(*car).length, c.length / 1000, 1e-6) << "as measured on the Plan";
            EXPECT_EQ(d->lengthEdit->text().toStdString(), platform::FormatGeneral(c.length, 15))
                << "the field shows what the car has";
        }
    }
}

namespace {

// A car waiting for its clicks keeps the sizes it was given: a size typed
// anew ends the wait, so that no click places a car the fields no longer
// describe; "Установить фрагмент" then gives the car the typed size.
TEST_F(CarSetDlgTest, ASizeTypedWhileACarWaitsEndsTheWait) {
    CarSetDlg* d = Open();
    ASSERT_NE(d, nullptr);
    PointD device{0.85, -0.3};
    d->Preview()->Port().WorldToDevice(device);
    QTest::mouseClick(d->Preview(), Qt::LeftButton, {},
                      QPoint(static_cast<int>(device.x), static_cast<int>(-device.y)));
    QTest::mouseClick(d->placeButton, Qt::LeftButton);
    ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    d->lengthEdit->setFocus();
    d->lengthEdit->selectAll();
    QTest::keyClicks(d->lengthEdit, "7000");
    EXPECT_EQ(FrameState().iMode, ToolMode::CarDialog) << "the waiting car is let go";
    const std::size_t cars = Plan().ListCarFrags().size();
    TurnToThePlan();
    Click(2, 2);
    Click(8, 2);
    EXPECT_EQ(Plan().ListCarFrags().size(), cars) << "nothing placed";
    CarFrag* car = PlaceByClicks(d, {2, 5}, {8, 5});
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->dlina, 7000);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// The largest and the smallest sizes the dialog takes, and sizes typed with
// more digits than a document keeps: each car placed, the document saved
// and opened by the program started anew without a word, each car with the
// sizes its fields showed.
TEST_F(CarSetDlgTest, TheWidestSizesTypedAreSavedAndOpenedAsShown) {
    std::vector<scene::TrueCamera> used;
    twophotos::Stage(*frame, used);
    view->update();
    const struct {
        const char* length;
        const char* width;
        const char* base;
        const char* overhang;
        double shown[4];  // length, width, base, overhang as the fields then show them
    } sizes[] = {
        {"100000", "100000", "60000", "40000", {100000, 100000, 60000, 40000}},
        {"1", "1", "0,5", "0", {1, 1, 0.5, 0}},
        {"4321,98765", "1765,4321", "2500,00001", "900,123456", {4321.99, 1765.43, 2500, 900.123}},
    };
    std::vector<std::array<double, 4>> placed;
    int row = 0;
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.length);
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CarSetDlg* d = Open();
        ASSERT_NE(d, nullptr);
        messages.Clear();
        for (auto [edit, text] :
             {std::pair{d->lengthEdit, s.length}, std::pair{d->widthEdit, s.width},
              std::pair{d->baseEdit, s.base}, std::pair{d->overhangEdit, s.overhang}}) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(text));
        }
        // The anchor on the car, whatever its size.
        const PointD anchor{s.shown[0] / 1000 * 0.3, s.shown[1] / 1000 * 0.3};
        CarFrag* car = Place(d, anchor, {2, 1.0 + 3 * row}, {8, 1.0 + 3 * row});
        ++row;
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::array<double, 4> got{car->dlina, car->shirina, car->baza, car->kapot};
        EXPECT_EQ(got, (std::array<double, 4>{s.shown[0], s.shown[1], s.shown[2], s.shown[3]}));
        EXPECT_EQ(d->lengthEdit->text().toStdString(), platform::FormatGeneral(s.shown[0], 15));
        placed.push_back(got);
    }
    frame->ResetMode(false);
    const std::string document = testenv::NewTempDir("car-sizes") + "/размеры.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    FrameState().bModified = true;
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    frame.reset();
    start.reset();
    FrameState() = MainFrameState{};
    StartThroughProgram({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    std::vector<std::array<double, 4>> reopened;
    for (int i = 0; i < 7; ++i)
        for (Shape* s : frame->plans.Plan(i).ListCarFrags()) {
            const auto* car = dynamic_cast<CarFrag*>(s);
            reopened.push_back({car->dlina, car->shirina, car->baza, car->kapot});
        }
    EXPECT_EQ(reopened, placed);
}

}  // namespace
