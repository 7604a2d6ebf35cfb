// What the user is told about a broken file handed to the program: one
// message, in Russian, naming the file and the reason, and for a text file
// the line. Each case starts the program on a data folder of its own and
// goes the user's way: the start-up itself, the XML button of the new-camera
// dialog, the loading button of the photo dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/EnglishWords.h"
#include "tests/support/FileModes.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using testenv::EnglishWords;

std::string Jpeg() {
    return crafted::Encoded(crafted::Noise(320, 240), "JPEG", 90);
}

std::string Png() {
    return crafted::Encoded(crafted::Noise(320, 240), "PNG");
}

// One broken file and the one message it must give.
struct Case {
    const char* name;
    // Puts the file in place before the program starts: `source` is the
    // folder of the user's camera database in this run, `dir` a folder for
    // other files. Returns the file the message must name.
    std::function<std::string(const std::string& source, const std::string& dir)> plant;
    // What the user then does; none when the start-up itself speaks.
    std::function<void(CMainFrame&, const std::string& file)> act;
    bool starts;                     // the main window opens
    std::vector<std::string> says;   // parts of the message besides the file
    std::vector<std::string> never;  // words it must not hold
    // What else must hold afterwards (the program still running).
    std::function<void(StartUp&, const std::string& file)> then;
};

// The XML export of a calibration, chosen with the dialog's XML button.
void ImportCalibrationXml(CMainFrame& frame, const std::string& file) {
    frame.Action(32825)->trigger();
    QApplication::processEvents();
    QWidget* dlg = frame.DialogOf(CMainFrame::Dialog::CalibMrv);
    ASSERT_NE(dlg, nullptr);
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {file};
    auto* xml = dlg->findChild<QPushButton*>("10427");
    ASSERT_NE(xml, nullptr);
    QTest::mouseClick(xml, Qt::LeftButton);
}

// Photos chosen together in the photo loading dialog.
void LoadPhotos(CMainFrame& frame, const std::vector<std::string>& files) {
    frame.Action(32776)->trigger();
    QApplication::processEvents();
    auto* dlg = qobject_cast<BmpPathDlg*>(frame.DialogOf(CMainFrame::Dialog::BmpPath));
    ASSERT_NE(dlg, nullptr);
    auto previous =
        platform::SetOpenFileNamesHandler([&](const platform::OpenFileRequest&) { return files; });
    QTest::mouseClick(dlg->findChild<QPushButton*>("10416"), Qt::LeftButton);
    platform::SetOpenFileNamesHandler(previous);
}

std::string Write(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::u8path(path).parent_path());
    EXPECT_TRUE(platform::WriteFileAtomic(path, bytes)) << path;
    return path;
}

// A file put where a folder of the camera database's path should be: its
// own folder (`up` 0) or the one `up` levels above it.
auto FileInsteadOfFolder(int up) {
    return [up](const std::string& source, const std::string&) {
        fs::path folder = fs::u8path(source).parent_path();
        for (int i = 0; i < up; ++i)
            folder = folder.parent_path();
        fs::remove_all(folder);
        return Write(folder.string(), "x\n");
    };
}

// The user's camera database, as the program installs it, with `edit` done.
std::string PlantDatabase(const std::string& source,
                          const std::function<void(std::string&)>& edit) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(platform::DataFolder() + CameraBase::kDatabaseFile, bytes));
    edit(bytes);
    return Write(source + CameraBase::kDatabaseFile, bytes);
}

// The line of the first occurrence of `part`.
int LineOf(const std::string& bytes, std::string_view part) {
    const std::size_t at = bytes.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
}

}  // namespace

TEST(BrokenFileMessages, EachBrokenFileIsNamedWithItsReasonInRussian) {
    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::vector<std::string> pugiWords = {"No document", "Error parsing", "element"};
    const std::vector<std::string> reinstall = {"переустановите"};
    // The database line with a NUL planted into a record's text.
    int nulLine = 0;

    const Case cases[] = {
        // The calibration report as XML: pugixml's reason, in Russian, with its line.
        {"calibration xml without a root element",
         [&](const std::string&, const std::string& dir) {
             return Write(dir + "/empty.xml", xmlHead + "<!-- пусто -->\r\n");
         },
         ImportCalibrationXml,
         true,
         {"Не удалось загрузить файл калибровки", "в файле нет корневого элемента (строка "},
         pugiWords,
         {}},
        {"calibration xml with an unquoted attribute",
         [&](const std::string&, const std::string& dir) {
             return Write(dir + "/attribute.xml",
                          xmlHead +
                              "<calibrations>\r\n<camera cameraMaker=Vistar fx=\"4631.85\" "
                              "/>\r\n</calibrations>\r\n");
         },
         ImportCalibrationXml,
         true,
         {"Файл не является файлом XML: ошибка в атрибуте элемента (строка 3)."},
         pugiWords,
         {}},
        {"calibration xml in Windows-1251 with a wrong closing tag",
         [&](const std::string&, const std::string& dir) {
             return Write(dir + "/mismatch.xml",
                          "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<calibrations>\r\n"
                          "<camera cameraMaker=\"\xC7\xE5\xED\xE8\xF2\" fx=\"1\">\r\n"
                          "</calibrations>\r\n");
         },
         ImportCalibrationXml,
         true,
         {"закрывающий тег не соответствует открывающему (строка 4)."},
         pugiWords,
         {}},

        // A camera database that is there but cannot be read: why, and no
        // call to reinstall; the program cannot go on without it.
        {"camera database without read permission",
         [&](const std::string& source, const std::string&) {
             const std::string path = PlantDatabase(source, [](std::string&) {});
             EXPECT_EQ(::chmod(path.c_str(), 0), 0);
             return path;
         },
         {},
         false,
         {"База данных по фотокамерам не прочитана", "нет прав на чтение файла"},
         reinstall,
         {}},
        {"camera database that is a folder",
         [&](const std::string& source, const std::string&) {
             const std::string path = source + CameraBase::kDatabaseFile;
             fs::create_directories(fs::u8path(path));
             return path;
         },
         {},
         false,
         {"База данных по фотокамерам не прочитана", "это папка, а не файл"},
         reinstall,
         {}},
        // A file where the user's folders should be: reinstalling would not
        // mend that, the message says which file stands in the way.
        {"a file where the folder of the camera database should be",
         FileInsteadOfFolder(0),
         {},
         false,
         {"База данных по фотокамерам не прочитана", "на месте папки", "находится файл"},
         reinstall,
         {}},
        {"a file where the user's data folder should be",
         FileInsteadOfFolder(1),
         {},
         false,
         {"База данных по фотокамерам не прочитана", "на месте папки", "находится файл"},
         reinstall,
         {}},
        {"camera database that is a link to a device",
         [&](const std::string& source, const std::string&) {
             const std::string path = source + CameraBase::kDatabaseFile;
             fs::create_directories(fs::u8path(path).parent_path());
             fs::create_symlink("/dev/zero", fs::u8path(path));
             return path;
         },
         {},
         false,
         {"База данных по фотокамерам не прочитана", "это устройство, а не файл"},
         reinstall,
         {}},

        // A photo cut short: refused with the reason, whichever way it goes
        // in (into an empty view, or among the photos when both views show one).
        {"cut JPEG into the empty left view",
         [&](const std::string&, const std::string& dir) {
             const std::string jpeg = Jpeg();
             return Write(dir + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
         },
         [](CMainFrame& frame, const std::string& file) { LoadPhotos(frame, {file}); },
         true,
         {"Не удалось загрузить снимок", "файл рисунка обрезан"},
         {},
         [](StartUp& start, const std::string&) {
             EXPECT_EQ(start.frame->photoSet.pages.size(), 2u);
             EXPECT_FALSE(start.frame->ShownPage(ViewId::LeftPhoto)->pagePicture->HasPicture());
         }},
        {"cut JPEG as a third photo",
         [&](const std::string&, const std::string& dir) {
             Write(dir + "/one.jpg", Jpeg());
             Write(dir + "/two.jpg", Jpeg());
             const std::string jpeg = Jpeg();
             return Write(dir + "/third.jpg", jpeg.substr(0, jpeg.size() - 200));
         },
         [](CMainFrame& frame, const std::string& file) {
             const std::string dir = fs::u8path(file).parent_path().string();
             LoadPhotos(frame, {dir + "/one.jpg", dir + "/two.jpg", file});
         },
         true,
         {"Не удалось загрузить снимок", "файл рисунка обрезан"},
         {},
         [](StartUp& start, const std::string&) {
             EXPECT_EQ(start.frame->photoSet.pages.size(), 2u) << "no page for the cut photo";
         }},
        {"cut PNG into the empty left view",
         [&](const std::string&, const std::string& dir) {
             const std::string png = Png();
             return Write(dir + "/cut.png", png.substr(0, png.size() * 2 / 3));
         },
         [](CMainFrame& frame, const std::string& file) { LoadPhotos(frame, {file}); },
         true,
         {"Не удалось загрузить снимок", "файл рисунка обрезан"},
         {},
         {}},

        // NUL bytes in the camera database: damage, with the line; the file is
        // never written while it stays so.
        {"camera database with a NUL inside a model name",
         [&](const std::string& source, const std::string&) {
             return PlantDatabase(source, [&](std::string& bytes) {
                 const std::size_t model = bytes.find("<model>");
                 ASSERT_NE(model, std::string::npos);
                 bytes.insert(model + std::strlen("<model>") + 2, 1, '\0');
                 nulLine = LineOf(bytes, std::string_view("\0", 1));
             });
         },
         {},
         true,
         {"База данных по фотокамерам повреждена", "нулевые байты внутри текста"},
         {},
         [&](StartUp& start, const std::string& file) {
             EXPECT_EQ(start.cameras->LoadStatus(), CameraBase::LoadResult::Damaged);
             EXPECT_GT(nulLine, 1);
             EXPECT_TRUE(start.cameras->GetMakes().size() > 0) << "the rest stays usable";
             std::string before, after;
             ASSERT_TRUE(platform::ReadFileBytes(file, before));
             platform::MessageRecorder refusal;
             CalibrationRecord r;
             r.width = 6000;
             r.height = 4000;
             r.cx = 3000;
             r.cy = 2000;
             r.fpix = 4600;
             EXPECT_FALSE(start.cameras->AppendCamera("Зенит", "ЕТ", "1", r));
             ASSERT_EQ(refusal.Texts().size(), 1u);
             EXPECT_NE(refusal.Texts()[0].find("нулевые байты внутри текста"), std::string::npos)
                 << refusal.Texts()[0];
             ASSERT_TRUE(platform::ReadFileBytes(file, after));
             EXPECT_EQ(after, before);
         }},
        {"camera database ending in NUL bytes, as a crash leaves it",
         [&](const std::string& source, const std::string&) {
             return PlantDatabase(source, [&](std::string& bytes) {
                 bytes += std::string(512, '\0');
                 nulLine = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
             });
         },
         {},
         true,
         {"База данных по фотокамерам повреждена", "нулевые байты внутри текста"},
         {},
         [&](StartUp& start, const std::string&) {
             EXPECT_EQ(start.cameras->LoadStatus(), CameraBase::LoadResult::Damaged);
         }},
    };

    // One case, from its own start-up on; a fatal failure ends the case only.
    auto run = [&](const Case& c) {
        const std::string data = testenv::NewTempDir("messages-data") + "/";
        const std::string dir = testenv::NewTempDir("messages");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        nulLine = 0;
        const std::string source = CameraBase::DefaultFolder();
        const std::string file = c.plant(source, dir);
        std::string planted;
        if (fs::is_regular_file(fs::u8path(file)))
            platform::ReadFileBytes(file, planted);

        platform::MessageRecorder messages;
        std::unique_ptr<StartUp> start;
        {
            testenv::FileModesHold modes;
            start = std::make_unique<StartUp>(StartProgram({}));
        }
        ASSERT_EQ(start->exitCode == 0, c.starts);
        ASSERT_EQ(start->frame != nullptr, c.starts);
        // Without its camera database the program closes, as main() returns
        // the start's status, and the message has told the user so.
        if (!c.starts) {
            EXPECT_EQ(start->exitCode, 1);
        }
        if (c.act)
            c.act(*start->frame, file);

        std::string all;
        for (const std::string& t : messages.Texts())
            all += t + "\n---\n";
        ASSERT_EQ(messages.Texts().size(), 1u) << all;
        const std::string text = messages.Texts()[0];
        EXPECT_NE(text.find(file), std::string::npos) << "names the file: " << text;
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        const std::string closes = "\nПрограмма будет закрыта.";
        EXPECT_EQ(text.ends_with(closes), !c.starts) << text;
        for (const std::string& word : c.never)
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
        if (nulLine > 0) {
            EXPECT_NE(text.find("строка " + std::to_string(nulLine) + ": нулевые байты"),
                      std::string::npos)
                << text;
        }
        std::string rest = text;
        for (const std::string& path : {source + CameraBase::kDatabaseFile, file})
            for (std::size_t at; (at = rest.find(path)) != std::string::npos;)
                rest.erase(at, path.size());
        EXPECT_EQ(EnglishWords(rest), std::vector<std::string>{}) << text;

        if (c.then)
            c.then(*start, file);
        // What the program was handed is left as it was.
        if (!planted.empty()) {
            std::string now;
            ::chmod(file.c_str(), 0644);
            EXPECT_TRUE(platform::ReadFileBytes(file, now));
            EXPECT_EQ(now, planted);
        }
    };

    const char* previousDataHome = std::getenv("XDG_DATA_HOME");
    const std::string keptDataHome = previousDataHome ? previousDataHome : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeRegistry::Scope scope;
        run(c);
        setenv("XDG_DATA_HOME", keptDataHome.c_str(), 1);
    }
}
