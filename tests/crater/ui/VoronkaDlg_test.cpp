#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crater/CraterCharge.h"
#include "crater/CraterReport.h"
#include "crater/CraterWizard.h"
#include "crater/Voronka.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/Vor2Page3.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "crater/ui/VoronkaReportDlg.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "tests/app/PlanStage.h"
#include "tests/support/TestEnvironment.h"

// The crater wizard of the program as it starts, driven by keys and clicks,
// on craters outlined by clicks on the Plan view.
namespace {

using D = CMainFrame::Dialog;

class CraterWizardTest : public PlanStage {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithNodes());
        desktop = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        runner = VoronkaReportDlg::SetRunner(
            [this](VoronkaReportDlg& dialog) { shownReports.push_back(dialog.ReportPath()); });
    }
    void TearDown() override {
        platform::SetOpenWithDesktopHandler(desktop);
        VoronkaReportDlg::SetRunner(runner);
        PlanStage::TearDown();
    }
    // The program started with the nodes of both craters on its Plan:
    // numbers 1..5 the first crater's, 6..10 the second's.
    void StartWithNodes() {
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        for (int i = 0; i < 5; ++i)
            Plan().AddNodePair(kNodes[i], i + 1, 1, 2, &photo[2 * i], &photo[2 * i + 1]);
        for (int i = 0; i < 5; ++i)
            Plan().AddNodePair(kNodesB[i], i + 6, 1, 2, &photo[10 + 2 * i], &photo[11 + 2 * i]);
    }

    void Key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, k, mods);
    }
    void Press(QPushButton* button) {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    void Choose(QComboBox* box, int index) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    // The slider moved by keys, as far as `position`.
    void Slide(int position) {
        QSlider* slider = wizard->Page3()->slider;
        slider->setFocus();
        for (int guard = 0; slider->value() != position && guard < 200; ++guard)
            QTest::keyClick(slider, slider->value() < position ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(slider->value(), position);
    }

    // Ctrl+H on the Plan view.
    VoronkaDlg* Open() {
        Key(view, Qt::Key_H, Qt::ControlModifier);
        wizard = dynamic_cast<VoronkaDlg*>(frame->DialogOf(D::Voronka));
        return wizard;
    }
    // "Создать воронку" and five clicks on the nodes.
    Voronka* Outline(const std::vector<Point3D>& nodes) {
        Press(wizard->Page1()->createButton);
        MoveTo(0.5, 0.5);
        for (const Point3D& p : nodes)
            Click(p.x, p.y);
        return Plan().drawList.empty() ? nullptr : dynamic_cast<Voronka*>(Plan().drawList.back());
    }
    Voronka* Outline() { return Outline(kNodes); }
    // The crater on the Plan outlined on these nodes, or null.
    Voronka* CraterOn(const std::vector<Point3D>& nodes) {
        for (Shape* s : Plan().drawList) {
            auto* crater = dynamic_cast<Voronka*>(s);
            if (crater && crater->HasAllNodes() && crater->bottom->X == nodes[4].x &&
                crater->bottom->Y == nodes[4].y)
                return crater;
        }
        return nullptr;
    }
    // Back to the first page, "Выбрать на Плане" and a click on the
    // crater's line from its third rim node to its bottom.
    void Pick(const std::vector<Point3D>& nodes) {
        while (wizard->CurrentPage() > 1)
            Press(wizard->backButton);
        Press(wizard->Page1()->pickButton);
        Click((nodes[2].x + nodes[4].x) / 2, (nodes[2].y + nodes[4].y) / 2);
    }
    // Accepted R and H typed, on to page 3 with one layer of `soil`.
    void ToPageThree(const char* radius, const char* depth, int soil) {
        Type(wizard->Page1()->radiusEdit, radius);
        Type(wizard->Page1()->depthEdit, depth);
        Press(wizard->nextButton);
        Choose(wizard->Page2()->Layer(0)->soilList, soil);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
    }
    // A crater outlined and computed: R = 3, H = 2, clay, W = 1 (26.338 kg).
    Voronka* OutlineAndCompute() {
        Voronka* crater = Outline();
        if (!crater)
            return nullptr;
        ToPageThree("3", "2", 5);
        Slide(50);
        return crater->glubina == 1 ? crater : nullptr;
    }
    std::string Result() { return wizard->Page3()->resultLabel->text().toStdString(); }
    std::string ReportText() {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(opened.back(), bytes));
        return platform::Cp1251ToUtf8(bytes);
    }

    const std::vector<Point3D> kNodes{
        {2, 4, 0.1}, {4, 8, 0.2}, {8, 6, 0.15}, {6, 2, 0.05}, {5, 5, -1.6}};
    // A second crater in the corner above the first.
    const std::vector<Point3D> kNodesB{
        {0.4, 8.8, 0}, {1.4, 9.8, 0}, {2.4, 8.8, 0}, {1.4, 7.8, 0}, {1.4, 8.8, -0.9}};
    MapNode photo[20];
    VoronkaDlg* wizard = nullptr;
    std::vector<std::string> opened, shownReports;
    platform::OpenHandler desktop;
    VoronkaReportDlg::Runner runner;
};

}  // namespace

TEST_F(CraterWizardTest, WidgetsMeasureTheCraterComputeTheChargeAndReportIt) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(VoronkaDlgInstance(), static_cast<CraterWizard*>(wizard));
    EXPECT_EQ(FrameState().iMode, ToolMode::Voronka);
    EXPECT_EQ(wizard->windowTitle(), "Расчет воронки");
    EXPECT_FALSE(wizard->backButton->isEnabled());

    Press(wizard->Page1()->createButton);
    EXPECT_EQ(wizard->Page1()->infoLabel->text(), "Укажите 1 верхнюю точку воронки");
    EXPECT_FALSE(wizard->Page1()->pickButton->isEnabled());
    MoveTo(0.5, 0.5);
    for (const Point3D& p : kNodes)
        Click(p.x, p.y);
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* crater = dynamic_cast<Voronka*>(Plan().drawList.back());
    ASSERT_NE(crater, nullptr);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
    EXPECT_EQ(wizard->Page1()->infoLabel->text(), "");
    EXPECT_TRUE(wizard->Page1()->createButton->isEnabled());
    EXPECT_TRUE(wizard->Page1()->pickButton->isEnabled());
    // Rim centre (5, 5, 0.125); diameters |P3 - P1| and |P2 - P4|.
    const double depth = std::hypot(0.0, 1.725);
    const double radius = (std::sqrt(36 + 4 + 0.0025) + std::sqrt(4 + 36 + 0.0225)) / 4;
    EXPECT_NEAR(wizard->computedDepth, depth, 1e-12);
    EXPECT_NEAR(wizard->computedRadius, radius, 1e-12);
    EXPECT_EQ(wizard->Page1()->depthEdit->text(), "1.725");
    EXPECT_EQ(wizard->Page1()->computedRadiusLabel->text().toStdString(),
              "Расчетное значение:   " + FormatFixed(radius, 3) + " м.");
    EXPECT_FALSE(crater->bSetParam);

    // R = 3, H = 2, clay, charge at half the depth: f(3) = 21.5.
    ToPageThree("3", "2", 5);
    EXPECT_FALSE(wizard->nextButton->isEnabled());
    // The slider starts at the surface: 18 q R^3.
    EXPECT_EQ(Result(), "Вес сосредоточенного заряда: 595.350 кг");
    EXPECT_EQ(crater->glubina, 0);
    Slide(50);
    EXPECT_EQ(wizard->Page3()->depthLabel->text(), "Глубина заложения заряда: 1.000 м.");
    EXPECT_EQ(Result(), "Вес сосредоточенного заряда: 26.338 кг");
    EXPECT_TRUE(crater->bSetParam);
    EXPECT_EQ(crater->rPrin, 3);
    EXPECT_EQ(crater->hPrin, 2);
    EXPECT_EQ(crater->glubina, 1);
    EXPECT_EQ(crater->layers, (std::vector<VoronkaLayer>{{5, 2, 1.225, false}}));
    EXPECT_TRUE(messages.Texts().empty());

    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(shownReports, opened);
    const std::string report = ReportText();
    EXPECT_NE(report.find("Воронка №1 "), std::string::npos);
    EXPECT_NE(report.find("Вес сосредоточенного заряда C = 26.338 кг при глубине заложения h = "
                          "1.000 м."),
              std::string::npos);
    EXPECT_NE(report.find("<td><div align=\"center\">Глина</div></td>"), std::string::npos);

    // Ctrl+H again closes the wizard; craters then tell it nothing.
    Key(view, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(frame->IsDialogOpen(D::Voronka));
    EXPECT_EQ(VoronkaDlgInstance(), nullptr);
}

// Without a solution the weight is never shown or reported as a number:
// a charge too shallow for the crater's width (n = R / W beyond the table)
// and a charge above the lower layer.
TEST_F(CraterWizardTest, NoSolutionIsSaidNotShownAsMinusOne) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    ToPageThree("30", "2", 5);
    Slide(5);  // W = 0.1, n = 300
    EXPECT_EQ(Result(), std::string(kNoSolutionText));
    EXPECT_TRUE(crater->bSetParam) << "the parameters were stored";
    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(opened.size(), 1u);
    std::string report = ReportText();
    EXPECT_EQ(report.find("-1.000"), std::string::npos);
    EXPECT_NE(report.find("решение отсутствует при глубине заложения h = 0.100 м."),
              std::string::npos);

    // Two layers, the lower one 1.5 m thick: a charge at 1 m is above it.
    Press(wizard->backButton);
    Press(wizard->backButton);
    Type(wizard->Page1()->radiusEdit, "3");
    Press(wizard->nextButton);
    Key(wizard->Page2()->countSpin, Qt::Key_Up);
    ASSERT_EQ(wizard->Page2()->TabCount(), 2);
    Type(wizard->Page2()->Layer(1)->heightEdit, "1.5");
    Press(wizard->nextButton);
    Slide(50);
    EXPECT_EQ(Result(), std::string(kNoSolutionText));
    ASSERT_EQ(crater->layers.size(), 2u);
    EXPECT_EQ(crater->layers[1].z, 1.5);
    Press(wizard->Page3()->reportButton);
    report = ReportText();
    EXPECT_EQ(report.find("-1.000"), std::string::npos);
    EXPECT_EQ(report.find("C = "), std::string::npos);
    EXPECT_TRUE(messages.Texts().empty());
}

// A crater of no depth leaves the charge at the surface wherever the slider
// is: 18 q R^3, no volume, the perimeter of the rim; the crater keeps it.
TEST_F(CraterWizardTest, ACraterOfNoDepthIsComputedWithTheChargeAtTheSurface) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    ToPageThree("3", "0", 5);
    EXPECT_EQ(Result(), "Вес сосредоточенного заряда: 595.350 кг");
    Key(wizard->Page3()->slider, Qt::Key_Down);
    EXPECT_EQ(Result(), "Вес сосредоточенного заряда: 595.350 кг");
    EXPECT_EQ(wizard->Page3()->slider->value(), 0);
    EXPECT_EQ(wizard->Page3()->depthLabel->text(), "Глубина заложения заряда: 0.000 м.");
    EXPECT_EQ(wizard->Page3()->V, 0);
    EXPECT_EQ(FormatFixed(wizard->Page3()->P, 3), "18.850");
    EXPECT_TRUE(crater->bSetParam);
    EXPECT_EQ(crater->hPrin, 0);
    EXPECT_EQ(crater->rPrin, 3);
    EXPECT_EQ(crater->glubina, 0);
    EXPECT_EQ(crater->layers, (std::vector<VoronkaLayer>{{5, 0, 1.225, false}}));
    EXPECT_TRUE(messages.Texts().empty());
}

// The slider through the depth of the crater, the surface included, with one
// layer and with two: after every step the screen, the crater and the report
// give the same charge depth and results, the volume and perimeter always.
TEST_F(CraterWizardTest, ScreenCraterAndReportAgreeAtEverySliderPosition) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    ToPageThree("3", "2", 5);  // clay, q = 1.225; V = P = 6 pi
    struct Case {
        int layers;
        int position;
        const char* depth;   // W, as shown and reported
        const char* weight;  // C, or null when there is no solution
    };
    const Case cases[] = {
        {1, 50, "1.000", "26.338"},   // n = 3, f = 21.5
        {1, 0, "0.000", "595.350"},   // 18 q R^3
        {1, 1, "0.020", nullptr},     // n = 150: beyond the table
        {1, 37, "0.740", "28.096"},   // n = 4.05, f = 56.6
        {1, 100, "2.000", "24.990"},  // n = 1.5, f = 2.55
        {1, 0, "0.000", "595.350"},   // back to the surface from the bottom
        {2, 0, "0.000", nullptr},     // several layers at the surface
        // The top layer (clay) cut to 1.1 m above 0.5 m of loose earth
        // (q = 0.42): q_eff = 1.024625 / 1.28, n = 1.875, f = 4.45.
        {2, 80, "1.600", "14.591"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layers) + " layers at " + std::to_string(c.position));
        if (c.layers != wizard->Page2()->TabCount()) {
            Press(wizard->backButton);
            Key(wizard->Page2()->countSpin, Qt::Key_Up);
            ASSERT_EQ(wizard->Page2()->TabCount(), 2);
            Type(wizard->Page2()->Layer(1)->heightEdit, "0.5");
            Press(wizard->nextButton);
        }
        Slide(c.position);
        const double W = c.position / 100.0 * 2;
        const std::string weightText =
            c.weight ? std::string("Вес сосредоточенного заряда: ") + c.weight + " кг"
                     : "Вес сосредоточенного заряда: решение отсутствует.";
        EXPECT_EQ(wizard->Page3()->depthLabel->text().toStdString(),
                  std::string("Глубина заложения заряда: ") + c.depth + " м.");
        EXPECT_EQ(Result(), weightText);
        EXPECT_EQ(crater->glubina, W);
        EXPECT_EQ(crater->rPrin, 3);
        EXPECT_EQ(crater->hPrin, 2);
        ASSERT_EQ(crater->layers.size(), static_cast<std::size_t>(c.layers));

        Press(wizard->Page3()->reportButton);
        const std::string report = ReportText();
        const std::string chargeLine =
            c.weight ? std::string("Вес сосредоточенного заряда C = ") + c.weight +
                           " кг при глубине заложения h = " + c.depth + " м."
                     : std::string(
                           "Вес сосредоточенного заряда C: решение отсутствует при "
                           "глубине заложения h = ") +
                           c.depth + " м.";
        EXPECT_NE(report.find(chargeLine), std::string::npos) << report;
        EXPECT_NE(report.find("Объем выброшенного грунта V = 18.850 м^3."), std::string::npos);
        EXPECT_NE(report.find("Периметр воронки P = 18.850 м."), std::string::npos);
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// Undo and redo on the Plan while the wizard is open, in sequences over two
// craters: a crater comes back with the computation it left with, also one
// made after the snapshot that brings it back; the wizard follows the crater
// it shows off the Plan and back, and its report names that crater with the
// values it shows.
TEST_F(CraterWizardTest, UndoAndRedoBringACraterBackWithItsComputation) {
    // Reopen: the wizard, closed by an undo while it picked a crater, is
    // opened again.
    enum Step { NewA, NewB, PickA, Slide25, Undo, Redo, Reopen };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<double> a, b;  // each crater's charge depth, none when off the Plan
        int shown;                   // the number the wizard shows; 0: its crater is gone
        const char* weight;          // what the wizard and the report give
    };
    // R = 3, H = 2, clay: W = 1 gives 26.338 kg, 0.5 gives 50.531, 1.5 gives 23.111.
    // clang-format off
    const Case cases[] = {
        {"computed, undone, redone", {NewA, Undo, Redo}, 1, {}, 1, "26.338"},
        {"computed and undone", {NewA, Undo}, {}, {}, 0, nullptr},
        {"computed again after a redo, undone and redone",
         {NewA, Undo, Redo, Slide25, Undo, Redo}, 0.5, {}, 1, "50.531"},
        {"two craters undone twice and redone twice",
         {NewA, NewB, Undo, Undo, Redo, Redo}, 1, 1.5, 2, "23.111"},
        {"two craters undone twice, one redone", {NewA, NewB, Undo, Undo, Redo}, 1, {}, 0,
         nullptr},
        {"the second crater computed again after a redo, both undone and redone",
         {NewA, NewB, Undo, Redo, Slide25, Undo, Undo, Redo, Redo}, 1, 0.5, 2, "50.531"},
        // The first crater's stored copy is shared by the snapshots before
        // and after the second crater was made.
        {"the first crater picked and computed again, the second undone",
         {NewA, NewB, PickA, Slide25, Undo, Reopen, PickA}, 0.5, {}, 1, "50.531"},
        {"the first crater picked and computed again, the second undone and redone",
         {NewA, NewB, PickA, Slide25, Undo, Redo, Reopen, PickA}, 0.5, 1.5, 1, "50.531"},
    };
    // clang-format on
    const std::string path = CraterReportPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithNodes());
        messages.Clear();
        opened.clear();
        shownReports.clear();
        std::filesystem::remove(path);
        ASSERT_NE(Open(), nullptr);
        auto make = [&](const std::vector<Point3D>& nodes, int position) {
            while (wizard->CurrentPage() > 1)
                Press(wizard->backButton);
            ASSERT_NE(Outline(nodes), nullptr);
            ToPageThree("3", "2", 5);
            Slide(position);
        };
        for (Step step : c.steps) {
            switch (step) {
                case NewA:
                    ASSERT_NO_FATAL_FAILURE(make(kNodes, 50));
                    break;
                case NewB:
                    ASSERT_NO_FATAL_FAILURE(make(kNodesB, 75));
                    break;
                case PickA:
                    Pick(kNodes);
                    ASSERT_EQ(wizard->windowTitle(), "Воронка №1");
                    Press(wizard->nextButton);
                    Press(wizard->nextButton);
                    break;
                case Slide25:
                    Slide(25);
                    break;
                case Undo:
                    Key(view, Qt::Key_Z, Qt::ControlModifier);
                    break;
                case Redo:
                    Key(view, Qt::Key_Y, Qt::ControlModifier);
                    break;
                case Reopen:
                    ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
                    ASSERT_NE(Open(), nullptr);
                    break;
            }
        }
        ASSERT_TRUE(frame->IsDialogOpen(D::Voronka));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        // Each crater on the Plan with the parameters of its last computation.
        for (const auto& [nodes, depth] : {std::pair{kNodes, c.a}, std::pair{kNodesB, c.b}}) {
            Voronka* crater = CraterOn(nodes);
            ASSERT_EQ(crater != nullptr, depth.has_value());
            if (!crater)
                continue;
            EXPECT_TRUE(crater->bSetParam);
            EXPECT_EQ(crater->rPrin, 3);
            EXPECT_EQ(crater->hPrin, 2);
            EXPECT_EQ(crater->glubina, *depth);
            EXPECT_EQ(crater->layers, (std::vector<VoronkaLayer>{{5, 2, 1.225, false}}));
        }

        // The wizard and its report.
        Press(wizard->Page3()->reportButton);
        if (!c.shown) {
            EXPECT_EQ(wizard->windowTitle(), "Расчет воронки");
            EXPECT_EQ(wizard->Page1()->infoText,
                      "Воронки больше нет на Плане. Создайте или выберите воронку.");
            EXPECT_EQ(Result(), "Воронки больше нет на Плане: расчет не выполнен.");
            EXPECT_EQ(messages.Texts(),
                      std::vector<std::string>{"Воронки больше нет на Плане: отчет не составлен. "
                                               "Создайте или выберите воронку."});
            EXPECT_TRUE(opened.empty());
            continue;
        }
        const std::string number = std::to_string(c.shown);
        EXPECT_EQ(wizard->windowTitle().toStdString(), "Воронка №" + number);
        EXPECT_EQ(wizard->Page1()->infoText,
                  c.steps.back() == PickA ? "Укажите воронку на Плане" : "");
        EXPECT_EQ(Result(), std::string("Вес сосредоточенного заряда: ") + c.weight + " кг");
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(opened, std::vector<std::string>{path});
        const std::string report = ReportText();
        EXPECT_NE(report.find("Воронка №" + number + " "), std::string::npos);
        const double depth = c.shown == 1 ? *c.a : *c.b;
        EXPECT_NE(report.find(std::string("Вес сосредоточенного заряда C = ") + c.weight +
                              " кг при глубине заложения h = " + FormatFixed(depth, 3) + " м."),
                  std::string::npos)
            << report;
    }
    std::filesystem::remove(path);
}

// A crater deleted with one of its nodes while the wizard shows it is gone
// for good: the computation writes to it no more.
TEST_F(CraterWizardTest, ACraterDeletedWithItsNodeIsNeverWrittenTo) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = OutlineAndCompute();
    ASSERT_NE(crater, nullptr);
    crater->bSetParam = false;
    Plan().RemoveDependants(Plan().FindNodeByNumber(5, 1, 2));
    EXPECT_TRUE(Plan().drawList.empty());
    Slide(30);
    EXPECT_EQ(Result(), "Воронки больше нет на Плане: расчет не выполнен.");
    EXPECT_EQ(wizard->windowTitle(), "Расчет воронки");
    EXPECT_EQ(wizard->Page1()->infoText,
              "Воронки больше нет на Плане. Создайте или выберите воронку.");
    EXPECT_FALSE(crater->bSetParam) << "the deleted crater is kept aside, never written";
    EXPECT_EQ(crater->glubina, 1);
    EXPECT_TRUE(messages.Texts().empty());
}

// "Отчет" writes only the report of the crater the wizard shows, with the
// results computed for it: with the crater undone, with a
// crater picked after another one was computed and after a computation
// that stopped it writes nothing and says why; once computed, the crater's
// own report is written, with the values of that computation only.
TEST_F(CraterWizardTest, TheReportHoldsTheResultsOfTheCraterItNames) {
    ASSERT_NE(Open(), nullptr);
    const std::string path = CraterReportPath();
    std::filesystem::remove(path);
    // The report's text, or "" when it was refused with the message `said`.
    auto report = [&](const char* said) {
        SCOPED_TRACE(said ? said : "written");
        Press(wizard->Page3()->reportButton);
        std::string text;
        if (said) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{said});
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_TRUE(opened.empty() && shownReports.empty());
        } else {
            EXPECT_TRUE(messages.Texts().empty());
            EXPECT_EQ(opened, std::vector<std::string>{path});
            if (!opened.empty())
                text = ReportText();
        }
        messages.Clear();
        opened.clear();
        shownReports.clear();
        std::filesystem::remove(path);
        return text;
    };

    // No crater to compute: the wizard does not go on to the report.
    Press(wizard->nextButton);
    EXPECT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(
        messages.Texts(),
        std::vector<std::string>{"Воронка не выбрана. Создайте воронку или выберите ее на Плане."});
    messages.Clear();

    ASSERT_NE(Outline(), nullptr);
    ToPageThree("3", "2", 5);
    Slide(50);
    ASSERT_EQ(Result(), "Вес сосредоточенного заряда: 26.338 кг");
    const std::string computed = report(nullptr);
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    report("Воронки больше нет на Плане: отчет не составлен. Создайте или выберите воронку.");
    Key(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(report(nullptr), computed) << "back with its computation";

    // The second crater picked while page 3 shows the first one's results.
    while (wizard->CurrentPage() > 1)
        Press(wizard->backButton);
    ASSERT_NE(Outline(kNodesB), nullptr);
    Pick(kNodes);
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    Click((kNodesB[2].x + kNodesB[4].x) / 2, (kNodesB[2].y + kNodesB[4].y) / 2);
    ASSERT_EQ(wizard->windowTitle(), "Воронка №2");
    report("Для воронки №2 расчет не выполнен: отчет не составлен.");
    Slide(40);
    EXPECT_NE(report(nullptr).find("Воронка №2 "), std::string::npos);
}

// A computation that stops (one layer, the charge below the crater's
// accepted depth) shows no results beside the new depth and leaves none to
// report; the crater keeps its last computation. The next depth the slider
// gives is computed and reported with the accepted values it was computed
// with.
TEST_F(CraterWizardTest, AStoppedComputationLeavesNothingToReport) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = OutlineAndCompute();
    ASSERT_NE(crater, nullptr);
    ASSERT_EQ(Result(), "Вес сосредоточенного заряда: 26.338 кг");

    // The crater made shallower than the charge.
    Press(wizard->backButton);
    Press(wizard->backButton);
    Type(wizard->Page1()->depthEdit, "0.8");
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(kChargeTooDeepMessage)});
    messages.Clear();
    EXPECT_EQ(wizard->Page3()->depthLabel->text(), "Глубина заложения заряда: 1.000 м.");
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(wizard->Page3()->slider->value(), 100);
    EXPECT_EQ(crater->hPrin, 2) << "the crater keeps its last computation";
    EXPECT_EQ(crater->glubina, 1);
    Press(wizard->Page3()->reportButton);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Для воронки №1 расчет не выполнен: отчет не составлен."});
    EXPECT_TRUE(opened.empty() && shownReports.empty());
    messages.Clear();

    // W = 0.4 in a crater 0.8 deep: n = 7.5, f = 732.
    Slide(50);
    EXPECT_EQ(Result(), "Вес сосредоточенного заряда: 57.389 кг");
    EXPECT_EQ(crater->hPrin, 0.8);
    EXPECT_EQ(crater->glubina, 0.4);
    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(opened.size(), 1u);
    const std::string report = ReportText();
    EXPECT_NE(report.find("принятая - 0.8м."), std::string::npos) << report;
    EXPECT_NE(report.find("<td><div align=\"center\">0.8</div></td>"), std::string::npos);
    EXPECT_NE(report.find("C = 57.389 кг при глубине заложения h = 0.400 м."), std::string::npos);
    EXPECT_TRUE(messages.Texts().empty());
}

// A node already taken for the crater being outlined is refused, at every
// step: the crater is not made of it, the prompt stays, and another node
// clicked next goes on and finishes the crater.
TEST_F(CraterWizardTest, ANodeTakenTwiceIsRefusedAndAnotherFinishesTheCrater) {
    ASSERT_NE(Open(), nullptr);
    Press(wizard->Page1()->createButton);
    MoveTo(0.5, 0.5);
    const std::size_t undo = Plan().UndoCount();
    struct Click_ {
        int node;  // index into kNodes
        bool refused;
        const char* prompt;  // after the click
    };
    const Click_ clicks[] = {
        {0, false, "Укажите соседнюю верхнюю точку воронки"},
        {0, true, "Укажите соседнюю верхнюю точку воронки"},  // as the second rim node
        {1, false, "Укажите соседнюю верхнюю точку воронки"},
        {2, false, "Укажите соседнюю верхнюю точку воронки"},
        {1, true, "Укажите соседнюю верхнюю точку воронки"},  // as the fourth
        {3, false, "Укажите нижнюю точку воронки"},
        {3, true, "Укажите нижнюю точку воронки"},  // the last rim node as the bottom
        {0, true, "Укажите нижнюю точку воронки"},  // the first one as the bottom
        {4, false, ""},
    };
    std::size_t taken = 0;
    for (const Click_& c : clicks) {
        SCOPED_TRACE(std::to_string(c.node) + (c.refused ? " refused" : " taken"));
        Click(kNodes[c.node].x, kNodes[c.node].y);
        if (c.refused) {
            EXPECT_EQ(messages.Texts(),
                      std::vector<std::string>{
                          "Эта точка уже выбрана для воронки. Укажите другую точку."});
        } else {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            ++taken;
        }
        messages.Clear();
        EXPECT_EQ(wizard->Page1()->infoLabel->text().toStdString(), c.prompt);
        if (taken < 5) {
            auto* building = dynamic_cast<Voronka*>(Plan().newShapeTool.shape);
            ASSERT_NE(building, nullptr);
            EXPECT_EQ(building->points.size(), taken);
            EXPECT_TRUE(Plan().drawList.empty());
        }
    }
    ASSERT_EQ(Plan().drawList.size(), 1u);
    auto* crater = dynamic_cast<Voronka*>(Plan().drawList.front());
    ASSERT_NE(crater, nullptr);
    std::vector<int> numbers;
    for (MapNode* n : crater->Nodes())
        numbers.push_back(n ? n->number : 0);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Plan().UndoCount(), undo + 1) << "one crater, one undo step";
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
    EXPECT_EQ(wizard->Page1()->depthEdit->text(), "1.725");
    EXPECT_TRUE(wizard->Page1()->createButton->isEnabled());
}

// The help F1 opens from the wizard tells of the charge page what the page
// has: every control it names there is one the page shows, or the report
// window's, and every button and field the page shows is named.
TEST_F(CraterWizardTest, TheHelpTellsOfTheChargePageAsItIs) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(OutlineAndCompute(), nullptr);
    QStringList reportButtons;
    VoronkaReportDlg::SetRunner([&](VoronkaReportDlg& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            reportButtons << b->text();
    });
    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(reportButtons.size(), 2);

    opened.clear();
    auto* help = wizard->findChild<QAction*>("help");
    ASSERT_NE(help, nullptr);
    help->trigger();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(QString::fromStdString(opened[0]).endsWith("/help/voronka2.htm")) << opened[0];
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(opened[0], bytes));
    const QString page = QString::fromUtf8(bytes);
    const qsizetype from = page.indexOf("<h2>3.");
    ASSERT_GE(from, 0);
    const QString section = page.mid(from, page.indexOf("</body>") - from);
    QStringList named;
    const QRegularExpression ui(R"re(<span class="ui">(.*?)</span>)re");
    for (auto it = ui.globalMatch(section); it.hasNext();)
        named << it.next()
                     .captured(1)
                     .replace("&lt;", "<")
                     .replace("&gt;", ">")
                     .replace("&amp;", "&");

    // What the page shows: its buttons, the wizard's and the report
    // window's; its fields by the text before their values.
    QStringList buttons = reportButtons, fields;
    for (QPushButton* b : wizard->findChildren<QPushButton*>())
        if (b->isVisibleTo(wizard))
            buttons << b->text();
    for (QLabel* l : wizard->Page3()->findChildren<QLabel*>())
        if (l->isVisibleTo(wizard) && !l->text().isEmpty())
            fields << l->text().section(':', 0, 0) + ':';
    ASSERT_TRUE(buttons.contains("Отчет") && !buttons.contains("Расчет"));
    ASSERT_EQ(fields.size(), 2);
    for (const QString& name : named)
        EXPECT_TRUE(buttons.contains(name) || fields.contains(name)) << name.toStdString();
    for (const QString& shown : QStringList{"Отчет", "Печать", "Закрыть"} + fields)
        EXPECT_TRUE(named.contains(shown)) << shown.toStdString();
    EXPECT_TRUE(messages.Texts().empty());
}

// Page 2 keeps 1 to 10 layers; a crater whose parameters were computed gives
// back its layers, charge depth and slider when it is picked.
TEST_F(CraterWizardTest, LayersStayBetweenOneAndTenAndComeBackWithTheCrater) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    Type(wizard->Page1()->radiusEdit, "3");
    Type(wizard->Page1()->depthEdit, "2");
    Press(wizard->nextButton);
    Vor2Page2* page2 = wizard->Page2();
    // "?" opens the page on describing the layers.
    Press(page2->findChild<QPushButton*>("1008"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(opened[0]).endsWith("/help/voronka3.htm")) << opened[0];
    Key(page2->countSpin, Qt::Key_Down);
    EXPECT_EQ(page2->TabCount(), 1) << "one layer always remains";
    for (int i = 0; i < 10; ++i)
        Key(page2->countSpin, Qt::Key_Up);
    EXPECT_EQ(page2->TabCount(), 10);
    EXPECT_EQ(page2->tabs->tabText(9), "10 слой");
    EXPECT_EQ(page2->countEdit->text(), "10");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Максимальное количество слоев - 10"});
    messages.Clear();
    for (int i = 0; i < 8; ++i)
        Key(page2->countSpin, Qt::Key_Down);
    ASSERT_EQ(page2->TabCount(), 2);
    // A layer of no height stops the way on.
    Press(wizard->nextButton);
    EXPECT_EQ(wizard->CurrentPage(), 2);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Высота одного из слоев равна нулю. Измените значение."});
    messages.Clear();
    Type(page2->Layer(1)->heightEdit, "0.5");
    Choose(page2->Layer(1)->soilList, 11);  // granite cannot freeze
    EXPECT_FALSE(page2->Layer(1)->frozenCheck->isEnabled());
    EXPECT_EQ(page2->Layer(1)->consumptionEdit->text(), "2.03");
    page2->tabs->setCurrentIndex(0);
    EXPECT_EQ(page2->Layer(0)->heightEdit->text(), "1.5");
    Choose(page2->Layer(0)->soilList, 5);
    Key(page2->Layer(0)->frozenCheck, Qt::Key_Space);
    ASSERT_TRUE(page2->Layer(0)->frozenCheck->isChecked());
    Press(wizard->nextButton);
    Slide(60);
    const std::vector<VoronkaLayer> stored{{5, 1.5, 1.225, true}, {11, 0.5, 2.03, false}};
    EXPECT_EQ(crater->layers, stored);
    EXPECT_DOUBLE_EQ(crater->glubina, 1.2);

    // Another crater state in the wizard, then the crater picked again.
    Press(wizard->backButton);
    Key(page2->countSpin, Qt::Key_Down);
    Press(wizard->backButton);
    Press(wizard->Page1()->pickButton);
    Click((kNodes[2].x + kNodes[4].x) / 2, (kNodes[2].y + kNodes[4].y) / 2);
    EXPECT_EQ(page2->TabCount(), 2);
    EXPECT_TRUE(page2->Layer(0)->frozenCheck->isChecked());
    EXPECT_EQ(page2->Layer(1)->soilList->currentIndex(), 11);
    EXPECT_EQ(wizard->Page3()->slider->value(), 60);
    EXPECT_EQ(crater->layers, stored);

    // A crater read without its layers still leaves one layer to compute with.
    crater->layers.clear();
    Click((kNodes[2].x + kNodes[4].x) / 2, (kNodes[2].y + kNodes[4].y) / 2);
    EXPECT_EQ(page2->TabCount(), 1);
    EXPECT_EQ(page2->countEdit->text(), "1");
    EXPECT_EQ(crater->layers.size(), 1u) << "computed again with the one layer";
    EXPECT_TRUE(messages.Texts().empty());
}

// Every soil, also those whose text wraps over several lines, leaves every
// field of the layer page whole: nothing squeezed below its own height,
// nothing on top of another field, nothing cut off by the wizard.
TEST_F(CraterWizardTest, EveryFieldOfALayerStaysReadableForEverySoil) {
    ASSERT_NE(Open(), nullptr);
    wizard->show();
    ASSERT_NE(Outline(), nullptr);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 2);
    Key(wizard->Page2()->countSpin, Qt::Key_Up);  // the second layer's height is typed
    VoronkaPage1* layer = wizard->Page2()->Layer(1);
    ASSERT_NE(layer, nullptr);
    for (int soil = 0; soil < kSoilCount; ++soil) {
        SCOPED_TRACE(SoilName(soil));
        Choose(layer->soilList, soil);
        QApplication::processEvents();  // the layouts settle
        ASSERT_EQ(layer->soilLabel->text().toStdString().rfind(SoilName(soil), 0), 0u);
        std::vector<QWidget*> fields{layer->soilList, layer->soilLabel, layer->heightEdit,
                                     layer->consumptionEdit, layer->frozenCheck};
        for (QLabel* label : layer->findChildren<QLabel*>())
            if (label != layer->soilLabel)
                fields.push_back(label);
        const QRect shown = wizard->rect();
        std::vector<QRect> placed;
        for (QWidget* w : fields) {
            SCOPED_TRACE(w->objectName().toStdString() + " " +
                         (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString()
                                                   : std::string()));
            ASSERT_TRUE(w->isVisible());
            const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width())
                                                      : w->minimumSizeHint().height();
            EXPECT_GE(w->height(), needed);
            EXPECT_GE(w->width(), w->minimumSizeHint().width());
            const QRect r(w->mapTo(wizard, QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown.contains(r)) << "cut off by the wizard";
            for (const QRect& other : placed)
                EXPECT_FALSE(r.intersects(other)) << "on top of another field";
            placed.push_back(r);
        }
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// The report where the user keeps a link to a shared file: the shared file
// gets the report and the link stays. An empty folder in the report's place
// is left as it is, and the report is refused with the reason, nothing shown.
TEST_F(CraterWizardTest, TheReportGoesThroughALinkAndAFolderInItsPlaceStays) {
    namespace fs = std::filesystem;
    const std::string path = CraterReportPath();
    const std::string shared = testenv::NewTempDir("shared") + "/report_shared.htm";
    ASSERT_TRUE(platform::WriteFileAtomic(shared, "OLD REPORT"));
    std::error_code ec;
    fs::remove_all(fs::u8path(path), ec);
    fs::create_symlink(fs::u8path(shared), fs::u8path(path));

    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(Outline(), nullptr);
    ToPageThree("3", "1.2", 5);
    Slide(50);
    Press(wizard->Page3()->reportButton);
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(opened, std::vector<std::string>{path});
    EXPECT_EQ(shownReports, opened);
    EXPECT_TRUE(fs::is_symlink(fs::u8path(path)));
    EXPECT_EQ(fs::read_symlink(fs::u8path(path), ec), fs::u8path(shared));
    std::string written;
    ASSERT_TRUE(platform::ReadFileBytes(shared, written));
    EXPECT_NE(platform::Cp1251ToUtf8(written).find("Воронка №1 "), std::string::npos);
    EXPECT_NE(platform::Cp1251ToUtf8(written).find("принятый- 3м."), std::string::npos);
    EXPECT_EQ(ReportText(), platform::Cp1251ToUtf8(written));

    // An empty folder where the report goes.
    fs::remove(fs::u8path(path));
    fs::create_directory(fs::u8path(path));
    opened.clear();
    shownReports.clear();
    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string text = messages.Texts()[0];
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("это папка, а не файл"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_directory(fs::u8path(path)));
    EXPECT_TRUE(fs::is_empty(fs::u8path(path)));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(shownReports.empty());
    fs::remove(fs::u8path(path));
}

// Lower layers as deep as the crater or deeper leave the first layer
// nothing: the wizard says so and stays on the layers, the crater keeps no
// layers; heights that fit go on with the first layer taking the rest.
TEST_F(CraterWizardTest, LowerLayersAsDeepAsTheCraterStopTheWayOn) {
    ASSERT_NE(Open(), nullptr);
    Voronka* crater = Outline();
    ASSERT_NE(crater, nullptr);
    Type(wizard->Page1()->radiusEdit, "3");
    Type(wizard->Page1()->depthEdit, "2");
    Press(wizard->nextButton);
    Vor2Page2* page2 = wizard->Page2();
    Key(page2->countSpin, Qt::Key_Up);
    ASSERT_EQ(page2->tabs->currentIndex(), 1);
    for (const char* height : {"2.5", "2"}) {
        SCOPED_TRACE(height);
        Type(page2->Layer(1)->heightEdit, height);
        Press(wizard->nextButton);
        EXPECT_EQ(wizard->CurrentPage(), 2);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Суммарный размер слоев превышает высоту воронки."});
        messages.Clear();
        EXPECT_FALSE(crater->bSetParam);
    }
    Type(page2->Layer(1)->heightEdit, "0.5");
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    ASSERT_EQ(crater->layers.size(), 2u);
    EXPECT_DOUBLE_EQ(crater->layers[0].z, 1.5);
    EXPECT_DOUBLE_EQ(crater->layers[1].z, 0.5);
    EXPECT_TRUE(messages.Texts().empty());
}

namespace {

// Words cut in two by a line break in the text browser's laid-out page:
// the text before the break and the text after, where a letter meets a
// letter. Also every line wider than its box.
struct Breaks {
    std::vector<std::string> cut;
    std::vector<std::string> overflowing;
};

Breaks LaidOutBreaks(QTextBrowser* browser) {
    Breaks out;
    QTextDocument* document = browser->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout* lines = block.layout();
        const qreal room = layout->blockBoundingRect(block).width();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            if (line.naturalTextWidth() > room + 0.5)
                out.overflowing.push_back(text.toStdString());
            const int at = line.textStart();
            if (i > 0 && at > 0 && at < text.size() && text[at - 1].isLetterOrNumber() &&
                text[at].isLetterOrNumber())
                out.cut.push_back((text.left(at) + " / " + text.mid(at)).toStdString());
        }
    }
    return out;
}

}  // namespace

// The report window, as "Отчет" shows it: no word of the report is broken
// inside, neither a column heading ("Мерзлый") nor a long soil name, no
// text runs out of its cell, and the table fits the window's width.
TEST_F(CraterWizardTest, TheReportWindowBreaksLinesBetweenWordsOnly) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(Outline(), nullptr);
    Type(wizard->Page1()->radiusEdit, "3");
    Type(wizard->Page1()->depthEdit, "2");
    Press(wizard->nextButton);
    Vor2Page2* page2 = wizard->Page2();
    Key(page2->countSpin, Qt::Key_Up);
    ASSERT_EQ(page2->TabCount(), 2);
    Type(page2->Layer(1)->heightEdit, "0.5");
    Choose(page2->Layer(1)->soilList, 7);  // the longest soil name
    page2->tabs->setCurrentIndex(0);
    Choose(page2->Layer(0)->soilList, 5);
    page2->Layer(0)->frozenCheck->setChecked(true);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    Slide(90);

    bool shown = false;
    Breaks breaks;
    std::string table;
    int wider = -1;
    const VoronkaReportDlg::Runner fixture =
        VoronkaReportDlg::SetRunner([&](VoronkaReportDlg& dialog) {
            dialog.show();
            shown = QTest::qWaitForWindowExposed(&dialog);
            QApplication::processEvents();
            QTextBrowser* browser = dialog.Browser();
            breaks = LaidOutBreaks(browser);
            table = browser->toPlainText().toStdString();
            wider = browser->horizontalScrollBar()->maximum();
            dialog.close();
        });
    Press(wizard->Page3()->reportButton);
    VoronkaReportDlg::SetRunner(fixture);
    ASSERT_TRUE(shown);
    ASSERT_NE(table.find("Мерзлый"), std::string::npos) << table;
    ASSERT_NE(table.find(SoilName(7)), std::string::npos) << table;
    EXPECT_EQ(breaks.cut, std::vector<std::string>{});
    EXPECT_EQ(breaks.overflowing, std::vector<std::string>{});
    EXPECT_EQ(wider, 0) << "the report is wider than its window";
    EXPECT_TRUE(messages.Texts().empty());
}

// What is typed in the wizard is what it computes, stores and reports, by
// every button that uses it; a text that is no value of its field is refused
// naming the field and its range, and nothing is computed with an older
// value in its place.
TEST_F(CraterWizardTest, TypedValuesAreComputedAndReportedOrTheFieldIsNamed) {
    struct Case {
        const char* name;
        std::function<void()> act;  // from page 3 of a computed crater
        std::string message;        // the refusal, or empty
        double chargeDepth;         // the crater's W afterwards
        const char* reported;       // in the report written last, or null: no new report
    };
    auto typeCharge = [this](const char* text) {
        // The charge depth's own field, which the page keeps hidden: as typed.
        wizard->Page3()->chargeDepthEdit->setText(text);
    };
    const Case cases[] = {
        {"a charge depth typed, then Отчет",
         [&] {
             typeCharge("1.5");
             Press(wizard->Page3()->reportButton);
         },
         "", 1.5, "при глубине заложения h = 1.500 м."},
        {"a charge depth with more digits than stored, then Расчет",
         [&] {
             typeCharge("0.123456789");
             wizard->Page3()->calculateButton->click();
         },
         "", 0.123457, nullptr},
        {"no number for the charge depth, then Расчет",
         [&] {
             typeCharge("abc");
             wizard->Page3()->calculateButton->click();
         },
         "«Глубина заложения заряда, м»: введите число.", 1, nullptr},
        {"no number for the charge depth, then Отчет",
         [&] {
             typeCharge("abc");
             Press(wizard->Page3()->reportButton);
         },
         "«Глубина заложения заряда, м»: введите число.", 1, nullptr},
        {"a radius below 0, then Далее>>",
         [this] {
             Press(wizard->backButton);
             Press(wizard->backButton);
             Type(wizard->Page1()->radiusEdit, "-3");
             Press(wizard->nextButton);
         },
         "«Радиус воронки: принятое значение, м»: введите число от 0 до 100000 м.", 1, nullptr},
        {"a consumption beyond its range, then Далее>>",
         [this] {
             Press(wizard->backButton);
             Type(wizard->Page2()->Layer(0)->consumptionEdit, "200000");
             Press(wizard->nextButton);
         },
         "«Удельный расход: принятое значение, кг/м^3»: введите число от 0 до 100000 кг/м^3.", 1,
         nullptr},
        {"a radius typed, then Enter",
         [this] {
             Press(wizard->backButton);
             Press(wizard->backButton);
             Type(wizard->Page1()->radiusEdit, "x");
             Key(wizard->Page1()->radiusEdit, Qt::Key_Return);
         },
         "«Радиус воронки: принятое значение, м»: введите число.", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithNodes());
        ASSERT_NE(Open(), nullptr);
        Voronka* crater = OutlineAndCompute();
        ASSERT_NE(crater, nullptr);
        messages.Clear();
        const std::size_t reports = opened.size();
        c.act();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        } else {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        }
        EXPECT_EQ(crater->glubina, c.chargeDepth);
        if (!c.reported) {
            EXPECT_EQ(opened.size(), reports) << "no report";
            continue;
        }
        ASSERT_EQ(opened.size(), reports + 1);
        EXPECT_NE(ReportText().find(c.reported), std::string::npos) << ReportText();
    }
}

// "<<Назад" and "Далее>>" back onto the soil page keep what was typed or
// ticked on its layers, one layer or several, taken or not yet: only the
// first layer's height, which is not typed, is shown anew. The computation
// then takes what the page shows.
TEST_F(CraterWizardTest, BackAndOnKeepWhatWasTypedOnTheLayers) {
    for (int layers : {1, 2}) {
        SCOPED_TRACE(std::to_string(layers) + " layers");
        ASSERT_NO_FATAL_FAILURE(StartWithNodes());
        ASSERT_NE(Open(), nullptr);
        Voronka* crater = Outline();
        ASSERT_NE(crater, nullptr);
        Type(wizard->Page1()->radiusEdit, "3");
        Type(wizard->Page1()->depthEdit, "2");
        Press(wizard->nextButton);
        Vor2Page2* page2 = wizard->Page2();
        if (layers == 2) {
            Key(page2->countSpin, Qt::Key_Up);
            Type(page2->Layer(1)->heightEdit, "0.5");
            page2->ShowLayer(0);
        }
        VoronkaPage1* top = page2->Layer(0);
        Type(top->consumptionEdit, "0.9");
        Key(top->frozenCheck, Qt::Key_Space);
        ASSERT_TRUE(top->frozenCheck->isChecked());
        Press(wizard->backButton);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 2);
        EXPECT_EQ(top->consumptionEdit->text().toStdString(), "0.9");
        EXPECT_TRUE(top->frozenCheck->isChecked());
        EXPECT_EQ(top->heightEdit->text().toStdString(), layers == 1 ? "2" : "1.5");
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        ASSERT_EQ(crater->layers.size(), static_cast<std::size_t>(layers));
        EXPECT_EQ(crater->layers[0], (VoronkaLayer{0, layers == 1 ? 2 : 1.5, 0.9, true}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}
