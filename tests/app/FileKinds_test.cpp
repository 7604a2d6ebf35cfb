// Every kind of file the program reads, handed over as something else: a
// link, a dangling link, a FIFO, a device, a folder, a file over its bound.
// A link to a good file reads as the file; everything else is refused at
// once with a message naming the file and the reason. Saves through a link
// replace the link's target and keep the link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/BmpPathDlg.h"
#include "app/MainFrame.h"
#include "app/TextDlg.h"
#include "app/ZelmarApp.h"
#include "calibration/CalibMrvValues.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CameraBase.h"
#include "calibration/ZephyrImport.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/ManagS.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReport =
    "Camera Make: Vistar Imaging\r\n"
    "Camera Model: VX-600 II\r\n"
    "Image Resolution: 6000 x 4000\r\n"
    "Fx: 4631.852 Fy: 4630.114\r\n"
    "Cx: 3011.62 Cy: 1994.37\r\n";

enum class Bad { LinkToFile, DanglingLink, Fifo, Device, Folder, OverBound };

const char* Name(Bad b) {
    switch (b) {
        case Bad::LinkToFile:
            return "link to a regular file";
        case Bad::DanglingLink:
            return "dangling link";
        case Bad::Fifo:
            return "FIFO";
        case Bad::Device:
            return "device";
        case Bad::Folder:
            return "folder";
        case Bad::OverBound:
            return "over the bound";
    }
    return "";
}

// The reason each refusal must name.
const char* Reason(Bad b) {
    switch (b) {
        case Bad::DanglingLink:
            return "ссылка указывает на несуществующий файл";
        case Bad::Fifo:
            return "это именованный канал, а не файл";
        case Bad::Device:
            return "это устройство, а не файл";
        case Bad::Folder:
            return "это папка, а не файл";
        case Bad::OverBound:
            return "файл больше";
        default:
            return "";
    }
}

// Puts the bad thing at `path`; `good` is a sound file of the kind.
void Plant(Bad b, const std::string& path, const std::string& good, std::uint64_t bound) {
    std::error_code ec;
    fs::remove_all(fs::u8path(path), ec);
    switch (b) {
        case Bad::LinkToFile:
            fs::create_symlink(fs::u8path(good), fs::u8path(path));
            break;
        case Bad::DanglingLink:
            fs::create_symlink(fs::u8path(path + ".gone"), fs::u8path(path));
            break;
        case Bad::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Bad::Device:
            fs::create_symlink("/dev/zero", fs::u8path(path));
            break;
        case Bad::Folder:
            fs::create_directory(fs::u8path(path));
            break;
        case Bad::OverBound: {
            // Sparse: the bound is checked before a byte is read.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bound + 1)), 0);
            ::close(fd);
            break;
        }
    }
}

// Runs the read; a reader blocked on the FIFO is freed by opening its other
// end, so a read that would block fails within seconds instead of hanging.
bool RunUnblocked(const std::string& fifo, const std::function<void()>& read) {
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < until)
                continue;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                blocked = true;
                ::close(fd);
            }
        }
    });
    read();
    done = true;
    watchdog.join();
    return !blocked;
}

class FileKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        start = std::make_unique<StartUp>(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        frame = start->frame.get();
        dir = testenv::NewTempDir("kinds");
        messages.Clear();
    }
    void TearDown() override {
        if (start)
            start->frame.reset();
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& t : messages.Texts())
            all += t + "\n";
        return all;
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<StartUp> start;
    CMainFrame* frame = nullptr;
    std::string dir;
};

// A kind of file: where a bad one goes, a sound one to link to, its bound,
// and the reading as the user starts it. The reading returns whether the file
// was taken and adds whatever it said to `said`.
struct Kind {
    const char* name;
    std::string path;
    std::string good;
    std::uint64_t bound;
    std::function<bool(std::string& said)> read;
};

}  // namespace

TEST_F(FileKindsTest, EveryKindIsReadThroughALinkAndRefusesWhatIsNoFileWithItsReason) {
    // Sound files of each kind.
    const std::string templates = cartemplates::PrivateCopy() + "легковые/седан/";
    ASSERT_TRUE(fs::exists(fs::u8path(templates + "center1.frag"))) << templates;
    const std::string goodPiece = dir + "/center1.frag";
    fs::copy_file(fs::u8path(templates + "center1.frag"), fs::u8path(goodPiece));
    const std::string goodFrag = dir + "/good.frag";
    fs::copy_file(fs::u8path(templates + "pered1.frag"), fs::u8path(goodFrag));
    const std::string goodPhoto = dir + "/good.jpg";
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(goodPhoto), "JPG"));
    }
    const std::string goodDoc = dir + "/good.mrv";
    {
        ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(goodPhoto));
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {goodDoc};
        frame->OnFileSave();
        ASSERT_TRUE(fs::exists(goodDoc)) << Joined();
    }
    const std::string goodReport = dir + "/good.txt";
    ASSERT_TRUE(platform::WriteFileAtomic(goodReport, kReport));
    const std::string dbFolder = dir + "/db/";
    fs::create_directories(dbFolder);
    const std::string goodDb = dir + "/good.xml";
    fs::copy_file(fs::u8path(platform::DataFolder() + CameraBase::kDatabaseFile), goodDb);
    const std::string notes = platform::UserDataFolder() + "source/report.txt";
    const std::string goodNotes = dir + "/notes.txt";
    ASSERT_TRUE(platform::WriteFileAtomic(goodNotes, "Место:\r\nДата:\r\n"));
    const std::string keptNotes = dir + "/kept-notes.txt";
    fs::copy_file(fs::u8path(notes), fs::u8path(keptNotes));

    // A new document, whatever the last reading left: changes are not saved
    // (the question, when asked, is answered by a recorder of its own).
    auto fresh = [&] {
        platform::MessageRecorder discard;
        // Closing the tool may tell the camera note first.
        for (int i = 0; i < 3; ++i)
            discard.Answer(platform::MsgResult::No);
        frame->OnFileNew();
    };

    std::vector<Kind> kinds = {
        {"document", dir + "/doc.mrv", goodDoc, platform::kMaxDocumentBytes,
         [&](std::string&) {
             fresh();
             frame->OpenDocumentPath(dir + "/doc.mrv");
             return frame->PhotoLoaded();
         }},
        {"fragment", dir + "/piece.frag", goodFrag, platform::kMaxFragmentFileBytes,
         [&](std::string&) {
             ManagS m;
             return m.LoadFragmentFile(dir + "/piece.frag");
         }},
        {"car template", templates + "center1.frag", goodPiece, platform::kMaxFragmentFileBytes,
         [&](std::string&) {
             CarFrag car;
             return car.LoadTemplates(templates, 1);
         }},
        {"camera database", dbFolder + CameraBase::kDatabaseFile, goodDb,
         platform::kMaxDatabaseBytes,
         [&](std::string&) {
             CameraBase base(dbFolder);
             return base.LoadStatus() == CameraBase::LoadResult::Loaded;
         }},
        {"calibration report", dir + "/report.txt", goodReport, kMaxZephyrFileBytes,
         [&](std::string& said) {
             CalibMrvValues values;
             std::string error;
             const bool ok = ImportZephyrTxt(dir + "/report.txt", values, error);
             said += error;
             return ok;
         }},
        {"photo", dir + "/photo.jpg", goodPhoto, platform::kMaxPictureFileBytes,
         [&](std::string&) {
             // As the user loads one: the photo loading dialog's button.
             fresh();
             auto* dlg = qobject_cast<BmpPathDlg*>(frame->DialogOf(CMainFrame::Dialog::BmpPath));
             if (!dlg)
                 return false;
             testenv::ScriptedFileDialogs dialogs;
             dialogs.answers = {dir + "/photo.jpg"};
             QTest::mouseClick(dlg->findChild<QPushButton*>("10416"), Qt::LeftButton);
             return frame->PhotoLoaded();
         }},
        {"notes template", notes, goodNotes, platform::kMaxNotesTemplateBytes,
         [&](std::string&) { return !LoadNotesTemplate().empty(); }},
    };

    for (const Kind& kind : kinds) {
        for (Bad bad : {Bad::LinkToFile, Bad::DanglingLink, Bad::Fifo, Bad::Device, Bad::Folder,
                        Bad::OverBound}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + Name(bad));
            Plant(bad, kind.path, kind.good, kind.bound);
            messages.Clear();
            std::string said;
            bool taken = false;
            const auto began = std::chrono::steady_clock::now();
            EXPECT_TRUE(RunUnblocked(kind.path, [&] { taken = kind.read(said); }))
                << "the reading blocked on the FIFO";
            said += Joined();
            if (bad == Bad::LinkToFile) {
                EXPECT_TRUE(taken);
                EXPECT_EQ(said, "");
            } else {
                EXPECT_FALSE(taken);
                EXPECT_NE(said.find(Reason(bad)), std::string::npos) << said;
                const std::string file = fs::path(kind.path).filename().string();
                EXPECT_NE(said.find(file), std::string::npos) << "names the file: " << said;
            }
            // Refused before reading: no byte of a device or a huge file.
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
            std::error_code ec;
            fs::remove_all(fs::u8path(kind.path), ec);
        }
    }
    // The car templates and notes template go back as they were.
    fs::copy_file(fs::u8path(goodPiece), fs::u8path(templates + "center1.frag"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::u8path(keptNotes), fs::u8path(notes), fs::copy_options::overwrite_existing);
}

// The document with the notes typed in their window, the pixel coordinates,
// the camera database and a fragment file, each a link into a shared folder:
// saving writes the shared file, in its own folder, and the link stays a
// link; nothing is left beside the link.
TEST_F(FileKindsTest, SavesThroughALinkReplaceItsTargetAndKeepTheLink) {
    const std::string shared = dir + "/shared";
    fs::create_directories(fs::u8path(shared));
    auto entries = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::u8path(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto bytesOf = [](const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
        return bytes;
    };

    // The document, by a relative link.
    const std::string photo = dir + "/photo.jpg";
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG"));
    }
    const std::string realDoc = shared + "/real.mrv", linkDoc = dir + "/link.mrv";
    ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(photo));
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {realDoc};
        frame->OnFileSave();
    }
    fs::create_symlink("shared/real.mrv", fs::u8path(linkDoc));
    const std::string oldDoc = bytesOf(realDoc);
    FrameState().bModified = false;
    frame->OnFileNew();
    frame->OpenDocumentPath(linkDoc);
    ASSERT_TRUE(frame->PhotoLoaded());
    frame->Action(32782)->trigger();
    auto* notes = dynamic_cast<TextDlg*>(frame->DialogOf(CMainFrame::Dialog::Text));
    ASSERT_NE(notes, nullptr);
    notes->Editor()->clear();
    notes->Editor()->setFocus();
    testenv::ScriptedTextDialog::Type(notes->Editor(), QString::fromUtf8("Записано через ссылку"));
    FrameState().bModified = true;
    frame->OnFileSave();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Text));
    EXPECT_TRUE(fs::is_symlink(fs::u8path(linkDoc)));
    EXPECT_EQ(fs::read_symlink(fs::u8path(linkDoc)), fs::path("shared/real.mrv"));
    EXPECT_NE(bytesOf(realDoc), oldDoc);
    FrameState().bModified = false;
    frame->OnFileNew();
    frame->OpenDocumentPath(realDoc);
    EXPECT_EQ(frame->projectData.notes, "Записано через ссылку");

    // The pixel coordinates of the photos, by an absolute link.
    const std::string realCoords = shared + "/coords.txt", linkCoords = dir + "/coords.txt";
    ASSERT_TRUE(platform::WriteFileAtomic(realCoords, "old coordinates"));
    fs::create_symlink(fs::u8path(realCoords), fs::u8path(linkCoords));
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {linkCoords};
        frame->Action(32790)->trigger();
        EXPECT_EQ(dialogs.saves, 1);
    }
    EXPECT_TRUE(fs::is_symlink(fs::u8path(linkCoords)));
    EXPECT_EQ(platform::Cp1251ToUtf8(bytesOf(realCoords)).rfind("Первый снимок\r\n", 0), 0u)
        << bytesOf(realCoords);

    // The camera database of a user folder, linked to a shared one.
    const std::string sharedDb = shared + "/" + CameraBase::kDatabaseFile;
    fs::copy_file(fs::u8path(platform::DataFolder() + CameraBase::kDatabaseFile),
                  fs::u8path(sharedDb));
    const std::string local = dir + "/local";
    fs::create_directories(fs::u8path(local));
    const std::string linkDb = local + "/" + CameraBase::kDatabaseFile;
    fs::create_symlink(fs::u8path(sharedDb), fs::u8path(linkDb));
    {
        CameraBase base(local);
        ASSERT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
        CalibrationRecord r;
        r.width = 6000;
        r.height = 4000;
        r.cx = 3000;
        r.cy = 2000;
        r.fpix = 4600;
        ASSERT_TRUE(base.AppendCamera("Ссылочная", "Общая", "17", r));
    }
    EXPECT_TRUE(fs::is_symlink(fs::u8path(linkDb)));
    {
        CameraBase shown(shared);
        CalibrationRecord back;
        bool hasMain = false;
        EXPECT_TRUE(shown.GetCalibration("Ссылочная", "Общая", "17", back, hasMain));
        EXPECT_EQ(back.fpix, 4600);
    }

    // A fragment file, by an absolute link, saved at another size.
    const std::string templates = cartemplates::PrivateCopy() + "легковые/седан/";
    const std::string realFrag = shared + "/real.frag", linkFrag = dir + "/link.frag";
    fs::copy_file(fs::u8path(templates + "pered1.frag"), fs::u8path(realFrag));
    fs::create_symlink(fs::u8path(realFrag), fs::u8path(linkFrag));
    const std::string oldFrag = bytesOf(realFrag);
    {
        ManagS m;
        ASSERT_TRUE(m.LoadFragmentFile(linkFrag));
        ASSERT_NE(m.SetFragmentSize(1234, 567), nullptr);
        ASSERT_TRUE(m.SaveFragmentFile(linkFrag));
    }
    EXPECT_TRUE(fs::is_symlink(fs::u8path(linkFrag)));
    EXPECT_NE(bytesOf(realFrag), oldFrag);
    {
        ManagS m;
        ASSERT_TRUE(m.LoadFragmentFile(realFrag));
        std::unique_ptr<BmpRectFrag> piece(m.CloneFirstFragment());
        ASSERT_NE(piece, nullptr);
        EXPECT_NEAR(piece->GetLengthMm(), 1234, 0.5);
    }

    // The small photo does not fit the document's camera, which is said on
    // opening; nothing else is.
    for (const std::string& t : messages.Texts())
        EXPECT_NE(t.find("не соответствует калибровочным параметрам"), std::string::npos) << t;
    EXPECT_EQ(entries(shared),
              (std::vector<std::string>{"calibration.xml", "coords.txt", "real.frag", "real.mrv"}));
    EXPECT_EQ(entries(local),
              (std::vector<std::string>{"calibration.xml", "calibration_user.xml"}));
}
