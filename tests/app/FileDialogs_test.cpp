// The file dialogs a user gets from the started program, answered the way a
// user answers them: the file list in Russian, and paths typed into the name
// field, which reach the program as they were typed.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/BmpRect.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOpen = 57601;
constexpr int kSaveAs = 32817;
constexpr int kLineCommand = 32797;

// The program as it starts with nobody but its own dialogs to answer the
// file questions.
class FileDialogsTest : public PlanStage {
protected:
    void SetUp() override {
        previousNames = platform::SetOpenFileNamesHandler(nullptr);
        previous = platform::SetOpenFileHandler(nullptr);
        folder = testenv::NewTempDir("file-dialogs");
        Start({});
    }
    void TearDown() override {
        PlanStage::TearDown();
        start.reset();
        platform::SetOpenFileHandler(previous);
        platform::SetOpenFileNamesHandler(previousNames);
    }
    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram(arguments));
        ASSERT_TRUE(platform::HasOpenFileHandler()) << "the start-up installs its dialogs";
        frame->activateWindow();
        QApplication::processEvents();
    }

    // Runs the command; the file dialog it opens is handed to `answer` from
    // inside its own loop, and cancelled if `answer` leaves it open. False
    // when no file dialog came.
    bool WithDialog(int command, const std::function<void(QFileDialog&)>& answer) {
        bool came = false;
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            came = true;
            answer(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        poll->start();
        frame->Action(command)->trigger();
        if (!came)
            delete poll;
        QApplication::processEvents();
        return came;
    }
    // The path typed into the name field, key by key, and Enter.
    static void Type(QFileDialog& dialog, const QString& text) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        QApplication::setActiveWindow(&dialog);
        name->setFocus();
        ASSERT_TRUE(name->hasFocus());
        name->selectAll();
        testenv::ScriptedTextDialog::Type(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    }
    // The title the window shows.
    std::string Title() { return frame->windowHandle()->title().toStdString(); }

    platform::OpenFileHandler previous;
    platform::OpenFileNamesHandler previousNames;
    std::string folder;
};

// Every file under the folder, by its path.
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::u8path(folder)))
        if (!e.is_directory())
            files.insert(e.path().string());
    return files;
}

}  // namespace

// Open and Save As list sizes in Russian units with their plural forms and
// dates whole in the columns as the dialog first shows them.
TEST_F(FileDialogsTest, TheFileListShowsRussianSizesAndWholeDates) {
    const std::string list = folder + "/list";
    fs::create_directories(list);
    const std::map<std::string, std::uintmax_t> sizes = {
        {"1 байт", 1},          {"2 байта", 2},         {"5 байт", 5},
        {"11 байт", 11},        {"21 байт", 21},        {"22 байта", 22},
        {"104 байта", 104},     {"112 байт", 112},      {"1000 байт", 1000},
        {"1,0 КБ", 1024},       {"164 КБ", 164 * 1024}, {"1,5 МБ", 3 * 512 * 1024},
        {"3,0 ГБ", 3ull << 30},
    };
    const QDateTime modified(QDate(2023, 12, 13), QTime(14, 5));
    std::map<std::string, std::string> expected;  // shown name -> shown size
    int n = 0;
    for (const auto& [text, bytes] : sizes) {
        const std::string name = "файл" + std::to_string(++n) + ".mrv";
        const std::string path = list + "/" + name;
        { std::ofstream(fs::u8path(path)); }
        fs::resize_file(fs::u8path(path), bytes);  // a sparse file for the large ones
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        expected[name] = text;
    }

    auto check = [&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(list));
        auto* tree = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(tree->isVisible()) << "the detailed list is what the dialog shows";
        QAbstractItemModel* shown = tree->model();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown->rowCount(tree->rootIndex()) == int(expected.size()); }, 10000));
        std::map<std::string, std::string> got;
        for (int row = 0; row < shown->rowCount(tree->rootIndex()); ++row) {
            const auto cell = [&](int column) {
                return shown->index(row, column, tree->rootIndex()).data().toString();
            };
            got[cell(0).toStdString()] = cell(1).toStdString();
            EXPECT_EQ(cell(3), QStringLiteral("13.12.2023 14:05")) << cell(0).toStdString();
        }
        EXPECT_EQ(got, expected);
        QApplication::processEvents();
        for (int column : {1, 3}) {
            SCOPED_TRACE(column);
            EXPECT_FALSE(tree->header()->isSectionHidden(column));
            const QAbstractItemView* cells = tree;  // the width its cells ask for
            EXPECT_GE(tree->header()->sectionSize(column), cells->sizeHintForColumn(column))
                << "every text of the column shown whole";
        }
    };
    // Open before any photo, so that nothing asks to be saved first.
    EXPECT_TRUE(WithDialog(kOpen, check));
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    EXPECT_TRUE(WithDialog(kSaveAs, check));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// Paths typed into "Сохранить как" with quotes, apostrophes, spaces and
// other characters that shells and formats read: the document is written
// exactly there, or refused with a message that names the path as typed;
// the title and the recent files change only when it was written. The last
// one is opened in a fresh program by a path typed the same way and shows,
// exports and stores what was shown before.
TEST_F(FileDialogsTest, SaveAsWritesWhereThePathWasTypedOrNamesItInTheRefusal) {
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    // Something on the Plan to come back.
    frame->Action(kLineCommand)->trigger();
    Click(2, 2);
    Click(7, 6);
    frame->Action(kLineCommand)->trigger();
    ASSERT_EQ(Plan().drawList.size(), 1u);

    // Folders a misread path could land in, so that a misreading shows.
    const std::string quoted = folder + "/b 'q\"sub";
    for (const std::string& f : {quoted, folder + "/sub", folder + "/b"})
        fs::create_directories(fs::u8path(f));
    const std::string target = folder + "/цель.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(target, "прежний"));
    fs::create_symlink(fs::u8path(target), fs::u8path(quoted + "/link.mrv"));
    std::set<std::string> files = FilesUnder(folder);

    const struct {
        std::string typed;
        std::string written;  // empty: refused
        std::string asked;    // the replace question, when the file is there
    } cases[] = {
        {quoted + "/doc.mrv", quoted + "/doc.mrv", ""},
        {folder + "/a\"b/new.mrv", "", ""},
        {quoted + "/link", quoted + "/link.mrv", "Файл link.mrv уже существует.\nЗаменить его?"},
        {"x\"y", folder + "/x\"y.mrv", ""},
        {folder + "/$HOME & %1 [*] ;\\ `id` |*?<>.mrv",
         folder + "/$HOME & %1 [*] ;\\ `id` |*?<>.mrv", ""},
        {folder + "/нет папки/it's.mrv", "", ""},
        {quoted + "/doc.mrv", quoted + "/doc.mrv", "Файл doc.mrv уже существует.\nЗаменить его?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string title = Title();
        const std::vector<std::string> recent = CMainFrame::RecentFiles();
        messages.Clear();
        ASSERT_TRUE(WithDialog(kSaveAs, [&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder));
            Type(dialog, QString::fromStdString(c.typed));
            EXPECT_FALSE(dialog.isVisible()) << "the dialog took the path";
        }));
        std::vector<std::string> said = messages.Texts();
        if (!c.asked.empty()) {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), c.asked);
            said.erase(said.begin());
        }
        if (c.written.empty()) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].rfind("Документ не сохранен: папка не найдена", 0), 0u) << said[0];
            EXPECT_NE(said[0].find("\n" + c.typed + "\n"), std::string::npos) << said[0];
            EXPECT_EQ(Title(), title);
            EXPECT_EQ(CMainFrame::RecentFiles(), recent);
            continue;
        }
        EXPECT_TRUE(said.empty()) << said.front();
        files.insert(fs::u8path(c.written).string());
        ASSERT_TRUE(fs::exists(fs::u8path(c.written)));
        const std::string stored = fs::is_symlink(fs::u8path(c.written)) ? target : c.written;
        EXPECT_EQ(savedfiles::Streams(stored).count("Plan"), 1u);
        EXPECT_EQ(Title(), fs::u8path(c.written).filename().string());
        ASSERT_FALSE(CMainFrame::RecentFiles().empty());
        EXPECT_EQ(CMainFrame::RecentFiles().front(), c.written);
        // The recent files as the menu shows them.
        const QList<QAction*> menu = usermenu::RecentFiles(*frame);
        ASSERT_FALSE(menu.isEmpty());
        EXPECT_EQ(menu.front()->iconText().toStdString(), "1 " + c.written);
    }
    EXPECT_TRUE(fs::is_symlink(fs::u8path(quoted + "/link.mrv"))) << "the link stays a link";
    EXPECT_EQ(FilesUnder(folder), files) << "nothing was written anywhere else";

    // What the Plan shows and exports before saving the last time.
    const QImage shownBefore = ShownPlan();
    const savedfiles::DxfContent dxfBefore = savedfiles::ExportDxf(*frame, folder + "/before.dxf");
    const auto stored = savedfiles::Streams(quoted + "/doc.mrv");

    ASSERT_NO_FATAL_FAILURE(Start({}));
    messages.Clear();
    ASSERT_TRUE(WithDialog(kOpen, [&](QFileDialog& dialog) {
        Type(dialog, QString::fromStdString(quoted + "/doc.mrv"));
    }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(Title(), "doc.mrv");
    ASSERT_EQ(Plan().drawList.size(), 1u);
    EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shownBefore))
        << "the Plan shows what it showed before saving";
    EXPECT_EQ(savedfiles::ExportDxf(*frame, folder + "/after.dxf"), dxfBefore);
    const std::string again = folder + "/снова.mrv";
    usermenu::SaveAs(*frame, again);
    savedfiles::ExpectSameStreams(stored, savedfiles::Streams(again));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
