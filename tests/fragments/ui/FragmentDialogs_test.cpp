#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/FragmentGeometry.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ManagS.h"
#include "fragments/ui/CarSetDlg.h"
#include "fragments/ui/FragPage1Dlg.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragSheetDlg.h"
#include "fragments/ui/FragShowDlg.h"
#include "host/DialogHelp.h"
#include "model/EncodedPicture.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "model/ToolMode.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/ui/QtFileDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/fragments/ui/AnchorMark.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/RealFileDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

using D = CMainFrame::Dialog;

QTreeWidgetItem* FindItem(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child->text(0) == text)
            return child;
        if (QTreeWidgetItem* deeper = FindItem(child, text))
            return deeper;
    }
    return nullptr;
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
    return FindItem(tree->invisibleRootItem(), text);
}

void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// The fragment dialogs on the program as it starts, with the Plan shown.
class FragmentDialogsTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
        dir = testenv::NewTempDir("fragdlg");
    }
    void TearDown() override {
        platform::SetOpenFileHandler(nullptr);
        for (const std::string& f : written)
            std::filesystem::remove(std::filesystem::u8path(f));
        PlanStage::TearDown();
        start.reset();
    }
    FragSetDlg* OpenLibrary() {
        frame->Action(32796)->trigger();
        EXPECT_TRUE(frame->IsDialogOpen(D::FragSet));
        return FragSetDlgInstance();
    }
    FragSheetDlg* OpenCreation() {
        frame->Action(32794)->trigger();
        return dynamic_cast<FragSheetDlg*>(frame->DialogOf(D::FragSheet));
    }
    void Settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::string dir;
    std::vector<std::string> written;
};

TEST_F(FragmentDialogsTest, AFragmentOfTheLibraryIsPreviewedAnchoredAndPlacedOnThePlan) {
    frame->projectData.iFragNoRotate = 0;
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    QApplication::processEvents();
    FragShowDlg* preview = dlg->Preview();

    // The starter library, with its folders.
    QTreeWidgetItem* folder = FindItem(dlg->tree, QStringLiteral("Дорожные знаки"));
    ASSERT_NE(folder, nullptr);
    QTreeWidgetItem* sign = FindItem(folder, QStringLiteral("Уступите дорогу"));
    ASSERT_NE(sign, nullptr);
    EXPECT_NE(FindItem(dlg->tree, QStringLiteral("Стоп-линия")), nullptr);

    // A folder is no fragment: nothing is shown.
    dlg->tree->setCurrentItem(folder);
    EXPECT_TRUE(preview->Manager().IsEmpty());
    dlg->tree->setCurrentItem(sign);
    ASSERT_TRUE(preview->Manager().HasPicture());
    const double lengthMm = preview->Manager().GetFragmentLength();
    ASSERT_GT(lengthMm, 0);
    EXPECT_EQ(dlg->lengthLabel->text().toStdString(), "Длина: " + FormatFixed(lengthMm, 0) + " мм");
    // The picture is drawn, fitted into the preview (once its pixels are decoded).
    auto coloured = [preview] { return windowgrab::Coloured(preview); };
    const int area = preview->width() * preview->height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return coloured() > area / 10; }, 60000))
        << "the picture fills the preview";

    // Without an anchor nothing is placed.
    QTest::mouseClick(dlg->placeButton, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите точку привязки на фрагменте"});
    EXPECT_NE(FrameState().iMode, ToolMode::BmpRectFrag);
    messages.Clear();

    // Wheel zooms about the cursor, not with a key held; the middle button pans.
    const float scale = preview->Port().GetMatrix().m11;
    Wheel(preview, 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(preview->Port().GetMatrix().m11, scale);
    Wheel(preview, 120, Qt::NoModifier);
    EXPECT_NEAR(preview->Port().GetMatrix().m11, scale * ViewPort::kZoomStep, scale * 1e-5);
    Wheel(preview, -120, Qt::NoModifier);
    EXPECT_NEAR(preview->Port().GetMatrix().m11, scale, scale * 1e-5);
    const float dx = preview->Port().GetMatrix().dx;
    const QPoint mid(preview->width() / 2, preview->height() / 2);
    QTest::mousePress(preview, Qt::MiddleButton, {}, mid);
    QTest::mouseMove(preview, mid + QPoint(30, 0));
    QTest::mouseRelease(preview, Qt::MiddleButton, {}, mid + QPoint(30, 0));
    EXPECT_NEAR(preview->Port().GetMatrix().dx, dx + 30, 1e-3);
    EXPECT_FALSE(preview->Panning());
    dlg->fitButton->click();
    EXPECT_FLOAT_EQ(preview->Port().GetMatrix().dx, dx);
    EXPECT_TRUE(dlg->cursorLabel->text().endsWith(QStringLiteral(" мм")));

    // The anchor: the middle of the picture, marked by a small cross even
    // where the Plan's nodes are half a metre large.
    frame->projectData.nodeSizeP = 0.5;
    // Settled grabs: a decode landing between them would count as the mark.
    const QImage unmarked = windowgrab::SettledShown(preview);
    QTest::mouseClick(preview, Qt::LeftButton, {}, mid);
    const anchormark::Change mark =
        anchormark::Between(unmarked, windowgrab::SettledShown(preview), mid);
    EXPECT_GE(mark.pixels, 8);
    EXPECT_LE(mark.farthest, ManagS::kAnchorMarkArm + 2);
    MapNode* anchor = preview->Manager().AnchorNode();
    ASSERT_NE(anchor, nullptr);
    const RectD bounds = preview->Manager().Bounds();
    const double pixel = 1.0 / preview->Port().GetMatrix().m11;
    EXPECT_NEAR(anchor->position.x, (bounds.minX + bounds.maxX) / 2, 2 * pixel);
    EXPECT_NEAR(anchor->position.y, (bounds.minY + bounds.maxY) / 2, 2 * pixel);

    // Placed by two clicks, stretched by a key while it waits.
    dlg->scalingCheck->setChecked(true);
    EXPECT_EQ(frame->projectData.iFragScaling, 1);
    QTest::mouseClick(dlg->placeButton, Qt::LeftButton);
    EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
    auto* placed = dynamic_cast<BmpRectFrag*>(Plan().placedShape);
    ASSERT_NE(placed, nullptr);
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_NEAR(placed->GetLengthMm(), lengthMm * BmpRectFrag::kStretchStep, 1e-6);
    EXPECT_EQ(dlg->lengthLabel->text().toStdString(),
              "Длина: " + FormatFixed(placed->GetLengthMm(), 0) + " мм");
    // A double click gives the anchor point only; a click elsewhere turns it.
    TurnToThePlan();
    MoveTo(5, 5);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(5, 5));
    QTest::mouseDClick(view, Qt::LeftButton, {}, At(5, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(5, 5));
    ASSERT_FALSE(messages.Texts().empty()) << "the click on the anchor's spot says why";
    for (const std::string& text : messages.Texts())
        EXPECT_EQ(text, fraggeo::kNoDirectionText);
    messages.Clear();
    EXPECT_FALSE(placed->IsComplete());
    EXPECT_TRUE(Plan().ListBmpRectFrags().empty());
    Click(8, 5);
    ASSERT_TRUE(placed->IsComplete());
    ASSERT_EQ(Plan().ListBmpRectFrags().size(), 1u);
    const PointD at = Clicked(5, 5);
    const double tolerance = 2 * Pixel() + 0.01;
    EXPECT_NEAR((placed->corners[0].x + placed->corners[2].x) / 2, at.x, tolerance);
    EXPECT_NEAR((placed->corners[0].y + placed->corners[2].y) / 2, at.y, tolerance);
    EXPECT_NEAR(placed->corners[1].x - placed->corners[0].x,
                lengthMm * BmpRectFrag::kStretchStep / 1000.0, tolerance);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(FragmentDialogsTest, PlacingOptionsAndTheOtherButtons) {
    frame->projectData.iFragScaling = 0;
    frame->projectData.iFragNoRotate = 1;
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->noRotateCheck->isChecked());
    EXPECT_FALSE(dlg->scalingCheck->isChecked());
    EXPECT_FALSE(dlg->scaleXCheck->isEnabled());
    dlg->scalingCheck->setChecked(true);
    EXPECT_TRUE(dlg->scaleXCheck->isEnabled());
    dlg->scaleXCheck->setChecked(false);
    dlg->noRotateCheck->setChecked(false);
    EXPECT_EQ(frame->projectData.iFragScaleX, 0);
    EXPECT_EQ(frame->projectData.iFragScaleY, 1);
    EXPECT_EQ(frame->projectData.iFragNoRotate, 0);

    // Nothing to fit yet.
    dlg->fitButton->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите фрагмент из списка"});
    messages.Clear();

    // "Отмена" drops a fragment waiting to be placed.
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Стоп-линия")));
    ASSERT_TRUE(dlg->Preview()->Manager().ClickAnchor({0, 0}));
    dlg->placeButton->click();
    ASSERT_TRUE(Plan().bCreating);
    dlg->cancelButton->click();
    EXPECT_FALSE(Plan().bCreating);
    EXPECT_TRUE(Plan().ListBmpRectFrags().empty());

    // Reopened, both directions stretch again.
    frame->Action(32796)->trigger();
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(D::FragSet));
    EXPECT_EQ(FragSetDlgInstance(), nullptr);
    dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->scaleXCheck->isChecked());
    EXPECT_EQ(frame->projectData.iFragScaleX, 1);
    EXPECT_TRUE(dlg->scalingCheck->isChecked());

    // "Создать фрагмент" closes the library and opens the creation dialog.
    dlg->createButton->click();
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(D::FragSet));
    EXPECT_TRUE(frame->IsDialogOpen(D::FragSheet));
    EXPECT_TRUE(messages.Texts().empty());
}

// The user marks the anchor, clicks "Установить фрагмент" and presses the
// keys at once: the keyboard may still be in the library (on the button just
// clicked, or on the tree) or already on the Plan. Wherever it is, the keys
// stretch the fragment before the first placing click as after it.
TEST_F(FragmentDialogsTest, PlusAndMinusStretchTheFragmentFromTheMomentItHangsOnTheCursor) {
    ProjectData& pd = frame->projectData;
    pd.iFragNoRotate = 0;
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    dlg->scalingCheck->setChecked(true);
    QTreeWidgetItem* sign = FindItem(dlg->tree, QStringLiteral("Уступите дорогу"));
    dlg->tree->setCurrentItem(sign);
    FragShowDlg* preview = dlg->Preview();
    // The anchor is clicked on the picture as the user sees it: once it is
    // decoded and fitted into the preview.
    const int area = preview->width() * preview->height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowgrab::Coloured(preview) > area / 10; }, 60000));
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    QTest::mouseClick(dlg->placeButton, Qt::LeftButton);
    auto* waiting = dynamic_cast<BmpRectFrag*>(Plan().placedShape);
    ASSERT_NE(waiting, nullptr);
    const double start = waiting->GetLengthMm();
    const double s = BmpRectFrag::kStretchStep;
    struct Press {
        QWidget* target;
        Qt::Key key;
        int steps;  // stretch steps from the start length after the key
    };
    const Press presses[] = {{dlg->placeButton, Qt::Key_Plus, 1},
                             {dlg->placeButton, Qt::Key_Plus, 2},
                             {dlg->tree, Qt::Key_Minus, 1},
                             {dlg->tree, Qt::Key_Plus, 2},
                             {view, Qt::Key_Equal, 3},
                             {view, Qt::Key_Minus, 2}};
    for (const Press& p : presses) {
        SCOPED_TRACE(p.target->metaObject()->className());
        QTest::keyClick(p.target, p.key);
        EXPECT_NEAR(waiting->GetLengthMm(), start * std::pow(s, p.steps), 1e-6);
        EXPECT_EQ(dlg->lengthLabel->text().toStdString(),
                  "Длина: " + FormatFixed(waiting->GetLengthMm(), 0) + " мм");
    }
    EXPECT_TRUE(sign->isSelected()) << "the tree did not take the keys";
    EXPECT_EQ(dlg->tree->currentItem(), sign);
    TurnToThePlan();

    Click(5, 5);
    for (QWidget* target : {static_cast<QWidget*>(view), static_cast<QWidget*>(dlg->placeButton)})
        QTest::keyClick(target, Qt::Key_Minus);
    EXPECT_NEAR(waiting->GetLengthMm(), start, 1e-6) << "and after the first click";
    Click(8, 5);
    ASSERT_TRUE(waiting->IsComplete());
    EXPECT_NEAR(waiting->corners[1].x - waiting->corners[0].x, start / 1000, 1e-6);
    // Placed, it keeps its size; the keys stretch nothing in the library.
    QTest::keyClick(dlg->placeButton, Qt::Key_Plus);
    EXPECT_NEAR(waiting->GetLengthMm(), start, 1e-6);
    EXPECT_TRUE(messages.Texts().empty());
}

// After "Установить фрагмент" the user turns to the Plan: the click that
// brings the main window back, and any other within a second of the Plan
// getting the focus, does not place the fragment, which stays on the
// pointer; a click once that second is over places it.
TEST_F(FragmentDialogsTest, NoClickWithinASecondOfThePlanTakingTheFocusPlacesTheFragment) {
    frame->projectData.iFragNoRotate = 0;
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Уступите дорогу")));
    ASSERT_TRUE(dlg->Preview()->Manager().HasPicture());
    ASSERT_TRUE(dlg->Preview()->Manager().ClickAnchor({0, 0}));

    const struct {
        const char* how;
        bool activatedFirst;  // the window comes back before the click; else by it
        int wait;             // milliseconds from the focus to the click
        bool placed;
    } cases[] = {
        {"the click that brings the window back", false, 0, false},
        {"a click as the window comes back", true, 0, false},
        {"a click just within the second", true, 999, false},
        {"a click once the second is over", true, 1000, true},
    };
    // Clicks without a move before them: a move by the test's pointer gives
    // the library's window the focus back on this platform.
    auto PlanClick = [this](double x, double y) {
        QTest::mouseClick(view, Qt::LeftButton, {}, At(x, y));
    };
    std::size_t placedCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // In the library, whose window is the active one.
        QApplication::setActiveWindow(dlg);
        ASSERT_FALSE(view->hasFocus());
        QTest::mouseClick(dlg->placeButton, Qt::LeftButton);
        ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        auto* waiting = dynamic_cast<BmpRectFrag*>(Plan().placedShape);
        ASSERT_NE(waiting, nullptr);
        if (c.activatedFirst)
            QApplication::setActiveWindow(frame.get());
        clock.Pass(c.wait);
        PlanClick(4, 1);
        EXPECT_EQ(!waiting->points.empty(), c.placed) << "the anchor's click";
        if (!c.placed) {
            // The window the click brought back is the active one, and the
            // fragment still waits on the pointer for its clicks.
            QApplication::setActiveWindow(frame.get());
            EXPECT_TRUE(Plan().bCreating);
            clock.Pass(1000 - c.wait - 1);
            PlanClick(4, 1);
            EXPECT_TRUE(waiting->points.empty()) << "still within the second";
            clock.Pass(1);
            PlanClick(4, 1);
            EXPECT_EQ(waiting->points.size(), 1u) << "once the second is over";
        }
        PlanClick(7, 1);
        ASSERT_TRUE(waiting->IsComplete());
        EXPECT_EQ(Plan().ListBmpRectFrags().size(), ++placedCount);
        EXPECT_FALSE(Plan().bCreating) << "one fragment per placement";
        clock.Pass(5000);  // the user's next turn to the library
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// The help's steps for a picture, followed to the letter through the
// library and the car window: "Установить фрагмент" hangs it on the pointer
// and the status line says that the first click on the Plan only brings the
// Plan back; that click places nothing. The next places the anchor, the one
// after gives the direction, the status line telling each; with "Не вращать
// фрагмент(для бланков)" the anchor's click places a fragment. The page
// tells these steps in this order.
TEST_F(FragmentDialogsTest, APictureIsPlacedByTheClicksTheHelpTells) {
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(HelpPagePath("Fragment.htm"), bytes));
    const QString help = QString::fromUtf8(bytes).simplified();
    qsizetype at = 0;
    for (const char* step : {"Нажмите <span class=\"ui\">Установить фрагмент</span>",
                             "Первый щелчок на Плане только возвращает к нему окно программы",
                             "укажите на Плане место, куда встанет точка привязки",
                             "ещё одним щелчком задайте направление"}) {
        const qsizetype found = help.indexOf(QString::fromUtf8(step), at);
        EXPECT_GE(found, at) << "in this order: " << step;
        at = std::max(at, found);
    }
    EXPECT_TRUE(help.contains(QString::fromUtf8(
        "Не вращать фрагмент(для бланков)</span> ставит фрагмент без поворота: тогда он встаёт на "
        "План щелчком в место точки привязки, без щелчка направления")));

    const std::string back =
        "Первый щелчок на Плане вернёт окно Плана, следующий поставит точку привязки фрагмента";
    const std::string anchorHint = "Щелчок на Плане ставит точку привязки фрагмента";
    const std::string directionHint = "Щелчок на Плане задаёт направление фрагмента";
    const struct {
        const char* what;
        bool car;
        bool noRotate;
    } cases[] = {
        {"a fragment", false, false},
        {"a fragment not turned", false, true},
        {"a car", true, false},
    };
    const auto status = [this] { return frame->statusBar()->currentMessage().toStdString(); };
    // Clicks without a move before them: a move by the test's pointer gives
    // the dialog's window the focus back on this platform.
    const auto planClick = [this](double x, double y) {
        QTest::mouseClick(view, Qt::LeftButton, {}, At(x, y));
    };
    std::size_t placed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame->projectData.iFragNoRotate = c.noRotate ? 1 : 0;
        QDialog* dialog = nullptr;
        QPushButton* place = nullptr;
        if (c.car) {
            frame->Action(32808)->trigger();  // "Параметрич. автомобиль"
            auto* cars = dynamic_cast<CarSetDlg*>(frame->DialogOf(D::CarSet));
            ASSERT_NE(cars, nullptr);
            cars->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(cars));
            QTest::mouseClick(cars->Preview(), Qt::LeftButton, {},
                              cars->Preview()->rect().center());
            dialog = cars;
            place = cars->placeButton;
        } else {
            FragSetDlg* library = OpenLibrary();
            ASSERT_NE(library, nullptr);
            library->show();
            library->tree->setCurrentItem(
                FindItem(library->tree, QStringLiteral("Уступите дорогу")));
            ASSERT_TRUE(library->Preview()->Manager().ClickAnchor({0, 0}));
            dialog = library;
            place = library->placeButton;
        }
        QApplication::setActiveWindow(dialog);
        QTest::mouseClick(place, Qt::LeftButton);
        ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        Shape* waiting = Plan().placedShape;
        ASSERT_NE(waiting, nullptr);
        EXPECT_EQ(status(), back);

        // The first click: the window comes back as it lands.
        planClick(4, 1);
        QApplication::setActiveWindow(frame.get());
        EXPECT_TRUE(waiting->points.empty()) << "the first click places nothing";
        EXPECT_EQ(status(), anchorHint);
        clock.Pass(1000);

        planClick(4, 1);
        if (c.noRotate) {
            EXPECT_TRUE(waiting->IsComplete()) << "placed by the anchor's click";
        } else {
            EXPECT_EQ(waiting->points.size(), 1u) << "the next click places the anchor";
            EXPECT_FALSE(waiting->IsComplete());
            EXPECT_EQ(status(), directionHint);
            planClick(7, 1);
            EXPECT_TRUE(waiting->IsComplete()) << "the one after gives the direction";
        }
        EXPECT_EQ(status(), "") << "nothing waits";
        EXPECT_EQ((c.car ? Plan().ListCarFrags() : Plan().ListBmpRectFrags()).size(),
                  c.car ? 1u : ++placed);
        QTest::keyClick(dialog, Qt::Key_Escape);
        Settle();
        clock.Pass(5000);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// A picture dropped before its clicks takes its hint away with it: by the
// dialog's "Отмена" and by closing the dialog.
TEST_F(FragmentDialogsTest, APictureDroppedLeavesNoHintBehind) {
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Отмена" : "closed");
        FragSetDlg* library = OpenLibrary();
        ASSERT_NE(library, nullptr);
        library->tree->setCurrentItem(FindItem(library->tree, QStringLiteral("Стоп-линия")));
        ASSERT_TRUE(library->Preview()->Manager().ClickAnchor({0, 0}));
        QTest::mouseClick(library->placeButton, Qt::LeftButton);
        ASSERT_NE(frame->statusBar()->currentMessage().toStdString(), "");
        if (byCancel)
            QTest::mouseClick(library->cancelButton, Qt::LeftButton);
        else
            QTest::keyClick(library, Qt::Key_Escape);
        EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), "");
        EXPECT_TRUE(Plan().ListBmpRectFrags().empty());
        if (byCancel)
            QTest::keyClick(library, Qt::Key_Escape);
        Settle();
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// Directly in a library any file is listed; deeper down only fragment files,
// or whatever lies in a folder named like one.
TEST_F(FragmentDialogsTest, TheTreeListsFragmentFilesOfTheUsersLibrary) {
    namespace fs = std::filesystem;
    const std::string lib = fragments::UserLibraryFolder();
    const std::string top = lib + "Тест-дерево";
    written.push_back(lib + "прочти.txt");
    fs::create_directories(fs::u8path(top + "/набор.frag"));
    struct Entry {
        std::string path;
        const char* text;
        bool listed;
    };
    const Entry entries[] = {
        {lib + "прочти.txt", "прочти.txt", true},
        {top + "/заметки.txt", "заметки.txt", false},
        {top + "/знак.frag", "знак", true},
        {top + "/набор.frag/внутри.bin", "внутри.bin", true},
    };
    for (const Entry& e : entries)
        ASSERT_TRUE(platform::WriteFileAtomic(e.path, "x"));
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    QTreeWidgetItem* mine = FindItem(dlg->tree, QStringLiteral("Мои фрагменты"));
    ASSERT_NE(mine, nullptr);
    for (const Entry& e : entries)
        EXPECT_EQ(FindItem(mine, QString::fromStdString(e.text)) != nullptr, e.listed) << e.text;
    // A file whose path does not say "frag" is not read.
    dlg->tree->setCurrentItem(FindItem(mine, QStringLiteral("прочти.txt")));
    EXPECT_TRUE(dlg->Preview()->Manager().IsEmpty());
    EXPECT_TRUE(messages.Texts().empty());
    // A damaged fragment file is told once, and the preview stays empty.
    dlg->tree->setCurrentItem(FindItem(mine, QStringLiteral("знак")));
    EXPECT_TRUE(dlg->Preview()->Manager().IsEmpty());
    ASSERT_EQ(messages.Texts().size(), 1u) << messages.Texts().back();
    EXPECT_TRUE(messages.Texts()[0].starts_with("Не удалось прочитать файл фрагмента"))
        << messages.Texts()[0];
    EXPECT_EQ(dlg->lengthLabel->text(), QStringLiteral("Длина: 0 мм"));
    messages.Clear();

    // Esc closes the library.
    QTest::keyClick(dlg, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(D::FragSet));
    fs::remove_all(fs::u8path(top));
}

// The tree lists what can be opened: regular files (through links too) and
// folders, a link leading back up empty. Whatever else lies there is left
// out, and an entry that changed after the listing is named with its reason
// when chosen, never opened (a pipe would block).
TEST_F(FragmentDialogsTest, TheTreeListsOnlyWhatOpensAndSaysWhyWhenAChoiceCannot) {
    namespace fs = std::filesystem;
    const std::string lib = fragments::UserLibraryFolder();
    const std::string top = lib + "Тест-особые";
    fs::remove_all(fs::u8path(top));
    fs::create_directories(fs::u8path(top + "/папка.frag"));
    // A copy of its own: other test processes may hold the installed file.
    const std::string sign = dir + "/знак.frag";
    fs::copy_file(
        fs::u8path(platform::DataFolder() + "библиотека/Дорожные знаки/Уступите дорогу.frag"),
        fs::u8path(sign));
    fs::create_symlink(fs::u8path(sign), fs::u8path(top + "/ссылка.frag"));
    fs::create_symlink(fs::u8path(top + "/нет.frag"), fs::u8path(top + "/пропал.frag"));
    fs::create_symlink(fs::u8path(top + "/петля2.frag"), fs::u8path(top + "/петля1.frag"));
    fs::create_symlink(fs::u8path(top + "/петля1.frag"), fs::u8path(top + "/петля2.frag"));
    fs::create_symlink("/dev/zero", fs::u8path(top + "/ноль.frag"));
    fs::create_directory_symlink(fs::u8path(lib), fs::u8path(top + "/вверх.frag"));
    ASSERT_EQ(::mkfifo((top + "/канал.frag").c_str(), 0600), 0);
    ASSERT_TRUE(platform::WriteFileAtomic(top + "/позже.frag", "x"));

    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    QTreeWidgetItem* mine = FindItem(dlg->tree, QStringLiteral("Мои фрагменты"));
    ASSERT_NE(mine, nullptr);
    QTreeWidgetItem* folder = FindItem(mine, QStringLiteral("Тест-особые"));
    ASSERT_NE(folder, nullptr) << "the listing ends although a link leads back up";
    struct Entry {
        const char* name;
        bool listed;
    };
    const Entry entries[] = {{"ссылка", true},  {"папка.frag", true}, {"позже", true},
                             {"пропал", false}, {"петля1", false},    {"петля2", false},
                             {"ноль", false},   {"канал", false}};
    for (const Entry& e : entries) {
        bool found = false;
        for (int i = 0; i < folder->childCount(); ++i)
            found |= folder->child(i)->text(0) == QString::fromUtf8(e.name);
        EXPECT_EQ(found, e.listed) << e.name;
    }
    auto child = [&](const char* name) {
        for (int i = 0; i < folder->childCount(); ++i)
            if (folder->child(i)->text(0) == QString::fromUtf8(name))
                return folder->child(i);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    // The folder linked from below is the library itself: not listed again.
    ASSERT_NE(child("вверх.frag"), nullptr);
    EXPECT_EQ(child("вверх.frag")->childCount(), 0);

    // Folders look like folders, whatever their names say and wherever they
    // lie, links to them too; files like files.
    auto looks = [&](QStyle::StandardPixmap kind) {
        return dlg->style()->standardIcon(kind).pixmap(16).toImage();
    };
    const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
        {"папка.frag", QStyle::SP_DirIcon},
        {"вверх.frag", QStyle::SP_DirLinkIcon},
        {"ссылка", QStyle::SP_FileLinkIcon},
        {"позже", QStyle::SP_FileIcon}};
    for (const auto& [name, kind] : icons) {
        ASSERT_NE(child(name), nullptr) << name;
        EXPECT_EQ(child(name)->icon(0).pixmap(16).toImage(), looks(kind)) << name;
    }
    EXPECT_NE(looks(QStyle::SP_DirIcon), looks(QStyle::SP_FileIcon));
    EXPECT_NE(looks(QStyle::SP_DirLinkIcon), looks(QStyle::SP_FileLinkIcon));
    EXPECT_EQ(folder->icon(0).pixmap(16).toImage(), looks(QStyle::SP_DirIcon));

    // A folder chosen is no fragment: nothing is read and nothing is said.
    for (const char* name : {"папка.frag", "вверх.frag"}) {
        dlg->tree->setCurrentItem(child(name));
        EXPECT_TRUE(dlg->Preview()->Manager().IsEmpty()) << name;
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
    }

    // A fragment reached through a link is previewed.
    dlg->tree->setCurrentItem(child("ссылка"));
    EXPECT_TRUE(dlg->Preview()->Manager().HasPicture());
    EXPECT_TRUE(messages.Texts().empty());

    // Chosen, a file that has become what cannot be opened says why, once.
    struct Choice {
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Choice choices[] = {
        {[](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "это канал, а не файл"},
        {[](const std::string& path) { fs::create_directory(fs::u8path(path)); },
         "это папка, а не файл"}};
    for (const Choice& c : choices) {
        fs::remove(fs::u8path(top + "/позже.frag"));
        c.make(top + "/позже.frag");
        dlg->tree->setCurrentItem(child("ссылка"));
        messages.Clear();
        dlg->tree->setCurrentItem(child("позже"));
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Не удалось прочитать файл фрагмента \"" + top +
                                           "/позже.frag\": " + c.reason + "."});
    }
    fs::remove(fs::u8path(top + "/позже.frag"));
    fs::create_symlink(fs::u8path(top + "/нет.frag"), fs::u8path(top + "/позже.frag"));
    messages.Clear();
    dlg->tree->setCurrentItem(child("ссылка"));
    dlg->tree->setCurrentItem(child("позже"));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Не удалось прочитать файл фрагмента \"" + top +
                                       "/позже.frag\": ссылка указывает на несуществующий файл."});
    fs::remove_all(fs::u8path(top));
}

// A folder shows its content however many links lead to it and wherever
// they stand: in the program's library, which is listed first, or beside
// it. Each of them expands to the same entries, its fragments are shown;
// only a link back up to a folder it lies in shows nothing.
TEST_F(FragmentDialogsTest, EveryFolderShowsItsContentHoweverManyLinksLeadToIt) {
    namespace fs = std::filesystem;
    const std::string user = fragments::UserLibraryFolder();
    const std::string marking = user + "Разметка";
    fs::remove_all(fs::u8path(marking));
    fs::create_directories(fs::u8path(marking + "/Стрелки"));
    // Copies of their own: other test processes may hold the installed file.
    const std::string sign =
        platform::DataFolder() + "библиотека/Дорожные знаки/Уступите дорогу.frag";
    for (const char* copy : {"/Зебра.frag", "/Стрелки/Прямо.frag"})
        fs::copy_file(fs::u8path(sign), fs::u8path(marking + copy));
    fs::create_directory_symlink(fs::u8path(marking), fs::u8path(marking + "/Стрелки/Назад"));
    fs::create_directory_symlink(fs::u8path(marking), fs::u8path(user + "Та же разметка"));

    auto child = [](QTreeWidgetItem* parent, const char* name) -> QTreeWidgetItem* {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == QString::fromUtf8(name))
                return parent->child(i);
        return nullptr;
    };
    auto names = [](QTreeWidgetItem* item) {
        std::set<std::string> out;
        for (int i = 0; i < item->childCount(); ++i)
            out.insert(item->child(i)->text(0).toStdString());
        return out;
    };
    for (int links : {1, 2}) {
        SCOPED_TRACE(std::to_string(links) + " link(s) in the program's library");
        // The program's library as installed: links to the user's folder.
        const std::string data = testenv::NewTempDir("linkeddata");
        fs::create_directories(fs::u8path(data + "/библиотека"));
        const char* linkNames[] = {"Разметка (ссылка)", "Ещё ссылка"};
        for (int i = 0; i < links; ++i)
            fs::create_directory_symlink(fs::u8path(marking),
                                         fs::u8path(data + "/библиотека/" + linkNames[i]));
        qputenv("MRV_DATA_DIR", QByteArray::fromStdString(data));
        FragSetDlg* dlg = OpenLibrary();
        qunsetenv("MRV_DATA_DIR");
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        QTreeWidget* tree = dlg->tree;
        QTreeWidgetItem* program = FindItem(tree, QStringLiteral("Библиотека программы"));
        QTreeWidgetItem* mine = FindItem(tree, QStringLiteral("Мои фрагменты"));
        ASSERT_NE(program, nullptr);
        ASSERT_NE(mine, nullptr);
        std::vector<QTreeWidgetItem*> folders;
        for (int i = 0; i < links; ++i)
            folders.push_back(child(program, linkNames[i]));
        folders.push_back(child(mine, "Та же разметка"));
        folders.push_back(child(mine, "Разметка"));
        for (QTreeWidgetItem* folder : folders) {
            ASSERT_NE(folder, nullptr);
            SCOPED_TRACE(folder->text(0).toStdString());
            // Opened as the user opens it: chosen, then the right arrow key.
            tree->setFocus();
            tree->setCurrentItem(folder);
            QTest::keyClick(tree, Qt::Key_Right);
            EXPECT_TRUE(folder->isExpanded());
            EXPECT_EQ(names(folder), (std::set<std::string>{"Зебра", "Стрелки"}));
            QTreeWidgetItem* arrows = child(folder, "Стрелки");
            ASSERT_NE(arrows, nullptr);
            EXPECT_EQ(names(arrows), (std::set<std::string>{"Назад", "Прямо"}));
            ASSERT_NE(child(arrows, "Назад"), nullptr);
            EXPECT_EQ(child(arrows, "Назад")->childCount(), 0) << "a link back up";
            for (QTreeWidgetItem* fragment : {child(folder, "Зебра"), child(arrows, "Прямо")}) {
                tree->setCurrentItem(folder);
                dlg->Preview()->Manager().Clear();
                tree->setCurrentItem(fragment);
                EXPECT_TRUE(dlg->Preview()->Manager().HasPicture());
            }
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        QTest::keyClick(dlg, Qt::Key_Escape);
        Settle();
        ASSERT_FALSE(frame->IsDialogOpen(D::FragSet));
    }
    fs::remove(fs::u8path(user + "Та же разметка"));
    fs::remove_all(fs::u8path(marking));
}

// A preview settles: once shown, nothing is decoded again while nothing
// changes. A file of hundreds of fragments of one picture decodes it once;
// one of pictures whose decoded images cannot all stay in the picture cache is
// kept as an image and drawn no more.
TEST_F(FragmentDialogsTest, APreviewSettlesEvenWhenItsPicturesOverflowThePictureCache) {
    // Pictures all on one spot, shown at full size: 250 of 700 x 600 take
    // more than the picture cache holds.
    QImage picture(130, 110, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    QImage flat(700, 600, QImage::Format_RGB32);
    flat.fill(qRgb(40, 90, 160));
    // Every fragment shows the picture of the stream it names.
    auto write = [&](const std::string& name, int count, int streams, const QImage& image) {
        std::string objects;
        for (int i = 0; i < count; ++i)
            objects += "<Object type=\"BmpRect\">\n<name>p*" + std::to_string(i % streams + 1) +
                       "</name>\n<scale>3000</scale>\n"
                       "<vecBeg>\n<DimPoint>\n<x>0</x>\n<y>0</y>\n</DimPoint>\n</vecBeg>\n"
                       "<vecEnd>\n<DimPoint>\n<x>10</x>\n<y>0</y>\n</DimPoint>\n</vecEnd>\n"
                       "</Object>\n";
        const std::string path = fragments::UserLibraryFolder() + name;
        written.push_back(path);
        DocStorage storage;
        storage.CreateStorage(path);
        storage.WriteStringStream(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" + objects + "</name>\n",
            "xml");
        const std::string bytes = crafted::Encoded(image, "PNG");
        for (int i = 1; i <= streams; ++i)
            EXPECT_TRUE(storage.CreateStream("p*" + std::to_string(i), bytes));
        storage.Commit();
    };
    write("Пятьсот.frag", 500, 1, picture);
    write("Пять тысяч рисунков.frag", 5000, 250, flat);
    FragSetDlg* dlg = OpenLibrary();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    FragShowDlg* preview = dlg->Preview();

    // Decodes land and repaint the preview until none is asked for.
    auto settle = [] {
        for (int round = 0, quiet = 0; round < 40; ++round) {
            const std::uint64_t before = EncodedPicture::DecodeCount();
            EncodedPicture::WaitForBackgroundDecodes();
            QApplication::processEvents();
            EncodedPicture::WaitForBackgroundDecodes();
            quiet = EncodedPicture::DecodeCount() == before ? quiet + 1 : 0;
            if (quiet == 3)
                return true;
        }
        return false;
    };
    // Repainted as when uncovered: nothing decoded; a kept image draws no shape.
    auto staysStill = [&] {
        const std::uint64_t decodes = EncodedPicture::DecodeCount();
        const int paints = preview->ShapePaints();
        for (int i = 0; i < 3; ++i) {
            preview->repaint();
            EncodedPicture::WaitForBackgroundDecodes();
            QApplication::processEvents();
        }
        EncodedPicture::WaitForBackgroundDecodes();
        EXPECT_EQ(EncodedPicture::DecodeCount(), decodes) << "nothing decoded";
        return EncodedPicture::DecodeCount() == decodes &&
               (!preview->Settled() || preview->ShapePaints() == paints);
    };
    auto shown = [&] {
        return windowgrab::Coloured(preview) > preview->width() * preview->height() / 4;
    };

    // One fragment settles by itself and stays live.
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Уступите дорогу")));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(preview->Settled());
    const int onePaints = preview->ShapePaints();
    preview->repaint();
    EXPECT_EQ(preview->ShapePaints(), onePaints + 1) << "still drawn live";

    // 500 fragments of one picture decode it for the check on reading and at
    // the size shown: two decodes, a third seen now and then on a loaded
    // machine, never one a copy. They stay live.
    const std::uint64_t decodes = EncodedPicture::DecodeCount();
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Пятьсот")));
    ASSERT_EQ(preview->Manager().DrawingList().size(), 500u);
    EXPECT_TRUE(settle()) << "the preview stops decoding";
    EXPECT_LE(EncodedPicture::DecodeCount() - decodes, 4u);
    EXPECT_FALSE(preview->Settled());
    EXPECT_TRUE(staysStill());
    EXPECT_TRUE(shown());
    // Zoomed, it settles again.
    Wheel(preview, 120, Qt::NoModifier);
    EXPECT_TRUE(settle());
    EXPECT_TRUE(shown());

    // 250 pictures overflow the cache: the preview is kept as an image.
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Пять тысяч рисунков")));
    ASSERT_EQ(preview->Manager().DrawingList().size(), 5000u)
        << (messages.Texts().empty() ? std::string() : messages.Texts().front());
    EXPECT_TRUE(settle()) << "the preview stops decoding";
    EXPECT_TRUE(preview->Settled());
    EXPECT_TRUE(staysStill());
    EXPECT_TRUE(shown());
    // A change draws it again.
    const int paints = preview->ShapePaints();
    Wheel(preview, 120, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_GT(preview->ShapePaints(), paints);
    EXPECT_FALSE(preview->Settled());
    dlg->tree->setCurrentItem(FindItem(dlg->tree, QStringLiteral("Уступите дорогу")));
    EXPECT_TRUE(settle());
    EXPECT_TRUE(messages.Texts().empty());
}

// Whether an item's name is shown whole in its row: wrapped at the width the
// row gives its text, the lines take no more room than the row has.
bool ShownWhole(QTreeWidget* tree, QTreeWidgetItem* item) {
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.decorationSize = tree->iconSize().isValid()
                                ? tree->iconSize()
                                : QSize(tree->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                        tree->style()->pixelMetric(QStyle::PM_SmallIconSize));
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                      QStyleOptionViewItem::WrapText;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRect room =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree->viewport());
    const QRect needed = option.fontMetrics.boundingRect(
        QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft, option.text);
    return option.rect.right() < tree->viewport()->width() && needed.width() <= room.width() &&
           needed.height() <= room.height();
}

// The library's fragments by their names, without the ending every fragment
// file has (folders keep their names as they are), each name whole: a long
// one wraps within the tree, in the window as the menu opens it.
TEST_F(FragmentDialogsTest, TheLibraryShowsFragmentNamesWholeWithoutTheirEnding) {
    namespace fs = std::filesystem;
    const std::string lib = fragments::UserLibraryFolder();
    const std::string top = lib + "Тест-имена.frag";
    fs::remove_all(fs::u8path(top));
    fs::create_directories(fs::u8path(top));
    const std::string longName =
        "Движение грузовых автомобилей и тракторов запрещено, кроме обслуживающих предприятия "
        "в обозначенной зоне";
    const std::string sign =
        platform::DataFolder() + "библиотека/Дорожные знаки/Уступите дорогу.frag";
    for (const std::string& name : {longName + ".frag", std::string("Короткий.FRAG")})
        fs::copy_file(fs::u8path(sign), fs::u8path(top + "/" + name));

    usermenu::Choose(*frame, "Рисование", 32796);
    FragSetDlg* dlg = FragSetDlgInstance();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    QTreeWidget* tree = dlg->tree;
    tree->expandAll();
    QApplication::processEvents();

    // Every entry: a file named without its ending, shown whole.
    std::vector<QTreeWidgetItem*> items;
    std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            items.push_back(parent->child(i));
            collect(parent->child(i));
        }
    };
    collect(tree->invisibleRootItem());
    QTreeWidgetItem* folder = FindItem(tree, QStringLiteral("Тест-имена.frag"));
    ASSERT_NE(folder, nullptr) << "a folder keeps its name";
    QTreeWidgetItem* wide = FindItem(folder, QString::fromStdString(longName));
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(FindItem(folder, QStringLiteral("Короткий")), nullptr);
    EXPECT_NE(FindItem(tree, QStringLiteral("Уступите дорогу")), nullptr);
    auto check = [&] {
        for (QTreeWidgetItem* item : items) {
            const QString text = item->text(0);
            if (item->childCount() == 0 && item != folder)
                EXPECT_FALSE(text.endsWith(QStringLiteral(".frag"), Qt::CaseInsensitive))
                    << text.toStdString();
            EXPECT_TRUE(ShownWhole(tree, item)) << text.toStdString();
            if (item->parent())  // the library's entries, not the libraries
                EXPECT_EQ(item->toolTip(0), text);
        }
    };
    check();
    EXPECT_GT(tree->visualItemRect(wide).height(),
              tree->visualItemRect(FindItem(folder, QStringLiteral("Короткий"))).height())
        << "the long name wraps";

    // Chosen, it is the fragment of that file.
    tree->setCurrentItem(wide);
    EXPECT_TRUE(dlg->Preview()->Manager().HasPicture());
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    fs::remove_all(fs::u8path(top));
}

// A picture made a fragment: the fields checked before anything is asked,
// then the file asked for, the user's library and the picture's name offered.
// A cancelled question writes nothing; the file goes where the user says,
// and the library lists the one saved into it by its name alone.
TEST_F(FragmentDialogsTest, APictureBecomesAFragmentWhereTheUserSavesIt) {
    namespace fs = std::filesystem;
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(0xFF2060C0);
    const std::string picture = dir + "/Грузовик-тест.png";
    ASSERT_TRUE(platform::WriteFileAtomic(picture, crafted::Encoded(image, "PNG")));
    const std::string library = fragments::UserLibraryFolder();
    const std::string target = library + "Грузовик-тест.frag";
    const std::string elsewhere = dir + "/Мой грузовик.frag";
    written.push_back(target);
    auto libraryFiles = [&] {
        std::set<std::string> out;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::u8path(library)))
            out.insert(e.path().string());
        return out;
    };
    const std::set<std::string> before = libraryFiles();

    FragSheetDlg* dlg = OpenCreation();
    ASSERT_NE(dlg, nullptr);
    dlg->saveButton->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выберите файл рисунка"});
    messages.Clear();

    // Every question and its answer: the picture, then the fragment files.
    std::vector<platform::OpenFileRequest> asked;
    std::vector<std::optional<std::string>> answers;
    platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
        asked.push_back(r);
        std::optional<std::string> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    });
    auto load = [&] {
        asked.clear();
        answers = {picture};
        dlg->loadButton->click();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Укажите файл рисунка");
        ASSERT_TRUE(dlg->Page()->HasPicture());
    };
    ASSERT_NO_FATAL_FAILURE(load());

    // The default width: the width edit is off and what was typed is dropped.
    EXPECT_FALSE(dlg->widthEdit->isEnabled());
    dlg->defaultWidthCheck->setChecked(false);
    EXPECT_TRUE(dlg->widthEdit->isEnabled());
    dlg->widthEdit->setText("800");
    dlg->defaultWidthCheck->setChecked(true);
    EXPECT_EQ(dlg->widthEdit->text(), QStringLiteral("0"));
    EXPECT_FALSE(dlg->widthEdit->isEnabled());

    struct Refusal {
        const char* length;
        bool defaultWidth;
        const char* width;
        const char* message;
    };
    const Refusal refusals[] = {
        {"0", true, "0", "Укажите длину фрагмента"},
        {"-5", false, "0", "Укажите длину фрагмента"},
        {"abc", true, "0", "Введите число."},
        {"1500", false, "", "Введите число."},
        {"1500", false, "0", "Укажите ширину фрагмента"},
    };
    asked.clear();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(r.length) + " " + r.width);
        dlg->lengthEdit->setText(QString::fromUtf8(r.length));
        dlg->defaultWidthCheck->setChecked(r.defaultWidth);
        dlg->widthEdit->setText(QString::fromUtf8(r.width));
        EXPECT_FALSE(dlg->OnSave());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{r.message});
        messages.Clear();
        EXPECT_TRUE(dlg->Page()->HasPicture());
    }
    EXPECT_TRUE(asked.empty()) << "no file is asked for with a field refused";

    dlg->lengthEdit->setText("1500");
    dlg->defaultWidthCheck->setChecked(false);
    dlg->widthEdit->setText("600,5");
    // The question as asked, and cancelled: nothing written, the picture stays.
    answers = {std::nullopt};
    QTest::mouseClick(dlg->saveButton, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, "Сохранение файла фрагмента");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].name, "*.frag");
    EXPECT_EQ(asked[0].filters[0].patterns, "*.frag");
    EXPECT_EQ(asked[0].defaultSuffix, "frag");
    EXPECT_EQ(asked[0].folder, library);
    EXPECT_EQ(asked[0].fileName, "Грузовик-тест");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_TRUE(dlg->Page()->HasPicture());
    EXPECT_EQ(libraryFiles(), before);
    EXPECT_FALSE(fs::exists(fs::u8path(elsewhere)));

    // Saved where the user says, under the name the user gives.
    asked.clear();
    answers = {elsewhere};
    QTest::mouseClick(dlg->saveButton, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(fs::exists(fs::u8path(elsewhere)));
    EXPECT_EQ(libraryFiles(), before) << "nothing written into the library";
    EXPECT_FALSE(dlg->Page()->HasPicture()) << "a save empties the page";
    ManagS read;
    ASSERT_TRUE(read.LoadFragmentFile(elsewhere));
    EXPECT_NEAR(read.GetFragmentLength(), 1500, 1e-6);
    ASSERT_NE(read.FirstFragment(), nullptr);
    EXPECT_NEAR(read.FirstFragment()->GetWidthMm(), 600.5, 1e-6);
    read.Clear();

    // Into the library as offered: the library lists it and shows it.
    ASSERT_NO_FATAL_FAILURE(load());
    dlg->lengthEdit->setText("1200");
    asked.clear();
    answers = {target};
    QTest::mouseClick(dlg->saveButton, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(fs::exists(fs::u8path(target)));
    FragSetDlg* lib = OpenLibrary();
    ASSERT_NE(lib, nullptr);
    Settle();
    EXPECT_FALSE(frame->IsDialogOpen(D::FragSheet));
    QTreeWidgetItem* mine = FindItem(lib->tree, QStringLiteral("Мои фрагменты"));
    ASSERT_NE(mine, nullptr);
    QTreeWidgetItem* item = FindItem(mine, QStringLiteral("Грузовик-тест"));
    ASSERT_NE(item, nullptr);
    lib->tree->setCurrentItem(item);
    EXPECT_TRUE(lib->Preview()->Manager().HasPicture());
    EXPECT_EQ(lib->lengthLabel->text(), QStringLiteral("Длина: 1200 мм"));
    EXPECT_TRUE(messages.Texts().empty());
}

// The program's own file dialog offers the picture's name in the user's
// library; a second fragment of a name that is there is written only after
// the user agrees to replace the first: "Нет" keeps every byte of it.
TEST_F(FragmentDialogsTest, AFragmentOfANameTakenReplacesTheOtherOnlyWhenTheUserAgrees) {
    namespace fs = std::filesystem;
    FragSheetDlg* dlg = OpenCreation();
    ASSERT_NE(dlg, nullptr);
    const std::string bad = dir + "/не-рисунок.png";
    ASSERT_TRUE(platform::WriteFileAtomic(bad, "not a picture"));
    EXPECT_FALSE(dlg->Page()->LoadPictureFile(bad));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Не удалось загрузить рисунок", 0), 0u);
    EXPECT_FALSE(dlg->Page()->HasPicture());
    messages.Clear();

    // Two pictures of one name in two folders.
    const std::string library = fragments::UserLibraryFolder();
    const std::string target = library + "зелёный.frag";
    written.push_back(target);
    fs::remove(fs::u8path(target));
    const std::string other = dir + "/другие";
    fs::create_directories(fs::u8path(other));
    const std::pair<std::string, QRgb> pictures[] = {{dir + "/зелёный.png", 0xFF00AA00},
                                                     {other + "/зелёный.png", 0xFFAA0000}};
    for (const auto& [path, colour] : pictures) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(platform::WriteFileAtomic(path, crafted::Encoded(image, "PNG")));
    }
    // "Сохранить" and the program's dialog as it comes, accepted as offered;
    // `then` sees the dialog after that.
    platform::InstallQtFileDialogHandler();
    auto save = [&](const std::function<void(QFileDialog&)>& then) {
        return realdialog::WithFileDialog(
            [&] { QTest::mouseClick(dlg->saveButton, Qt::LeftButton); },
            [&](QFileDialog& dialog) {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Сохранение файла фрагмента"));
                EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.frag (*.frag)")});
                EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()),
                          fs::path(library).parent_path());
                auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->text(), QStringLiteral("зелёный"));
                QApplication::setActiveWindow(&dialog);
                name->setFocus();
                QTest::keyClick(name, Qt::Key_Return);
                then(dialog);
            });
    };

    ASSERT_TRUE(dlg->Page()->LoadPictureFile(pictures[0].first));
    dlg->lengthEdit->setText("400");
    ASSERT_TRUE(save([](QFileDialog& dialog) { EXPECT_FALSE(dialog.isVisible()); }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(fs::exists(fs::u8path(target)));
    std::string first;
    ASSERT_TRUE(platform::ReadFileBytes(target, first));

    const std::string question = "Файл зелёный.frag уже существует.\nЗаменить его?";
    ASSERT_TRUE(dlg->Page()->LoadPictureFile(pictures[1].first));
    dlg->lengthEdit->setText("500");
    messages.Answer(platform::MsgResult::No);
    ASSERT_TRUE(save([](QFileDialog& dialog) {
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another name";
    }));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, question);
    EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
    messages.Clear();
    std::string kept;
    ASSERT_TRUE(platform::ReadFileBytes(target, kept));
    EXPECT_TRUE(kept == first) << "the first fragment keeps every byte";
    EXPECT_TRUE(dlg->Page()->HasPicture());

    messages.Answer(platform::MsgResult::Yes);
    ASSERT_TRUE(save([](QFileDialog& dialog) { EXPECT_FALSE(dialog.isVisible()); }));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{question});
    messages.Clear();
    ManagS read;
    ASSERT_TRUE(read.LoadFragmentFile(target));
    EXPECT_NEAR(read.GetFragmentLength(), 500, 1e-6);
    read.Clear();
    EXPECT_FALSE(dlg->Page()->HasPicture());
}

}  // namespace
