#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "document/DocStorage.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kQuestion =
    "Документ изменен другой программой после открытия. Перезаписать?";
constexpr const char* kOtherDocument = "MRV_OTHER_INSTANCE_DOCUMENT";
constexpr const char* kOtherNotes = "заметки другого окна";

std::string Bytes(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

std::string NotesIn(const std::string& path) {
    DocStorage s;
    s.OpenStorage(path);
    return s.ReadCStringStream("info");
}

// Another instance of the program opens the document, changes it and saves
// it, in a process of its own.
void SaveInAnotherInstance(const std::string& document) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kOtherDocument, QString::fromStdString(document));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OtherInstance.OpensChangesAndSaves"});
    ASSERT_TRUE(child.waitForFinished(180000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    ASSERT_EQ(NotesIn(document), kOtherNotes);
}

class DocumentOverwriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPictureShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(900, 700);
        frame->show();
        dir = testenv::NewTempDir("overwrite");
        doc = dir + "/site.mrv";
        const std::string photo = dir + "/photo.png";
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(QString::fromStdString(photo)));
        ASSERT_TRUE(frame->photoSet.pages.front()->pagePicture->LoadFromFile(photo));
        dialogs.answers = {doc};
        frame->OnFileSave();
        ASSERT_TRUE(fs::exists(doc));
        ASSERT_EQ(dialogs.saves, 1);
        dialogs.saves = 0;
        messages.Clear();
    }
    void TearDown() override { frame.reset(); }

    // This window's own change, not yet saved.
    void Change(const std::string& notes) {
        frame->projectData.notes = notes;
        FrameState().bModified = true;
    }
    int Questions() { return testenv::TakeYesNoQuestions(messages, kQuestion); }
    std::string Title() const { return frame->windowTitle().toStdString(); }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    testenv::ScriptedFileDialogs dialogs;
    std::unique_ptr<CMainFrame> frame;
    std::string dir, doc;
};

}  // namespace

// The other instance, run only in the process SaveInAnotherInstance starts.
TEST(OtherInstance, OpensChangesAndSaves) {
    const char* document = std::getenv(kOtherDocument);
    if (!document)
        GTEST_SKIP() << "the other instance of the overwrite tests, run in a process of its own";
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    StartUp start = StartProgram({"mrv", QString::fromStdString(document)});
    ASSERT_EQ(start.exitCode, 0);
    ASSERT_TRUE(start.frame->PhotoLoaded());
    start.frame->projectData.notes = kOtherNotes;
    FrameState().bModified = true;
    start.frame->OnFileSave();
    EXPECT_FALSE(FrameState().bModified);
    for (const std::string& text : messages.Texts())
        EXPECT_NE(text, kQuestion) << "the file is as this instance opened it";
}

TEST_F(DocumentOverwriteTest, SavingOverAnotherInstancesSaveAsksAndNoKeepsItsFile) {
    SaveInAnotherInstance(doc);
    const std::string theirs = Bytes(doc);

    // Save: No keeps their file byte for byte and offers Save As (cancelled).
    Change("заметки этого окна");
    messages.Answer(platform::MsgResult::No);
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Bytes(doc), theirs);
    EXPECT_EQ(dialogs.saves, 1) << "Save As is offered";
    EXPECT_TRUE(FrameState().bModified);
    EXPECT_EQ(Title(), doc);

    // The question before New: No, then the offered Save As cancelled, keeps
    // both their file and this work.
    messages.Answer(platform::MsgResult::Yes);  // save the changes
    messages.Answer(platform::MsgResult::No);   // but not over theirs
    frame->OnFileNew();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(dialogs.saves, 2);
    EXPECT_TRUE(frame->PhotoLoaded());
    EXPECT_EQ(Bytes(doc), theirs);

    // Yes writes over.
    messages.Answer(platform::MsgResult::Yes);
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(NotesIn(doc), "заметки этого окна");
    EXPECT_FALSE(FrameState().bModified);

    // From then on the file is this window's own save.
    Change("ещё");
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(NotesIn(doc), "ещё");
    EXPECT_EQ(dialogs.saves, 2);
}

TEST_F(DocumentOverwriteTest, KeepingTheirFileSavesThisWorkUnderAnotherName) {
    SaveInAnotherInstance(doc);
    const std::string theirs = Bytes(doc);

    // The offered Save As: the same file again is asked about again; another
    // one is simply written.
    const std::string mine = dir + "/mine.mrv";
    Change("заметки этого окна");
    messages.Answer(platform::MsgResult::No);
    messages.Answer(platform::MsgResult::No);
    dialogs.answers = {doc, mine};
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 2);
    EXPECT_EQ(dialogs.saves, 2);
    EXPECT_EQ(Bytes(doc), theirs);
    EXPECT_EQ(NotesIn(mine), "заметки этого окна");
    EXPECT_EQ(Title(), mine);
    EXPECT_EQ(frame->projectData.docPath, mine);
    EXPECT_FALSE(FrameState().bModified);

    // A file deleted meanwhile is simply written.
    fs::remove(mine);
    Change("снова");
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(NotesIn(mine), "снова");
}

// Opened, then saved by another instance: the question comes for a document
// this window opened as for one it saved.
TEST_F(DocumentOverwriteTest, AnOpenedDocumentIsCheckedToo) {
    frame->OnFileNew();
    dialogs.answers = {doc};
    frame->OnFileOpen();
    ASSERT_TRUE(frame->PhotoLoaded());
    SaveInAnotherInstance(doc);
    const std::string theirs = Bytes(doc);
    messages.Clear();

    Change("заметки этого окна");
    messages.Answer(platform::MsgResult::No);
    frame->OnFileSave();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Bytes(doc), theirs);
}
