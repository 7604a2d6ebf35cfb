#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/LoadSteps.h"
#include "tests/app/SaveSteps.h"
#include "tests/app/ScenePhotos.h"
#include "tests/support/ScriptedDialogs.h"

// The user closes a window or clicks a command while the program works:
// while «Загрузить снимки» loads, while the measuring object is recognised,
// while a document opens or is saved. Nothing crashes, the work ends (a load after the
// photo in hand) before the close comes, and the save question sees and
// keeps what was done.
namespace {

constexpr const char* kMake = "Сцена";
constexpr const char* kModel = "СК-27";
constexpr const char* kSerial = "001";
constexpr const char* kQuestion = "Сохранить изменения в документе?";
constexpr int kPhotos = 4;

// What reaches the program from inside the work, by the way it comes.
enum class Act {
    CloseWindow,
    CloseDialog,
    EscInDialog,
    Open,             // «Открыть» on the toolbar
    MeasuringObject,  // «Ориентир» on the toolbar
    CtrlS,            // in the dialog: the key reaches the window from there too
    PostedOpen,       // «Открыть» as a command posted to the event loop
};

const char* Name(Act act) {
    switch (act) {
        case Act::CloseWindow:
            return "main window closed";
        case Act::CloseDialog:
            return "dialog closed";
        case Act::EscInDialog:
            return "Esc in the dialog";
        case Act::Open:
            return "«Открыть» clicked";
        case Act::MeasuringObject:
            return "«Ориентир» clicked";
        case Act::CtrlS:
            return "Ctrl+S pressed";
        case Act::PostedOpen:
            return "«Открыть» posted";
    }
    return "";
}

// A close as the window manager sends it: posted to the window, taken by
// the next pass of the event loop the work lets run.
void PostClose(QWidget* window) {
    ASSERT_TRUE(window && window->windowHandle());
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

class CloseWhileWorkingTest : public ScenePhotosTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("busy");
        shots = scenephotos::LeftAndRight();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(23));
        // Two more files of the same photos: a load of four.
        for (const char* name : {"left2", "right2"}) {
            const std::string copy = folder + "/" + name + ".jpg";
            std::filesystem::copy_file(paths[paths.size() - 2], copy);
            paths.push_back(copy);
        }
        ASSERT_EQ(paths.size(), static_cast<std::size_t>(kPhotos));
        ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
    }

    // The close held during the work comes once it ends: the window asks
    // its question («Отмена» keeps it), a dialog just closes.
    void ExpectHeldCloseCame(Act act, D dialog) {
        if (act == Act::CloseWindow)
            messages.Answer(platform::MsgResult::Cancel);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (act == Act::CloseWindow) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion});
            EXPECT_TRUE(frame->isVisible());
        } else {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_FALSE(frame->IsDialogOpen(dialog));
        }
    }

    void StartWithCamera(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(Start(arguments));
        CalibrationRecord record = scenephotos::TestCamera();
        start->cameras->AppendCamera(kMake, kModel, kSerial, record);
    }

    // «Загрузка снимков» open, its camera chosen, and «Загрузить снимки»
    // clicked for `files`; returns once the click's handler is done.
    void ClickLoad(const std::vector<std::string>& files) {
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        ChooseCamera(kMake, kModel, kSerial);
        platform::SetOpenFileNamesHandler(
            [files](const platform::OpenFileRequest&) { return files; });
        auto* load = Control<QPushButton>(D::BmpPath, "10416");
        ASSERT_NE(load, nullptr);
        QTest::mouseClick(load, Qt::LeftButton);
    }

    std::vector<std::string> PhotoFiles() {
        std::vector<std::string> files;
        for (Manag* page : frame->photoSet.pages)
            if (page->pagePicture && page->pagePicture->HasPicture())
                files.push_back(
                    std::filesystem::path(page->pagePicture->GetFilePath()).filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::vector<std::string> FilesOf(int count) {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(std::filesystem::path(paths[i]).filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // The window closed with «Да» to the question and the file named; the
    // document then opened by a program started anew.
    void SaveAtCloseAndReopen(const std::string& document) {
        messages.Clear();
        messages.Answer(platform::MsgResult::Yes);
        {
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {document};
            EXPECT_TRUE(frame->close());
            EXPECT_EQ(dialogs.saves, 1);
        }
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion});
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(StartWithCamera({"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
};

}  // namespace

// The photo dialog or the main window closed at each photo of a load (Esc
// in the dialog is its close box): the load stops after that photo, the
// question comes once it has stopped, and «Отмена» keeps the window with
// exactly the photos loaded so far.
TEST_F(CloseWhileWorkingTest, ACloseDuringTheLoadStopsItAfterThePhotoInHandAndThenComes) {
    for (Act act : {Act::CloseWindow, Act::CloseDialog, Act::EscInDialog}) {
        for (int at = 1; at <= kPhotos; ++at) {
            SCOPED_TRACE(std::string(Name(act)) + " at photo " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
            messages.Clear();
            {
                LoadSteps steps([&](int done) {
                    if (done != at)
                        return;
                    if (act == Act::EscInDialog)
                        QTest::keyClick(Dialog(D::BmpPath), Qt::Key_Escape);
                    else
                        PostClose(act == Act::CloseWindow ? static_cast<QWidget*>(frame)
                                                          : Dialog(D::BmpPath));
                });
                ASSERT_NO_FATAL_FAILURE(ClickLoad(paths));
            }
            // Nothing was asked inside the loop, and nothing closed under it.
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(PhotoFiles(), FilesOf(at));
            ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
            auto* list = Control<QTableWidget>(D::BmpPath, "10234");
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->rowCount(), at);

            ExpectHeldCloseCame(act, D::BmpPath);
            EXPECT_EQ(PhotoFiles(), FilesOf(at));

            const std::string document =
                folder + "/closed" + std::to_string(int(act)) + "_" + std::to_string(at) + ".mrv";
            ASSERT_NO_FATAL_FAILURE(SaveAtCloseAndReopen(document));
            EXPECT_EQ(PhotoFiles(), FilesOf(at));
        }
    }
}

// A toolbar button clicked or a key pressed while the photos load is refused
// there and then with a word, and never runs: the load goes on to its end in
// the dialog it began in. A command posted to the event loop meanwhile is
// refused the same way.
TEST_F(CloseWhileWorkingTest, ACommandClickedDuringTheLoadIsRefusedAndTheLoadGoesOn) {
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт загрузка снимков. Дождитесь окончания.");
    for (Act act : {Act::Open, Act::MeasuringObject, Act::CtrlS, Act::PostedOpen}) {
        for (int at : {1, kPhotos - 1}) {
            SCOPED_TRACE(std::string(Name(act)) + " at photo " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
            messages.Clear();
            testenv::ScriptedFileDialogs files;
            std::vector<std::string> commands;
            bool armed = false;
            for (QAction* action : frame->findChildren<QAction*>())
                QObject::connect(action, &QAction::triggered, frame, [&, action] {
                    if (armed)
                        commands.push_back(action->text().toStdString());
                });
            QString shownAtOnce;
            {
                LoadSteps steps([&](int done) {
                    if (done != at)
                        return;
                    armed = true;
                    frame->statusBar()->clearMessage();
                    auto* bar = frame->findChild<QToolBar*>("Standard");
                    switch (act) {
                        case Act::Open:
                        case Act::MeasuringObject:
                            QTest::mouseClick(bar->widgetForAction(frame->ToolAction(
                                                  act == Act::Open ? 57601 : 32775)),
                                              Qt::LeftButton);
                            break;
                        case Act::CtrlS:
                            QTest::keyClick(Dialog(D::BmpPath), Qt::Key_S, Qt::ControlModifier);
                            break;
                        default:
                            // Comes with the next events the loop lets run.
                            QMetaObject::invokeMethod(
                                frame, [this] { frame->Action(57601)->trigger(); },
                                Qt::QueuedConnection);
                            break;
                    }
                    shownAtOnce = frame->statusBar()->currentMessage();
                });
                ASSERT_NO_FATAL_FAILURE(ClickLoad(paths));
            }
            if (act != Act::PostedOpen)
                EXPECT_EQ(shownAtOnce, refusal);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(files.opens + files.saves, 0);
            EXPECT_EQ(PhotoFiles(), FilesOf(kPhotos));
            EXPECT_EQ(frame->statusBar()->currentMessage(), refusal);
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame->IsDialogOpen(D::BmpPath));
            EXPECT_FALSE(frame->IsDialogOpen(D::Orient));
            EXPECT_EQ(files.opens + files.saves, 0);
            // The posted command is taken, and refused, by its own handler.
            if (act == Act::PostedOpen) {
                EXPECT_EQ(commands, std::vector<std::string>{"Открыть "});
            } else {
                EXPECT_TRUE(commands.empty()) << "ran: " << commands.front();
            }

            const std::string document =
                folder + "/clicked" + std::to_string(int(act)) + "_" + std::to_string(at) + ".mrv";
            ASSERT_NO_FATAL_FAILURE(SaveAtCloseAndReopen(document));
            EXPECT_EQ(PhotoFiles(), FilesOf(kPhotos));
        }
    }
}

// The window or the measuring-object dialog closed while the markers are
// recognised: the recognition ends, and only then the close comes (the
// question with it for the window). «Отмена» keeps every object found.
TEST_F(CloseWhileWorkingTest, ACloseDuringRecognitionComesWhenItEnds) {
    for (Act act : {Act::CloseWindow, Act::CloseDialog}) {
        SCOPED_TRACE(Name(act));
        ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
        ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[1]}));
        CloseWithEsc(D::BmpPath);
        messages.Clear();
        frame->Action(32775)->trigger();
        auto* bar = Control<QProgressBar>(D::Orient, "10432");
        auto* recognise = Control<QPushButton>(D::Orient, "10428");
        ASSERT_TRUE(bar && recognise);
        QWidget* dialog = Dialog(D::Orient);
        bool closed = false;
        // The close reaches the window at the first step of the pass.
        const QMetaObject::Connection step =
            QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
                if (value > 0 && !closed) {
                    closed = true;
                    (act == Act::CloseWindow ? static_cast<QWidget*>(frame) : dialog)->close();
                }
            });
        QTest::mouseClick(recognise, Qt::LeftButton);
        QObject::disconnect(step);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_TRUE(frame->IsDialogOpen(D::Orient));
        for (Manag* page : frame->photoSet.pages)
            EXPECT_NE(page->FindOrientir(), nullptr);

        ExpectHeldCloseCame(act, D::Orient);

        const std::string document = folder + "/recognised" + std::to_string(int(act)) + ".mrv";
        ASSERT_NO_FATAL_FAILURE(SaveAtCloseAndReopen(document));
        ASSERT_EQ(frame->photoSet.pages.size(), 2u);
        for (Manag* page : frame->photoSet.pages)
            EXPECT_NE(page->FindOrientir(), nullptr);
    }
}

// The window closed while a document opens: the close comes once the
// document is in place, and closes it without a question.
TEST_F(CloseWhileWorkingTest, ACloseDuringTheOpenComesOnceTheDocumentIsIn) {
    ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[1]}));
    CloseWithEsc(D::BmpPath);
    const std::string document = folder + "/opened.mrv";
    ASSERT_NO_FATAL_FAILURE(SaveAtCloseAndReopen(document));
    ASSERT_EQ(PhotoFiles(), FilesOf(2));
    ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
    messages.Clear();

    // The photos and the title of the window each time a close reaches it.
    struct Closes : QObject {
        CMainFrame* frame = nullptr;
        std::vector<std::size_t> photos;
        std::vector<std::string> titles;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) {
                photos.push_back(frame->photoSet.pages.size());
                titles.push_back(frame->windowTitle().toStdString());
            }
            return false;
        }
    } closes;
    closes.frame = frame;
    frame->installEventFilter(&closes);
    ASSERT_NO_FATAL_FAILURE(PostClose(frame));
    {
        testenv::ScriptedFileDialogs files;
        files.answers = {document};
        frame->Action(57601)->trigger();  // the close waits in the queue
        EXPECT_EQ(files.opens, 1);
    }
    EXPECT_EQ(PhotoFiles(), FilesOf(2));
    QApplication::processEvents();
    frame->removeEventFilter(&closes);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_FALSE(closes.photos.empty());
    EXPECT_EQ(closes.photos.back(), 2u);
    EXPECT_EQ(closes.titles.back(), document);
}

// The window closed while the document is saved after the save question
// (of the close itself, of «Открыть», of «Новый»), with a click on the
// toolbar: the click is refused, the save runs to its end, and the window
// then closes once, without asking again and before any file dialog or the
// photo dialog of a new document. The file opens in a program started anew.
TEST_F(CloseWhileWorkingTest, ACloseDuringTheSaveAfterTheQuestionClosesTheWindowOnce) {
    const QString refusal =
        QString::fromUtf8("Команда не выполнена: идёт сохранение документа. Дождитесь окончания.");
    enum class Asker { CloseBox, Open, New };
    for (Asker asker : {Asker::CloseBox, Asker::Open, Asker::New}) {
        SCOPED_TRACE(asker == Asker::CloseBox ? "the close box"
                     : asker == Asker::Open   ? "«Открыть»"
                                              : "«Новый»");
        ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
        ASSERT_NO_FATAL_FAILURE(ClickLoad({paths[0], paths[1]}));
        CloseWithEsc(D::BmpPath);
        messages.Clear();
        messages.Answer(platform::MsgResult::Yes);
        const std::string document = folder + "/asked" + std::to_string(int(asker)) + ".mrv";

        // The closes that reach the window past the work's hold.
        struct Closes : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Close;
                return false;
            }
        } closes;
        frame->installEventFilter(&closes);
        QString shownAtOnce;
        int steps = 0;
        {
            SaveSteps save([&](int, int) {
                if (steps++ > 0)
                    return;
                frame->statusBar()->clearMessage();
                ASSERT_NO_FATAL_FAILURE(PostClose(frame));
                auto* bar = frame->findChild<QToolBar*>("Standard");
                QTest::mouseClick(bar->widgetForAction(frame->ToolAction(57601)), Qt::LeftButton);
                shownAtOnce = frame->statusBar()->currentMessage();
            });
            testenv::ScriptedFileDialogs files;
            files.answers = {document};
            switch (asker) {
                case Asker::CloseBox:
                    ASSERT_NO_FATAL_FAILURE(PostClose(frame));
                    QApplication::processEvents();
                    break;
                case Asker::Open:
                    frame->Action(57601)->trigger();
                    break;
                case Asker::New:
                    frame->Action(57600)->trigger();
                    break;
            }
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            EXPECT_EQ(files.saves, 1);
            EXPECT_EQ(files.opens, 0);
        }
        frame->removeEventFilter(&closes);
        EXPECT_GT(steps, 0);
        EXPECT_EQ(shownAtOnce.toStdString(), refusal.toStdString());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestion});
        EXPECT_EQ(closes.count, 1);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_FALSE(frame->IsDialogOpen(D::BmpPath));
        EXPECT_EQ(PhotoFiles(), FilesOf(2));

        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(StartWithCamera({"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(PhotoFiles(), FilesOf(2));
    }
}

// A button pressed before the work and let go during it: the release comes
// once the work is over, so the drag it began ends (a view panned with the
// middle button stops, its pointer back to the arrow). A press refused
// during the work takes its release with it: the widget gets neither.
TEST_F(CloseWhileWorkingTest, AReleaseDuringTheWorkEndsTheDragItsPressBegan) {
    ViewWidget* plan = View(ViewId::Plan);
    const QPoint at = plan->rect().center();
    QTest::mousePress(plan, Qt::MiddleButton, {}, at);
    ASSERT_TRUE(plan->IsPanning());
    std::vector<std::string> commands;
    bool armed = false;
    for (QAction* action : frame->findChildren<QAction*>())
        QObject::connect(action, &QAction::triggered, frame, [&, action] {
            if (armed)
                commands.push_back(action->text().toStdString());
        });
    QWidget* orient = nullptr;
    {
        LoadSteps steps([&](int done) {
            if (done != 1)
                return;
            armed = true;
            QTest::mouseRelease(plan, Qt::MiddleButton, {}, at);
            auto* bar = frame->findChild<QToolBar*>("Standard");
            orient = bar->widgetForAction(frame->ToolAction(32775));
            QTest::mousePress(orient, Qt::LeftButton);
        });
        ASSERT_NO_FATAL_FAILURE(ClickLoad(paths));
    }
    QTest::mouseRelease(orient, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(plan->IsPanning());
    EXPECT_EQ(plan->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(commands.empty()) << "ran: " << commands.front();
    EXPECT_FALSE(frame->IsDialogOpen(D::Orient));
    EXPECT_EQ(PhotoFiles(), FilesOf(kPhotos));
}
