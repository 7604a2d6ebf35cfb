#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ContextHelp.h"
#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtMessageBox.h"
#include "tests/app/UserMenu.h"
#include "tests/support/TestEnvironment.h"

namespace {

using D = CMainFrame::Dialog;

// The program as it starts, with the desktop replaced by a recorder of the
// files it is asked to open.
class ContextHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        start.emplace(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        frame = start->frame.get();
        Activate(frame);
    }
    void TearDown() override {
        start.reset();
        FrameState() = MainFrameState{};
        platform::SetOpenWithDesktopHandler(previous);
    }

    static void Activate(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The page opened by one F1 in the window, or "" when none was.
    std::string F1In(QWidget* window) {
        opened.clear();
        QTest::keyClick(window, Qt::Key_F1);
        EXPECT_LE(opened.size(), 1u);
        return opened.empty() ? std::string() : opened.back();
    }
    // The page opened by the F1 of a dialog's own window. Windows of the
    // offscreen platform do not take the activation from the main window, so
    // the dialog's F1 action is checked and triggered instead of the key.
    std::string F1OfDialog(QDialog* dialog) {
        opened.clear();
        auto* help = dialog->findChild<QAction*>("help");
        EXPECT_NE(help, nullptr);
        if (!help)
            return {};
        EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
        EXPECT_EQ(help->shortcutContext(), Qt::WindowShortcut);
        EXPECT_TRUE(dialog->actions().contains(help));
        help->trigger();
        EXPECT_LE(opened.size(), 1u);
        return opened.empty() ? std::string() : opened.back();
    }
    QDialog* OpenStandIn(D which) {
        auto* dialog = new QDialog(frame);
        frame->OpenDialog(which, dialog);
        return dialog;
    }
    void CloseAll() {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    platform::OpenHandler previous;
    std::vector<std::string> opened;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
};

std::string Page(const std::string& topic) {
    return platform::DataFolder() + "help/" + topic;
}

bool Exists(const std::string& path) {
    return std::filesystem::is_regular_file(path);
}

}  // namespace

// F1 in the main window opens the page of the first open dialog of the
// help table, the dimension mode before all, and the contents otherwise.
TEST_F(ContextHelpTest, F1InTheMainWindowFollowsTheOpenDialogOrMode) {
    EXPECT_EQ(F1In(frame), Page("contents.htm"));
    const std::pair<D, const char*> rows[] = {
        {D::BmpPath, "begin.htm"},    {D::Orient, "begin.htm"},
        {D::MapNode, "begin.htm"},    {D::Prop, "svva.htm"},
        {D::Text, "text.htm"},        {D::NewFocus, "NewFocus.htm"},
        {D::FragSet, "Fragment.htm"}, {D::FragSheet, "FragCreate.htm"},
        {D::Voronka, "voronka2.htm"}, {D::Parall, "LineCreate.htm"},
    };
    for (const auto& [dialog, topic] : rows) {
        OpenStandIn(dialog);
        Activate(frame);
        EXPECT_EQ(F1In(frame), Page(topic)) << topic;
        EXPECT_TRUE(Exists(Page(topic))) << topic;
        CloseAll();
    }
    // Dialogs outside the table leave the contents.
    OpenStandIn(D::MapNodeMono);
    OpenStandIn(D::Calib);
    Activate(frame);
    EXPECT_EQ(F1In(frame), Page("contents.htm"));
    CloseAll();

    // The first row of the table wins.
    OpenStandIn(D::Text);
    OpenStandIn(D::Prop);
    Activate(frame);
    EXPECT_EQ(F1In(frame), Page("svva.htm"));
    FrameState().iMode = ToolMode::DimLine;
    EXPECT_EQ(F1In(frame), Page("Dimens.htm")) << "the dimension mode comes first";
    CloseAll();

    frame->OnDimensions();
    Activate(frame);
    EXPECT_EQ(F1In(frame), Page("Dimens.htm"));
    EXPECT_TRUE(messages.Texts().empty());
}

// F1 inside a dialog opens the dialog's own page; a dialog without one
// gives the main window's page.
TEST_F(ContextHelpTest, F1InADialogOpensItsOwnPage) {
    const std::pair<D, const char*> own[] = {
        {D::BmpPath, "begin.htm"},
        {D::Orient, "begin.htm"},
        {D::MapNode, "begin.htm"},
        {D::Prop, "svva.htm"},
        {D::Text, "text.htm"},
        {D::Calib, "Calib.htm"},
        {D::NewFocus, "NewFocus.htm"},
        {D::FragSet, "Fragment.htm"},
        {D::FragSheet, "FragCreate.htm"},
        {D::Voronka, "voronka2.htm"},
        {D::Parall, "LineCreate.htm"},
    };
    for (const auto& [which, topic] : own) {
        QDialog* dialog = OpenStandIn(which);
        EXPECT_EQ(F1OfDialog(dialog), Page(topic)) << topic;
        CloseAll();
    }
    FrameState().iMode = ToolMode::DimLine;
    EXPECT_EQ(F1OfDialog(OpenStandIn(D::MapNodeMono)), Page("Dimens.htm"));
    CloseAll();

    // The real windows of the program, opened by their commands.
    frame->OnNotes();
    QDialog* notes = frame->DialogOf(D::Text);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(F1OfDialog(notes), Page("text.htm"));
    frame->OnLine();
    QDialog* lines = frame->DialogOf(D::Parall);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(F1OfDialog(lines), Page("LineCreate.htm"));
    frame->OpenFragSetDlg();
    QDialog* library = frame->DialogOf(D::FragSet);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(F1OfDialog(library), Page("Fragment.htm"));
    frame->OnCreateFragment();
    QDialog* creation = frame->DialogOf(D::FragSheet);
    ASSERT_NE(creation, nullptr);
    EXPECT_EQ(F1OfDialog(creation), Page("FragCreate.htm"));
    CloseAll();
}

TEST_F(ContextHelpTest, HelpMenuCommandsOpenInstalledPages) {
    const std::pair<int, std::string> commands[] = {
        {57664, Page("contents.htm")},
        {32823, platform::DataFolder() + "HowToCalibrate/Calibration.htm"},
        {32820, Page("contents.htm")},
    };
    for (const auto& [id, path] : commands) {
        opened.clear();
        QAction* action = frame->Action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        EXPECT_EQ(opened, std::vector<std::string>{path}) << id;
        EXPECT_TRUE(Exists(path)) << path;
    }
    // The toolbar's help button is the menu's command.
    opened.clear();
    frame->ToolAction(57664)->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{Page("contents.htm")});
}

// Every topic the program names has its page, and every link of the pages
// leads to a page that is installed.
TEST(HelpPages, EveryTopicAndLinkIsInstalled) {
    std::set<std::string> topics = {"contents.htm", "voronka3.htm"};
    for (int i = 0; i < static_cast<int>(D::Count); ++i) {
        const std::string t = DialogHelpTopic(static_cast<D>(i));
        if (!t.empty())
            topics.insert(t);
    }
    topics.insert("Dimens.htm");
    EXPECT_EQ(topics.size(), 12u);
    for (const std::string& t : topics) {
        EXPECT_EQ(HelpPagePath(t), Page(t));
        EXPECT_TRUE(Exists(Page(t))) << t;
    }
    EXPECT_EQ(HelpPagePath(""), Page("contents.htm"));

    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(platform::DataFolder() + "help"))
        if (entry.path().extension() == ".htm")
            pages.push_back(entry.path().string());
    pages.push_back(CalibrationGuidePath());
    const QRegularExpression link(R"re((?:href|src)="([^"#]+)")re");
    for (const std::string& page : pages) {
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(page, bytes)) << page;
        const QString html = QString::fromUtf8(bytes);
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << page;
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const std::string target = it.next().captured(1).toStdString();
            const auto resolved = std::filesystem::path(page).parent_path() / target;
            EXPECT_TRUE(Exists(resolved.string())) << page << " -> " << target;
        }
    }
}

// The settings' page, opened by F1 in the settings window, names the window,
// its tabs, fields, boxes and buttons and the commands that reach it as the
// program shows them: a name spelt otherwise would send the user looking for
// something that is not there.
TEST_F(ContextHelpTest, TheSettingsPageNamesWhatTheProgramShows) {
    frame->Action(32786)->trigger();  // "Свойства объектов"
    QDialog* sheet = frame->DialogOf(D::Prop);
    ASSERT_NE(sheet, nullptr);
    const std::string page = F1OfDialog(sheet);
    ASSERT_EQ(page, Page("svva.htm"));

    // Every text the window and the settings show, as a user reads it.
    std::set<QString> shown;
    auto add = [&](QString text) {
        text.remove('&');
        shown.insert(text.replace('\n', ' ').simplified());
    };
    add(sheet->windowTitle());
    for (QWidget* root : {static_cast<QWidget*>(sheet), static_cast<QWidget*>(frame)}) {
        for (auto* w : root->findChildren<QLabel*>())
            add(w->text());
        for (auto* w : root->findChildren<QAbstractButton*>())
            add(w->text());
        for (auto* w : root->findChildren<QGroupBox*>())
            add(w->title());
        for (auto* w : root->findChildren<QTabWidget*>())
            for (int i = 0; i < w->count(); ++i)
                add(w->tabText(i));
        for (auto* w : root->findChildren<QMenu*>())
            add(w->title());
        for (auto* w : root->findChildren<QAction*>())
            add(w->text());
    }

    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(page, bytes));
    const QRegularExpression name(R"re(<span class="ui">([^<]+)</span>)re");
    int names = 0;
    for (auto it = name.globalMatch(QString::fromUtf8(bytes)); it.hasNext(); ++names) {
        const QString named = it.next().captured(1).simplified();
        EXPECT_TRUE(shown.count(named)) << named.toStdString();
    }
    EXPECT_GE(names, 15);
    EXPECT_TRUE(messages.Texts().empty());
    CloseAll();
}

// F1 in the main window opens the page "Помощь" -> "Помощь" opens and, where
// nothing can open it, says so in the same words, in the real message box.
// The box gives the keyboard back to the window it came from: F1 pressed
// right after such a box was closed, nothing clicked in between, still
// reaches the window.
TEST_F(ContextHelpTest, F1OpensWhatTheHelpMenuOpensAndTellsAFailureAlike) {
    const auto recorder = platform::SetMessageBoxHandler(nullptr);
    platform::InstallQtMessageBoxHandler();
    // A user reading each box that comes up and pressing its OK.
    std::vector<std::string> boxes;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().remove(QChar(0x200B)).toStdString());
            box->button(QMessageBox::Ok)->click();
        }
    });
    user.start();
    // The pages a command opened and the boxes it showed.
    auto run = [&](const std::function<void()>& command) {
        opened.clear();
        boxes.clear();
        command();
        QTest::qWait(60);
        return std::pair{opened, boxes};
    };
    const auto menu = [this] { usermenu::Choose(*frame, "Помощь", 57664); };
    // The key goes where the keyboard is.
    const auto f1 = [] {
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : QApplication::activeWindow();
        ASSERT_NE(keys, nullptr) << "no window takes the keys";
        QTest::keyClick(keys, Qt::Key_F1);
    };
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the page opens" : "nothing opens the page");
        platform::SetOpenWithDesktopHandler([this, opens](const std::string& path) {
            opened.push_back(path);
            return opens;
        });
        const auto byMenu = run(menu);
        EXPECT_EQ(byMenu.first, std::vector<std::string>{Page("contents.htm")});
        ASSERT_EQ(byMenu.second.size(), opens ? 0u : 1u);
        if (!opens) {
            EXPECT_EQ(byMenu.second[0], "Не удалось открыть файл " + Page("contents.htm") +
                                            ".\nОткройте его вручную.");
        }
        EXPECT_EQ(run(f1), byMenu) << "F1 right after the menu's command";
        EXPECT_EQ(run(f1), byMenu) << "F1 once more";
        EXPECT_EQ(run(menu), byMenu) << "the menu after F1";
    }
    user.stop();
    platform::SetMessageBoxHandler(recorder);
    EXPECT_TRUE(messages.Texts().empty());
}

// On a machine where nothing can open the pages every help command says so,
// naming the file so that the user can open it by hand.
TEST_F(ContextHelpTest, AnOpenerThatFailsIsToldWithTheFile) {
    platform::SetOpenWithDesktopHandler([this](const std::string& path) {
        opened.push_back(path);
        return false;
    });
    const std::pair<std::function<void()>, std::string> commands[] = {
        {[&] { frame->Action(57664)->trigger(); }, Page("contents.htm")},
        {[&] { frame->Action(32823)->trigger(); },
         platform::DataFolder() + "HowToCalibrate/Calibration.htm"},
        {[&] { frame->Action(32820)->trigger(); }, Page("contents.htm")},
        {[&] { QTest::keyClick(frame, Qt::Key_F1); }, Page("contents.htm")},
    };
    for (const auto& [run, path] : commands) {
        messages.Clear();
        opened.clear();
        Activate(frame);
        run();
        EXPECT_EQ(opened, std::vector<std::string>{path});
        ASSERT_EQ(messages.Texts().size(), 1u) << path;
        EXPECT_EQ(messages.Texts()[0], "Не удалось открыть файл " + path + ".\nОткройте его вручную.");
    }

    // The tuning dialog's "Печать" writes the parameters, then opens them.
    messages.Clear();
    opened.clear();
    frame->OnCalibration();
    QDialog* tuning = frame->DialogOf(D::Calib);
    ASSERT_NE(tuning, nullptr);
    auto* print = tuning->findChild<QAbstractButton*>("1076");
    ASSERT_NE(print, nullptr);
    print->click();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find(opened[0]), std::string::npos) << messages.Texts()[0];
    CloseAll();
}
