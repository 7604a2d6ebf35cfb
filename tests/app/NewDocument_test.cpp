// "Новый" (Ctrl+N) asks whether to save only when the document shown holds a
// change that is not saved: after looking at it, exporting it and opening and
// closing windows without a change it starts the new document at once.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/BmpRect.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr const char* kQuestion = "Сохранить изменения в документе?";

// How often the save question was asked; every other message fails.
int Asked(const platform::MessageRecorder& messages) {
    // Only messages equal to kQuestion are counted. Any message with other text or buttons also
    // adds a non-fatal failure, so an unexpected message fails the case even when the count
    // matches.
    int n = 0;
    for (const platform::MessageRequest& m : messages.Messages()) {
        EXPECT_EQ(m.text, kQuestion);
        EXPECT_EQ(m.buttons, platform::MsgButtons::YesNoCancel);
        // The comparison yields a bool that adds 0 or 1.
        n += m.text == kQuestion;
    }
    return n;
}

class NewDocumentTest : public PlanStage {
protected:
    void SetUp() override { folder = testenv::NewTempDir("new-document"); }

    void Command(int id) {
        frame->Action(id)->trigger();
        QApplication::processEvents();
    }
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        // The target's window is made active and the target focused first, so a shortcut such as
        // Ctrl+N reaches the frame's actions as a user's key would. The DeferredDelete pass then
        // destroys widgets queued with deleteLater, for instance by a dialog the key closed.
        QApplication::setActiveWindow(target->window());
        target->setFocus();
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Esc(QDialog* dialog) {
        // A failed ASSERT here only leaves Esc. The case loop notices it through HasFatalFailure
        // after act.
        ASSERT_NE(dialog, nullptr);
        Key(dialog, Qt::Key_Escape);
    }
    // A line drawn with the line panel's new-line kind; the panel closed.
    void DrawLine(PointD a, PointD b) {
        Command(32797);
        Click(a.x, a.y);
        Click(b.x, b.y);
        Command(32797);
    }
    void Wheel(int delta) {
        const QPointF at = At(5, 5);
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event is delivered synchronously with sendEvent, so the zoom has been applied when
        // Wheel returns.
        QApplication::sendEvent(view, &wheel);
    }
    // This may be null when that dialog is not open; Esc asserts on it and the lookups below check
    // it before use.
    QDialog* Open(CMainFrame::Dialog d) { return frame->DialogOf(d); }

    // A document saved with a photo and a line, then opened in a fresh
    // program, as its user finds it.
    void StartOnSavedDocument() {
        // What the program before was asked is not this one's.
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
        DrawLine({2, 2}, {7, 6});
        document = folder + "/saved.mrv";
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        // The file dialog is scripted to answer with `document`. saves equal to 1 shows exactly
        // one save request was answered before the restart.
        Key(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(dialogs.saves, 1);
        // Restarting with the saved file as argument starts every case on a document that holds
        // nothing unsaved. The checks after it confirm the one line came back and that opening
        // showed no message.
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
        ASSERT_EQ(Plan().drawList.size(), 1u);
        ASSERT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());
    }

    std::string folder, document;
};

}  // namespace

TEST_F(NewDocumentTest, OnlyAChangeThatIsNotSavedAsksBeforeANewDocument) {
    struct Case {
        const char* name;
        // Failed ASSERTs inside act leave only the lambda, which is why the loop checks
        // HasFatalFailure right after calling it.
        std::function<void()> act;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing done", [] {}, false},
        {"the views switched: one photo, the other, the Plan, all three",
         [&] {
             for (int id : {32771, 32772, 32773, 32803})
                 Command(id);
         },
         false},
        {"the Plan zoomed with the wheel and fitted to the window",
         [&] {
             Wheel(120);
             Wheel(120);
             Wheel(-120);
             Command(32778);
         },
         false},
        {"the Plan panned with the middle button",
         [&] {
             QTest::mousePress(view, Qt::MiddleButton, {}, At(5, 5));
             QTest::mouseMove(view, At(6, 4));
             QTest::mouseRelease(view, Qt::MiddleButton, {}, At(6, 4));
         },
         false},
        {"the Plan exported to DXF",
         [&] {
             testenv::ScriptedFileDialogs dialogs;
             dialogs.answers = {folder + "/plan.dxf"};
             Command(32788);
         },
         false},
        {"the notes opened and closed unchanged",
         [&] {
             Command(32782);
             Esc(Open(CMainFrame::Dialog::Text));
         },
         false},
        {"the settings opened and closed unchanged",
         [&] {
             Command(32786);
             Esc(Open(CMainFrame::Dialog::Prop));
         },
         false},
        {"the print dialog opened and closed",
         [&] {
             Command(57607);
             Esc(Open(CMainFrame::Dialog::MyPrint));
         },
         false},
        {"the pixel coordinates written out",
         [&] {
             testenv::ScriptedFileDialogs dialogs;
             dialogs.answers = {folder + "/pixels.txt"};
             Command(32790);
         },
         false},
        {"printed",
         [&] {
             const std::string pdf = folder + "/printed.pdf";
             // Printing goes to a PDF in the test folder and the handler returns true, so no real
             // printer is needed. The previous handler is put back afterwards, and the PDF's
             // existence shows the print really ran.
             auto previous = platform::SetPrinterHandler([&](QPrinter& printer, QWidget*) {
                 printer.setOutputFormat(QPrinter::PdfFormat);
                 printer.setOutputFileName(QString::fromStdString(pdf));
                 return true;
             });
             Command(57607);
             for (const char* button : {"printSetup", "ok"}) {
                 auto* b = Open(CMainFrame::Dialog::MyPrint)->findChild<QPushButton*>(button);
                 ASSERT_NE(b, nullptr) << button;
                 QTest::mouseClick(b, Qt::LeftButton);
                 // Deferred deletes are flushed after each click, so widgets the click queued for
                 // deletion are gone before the next button is looked up.
                 QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             }
             platform::SetPrinterHandler(previous);
             EXPECT_TRUE(std::filesystem::exists(pdf));
         },
         false},
        {"the dimension tool switched on and off",
         [&] {
             Command(32777);
             Command(32777);
         },
         false},
        {"the delete mode entered and left",
         [&] {
             Command(32812);
             Command(32812);
         },
         false},
        {"the curve panel opened and closed",
         [&] {
             Command(32798);
             Command(32798);
         },
         false},
        {"a line drawn and taken back",
         [&] {
             DrawLine({1, 8}, {4, 9});
             Key(view, Qt::Key_Z, Qt::ControlModifier);
         },
         false},

        {"a line drawn and saved",
         [&] {
             // The document was opened from a file, so Ctrl+S writes the line into it and no
             // change is left unsaved.
             DrawLine({1, 8}, {4, 9});
             Key(view, Qt::Key_S, Qt::ControlModifier);
         },
         false},

        {"a line drawn",
         [&] {
             DrawLine({1, 8}, {4, 9});
         },
         true},
        {"a line drawn, saved and taken back",
         [&] {
             DrawLine({1, 8}, {4, 9});
             Key(view, Qt::Key_S, Qt::ControlModifier);
             Key(view, Qt::Key_Z, Qt::ControlModifier);
         },
         true},
        {"a line drawn, taken back and brought back",
         [&] {
             DrawLine({1, 8}, {4, 9});
             Key(view, Qt::Key_Z, Qt::ControlModifier);
             // Redo brings the undone line back, so the document again differs from the file it
             // was opened from.
             Key(view, Qt::Key_Y, Qt::ControlModifier);
         },
         true},
        {"the notes written in",
         [&] {
             Command(32782);
             auto* edit = Open(CMainFrame::Dialog::Text)->findChild<QTextEdit*>("1100");
             ASSERT_NE(edit, nullptr);
             edit->setFocus();
             // The typed notes stay a change after Esc closes the dialog, so Ctrl+N is expected to
             // ask.
             testenv::ScriptedTextDialog::Type(edit, QStringLiteral("свидетель"));
             Esc(Open(CMainFrame::Dialog::Text));
         },
         true},
        {"the lines hidden in the settings",
         [&] {
             Command(32786);
             auto* lines = Open(CMainFrame::Dialog::Prop)->findChild<QCheckBox*>("showLine");
             ASSERT_NE(lines, nullptr);
             // Hiding the lines is a setting of the document, not of the program, so it counts as
             // an unsaved change.
             lines->click();
             Esc(Open(CMainFrame::Dialog::Prop));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts on the saved document, so no case sees what an earlier one did.
        ASSERT_NO_FATAL_FAILURE(StartOnSavedDocument());
        c.act();
        ASSERT_FALSE(HasFatalFailure());
        messages.Clear();
        messages.Answer(platform::MsgResult::Cancel);  // keeps the document when asked
        Key(view, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(Asked(messages), c.asks ? 1 : 0);
        // Cancel is scripted as the answer, so an asked question keeps the photo loaded, while no
        // question means Ctrl+N went straight to an empty document. PhotoLoaded therefore must
        // equal asks in both outcomes.
        EXPECT_EQ(frame->PhotoLoaded(), c.asks) << "a new document only when nothing is lost";
    }

    // A new document that holds a photo asks as long as it was never saved.
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    messages.Clear();
    messages.Answer(platform::MsgResult::Cancel);
    Key(view, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Asked(messages), 1);
    EXPECT_TRUE(frame->PhotoLoaded());
}
