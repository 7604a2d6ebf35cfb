#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/BmpPathDlg.h"
#include "app/ViewWidget.h"
#include "host/DialogHelp.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/OrientLine.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/ShownTexts.h"
#include "tests/app/UserMenu.h"

// Two measuring objects as a new user meets them, through the program as it
// starts: the series the photos get, the stereo points of one series, the
// partial plans, the stitch line and the joining of the partial plans to the
// general plan, each as the help page on this work says it; the page is in
// the help's contents and names what the program shows. And the toolbar's
// "Стерео СТ" shows the mode that is, also after the command was refused.
namespace {

using D = CMainFrame::Dialog;

std::string HelpText(const std::string& topic) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(HelpPagePath(topic), bytes)) << topic;
    return bytes;
}

// The texts of a pattern's first group, in the page's order, as the
// browser shows them ("&lt;&lt;" is "<<").
std::vector<QString> Captured(const std::string& page, const char* pattern) {
    std::vector<QString> out;
    const QRegularExpression re(QString::fromUtf8(pattern));
    for (auto it = re.globalMatch(QString::fromUtf8(page)); it.hasNext();) {
        QString text = it.next().captured(1).simplified();
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.push_back(text);
    }
    return out;
}

// Four photos of the scene: the pairs left, right and third, fourth; the
// second pair goes to measuring object 2.
class TwoMeasuringObjectsTest : public FourPhotosTest {
protected:
    // "Загрузка снимков": the camera chosen, the four photos loaded, the
    // dialog's texts gathered, the dialog closed (which applies the camera);
    // then two points every photo sees are found: the ends of the stitch
    // lines.
    void LoadPhotos() {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        Gather();
        CloseWithEsc(D::BmpPath);
        common = TwoTargetsEveryPhotoSees();
        ASSERT_EQ(common.size(), 2u);
    }

    QAbstractButton* ToolButton(int command) {
        auto* bar = frame->findChild<QToolBar*>("Standard");
        return bar ? qobject_cast<QAbstractButton*>(
                         bar->widgetForAction(frame->ToolAction(command)))
                   : nullptr;
    }
    // Every text the window and its open dialogs show, gathered as the
    // test goes: the names the help page may use.
    void Gather() {
        for (QWidget* root : QApplication::topLevelWidgets())
            if (root->isVisible() || root == frame)
                showntexts::Add(*root, shown);
        for (const std::string& m : messages.Texts())
            said.insert(QString::fromStdString(m));
    }
    std::string Title() {
        return ViewWidget::PlanTitle(frame->plans.ShownIndex(), frame->projectData.iMultiOrient);
    }

    // Two series as the help page builds them: the third and fourth photo
    // carry measuring object 2; each pair has points 1 and 2 (the stitch
    // ends) and 3, 4; a stitch line on "left" (1 to 2) and on "third" (2
    // to 1) puts series 2 into series 1's frame; both partial plans join
    // the general plan, which is shown, fitted to the scene and the
    // cameras.
    void BuildTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(LoadPhotos());
        frame->Action(32775)->trigger();
        ShowPair("third", "fourth");
        auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
        ASSERT_NE(number, nullptr);
        number->setValue(2);
        Press(Control<QPushButton>(D::Orient, "10428"));
        CloseWithEsc(D::Orient);
        ASSERT_NO_FATAL_FAILURE(MarkStereoOnBothPairs());
        ASSERT_NO_FATAL_FAILURE(DrawStitch());
        const std::pair<const char*, PointD> joins[] = {{"left", {-1.0, -3.0}},
                                                        {"third", {3.0, -3.0}}};
        for (const auto& [photo, at] : joins)
            ASSERT_NO_FATAL_FAILURE(JoinByPointOne(photo, at, {at.x, at.y + 2}));
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        FitGeneral();
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    // The general plan's copy of a Plan node of series `series`.
    MapNode* OnGeneral(int series, const MapNode* planNode) {
        for (const auto& part : frame->plans.General().Parts()) {
            if (part->source != &frame->plans.Plan(series))
                continue;
            for (Shape* s : part->copy->nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s);
                    n && planNode && n->madeFrom == planNode->identity)
                    return n;
        }
        ADD_FAILURE() << "no copy";
        return nullptr;
    }
    PointD GeneralPoint(const char* photo, int number) {
        MapNode* n = OnGeneral(PhotoNamed(photo)->orientNumber, PlanNodeOf(photo, number));
        return n ? n->position : PointD{};
    }
    PointD GeneralStandpoint(const char* photo) {
        Manag* page = PhotoNamed(photo);
        for (Shape* s : frame->plans.Plan(page->orientNumber).nodeList)
            if (auto* t = dynamic_cast<TsNode*>(s); t && t->photoList == &page->nodeList) {
                MapNode* n = OnGeneral(page->orientNumber, t);
                return n ? n->position : PointD{};
            }
        ADD_FAILURE() << "no standpoint of " << photo;
        return {};
    }
    // "Рисование → Линия" on the shown plan, tied where it snaps.
    Shape* Line(PointD a, PointD b) {
        frame->Action(32797)->trigger();
        EXPECT_NO_FATAL_FAILURE(ChooseNewLine());
        ClickPlan(a);
        ClickPlan(b);
        CloseWithEsc(D::Parall);
        ManagPlan& plan = frame->plans.Shown();
        return plan.drawList.size() ? plan.drawList.back() : nullptr;
    }
    // The nodes a drawing hangs on.
    static int Ties(Shape* s) {
        int n = 0;
        for (MapNode** ref : ShapeRegistry::NodeRefs(*s))
            n += *ref != nullptr;
        return n;
    }
    int GeneralDrawings() { return static_cast<int>(frame->plans.General().drawList.size()); }
    int PlanDrawings(int series) {
        return static_cast<int>(frame->plans.Plan(series).drawList.size());
    }
    // Where the Plan shows series 2: its points 1..4.
    std::vector<PointD> SeriesTwo() {
        std::vector<PointD> at;
        for (int n = 1; n <= 4; ++n)
            if (MapNode* node = PlanNodeOf("third", n))
                at.push_back(node->position);
        return at;
    }
    static bool Apart(const std::vector<PointD>& a, const std::vector<PointD>& b) {
        if (a.size() != b.size())
            return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::hypot(a[i].x - b[i].x, a[i].y - b[i].y) > 0.5)
                return true;
        return false;
    }
    // "Снимки", the photo's row, "Удалить снимок"; the dialog closed again.
    void DeletePhoto(const char* name) {
        const std::string path = PhotoNamed(name)->pagePicture->GetFilePath();
        frame->Action(32776)->trigger();
        ASSERT_NO_FATAL_FAILURE(DeleteListedPhoto(path));
        CloseWithEsc(D::BmpPath);
    }
    std::string Caption(const char* photo) {
        const Manag* page = PhotoNamed(photo);
        return std::to_string(page->pageNumber) + "(м.о.№" + std::to_string(page->orientNumber) +
               ")";
    }

    std::set<QString> shown, said;
};

}  // namespace

// The page is listed in the help's contents and linked from the first
// steps' page; every control, menu and window it names is one the running
// program shows, spelt alike, and every message it quotes is one the program
// gives in the work the next test follows.
TEST_F(TwoMeasuringObjectsTest, TheHelpPageIsInTheContentsAndNamesWhatTheProgramShows) {
    const std::string topic = "MultiOrient.htm";
    for (const char* page : {"contents.htm", "begin.htm"}) {
        const std::vector<QString> links = Captured(HelpText(page), R"re(href="([^"#]+)")re");
        EXPECT_NE(std::find(links.begin(), links.end(), QString::fromStdString(topic)), links.end())
            << page;
    }
    // "Помощь" opens the contents, from which the page is one link away.
    std::vector<std::string> opened;
    const auto previous = platform::SetOpenWithDesktopHandler([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    usermenu::Choose(*frame, "Помощь", 57664);
    EXPECT_EQ(opened, std::vector<std::string>{HelpPagePath("contents.htm")});
    // F1 during the stitch line opens the page itself.
    usermenu::Choose(*frame, "Вид", 32830);
    ASSERT_EQ(FrameState().iMode, ToolMode::OrientLine);
    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_EQ(opened.back(), HelpPagePath(topic));
    frame->ResetMode(false);
    platform::SetOpenWithDesktopHandler(previous);

    // The work of the page, every window of it opened on the way.
    ASSERT_NO_FATAL_FAILURE(LoadPhotos());
    QTest::mouseClick(ToolButton(32775), Qt::LeftButton);  // "Ориентир"
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    Gather();
    ShowPair("third", "fourth");
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    number->setValue(2);
    Press(Control<QPushButton>(D::Orient, "10428"));
    CloseWithEsc(D::Orient);
    ShowPair("left", "third");
    usermenu::Choose(*frame, "Обработка снимков", 32774);  // refused: the series differ
    Gather();
    ShowPair("left", "right");
    ASSERT_NO_FATAL_FAILURE(MarkStereo(common));
    usermenu::Choose(*frame, "Вид", 32830);
    ClickSpot(ViewId::LeftPhoto, QPoint(6, 6));  // "Укажите первую ..."
    ClickPoint(ViewId::LeftPhoto, 1);
    ClickPoint(ViewId::LeftPhoto, 1);            // "Эта точка уже выбрана ..."
    ClickSpot(ViewId::LeftPhoto, QPoint(6, 6));  // "Укажите вторую ..."
    Gather();
    frame->ResetMode(false);
    FitPlan();
    usermenu::Choose(*frame, "Вид", 32831);
    ClickPlan(PlanNodeOf("left", 1)->position);
    ClickPlan({0, 0});
    ClickPlan({1, 0});
    usermenu::Choose(*frame, "Вид", 32831);
    ClickPlan(PlanNodeOf("left", 1)->position);  // "элемент есть"
    Gather();

    const std::string page = HelpText(topic);
    int names = 0;
    for (const QString& name : Captured(page, R"re(<span class="ui">([^<]+)</span>)re")) {
        ++names;
        EXPECT_TRUE(shown.count(name)) << name.toStdString();
    }
    EXPECT_GE(names, 15);
    int quotes = 0;
    for (const QString& quote : Captured(page, "«([^»]+)»")) {
        ++quotes;
        EXPECT_TRUE(said.count(quote) || shown.count(quote)) << quote.toStdString();
    }
    EXPECT_GE(quotes, 5);
    // The names over the Plan and the photos the page shows in bold.
    EXPECT_NE(page.find("<b>Мерн.объект №2</b>"), std::string::npos);
    EXPECT_EQ(ViewWidget::PlanTitle(2, 2), "Мерн.объект №2");
    EXPECT_NE(page.find("<b>Общий план</b>"), std::string::npos);
    EXPECT_EQ(ViewWidget::PlanTitle(0, 2), "Общий план ");
    EXPECT_NE(page.find("<b>3(м.о.№2)</b>"), std::string::npos);
    EXPECT_EQ(ViewWidget::PageCaption(3, 2, 2), "3(м.о.№2)");
}

// The work as the page describes it, step by step.
TEST_F(TwoMeasuringObjectsTest, SeriesStereoPointsStitchAndJoiningWorkAsTheHelpSays) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotos());
    for (Manag* page : frame->photoSet.pages)
        ASSERT_EQ(page->orientNumber, 1) << "a loaded photo starts in series 1";

    // "Мерн.объект №" gives the number to the two photos shown, and to no
    // other; "Расп. квадрат" then recognises every photo with its series,
    // without a word about the photos left in series 1.
    frame->Action(32775)->trigger();
    ShowPair("third", "fourth");
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isEnabled());
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(PhotoNamed("third")->orientNumber, 2);
    EXPECT_EQ(PhotoNamed("fourth")->orientNumber, 2);
    EXPECT_EQ(PhotoNamed("left")->orientNumber, 1);
    EXPECT_EQ(PhotoNamed("right")->orientNumber, 1);
    Press(Control<QPushButton>(D::Orient, "10428"));
    for (const char* photo : {"left", "right", "third", "fourth"}) {
        Manag* page = PhotoNamed(photo);
        ASSERT_NE(page->FindOrientir(), nullptr) << photo;
        EXPECT_EQ(page->FindOrientir()->orientNumber, page->orientNumber) << photo;
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Both shown photos carry their object: the number is out of reach.
    EXPECT_FALSE(number->isEnabled());
    // The captions name the series once the photos are numbered: at once
    // by the recognition, and so after the dialog closes.
    for (bool open : {true, false}) {
        if (!open)
            CloseWithEsc(D::Orient);
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            const Manag* page = Page(v);
            ASSERT_GE(page->pageNumber, 1);
            EXPECT_EQ(View(v)->Caption(), std::to_string(page->pageNumber) + "(м.о.№" +
                                              std::to_string(page->orientNumber) + ")");
        }
    }

    // "Стерео СТ" on photos of two series: refused, its button left up, no
    // mode, and a click on a photo adds nothing.
    ShowPair("left", "third");
    QAbstractButton* stereo = ToolButton(32774);
    ASSERT_NE(stereo, nullptr);
    EXPECT_FALSE(stereo->isChecked());
    const std::vector<std::string> refusal{
        "Номер мерного объекта на правом и левом снимке различается."};
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "toolbar" : "menu");
        messages.Clear();
        if (way == 0)
            QTest::mouseClick(stereo, Qt::LeftButton);
        else
            usermenu::Choose(*frame, "Обработка снимков", 32774);
        EXPECT_EQ(messages.Texts(), refusal);
        EXPECT_FALSE(frame->IsDialogOpen(D::MapNode));
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
        EXPECT_FALSE(stereo->isChecked()) << "the button shows no mode";
        EXPECT_FALSE(frame->ToolAction(32774)->isChecked());
        EXPECT_FALSE(frame->Action(32774)->isChecked());
        const int before = Page(ViewId::LeftPhoto)->CountMapNodes();
        Click(ViewId::LeftPhoto, common[0]);
        EXPECT_EQ(Page(ViewId::LeftPhoto)->CountMapNodes(), before);
    }
    // The button of the command that runs is down, and up again when it
    // ends.
    ShowPair("left", "right");
    messages.Clear();
    QTest::mouseClick(stereo, Qt::LeftButton);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(frame->IsDialogOpen(D::MapNode));
    EXPECT_TRUE(stereo->isChecked());
    CloseWithEsc(D::MapNode);
    EXPECT_FALSE(stereo->isChecked());

    // The stereo points of each pair go onto the partial plan of its
    // series, which the Plan shows, titled with its number.
    ASSERT_EQ(frame->plans.ShownIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(MarkStereo(common));
    EXPECT_EQ(Title(), "Мерн.объект №1");
    ShowPair("third", "fourth");
    ASSERT_NO_FATAL_FAILURE(MarkStereo(common));
    EXPECT_EQ(frame->plans.ShownIndex(), 2);
    EXPECT_EQ(Title(), "Мерн.объект №2");
    ASSERT_NE(PlanNodeOf("third", 1), nullptr);
    ASSERT_NE(PlanNodeOf("left", 1), nullptr);
    EXPECT_EQ(frame->plans.Plan(2).FindPlanNode(PhotoNamed("left")->FindNode(1)), nullptr);

    // The stitch line asks for two stereo points of each photo; drawn on
    // the series-2 photo the other way round, the plan of series 2 turns
    // so that its first point lies on the first point of series 1 and its
    // line points the same way.
    const PointD p1 = PlanNodeOf("left", 1)->position, q1 = PlanNodeOf("left", 2)->position;
    ShowPair("left", "third");
    usermenu::Choose(*frame, "Вид", 32830);
    messages.Clear();
    const QPoint empty(6, 6);
    ClickSpot(ViewId::LeftPhoto, empty);
    ClickPoint(ViewId::LeftPhoto, 1);
    ClickPoint(ViewId::LeftPhoto, 1);
    ClickSpot(ViewId::LeftPhoto, empty);
    ClickPoint(ViewId::LeftPhoto, 2);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "Укажите первую сходственную точку для связывания мерных объектов.",
                  "Эта точка уже выбрана для линии связывания. Укажите другую точку.",
                  "Укажите вторую сходственную точку для связывания мерных объектов."}));
    ASSERT_NE(PhotoNamed("left")->FindOrientLine(), nullptr);
    EXPECT_TRUE(frame->photoSet.stitches.empty()) << "one line: nothing to stitch yet";
    messages.Clear();
    ClickPoint(ViewId::RightPhoto, 2);
    ClickPoint(ViewId::RightPhoto, 1);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NE(PhotoNamed("third")->FindOrientLine(), nullptr);
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    const PointD p2 = PlanNodeOf("third", 1)->position, q2 = PlanNodeOf("third", 2)->position;
    EXPECT_NEAR(q2.x, p1.x, 0.05);
    EXPECT_NEAR(q2.y, p1.y, 0.05);
    EXPECT_NEAR(p2.x, q1.x, 0.05);
    EXPECT_NEAR(p2.y, q1.y, 0.05);
    EXPECT_EQ(PlanNodeOf("left", 1)->position.x, p1.x) << "series 1 stays";

    // "Присоединить к общему плану": the plan of the left photo's series;
    // the anchor on its point 1; the general plan, where the second click
    // puts the anchor and the third turns the plan's x axis towards it.
    ShowPair("left", "right");
    FitPlan();
    usermenu::Choose(*frame, "Вид", 32831);
    EXPECT_EQ(frame->plans.ShownIndex(), 1);
    EXPECT_EQ(FrameState().iMode, ToolMode::PointMulti2);
    ClickPlan(p1);
    EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
    EXPECT_EQ(Title(), "Общий план ");
    const PointD at{-1.0, -3.0}, towards{-1.0, -1.0};
    ClickPlan(at);
    EXPECT_EQ(FrameState().iMode, ToolMode::JoinAngle);
    ClickPlan(towards);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    ManagPlanSum& general = frame->plans.General();
    ASSERT_EQ(general.Parts().size(), 1u);
    ManagPlan& part = *general.Parts()[0]->copy;
    EXPECT_TRUE(part.placed);
    // The copy's node of a stereo point of the left and right photos.
    const auto copyOf = [&](int n) -> const MapNode* {
        const std::set<int> pair{PhotoNamed("left")->pageNumber, PhotoNamed("right")->pageNumber};
        for (Shape* s : part.nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s);
                node && node->number == n && std::set<int>{node->page1, node->page2} == pair)
                return node;
        return nullptr;
    };
    const MapNode* pAt = copyOf(1);
    const MapNode* qAt = copyOf(2);
    ASSERT_TRUE(pAt && qAt);
    const double pixel = 1.0 / View(ViewId::Plan)->Port().GetMatrix().m11;
    EXPECT_NEAR(pAt->position.x, at.x, 2 * pixel);
    EXPECT_NEAR(pAt->position.y, at.y, 2 * pixel);
    // Turned a quarter to the left: x goes up, y goes left.
    EXPECT_NEAR(qAt->position.x, at.x - (q1.y - p1.y), 0.05);
    EXPECT_NEAR(qAt->position.y, at.y + (q1.x - p1.x), 0.05);

    // A plan already joined is refused; the partial plan stays shown.
    messages.Clear();
    usermenu::Choose(*frame, "Вид", 32831);
    ClickPlan(p1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"элемент есть"});
    messages.Clear();
    EXPECT_EQ(general.Parts().size(), 1u);
    EXPECT_EQ(frame->plans.ShownIndex(), 1);

    // Esc before the third click drops the joining; Esc right after the
    // command leaves the partial plan shown.
    ShowPair("third", "fourth");
    usermenu::Choose(*frame, "Вид", 32831);
    EXPECT_EQ(frame->plans.ShownIndex(), 2);
    ClickPlan(PlanNodeOf("third", 1)->position);
    EXPECT_EQ(general.Parts().size(), 2u);
    ClickPlan(at);
    QTest::keyClick(View(ViewId::Plan), Qt::Key_Escape);
    EXPECT_EQ(general.Parts().size(), 1u);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    // "Установка Стерео СТ" leaves the general plan shown.
    ShowPair("left", "right");
    usermenu::Choose(*frame, "Обработка снимков", 32774);
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
    CloseWithEsc(D::MapNode);
    ShowPair("third", "fourth");
    usermenu::Choose(*frame, "Вид", 32831);
    QTest::keyClick(View(ViewId::Plan), Qt::Key_Escape);
    EXPECT_EQ(frame->plans.ShownIndex(), 2);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The document opened again shows the general plan with the part.
    const std::string document = folder + "/два объекта.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
    EXPECT_EQ(frame->plans.General().Parts().size(), 1u);
}

// A photo that has its measuring object keeps its series; deleted and
// loaded again, it takes another.
TEST_F(TwoMeasuringObjectsTest, APhotoChangesItsSeriesOnlyByBeingLoadedAgain) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotos());
    frame->Action(32775)->trigger();
    Press(Control<QPushButton>(D::Orient, "10428"));
    ShowPair("left", "third");
    auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->isEnabled()) << "both shown photos carry series 1";
    CloseWithEsc(D::Orient);
    const std::string third = PhotoNamed("third")->pagePicture->GetFilePath();

    frame->Action(32776)->trigger();  // "Загрузка снимков"
    auto* list = Control<QTableWidget>(D::BmpPath, "10234");
    ASSERT_NE(list, nullptr);
    int row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 1)->text().toStdString() == third)
            row = r;
    ASSERT_GE(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row, 1)).center());
    Press(Control<QPushButton>(D::BmpPath, "10233"));  // nothing on it: no question
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    platform::SetOpenFileNamesHandler(
        [third](const platform::OpenFileRequest&) { return std::vector<std::string>{third}; });
    Press(Control<QPushButton>(D::BmpPath, "10416"));
    CloseWithEsc(D::BmpPath);
    messages.Clear();

    ShowPair("left", "third");
    EXPECT_EQ(PhotoNamed("third")->FindOrientir(), nullptr);
    frame->Action(32775)->trigger();
    number = Control<QSpinBox>(D::Orient, "orientNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isEnabled());
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(PhotoNamed("third")->orientNumber, 2);
    EXPECT_EQ(PhotoNamed("left")->orientNumber, 1) << "a photo with its object keeps its series";
    Press(Control<QPushButton>(D::Orient, "10428"));
    ASSERT_NE(PhotoNamed("third")->FindOrientir(), nullptr);
    EXPECT_EQ(PhotoNamed("third")->FindOrientir()->orientNumber, 2);
    CloseWithEsc(D::Orient);
}

// "Удалить снимок" on a photo of series 1 whose points carry drawings on
// the partial plan and on the general plan, and whose stitch line places
// series 2: the question counts every drawing that goes, on both plans,
// and names the stitch line and series 2; "Нет" changes nothing, "Да"
// takes exactly what it said, and the program started anew with the saved
// document shows the same. A photo left without points whose standpoint
// carries a drawing of the general plan is asked about too.
TEST_F(TwoMeasuringObjectsTest, DeletingAPhotoCountsWhatGoesOnEveryPlan) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    // On the general plan: a line on series 1's points 3 and 4, one from
    // series 1's point 3 to series 2's point 3, one from the right photo's
    // standpoint, one free.
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    Shape* own = Line(GeneralPoint("left", 3), GeneralPoint("left", 4));
    ASSERT_TRUE(own && Ties(own) == 2);
    Shape* between = Line(GeneralPoint("left", 3), GeneralPoint("third", 3));
    ASSERT_TRUE(between && Ties(between) == 2);
    Shape* standpoint = Line(GeneralStandpoint("right"), {-7.5, 7.5});
    ASSERT_TRUE(standpoint && Ties(standpoint) == 1);
    Shape* free = Line({7.5, 7.5}, {7.5, 6.0});
    ASSERT_TRUE(free && Ties(free) == 0);
    ASSERT_EQ(GeneralDrawings(), 4);
    // On series 1's plan: a line on its points 3 and 4.
    ShowPair("left", "right");
    FitPlan();
    const int marker = PlanDrawings(1);  // the anchor of the joining
    Shape* partial = Line(PlanNodeOf("left", 3)->position, PlanNodeOf("left", 4)->position);
    ASSERT_TRUE(partial && Ties(partial) == 2);
    ASSERT_EQ(PlanDrawings(1), marker + 1);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::string leftPath = PhotoNamed("left")->pagePicture->GetFilePath();
    const std::string question = BmpPathDlg::DeletionQuestion(
        leftPath, 4, 3, 2,
        "Будет удалена линия связывания мерных объектов на снимке " + Caption("left") +
            ", точки 1 - 2.\nМерный объект №2 со всеми своими точками и объектами Плана на "
            "них сместится на своем частном плане; на общем плане он останется на месте.");
    const std::vector<PointD> stitched = SeriesTwo();
    // Where the general plan shows series 2: the question says it stays.
    const auto onGeneral = [&] {
        std::vector<PointD> at;
        for (int n = 1; n <= 4; ++n)
            at.push_back(GeneralPoint("third", n));
        return at;
    };
    const std::vector<PointD> general2 = onGeneral();

    // "Нет": nothing changes.
    messages.Answer(platform::MsgResult::No);
    ASSERT_NO_FATAL_FAILURE(DeletePhoto("left"));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, question);
    EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
    messages.Clear();
    EXPECT_TRUE(frame->photoSet.HasPhotoPath(leftPath));
    EXPECT_EQ(PhotoNamed("left")->CountMapNodes(), 4);
    EXPECT_NE(PhotoNamed("left")->FindOrientLine(), nullptr);
    EXPECT_EQ(PlanDrawings(1), marker + 1);
    EXPECT_EQ(GeneralDrawings(), 4);
    EXPECT_FALSE(Apart(SeriesTwo(), stitched)) << "series 2 stays";

    // "Да": one drawing of series 1's plan and two of the general plan go,
    // as said; series 2 leaves series 1's frame.
    messages.Answer(platform::MsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(DeletePhoto("left"));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, question);
    messages.Clear();
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(leftPath));
    EXPECT_EQ(PlanDrawings(1), marker);
    EXPECT_EQ(GeneralDrawings(), 2);
    const auto& general = frame->plans.General().drawList;
    EXPECT_TRUE(std::find(general.begin(), general.end(), standpoint) != general.end());
    EXPECT_TRUE(std::find(general.begin(), general.end(), free) != general.end());
    EXPECT_TRUE(frame->photoSet.stitches.empty() || frame->photoSet.stitches.back().series2 == 0);
    const std::vector<PointD> apart = SeriesTwo();
    EXPECT_TRUE(Apart(apart, stitched)) << "series 2 moved on its partial plan, as said";
    for (std::size_t i = 0; i < general2.size(); ++i) {
        const PointD now = onGeneral()[i];
        EXPECT_NEAR(now.x, general2[i].x, 1e-6) << "on the general plan it stays, as said";
        EXPECT_NEAR(now.y, general2[i].y, 1e-6);
    }
    EXPECT_EQ(PhotoNamed("right")->CountMapNodes(), 0);

    const std::string document = folder + "/без снимка.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(leftPath));
    EXPECT_EQ(frame->plans.Plan(1).drawList.size(), 0u) << "the anchor is never saved";
    EXPECT_EQ(frame->plans.General().drawList.size(), 2u);
    EXPECT_FALSE(Apart(SeriesTwo(), apart)) << "series 2 where it was shown";

    // The right photo has no points left; its standpoint carries a line of
    // the general plan: asked, "Да", the line goes.
    const std::string rightPath = PhotoNamed("right")->pagePicture->GetFilePath();
    messages.Answer(platform::MsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(DeletePhoto("right"));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{BmpPathDlg::DeletionQuestion(rightPath, 0, 1, 1)});
    messages.Clear();
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(rightPath));
    ASSERT_EQ(frame->plans.General().drawList.size(), 1u);
    EXPECT_EQ(Ties(frame->plans.General().drawList.front()), 0) << "the free line stays";
    const std::string last = folder + "/без двух.mrv";
    usermenu::SaveAs(*frame, last);
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(last)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(frame->plans.General().drawList.size(), 1u);
}

// "Удалить точку" in "Стерео СТ" on point 1 of series 1, where its stitch
// line starts: asked first, naming the line, series 2 and the drawing of
// the general plan on the point; "Нет" changes nothing, "Да" takes the
// point, the line and the drawing, series 2 moves, and the program started
// anew with the saved document shows the same.
TEST_F(TwoMeasuringObjectsTest, DeletingAStitchEndAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    Shape* onEnd = Line(GeneralPoint("left", 1), GeneralPoint("third", 3));
    ASSERT_TRUE(onEnd && Ties(onEnd) == 2);
    Shape* elsewhere = Line(GeneralPoint("left", 3), GeneralPoint("left", 4));
    ASSERT_TRUE(elsewhere && Ties(elsewhere) == 2);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::vector<PointD> stitched = SeriesTwo();
    ShowPair("left", "right");
    const std::string question =
        "Точка 1 - конец линии связывания мерных объектов.\nВместе с ней будут удалены объекты "
        "Плана на этой точке: 1 (на частном плане: 0, на общем плане: 1).\nБудет удалена линия "
        "связывания мерных объектов на снимке " +
        Caption("left") +
        ", точки 1 - 2.\nМерный объект №2 со всеми своими точками и объектами Плана на них "
        "сместится на своем частном плане; на общем плане он останется на месте.\nОтменить удаление будет нельзя.\n\nУдалить точку?";

    for (platform::MsgResult answer : {platform::MsgResult::No, platform::MsgResult::Yes}) {
        usermenu::Choose(*frame, "Обработка снимков", 32774);
        auto* dialog = dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
        ASSERT_NE(dialog, nullptr);
        SelectRow(dialog, 0);
        messages.Answer(answer);
        Press(Control<QPushButton>(D::MapNode, "1010"));
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text, question);
        EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
        messages.Clear();
        CloseWithEsc(D::MapNode);
        if (answer == platform::MsgResult::No) {
            EXPECT_EQ(PhotoNamed("left")->CountMapNodes(), 4);
            EXPECT_EQ(PhotoNamed("right")->CountMapNodes(), 4);
            EXPECT_NE(PhotoNamed("left")->FindOrientLine(), nullptr);
            EXPECT_EQ(GeneralDrawings(), 2);
            EXPECT_FALSE(Apart(SeriesTwo(), stitched));
        }
    }
    EXPECT_EQ(PhotoNamed("left")->CountMapNodes(), 3);
    EXPECT_EQ(PhotoNamed("right")->CountMapNodes(), 3);
    EXPECT_EQ(PhotoNamed("left")->FindOrientLine(), nullptr);
    ASSERT_EQ(GeneralDrawings(), 1);
    EXPECT_EQ(frame->plans.General().drawList.front(), elsewhere);
    const std::vector<PointD> apart = SeriesTwo();
    EXPECT_TRUE(Apart(apart, stitched)) << "series 2 moved, as the question said";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::string document = folder + "/без точки.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(PhotoNamed("left")->CountMapNodes(), 3);
    EXPECT_EQ(PhotoNamed("left")->FindOrientLine(), nullptr);
    EXPECT_NE(PhotoNamed("third")->FindOrientLine(), nullptr);
    EXPECT_EQ(frame->plans.General().drawList.size(), 1u);
    EXPECT_FALSE(Apart(SeriesTwo(), apart)) << "series 2 where it was shown";
}

// Point 3 of series 1 carries a line of the general plan and one of its own
// partial plan; a mono point of the left photo carries a line of the
// partial plan. Each is deleted the ways a user deletes a point, in the
// document opened anew: asked first, with what goes on each plan; "Нет"
// changes nothing, the views included, and the document saved then equals
// the one saved before; "Да" takes the point and exactly the counted
// drawings, and the document saved, opened anew and saved again keeps them
// gone, its export equal to what was shown.
TEST_F(TwoMeasuringObjectsTest, DeletingAPointWithPlanDrawingsAsksWithEachPlansCount) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    ShowPair("left", "right");
    const cv::Point3d monoAt = SeenByPair("left", "right", 3, common).at(2);
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {monoAt}));
    FitGeneral();
    Shape* general = Line(GeneralPoint("left", 3), GeneralPoint("left", 4));
    ASSERT_TRUE(general && Ties(general) == 2);
    Shape* free = Line({7.5, 7.5}, {7.5, 6.0});
    ASSERT_TRUE(free && Ties(free) == 0);
    FitPlan();
    const int marker = PlanDrawings(1);  // the anchor of the joining
    Shape* partial = Line(PlanNodeOf("left", 3)->position, PlanNodeOf("left", 4)->position);
    ASSERT_TRUE(partial && Ties(partial) == 2);
    MapNode* monoNode = frame->plans.Plan(1).FindPlanNode(PhotoNamed("left")->FindMapNodeMono(1));
    ASSERT_NE(monoNode, nullptr);
    Shape* onMono = Line(monoNode->position, PlanNodeOf("left", 4)->position);
    ASSERT_TRUE(onMono && Ties(onMono) == 2);
    ASSERT_EQ(PlanDrawings(1), marker + 2);
    ASSERT_EQ(GeneralDrawings(), 2);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string base = folder + "/до.mrv";
    usermenu::SaveAs(*frame, base);

    const std::string stereoQuestion =
        "Удаляется точка 3.\nВместе с ней будут удалены объекты Плана на этой точке: 2 (на "
        "частном плане: 1, на общем плане: 1).\nОтменить удаление будет нельзя.\n\nУдалить "
        "точку?";
    const std::string monoQuestion =
        "Удаляется точка 1 снимка " + Caption("left") +
        ".\nВместе с ней будут удалены объекты Плана на этой точке: 1 (на частном плане: 1, на "
        "общем плане: 0).\nОтменить удаление будет нельзя.\n\nУдалить точку?";
    enum class Way { PointDialog, OnThePhoto, OnThePlan, MonoDialog, MonoOnThePhoto };
    const struct {
        const char* what;
        Way way;
        const std::string& question;
        int partialGone, generalGone;  // the drawings "Да" takes
    } cases[] = {
        {"«Удалить точку» in «Стерео СТ»", Way::PointDialog, stereoQuestion, 1, 1},
        {"Delete on the photo's point", Way::OnThePhoto, stereoQuestion, 1, 1},
        {"Delete on the partial plan's node", Way::OnThePlan, stereoQuestion, 1, 1},
        {"the last point deleted in «Моно СТ»", Way::MonoDialog, monoQuestion, 1, 0},
        {"Delete on the photo's mono point", Way::MonoOnThePhoto, monoQuestion, 1, 0},
    };
    auto hoverAndDelete = [&](ViewId v, PointD at) {
        usermenu::Choose(*frame, "Редактирование", 32812);
        ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
        const QPoint device = twophotos::Device(*frame, v, at);
        QTest::mouseMove(View(v), device + QPoint(1, 0));
        View(v)->repaint();
        QTest::mouseMove(View(v), device);
        View(v)->repaint();
        Keys(Qt::Key_Delete, {}, v);
        frame->ResetMode(false);
    };
    auto remove = [&](Way way) {
        switch (way) {
            case Way::PointDialog: {
                usermenu::Choose(*frame, "Обработка снимков", 32774);
                auto* dialog = dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
                ASSERT_NE(dialog, nullptr);
                ASSERT_NO_FATAL_FAILURE(SelectRow(dialog, 2));
                Press(Control<QPushButton>(D::MapNode, "1010"));
                CloseWithEsc(D::MapNode);
                break;
            }
            case Way::OnThePhoto:
                hoverAndDelete(ViewId::LeftPhoto, PhotoNamed("left")->FindNode(3)->position);
                break;
            case Way::OnThePlan:
                FitPlan();
                for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
                    QTest::mouseMove(View(v), QPoint(3, 3));
                hoverAndDelete(ViewId::Plan, PlanNodeOf("left", 3)->position);
                FitGeneral();
                break;
            case Way::MonoDialog:
                // The left photo's view is the active one, as after its clicks.
                frame->ActivateView(ViewId::LeftPhoto);
                usermenu::Choose(*frame, "Обработка снимков", 32816);
                Press(Control<QPushButton>(D::MapNodeMono, "10223"));
                CloseWithEsc(D::MapNodeMono);
                break;
            case Way::MonoOnThePhoto:
                hoverAndDelete(ViewId::LeftPhoto, PhotoNamed("left")->FindMapNodeMono(1)->position);
                break;
        }
    };
    auto points = [&] {
        return std::to_string(PhotoNamed("left")->CountMapNodes()) + " " +
               std::to_string(PhotoNamed("right")->CountMapNodes());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool mono = c.way == Way::MonoDialog || c.way == Way::MonoOnThePhoto;
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(base)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ShowPair("left", "right");
        FitGeneral();
        ASSERT_EQ(points(), "5 4");
        const int partialBefore = PlanDrawings(1);
        ASSERT_EQ(GeneralDrawings(), 2);
        const std::string opened = folder + "/открыт.mrv";
        usermenu::SaveAs(*frame, opened);

        messages.Answer(platform::MsgResult::No);
        ASSERT_NO_FATAL_FAILURE(remove(c.way));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.question});
        if (!messages.Messages().empty())
            EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
        messages.Clear();
        EXPECT_EQ(points(), "5 4");
        EXPECT_EQ(PlanDrawings(1), partialBefore);
        EXPECT_EQ(GeneralDrawings(), 2);
        EXPECT_EQ(Page(ViewId::LeftPhoto), PhotoNamed("left"));
        EXPECT_EQ(Page(ViewId::RightPhoto), PhotoNamed("right"));
        const std::string kept = folder + "/нет.mrv";
        usermenu::SaveAs(*frame, kept);
        EXPECT_TRUE(scenedoc::Streams(kept) == scenedoc::Streams(opened))
            << "\"Нет\" changed nothing";

        messages.Answer(platform::MsgResult::Yes);
        ASSERT_NO_FATAL_FAILURE(remove(c.way));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.question});
        messages.Clear();
        EXPECT_EQ(points(), mono ? "4 4" : "4 3");
        EXPECT_EQ(PlanDrawings(1), partialBefore - c.partialGone);
        EXPECT_EQ(GeneralDrawings(), 2 - c.generalGone);
        int freeLines = 0;
        for (Shape* s : frame->plans.General().drawList)
            freeLines += Ties(s) == 0;
        EXPECT_EQ(freeLines, 1) << "the free line stays";
        EXPECT_EQ(Page(ViewId::LeftPhoto), PhotoNamed("left"));
        EXPECT_EQ(Page(ViewId::RightPhoto), PhotoNamed("right"));
        FitGeneral();
        const auto shownDxf = ExportDxf("да.dxf");
        const std::string document = folder + "/да.mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(points(), mono ? "4 4" : "4 3");
        EXPECT_EQ(PlanDrawings(1), partialBefore - c.partialGone);
        EXPECT_EQ(GeneralDrawings(), 2 - c.generalGone);
        FitGeneral();
        EXPECT_EQ(ExportDxf("снова.dxf"), shownDxf) << scenedoc::Describe(shownDxf);
        const std::string again = folder + "/снова.mrv";
        usermenu::SaveAs(*frame, again);
        EXPECT_TRUE(scenedoc::Streams(again) == scenedoc::Streams(document))
            << "saved as it was read";
    }
}

// Point 3 of series 1 with a line of the general plan on it, deleted in
// «Стерео СТ», and Ctrl+Z / Ctrl+Y on the general plan around it: "Нет"
// keeps the history as it was; "Да" takes the line out of the history too,
// so that no step brings back a drawing on a point that is gone, while the
// other steps undo and redo as before. Each sequence is saved and opened
// anew, and shows what was shown.
TEST_F(TwoMeasuringObjectsTest, PointDeletionsAndTheGeneralPlansHistory) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    const std::string base = folder + "/до.mrv";
    usermenu::SaveAs(*frame, base);
    const std::string question =
        "Удаляется точка 3.\nВместе с ней будут удалены объекты Плана на этой точке: 1 (на "
        "частном плане: 0, на общем плане: 1).\nОтменить удаление будет нельзя.\n\nУдалить "
        "точку?";
    const std::string noUndo = "Нет действия для отмены.";
    const std::string noRedo = "Нет действия для возврата.";
    enum class Act { Tied, Free, DeleteNo, DeleteYes, Undo, Redo };
    struct Step {
        Act act;
        const char* drawn;  // the general plan's lines afterwards: t tied, f free
        const std::string* message = nullptr;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } sequences[] = {
        {"\"Нет\" keeps the history",
         {{Act::Tied, "t"},
          {Act::DeleteNo, "t", &question},
          {Act::Undo, ""},
          {Act::Redo, "t"},
          {Act::Free, "tf"},
          {Act::DeleteNo, "tf", &question},
          {Act::Undo, "t"}}},
        {"\"Да\" after two lines",
         {{Act::Tied, "t"},
          {Act::Free, "tf"},
          {Act::DeleteYes, "f", &question},
          {Act::Undo, ""},
          {Act::Redo, "f"},
          {Act::Redo, "f", &noRedo}}},
        {"\"Да\" after the free line first",
         {{Act::Free, "f"},
          {Act::Tied, "ft"},
          {Act::DeleteYes, "f", &question},
          {Act::Undo, ""},
          {Act::Redo, "f"}}},
        {"a line undone, then its point deleted unasked",
         {{Act::Free, "f"},
          {Act::Tied, "ft"},
          {Act::Undo, "f"},
          {Act::DeleteYes, "f"},
          {Act::Undo, ""},
          {Act::Undo, "", &noUndo}}},
    };
    auto drawn = [&] {
        std::string out;
        for (Shape* s : frame->plans.General().drawList)
            out += Ties(s) ? "t" : "f";
        return out;
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(base)}));
        ShowPair("left", "right");
        FitGeneral();
        messages.Clear();
        int index = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE("step " + std::to_string(++index));
            switch (step.act) {
                case Act::Tied:
                    ASSERT_NE(Line(GeneralPoint("left", 3), GeneralPoint("left", 4)), nullptr);
                    break;
                case Act::Free:
                    ASSERT_NE(Line({7.5, 7.5}, {7.5, 6.0}), nullptr);
                    break;
                case Act::DeleteNo:
                case Act::DeleteYes: {
                    messages.Answer(step.act == Act::DeleteYes ? platform::MsgResult::Yes
                                                               : platform::MsgResult::No);
                    usermenu::Choose(*frame, "Обработка снимков", 32774);
                    auto* dialog = dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
                    ASSERT_NE(dialog, nullptr);
                    ASSERT_NO_FATAL_FAILURE(SelectRow(dialog, 2));
                    Press(Control<QPushButton>(D::MapNode, "1010"));
                    CloseWithEsc(D::MapNode);
                    EXPECT_EQ(PhotoNamed("left")->CountMapNodes(),
                              step.act == Act::DeleteYes ? 3 : 4);
                    break;
                }
                case Act::Undo:
                    PlanKey(Qt::Key_Z, Qt::ControlModifier);
                    break;
                case Act::Redo:
                    PlanKey(Qt::Key_Y, Qt::ControlModifier);
                    break;
            }
            EXPECT_EQ(drawn(), step.drawn);
            const std::vector<std::string> said =
                step.message ? std::vector<std::string>{*step.message} : std::vector<std::string>{};
            EXPECT_EQ(messages.Texts(), said);
            messages.Clear();
        }
        const std::string shown = drawn();
        const std::string document = folder + "/после.mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(drawn(), shown);
    }
}

// Delete on a stitch end, with the photos shown right | left (or neither of
// the point's photos shown): the views stay as they are until the answer;
// after "Нет" they and everything else are as before; after "Да" the point
// is gone, and its photos are shown, in the user's order where both were.
TEST_F(TwoMeasuringObjectsTest, DeletingAStitchEndKeepsTheViewsUntilTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    const std::string base = folder + "/до.mrv";
    usermenu::SaveAs(*frame, base);
    const struct {
        const char* what;
        const char* shownLeft;
        const char* shownRight;
        bool onPlan;
        const char* leftAfterYes;
        const char* rightAfterYes;
    } cases[] = {
        {"the photo's point, right | left", "right", "left", false, "right", "left"},
        {"the plan's node, right | left", "right", "left", true, "right", "left"},
        {"the plan's node, the pair not shown", "third", "fourth", true, "left", "right"},
    };
    for (const auto& c : cases)
        for (platform::MsgResult answer : {platform::MsgResult::No, platform::MsgResult::Yes}) {
            SCOPED_TRACE(std::string(c.what) +
                         (answer == platform::MsgResult::Yes ? ", Да" : ", Нет"));
            ASSERT_NO_FATAL_FAILURE(
                programstart::Anew(start, frame, {"mrv", QString::fromStdString(base)}));
            FitPlan();
            ShowPair(c.shownLeft, c.shownRight);
            usermenu::Choose(*frame, "Редактирование", 32812);
            ViewId in = ViewId::Plan;
            QPoint at;
            if (c.onPlan) {
                for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
                    QTest::mouseMove(View(v), QPoint(3, 3));
                at = PlanPixel(PlanNodeOf("left", 1)->position);
            } else {
                in = ViewId::RightPhoto;
                ASSERT_EQ(Page(in), PhotoNamed("left"));
                at = twophotos::Device(*frame, in, PhotoNamed("left")->FindNode(1)->position);
            }
            QTest::mouseMove(View(in), at + QPoint(1, 0));
            View(in)->repaint();
            QTest::mouseMove(View(in), at);
            View(in)->repaint();
            // What the window shows as the question comes up.
            Manag* leftWhenAsked = nullptr;
            Manag* rightWhenAsked = nullptr;
            platform::MessageBoxHandler recorder;
            recorder = platform::SetMessageBoxHandler([&](const platform::MessageRequest& r) {
                leftWhenAsked = Page(ViewId::LeftPhoto);
                rightWhenAsked = Page(ViewId::RightPhoto);
                return recorder(r);
            });
            messages.Answer(answer);
            Keys(Qt::Key_Delete, {}, in);
            platform::SetMessageBoxHandler(recorder);
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_EQ(messages.Messages()[0].text.rfind("Точка 1 - конец линии связывания", 0), 0u)
                << messages.Messages()[0].text;
            messages.Clear();
            EXPECT_EQ(leftWhenAsked, PhotoNamed(c.shownLeft));
            EXPECT_EQ(rightWhenAsked, PhotoNamed(c.shownRight));
            frame->ResetMode(false);
            const bool yes = answer == platform::MsgResult::Yes;
            EXPECT_EQ(Page(ViewId::LeftPhoto), PhotoNamed(yes ? c.leftAfterYes : c.shownLeft));
            EXPECT_EQ(Page(ViewId::RightPhoto), PhotoNamed(yes ? c.rightAfterYes : c.shownRight));
            EXPECT_EQ(PhotoNamed("left")->CountMapNodes(), yes ? 3 : 4);
            EXPECT_EQ(PhotoNamed("left")->FindOrientLine() == nullptr, yes);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
}

// A second stitch line on a photo that has one is refused at its first
// point with a word on what to do; the photo keeps its one line, and so
// does the saved document.
TEST_F(TwoMeasuringObjectsTest, APhotoTakesOneStitchLine) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoSeries());
    ShowPair("left", "third");
    const std::vector<PointD> stitched = SeriesTwo();
    usermenu::Choose(*frame, "Вид", 32830);
    ClickPoint(ViewId::LeftPhoto, 3);
    ClickPoint(ViewId::LeftPhoto, 4);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>(2, OrientLine::kOneLinePerPhoto)));
    messages.Clear();
    frame->ResetMode(false);
    auto lines = [&](const char* photo) {
        int n = 0;
        for (Shape* s : PhotoNamed(photo)->nodeList)
            n += dynamic_cast<OrientLine*>(s) != nullptr;
        return n;
    };
    EXPECT_EQ(lines("left"), 1);
    EXPECT_EQ(lines("third"), 1);
    EXPECT_FALSE(Apart(SeriesTwo(), stitched));
    const std::string document = folder + "/одна линия.mrv";
    usermenu::SaveAs(*frame, document);
    for (const auto& [name, bytes] : savedfiles::Streams(document)) {
        if (name.rfind("xml", 0) == 0) {
            EXPECT_LE(savedfiles::Occurrences(bytes, "type=\"OrientLine\""), 1) << name;
        }
    }
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(lines("left"), 1);
    EXPECT_FALSE(Apart(SeriesTwo(), stitched));
}
