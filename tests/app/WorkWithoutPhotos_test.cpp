// Work on a document that has no photo yet (a drawing, a text, a curve, the
// notes) is the user's like any other: "Новый", "Открыть" and
// closing the window ask first, and "Да" writes a document the program
// opens again with that work.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "shapes/ui/SplineDlg.h"
#include "platform/MessageBox.h"
#include "shapes/MyText.h"
#include "shapes/Spline.h"
#include "tests/app/PlanStage.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr const char* kQuestion = "Сохранить изменения в документе?";

class WorkWithoutPhotosTest : public PlanStage {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("work-without-photos");
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        messages.Clear();
    }

    void Command(int id) {
        frame->Action(id)->trigger();
        QApplication::processEvents();
    }
    void Esc(CMainFrame::Dialog which) {
        QDialog* dialog = frame->DialogOf(which);
        ASSERT_NE(dialog, nullptr);
        QApplication::setActiveWindow(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What the user made of the empty document: the Plan's objects by kind,
    // the notes and the setting the table changes.
    std::string Work() {
        std::string out;
        for (Shape* s : Plan().drawList) {
            if (dynamic_cast<Sline*>(s))
                out += "line ";
            else if (auto* t = dynamic_cast<MyText*>(s))
                out += "text \"" + t->str + "\" ";
            else if (dynamic_cast<Spline*>(s))
                out += "curve ";
            else
                out += "other ";
        }
        return out + "notes \"" + frame->projectData.notes + "\" lines " +
               (frame->projectData.bShowLine ? "shown" : "hidden");
    }
    // How often the save question was asked; every other message fails.
    int Asked() {
        int n = 0;
        for (const platform::MessageRequest& m : messages.Messages()) {
            EXPECT_EQ(m.text, kQuestion);
            n += m.text == kQuestion;
        }
        messages.Clear();
        return n;
    }

    std::string folder;
};

}  // namespace

// Each kind of work, then "Новый", "Открыть" and the window's close: the
// question each time, "Отмена" keeps the work and the window; "Да" on the
// close saves under a name chosen, and the program started with that file
// shows the work. An untouched document asks nothing and is no file.
TEST_F(WorkWithoutPhotosTest, EveryChangeAsksBeforeItGoesAndYesSavesItForTheNextStart) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"a line",
         [&] {
             Command(32797);
             Click(2, 2);
             Click(7, 6);
             Command(32797);
         }},
        {"a text",
         [&] {
             testenv::ScriptedTextDialog dialog;
             dialog.steps = {testenv::ScriptedTextDialog::Fill("Колодец", "8", 4, false)};
             Command(32799);
             Click(5, 5);
         }},
        {"a curve",
         [&] {
             Command(32798);
             auto* panel = qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
             ASSERT_NE(panel, nullptr);
             for (PointD p : {PointD{2, 2}, PointD{3.5, 5}, PointD{6, 3}, PointD{8, 6}})
                 Click(p.x, p.y);
             QTest::mouseClick(panel->finishButton, Qt::LeftButton);
             Command(32798);
         }},
        {"the notes",
         [&] {
             Command(32782);
             auto* edit =
                 frame->DialogOf(CMainFrame::Dialog::Text)->findChild<QTextEdit*>("1100");
             ASSERT_NE(edit, nullptr);
             edit->setFocus();
             edit->moveCursor(QTextCursor::End);
             testenv::ScriptedTextDialog::Type(edit, QStringLiteral(" свидетель"));
             Esc(CMainFrame::Dialog::Text);
         }},
    };
    const std::string empty = Work();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        messages.Clear();
        c.act();
        ASSERT_FALSE(HasFatalFailure());
        const std::string work = Work();
        ASSERT_NE(work, empty);
        EXPECT_EQ(Asked(), 0) << "only the question below";
        EXPECT_FALSE(frame->PhotoLoaded());

        // "Отмена" each time: the work and the window stay.
        {
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {folder + "/other.mrv"};
            messages.Answer(platform::MsgResult::Cancel);
            ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 57600));
            EXPECT_EQ(Asked(), 1) << "Новый";
            EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));
            messages.Answer(platform::MsgResult::Cancel);
            ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 57601));
            EXPECT_EQ(Asked(), 1) << "Открыть";
            EXPECT_EQ(dialogs.opens, 0);
            messages.Answer(platform::MsgResult::Cancel);
            EXPECT_FALSE(frame->close());
            EXPECT_EQ(Asked(), 1) << "the window's close";
            EXPECT_TRUE(frame->isVisible());
        }
        EXPECT_EQ(Work(), work);

        // "Да" on the close: saved, and the window goes.
        const std::string document = folder + "/" + c.name + ".mrv";
        {
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {document};
            messages.Answer(platform::MsgResult::Yes);
            EXPECT_TRUE(frame->close());
            EXPECT_EQ(Asked(), 1);
            EXPECT_EQ(dialogs.saves, 1);
        }
        ASSERT_TRUE(std::filesystem::exists(document));

        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(Work(), work);
        // Opened as it was saved: nothing to ask about.
        EXPECT_TRUE(frame->close());
        EXPECT_EQ(Asked(), 0);
    }

    // Untouched: nothing asks, and there is nothing to save.
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
    messages.Clear();
    testenv::ScriptedFileDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 32779));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Файл пуст"});
    EXPECT_EQ(dialogs.saves, 0);
    messages.Clear();
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(Asked(), 0);
}

// "Сохранить" on a document without photos that holds a drawing writes it
// instead of calling it empty.
TEST_F(WorkWithoutPhotosTest, SaveWritesADrawingWithoutPhotos) {
    Command(32797);
    Click(2, 2);
    Click(7, 6);
    Command(32797);
    const std::string work = Work();
    const std::string document = folder + "/линия.mrv";
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 32779));
        EXPECT_EQ(dialogs.saves, 1);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(std::filesystem::exists(document));
    EXPECT_TRUE(frame->close()) << "saved: nothing to ask";
    EXPECT_EQ(Asked(), 0);
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(Work(), work);
}
