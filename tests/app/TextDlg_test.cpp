#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/TextDlg.h"
#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/ProgramStart.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::string TemplatePath() {
    return platform::UserDataFolder() + "source/report.txt";
}

// The user's notes template, these very bytes.
void WriteTemplateBytes(const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(TemplatePath()).parent_path());
    ASSERT_TRUE(platform::WriteFileAtomic(TemplatePath(), bytes));
}

// The template as the Windows version kept it: in Windows-1251.
void WriteTemplate(const std::string& utf8) {
    WriteTemplateBytes(platform::Utf8ToCp1251(utf8));
}

// The pages of a PDF file: its page objects, not the page tree.
int PdfPages(const std::string& bytes) {
    static const QRegularExpression page(R"(/Type\s*/Page(?![a-zA-Z]))");
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(bytes.data(), bytes.size())); it.hasNext();
         it.next())
        ++n;
    return n;
}

class NotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTemplate("Место съёмки:\r\nСнимал:");
        frame = std::make_unique<CMainFrame>();
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        FrameState() = MainFrameState{};
        std::filesystem::remove(TemplatePath());
    }

    TextDlg* Notes() { return static_cast<TextDlg*>(frame->DialogOf(CMainFrame::Dialog::Text)); }
    void Settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST(NotesTemplate, ReadLineByLine) {
    WriteTemplate("Место:\r\nДата:");
    EXPECT_EQ(LoadNotesTemplate(), "Место:\nДата:\n") << "each line ends with a line feed";
    WriteTemplate("один\nдва\n\n");
    EXPECT_EQ(LoadNotesTemplate(), "один\nдва\n\n");
    std::filesystem::remove(TemplatePath());
    EXPECT_EQ(LoadNotesTemplate(), "");
    // The template installed with the program reaches a user who has none.
    ASSERT_TRUE(SeedNotesTemplate());
    std::string installed, seeded;
    ASSERT_TRUE(platform::ReadFileBytes(platform::DataFolder() + "report.txt", installed));
    ASSERT_TRUE(platform::ReadFileBytes(TemplatePath(), seeded));
    EXPECT_EQ(seeded, installed);
    EXPECT_FALSE(LoadNotesTemplate().empty());
    // The user's own template is kept.
    WriteTemplate("свой");
    ASSERT_TRUE(SeedNotesTemplate());
    EXPECT_EQ(LoadNotesTemplate(), "свой\n");
    std::filesystem::remove(TemplatePath());
}

TEST_F(NotesTest, NewNotesStartFromTheTemplateAndReachTheDocumentOnClosing) {
    frame->Action(32782)->trigger();
    ASSERT_NE(Notes(), nullptr);
    EXPECT_EQ(Notes()->windowTitle(), QString::fromUtf8("Заметки"));
    EXPECT_TRUE(frame->Action(32782)->isChecked());
    QTextEdit* edit = Notes()->findChild<QTextEdit*>("1100");
    ASSERT_EQ(edit, Notes()->Editor());
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("Место съёмки:\nСнимал:\n"));
    EXPECT_EQ(frame->projectData.notes, "Место съёмки:\nСнимал:\n");

    edit->moveCursor(QTextCursor::End);
    testenv::ScriptedTextDialog::Type(edit, QString::fromUtf8("Иванов"));
    EXPECT_EQ(frame->projectData.notes, "Место съёмки:\nСнимал:\n") << "not while it is open";
    QTest::keyClick(Notes(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Text));
    EXPECT_EQ(frame->projectData.notes, "Место съёмки:\nСнимал:\nИванов");

    // Emptied notes are filled from the template again.
    frame->OnNotes();
    Notes()->Editor()->clear();
    frame->OnNotes();  // the second choice closes it through the mode reset
    Settle();
    EXPECT_EQ(frame->projectData.notes, "");
    frame->OnNotes();
    EXPECT_EQ(Notes()->Editor()->toPlainText(), QString::fromUtf8("Место съёмки:\nСнимал:\n"));

    // Closed by its close box the text is stored once: the mode reset that
    // follows does not store it again.
    Notes()->Editor()->setPlainText(QString::fromUtf8("первое"));
    QPointer<TextDlg> dlg = Notes();
    dlg->close();
    EXPECT_EQ(frame->projectData.notes, "первое");
    frame->projectData.notes = "после";
    frame->ResetMode(false);
    Settle();
    EXPECT_EQ(frame->projectData.notes, "после");
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(messages.Texts().empty());
}

// A note longer than a page prints on as many pages as it needs; a
// cancelled print dialog prints nothing.
TEST_F(NotesTest, LongNotesPrintAllTheirPages) {
    const std::string pdf = testenv::NewTempDir("notes-print") + "/notes.pdf";
    bool answer = false;
    int asked = 0;
    const auto previous = platform::SetPrinterHandler([&](QPrinter& printer, QWidget*) {
        ++asked;
        EXPECT_EQ(printer.docName(), QStringLiteral("text"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return answer;
    });
    std::string notes;
    for (int i = 1; i <= 150; ++i)
        notes += "Строка заметок номер " + std::to_string(i) + "\n";
    frame->projectData.notes = notes;
    frame->OnNotes();
    QPushButton* print = Notes()->findChild<QPushButton*>("1015");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), QString::fromUtf8("Печать"));

    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "cancelled";

    answer = true;
    QTest::mouseClick(print, Qt::LeftButton);
    platform::SetPrinterHandler(previous);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(pdf, bytes));
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    // 150 lines of 15 points need at least four pages of any common paper.
    EXPECT_GE(PdfPages(bytes), 4) << "pages: " << PdfPages(bytes);

    // A short note fits one page.
    frame->OnNotes();
    frame->projectData.notes = "Коротко.";
    frame->OnNotes();
    std::filesystem::remove(pdf);
    platform::SetPrinterHandler([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    QTest::mouseClick(Notes()->findChild<QPushButton*>("1015"), Qt::LeftButton);
    platform::SetPrinterHandler(previous);
    ASSERT_TRUE(platform::ReadFileBytes(pdf, bytes));
    EXPECT_EQ(PdfPages(bytes), 1);
}

// The notes template as the user keeps it: written here by an editor in
// UTF-8, or kept from the Windows version in Windows-1251, it shows its own
// letters in "Заметки" and goes with the saved document; one that is no text
// at all is refused, saying why, and the notes start empty.
TEST(NotesTemplateAtStartUp, ATemplateInEitherEncodingShowsItsLettersAndOneThatIsNoTextIsRefused) {
    const std::string utf8 = "Дата и время съёмки:\r\nМесто «ДТП» № 5:\r\nПонятые: Ёлкин";
    const std::string shown = "Дата и время съёмки:\nМесто «ДТП» № 5:\nПонятые: Ёлкин\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Date:\r\n"))
        utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string bytes;
        std::string notes;  // what "Заметки" shows
        bool refused;
    };
    const Case cases[] = {
        {"UTF-8", utf8, shown, false},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, shown, false},
        {"Windows-1251", platform::Utf8ToCp1251(utf8), shown, false},
        {"UTF-16", utf16, "", true},
    };
    const std::string dir = testenv::NewTempDir("notes-template");
    const std::string photo = dir + "/photo.jpg";
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(photo)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(WriteTemplateBytes(c.bytes));
        ShapeRegistry::Scope scope;
        platform::MessageRecorder messages;
        std::optional<StartUp> start;
        CMainFrame* frame = nullptr;
        ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, {}));
        // A photo, so that there is a document to save.
        frame->Action(32776)->trigger();
        platform::SetOpenFileNamesHandler(
            [&](const platform::OpenFileRequest&) { return std::vector<std::string>{photo}; });
        QTest::mouseClick(
            frame->DialogOf(CMainFrame::Dialog::BmpPath)->findChild<QPushButton*>("10416"),
            Qt::LeftButton);
        platform::SetOpenFileNamesHandler(nullptr);
        frame->Action(32776)->trigger();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        messages.Clear();

        frame->Action(32782)->trigger();
        auto* notes = static_cast<TextDlg*>(frame->DialogOf(CMainFrame::Dialog::Text));
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->Editor()->toPlainText().toStdString(), c.notes);
        if (c.refused)
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                            "Шаблон заметок не загружен.\nФайл «" + TemplatePath() +
                                            "» не является текстовым (возможно, он в "
                                            "кодировке UTF-16)."});
        else
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];

        // Closed, saved, and opened by a program started anew.
        QTest::keyClick(notes, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::string document = dir + "/notes.mrv";
        std::filesystem::remove(document);
        {
            testenv::ScriptedFileDialogs files;
            files.answers = {document};
            frame->OnFileSave();
        }
        ASSERT_TRUE(std::filesystem::exists(document));
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
        EXPECT_EQ(frame->projectData.notes, c.notes);
        start.reset();
        FrameState() = MainFrameState{};
    }
    std::filesystem::remove(TemplatePath());
}
