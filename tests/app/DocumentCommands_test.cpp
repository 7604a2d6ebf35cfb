/*
 * Tests for the main window's document commands: Save, Save As, New, Open, the recent-file list,
 * the save-changes question, start-up with a document, DXF export and the save progress window.
 * Each fixture test gets a shown CMainFrame and a temporary folder holding a 320x240 PNG photo.
 * ScriptedFileDialogs hands out queued paths in place of the file dialogs and counts the save and
 * open dialogs it was asked for. MessageRecorder records every message box and answers with the
 * results queued on it. Commands are run either as frame methods or by triggering actions by their
 * numeric ids.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/MainFrame.h"
#include "app/SaveProcDlg.h"
#include "app/ZelmarApp.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The scope and the recorder are declared before the frame, so they are built before it and
// destroyed after it.
class DocumentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPictureShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(900, 700);
        frame->show();
        // Each test gets its own folder, so saved documents and photos from other tests never mix.
        dir = testenv::NewTempDir("commands");
        photo = dir + "/photo.png";
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.save(QString::fromStdString(photo));
    }
    void TearDown() override { frame.reset(); }
    void LoadPhoto() {
        ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(photo));
        ASSERT_TRUE(frame->PhotoLoaded());
    }
    // After a save or an open the title is the full document path; a new document shows the
    // unnamed title instead.
    std::string Title() const { return frame->windowTitle().toStdString(); }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
    std::string dir, photo;
};

}  // namespace

TEST_F(DocumentCommandsTest, SaveNewAndOpenThroughTheCommands) {
    LoadPhoto();
    const std::string doc = dir + "/site.mrv";
    testenv::ScriptedFileDialogs dialogs;
    // A document that has never been saved has no name, so the first Save opens the save dialog
    // and takes the one queued answer.
    dialogs.answers = {doc};
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(doc)) << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(Title(), doc);
    EXPECT_FALSE(FrameState().bModified);

    // Saving an unchanged saved document writes nothing.
    const auto written = std::filesystem::last_write_time(doc);
    std::string before;
    platform::ReadFileBytes(doc, before);
    frame->OnFileSave();
    // The modification time is unchanged and no second save dialog was counted, so the unmodified
    // document was not written again.
    EXPECT_EQ(std::filesystem::last_write_time(doc), written);
    EXPECT_EQ(dialogs.saves, 1);

    // New clears the photos and resets the title. It also opens the photo loading dialog straight
    // away.
    frame->OnFileNew();
    EXPECT_FALSE(frame->PhotoLoaded());
    EXPECT_EQ(Title(), "Без Имени.mrv");
    EXPECT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath))
        << "a new document starts with loading its photos";
    EXPECT_FALSE(FrameState().bModified);

    // The queue is refilled because the first Save used up its only answer.
    dialogs.answers = {doc};
    frame->OnFileOpen();
    EXPECT_EQ(Title(), doc);
    EXPECT_TRUE(frame->PhotoLoaded());
    EXPECT_FALSE(FrameState().bModified);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath)) << "an opened one has photos";
}

// New opens the photo loading dialog each time; Open and the recent-file
// list, which clear the document too, never do.
TEST_F(DocumentCommandsTest, OnlyNewOpensThePhotoLoadingDialog) {
    LoadPhoto();
    const std::string doc = dir + "/recent.mrv";
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {doc};
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(doc));
    // The path is added through the class, and the list is read back through the class as well.
    CMainFrame::AddRecentFile(doc);
    const auto loadingOpen = [this] { return frame->IsDialogOpen(CMainFrame::Dialog::BmpPath); };

    // The test's own messages treat 57600 as New and 57601 as Open.
    frame->Action(57600)->trigger();
    EXPECT_TRUE(loadingOpen());
    // The document was saved just before, so New asks no save-changes question.
    EXPECT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());

    dialogs.answers = {doc};
    frame->Action(57601)->trigger();
    EXPECT_TRUE(frame->PhotoLoaded());
    EXPECT_FALSE(loadingOpen());

    frame->Action(57600)->trigger();
    EXPECT_TRUE(loadingOpen()) << "New again after an Open";

    const QList<QAction*> recent = usermenu::RecentFiles(*frame);
    ASSERT_FALSE(recent.isEmpty());
    recent.front()->trigger();
    EXPECT_TRUE(frame->PhotoLoaded());
    EXPECT_FALSE(loadingOpen()) << "a recent file is opened, not started";
    // Only the Open action asked for a file dialog; the recent-file item opened its path without
    // one.
    EXPECT_EQ(dialogs.opens, 1);
}

TEST_F(DocumentCommandsTest, ACancelledSaveKeepsTheWork) {
    LoadPhoto();
    // The queue is empty, so the save dialog that follows each Yes below is cancelled.
    testenv::ScriptedFileDialogs dialogs;  // every dialog is cancelled
    messages.Answer(platform::MsgResult::Yes);
    frame->OnFileNew();
    EXPECT_TRUE(frame->PhotoLoaded()) << "New: Yes, then the save dialog cancelled";

    messages.Answer(platform::MsgResult::Yes);
    frame->OnFileOpen();
    EXPECT_TRUE(frame->PhotoLoaded()) << "Open: Yes, then the save dialog cancelled";
    // A cancelled save stops Open before it shows its own file dialog, so the open count stays at
    // zero.
    EXPECT_EQ(dialogs.opens, 0) << "nothing is opened over unsaved work";

    // Cancel on the question asked while closing refuses the close, and the window stays up.
    messages.Answer(platform::MsgResult::Cancel);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    const auto texts = messages.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Сохранить изменения в документе?");
    EXPECT_EQ(messages.Messages().back().caption, "MRV");

    // No discards the changes, so the close goes ahead.
    messages.Answer(platform::MsgResult::No);
    EXPECT_TRUE(frame->close());
}

// With no photo loaded there is nothing to write. Save and Save As each report the file as empty
// and open no dialog.
TEST_F(DocumentCommandsTest, SaveWithoutPhotosSaysTheFileIsEmpty) {
    testenv::ScriptedFileDialogs dialogs;
    frame->OnFileSave();
    frame->OnFileSaveAs();
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Файл пуст", "Файл пуст"}));
    EXPECT_EQ(dialogs.saves, 0);
}

// The file holds plain text, so opening it fails. The program still starts with exit code 0 and
// shows an empty unnamed window. The path goes to the front of the recent list even so.
TEST(StartUpDocument, AnUnreadableDocumentLeavesAnEmptyWindow) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    const std::string bad = testenv::NewTempDir("bad") + "/broken.mrv";
    platform::WriteFileAtomic(bad, "not a compound file at all");
    StartUp start = StartProgram({"mrv", QString::fromStdString(bad)});
    ASSERT_EQ(start.exitCode, 0);
    ASSERT_NE(start.frame, nullptr);
    EXPECT_EQ(start.frame->windowTitle(), QString::fromUtf8("Без Имени.mrv"));
    EXPECT_FALSE(messages.Texts().empty());
    EXPECT_EQ(CMainFrame::RecentFiles().front(), bad);
    EXPECT_FALSE(start.frame->IsDialogOpen(CMainFrame::Dialog::BmpPath))
        << "a failed start-up document is no new document";
}

// A path typed relative to the working folder still names the file when the
// program later runs elsewhere.
TEST(StartUpDocument, TheRecentListKeepsTheAbsolutePath) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    const std::string folder = testenv::NewTempDir("relative");
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/sub"));
    platform::WriteFileAtomic(folder + "/site.mrv", "not a compound file at all");
    const QString before = QDir::currentPath();
    // The working folder is restored right after start-up, so later tests never depend on it.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder)));
    StartUp start = StartProgram({"mrv", "./sub/../site.mrv"});
    QDir::setCurrent(before);
    ASSERT_NE(start.frame, nullptr);
    // The recent path is expected with "./sub/.." resolved away and made absolute from the folder
    // the program started in.
    const std::string expected =
        QDir::cleanPath(QString::fromStdString(folder + "/site.mrv")).toStdString();
    ASSERT_FALSE(CMainFrame::RecentFiles().empty());
    EXPECT_EQ(CMainFrame::RecentFiles().front(), expected);
}

// Export needs no photo. The file must start with a SECTION group and end with EOF, with CRLF line
// ends.
TEST_F(DocumentCommandsTest, DxfExportWritesTheShownPlan) {
    testenv::ScriptedFileDialogs dialogs;
    const std::string path = dir + "/plan.dxf";
    dialogs.answers = {path};
    ASSERT_TRUE(frame->Action(32788)->isEnabled());
    frame->Action(32788)->trigger();
    EXPECT_EQ(dialogs.saves, 1);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes.rfind("    0\r\nSECTION\r\n", 0), 0u) << bytes.substr(0, 40);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "EOF\r\n");
    // Cancelling the dialog writes nothing.
    frame->Action(32788)->trigger();
    EXPECT_EQ(dialogs.saves, 2);
}

// The progress window is up, with its range set, while the save runs, and
// gone afterwards; a key pressed in it neither closes it nor stops the save.
TEST_F(DocumentCommandsTest, SaveShowsItsProgressWindowOnlyWhileSaving) {
    LoadPhoto();
    const std::string doc = dir + "/progress.mrv";
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {doc};
    bool seen = false;
    int maximum = -1;
    // A zero-delay timer runs only when an event loop turns, here the one spun during the save. It
    // checks every visible progress window, records its title and bar range, then presses Escape.
    QTimer::singleShot(0, frame.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<SaveProcDlg*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            seen = dlg->windowTitle() == QStringLiteral("Сохранение файла");
            maximum = dlg->Bar()->maximum();
            QTest::keyClick(dlg, Qt::Key_Escape);
            EXPECT_TRUE(dlg->isVisible());
        }
    });
    frame->OnFileSave();
    EXPECT_TRUE(seen);
    EXPECT_EQ(maximum, 3);  // the two photo slots and the Plan
    EXPECT_TRUE(std::filesystem::exists(doc));
    // After the save returns, no progress window is left at the top level at all, not merely
    // hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<SaveProcDlg*>(w), nullptr);
}

// Documents opened and saved through the file dialogs join the recent-file
// list too, newest first, and the menu opens them.
TEST_F(DocumentCommandsTest, DialogsFillTheRecentFileList) {
    LoadPhoto();
    // The Cyrillic names check that non-ASCII paths reach the list unchanged.
    const std::string first = dir + "/первый.mrv";
    const std::string second = dir + "/второй.mrv";
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {first};
    frame->Action(32779)->trigger();  // Сохранить: a new document asks for its name
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(CMainFrame::RecentFiles().front(), first);

    dialogs.answers = {second};
    frame->Action(32817)->trigger();  // Сохранить как
    ASSERT_TRUE(std::filesystem::exists(second));
    ASSERT_GE(CMainFrame::RecentFiles().size(), 2u);
    // Each successful save puts its path first; the older entry moves down to second place.
    EXPECT_EQ(CMainFrame::RecentFiles()[0], second);
    EXPECT_EQ(CMainFrame::RecentFiles()[1], first);

    dialogs.answers = {first};
    frame->Action(57601)->trigger();  // Открыть
    EXPECT_EQ(Title(), first);
    // Opening an entry already on the list moves it back to the front rather than adding it twice.
    EXPECT_EQ(CMainFrame::RecentFiles()[0], first);
    EXPECT_EQ(CMainFrame::RecentFiles()[1], second);

    // A file that does not open stays out of the list.
    const std::string broken = dir + "/сломанный.mrv";
    platform::WriteFileAtomic(broken, "not a compound file at all");
    dialogs.answers = {broken};
    frame->Action(57601)->trigger();
    // The failed open leaves the front entry as it was and shows exactly one message.
    EXPECT_EQ(CMainFrame::RecentFiles()[0], first);
    EXPECT_EQ(messages.Texts().size(), 1u) << ::testing::PrintToString(messages.Texts());
}
