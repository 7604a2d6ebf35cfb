#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/OrientDlg.h"
#include "app/SizesFile.h"
#include "app/ViewWidget.h"
#include "model/EncodedPicture.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "platform/Desktop.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/orientation/MarkerPhotos.h"
#include "tests/app/TwoPhotos.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteSizes(const std::string& bytes) {
    std::ofstream(sizesfile::Path(), std::ios::binary) << bytes;
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Pending events, and the deletions the mode reset asked for.
void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window with its default photo set; the dialog opened and closed
// through its command, typed into with real keys.
class OrientDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOrientirShapes();
        std::filesystem::remove(sizesfile::Path());
        frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 900);
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        frame.reset();
        FrameState() = MainFrameState{};
    }

    OrientDlg* Open() {
        frame->Action(32775)->trigger();
        EXPECT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::Orient));
        return OrientDlgInstance();
    }
    template <class W>
    W* Control(const char* id) {
        W* w = OrientDlgInstance() ? OrientDlgInstance()->findChild<W*>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Replaces the edit's text by keys, then Enter (the fields are read).
    void Type(const char* id, const QString& text) {
        QLineEdit* edit = Control<QLineEdit>(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void ChooseKind(int index) {
        QComboBox* kind = Control<QComboBox>("10153");
        kind->setFocus();
        while (kind->currentIndex() < index)
            QTest::keyClick(kind, Qt::Key_Down);
        while (kind->currentIndex() > index)
            QTest::keyClick(kind, Qt::Key_Up);
    }
    // Esc in the dialog: its own close path.
    void CloseByEsc() {
        QTest::keyClick(Control<QLineEdit>("1036"), Qt::Key_Escape);
        Settle();
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(OrientDlgTest, FirstOpeningWritesTheDocumentSidesAndArmsBothPhotos) {
    OrientDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), Utf8("Установка ориентира"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(FileBytes(sizesfile::Path()), "1.7\r\n1.7\r\n1.7\r\n");
    EXPECT_EQ(Control<QLineEdit>("1036")->text(), "1.7");
    EXPECT_EQ(Control<QLabel>("1054")->text(), Utf8(" не установлен"));
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" не установлен"));
    // Neither photo has a measuring object: both are armed to place one.
    EXPECT_EQ(FrameState().iMode, ToolMode::Orientir);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        Manag* page = frame->ShownPage(v);
        EXPECT_TRUE(page->bCreating);
        EXPECT_EQ(page->currentTool, &page->newShapeTool);
        EXPECT_NE(dynamic_cast<Orientir*>(page->newShapeTool.shape), nullptr);
    }
    for (const char* id : {"1027", "10320"}) {
        EXPECT_TRUE(Control<QPushButton>(id)->isEnabled());
        EXPECT_EQ(Control<QPushButton>(id)->toolTip(),
                  Utf8("Отменить предыдущую точку мерн.объекта"));
    }
    EXPECT_EQ(Control<QPushButton>("10428")->toolTip(), Utf8("Распознать квадратный маркер Aruco"));
    EXPECT_EQ(Control<QPushButton>("10428")->text(), Utf8("Расп. квадрат"));

    // The marker-picture folder opens on the desktop.
    std::vector<std::string> opened;
    platform::OpenHandler previous = platform::SetOpenWithDesktopHandler(
        [&](const std::string& path) { return opened.push_back(path), true; });
    QTest::mouseClick(Control<QPushButton>("10481"), Qt::LeftButton);
    platform::SetOpenWithDesktopHandler(previous);
    EXPECT_EQ(opened, std::vector<std::string>{platform::DataFolder() + "Aruco"});

    // The command again closes it; the photos' tools are ended.
    frame->Action(32775)->trigger();
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Orient));
    EXPECT_EQ(OrientDlgInstance(), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_TRUE(FrameState().bModified);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        EXPECT_EQ(frame->ShownPage(v)->currentTool, &frame->ShownPage(v)->idleTool);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(OrientDlgTest, SizesFileIsTakenOnlyWhileNoPhotoHasAMeasuringObject) {
    WriteSizes("2\r\n1.5\r\n2.5\r\n");
    OrientDlg* dlg = Open();
    EXPECT_EQ(Control<QLineEdit>("1036")->text(), "2");
    EXPECT_EQ(Control<QLineEdit>("1037")->text(), "1.5");
    EXPECT_EQ(dlg->sideCA, 2.5);
    EXPECT_EQ(FileBytes(sizesfile::Path()), "2\r\n1.5\r\n2.5\r\n") << "read, not rewritten";
    frame->ResetMode(false);
    Settle();

    // One photo with a measuring object: the document's sides, the file untouched.
    frame->ShownPage(ViewId::LeftPhoto)->nodeList.Add(new Orientir({0, 0}, {1, 0}, {1, 1}, {0, 1}));
    frame->photoSet.dABi = frame->photoSet.dBCi = 1.3;
    WriteSizes("2\r\n1.5\r\n2.5\r\n");
    Open();
    EXPECT_EQ(Control<QLineEdit>("1036")->text(), "1.3");
    EXPECT_EQ(Control<QLabel>("1054")->text(), Utf8(" Мерн.объект установлен"));
    EXPECT_FALSE(Control<QPushButton>("1027")->isEnabled());
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" не установлен"));
    EXPECT_TRUE(Control<QPushButton>("10320")->isEnabled());
    EXPECT_EQ(FileBytes(sizesfile::Path()), "2\r\n1.5\r\n2.5\r\n");
}

TEST_F(OrientDlgTest, UnreadableSizesFileIsReplacedByTheDocumentSides) {
    // Sides the dialog would refuse, as an older program could write them,
    // are no sides either.
    const char* files[] = {
        "abc\r\n", "2\r\n1.5\r\n", "2\r\nx\r\n2.5\r\n",       "2\r\n0\r\n2.5\r\n", "-1 1 1",
        "nan 1 1", "1e999 1 1",    "1e-06 1e-06 1.41421e-06", "1 1e9 1e9"};
    for (const char* bytes : files) {
        SCOPED_TRACE(bytes);
        frame->photoSet.dABi = frame->photoSet.dBCi = frame->photoSet.dCAi = 1.7;
        WriteSizes(bytes);
        Open();
        EXPECT_EQ(FileBytes(sizesfile::Path()), "1.7\r\n1.7\r\n1.7\r\n");
        EXPECT_EQ(Control<QLineEdit>("1036")->text(), "1.7");
        EXPECT_EQ(Control<QLineEdit>("1037")->text(), "1.7");
        frame->ResetMode(false);
        Settle();
    }
}

// Esc: the sides are stored (a square's B->C and diagonal from A->B) and
// written, the node size follows the side, the dialog is gone.
TEST_F(OrientDlgTest, SquareSideGivesTheDiagonalOnClose) {
    Open();
    Type("1036", "1.2");
    CloseByEsc();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Orient));
    EXPECT_EQ(OrientDlgInstance(), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_EQ(frame->photoSet.dABi, 1.2);
    EXPECT_EQ(frame->photoSet.dBCi, 1.2);
    EXPECT_NEAR(frame->photoSet.dCAi, 1.2 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(FileBytes(sizesfile::Path()), "1.2\r\n1.2\r\n1.69706\r\n");
    EXPECT_TRUE(frame->projectData.bNodeSizeSet);
    EXPECT_FLOAT_EQ(frame->projectData.nodeSizeP, 0.021f);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(OrientDlgTest, KindSwitchesTheSecondSideAndTheRecognition) {
    Open();
    auto* bc = Control<QLineEdit>("1037");
    auto* recognise = Control<QPushButton>("10428");
    auto* progress = Control<QProgressBar>("10432");
    EXPECT_EQ(Control<QComboBox>("10153")->count(), 2);
    EXPECT_EQ(Control<QComboBox>("10153")->itemText(0), Utf8("Квадрат"));
    EXPECT_EQ(Control<QComboBox>("10153")->itemText(1), Utf8("Прямоугольник"));
    EXPECT_FALSE(bc->isVisible());
    EXPECT_TRUE(recognise->isEnabled());

    ChooseKind(1);
    EXPECT_EQ(frame->projectData.iMoType, 1);
    EXPECT_TRUE(bc->isVisible());
    EXPECT_FALSE(recognise->isEnabled());
    EXPECT_FALSE(progress->isEnabled());

    // A rectangle 3 x 4, closed by another command: the diagonal is 5.
    Type("1036", "3");
    Type("1037", "4");
    frame->Action(32812)->trigger();
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Orient));
    EXPECT_EQ(frame->photoSet.dABi, 3);
    EXPECT_EQ(frame->photoSet.dBCi, 4);
    EXPECT_EQ(frame->photoSet.dCAi, 5);
    EXPECT_EQ(FileBytes(sizesfile::Path()), "3\r\n4\r\n5\r\n");
    EXPECT_FALSE(frame->projectData.bNodeSizeSet) << "only the dialog's own close sets it";

    Open();
    EXPECT_TRUE(Control<QLineEdit>("1037")->isVisible());
    ChooseKind(0);
    EXPECT_EQ(frame->projectData.iMoType, 0);
    EXPECT_FALSE(Control<QLineEdit>("1037")->isVisible());
    EXPECT_TRUE(Control<QPushButton>("10428")->isEnabled());
    EXPECT_TRUE(Control<QProgressBar>("10432")->isEnabled());
    EXPECT_TRUE(messages.Texts().empty());
}

// Only a number from 0.01 to 1000 (metres) is a side. Anything else is
// refused with the one message naming that range; the edit keeps the text
// for correction, both sides stay and the dialog goes on.
TEST_F(OrientDlgTest, SidesThatAreNotLengthsAreRefused) {
    OrientDlg* dlg = Open();
    ChooseKind(1);
    const std::string refused = OrientDlg::kBadSideMessage;
    EXPECT_EQ(refused,
              "Неверный размер стороны мерного объекта: введите число от 0.01 до 1000 м "
              "(например, 1.7).");
    const std::pair<const char*, std::string> bad[] = {
        {"0", refused},        {"-1", refused},       {"-0", refused},       {"abc", refused},
        {"inf", refused},      {"nan", refused},      {"", refused},         {"1,5,", refused},
        {"2 m", refused},      {"1e999", refused},    {"1000.001", refused}, {"1e9", refused},
        {"0.009999", refused}, {"0,000001", refused}, {"-1000", refused},
    };
    for (const char* edit : {"1036", "1037"}) {
        for (const auto& [text, message] : bad) {
            SCOPED_TRACE(std::string(edit) + " <" + text + ">");
            for (const char* other : {"1036", "1037"})
                Control<QLineEdit>(other)->setText("1.7");
            messages.Clear();
            Type(edit, QString::fromUtf8(text));
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{message});
            EXPECT_EQ(Control<QLineEdit>(edit)->text(), QString::fromUtf8(text));
            EXPECT_EQ(dlg->sideAB, 1.7);
            EXPECT_EQ(dlg->sideBC, 1.7);
        }
    }
    for (const char* other : {"1036", "1037"})
        Control<QLineEdit>(other)->setText("1.7");
    messages.Clear();
    Type("1036", "1000");
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(dlg->sideAB, 1000);
    Type("1036", "0,01");
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(dlg->sideAB, 0.01);
    messages.Clear();
    Type("1036", "1,5");  // a decimal comma, as Russian keyboards give it
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(dlg->sideAB, 1.5);
    Type("1036", " 2.5 ");
    Type("1037", "1e-1");
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(dlg->sideAB, 2.5);
    EXPECT_EQ(dlg->sideBC, 0.1);

    // A bad side typed and the dialog closed: the previous sides are kept.
    QLineEdit* ab = Control<QLineEdit>("1036");
    ab->setText("0");
    CloseByEsc();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(frame->photoSet.dABi, 2.5);
    EXPECT_EQ(frame->photoSet.dBCi, 0.1);
    EXPECT_EQ(FileBytes(sizesfile::Path()), "2.5\r\n0.1\r\n2.502\r\n");
}

TEST_F(OrientDlgTest, KeyRShowsTheSidesOfTheLastOrientationToFourDecimals) {
    Open();
    frame->photoSet.dAB = 1.234567;
    frame->photoSet.dBC = 0.98765;
    frame->photoSet.dCA = 2.00004;
    QTest::keyClick(Control<QPushButton>("10428"), Qt::Key_R);
    EXPECT_EQ(Control<QLineEdit>("1036")->text(), "1.2346");
    EXPECT_EQ(OrientDlgInstance()->sideBC, 0.9877);
    EXPECT_EQ(OrientDlgInstance()->sideCA, 2);
}

// With the focus in a side field, R reloads the sides and types nothing:
// the field then reads back without a refusal.
TEST_F(OrientDlgTest, KeyRInASideFieldReloadsWithoutTypingTheLetter) {
    Open();
    ChooseKind(1);
    frame->photoSet.dAB = 1.234567;
    frame->photoSet.dBC = 0.98765;
    frame->photoSet.dCA = 2.00004;
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        for (const char* id : {"1036", "1037"}) {
            SCOPED_TRACE(std::string(id) + (mods ? " shift" : ""));
            messages.Clear();
            QLineEdit* edit = Control<QLineEdit>(id);
            edit->setFocus();
            edit->setText("5");
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_R, mods);
            EXPECT_EQ(Control<QLineEdit>("1036")->text(), "1.2346");
            EXPECT_EQ(Control<QLineEdit>("1037")->text(), "0.9877");
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_TRUE(messages.Texts().empty());
            EXPECT_EQ(OrientDlgInstance()->sideAB, 1.2346);
            EXPECT_EQ(OrientDlgInstance()->sideBC, 0.9877);
        }
    }
}

// ---------------------------------------------------------------- on photos

namespace {

// Two posed photos of the synthetic scene; the left one loses its measuring
// object, which is then placed again by clicks on its corners.
class OrientDlgPhotosTest : public OrientDlgTest {
protected:
    void SetUp() override {
        OrientDlgTest::SetUp();
        twophotos::Stage(*frame, used);
    }
    QPoint At(ViewId v, const cv::Point3d& p) {
        return twophotos::At(*frame, v, used[v == ViewId::LeftPhoto ? 0 : 1], p);
    }
    void Click(ViewId v, const cv::Point3d& p) { twophotos::Click(*frame, v, At(v, p)); }

    std::vector<scene::TrueCamera> used;
    const cv::Point3d corners[4] = {
        {-0.85, -0.85, 0}, {0.85, -0.85, 0}, {0.85, 0.85, 0}, {-0.85, 0.85, 0}};
};

}  // namespace

TEST_F(OrientDlgPhotosTest, CornersClickedOnAPhotoCompleteItsMeasuringObject) {
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    left->nodeList.DeleteAll();
    Open();
    auto* undoLeft = Control<QPushButton>("1027");
    auto* undoRight = Control<QPushButton>("10320");
    EXPECT_EQ(Control<QLabel>("1054")->text(), Utf8(" не установлен"));
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" Мерн.объект установлен"));
    EXPECT_TRUE(undoLeft->isEnabled());
    EXPECT_FALSE(undoRight->isEnabled());

    auto* placing = dynamic_cast<Orientir*>(left->newShapeTool.shape);
    ASSERT_NE(placing, nullptr);
    Click(ViewId::LeftPhoto, corners[0]);
    Click(ViewId::LeftPhoto, corners[1]);
    Click(ViewId::LeftPhoto, corners[2]);
    ASSERT_EQ(placing->corners.size(), 3u);
    // "<<" takes back the last corner.
    QTest::mouseClick(undoLeft, Qt::LeftButton);
    EXPECT_EQ(placing->corners.size(), 2u);
    Click(ViewId::LeftPhoto, corners[2]);
    Click(ViewId::LeftPhoto, corners[3]);

    // The fourth corner completes it: the page keeps it, the status follows.
    EXPECT_EQ(left->currentTool, &left->idleTool);
    Orientir* placed = left->FindOrientir();
    ASSERT_EQ(placed, placing);
    EXPECT_TRUE(placed->IsComplete());
    for (int i = 0; i < 4; ++i) {
        const PointD truth = scene::Pixel(*frame->camera, used[0], corners[i]);
        EXPECT_NEAR(placed->corners[i].position.x, truth.x, 10) << i;
        EXPECT_NEAR(placed->corners[i].position.y, truth.y, 10) << i;
    }
    EXPECT_EQ(Control<QLabel>("1054")->text(), Utf8(" Мерн.объект установлен"));
    EXPECT_FALSE(undoLeft->isEnabled());
    EXPECT_EQ(FileBytes(sizesfile::Path()), "1.7\r\n1.7\r\n2.40416\r\n");
    EXPECT_NE(frame->plans.Plan(1).FindOrientir(), nullptr) << "the plan got its object";
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(OrientDlgPhotosTest, PhotoNavigationRefreshesTheStatus) {
    // A third photo without a measuring object, shown on the right.
    auto page = std::make_unique<Manag>();
    page->pagePicture->SetImageSize(4000, 3000);
    frame->photoSet.pages.push_back(page.release());
    frame->photoSet.UpdateNavigationButtons();
    Open();
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" Мерн.объект установлен"));
    frame->photoSet.RightNext();
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" не установлен"));
    EXPECT_TRUE(Control<QPushButton>("10320")->isEnabled());
    Manag* right = frame->ShownPage(ViewId::RightPhoto);
    EXPECT_NE(dynamic_cast<Orientir*>(right->newShapeTool.shape), nullptr);
}

// The measuring-object number goes to the shown photos still without a
// measuring object and to the corners being placed there; photos already set
// keep theirs, and the document counts at least that many objects.
TEST_F(OrientDlgPhotosTest, TheObjectNumberGoesToThePhotosBeingSetUp) {
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    Manag* right = frame->ShownPage(ViewId::RightPhoto);
    Open();
    auto* number = Control<QSpinBox>("orientNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->isEnabled()) << "both photos are set";
    frame->ResetMode(false);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    left->nodeList.DeleteAll();
    Open();
    number = Control<QSpinBox>("orientNumber");
    ASSERT_TRUE(number && number->isEnabled());
    EXPECT_EQ(number->value(), 1);
    number->setFocus();
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(left->orientNumber, 3);
    EXPECT_EQ(right->orientNumber, 1) << "set already";
    auto* placing = dynamic_cast<Orientir*>(left->newShapeTool.shape);
    ASSERT_NE(placing, nullptr);
    EXPECT_EQ(placing->orientNumber, 3);
    EXPECT_EQ(frame->projectData.iMultiOrient, 3);
    QTest::keyClick(number, Qt::Key_Down);
    EXPECT_EQ(left->orientNumber, 2);
    EXPECT_EQ(frame->projectData.iMultiOrient, 3) << "the count is only raised";
    EXPECT_TRUE(messages.Texts().empty());
}

// However the dialog is closed, no photo is left placing corners, and the
// corners already clicked stay on their photo as an unfinished measuring
// object.
TEST_F(OrientDlgPhotosTest, EveryWayOutEndsTheCornerTool) {
    struct Way {
        const char* name;
        std::function<void(OrientDlg&)> close;
        int modeAfter;
    };
    const Way ways[] = {
        {"Esc in a field",
         [](OrientDlg& dlg) { QTest::keyClick(dlg.findChild<QLineEdit*>("1036"), Qt::Key_Escape); },
         ToolMode::None},
        {"Esc on the dialog", [](OrientDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); },
         ToolMode::None},
        {"close box", [](OrientDlg& dlg) { dlg.close(); }, ToolMode::None},
        {"its command", [this](OrientDlg&) { frame->Action(32775)->trigger(); }, ToolMode::None},
        {"another mode", [this](OrientDlg&) { frame->Action(32812)->trigger(); }, ToolMode::Delete},
    };
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    Manag* right = frame->ShownPage(ViewId::RightPhoto);
    left->nodeList.DeleteAll();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        OrientDlg* dlg = Open();
        ASSERT_NE(dlg, nullptr);
        // The orientation computed on the last close may have put the photos
        // in the other order.
        const ViewId shown =
            frame->ShownPage(ViewId::LeftPhoto) == left ? ViewId::LeftPhoto : ViewId::RightPhoto;
        auto* placing = dynamic_cast<Orientir*>(left->newShapeTool.shape);
        ASSERT_NE(placing, nullptr);
        for (int i : {0, 1})
            twophotos::Click(*frame, shown, twophotos::At(*frame, shown, used[0], corners[i]));
        ASSERT_EQ(placing->corners.size(), 2u);
        way.close(*dlg);
        Settle();
        EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Orient));
        EXPECT_EQ(FrameState().iMode, way.modeAfter);
        // (Another mode may give a photo with its object its own tool.)
        for (Manag* page : {left, right}) {
            EXPECT_FALSE(page->bCreating);
            EXPECT_NE(page->currentTool, &page->newShapeTool);
            EXPECT_EQ(page->newShapeTool.shape, nullptr);
        }
        if (way.modeAfter == ToolMode::None)
            EXPECT_EQ(left->currentTool, &left->idleTool);
        EXPECT_EQ(left->FindOrientir(), placing);
        EXPECT_EQ(placing->corners.size(), 2u);
        frame->ResetMode(false);
        Settle();
        // The next way starts again on a photo without an object.
        left->nodeList.DeleteAll();
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// Stepping the right view keeps the corners placed on the left photo; the
// newly shown photo is armed, and closing ends it although it is no longer
// shown.
TEST_F(OrientDlgPhotosTest, SteppingKeepsTheCornersOfThePhotoThatStays) {
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    Manag* staged = frame->ShownPage(ViewId::RightPhoto);
    left->nodeList.DeleteAll();
    auto third = std::make_unique<Manag>();
    third->pagePicture->SetImageSize(4000, 3000);
    Manag* added = third.get();
    frame->photoSet.pages.push_back(third.release());
    frame->photoSet.UpdateNavigationButtons();
    Open();
    auto* placing = dynamic_cast<Orientir*>(left->newShapeTool.shape);
    ASSERT_NE(placing, nullptr);
    Click(ViewId::LeftPhoto, corners[0]);
    Click(ViewId::LeftPhoto, corners[1]);
    ASSERT_EQ(placing->corners.size(), 2u);

    frame->photoSet.RightNext();
    ASSERT_EQ(frame->ShownPage(ViewId::RightPhoto), added);
    EXPECT_EQ(left->newShapeTool.shape, placing);
    EXPECT_EQ(placing->corners.size(), 2u);
    EXPECT_TRUE(Control<QPushButton>("1027")->isEnabled());
    auto* armed = dynamic_cast<Orientir*>(added->newShapeTool.shape);
    ASSERT_NE(armed, nullptr);
    EXPECT_EQ(added->currentTool, &added->newShapeTool);
    EXPECT_EQ(FrameState().iMode, ToolMode::Orientir);

    // Back to the photo with its object, and on again: the third photo keeps
    // its own placing as well.
    frame->photoSet.RightPrevious();
    EXPECT_EQ(frame->ShownPage(ViewId::RightPhoto), staged);
    EXPECT_EQ(Control<QLabel>("1055")->text(), Utf8(" Мерн.объект установлен"));
    frame->photoSet.RightNext();
    EXPECT_EQ(added->newShapeTool.shape, armed);
    EXPECT_EQ(left->newShapeTool.shape, placing);
    frame->photoSet.RightPrevious();

    // The left photo's object is completed by its two last corners.
    Click(ViewId::LeftPhoto, corners[2]);
    Click(ViewId::LeftPhoto, corners[3]);
    EXPECT_EQ(left->FindOrientir(), placing);
    EXPECT_EQ(Control<QLabel>("1054")->text(), Utf8(" Мерн.объект установлен"));

    CloseByEsc();
    for (Manag* page : frame->photoSet.pages) {
        EXPECT_FALSE(page->bCreating);
        EXPECT_EQ(page->currentTool, &page->idleTool);
        EXPECT_EQ(page->newShapeTool.shape, nullptr);
    }
    EXPECT_EQ(added->FindOrientir(), nullptr);
    EXPECT_TRUE(messages.Texts().empty());
}

// The recognise button finds the square marker on rendered photos and drives
// the progress bar.
// Rendered photos of a 0.5 m marker in the first two pages, which the photo
// views show.
void LoadMarkerPhotos(CMainFrame& frame) {
    namespace mp = markerphotos;
    mp::Calibrate(*frame.camera);
    const mp::View views[] = {{"front", {0, 0, 3}, {0, 0, 0}, {0, 1, 0}},
                              {"oblique", {0.2, -2.2, 2.8}, {0, 0, 0}, {0, 1, 0}}};
    auto page = frame.photoSet.pages.begin();
    for (const mp::View& v : views)
        mp::LoadPicture(**page++, mp::Render(v, {{0, 0, 0, 0.5}}, 1).image, v.name);
    frame.photoSet.dABi = frame.photoSet.dBCi = 0.5;
}

TEST_F(OrientDlgTest, RecognitionPlacesTheMarkerAsTheMeasuringObject) {
    LoadMarkerPhotos(*frame);
    Open();
    QTest::mouseClick(Control<QPushButton>("10428"), Qt::LeftButton);
    EXPECT_TRUE(messages.Texts().empty());
    for (Manag* p : frame->photoSet.pages)
        ASSERT_NE(p->FindOrientir(), nullptr);
    EXPECT_EQ(Control<QProgressBar>("10432")->maximum(), 8) << "four steps a photo";
    EXPECT_EQ(Control<QProgressBar>("10432")->value(), 8);
    EXPECT_NE(frame->plans.Plan(1).FindOrientir(), nullptr);
    // Both photos are done: no corner tool is left armed on them.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        Manag* shown = frame->ShownPage(v);
        EXPECT_FALSE(shown->bCreating);
        EXPECT_EQ(shown->newShapeTool.shape, nullptr);
    }
    EXPECT_EQ(Control<QLabel>("1054")->text(), QString::fromUtf8(" Мерн.объект установлен"));
    EXPECT_EQ(Control<QLabel>("1055")->text(), QString::fromUtf8(" Мерн.объект установлен"));
    EXPECT_FALSE(Control<QPushButton>("1027")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("10320")->isEnabled());
}

// During the pass nothing of the program but the progress bar is painted (the
// paints, and the display decodes they start, would slow the searches down);
// the views are painted once it is over, with the measuring objects.
TEST_F(OrientDlgTest, RecognitionPaintsOnlyTheProgressBarUntilItIsOver) {
    LoadMarkerPhotos(*frame);
    Open();
    // The window settled as a user finds it: the photos drawn as shown. The
    // pass lets the window paint what it is asked to meanwhile (a photo
    // whose display decode ends, a window uncovered), but asks for no paint
    // itself.
    QApplication::processEvents();
    EncodedPicture::WaitForBackgroundDecodes();
    QApplication::processEvents();
    // The views count as painted during the pass while the program holds
    // its redraws: the pass and what it computes. The work answers the
    // window once more as it ends, and the views may be painted then.
    struct PaintCounter : QObject {
        int views = 0, viewsHeld = 0, bar = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                if (dynamic_cast<ViewWidget*>(watched)) {
                    ++views;
                    viewsHeld += !FrameState().bRedraw;
                } else if (qobject_cast<QProgressBar*>(watched)) {
                    ++bar;
                }
            }
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    QTest::mouseClick(Control<QPushButton>("10428"), Qt::LeftButton);
    const int barDuring = paints.bar;
    for (Manag* p : frame->photoSet.pages)
        EXPECT_NE(p->FindOrientir(), nullptr);
    EXPECT_TRUE(FrameState().bRedraw) << "the views are drawn again";
    QApplication::processEvents();
    qApp->removeEventFilter(&paints);
    EXPECT_EQ(paints.viewsHeld, 0);
    EXPECT_GE(barDuring, 2) << "the bar shows each photo done";
    EXPECT_GE(paints.views, 3) << "both photos and the Plan, once the pass is over";
    EXPECT_EQ(Control<QProgressBar>("10432")->value(), 8);
    EXPECT_TRUE(messages.Texts().empty());
}
