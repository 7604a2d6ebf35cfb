// Saves that fail: a full disk, a read-only disk, a folder the user may not
// write in, links that run in a loop. Whichever writer meets the fault (the
// document, a new fragment of the library, the camera database) says the
// reason in Russian, and what it was to replace keeps every byte. Each case
// starts the program on a data folder of its own, lets it write the files
// once, then brings the fault and saves again the user's way.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CameraBase.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragPage1Dlg.h"
#include "fragments/ui/FragSheetDlg.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"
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

enum class Fault { FullDisk, ReadOnlyDisk, NoWritePermission, LinkLoop };

struct Case {
    const char* name;
    Fault fault;
    const char* reason;  // in every message
    bool mount;          // a full or read-only disk is mounted where the machine allows it
};

// English words of a message: the system's token (ENOSPC) and quoted
// names of what was written may be Latin, a step's token ("Failed
// WriteStream") may not.
std::vector<std::string> EnglishWords(std::string text) {
    static const std::regex allowed("\\bE[A-Z0-9]+\\b|«[^»]*»");
    return testenv::EnglishWords(std::regex_replace(text, allowed, " "));
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return bytes;
}

// What a folder holds, each entry with its bytes or the target of its link.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::u8path(folder))) {
        const std::string name = e.path().filename().string();
        if (name == ".filler")
            continue;
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[name] = Bytes(e.path().string());
        else
            out[name] = "folder";
    }
    return out;
}

// A link that leads back to itself through a second one.
void MakeLoop(const std::string& path) {
    fs::remove(fs::u8path(path));
    fs::create_symlink(fs::u8path(path + ".2").filename(), fs::u8path(path));
    fs::create_symlink(fs::u8path(path).filename(), fs::u8path(path + ".2"));
}

FragSheetDlg* FragmentCreation(CMainFrame& frame) {
    if (!frame.IsDialogOpen(CMainFrame::Dialog::FragSheet))
        frame.Action(32794)->trigger();
    return dynamic_cast<FragSheetDlg*>(frame.DialogOf(CMainFrame::Dialog::FragSheet));
}

// "Создание фрагмента" filled in and saved as the user does it, into the
// user's library as "знак.frag"; a fragment of that name is replaced.
bool SaveFragment(CMainFrame& frame, const std::string& picture, const char* length) {
    FragSheetDlg* dlg = FragmentCreation(frame);
    EXPECT_NE(dlg, nullptr);
    if (!dlg || !dlg->Page()->LoadPictureFile(picture))
        return false;
    dlg->lengthEdit->setText(QString::fromUtf8(length));
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {fragments::UserLibraryFolder() + "знак.frag"};
    return dlg->OnSave();
}

CalibrationRecord Calibration() {
    return {.width = 6000, .height = 4000, .cx = 3000, .cy = 2000, .fpix = 4600};
}

// One case, from its own start-up on.
void RunCase(const Case& c) {
    const std::string data = testenv::NewTempDir("save-failures-data");
    const std::string user = data + "/Morvant";
    fs::create_directories(fs::u8path(user));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string pictures = testenv::NewTempDir("save-failures");
    const std::string photo = pictures + "/photo.png";
    const std::string sign = pictures + "/sign.png";
    ASSERT_TRUE(
        platform::WriteFileAtomic(photo, crafted::Encoded(crafted::Noise(320, 240), "PNG")));
    ASSERT_TRUE(platform::WriteFileAtomic(sign, crafted::Encoded(crafted::Noise(40, 20), "PNG")));

    // The user's data folder on a disk of its own where one is needed.
    std::unique_ptr<testenv::SmallDisk> disk;
    if (c.fault == Fault::FullDisk || c.fault == Fault::ReadOnlyDisk)
        disk = std::make_unique<testenv::SmallDisk>(user, c.mount);

    platform::MessageRecorder messages;
    auto start = std::make_unique<StartUp>(StartProgram({}));
    ASSERT_EQ(start->exitCode, 0);
    CMainFrame& frame = *start->frame;
    const std::string source = CameraBase::DefaultFolder();
    const std::string library = fragments::UserLibraryFolder();
    ASSERT_EQ(source, user + "/source/");
    ASSERT_EQ(library, user + "/библиотека/");

    // The files as the program writes them when nothing is wrong.
    const std::string document = user + "/место.mrv";
    // The document is saved as this one when it is a loop: the open document
    // would first be found changed by another program.
    const std::string loop = user + "/петля.mrv";
    ASSERT_TRUE(frame.photoSet.pages.front()->pagePicture->LoadFromFile(photo));
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        frame.OnFileSave();
    }
    ASSERT_TRUE(fs::is_regular_file(fs::u8path(document)));
    const std::string fragment = library + "знак.frag";
    ASSERT_TRUE(SaveFragment(frame, sign, "400"));
    ASSERT_TRUE(fs::is_regular_file(fs::u8path(fragment)));
    const std::string database = source + CameraBase::kDatabaseFile;
    ASSERT_TRUE(fs::is_regular_file(fs::u8path(database)));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});

    const std::vector<std::string> folders = {user, source, library};
    switch (c.fault) {
        case Fault::FullDisk:
            disk->Fill();
            break;
        case Fault::ReadOnlyDisk:
            disk->MakeReadOnly();
            break;
        case Fault::NoWritePermission:
            for (const std::string& f : folders)
                ASSERT_EQ(::chmod(f.c_str(), 0555), 0);
            break;
        case Fault::LinkLoop:
            for (const std::string& f : {loop, fragment, database})
                MakeLoop(f);
            break;
    }
    ::testing::Test::RecordProperty(c.name, disk && disk->Simulated() ? "simulated" : "real");
    std::map<std::string, std::map<std::string, std::string>> before;
    for (const std::string& f : folders)
        before[f] = Contents(f);

    // Every path the messages may name, the longest first.
    std::vector<std::string> paths = {document, loop, fragment, database};
    for (const std::string& f : folders)
        for (const auto& entry : before[f])
            paths.push_back(f + "/" + entry.first);
    paths.push_back(source + CameraBase::kAppendTempFile);
    for (const std::string& f : folders)
        paths.push_back(f);
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    struct Writer {
        const char* name;
        std::function<bool()> save;
    };
    const Writer writers[] = {
        {"document",
         [&] {
             frame.projectData.notes = "Заметки после сбоя\n";
             FrameState().bModified = true;
             testenv::ScriptedFileDialogs dialogs;
             // The loop is chosen in the save dialog; the others replace the
             // document the program has open.
             if (c.fault == Fault::LinkLoop) {
                 dialogs.answers = {loop};
                 frame.OnFileSaveAs();
             } else {
                 frame.OnFileSave();
             }
             return !FrameState().bModified;
         }},
        {"fragment", [&] { return SaveFragment(frame, sign, "500"); }},
        {"camera database",
         [&] { return start->cameras->AppendCamera("Зенит", "ЕТ", "1", Calibration()); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        messages.Clear();
        bool saved = false;
        {
            testenv::FileModesHold modes;
            if (c.fault == Fault::NoWritePermission) {
                ASSERT_TRUE(modes.Binds());
            }
            saved = w.save();
        }
        EXPECT_FALSE(saved);
        const std::vector<std::string> texts = messages.Texts();
        ASSERT_EQ(texts.size(), 1u) << (texts.empty() ? "" : texts[0]);
        const std::string& text = texts[0];
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        std::string rest = text;
        for (const std::string& p : paths)
            for (std::size_t at; (at = rest.find(p)) != std::string::npos;)
                rest.erase(at, p.size());
        EXPECT_EQ(EnglishWords(rest), std::vector<std::string>{}) << text;
    }

    // Every file and link as it was, nothing left beside them.
    for (const std::string& f : folders)
        EXPECT_EQ(Contents(f), before[f]) << f;
    for (const std::string& f : folders)
        ::chmod(f.c_str(), 0755);
    start.reset();
}

}  // namespace

TEST(SaveFailures, EachWriterTellsTheReasonAndKeepsTheOldFile) {
    const Case cases[] = {
        {"full disk", Fault::FullDisk, "диск заполнен", true},
        {"full disk, simulated", Fault::FullDisk, "диск заполнен", false},
        {"read-only disk", Fault::ReadOnlyDisk, "файловая система только для чтения", true},
        {"read-only disk, simulated", Fault::ReadOnlyDisk, "файловая система только для чтения",
         false},
        {"folder without write permission", Fault::NoWritePermission, "нет прав на запись", false},
        {"links in a loop", Fault::LinkLoop, "символические ссылки образуют петлю", false},
    };
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous ? previous : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeRegistry::Scope scope;
        FrameState() = MainFrameState{};
        RunCase(c);
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    }
    FrameState() = MainFrameState{};
}
