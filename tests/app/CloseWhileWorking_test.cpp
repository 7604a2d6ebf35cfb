#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/LoadProcDlg.h"
#include "tests/app/ScenePhotos.h"
#include "tests/support/ScriptedDialogs.h"

// The user closes a window or clicks a command while the program works:
// while «Загрузить снимки» loads, while the measuring object is recognised,
// while a document opens. Nothing crashes, the work ends (a load after the
// photo in hand) before the close comes, and the save question sees and
// keeps what was done.
namespace {

constexpr const char* kMake = "Сцена";
constexpr const char* kModel = "СК-27";
constexpr const char* kSerial = "001";
constexpr const char* kQuestion = "Сохранить изменения в документе?";
constexpr int kPhotos = 4;

// What reaches the program from inside the work, by the way it comes.
enum class Act { CloseWindow, CloseDialog, Open, MeasuringObject };

const char* Name(Act act) {
    switch (act) {
        case Act::CloseWindow:
            return "main window closed";
        case Act::CloseDialog:
            return "dialog closed";
        case Act::Open:
            return "«Открыть» clicked";
        case Act::MeasuringObject:
            return "«Ориентир» clicked";
    }
    return "";
}

// A close as the window manager sends it: posted to the window, taken by
// the next pass of the event loop the work lets run.
void PostClose(QWidget* window) {
    ASSERT_TRUE(window && window->windowHandle());
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

// Calls `act` with the count each time the progress window of a load moves
// on: inside the loading loop, a photo through, before the loop lets the
// window's events run.
class LoadSteps : public QObject {
public:
    explicit LoadSteps(std::function<void(int)> act) : act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~LoadSteps() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* progress = qobject_cast<LoadProcDlg*>(watched))
                QObject::connect(progress->Bar(), &QProgressBar::valueChanged, this, act_);
        return false;
    }

private:
    std::function<void(int)> act_;
};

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

// The photo dialog or the main window closed at each photo of a load: the
// load stops after that photo, the question comes once it has stopped, and
// «Отмена» keeps the window with exactly the photos loaded so far.
TEST_F(CloseWhileWorkingTest, ACloseDuringTheLoadStopsItAfterThePhotoInHandAndThenComes) {
    for (Act act : {Act::CloseWindow, Act::CloseDialog}) {
        for (int at = 1; at <= kPhotos; ++at) {
            SCOPED_TRACE(std::string(Name(act)) + " at photo " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
            messages.Clear();
            {
                LoadSteps steps([&](int done) {
                    if (done == at)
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

// A command clicked while the photos load is refused with a word: the load
// goes on to its end in the dialog it began in.
TEST_F(CloseWhileWorkingTest, ACommandClickedDuringTheLoadIsRefusedAndTheLoadGoesOn) {
    for (Act act : {Act::Open, Act::MeasuringObject}) {
        for (int at : {1, kPhotos - 1}) {
            SCOPED_TRACE(std::string(Name(act)) + " at photo " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(StartWithCamera({}));
            messages.Clear();
            testenv::ScriptedFileDialogs files;
            {
                LoadSteps steps([&](int done) {
                    if (done != at)
                        return;
                    const int command = act == Act::Open ? 57601 : 32775;
                    // A click arrives as an event the loop lets run.
                    QMetaObject::invokeMethod(
                        frame, [this, command] { frame->Action(command)->trigger(); },
                        Qt::QueuedConnection);
                });
                ASSERT_NO_FATAL_FAILURE(ClickLoad(paths));
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(files.opens, 0);
            EXPECT_EQ(PhotoFiles(), FilesOf(kPhotos));
            EXPECT_TRUE(frame->statusBar()->currentMessage().contains(
                QString::fromUtf8("идёт загрузка снимков")))
                << frame->statusBar()->currentMessage().toStdString();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame->IsDialogOpen(D::BmpPath));
            EXPECT_FALSE(frame->IsDialogOpen(D::Orient));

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
