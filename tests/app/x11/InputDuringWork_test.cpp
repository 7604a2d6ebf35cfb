#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/LoadSteps.h"
#include "platform/ui/QtMessageBox.h"
#include "tests/app/SaveSteps.h"
#include "tests/app/ScenePhotos.h"
#include "tests/app/x11/XClient.h"
#include "tests/support/ScriptedDialogs.h"

// The user closes a window, clicks a toolbar button or presses a key while
// the program loads photos, recognises the marker, opens or saves a document
// or computes the camera poses, and the input comes as it comes from a real
// window manager, mouse and keyboard: through the X server, from inside the
// work. A close comes once the work is over (the save question with it),
// never lost; a click or key is refused at once with the word in the status
// bar and never runs later.
namespace {

constexpr const char* kMake = "Сцена";
constexpr const char* kModel = "СК-27";
constexpr const char* kSerial = "001";
constexpr const char* kQuestion = "Сохранить изменения в документе?";
constexpr int kPhotos = 5;
// Long enough for any machine; a close that is lost never comes.
constexpr int kPatienceMs = 20000;

enum class Act {
    CloseWindow,  // the main window's close box
    CloseDialog,  // the close box of the dialog that runs the work
    EscInDialog,  // Esc in that dialog
    ClickOpen,    // «Открыть» on the toolbar
    ClickOrient,  // «Ориентир» on the toolbar
    CtrlS,        // Ctrl+S and Ctrl+Z in the window of the work: they reach
    CtrlZ,        // the main window from its dialogs too
    CtrlN,        // in the main window
};

const char* Name(Act act) {
    switch (act) {
        case Act::CloseWindow:
            return "main window's close box";
        case Act::CloseDialog:
            return "dialog's close box";
        case Act::EscInDialog:
            return "Esc in the dialog";
        case Act::ClickOpen:
            return "«Открыть» clicked";
        case Act::ClickOrient:
            return "«Ориентир» clicked";
        case Act::CtrlS:
            return "Ctrl+S";
        case Act::CtrlZ:
            return "Ctrl+Z";
        case Act::CtrlN:
            return "Ctrl+N in the main window";
    }
    return "";
}

bool Closes(Act act) {
    return act == Act::CloseWindow || act == Act::CloseDialog || act == Act::EscInDialog;
}

constexpr Act kAll[] = {Act::CloseWindow, Act::CloseDialog, Act::EscInDialog, Act::ClickOpen,
                        Act::ClickOrient, Act::CtrlS,       Act::CtrlZ,       Act::CtrlN};
// For work that runs in no dialog of its own.
constexpr Act kInWindow[] = {Act::CloseWindow, Act::ClickOpen, Act::ClickOrient,
                             Act::CtrlS,       Act::CtrlZ,     Act::CtrlN};

// Runs the event loop as the program runs it, with nothing sent to the X
// server, until `done` holds or the patience is out.
bool WaitFor(const std::function<bool()>& done, int ms = kPatienceMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// What reached the program, and when: the act itself (the window system's
// close, the first click or key), the status bar's words, every command run.
class Observer : public QObject {
public:
    Observer(CMainFrame& frame, const QString& refusal) : frame_(frame), refusal_(refusal) {
        // After the program's own filter: this one sees the events first.
        qApp->installEventFilter(this);
        connect(frame.statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
            if (text == refusal_)
                (frame_.Busy() ? refusedDuringWork : refusedAfterWork) += 1;
        });
        for (QAction* action : frame.findChildren<QAction*>())
            connect(action, &QAction::triggered, this, [this, action] {
                if (armed)
                    commands.push_back(action->text().toStdString());
            });
    }
    ~Observer() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (!armed || arrived)
            return false;
        const QEvent::Type type = event->type();
        const bool key =
            type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control;
        if ((type == QEvent::Close && event->spontaneous()) || type == QEvent::MouseButtonPress ||
            key) {
            arrived = true;
            busyWhenArrived = frame_.Busy();
            photosWhenArrived = Photos();
        }
        return false;
    }

    std::size_t Photos() const {
        std::size_t n = 0;
        for (Manag* page : frame_.photoSet.pages)
            n += page->pagePicture && page->pagePicture->HasPicture();
        return n;
    }

    // Set when the act is sent: what came before is the test's own doing.
    bool armed = false;
    bool arrived = false;
    bool busyWhenArrived = false;
    std::size_t photosWhenArrived = 0;
    int refusedDuringWork = 0;
    int refusedAfterWork = 0;
    std::vector<std::string> commands;

private:
    CMainFrame& frame_;
    QString refusal_;
};

class InputDuringWorkTest : public ScenePhotosTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << "no X server with XTEST at $DISPLAY";
        folder = testenv::NewTempDir("input");
        shots = scenephotos::LeftAndRight();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(23));
        for (const char* name : {"left2", "right2", "left3"}) {
            const std::string copy = folder + "/" + name + ".jpg";
            std::filesystem::copy_file(paths[paths.size() % 2], copy);
            paths.push_back(copy);
        }
        ASSERT_EQ(paths.size(), static_cast<std::size_t>(kPhotos));
    }

    void StartShown(const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(Start(arguments));
        start->cameras->AppendCamera(kMake, kModel, kSerial, scenephotos::TestCamera());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }

    QWidget* ToolButton(int command) {
        auto* bar = frame->findChild<QToolBar*>("Standard");
        return bar ? bar->widgetForAction(frame->ToolAction(command)) : nullptr;
    }
    static QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    // The dialog shown and put where it leaves the toolbar free, as a user
    // moves a dialog off what they want to click.
    void ShowAsideOf(QDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QWidget* open = ToolButton(57601);
        ASSERT_NE(open, nullptr);
        const QRect screen = frame->screen()->geometry();
        dialog->move(screen.right() - dialog->frameGeometry().width(),
                     screen.bottom() - dialog->frameGeometry().height());
        for (int command : {57601, 32775}) {
            const QPoint at = Centre(ToolButton(command));
            ASSERT_TRUE(WaitFor([&] { return x.WindowAt(at) == frame->winId(); }, 5000))
                << "a window covers toolbar button " << command;
        }
    }

    // Called from inside the work: the work lasts until everything sent by
    // then has reached the program's queue, as a longer work would (a
    // loaded machine may deliver input after a short work is over). The
    // input itself is left there for the program's own handling: only the
    // mark sent after it is taken here.
    void AwaitDelivery() {
        bool marked = false;
        xclient::MarkWatcher watcher(x.MarkAtom(), [&](long) { marked = true; });
        x.Mark(frame->winId(), 2);
        QElapsedTimer waited;
        waited.start();
        while (!marked && waited.elapsed() < kPatienceMs)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }

    // The act sent through the X server from inside the work; `window` runs
    // the work (a dialog, or the main window itself). With `await`, the work
    // goes on until the act has reached the program.
    void Send(Act act, QWidget* window, Observer& seen, bool await = true) {
        seen.armed = true;
        switch (act) {
            case Act::CloseWindow:
                x.Close(frame->winId());
                break;
            case Act::CloseDialog:
                x.Close(window->winId());
                break;
            case Act::EscInDialog:
                x.Key(window->winId(), "Escape", false);
                break;
            case Act::ClickOpen:
            case Act::ClickOrient: {
                const QPoint at = Centre(ToolButton(act == Act::ClickOpen ? 57601 : 32775));
                EXPECT_EQ(x.WindowAt(at), frame->winId());
                x.Click(at);
                break;
            }
            case Act::CtrlS:
                x.Key(window->winId(), "s", true);
                break;
            case Act::CtrlZ:
                x.Key(window->winId(), "z", true);
                break;
            case Act::CtrlN:
                x.Key(frame->winId(), "n", true);
                break;
        }
        if (await)
            AwaitDelivery();
    }

    static void ExpectTakenDuringWork(const Observer& seen) {
        EXPECT_TRUE(seen.arrived && seen.busyWhenArrived)
            << (seen.arrived ? "the input was taken only after the work"
                             : "the input was not taken during the work");
    }

    // Once the work is over: everything sent to the program by then has
    // been taken from its queue, and what that ran has run.
    void Drain() {
        bool marked = false;
        xclient::MarkWatcher watcher(x.MarkAtom(), [&](long) { marked = true; });
        x.Mark(frame->winId(), 1);
        ASSERT_TRUE(WaitFor([&] { return marked; }));
        QApplication::processEvents();
    }

    // The act came during the work and was answered as the window says:
    // a close comes after the work (the window's with the save question,
    // answered «Отмена»), a click or key is refused there and then and never
    // runs. The dialog `which` ran the work.
    void ExpectAnswered(Act act, const Observer& seen, D which,
                        const testenv::ScriptedFileDialogs& files) {
        ExpectTakenDuringWork(seen);
        if (!Closes(act)) {
            EXPECT_GT(seen.refusedDuringWork, 0) << "no word in the status bar during the work";
            ASSERT_NO_FATAL_FAILURE(Drain());
            EXPECT_EQ(seen.refusedAfterWork, 0);
            EXPECT_TRUE(seen.commands.empty()) << "ran: " << seen.commands.front();
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(files.opens + files.saves, 0);
            EXPECT_TRUE(frame->IsDialogOpen(which));
            EXPECT_EQ(frame->IsDialogOpen(D::Orient), which == D::Orient);
            return;
        }
        // Nothing was asked inside the work.
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        if (act == Act::CloseWindow) {
            EXPECT_TRUE(WaitFor([&] { return !messages.Texts().empty(); }))
                << "the close of the main window was lost";
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion});
            EXPECT_TRUE(frame->isVisible());
        } else {
            EXPECT_TRUE(WaitFor([&] { return !frame->IsDialogOpen(which); }))
                << "the close of the dialog was lost";
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_TRUE(frame->isVisible());
        }
        EXPECT_EQ(files.opens + files.saves, 0);
        EXPECT_TRUE(seen.commands.empty()) << "ran: " << seen.commands.front();
    }

    // Work that runs in the main window itself (no dialog of its own)
    // answered the act: a close comes once the work is over, with the save
    // question (answered «Отмена») when work is `unsaved`, else closing the
    // window; a click or key was refused there and then, and nothing ran but
    // `own`, the commands that started the work.
    void ExpectAnsweredInWindow(Act act, const Observer& seen,
                                const testenv::ScriptedFileDialogs& files,
                                const std::vector<std::string>& own, bool unsaved) {
        ExpectTakenDuringWork(seen);
        if (act == Act::CloseWindow) {
            if (unsaved) {
                EXPECT_TRUE(WaitFor([&] { return !messages.Texts().empty(); }))
                    << "the close of the main window was lost";
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion});
                EXPECT_TRUE(frame->isVisible());
            } else {
                EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); }))
                    << "the close of the main window was lost";
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            }
        } else {
            EXPECT_GT(seen.refusedDuringWork, 0) << "no word in the status bar during the work";
            ASSERT_NO_FATAL_FAILURE(Drain());
            EXPECT_EQ(seen.refusedAfterWork, 0);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_FALSE(frame->IsDialogOpen(D::Orient));
        }
        EXPECT_EQ(seen.commands, own);
        EXPECT_EQ(files.opens + files.saves, 0);
    }

    // «Загрузка снимков» open with the camera chosen, aside of the toolbar.
    void OpenLoadDialog() {
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        ChooseCamera(kMake, kModel, kSerial);
        ASSERT_NO_FATAL_FAILURE(ShowAsideOf(Dialog(D::BmpPath)));
    }
    // The first `count` photos loaded with the camera; the dialog closed.
    void LoadPhotos(std::size_t count) {
        ASSERT_NO_FATAL_FAILURE(OpenLoadDialog());
        ASSERT_NO_FATAL_FAILURE(ClickLoad({paths.begin(), paths.begin() + count}));
        CloseWithEsc(D::BmpPath);
    }
    void ClickLoad(const std::vector<std::string>& files) {
        platform::SetOpenFileNamesHandler(
            [files](const platform::OpenFileRequest&) { return files; });
        auto* load = Control<QPushButton>(D::BmpPath, "10416");
        ASSERT_NE(load, nullptr);
        QTest::mouseClick(load, Qt::LeftButton);
    }

    xclient::XClient x;
};

}  // namespace

// At the first photo of a load and at its last, each act.
TEST_F(InputDuringWorkTest, DuringALoadOfPhotos) {
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт загрузка снимков. Дождитесь окончания.");
    for (int at : {1, kPhotos}) {
        for (Act act : kAll) {
            SCOPED_TRACE(std::string(Name(act)) + " at photo " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            ASSERT_NO_FATAL_FAILURE(OpenLoadDialog());
            messages.Clear();
            messages.Answer(platform::MsgResult::Cancel);
            testenv::ScriptedFileDialogs files;
            QDialog* dialog = Dialog(D::BmpPath);
            Observer seen(*frame, refusal);
            {
                LoadSteps steps([&](int done) {
                    if (done == at)
                        Send(act, dialog, seen);
                });
                ASSERT_NO_FATAL_FAILURE(ClickLoad(paths));
            }
            ASSERT_NO_FATAL_FAILURE(ExpectAnswered(act, seen, D::BmpPath, files));
            // A close stops the load after the photo in hand; anything else
            // leaves it to its end.
            EXPECT_EQ(seen.Photos(),
                      Closes(act) ? seen.photosWhenArrived : static_cast<std::size_t>(kPhotos));
            if (Closes(act)) {
                EXPECT_GE(seen.photosWhenArrived, static_cast<std::size_t>(at));
            }
        }
    }
}

// At the first step of the marker search and at its last, each act. The
// recognition runs to its end whatever comes.
TEST_F(InputDuringWorkTest, DuringRecognition) {
    const QString refusal = QString::fromUtf8(
        "Команда не выполнена: идёт распознавание мерного объекта. Дождитесь окончания.");
    for (bool last : {false, true}) {
        for (Act act : kAll) {
            SCOPED_TRACE(std::string(Name(act)) + (last ? " at the last step" : " at the first"));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            ASSERT_NO_FATAL_FAILURE(OpenLoadDialog());
            ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[1], paths[2], paths[3]}));
            CloseWithEsc(D::BmpPath);
            frame->Action(32775)->trigger();
            ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
            QDialog* dialog = Dialog(D::Orient);
            ASSERT_NO_FATAL_FAILURE(ShowAsideOf(dialog));
            auto* bar = Control<QProgressBar>(D::Orient, "10432");
            auto* recognise = Control<QPushButton>(D::Orient, "10428");
            ASSERT_TRUE(bar && recognise);
            messages.Clear();
            messages.Answer(platform::MsgResult::Cancel);
            testenv::ScriptedFileDialogs files;
            Observer seen(*frame, refusal);
            bool sent = false;
            const QMetaObject::Connection step =
                QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
                    if (!sent && value > 0 && (!last || value == bar->maximum())) {
                        sent = true;
                        Send(act, dialog, seen);
                    }
                });
            QTest::mouseClick(recognise, Qt::LeftButton);
            QObject::disconnect(step);
            ASSERT_TRUE(sent);
            ASSERT_NO_FATAL_FAILURE(ExpectAnswered(act, seen, D::Orient, files));
            for (Manag* page : frame->photoSet.pages)
                EXPECT_NE(page->FindOrientir(), nullptr);
        }
    }
}

// When the open has cleared the old document and when the new one is in,
// each act but the dialog's: the open runs in no dialog.
TEST_F(InputDuringWorkTest, DuringAnOpen) {
    const std::string document = folder + "/opened.mrv";
    {
        ASSERT_NO_FATAL_FAILURE(StartShown());
        ASSERT_NO_FATAL_FAILURE(OpenLoadDialog());
        ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[1], paths[2], paths[3]}));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        testenv::ScriptedFileDialogs files;
        files.answers = {document};
        frame->Action(32779)->trigger();
        ASSERT_EQ(files.saves, 1);
        ASSERT_TRUE(std::filesystem::exists(document));
    }
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт открытие документа. Дождитесь окончания.");
    for (bool whenIn : {false, true}) {
        for (Act act : kAll) {
            if (act == Act::CloseDialog || act == Act::EscInDialog)
                continue;
            SCOPED_TRACE(std::string(Name(act)) +
                         (whenIn ? " once the document is in" : " once the old one is cleared"));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            const std::string opened = frame->Action(57601)->text().toStdString();
            messages.Clear();
            testenv::ScriptedFileDialogs files;
            Observer seen(*frame, refusal);
            bool sent = false;
            const auto send = [&] {
                if (sent)
                    return;
                sent = true;
                Send(act, frame, seen);
            };
            // The first events the open lets run come once it has cleared
            // the old document; the title names the new one at its end.
            struct TitleWatch : QObject {
                std::function<void()> act;
                bool eventFilter(QObject*, QEvent* event) override {
                    if (event->type() == QEvent::WindowTitleChange)
                        act();
                    return false;
                }
            } title;
            if (whenIn) {
                title.act = send;
                frame->installEventFilter(&title);
            } else {
                QMetaObject::invokeMethod(frame, send, Qt::QueuedConnection);
            }
            {
                testenv::ScriptedFileDialogs opening;
                opening.answers = {document};
                frame->Action(57601)->trigger();
                ASSERT_EQ(opening.opens, 1);
            }
            frame->removeEventFilter(&title);
            ASSERT_TRUE(sent);
            ASSERT_EQ(frame->windowTitle().toStdString(), document);
            // Nothing unsaved: a close closes the window without a question.
            // The open's own command is seen once it is over.
            ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInWindow(act, seen, files, {opened}, false));
            EXPECT_EQ(frame->photoSet.pages.size(), 4u);
        }
    }
}

// As the save begins and once every stream is written (the save makes no
// pause after that), each act of the main window. The save runs to its end
// whatever comes, and a close then closes the saved window without a
// question; the file holds the whole document.
TEST_F(InputDuringWorkTest, DuringASave) {
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт сохранение документа. Дождитесь окончания.");
    int saves = 0;
    for (bool written : {false, true}) {
        for (Act act : kInWindow) {
            SCOPED_TRACE(std::string(Name(act)) +
                         (written ? " once the streams are written" : " as the save begins"));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            ASSERT_NO_FATAL_FAILURE(LoadPhotos(4));
            const std::string save = frame->Action(32779)->text().toStdString();
            const std::string document = folder + "/saved" + std::to_string(++saves) + ".mrv";
            messages.Clear();
            testenv::ScriptedFileDialogs files;
            Observer seen(*frame, refusal);
            bool sent = false;
            {
                SaveSteps steps([&](int position, int last) {
                    if (!sent && (!written || position == last)) {
                        sent = true;
                        Send(act, frame, seen);
                    }
                });
                // The file dialog comes before the save, and is no part of it.
                testenv::ScriptedFileDialogs naming;
                naming.answers = {document};
                frame->Action(32779)->trigger();
                ASSERT_EQ(naming.saves, 1);
                ASSERT_EQ(naming.opens, 0);
            }
            ASSERT_TRUE(sent);
            EXPECT_EQ(frame->windowTitle().toStdString(), document);
            ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInWindow(act, seen, files, {save}, false));
            if (act != Act::CloseWindow)
                continue;
            ASSERT_NO_FATAL_FAILURE(StartShown({"mrv", QString::fromStdString(document)}));
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(Observer(*frame, {}).Photos(), 4u);
        }
    }
}

// The main window closed again, and «Открыть» clicked, while the save that
// answered its first close («Да» to the question) runs: the click is
// refused, the save runs to its end and the window closes once. When the
// save fails the window stays as it was, and the second close comes after
// the save: the question once more («Отмена»).
TEST_F(InputDuringWorkTest, DuringTheSaveOfTheClosesQuestion) {
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт сохранение документа. Дождитесь окончания.");
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save succeeds");
        ASSERT_NO_FATAL_FAILURE(StartShown());
        ASSERT_NO_FATAL_FAILURE(LoadPhotos(2));
        const std::string document = folder + (fails ? "/missing/closed.mrv" : "/closed.mrv");
        messages.Clear();
        messages.Answer(platform::MsgResult::Yes);
        if (fails) {
            messages.Answer(platform::MsgResult::Ok);  // the save's failure
            messages.Answer(platform::MsgResult::Cancel);
        }
        testenv::ScriptedFileDialogs files;
        files.answers = {document};
        // The closes that reach the window past the work's hold.
        struct Closes : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Close;
                return false;
            }
        } closes;
        frame->installEventFilter(&closes);
        Observer seen(*frame, refusal);
        bool sent = false;
        SaveSteps steps([&](int, int) {
            if (sent)
                return;
            sent = true;
            Send(Act::CloseWindow, frame, seen, false);
            x.Click(Centre(ToolButton(57601)));
            AwaitDelivery();
        });
        x.Close(frame->winId());
        const std::size_t told = fails ? 3 : 1;
        EXPECT_TRUE(WaitFor([&] {
            return sent && messages.Texts().size() >= told && (fails || !frame->isVisible());
        })) << "the window neither closed nor asked again";
        ASSERT_TRUE(sent);
        ExpectTakenDuringWork(seen);
        EXPECT_GT(seen.refusedDuringWork, 0) << "no word in the status bar during the save";
        EXPECT_TRUE(seen.commands.empty()) << "ran: " << seen.commands.front();
        EXPECT_EQ(files.saves, 1);
        EXPECT_EQ(files.opens, 0);
        const std::vector<std::string> texts = messages.Texts();
        ASSERT_EQ(texts.size(), told);
        EXPECT_EQ(texts.front(), kQuestion);
        if (!fails) {
            EXPECT_EQ(closes.count, 1);
            frame->removeEventFilter(&closes);
            messages.Clear();
            ASSERT_NO_FATAL_FAILURE(StartShown({"mrv", QString::fromStdString(document)}));
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(Observer(*frame, {}).Photos(), 2u);
            continue;
        }
        EXPECT_EQ(texts[1].rfind("Документ не сохранен", 0), 0u) << texts[1];
        EXPECT_EQ(texts[2], kQuestion);
        EXPECT_EQ(closes.count, 2);
        ASSERT_NO_FATAL_FAILURE(Drain());
        EXPECT_EQ(seen.refusedAfterWork, 0);
        EXPECT_TRUE(frame->isVisible());
        ASSERT_NE(frame->windowHandle(), nullptr);
        EXPECT_NE(frame->windowHandle()->handle(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(document));
        frame->removeEventFilter(&closes);
    }
}

// While the camera poses are computed again (D on the left photo), each act
// of the main window, at the first events the pass lets run. A close comes
// once the pass is over, with the question for the unsaved photos.
TEST_F(InputDuringWorkTest, DuringThePosePass) {
    const QString refusal = QString::fromUtf8(
        "Команда не выполнена: идёт пересчёт положения камер. Дождитесь окончания.");
    for (Act act : kInWindow) {
        SCOPED_TRACE(Name(act));
        ASSERT_NO_FATAL_FAILURE(StartShown());
        ASSERT_NO_FATAL_FAILURE(LoadPhotos(4));
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        messages.Clear();
        messages.Answer(platform::MsgResult::Cancel);
        testenv::ScriptedFileDialogs files;
        Observer seen(*frame, refusal);
        bool sent = false;
        QMetaObject::invokeMethod(
            frame,
            [&] {
                sent = true;
                Send(act, frame, seen);
            },
            Qt::QueuedConnection);
        Keys(Qt::Key_D, {}, ViewId::LeftPhoto);
        ASSERT_TRUE(sent);
        ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInWindow(act, seen, files, {}, true));
        for (Manag* page : frame->photoSet.pages)
            EXPECT_NE(page->FindOrientir(), nullptr);
    }
}

// An export computes without a pause: what the user does while it runs
// (sent here as its file is chosen) is answered at its end as during it. A
// close comes after it, with the question for the unsaved photos.
TEST_F(InputDuringWorkTest, DuringAnExport) {
    struct Export {
        int command;
        const char* name;
        const char* file;
    };
    const Export exports[] = {{32788, "экспорт в DXF", "plan.dxf"},
                              {32790, "экспорт координат пикселей", "pixels.txt"}};
    int n = 0;
    for (const Export& e : exports) {
        const QString refusal = QString::fromUtf8("Команда не выполнена: идёт ") +
                                QString::fromUtf8(e.name) +
                                QString::fromUtf8(". Дождитесь окончания.");
        for (Act act : kInWindow) {
            SCOPED_TRACE(std::string(e.name) + ", " + Name(act));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            ASSERT_NO_FATAL_FAILURE(LoadPhotos(2));
            const std::string command = frame->Action(e.command)->text().toStdString();
            const std::string file = folder + "/" + std::to_string(++n) + e.file;
            messages.Clear();
            messages.Answer(platform::MsgResult::Cancel);
            Observer seen(*frame, refusal);
            int asked = 0;
            const platform::OpenFileHandler previous =
                platform::SetOpenFileHandler([&](const platform::OpenFileRequest&) {
                    // A second dialog would be a command run after the export.
                    if (++asked > 1)
                        return std::optional<std::string>();
                    // Chosen before the computation: the input comes during it.
                    Send(act, frame, seen, false);
                    return std::optional<std::string>(file);
                });
            frame->Action(e.command)->trigger();
            platform::SetOpenFileHandler(previous);
            EXPECT_EQ(asked, 1);
            EXPECT_TRUE(std::filesystem::exists(file));
            testenv::ScriptedFileDialogs files;
            ASSERT_NO_FATAL_FAILURE(ExpectAnsweredInWindow(act, seen, files, {command}, true));
        }
    }
}

// A message the work shows while it runs (the load: a photo chosen twice;
// the save: a folder that is not there) is a window of the work: a click on
// its button, or Return, answers it as ever, and the work goes on to its
// end.
TEST_F(InputDuringWorkTest, AMessageOfTheWorkTakesItsClickAndKey) {
    const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler({});
    platform::InstallQtMessageBoxHandler();
    for (bool save : {false, true}) {
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(save ? "the save's message, " : "the load's message, ") +
                         (byKey ? "Return" : "a click on its button"));
            ASSERT_NO_FATAL_FAILURE(StartShown());
            if (save)
                ASSERT_NO_FATAL_FAILURE(LoadPhotos(2));
            else
                ASSERT_NO_FATAL_FAILURE(OpenLoadDialog());
            int boxes = 0;
            bool outOfPatience = false;
            struct Boxes : QObject {
                std::function<void(QMessageBox*)> shown;
                bool eventFilter(QObject* watched, QEvent* event) override {
                    if (event->type() == QEvent::Show)
                        if (auto* box = qobject_cast<QMessageBox*>(watched))
                            shown(box);
                    return false;
                }
            } watch;
            watch.shown = [&](QMessageBox* box) {
                ++boxes;
                EXPECT_TRUE(frame->Busy());
                QTimer::singleShot(0, box, [&, box] {
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                    if (byKey) {
                        x.Key(box->winId(), "Return", false);
                    } else {
                        const QPoint at = Centre(box->defaultButton());
                        EXPECT_EQ(x.WindowAt(at), box->winId());
                        x.Click(at);
                    }
                });
                // A box that took neither would hold the test.
                QTimer::singleShot(kPatienceMs, box, [&, box] {
                    outOfPatience = true;
                    box->done(QMessageBox::Cancel);
                });
            };
            const std::string nowhere = folder + "/missing/saved.mrv";
            qApp->installEventFilter(&watch);
            if (save) {
                testenv::ScriptedFileDialogs naming;
                naming.answers = {nowhere};
                frame->Action(32779)->trigger();
            } else {
                ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[0], paths[1]}));
            }
            qApp->removeEventFilter(&watch);
            EXPECT_EQ(boxes, 1);
            EXPECT_FALSE(outOfPatience) << "the message took neither click nor key";
            EXPECT_FALSE(frame->Busy());
            EXPECT_EQ(Observer(*frame, {}).Photos(), 2u);
            EXPECT_FALSE(std::filesystem::exists(nowhere));
            EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty())
                << frame->statusBar()->currentMessage().toStdString();
        }
    }
    platform::SetMessageBoxHandler(recorder);
}
