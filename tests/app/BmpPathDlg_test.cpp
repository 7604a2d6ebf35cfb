/*
 * Drives the photo-loading dialog through a real main window, with a camera database written to a
 * temporary folder. FileChooser replaces the several-files question and platform::MessageRecorder
 * records the messages. Each test builds the frame with MakeFrame, opens the dialog through its
 * command and loads JPEG files made on the spot. It then checks the dialog's list, the photo
 * pages, the shown views and the document's camera after the dialog closes. The closing checks run
 * through the command again, frame->OnLoadPhotos(), Esc or close(). The last three tests work on
 * the platform file-dialog layer alone, two of them with the real Qt dialog answered from a
 * zero-delay timer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <filesystem>
#include <fstream>

#include "app/BmpPathDlg.h"
#include "app/LoadProcDlg.h"
#include "app/MainFrame.h"
#include "app/SizesFile.h"
#include "app/SmallButtDlg.h"
#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"
#include "platform/Cp1251.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtFileDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

// One calibration body for a given width and height. Every record shares the same centre, focal
// length and distortion values, which the camera test checks after applying VX-600 123.
std::string Calibration(int width, int height) {
    return "<width>" + std::to_string(width) + "</width>\n<height>" + std::to_string(height) +
           "</height>\n<cx>2011.5</cx>\n<cy>1490.25</cy>\n<fpix>3200.5</fpix>\n<k1>-0.1</k1>\n"
           "<k2>0.08</k2>\n<k3>-0.02</k3>\n<p1>0.0003</p1>\n<p2>-0.0001</p2>\n";
}

// Appended to a record, adds the simple-model fields. Its main flag makes that record the main
// camera the dialog falls back to.
const char* kSimpleModel =
    "<diag>0.0071</diag>\n<f>0.0052</f>\n<distor>3900</distor>\n<xf>0.0001</xf>\n"
    "<yf>0.0002</yf>\n<xm>0.0003</xm>\n<ym>0.0004</ym>\n<main>1</main>\n";

// Wraps a body in a Camera element with the make as an attribute, followed by model and serial.
std::string Record(const std::string& make, const std::string& model, const std::string& serial,
                   const std::string& body) {
    return "<Camera marka=\"" + make + "\">\n<model>" + model + "</model>\n<nomer>" + serial +
           "</nomer>\n" + body + "</Camera>\n";
}

// Two makes; "Vistar VX-600 123" is calibrated for 4000 x 3000 landscape.
std::string Database(const std::string& extra = "") {
    // Declared as windows-1251; WriteDatabase converts the whole text to that encoding, Cyrillic
    // make included, before writing it.
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<baza>\n" +
           Record("Vistar", "VX-600", "123", Calibration(4000, 3000)) +
           Record("Vistar", "VX-600", "12", Calibration(6000, 4000)) +
           Record("Vistar", "VX-100", "9", Calibration(3000, 2000)) +
           Record("Орлан", "ОЦ-43", "7", Calibration(5000, 3000)) + extra + "</baza>\n";
}

// The answers of the several-files question, one selection per question.
class FileChooser {
public:
    FileChooser() {
        // Each request is recorded and then answered with the next queued selection. An empty
        // queue gives an empty list, as a cancelled dialog would.
        previous_ = platform::SetOpenFileNamesHandler([this](const platform::OpenFileRequest& r) {
            requests.push_back(r);
            if (answers.empty())
                return std::vector<std::string>{};
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    // Puts back the handler it replaced when the fixture is destroyed.
    ~FileChooser() { platform::SetOpenFileNamesHandler(previous_); }
    std::deque<std::vector<std::string>> answers;
    std::vector<platform::OpenFileRequest> requests;

private:
    platform::OpenFileNamesHandler previous_;
};

class BmpPathDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh folder for each test, holding the default four-record database; a test that
        // needs another database rewrites it before MakeFrame.
        folder_ = testenv::NewTempDir("bmppath") + "/";
        WriteDatabase(Database());
    }
    void TearDown() override {
        // The frame state is shared between tests, so it is reset for the next one. The frame goes
        // before cameras, which it was given as a raw pointer.
        FrameState() = MainFrameState{};
        frame.reset();
    }

    void WriteDatabase(const std::string& utf8) {
        std::ofstream(folder_ + CameraBase::kDatabaseFile, std::ios::binary)
            << platform::Utf8ToCp1251(utf8);
    }
    void MakeFrame() {
        // CameraBase reads the database from the folder, so WriteDatabase has to come first.
        cameras = std::make_unique<CameraBase>(folder_);
        frame = std::make_unique<CMainFrame>(cameras.get());
        frame->resize(1200, 800);
        frame->show();
        // Lets the frame that was just shown lay itself out before the test acts on it.
        QApplication::processEvents();
    }
    // The dialog as the command opens it.
    BmpPathDlg* Open() {
        // Triggering the command opens the dialog when it is closed; a second trigger closes it.
        frame->Action(32776)->trigger();
        auto* dlg = qobject_cast<BmpPathDlg*>(frame->DialogOf(CMainFrame::Dialog::BmpPath));
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    std::string Jpeg(const std::string& name, int width = 400, int height = 300) {
        const std::string path = folder_ + name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // Saved with Qt's JPEG writer; the test fails if the image cannot be written.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG"));
        return path;
    }
    void Click(BmpPathDlg* dlg, const char* id) {
        auto* button = dlg->findChild<QPushButton*>(id);
        // Leaves the calling test function at once if the button is missing.
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static QTableWidget* List(BmpPathDlg* dlg) { return dlg->findChild<QTableWidget*>("10234"); }
    static QComboBox* Box(BmpPathDlg* dlg, const char* id) {
        return dlg->findChild<QComboBox*>(id);
    }
    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    static std::vector<std::string> Column(QTableWidget* list, int column) {
        std::vector<std::string> out;
        for (int r = 0; r < list->rowCount(); ++r)
            out.push_back(list->item(r, column) ? list->item(r, column)->text().toStdString()
                                                : "<none>");
        return out;
    }
    std::string PathOf(ViewId view) {
        Manag* page = frame->ShownPage(view);
        return page ? page->pagePicture->GetFilePath() : "<none>";
    }
    // The camera of a document: named in the document and taken.
    void UseCalibratedCamera() {
        frame->projectData.marka = "Vistar";
        frame->projectData.model = "VX-600";
        frame->projectData.nomer = "123";
        CalibrationRecord record;
        bool hasMain = false;
        // Takes the 4000 x 3000 record of Vistar VX-600 123, the size the closing check compares
        // against.
        ASSERT_TRUE(cameras->GetCalibration("Vistar", "VX-600", "123", record, hasMain));
        frame->camera->TakeCalibration(record);
    }

    // Declared in this order so that frame is destroyed before cameras, and the handlers of
    // messages and files stay in place until then.
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    FileChooser files;
    std::string folder_;
    std::unique_ptr<CameraBase> cameras;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(BmpPathDlgTest, TheCommandOpensTheDialogAndASecondChoiceClosesIt) {
    MakeFrame();
    ASSERT_TRUE(frame->Action(32776)->isEnabled());
    BmpPathDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    QPointer<BmpPathDlg> alive(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Загрузка снимков"));
    QTableWidget* list = List(dlg);
    ASSERT_NE(list, nullptr);
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"№", "Файл снимка", "Ориентир", "Сит.точки"}));
    for (const char* id :
         {"1072", "1073", "1074", "10233", "10412", "10413", "10414", "10415", "10416"})
        EXPECT_NE(dlg->findChild<QWidget*>(id), nullptr) << id;
    // Delete stays off while no row is selected.
    EXPECT_FALSE(dlg->findChild<QPushButton*>("10233")->isEnabled());

    // Cleared first, so a true value afterwards shows that closing marked the document modified.
    FrameState().bModified = false;
    frame->Action(32776)->trigger();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));
    EXPECT_TRUE(dlg->Closing()) << "the close routine ran";
    EXPECT_TRUE(FrameState().bModified);
    // The closed dialog is deleted later; processing the deferred deletes shows that it is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(BmpPathDlgTest, PhotosGoLeftThenRightThenToNewPages) {
    MakeFrame();
    const std::string a = Jpeg("a.jpg"), b = Jpeg("b.JPG"), c = Jpeg("c.jpeg");
    BmpPathDlg* dlg = Open();
    files.answers.push_back({a, b, c});
    // One question for all three files. The first goes to the left view and the others to new
    // pages, and the right view ends on the last one.
    Click(dlg, "10416");

    ASSERT_EQ(files.requests.size(), 1u);
    const platform::OpenFileRequest& r = files.requests[0];
    EXPECT_EQ(r.title, "Выберите снимок");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].name, "JPEG");
    EXPECT_EQ(r.filters[0].patterns, "*.JPG;*.JPEG");
    EXPECT_TRUE(r.multiple);

    EXPECT_EQ(PathOf(ViewId::LeftPhoto), a);
    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
    EXPECT_EQ(frame->photoSet.pages.front()->pagePicture->GetFilePath(), a);
    EXPECT_EQ((*std::next(frame->photoSet.pages.begin()))->pagePicture->GetFilePath(), b);
    EXPECT_EQ(PathOf(ViewId::RightPhoto), c) << "the right view shows the newest page";
    EXPECT_TRUE(frame->navButtonsEnabled);
    EXPECT_EQ(frame->ShownPage(ViewId::LeftPhoto)->pagePicture->GetInfo().title, "a.jpg");
    // The remembered folder holds the full path of the last file chosen.
    EXPECT_EQ(frame->projectData.lastFolder, c);

    QTableWidget* list = List(dlg);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{a, b, c}));
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(frame->findChild<LoadProcDlg*>(), nullptr) << "the progress window is gone";

    // A cancelled file dialog changes nothing.
    Click(dlg, "10416");
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(frame->photoSet.pages.size(), 3u);
}

TEST_F(BmpPathDlgTest, AFileAlreadyLoadedIsRefusedInOneSelectionAndInTheNext) {
    MakeFrame();
    const std::string a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    BmpPathDlg* dlg = Open();
    // What the progress window shows while each message is up.
    struct Seen {
        std::string text;
        bool progress = false;
        int maximum = -1, value = -1;
        QPoint at;
    };
    std::vector<Seen> seen;
    // Each message takes a snapshot of the progress window: whether it is up and how far it has
    // counted. The window must sit centred across the frame, with its top edge half its own height
    // below the frame's middle.
    auto previous = platform::SetMessageBoxHandler([&](const platform::MessageRequest& m) {
        Seen s;
        s.text = m.text;
        if (auto* p = frame->findChild<LoadProcDlg*>()) {
            s.progress = p->isVisible();
            s.maximum = p->Bar()->maximum();
            s.value = p->Bar()->value();
            s.at = p->pos();
            EXPECT_EQ(p->Bar()->objectName(), "10411");
            EXPECT_EQ(p->windowTitle(), QString::fromUtf8("Загрузка снимков"));
            const QPoint expected = frame->mapToGlobal(
                QPoint(frame->width() / 2 - p->width() / 2, frame->height() / 2 + p->height() / 2));
            EXPECT_EQ(s.at, expected);
        }
        seen.push_back(s);
        return platform::MsgResult::Ok;
    });
    // The same file twice in one selection: the second copy is refused after the first has loaded.
    files.answers.push_back({a, a});
    Click(dlg, "10416");
    // In the next selection b loads first, and a is refused with the counter at 1.
    files.answers.push_back({b, a});
    Click(dlg, "10416");
    // Puts the recorder's handler back before the checks.
    platform::SetMessageBoxHandler(previous);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Данный файл уже загружен\n" + a);
    EXPECT_TRUE(seen[0].progress);
    EXPECT_EQ(seen[0].maximum, 2);
    EXPECT_EQ(seen[0].value, 1) << "the first file was handled";
    EXPECT_EQ(seen[1].text, "Данный файл уже загружен\n" + a);
    EXPECT_EQ(seen[1].value, 1);
    EXPECT_EQ(PathOf(ViewId::LeftPhoto), a);
    EXPECT_EQ(PathOf(ViewId::RightPhoto), b);
    EXPECT_EQ(frame->photoSet.pages.size(), 2u);
    EXPECT_EQ(Column(List(dlg), 1), (std::vector<std::string>{a, b}));
}

TEST_F(BmpPathDlgTest, AFileThatIsNoPictureGetsNoRowAndNoPage) {
    MakeFrame();
    const std::string a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    const std::string broken = folder_ + "broken.jpg";
    ASSERT_TRUE(platform::WriteFileAtomic(broken, "no picture"));
    BmpPathDlg* dlg = Open();
    // The broken file comes before and after the good ones. Both copies are refused with one
    // message each, and neither leaves a page or a row.
    files.answers.push_back({broken, a, b, broken});
    Click(dlg, "10416");
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Не удалось загрузить снимок\n" + broken,
                                        "Не удалось загрузить снимок\n" + broken}));
    EXPECT_EQ(frame->photoSet.pages.size(), 2u) << "no empty page among the photos";
    EXPECT_EQ(Column(List(dlg), 1), (std::vector<std::string>{a, b}));
}

TEST_F(BmpPathDlgTest, ClosingComparesEveryPhotoWithTheCalibratedSize) {
    struct Case {
        int width, height;
        std::vector<std::string> messages;
    } cases[] = {
        {4000, 3000, {}},
        {3000, 4000, {}},  // the calibrated camera held upright
        {3000,
         3000,
         {"Размер square.jpg 3000x3000 не соответствует калибровочным параметрам 4000x3000"}},
    };
    // Each case gets a fresh frame, camera and dialog; the frame is released at the end so the
    // next MakeFrame starts clean.
    for (const Case& c : cases) {
        MakeFrame();
        UseCalibratedCamera();
        // The file is named after its shape so the size message can be checked word for word. 3000
        // x 3000 matches neither 4000 x 3000 nor the upright 3000 x 4000.
        const std::string path = Jpeg(c.width > c.height   ? "landscape.jpg"
                                      : c.width < c.height ? "portrait.jpg"
                                                           : "square.jpg",
                                      c.width, c.height);
        BmpPathDlg* dlg = Open();
        // The dialog's note says what closing then checks: upright photos
        // of the calibrated camera are taken, as landscape ones are.
        auto* note = dlg->findChild<QLabel*>("photoNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text().contains(QString::fromUtf8("альбомными и книжными")));
        EXPECT_TRUE(note->text().contains(QString::fromUtf8("ширина и высота меняются местами")));
        files.answers.push_back({path});
        Click(dlg, "10416");
        // Only the messages raised by closing are compared.
        messages.Clear();
        // Esc closes the dialog the way the close box does.
        QTest::keyClick(List(dlg), Qt::Key_Escape);
        EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));
        EXPECT_EQ(messages.Texts(), c.messages) << c.width << "x" << c.height;
        // The camera keeps the width of 4000 it was given, so closing did not apply the
        // calibration again.
        EXPECT_EQ(frame->camera->width, 4000) << "an unchanged camera is not applied again";
        frame.reset();
    }
}

TEST_F(BmpPathDlgTest, ClosingWithoutPhotosChecksNothingAndWithoutACameraAsksForIt) {
    MakeFrame();
    BmpPathDlg* dlg = Open();
    // The document names no camera and the default database has no main camera, so the make box
    // starts with nothing selected.
    EXPECT_EQ(Box(dlg, "1072")->currentIndex(), -1) << "no camera named, no main camera";
    // Closing with no photo asks nothing, whether a camera is named or not.
    frame->OnLoadPhotos();
    EXPECT_TRUE(messages.Messages().empty());

    dlg = Open();
    files.answers.push_back({Jpeg("a.jpg")});
    Click(dlg, "10416");
    // With a photo loaded and no camera named, closing asks for the camera parameters.
    frame->OnLoadPhotos();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите параметры камеры"});
}

TEST_F(BmpPathDlgTest, TheCameraBoxesStartFromTheDocumentOrTheMainCamera) {
    // Adds serial 8 of ОЦ-43 with the simple-model fields; its main flag makes it the main camera.
    WriteDatabase(Database(Record("Орлан", "ОЦ-43", "8", Calibration(5000, 3000) + kSimpleModel)));
    MakeFrame();
    // The document's camera is shown as it stands and not applied again.
    frame->projectData.marka = "Vistar";
    frame->projectData.model = "VX-600";
    frame->projectData.nomer = "12";
    BmpPathDlg* dlg = Open();
    // Entries appear in ascending order rather than database order: VX-100 before VX-600, and 12
    // before 123.
    EXPECT_EQ(Items(Box(dlg, "1072")), (QStringList{"Vistar", "Орлан"}));
    EXPECT_EQ(Items(Box(dlg, "1073")), (QStringList{"VX-100", "VX-600"}));
    EXPECT_EQ(Items(Box(dlg, "1074")), (QStringList{"12", "123"}));
    EXPECT_EQ(Box(dlg, "1073")->currentText(), "VX-600");
    EXPECT_EQ(Box(dlg, "1074")->currentText(), "12");
    EXPECT_FALSE(dlg->CameraChanged());
    frame->OnLoadPhotos();
    // A camera that is only shown is not applied on closing, so the width stays 0.
    EXPECT_EQ(frame->camera->width, 0);

    // A document without a serial: the main camera of the database, chosen
    // as the user would, so that closing applies it.
    frame->projectData.nomer.clear();
    frame->projectData.bfmod = true;
    dlg = Open();
    EXPECT_EQ(Box(dlg, "1072")->currentText(), "Орлан");
    EXPECT_EQ(Box(dlg, "1073")->currentText(), "ОЦ-43");
    EXPECT_EQ(Items(Box(dlg, "1074")), (QStringList{"7", "8"}));
    EXPECT_EQ(Box(dlg, "1074")->currentText(), "8");
    EXPECT_TRUE(dlg->CameraChanged());
    // Choosing the main camera clears bfmod and loads its simple-model values into the camera at
    // once. The calibration width arrives only on closing.
    EXPECT_FALSE(frame->projectData.bfmod);
    EXPECT_DOUBLE_EQ(frame->camera->diag, 0.0071);
    EXPECT_DOUBLE_EQ(frame->camera->focus, 0.0052);
    EXPECT_DOUBLE_EQ(frame->camera->distor, 3900);
    frame->OnLoadPhotos();
    EXPECT_EQ(frame->projectData.nomer, "8");
    EXPECT_EQ(frame->camera->width, 5000);
}

TEST_F(BmpPathDlgTest, AMakeChangeRefillsTheBoxesAndTheCameraIsAppliedOnClosing) {
    MakeFrame();
    frame->projectData.bfmod = true;
    BmpPathDlg* dlg = Open();
    QComboBox* make = Box(dlg, "1072");
    QComboBox* model = Box(dlg, "1073");
    QComboBox* serial = Box(dlg, "1074");
    // The make box starts with nothing selected, so Down selects the first make. The model and
    // serial boxes refill and select their first entries.
    QTest::keyClick(make, Qt::Key_Down);  // "Vistar"
    EXPECT_EQ(make->currentText(), "Vistar");
    EXPECT_EQ(Items(model), (QStringList{"VX-100", "VX-600"}));
    EXPECT_EQ(model->currentIndex(), 0);
    EXPECT_EQ(Items(serial), QStringList{"9"});
    EXPECT_EQ(serial->currentIndex(), 0);
    // Choosing a make clears bfmod.
    EXPECT_FALSE(frame->projectData.bfmod);

    QTest::keyClick(model, Qt::Key_Down);  // "VX-600"
    EXPECT_EQ(Items(serial), (QStringList{"12", "123"}));
    // The refilled serial box selects its first entry, 12.
    EXPECT_EQ(serial->currentText(), "12");
    QTest::keyClick(serial, Qt::Key_Down);  // "123"
    EXPECT_TRUE(dlg->CameraChanged());
    // Nothing is applied while the dialog is open.
    EXPECT_EQ(frame->camera->width, 0);
    EXPECT_TRUE(frame->projectData.marka.empty());

    QTest::keyClick(make, Qt::Key_Down);  // "Орлан"
    EXPECT_EQ(Items(model), QStringList{"ОЦ-43"});
    EXPECT_EQ(Items(serial), QStringList{"7"});
    // Going back to Vistar selects VX-100 again, not the VX-600 chosen before, so the model and
    // serial must be chosen anew.
    QTest::keyClick(make, Qt::Key_Up);  // back to "Vistar": the first model again
    QTest::keyClick(model, Qt::Key_Down);
    QTest::keyClick(serial, Qt::Key_Down);
    ASSERT_EQ(serial->currentText(), "123");

    // The second trigger closes the dialog and applies the chosen camera.
    frame->Action(32776)->trigger();
    EXPECT_EQ(frame->projectData.marka, "Vistar");
    EXPECT_EQ(frame->projectData.model, "VX-600");
    EXPECT_EQ(frame->projectData.nomer, "123");
    const CameraModel& cam = *frame->camera;
    EXPECT_EQ(cam.width, 4000);
    EXPECT_EQ(cam.height, 3000);
    EXPECT_DOUBLE_EQ(cam.fpix, 3200.5);
    EXPECT_DOUBLE_EQ(cam.cx, 2011.5);
    EXPECT_DOUBLE_EQ(cam.cy, 1490.25);
    EXPECT_DOUBLE_EQ(cam.k3, -0.02);
    // Five distortion coefficients in the order k1, k2, p1, p2, k3, so column 2 holds p1 and
    // column 4 holds k3.
    ASSERT_EQ(cam.distortionMatrix.cols, 5);
    EXPECT_FLOAT_EQ(cam.distortionMatrix.at<float>(0, 2), 0.0003f) << "k1, k2, p1, p2, k3";
    EXPECT_FLOAT_EQ(cam.distortionMatrix.at<float>(0, 4), -0.02f);
    // Camera matrix: fpix at (0,0), cx at (0,2) and cy at (1,2).
    ASSERT_EQ(cam.cameraMatrix.rows, 3);
    EXPECT_FLOAT_EQ(cam.cameraMatrix.at<float>(0, 0), 3200.5f);
    EXPECT_FLOAT_EQ(cam.cameraMatrix.at<float>(0, 2), 2011.5f);
    EXPECT_FLOAT_EQ(cam.cameraMatrix.at<float>(1, 2), 1490.25f);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(BmpPathDlgTest, AnIncompleteCameraIsRefusedOnClosing) {
    MakeFrame();
    BmpPathDlg* dlg = Open();
    QTest::keyClick(Box(dlg, "1072"), Qt::Key_Down);
    // Down selected Vistar with its model VX-100 and serial 9; clearing the serial box leaves the
    // camera incomplete.
    Box(dlg, "1074")->clear();  // a make whose model has no serial
    frame->OnLoadPhotos();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите все параметры цифровой камеры."});
    EXPECT_TRUE(frame->projectData.marka.empty());
    EXPECT_EQ(frame->camera->width, 0);
}

TEST_F(BmpPathDlgTest, AClickedRowShowsItsPhotoAndDeleteRemovesIt) {
    MakeFrame();
    const std::string a = Jpeg("a.jpg"), b = Jpeg("b.jpg"), c = Jpeg("c.jpg");
    BmpPathDlg* dlg = Open();
    files.answers.push_back({a, b, c});
    Click(dlg, "10416");
    QTableWidget* list = List(dlg);
    auto* remove = dlg->findChild<QPushButton*>("10233");
    ASSERT_FALSE(remove->isEnabled());

    // The centre of row 2's file cell, used for every click below.
    const QRect row2 = list->visualItemRect(list->item(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
    EXPECT_EQ(PathOf(ViewId::RightPhoto), b) << "photo 2 comes after the left one";
    EXPECT_EQ(PathOf(ViewId::LeftPhoto), a);
    EXPECT_TRUE(remove->isEnabled());

    // Ctrl+click takes the row out of the selection: nothing to delete.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, row2.center());
    EXPECT_FALSE(remove->isEnabled());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
    // Enabled states of previous and next on the left panel and then the right panel.
    const auto stepping = [this] {
        std::vector<bool> enabled;
        for (SmallButtDlg* panel : {frame->pLeftSmallButtDlg, frame->pRightSmallButtDlg})
            for (QToolButton* button : {panel->PreviousButton(), panel->NextButton()})
                enabled.push_back(button->isEnabled());
        return enabled;
    };
    ASSERT_EQ(stepping(), std::vector<bool>(4, true)) << "three photos to step through";
    // Removing b leaves two photos, both on screen, so nothing is left to step through. The rows
    // are renumbered and the third column is empty.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(stepping(), std::vector<bool>(4, false)) << "two photos, both shown";
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(frame->photoSet.pages.size(), 2u);
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(b));
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{a, c}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"", ""}));
}

TEST_F(BmpPathDlgTest, TheTurnButtonsTurnTheLeftAndTheRightPhoto) {
    MakeFrame();
    BmpPathDlg* dlg = Open();
    files.answers.push_back({Jpeg("a.jpg", 400, 300), Jpeg("b.jpg", 400, 300)});
    Click(dlg, "10416");
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    Manag* right = frame->ShownPage(ViewId::RightPhoto);
    struct Case {
        const char* id;
        Manag* page;
        int rotCount;
    } cases[] = {{"10412", left, -1}, {"10413", left, 0}, {"10415", right, 1}, {"10414", right, 0}};
    for (const Case& c : cases) {
        const int width = c.page->pagePicture->GetInfo().width;
        Click(dlg, c.id);
        EXPECT_EQ(c.page->rotCount, c.rotCount) << c.id;
        // Each turn swaps the sides, so the height afterwards equals the width read before the
        // click.
        EXPECT_EQ(c.page->pagePicture->GetInfo().height, width) << c.id;
    }
}

TEST_F(BmpPathDlgTest, TheSizesFileIsCreatedWhenMissingAndLeftAloneOtherwise) {
    MakeFrame();
    const std::string path = sizesfile::Path();
    ASSERT_FALSE(path.empty());
    std::filesystem::remove(path);
    Open();
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    // When the file is missing, opening the dialog writes three lines of 1.7 with CRLF endings.
    EXPECT_EQ(bytes, "1.7\r\n1.7\r\n1.7\r\n");
    // Closes the dialog so that the next Open opens it again.
    frame->OnLoadPhotos();

    ASSERT_TRUE(platform::WriteFileAtomic(path, "2.5\r\n3\r\n4\r\n"));
    Open();
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    // An existing file is left byte for byte.
    EXPECT_EQ(bytes, "2.5\r\n3\r\n4\r\n");
}

TEST_F(BmpPathDlgTest, EnterStaysInTheDialogAndTheCloseBoxClosesIt) {
    MakeFrame();
    BmpPathDlg* dlg = Open();
    files.answers.push_back({Jpeg("a.jpg")});
    auto* load = dlg->findChild<QPushButton*>("10416");
    load->setFocus();
    // Enter on the focused load button asks for no files and leaves the dialog open.
    QTest::keyClick(load, Qt::Key_Return);
    EXPECT_TRUE(files.requests.empty()) << "Enter presses no button";
    EXPECT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));

    // close() runs the same closing routine as the command.
    dlg->close();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));
    EXPECT_TRUE(dlg->Closing());
}

TEST(FileDialogNames, ASingleFileHandlerAnswersTheSeveralFilesQuestion) {
    // With no several-files handler, the question falls back to the single-file one. That handler
    // is told several files are wanted, and its one answer becomes a list of one.
    auto previousNames = platform::SetOpenFileNamesHandler(nullptr);
    bool multiple = false;
    auto previous = platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
        multiple = r.multiple;
        return std::optional<std::string>("/x/a.jpg");
    });
    EXPECT_EQ(platform::AskOpenFileNames("t", {}), std::vector<std::string>{"/x/a.jpg"});
    EXPECT_TRUE(multiple);
    // A several-files handler, then a single-file one installed after it.
    platform::SetOpenFileNamesHandler([](const platform::OpenFileRequest&) {
        return std::vector<std::string>{"1", "2"};
    });
    EXPECT_EQ(platform::AskOpenFileNames("t", {}), (std::vector<std::string>{"1", "2"}));
    // A single-file handler installed after the several-files one takes over, and its nullopt
    // answers an empty list.
    platform::SetOpenFileHandler([](const platform::OpenFileRequest&) { return std::nullopt; });
    EXPECT_TRUE(platform::AskOpenFileNames("t", {}).empty());
    // Both handlers are put back in reverse order.
    platform::SetOpenFileHandler(previous);
    platform::SetOpenFileNamesHandler(previousNames);
}

TEST(FileDialogNames, TheRealDialogAnswersEveryChosenFile) {
    const std::string folder = testenv::NewTempDir("names");
    for (const char* name : {"a.jpg", "b.JPG"}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + name), "JPG"));
    }
    auto previous = platform::SetOpenFileHandler(nullptr);
    platform::InstallQtFileDialogHandler();
    QString title;
    // The zero-delay timer fires inside the real dialog's modal loop, fills in the choice and
    // accepts it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QString::fromStdString(folder));
        // Qt's quoted-list syntax selects both files at once.
        dialog->selectFile("\"a.jpg\" \"b.JPG\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = platform::AskOpenFileNames("Выберите снимок", {{"JPEG", "*.JPG;*.JPEG"}});
    platform::SetOpenFileHandler(previous);
    EXPECT_EQ(title, QString::fromUtf8("Выберите снимок"));
    // Each file comes back as a full path, in the order selected.
    EXPECT_EQ(chosen, (std::vector<std::string>{folder + "/a.jpg", folder + "/b.JPG"}));
}

// The last folder is remembered as the last photo chosen: the save dialog
// opens in the photo's folder and proposes no photo's name to write over.
TEST(FileDialogNames, ASaveDialogStartsInTheFolderOfTheRememberedFile) {
    const std::string folder = testenv::NewTempDir("remembered");
    const std::string photo = folder + "/left.jpg";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG"));
    auto previous = platform::SetOpenFileHandler(nullptr);
    platform::InstallQtFileDialogHandler();
    QString directory;
    QStringList selected;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        directory = dialog->directory().absolutePath();
        selected = dialog->selectedFiles();
        static_cast<QDialog*>(dialog)->reject();
    });
    // The remembered photo path is given as the starting file, with mrv as the default suffix;
    // rejecting the dialog answers nothing.
    const auto chosen =
        platform::AskSaveFileName("Сохранение файла", {{"*.mrv", "*.mrv"}}, photo, "mrv");
    platform::SetOpenFileHandler(previous);
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(directory, QString::fromStdString(folder));
    // Whatever is preselected, it is never the photo's own name.
    for (const QString& f : selected)
        EXPECT_FALSE(f.endsWith("left.jpg")) << f.toStdString();
}
