#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "platform/MessageBox.h"
#include "tests/document/DocumentFiles.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using docfiles::ReadAll;

constexpr const char* kQuestion =
    "Документ изменен другой программой после открытия. Перезаписать?";

std::string NotesIn(const std::string& path) {
    DocStorage s;
    s.OpenStorage(path);
    return s.ReadCStringStream("info");
}

// Two program states on one document file, as two instances of the program
// have them: each its own settings and notes.
class SaveOverwriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::NewTempDir("overwrite");
        doc = dir + "/site.mrv";
        first.notes = "первый";
        ASSERT_TRUE(first.SaveDocument(doc));
        first.Clear();
    }
    // How often the question was asked since the last call.
    int Questions() { return testenv::TakeYesNoQuestions(messages, kQuestion); }

    platform::MessageRecorder messages;
    std::string dir, doc;
    ProjectData first, second;
};

}  // namespace

TEST_F(SaveOverwriteTest, ASaveOverAnotherStatesSaveAsksAndNoKeepsTheFile) {
    ASSERT_TRUE(first.LoadDocument(doc));
    ASSERT_TRUE(second.LoadDocument(doc));
    second.notes = "второй";
    bool declined = true;
    messages.Clear();
    ASSERT_TRUE(second.SaveDocument(doc, &declined));
    EXPECT_FALSE(declined);
    EXPECT_EQ(Questions(), 0) << "the second saved over the file as it had opened it";
    const std::string secondsFile = ReadAll(doc);

    first.notes = "первый, исправленный";
    messages.Answer(platform::MsgResult::No);
    EXPECT_FALSE(first.SaveDocument(doc, &declined));
    EXPECT_TRUE(declined);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion}) << "No is no failure";
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(ReadAll(doc), secondsFile);
    EXPECT_EQ(first.docPath, doc);

    // Asked again on the next try; Yes writes over.
    messages.Answer(platform::MsgResult::Yes);
    EXPECT_TRUE(first.SaveDocument(doc, &declined));
    EXPECT_FALSE(declined);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(NotesIn(doc), "первый, исправленный");
    EXPECT_TRUE(first.SaveDocument(doc));
    EXPECT_EQ(Questions(), 0) << "the file is the first's own save now";

    // Now the second is behind.
    messages.Answer(platform::MsgResult::No);
    EXPECT_FALSE(second.SaveDocument(doc));
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(NotesIn(doc), "первый, исправленный");
}

TEST_F(SaveOverwriteTest, NewFilesDeletedFilesAndUnchangedFilesAreWrittenWithoutAQuestion) {
    ASSERT_TRUE(first.LoadDocument(doc));
    ASSERT_TRUE(second.LoadDocument(doc));
    second.notes = "второй";
    ASSERT_TRUE(second.SaveDocument(doc));
    messages.Clear();

    // Another file, even one that exists: the save dialog asked about it.
    const std::string copy = dir + "/copy.mrv";
    ASSERT_TRUE(second.SaveDocument(copy));
    EXPECT_TRUE(first.SaveDocument(copy));
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(first.docPath, copy);

    // The second's own copy was overwritten by the first meanwhile.
    second.notes = "второй, снова";
    messages.Answer(platform::MsgResult::Yes);
    ASSERT_TRUE(second.SaveDocument(copy));
    EXPECT_EQ(Questions(), 1);

    // The same file under another spelling is the same file.
    fs::create_directory_symlink(dir, dir + "/link");
    messages.Answer(platform::MsgResult::No);
    EXPECT_FALSE(first.SaveDocument(dir + "/link/./copy.mrv"));
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(NotesIn(copy), "второй, снова");

    // Deleted meanwhile: nobody's work is lost by writing it.
    fs::remove(copy);
    first.notes = "первый";
    EXPECT_TRUE(first.SaveDocument(copy));
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(NotesIn(copy), "первый");

    // A new document has no file of its own yet.
    first.Clear();
    EXPECT_TRUE(first.SaveDocument(doc));
    EXPECT_EQ(Questions(), 0);
}
