/*
 * Checks the layer the program reaches the user and the disk through. Message boxes are answered
 * by a recorder that queues answers and keeps every text. Opening a file with the desktop goes
 * through a replaceable handler or the system launcher, and each failure is told to the user.
 * Folders lie under the test home. Writes replace a file whole, and on failure they keep the old
 * file and report the system error in Russian with its token.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/SystemError.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

// Answers are used in the order queued. When the queue runs out, the default button answers: Yes
// for YesNo. Each message is kept with its caption and icon.
TEST(MessageBox, RecorderRecordsAndAnswersInOrder) {
    MessageRecorder rec;
    rec.Answer(MsgResult::No);
    rec.Answer(MsgResult::Cancel);
    EXPECT_EQ(ShowMessage("Сохранить изменения в документе?", MsgButtons::YesNoCancel,
                          MsgIcon::Question, "MRV"),
              MsgResult::No);
    EXPECT_EQ(ShowMessage("второй", MsgButtons::OkCancel), MsgResult::Cancel);
    // The queue is empty: the default button answers.
    EXPECT_EQ(ShowMessage("третий", MsgButtons::YesNo), MsgResult::Yes);
    ASSERT_EQ(rec.Messages().size(), 3u);
    EXPECT_EQ(rec.Messages()[0].caption, "MRV");
    EXPECT_EQ(rec.Messages()[0].icon, MsgIcon::Question);
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"Сохранить изменения в документе?", "второй", "третий"}));
}

// A recorder made inside another takes the messages while it lives. Once it is destroyed the outer
// one receives again, so the outer sees only the later message.
TEST(MessageBox, RecordersNestAndRestore) {
    MessageRecorder outer;
    {
        MessageRecorder inner;
        ShowMessage("inner");
        EXPECT_EQ(inner.Messages().size(), 1u);
    }
    ShowMessage("outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}

// SetOpenWithDesktopHandler returns the handler it replaced, which is put back so later tests
// reach the real launcher. The path, Cyrillic letters included, reaches the handler unchanged.
TEST(Desktop, ReplacedHandlerSeesThePath) {
    std::vector<std::string> opened;
    auto previous = SetOpenWithDesktopHandler([&](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    EXPECT_TRUE(OpenWithDesktop("/tmp/отчёт.htm"));
    SetOpenWithDesktopHandler(previous);
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/отчёт.htm"});
}

// A missing file is refused with one message naming the path and the reason.
TEST(Desktop, MissingFileIsNotOpenedAndTheUserIsTold) {
    MessageRecorder rec;
    const std::string path = testenv::TempHome() + "/no-such-file.htm";
    EXPECT_FALSE(OpenWithDesktop(path));
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_NE(rec.Texts()[0].find(path), std::string::npos) << rec.Texts()[0];
    EXPECT_NE(rec.Texts()[0].find("файл не найден"), std::string::npos) << rec.Texts()[0];
}

// Without a browser or file manager the desktop's launcher starts and then
// fails: the user is told, with the file's path, whatever the exit code.
TEST(Desktop, ALauncherThatFailsLaterIsTold) {
    // A fake xdg-open is put first on PATH, so the desktop launcher runs a script that exits with
    // each row's code. PATH is restored at the end.
    const std::string bin = testenv::TempHome() + "/fake-bin";
    std::filesystem::create_directories(bin);
    const std::string page = testenv::TempHome() + "/страница.htm";
    std::ofstream(page) << "<html></html>";
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    const struct {
        int code;
        std::string reason;
    } rows[] = {
        {3, "не найдена программа, открывающая такие файлы"},
        {4, "не смогла его открыть"},
    };
    // OpenWithDesktop returns true because the launcher started, and its failure is told later.
    // Exit code 3 and exit code 4 each give their own reason.
    for (const auto& row : rows) {
        const std::string script = bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nexit " << row.code << "\n";
        chmod(script.c_str(), 0755);
        MessageRecorder rec;
        EXPECT_TRUE(OpenWithDesktop(page)) << row.code;
        // The launcher's exit reaches the program through the event loop.
        QDeadlineTimer deadline(20000);
        // Events run in 50 ms slices until the message arrives or 20 seconds pass. A slow launcher
        // does not fail the test, and a lost message still ends the wait.
        while (rec.Texts().empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(rec.Texts().size(), 1u) << row.code;
        EXPECT_NE(rec.Texts()[0].find(page), std::string::npos) << rec.Texts()[0];
        EXPECT_NE(rec.Texts()[0].find(row.reason), std::string::npos) << rec.Texts()[0];
    }
    setenv("PATH", savedPath.c_str(), 1);
}

// A replaced handler that returns false is told too. Without a caller's text, the default names
// the file and asks the user to open it by hand. With one, the caller's text is shown with a full
// stop added.
TEST(Desktop, AReplacedOpenerThatFailsIsToldWithTheCallersText) {
    auto previous = SetOpenWithDesktopHandler([](const std::string&) { return false; });
    MessageRecorder rec;
    EXPECT_FALSE(OpenWithDesktop("/tmp/x.htm"));
    EXPECT_FALSE(OpenWithDesktop("/tmp/папка", "Не удалось открыть папку /tmp/папка"));
    SetOpenWithDesktopHandler(previous);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                               "Не удалось открыть файл /tmp/x.htm.\nОткройте его вручную.",
                               "Не удалось открыть папку /tmp/папка."}));
}

// Each folder ends in a slash. The user data folder exists once asked for, and DebugFolder is
// empty here.
TEST(Folders, LiveUnderTheTestHome) {
    const std::string& home = testenv::TempHome();
    EXPECT_EQ(HomeFolder(), home + "/");
    EXPECT_EQ(UserDataFolder(), home + "/.local/share/Morvant/");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(UserDataFolder())).isDir());
    EXPECT_EQ(DocumentsFolder(), home + "/Documents/");
    EXPECT_EQ(DebugFolder(), "");
}

// MRV_DATA_DIR wins when set. Unset, the folder falls back to MRV_SOURCE_DATA_DIR, fixed when the
// tests are built.
TEST(Folders, DataFolderFollowsTheEnvironment) {
    setenv("MRV_DATA_DIR", "/opt/mrv-data", 1);
    EXPECT_EQ(DataFolder(), "/opt/mrv-data/");
    unsetenv("MRV_DATA_DIR");
    EXPECT_EQ(DataFolder(), std::string(MRV_SOURCE_DATA_DIR) + "/");
}

// The drive is dropped and backslashes become slashes under the user data folder. The last case
// shows ".." parts dropped rather than followed.
TEST(Folders, WindowsPathsMapUnderUserData) {
    const std::string base = UserDataFolder();
    struct Case {
        const char* win;
        std::string mapped;
    } cases[] = {
        {"C:\\TEST\\value.txt", base + "TEST/value.txt"},
        {"C:\\TEST\\", base + "TEST/"},
        {"C:\\valuePribl2.txt", base + "valuePribl2.txt"},
        {"C:\\Tmp\\testPlan.xml", base + "Tmp/testPlan.xml"},
        {"C:\\..\\..\\etc\\passwd", base + "etc/passwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapWindowsPath(c.win), c.mapped) << c.win;
}

// The first content holds a NUL and is longer than the second. A write that stopped at the NUL or
// left old bytes past the new end would show.
TEST(FileIO, AtomicWriteReplacesWholeFile) {
    const std::string dir = testenv::NewTempDir("atomic");
    const std::string path = dir + "/база.xml";
    ASSERT_TRUE(WriteFileAtomic(path, std::string("first\0bytes", 11)));
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "second");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
}

// A save that fails says the reason in the user's words, with the system's
// token after it, and leaves the old file and nothing else. A full or
// read-only disk is met at the save's system calls, as the tests cannot
// count on mounting one.
TEST(FileIO, FailedWriteKeepsTheOldFileAndSaysWhy) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string& dir, testenv::SmallDisk& disk)> fault;
        const char* error;
    };
    // Each case makes one fault: a full SmallDisk, a read-only SmallDisk, or a folder without
    // write permission.
    const Case cases[] = {
        {"full disk", [](const std::string&, testenv::SmallDisk& disk) { disk.Fill(); },
         "диск заполнен (ENOSPC)."},
        {"read-only disk",
         [](const std::string&, testenv::SmallDisk& disk) { disk.MakeReadOnly(); },
         "файловая система только для чтения (EROFS)."},
        {"no write permission",
         [](const std::string& dir, testenv::SmallDisk&) {
             ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
         },
         "нет прав на запись (EACCES)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testenv::NewTempDir("failed-save");
        const std::string path = dir + "/f.xml";
        ASSERT_TRUE(WriteFileAtomic(path, "old"));
        std::string error;
        {
            // Never mounted: its faults are simulated, and gone with it
            // however the block is left.
            testenv::SmallDisk disk(dir, false);
            c.fault(dir, disk);
            // The write runs with a FileModesHold in scope that must bind. Here a failure to bind
            // fails the test, where the read test below ends early instead.
            testenv::FileModesHold modes;
            ASSERT_TRUE(modes.Binds());
            EXPECT_FALSE(WriteFileAtomic(path, "new", &error));
        }
        // The mode is put back outside the block so the old file can be read and written again
        // below.
        chmod(dir.c_str(), 0755);
        // The message holds the user's words, the path, then the system's reason with its token
        // and a full stop.
        EXPECT_EQ(error, "Не удалось записать файл " + path + ": " + c.error);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        EXPECT_EQ(bytes, "old");
        // Only one entry is left: the old file, with no temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        // The failure is gone with the fault.
        EXPECT_TRUE(WriteFileAtomic(path, "new"));
    }

    // A file where a folder of the path should be is named.
    const std::string dir = testenv::NewTempDir("file-for-folder");
    // A file named папка stands where a folder is needed. Writing below it fails with ENOTDIR, and
    // the message names the blocking file, not the target. Reading names it too, without a token.
    ASSERT_TRUE(WriteFileAtomic(dir + "/папка", "x"));
    std::string error, bytes;
    EXPECT_FALSE(WriteFileAtomic(dir + "/папка/отчет/f.xml", "new", &error));
    EXPECT_EQ(error, "Не удалось записать файл " + dir + "/папка/отчет/f.xml: на месте папки «" +
                         dir + "/папка» находится файл (ENOTDIR).");
    EXPECT_FALSE(ReadFileBytes(dir + "/папка/f.xml", bytes, kMaxAnyFileBytes, &error));
    EXPECT_EQ(error, "Не удалось прочитать файл «" + dir + "/папка/f.xml»: на месте папки «" + dir +
                         "/папка» находится файл.");
}

// The system's English error texts reach the user as Russian reasons with
// the system's token.
TEST(SystemError, EnglishTextsBecomeRussianReasons) {
    // SystemErrorText maps errno to a Russian reason with its token, and an extra text goes after
    // the token inside the parentheses. RussianErrorText maps the system's English texts, with or
    // without a final full stop, and passes an unknown text through as it is.
    EXPECT_EQ(SystemErrorText(ENAMETOOLONG), "слишком длинное имя файла (ENAMETOOLONG)");
    EXPECT_EQ(SystemErrorText(ENOSPC), "диск заполнен (ENOSPC)");
    EXPECT_EQ(SystemErrorText(EROFS, "Failed WriteStream"),
              "файловая система только для чтения (EROFS, Failed WriteStream)");
    EXPECT_EQ(RussianErrorText("File name too long"), "слишком длинное имя файла (ENAMETOOLONG)");
    EXPECT_EQ(RussianErrorText("Permission denied."), "нет прав доступа (EACCES)");
    EXPECT_EQ(RussianErrorText("Неизвестная ошибка"), "Неизвестная ошибка");

    // A save that fails on a name too long for the file system says why in Russian.
    const std::string path = testenv::TempHome() + "/" + std::string(300, 'x') + ".txt";
    std::string error;
    // A 300-character name exceeds the usual 255-byte limit, so the write fails. The reason is in
    // Russian, with no English text left.
    EXPECT_FALSE(WriteFileAtomic(path, "text", &error));
    EXPECT_NE(error.find("слишком длинное имя файла"), std::string::npos) << error;
    EXPECT_EQ(error.find("too long"), std::string::npos) << error;
}

// A save to a link writes the file at the end of its links, in that file's
// folder, and leaves every link as it was; a loop or a target that is no
// regular file is refused and nothing changes.
TEST(FileIO, AtomicWriteGoesThroughLinksToTheirTarget) {
    namespace fs = std::filesystem;
    const std::string dir = testenv::NewTempDir("links");
    fs::create_directories(dir + "/shared");
    const std::string target = dir + "/shared/real.xml";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it holds
        bool writes;
        std::string reason;
    };
    // Every case writes to a.xml through the links it lists. A dangling link makes the file it
    // points to, while a loop or a link to a folder refuses the write.
    const Case cases[] = {
        {"relative", {{"a.xml", "shared/real.xml"}}, true, ""},
        {"absolute", {{"a.xml", target}}, true, ""},
        {"chain", {{"a.xml", "b.xml"}, {"b.xml", "shared/real.xml"}}, true, ""},
        {"dangling: the target is made", {{"a.xml", "shared/new.xml"}}, true, ""},
        {"loop",
         {{"a.xml", "b.xml"}, {"b.xml", "a.xml"}},
         false,
         "символические ссылки образуют петлю"},
        {"to a folder", {{"a.xml", "shared"}}, false, "это папка, а не файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links) {
            fs::remove(dir + "/" + link);
            fs::create_symlink(to, dir + "/" + link);
        }
        // The target is reset to "old" for each case, so a refused write is seen to change
        // nothing.
        ASSERT_TRUE(WriteFileAtomic(target, "old"));
        std::string error;
        EXPECT_EQ(WriteFileAtomic(dir + "/a.xml", std::string("new ") + c.name, &error), c.writes);
        // Each link still exists and holds what it held: the write replaced the target, not the
        // link.
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir + "/" + link));
            EXPECT_EQ(fs::read_symlink(dir + "/" + link), fs::path(to));
        }
        if (c.writes) {
            std::string bytes;
            EXPECT_TRUE(ReadFileBytes(dir + "/a.xml", bytes));
            EXPECT_EQ(bytes, std::string("new ") + c.name);
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            std::string bytes;
            EXPECT_TRUE(ReadFileBytes(target, bytes));
            EXPECT_EQ(bytes, "old");
        }
        // Once new.xml and the links are removed, dir holds only shared and shared holds only
        // real.xml.
        fs::remove(dir + "/shared/new.xml");
        for (const auto& [link, to] : c.links)
            fs::remove(dir + "/" + link);
        // No temporary file is left in either folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/shared"), fs::directory_iterator()),
                  1);
    }
}

// Reading names the reason: the bound of the kind, a file without read
// permission (met as a user meets it, also when the tests run as root).
TEST(FileIO, ReadRefusalsNameTheFileAndTheReason) {
    const std::string dir = testenv::NewTempDir("refusals");
    const std::string path = dir + "/report.txt";
    // The file is one byte over 1 MiB. kMaxNotesTemplateBytes refuses it and a limit one higher
    // takes it, so that bound is exactly 1 << 20 bytes.
    ASSERT_TRUE(WriteFileAtomic(path, std::string((1 << 20) + 1, 'x')));
    std::string bytes, error;
    EXPECT_FALSE(ReadFileBytes(path, bytes, kMaxNotesTemplateBytes, &error));
    EXPECT_EQ(error, "Не удалось прочитать файл «" + path + "»: файл больше 1 МБ.");
    EXPECT_TRUE(ReadFileBytes(path, bytes, kMaxNotesTemplateBytes + 1, &error));
    EXPECT_EQ(bytes.size(), (1u << 20) + 1);
    testenv::FileModesHold modes;
    // Without a bound FileModesHold the permission case cannot be met, so the test ends here.
    if (!modes.Binds())
        return;
    // Mode 0200 leaves the owner only write permission, so the read is refused with its own
    // reason.
    chmod(path.c_str(), 0200);
    EXPECT_FALSE(ReadFileBytes(path, bytes, kMaxNotesTemplateBytes + 1, &error));
    EXPECT_EQ(error, "Не удалось прочитать файл «" + path + "»: нет прав на чтение файла.");
}
