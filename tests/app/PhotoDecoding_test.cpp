/*
 * Checks that photo pixels are decoded lazily in the background and are then served from the
 * picture cache. The fixture shows a main window and writes flat-colored 1200x900 PNGs into a
 * temporary directory. LoadPhotos puts these photos on pages and shows the first two. Each test
 * reads the decode count and cache misses before and after an action. Settle runs the event loop
 * and joins background decodes so those counts are stable when read. TearDown joins any
 * outstanding decodes before it resets the shared frame state and destroys the window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "document/DocStorage.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/PictureCache.h"
#include "model/ShapeRegistry.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tests/app/WindowGrab.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The bool adds 1 per Paint event; returning false lets the widget still handle the event.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// A main window with photos of one size, each its own file.
class PhotoDecodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPictureShapes();
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 700);
        frame->show();
        dir = testenv::NewTempDir("decoding");
        // Events are processed after show so the window's resize and show have been handled before
        // SetDefaultLayout, and again afterwards.
        QApplication::processEvents();
        frame->SetDefaultLayout();
        QApplication::processEvents();
    }
    void TearDown() override {
        // Waiting first keeps any decode still running from landing on a destroyed frame or in the
        // next test's counts.
        EncodedPicture::WaitForBackgroundDecodes();
        // FrameState() is shared across tests, so it goes back to defaults.
        FrameState() = MainFrameState{};
        frame.reset();
    }
    std::string Photo(int k) {
        const std::string path = dir + "/photo" + std::to_string(k) + ".png";
        QImage image(1200, 900, QImage::Format_RGB32);
        // The red channel identifies the photo by its center pixel, e.g. k=9 gives 360%255=105 and
        // k=4 gives 160.
        image.fill(QColor(40 * k % 255, 90, 160));
        // EXPECT rather than ASSERT, since ASSERT needs a void function and this one returns the
        // path.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // Pages 1..n with photos; the first two shown.
    void LoadPhotos(int n) {
        auto& pages = frame->photoSet.pages;
        for (int k = 0; k < n; ++k) {
            // The first two pages already exist in the layout; any further page is created and
            // appended.
            Manag* page = k < 2 ? *std::next(pages.begin(), k) : new Manag;
            if (k >= 2)
                pages.push_back(page);
            // An ASSERT failure here returns only from LoadPhotos, so gtest records it but the
            // calling test goes on.
            ASSERT_TRUE(page->pagePicture->LoadFromFile(Photo(k + 1)));
            page->pagePicture->SetCaption("photo" + std::to_string(k + 1));
        }
        frame->photoSet.leftPos = pages.begin();
        frame->photoSet.rightPos = std::next(pages.begin());
        frame->photoSet.UpdateNavigationButtons();
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            frame->ShowPage(v,
                            *(v == ViewId::LeftPhoto ? pages.begin() : std::next(pages.begin())));
            frame->FitToWindow(v);
        }
    }
    // Lets the views paint and the decodes they start land.
    static void Settle() {
        // Several rounds, since a landing decode repaints a view and that paint can start another
        // decode; the last processEvents delivers the final repaint.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            EncodedPicture::WaitForBackgroundDecodes();
        }
        QApplication::processEvents();
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
    std::string dir;
};

}  // namespace

// Painting a view never waits for a decode: it starts one in the background
// and the view repaints when the pixels land, then from the cache.
TEST_F(PhotoDecodingTest, AViewRepaintsWhenTheDecodeLands) {
    LoadPhotos(2);
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    // Settling first keeps decodes started by LoadPhotos out of the counts below.
    Settle();
    const std::string path = Photo(9);
    PaintCounter counter(view);
    const auto decodes = EncodedPicture::DecodeCount();
    ASSERT_TRUE(frame->ShownPage(ViewId::LeftPhoto)->pagePicture->LoadFromFile(path));
    // Loading a file reads it but does not decode its pixels.
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes);
    frame->FitToWindow(ViewId::LeftPhoto);
    view->repaint();
    // At least two paints: the forced repaint, then the one the landing decode triggers; the wait
    // allows up to 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 2; }, 60000))
        << "the landing decode repaints the view";
    EncodedPicture::WaitForBackgroundDecodes();
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);

    PictureCache& cache = PictureCache::Instance();
    const auto misses = cache.Misses();
    // Grabbing paints the view again, which must hit the cache and start no decode.
    const QImage shown = windowgrab::Shown(view);
    EXPECT_EQ(cache.Misses(), misses) << "painted from the cache";
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);
    // Photo 9 has red 40*9%255 = 105.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2),
              QColor(40 * 9 % 255, 90, 160));
}

// Stepping a view shows the next photo and decodes the one after it ahead,
// so that the following step finds its pixels ready.
TEST_F(PhotoDecodingTest, SteppingDecodesTheNextPhotoAhead) {
    LoadPhotos(5);
    Settle();
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    // A divisor above zero shows the left page has been drawn.
    ASSERT_GT(frame->ShownPage(ViewId::LeftPhoto)->pagePicture->LastDrawnDivisor(), 0);

    frame->photoSet.LeftNext();  // page 3; page 4 ahead
    Settle();
    Manag* ahead = *std::next(frame->photoSet.pages.begin(), 3);
    // Page 4 has been decoded ahead but not drawn, so its divisor is still 0.
    EXPECT_EQ(ahead->pagePicture->LastDrawnDivisor(), 0) << "not drawn yet";

    const auto decodes = EncodedPicture::DecodeCount();
    const auto misses = PictureCache::Instance().Misses();
    frame->photoSet.LeftNext();  // page 4
    ASSERT_EQ(frame->ShownPage(ViewId::LeftPhoto), ahead);
    // The grab comes without Settle, so the pixels must already be cached from the earlier decode
    // ahead.
    const QImage shown = windowgrab::Shown(view);
    EXPECT_EQ(PictureCache::Instance().Misses(), misses);
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2),
              QColor(40 * 4 % 255, 90, 160));
    Settle();
    // Only page 5, the next one ahead, was decoded after the step.
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);
}

// Opening a document decodes the two photos shown, none of the others.
TEST_F(PhotoDecodingTest, OpeningDecodesOnlyThePhotosShown) {
    LoadPhotos(6);
    const std::string doc = dir + "/six.mrv";
    // One answer for the save dialog and one for the open dialog; the handler consumes them in
    // order.
    std::vector<std::optional<std::string>> answers = {doc, doc};
    auto previous = platform::SetOpenFileHandler([&](const platform::OpenFileRequest&) {
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    frame->OnFileSave();
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Settle();
    const auto decodes = EncodedPicture::DecodeCount();
    frame->OnFileOpen();
    // Restoring the previous handler keeps this lambda, which captures locals, from outliving the
    // test.
    platform::SetOpenFileHandler(previous);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->photoSet.pages.size(), 6u);
    Settle();
    // Two decodes, for the left and right photos; the other four pages stay encoded.
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 2);
}

// A picture over 200 megapixels is refused by the photo loading dialog with
// its size named; the next file of the selection still loads.
TEST_F(PhotoDecodingTest, TheLoadingDialogRefusesPicturesOverTheBound) {
    const std::string huge = dir + "/huge.jpg";
    { std::ofstream(huge, std::ios::binary) << crafted::JpegClaiming(65000, 65000); }
    const std::string good = Photo(1);
    auto previous = platform::SetOpenFileNamesHandler([&](const platform::OpenFileRequest&) {
        return std::vector<std::string>{huge, good};
    });
    frame->Action(32776)->trigger();
    auto* dlg = qobject_cast<BmpPathDlg*>(frame->DialogOf(CMainFrame::Dialog::BmpPath));
    ASSERT_NE(dlg, nullptr);
    // The button is found by its object name; clicking it runs the file-names handler above with
    // both paths.
    auto* button = dlg->findChild<QPushButton*>("10416");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    platform::SetOpenFileNamesHandler(previous);
    // Exactly one message, for the huge file only, naming its path and size.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "Не удалось загрузить снимок\n" + huge +
                                    "\nразмер 65000x65000 больше допустимого (200 мегапикселей)"});
    EXPECT_EQ(frame->ShownPage(ViewId::LeftPhoto)->pagePicture->GetFilePath(), good);
    // The good photo ends up on the left page and the page count stays at two.
    EXPECT_EQ(frame->photoSet.pages.size(), 2u);
}

// A photo whose pixels are damaged behind whole headers opens with its
// document without a word; shown, it is named once; saved, its bytes go back
// unchanged.
TEST_F(PhotoDecodingTest, ADamagedPhotoIsNamedWhenShownAndSavedBackUnchanged) {
    LoadPhotos(2);
    const std::string damaged = crafted::PngWithDamagedPixels();
    const std::string path = dir + "/damaged.png";
    { std::ofstream(path, std::ios::binary) << damaged; }
    // The damaged photo goes on a third page, which is not shown.
    auto* third = new Manag;
    frame->photoSet.pages.push_back(third);
    ASSERT_TRUE(third->pagePicture->LoadFromFile(path));
    third->pagePicture->SetCaption("damaged.png");
    // The stream name is kept to read the photo's raw bytes back from the saved document.
    const std::string stream = third->pagePicture->GetStreamName();

    const std::string doc = dir + "/three.mrv", copy = dir + "/copy.mrv";
    std::vector<std::optional<std::string>> answers = {doc, doc};
    auto previous = platform::SetOpenFileHandler([&](const platform::OpenFileRequest&) {
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    frame->OnFileSave();
    frame->OnFileOpen();
    platform::SetOpenFileHandler(previous);
    Settle();
    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
    // No message on open, since the damaged pixels have not been decoded yet.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Stepping the right view shows the third page, which triggers the decode.
    frame->photoSet.RightNext();
    ASSERT_EQ(frame->ShownPage(ViewId::RightPhoto), frame->photoSet.pages.back());
    Settle();
    frame->View(ViewId::RightPhoto)->repaint();
    Settle();
    // Exactly one message, even though the view painted more than once.
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Не удалось показать снимок \"damaged.png\": данные рисунка "
                                       "повреждены."});

    ASSERT_TRUE(frame->projectData.SaveDocument(copy));
    DocStorage storage;
    storage.OpenStorage(copy);
    // The stored bytes match the crafted file exactly: the photo was not re-encoded from decoded
    // pixels.
    EXPECT_EQ(storage.ReadStringStream(stream), damaged);
}
