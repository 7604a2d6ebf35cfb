#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "crater/CraterCharge.h"
#include "crater/CraterReport.h"
#include "crater/Voronka.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/Vor2Page3.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "crater/ui/VoronkaReportDlg.h"
#include "model/DrawKit.h"
#include "model/MapNode.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedDialogs.h"

// Craters outlined on stereo points of a measured scene, through the crater
// wizard and the Plan view of the program as it starts; the document saved
// and opened by the program started anew.
namespace {

class CraterOnSceneTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        desktop = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        runner = VoronkaReportDlg::SetRunner(
            [this](VoronkaReportDlg& dialog) { shownReports.push_back(dialog.ReportPath()); });
        LoadPhotosAndRecognise();
        if (HasFatalFailure())
            return;
        std::vector<cv::Point3d> all = kFirst;
        all.insert(all.end(), kSecond.begin(), kSecond.end());
        MarkStereo(all);
        FitPlan();
    }
    void TearDown() override {
        platform::SetOpenWithDesktopHandler(desktop);
        VoronkaReportDlg::SetRunner(runner);
        SceneDocumentTest::TearDown();
    }

    // Stereo point `number` of the two photos on the Plan.
    MapNode* Node(int number) {
        return Plan().FindNodeByNumber(number, Page(ViewId::LeftPhoto)->pageNumber,
                                       Page(ViewId::RightPhoto)->pageNumber);
    }
    std::vector<MapNode*> Nodes(int first) {
        std::vector<MapNode*> nodes;
        for (int i = 0; i < 5; ++i)
            nodes.push_back(Node(first + i));
        return nodes;
    }
    std::vector<Voronka*> Craters() {
        std::vector<Voronka*> out;
        for (Shape* s : Plan().drawList)
            if (auto* c = dynamic_cast<Voronka*>(s))
                out.push_back(c);
        return out;
    }
    // Halfway down the spoke from rim node 3 to the bottom: the crater's own.
    static PointD Spoke(const std::vector<MapNode*>& nodes) {
        return {(nodes[2]->position.x + nodes[4]->position.x) / 2,
                (nodes[2]->position.y + nodes[4]->position.y) / 2};
    }
    VoronkaDlg* OpenWizard() {
        PlanKey(Qt::Key_H, Qt::ControlModifier);
        return dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
    }
    // "Создать воронку" and clicks on the five nodes.
    Voronka* Outline(VoronkaDlg* wizard, const std::vector<MapNode*>& nodes) {
        Press(wizard->Page1()->createButton);
        for (MapNode* n : nodes)
            ClickPlan(n->position);
        std::vector<Voronka*> craters = Craters();
        return craters.empty() || craters.back()->Nodes() != nodes ? nullptr : craters.back();
    }
    // The crater on nodes 1..5 outlined, R = 1.1 and H = 0.8 accepted, one
    // layer, computed with the slider at 50 (W = 0.4) on page 3.
    Voronka* ComputeFirstCrater(VoronkaDlg* wizard) {
        Voronka* crater = Outline(wizard, Nodes(1));
        if (!crater)
            return nullptr;
        Type(wizard->Page1()->radiusEdit, "1.1");
        Type(wizard->Page1()->depthEdit, "0.8");
        Press(wizard->nextButton);
        Press(wizard->nextButton);
        Slide(wizard, 50);
        return crater->glubina == 0.4 ? crater : nullptr;
    }
    void Slide(VoronkaDlg* wizard, int position) {
        QSlider* slider = wizard->Page3()->slider;
        slider->setFocus();
        for (int guard = 0; slider->value() != position && guard < 200; ++guard)
            QTest::keyClick(slider, slider->value() < position ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(slider->value(), position);
    }
    std::string Result(VoronkaDlg* wizard) {
        return wizard->Page3()->resultLabel->text().toStdString();
    }
    // "Отчет" on page 3: the text of the report it wrote, "" when none.
    std::string Report(VoronkaDlg* wizard) {
        opened.clear();
        Press(wizard->Page3()->reportButton);
        std::string bytes;
        if (opened.size() != 1 || !platform::ReadFileBytes(opened[0], bytes))
            return {};
        return platform::Cp1251ToUtf8(bytes);
    }
    // On to page 3, which shows `result` and writes `report` as before,
    // without a word.
    void ExpectPageThreeAsBefore(VoronkaDlg* wizard, const std::string& result,
                                 const std::string& report) {
        Press(wizard->nextButton);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        EXPECT_EQ(Result(wizard), result);
        EXPECT_EQ(Report(wizard), report);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    // The heights of the layers in the report's table, top first, as written.
    static std::vector<std::string> ReportedHeights(const std::string& report) {
        std::vector<std::string> heights;
        static const QRegularExpression row(
            QStringLiteral("<tr> \r\n<td><div align=\"center\">\\d+</div></td>\r\n<td><div "
                           "align=\"center\">([^<]*)</div></td>"));
        for (auto m = row.globalMatch(QString::fromStdString(report)); m.hasNext();)
            heights.push_back(m.next().captured(1).toStdString());
        return heights;
    }
    // The heights of the crater's layers in the saved document, as written.
    std::vector<std::string> StoredHeights(const std::string& document) {
        std::vector<std::string> heights;
        static const QRegularExpression layer(QStringLiteral("<vsloi>.*?<z>([^<]*)</z>.*?</vsloi>"),
                                              QRegularExpression::DotMatchesEverythingOption);
        for (auto m = layer.globalMatch(QString::fromStdString(PlanStream(document))); m.hasNext();)
            heights.push_back(m.next().captured(1).toStdString());
        return heights;
    }
    // What a crater keeps of its computation.
    static auto Computation(const Voronka& c) {
        return std::make_tuple(c.bSetParam, c.rPrin, c.hPrin, c.glubina, c.layers);
    }
    // The document saved, the program started anew with it: the craters
    // keep their computations and the Plan exports as before; the wizard
    // shows crater `number`, picked on its line to the bottom, as before,
    // and its report is the one written before. `firstNode`: the number of
    // the crater's first node.
    void SaveAndReopen(const std::string& name, int firstNode, int number,
                       const std::string& result, const std::string& report) {
        std::vector<std::tuple<bool, double, double, double, std::vector<VoronkaLayer>>> kept;
        for (Voronka* c : Craters())
            kept.push_back(Computation(*c));
        const scenedoc::DxfContent shown = ExportDxf("before.dxf");
        const std::string document = Save(name);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::string plan = PlanStream(document);
        EXPECT_EQ(scenedoc::Occurrences(plan, "<bSetParam>1</bSetParam>"),
                  static_cast<int>(kept.size()))
            << plan;

        Start({"mrv", QString::fromStdString(document)});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        std::vector<std::tuple<bool, double, double, double, std::vector<VoronkaLayer>>> back;
        for (Voronka* c : Craters())
            back.push_back(Computation(*c));
        EXPECT_TRUE(back == kept) << "the craters' computations";
        const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
        EXPECT_TRUE(reopened == shown) << scenedoc::Describe(shown) << "\n"
                                       << scenedoc::Describe(reopened);

        VoronkaDlg* wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Press(wizard->Page1()->pickButton);
        ClickPlan(Spoke(Nodes(firstNode)));
        EXPECT_EQ(wizard->windowTitle().toStdString(), "Воронка №" + std::to_string(number));
        ASSERT_NO_FATAL_FAILURE(ExpectPageThreeAsBefore(wizard, result, report));
    }

    // Two craters' outlines on the ground beside the marker, each four rim
    // points in turn and the bottom below their middle.
    const std::vector<cv::Point3d> kFirst{
        {1.5, 1.0, 0}, {2.5, 2.0, 0}, {3.5, 1.0, 0}, {2.5, 0.0, 0}, {2.5, 1.0, -0.8}};
    const std::vector<cv::Point3d> kSecond{
        {-2.8, -1.5, 0}, {-2.0, -0.7, 0}, {-1.2, -1.5, 0}, {-2.0, -2.3, 0}, {-2.0, -1.5, -0.7}};
    std::vector<std::string> opened, shownReports;
    platform::OpenHandler desktop;
    VoronkaReportDlg::Runner runner;
};

}  // namespace

// A document with a computed crater, opened; a second crater outlined and
// undone while the wizard shows it leaves "Отчет" nothing to write: no file,
// a message that says why. The first crater picked reports under its own
// number with its own values. The document saved then keeps the crater that
// is on the Plan and only that one, for the program started anew too.
TEST_F(CraterOnSceneTest, TheReportOfAnUndoneCraterIsNotWritten) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    Voronka* first = Outline(wizard, Nodes(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
    Type(wizard->Page1()->radiusEdit, "1.1");
    Type(wizard->Page1()->depthEdit, "0.8");
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    Slide(wizard, 50);
    ASSERT_TRUE(first->bSetParam);
    ASSERT_EQ(first->glubina, 0.4);
    PlanKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
    const std::string document = Save("craters.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Start({"mrv", QString::fromStdString(document)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    ASSERT_EQ(Craters().size(), 1u);

    wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(Outline(wizard, Nodes(6)), nullptr);
    EXPECT_EQ(wizard->windowTitle(), "Воронка №2");
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    ASSERT_EQ(Result(wizard).rfind("Вес сосредоточенного заряда:", 0), 0u) << Result(wizard);

    PlanKey(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Craters().size(), 1u) << "the second crater left the Plan";
    ASSERT_TRUE(frame->IsDialogOpen(D::Voronka));
    Slide(wizard, 30);
    EXPECT_EQ(Result(wizard), "Воронки больше нет на Плане: расчет не выполнен.");

    const std::string report = CraterReportPath();
    std::filesystem::remove(report);
    Press(wizard->Page3()->reportButton);
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_TRUE(opened.empty() && shownReports.empty());
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Воронки больше нет на Плане: отчет не составлен. "
                                       "Создайте или выберите воронку."});
    messages.Clear();

    // The crater left on the Plan, picked: its own number and values.
    Voronka* kept = Craters().front();
    Press(wizard->backButton);
    Press(wizard->backButton);
    Press(wizard->Page1()->pickButton);
    ClickPlan(Spoke(Nodes(1)));
    EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    Press(wizard->Page3()->reportButton);
    ASSERT_EQ(opened, std::vector<std::string>{report});
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(report, bytes));
    const std::string text = platform::Cp1251ToUtf8(bytes);
    EXPECT_NE(text.find("Воронка №1 "), std::string::npos) << text;
    EXPECT_NE(text.find("принятый- 1.1м."), std::string::npos) << text;
    EXPECT_NE(text.find("при глубине заложения h = 0.400 м."), std::string::npos) << text;
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    PlanKey(Qt::Key_H, Qt::ControlModifier);

    // Saved as shown: one crater, the first one, with its parameters.
    const scenedoc::DxfContent shown = ExportDxf("before.dxf");
    ASSERT_EQ(Craters(), std::vector<Voronka*>{kept});
    const std::vector<MapNode*> nodes = kept->Nodes();
    std::vector<int> numbers;
    for (MapNode* n : nodes)
        numbers.push_back(n->number);
    ASSERT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
    frame->OnFileSave();
    ASSERT_FALSE(FrameState().bModified);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(scenedoc::Occurrences(PlanStream(document), "type=\"Voronka\""), 1);

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    const std::vector<Voronka*> back = Craters();
    ASSERT_EQ(back.size(), 1u);
    numbers.clear();
    for (MapNode* n : back[0]->Nodes())
        numbers.push_back(n ? n->number : 0);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(back[0]->bSetParam);
    EXPECT_EQ(back[0]->rPrin, 1.1);
    EXPECT_EQ(back[0]->hPrin, 0.8);
    EXPECT_EQ(back[0]->glubina, 0.4);
    const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
    EXPECT_TRUE(reopened == shown) << scenedoc::Describe(shown) << "\n"
                                   << scenedoc::Describe(reopened);
}

// "Редактирование" -> "Удалить объект" chosen while the crater wizard, in
// which the crater was just picked, has the keyboard: the crater's rim
// hovered shows it highlighted in the main window, the Delete key takes it
// off the Plan and the window. The document saved and opened by the program
// started anew has no crater either; its points stay.
TEST_F(CraterOnSceneTest, DeleteObjectTakesACraterOffThePlan) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(Outline(wizard, Nodes(1)), nullptr);
    const std::string document = Save("deleted.mrv");
    ASSERT_EQ(scenedoc::Occurrences(PlanStream(document), "type=\"Voronka\""), 1);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    Press(wizard->Page1()->pickButton);
    ClickPlan(Spoke(Nodes(1)));
    ASSERT_EQ(wizard->windowTitle(), "Воронка №1");
    ASSERT_TRUE(wizard->isActiveWindow());
    ASSERT_EQ(Craters().size(), 1u);

    // Halfway along the rim between its first two nodes, as drawn.
    std::vector<QPointF> rimNodes;
    for (MapNode* n : Nodes(1))
        rimNodes.emplace_back(n->position.x, -n->position.y);
    rimNodes.pop_back();
    const QPointF onRim =
        draw::CardinalCurve(rimNodes, Voronka::kRimTension, true).pointAtPercent(0.125);
    const PointD at{onRim.x(), -onRim.y()};
    // The crater's colour round the spot, in the Plan view as the main
    // window shows it.
    auto craterPixels = [&] {
        View(ViewId::Plan)->repaint();
        const QImage shown = windowgrab::Shown(View(ViewId::Plan));
        const QPoint centre = PlanPixel(at);
        int n = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
                n += (shown.pixel(centre + QPoint(dx, dy)) & 0xFFFFFF) ==
                     (Voronka::kColor & 0xFFFFFF);
        return n;
    };

    frame->Action(32812)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
    ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
    // The mouse leaves the photos by their corner, on no point, for the Plan.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        QTest::mouseMove(View(v), QPoint(3, 3));
        View(v)->repaint();
    }
    HoverPlan({at.x + 0.6, at.y + 0.6});
    const int plain = craterPixels();
    ASSERT_GT(plain, 0) << "the rim is drawn there";
    HoverPlan(at);
    EXPECT_GT(craterPixels(), plain) << "the hovered crater is highlighted";
    // The key goes where the keyboard is.
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_NE(keyboard, nullptr) << "no window takes the keys";
    QTest::keyClick(keyboard, Qt::Key_Delete);
    EXPECT_TRUE(Craters().empty());
    EXPECT_EQ(craterPixels(), 0);
    frame->Action(32812)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::None);

    const scenedoc::DxfContent shown = ExportDxf("before.dxf");
    frame->OnFileSave();
    ASSERT_FALSE(FrameState().bModified);
    EXPECT_EQ(scenedoc::Occurrences(PlanStream(document), "type=\"Voronka\""), 0);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    EXPECT_TRUE(Craters().empty());
    for (MapNode* n : Nodes(1))
        EXPECT_NE(n, nullptr);
    EXPECT_EQ(craterPixels(), 0);
    const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
    EXPECT_TRUE(reopened == shown) << scenedoc::Describe(reopened);
}

// The second crater, computed on entering page 3, undone and redone while
// the wizard shows it: it comes back with its computation and the wizard
// shows it again, with the same report. The document saved and opened by
// the program started anew holds both computations.
TEST_F(CraterOnSceneTest, AnUndoneAndRedoneCraterIsSavedWithItsComputation) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(ComputeFirstCrater(wizard), nullptr);
    Press(wizard->backButton);
    Press(wizard->backButton);
    Voronka* second = Outline(wizard, Nodes(6));
    ASSERT_NE(second, nullptr);
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    const std::string result = Result(wizard);
    ASSERT_EQ(result.rfind("Вес сосредоточенного заряда: ", 0), 0u) << result;
    ASSERT_TRUE(second->bSetParam);
    const auto computed = Computation(*second);
    const std::string report = Report(wizard);
    ASSERT_NE(report.find("Воронка №2 "), std::string::npos) << report;

    PlanKey(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Craters().size(), 1u);
    ASSERT_TRUE(frame->IsDialogOpen(D::Voronka));
    EXPECT_EQ(wizard->windowTitle(), "Расчет воронки");
    EXPECT_EQ(wizard->Page1()->infoLabel->text(),
              "Воронки больше нет на Плане. Создайте или выберите воронку.");
    PlanKey(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(Craters().size(), 2u);
    EXPECT_TRUE(Computation(*Craters()[1]) == computed);
    EXPECT_EQ(wizard->windowTitle(), "Воронка №2");
    EXPECT_EQ(wizard->Page1()->infoLabel->text(), "");
    EXPECT_EQ(Result(wizard), result);
    EXPECT_EQ(Report(wizard), report);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    PlanKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));

    SaveAndReopen("redone.mrv", 6, 2, result, report);
}

// A computation stopped by a crater made shallower than the charge shows
// and reports nothing; the next depth set is computed, shown, reported and
// saved with the accepted values it was computed with, and the program
// started anew with the document shows and reports the same.
TEST_F(CraterOnSceneTest, AStoppedComputationIsNeitherShownNorReported) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    Voronka* crater = ComputeFirstCrater(wizard);
    ASSERT_NE(crater, nullptr);

    Press(wizard->backButton);
    Press(wizard->backButton);
    Type(wizard->Page1()->depthEdit, "0.3");
    Press(wizard->nextButton);
    Press(wizard->nextButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(kChargeTooDeepMessage)});
    messages.Clear();
    EXPECT_EQ(Result(wizard), "");
    EXPECT_EQ(wizard->Page3()->depthLabel->text(), "Глубина заложения заряда: 0.400 м.");
    const std::string path = CraterReportPath();
    std::filesystem::remove(path);
    EXPECT_EQ(Report(wizard), "");
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Для воронки №1 расчет не выполнен: отчет не составлен."});
    EXPECT_FALSE(std::filesystem::exists(path));
    messages.Clear();

    Slide(wizard, 50);
    EXPECT_EQ(crater->hPrin, 0.3);
    EXPECT_EQ(crater->glubina, 0.15);
    const std::string result = Result(wizard);
    ASSERT_EQ(result.rfind("Вес сосредоточенного заряда: ", 0), 0u) << result;
    const std::string report = Report(wizard);
    EXPECT_NE(report.find("принятая - 0.3м."), std::string::npos) << report;
    EXPECT_NE(report.find(" при глубине заложения h = 0.150 м."), std::string::npos) << report;
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    PlanKey(Qt::Key_H, Qt::ControlModifier);

    SaveAndReopen("stopped.mrv", 1, 1, result, report);
}

// The wizard's help page, opened by F1 in the wizard, tells its first step as
// the wizard runs it: the points it takes are the situation points on the
// Plan, a click beside them is refused in the words the page quotes, the
// prompts it shows come in their order, and as many rim points before the
// bottom as it takes.
TEST_F(CraterOnSceneTest, TheHelpTellsTheCraterClicksAsTheWizardTakesThem) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    auto* help = wizard->findChild<QAction*>("help");
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    opened.clear();
    help->trigger();
    ASSERT_EQ(opened.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(opened[0], bytes)) << opened[0];
    // The text of step 1, from its heading to the next one, as a user reads it.
    const QString html = QString::fromUtf8(bytes);
    const qsizetype from = html.indexOf(QStringLiteral("<h2>1."));
    ASSERT_GE(from, 0);
    QString step = html.mid(from, html.indexOf(QStringLiteral("<h2>"), from + 1) - from);
    step.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    step = step.simplified();

    // A click beside every point of the Plan.
    Press(wizard->Page1()->createButton);
    ClickPlan({-3.5, 3.5});
    ASSERT_EQ(messages.Texts().size(), 1u);
    const QString refusal = QString::fromStdString(messages.Texts()[0]);
    EXPECT_EQ(refusal, QStringLiteral("Укажите точку."));
    EXPECT_TRUE(step.contains(QStringLiteral("«") + refusal + QStringLiteral("»")))
        << step.toStdString();
    EXPECT_TRUE(step.contains(QStringLiteral("ситуационные точки (стерео или моно точки")))
        << step.toStdString();
    EXPECT_TRUE(Craters().empty());
    messages.Clear();

    // The prompt shown before each click, and how many rim and bottom
    // points the wizard takes.
    std::vector<QString> prompts;
    int rim = 0, bottom = 0;
    for (MapNode* n : Nodes(1)) {
        const QString prompt = wizard->Page1()->infoLabel->text();
        if (prompts.empty() || prompts.back() != prompt)
            prompts.push_back(prompt);
        (prompt.contains(QStringLiteral("верхн")) ? rim : bottom) += 1;
        ClickPlan(n->position);
    }
    ASSERT_EQ(Craters().size(), 1u) << "the crater is outlined by these clicks";
    EXPECT_TRUE(wizard->Page1()->infoLabel->text().isEmpty()) << "no further click is asked";
    EXPECT_EQ(rim, 4);
    EXPECT_EQ(bottom, 1);

    qsizetype at = 0;
    for (const QString& prompt : prompts) {
        const qsizetype found = step.indexOf(prompt, at);
        EXPECT_GE(found, at) << "named in the order shown: " << prompt.toStdString();
        at = std::max(at, found);
    }
    const char* const counts[] = {"", "одну", "две", "три", "четыре", "пять"};
    const QString rimPoints = QString::fromUtf8(counts[rim]) + QStringLiteral(" верхние точки");
    const qsizetype rimAt = step.indexOf(rimPoints);
    EXPECT_GE(rimAt, 0) << "the page says " << rimPoints.toStdString() << ": "
                        << step.toStdString();
    EXPECT_GT(step.indexOf(QStringLiteral("затем нижнюю точку")), rimAt) << step.toStdString();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

namespace {

// Steps on the layer page, as a user takes them: "+" one layer more (its tab
// comes to the front), "1" .. "3" a tab clicked, "=v" v typed as the height
// in the tab in front.
struct LayerSteps {
    const char* name;
    std::vector<std::string> first;     // on the crater computed anew
    std::vector<std::string> reopened;  // on the same crater in the program started anew
};

const LayerSteps kLayerSteps[] = {
    {"the second tab alone", {"+", "=2"}, {"=1"}},
    {"the first tab seen before typing", {"+", "1", "2", "=2"}, {"1", "2", "=1"}},
    {"the first tab seen after typing", {"+", "=2", "1"}, {"2", "=1", "1"}},
    {"a height changed after the first tab was seen", {"+", "=2", "1", "2", "=1.5"}, {"=0.5"}},
    {"three layers, the first tab never seen", {"+", "+", "=1", "2", "=0.5"}, {"2", "=1.25"}},
    {"three layers backwards", {"+", "+", "=1", "1", "2", "=0.5", "1"}, {"3", "=2", "1", "2"}},
};

}  // namespace

// The crater's first soil layer is what the other layers leave of the
// accepted depth, whichever tabs were shown in whichever order: on its page,
// in the report, in the crater and in the saved file, and again after the
// program started anew with the document and a layer changed there.
TEST_F(CraterOnSceneTest, TheFirstLayerIsTheDepthLessTheOthers) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(Outline(wizard, Nodes(1)), nullptr);
    PlanKey(Qt::Key_H, Qt::ControlModifier);
    const std::string outlined = Save("outlined.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    constexpr double kDepth = 5.441;

    // The heights typed so far, top first; the first one follows.
    std::vector<double> typed;
    auto expected = [&] {
        std::vector<double> heights = typed;
        if (heights.size() > 1) {
            heights[0] = kDepth;
            for (std::size_t i = 1; i < typed.size(); ++i)
                heights[0] -= typed[i];
        }
        return heights;
    };
    auto take = [&](VoronkaDlg* w, const std::vector<std::string>& steps) {
        Vor2Page2* page = w->Page2();
        for (const std::string& step : steps) {
            if (step == "+") {
                page->countSpin->setFocus();
                QTest::keyClick(page->countSpin, Qt::Key_Up);
                typed.push_back(0);
            } else if (step[0] == '=') {
                const int in = page->tabs->currentIndex();
                ASSERT_GT(in, 0) << "the first layer's height is not typed";
                Type(page->Layer(in)->heightEdit, step.c_str() + 1);
                typed[static_cast<std::size_t>(in)] = std::stod(step.substr(1));
            } else {
                QTabBar* bar = page->tabs->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, {},
                                  bar->tabRect(std::stoi(step) - 1).center());
            }
            ASSERT_EQ(page->TabCount(), static_cast<int>(typed.size()));
        }
    };
    auto numbers = [](const std::vector<std::string>& texts) {
        std::vector<double> out;
        for (const std::string& t : texts)
            out.push_back(QString::fromStdString(t).toDouble());
        return out;
    };
    auto reported = [&](const std::string& report) { return numbers(ReportedHeights(report)); };
    auto stored = [&](const std::string& document) { return numbers(StoredHeights(document)); };
    auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1e-9)
                return false;
        return true;
    };
    auto text = [](const std::vector<double>& heights) {
        std::string s;
        for (double h : heights)
            s += platform::FormatGeneral(h, 15) + " ";
        return s;
    };
    // Page 3 reached, the report made: the page, the report and the crater
    // give the layers expected.
    auto check = [&](VoronkaDlg* w, const char* when) {
        const std::vector<double> heights = expected();
        // The first tab holds it as typed, whichever tab is in front.
        QLineEdit* first = w->Page2()->Layer(0)->heightEdit;
        EXPECT_NEAR(first->text().toDouble(), heights[0], 1e-9)
            << when << ": the first tab holds " << first->text().toStdString();
        Press(w->nextButton);
        ASSERT_EQ(w->CurrentPage(), 3) << when;
        Slide(w, 80);
        const std::vector<double> inReport = reported(Report(w));
        EXPECT_TRUE(near(inReport, heights))
            << when << ": " << text(inReport) << "!= " << text(heights);
        std::vector<double> kept;
        for (const VoronkaLayer& l : Craters().front()->layers)
            kept.push_back(l.z);
        EXPECT_TRUE(near(kept, heights)) << when << ": " << text(kept) << "!= " << text(heights);
        // And shows it when brought to the front.
        Press(w->backButton);
        QTabBar* bar = w->Page2()->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        EXPECT_NEAR(first->text().toDouble(), heights[0], 1e-9)
            << when << ": the first tab shows " << first->text().toStdString();
        EXPECT_TRUE(messages.Texts().empty()) << when << ": " << messages.Texts().front();
        PlanKey(Qt::Key_H, Qt::ControlModifier);
    };

    for (const LayerSteps& row : kLayerSteps) {
        SCOPED_TRACE(row.name);
        typed = {0};
        Start({"mrv", QString::fromStdString(outlined)});
        FitPlan();
        wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Press(wizard->Page1()->pickButton);
        ClickPlan(Spoke(Nodes(1)));
        ASSERT_EQ(wizard->windowTitle(), "Воронка №1");
        Type(wizard->Page1()->radiusEdit, "2.401");
        Type(wizard->Page1()->depthEdit, "5.441");
        Press(wizard->nextButton);
        ASSERT_NO_FATAL_FAILURE(take(wizard, row.first));
        ASSERT_NO_FATAL_FAILURE(check(wizard, "computed"));
        // "Сохранить как": each row's document apart.
        const std::string document = folder + "/layers " + row.name + ".mrv";
        {
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {document};
            frame->OnFileSaveAs();
        }
        ASSERT_TRUE(std::filesystem::exists(document));
        EXPECT_TRUE(near(stored(document), expected()))
            << text(stored(document)) << "!= " << text(expected());

        Start({"mrv", QString::fromStdString(document)});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Press(wizard->Page1()->pickButton);
        ClickPlan(Spoke(Nodes(1)));
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->Page2()->TabCount(), static_cast<int>(typed.size()));
        ASSERT_NO_FATAL_FAILURE(take(wizard, row.reopened));
        ASSERT_NO_FATAL_FAILURE(check(wizard, "reopened"));
        frame->OnFileSave();
        EXPECT_TRUE(near(stored(document), expected()))
            << "saved again: " << text(stored(document)) << "!= " << text(expected());
    }
}

namespace {

// Ways a user comes to "Далее>>" on the first page with no crater to
// compute for, and what makes one.
struct WithoutCrater {
    const char* name;
    const char* message;  // what the wizard says
};

const WithoutCrater kWithoutCrater[] = {
    {"none created or picked", "Воронка не выбрана. Создайте воронку или выберите ее на Плане."},
    {"the outline not finished", "Воронка не достроена: укажите на Плане все ее точки."},
    {"the crater undone", "Воронки больше нет на Плане. Создайте или выберите воронку."},
};

}  // namespace

// The charge is computed for a crater and kept in it: "Далее>>" on the first
// page without one says why and stays, however the crater is missing, and
// nothing is computed or kept. Once the crater is there, the values typed
// are computed as page 3 opens, saved with the crater and shown again by
// the program started anew.
TEST_F(CraterOnSceneTest, WithoutACraterTheFirstPageSaysSoAndStays) {
    const std::string scene = Save("scene.mrv");
    for (const WithoutCrater& row : kWithoutCrater) {
        SCOPED_TRACE(row.name);
        Start({"mrv", QString::fromStdString(scene)});
        FitPlan();
        VoronkaDlg* wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        const std::vector<MapNode*> nodes = Nodes(1);
        const std::string name = row.name;
        if (name == "the outline not finished") {
            Press(wizard->Page1()->createButton);
            ClickPlan(nodes[0]->position);
            ClickPlan(nodes[1]->position);
        } else if (name == "the crater undone") {
            ASSERT_NE(Outline(wizard, nodes), nullptr);
            PlanKey(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(frame->IsDialogOpen(D::Voronka));
        }
        ASSERT_TRUE(Craters().empty());
        messages.Clear();

        // As the tester typed them: "Далее>>" twice.
        Type(wizard->Page1()->radiusEdit, "1.2");
        Type(wizard->Page1()->depthEdit, "0.6");
        Press(wizard->nextButton);
        Press(wizard->nextButton);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(2, row.message));
        messages.Clear();
        EXPECT_EQ(wizard->CurrentPage(), 1);
        EXPECT_FALSE(wizard->backButton->isEnabled());
        EXPECT_EQ(Result(wizard).find("Вес"), std::string::npos) << "no weight: " << Result(wizard);
        EXPECT_TRUE(Craters().empty());

        // The crater there: finished, outlined or brought back.
        if (name == "the outline not finished") {
            for (std::size_t i = 2; i < nodes.size(); ++i)
                ClickPlan(nodes[i]->position);
        } else if (name == "the crater undone") {
            PlanKey(Qt::Key_Y, Qt::ControlModifier);
        } else {
            ASSERT_NE(Outline(wizard, nodes), nullptr);
        }
        ASSERT_EQ(Craters().size(), 1u);
        Voronka* crater = Craters().front();
        EXPECT_EQ(wizard->windowTitle(), "Воронка №1");
        Type(wizard->Page1()->radiusEdit, "1.2");
        Type(wizard->Page1()->depthEdit, "0.6");
        Press(wizard->nextButton);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        // One layer of the first soil (0.42 kg/m^3), the charge at the
        // surface: 18 q R^3.
        const std::string result = "Вес сосредоточенного заряда: 13.064 кг";
        EXPECT_EQ(Result(wizard), result);
        EXPECT_TRUE(crater->bSetParam);
        EXPECT_EQ(crater->rPrin, 1.2);
        EXPECT_EQ(crater->hPrin, 0.6);
        const std::string report = Report(wizard);
        EXPECT_NE(report.find("Вес сосредоточенного заряда C = 13.064 кг"), std::string::npos)
            << report;
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        PlanKey(Qt::Key_H, Qt::ControlModifier);

        const std::string document = folder + "/" + name + ".mrv";
        usermenu::SaveAs(*frame, document);
        EXPECT_EQ(scenedoc::Occurrences(PlanStream(document), "<bSetParam>1</bSetParam>"), 1);
        Start({"mrv", QString::fromStdString(document)});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        ASSERT_EQ(Craters().size(), 1u);
        EXPECT_EQ(Craters().front()->rPrin, 1.2);
        EXPECT_EQ(Craters().front()->hPrin, 0.6);
        wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Press(wizard->Page1()->pickButton);
        ClickPlan(Spoke(Nodes(1)));
        ASSERT_NO_FATAL_FAILURE(ExpectPageThreeAsBefore(wizard, result, report));
    }
}

// The first soil layer shows the rest of the depth accepted last, as the
// report and the document write it: 6 less 4.9 and 1 is 0.1; the depth
// lowered below the other layers gives the warning and a first layer of
// what is really left, less than nothing; a lower layer made thinner gives
// it the new rest. The page, the report, the crater and the file agree, in
// the program started anew with the document too.
TEST_F(CraterOnSceneTest, TheFirstLayerShowsTheRestOfTheDepthAcceptedLast) {
    const std::string overfull = "Суммарный размер слоев превышает высоту воронки.";
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    Voronka* crater = Outline(wizard, Nodes(1));
    ASSERT_NE(crater, nullptr);
    Type(wizard->Page1()->radiusEdit, "2.4");
    Type(wizard->Page1()->depthEdit, "6");
    Press(wizard->nextButton);
    Vor2Page2* page = wizard->Page2();
    for (int i = 0; i < 2; ++i) {
        page->countSpin->setFocus();
        QTest::keyClick(page->countSpin, Qt::Key_Up);
    }
    ASSERT_EQ(page->TabCount(), 3);
    auto tab = [&](int number) {
        QTabBar* bar = page->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(number - 1).center());
        ASSERT_EQ(page->tabs->currentIndex(), number - 1);
    };
    auto firstShown = [&] {
        tab(1);
        return page->Layer(0)->heightEdit->text().toStdString();
    };
    // Page 3 reached and the charge set: the report's heights.
    auto computed = [&] {
        Press(wizard->nextButton);
        EXPECT_EQ(wizard->CurrentPage(), 3);
        // The charge at the bottom, below every layer.
        Slide(wizard, 90);
        Slide(wizard, 100);
        return ReportedHeights(Report(wizard));
    };
    auto kept = [&] {
        std::vector<double> heights;
        for (const VoronkaLayer& l : crater->layers)
            heights.push_back(l.z);
        return heights;
    };

    tab(2);
    Type(page->Layer(1)->heightEdit, "4.9");
    tab(3);
    Type(page->Layer(2)->heightEdit, "1");
    EXPECT_EQ(firstShown(), "0.1");
    EXPECT_EQ(computed(), (std::vector<std::string>{"0.1", "4.9", "1"}));
    EXPECT_EQ(kept(), (std::vector<double>{0.1, 4.9, 1}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The accepted depth lowered below the lower layers.
    Press(wizard->backButton);
    Press(wizard->backButton);
    Type(wizard->Page1()->depthEdit, "4.715");
    Press(wizard->nextButton);
    ASSERT_EQ(wizard->CurrentPage(), 2);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{overfull});
    EXPECT_EQ(page->Layer(0)->heightEdit->text().toStdString(), "-1.185");
    messages.Clear();
    Press(wizard->nextButton);
    EXPECT_EQ(wizard->CurrentPage(), 2);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{overfull});
    messages.Clear();
    EXPECT_EQ(kept(), (std::vector<double>{0.1, 4.9, 1})) << "nothing computed";

    // A lower layer thinner: the first one takes the new rest.
    tab(2);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{overfull}) << "still";
    messages.Clear();
    Type(page->Layer(1)->heightEdit, "3.5");
    EXPECT_EQ(firstShown(), "0.215");
    EXPECT_EQ(computed(), (std::vector<std::string>{"0.215", "3.5", "1"}));
    EXPECT_EQ(kept(), (std::vector<double>{0.215, 3.5, 1}));
    EXPECT_EQ(crater->hPrin, 4.715);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string result = Result(wizard);
    ASSERT_EQ(result.rfind("Вес сосредоточенного заряда: ", 0), 0u) << result;
    const std::string report = Report(wizard);
    PlanKey(Qt::Key_H, Qt::ControlModifier);

    SaveAndReopen("layers.mrv", 1, 1, result, report);
    EXPECT_EQ(StoredHeights(folder + "/layers.mrv"),
              (std::vector<std::string>{"0.215", "3.5", "1"}));
    wizard = dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
    ASSERT_NE(wizard, nullptr);
    Press(wizard->backButton);
    page = wizard->Page2();
    EXPECT_EQ(firstShown(), "0.215");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// The largest and smallest values the wizard takes, and one typed with more
// digits than a document keeps (shown rounded as it is taken): computed,
// saved, and opened by the program started anew without a word, every
// value and the report as before.
TEST_F(CraterOnSceneTest, TheWidestValuesTypedAreSavedAndOpenedAsShown) {
    VoronkaDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    const struct {
        int firstNode;
        const char* radius;
        const char* depth;
        const char* consumption;
        double acceptedRadius, consumptionTaken;
    } typed[] = {
        {1, "100000", "0.8", "100000", 100000, 100000},
        {6, "1.23456789", "0.7", "0", 1.23457, 0},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.radius);
        while (wizard->CurrentPage() > 1)
            Press(wizard->backButton);
        Voronka* crater = Outline(wizard, Nodes(t.firstNode));
        ASSERT_NE(crater, nullptr);
        Type(wizard->Page1()->radiusEdit, t.radius);
        Type(wizard->Page1()->depthEdit, t.depth);
        Press(wizard->nextButton);
        EXPECT_EQ(wizard->Page1()->radiusEdit->text().toStdString(),
                  platform::FormatGeneral(t.acceptedRadius, 15))
            << "shown as it will be stored";
        Type(wizard->Page2()->Layer(0)->consumptionEdit, t.consumption);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        Slide(wizard, 50);
        EXPECT_EQ(crater->rPrin, t.acceptedRadius);
        ASSERT_EQ(crater->layers.size(), 1u);
        EXPECT_EQ(crater->layers[0].k, t.consumptionTaken);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    const std::string result = Result(wizard), report = Report(wizard);
    ASSERT_FALSE(report.empty());
    PlanKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen("пределы.mrv", 6, 2, result, report));
    const std::vector<Voronka*> craters = Craters();
    ASSERT_EQ(craters.size(), 2u);
    EXPECT_EQ(craters[0]->rPrin, 100000);
    EXPECT_EQ(craters[0]->layers.at(0).k, 100000);
    EXPECT_EQ(craters[1]->rPrin, 1.23457);
}

namespace {

// The ways the wizard is left with a value typed in it.
enum class Leave { Esc, CloseBox, Menu, CtrlS, CtrlO, CloseWindow };

const char* Words(Leave leave) {
    switch (leave) {
        case Leave::Esc:
            return "Esc";
        case Leave::CloseBox:
            return "the close box";
        case Leave::Menu:
            return "«Изменить положение» from the menu";
        case Leave::CtrlS:
            return "Ctrl+S";
        case Leave::CtrlO:
            return "Ctrl+O";
        case Leave::CloseWindow:
            return "the main window closed";
    }
    return "?";
}

// The wizard's fields a value is typed into.
enum class Field { Radius, Depth, Consumption, LowerLayer, ChargeDepth };

constexpr const char* kSaveQuestion = "Сохранить изменения в документе?";
constexpr const char* kNotTaken = "\nЗначения, введенные в окне «Расчет воронки», не приняты.";
constexpr const char* kNotSaved = "\nДокумент не сохранен.";

}  // namespace

// A computed crater in a document of its own, opened by the program started
// anew with the wizard on the crater, picked: a value typed into a field
// without Enter, on the field's page. The charge depth's edit, which the page
// keeps hidden, gets its text as typed; its page's slider has the keyboard.
class CraterWizardLeftTest : public CraterOnSceneTest {
protected:
    // What a crater keeps of its computation (Computation).
    using Kept = std::tuple<bool, double, double, double, std::vector<VoronkaLayer>>;

    void SetUp() override {
        CraterOnSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        VoronkaDlg* wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Voronka* crater = ComputeFirstCrater(wizard);
        ASSERT_NE(crater, nullptr);
        computed = Computation(*crater);
        PlanKey(Qt::Key_H, Qt::ControlModifier);
        ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
        base = Save("base.mrv");
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // The base document copied to a file of its own, opened by the program
    // started anew, the crater picked in the wizard; on the field's page
    // `text` typed into it, without Enter. The wizard, or null.
    VoronkaDlg* TypeInto(Field field, const char* text) {
        document = folder + "/left" + std::to_string(++documents) + ".mrv";
        std::filesystem::copy_file(base, document);
        Start({"mrv", QString::fromStdString(document)});
        FitPlan();
        VoronkaDlg* wizard = OpenWizard();
        if (!wizard)
            return nullptr;
        Press(wizard->Page1()->pickButton);
        ClickPlan(Spoke(Nodes(1)));
        if (wizard->windowTitle() != "Воронка №1")
            return nullptr;
        QApplication::setActiveWindow(wizard);
        switch (field) {
            case Field::Radius:
            case Field::Depth:
                keyboard = field == Field::Radius ? wizard->Page1()->radiusEdit
                                                  : wizard->Page1()->depthEdit;
                break;
            case Field::Consumption:
                Press(wizard->nextButton);
                keyboard = wizard->Page2()->Layer(0)->consumptionEdit;
                break;
            case Field::LowerLayer:
                Press(wizard->nextButton);
                wizard->Page2()->countSpin->setFocus();
                QTest::keyClick(wizard->Page2()->countSpin, Qt::Key_Up);
                if (wizard->Page2()->TabCount() != 2)
                    return nullptr;
                keyboard = wizard->Page2()->Layer(1)->heightEdit;
                break;
            case Field::ChargeDepth:
                Press(wizard->nextButton);
                Press(wizard->nextButton);
                wizard->Page3()->chargeDepthEdit->setText(QString::fromUtf8(text));
                keyboard = wizard->Page3()->slider;
                keyboard->setFocus();
                return wizard;
        }
        Type(static_cast<QLineEdit*>(keyboard), text);
        return wizard;
    }

    // The wizard left that way. A save question is answered Yes and an
    // open file dialog cancelled.
    void LeaveBy(VoronkaDlg* wizard, Leave leave) {
        testenv::ScriptedFileDialogs dialogs;
        switch (leave) {
            case Leave::Esc:
                QTest::keyClick(keyboard, Qt::Key_Escape);
                break;
            case Leave::CloseBox:
                wizard->close();
                break;
            case Leave::Menu:
                usermenu::Choose(*frame, "Редактирование", 32813);
                break;
            case Leave::CtrlS:
                QTest::keyClick(keyboard, Qt::Key_S, Qt::ControlModifier);
                break;
            case Leave::CtrlO:
                messages.Answer(platform::MsgResult::Yes);
                QTest::keyClick(keyboard, Qt::Key_O, Qt::ControlModifier);
                EXPECT_EQ(dialogs.opens, 1);
                break;
            case Leave::CloseWindow:
                messages.Answer(platform::MsgResult::Yes);
                frame->close();
                break;
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The crater's computation in `document` as the program started anew
    // with it has it; the start says nothing.
    Kept Reopened() {
        Start({"mrv", QString::fromStdString(document)});
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::vector<Voronka*> craters = Craters();
        EXPECT_EQ(craters.size(), 1u);
        return craters.empty() ? Kept{} : Kept(Computation(*craters.front()));
    }

    Kept computed;
    std::string base, document;
    int documents = 0;
    QWidget* keyboard = nullptr;
};

// A value typed into the wizard without Enter, on each of its pages, is
// taken however the wizard is left: Esc, the close box, another command
// from the menu, Ctrl+S, Ctrl+O and the main window closed (both asking
// first to save the changed document). It is computed as the report
// computes it, the crater holds it, and the document saved then holds it
// for the program started anew, without a word but the save question.
TEST_F(CraterWizardLeftTest, AValueTypedIsSavedHoweverTheWizardIsLeft) {
    struct Typed {
        Field field;
        const char* text;
        std::function<void(Kept&)> taken;  // what it makes of the computation
    };
    const Typed typed[] = {
        {Field::Radius, "1,25", [](Kept& c) { std::get<1>(c) = 1.25; }},
        {Field::Consumption, "0.9", [](Kept& c) { std::get<4>(c).at(0).k = 0.9; }},
        {Field::ChargeDepth, "0.6", [](Kept& c) { std::get<3>(c) = 0.6; }},
    };
    for (const Typed& t : typed) {
        for (Leave leave : {Leave::Esc, Leave::CloseBox, Leave::Menu, Leave::CtrlS, Leave::CtrlO,
                            Leave::CloseWindow}) {
            SCOPED_TRACE(std::string(t.text) + " then " + Words(leave));
            VoronkaDlg* wizard = TypeInto(t.field, t.text);
            ASSERT_NE(wizard, nullptr);
            ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            LeaveBy(wizard, leave);
            EXPECT_FALSE(frame->IsDialogOpen(D::Voronka));
            Kept expected = computed;
            t.taken(expected);
            ASSERT_EQ(Craters().size(), 1u);
            EXPECT_TRUE(Computation(*Craters().front()) == expected) << "the crater holds it";
            if (leave == Leave::CtrlO || leave == Leave::CloseWindow) {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{kSaveQuestion});
            } else {
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                if (leave != Leave::CtrlS)
                    PlanKey(Qt::Key_S, Qt::ControlModifier);
                EXPECT_FALSE(FrameState().bModified) << "saved";
            }
            messages.Clear();
            EXPECT_TRUE(Reopened() == expected) << "the saved document holds it";
        }
    }
}

// A value the wizard cannot take is named with its range, however the
// wizard is left. Esc and the close box leave it open with the value's page
// in front and the text kept for correction; Ctrl+S saves nothing and says
// so; another command, or the main window closed, ends the wizard saying the
// values were not taken. The crater, and the document, keep the
// computation they had. Also a value the computation cannot go on with: a
// crater left shallower than the charge, lower layers deeper than it.
TEST_F(CraterWizardLeftTest, AValueRefusedOnLeavingIsNamedAndNothingTakesItsPlace) {
    struct Case {
        Field field;
        const char* text;
        bool back;  // "<<Назад" pressed after typing
        Leave leave;
        std::string message;
        int page;  // the page shown after a refusal that keeps the wizard open
    };
    const std::string radius = "«Радиус воронки: принятое значение, м»: введите число";
    const Case cases[] = {
        {Field::Radius, "-3", false, Leave::Esc, radius + " от 0 до 100000 м.", 1},
        {Field::Consumption, "200000", true, Leave::CloseBox,
         "«Удельный расход: принятое значение, кг/м^3»: введите число от 0 до 100000 кг/м^3.", 2},
        {Field::ChargeDepth, "abc", false, Leave::CtrlS,
         std::string("«Глубина заложения заряда, м»: введите число.") + kNotSaved, 3},
        {Field::Radius, "x", false, Leave::Menu, radius + "." + kNotTaken, 0},
        {Field::Depth, "0.3", false, Leave::Esc, std::string(kChargeTooDeepMessage), 3},
        {Field::LowerLayer, "1", false, Leave::CtrlS,
         std::string("Суммарный размер слоев превышает высоту воронки.") + kNotSaved, 2},
        {Field::LowerLayer, "0", true, Leave::CloseWindow,
         std::string("Высота одного из слоев равна нулю. Измените значение.") + kNotTaken, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " then " + Words(c.leave));
        VoronkaDlg* wizard = TypeInto(c.field, c.text);
        ASSERT_NE(wizard, nullptr);
        if (c.back)
            Press(wizard->backButton);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        std::string before;
        ASSERT_TRUE(platform::ReadFileBytes(document, before));
        LeaveBy(wizard, c.leave);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        messages.Clear();
        const bool open = c.page != 0;
        ASSERT_EQ(frame->IsDialogOpen(D::Voronka), open);
        if (open) {
            EXPECT_EQ(wizard->CurrentPage(), c.page);
            EXPECT_EQ(wizard->pages->currentIndex(), c.page - 1);
            if (auto* edit = qobject_cast<QLineEdit*>(keyboard)) {
                EXPECT_EQ(edit->text().toStdString(), c.text) << "kept for correction";
                // A text refused is in front; a value the computation
                // refuses stays where it was typed, behind the slider.
                const int itsPage = c.field == Field::Radius || c.field == Field::Depth ? 1 : 2;
                EXPECT_EQ(edit->isVisible(), c.page == itsPage);
            }
        }
        ASSERT_EQ(Craters().size(), 1u);
        EXPECT_TRUE(Computation(*Craters().front()) == computed) << "the crater keeps its own";
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(document, after));
        EXPECT_TRUE(after == before) << "nothing saved";
        if (c.leave == Leave::Menu) {
            PlanKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
        EXPECT_TRUE(Reopened() == computed);
    }
}

// A crater outlined and never computed is computed when the wizard is left
// only for a value typed in it since: the radius typed is saved with the
// charge the pages show (at the surface, one layer of the whole depth); a
// crater left as outlined is saved without a computation.
TEST_F(CraterWizardLeftTest, ANewCraterIsComputedOnLeavingOnlyForAValueTyped) {
    for (const char* radius : {"0,9", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(radius ? radius : "nothing typed");
        document = folder + "/new" + std::to_string(++documents) + ".mrv";
        std::filesystem::copy_file(base, document);
        Start({"mrv", QString::fromStdString(document)});
        FitPlan();
        VoronkaDlg* wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        Voronka* crater = Outline(wizard, Nodes(6));
        ASSERT_NE(crater, nullptr);
        const double measuredDepth = wizard->Page1()->acceptedDepth;
        QApplication::setActiveWindow(wizard);
        if (radius)
            Type(wizard->Page1()->radiusEdit, radius);
        QTest::keyClick(wizard->Page1()->radiusEdit, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
        PlanKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        Start({"mrv", QString::fromStdString(document)});
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::vector<Voronka*> craters = Craters();
        ASSERT_EQ(craters.size(), 2u);
        EXPECT_TRUE(Computation(*craters[0]) == computed);
        EXPECT_EQ(craters[1]->bSetParam, radius != nullptr);
        if (!radius)
            continue;
        EXPECT_EQ(craters[1]->rPrin, 0.9);
        EXPECT_EQ(craters[1]->hPrin, measuredDepth);
        EXPECT_EQ(craters[1]->glubina, 0);
        EXPECT_EQ(craters[1]->layers,
                  (std::vector<VoronkaLayer>{{0, measuredDepth, (0.37 + 0.47) / 2, false}}));
    }
}
