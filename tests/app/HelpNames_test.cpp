#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/Vor2Page3.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaReportDlg.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragShowDlg.h"
#include "host/DialogHelp.h"
#include "model/MapNode.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/ShownTexts.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedTextDialog.h"

// Every name a help page gives as something on the screen is one the
// program shows, spelt alike: the program started as a user starts it, each
// window the pages describe opened by its command and looked at, its tabs
// and wizard pages too, and the steps taken that bring up the prompts the
// pages quote.
namespace {

// What the window shows, as a user reads it.
struct Seen {
    std::set<QString> captions;  // titles, labels, buttons, boxes, tabs, lists, menus
    std::set<QString> titles;    // of windows
    std::set<QString> buttons;   // push, tool, check and radio buttons
    std::set<QString> tips;      // what the pointer resting on a control shows
    std::set<QString> status;    // the main window's status line
    std::set<QString> said;      // message boxes

    // A text, and each of its lines: a label may hold a value under its name.
    void Caption(const QString& text) { Add(captions, text); }
    void Tip(const QString& text) { Add(tips, text); }
    static void Add(std::set<QString>& to, const QString& text) {
        const QString whole = showntexts::AsRead(text);
        if (whole.isEmpty())
            return;
        to.insert(whole);
        for (const QString& line : text.split('\n'))
            if (const QString one = showntexts::AsRead(line); !one.isEmpty())
                to.insert(one);
    }
};

// Hidden on purpose: the control or a box it sits in was hidden, and no
// page of tabs or of a wizard is between (a page not in front is reached
// by its tab or by the wizard's buttons).
bool Reachable(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const bool hidden = p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (hidden && !qobject_cast<const QStackedWidget*>(p->parentWidget()))
            return false;
        if (p->isWindow())
            break;
    }
    return true;
}

void GatherMenu(const QMenu& menu, Seen& seen) {
    seen.Caption(menu.title());
    for (QAction* a : menu.actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu())
            GatherMenu(*a->menu(), seen);
        else
            seen.Caption(a->text());
    }
}

// What one window shows now.
void Gather(QWidget& window, Seen& seen) {
    std::vector<QWidget*> all{&window};
    for (QWidget* w : window.findChildren<QWidget*>())
        all.push_back(w);
    for (QWidget* w : all) {
        // The menus are read from the menu bar, whether open or not.
        if (qobject_cast<QMenu*>(w) || !Reachable(w))
            continue;
        if (w->isWindow()) {
            seen.Caption(w->windowTitle());
            Seen::Add(seen.titles, w->windowTitle());
        }
        seen.Tip(w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w))
            seen.Caption(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            seen.Caption(b->text());
            Seen::Add(seen.buttons, b->text());
        }
        if (auto* g = qobject_cast<QGroupBox*>(w))
            seen.Caption(g->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                seen.Caption(t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                seen.Caption(c->itemText(i));
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < t->columnCount(); ++i)
                if (QTableWidgetItem* h = t->horizontalHeaderItem(i))
                    seen.Caption(h->text());
        if (auto* t = qobject_cast<QTreeWidget*>(w))
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                seen.Caption(t->topLevelItem(i)->text(0));
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions())
                if (a->menu())
                    GatherMenu(*a->menu(), seen);
        if (!qobject_cast<QMenuBar*>(w))
            for (QAction* a : w->actions())
                seen.Tip(a->toolTip() == a->text() ? QString() : a->toolTip());
    }
    if (auto* main = qobject_cast<QMainWindow*>(&window))
        Seen::Add(seen.status, main->statusBar()->currentMessage());
}

// A stretch of a page as the browser shows it: no tags, entities as the
// characters they stand for, single spaces.
QString Plain(QString html) {
    html.replace(QRegularExpression(QStringLiteral("<br\\s*/?>")), QStringLiteral(" "));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"},     {"&gt;", ">"},   {"&mdash;", "—"}, {"&ndash;", "–"},
        {"&hellip;", "…"}, {"&rarr;", "→"}, {"&nbsp;", " "},  {"&amp;", "&"},
    };
    for (const auto& [entity, character] : entities)
        html.replace(QString::fromUtf8(entity), QString::fromUtf8(character));
    return html.simplified();
}

// The texts a pattern's first group takes in the page, as shown.
std::vector<QString> Taken(const QString& page, const char* pattern) {
    std::vector<QString> out;
    const QRegularExpression re(QString::fromUtf8(pattern),
                                QRegularExpression::DotMatchesEverythingOption);
    for (auto it = re.globalMatch(page); it.hasNext();)
        out.push_back(Plain(it.next().captured(1)));
    return out;
}

// The page names a control by what is written on it: "<span class="ui">".
std::vector<QString> Names(const QString& page) {
    return Taken(page, R"re(<span class="ui">(.*?)</span>)re");
}
// What the page calls a window ("окно X", "в окне X") or a button or box
// ("кнопка X", "флажок X").
std::vector<QString> Windows(const QString& page) {
    return Taken(page, R"re((?:[Оо]кн[а-я]*)\s+<span class="ui">(.*?)</span>)re");
}
std::vector<QString> Buttons(const QString& page) {
    return Taken(page, R"re((?:[Кк]нопк[а-я]*|[Фф]лаж[а-я]*)\s+<span class="ui">(.*?)</span>)re");
}
// A text the page quotes: a message, a hint, a value, a file.
std::vector<QString> Quotes(const QString& page) {
    return Taken(page, "«(.*?)»");
}

// One of the texts, or a line of a label that goes on with its value after
// the name ("Сумм.погр - 0.0060", "Расчетное значение:   1.100 м.").
bool Among(const std::set<QString>& texts, const QString& name) {
    if (texts.count(name))
        return true;
    if (name.endsWith(':') || name.endsWith('-'))
        for (const QString& t : texts)
            if (t.startsWith(name + ' '))
                return true;
    return false;
}

// Quoted on purpose though the walk below does not show them, and why.
struct Elsewhere {
    const char* page;
    const char* quote;
    const char* why;
};
const Elsewhere kElsewhere[] = {
    {"contents.htm", "Общий план",
     "drawn over the Plan view when there are several measuring objects"},
    {"MultiOrient.htm", "Номер мерного объекта на правом и левом снимке различается.",
     "a message of two series; TwoMeasuringObjectsTest follows that page's work and meets it"},
    {"MultiOrient.htm", "Укажите первую сходственную точку для связывания мерных объектов.",
     "a message of the stitch line between two series (TwoMeasuringObjectsTest)"},
    {"MultiOrient.htm", "Укажите вторую сходственную точку для связывания мерных объектов.",
     "a message of the stitch line between two series (TwoMeasuringObjectsTest)"},
    {"MultiOrient.htm", "Эта точка уже выбрана для линии связывания. Укажите другую точку.",
     "a message of the stitch line between two series (TwoMeasuringObjectsTest)"},
    {"MultiOrient.htm", "элемент есть",
     "a message of joining a plan twice to the general plan (TwoMeasuringObjectsTest)"},
    {"begin.htm", "Маркер_A4_140мм.pdf",
     "a file of the marker pictures' folder (MarkerPicturesTest lists the folder)"},
    {"begin.htm", "Маркер_A3_200мм.pdf",
     "a file of the marker pictures' folder (MarkerPicturesTest lists the folder)"},
    {"begin.htm", "не закончен",
     "the «Ориентир» column of a photo whose measuring object lacks a corner "
     "(MeasuringObjectCornersTest.CornersClickedBeforeTheDialogClosedAreKept reads it there)"},
    {"begin.htm", "Фактический размер", "a choice of the PDF viewer's print window"},
    {"begin.htm", "По размеру страницы", "a choice of the PDF viewer's print window"},
    {"Dimens.htm", "L=…", "the curve length's label drawn on the Plan, its length after L="},
    {"voronka2.htm", "решение отсутствует",
     "the charge line when no depth gives a charge; the crater built here has one"},
};

using D = CMainFrame::Dialog;

class HelpNamesTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        desktop = platform::SetOpenWithDesktopHandler([](const std::string&) { return true; });
        runner =
            VoronkaReportDlg::SetRunner([this](VoronkaReportDlg& report) { Gather(report, seen); });
    }
    void TearDown() override {
        VoronkaReportDlg::SetRunner(runner);
        platform::SetOpenWithDesktopHandler(desktop);
        SceneDocumentTest::TearDown();
    }

    // Every window on the screen now.
    void Look() {
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w == frame || (w->isVisible() && !qobject_cast<QMenu*>(w)))
                Gather(*w, seen);
    }
    // A command of the menu, as a user chooses it, and what it shows.
    void Choose(const char* menu, int command) {
        usermenu::Choose(*frame, menu, command);
        Look();
    }
    QAbstractButton* ToolButton(int command) {
        auto* bar = frame->findChild<QToolBar*>("Standard");
        return bar ? qobject_cast<QAbstractButton*>(
                         bar->widgetForAction(frame->ToolAction(command)))
                   : nullptr;
    }
    MapNode* PlanNode(int number) {
        return Plan().FindNodeByNumber(number, Page(ViewId::LeftPhoto)->pageNumber,
                                       Page(ViewId::RightPhoto)->pageNumber);
    }

    // The walk: each window the help describes, in the order of the work.
    void Walk() {
        Look();
        // "F" before the photos share a point.
        PlanKey(Qt::Key_F);
        ASSERT_FALSE(frame->IsDialogOpen(D::NewFocus));

        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        Look();
        CloseWithEsc(D::BmpPath);
        Press(ToolButton(32775));  // "Ориентир"
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
        Look();
        Press(Control<QPushButton>(D::Orient, "10428"));  // "Расп. квадрат"
        Look();
        CloseWithEsc(D::Orient);
        FitPlan();

        Choose("Обработка снимков", 32774);  // "Установка Стерео СТ"
        CloseWithEsc(D::MapNode);
        ASSERT_NO_FATAL_FAILURE(MarkStereo(kCrater));
        Choose("Обработка снимков", 32816);  // "Установка Моно СТ"
        CloseWithEsc(D::MapNodeMono);
        Choose("Обработка снимков", 32786);  // "Свойства объектов"
        CloseWithEsc(D::Prop);
        Choose("Обработка снимков", 32782);  // "Описание снимков"
        CloseWithEsc(D::Text);

        PlanKey(Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(frame->IsDialogOpen(D::Calib));
        Look();
        Press(Control<QPushButton>(D::Calib, "10331"));  // "Подбор1" with no dimension
        Look();
        CloseWithEsc(D::Calib);
        Choose("Калибровка", 32825);  // "Новая камера"
        CloseWithEsc(D::CalibMrv);
        Choose("Калибровка", 32826);  // "Уточнение калибровки"
        CloseWithEsc(D::ImproveCalib);
        PlanKey(Qt::Key_F);
        ASSERT_TRUE(frame->IsDialogOpen(D::NewFocus));
        Look();
        CloseWithEsc(D::NewFocus);

        Choose("Рисование", 32797);  // "Линия"
        CloseWithEsc(D::Parall);
        Choose("Рисование", 32798);  // "Криволинейная линия"
        CloseWithEsc(D::Spline);
        {
            testenv::ScriptedTextDialog text;
            text.steps.push_back([this](TextInsDlg& dialog) { Gather(dialog, seen); });
            Choose("Рисование", 32799);  // "Текст"
            EXPECT_EQ(text.opened, 1);
            PlanKey(Qt::Key_Escape);
        }

        Choose("Рисование", 32796);  // "Фрагмент"
        auto* library = dynamic_cast<FragSetDlg*>(Dialog(D::FragSet));
        ASSERT_NE(library, nullptr);
        const auto items = library->tree->findItems(QStringLiteral("Уступите дорогу"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        library->tree->setCurrentItem(items.front());
        ASSERT_TRUE(library->Preview()->Manager().ClickAnchor({0, 0}));
        Press(library->placeButton);
        Look();
        Press(library->cancelButton);
        CloseWithEsc(D::FragSet);
        Choose("Рисование", 32794);  // "Создание фрагмента"
        CloseWithEsc(D::FragSheet);
        Choose("Рисование", 32808);  // "Параметрич. автомобиль"
        CloseWithEsc(D::CarSet);

        ASSERT_NO_FATAL_FAILURE(Crater());
        Look();
        for (const std::string& text : messages.Texts())
            Seen::Add(seen.said, QString::fromStdString(text));
    }

    // Ctrl+H: the crater on the five points, its layers, its charge and report.
    void Crater() {
        PlanKey(Qt::Key_H, Qt::ControlModifier);
        auto* wizard = dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
        ASSERT_NE(wizard, nullptr);
        Look();
        Press(wizard->Page1()->createButton);
        Look();
        ClickPlan({-3.5, 3.5});  // no point there
        for (int number = 1; number <= 5; ++number) {
            MapNode* node = PlanNode(number);
            ASSERT_NE(node, nullptr) << number;
            ClickPlan(node->position);
            Look();
        }
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 2);
        Vor2Page2* layers = wizard->Page2();
        layers->countSpin->setFocus();
        for (int guard = 0; layers->TabCount() < 10 && guard < 20; ++guard)
            QTest::keyClick(layers->countSpin, Qt::Key_Up);
        ASSERT_EQ(layers->TabCount(), 10);
        Look();
        for (int guard = 0; layers->TabCount() > 1 && guard < 20; ++guard)
            QTest::keyClick(layers->countSpin, Qt::Key_Down);
        Press(wizard->nextButton);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        Look();
        Press(wizard->Page3()->reportButton);
        CloseWithEsc(D::Voronka);
    }

    // Five points of the ground round a crater, the last its bottom.
    const std::vector<cv::Point3d> kCrater{
        {1.5, 1.0, 0}, {2.5, 2.0, 0}, {3.5, 1.0, 0}, {2.5, 0.0, 0}, {2.5, 1.0, -0.8}};
    Seen seen;
    platform::OpenHandler desktop;
    VoronkaReportDlg::Runner runner;
};

// The help's pages by their names, and the calibration guide the help
// menu opens.
std::map<std::string, std::string> HelpPages() {
    std::map<std::string, std::string> pages;
    const QDir folder(QString::fromStdString(platform::DataFolder() + "help"));
    for (const QString& name : folder.entryList({QStringLiteral("*.htm")}, QDir::Files))
        pages[name.toStdString()] = HelpPagePath(name.toStdString());
    pages["Calibration.htm"] = CalibrationGuidePath();
    return pages;
}

QString PageText(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return QString::fromUtf8(bytes);
}

}  // namespace

// Each control, window, menu command, tab and field a page names is one the
// running program shows under that name, written on it rather than in a
// hint under the pointer; each text a page quotes is one the program shows
// or says, or is listed above with the reason it is not.
TEST_F(HelpNamesTest, EveryNameOnEveryPageIsOneTheProgramShows) {
    ASSERT_NO_FATAL_FAILURE(Walk());
    EXPECT_GT(seen.captions.size(), 250u);
    EXPECT_TRUE(seen.said.count(QString::fromUtf8("Укажите точку.")));

    const std::map<std::string, std::string> pages = HelpPages();
    EXPECT_EQ(pages.size(), 14u);
    std::set<std::pair<std::string, QString>> excused;
    for (const Elsewhere& e : kElsewhere)
        excused.insert({e.page, QString::fromUtf8(e.quote)});
    std::set<std::pair<std::string, QString>> used;
    int names = 0, quotes = 0, windows = 0, buttons = 0;
    for (const auto& [topic, path] : pages) {
        SCOPED_TRACE(topic);
        const QString page = PageText(path);
        for (const QString& name : Names(page)) {
            ++names;
            EXPECT_TRUE(Among(seen.captions, name))
                << "named as on the screen: " << name.toStdString()
                << (Among(seen.tips, name) ? " (only a hint under the pointer)" : "");
        }
        for (const QString& name : Windows(page)) {
            ++windows;
            EXPECT_TRUE(Among(seen.titles, name)) << "named as a window: " << name.toStdString();
        }
        for (const QString& name : Buttons(page)) {
            ++buttons;
            EXPECT_TRUE(Among(seen.buttons, name)) << "named as a button: " << name.toStdString();
        }
        for (const QString& quote : Quotes(page)) {
            ++quotes;
            if (excused.count({topic, quote})) {
                used.insert({topic, quote});
                continue;
            }
            EXPECT_TRUE(Among(seen.captions, quote) || Among(seen.tips, quote) ||
                        Among(seen.status, quote) || Among(seen.said, quote))
                << "quoted: " << quote.toStdString();
        }
    }
    EXPECT_GT(names, 200);
    EXPECT_GT(quotes, 30);
    EXPECT_GT(windows, 15);
    EXPECT_GT(buttons, 30);
    for (const Elsewhere& e : kElsewhere)
        EXPECT_TRUE(used.count({e.page, QString::fromUtf8(e.quote)}))
            << e.page << " no longer quotes " << e.quote << " (" << e.why << ")";
}
